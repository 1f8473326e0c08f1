/*
 * Sets up the ipps dispatcher and gives plain C++ versions of a set of ipps signal routines. Those
 * in KVPrimitives check their arguments before they write, and many run their loop through Each.
 * Generators take their phase or seed by pointer and store it back, so successive blocks join
 * without a break. The cosine transforms need a spec made by the matching InitAlloc and released
 * by the matching Free.
 */
#include "WYDispatcher.h"

#include "KVIPPSLoader.h"
#include "KVPrimitives.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace Korvane {

namespace WYDispatcher {

KV_IPP_DISPATCHER_UNIT(WY_DISPATCHER_ENTRIES, KVIPPSLoader, &GetIPPSProcAddress)

IppStatus ippsSquare_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f asym, Ipp64f* pPhase) {
  constexpr double TwoPi = 2.0 * 3.14159265358979323846;
  // The share of a period spent at -magn. With asym 0 it is 0.5, so phase 0 and rFreq 0.25 give
  // -magn, -magn, magn, magn.
  const double t = asym / 2.0 + 0.5;
  // The position is counted in periods (0 to 1) inside the loop and in radians in pPhase.
  double x = *pPhase / TwoPi;
  for (int n = 0; n < len; ++n) {
    pDst[n] = x >= t ? magn : -magn;
    x = std::fmod(x + rFreq, 1.0);
  }
  *pPhase = x * TwoPi;
  return ippStsNoErr;
}

} // namespace WYDispatcher

} // namespace Korvane

// The state records of the built-in transforms.
namespace Korvane {

using TCplx = std::complex<double>;

// The cosine table covers one full period of 4N steps, so any angle of the transform is found by
// taking its index modulo 4N.
struct IppsDCTFwdSpec_64f {
  int N = 0;
  std::vector<double> Cos; // cos(πm / 2N), m = 0 .. 4N − 1
};
struct IppsDCTInvSpec_64f {
  int N = 0;
  std::vector<double> Cos;
};

namespace KVPrimitives {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Tests one pointer only, so callers check their others first. A length of 0 is an error, not an
// empty success.
template <class F> IppStatus Each(int len, const void* p, F f) {
  if (!p) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) f(i);
  return ippStsNoErr;
}

std::vector<double> CosTable(int N) {
  std::vector<double> t(4 * static_cast<size_t>(N));
  for (int m = 0; m < 4 * N; ++m) t[m] = std::cos(Pi * m / (2.0 * N));
  return t;
}

// The 32-bit running seed: a permuted congruential step, answering a number in (0, 1).
double NextOpenUniform(unsigned int& ASeed) {
  ASeed = ASeed * 747796405u + 2891336453u;
  uint32_t w = ((ASeed >> ((ASeed >> 28u) + 4u)) ^ ASeed) * 277803737u;
  w = (w >> 22u) ^ w;
  // The added half keeps the result off both ends: the smallest is 0.5 / 2^32, about 1.16e-10, so
  // the logarithm in ippsRandGauss_Direct_64f stays finite.
  return (double(w) + 0.5) / 4294967296.0;
}

} // namespace

IppStatus ippsCartToPolar_64fc(const Ipp64fc* pSrc, Ipp64f* pDstMagn, Ipp64f* pDstPhase, int len) {
  if (!pDstMagn || !pDstPhase) return ippStsNullPtrErr;
  return Each(len, pSrc, [&](int i) {
    // hypot does not overflow where the plain squares would, and atan2 gives the angle in all four
    // quadrants: 3 + 4j becomes 5 and about 0.927.
    pDstMagn[i] = std::hypot(pSrc[i].re, pSrc[i].im);
    pDstPhase[i] = std::atan2(pSrc[i].im, pSrc[i].re);
  });
}

IppStatus ippsRandGauss_Direct_64f(Ipp64f* pDst, int len, Ipp64f mean, Ipp64f stdDev, unsigned int* pSeed) {
  if (!pSeed) return ippStsNullPtrErr;
  return Each(len, pDst, [&](int i) {
    // The Box-Muller method, using its cosine half. Each sample takes two steps of the seed, so
    // two blocks of 100 give the same numbers as one of 200. The smallest u1 limits a sample to
    // about 6.76 stdDev from the mean.
    const double u1 = NextOpenUniform(*pSeed), u2 = NextOpenUniform(*pSeed);
    pDst[i] = mean + stdDev * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * Pi * u2);
  });
}

