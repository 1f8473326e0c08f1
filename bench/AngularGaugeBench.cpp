// The angular gauge at 300 x 300 with three ranges: repainted while its hand
// moves, beside the same picture drawn with Cairo directly (the two cached
// layers painted, the hand's polygons filled in the same colours); and both
// cached layers rebuilt, beside Cairo drawing the same face directly (fill,
// rings, band, ranges, ticks, labels, gloss).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "GaugeryBenchSupport.h"
#include "KRAngularGauge.h"
#include "Korvane.MainThread.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace AngularGaugeBench {

using namespace Korvane;
using GaugeryBench::Polygon;
using GaugeryBench::SurfaceOf;
constexpr int Side = 300;

// Shared by the three benchmarks that need a gauge, so they start from the same settings. The
// gauge has no owner and each caller frees it.
TKRAngularGauge* MakeGauge() {
  TKRAngularGauge* gauge = TKRAngularGauge::Create(nullptr);
  gauge->SetBounds(0, 0, Side, Side);
  for (float r : {0.3f, 0.3f, 0.6f}) gauge->Ranges()->Ranges()->Add()->SetRange(r);
  // With the animation off the repaint loop needs neither a time source nor a run of the queue
  // between setting the value and painting.
  gauge->Hand()->Animation()->SetEnabled(false);
  return gauge;
}

void BM_AngularGaugeRepaint(benchmark::State& state) {
  TKRAngularGauge* gauge = MakeGauge();
  std::vector<uint32_t> pixels(size_t(Side) * Side);
  int step = 0;
  for (auto _ : state) {
    // The value runs from 0 to 99 and starts over, so successive paints never show the same value.
    gauge->SetValue(double(step++ % 100));
    gauge->IntRender(0, 0, Side, Side, pixels.data(), Side, Side);
    benchmark::DoNotOptimize(pixels.data());
  }
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_AngularGaugeRepaint)->Unit(benchmark::kMicrosecond);

void BM_AngularGaugeRepaintCairo(benchmark::State& state) {
  TKRAngularGauge* gauge = MakeGauge();
  std::vector<uint32_t> pixels(size_t(Side) * Side);
  // The layers must have been painted once before their bitmaps are taken. The gauge is freed
  // before the loop, which works on the two surfaces alone.
  gauge->IntRender(0, 0, Side, Side, pixels.data(), Side, Side);
  cairo_surface_t* face = SurfaceOf(gauge->FaceBitmap());
  cairo_surface_t* overlay = SurfaceOf(gauge->OverlayBitmap());
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
  // The hand's lengths at the gauge's radius.
  const double R = Side / 2.0 - 0.09 * Side, L = 0.78 * R, T = 0.4 * R, W = 0.02 * R, V = 0.1 * R, I = 0.07 * R;
  // Half the hand's width at the tail and at the tip: with R = 123, W = 2.46 and V = 12.3 this
  // gives 7.38 and 1.23.
  const double e = (W + V) / 2, t = W / 2;
  int step = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    // Wipes the picture left by the previous round, as one target serves them all; the operator is
    // then set back so that the layers blend.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, face, 0, 0);
    cairo_paint(cr);
    cairo_save(cr);
    cairo_translate(cr, (Side - 1) / 2.0, (Side - 1) / 2.0);
    // The scale sweeps 270 degrees from the lower left, 2.7 for each unit: 0 lies at 135, and 50
    // at 270, straight up.
    cairo_rotate(cr, (135 + 2.7 * (step++ % 100)) * M_PI / 180);
    // Shadow, body, the two highlights and the tail.
    cairo_save(cr);
    cairo_translate(cr, 4, 4);
    Polygon(cr, {{-T, -e}, {L, -t}, {L, t}, {-T, e}});
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    cairo_restore(cr);
    Polygon(cr, {{-T, -e}, {L, -t}, {L, t}, {-T, e}});
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    // The two long highlights meet the body's edges at the tail and the tip, and the first is
    // twice as opaque as the second, so the hand looks lit from one side.
    Polygon(cr, {{I - T, -t}, {-T, -e}, {L, -t}});
    cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
    cairo_fill(cr);
    Polygon(cr, {{I - T, t}, {-T, e}, {L, t}});
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_fill(cr);
    Polygon(cr, {{-T, -e}, {-T, e}, {I - T, t}, {I - T, -t}});
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    cairo_fill(cr);
    // Drops the centring and the rotation together; the overlay must be painted in the surface's
    // own coordinates.
    cairo_restore(cr);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Finishes pending drawing before the pixels are read directly, as Cairo requires.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(face);
  cairo_surface_destroy(overlay);
}
BENCHMARK(BM_AngularGaugeRepaintCairo)->Unit(benchmark::kMicrosecond);

