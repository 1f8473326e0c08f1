// TWYMultiply: the sample-by-sample product of the connected inputs of InputPins (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYMultiply : public TWYRealPinListProduct {
  KV_CLASS(TWYMultiply, TWYRealPinListProduct)
public:
  explicit TWYMultiply(TComponent* AOwner = nullptr) : TWYRealPinListProduct(AOwner) {}
};

namespace WYMultiply {
void RegisterPkg();
}

} // namespace Korvane
