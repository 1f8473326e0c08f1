// One step of a time line of 1000 real channels with 10 linear periods each
// (every channel sends a new value on every step, to an unconnected output):
// the step the animation clock makes every 10 ms. And the set-up of such a
// time line: 100 and 1,000 channels added unnamed (each takes the first free
// "RealChannel<n>") with their 10 periods, then freed; per_channel is the time
// one channel costs, which stays the same at both sizes when the set-up is
// linear.
#include <benchmark/benchmark.h>

#include "NRTimeLine.h"

namespace {

using namespace Korvane;

void BM_TimeLineStep1000x10(benchmark::State& AState) {
  TNRTimeLine* line = TNRTimeLine::Create(nullptr);
  line->SetEnabled(false); // stepped here, not by the clock
  line->SetLoop(true);
  for (int c = 0; c < 1000; ++c) {
    auto* channel = line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
    for (int p = 0; p < 10; ++p) {
      auto* period = static_cast<TNRTimeLineRealLinearPeriod*>(
          channel->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo()));
      period->SetValue(c + p * 10.0);
    }
  }
  for (auto _ : AState) line->DoAnimation();
  AState.counters["channels"] = 1000;
  line->Free();
}
BENCHMARK(BM_TimeLineStep1000x10)->Unit(benchmark::kMicrosecond);

void BM_TimeLineSetUp(benchmark::State& AState) {
  const int channels = int(AState.range(0));
  for (auto _ : AState) {
    TNRTimeLine* line = TNRTimeLine::Create(nullptr);
    line->SetEnabled(false);
    for (int c = 0; c < channels; ++c) {
      auto* channel = line->Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
      for (int p = 0; p < 10; ++p)
        channel->GetAllPeriods()->Add(TNRTimeLineRealLinearPeriod::ClassInfo());
    }
    if (line->Channels()->GetItem(channels - 1)->Name() != "RealChannel" + IntToStr(channels))
      AState.SkipWithError("the last channel is not named after its place");
    line->Free();
  }
  AState.counters["per_channel"] =
      benchmark::Counter(double(channels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimeLineSetUp)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
