// TWYRealTodB: each sample x > 0 in decibels against 1, 10·log10(x) (power)
// or 20·log10(x) (amplitude); x ≤ 0 gives the lowest finite double.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

enum TWYdBMode : uint8_t { dbmPower, dbmAmplitude };

class TWYRealTodB : public TWYCommonRealFilter {
  KV_CLASS(TWYRealTodB, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  TWYdBMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TWYdBMode AValue) { FLock->GetAccess()->Setter(FMode, AValue); }
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  TWYdBMode FMode = dbmPower;
};

namespace WYRealTodB {
void RegisterPkg();
}

} // namespace Korvane
