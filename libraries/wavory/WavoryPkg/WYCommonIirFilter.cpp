/*
 * Keeps one IIR state in step with the descendant's coefficients and filters blocks through it.
 * Init is the single place that replaces the state, and it does so under the write lock. FHistory
 * keeps recent input, so a new state can be primed.
 */
#include "WYCommonIirFilter.h"

#include "WYBasicDispatcher.h"
#include "WYFir.h"

namespace Korvane {

KV_CLASS_IMPL(TWYCommonIirFilter)

KV_PUBLISHED(TWYCommonIirFilter) { Published.Unit("WYCommonIirFilter"); }

void TWYCommonIirFilter::AfterConstruction() {
  inherited::AfterConstruction();
  // Init calls the virtual BuildState, so it has to wait until the descendant is fully
  // constructed.
  Init();
}

void TWYCommonIirFilter::BeforeDestruction() {
  FLock->ExecuteWrite([this] { FreeState(); });
  inherited::BeforeDestruction();
}

void TWYCommonIirFilter::SetSampleRate(double AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetSampleRate(AValue);
    // Init takes the write lock again inside this one, so the new rate and the new state appear as
    // one change.
    Init();
  });
}

bool TWYCommonIirFilter::HasState() const {
  bool has = false;
  FLock->ExecuteRead([&] { has = FState != nullptr; });
  return has;
}

void TWYCommonIirFilter::FreeState() {
  if (FState) ippsIIRFree_64f(FState);
  // Clearing the pointer makes a second call harmless and tells the filter to pass blocks through.
  FState = nullptr;
}

void TWYCommonIirFilter::Init() {
  FLock->ExecuteWrite([this] {
    // Counts attempts, including those that end without a state.
    ++FRebuilds;
    FreeState();
    size_t H = 0;
    IppStatus st = ippStsSizeErr;
    try {
      st = BuildState(&FState, H);
    } catch (...) {
      st = ippStsBadArgErr;
    }
    // BuildState writes straight into FState, so a state it allocated before failing is released
    // here.
    if (st != ippStsNoErr) FreeState();
    if (!FState) return;
    // Priming comes before Ensure, so it uses the history as gathered under the previous length.
    FHistory.Prime([&](const double* s, double* d, int n) { return ippsIIR_64f(s, d, n, FState); });
    FHistory.Ensure(H);
  });
}

void TWYCommonIirFilter::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer,
                                                 bool&) {
  FHistory.Filter(AInBuffer, AOutBuffer, FState != nullptr,
                  [this](const double* s, double* d, int n) { return ippsIIR_64f(s, d, n, FState); });
}

void TWYCommonIirFilter::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  WYDefineDesignInfo(Filer, this, FLock, FDesignInfo);
}

} // namespace Korvane
