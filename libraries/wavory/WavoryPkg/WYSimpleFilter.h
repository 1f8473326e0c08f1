// TWYSimpleFilter: the base of the frequency filters (low, high, band pass
// and band stop). It asks the runtime's filter calculator for coefficients
// whenever a parameter or the sample rate changes (Init), builds the matching
// filter state (FIR, direct-form IIR or biquad cascade) and runs every block
// through it.
//
// Rules kept here:
// - No design while the sample rate is 0 or less: no taps, no state, blocks
//   pass unchanged. A design the primitives reject, a design with a
//   non-finite coefficient (of any filter type: a NaN cutoff, a band edge at
//   0 for the biquads), or a direct-form IIR whose denominator fails the
//   Schur–Cohn stability test (high orders do, the default Order 41 among
//   them), leaves no state: blocks pass unchanged until a later design
//   succeeds. The taps stay readable as designed.
// - A direct-form IIR state filters with the calculator's numerator over the
//   negated y coefficients (its denominator), so every design passes its pass
//   band with gain +1, as the FIR and biquad designs do.
// - A state is freed by the routine of the type it was built for.
// - While a state exists, an input history of Order div 2 samples is kept;
//   a redesign primes the new state with it (oldest first), so a change while
//   running starts without a transient. A stop frees the state and the history.
// - Init, the design and the per-block work run under the component's lock:
//   a redesign from another thread takes effect between blocks.
// - "DesignSampleRate", stored by older diagrams, is read and ignored; Order
//   is also read under its older name "NumTaps".
// - Order is kept within 1 .. MaxOrder (1,001, the published limits), typed
//   or stored.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYFilterTaps.h"
#include "WYWindowFilter.h"

namespace Korvane {

class TWYSimpleFilter : public TWYCommonTapsFilter {
  KV_CLASS(TWYSimpleFilter, TWYCommonTapsFilter)
public:
  using TWYCommonTapsFilter::TWYCommonTapsFilter;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // The largest Order: the design makes Order taps (a matrix of them for an
  // IIR), so a stored 2147483647 asked for gigabytes at the first design.
  static constexpr int32_t MaxOrder = 1001;
  int32_t Order() const { return FLock->GetAccess()->Getter(FOrder); }
  // Kept within 1 .. MaxOrder.
  void SetOrder(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FOrder, AValue, 1, MaxOrder, [this] { Init(); }); }
  TWYFilterType FilterType() const { return FLock->GetAccess()->Getter(FFilterType); }
  void SetFilterType(TWYFilterType AValue) { FLock->GetAccess()->Setter(FFilterType, AValue, [this] { Init(); }); }
  TWYWindowType WindowType() const { return FLock->GetAccess()->Getter(FWindowType); }
  void SetWindowType(TWYWindowType AValue) { FLock->GetAccess()->Setter(FWindowType, AValue, [this] { Init(); }); }
  TWYIIRFilterType IIRFilterType() const { return FLock->GetAccess()->Getter(FIIRFilterType); }
  void SetIIRFilterType(TWYIIRFilterType AValue) {
    FLock->GetAccess()->Setter(FIIRFilterType, AValue, [this] { Init(); });
  }
  double Alpha() const { return FLock->GetAccess()->Getter(FAlpha); }
  void SetAlpha(double AValue) { FLock->GetAccess()->Setter(FAlpha, AValue, [this] { Init(); }); }

  // The designed taps (the calculator's coefficients; none without a design).
  int32_t TapsCount() const;
  double GetTap(int32_t AIndex) const;
  std::vector<double> Taps() const { return FLock->GetAccess()->Getter(FTaps); }
  // Whether a filter state exists (blocks are filtered).
  bool HasState() const;
  // The input history, oldest first (empty when none).
  std::vector<double> History() const;

  void Init() override;
  void IntInit(std::vector<double>& ATaps) override;
  // The design for the current parameters and sample rate (under the lock).
  virtual Ref<IWYFilterInfo> GetFilterInfo() = 0;
  // Sets SampleRate for a design tool; the base does nothing.
  virtual void AutoCalcRate() {}
  void StreamStop() override;
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;

protected:
  void DefineProperties(TFiler* Filer) override;
  virtual void ReadData(TReader* AReader);
  void FreeState();
  // One filter step through whichever state is made.
  IppStatus Step(const double* ASource, double* ADest, int ACount);
  // The rate the design uses (the caller holds the lock).
  double DesignRate() const { return FSampleRate; }

  int32_t FOrder = 41;
  TWYFilterType FFilterType = ftFIR;
  TWYWindowType FWindowType = wtHamming;
  TWYIIRFilterType FIIRFilterType = iirButterworth;
  double FAlpha = 1;

  std::vector<double> FTaps;
  IppsFIRState_64f* FFIRState = nullptr;
  IppsIIRState_64f* FIIRState = nullptr;
  TWYFilterType FStateType = ftFIR;
  TWYInputHistory FHistory;
};

// Whether the denominator a[0] .. a[n] (a[0] ≠ 0) is finite and has every
// root strictly inside the unit circle (Schur–Cohn step-down recursion).
bool WYStableDenominator(const double* A, size_t ACount);

} // namespace Korvane
