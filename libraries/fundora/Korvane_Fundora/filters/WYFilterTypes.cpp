#include "WYFilterTypes.h"

#include "KVPrimitives.h"
#include "WYBasicDispatcher.h"
#include "WYNormDispatcher.h"

#include "System.Published.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace Korvane {

KV_PUBLISHED_TYPE(TWYWindowType) {
  Published.Names({"wtRect", "wtBartlett", "wtBlackman", "wtHamming", "wtHanning", "wtKaiser"});
}
KV_PUBLISHED_TYPE(TWYIIRFilterType) { Published.Names({"iirBessel", "iirButterworth", "iirChebyshev"}); }
KV_PUBLISHED_TYPE(TWYExtendedWindowType) {
  Published.Names({"xwtNone", "xwtRect", "xwtBartlett", "xwtBlackman", "xwtHamming", "xwtHanning", "xwtKaiser",
                   "xwtCosSum", "xwtFlatTop", "xwtWelch"});
}
KV_PUBLISHED_TYPE(TWYDelayMode) { Published.Names({"dmMilliseconds", "dmSamples"}); }
KV_PUBLISHED_TYPE(TWYCombFeed) { Published.Names({"cfForward", "cfBack"}); }
KV_PUBLISHED_TYPE(TWYFilterType) { Published.Names({"ftFIR", "ftIIR", "ftBiquadIIR"}); }
KV_PUBLISHED_TYPE(TWYLevelDetectMode) { Published.Names({"dmAbove", "dmAboveEqual", "dmBelow", "dmBelowEqual"}); }
KV_PUBLISHED_TYPE(TWYFourierNormalization) { Published.Names({"fnNone", "fnNormalize", "fnNormalizeSqrt"}); }
KV_PUBLISHED_TYPE(TWYDisplayMarkerShape) {
  Published.Names({"msPoint", "msCircle", "msSquare", "msDiamond", "msPlus", "msCross", "msStar", "msTriangleUp",
                   "msTriangleDown", "msTriangleLeft", "msTriangleRight", "msHLine", "msVLine"});
}
KV_PUBLISHED_TYPE(TWYCoordinateMode) {
  Published.Names({"cmLeftTop", "cmLeftBottom", "cmLeftCenter", "cmRightTop", "cmRightBottom", "cmRightCenter",
                   "cmTopCenter", "cmBottomCenter", "cmCenter"});
}

KV_CLASS_IMPL(TWYOffset)
KV_PUBLISHED(TWYOffset) {
  Published.Unit("WYFilterTypes")
      .Property("CX", &TWYOffset::FCX, &TWYOffset::SetCX)
      .Default(0)
      .Property("CY", &TWYOffset::FCY, &TWYOffset::SetCY)
      .Default(0);
}

KV_CLASS_IMPL(TWYCoordinateOffset)
KV_PUBLISHED(TWYCoordinateOffset) {
  Published.Unit("WYFilterTypes")
      .Property("CoordinateMode", &TWYCoordinateOffset::FCoordinateMode, &TWYCoordinateOffset::SetCoordinateMode)
      .Default(cmLeftTop);
}

KV_CLASS_IMPL(TWYDelayValue)
KV_PUBLISHED(TWYDelayValue) {
  Published.Unit("WYFilterTypes")
      .Property("Value", &TWYDelayValue::FValue, &TWYDelayValue::SetValue)
      .Default(int64_t(100))
      .Property("Mode", &TWYDelayValue::FMode, &TWYDelayValue::SetMode)
      .Default(dmMilliseconds);
}

// ---------------------------------------------------------------------------
// Enumeration helpers

std::vector<String> WYEnumTypeToStrings(const TTypeInfo* AType, bool ARemoveLowerCase, bool AInsertSpaces) {
  std::vector<String> Result;
  for (String Text : GetEnumNames(AType)) {
    if (ARemoveLowerCase)
      while (Text.size() >= 2 && std::tolower(static_cast<unsigned char>(Text[0])) == Text[0]) Text.erase(0, 1);
    if (AInsertSpaces)
      for (size_t i = Text.size(); i-- > 1;)
        if (std::toupper(static_cast<unsigned char>(Text[i])) == Text[i]) Text.insert(i, 1, ' ');
    Result.push_back(Text);
  }
  return Result;
}

String WYEnumValueToString(const TTypeInfo* AType, int32_t AValue) { return GetEnumName(AType, AValue); }