void BM_AngularGaugeRebuild(benchmark::State& state) {
  TKRAngularGauge* gauge = MakeGauge();
  std::vector<uint32_t> pixels(size_t(Side) * Side);
  for (auto _ : state) {
    // Marks the layers stale in each round, so that the paint after it rebuilds them; without this
    // the loop would time a plain repaint from the cache.
    gauge->InvalidateRange();
    gauge->IntRender(0, 0, Side, Side, pixels.data(), Side, Side);
    benchmark::DoNotOptimize(pixels.data());
  }
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_AngularGaugeRebuild)->Unit(benchmark::kMicrosecond);

// The face drawn directly: the fill, three rings, the band and its ranges,
// 51 ticks, 11 labels, the gloss, into a face and an overlay surface.
void BM_AngularGaugeRebuildCairo(benchmark::State& state) {
  const double c = (Side - 1) / 2.0, R = Side / 2.0 - 0.09 * Side;
  // Surfaces, contexts and patterns are made and released inside the loop, so their allocation
  // counts towards the time. New image surfaces start out transparent and need no clearing.
  for (auto _ : state) {
    cairo_surface_t* face = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_surface_t* overlay = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cairo_t* cr = cairo_create(face);
    cairo_arc(cr, c, c, Side / 2.0, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.83, 0.83, 0.83);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.025 * R);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    // Runs clockwise from the lower left over the top to the lower right, 405 - 135 = 270 degrees,
    // leaving the gap at the bottom. The coloured arcs are stroked over this grey band at the same
    // radius and width.
    cairo_arc(cr, c, c, 0.94 * R, 135 * M_PI / 180, 405 * M_PI / 180);
    cairo_stroke(cr);
    const double colours[3][3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
      cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
      cairo_arc(cr, c, c, 0.94 * R, (135 + 81 * i) * M_PI / 180, (135 + std::min(81 * (i + 1), 270)) * M_PI / 180);
      cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    // 50 steps of 5.4 degrees make up the 270, and both ends have a tick, hence 51. Each fifth one
    // is a major tick, reaching in to 0.8 R instead of 0.86 R at double the width.
    for (int i = 0; i <= 50; ++i) {
      const double a = (135 + 5.4 * i) * M_PI / 180, in = i % 5 ? 0.86 : 0.8;
      cairo_set_line_width(cr, i % 5 ? 0.02 * R : 0.04 * R);
      cairo_move_to(cr, c + 0.9 * R * std::cos(a), c + 0.9 * R * std::sin(a));
      cairo_line_to(cr, c + in * R * std::cos(a), c + in * R * std::sin(a));
      cairo_stroke(cr);
    }
    cairo_set_font_size(cr, 0.13 * R);
    for (int i = 0; i <= 10; ++i) {
      // Labels stand 27 degrees apart, which is five ticks, so they line up with the major ones:
      // label 50 has i = 5 and lies at 270, the top.
      const double a = (135 + 27 * i) * M_PI / 180;
      cairo_move_to(cr, c + 0.67 * R * std::cos(a), c + 0.67 * R * std::sin(a));
      cairo_show_text(cr, std::to_string(i * 10).c_str());
    }
    cairo_destroy(cr);
    // The face's context is already released, so the variable can be used again for the overlay.
    cr = cairo_create(overlay);
    for (int k = 0; k < 3; ++k) {
      cairo_pattern_t* bevel = cairo_pattern_create_linear(0, 0, Side, Side);
      cairo_pattern_add_color_stop_rgb(bevel, 0, 1, 1, 1);
      cairo_pattern_add_color_stop_rgb(bevel, 1, 0.3, 0.3, 0.3);
      cairo_set_source(cr, bevel);
      cairo_set_line_width(cr, 0.03 * Side);
      // The rings are 9 wide with mid radii 145.5, 136.5 and 127.5, so they touch without
      // overlapping and fill the space from 150 in to 123, which is exactly R.
      cairo_arc(cr, c, c, Side / 2.0 - 0.015 * Side - k * 0.03 * Side, 0, 2 * M_PI);
      cairo_stroke(cr);
      // The context holds its own reference to the pattern set as its source, so this gives up
      // only the one obtained on creation.
      cairo_pattern_destroy(bevel);
    }
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 0, 0, Side);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.5);
    // The white fades out at mid height, y = 150. Cairo extends a gradient's last colour beyond
    // its final stop, so the lower half of the disc remains clear.
    cairo_pattern_add_color_stop_rgba(gloss, 0.5, 1, 1, 1, 0);
    cairo_set_source(cr, gloss);
    cairo_arc(cr, c, c, R, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    cairo_destroy(cr);
    // And the two painted once, as the gauge's paint does.
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
    cr = cairo_create(target);
    cairo_set_source_surface(cr, face, 0, 0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
    cairo_surface_destroy(target);
    cairo_surface_destroy(face);
    cairo_surface_destroy(overlay);
  }
}
BENCHMARK(BM_AngularGaugeRebuildCairo)->Unit(benchmark::kMicrosecond);

} // namespace AngularGaugeBench
} // namespace
