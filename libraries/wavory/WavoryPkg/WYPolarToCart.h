// TWYPolarToCart: two real streams to one complex stream, magnitude · cos(phase) + j · magnitude · sin(phase) from MagnInputPin and PhaseInputPin (radians; ippsPolarToCart_64fc); on the multi-input
// base, only while both inputs are connected (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYPolarToCart : public TWYRealPairToComplex {
  KV_CLASS(TWYPolarToCart, TWYRealPairToComplex)
public:
  using TWYRealPairToComplex::TWYRealPairToComplex;
  TWYRZQueuedRealSinkPin* MagnInputPin() const { return First(); }
  TWYRZQueuedRealSinkPin* PhaseInputPin() const { return Second(); }

protected:
  void Combine(const double* AFirst, const double* ASecond, Ipp64fc* AOut, int N) override;
};

namespace WYPolarToCart {
void RegisterPkg();
}

} // namespace Korvane