IppStatus ippsCplxToReal_64fc(const Ipp64fc* pSrc, Ipp64f* pDstRe, Ipp64f* pDstIm, int len) {
  if (!pDstRe || !pDstIm) return ippStsNullPtrErr;
  return Each(len, pSrc, [&](int i) {
    pDstRe[i] = pSrc[i].re;
    pDstIm[i] = pSrc[i].im;
  });
}

IppStatus ippsTone_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase, IppHintAlgorithm) {
  if (!pDst || !pPhase) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (magn <= 0) return ippStsToneMagnErr;
  // Written as a negated range so that NaN is refused too.
  if (!(rFreq >= 0 && rFreq < 0.5)) return ippStsToneFreqErr;
  const double phase = *pPhase;
  if (!(phase >= 0 && phase < 2 * Pi)) return ippStsTonePhaseErr;
  // Each angle is worked out from n, not summed step by step, so rounding errors do not build up
  // along the block.
  for (int n = 0; n < len; ++n) pDst[n] = magn * std::cos(2 * Pi * std::fmod(rFreq * n, 1.0) + phase);
  // The phase of the sample after the block: with rFreq 0.25 and len 5, 1.25 periods leave 0.25,
  // so the phase moves on by π/2.
  double next = std::fmod(phase + 2 * Pi * std::fmod(rFreq * len, 1.0), 2 * Pi);
  if (next >= 2 * Pi) next = 0;
  *pPhase = next;
  return ippStsNoErr;
}

IppStatus ippsTriangle_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f asym, Ipp64f* pPhase) {
  if (!pDst || !pPhase) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (magn <= 0) return ippStsToneMagnErr;
  if (!(rFreq >= 0 && rFreq < 0.5)) return ippStsToneFreqErr;
  if (!(asym >= -Pi && asym < Pi)) return ippStsTrnglAsymErr;
  const double phase = *pPhase;
  if (!(phase >= 0 && phase < 2 * Pi)) return ippStsTonePhaseErr;
  // The wave falls from magn to -magn over the first π + asym radians and rises back over the
  // rest. With asym 0, phase 0 and rFreq 0.25 the samples are magn, 0, -magn, 0. At asym = -π the
  // fall has length 0 and its branch, with the division, is not entered.
  const double fall = Pi + asym, rise = Pi - asym;
  for (int n = 0; n < len; ++n) {
    const double p = std::fmod(phase + 2 * Pi * std::fmod(rFreq * n, 1.0), 2 * Pi);
    pDst[n] = p < fall ? magn * (1.0 - 2.0 * p / fall) : magn * (-1.0 + 2.0 * (p - fall) / rise);
  }
  double next = std::fmod(phase + 2 * Pi * std::fmod(rFreq * len, 1.0), 2 * Pi);
  if (next >= 2 * Pi) next = 0;
  *pPhase = next;
  return ippStsNoErr;
}

IppStatus ippsThreshold_LTValGTVal_64f_I(Ipp64f* pSrcDst, int len, Ipp64f levelLT, Ipp64f valueLT, Ipp64f levelGT,
                                         Ipp64f valueGT) {
  if (levelLT > levelGT) return ippStsBadArgErr;
  return Each(len, pSrcDst, [&](int i) {
    // A replaced sample is not tested again: with levels -1 and 1 and valueLT 5, a sample of -2
    // becomes 5 and stays so. NaN fails both tests and is kept.
    if (pSrcDst[i] < levelLT) pSrcDst[i] = valueLT;
    else if (pSrcDst[i] > levelGT) pSrcDst[i] = valueGT;
  });
}

