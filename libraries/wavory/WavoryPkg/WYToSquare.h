// TWYToSquare: each sample becomes High when it is strictly above Level,
// otherwise Low.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYToSquare : public TWYCommonRealFilter {
  KV_CLASS(TWYToSquare, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  double Level() const { return FLock->GetAccess()->Getter(FLevel); }
  void SetLevel(double AValue) { FLock->GetAccess()->Setter(FLevel, AValue); }
  double High() const { return FLock->GetAccess()->Getter(FHigh); }
  void SetHigh(double AValue) { FLock->GetAccess()->Setter(FHigh, AValue); }
  double Low() const { return FLock->GetAccess()->Getter(FLow); }
  void SetLow(double AValue) { FLock->GetAccess()->Setter(FLow, AValue); }
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  double FLevel = 0;
  double FHigh = 1000;
  double FLow = -1000;
};

namespace WYToSquare {
void RegisterPkg();
}

} // namespace Korvane
