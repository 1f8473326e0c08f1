// TWYBandFilter: a TWYSimpleFilter with two edges, FreqLow and FreqHigh (Hz,
// kept at 0 or above; a change redesigns). The design corrects them: a high
// edge at or above half the sample rate becomes 0.49999 of the rate, a low
// edge at or above the high one 0.99999 of it (TWYBandStop leaves both as
// entered while designing).
#pragma once

#include "WYSimpleFilter.h"

namespace Korvane {

class TWYBandFilter : public TWYSimpleFilter {
  KV_CLASS(TWYBandFilter, TWYSimpleFilter)
public:
  using TWYSimpleFilter::TWYSimpleFilter;
  double FreqLow() const { return FLock->GetAccess()->Getter(FFreqLow); }
  void SetFreqLow(double AValue) { FLock->GetAccess()->SetterMin(FFreqLow, AValue, 0.0, [this] { Init(); }); }
  double FreqHigh() const { return FLock->GetAccess()->Getter(FFreqHigh); }
  void SetFreqHigh(double AValue) { FLock->GetAccess()->SetterMin(FFreqHigh, AValue, 0.0, [this] { Init(); }); }
  // SampleRate := max(4·FreqHigh, 1), or the largest double from a quarter of it on.
  void AutoCalcRate() override;

protected:
  // The design with the corrected edges (ACorrect) or the edges as entered.
  Ref<IWYFilterInfo> Design(TWYDesignFilterType AType, bool ACorrect);

  double FFreqLow = 5000;
  double FFreqHigh = 45000;
};

} // namespace Korvane
