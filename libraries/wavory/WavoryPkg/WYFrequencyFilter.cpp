/*
 * Turns a cutoff into a filter design: AutoCalcRate derives a sample rate from it, and Design
 * hands the corrected cutoff to the calculation with the inherited settings.
 */
#include "WYFrequencyFilter.h"

#include <algorithm>
#include <limits>

namespace Korvane {

KV_CLASS_IMPL(TWYFrequencyFilter)

KV_PUBLISHED(TWYFrequencyFilter) { Published.Unit("WYFrequencyFilter"); }

void TWYFrequencyFilter::AutoCalcRate() {
  const double f = Frequency();
  SetSampleRateProp(f >= 4.4942328371557893e307 ? std::numeric_limits<double>::max() : std::max(4 * f, 1.0));
}

double TWYFrequencyFilter::DesignFrequency() const {
  const double SR = DesignRate();
  // At a rate of 8000 a cutoff of 5000 gives 0.625, so 3999.92 is designed while FFrequency keeps
  // 5000.
  return FFrequency / SR >= 0.5 ? SR * 0.49999 : FFrequency;
}

Ref<IWYFilterInfo> TWYFrequencyFilter::Design(TWYDesignFilterType AType) {
  return WYFilterCalc(FFilterType, AType, FOrder, DesignFrequency(), -1, DesignRate(), FWindowType, FIIRFilterType,
                      FAlpha);
}

} // namespace Korvane
