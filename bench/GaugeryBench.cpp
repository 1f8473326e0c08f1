// The LEDs: a 4 x 4 panel of lit 40 x 40 LEDs with reflection and glow in
// place repainted, beside the same picture drawn with Cairo directly; and four
// threads sending Booleans to one shown LED at 10 kHz each, beside a plain
// QWidget whose update() the same threads request (repaints per second and
// the time from a value to the paint that shows it), on the offscreen platform.
// And a multi-state LED given n states one by one (as a pin count typed into
// the inspector adds them): each new state takes the palette colour fewest
// have, which reads every state's colour once.
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "BenchOffscreenMain.h"
#include "KRLed.h"
#include "KRMultiLed.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "Vcl.Forms.h"

namespace {
// Named after the file: the benchmarks of one program are compiled together.
namespace LedBench {

using namespace Korvane;
using Clock = std::chrono::steady_clock;

constexpr int Side = 40, Panel = 4 * Side;

void BM_LedPanel(benchmark::State& state) {
  std::vector<TKRLed*> leds;
  for (int i = 0; i < 16; ++i) {
    TKRLed* led = TKRLed::Create(nullptr);
    led->SetBounds(0, 0, Side, Side);
    led->SetValue(true);
    leds.push_back(led);
  }
  std::vector<uint32_t> pixels(size_t(Panel) * Panel);
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0xFF202020u);
    for (int i = 0; i < 16; ++i) leds[i]->IntRender((i % 4) * Side, (i / 4) * Side, Side, Side, pixels.data(), Panel, Panel);
    benchmark::DoNotOptimize(pixels.data());
  }
  for (TKRLed* led : leds) led->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_LedPanel)->Unit(benchmark::kMicrosecond);

// The same fills with Cairo: glow ring, outer bevel, border ring, inner bevel,
// body, reflection, per LED on an image surface of the panel's size.
void BM_LedPanelCairo(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Panel, Panel);
  auto ellipse = [](cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
  };
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
    cairo_paint(cr);
    for (int i = 0; i < 16; ++i) {
      const double x = (i % 4) * Side, y = (i / 4) * Side, s = Side - 1;
      cairo_save(cr);
      cairo_rectangle(cr, x, y, Side, Side);
      cairo_clip(cr);
      // Glow: a ring around the body.
      cairo_pattern_t* glow = cairo_pattern_create_radial(x + s / 2, y + s / 2, 0, x + s / 2, y + s / 2, s);
      cairo_pattern_add_color_stop_rgba(glow, 0.3, 0, 1, 0, 0);
      cairo_pattern_add_color_stop_rgba(glow, 0.6, 0, 1, 0, 0.3);
      cairo_pattern_add_color_stop_rgba(glow, 1, 0, 1, 0, 0);
      ellipse(cr, x - s / 2, y - s / 2, 2 * s, 2 * s);
      cairo_set_source(cr, glow);
      cairo_fill(cr);
      cairo_pattern_destroy(glow);
      // Bevels and border: three rings, the bevels lit from the top left.
      const double ring = s * 0.1;
      for (int k = 0; k < 3; ++k) {
        cairo_pattern_t* bevel = cairo_pattern_create_linear(x, y, x + s, y + s);
        const double a = k == 1 ? 0.5 : (k == 0 ? 0.9 : 0.3), b = k == 1 ? 0.5 : 1.2 - a;
        cairo_pattern_add_color_stop_rgb(bevel, 0, a, a, a);
        cairo_pattern_add_color_stop_rgb(bevel, 1, b, b, b);
        ellipse(cr, x + k * ring, y + k * ring, s - 2 * k * ring, s - 2 * k * ring);
        cairo_set_source(cr, bevel);
        cairo_fill(cr);
        cairo_pattern_destroy(bevel);
      }
      // Body, outlined.
      const double bx = x + 3 * ring, by = y + 3 * ring, bs = s - 6 * ring;
      ellipse(cr, bx, by, bs, bs);
      cairo_set_source_rgb(cr, 0, 1, 0);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      // Reflection: white, transparent at the edge.
      cairo_pattern_t* shine =
          cairo_pattern_create_radial(bx + bs * 0.4, by + bs * 0.4, 0, bx + bs * 0.4, by + bs * 0.4, bs * 0.4);
      cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.84);
      cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0);
      ellipse(cr, bx, by, bs, bs);
      cairo_set_source(cr, shine);
      cairo_fill(cr);
      cairo_pattern_destroy(shine);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_LedPanelCairo)->Unit(benchmark::kMicrosecond);

