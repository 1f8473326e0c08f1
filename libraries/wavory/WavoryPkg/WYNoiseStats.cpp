/*
 * Turns each transform block into converter test figures and hands them to a handler. SingleFFT
 * centres, windows and transforms the block, then ProcessSpectrum scales the bins and lets
 * CalcStatistics locate the fundamental, harmonics and spur and measure levels through bin masks.
 * The figures end in FRes and go out directly or through FResultQueue and Deliver on the main
 * thread. IntInit must have sized the work arrays and made both transform states for the same N
 * before a spectrum is processed. The bin mask has its own change counting and streaming.
 */
#include "WYNoiseStats.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Filer.h"
#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"
#include "WYDispatcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYHarmonicBinResults)
KV_CLASS_IMPL(TWYNoiseStatResults)
KV_CLASS_IMPL(TWYBinMask)
KV_CLASS_IMPL(TWYNoiseStats)

KV_PUBLISHED(TWYNoiseStats) {
  // Each Default repeats the value a new component starts with, so a changed initial value has to
  // be changed here too. The limits of NumHarmonics match the clamping in its setter.
  Published.Unit("WYNoiseStats")
      .Attr<CategoryAttribute>(TWavoryAnalysisToolbarCategory::ClassInfo())
      .Property("Normalization", &TWYNoiseStats::Normalization, &TWYNoiseStats::SetNormalization)
      .Default(fnNormalize)
      .Property("BinMask", &TWYNoiseStats::BinMask, &TWYNoiseStats::SetBinMask)
      .Property("MinDataVal", &TWYNoiseStats::MinDataVal, &TWYNoiseStats::SetMinDataVal)
      .Default(-32767.0)
      .Property("MaxDataVal", &TWYNoiseStats::MaxDataVal, &TWYNoiseStats::SetMaxDataVal)
      .Default(32767.0)
      .Property("WindowThreshold", &TWYNoiseStats::WindowThreshold, &TWYNoiseStats::SetWindowThreshold)
      .Default(0.0)
      .Property("NumHarmonics", &TWYNoiseStats::NumHarmonics, &TWYNoiseStats::SetNumHarmonics)
      .Default(5u)
      .Limits(1u, MaxNumHarmonics)
      .Property("DCBinWidth", &TWYNoiseStats::DCBinWidth, &TWYNoiseStats::SetDCBinWidth)
      .Default(3u)
      .Property("HarmonicBinWidth", &TWYNoiseStats::HarmonicBinWidth, &TWYNoiseStats::SetHarmonicBinWidth)
      .Default(3u)
      .Property("SynchronizeType", &TWYNoiseStats::SynchronizeType, &TWYNoiseStats::SetSynchronizeType)
      .Default(stNone)
      .Property("OnBinMaskOpportunity", &TWYNoiseStats::OnBinMaskOpportunity, &TWYNoiseStats::SetOnBinMaskOpportunity)
      .Default(nullptr)
      .Property("OnStatsAvailable", &TWYNoiseStats::OnStatsAvailable, &TWYNoiseStats::SetOnStatsAvailable)
      .Default(nullptr);
}

// No property is listed because the bins are streamed as a list by DefineProperties.
KV_PUBLISHED(TWYBinMask) { Published.Unit("WYNoiseStats"); }

namespace {

constexpr double Pi = 3.14159265358979323846;

// A level that is no number (a NaN or infinite sample in the block) stays
// none: it is not the silent block's 55555.
double Db(double ALevel) { return ALevel > 0 || std::isnan(ALevel) ? 20 * std::log10(ALevel) : 55555; }

// The folded frequency of AF bins as a fraction of the sampling rate (0 .. 0.5).
double Alias(double AF, uint32_t N) {
  // a counts half sampling rates, and an odd whole part means the frequency runs backwards after
  // folding. With N = 1024 and AF = 700, a = 1.367, k = 1 and p = -1, giving (1 - 0.367)/2 =
  // 0.3164, which is bin 324 = 1024 - 700.
  const double a = 2 * AF / N;
  const double k = std::trunc(a);
  const double p = std::fmod(k, 2.0) == 0 ? 1.0 : -1.0;
  return ((1 - p) / 2 + p * (a - k)) / 2;
}

double Abs(const Ipp64fc& z) { return std::hypot(z.re, z.im); }

// These types share the threshold 1e-5 in WindowTypeChanged and move a factor of sqrt(2) for
// complex input in ProcessSpectrum, so adding a type here affects both.
bool FiveWindows(TWYExtendedWindowType AType) {
  return AType == xwtBartlett || AType == xwtBlackman || AType == xwtHamming || AType == xwtHanning ||
         AType == xwtKaiser;
}

TWYNoiseStatResultsPtr CopyOf(const TWYNoiseStatResults& ASource) {
  TWYNoiseStatResultsPtr copy(TWYNoiseStatResults::Create(ASource.NumHarmonics()));
  copy->CopyFrom(ASource);
  return copy;
}

} // namespace

