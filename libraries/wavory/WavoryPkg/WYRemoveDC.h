// TWYRemoveDC: removes the DC component with the second-order section
// y[n] = r·y[n − 1] + x[n − 1] − x[n − 2], r = 1 − 40π / SR, built at every
// stream start with sample rate SR (none for a rate of 0 or less, for a rate
// of 20π or less, whose pole r lies on or outside the unit circle, or when
// the primitive rejects it). Without a state, or when filtering fails, blocks
// pass unchanged. Destruction frees the state under the lock.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYRemoveDC : public TWYCommonRealFilter {
  KV_CLASS(TWYRemoveDC, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  ~TWYRemoveDC() override;
  void BeforeDestruction() override;
  void SetSampleRate(double AValue) override;
  // The pole of the current state (0 without one).
  double Pole() const { return FLock->GetAccess()->Getter(FPole); }
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  void FreeState();
  IppsIIRState_64f* FState = nullptr;
  double FPole = 0;
};

namespace WYRemoveDC {
void RegisterPkg();
}

} // namespace Korvane