int32_t WYEnumIndexFromIdent(const TTypeInfo* AType, const String& AIdent) {
  const std::vector<String> Names = GetEnumNames(AType);
  for (size_t i = 0; i < Names.size(); ++i)
    if (Names[i] == AIdent) return static_cast<int32_t>(i);
  return 0;
}

int32_t WYGetOrderFromSize(int32_t ASize) {
  if (ASize <= 0) return 0;
  int32_t Order = 0;
  do {
    ASize /= 2;
    ++Order;
  } while (ASize > 1);
  return Order;
}

// ---------------------------------------------------------------------------
// Window calculator

namespace {

// Cosine-sum coefficients a0 .. a(K-1) for K = 4 .. 11 terms.
const std::vector<double> CosSumCoefficients[] = {
    {0.3635819267707608, 0.4891774371450171, 0.1365995139786921, 0.01064112210553003},
    {0.3232153788877343, 0.471492143957626, 0.1755341299601972, 0.02849699010614994, 0.001261357088292677},
    {0.2935578950102797, 0.4519357723474506, 0.2014164714263962, 0.04792610922105837, 0.005026196426859393,
     0.0001375555679558877},
    {0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609, 0.01076186730534183,
     0.0007700127105808265, 1.368088305992921e-05},
    {0.2533176817029088, 0.4163269305810218, 0.2288396213719708, 0.08157508425925879, 0.01773592450349622,
     0.002096702749032688, 0.0001067741302205525, 1.280702090361482e-06},
    {0.2384331152777942, 0.400554534864382, 0.2358242530472107, 0.09527918858383112, 0.02537395516617152,
     0.004152432907505835, 0.000368560416329818, 1.38435559391703e-05, 1.161808358932861e-07},
    {0.2257345387130214, 0.3860122949150963, 0.2401294214106057, 0.1070542338664613, 0.03325916184016952,
     0.006873374952321475, 0.000875167323803516, 6.008598932721187e-05, 1.710716472110202e-06,
     1.027272130265191e-08},
    {0.2151527506679809, 0.3731348357785249, 0.242424335844666, 0.1166907592689211, 0.04077422105878731,
     0.01000904500852923, 0.001639806917362033, 0.0001651660820997142, 8.88466316854148e-06,
     1.938617116029048e-07, 8.48248559933047e-10}};

// The real window values of the written (not multiplied) windows.
void FlatTop(double* w, int N) {
  const double m = N - 1;
  for (int n = 0; n < N; ++n) {
    const double t = 2.0 * std::numbers::pi * n / m;
    w[n] = 1.0 - 1.93 * std::cos(t) + 1.29 * std::cos(2.0 * t) - 0.388 * std::cos(3.0 * t) +
           0.032 * std::cos(4.0 * t);
  }
}

// The bins of the periodic cosine-sum window of N points, divided by a0, into
// AFreq: 1 in bin 0 and (-1)^k a_k / 2a0 in bins k and N - k. A window
// shorter than 2K points samples its high terms below their period: term k
// lands on bin k mod N (and -k mod N), added to what is there, which is what
// the transform of those N samples holds. (Its window was all zeros, so a
// short transform or a short block came out silent.) False (all bins 0) for
// K outside 4..11.
bool CosSumBins(int K, int N, Ipp64fc* AFreq) {
  ippsZero_64fc(AFreq, N);
  if (K < 4 || K > 11) return false;
  const std::vector<double>& a = CosSumCoefficients[K - 4];
  AFreq[0].re = 1.0;
  for (int k = 1; k < K; ++k) {
    const double v = ((k % 2) ? -a[k] : a[k]) / 2.0 / a[0];
    AFreq[k % N].re += v;
    AFreq[(N - k % N) % N].re += v;
  }
  return true;
}

// The cosine-sum bins and, by the inverse FFT of order Order, its time window
// into w (all zeros with the bins for an unknown K).
void CosSum(int K, int Order, double* w, Ipp64fc* AFreq) {
  const int N = 1 << Order;
  if (!CosSumBins(K, N, AFreq)) {
    ippsZero_64f(w, N);
    return;
  }
  std::vector<double> Ccs(N + 2, 0.0);
  for (int k = 0; k <= N / 2; ++k) Ccs[2 * k] = AFreq[k].re;
  IppsFFTSpec_R_64f* Spec = nullptr;
  ippsFFTInitAlloc_R_64f(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
  ippsFFTInv_CCSToR_64f(Ccs.data(), w, Spec, nullptr);
  ippsFFTFree_R_64f(Spec);
}

// Forward FFT of the factors, scaled by 1/N, into the N bins.
void FrequencyForm(bool AIsComplex, void* AFactors, int Order, Ipp64fc* AFreq) {
  const int N = 1 << Order;
  if (AIsComplex) {
    IppsFFTSpec_C_64fc* Spec = nullptr;
    ippsFFTInitAlloc_C_64fc(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
    ippsFFTFwd_CToC_64fc(static_cast<Ipp64fc*>(AFactors), AFreq, Spec, nullptr);
    ippsFFTFree_C_64fc(Spec);
  } else {
    std::vector<double> Ccs(N + 2, 0.0);
    IppsFFTSpec_R_64f* Spec = nullptr;
    ippsFFTInitAlloc_R_64f(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
    ippsFFTFwd_RToCCS_64f(static_cast<double*>(AFactors), Ccs.data(), Spec, nullptr);
    ippsFFTFree_R_64f(Spec);
    for (int k = 0; k <= N / 2; ++k) AFreq[k] = {Ccs[2 * k], Ccs[2 * k + 1]};
    for (int k = N / 2 + 1; k < N; ++k) AFreq[k] = {AFreq[N - k].re, -AFreq[N - k].im};
  }
  ippsMulC_64fc_I({1.0 / N, 0.0}, AFreq, N);
}

} // namespace

namespace {

// The cosine-sum bins and its time window for any length N:
// w[n] = 1 + sum (-1)^k (a_k / a0) cos(k t), t = 2 pi n / N, one cosine a
// point and its multiples by the recurrence cos(k t) = 2 cos t cos((k-1) t)
// - cos((k-2) t).
void CosSumLength(int K, int N, double* w, Ipp64fc* AFreq) {
  if (!CosSumBins(K, N, AFreq)) {
    ippsZero_64f(w, N);
    return;
  }
  const std::vector<double>& a = CosSumCoefficients[K - 4];
  for (int n = 0; n < N; ++n) {
    const double c1 = std::cos(2.0 * std::numbers::pi * n / N);
    double Prev = 1.0, Cur = c1, Sum = 1.0;
    for (int k = 1; k < K; ++k) {
      Sum += ((k % 2) ? -a[k] : a[k]) / a[0] * Cur;
      const double Next = 2.0 * c1 * Cur - Prev;
      Prev = Cur;
      Cur = Next;
    }
    w[n] = Sum;
  }
}

// The frequency form (as FrequencyForm) of N factors, through the transform
// of any length.
void FrequencyFormLength(bool AIsComplex, void* AFactors, int N, Ipp64fc* AFreq) {
  std::vector<Ipp64fc> Real;
  if (!AIsComplex) {
    const double* Factors = static_cast<const double*>(AFactors);
    Real.resize(N);
    for (int n = 0; n < N; ++n) Real[n] = {Factors[n], 0.0};
  }
  IppsDFTSpec_C_64fc* Spec = nullptr;
  KVPrimitives::ippsDFTInitAlloc_C_64fc(&Spec, N, IPP_FFT_DIV_FWD_BY_N, ippAlgHintAccurate);
  KVPrimitives::ippsDFTFwd_CToC_64fc(AIsComplex ? static_cast<const Ipp64fc*>(AFactors) : Real.data(), AFreq, Spec,
                                     nullptr);
  KVPrimitives::ippsDFTFree_C_64fc(Spec);
}

// The window of N points; AOrder is log2(N) when N is a power of two, else -1.
void CalculateWindow(bool AIsComplex, TWYExtendedWindowType AWinType, int32_t ANumTerms, double Alpha,
                     void* ATimeDomainWindowFactors, int N, int32_t AOrder, double& AWindowGain,
                     Ipp64fc* AFreqDomainWindow) {
  double* Real = static_cast<double*>(ATimeDomainWindowFactors);
  Ipp64fc* Cplx = static_cast<Ipp64fc*>(ATimeDomainWindowFactors);
  if (AIsComplex)
    ippsSet_64fc({1.0, 1.0}, Cplx, N);
  else
    ippsSet_64f(1.0, Real, N);

  // A real window placed in both parts of the complex factors, or written as the real factors.
  auto Place = [&](const std::vector<double>& w) {
    if (AIsComplex)
      for (int n = 0; n < N; ++n) Cplx[n] = {w[n], w[n]};
    else
      ippsCopy_64f(w.data(), Real, N);
  };

  const bool Short = N < 3;
  switch (AWinType) {
  case xwtRect:
    ippsZero_64fc(AFreqDomainWindow, N);
    AFreqDomainWindow[0].re = 1.0;
    AWindowGain = 1.0;
    return;
  case xwtBartlett:
    AIsComplex ? ippsWinBartlett_64fc_I(Cplx, N) : ippsWinBartlett_64f_I(Real, N);
    break;
  case xwtHamming:
    AIsComplex ? ippsWinHamming_64fc_I(Cplx, N) : ippsWinHamming_64f_I(Real, N);
    break;
  case xwtHanning:
    AIsComplex ? ippsWinHann_64fc_I(Cplx, N) : ippsWinHann_64f_I(Real, N);
    break;
  case xwtBlackman:
    AIsComplex ? ippsWinBlackman_64fc_I(Cplx, N, -Alpha) : ippsWinBlackman_64f_I(Real, N, -Alpha);
    break;
  case xwtKaiser:
    if (Short) break;
    AIsComplex ? ippsWinKaiser_64fc_I(Cplx, N, static_cast<float>(Alpha))
               : ippsWinKaiser_64f_I(Real, N, static_cast<float>(Alpha));
    break;
  case xwtFlatTop:
    if (!Short) {
      std::vector<double> w(N);
      FlatTop(w.data(), N);
      Place(w);
    }
    break;
  case xwtWelch:
    if (!Short) {
      const double h = (N - 1) / 2.0;
      for (int n = 0; n < N; ++n) {
        const double r = (n - h) / h, w = 1.0 - r * r;
        if (AIsComplex)
          Cplx[n] = {Cplx[n].re * w, Cplx[n].im * w};
        else
          Real[n] *= w;
      }
    }
    break;
  case xwtCosSum: {
    std::vector<double> w(N);
    if (N == 1) { // one point is flat, as every window's (0 for an unknown K)
      w[0] = CosSumBins(ANumTerms, N, AFreqDomainWindow) ? 1.0 : 0.0;
      AFreqDomainWindow[0] = {w[0], 0.0};
    } else if (AOrder >= 0) CosSum(ANumTerms, AOrder, w.data(), AFreqDomainWindow);
    else CosSumLength(ANumTerms, N, w.data(), AFreqDomainWindow);
    Place(w);
    ippsNorm_L2_64fc64f(AFreqDomainWindow, N, &AWindowGain);
    return;
  }
  default:
    break;
  }
  if (AOrder >= 0) FrequencyForm(AIsComplex, ATimeDomainWindowFactors, AOrder, AFreqDomainWindow);
  else FrequencyFormLength(AIsComplex, ATimeDomainWindowFactors, N, AFreqDomainWindow);
  ippsNorm_L2_64fc64f(AFreqDomainWindow, N, &AWindowGain);
}

} // namespace

void WYWindowCalculator::CalculateWindowForMult(bool AIsComplex, TWYExtendedWindowType AWinType, int32_t ANumTerms,
                                                double Alpha, void* ATimeDomainWindowFactors, int32_t AOrder,
                                                double& AWindowGain, Ipp64fc* AFreqDomainWindow) {
  CalculateWindow(AIsComplex, AWinType, ANumTerms, Alpha, ATimeDomainWindowFactors, 1 << AOrder, AOrder, AWindowGain,
                  AFreqDomainWindow);
}

void WYWindowCalculator::CalculateWindowForLength(bool AIsComplex, TWYExtendedWindowType AWinType, int32_t ANumTerms,
                                                  double Alpha, void* ATimeDomainWindowFactors, int32_t ALength,
                                                  double& AWindowGain, Ipp64fc* AFreqDomainWindow) {
  if (ALength <= 0) return;
  int32_t Order = 0;
  while ((1 << Order) < ALength) ++Order;
  if ((1 << Order) != ALength) Order = -1;
  CalculateWindow(AIsComplex, AWinType, ANumTerms, Alpha, ATimeDomainWindowFactors, ALength, Order, AWindowGain,
                  AFreqDomainWindow);
}

void WYWindowCalculator::CalculateOldWindow(bool AIsComplex, TWYWindowType AWinType, double Alpha,
                                            void* ATimeDomainWindowFactors, int32_t AOrder, double& AWindowGain,
                                            Ipp64fc* AFreqDomainWindow) {
  if (AWinType > wtKaiser) return;
  CalculateWindowForMult(AIsComplex, static_cast<TWYExtendedWindowType>(AWinType + 1), 0, Alpha,
                         ATimeDomainWindowFactors, AOrder, AWindowGain, AFreqDomainWindow);
}

} // namespace Korvane