IppStatus ippsPolarToCart_64fc(const Ipp64f* pSrcMagn, const Ipp64f* pSrcPhase, Ipp64fc* pDst, int len) {
  if (!pSrcPhase || !pDst) return ippStsNullPtrErr;
  return Each(len, pSrcMagn, [&](int i) {
    pDst[i] = {pSrcMagn[i] * std::cos(pSrcPhase[i]), pSrcMagn[i] * std::sin(pSrcPhase[i])};
  });
}

IppStatus ippsConj_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  if (!pDst) return ippStsNullPtrErr;
  return Each(len, pSrc, [&](int i) { pDst[i] = {pSrc[i].re, -pSrc[i].im}; });
}

IppStatus ippsConjFlip_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  // Works from a copy, since reversing in place would overwrite samples still to be read.
  std::vector<Ipp64fc> c(pSrc, pSrc + len);
  for (int i = 0; i < len; ++i) pDst[i] = {c[len - 1 - i].re, -c[len - 1 - i].im};
  return ippStsNoErr;
}

IppStatus ippsWTHaarFwd_64f(const Ipp64f* pSrc, int len, Ipp64f* pDstLow, Ipp64f* pDstHigh) {
  if (!pSrc || !pDstLow || !pDstHigh) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  // Each pair becomes its mean and half its difference: 6, 2 gives low 4 and high 2, and the
  // inverse restores 4 + 2 and 4 - 2.
  for (int k = 0; k < len / 2; ++k) {
    pDstLow[k] = (pSrc[2 * k] + pSrc[2 * k + 1]) / 2;
    pDstHigh[k] = (pSrc[2 * k] - pSrc[2 * k + 1]) / 2;
  }
  // The unpaired last sample of an odd length goes to the low band as it is, so 5 samples give 3
  // low and 2 high values.
  if (len % 2) pDstLow[len / 2] = pSrc[len - 1];
  return ippStsNoErr;
}

IppStatus ippsWTHaarInv_64f(const Ipp64f* pSrcLow, const Ipp64f* pSrcHigh, Ipp64f* pDst, int len) {
  if (!pSrcLow || !pSrcHigh || !pDst) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int k = 0; k < len / 2; ++k) {
    pDst[2 * k] = pSrcLow[k] + pSrcHigh[k];
    pDst[2 * k + 1] = pSrcLow[k] - pSrcHigh[k];
  }
  if (len % 2) pDst[len - 1] = pSrcLow[len / 2];
  return ippStsNoErr;
}

IppStatus ippsFilterMedian_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, int maskSize) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (maskSize <= 0) return ippStsBadArgErr;
  // An even mask is made odd (4 becomes 3), so the window has a true middle.
  if (maskSize % 2 == 0) --maskSize;
  if (maskSize == 0) maskSize = 1;
  const int h = maskSize / 2;
  std::vector<double> in(pSrc, pSrc + len), w(maskSize);
  for (int i = 0; i < len; ++i) {
    // Beyond the ends the edge sample is repeated. For 9, 1, 5 and mask 3 the windows are 9 9 1, 9
    // 1 5 and 1 5 5, giving 9, 5, 5. The window is refilled each time because nth_element reorders
    // it.
    for (int j = -h; j <= h; ++j) w[j + h] = in[std::clamp(i + j, 0, len - 1)];
    std::nth_element(w.begin(), w.begin() + h, w.end());
    pDst[i] = w[h];
  }
  return ippStsNoErr;
}

IppStatus ippsCopy_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  if (!pDst) return ippStsNullPtrErr;
  return Each(len, pSrc, [&](int i) { pDst[i] = pSrc[i]; });
}

IppStatus ippsMove_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  // memmove lets source and target overlap, which the element loop of ippsCopy_64fc does not allow
  // for when the target starts inside the source.
  std::memmove(pDst, pSrc, sizeof(Ipp64fc) * static_cast<size_t>(len));
  return ippStsNoErr;
}

IppStatus ippsDCTFwdInitAlloc_64f(IppsDCTFwdSpec_64f** ppDCTSpec, int len, IppHintAlgorithm) {
  if (!ppDCTSpec) return ippStsNullPtrErr;
  // On an error the caller's pointer is left as it was. On success the caller owns the spec and
  // releases it with ippsDCTFwdFree_64f.
  if (len < 1) return ippStsSizeErr;
  *ppDCTSpec = new IppsDCTFwdSpec_64f{len, CosTable(len)};
  return ippStsNoErr;
}

