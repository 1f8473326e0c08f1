// TWYMedian: each sample replaced by the median of a centred window of Mask
// samples (odd, 1 .. MaxMask; an even value is stored as the odd one below,
// a larger one as MaxMask: the window is allocated and sorted for every
// sample), over each block on its own, the edge samples repeated beyond its
// ends.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYMedian : public TWYCommonRealFilter {
  KV_CLASS(TWYMedian, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  static constexpr int32_t MaxMask = 10001;
  int32_t Mask() const { return FLock->GetAccess()->Getter(FMask); }
  void SetMask(int32_t AValue);
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  int32_t FMask = 3;
};

namespace WYMedian {
void RegisterPkg();
}

} // namespace Korvane