// ---------------------------------------------------------------------------
// Bin mask

int32_t TWYBinMask::Count() const {
  int32_t n = 0;
  FLock->ExecuteRead([&] { n = static_cast<int32_t>(FValues.size()); });
  return n;
}

// Inside BeginUpdate/EndUpdate the change is only remembered. The notification is sent after the
// lock is released, so its receivers do not run under this write lock.
void TWYBinMask::Changed() {
  bool report = false;
  FLock->ExecuteWrite([&] {
    if (FUpdateCounter > 0) FChanged = true;
    else report = true;
  });
  if (report) NotifyProp();
}

void TWYBinMask::Add(int32_t ABin) {
  FLock->ExecuteWrite([&] { FValues.push_back(ABin); });
  Changed();
}

void TWYBinMask::Clear() {
  FLock->ExecuteWrite([&] { FValues.clear(); });
  Changed();
}

int32_t TWYBinMask::GetValue(int32_t AIndex) const {
  int32_t v = 0;
  // at() throws on a bad index, and a negative one becomes a huge size_t, so it is refused as
  // well. SetValue relies on the same check and then reports no change.
  FLock->ExecuteRead([&] { v = FValues.at(static_cast<size_t>(AIndex)); });
  return v;
}

void TWYBinMask::SetValue(int32_t AIndex, int32_t ABin) {
  FLock->ExecuteWrite([&] { FValues.at(static_cast<size_t>(AIndex)) = ABin; });
  Changed();
}

void TWYBinMask::Assign(TPersistent* ASource) {
  if (auto* other = dynamic_cast<TWYBinMask*>(ASource)) {
    // The source is copied under its own lock before this object's write lock is taken. The two
    // are therefore not nested here, and assigning a mask to itself works.
    const std::vector<int32_t> values = other->Values();
    FLock->ExecuteWrite([&] { FValues = values; });
    Changed();
    return;
  }
  inherited::Assign(ASource);
}

void TWYBinMask::BeginUpdate() {
  FLock->ExecuteWrite([&] { ++FUpdateCounter; });
}

void TWYBinMask::EndUpdate() {
  bool report = false;
  FLock->ExecuteWrite([&] {
    // Calls nest and only the outermost EndUpdate reports, once, however many changes were made.
    // An EndUpdate without a BeginUpdate finds the counter at 0 and does nothing.
    if (FUpdateCounter > 0 && --FUpdateCounter == 0 && FChanged) {
      FChanged = false;
      report = true;
    }
  });
  if (report) NotifyProp();
}

void TWYBinMask::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  Filer->DefineProperty(
      "Values",
      [this](TReader* R) {
        // The list is gathered in a local vector and moved in whole, so the lock is not held while
        // reading and loading many bins reports one change.
        std::vector<int32_t> values;
        R->ReadListBegin();
        while (!R->EndOfList()) values.push_back(R->ReadInteger());
        R->ReadListEnd();
        FLock->ExecuteWrite([&] { FValues = std::move(values); });
        Changed();
      },
      [this](TWriter* W) {
        W->WriteListBegin();
        for (int32_t v : Values()) W->WriteInteger(v);
        W->WriteListEnd();
      },
      Count() > 0);
}

// ---------------------------------------------------------------------------
// Noise statistics

