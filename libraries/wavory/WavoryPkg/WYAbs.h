// TWYAbs: the absolute value of each sample.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

class TWYAbs : public TWYCommonRealFilter {
  KV_CLASS(TWYAbs, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;
};

namespace WYAbs {
void RegisterPkg();
}

} // namespace Korvane
