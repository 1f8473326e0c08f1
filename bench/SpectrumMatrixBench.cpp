// The displays: a 450 x 280 spectrum of 64 bars with blocks and peaks
// repainted, beside the same rectangles filled with the same strip patterns
// by Cairo directly; an 80 x 50 matrix at 400 x 250 with reflection
// repainted, beside pixman compositing the coloured dot masks and their
// highlights into an image of the same size.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "GaugeryBenchSupport.h"
#include "KRMatrixDisplay.h"
#include "KRSpectrumDisplay.h"
#include "Korvane.MainThread.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace SpectrumMatrixBench {

using namespace Korvane;
// Measures two displays repainting through IntRender, each paired with a loop that draws a similar
// picture straight from Cairo or pixman. The spectrum pair shares Level, so both sides get the
// same bar heights at the same step. The matrix pair changes one dot a round with the same colour
// formula but redraws all of them. Strips, patterns, masks and images are prepared before the
// loops, so the timings cover the value updates and the painting.
constexpr int SW = 450, SH = 280, Bars = 64;

// Automatic sizing is switched off before the count is set, and the values get the same count, one
// for each bar. The caller frees the display.
TKRSpectrumDisplay* MakeSpectrum() {
  TKRSpectrumDisplay* d = TKRSpectrumDisplay::Create(nullptr);
  d->SetBounds(0, 0, SW, SH);
  d->SetExcludeDC(false);
  d->Bars()->Count()->SetAutoSize(false);
  d->Bars()->Count()->SetCount(Bars);
  d->Values()->SetCount(Bars);
  return d;
}

// Stays between 50 and 950. Neighbouring bars are 0.3 radians apart and each step moves the wave
// by 0.05, so every round has new heights to draw.
double Level(int i, int step) { return 500 + 450 * std::sin(i * 0.3 + step * 0.05); }

void BM_SpectrumRepaint(benchmark::State& state) {
  TKRSpectrumDisplay* d = MakeSpectrum();
  std::vector<uint32_t> pixels(size_t(SW) * SH);
  int step = 0;
  for (auto _ : state) {
    ++step;
    // Storing the 64 new values is part of the measured time.
    for (int i = 0; i < Bars; ++i) d->Values()->SetItem(i, Level(i, step));
    std::fill(pixels.begin(), pixels.end(), 0u);
    d->IntRender(0, 0, SW, SH, pixels.data(), SW, SH);
    benchmark::DoNotOptimize(pixels.data());
  }
  d->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_SpectrumRepaint)->Unit(benchmark::kMicrosecond);

void BM_SpectrumRepaintCairo(benchmark::State& state) {
  // The defaults' geometry and strips.
  const double offX = 0.01 * SW, offY = 0.03 * SH, H = 0.97 * (SH - offY), pitch = (SW - 2 * offX) / Bars;
  // A pitch of 441 / 64 = 6.89 gives bars 6.20 wide with 0.34 free on either side.
  const double barW = 0.9 * pitch, x0 = (pitch - barW) / 2, bottom = SH - offY;
  // H is about 263.5, so a block is 2.63 high and repeats every 3.95, leaving a gap of 1.32.
  const float size = float(0.01 * H), blockStep = float(0.015 * H);
  const std::vector<CXBitmap> strips = KRSpectrumStrips({}, 0xFF00FF00, Bars, float(H), true, size, blockStep, true);
  cairo_surface_t* bar = GaugeryBench::SurfaceOf(strips[0]);
  cairo_surface_t* back = GaugeryBench::SurfaceOf(KRSpectrumPlainStrip(0xFF696969, float(H), true, size, blockStep, true));
  cairo_surface_t* peak = GaugeryBench::SurfaceOf(KRSpectrumPlainStrip(0xFFFFFFFF, float(H), true, size, blockStep, true));
  // The matrix maps picture to pattern, so the negative shift puts the strip's origin at offX,
  // offY. Repeating lets one strip serve bars at any X, and nearest filtering keeps its rows
  // unblended. The strip is fixed to the picture, so a taller bar uncovers more blocks instead of
  // moving them.
  auto pattern = [&](cairo_surface_t* s) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -offX, -offY);
    cairo_pattern_set_matrix(p, &m);
    return p;
  };
  cairo_pattern_t *pb = pattern(bar), *pk = pattern(back), *pp = pattern(peak);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SW, SH);
  int step = 0;
  for (auto _ : state) {
    ++step;
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0xF0 / 255.0, 0xF0 / 255.0, 0xF0 / 255.0);
    cairo_paint(cr);
    // The clip starts at 8.4 while full bars start at bottom - H, about 8.15, so it trims their
    // top quarter pixel. It ends with this round's context.
    cairo_rectangle(cr, offX, offY, SW, H);
    cairo_clip(cr);
    for (int i = 0; i < Bars; ++i) {
      const double X = i * pitch + offX + x0;
      double v = H * Level(i, step) / 1000;
      // Rounds the height to whole blocks: a level of 500 gives 131.7, or 33.3 blocks, which
      // becomes 33 blocks and 130.4.
      v = std::nearbyint(v / blockStep) * blockStep;
      // The background strip covers the full height, so it must come before the bar and its peak.
      cairo_set_source(cr, pk);
      cairo_rectangle(cr, X, bottom - H, barW, H);
      cairo_fill(cr);
      cairo_set_source(cr, pb);
      cairo_rectangle(cr, X, bottom - v, barW, v);
      cairo_fill(cr);
      cairo_set_source(cr, pp);
      // The peak's lower edge lies half a pixel below the rounded top of the bar: for a level of
      // 500 the top is 141.2, so the peak runs from 138.9 to 141.5.
      cairo_rectangle(cr, X, std::nearbyint(bottom - v) + 0.5 - size, barW, size);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  for (cairo_pattern_t* p : {pb, pk, pp}) cairo_pattern_destroy(p);
  for (cairo_surface_t* s : {bar, back, peak, target}) cairo_surface_destroy(s);
}
BENCHMARK(BM_SpectrumRepaintCairo)->Unit(benchmark::kMicrosecond);

