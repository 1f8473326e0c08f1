// TWYIir: a direct-form IIR filter of the coefficient pairs in Taps (a
// TWYDualReals: numerator B0 .. B(n−1), denominator A0 .. A(n−1); order
// n − 1). Fewer than two pairs, or a denominator the primitive rejects (A0 of
// 0), leave no state: blocks pass unchanged. The history holds (n − 1) div 2
// samples.
#pragma once

#include "WYCommonIirFilter.h"

namespace Korvane {

class TWYIir : public TWYCommonIirFilter {
  KV_CLASS(TWYIir, TWYCommonIirFilter)
public:
  using TWYCommonIirFilter::TWYCommonIirFilter;
  TWYDualReals* Taps() const { return FTaps; }
  void SetTaps(TWYDualReals* AValue) { FTaps->Assign(AValue); }

protected:
  IppStatus BuildState(IppsIIRState_64f** AState, size_t& AHistory) override;

  TOwnedMember<TWYDualReals> FTaps{this, FLock, [this] { Init(); }};
};

namespace WYIir {
void RegisterPkg();
}

} // namespace Korvane
