// The user-event and external components against the filter-chain rig, in one
// run: five generic real filters with an empty handler (stNone) against five
// pass-through common real filters, on the delivering thread; and 1024-sample
// real buffers pushed into an external real input towards a sink (one queue,
// one thread switch) against the chain of five filters on a worker each.
// Items are samples.
#include "BenchFilterChain.h"
#include "WYExternalComponents.h"
#include "WYGenericReal.h"

#include <thread>

using namespace Korvane;
using namespace Korvane::Bench;

namespace {

struct TEmptyHandler {
  void Process(TObject*, const Ref<IWYRealBuffer>&, Ref<IWYRealBuffer>&, bool&) {}
};
TEmptyHandler EmptyHandler;

void BM_ChainCommonPassThrough(benchmark::State& state) { Chain(state, 1.0, false); }
void BM_ChainGenericRealEmptyHandler(benchmark::State& state) {
  RunChain<TWYGenericReal>(
      state,
      [] {
        TWYGenericReal* f = TWYGenericReal::Create(nullptr);
        f->SetOnProcessData(TWYProcessRealNotify(&EmptyHandler, &TEmptyHandler::Process));
        return f;
      },
      false);
}
void BM_ChainPassThroughWorkerEach(benchmark::State& state) { Chain(state, 1.0, true); }

void BM_ExternalRealInputToSink(benchmark::State& state) {
  std::unique_ptr<TBenchEnds, TFree> ends(TBenchEnds::Create());
  std::unique_ptr<TWYExternalRealInput, TFree> input(TWYExternalRealInput::Create(nullptr));
  input->OutputPin()->Connect(ends->In.Get());
  IRZSExternalFilter* host = input.get();
  Ref<IWYData> block(TWYRealBuffer::CreateValue(1.0, BlockSize)->GetDataIntf());
  host->PerformCallback(nullptr, nullptr, nullptr, TRZStartSampleRateOperation::Create(44100), {});
  int64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < Batch; ++i)
      host->PerformCallback(nullptr, nullptr, nullptr, TRZSuppliedBufferOperation::Create(block), {});
    sent += Batch;
    while (ends->Received.load(std::memory_order_acquire) < sent) std::this_thread::yield();
  }
  host->PerformCallback(nullptr, nullptr, nullptr, TRZStopOperation::Create(), {});
  input.reset();
  state.SetItemsProcessed(int64_t(state.iterations()) * Batch * BlockSize);
}

BENCHMARK(BM_ChainCommonPassThrough);
BENCHMARK(BM_ChainGenericRealEmptyHandler);
BENCHMARK(BM_ChainPassThroughWorkerEach)->UseRealTime();
BENCHMARK(BM_ExternalRealInputToSink)->UseRealTime();

} // namespace
