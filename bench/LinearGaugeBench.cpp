// The linear gauge at 60 x 250 with three ranges, upright and turned by 90
// degrees: repainted while its hand moves, beside the same picture drawn
// with Cairo directly (the face layer painted through the face's turn, the
// hand's shadow, outline and three facets filled, the overlay painted).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

#include "GaugeryBenchSupport.h"
#include "KRInstrumentFace.h"
#include "KRLinearGauge.h"
#include "Korvane.MainThread.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace LinearGaugeBench {

using namespace Korvane;
using GaugeryBench::Polygon;
using GaugeryBench::SurfaceOf;

// Makes the gauge for both benchmarks, so that the two work from the same picture. Turned, it
// swaps the bounds to 250 x 60 along with the rotation. The hand's animation is off, so that no
// movement of its own adds to the timing. The caller frees the gauge.
TKRLinearGauge* MakeGauge(bool ATurned) {
  TKRLinearGauge* gauge = TKRLinearGauge::Create(nullptr);
  gauge->SetBounds(0, 0, ATurned ? 250 : 60, ATurned ? 60 : 250);
  gauge->Rotation()->SetAngle(ATurned ? 90 : 0);
  for (float r : {0.3f, 0.3f, 0.6f}) gauge->Ranges()->Ranges()->Add()->SetRange(r);
  gauge->Hand()->Animation()->SetEnabled(false);
  return gauge;
}

void BM_LinearGaugeRepaint(benchmark::State& state) {
  const bool turned = state.range(0) != 0;
  TKRLinearGauge* gauge = MakeGauge(turned);
  const int w = gauge->Width(), h = gauge->Height();
  std::vector<uint32_t> pixels(size_t(w) * h);
  int step = 0;
  for (auto _ : state) {
    // The values run from 0 to 99 and start again, so no two renders in a row show the same one.
    gauge->SetValue(double(step++ % 100));
    gauge->IntRender(0, 0, w, h, pixels.data(), w, h);
    benchmark::DoNotOptimize(pixels.data());
  }
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_LinearGaugeRepaint)->Arg(0)->Arg(90)->Unit(benchmark::kMicrosecond);

void BM_LinearGaugeRepaintCairo(benchmark::State& state) {
  const bool turned = state.range(0) != 0;
  TKRLinearGauge* gauge = MakeGauge(turned);
  const int w = gauge->Width(), h = gauge->Height();
  {
    std::vector<uint32_t> pixels(size_t(w) * h);
    // One render before the bitmaps are taken, so that the face and overlay layers are painted.
    gauge->IntRender(0, 0, w, h, pixels.data(), w, h);
  }
  cairo_surface_t* face = SurfaceOf(gauge->FaceBitmap());
  cairo_surface_t* overlay = SurfaceOf(gauge->OverlayBitmap());
  // The hand's lengths and the rail on the face, as the gauge has them.
  TCXMatrix apply;
  const TKRLinearFace f = gauge->CalcMouseParams(apply);
  const TKRLinearRail r = KRLinearRail(gauge->Rail(), f);
  const double Wi = r.Wi, Hi = r.Hi, T = r.T, L = r.L;
  // The hand's sizes as shares of the rail's: with Wi = 40 and Hi = 200 the hand is m = 10 long
  // and hw = 6 wide at its base, narrows from m - tl = 3.5 on, and ends tw = 1.2 wide.
  const double m = 0.25 * Wi, hw = 0.03 * Hi, tw = 0.2 * hw, tl = 0.65 * m, ti = 0.15 * m;
  const double d = 0.1 * std::min(f.RadiusX, f.RadiusY), su = d * std::sqrt(0.5), st = su;
  const double x0 = 0.1 * Wi + T, rw = 0.08 * Wi;
  // The loop uses only the two surfaces and the numbers taken above, so the surfaces must outlive
  // the gauge.
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  int step = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_save(cr);
    if (turned) {
      // With the rotation this maps a face point (x, y) to (y, h - 1 - x): for h = 60, (10, 200)
      // lands on (200, 49).
      cairo_translate(cr, 0, h - 1);
      cairo_rotate(cr, -M_PI / 2);
    }
    cairo_set_source_surface(cr, face, 0, 0);
    cairo_paint(cr);
    // The hand moves up the face as v grows: with Y0 = 20 and L = 200, v = 0 gives y = 220 and v =
    // 0.5 gives 119.75.
    const double v = (step++ % 100) / 100.0, y = r.Y0 + L - v * (L + 0.5);
    // The shadow beside the rail, then the hand.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w + h, w + h);
    // The strip from x0 - rw / 2 to x0 + rw / 2 lies in both rectangles, so the even-odd rule
    // leaves it out of the clip and no shadow falls there.
    cairo_rectangle(cr, x0 + rw / 2, 0, -rw, w + h);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_translate(cr, x0, y);
    // Two corners stay at the hand's base and the other six are its outline moved by (su, st), so
    // the shadow stays joined to the hand.
    Polygon(cr, {{0, -hw / 2}, {su, st - hw / 2}, {m - tl + su, st - hw / 2}, {m + su, st - tw / 2},
                 {m + su, st + tw / 2}, {m - tl + su, st + hw / 2}, {su, st + hw / 2}, {0, hw / 2}});
    cairo_pattern_t* shade = cairo_pattern_create_radial(0, st, 0, 0, st, m);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shade, 0.3, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);
    cairo_translate(cr, x0, y);
    Polygon(cr, {{0, -hw / 2}, {m - tl, -hw / 2}, {m, -tw / 2}, {m, tw / 2}, {m - tl, hw / 2}, {0, hw / 2}});
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    Polygon(cr, {{0, -hw / 2}, {m - tl, -hw / 2}, {m, -tw / 2}, {ti, -tw / 2}});
    cairo_set_source_rgba(cr, 1, 1, 1, 130 / 255.0);
    cairo_fill(cr);
    Polygon(cr, {{0, hw / 2}, {m - tl, hw / 2}, {m, tw / 2}, {ti, tw / 2}});
    cairo_set_source_rgba(cr, 1, 1, 1, 80 / 255.0);
    cairo_fill(cr);
    Polygon(cr, {{0, -hw / 2}, {ti, -tw / 2}, {ti, tw / 2}, {0, hw / 2}});
    cairo_set_source_rgba(cr, 1, 1, 1, 150 / 255.0);
    cairo_fill(cr);
    cairo_restore(cr);
    // Painted after the restore, in the target's own coordinates: only the face and the hand go
    // through the turn.
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before a surface's pixels are read directly.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(face);
  cairo_surface_destroy(overlay);
}
BENCHMARK(BM_LinearGaugeRepaintCairo)->Arg(0)->Arg(90)->Unit(benchmark::kMicrosecond);

} // namespace LinearGaugeBench
} // namespace