// What a receiver of the four threads' values measures: its paints, and for
// each paint the time since the first value it had not shown yet.
struct TPaintMeter {
  std::atomic<int64_t> FirstUnshown{0};
  int64_t Paints = 0;
  double LatencySum = 0;
  static int64_t Now() { return Clock::now().time_since_epoch().count(); }
  void Sent() {
    int64_t none = 0;
    FirstUnshown.compare_exchange_strong(none, Now());
  }
  void Painted() {
    ++Paints;
    if (const int64_t first = FirstUnshown.exchange(0)) LatencySum += double(Now() - first);
  }
};

class TMeteredLed : public TKRLed {
  KV_CLASS_INLINE(TMeteredLed, TKRLed)
public:
  using TKRLed::TKRLed;
  TPaintMeter* Meter = nullptr;

protected:
  void Paint() override {
    TKRLed::Paint();
    if (Meter) Meter->Painted();
  }
};

class TMeteredWidget : public QWidget {
public:
  TPaintMeter Meter;

protected:
  void paintEvent(QPaintEvent*) override { Meter.Painted(); }
};

// Four threads, 10 kHz each, for AFor; ASend sends one value.
template <class F> void FourSenders(std::chrono::milliseconds AFor, F&& ASend) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      auto next = Clock::now();
      bool value = t % 2 == 0;
      while (!stop) {
        value = !value;
        ASend(value);
        next += std::chrono::microseconds(100);
        std::this_thread::sleep_until(next);
      }
    });
  const auto end = Clock::now() + AFor;
  while (Clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    ProcessMainThreadExecuteQueueAll();
  }
  stop = true;
  for (auto& t : threads) t.join();
}

void Report(benchmark::State& state, const TPaintMeter& AMeter, double ASeconds) {
  state.counters["repaints_per_s"] = double(AMeter.Paints) / ASeconds;
  state.counters["latency_ms"] = AMeter.Paints ? AMeter.LatencySum / double(AMeter.Paints) / 1e6 : 0;
}

void BM_LedFourSenders(benchmark::State& state) {
  for (auto _ : state) {
    TForm* form = TForm::Create(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 100);
    TMeteredLed* led = TMeteredLed::Create(form);
    led->SetBounds(30, 30, 40, 40);
    led->SetShowGlow(false);
    led->SetParent(form);
    TPaintMeter meter;
    form->Show();
    QApplication::processEvents();
    led->Meter = &meter;
    Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
    source->Connect(led->InputPin());
    FourSenders(std::chrono::seconds(2), [&](bool AValue) {
      meter.Sent();
      source->Send(AValue);
    });
    source->Disconnect();
    led->Meter = nullptr;
    Report(state, meter, 2);
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
}
BENCHMARK(BM_LedFourSenders)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QWidgetFourSenders(benchmark::State& state) {
  for (auto _ : state) {
    auto* widget = new TMeteredWidget();
    widget->setGeometry(0, 0, 100, 100);
    widget->show();
    QApplication::processEvents();
    FourSenders(std::chrono::seconds(2), [&](bool) {
      widget->Meter.Sent();
      QMetaObject::invokeMethod(widget, [widget] { widget->update(); }, Qt::QueuedConnection);
    });
    Report(state, widget->Meter, 2);
    delete widget;
  }
}
BENCHMARK(BM_QWidgetFourSenders)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MultiLedAddStates(benchmark::State& state) {
  for (auto _ : state) {
    TKRMultiLed* led = TKRMultiLed::Create(nullptr);
    for (int64_t i = 0; i < state.range(0); ++i) led->States()->Add();
    state.PauseTiming();
    led->Free();
    ProcessMainThreadExecuteQueueAll();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MultiLedAddStates)->Arg(500)->Arg(800)->Arg(2000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);

// A stored multi-state LED read back: its first state deleted before the save,
// so every state's pin name is stored and set as its state is read.
void BM_MultiLedLoadStates(benchmark::State& state) {
  String stored;
  {
    TKRMultiLed* led = TKRMultiLed::Create(nullptr);
    for (int64_t i = 0; i <= state.range(0); ++i) led->States()->Add();
    led->States()->Delete(0);
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(led, writer.Get());
    stored = writer->Element()->ToJson(false);
    led->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  for (auto _ : state) {
    TKRMultiLed* led = TKRMultiLed::Create(nullptr);
    TSerialize::DeserializeProperties(led, TJson::CreateReader(TJson::Parse(stored).Get()).Get());
    state.PauseTiming();
    if (led->InputPins()->GetCount() != state.range(0)) state.SkipWithError("states lost");
    led->Free();
    ProcessMainThreadExecuteQueueAll();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MultiLedLoadStates)->Arg(800)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace LedBench
} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
