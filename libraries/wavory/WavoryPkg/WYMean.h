// TWYMean: the mean of each block (the buffer's Mean), shown in the toolbox as "Mean (Average)"; reported with the rules of the analysis family
// (WYBasicAnalysis.h). A block near the ends of the double range is taken
// scaled by a power of two (WYWithinRange), so the sum does not overflow.
#pragma once

#include "WYBasicAnalysis.h"

namespace Korvane {

class TWYMean : public TWYBasicRealAnalysis {
  KV_CLASS(TWYMean, TWYBasicRealAnalysis)
public:
  using TWYBasicRealAnalysis::TWYBasicRealAnalysis;
  double CalculateValue(const Ref<IWYRealBuffer>& ABuffer) override;
};

namespace WYMean {
void RegisterPkg();
}

} // namespace Korvane
