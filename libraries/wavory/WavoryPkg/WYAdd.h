// TWYAdd: the sample-by-sample sum of the connected running inputs of InputPins (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYAdd : public TWYRealPinListSum {
  KV_CLASS(TWYAdd, TWYRealPinListSum)
public:
  explicit TWYAdd(TComponent* AOwner = nullptr) : TWYRealPinListSum(AOwner) {}
};

namespace WYAdd {
void RegisterPkg();
}

} // namespace Korvane
