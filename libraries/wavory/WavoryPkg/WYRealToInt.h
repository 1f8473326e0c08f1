// TWYRealToInt: real samples to 32-bit integers (ippsConvert_64f32s_Sfs,
// scale factor 0): to the nearest, halves to even, with Round; toward zero
// without; values beyond the 32-bit range saturate. The conversion runs only
// while OutputPin is connected; the integer block is sent in any case.
// Operations from downstream always go to the input pin.
#pragma once

#include "WYBasicComplexInputFilter.h"

namespace Korvane {

class TWYRealToInt : public TWYBasicInputFilter<TWYRZRealSinkPin> {
  KV_CLASS(TWYRealToInt, TWYBasicInputFilter<TWYRZRealSinkPin>)
public:
  explicit TWYRealToInt(TComponent* AOwner = nullptr);
  TWYRZIntegerSourcePin* OutputPin() const { return FOutputPin.Get(); }
  bool Round() const { return FLock->GetAccess()->Getter(FRound); }
  void SetRound(bool AValue) { FLock->GetAccess()->Setter(FRound, AValue); }
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;

protected:
  bool PassUpstreamAlways() override { return true; }
  Ref<TWYRZIntegerSourcePin> FOutputPin;
  bool FRound = false;
};

namespace WYRealToInt {
void RegisterPkg();
}

} // namespace Korvane