TWYNoiseStats::TWYNoiseStats(TComponent* AOwner) : TWYFourierBase(AOwner) { FNormalize = fnNormalize; }

TWYNoiseStats::~TWYNoiseStats() { IntUnInit(); }

void TWYNoiseStats::BeforeDestruction() {
  // Queued main-thread calls capture this. They were posted under the address of FResultQueue, so
  // the same address is needed to remove them.
  RemoveMainThreadExecute(&FResultQueue);
  inherited::BeforeDestruction();
}

void TWYNoiseStats::CalcNumDataBits() {
  // With the default bounds the span is 65534, log2 is just under 16 and the width is 15. A span
  // below 1, or one that is NaN, fails the comparison and gives 0.
  FSignedData = FMinDataVal < 0;
  // A span past the largest double (bounds near both ends, an infinite bound)
  // counts as the largest double, whose width fits the count.
  const double r = std::min(std::nearbyint(FMaxDataVal - FMinDataVal), DBL_MAX);
  FNumDataBits = r >= 1 ? static_cast<uint32_t>(std::floor(std::log2(r))) : 0;
}

void TWYNoiseStats::WindowTypeChanged() {
  // The threshold is reset for the new type, so a WindowThreshold set earlier is overwritten and
  // has to be set again after the window type.
  FWindowCalculated = false;
  if (FiveWindows(FWindowType)) FWindowThresh = 1e-5;
  else if (FWindowType == xwtFlatTop) FWindowThresh = 1e-4;
  else FWindowThresh = 0;
  if (FWindowType == xwtBlackman) FAlpha = 1;
  if (FWindowType == xwtKaiser) FAlpha = 0.1;
}

void TWYNoiseStats::StartKind(bool AIsComplex) {
  // Waiting figures belong to the previous run and are dropped before the base class starts the
  // new one.
  FLock->ExecuteWrite([this] { FResultQueue.clear(); });
  inherited::StartKind(AIsComplex);
}

void TWYNoiseStats::StopFFT() {
  FResultQueue.clear();
  inherited::StopFFT();
}

void TWYNoiseStats::IntInit() {
  inherited::IntInit();
  if (FIntState2) ippsFFTFree_R_64f(FIntState2);
  if (FIntStateCplx) ippsFFTFree_C_64fc(FIntStateCplx);
  // Both pointers are cleared before allocating, so a failed allocation leaves null, which
  // ProcessSpectrum tests before using the states.
  FIntState2 = nullptr;
  FIntStateCplx = nullptr;
  // This state does not divide in either direction, which is why its users multiply by 1/N after
  // an inverse transform. The complex state below divides by N going forward.
  if (ippsFFTInitAlloc_R_64f(&FIntState2, FCurrentOrder, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate) != ippStsNoErr)
    FIntState2 = nullptr;
  if (ippsFFTInitAlloc_C_64fc(&FIntStateCplx, FCurrentOrder, IPP_FFT_DIV_FWD_BY_N, ippAlgHintAccurate) != ippStsNoErr)
    FIntStateCplx = nullptr;
  const size_t N = size_t(1) << FCurrentOrder;
  lcw_mask.assign(N, 0.0);
  lcx_mask.assign(N, 0.0);
  for (auto* a : {&ucX, &ucW_mask, &ucX_mask, &ucX_guard}) a->assign(N, Ipp64fc{0, 0});
}

void TWYNoiseStats::IntUnInit() {
  if (FIntState2) ippsFFTFree_R_64f(FIntState2);
  if (FIntStateCplx) ippsFFTFree_C_64fc(FIntStateCplx);
  FIntState2 = nullptr;
  FIntStateCplx = nullptr;
  inherited::IntUnInit();
}

