// An 8-character sixteen-segment text at 250 x 80 repainted into pixels each
// round, beside the same picture drawn with Cairo directly: the face filled,
// in every cell the unlit segments and point filled plain, the glows of the
// lit segments (their round-cornered outlines) and the lit segments filled
// with the same centre-to-edge gradients, as prepared mesh patterns.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>
#include <vector>

#include "KRSegmentText.h"
#include "Korvane.MainThread.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace SegmentTextBench {

using namespace Korvane;
// Measures one repaint of a segment text through IntRender against a Cairo loop that fills
// equivalent shapes. Both benchmarks start from the same text object, and the Cairo one takes its
// cell masks, colours, segment points and point rectangle from it. All of that is turned into
// polygons and mesh patterns before the loop, so only painting is timed. The text object is freed
// before the Cairo loop starts, so the loop may use only the values gathered earlier.
constexpr int W = 250, H = 80;
constexpr uint32_t Cols = 8;

// The string has eight characters, one for each of the Cols cells. There is no owner, so each
// caller frees the result itself.
TKRSegmentText* MakeText() {
  TKRSegmentText* text = TKRSegmentText::Create(nullptr);
  text->SetRows(1);
  text->SetCols(Cols);
  text->SetText("PINLACE8");
  return text;
}

void BM_SegmentTextRepaint(benchmark::State& state) {
  TKRSegmentText* text = MakeText();
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (auto _ : state) {
    // The clearing is part of the measured time, as the CLEAR paint is in the Cairo loop.
    std::fill(pixels.begin(), pixels.end(), 0u);
    text->IntRender(0, 0, W, H, pixels.data(), W, H);
    benchmark::DoNotOptimize(pixels.data());
  }
  text->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_SegmentTextRepaint)->Unit(benchmark::kMicrosecond);

// C is 0xAARRGGBB and Cairo takes channels from 0 to 1, so 0xFF000000 becomes 0, 0, 0, 1: opaque
// black.
void Rgba(cairo_t* cr, uint32_t C) {
  cairo_set_source_rgba(cr, (C >> 16 & 0xFF) / 255.0, (C >> 8 & 0xFF) / 255.0, (C & 0xFF) / 255.0, (C >> 24) / 255.0);
}

// A gradient from ACenter (colour at the centroid) to the edge colour at
// the polygon's sides, in rings at the given positions with the factors.
cairo_pattern_t* Mesh(const std::vector<std::array<double, 2>>& APoints, uint32_t AEdge, uint32_t ACenter,
                      const std::vector<double>& APositions, const std::vector<double>& AFactors) {
  // The centre is the plain average of the corner points, so points crowded on one side would pull
  // it that way.
  double cx = 0, cy = 0;
  for (const auto& p : APoints) cx += p[0], cy += p[1];
  cx /= double(APoints.size()), cy /= double(APoints.size());
  // F = 0 gives the edge channel and F = 1 the centre channel. The cast to double matters: with
  // edge 200 and centre 100 an unsigned difference would wrap, while here F = 0.5 gives 150 / 255.
  auto mix = [&](double F, int AShift) {
    return ((AEdge >> AShift & 0xFF) + ((ACenter >> AShift & 0xFF) - double(AEdge >> AShift & 0xFF)) * F) / 255.0;
  };
  auto corner = [&](cairo_pattern_t* P, unsigned K, double F) {
    cairo_mesh_pattern_set_corner_color_rgba(P, K, mix(F, 16), mix(F, 8), mix(F, 0), mix(F, 24));
  };
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  const size_t n = APoints.size();
  // Each pair of neighbouring positions makes one ring of n patches, so {0, 1} gives a single ring
  // and five positions give four. APositions and AFactors must have the same length.
  for (size_t r = 0; r + 1 < APositions.size(); ++r)
    for (size_t i = 0; i < n; ++i) {
      const auto& a = APoints[i];
      // The modulo joins the last point back to the first, which closes the ring.
      const auto& b = APoints[(i + 1) % n];
      // T = 0 is the point itself and T = 1 the centre, so in a ring that ends at 1 the inner side
      // shrinks to one point and the patch becomes a triangle.
      auto at = [&](const std::array<double, 2>& P, double T) {
        return std::array<double, 2>{P[0] + (cx - P[0]) * T, P[1] + (cy - P[1]) * T};
      };
      const auto a0 = at(a, APositions[r]), b0 = at(b, APositions[r]), b1 = at(b, APositions[r + 1]),
                 a1 = at(a, APositions[r + 1]);
      cairo_mesh_pattern_begin_patch(mesh);
      cairo_mesh_pattern_move_to(mesh, a0[0], a0[1]);
      cairo_mesh_pattern_line_to(mesh, b0[0], b0[1]);
      cairo_mesh_pattern_line_to(mesh, b1[0], b1[1]);
      cairo_mesh_pattern_line_to(mesh, a1[0], a1[1]);
      // Cairo numbers corners in the order the path visits them: 0 and 1 are the outer a0 and b0,
      // 2 and 3 the inner b1 and a1. The fourth side is closed by Cairo at the end of the patch.
      corner(mesh, 0, AFactors[r]);
      corner(mesh, 1, AFactors[r]);
      corner(mesh, 2, AFactors[r + 1]);
      corner(mesh, 3, AFactors[r + 1]);
      cairo_mesh_pattern_end_patch(mesh);
    }
  return mesh;
}