// 400 / 80 and 250 / 50 both give 5 pixels a dot, the C of the pixman benchmark, so these sizes
// have to change together.
constexpr int MW = 400, MH = 250, Cols = 80, Rows = 50;

void BM_MatrixRepaint(benchmark::State& state) {
  TKRMatrixDisplay* d = TKRMatrixDisplay::Create(nullptr);
  d->SetBounds(0, 0, MW, MH);
  std::vector<uint32_t> pixels(size_t(MW) * MH);
  int step = 0;
  for (auto _ : state) {
    ++step;
    // Walks along the rows and starts again after 4000 steps: step 85 is column 5 of row 1. The OR
    // keeps the top byte at 0xFF even when the product outgrows 24 bits, from step 2119 on.
    d->SetPixel(uint32_t(step % Cols), uint32_t(step / Cols % Rows), 0xFF000000 | uint32_t(step * 7919));
    std::fill(pixels.begin(), pixels.end(), 0u);
    d->IntRender(0, 0, MW, MH, pixels.data(), MW, MH);
    benchmark::DoNotOptimize(pixels.data());
  }
  d->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_MatrixRepaint)->Unit(benchmark::kMicrosecond);

void BM_MatrixRepaintPixman(benchmark::State& state) {
  // One 5 x 5 dot mask (a8) and its highlight (premultiplied), drawn once.
  constexpr int C = 5;
  cairo_surface_t* dot = cairo_image_surface_create(CAIRO_FORMAT_A8, C, C);
  cairo_surface_t* light = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, C, C);
  {
    cairo_t* cr = cairo_create(dot);
    // Radius 2 around 2.5 leaves half a pixel free on each side of the 5-pixel cell.
    cairo_arc(cr, 2.5, 2.5, 2.0, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    cr = cairo_create(light);
    // The highlight sits slightly up and left of the dot's centre and fades to nothing at a radius
    // of 1.8.
    cairo_pattern_t* g = cairo_pattern_create_radial(2.2, 2.2, 0, 2.2, 2.2, 1.8);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0xD7 / 255.0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, 2.5, 2.5, 2.0, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_destroy(cr);
  }
  // Pixman reads these pixels directly, so Cairo must have finished writing them.
  cairo_surface_flush(dot);
  cairo_surface_flush(light);
  // The pixman images borrow the surfaces' memory instead of copying it, so the surfaces must
  // outlive them. The stride comes from Cairo, as its rows may be padded beyond 5 bytes.
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, C, C,
                                                  reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dot)),
                                                  cairo_image_surface_get_stride(dot));
  pixman_image_t* highlight = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, C, C, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(light)),
      cairo_image_surface_get_stride(light));
  std::vector<uint32_t> pixels(size_t(MW) * MH), colours(size_t(Cols) * Rows, 0xFF000000);
  // Draws straight into the vector, which must not be resized while the image exists. The stride
  // is in bytes.
  pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, MW, MH, pixels.data(), MW * 4);
  int step = 0;
  for (auto _ : state) {
    ++step;
    // The index is row by row, so step 85 changes the same dot as in BM_MatrixRepaint.
    colours[size_t(step) % colours.size()] = 0xFF000000 | uint32_t(step * 7919);
    std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Cols; ++c) {
        const uint32_t p = colours[size_t(r) * Cols + c];
        // Pixman colours have 16 bits a channel, and 257 stretches the range exactly: 0xFF becomes
        // 0xFFFF.
        const pixman_color_t colour{uint16_t((p >> 16 & 0xFF) * 257), uint16_t((p >> 8 & 0xFF) * 257),
                                    uint16_t((p & 0xFF) * 257), 0xFFFF};
        pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
        // The mask weights the colour by the dot's coverage, and ATOP keeps the target's alpha, so
        // the black face stays opaque.
        pixman_image_composite32(PIXMAN_OP_ATOP, solid, mask, target, 0, 0, 0, 0, c * C, r * C, C, C);
        pixman_image_unref(solid);
        // Adding brightens the dot and stops at full white instead of wrapping.
        pixman_image_composite32(PIXMAN_OP_ADD, highlight, nullptr, target, 0, 0, 0, 0, c * C, r * C, C, C);
      }
    benchmark::DoNotOptimize(pixels.data());
  }
  // The images go first, as they still point into the surfaces destroyed below.
  for (pixman_image_t* i : {mask, highlight, target}) pixman_image_unref(i);
  cairo_surface_destroy(dot);
  cairo_surface_destroy(light);
}
BENCHMARK(BM_MatrixRepaintPixman)->Unit(benchmark::kMicrosecond);

} // namespace SpectrumMatrixBench
} // namespace