void TWYNoiseStats::SingleFFT(const double* ABlock, Ipp64fc* AOut, uint32_t N) {
  CalcNumDataBits();
  const size_t k = DoublesPerSample();
  // The block is copied because the shift below changes samples. Complex data has k = 2 doubles
  // per sample, and only the first of each pair is shifted and averaged.
  FPrepared.assign(ABlock, ABlock + N * k);
  if (FMinDataVal >= 0) {
    // For unsigned data up to 65535 the midpoint is 32768, so the samples become -32768 .. 32767.
    const double mid = (FMaxDataVal + 1) / 2;
    for (size_t i = 0; i < N; ++i) FPrepared[i * k] -= mid;
  }
  double sum = 0;
  for (size_t i = 0; i < N; ++i) sum += FPrepared[i * k];
  // The mean is taken after the shift but before windowing, since the window would change it.
  // CalcStatistics uses it for the DC figures.
  lc_mean = N ? sum / N : 0;
  const double* block = ApplyWindow(FPrepared.data(), N);
  if (FIsComplex) {
    ippsFFTFwd_CToC_64fc(reinterpret_cast<const Ipp64fc*>(block), AOut, FStateC, nullptr);
  } else {
    ippsRealToCplx_64f(block, nullptr, ucX.data(), static_cast<int>(N));
    ippsFFTFwd_CToC_64fc(ucX.data(), AOut, FIntStateCplx, nullptr);
  }
}

void TWYNoiseStats::ProcessSpectrum(const Ref<IWYComplexBuffer>& ASpectrum, uint32_t N) {
  if (!FIntState2 || !FIntStateCplx || ucX.size() != N) return;
  // The mask's handler may free the component: no figures are made then.
  const TKeepAlive alive(this);
  Ipp64fc* X = ASpectrum->Modify();
  const bool five = FiveWindows(FWindowType);
  // A real sine of amplitude h has h/2 in its bin and in the mirror bin. Scaled by sqrt(2)/h each
  // is 0.707, and the norm of the two is 1, or 0 dB. If both bounds are equal, h is 0 and the
  // division is skipped.
  const double c1 = (!FIsComplex || five) ? std::sqrt(2.0) : 1.0;
  const double h = (FMaxDataVal - FMinDataVal) / 2;
  const double s1 = h != 0 ? c1 / h : c1;
  for (uint32_t i = 0; i < N; ++i) X[i] = {X[i].re * s1, X[i].im * s1};
  TWYNoiseStatResultsPtr result(TWYNoiseStatResults::Create(FNumHarmonics));
  CalcStatistics(X, N, *result);
  if (alive.Freed()) return;
  FRes = std::move(result);
  // The second factor applies to the outgoing spectrum only, after the figures are made. Together
  // with c1 it comes to 2 for real input and sqrt(2) for complex input, whatever the window.
  const double c2 = (!FIsComplex || !five) ? std::sqrt(2.0) : 1.0;
  for (uint32_t i = 0; i < N; ++i) X[i] = {X[i].re * c2, X[i].im * c2};
  FCompexData.assign(X, X + N);
  FDataSize = N;
  const TWYNoiseStatsNotifyEvent event = FOnStatsAvailable;
  if (!event) return;
  switch (FSynchronizeType) {
  case stNone:
    // Figures from before a switch that still wait go first: these queue behind them.
    if (FResultQueue.empty() && FTaken->load(std::memory_order_acquire) == 0) {
      // The handler may free the component, so no member is touched after this call.
      event(this, FRes.get());
      break;
    }
    FResultQueue.push_back(CopyOf(*FRes));
    MainThreadExecute(&FResultQueue, true, [this] { Deliver(false); });
    break;
  case stSingleBuffer:
    // Nothing is queued in this mode: Deliver copies FRes when it runs, so figures replaced before
    // then are skipped.
    MainThreadExecute(&FResultQueue, true, [this] { Deliver(true); }, true);
    break;
  case stQueue:
    FResultQueue.push_back(CopyOf(*FRes));
    MainThreadExecute(&FResultQueue, true, [this] { Deliver(false); });
    break;
  }
}

