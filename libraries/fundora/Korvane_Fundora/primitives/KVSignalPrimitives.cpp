// Our portable signal primitives: arithmetic, logic, conversions,
// statistics, norms, windows, correlation and convolution, thresholds,
// filters and random numbers. Each routine answers ippStsNullPtrErr for a
// missing pointer and, where the library does, ippStsSizeErr for a length
// below 1; reductions then also write 0 to their result, since callers
// ignore the status. Loops are plain so that the compiler vectorises them.
#include "KVPrimitives.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace Korvane {

// The states of the stateful primitives, as our implementation keeps them.
struct IppsFIRState_64f {
  std::vector<double> Taps;     // h[0..tapsLen-1]
  std::vector<double> Work;     // the last tapsLen-1 inputs, oldest first, then room for a block
};
struct IppsIIRState_64f {
  bool BiQuad = false;
  int Order = 0;                // direct form: the order; biquads: the number of sections
  std::vector<double> B, A;     // normalised by a0 (per section for biquads)
  std::vector<double> Z;        // transposed direct form II state
};

namespace KVPrimitives {

bool KVHasWideVectors() {
  static const bool Wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return Wide;
}

namespace {

using Int128 = __int128;  // wide enough for every exact integer product sum

constexpr Ipp32s Min32 = std::numeric_limits<Ipp32s>::min();
constexpr Ipp32s Max32 = std::numeric_limits<Ipp32s>::max();

template <typename T>
constexpr T Sat(Int128 v) {
  if (v < static_cast<Int128>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v > static_cast<Int128>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Exact n / d rounded to nearest, ties to even (d != 0).
Int128 DivRoundEven(Int128 n, Int128 d) {
  Int128 q = n / d;
  const Int128 r = n % d;
  const Int128 TwoR = r < 0 ? -2 * r : 2 * r;
  const Int128 AbsD = d < 0 ? -d : d;
  if (TwoR > AbsD || (TwoR == AbsD && (q & 1) != 0)) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

// The library's integer scaling: v * 2^-sf, rounded to nearest (ties to
// even). sf > 0 scales down, sf < 0 scales up; a product beyond 2^126 (a
// long dot product scaled up) answers ±2^100, which saturates every result
// type, instead of overflowing the 128 bits.
Int128 Scale(Int128 v, int sf) {
  if (sf == 0) return v;
  if (sf > 0) return sf >= 100 ? 0 : DivRoundEven(v, static_cast<Int128>(1) << sf);
  if (v == 0) return 0;
  const Int128 Huge = static_cast<Int128>(1) << 100;
  if (sf < -64 || (v < 0 ? -v : v) >= (static_cast<Int128>(1) << (126 + sf))) return v < 0 ? -Huge : Huge;
  return v * (static_cast<Int128>(1) << -sf);
}

template <typename T>
T ScaleSat(Int128 v, int sf) { return Sat<T>(Scale(v, sf)); }

bool Bad(int len) { return len <= 0; }

// Element-wise helpers: status of the common argument checks first.
template <typename F>
IppStatus Each(int len, bool Pointers, F f) {
  if (len <= 0) return ippStsSizeErr;
  if (!Pointers) return ippStsNullPtrErr;
  for (int i = 0; i < len; ++i) f(i);
  return ippStsNoErr;
}

Ipp64fc CMul(Ipp64fc a, Ipp64fc b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// a / b by Smith's scaling: the divisor's smaller part is taken relative to
// its larger one, so no part is squared and quotients of very large or very
// small values stay in range. A (0, 0) divisor gives NaN parts.
Ipp64fc CDiv(Ipp64fc a, Ipp64fc b) {
  if (b.re == 0.0 && b.im == 0.0) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re, d = b.re + b.im * r;
    return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  const double r = b.re / b.im, d = b.im + b.re * r;
  return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}
Ipp64fc CConjMul(Ipp64fc a, Ipp64fc b) { return {a.re * b.re + a.im * b.im, a.re * b.im - a.im * b.re}; }  // conj(a)*b

// Sum of f(i) over i < len with eight accumulators (vectorisable).
template <typename F>
double Sum8(int len, F f) {
  double Acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int i = 0;
  for (; i + 8 <= len; i += 8)
    for (int j = 0; j < 8; ++j) Acc[j] += f(i + j);
  double s = ((Acc[0] + Acc[1]) + (Acc[2] + Acc[3])) + ((Acc[4] + Acc[5]) + (Acc[6] + Acc[7]));
  for (; i < len; ++i) s += f(i);
  return s;
}

// Element-wise double loops, compiled twice: with 256-bit vectors for the
// processors that have them (chosen once, at load) and with the baseline.
// The vector loop is unrolled four times: a loop of one vector step runs at
// half speed on some processors (AMD Zen 3) when it happens to straddle a
// 32-byte boundary of the code, so its speed depended on where the linker
// placed it; four steps a turn run at full speed wherever they lie.
const bool HasWideVectors = KVHasWideVectors();

template <typename Op>
[[gnu::always_inline]] inline void BinaryBody(const double* a, const double* b, double* d, int n, Op op) {
#ifdef __clang__
// Under UBSan's checks clang cannot vectorize the loop at all, and would warn that the hint went unused.
#if !__has_feature(undefined_behavior_sanitizer)
#pragma clang loop vectorize(assume_safety) interleave_count(4)
#endif
#else
#pragma GCC ivdep
#pragma GCC unroll 4
#endif
  for (int i = 0; i < n; ++i) d[i] = op(a[i], b[i]);
}
template <typename Op>
[[gnu::target("avx2")]] void BinaryWide(const double* a, const double* b, double* d, int n, Op op) { BinaryBody(a, b, d, n, op); }
template <typename Op>
void BinaryNarrow(const double* a, const double* b, double* d, int n, Op op) { BinaryBody(a, b, d, n, op); }

// d[i] = op(a[i], b[i]); d may be a or b.
template <typename Op>
IppStatus Binary(const double* a, const double* b, double* d, int n, Op op) {
  if (n <= 0) return ippStsSizeErr;
  if (!a || !b || !d) return ippStsNullPtrErr;
  if (HasWideVectors) BinaryWide(a, b, d, n, op);
  else BinaryNarrow(a, b, d, n, op);
  return ippStsNoErr;
}

struct TAdd { double operator()(double x, double y) const { return x + y; } };
struct TMul { double operator()(double x, double y) const { return x * y; } };

template <typename T>
IppStatus Reduce(const void* pSrc, int len, T* pResult) {
  if (!pSrc || !pResult) return ippStsNullPtrErr;
  if (len <= 0) {
    *pResult = T{};
    return ippStsSizeErr;
  }
  return ippStsNoErr;
}

} // namespace

// ---------------------------------------------------------------------------
// Copy, move, set, zero

// dst[i] = src[i]; the ranges must not overlap.
IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  std::memcpy(pDst, pSrc, static_cast<size_t>(len));
  return ippStsNoErr;
}
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  std::memcpy(pDst, pSrc, sizeof(Ipp32f) * static_cast<size_t>(len));
  return ippStsNoErr;
}
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  std::memcpy(pDst, pSrc, sizeof(Ipp64f) * static_cast<size_t>(len));
  return ippStsNoErr;
}
// dst[i] = src[i]; the ranges may overlap.
IppStatus ippsMove_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  std::memmove(pDst, pSrc, static_cast<size_t>(len));
  return ippStsNoErr;
}
IppStatus ippsMove_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  std::memmove(pDst, pSrc, sizeof(Ipp64f) * static_cast<size_t>(len));
  return ippStsNoErr;
}

