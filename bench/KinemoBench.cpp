// One step of a time line of 1000 real channels with 10 linear periods each
// (every channel sends a new value on every step, to an unconnected output):
// the step the animation clock makes every 10 ms.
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

} // namespace