void TWYNoiseStats::Deliver(bool ANewest) {
  TWYNoiseStatResultsPtr result;
  TWYNoiseStatsNotifyEvent event;
  // A local reference to the counter keeps it alive when the handler frees the component, so the
  // count can still be lowered afterwards.
  const std::shared_ptr<std::atomic<int32_t>> taken = FTaken;
  bool fromQueue = false;
  FLock->ExecuteRead([&] {
    event = FOnStatsAvailable;
    if (ANewest) {
      if (FRes && FConvertionBufferFilled) result = CopyOf(*FRes);
    } else if (!FResultQueue.empty()) {
      result = std::move(FResultQueue.front());
      FResultQueue.pop_front();
      // The count rises in the same locked section as the pop. Otherwise ProcessSpectrum could
      // find the queue empty while older figures are still on their way, and fire ahead of them.
      taken->fetch_add(1, std::memory_order_acq_rel);
      fromQueue = true;
    }
  });
  // The destructor lowers the count on every way out, also when no event is assigned or the
  // handler throws.
  struct TUntake {
    const std::shared_ptr<std::atomic<int32_t>>& Count;
    bool Taken;
    ~TUntake() {
      if (Taken) Count->fetch_sub(1, std::memory_order_acq_rel);
    }
  } untake{taken, fromQueue};
  if (result && event) event(this, result.get());
}

void TWYNoiseStats::Mark(std::vector<Ipp64fc>& AArray, int64_t ABin, int64_t AWidth, uint32_t N) {
  // The range is clipped to 0 .. N - 1 and each bin's mirror is marked too. With N = 1024, bin 100
  // and width 3 mark 97 .. 103 and 921 .. 927; bin 0 is its own mirror.
  const int64_t last = std::min<int64_t>(ABin + AWidth, int64_t(N) - 1);
  for (int64_t i = std::max<int64_t>(0, ABin - AWidth); i <= last; ++i) {
    AArray[size_t(i)] = {1, 0};
    AArray[size_t((N - i) % N)] = {1, 0};
  }
}

// Widens the bins marked in ucX_mask by the window's footprint: multiplying the two masks in the
// time domain convolves them in frequency. AIn goes to the bins reached and AOut to the rest, so
// (1, 0) keeps the selection and (0, 1) keeps everything else.
void TWYNoiseStats::Spread(uint32_t N, double AIn, double AOut) {
  const int n = static_cast<int>(N);
  ippsFFTInv_CCSToR_64f(reinterpret_cast<const double*>(ucX_mask.data()), lcx_mask.data(), FIntState2, nullptr);
  ippsMulC_64f_I(1.0 / N, lcx_mask.data(), n);
  ippsMul_64f_I(lcw_mask.data(), lcx_mask.data(), n);
  ippsFFTFwd_RToCCS_64f(lcx_mask.data(), reinterpret_cast<double*>(ucX_mask.data()), FIntState2, nullptr);
  // The real transform fills only bins 0 .. N/2, and this adds the mirrored half that Level sums
  // over.
  ippsConjCcs_64fc_I(ucX_mask.data(), n);
  // One overlapping pair of bins yields 1/N, about 0.00098 for N = 1024, far above Eps.
  for (Ipp64fc& z : ucX_mask) z = {z.re >= Eps ? AIn : AOut, 0};
}

double TWYNoiseStats::Level(uint32_t N) const {
  double sum = 0;
  for (uint32_t i = 0; i < N; ++i) {
    const double m = Abs(ucX_mask[i]), x = Abs(ucX[i]);
    sum += m * m * x * x;
  }
  return std::sqrt(sum) / FWindowGain;
}