// dst[i] = val.
IppStatus ippsSet_8u(Ipp8u val, Ipp8u* pDst, int len) { return Each(len, pDst, [&](int i) { pDst[i] = val; }); }
IppStatus ippsSet_32s(Ipp32s val, Ipp32s* pDst, int len) { return Each(len, pDst, [&](int i) { pDst[i] = val; }); }
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) { return Each(len, pDst, [&](int i) { pDst[i] = val; }); }
// A level generator's every block and every zeroing: the wide loops (the
// operation reads neither input, so the loop only stores).
IppStatus ippsSet_64f(Ipp64f val, Ipp64f* pDst, int len) {
  return Binary(pDst, pDst, pDst, len, [val](double, double) { return val; });
}
IppStatus ippsSet_64fc(Ipp64fc val, Ipp64fc* pDst, int len) { return Each(len, pDst, [&](int i) { pDst[i] = val; }); }
// dst[i] = 0.
IppStatus ippsZero_8u(Ipp8u* pDst, int len) { return ippsSet_8u(0, pDst, len); }
IppStatus ippsZero_16s(Ipp16s* pDst, int len) { return Each(len, pDst, [&](int i) { pDst[i] = 0; }); }
IppStatus ippsZero_32s(Ipp32s* pDst, int len) { return ippsSet_32s(0, pDst, len); }
IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return ippsSet_32f(0, pDst, len); }
IppStatus ippsZero_64f(Ipp64f* pDst, int len) { return ippsSet_64f(0, pDst, len); }
IppStatus ippsZero_64fc(Ipp64fc* pDst, int len) { return ippsSet_64fc({0, 0}, pDst, len); }

// ---------------------------------------------------------------------------
// Floating-point arithmetic (IEEE double or single results)

// dst = src1 + src2.
IppStatus ippsAdd_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len) { return Binary(pSrc1, pSrc2, pDst, len, TAdd()); }
// srcDst += src.
IppStatus ippsAdd_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) { return ippsAdd_64f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsAdd_64fc(const Ipp64fc* pSrc1, const Ipp64fc* pSrc2, Ipp64fc* pDst, int len) {
  return Each(len, pSrc1 && pSrc2 && pDst, [&](int i) { pDst[i] = {pSrc1[i].re + pSrc2[i].re, pSrc1[i].im + pSrc2[i].im}; });
}
IppStatus ippsAdd_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) { return ippsAdd_64fc(pSrc, pSrcDst, pSrcDst, len); }
// srcDst = srcDst - src.
IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] -= pSrc[i]; });
}
IppStatus ippsSub_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  return Binary(pSrcDst, pSrc, pSrcDst, len, [](double x, double y) { return x - y; });
}
IppStatus ippsSub_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i].re -= pSrc[i].re; pSrcDst[i].im -= pSrc[i].im; });
}
// dst = src1 * src2.
IppStatus ippsMul_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len) { return Binary(pSrc1, pSrc2, pDst, len, TMul()); }
IppStatus ippsMul_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) { return ippsMul_64f(pSrc, pSrcDst, pSrcDst, len); }
IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len) {
  return Each(len, pSrc1 && pSrc2 && pDst, [&](int i) { pDst[i] = pSrc1[i] * pSrc2[i]; });
}
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) { return ippsMul_32f(pSrc, pSrcDst, pSrcDst, len); }
// Complex product.
IppStatus ippsMul_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = CMul(pSrcDst[i], pSrc[i]); });
}
// srcDst = srcDst / src; any zero divisor answers the warning ippStsDivByZero
// (the quotient is IEEE: +-inf, or NaN for 0/0).
IppStatus ippsDiv_64f_I(const Ipp64f* pSrc, Ipp64f* pSrcDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pSrcDst) return ippStsNullPtrErr;
  bool Zero = false;
  for (int i = 0; i < len; ++i) {
    Zero |= pSrc[i] == 0.0;
    pSrcDst[i] /= pSrc[i];
  }
  return Zero ? ippStsDivByZero : ippStsNoErr;
}
// Complex srcDst / src; a zero divisor gives NaN parts and ippStsDivByZero.
IppStatus ippsDiv_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pSrcDst) return ippStsNullPtrErr;
  bool Zero = false;
  for (int i = 0; i < len; ++i) {
    Zero |= pSrc[i].re == 0.0 && pSrc[i].im == 0.0;
    pSrcDst[i] = CDiv(pSrcDst[i], pSrc[i]);
  }
  return Zero ? ippStsDivByZero : ippStsNoErr;
}

// Operations with a constant: dst = src op val (SubCRev: val - src). The
// generators' offsets and the filters that apply a constant run them on every
// block: the wide loops too.
IppStatus ippsAddC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  return Binary(pSrc, pSrc, pDst, len, [val](double x, double) { return x + val; });
}
IppStatus ippsAddC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) { return ippsAddC_64f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  return Binary(pSrc, pSrc, pDst, len, [val](double x, double) { return x - val; });
}
IppStatus ippsSubC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) { return ippsSubC_64f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubCRev_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  return Binary(pSrc, pSrc, pDst, len, [val](double x, double) { return val - x; });
}
IppStatus ippsSubCRev_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) { return ippsSubCRev_64f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubCRev_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  return Each(len, pSrcDst, [&](int i) { pSrcDst[i] = val - pSrcDst[i]; });
}
// Every filter that scales a stream runs this: the wide loops where the processor has them.
IppStatus ippsMulC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  return Binary(pSrc, pSrc, pDst, len, [val](double x, double) { return x * val; });
}
IppStatus ippsMulC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) { return ippsMulC_64f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  return Each(len, pSrcDst, [&](int i) { pSrcDst[i] *= val; });
}
// dst = src / val; a zero val is the error ippStsDivByZeroErr and nothing is written.
IppStatus ippsDivC_64f(const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (val == 0.0) return ippStsDivByZeroErr;
  return Binary(pSrc, pSrc, pDst, len, [val](double x, double) { return x / val; });
}
IppStatus ippsDivC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) { return ippsDivC_64f(pSrcDst, val, pSrcDst, len); }
IppStatus ippsAddC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = {pSrc[i].re + val.re, pSrc[i].im + val.im}; });
}
IppStatus ippsAddC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) { return ippsAddC_64fc(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = {pSrc[i].re - val.re, pSrc[i].im - val.im}; });
}
IppStatus ippsSubC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) { return ippsSubC_64fc(pSrcDst, val, pSrcDst, len); }
IppStatus ippsSubCRev_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = {val.re - pSrc[i].re, val.im - pSrc[i].im}; });
}
IppStatus ippsMulC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = CMul(pSrc[i], val); });
}
IppStatus ippsMulC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) { return ippsMulC_64fc(pSrcDst, val, pSrcDst, len); }
// Complex dst = src / val; val (0, 0) is ippStsDivByZeroErr and nothing is written.
IppStatus ippsDivC_64fc(const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (val.re == 0.0 && val.im == 0.0) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pDst[i] = CDiv(pSrc[i], val);
  return ippStsNoErr;
}
IppStatus ippsDivC_64fc_I(Ipp64fc val, Ipp64fc* pSrcDst, int len) { return ippsDivC_64fc(pSrcDst, val, pSrcDst, len); }

// ---------------------------------------------------------------------------
// Integer arithmetic with scale factor (_Sfs): the exact result times
// 2^-scaleFactor, rounded to nearest (ties to even), saturated to the type.

