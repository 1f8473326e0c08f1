// The hosted slider ("Slider (TrackBar)"): Min, Max and Value (0, 100, 0)
// live in its real-and-ranged state pin and nowhere else, so a value or range
// that arrives on the wire is what the getters return afterwards (its arrival
// raises the change notification: a shown control follows). Setting Min
// or Max sends the value with the new range; setting Value sends a new value.
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQSlider : public TJQHostedControl {
  KV_CLASS(TJQSlider, TJQHostedControl)
public:
  explicit TJQSlider(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* StatePin() const { return FStatePin.Get(); }
  double GetMin() const { return FStatePin->GetMin(); }
  double GetMax() const { return FStatePin->GetMax(); }
  double GetValue() const { return FStatePin->GetValue(); }
  void SetMin(double AValue) { FStatePin->SetMin(AValue); }
  void SetMax(double AValue) { FStatePin->SetMax(AValue); }
  void SetValue(double AValue) { FStatePin->SetValue(AValue); }

private:
  Ref<TRZRealAndRangedStatePin> FStatePin;
};

namespace JQSlider {
void RegisterPkg();
}

} // namespace Korvane
