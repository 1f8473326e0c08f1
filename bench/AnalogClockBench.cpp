// The 160 x 160 analog clock repainted on each second with its hands
// animating, beside the same picture drawn with Cairo directly (the two
// cached layers painted, the three hands' polygons filled alike); and the
// glass panel's window region for each shape, beside QRegion built directly
// from the same ellipses and polygons.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <QPolygon>
#include <QRegion>

#include <cmath>
#include <vector>

#include "GaugeryBenchSupport.h"
#include "KRAnalogClock.h"
#include "KRGlassPanel.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace AnalogClockBench {

using namespace Korvane;
using GaugeryBench::Polygon;
using GaugeryBench::SurfaceOf;
// Sets the clock's bounds, the length of the pixel buffer and the size of the Cairo surfaces
// alike, so both repaints cover the same area. The Cairo drawing centres on (Side - 1) / 2 = 79.5.
constexpr int Side = 160;

// Both clock benchmarks take their clock from here, so a setting changed here changes both. The
// clock has no owner, so the caller has to free it.
TKRAnalogClock* MakeClock() {
  TKRAnalogClock* clock = TKRAnalogClock::Create(nullptr);
  clock->SetBounds(0, 0, Side, Side);
  clock->Border()->SetShape(bshEllipse);
  // The loop deduces one element type from the braced list, so the cast brings Seconds() to the
  // pointer type of the other two.
  for (TKRClockHand* hand : {static_cast<TKRClockHand*>(clock->Hands()->Seconds()), clock->Hands()->Hours(),
                             clock->Hands()->Minutes()}) {
    hand->Animation()->SetEnabled(true);
    hand->SetDiscrete(true);
  }
  clock->SetTimeSource(tsValue);
  return clock;
}

// Each round a new second shows and the hands take one animation step.
void BM_AnalogClockRepaint(benchmark::State& state) {
  Ref<TManualTimeSource> time(TManualTimeSource::Create());
  // Installed before the clock is made and removed only after it is freed and the queue has run,
  // so the clock lives wholly under the manual time.
  SetDefaultTimeSource(time);
  TKRAnalogClock* clock = MakeClock();
  std::vector<uint32_t> pixels(size_t(Side) * Side);
  int second = 0;
  for (auto _ : state) {
    // The hour stays at 10 while minutes and seconds follow the counter: 3725 gives 62 % 60 = 2
    // minutes and 5 seconds, so 10:02:05. After 3600 rounds the time starts over.
    clock->SetValue(EncodeTime(10, uint16_t(second / 60 % 60), uint16_t(second % 60), 0));
    ++second;
    // The time moves first, then the queued jobs run, then the clock is painted, so that the
    // picture holds this round's step and not the one before.
    time->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
    clock->IntRender(0, 0, Side, Side, pixels.data(), Side, Side);
    benchmark::DoNotOptimize(pixels.data());
  }
  clock->Free();
  ProcessMainThreadExecuteQueueAll();
  SetDefaultTimeSource(nullptr);
}
BENCHMARK(BM_AnalogClockRepaint)->Unit(benchmark::kMicrosecond);

// Draws one hand lying along the x axis with its pivot at the origin, so the caller must have
// moved the origin to the clock's centre. The hand reaches L forwards and T backwards and narrows
// from 2e at the tail to 2t at the tip: W = 1.024 and V = 5.12 give 6.144 and 1.024. The outer
// save and restore undo the rotation for the next hand.
void Hand(cairo_t* cr, double AAngle, double L, double T, double W, double V, double I, double r, double g, double b) {
  const double e = (W + V) / 2, t = W / 2;
  cairo_save(cr);
  cairo_rotate(cr, AAngle * M_PI / 180);
  // The inner save keeps the shadow's offset away from the body. cairo_fill also clears the path,
  // so the same polygon is laid again below.
  cairo_save(cr);
  cairo_translate(cr, 3, 3);
  Polygon(cr, {{-T, -e}, {L, -t}, {L, t}, {-T, e}});
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_fill(cr);
  cairo_restore(cr);
  Polygon(cr, {{-T, -e}, {L, -t}, {L, t}, {-T, e}});
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
  Polygon(cr, {{I - T, -t}, {-T, -e}, {L, -t}});
  cairo_set_source_rgba(cr, 1, 1, 1, 0.5);
  cairo_fill(cr);
  Polygon(cr, {{I - T, t}, {-T, e}, {L, t}});
  cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
  cairo_fill(cr);
  Polygon(cr, {{-T, -e}, {-T, e}, {I - T, t}, {I - T, -t}});
  cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
  cairo_fill(cr);
  cairo_restore(cr);
}