IppStatus ippsAdd_8u_ISfs(const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp8u>(Int128(pSrcDst[i]) + pSrc[i], sf); });
}
// srcDst - src, negative results saturate to 0.
IppStatus ippsSub_8u_ISfs(const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp8u>(Int128(pSrcDst[i]) - pSrc[i], sf); });
}
IppStatus ippsMul_8u_ISfs(const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp8u>(Int128(pSrcDst[i]) * pSrc[i], sf); });
}
IppStatus ippsAdd_32s_ISfs(const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp32s>(Int128(pSrcDst[i]) + pSrc[i], sf); });
}
// srcDst - src.
IppStatus ippsSub_32s_ISfs(const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp32s>(Int128(pSrcDst[i]) - pSrc[i], sf); });
}
IppStatus ippsMul_32s_ISfs(const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int sf) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] = ScaleSat<Ipp32s>(Int128(pSrcDst[i]) * pSrc[i], sf); });
}
// srcDst / src rounded to nearest (ties to even) after scaling; a zero
// divisor gives MAX for a positive dividend, MIN for a negative one, 0 for 0,
// and the warning ippStsDivByZero.
IppStatus ippsDiv_32s_ISfs(const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int sf) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pSrcDst) return ippStsNullPtrErr;
  bool Zero = false;
  for (int i = 0; i < len; ++i) {
    const Int128 n = pSrcDst[i];
    const Int128 d = pSrc[i];
    if (d == 0) {
      Zero = true;
      pSrcDst[i] = n > 0 ? Max32 : n < 0 ? Min32 : 0;
    } else if (sf >= 0) {
      pSrcDst[i] = Sat<Ipp32s>(DivRoundEven(n, sf >= 64 ? Int128(1) << 64 : d * (Int128(1) << sf)));
    } else {
      pSrcDst[i] = Sat<Ipp32s>(DivRoundEven(Scale(n, sf), d));
    }
  }
  return Zero ? ippStsDivByZero : ippStsNoErr;
}
IppStatus ippsAddC_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int sf) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = ScaleSat<Ipp32s>(Int128(pSrc[i]) + val, sf); });
}
IppStatus ippsAddC_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int sf) { return ippsAddC_32s_Sfs(pSrcDst, val, pSrcDst, len, sf); }
IppStatus ippsSubC_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int sf) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = ScaleSat<Ipp32s>(Int128(pSrc[i]) - val, sf); });
}
IppStatus ippsSubC_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int sf) { return ippsSubC_32s_Sfs(pSrcDst, val, pSrcDst, len, sf); }
// val - src.
IppStatus ippsSubCRev_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int sf) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = ScaleSat<Ipp32s>(Int128(val) - pSrc[i], sf); });
}
IppStatus ippsSubCRev_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int sf) {
  return ippsSubCRev_32s_Sfs(pSrcDst, val, pSrcDst, len, sf);
}
IppStatus ippsMulC_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int sf) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = ScaleSat<Ipp32s>(Int128(pSrc[i]) * val, sf); });
}
IppStatus ippsMulC_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int sf) { return ippsMulC_32s_Sfs(pSrcDst, val, pSrcDst, len, sf); }
// Sum of products, exact, then scaled and saturated to 32 bits.
IppStatus ippsDotProd_32s_Sfs(const Ipp32s* pSrc1, const Ipp32s* pSrc2, int len, Ipp32s* pDp, int sf) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pDp)) return s;
  Int128 Sum = 0;
  for (int i = 0; i < len; ++i) Sum += static_cast<int64_t>(pSrc1[i]) * pSrc2[i];
  *pDp = ScaleSat<Ipp32s>(Sum, sf);
  return ippStsNoErr;
}

// ---------------------------------------------------------------------------
// Logic and shifts (bit-wise, no scaling)

IppStatus ippsAndC_32u(const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] & val; });
}
IppStatus ippsAndC_32u_I(Ipp32u val, Ipp32u* pSrcDst, int len) { return ippsAndC_32u(pSrcDst, val, pSrcDst, len); }
IppStatus ippsOrC_32u(const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] | val; });
}
IppStatus ippsOrC_32u_I(Ipp32u val, Ipp32u* pSrcDst, int len) { return ippsOrC_32u(pSrcDst, val, pSrcDst, len); }
IppStatus ippsXorC_32u(const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] ^ val; });
}
IppStatus ippsXorC_32u_I(Ipp32u val, Ipp32u* pSrcDst, int len) { return ippsXorC_32u(pSrcDst, val, pSrcDst, len); }
IppStatus ippsAnd_32u_I(const Ipp32u* pSrc, Ipp32u* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] &= pSrc[i]; });
}
IppStatus ippsOr_32u_I(const Ipp32u* pSrc, Ipp32u* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] |= pSrc[i]; });
}
IppStatus ippsXor_32u_I(const Ipp32u* pSrc, Ipp32u* pSrcDst, int len) {
  return Each(len, pSrc && pSrcDst, [&](int i) { pSrcDst[i] ^= pSrc[i]; });
}
// Shift left by val bits (zeros in; 32 or more gives 0); a negative val is ippStsBadArgErr.
IppStatus ippsLShiftC_32s(const Ipp32s* pSrc, int val, Ipp32s* pDst, int len) {
  if (val < 0) return ippStsBadArgErr;
  return Each(len, pSrc && pDst, [&](int i) {
    pDst[i] = val >= 32 ? 0 : static_cast<Ipp32s>(static_cast<Ipp32u>(pSrc[i]) << val);
  });
}
IppStatus ippsLShiftC_32s_I(int val, Ipp32s* pSrcDst, int len) { return ippsLShiftC_32s(pSrcDst, val, pSrcDst, len); }
// Arithmetic shift right by val bits (the sign bit is copied in; 32 or more gives 0 or -1).
IppStatus ippsRShiftC_32s(const Ipp32s* pSrc, int val, Ipp32s* pDst, int len) {
  if (val < 0) return ippStsBadArgErr;
  const int s = std::min(val, 31);
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] >> s; });
}
IppStatus ippsRShiftC_32s_I(int val, Ipp32s* pSrcDst, int len) { return ippsRShiftC_32s(pSrcDst, val, pSrcDst, len); }

// Byte order reversed per element (24u: bytes 0 and 2 of each 3-byte element).
IppStatus ippsSwapBytes_16u(const Ipp16u* pSrc, Ipp16u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = static_cast<Ipp16u>((pSrc[i] >> 8) | (pSrc[i] << 8)); });
}
IppStatus ippsSwapBytes_24u(const Ipp8u* pSrc, Ipp8u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) {
    const Ipp8u b0 = pSrc[3 * i], b1 = pSrc[3 * i + 1], b2 = pSrc[3 * i + 2];
    pDst[3 * i] = b2;
    pDst[3 * i + 1] = b1;
    pDst[3 * i + 2] = b0;
  });
}
IppStatus ippsSwapBytes_32u(const Ipp32u* pSrc, Ipp32u* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = __builtin_bswap32(pSrc[i]); });
}
IppStatus ippsSwapBytes_32u_I(Ipp32u* pSrcDst, int len) { return ippsSwapBytes_32u(pSrcDst, pSrcDst, len); }

// ---------------------------------------------------------------------------
// Element functions

