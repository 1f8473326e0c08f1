// TWYSubtractComplex: PositiveInputPin minus NegativeInputPin, complex, sample by sample (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYSubtractComplex : public TWYComplexDifference {
  KV_CLASS(TWYSubtractComplex, TWYComplexDifference)
public:
  explicit TWYSubtractComplex(TComponent* AOwner = nullptr) : TWYComplexDifference(AOwner) {}
  auto* PositiveInputPin() const { return First(); }
  auto* NegativeInputPin() const { return Second(); }
};

namespace WYSubtractComplex {
void RegisterPkg();
}

} // namespace Korvane
