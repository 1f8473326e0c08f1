// TWYAddComplex: the complex sum of the connected inputs of InputPins that
// run or still hold samples sent before their stop (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYAddComplex : public TWYComplexPinListSum {
  KV_CLASS(TWYAddComplex, TWYComplexPinListSum)
public:
  explicit TWYAddComplex(TComponent* AOwner = nullptr) : TWYComplexPinListSum(AOwner) {}
};

namespace WYAddComplex {
void RegisterPkg();
}

} // namespace Korvane