double TWYNoiseStats::FindFundBin(bool AFractional, uint32_t N) {
  const uint32_t H = N / 2;
  std::vector<double> m(H);
  for (uint32_t i = 0; i < H; ++i) m[i] = Abs(ucX[i]);
  // With a DC width of 3 the search starts at bin 4. The cap at H - 1 leaves at least one bin to
  // search however wide the DC range is set.
  const uint32_t o = std::min(FDCBinWidth + 1, H - 1);
  const auto largestFrom = [&](uint32_t AFrom) {
    return AFrom + static_cast<uint32_t>(std::max_element(m.begin() + AFrom, m.end()) - (m.begin() + AFrom));
  };
  double F = largestFrom(o);
  uint32_t s = 0;
  switch (FWindowType) {
  case xwtBartlett: s = 40; break;
  case xwtBlackman:
  case xwtHanning: s = 20; break;
  case xwtCosSum:
  case xwtFlatTop:
  case xwtWelch: s = 10; break;
  default: break;
  }
  const uint32_t fund = static_cast<uint32_t>(F);
  // The window's main lobe must not pass for a spur, so wide windows raise the excluded width.
  // Capping it at fund keeps fund - s from wrapping below 0: with a Hanning window and fund = 12,
  // s drops from 20 to 12 and bins 0 .. 24 are cleared.
  s = std::min(std::max(FHarmonicBinWidth, s), fund);
  for (uint32_t i = fund - s; i <= fund + s && i < H; ++i) m[i] = 0;
  FSecondBiggestBin = largestFrom(o);
  if (!AFractional) return F;

  uint32_t Np = 0;
  for (const Ipp64fc& w : ucW_mask) Np += (w.re != 0 || w.im != 0) ? 1 : 0;
  const int64_t half = (int64_t(Np) - 1) / 2;
  const int64_t c0 = int64_t(fund) - half;
  // The refinement needs a footprint that fits around the fundamental within the spectrum.
  // Otherwise the whole bin is returned, as it is when a transform cannot be allocated below.
  if (Np == 0 || Np > FSecondBiggestBin || c0 < 0 || c0 + 2 * half > int64_t(N) - 1) return F;
  const uint32_t Osr = 4 * FNumHarmonics;
  // The product is formed in 64 bits before the limit is tested, so L on the next line cannot
  // wrap.
  if (uint64_t(Np) * Osr > MaxRefinementPoints) return F;
  const uint32_t L = Np * Osr;
  std::vector<Ipp64fc> w1(L, Ipp64fc{0, 0});
  // Packs the footprint's bins together. Going back to Np points in time, padding with zeros to L
  // and transforming forward then gives the window's spectrum at Osr points per bin.
  for (uint32_t i = 0, j = 0; i < N; ++i)
    if (ucW_mask[i].re != 0 || ucW_mask[i].im != 0) w1[j++] = FFreqDomainWindow[i];
  std::vector<double> t(L, 0.0);
  if (Np == 1) t[0] = w1[0].re;
  else {
    IppsDFTSpec_R_64f* real = nullptr;
    if (ippsDFTInitAlloc_R_64f(&real, int(Np), IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate) != ippStsNoErr) return F;
    ippsDFTInv_CCSToR_64f(reinterpret_cast<const double*>(w1.data()), t.data(), real, nullptr);
    ippsDFTFree_R_64f(real);
    ippsMulC_64f_I(1.0 / Np, t.data(), int(Np));
  }
  std::vector<Ipp64fc> tc(L), w2(L);
  ippsRealToCplx_64f(t.data(), nullptr, tc.data(), int(L));
  IppsDFTSpec_C_64fc* cplx = nullptr;
  if (ippsDFTInitAlloc_C_64fc(&cplx, int(L), IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate) != ippStsNoErr) return F;
  ippsDFTFwd_CToC_64fc(tc.data(), w2.data(), cplx, nullptr);
  ippsDFTFree_C_64fc(cplx);
  ippsConjCcs_64fc_I(w2.data(), int(L));
  std::vector<Ipp64fc> w3(L);
  // Swaps the halves so that the window's peak lies in the middle. L is even because Osr is a
  // multiple of 4.
  for (uint32_t r = 0; r < L / 2; ++r) {
    w3[r] = w2[r + L / 2];
    w3[r + L / 2] = w2[r];
  }
  std::vector<Ipp64fc> x(Np, Ipp64fc{0, 0});
  for (int64_t q = 0; q <= 2 * half; ++q) x[size_t(q)] = ucX[size_t(c0 + q)];
  uint32_t loc = 1;
  double best = -1;
  // Each r places the window's spectrum at another fraction of a bin and sums the magnitudes of
  // its products with the measured bins; the best match wins, the first one on a tie.
  for (uint32_t r = 0; r < Osr; ++r) {
    double score = 0;
    for (uint32_t q = 0; q < Np; ++q) {
      const Ipp64fc p = w3[Osr * q + r];
      score += std::hypot(p.re * x[q].re - p.im * x[q].im, p.re * x[q].im + p.im * x[q].re);
    }
    if (score > best) {
      best = score;
      loc = r + 1;
    }
  }
  // With 5 harmonics Osr is 20: loc = 11 means no offset, loc = 1 adds 0.5 and loc = 20 subtracts
  // 0.45.
  return F + (double(Osr) / 2 + 1 - loc) / Osr;
}

