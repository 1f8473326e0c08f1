// TWYApplyWindow: multiplies each block by a window of the block's own
// length (xwtNone passes blocks unchanged). The window is calculated by the
// runtime's window calculator for WindowType, NumberTerms (kept in 4 .. 11)
// and Alpha on the first block after a change of those or of the block
// length, and kept until the next change; every sample of any block length
// is windowed (a 1000-sample block gets a 1000-point window).
//
// OnWindowCalculated (sender, gain) runs on the thread that processes the
// block, inside the component's lock, taken as a setter takes it (the worker
// gives up the output side it holds first); the lock is re-entrant, so the
// handler may set properties of this component (they take effect from the
// next block), also while a setter runs on another thread.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYFilterTypes.h"
#include "WYTypes.h"

namespace Korvane {

class TWYApplyWindow : public TWYCommonRealFilter {
  KV_CLASS(TWYApplyWindow, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  TWYExtendedWindowType WindowType() const { return FLock->GetAccess()->Getter(FWindowType); }
  void SetWindowType(TWYExtendedWindowType AValue) {
    FLock->GetAccess()->Setter(FWindowType, AValue, [this] { FCalculated = false; });
  }
  uint32_t NumberTerms() const { return FLock->GetAccess()->Getter(FNumberTerms); }
  void SetNumberTerms(uint32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FNumberTerms, AValue, 4u, 11u, [this] { FCalculated = false; });
  }
  double Alpha() const { return FLock->GetAccess()->Getter(FAlpha); }
  void SetAlpha(double AValue) { FLock->GetAccess()->Setter(FAlpha, AValue, [this] { FCalculated = false; }); }
  TWYRealNotifyEvent OnWindowCalculated() const { return FLock->GetAccess()->Getter(FOnWindowCalculated); }
  void SetOnWindowCalculated(const TWYRealNotifyEvent& AValue) {
    FLock->GetAccess()->Setter(FOnWindowCalculated, AValue);
  }
  // The window in use (empty before the first block) and its gain.
  std::vector<double> Window() const { return FLock->GetAccess()->Getter(FWindow); }
  double WindowGain() const { return FLock->GetAccess()->Getter(FGain); }

  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  TWYExtendedWindowType FWindowType = xwtHanning;
  uint32_t FNumberTerms = 4;
  double FAlpha = 1;
  TWYRealNotifyEvent FOnWindowCalculated;
  std::vector<double> FWindow;
  double FGain = 0;
  bool FCalculated = false;
};

namespace WYApplyWindow {
void RegisterPkg();
}

} // namespace Korvane