// |x|, x², √x (NaN below 0), eˣ, ln x (-inf at 0, NaN below 0).
IppStatus ippsAbs_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::fabs(pSrc[i]); }); }
IppStatus ippsAbs_64f_I(Ipp64f* pSrcDst, int len) { return ippsAbs_64f(pSrcDst, pSrcDst, len); }
IppStatus ippsSqr_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] * pSrc[i]; }); }
IppStatus ippsSqr_64f_I(Ipp64f* pSrcDst, int len) { return ippsSqr_64f(pSrcDst, pSrcDst, len); }
IppStatus ippsSqrt_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::sqrt(pSrc[i]); }); }
IppStatus ippsSqrt_64f_I(Ipp64f* pSrcDst, int len) { return ippsSqrt_64f(pSrcDst, pSrcDst, len); }
IppStatus ippsExp_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::exp(pSrc[i]); }); }
IppStatus ippsExp_64f_I(Ipp64f* pSrcDst, int len) { return ippsExp_64f(pSrcDst, pSrcDst, len); }
IppStatus ippsLn_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::log(pSrc[i]); }); }
IppStatus ippsLn_64f_I(Ipp64f* pSrcDst, int len) { return ippsLn_64f(pSrcDst, pSrcDst, len); }
// Complex square z·z and principal square root.
IppStatus ippsSqr_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = CMul(pSrc[i], pSrc[i]); }); }
IppStatus ippsSqr_64fc_I(Ipp64fc* pSrcDst, int len) { return ippsSqr_64fc(pSrcDst, pSrcDst, len); }
IppStatus ippsSqrt_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) {
    const std::complex<double> r = std::sqrt(std::complex<double>(pSrc[i].re, pSrc[i].im));
    pDst[i] = {r.real(), r.imag()};
  });
}
IppStatus ippsSqrt_64fc_I(Ipp64fc* pSrcDst, int len) { return ippsSqrt_64fc(pSrcDst, pSrcDst, len); }
// re² + im².
IppStatus ippsPowerSpectr_64fc(const Ipp64fc* pSrc, Ipp64f* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i].re * pSrc[i].re + pSrc[i].im * pSrc[i].im; });
}
// √(re² + im²), without squaring the parts (no overflow or underflow on the way).
IppStatus ippsMagnitude_64fc(const Ipp64fc* pSrc, Ipp64f* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::hypot(pSrc[i].re, pSrc[i].im); });
}
// atan2(im, re) in radians, -π..π.
IppStatus ippsPhase_64fc(const Ipp64fc* pSrc, Ipp64f* pDst, int len) {
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = std::atan2(pSrc[i].im, pSrc[i].re); });
}
IppStatus ippsReal_64fc(const Ipp64fc* pSrc, Ipp64f* pDstRe, int len) { return Each(len, pSrc && pDstRe, [&](int i) { pDstRe[i] = pSrc[i].re; }); }
IppStatus ippsImag_64fc(const Ipp64fc* pSrc, Ipp64f* pDstIm, int len) { return Each(len, pSrc && pDstIm, [&](int i) { pDstIm[i] = pSrc[i].im; }); }
// (re, im) pairs; a missing part (nullptr) is 0; both missing is ippStsNullPtrErr.
IppStatus ippsRealToCplx_64f(const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64fc* pDst, int len) {
  return Each(len, pDst && (pSrcRe || pSrcIm), [&](int i) { pDst[i] = {pSrcRe ? pSrcRe[i] : 0.0, pSrcIm ? pSrcIm[i] : 0.0}; });
}
IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len) {
  return Each(len, pDst && (pSrcRe || pSrcIm), [&](int i) { pDst[i] = {pSrcRe ? pSrcRe[i] : 0.0f, pSrcIm ? pSrcIm[i] : 0.0f}; });
}
// Magnitude √(re² + im²) (parts not squared, as above) and phase atan2(im, re).
IppStatus ippsCartToPolar_64f(const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64f* pDstMagn, Ipp64f* pDstPhase, int len) {
  return Each(len, pSrcRe && pSrcIm && pDstMagn && pDstPhase, [&](int i) {
    const double re = pSrcRe[i], im = pSrcIm[i];
    pDstMagn[i] = std::hypot(re, im);
    pDstPhase[i] = std::atan2(im, re);
  });
}
IppStatus ippsCartToPolar_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int len) {
  return Each(len, pSrcRe && pSrcIm && pDstMagn && pDstPhase, [&](int i) {
    const double re = pSrcRe[i], im = pSrcIm[i];
    pDstMagn[i] = static_cast<float>(std::hypot(re, im));
    pDstPhase[i] = static_cast<float>(std::atan2(im, re));
  });
}
// re = magn·cos(phase), im = magn·sin(phase).
IppStatus ippsPolarToCart_64f(const Ipp64f* pSrcMagn, const Ipp64f* pSrcPhase, Ipp64f* pDstRe, Ipp64f* pDstIm, int len) {
  return Each(len, pSrcMagn && pSrcPhase && pDstRe && pDstIm, [&](int i) {
    const double m = pSrcMagn[i], p = pSrcPhase[i];
    pDstRe[i] = m * std::cos(p);
    pDstIm[i] = m * std::sin(p);
  });
}
IppStatus ippsPolarToCart_32f(const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe, Ipp32f* pDstIm, int len) {
  return Each(len, pSrcMagn && pSrcPhase && pDstRe && pDstIm, [&](int i) {
    const double m = pSrcMagn[i], p = pSrcPhase[i];
    pDstRe[i] = static_cast<float>(m * std::cos(p));
    pDstIm[i] = static_cast<float>(m * std::sin(p));
  });
}

// ---------------------------------------------------------------------------
// Conversions

namespace {
// x rounded by the mode: toward zero, to nearest with ties to even, or to
// nearest with ties away from zero (financial).
double RoundBy(double x, IppRoundMode Mode) {
  switch (Mode) {
    case ippRndZero: return std::trunc(x);
    case ippRndFinancial: return std::round(x);
    default: return std::nearbyint(x);
  }
}
Ipp32s Sat32(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0) return Min32;
  if (x >= 2147483647.0) return Max32;
  return static_cast<Ipp32s>(x);
}
} // namespace

// Exact widening.
IppStatus ippsConvert_32f64f(const Ipp32f* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i]; }); }
IppStatus ippsConvert_32s64f(const Ipp32s* pSrc, Ipp64f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i]; }); }
// Nearest single (ties to even).
IppStatus ippsConvert_32s32f(const Ipp32s* pSrc, Ipp32f* pDst, int len) { return Each(len, pSrc && pDst, [&](int i) { pDst[i] = static_cast<float>(pSrc[i]); }); }
// src · 2^-scaleFactor, exact.
IppStatus ippsConvert_16s64f_Sfs(const Ipp16s* pSrc, Ipp64f* pDst, int len, int sf) {
  const double f = std::ldexp(1.0, -sf);
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = pSrc[i] * f; });
}
// Nearest single (ties to even); finite values beyond the single range
// saturate to ±FLT_MAX, infinities and NaN stay.
IppStatus ippsConvert_64f32f(const Ipp64f* pSrc, Ipp32f* pDst, int len) {
  constexpr double Max = std::numeric_limits<float>::max();
  return Each(len, pSrc && pDst, [&](int i) {
    const double x = pSrc[i];
    pDst[i] = static_cast<float>(std::isinf(x) ? x : std::clamp(x, -Max, Max));
  });
}
// src · 2^-scaleFactor rounded by rndMode, saturated to 32 bits; NaN gives 0.
IppStatus ippsConvert_64f32s_Sfs(const Ipp64f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int sf) {
  const double f = std::ldexp(1.0, -sf);
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = Sat32(RoundBy(pSrc[i] * f, rndMode)); });
}
IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int sf) {
  const double f = std::ldexp(1.0, -sf);
  return Each(len, pSrc && pDst, [&](int i) { pDst[i] = Sat32(RoundBy(pSrc[i] * f, rndMode)); });
}

