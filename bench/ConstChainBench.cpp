// A constant generator pumped directly (no clock, no worker) through five
// TWYApplyRealConst multiplying by 1.5 into a sink, blocks of 1024 (and with
// no applier: the generator's and the pump's own share). Built
// into one program with FilterChainBench.cpp, so the runtime's multiplying
// test-filter chain runs in the same process and the same run. Items are
// samples.
#include <benchmark/benchmark.h>

#include "BenchPumpSink.h"

#include "WYApplyRealConst.h"
#include "WYSignalGen.h"

#include <memory>
#include <vector>

using namespace Korvane;

namespace {

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

void BM_GeneratorThroughFiveApplyRealConst(benchmark::State& state) {
  std::unique_ptr<TWYSignalGen, TFreeObject> gen(TWYSignalGen::Create(nullptr));
  std::vector<std::unique_ptr<TWYApplyRealConst, TFreeObject>> filters;
  std::unique_ptr<Bench::TPumpSink, TFreeObject> sink(Bench::TPumpSink::Create(nullptr));
  gen->SetSignalType(stDc);
  gen->SetOffset(1.0);
  gen->SetBufferSize(1024);
  TRZBasicPin* last = gen->OutputPin();
  for (int64_t i = 0; i < state.range(0); ++i) {
    filters.emplace_back(TWYApplyRealConst::Create(nullptr));
    filters.back()->SetApplyOperation(faoMultiply);
    filters.back()->SetValue(1.5);
    last->Connect(filters.back()->InputPin());
    last = filters.back()->OutputPin();
  }
  last->Connect(sink->In.Get());
  gen->Start();
  for (auto _ : state) sink->Pump();
  gen->Stop();
  if (sink->Samples != uint64_t(state.iterations()) * 1024) state.SkipWithError("a pump gave no block");
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
// Arg: the number of appliers (0: the generator's own cost per block).
BENCHMARK(BM_GeneratorThroughFiveApplyRealConst)->Arg(5)->Arg(0);

} // namespace
