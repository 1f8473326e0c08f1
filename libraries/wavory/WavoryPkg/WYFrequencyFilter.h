// TWYFrequencyFilter: a TWYSimpleFilter with one cutoff Frequency (Hz, kept
// at 0 or above; a change redesigns). The concrete classes publish Frequency
// with their own default. A cutoff at or above half the sample rate is
// designed at 0.49999 of the rate.
#pragma once

#include "WYSimpleFilter.h"

namespace Korvane {

class TWYFrequencyFilter : public TWYSimpleFilter {
  KV_CLASS(TWYFrequencyFilter, TWYSimpleFilter)
public:
  using TWYSimpleFilter::TWYSimpleFilter;
  double Frequency() const { return FLock->GetAccess()->Getter(FFrequency); }
  void SetFrequency(double AValue) { FLock->GetAccess()->SetterMin(FFrequency, AValue, 0.0, [this] { Init(); }); }
  // SampleRate := max(4·Frequency, 1), or the largest double from a quarter of it on.
  void AutoCalcRate() override;

protected:
  // Frequency corrected for the design rate (the caller holds the lock).
  double DesignFrequency() const;
  Ref<IWYFilterInfo> Design(TWYDesignFilterType AType);

  double FFrequency = 5000;
};

} // namespace Korvane
