// TMZRelayController ("Relay Controller"): an on-off controller with a
// hysteresis band. Every value on InputPin runs Process: the relay turns off
// when on and the value is below Target - Hysteresis / 2, on when off and the
// value is above Target + Hysteresis / 2 (strict: a value on a threshold
// changes nothing); the state goes to OutputPin on every value, changed or
// not. A negative Hysteresis swaps the thresholds, so the relay then flips on
// every value between them. The setters only store: nothing is sent until the
// next value arrives.
#pragma once

#include "Korvane.Types.h"
#include "RZValuePins.h"

namespace Korvane {

class TMZRelayController : public TLockComponent {
  KV_CLASS(TMZRelayController, TLockComponent)
public:
  explicit TMZRelayController(TComponent* AOwner = nullptr);

  TRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZBoolSourcePin* OutputPin() const { return FOutputPin.Get(); }
  double Target() const { return FLock->GetAccess()->Getter(FTarget); }
  void SetTarget(double AValue) { FLock->GetAccess()->Setter(FTarget, AValue); }
  double Hysteresis() const { return FLock->GetAccess()->Getter(FHysteresis); }
  void SetHysteresis(double AValue) { FLock->GetAccess()->Setter(FHysteresis, AValue); }

  // The relay step for measured value AValue; answers the new state.
  bool Process(double AValue);

private:
  Ref<TRZRealSinkPin> FInputPin;
  Ref<TRZBoolSourcePin> FOutputPin;
  double FTarget = 0;
  double FHysteresis = 10;
  bool FState = false;
  double FLastValue = 0;
};

namespace MZRelayController {
void RegisterPkg();
}

} // namespace Korvane
