// TWYPowerSpectrum: each complex block of M values becomes its power spectrum
// (re² + im²) or, with Magnitude, its magnitudes, over all M values or, with
// ProcessHalf, the first M div 2. ProcessHalf is read at each start (a change
// while running waits for the next start). Every block is processed on the
// thread that delivers it: no worker is ever made. Operations from downstream
// go up through the input while it is connected.
#pragma once

#include "WYThreadedFilter.h"

namespace Korvane {

class TWYPowerSpectrum : public TWYBasicThreadedFilter {
  KV_CLASS(TWYPowerSpectrum, TWYBasicThreadedFilter)
public:
  explicit TWYPowerSpectrum(TComponent* AOwner = nullptr);
  TWYRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZComplexSinkPin* InputPin() const { return FInputPin.Get(); }
  bool ProcessHalf() const { return FLock->GetAccess()->Getter(FProcessHalf); }
  void SetProcessHalf(bool AValue) { FLock->GetAccess()->Setter(FProcessHalf, AValue); }
  bool Magnitude() const { return FLock->GetAccess()->Getter(FMagnitude); }
  void SetMagnitude(bool AValue) { FLock->GetAccess()->Setter(FMagnitude, AValue); }

  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  Ref<TWYRZRealSourcePin> FOutputPin;
  Ref<TWYRZComplexSinkPin> FInputPin;
  bool FProcessHalf = false;
  bool FMagnitude = false;
  bool FRunningProcessHalf = false;
};

namespace WYPowerSpectrum {
void RegisterPkg();
}

} // namespace Korvane
