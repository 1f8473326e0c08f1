// TWYDivideComplex: DivisibleInputPin divided by DividerInputPin, complex division sample by sample (no special case for zero dividers) (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYDivideComplex : public TWYComplexQuotient {
  KV_CLASS(TWYDivideComplex, TWYComplexQuotient)
public:
  explicit TWYDivideComplex(TComponent* AOwner = nullptr) : TWYComplexQuotient(AOwner) {}
  auto* DivisibleInputPin() const { return First(); }
  auto* DividerInputPin() const { return Second(); }
};

namespace WYDivideComplex {
void RegisterPkg();
}

} // namespace Korvane
