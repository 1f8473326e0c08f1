// Supplied values pushed through a chain of ten pass-through components in one
// thread; "per_hop" is the time one value takes from one component to the next.
#include <benchmark/benchmark.h>

#include "BenchPassThrough.h"

using namespace Korvane;

namespace {

using Bench::TPassThrough;


void BM_ChainOfTen(benchmark::State& state) {
  constexpr int Hops = 10;
  struct TFree {
    void operator()(TObject* AObject) const { AObject->Free(); }
  };
  std::vector<std::unique_ptr<TPassThrough, TFree>> chain;
  for (int i = 0; i < Hops; ++i) chain.emplace_back(TPassThrough::Create(state.range(0) != 0));
  Ref<TRZRealSourcePin> head = TRZRealSourcePin::Create(nullptr);
  head->Connect(chain[0]->Input.Get());
  for (int i = 0; i + 1 < Hops; ++i) chain[i]->Output->Connect(chain[i + 1]->Input.Get());
  Ref<TRZRealSinkPin> tail = TRZRealSinkPin::Create(nullptr);
  chain.back()->Output->Connect(tail.Get());
  double v = 0;
  for (auto _ : state) {
    head->Send(v);
    v += 1;
  }
  benchmark::DoNotOptimize(tail->GetValue());
  state.counters["per_hop"] =
      benchmark::Counter(Hops + 1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainOfTen)->ArgName("owner_locks")->Arg(0)->Arg(1);

} // namespace