// ---------------------------------------------------------------------------
// Statistics and norms

// Σ src.
IppStatus ippsSum_64f(const Ipp64f* pSrc, int len, Ipp64f* pSum) {
  if (IppStatus s = Reduce(pSrc, len, pSum)) return s;
  *pSum = Sum8(len, [&](int i) { return pSrc[i]; });
  return ippStsNoErr;
}
// Σ src / len.
IppStatus ippsMean_64f(const Ipp64f* pSrc, int len, Ipp64f* pMean) {
  if (IppStatus s = Reduce(pSrc, len, pMean)) return s;
  *pMean = Sum8(len, [&](int i) { return pSrc[i]; }) / len;
  return ippStsNoErr;
}
// Σ src / len, accumulated in double whatever the hint.
IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm) {
  if (IppStatus s = Reduce(pSrc, len, pMean)) return s;
  *pMean = static_cast<float>(Sum8(len, [&](int i) { return static_cast<double>(pSrc[i]); }) / len);
  return ippStsNoErr;
}
// √(Σ (x − mean)² / (len − 1)); a single sample gives 0.
IppStatus ippsStdDev_64f(const Ipp64f* pSrc, int len, Ipp64f* pStdDev) {
  if (IppStatus s = Reduce(pSrc, len, pStdDev)) return s;
  if (len == 1) {
    *pStdDev = 0.0;
    return ippStsNoErr;
  }
  const double Mean = Sum8(len, [&](int i) { return pSrc[i]; }) / len;
  const double Sq = Sum8(len, [&](int i) { const double d = pSrc[i] - Mean; return d * d; });
  *pStdDev = std::sqrt(Sq / (len - 1));
  return ippStsNoErr;
}
// Σ src1 · src2.
IppStatus ippsDotProd_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pDp) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pDp)) return s;
  *pDp = Sum8(len, [&](int i) { return pSrc1[i] * pSrc2[i]; });
  return ippStsNoErr;
}
// Σ src1 · src2, without conjugation.
IppStatus ippsDotProd_64fc(const Ipp64fc* pSrc1, const Ipp64fc* pSrc2, int len, Ipp64fc* pDp) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pDp)) return s;
  const double re = Sum8(len, [&](int i) { return pSrc1[i].re * pSrc2[i].re - pSrc1[i].im * pSrc2[i].im; });
  const double im = Sum8(len, [&](int i) { return pSrc1[i].re * pSrc2[i].im + pSrc1[i].im * pSrc2[i].re; });
  *pDp = {re, im};
  return ippStsNoErr;
}
// Smallest / largest value (NaNs are passed over unless all are NaN).
IppStatus ippsMin_64f(const Ipp64f* pSrc, int len, Ipp64f* pMin) {
  if (IppStatus s = Reduce(pSrc, len, pMin)) return s;
  double m = pSrc[0];
  for (int i = 1; i < len; ++i) m = pSrc[i] < m || m != m ? pSrc[i] : m;
  *pMin = m;
  return ippStsNoErr;
}
IppStatus ippsMax_64f(const Ipp64f* pSrc, int len, Ipp64f* pMax) {
  if (IppStatus s = Reduce(pSrc, len, pMax)) return s;
  double m = pSrc[0];
  for (int i = 1; i < len; ++i) m = pSrc[i] > m || m != m ? pSrc[i] : m;
  *pMax = m;
  return ippStsNoErr;
}
IppStatus ippsMinMax_64f(const Ipp64f* pSrc, int len, Ipp64f* pMin, Ipp64f* pMax) {
  if (!pMax) return ippStsNullPtrErr;
  if (IppStatus s = ippsMin_64f(pSrc, len, pMin)) {
    if (pSrc) *pMax = 0.0;
    return s;
  }
  return ippsMax_64f(pSrc, len, pMax);
}
// Smallest / largest value and the index of its first occurrence.
IppStatus ippsMinIndx_64f(const Ipp64f* pSrc, int len, Ipp64f* pMin, int* pIndx) {
  if (!pIndx) return ippStsNullPtrErr;
  *pIndx = 0;
  if (IppStatus s = Reduce(pSrc, len, pMin)) return s;
  int k = 0;
  for (int i = 1; i < len; ++i)
    if (pSrc[i] < pSrc[k] || (pSrc[k] != pSrc[k] && pSrc[i] == pSrc[i])) k = i;
  *pMin = pSrc[k];
  *pIndx = k;
  return ippStsNoErr;
}
IppStatus ippsMaxIndx_64f(const Ipp64f* pSrc, int len, Ipp64f* pMax, int* pIndx) {
  if (!pIndx) return ippStsNullPtrErr;
  *pIndx = 0;
  if (IppStatus s = Reduce(pSrc, len, pMax)) return s;
  int k = 0;
  for (int i = 1; i < len; ++i)
    if (pSrc[i] > pSrc[k] || (pSrc[k] != pSrc[k] && pSrc[i] == pSrc[i])) k = i;
  *pMax = pSrc[k];
  *pIndx = k;
  return ippStsNoErr;
}
// Σ |src1 − src2|, √Σ (src1 − src2)², max |src1 − src2|.
IppStatus ippsNormDiff_L1_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pNorm)) return s;
  *pNorm = Sum8(len, [&](int i) { return std::fabs(pSrc1[i] - pSrc2[i]); });
  return ippStsNoErr;
}
IppStatus ippsNormDiff_L2_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pNorm)) return s;
  *pNorm = std::sqrt(Sum8(len, [&](int i) { const double d = pSrc1[i] - pSrc2[i]; return d * d; }));
  return ippStsNoErr;
}
IppStatus ippsNormDiff_Inf_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm) {
  if (IppStatus s = Reduce(pSrc1 && pSrc2 ? pSrc1 : nullptr, len, pNorm)) return s;
  double m = 0.0;
  for (int i = 0; i < len; ++i) {
    const double d = std::fabs(pSrc1[i] - pSrc2[i]);
    m = d > m || d != d ? d : m;
  }
  *pNorm = m;
  return ippStsNoErr;
}
// √Σ (re² + im²).
IppStatus ippsNorm_L2_64fc64f(const Ipp64fc* pSrc, int len, Ipp64f* pNorm) {
  if (IppStatus s = Reduce(pSrc, len, pNorm)) return s;
  *pNorm = std::sqrt(Sum8(len, [&](int i) { return pSrc[i].re * pSrc[i].re + pSrc[i].im * pSrc[i].im; }));
  return ippStsNoErr;
}
// (src − vsub) / vdiv, each a true quotient (a reciprocal of a tiny or huge
// vdiv would be infinite or lose bits); vdiv 0 is ippStsDivByZeroErr and
// nothing is written.
IppStatus ippsNormalize_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f vsub, Ipp64f vdiv) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (vdiv == 0.0) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pDst[i] = (pSrc[i] - vsub) / vdiv;
  return ippStsNoErr;
}
IppStatus ippsNormalize_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f vsub, Ipp32f vdiv) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (vdiv == 0.0f) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pDst[i] = (pSrc[i] - vsub) / vdiv;
  return ippStsNoErr;
}
IppStatus ippsNormalize_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len, Ipp64fc vsub, Ipp64f vdiv) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (vdiv == 0.0) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pDst[i] = {(pSrc[i].re - vsub.re) / vdiv, (pSrc[i].im - vsub.im) / vdiv};
  return ippStsNoErr;
}

