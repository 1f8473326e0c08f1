// The boolean debug window: the value window with an LED (see
// Korvane.Debug.PinlaceValueDebugWindowFormUnit.h).
#pragma once

#include "Korvane.Debug.PinlaceValueDebugWindowFormUnit.h"

namespace Korvane {

class TPinlaceBooleanDebugWindowForm : public TPinlaceValueDebugWindowForm {
  KV_CLASS(TPinlaceBooleanDebugWindowForm, TPinlaceValueDebugWindowForm)
public:
  explicit TPinlaceBooleanDebugWindowForm(TComponent* AOwner = nullptr);
  TKRLed* Led = nullptr;
};

} // namespace Korvane
