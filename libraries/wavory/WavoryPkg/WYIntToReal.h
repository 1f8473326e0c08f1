// TWYIntToReal: 32-bit integer samples to reals (ippsConvert_32s64f), only
// while OutputPin is connected; the real block is sent in any case.
#pragma once

#include "WYBasicComplexInputFilter.h"

namespace Korvane {

class TWYIntToReal : public TWYBasicInputFilter<TWYRZIntegerSinkPin> {
  KV_CLASS(TWYIntToReal, TWYBasicInputFilter<TWYRZIntegerSinkPin>)
public:
  explicit TWYIntToReal(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  Ref<TWYRZRealSourcePin> FOutputPin;
};

namespace WYIntToReal {
void RegisterPkg();
}

} // namespace Korvane