void TWYNoiseStats::CalcStatistics(Ipp64fc* X, uint32_t N, TWYNoiseStatResults& R) {
  // A block this short, or an empty FBlock, leaves the figures in R at their initial zeros.
  if (N < 4 || FBlock.empty()) return;
  const uint32_t H = N / 2;
  // The figures work on a copy, so bins replaced by the bin mask do not reach the spectrum sent
  // on.
  ucX.assign(X, X + N);
  if (FWindowType != xwtNone && FFreqDomainWindow.size() == N) {
    for (uint32_t i = 0; i < N; ++i) ucW_mask[i] = {Abs(FFreqDomainWindow[i]) > FWindowThresh ? 1.0 : 0.0, 0};
    ippsFFTInv_CCSToR_64f(reinterpret_cast<const double*>(ucW_mask.data()), lcw_mask.data(), FIntState2, nullptr);
    ippsMulC_64f_I(1.0 / N, lcw_mask.data(), int(N));
  } else {
    ucW_mask.assign(N, Ipp64fc{0, 0});
    lcw_mask.assign(N, 0.0);
  }
  // The comparison depends on the order of the enumerators: only types after xwtRect get a
  // fractional fundamental.
  const double fbf = FindFundBin(FWindowType > xwtRect, N);
  R.FFundBinFractional = fbf;
  const double alpha = fbf - std::floor(fbf);
  const size_t next = std::min<size_t>(size_t(std::floor(fbf)) + 1, N - 1);
  const double phi = std::atan2(ucX[next].im, ucX[next].re) - Pi * alpha;
  // A block that does not hold whole cycles of the fundamental has part of it in its mean. For a
  // whole bin alpha is 0, the two sines cancel and the correction is 0; a fundamental at bin 0 is
  // kept out of the division.
  lc_corr = fbf > 0 ? (std::sin(2 * Pi * alpha + phi) - std::sin(phi)) * std::ldexp(1.0, int(FNumDataBits) - 2) / Pi / fbf
                    : 0;
  R.FDataMean = -lc_mean;
  R.FDCDataOffset = R.FDataMean + lc_corr;

  ucX_guard.assign(N, Ipp64fc{0, 0});
  Mark(ucX_guard, 0, FDCBinWidth, N);
  ucX_mask.assign(N, Ipp64fc{0, 0});
  const uint32_t nh = static_cast<uint32_t>(R.FHarmonicBins.size());
  for (uint32_t i = 0; i < nh; ++i) {
    // Index i stands for harmonic i + 2. Multiplying the fractional fundamental avoids multiplying
    // its rounding error: for 300.25 and N = 1024 the third harmonic is 900.75, folded to bin 123,
    // while 300 would give 124.
    const uint32_t bin = std::min<uint32_t>(static_cast<uint32_t>(std::nearbyint(Alias((i + 2) * fbf, N) * N)), N - 1);
    R.FHarmonicBins[i] = bin;
    // One bin of a real signal's mirrored pair holds half the power, and 3.01 dB makes up for the
    // other.
    R.FHarmonics[i] = Db(Abs(ucX[bin])) + 3.01;
    Mark(ucX_guard, bin, FHarmonicBinWidth, N);
  }
  R.FFundBin = std::min<uint32_t>(static_cast<uint32_t>(std::nearbyint(fbf)), N - 1);
  Mark(ucX_guard, R.FFundBin, FHarmonicBinWidth, N);
  R.FSfdrBin = FSecondBiggestBin;
  // This is the spur's own level against full scale, not its distance from the fundamental.
  R.FSfdr = Db(Abs(ucX[FSecondBiggestBin])) + 3.01;

  if (const TWYBinMaskOpportunityEvent event = FOnBinMaskOpportunity) {
    // The handler may set properties, and its answer switches the mask (a
    // write, of both locks): both run under the main lock, taken as a setter
    // takes it (input side, then output side), the output side this thread
    // holds (the worker's) given up first and taken back after. The switch
    // asked for the input side with the output side held, and waited for
    // ever for a setter on another thread that held the input side and
    // waited for the output side.
    // A handler that frees the component ends the statistics.
    const TKeepAlive alive(this);
    const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
    FLock->ExecuteWrite([&] {
      bool enabled = FBinMask->EnabledHeld();
      event(this, &R, enabled);
      if (!alive.Freed()) FBinMask->SetEnabled(enabled);
    });
    if (alive.Freed()) return;
  }
  if (FBinMask->EnabledHeld()) {
    // Bins outside 0 .. H - 1 are ignored and duplicates have no further effect.
    std::vector<bool> user(H, false);
    for (int32_t bin : FBinMask->ValuesHeld())
      if (bin >= 0 && uint32_t(bin) < H) user[size_t(bin)] = true;
    const auto guarded = [&](uint32_t i) { return ucX_guard[i].re != 0; };
    double sum = 0;
    uint32_t count = 0;
    for (uint32_t i = 1; i < H; ++i)
      if (!user[i] && !guarded(i)) {
        const double a = Abs(ucX[i]);
        sum += a * a;
        ++count;
      }
    // With no unmasked noise bin left the replacement is 0. Otherwise it is an RMS: levels 3 and 4
    // give sqrt(25/2) = 3.54.
    const double mu = count ? std::sqrt(sum / count) : 0.0;
    for (uint32_t i = 0; i < H; ++i)
      if (user[i] && !guarded(i)) {
        ucX[i] = {mu, 0};
        // The mirror bin is replaced as well, because Level sums all N bins.
        ucX[(N - i) % N] = {mu, 0};
      }
  }

  // Fundamental
  ucX_mask.assign(N, Ipp64fc{0, 0});
  Mark(ucX_mask, R.FFundBin, FHarmonicBinWidth, N);
  Spread(N, 1, 0);
  R.FFundamental = Db(Level(N));
  // SINAD: everything but DC and the fundamental
  ucX_mask.assign(N, Ipp64fc{0, 0});
  Mark(ucX_mask, 0, FDCBinWidth, N);
  Mark(ucX_mask, R.FFundBin, FHarmonicBinWidth, N);
  ucX_mask[0] = ucX_mask[R.FFundBin] = ucX_mask[(N - R.FFundBin) % N] = {1, 0};
  Spread(N, 0, 1);
  // The rest is measured against full scale, so a level of 0.001 gives 60 dB, and the ENOB is (60
  // - 1.76)/6.02 = 9.67.
  R.Fsinad = -Db(Level(N));
  R.Fenob = (R.Fsinad - 1.76) / 6.02;
  // THD: the harmonics
  ucX_mask.assign(N, Ipp64fc{0, 0});
  for (uint32_t i = 0; i < nh; ++i) Mark(ucX_mask, R.FHarmonicBins[i], FHarmonicBinWidth, N);
  Spread(N, 1, 0);
  R.Fthd = Db(Level(N));
  // SNR: everything but DC, the fundamental and the harmonics
  ucX_mask.assign(N, Ipp64fc{0, 0});
  Mark(ucX_mask, 0, FDCBinWidth, N);
  Mark(ucX_mask, R.FFundBin, FHarmonicBinWidth, N);
  for (uint32_t i = 0; i < nh; ++i) Mark(ucX_mask, R.FHarmonicBins[i], FHarmonicBinWidth, N);
  Spread(N, 0, 1);
  R.Fsnr = -Db(Level(N));
  R.FIntNoiseFloor = -R.Fsnr;
  // Spreads the noise power evenly over H bins: an SNR of 60 dB with H = 512 gives -60 - 27.09 =
  // -87.09 dB. -55555 marks a noise level of 0, for which 0 is reported.
  R.FAvgNoise = R.Fsnr != -55555 ? Db(std::sqrt(std::pow(10.0, -R.Fsnr / 10) / H)) : 0;
}

KV_REGISTER_PKG(WYNoiseStats::RegisterPkg)
void WYNoiseStats::RegisterPkg() { RegisterComponents({TWYNoiseStats::ClassInfo()}); }

} // namespace Korvane