// ---------------------------------------------------------------------------
// Thresholds: ippCmpLess replaces values below level by level, ippCmpGreater
// values above it; other comparisons are ippStsNotSupportedModeErr. NaN
// values are kept. Complex forms compare magnitudes and replace a value by
// one of magnitude level and the same phase (a zero value by (level, 0), an
// infinite one by the phase of its infinite parts); a value with a NaN part
// is kept; a negative complex level is ippStsBadArgErr.

IppStatus ippsThreshold_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f level, IppCmpOp relOp) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (relOp == ippCmpLess) {
    for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] < level ? level : pSrc[i];
  } else if (relOp == ippCmpGreater) {
    for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] > level ? level : pSrc[i];
  } else {
    return ippStsNotSupportedModeErr;
  }
  return ippStsNoErr;
}
IppStatus ippsThreshold_64f_I(Ipp64f* pSrcDst, int len, Ipp64f level, IppCmpOp relOp) {
  return ippsThreshold_64f(pSrcDst, pSrcDst, len, level, relOp);
}
IppStatus ippsThreshold_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level, IppCmpOp relOp) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrcDst) return ippStsNullPtrErr;
  if (relOp == ippCmpLess) {
    for (int i = 0; i < len; ++i) pSrcDst[i] = pSrcDst[i] < level ? level : pSrcDst[i];
  } else if (relOp == ippCmpGreater) {
    for (int i = 0; i < len; ++i) pSrcDst[i] = pSrcDst[i] > level ? level : pSrcDst[i];
  } else {
    return ippStsNotSupportedModeErr;
  }
  return ippStsNoErr;
}
IppStatus ippsThreshold_LT_32s_I(Ipp32s* pSrcDst, int len, Ipp32s level) {
  return Each(len, pSrcDst, [&](int i) { pSrcDst[i] = pSrcDst[i] < level ? level : pSrcDst[i]; });
}
IppStatus ippsThreshold_GT_32s_I(Ipp32s* pSrcDst, int len, Ipp32s level) {
  return Each(len, pSrcDst, [&](int i) { pSrcDst[i] = pSrcDst[i] > level ? level : pSrcDst[i]; });
}
IppStatus ippsThreshold_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len, Ipp64f level, IppCmpOp relOp) {
  if (Bad(len)) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (level < 0.0) return ippStsBadArgErr;
  if (relOp != ippCmpLess && relOp != ippCmpGreater) return ippStsNotSupportedModeErr;
  for (int i = 0; i < len; ++i) {
    const Ipp64fc z = pSrc[i];
    const double m = std::hypot(z.re, z.im);
    if (std::isnan(z.re) || std::isnan(z.im) || !(relOp == ippCmpLess ? m < level : m > level)) {
      pDst[i] = z;
    } else if (m == 0.0) {
      pDst[i] = {level, 0.0};
    } else if (std::isinf(m)) {
      // The direction of the infinite parts (a finite part is 0 beside them).
      const double ur = std::isinf(z.re) ? std::copysign(1.0, z.re) : std::copysign(0.0, z.re);
      const double ui = std::isinf(z.im) ? std::copysign(1.0, z.im) : std::copysign(0.0, z.im);
      const double k = level / std::hypot(ur, ui);
      pDst[i] = {ur * k, ui * k};
    } else if (const double k = level / m; std::isnormal(k)) {
      pDst[i] = {z.re * k, z.im * k};
    } else {
      // level / m overflows (m tiny, or subnormal and rounded) or is
      // subnormal (m huge): the value scaled by a power of two to a magnitude
      // near 1, exactly, gives the factor.
      const int e = std::ilogb(m);
      const double sr = std::ldexp(z.re, -e), si = std::ldexp(z.im, -e);
      const double ks = level / std::hypot(sr, si);
      pDst[i] = {sr * ks, si * ks};
    }
  }
  return ippStsNoErr;
}
IppStatus ippsThreshold_64fc_I(Ipp64fc* pSrcDst, int len, Ipp64f level, IppCmpOp relOp) {
  return ippsThreshold_64fc(pSrcDst, pSrcDst, len, level, relOp);
}

// ---------------------------------------------------------------------------
// Correlation and convolution

// Full linear convolution: dst[k] = Σ src1[j] · src2[k − j], k < src1Len + src2Len − 1.
IppStatus ippsConv_64f(const Ipp64f* pSrc1, int src1Len, const Ipp64f* pSrc2, int src2Len, Ipp64f* pDst) {
  if (src1Len <= 0 || src2Len <= 0) return ippStsSizeErr;
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  // The longer operand streams past the shorter one: one vectorised
  // multiply-add per kernel tap.
  const Ipp64f* x = pSrc1;
  const Ipp64f* h = pSrc2;
  int n = src1Len, m = src2Len;
  if (m > n) {
    std::swap(x, h);
    std::swap(n, m);
  }
  const int64_t Out = int64_t(n) + m - 1;
  for (int64_t k = 0; k < Out; ++k) pDst[k] = 0.0;
  for (int j = 0; j < m; ++j) {
    const double hj = h[j];
    double* __restrict d = pDst + j;
    const double* __restrict s = x;
    for (int i = 0; i < n; ++i) d[i] += hj * s[i];
  }
  return ippStsNoErr;
}

namespace {
// Real autocorrelation r[k] = Σ_{i < len − k} src[i] · src[i + k] for
// k < min(dstLen, srcLen), 0 for larger lags; each lag divided by Norm(k).
template <typename FNorm>
IppStatus AutoCorrReal(const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen, FNorm Norm) {
  if (srcLen <= 0 || dstLen <= 0) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  const int Lags = std::min(dstLen, srcLen);
  for (int k = 0; k < Lags; ++k) pDst[k] = Sum8(srcLen - k, [&](int i) { return pSrc[i] * pSrc[i + k]; }) / Norm(k);
  for (int k = Lags; k < dstLen; ++k) pDst[k] = 0.0;
  return ippStsNoErr;
}
// Complex autocorrelation r[k] = Σ conj(src[i]) · src[i + k], same rules.
template <typename FNorm>
IppStatus AutoCorrComplex(const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen, FNorm Norm) {
  if (srcLen <= 0 || dstLen <= 0) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  const int Lags = std::min(dstLen, srcLen);
  for (int k = 0; k < Lags; ++k) {
    const int n = srcLen - k;
    const double re = Sum8(n, [&](int i) { return CConjMul(pSrc[i], pSrc[i + k]).re; });
    const double im = Sum8(n, [&](int i) { return CConjMul(pSrc[i], pSrc[i + k]).im; });
    const double f = Norm(k);
    pDst[k] = {re / f, im / f};
  }
  for (int k = Lags; k < dstLen; ++k) pDst[k] = {0.0, 0.0};
  return ippStsNoErr;
}
} // namespace