void BM_AnalogClockRepaintCairo(benchmark::State& state) {
  TKRAnalogClock* clock = MakeClock();
  std::vector<uint32_t> pixels(size_t(Side) * Side);
  // One paint builds the face and overlay bitmaps that are read next. The surfaces are used long
  // after the clock is freed, so they must not depend on its bitmaps.
  clock->IntRender(0, 0, Side, Side, pixels.data(), Side, Side);
  cairo_surface_t* face = SurfaceOf(clock->FaceBitmap());
  cairo_surface_t* overlay = SurfaceOf(clock->OverlayBitmap());
  clock->Free();
  ProcessMainThreadExecuteQueueAll();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Side, Side);
  // 80 - 28.8 = 51.2; every hand length below is a share of this radius.
  const double R = Side / 2.0 - 0.18 * Side;
  int second = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    // The target is reused, so the last round's picture is wiped first. OVER has to come back
    // afterwards, or the later paints would erase too.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, face, 0, 0);
    cairo_paint(cr);
    // Keeps the hands and their shadows inside the radius; the face is already painted in full by
    // now.
    cairo_arc(cr, (Side - 1) / 2.0, (Side - 1) / 2.0, R, 0, 2 * M_PI);
    cairo_clip(cr);
    cairo_translate(cr, (Side - 1) / 2.0, (Side - 1) / 2.0);
    const double s = second % 60, m = second / 60 % 60;
    ++second;
    // Cairo's angle 0 points to three o'clock and grows clockwise, so 270 turns it to twelve: 15
    // seconds give 360, which is three o'clock. The hour hand adds the minutes as a fraction, so
    // 10:30 gives 10.5 * 30 + 270 = 585, or 225.
    Hand(cr, s * 6 + 270, 0.9 * R, 0.45 * R, 0.02 * R, 0.02 * R, 0.04 * R, 0, 0.5, 0);
    Hand(cr, (m / 60 + 10) * 30 + 270, 0.65 * R, 0.35 * R, 0.02 * R, 0.1 * R, 0.07 * R, 1, 0, 0);
    Hand(cr, m * 6 + 270, 0.78 * R, 0.4 * R, 0.02 * R, 0.1 * R, 0.07 * R, 1, 0, 0);
    // Without these two resets the overlay would be cropped to the hands' circle and shifted by
    // 79.5 pixels.
    cairo_reset_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_surface_destroy(target);
  cairo_surface_destroy(face);
  cairo_surface_destroy(overlay);
}
BENCHMARK(BM_AnalogClockRepaintCairo)->Unit(benchmark::kMicrosecond);

// The default 200 x 140 panel at run time (p = 6.95), each shape.
void BM_GlassPanelRegion(benchmark::State& state) {
  TKRGlassPanel* panel = TKRGlassPanel::Create(nullptr);
  panel->Border()->SetShape(TJQBorderShape(state.range(0)));
  for (auto _ : state) {
    HRGN region = panel->CreateShapeRegion();
    benchmark::DoNotOptimize(region);
    // The caller owns the region, so it is deleted in each round, and the deletion is part of the
    // measured time.
    if (region) DeleteObject(region);
  }
  panel->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_GlassPanelRegion)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The same figures as QRegions built directly (and copied into a handle's
// worth of storage, as the handle table keeps one).
void BM_GlassPanelRegionQRegion(benchmark::State& state) {
  const int shape = int(state.range(0));
  for (auto _ : state) {
    QRegion r;
    switch (shape) {
    case 0: r = QRegion(7, 7, 187, 127, QRegion::Ellipse); break;
    case 1: break;
    case 2: {
      // The round rectangle: the middle cross and four corner ellipses.
      r = QRegion(7 + 21, 7, 187 - 42, 127).united(QRegion(7, 7 + 21, 187, 127 - 42));
      // The corners' boxes end flush with the outer rectangle: 7 + 187 - 42 = 152 and 7 + 127 - 42
      // = 92.
      for (auto [x, y] : {std::pair{7, 7}, std::pair{152, 7}, std::pair{7, 92}, std::pair{152, 92}})
        r = r.united(QRegion(x, y, 42, 42, QRegion::Ellipse));
      break;
    }
    case 3: r = QRegion(QPolygon({QPoint(12, 70), QPoint(100, 8), QPoint(188, 70), QPoint(100, 132)}), Qt::OddEvenFill); break;
    default: {
      // Four circles of diameter 42, centred on x = 100 or y = 70, are joined by an octagon
      // reaching from 17 to 183 across and from 17 to 123 down.
      r = QRegion(79, 92, 42, 42, QRegion::Ellipse)
              .united(QRegion(79, 7, 42, 42, QRegion::Ellipse))
              .united(QRegion(7, 49, 42, 42, QRegion::Ellipse))
              .united(QRegion(151, 49, 42, 42, QRegion::Ellipse))
              .united(QRegion(QPolygon({QPoint(84, 17), QPoint(116, 17), QPoint(183, 52), QPoint(183, 88),
                                        QPoint(116, 123), QPoint(84, 123), QPoint(17, 88), QPoint(17, 52)}),
                              Qt::OddEvenFill));
      break;
    }
    }
    QRegion copy = r;
    benchmark::DoNotOptimize(copy);
  }
}
// DenseRange includes both ends, so shapes 0 to 4 run here as in the panel's own benchmark; the
// numbers have to keep the same meaning in both.
BENCHMARK(BM_GlassPanelRegionQRegion)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace AnalogClockBench
} // namespace
