// The 584 x 14 progress bar (the splash's) stepped through 100 values and
// rendered into pixels each round, beside the same picture drawn with Cairo
// directly: the face filled, the border line stroked, the cached background
// painted and the value bar filled with the cached texture as a repeating
// pattern.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "GaugeryBenchSupport.h"
#include "KRProgressBar.h"
#include "Korvane.MainThread.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace ProgressBarBench {

using namespace Korvane;
constexpr int W = 584, H = 14;

TKRProgressBar* MakeBar() {
  TKRProgressBar* bar = TKRProgressBar::Create(nullptr);
  bar->SetBounds(0, 0, W, H);
  bar->SetColor(0xFFF2F9FF);
  return bar;
}

void BM_ProgressBarStep(benchmark::State& state) {
  TKRProgressBar* bar = MakeBar();
  std::vector<uint32_t> pixels(size_t(W) * H);
  int step = 0;
  for (auto _ : state) {
    bar->SetValue(double(step++ % 100));
    std::fill(pixels.begin(), pixels.end(), 0u);
    bar->IntRender(0, 0, W, H, pixels.data(), W, H);
    benchmark::DoNotOptimize(pixels.data());
  }
  bar->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ProgressBarStep)->Unit(benchmark::kMicrosecond);

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void BM_ProgressBarStepCairo(benchmark::State& state) {
  TKRProgressBar* bar = MakeBar();
  std::vector<uint32_t> pixels(size_t(W) * H);
  bar->IntRender(0, 0, W, H, pixels.data(), W, H);
  cairo_surface_t* back = GaugeryBench::SurfaceOf(bar->BackgroundBitmap());
  cairo_surface_t* texture = GaugeryBench::SurfaceOf(bar->BrushBitmap());
  bar->Free();
  ProcessMainThreadExecuteQueueAll();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_pattern_t* brush = cairo_pattern_create_for_surface(texture);
  cairo_pattern_set_extend(brush, CAIRO_EXTEND_REPEAT);
  // The defaults at the bar's thickness 14: bevels and border 0.7 + 0.7 + 1.12, gap 0.7, corner 0.7.
  const double T = H, L = W, m = T, ob = 0.05 * m, bw = 0.08 * m, G = bw + 2 * ob, cr0 = 0.05 * m;
  const double d = bw + 0.05 * (m - 1) + 2 * ob;
  int step = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    RoundRect(cr, 0.5, 0.5, L - 2, T - 2, cr0 + ob / 2);
    cairo_set_source_rgb(cr, 0xF2 / 255.0, 0xF9 / 255.0, 1);
    cairo_fill(cr);
    RoundRect(cr, G / 2, G / 2, L - 1 - G, T - 1 - G, 0.01);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, bw + 0.7);
    cairo_stroke(cr);
    cairo_set_source_surface(cr, back, 0, 0);
    cairo_paint(cr);
    const double v = double(step++ % 100) / 100;
    cairo_rectangle(cr, d, d, (L - 1 - 2 * d) * v, T - 1 - 2 * d);
    cairo_set_source(cr, brush);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_pattern_destroy(brush);
  cairo_surface_destroy(target);
  cairo_surface_destroy(back);
  cairo_surface_destroy(texture);
}
BENCHMARK(BM_ProgressBarStepCairo)->Unit(benchmark::kMicrosecond);

} // namespace ProgressBarBench
} // namespace
