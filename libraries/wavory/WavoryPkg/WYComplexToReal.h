// TWYComplexToReal: the real and imaginary parts of each complex sample (ippsCplxToReal_64fc), sent on RealOutputPin, then ImagOutputPin. Both blocks have the length of the input block.
#pragma once

#include "WYBasicComplexInputFilter.h"

namespace Korvane {

class TWYComplexToReal : public TWYBasicComplexInputFilter {
  KV_CLASS(TWYComplexToReal, TWYBasicComplexInputFilter)
public:
  explicit TWYComplexToReal(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* RealOutputPin() const { return FRealOutputPin.Get(); }
  TWYRZRealSourcePin* ImagOutputPin() const { return FImagOutputPin.Get(); }
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  Ref<TWYRZRealSourcePin> FRealOutputPin;
  Ref<TWYRZRealSourcePin> FImagOutputPin;
};

namespace WYComplexToReal {
void RegisterPkg();
}

} // namespace Korvane
