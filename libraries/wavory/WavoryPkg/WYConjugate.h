// TWYConjugate: the complex conjugate of each sample (ippsConj_64fc); with
// Flip the block is also reversed, y[n] = conj(x[N - 1 - n]) (ippsConjFlip_64fc).
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYConjugate : public TWYCommonComplexFilter {
  KV_CLASS(TWYConjugate, TWYCommonComplexFilter)
public:
  using TWYCommonComplexFilter::TWYCommonComplexFilter;
  bool Flip() const { return FLock->GetAccess()->Getter(FFlip); }
  void SetFlip(bool AValue) { FLock->GetAccess()->Setter(FFlip, AValue); }
  void FilterInternalOperation(const Ref<IWYComplexBuffer>& AInBuffer, Ref<IWYComplexBuffer>& AOutBuffer,
                               bool& ASend) override;

protected:
  bool FFlip = false;
};

namespace WYConjugate {
void RegisterPkg();
}

} // namespace Korvane
