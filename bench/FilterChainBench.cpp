// Blocks of 1024 real samples from a source pumped directly (no clock)
// through five common real filters into a sink: filters that pass the data
// through and filters that multiply by a constant, on the delivering thread
// and each on its own worker. Items are samples.
#include "WYBasicDispatcher.h"
#include "WYCommonFilter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Korvane;

namespace {

constexpr uint32_t BlockSize = 1024;
constexpr int Filters = 5;
// Blocks sent per iteration by the threaded runs, which then wait for every worker.
constexpr int Batch = 64;

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

TRZNotifyEvent Accept() {
  return [](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&,
            TRZNotifyState) { return true; };
}

class TBenchEnds : public TLockComponent {
  KV_CLASS_INLINE(TBenchEnds, TLockComponent)
public:
  TBenchEnds() {
    Out = TWYRZComboRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr, Accept());
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), Accept());
  }
  Ref<TWYRZComboRealSourcePin> Out;
  Ref<TWYRZRealSinkPin> In;
};

class TBenchFilter : public TWYCommonRealFilter {
  KV_CLASS_INLINE(TBenchFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool&) override {
    if (Factor == 1.0) return;
    const double* in = AIn->Read();
    ippsMulC_64f(in, Factor, AOut->Write(), static_cast<int>(AOut->GetSize()));
  }
  double Factor = 1.0;
};

void Chain(benchmark::State& state, double AFactor, bool AThreaded) {
  std::unique_ptr<TBenchEnds, TFree> ends(TBenchEnds::Create());
  std::vector<std::unique_ptr<TBenchFilter, TFree>> filters;
  TRZBasicPin* last = ends->Out.Get();
  for (int i = 0; i < Filters; ++i) {
    filters.emplace_back(TBenchFilter::Create(nullptr));
    filters.back()->Factor = AFactor;
    filters.back()->Threading()->SetEnabled(AThreaded);
    last->Connect(filters.back()->InputPin());
    last = filters.back()->OutputPin();
  }
  last->Connect(ends->In.Get());
  Ref<IWYData> block(TWYRealBuffer::CreateValue(1.0, BlockSize)->GetDataIntf());
  ends->Out->Notify(TRZStartSampleRateOperation::Create(44100));
  const int perIteration = AThreaded ? Batch : 1;
  for (auto _ : state) {
    for (int i = 0; i < perIteration; ++i) ends->Out->SubmitBuffer(block);
    if (AThreaded)
      for (auto& f : filters) f->FilterThread()->GetQueueEvent()->WaitFor();
  }
  ends->Out->Stop();
  state.SetItemsProcessed(int64_t(state.iterations()) * perIteration * BlockSize);
}

void BM_FilterChainPassThrough(benchmark::State& state) { Chain(state, 1.0, false); }
void BM_FilterChainMultiply(benchmark::State& state) { Chain(state, 1.5, false); }
void BM_FilterChainPassThroughThreaded(benchmark::State& state) { Chain(state, 1.0, true); }
void BM_FilterChainMultiplyThreaded(benchmark::State& state) { Chain(state, 1.5, true); }
BENCHMARK(BM_FilterChainPassThrough);
BENCHMARK(BM_FilterChainMultiply);
BENCHMARK(BM_FilterChainPassThroughThreaded)->UseRealTime();
BENCHMARK(BM_FilterChainMultiplyThreaded)->UseRealTime();

} // namespace
