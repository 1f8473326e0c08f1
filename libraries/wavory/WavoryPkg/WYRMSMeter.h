// TWYRMSMeter: the root mean square of each block: the square root of the mean (ippsMean_64f) of the squares (ippsMul_64f); reported with the rules of the analysis family
// (WYBasicAnalysis.h). A block near the ends of the double range is taken
// scaled by a power of two (WYWithinRange), so the squares neither overflow
// nor vanish.
#pragma once

#include "WYBasicAnalysis.h"

namespace Korvane {

class TWYRMSMeter : public TWYBasicRealAnalysis {
  KV_CLASS(TWYRMSMeter, TWYBasicRealAnalysis)
public:
  using TWYBasicRealAnalysis::TWYBasicRealAnalysis;
  double CalculateValue(const Ref<IWYRealBuffer>& ABuffer) override;
};

namespace WYRMSMeter {
void RegisterPkg();
}

} // namespace Korvane
