// TWYBiQuadIir: an IIR filter as a cascade of the second-order sections in
// BiQuads (a TWYBiQuads: B0, B1, B2, A0, A1, A2 each). No sections, or
// sections the primitive rejects (an A0 of 0), leave no state: blocks pass
// unchanged. The history holds (number of sections) div 2 samples.
#pragma once

#include "WYCommonIirFilter.h"

namespace Korvane {

class TWYBiQuadIir : public TWYCommonIirFilter {
  KV_CLASS(TWYBiQuadIir, TWYCommonIirFilter)
public:
  using TWYCommonIirFilter::TWYCommonIirFilter;
  TWYBiQuads* BiQuads() const { return FBiQuads; }
  void SetBiQuads(TWYBiQuads* AValue) { FBiQuads->Assign(AValue); }

protected:
  IppStatus BuildState(IppsIIRState_64f** AState, size_t& AHistory) override;

  TOwnedMember<TWYBiQuads> FBiQuads{this, FLock, [this] { Init(); }};
};

namespace WYBiQuadIir {
void RegisterPkg();
}

} // namespace Korvane
