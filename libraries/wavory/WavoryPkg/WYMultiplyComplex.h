// TWYMultiplyComplex: the complex product of the connected inputs of InputPins (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYMultiplyComplex : public TWYComplexPinListProduct {
  KV_CLASS(TWYMultiplyComplex, TWYComplexPinListProduct)
public:
  explicit TWYMultiplyComplex(TComponent* AOwner = nullptr) : TWYComplexPinListProduct(AOwner) {}
};

namespace WYMultiplyComplex {
void RegisterPkg();
}

} // namespace Korvane
