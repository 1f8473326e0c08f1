/*
 * Scales blocks of extreme magnitude for the measurements and reports each real result. A result
 * goes from ReportResult to the output pin and then to the event handler, both under the
 * component's write lock. Destruction first withdraws the reports still waiting for the main
 * thread.
 */
#include "WYBasicAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Korvane {

Ref<IWYRealBuffer> WYWithinRange(const Ref<IWYRealBuffer>& ABuffer, int& AExponent) {
  AExponent = 0;
  const double* x = ABuffer->Read();
  const uint32_t n = ABuffer->GetSize();
  double largest = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (std::isfinite(x[i])) largest = std::max(largest, std::fabs(x[i]));
  // Infinities and NaNs are left out of the peak, so a block of nothing else leaves it at 0 and
  // comes back as it is.
  if (largest == 0 || (largest >= std::ldexp(1.0, -400) && largest <= std::ldexp(1.0, 400))) return ABuffer;
  // A peak of 2^500 gives 0.5 and exponent 501; multiplying by 2^-501 then brings that sample to
  // 0.5.
  std::frexp(largest, &AExponent);
  Ref<IWYRealBuffer> scaled(TWYRealBuffer::CreateUninitialised(n));
  double* to = scaled->Write();
  for (uint32_t i = 0; i < n; ++i) to[i] = std::ldexp(x[i], -AExponent);
  return scaled;
}

KV_CLASS_IMPL(TWYBasicAnalysis)
KV_PUBLISHED(TWYBasicAnalysis) {
  Published.Unit("WYBasicAnalysis")
      .Property("SynchronizeType", &TWYBasicAnalysis::SynchronizeType, &TWYBasicAnalysis::SetSynchronizeType)
      .Default(stSingleBuffer);
}
KV_CLASS_IMPL(TWYBasicRealAnalysis)
KV_PUBLISHED(TWYBasicRealAnalysis) {
  Published.Unit("WYBasicAnalysis")
      .Property("InputPin", &TWYBasicRealAnalysis::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYBasicRealAnalysis::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnValueChange", &TWYBasicRealAnalysis::OnValueChange, &TWYBasicRealAnalysis::SetOnValueChange)
      .Default(nullptr);
}

void TWYBasicAnalysis::BeforeDestruction() {
  // The queued calls hold this object's pointer, so they must go before the base class tears it
  // down.
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

TWYBasicRealAnalysis::TWYBasicRealAnalysis(TComponent* AOwner) : TWYTypedBasicAnalysis<double>(AOwner) {
  FOutputPin = TRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

void TWYBasicRealAnalysis::ReportResult(const double& AValue) {
  FLock->ExecuteWrite([&] {
    // A NaN equals nothing, so a NaN result is sent every time.
    if (FOutputPin->GetValue() == AValue) return;
    FOutputPin->Send(AValue);
    if (FOnValueChange) FOnValueChange(this, AValue);
  });
}

TRZNotifyResult TWYBasicRealAnalysis::DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) {
  return FOutputPin->Notify(AOperation);
}

} // namespace Korvane
