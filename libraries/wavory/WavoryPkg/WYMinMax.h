// TWYMinMax: the smallest and largest sample of each block (ippsMinMax_64f),
// reported on MinOutputPin and MaxOutputPin and through OnValueChange
// (sender, min, max) with the rules of the analysis family (WYBasicAnalysis.h).
// When either value differs from what its pin holds, both pins are sent (the
// minimum first) and the event fires once; when both are unchanged nothing is.
#pragma once

#include "WYBasicAnalysis.h"

namespace Korvane {

struct TWYMinMaxValue {
  double Min = 0;
  double Max = 0;
};

class TWYMinMax : public TWYTypedBasicAnalysis<TWYMinMaxValue> {
  KV_CLASS(TWYMinMax, TWYTypedBasicAnalysis<TWYMinMaxValue>)
public:
  explicit TWYMinMax(TComponent* AOwner = nullptr);
  TRZRealSourcePin* MinOutputPin() const { return FMinOutputPin.Get(); }
  TRZRealSourcePin* MaxOutputPin() const { return FMaxOutputPin.Get(); }
  TWYRealRangeNotifyEvent OnValueChange() const { return FLock->GetAccess()->Getter(FOnValueChange); }
  void SetOnValueChange(const TWYRealRangeNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnValueChange, AValue); }

  TWYMinMaxValue CalculateValue(const Ref<IWYRealBuffer>& ABuffer) override;
  void ReportResult(const TWYMinMaxValue& AValue) override;
  // To the maximum pin, then the minimum pin; answers false.
  TRZNotifyResult DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) override;

protected:
  Ref<TRZRealSourcePin> FMinOutputPin;
  Ref<TRZRealSourcePin> FMaxOutputPin;
  TWYRealRangeNotifyEvent FOnValueChange;
};

namespace WYMinMax {
void RegisterPkg();
}

} // namespace Korvane
