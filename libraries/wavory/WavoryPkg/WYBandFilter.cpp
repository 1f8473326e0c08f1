/*
 * Adds two band edges to the simple filter and turns them into a design, leaving the filter type
 * to the derived class.
 */
#include "WYBandFilter.h"

#include <algorithm>
#include <limits>

namespace Korvane {

KV_CLASS_IMPL(TWYBandFilter)

KV_PUBLISHED(TWYBandFilter) {
  Published.Unit("WYBandFilter")
      .Property("FreqLow", &TWYBandFilter::FreqLow, &TWYBandFilter::SetFreqLow)
      .Default(5000.0)
      .Limits(0.0, 8.988465674311579e307)
      .Property("FreqHigh", &TWYBandFilter::FreqHigh, &TWYBandFilter::SetFreqHigh)
      .Default(45000.0)
      .Limits(0.0, 8.988465674311579e307);
}

void TWYBandFilter::AutoCalcRate() {
  const double f = FreqHigh();
  // 45000 Hz gives 180000, and 0 gives 1. The bound keeps 4 * f from overflowing to infinity.
  SetSampleRateProp(f >= 4.4942328371557893e307 ? std::numeric_limits<double>::max() : std::max(4 * f, 1.0));
}

Ref<IWYFilterInfo> TWYBandFilter::Design(TWYDesignFilterType AType, bool ACorrect) {
  const double SR = DesignRate();
  double h = FFreqHigh, l = FFreqLow;
  if (ACorrect) {
    // High edge first, since the low one is checked against the result: at a rate of 80000, 45000
    // becomes 39999.2, and a low edge of 50000 then lands just below that. Only the local copies
    // change.
    if (h / SR >= 0.5) h = SR * 0.49999;
    if (l >= h) l = h * 0.99999;
  }
  return WYFilterCalc(FFilterType, AType, FOrder, l, h, SR, FWindowType, FIIRFilterType, FAlpha);
}

} // namespace Korvane