// Unnormalised; NormA divides every lag by srcLen; NormB lag k by srcLen − k.
IppStatus ippsAutoCorr_64f(const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen) {
  return AutoCorrReal(pSrc, srcLen, pDst, dstLen, [](int) { return 1.0; });
}
IppStatus ippsAutoCorr_NormA_64f(const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen) {
  return AutoCorrReal(pSrc, srcLen, pDst, dstLen, [&](int) { return double(srcLen); });
}
IppStatus ippsAutoCorr_NormB_64f(const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen) {
  return AutoCorrReal(pSrc, srcLen, pDst, dstLen, [&](int k) { return double(srcLen - k); });
}
IppStatus ippsAutoCorr_64fc(const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen) {
  return AutoCorrComplex(pSrc, srcLen, pDst, dstLen, [](int) { return 1.0; });
}
IppStatus ippsAutoCorr_NormA_64fc(const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen) {
  return AutoCorrComplex(pSrc, srcLen, pDst, dstLen, [&](int) { return double(srcLen); });
}
IppStatus ippsAutoCorr_NormB_64fc(const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen) {
  return AutoCorrComplex(pSrc, srcLen, pDst, dstLen, [&](int k) { return double(srcLen - k); });
}

namespace {
// The index range i of src1 for which src2[lag + i] lies inside src2, in 64
// bits: a lag near the ends of int would overflow and give a range outside
// both sources.
void OverlapRange(int64_t lag, int src1Len, int src2Len, int& First, int& Last) {
  First = static_cast<int>(std::clamp<int64_t>(-lag, 0, src1Len));
  Last = static_cast<int>(std::clamp<int64_t>(src2Len - lag, 0, src1Len));  // exclusive
}
} // namespace

// dst[n] = Σ_{i < src1Len} src1[i] · src2[n + lowLag + i], src2 being 0 outside 0..src2Len − 1.
IppStatus ippsCrossCorr_64f(const Ipp64f* pSrc1, int src1Len, const Ipp64f* pSrc2, int src2Len, Ipp64f* pDst, int dstLen, int lowLag) {
  if (src1Len <= 0 || src2Len <= 0 || dstLen <= 0) return ippStsSizeErr;
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  for (int n = 0; n < dstLen; ++n) {
    const int64_t Lag = int64_t(n) + lowLag;
    int First, Last;
    OverlapRange(Lag, src1Len, src2Len, First, Last);
    pDst[n] = First < Last ? Sum8(Last - First, [&](int i) { return pSrc1[First + i] * pSrc2[Lag + First + i]; }) : 0.0;
  }
  return ippStsNoErr;
}
// dst[n] = Σ conj(src1[i]) · src2[n + lowLag + i], src2 being 0 outside its range.
IppStatus ippsCrossCorr_64fc(const Ipp64fc* pSrc1, int src1Len, const Ipp64fc* pSrc2, int src2Len, Ipp64fc* pDst, int dstLen, int lowLag) {
  if (src1Len <= 0 || src2Len <= 0 || dstLen <= 0) return ippStsSizeErr;
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  for (int n = 0; n < dstLen; ++n) {
    const int64_t Lag = int64_t(n) + lowLag;
    int First, Last;
    OverlapRange(Lag, src1Len, src2Len, First, Last);
    if (First >= Last) {
      pDst[n] = {0.0, 0.0};
      continue;
    }
    const int Count = Last - First;
    const double re = Sum8(Count, [&](int i) { return CConjMul(pSrc1[First + i], pSrc2[Lag + First + i]).re; });
    const double im = Sum8(Count, [&](int i) { return CConjMul(pSrc1[First + i], pSrc2[Lag + First + i]).im; });
    pDst[n] = {re, im};
  }
  return ippStsNoErr;
}

// ---------------------------------------------------------------------------
// Windows, symmetric over len points (len below 3 is ippStsSizeErr and
// changes nothing). With t = 2πn/(len − 1):
// Bartlett 1 − |2n/(len − 1) − 1|; Hann 0.5 − 0.5 cos t; Hamming
// 0.54 − 0.46 cos t; Blackman (alpha + 1)/2 − 0.5 cos t − (alpha/2) cos 2t.
// Complex forms multiply both parts by the same factor.

namespace {
template <typename FWindow>
IppStatus ApplyWindow(const Ipp64f* pSrc, Ipp64f* pDst, int len, FWindow w) {
  if (len < 3) return ippStsSizeErr;
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  for (int n = 0; n < len; ++n) pDst[n] = pSrc[n] * w(n, len - 1);
  return ippStsNoErr;
}
template <typename FWindow>
IppStatus ApplyWindowC(Ipp64fc* p, int len, FWindow w) {
  if (len < 3) return ippStsSizeErr;
  if (!p) return ippStsNullPtrErr;
  for (int n = 0; n < len; ++n) {
    const double f = w(n, len - 1);
    p[n].re *= f;
    p[n].im *= f;
  }
  return ippStsNoErr;
}
constexpr double TwoPi = 6.283185307179586476925286766559;
auto Bartlett = [](int n, int m) { return 1.0 - std::fabs(2.0 * n / m - 1.0); };
auto Hann = [](int n, int m) { return 0.5 - 0.5 * std::cos(TwoPi * n / m); };
auto Hamming = [](int n, int m) { return 0.54 - 0.46 * std::cos(TwoPi * n / m); };
auto Blackman(double alpha) {
  return [alpha](int n, int m) {
    const double t = TwoPi * n / m;
    return (alpha + 1.0) / 2.0 - 0.5 * std::cos(t) - (alpha / 2.0) * std::cos(2.0 * t);
  };
}
} // namespace

IppStatus ippsWinBartlett_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return ApplyWindow(pSrc, pDst, len, Bartlett); }
IppStatus ippsWinBartlett_64f_I(Ipp64f* pSrcDst, int len) { return ApplyWindow(pSrcDst, pSrcDst, len, Bartlett); }
IppStatus ippsWinBartlett_64fc_I(Ipp64fc* pSrcDst, int len) { return ApplyWindowC(pSrcDst, len, Bartlett); }
IppStatus ippsWinHann_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return ApplyWindow(pSrc, pDst, len, Hann); }
IppStatus ippsWinHann_64f_I(Ipp64f* pSrcDst, int len) { return ApplyWindow(pSrcDst, pSrcDst, len, Hann); }
IppStatus ippsWinHann_64fc_I(Ipp64fc* pSrcDst, int len) { return ApplyWindowC(pSrcDst, len, Hann); }
IppStatus ippsWinHamming_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return ApplyWindow(pSrc, pDst, len, Hamming); }
IppStatus ippsWinHamming_64f_I(Ipp64f* pSrcDst, int len) { return ApplyWindow(pSrcDst, pSrcDst, len, Hamming); }
IppStatus ippsWinHamming_64fc_I(Ipp64fc* pSrcDst, int len) { return ApplyWindowC(pSrcDst, len, Hamming); }
IppStatus ippsWinBlackman_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f alpha) { return ApplyWindow(pSrc, pDst, len, Blackman(alpha)); }
IppStatus ippsWinBlackman_64f_I(Ipp64f* pSrcDst, int len, Ipp64f alpha) { return ApplyWindow(pSrcDst, pSrcDst, len, Blackman(alpha)); }
IppStatus ippsWinBlackman_64fc_I(Ipp64fc* pSrcDst, int len, Ipp64f alpha) { return ApplyWindowC(pSrcDst, len, Blackman(alpha)); }

// The Jaehne test signal: dst[n] = magn · sin(0.5 π n² / len).
IppStatus ippsVectorJaehne_64f(Ipp64f* pDst, int len, Ipp64f magn) {
  if (magn < 0.0) return ippStsBadArgErr;
  return Each(len, pDst, [&](int n) { pDst[n] = magn * std::sin(0.25 * TwoPi * double(n) * n / len); });
}

// ---------------------------------------------------------------------------
// Filters

