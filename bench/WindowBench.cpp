// The window calculator at block lengths that are no power of two (an Apply
// Window component fed one second at 4.8 kHz or 48 kHz) beside the nearest
// powers of two, whose frequency form goes through the FFT: the same window,
// its factors and its bins, made from nothing each round.
#include <benchmark/benchmark.h>

#include "WYFilterTypes.h"

#include <vector>

using namespace Korvane;

namespace {

void WindowForLength(benchmark::State& State, TWYExtendedWindowType AType, int32_t ATerms) {
  const int32_t N = static_cast<int32_t>(State.range(0));
  std::vector<double> w(N);
  std::vector<Ipp64fc> Freq(N);
  double Gain = 0;
  for (auto _ : State) {
    WYWindowCalculator::CalculateWindowForLength(false, AType, ATerms, 0.0, w.data(), N, Gain, Freq.data());
    benchmark::DoNotOptimize(Freq.data());
  }
  State.counters["per_point"] =
      benchmark::Counter(double(N), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HannWindowForLength(benchmark::State& State) { WindowForLength(State, xwtHanning, 0); }
void BM_CosSumWindowForLength(benchmark::State& State) { WindowForLength(State, xwtCosSum, 11); }

BENCHMARK(BM_HannWindowForLength)->Arg(4096)->Arg(4800)->Arg(65536)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CosSumWindowForLength)->Arg(4096)->Arg(4800)->Arg(65536)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace
