// TWYSubtract: PositiveInputPin minus NegativeInputPin, sample by sample (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYSubtract : public TWYRealDifference {
  KV_CLASS(TWYSubtract, TWYRealDifference)
public:
  explicit TWYSubtract(TComponent* AOwner = nullptr) : TWYRealDifference(AOwner) {}
  auto* PositiveInputPin() const { return First(); }
  auto* NegativeInputPin() const { return Second(); }
};

namespace WYSubtract {
void RegisterPkg();
}

} // namespace Korvane
