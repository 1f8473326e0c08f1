// TWYDivide: DivisibleInputPin divided by DividerInputPin, sample by sample (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYDivide : public TWYRealQuotient {
  KV_CLASS(TWYDivide, TWYRealQuotient)
public:
  explicit TWYDivide(TComponent* AOwner = nullptr) : TWYRealQuotient(AOwner) {}
  auto* DivisibleInputPin() const { return First(); }
  auto* DividerInputPin() const { return Second(); }
};

namespace WYDivide {
void RegisterPkg();
}

} // namespace Korvane
