// TWYCartToPolar: the magnitude and the phase (radians, the four-quadrant arc tangent) of each complex sample (ippsCartToPolar_64fc), sent on MagnOutputPin, then PhaseOutputPin. Both blocks have the length of the input block.
#pragma once

#include "WYBasicComplexInputFilter.h"

namespace Korvane {

class TWYCartToPolar : public TWYBasicComplexInputFilter {
  KV_CLASS(TWYCartToPolar, TWYBasicComplexInputFilter)
public:
  explicit TWYCartToPolar(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* MagnOutputPin() const { return FMagnOutputPin.Get(); }
  TWYRZRealSourcePin* PhaseOutputPin() const { return FPhaseOutputPin.Get(); }
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  Ref<TWYRZRealSourcePin> FMagnOutputPin;
  Ref<TWYRZRealSourcePin> FPhaseOutputPin;
};

namespace WYCartToPolar {
void RegisterPkg();
}

} // namespace Korvane
