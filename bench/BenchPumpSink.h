// A real sink for the signal benchmarks: claims the pump when a generator
// asks, makes one block per Pump() (a new master-pump identifier each time)
// and counts the samples it receives.
#pragma once

#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::Bench {

class TPumpSink : public TLockComponent {
  KV_CLASS_INLINE(TPumpSink, TLockComponent)
public:
  explicit TPumpSink(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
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

} // namespace Korvane::Bench
