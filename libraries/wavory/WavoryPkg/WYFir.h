// TWYFir: a finite impulse response filter of the taps in Taps (a TWYReals;
// assigning copies the list). Every reported change of the taps, and a
// stream start with a sample rate, rebuilds the filter state under the lock;
// the new state is primed with the last Count div 2 input samples. Without
// taps, or with taps the primitives reject, blocks pass unchanged; a stop
// keeps the state. "FilterDesignInfo" (strings of an outside design tool) is
// kept and stored only while designing.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYFilterTaps.h"

namespace Korvane {

class TWYFir : public TWYCommonTapsFilter {
  KV_CLASS(TWYFir, TWYCommonTapsFilter)
public:
  explicit TWYFir(TComponent* AOwner = nullptr);
  ~TWYFir() override;
  void AfterConstruction() override;

  TWYReals* Taps() const { return FTaps; }
  void SetTaps(TWYReals* AValue) { FTaps->Assign(AValue); }
  bool HasState() const;
  // Filter rebuilds since construction.
  int32_t RebuildCount() const { return FRebuilds.load(); }
  // The design strings (design mode only; empty otherwise).
  std::vector<String> FilterDesignInfo() const { return FLock->GetAccess()->Getter(FDesignInfo); }
  void SetFilterDesignInfo(const std::vector<String>& AValue) { FLock->GetAccess()->Setter(FDesignInfo, AValue); }

  void Init() override;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  void DefineProperties(TFiler* Filer) override;

  TOwnedMember<TWYReals> FTaps{this, FLock, [this] { Init(); }};
  IppsFIRState_64f* FState = nullptr;
  TWYInputHistory FHistory;
  std::vector<String> FDesignInfo;
  std::atomic<int32_t> FRebuilds{0};
};

// "FilterDesignInfo" of the three filters from coefficients: a list of
// strings, written when AList is not empty, read into it while designing
// (entries of other kinds skipped; ignored outside design mode).
void WYDefineDesignInfo(TFiler* Filer, TComponent* AComponent, const Ref<IChangeNotifyLock>& ALock,
                        std::vector<String>& AList);

namespace WYFir {
void RegisterPkg();
}

} // namespace Korvane
