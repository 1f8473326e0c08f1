// The scope fed from a worker while it repaints at 30 frames a second: a
// worker hands 1024-sample buffers to a channel as fast as the scope takes
// them (the store a pin's delivery uses) while the main thread runs the
// scope's refresh and renders its 320 x 200 picture every 33 ms; samples
// accepted per second are counted over 400 ms a round. Beside it plain Qt:
// the same worker stores the buffers under a mutex and the main thread draws
// the newest one as a QPainter polyline into a 320 x 200 QImage at the same
// rate. And the cost of a point added to a channel that keeps its newest N,
// and of a frame with markers over N points.
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.MainThread.h"
#include "WYScope.h"

namespace {

using namespace Korvane;
using TClock = std::chrono::steady_clock;

constexpr int32_t KSamples = 1024, W = 320, H = 200;
constexpr auto KRound = std::chrono::milliseconds(400), KFrame = std::chrono::milliseconds(33);

std::vector<double> Buffer(int32_t AShift) {
  std::vector<double> values(KSamples);
  for (int32_t s = 0; s < KSamples; ++s) values[size_t(s)] = std::sin(0.02 * (s + AShift));
  return values;
}

// Runs AFeed on a worker and AFrame on this thread every 33 ms for one round;
// answers the samples the worker handed over.
template <class F, class G> int64_t Round(F&& AFeed, G&& AFrame) {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> samples{0};
  std::thread worker([&] {
    for (int32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      AFeed(i);
      samples.fetch_add(KSamples, std::memory_order_relaxed);
    }
  });
  const auto end = TClock::now() + KRound;
  for (auto next = TClock::now(); next < end; next += KFrame) {
    AFrame();
    std::this_thread::sleep_until(next + KFrame);
  }
  stop = true;
  worker.join();
  return samples.load();
}

void BM_ScopeFedWhileRepainting(benchmark::State& state) {
  TWYScope* scope = TWYScope::Create(nullptr);
  scope->SetBounds(0, 0, W, H);
  TWYScopeChannel* channel = scope->Channels()->Add();
  std::vector<std::vector<double>> buffers;
  for (int32_t b = 0; b < 8; ++b) buffers.push_back(Buffer(b * 37));
  std::vector<uint32_t> pixels(size_t(W) * H);
  int64_t total = 0;
  for (auto _ : state)
    total += Round([&](int32_t i) { channel->SetYData(buffers[size_t(i) % 8].data(), KSamples); },
                   [&] {
                     ProcessMainThreadExecuteQueueAll(); // the coalesced refresh
                     scope->IntRender(0, 0, W, H, pixels.data(), W, H);
                   });
  state.counters["samples_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
  scope->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ScopeFedWhileRepainting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScopeFedWhileRepaintingQt(benchmark::State& state) {
  std::vector<std::vector<double>> buffers;
  for (int32_t b = 0; b < 8; ++b) buffers.push_back(Buffer(b * 37));
  std::mutex mutex;
  std::vector<double> latest;
  QImage frame(W, H, QImage::Format_ARGB32_Premultiplied);
  int64_t total = 0;
  for (auto _ : state)
    total += Round(
        [&](int32_t i) {
          std::lock_guard guard(mutex);
          latest = buffers[size_t(i) % 8];
        },
        [&] {
          std::vector<double> shown;
          {
            std::lock_guard guard(mutex);
            shown = latest;
          }
          frame.fill(Qt::black);
          QPainter p(&frame);
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(QPen(Qt::red, 1.0));
          QPolygonF line;
          line.reserve(int(shown.size()));
          for (size_t s = 0; s < shown.size(); ++s)
            line << QPointF(44 + double(s) * (W - 62) / KSamples, H / 2.0 - shown[s] * (H / 2.0 - 20));
          p.drawPolyline(line);
        });
  state.counters["samples_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(frame.bits());
}
BENCHMARK(BM_ScopeFedWhileRepaintingQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A channel keeping its newest N points (MaxPoints) fed one point at a time,
// as a slow stream or a meter feeds it: the cost of a point, which should not
// grow with N.
void BM_ScopeAddPointKeepingN(benchmark::State& state) {
  TWYScope* scope = TWYScope::Create(nullptr);
  TWYScopeChannel* channel = scope->Channels()->Add();
  const auto kept = uint32_t(state.range(0));
  scope->SetMaxPoints(kept);
  const std::vector<double> fill(kept, 0.5);
  channel->AddYData(fill.data(), kept);
  double v = 0;
  for (auto _ : state) channel->AddYPoint(v += 1);
  state.SetItemsProcessed(state.iterations());
  scope->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ScopeAddPointKeepingN)->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);

// A frame of a scope holding N points in automatic range with 64 markers
// and 4 cursors over its trace (a peak finder's marks): the cost of the
// marks should not grow with the points held.
void BM_ScopeFrameWithMarkers(benchmark::State& state) {
  TWYScope* scope = TWYScope::Create(nullptr);
  scope->SetBounds(0, 0, W, H);
  const auto points = size_t(state.range(0));
  std::vector<double> values(points);
  for (size_t i = 0; i < points; ++i) values[i] = std::sin(0.001 * double(i));
  scope->Channels()->Add()->SetYData(values.data(), uint32_t(points));
  scope->RefreshView();
  TWYScopeMarkerGroup* group = scope->AddMarkerGroup("Peaks");
  for (int32_t m = 0; m < 64; ++m) group->Add(double(m) * double(points) / 64, 0.5);
  for (int32_t c = 0; c < 4; ++c) scope->AddCursor("C" + std::to_string(c))->SetX(double(c));
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (auto _ : state) {
    scope->IntRender(0, 0, W, H, pixels.data(), W, H);
    benchmark::DoNotOptimize(group->HitTest(W / 2, H / 2));
  }
  scope->Free();
  ProcessMainThreadExecuteQueueAll();
}
BENCHMARK(BM_ScopeFrameWithMarkers)->Arg(1 << 12)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

} // namespace