// FIR: y[n] = Σ_{k < tapsLen} taps[k] · x[n − k]. The delay line, when given,
// holds tapsLen past inputs, oldest first (x[−tapsLen] … x[−1]); without one
// the past is 0.
IppStatus ippsFIRInitAlloc_64f(IppsFIRState_64f** ppState, const Ipp64f* pTaps, int tapsLen, const Ipp64f* pDlyLine) {
  if (!ppState || !pTaps) return ippStsNullPtrErr;
  if (tapsLen <= 0) return ippStsSizeErr;
  auto* State = new IppsFIRState_64f;
  State->Taps.assign(pTaps, pTaps + tapsLen);
  State->Work.assign(static_cast<size_t>(tapsLen - 1), 0.0);
  if (pDlyLine) std::copy(pDlyLine + 1, pDlyLine + tapsLen, State->Work.begin());
  *ppState = State;
  return ippStsNoErr;
}
IppStatus ippsFIRFree_64f(IppsFIRState_64f* pState) {
  if (!pState) return ippStsNullPtrErr;
  delete pState;
  return ippStsNoErr;
}
IppStatus ippsFIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int numIters, IppsFIRState_64f* pState) {
  if (!pSrc || !pDst || !pState) return ippStsNullPtrErr;
  if (numIters <= 0) return ippStsSizeErr;
  const size_t m = pState->Taps.size();
  std::vector<double>& w = pState->Work;  // history (m − 1) followed by the block
  w.resize(m - 1 + static_cast<size_t>(numIters));
  std::copy(pSrc, pSrc + numIters, w.begin() + static_cast<ptrdiff_t>(m - 1));
  const double* h = pState->Taps.data();
  for (int n = 0; n < numIters; ++n) {
    const double* x = w.data() + n + (m - 1);  // x[0] is input n
    double Acc = 0.0;
    for (size_t k = 0; k < m; ++k) Acc += h[k] * x[-static_cast<ptrdiff_t>(k)];
    pDst[n] = Acc;
  }
  std::copy(w.end() - static_cast<ptrdiff_t>(m - 1), w.end(), w.begin());
  w.resize(m - 1);
  return ippStsNoErr;
}

// IIR of the given order: taps b0..bN, a0..aN (2·(order + 1) values),
// a0·y[n] = Σ b_k·x[n − k] − Σ_{k ≥ 1} a_k·y[n − k]; a0 of 0 is
// ippStsDivByZeroErr. The delay line, when given, is the order values of
// the transposed direct form II state; without one the state is 0.
IppStatus ippsIIRInitAlloc_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int order, const Ipp64f* pDlyLine) {
  if (!ppState || !pTaps) return ippStsNullPtrErr;
  if (order < 0) return ippStsSizeErr;
  const double a0 = pTaps[order + 1];
  if (a0 == 0.0) return ippStsDivByZeroErr;
  auto* State = new IppsIIRState_64f;
  State->Order = order;
  for (int k = 0; k <= order; ++k) {
    State->B.push_back(pTaps[k] / a0);
    State->A.push_back(pTaps[order + 1 + k] / a0);
  }
  State->Z.assign(static_cast<size_t>(order) + 1, 0.0);
  if (pDlyLine) std::copy(pDlyLine, pDlyLine + order, State->Z.begin());
  *ppState = State;
  return ippStsNoErr;
}
// Cascade of numBq sections, each with taps b0, b1, b2, a0, a1, a2
// (6 per section, normalised by its a0); the delay line, when given, holds
// the two state values of each section.
IppStatus ippsIIRInitAlloc_BiQuad_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine) {
  if (!ppState || !pTaps) return ippStsNullPtrErr;
  if (numBq <= 0) return ippStsSizeErr;
  for (int s = 0; s < numBq; ++s)
    if (pTaps[6 * s + 3] == 0.0) return ippStsDivByZeroErr;
  auto* State = new IppsIIRState_64f;
  State->BiQuad = true;
  State->Order = numBq;
  for (int s = 0; s < numBq; ++s) {
    const double* t = pTaps + 6 * s;
    for (int k = 0; k < 3; ++k) {
      State->B.push_back(t[k] / t[3]);
      State->A.push_back(t[3 + k] / t[3]);
    }
  }
  State->Z.assign(2 * static_cast<size_t>(numBq), 0.0);
  if (pDlyLine) std::copy(pDlyLine, pDlyLine + 2 * numBq, State->Z.begin());
  *ppState = State;
  return ippStsNoErr;
}
IppStatus ippsIIRFree_64f(IppsIIRState_64f* pState) {
  if (!pState) return ippStsNullPtrErr;
  delete pState;
  return ippStsNoErr;
}
IppStatus ippsIIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState) {
  if (!pSrc || !pDst || !pState) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  const double* b = pState->B.data();
  const double* a = pState->A.data();
  double* z = pState->Z.data();
  if (pState->BiQuad) {
    for (int n = 0; n < len; ++n) {
      double x = pSrc[n];
      for (int s = 0; s < pState->Order; ++s) {
        const double* bs = b + 3 * s;
        const double* as = a + 3 * s;
        double* zs = z + 2 * s;
        const double y = bs[0] * x + zs[0];
        zs[0] = bs[1] * x - as[1] * y + zs[1];
        zs[1] = bs[2] * x - as[2] * y;
        x = y;
      }
      pDst[n] = x;
    }
    return ippStsNoErr;
  }
  const int N = pState->Order;
  for (int n = 0; n < len; ++n) {
    const double x = pSrc[n];
    const double y = b[0] * x + (N > 0 ? z[0] : 0.0);
    for (int k = 0; k + 1 < N; ++k) z[k] = b[k + 1] * x - a[k + 1] * y + z[k + 1];
    if (N > 0) z[N - 1] = b[N] * x - a[N] * y;
    pDst[n] = y;
  }
  return ippStsNoErr;
}

// ---------------------------------------------------------------------------
// Uniform random numbers from the state *pSeed, advanced by each draw with
// the linear congruence seed · 69069 + 1013904223 (mod 2^32). 64f: low +
// (high − low) · u with u in [0, 1); 16s: an integer in low … high.

namespace {
double NextUniform(unsigned int& Seed) {
  Seed = Seed * 69069u + 1013904223u;
  return Seed * (1.0 / 4294967296.0);
}
} // namespace

IppStatus ippsRandUniform_Direct_64f(Ipp64f* pDst, int len, Ipp64f low, Ipp64f high, unsigned int* pSeed) {
  if (!pSeed) return ippStsNullPtrErr;
  // A range wider than the largest double (its width infinite) is spanned
  // from its halves, which made every sample infinite or not a number.
  if (std::isinf(high - low) && std::isfinite(low) && std::isfinite(high))
    return Each(len, pDst, [&](int i) { pDst[i] = (low / 2 + (high / 2 - low / 2) * NextUniform(*pSeed)) * 2; });
  return Each(len, pDst, [&](int i) { pDst[i] = low + (high - low) * NextUniform(*pSeed); });
}
IppStatus ippsRandUniform_Direct_16s(Ipp16s* pDst, int len, Ipp16s low, Ipp16s high, unsigned int* pSeed) {
  if (!pSeed) return ippStsNullPtrErr;
  const double Span = double(high) - double(low) + 1.0;
  return Each(len, pDst, [&](int i) {
    const double v = std::floor(double(low) + Span * NextUniform(*pSeed));
    pDst[i] = static_cast<Ipp16s>(std::clamp(v, double(std::min(low, high)), double(std::max(low, high))));
  });
}

} // namespace KVPrimitives

} // namespace Korvane
