// TWYRealToComplex: two real streams to one complex stream, real part from RealInputPin, imaginary part from ImagInputPin (ippsRealToCplx_64f); on the multi-input
// base, only while both inputs are connected (WYArithmetic.h).
#pragma once

#include "WYArithmetic.h"

namespace Korvane {

class TWYRealToComplex : public TWYRealPairToComplex {
  KV_CLASS(TWYRealToComplex, TWYRealPairToComplex)
public:
  using TWYRealPairToComplex::TWYRealPairToComplex;
  TWYRZQueuedRealSinkPin* RealInputPin() const { return First(); }
  TWYRZQueuedRealSinkPin* ImagInputPin() const { return Second(); }

protected:
  void Combine(const double* AFirst, const double* ASecond, Ipp64fc* AOut, int N) override;
};

namespace WYRealToComplex {
void RegisterPkg();
}

} // namespace Korvane
