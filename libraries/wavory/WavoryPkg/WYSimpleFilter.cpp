/*
 * Turns filter parameters into a coefficient set and an IPP filter state, then runs blocks through
 * that state. Init is the centre: it frees the old state, lets IntInit fetch the taps from
 * GetFilterInfo, builds the state for the chosen type and primes it from the input history.
 * FilterInternalOperation feeds each block through the history, which calls Step on the current
 * state. FStateType records which kind of state was built, so FreeState can release it correctly.
 */
#include "WYSimpleFilter.h"

#include "Korvane.Serialization.h"
#include "WYBasicDispatcher.h"

#include <algorithm>
#include <cmath>

namespace Korvane {

KV_CLASS_IMPL(TWYSimpleFilter)

KV_PUBLISHED(TWYSimpleFilter) {
  Published.Unit("WYSimpleFilter")
      .Property("Order", &TWYSimpleFilter::Order, &TWYSimpleFilter::SetOrder)
      .Default(41)
      .Limits(1, MaxOrder)
      .Attr<OldNameAttribute>("NumTaps")
      .Property("FilterType", &TWYSimpleFilter::FilterType, &TWYSimpleFilter::SetFilterType)
      .Default(ftFIR)
      .Property("WindowType", &TWYSimpleFilter::WindowType, &TWYSimpleFilter::SetWindowType)
      .Default(wtHamming)
      .Property("IIRFilterType", &TWYSimpleFilter::IIRFilterType, &TWYSimpleFilter::SetIIRFilterType)
      .Default(iirButterworth)
      .Property("Alpha", &TWYSimpleFilter::Alpha, &TWYSimpleFilter::SetAlpha)
      .Default(1.0)
      .Limits(0.0, 1.0);
}

bool WYStableDenominator(const double* A, size_t ACount) {
  if (ACount == 0 || A[0] == 0) return false;
  std::vector<double> a(A, A + ACount);
  for (double& v : a) {
    if (!std::isfinite(v)) return false;
  }
  for (size_t i = 1; i < a.size(); ++i) a[i] /= a[0];
  a[0] = 1;
  // Each pass lowers the degree by one, and the last coefficient k must stay below 1 in magnitude.
  // For 1, -1.5, 0.56: k = 0.56 passes and leaves 1, -0.9615, which passes too (roots 0.7 and
  // 0.8). A lone coefficient skips the loop and counts as stable.
  for (size_t m = a.size() - 1; m >= 1; --m) {
    const double k = a[m];
    if (!std::isfinite(k) || std::fabs(k) >= 1) return false;
    const double d = 1 - k * k;
    std::vector<double> b(m);
    for (size_t i = 0; i < m; ++i) b[i] = (a[i] - k * a[m - i]) / d;
    a.assign(b.begin(), b.end());
  }
  return true;
}

void TWYSimpleFilter::AfterConstruction() {
  // Init reaches the pure virtual GetFilterInfo, so the first design has to wait until the derived
  // object is fully constructed.
  inherited::AfterConstruction();
  Init();
}

void TWYSimpleFilter::BeforeDestruction() {
  FLock->ExecuteWrite([this] { FreeState(); });
  inherited::BeforeDestruction();
}

int32_t TWYSimpleFilter::TapsCount() const {
  int32_t n = 0;
  FLock->ExecuteRead([&] { n = static_cast<int32_t>(FTaps.size()); });
  return n;
}

double TWYSimpleFilter::GetTap(int32_t AIndex) const {
  double v = 0;
  // A negative index converts to a huge unsigned one, so at() throws for it as it does past the
  // end.
  FLock->ExecuteRead([&] { v = FTaps.at(static_cast<size_t>(AIndex)); });
  return v;
}

bool TWYSimpleFilter::HasState() const {
  bool has = false;
  FLock->ExecuteRead([&] { has = FFIRState || FIIRState; });
  return has;
}

std::vector<double> TWYSimpleFilter::History() const {
  std::vector<double> h;
  FLock->ExecuteRead([&] { h = FHistory.Oldest(); });
  return h;
}

void TWYSimpleFilter::FreeState() {
  if (FStateType == ftFIR && FFIRState) ippsFIRFree_64f(FFIRState);
  if (FStateType != ftFIR && FIIRState) ippsIIRFree_64f(FIIRState);
  FFIRState = nullptr;
  FIIRState = nullptr;
}

void TWYSimpleFilter::IntInit(std::vector<double>& ATaps) {
  ATaps.clear();
  // Without a positive rate or a filter info the taps stay empty, which Init treats as a failed
  // design.
  if (DesignRate() > 0)
    if (Ref<IWYFilterInfo> info = GetFilterInfo()) ATaps = info->GetTaps();
  inherited::IntInit(ATaps);
}

void TWYSimpleFilter::Init() {
  FLock->ExecuteWrite([this] {
    FreeState();
    IntInit(FTaps);
    const std::vector<double>& T = FTaps;
    const int n = static_cast<int>(T.size());
    // Starts as an error, so empty, non-finite or unstable taps, which reach no init call, end in
    // the failure branch below.
    IppStatus st = ippStsSizeErr;
    // Set only after FreeState, which still needed the old state's type.
    FStateType = FFilterType;
    // A design with a non-finite coefficient (a NaN cutoff, a band edge at 0
    // for the biquads) would turn every block into NaN: none is made.
    const bool finite = std::all_of(T.begin(), T.end(), [](double v) { return std::isfinite(v); });
    if (n > 0 && finite) switch (FFilterType) {
      case ftFIR: st = ippsFIRInitAlloc_64f(&FFIRState, T.data(), n, nullptr); break;
      case ftIIR:
        // The first half of the taps is the numerator, the second the denominator: 6 taps give
        // order 2. The test divides by the leading coefficient, so the negated signs do not affect
        // it.
        if (n >= 2 && WYStableDenominator(T.data() + n / 2, static_cast<size_t>(n / 2))) {
          // The calculator's denominator is the negated polynomial (its first
          // coefficient -1); the primitive divides by the first coefficient, so
          // it gets the polynomial itself, or every output would be inverted.
          std::vector<double> taps = T;
          for (size_t i = taps.size() / 2; i < taps.size(); ++i) taps[i] = -taps[i];
          st = ippsIIRInitAlloc_64f(&FIIRState, taps.data(), n / 2 - 1, nullptr);
        }
        break;
      // Each section takes six coefficients, so 12 taps make two sections.
      case ftBiquadIIR: st = ippsIIRInitAlloc_BiQuad_64f(&FIIRState, T.data(), n / 6, nullptr); break;
      }
    if (st != ippStsNoErr) {
      FreeState();
      FHistory.Clear();
      return;
    }
    // Priming comes first, while the history still holds the samples gathered under the previous
    // design; Ensure then applies the new length, 20 for Order 41.
    FHistory.Prime([this](const double* s, double* d, int n) { return Step(s, d, n); });
    FHistory.Ensure(static_cast<size_t>(FOrder / 2));
  });
}

void TWYSimpleFilter::StreamStop() {
  inherited::StreamStop();
  auto Release = [this] {
    FreeState();
    FHistory.Clear();
  };
  // On the worker the output side is held already (as the base's stop).
  if (OnWorkerThread()) Release();
  else FLock->ExecuteWrite(Release);
}

void TWYSimpleFilter::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  FHistory.Filter(AInBuffer, AOutBuffer, FFIRState || FIIRState,
                  [this](const double* s, double* d, int n) { return Step(s, d, n); });
}

IppStatus TWYSimpleFilter::Step(const double* ASource, double* ADest, int ACount) {
  // Needs one state to exist, since with neither the IIR call would get a null state.
  return FFIRState ? ippsFIR_64f(ASource, ADest, ACount, FFIRState) : ippsIIR_64f(ASource, ADest, ACount, FIIRState);
}

void TWYSimpleFilter::ReadData(TReader* AReader) {
  // An older diagram's design rate: read and dropped.
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) AReader->SkipValue();
  AReader->ReadListEnd();
}

void TWYSimpleFilter::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // There is no write routine, so the property is only ever read.
  Filer->DefineProperty("DesignSampleRate", [this](TReader* R) { ReadData(R); }, nullptr, false);
}

} // namespace Korvane
