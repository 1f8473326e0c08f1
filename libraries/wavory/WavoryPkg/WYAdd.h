// TWYAdd: the sample-by-sample sum of the connected inputs of InputPins that
// run or still hold samples sent before their stop (WYArithmetic.h).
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