IppStatus ippsDCTInvInitAlloc_64f(IppsDCTInvSpec_64f** ppDCTSpec, int len, IppHintAlgorithm) {
  if (!ppDCTSpec) return ippStsNullPtrErr;
  if (len < 1) return ippStsSizeErr;
  *ppDCTSpec = new IppsDCTInvSpec_64f{len, CosTable(len)};
  return ippStsNoErr;
}

IppStatus ippsDCTFwdFree_64f(IppsDCTFwdSpec_64f* pDCTSpec) {
  if (!pDCTSpec) return ippStsNullPtrErr;
  delete pDCTSpec;
  return ippStsNoErr;
}

IppStatus ippsDCTInvFree_64f(IppsDCTInvSpec_64f* pDCTSpec) {
  if (!pDCTSpec) return ippStsNullPtrErr;
  delete pDCTSpec;
  return ippStsNoErr;
}

// y[k] = c(k)·Σ x[n]·cos(π(2n + 1)k / 2N), c(0) = √(1/N), c(k) = √(2/N).
IppStatus ippsDCTFwd_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDCTFwdSpec_64f* pDCTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDCTSpec) return ippStsNullPtrErr;
  const int N = pDCTSpec->N;
  const std::vector<double>& c = pDCTSpec->Cos;
  // The copy lets pDst be the same array as pSrc, as each output needs all inputs.
  std::vector<double> x(pSrc, pSrc + N);
  for (int k = 0; k < N; ++k) {
    double s = 0;
    // For N = 4, n = 3, k = 3 the index is 21 mod 16 = 5, which is cos(5π/8). The product is taken
    // in 64 bits because it passes the int range at lengths such as 40000.
    for (int n = 0; n < N; ++n) s += x[n] * c[(static_cast<int64_t>(2 * n + 1) * k) % (4 * N)];
    pDst[k] = s * std::sqrt((k ? 2.0 : 1.0) / N);
  }
  return ippStsNoErr;
}

// x[n] = Σ c(k)·y[k]·cos(π(2n + 1)k / 2N).
IppStatus ippsDCTInv_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDCTInvSpec_64f* pDCTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDCTSpec) return ippStsNullPtrErr;
  const int N = pDCTSpec->N;
  const std::vector<double>& c = pDCTSpec->Cos;
  std::vector<double> y(N);
  // Weights the coefficients once, before the double loop; the separate array also allows pDst to
  // equal pSrc.
  for (int k = 0; k < N; ++k) y[k] = pSrc[k] * std::sqrt((k ? 2.0 : 1.0) / N);
  for (int n = 0; n < N; ++n) {
    double s = 0;
    for (int k = 0; k < N; ++k) s += y[k] * c[(static_cast<int64_t>(2 * n + 1) * k) % (4 * N)];
    pDst[n] = s;
  }
  return ippStsNoErr;
}

IppStatus ippsGoertz_64fc(const Ipp64fc* pSrc, int len, Ipp64fc* pVal, Ipp64f freq) {
  if (!pSrc || !pVal) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (!(freq >= 0 && freq < 1)) return ippStsRelFreqErr;
  TCplx s = 0;
  // Sums one DFT bin directly, without scaling; freq is in cycles per sample, so k / len gives bin
  // k. For 1, j, -1, -j and freq 0.25 each term is 1 and the result is 4.
  for (int n = 0; n < len; ++n)
    s += TCplx(pSrc[n].re, pSrc[n].im) * std::polar(1.0, -2 * Pi * std::fmod(freq * n, 1.0));
  *pVal = {s.real(), s.imag()};
  return ippStsNoErr;
}

IppStatus ippsVectorRamp_64f(Ipp64f* pDst, int len, Ipp32f offset, Ipp32f slope) {
  // Computed from the index in double, so no error adds up: offset 1 and slope 0.5 give 1, 1.5, 2.
  return Each(len, pDst, [&](int i) { pDst[i] = double(offset) + double(slope) * i; });
}

} // namespace KVPrimitives

} // namespace Korvane
