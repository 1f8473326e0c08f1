#include "WYBasicAnalysis.h"

namespace Korvane {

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
    if (FOutputPin->GetValue() == AValue) return;
    FOutputPin->Send(AValue);
    if (FOnValueChange) FOnValueChange(this, AValue);
  });
}

TRZNotifyResult TWYBasicRealAnalysis::DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) {
  return FOutputPin->Notify(AOperation);
}

} // namespace Korvane