// Only adds to the current path, so several polygons can share one fill. APoints must hold at
// least one point.
void Polygon(cairo_t* cr, const std::vector<std::array<double, 2>>& APoints) {
  cairo_move_to(cr, APoints[0][0], APoints[0][1]);
  for (size_t i = 1; i < APoints.size(); ++i) cairo_line_to(cr, APoints[i][0], APoints[i][1]);
  cairo_close_path(cr);
}

void BM_SegmentTextRepaintCairo(benchmark::State& state) {
  TKRSegmentText* text = MakeText();
  const float cw = float(W) / Cols, ch = float(H);
  text->Init(W, H, false);
  const uint32_t n = text->GetCountSegments();
  const auto cells = KRSegmentTextLayout(text->Text(), 1, Cols, stSixteen);
  const uint32_t color = text->Segments()->Color(), center = text->Segments()->CenterColor();
  // Each channel is cut to 22 percent in whole numbers, multiplying first because 22 / 100 alone
  // would be 0: 255 becomes 56.
  const uint32_t unlit = 0xFF000000 | ((color >> 16 & 0xFF) * 22 / 100) << 16 | ((color >> 8 & 0xFF) * 22 / 100) << 8 |
                         (color & 0xFF) * 22 / 100;
  // Same colour with half the alpha, so 255 becomes 127.
  const uint32_t glowCenter = (color & 0x00FFFFFF) | uint32_t((color >> 24) / 2) << 24;
  const TCXRectF dot = text->DotRect();
  // The hexagons, their glow outlines (flattened round corners) and the patterns, made once.
  std::vector<std::vector<std::array<double, 2>>> hexagons(n), outlines(n);
  std::vector<cairo_pattern_t*> lit(n), glow(n);
  // One pixel is enough, as this context only builds paths and never paints.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measure = cairo_create(scratch);
  const auto a = text->SegmentPoints(0);
  const float radius = a[4].Y - a[1].Y; // the segment's width
  for (uint32_t i = 0; i < n; ++i) {
    const auto pts = text->SegmentPoints(i);
    for (const TPointF& p : pts) hexagons[i].push_back({p.X, p.Y});
    cairo_new_path(measure);
    // cairo_arc draws a line from the current point to the start of its arc, which supplies the
    // straight sides between the rounded corners. The angles arrive in degrees and Cairo wants
    // radians.
    for (const TKRSegmentArc& arc : KRSegmentArcs(std::span<const TPointF>(pts.data(), pts.size())))
      cairo_arc(measure, arc.Center.X, arc.Center.Y, radius, arc.StartAngle * M_PI / 180,
                (arc.StartAngle + arc.Sweep) * M_PI / 180);
    cairo_close_path(measure);
    cairo_path_t* flat = cairo_copy_path_flat(measure);
    // header.length counts the header and its points, so it steps to the next element. A close
    // element carries no point and must be skipped, or k + 1 would read past it.
    for (int k = 0; k < flat->num_data; k += flat->data[k].header.length)
      if (flat->data[k].header.type != CAIRO_PATH_CLOSE_PATH)
        outlines[i].push_back({flat->data[k + 1].point.x, flat->data[k + 1].point.y});
    cairo_path_destroy(flat);
    lit[i] = Mesh(hexagons[i], color, center, {0, 1}, {0, 1});
    // The glow is transparent at the outline, reaches 0.32 of glowCenter a fifth of the way in and
    // its full value from halfway to the centre.
    glow[i] = Mesh(outlines[i], 0x00000000, glowCenter, {0, 0.2, 0.5, 0.7, 1}, {0, 0.32, 1, 1, 1});
  }
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  text->Free();
  ProcessMainThreadExecuteQueueAll();

  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_rectangle(cr, 0, 0, W, H);
    Rgba(cr, 0xFF000000);
    cairo_fill(cr);
    for (uint32_t c = 0; c < Cols; ++c) {
      // Bit i of the mask says whether segment i is lit in this cell.
      const uint32_t mask = cells[c].Mask;
      cairo_save(cr);
      // The shapes are those of the first cell, shifted by 31.25 pixels a cell. Patterns set after
      // the shift move with it.
      cairo_translate(cr, c * cw, 0);
      Rgba(cr, unlit);
      for (uint32_t i = 0; i < n; ++i)
        if (!(mask >> i & 1)) Polygon(cr, hexagons[i]);
      // All unlit segments go in one fill, which also empties the path. The source stays on unlit
      // for the point below.
      cairo_fill(cr);
      cairo_new_sub_path(cr);
      cairo_arc(cr, dot.X + dot.Width / 2, dot.Y + dot.Height / 2, dot.Width / 2, 0, 2 * M_PI);
      cairo_fill(cr);
      // All glows come before any lit segment, so the glow of one segment cannot tint a neighbour
      // already drawn.
      for (uint32_t i = 0; i < n; ++i)
        if (mask >> i & 1) {
          Polygon(cr, outlines[i]);
          cairo_set_source(cr, glow[i]);
          cairo_fill(cr);
        }
      for (uint32_t i = 0; i < n; ++i)
        if (mask >> i & 1) {
          Polygon(cr, hexagons[i]);
          cairo_set_source(cr, lit[i]);
          cairo_fill(cr);
        }
      cairo_restore(cr);
    }
    (void)ch;
    cairo_destroy(cr);
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  for (uint32_t i = 0; i < n; ++i) cairo_pattern_destroy(lit[i]), cairo_pattern_destroy(glow[i]);
  cairo_surface_destroy(target);
}
BENCHMARK(BM_SegmentTextRepaintCairo)->Unit(benchmark::kMicrosecond);

} // namespace SegmentTextBench
} // namespace
