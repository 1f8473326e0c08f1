// TWYBandStop: the band-stop frequency filter between FreqLow and FreqHigh; while
// designing, the edges are passed to the calculator as entered, uncorrected.
#pragma once

#include "WYBandFilter.h"

namespace Korvane {

class TWYBandStop : public TWYBandFilter {
  KV_CLASS(TWYBandStop, TWYBandFilter)
public:
  using TWYBandFilter::TWYBandFilter;
  Ref<IWYFilterInfo> GetFilterInfo() override;
};

namespace WYBandStop {
void RegisterPkg();
}

} // namespace Korvane
