// A constant generator pumped directly (no clock, no worker) through five
// TWYApplyRealConst multiplying by 1.5 into a sink, blocks of 1024. Built
// into one program with FilterChainBench.cpp, so the runtime's multiplying
// test-filter chain runs in the same process and the same run. Items are
// samples.
#include <benchmark/benchmark.h>

#include "WYApplyRealConst.h"
#include "WYSignalGen.h"

#include <memory>
#include <vector>

using namespace Korvane;

namespace {

// Claims the pump when asked and pumps on demand; counts the samples.
class TConstChainSink : public TLockComponent {
  KV_CLASS_INLINE(TConstChainSink, TLockComponent)
public:
  explicit TConstChainSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    In = TWYRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                  TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                        const Ref<IRZNotifyOperation>& AOp, TRZNotifyState) {
                                    if (auto* r = RZOperationAs<TRZPumpRequestOperation>(AOp)) r->Claim(this, 5);
                                    else if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOp))
                                      Samples += b->Value.Query<IWYRealBuffer>()->GetSize();
                                    return true;
                                  }));
  }
  void Pump() { In->Notify(TRZMasterPumpOperation::Create(this, ++FID)); }
  uint64_t Samples = 0;
  Ref<TWYRZRealSinkPin> In;

private:
  uint64_t FID = 0;
};

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

void BM_GeneratorThroughFiveApplyRealConst(benchmark::State& state) {
  std::unique_ptr<TWYSignalGen, TFreeObject> gen(TWYSignalGen::Create(nullptr));
  std::vector<std::unique_ptr<TWYApplyRealConst, TFreeObject>> filters;
  std::unique_ptr<TConstChainSink, TFreeObject> sink(TConstChainSink::Create(nullptr));
  gen->SetSignalType(stDc);
  gen->SetOffset(1.0);
  gen->SetBufferSize(1024);
  TRZBasicPin* last = gen->OutputPin();
  for (int i = 0; i < 5; ++i) {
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
BENCHMARK(BM_GeneratorThroughFiveApplyRealConst);

} // namespace
