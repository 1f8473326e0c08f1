/*
 * Finds the smallest and largest sample of a block and reports them on two pins and through an
 * event. CalculateValue produces the pair in one pass, and ReportResult publishes it only when it
 * differs from what the pins hold. Other operations reach both pins through
 * DispatchOutputOperation.
 */
#include "WYMinMax.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYMinMax)
KV_PUBLISHED(TWYMinMax) {
  Published.Unit("WYMinMax")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYMinMax::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("MinOutputPin", &TWYMinMax::MinOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("MaxOutputPin", &TWYMinMax::MaxOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnValueChange", &TWYMinMax::OnValueChange, &TWYMinMax::SetOnValueChange)
      .Default(nullptr);
}

// Both pins name the inherited input pin as their function source, so it must already exist when
// this body runs.
TWYMinMax::TWYMinMax(TComponent* AOwner) : TWYTypedBasicAnalysis<TWYMinMaxValue>(AOwner) {
  FMinOutputPin = TRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FMinOutputPin->SetName("MinOutputPin");
  FMinOutputPin->AddFunctionSource(FInputPin.Get());
  FMaxOutputPin = TRZRealSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FMaxOutputPin->SetName("MaxOutputPin");
  FMaxOutputPin->AddFunctionSource(FInputPin.Get());
}

TWYMinMaxValue TWYMinMax::CalculateValue(const Ref<IWYRealBuffer>& ABuffer) {
  TWYMinMaxValue result;
  ippsMinMax_64f(ABuffer->Read(), static_cast<int>(ABuffer->GetSize()), &result.Min, &result.Max);
  return result;
}

void TWYMinMax::ReportResult(const TWYMinMaxValue& AValue) {
  FLock->ExecuteWrite([&] {
    // One changed value is enough to send both: after -1 and 4, a result of -1 and 5 sends -1
    // again. The event follows the pins, inside the same write section.
    if (FMinOutputPin->GetValue() == AValue.Min && FMaxOutputPin->GetValue() == AValue.Max) return;
    FMinOutputPin->Send(AValue.Min);
    FMaxOutputPin->Send(AValue.Max);
    if (FOnValueChange) FOnValueChange(this, AValue.Min, AValue.Max);
  });
}

// Passes the operation to both outputs, the maximum first, and returns false whatever they answer.
TRZNotifyResult TWYMinMax::DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) {
  FMaxOutputPin->Notify(AOperation);
  FMinOutputPin->Notify(AOperation);
  return false;
}

KV_REGISTER_PKG(WYMinMax::RegisterPkg)
void WYMinMax::RegisterPkg() { RegisterComponents({TWYMinMax::ClassInfo()}); }

} // namespace Korvane
