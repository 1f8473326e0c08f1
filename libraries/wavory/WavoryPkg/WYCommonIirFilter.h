// TWYCommonIirFilter: the base of TWYIir and TWYBiQuadIir, a real filter
// owning an IIR state built from a coefficient list. Init (after
// construction, after every reported change of the list, and at a stream
// start with a sample rate) rebuilds the state under the lock: a status other
// than 0 or an exception leaves no state, a new state is primed with the
// input history (oldest first), and the history is resized to the
// descendant's length. Blocks without a state, or whose filtering fails,
// pass unchanged. A stop keeps the state; destruction frees it under the
// lock before the threaded base shuts down. "FilterDesignInfo" as TWYFir's.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYFilterTaps.h"

namespace Korvane {

class TWYCommonIirFilter : public TWYCommonRealFilter {
  KV_CLASS(TWYCommonIirFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  void AfterConstruction() override;
  void BeforeDestruction() override;
  // Stores the stream's rate, then Init.
  void SetSampleRate(double AValue) override;

  bool HasState() const;
  int32_t RebuildCount() const { return FRebuilds.load(); }
  std::vector<String> FilterDesignInfo() const { return FLock->GetAccess()->Getter(FDesignInfo); }
  void SetFilterDesignInfo(const std::vector<String>& AValue) { FLock->GetAccess()->Setter(FDesignInfo, AValue); }

  void Init();
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  void DefineProperties(TFiler* Filer) override;
  // A new state from the current coefficients (status as the primitive's),
  // and the history length for them.
  virtual IppStatus BuildState(IppsIIRState_64f** AState, size_t& AHistory) = 0;
  void FreeState();

  IppsIIRState_64f* FState = nullptr;
  TWYInputHistory FHistory;
  std::vector<String> FDesignInfo;
  std::atomic<int32_t> FRebuilds{0};
};

} // namespace Korvane
