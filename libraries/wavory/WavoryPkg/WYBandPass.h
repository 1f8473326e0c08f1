// TWYBandPass: the band-pass frequency filter between FreqLow and FreqHigh.
#pragma once

#include "WYBandFilter.h"

namespace Korvane {

class TWYBandPass : public TWYBandFilter {
  KV_CLASS(TWYBandPass, TWYBandFilter)
public:
  using TWYBandFilter::TWYBandFilter;
  Ref<IWYFilterInfo> GetFilterInfo() override;
};

namespace WYBandPass {
void RegisterPkg();
}

} // namespace Korvane
