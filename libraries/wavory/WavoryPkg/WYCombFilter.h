// TWYCombFilter: adds Coefficient times the signal Delay samples earlier:
// the input (cfForward: y[n] = x[n] + c·x[n − D]) or the output (cfBack:
// y[n] = x[n] + c·y[n − D]). The delay line carries the last D samples of
// that signal across blocks, so blocks of any length give the signal one
// long block gives. It is rebuilt (cleared) at a stream start, at the first
// block after a change of Delay or Feed, and when Enabled is set. A Delay of
// 0 passes blocks unchanged; a Delay above MaxDelay (16,777,216 samples, a
// line of 128 MiB) is stored as MaxDelay. Coefficient is kept at 0 or above,
// and one that is no number is stored as 0.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYFilterTypes.h"

#include <cmath>

namespace Korvane {

class TWYCombFilter : public TWYCommonRealFilter {
  KV_CLASS(TWYCombFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  double Coefficient() const { return FLock->GetAccess()->Getter(FCoefficient); }
  // Kept at 0 or above; a NaN is stored as 0.
  void SetCoefficient(double AValue) {
    FLock->GetAccess()->SetterMin(FCoefficient, std::isnan(AValue) ? 0.0 : AValue, 0.0);
  }
  uint32_t Delay() const { return FLock->GetAccess()->Getter(FDelay); }
  static constexpr uint32_t MaxDelay = 16777216;
  void SetDelay(uint32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FDelay, AValue, 0u, MaxDelay, [this] { FResize = true; });
  }
  TWYCombFeed Feed() const { return FLock->GetAccess()->Getter(FFeed); }
  void SetFeed(TWYCombFeed AValue) { FLock->GetAccess()->Setter(FFeed, AValue, [this] { FResize = true; }); }
  void SetEnabled(bool AValue) override;

  void StreamStart() override;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  void Rebuild();

  double FCoefficient = 0.9;
  uint32_t FDelay = 1000;
  TWYCombFeed FFeed = cfForward;
  std::vector<double> FLine;
  bool FHasLine = false;
  bool FResize = false;
};

namespace WYCombFilter {
void RegisterPkg();
}

} // namespace Korvane
