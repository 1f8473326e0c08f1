// Our portable FFTs of power-of-two sizes (order 0 to 27).
//
// Definitions: forward X[k] = Σ x[n] e^(−2πi kn/N), inverse x[n] = Σ X[k]
// e^(+2πi kn/N), each multiplied by the normalisation of the flag:
// IPP_FFT_DIV_FWD_BY_N (forward by 1/N), IPP_FFT_DIV_INV_BY_N (inverse by
// 1/N), IPP_FFT_DIV_BY_SQRTN (both by 1/√N), IPP_FFT_NODIV_BY_ANY (none).
// The hint is accepted and changes nothing: every transform is computed the
// accurate way. Real transforms use the CCS packing: N + 2 doubles holding
// Re X[0], Im X[0] (= 0), Re X[1], Im X[1], …, Re X[N/2], Im X[N/2] (= 0).
//
// Scheme: iterative decimation in time on split real and imaginary arrays
// (per-thread scratch, so one specification serves many threads at once):
// a bit-reversed gather that does the first stage (radix-2 for an odd order,
// radix-4 for an even one), radix-4 butterflies with per-stage contiguous
// twiddles, and a scatter that applies the scale. The inverse runs the
// forward passes on swapped real and imaginary parts. A real transform of N
// points is a complex one of N/2 points plus one pass of splitting.
#include "KVPrimitives.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Korvane {

// One complex transform of 2^Order points.
struct TKVComplexPlan {
  int Order = 0;
  int N = 1;
  std::vector<uint32_t> BitReverse;
  // Twiddles of the radix-4 stages, stage after stage: for a stage that
  // joins four quarters of length q, 3·q complex factors w^k, w^2k, w^3k.
  std::vector<double> TwRe, TwIm;
};

struct IppsFFTSpec_C_64fc {
  TKVComplexPlan Plan;
  double FwdScale = 1.0, InvScale = 1.0;
};

struct IppsFFTSpec_R_64f {
  int N = 1;
  TKVComplexPlan Half;           // N/2 points (N >= 4)
  std::vector<double> WRe, WIm;  // e^(−2πi k/N), k <= N/4
  double FwdScale = 1.0, InvScale = 1.0;
};

namespace KVPrimitives {

namespace {

constexpr double TwoPi = 6.283185307179586476925286766559;

void BuildPlan(TKVComplexPlan& Plan, int Order) {
  Plan.Order = Order;
  Plan.N = 1 << Order;
  const int N = Plan.N;
  Plan.BitReverse.resize(static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) {
    uint32_t r = 0;
    for (int b = 0; b < Order; ++b) r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (Order - 1 - b);
    Plan.BitReverse[static_cast<size_t>(i)] = r;
  }
  // The radix-4 stages start after the first stage: radix-2 for an odd
  // order, radix-4 (without twiddles) for an even one.
  for (int q = (Order & 1) ? 2 : 1; 4 * q <= N; q *= 4) {
    const int Len = 4 * q;
    for (int m = 1; m <= 3; ++m)
      for (int k = 0; k < q; ++k) {
        const double a = -TwoPi * double(m) * k / Len;
        Plan.TwRe.push_back(std::cos(a));
        Plan.TwIm.push_back(std::sin(a));
      }
  }
}

struct TScratch {
  std::vector<double> Re, Im;
  void Reserve(int n) {
    if (Re.size() < static_cast<size_t>(n)) {
      Re.resize(static_cast<size_t>(n));
      Im.resize(static_cast<size_t>(n));
    }
  }
};

TScratch& Scratch() {
  thread_local TScratch s;
  return s;
}

// The radix-4 butterfly passes on bit-reversed split data (forward
// direction), from the stage of quarter length q on (the gather did the
// first stage).
[[gnu::always_inline]] inline void PassesBody(const TKVComplexPlan& Plan, double* __restrict re, double* __restrict im, int q) {
  const int N = Plan.N;
  const double* TwRe = Plan.TwRe.data();
  const double* TwIm = Plan.TwIm.data();
  // Skip the twiddles of the stages already done.
  for (int Done = (Plan.Order & 1) ? 2 : 1; Done < q; Done *= 4) {
    TwRe += 3 * Done;
    TwIm += 3 * Done;
  }
  for (; 4 * q <= N; q *= 4) {
    const int Len = 4 * q;
    const double* w1r = TwRe;
    const double* w1i = TwIm;
    const double* w2r = TwRe + q;
    const double* w2i = TwIm + q;
    const double* w3r = TwRe + 2 * q;
    const double* w3i = TwIm + 2 * q;
    for (int j = 0; j < N; j += Len) {
      double* r0 = re + j;
      double* i0 = im + j;
      double* r1 = r0 + q;
      double* i1 = i0 + q;
      double* r2 = r1 + q;
      double* i2 = i1 + q;
      double* r3 = r2 + q;
      double* i3 = i2 + q;
      // The four quarters never overlap.
#pragma GCC ivdep
      for (int k = 0; k < q; ++k) {
        // Inputs in bit-reversed quarter order: 0, 2, 1, 3 hold the
        // sub-transforms of residues 0, 1, 2, 3 (mod 4) as x0, x2, x1, x3.
        const double ar = r0[k], ai = i0[k];
        const double br0 = r1[k], bi0 = i1[k];
        const double cr0 = r2[k], ci0 = i2[k];
        const double dr0 = r3[k], di0 = i3[k];
        // b = w^2k·x(residue 2), c = w^k·x(residue 1), d = w^3k·x(residue 3)
        const double br = br0 * w2r[k] - bi0 * w2i[k], bi = br0 * w2i[k] + bi0 * w2r[k];
        const double cr = cr0 * w1r[k] - ci0 * w1i[k], ci = cr0 * w1i[k] + ci0 * w1r[k];
        const double dr = dr0 * w3r[k] - di0 * w3i[k], di = dr0 * w3i[k] + di0 * w3r[k];
        const double s0r = ar + br, s0i = ai + bi;  // even part, + 0
        const double s1r = ar - br, s1i = ai - bi;  // even part, + N/4
        const double t0r = cr + dr, t0i = ci + di;  // odd part
        const double t1r = cr - dr, t1i = ci - di;
        r0[k] = s0r + t0r;
        i0[k] = s0i + t0i;
        r2[k] = s0r - t0r;
        i2[k] = s0i - t0i;
        // ± (−i)·t1
        r1[k] = s1r + t1i;
        i1[k] = s1i - t1r;
        r3[k] = s1r - t1i;
        i3[k] = s1i + t1r;
      }
    }
    TwRe += 3 * q;
    TwIm += 3 * q;
  }
}

// The same passes for processors with 256-bit vectors, chosen at run time.
[[gnu::target("avx2")]] void PassesWide(const TKVComplexPlan& Plan, double* re, double* im, int q) { PassesBody(Plan, re, im, q); }
void PassesNarrow(const TKVComplexPlan& Plan, double* re, double* im, int q) { PassesBody(Plan, re, im, q); }

const bool HasWideVectors = KVHasWideVectors();

void Passes(const TKVComplexPlan& Plan, double* re, double* im, int q) {
  if (HasWideVectors) PassesWide(Plan, re, im, q);
  else PassesNarrow(Plan, re, im, q);
}

// Bit-reversed gather of N complex values (stride 2 doubles, parts at
// offsets ARe and AIm of each pair) into split arrays, doing the first stage
// on the way: radix-2 for an odd order (the passes go on from q = 2),
// radix-4 for an even one (from q = 4). Answers that q.
int Gather(const TKVComplexPlan& Plan, const double* src, int ARe, int AIm, double* __restrict re, double* __restrict im) {
  const int N = Plan.N;
  const uint32_t* rev = Plan.BitReverse.data();
  if (N < 2) {
    re[0] = src[ARe];
    im[0] = src[AIm];
    return 1;
  }
  if (Plan.Order & 1) {
    for (int j = 0; j < N; j += 2) {
      const double ar = src[2 * rev[j] + ARe], ai = src[2 * rev[j] + AIm];
      const double br = src[2 * rev[j + 1] + ARe], bi = src[2 * rev[j + 1] + AIm];
      re[j] = ar + br;
      im[j] = ai + bi;
      re[j + 1] = ar - br;
      im[j + 1] = ai - bi;
    }
    return 2;
  }
  for (int j = 0; j < N; j += 4) {
    // Quarters in memory order hold residues 0, 2, 1, 3: a, b, c, d.
    const double ar = src[2 * rev[j] + ARe], ai = src[2 * rev[j] + AIm];
    const double br = src[2 * rev[j + 1] + ARe], bi = src[2 * rev[j + 1] + AIm];
    const double cr = src[2 * rev[j + 2] + ARe], ci = src[2 * rev[j + 2] + AIm];
    const double dr = src[2 * rev[j + 3] + ARe], di = src[2 * rev[j + 3] + AIm];
    const double s0r = ar + br, s0i = ai + bi, s1r = ar - br, s1i = ai - bi;
    const double t0r = cr + dr, t0i = ci + di, t1r = cr - dr, t1i = ci - di;
    re[j] = s0r + t0r;
    im[j] = s0i + t0i;
    re[j + 2] = s0r - t0r;
    im[j + 2] = s0i - t0i;
    re[j + 1] = s1r + t1i;
    im[j + 1] = s1i - t1r;
    re[j + 3] = s1r - t1i;
    im[j + 3] = s1i + t1r;
  }
  return 4;
}

// The first stage on data already in bit-reversed order, in place; answers
// the q from which the passes go on (as Gather does).
int FirstStage(const TKVComplexPlan& Plan, double* __restrict re, double* __restrict im) {
  const int N = Plan.N;
  if (N < 2) return 1;
  if (Plan.Order & 1) {
    for (int j = 0; j < N; j += 2) {
      const double ar = re[j], ai = im[j], br = re[j + 1], bi = im[j + 1];
      re[j] = ar + br;
      im[j] = ai + bi;
      re[j + 1] = ar - br;
      im[j + 1] = ai - bi;
    }
    return 2;
  }
  for (int j = 0; j < N; j += 4) {
    const double ar = re[j], ai = im[j], br = re[j + 1], bi = im[j + 1];
    const double cr = re[j + 2], ci = im[j + 2], dr = re[j + 3], di = im[j + 3];
    const double s0r = ar + br, s0i = ai + bi, s1r = ar - br, s1i = ai - bi;
    const double t0r = cr + dr, t0i = ci + di, t1r = cr - dr, t1i = ci - di;
    re[j] = s0r + t0r;
    im[j] = s0i + t0i;
    re[j + 2] = s0r - t0r;
    im[j + 2] = s0i - t0i;
    re[j + 1] = s1r + t1i;
    im[j + 1] = s1i - t1r;
    re[j + 3] = s1r - t1i;
    im[j + 3] = s1i + t1r;
  }
  return 4;
}

double ScaleFor(int Flag, int N, bool Forward, IppStatus& Status) {
  switch (Flag) {
    case IPP_FFT_DIV_FWD_BY_N: return Forward ? 1.0 / N : 1.0;
    case IPP_FFT_DIV_INV_BY_N: return Forward ? 1.0 : 1.0 / N;
    case IPP_FFT_DIV_BY_SQRTN: return 1.0 / std::sqrt(double(N));
    case IPP_FFT_NODIV_BY_ANY: return 1.0;
    default: Status = ippStsFftFlagErr; return 1.0;
  }
}

template <typename TSpec>
IppStatus InitScales(TSpec& Spec, int N, int Flag) {
  IppStatus Status = ippStsNoErr;
  Spec.FwdScale = ScaleFor(Flag, N, true, Status);
  Spec.InvScale = ScaleFor(Flag, N, false, Status);
  return Status;
}

// Complex transform; Inverse swaps real and imaginary parts on the way in
// and out, which turns the forward passes into the inverse transform.
void ComplexTransform(const TKVComplexPlan& Plan, const Ipp64fc* pSrc, Ipp64fc* pDst, double Scale, bool Inverse) {
  const int N = Plan.N;
  TScratch& s = Scratch();
  s.Reserve(N);
  double* re = s.Re.data();
  double* im = s.Im.data();
  const int a = Inverse ? 1 : 0;
  const int q = Gather(Plan, reinterpret_cast<const double*>(pSrc), a, 1 - a, re, im);
  Passes(Plan, re, im, q);
  double* dst = reinterpret_cast<double*>(pDst);
  for (int i = 0; i < N; ++i) {
    dst[2 * i + a] = re[i] * Scale;
    dst[2 * i + (1 - a)] = im[i] * Scale;
  }
}

} // namespace

IppStatus ippsFFTInitAlloc_C_64fc(IppsFFTSpec_C_64fc** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
  if (!ppFFTSpec) return ippStsNullPtrErr;
  if (order < 0 || order > 27) return ippStsFftOrderErr;
  auto* Spec = new IppsFFTSpec_C_64fc;
  if (IppStatus s = InitScales(*Spec, 1 << order, flag)) {
    delete Spec;
    return s;
  }
  BuildPlan(Spec->Plan, order);
  *ppFFTSpec = Spec;
  return ippStsNoErr;
}

IppStatus ippsFFTFree_C_64fc(IppsFFTSpec_C_64fc* pFFTSpec) {
  if (!pFFTSpec) return ippStsNullPtrErr;
  delete pFFTSpec;
  return ippStsNoErr;
}

// Forward complex transform; pSrc and pDst may be the same array.
IppStatus ippsFFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pFFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  ComplexTransform(pFFTSpec->Plan, pSrc, pDst, pFFTSpec->FwdScale, false);
  return ippStsNoErr;
}

// Inverse complex transform; pSrc and pDst may be the same array.
IppStatus ippsFFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pFFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  ComplexTransform(pFFTSpec->Plan, pSrc, pDst, pFFTSpec->InvScale, true);
  return ippStsNoErr;
}

IppStatus ippsFFTInitAlloc_R_64f(IppsFFTSpec_R_64f** ppFFTSpec, int order, int flag, IppHintAlgorithm) {
  if (!ppFFTSpec) return ippStsNullPtrErr;
  if (order < 0 || order > 27) return ippStsFftOrderErr;
  auto* Spec = new IppsFFTSpec_R_64f;
  Spec->N = 1 << order;
  if (IppStatus s = InitScales(*Spec, Spec->N, flag)) {
    delete Spec;
    return s;
  }
  if (order >= 2) {
    BuildPlan(Spec->Half, order - 1);
    for (int k = 0; k <= Spec->N / 4; ++k) {
      const double a = -TwoPi * k / Spec->N;
      Spec->WRe.push_back(std::cos(a));
      Spec->WIm.push_back(std::sin(a));
    }
  }
  *ppFFTSpec = Spec;
  return ippStsNoErr;
}

IppStatus ippsFFTFree_R_64f(IppsFFTSpec_R_64f* pFFTSpec) {
  if (!pFFTSpec) return ippStsNullPtrErr;
  delete pFFTSpec;
  return ippStsNoErr;
}

namespace {
// e^(−2πi k/N) for 0 <= k <= N/2 from the quarter table.
inline void Twiddle(const IppsFFTSpec_R_64f& s, int k, double& wr, double& wi) {
  const int Q = s.N / 4;
  if (k <= Q) {
    wr = s.WRe[static_cast<size_t>(k)];
    wi = s.WIm[static_cast<size_t>(k)];
  } else {  // e^(−iπ/2)·e^(−2πi (k − Q)/N)
    const double r = s.WRe[static_cast<size_t>(k - Q)], i = s.WIm[static_cast<size_t>(k - Q)];
    wr = i;
    wi = -r;
  }
}
} // namespace

// Forward real transform to CCS (N + 2 doubles); pSrc and pDst may be the same array.
IppStatus ippsFFTFwd_RToCCS_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  const IppsFFTSpec_R_64f& s = *pFFTSpec;
  const int N = s.N;
  const double f = s.FwdScale;
  if (N < 4) {
    // 1 point: X0 = x0; 2 points: X0 = x0 + x1, X1 = x0 − x1.
    const double x0 = pSrc[0], x1 = N == 2 ? pSrc[1] : 0.0;
    pDst[0] = (x0 + x1) * f;
    pDst[1] = 0.0;
    if (N == 2) {
      pDst[2] = (x0 - x1) * f;
      pDst[3] = 0.0;
    }
    return ippStsNoErr;
  }
  const int M = N / 2;
  TScratch& sc = Scratch();
  sc.Reserve(M);
  double* re = sc.Re.data();
  double* im = sc.Im.data();
  Passes(s.Half, re, im, Gather(s.Half, pSrc, 0, 1, re, im));
  // Split: X[k] = E[k] + w^k·O[k], E = (Z[k] + conj Z[M−k]) / 2,
  // O = (Z[k] − conj Z[M−k]) / 2i; k and M − k together.
  pDst[0] = (re[0] + im[0]) * f;
  pDst[1] = 0.0;
  pDst[N] = (re[0] - im[0]) * f;
  pDst[N + 1] = 0.0;
  for (int k = 1; k <= M / 2; ++k) {
    const int j = M - k;
    const double zkr = re[k], zki = im[k], zjr = re[j], zji = im[j];
    const double er = 0.5 * (zkr + zjr), ei = 0.5 * (zki - zji);
    const double or_ = 0.5 * (zki + zji), oi = -0.5 * (zkr - zjr);
    double wr, wi;
    Twiddle(s, k, wr, wi);
    const double tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
    pDst[2 * k] = (er + tr) * f;
    pDst[2 * k + 1] = (ei + ti) * f;
    if (j != k) {
      // X[M − k] = conj(E[k]) + w^(M−k)·conj(O[k]) = conj(E[k] − w^k·O[k]).
      pDst[2 * j] = (er - tr) * f;
      pDst[2 * j + 1] = (ti - ei) * f;
    }
  }
  return ippStsNoErr;
}

// Inverse real transform from CCS; pSrc and pDst may be the same array.
IppStatus ippsFFTInv_CCSToR_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pFFTSpec) return ippStsNullPtrErr;
  const IppsFFTSpec_R_64f& s = *pFFTSpec;
  const int N = s.N;
  const double f = s.InvScale;
  if (N < 4) {
    const double X0 = pSrc[0], X1 = N == 2 ? pSrc[2] : 0.0;
    pDst[0] = (X0 + X1) * f;
    if (N == 2) pDst[1] = (X0 - X1) * f;
    return ippStsNoErr;
  }
  const int M = N / 2;
  TScratch& sc = Scratch();
  sc.Reserve(M);
  double* re = sc.Re.data();
  double* im = sc.Im.data();
  const uint32_t* rev = s.Half.BitReverse.data();
  // Z[k] = (X[k] + conj X[M−k]) + i·w^−k·(X[k] − conj X[M−k]), stored
  // swapped (re ← Im Z, im ← Re Z) at the bit-reversed place for the
  // forward passes.
  for (int k = 0; k <= M / 2; ++k) {
    const int j = M - k;
    const double xkr = pSrc[2 * k], xki = pSrc[2 * k + 1], xjr = pSrc[2 * j], xji = pSrc[2 * j + 1];
    const double ar = xkr + xjr, ai = xki - xji;  // X[k] + conj X[j]
    const double br = xkr - xjr, bi = xki + xji;  // X[k] − conj X[j]
    double wr, wi;
    Twiddle(s, k, wr, wi);
    // c = i·conj(w)·b
    const double cbr = wr * br + wi * bi, cbi = wr * bi - wi * br;  // conj(w)·b
    const double cr = -cbi, ci = cbr;
    re[rev[k]] = ai + ci;
    im[rev[k]] = ar + cr;
    if (j != k && j < M) {
      // Z[M − k] from the same pair: a' = conj(a), b' = −conj(b), w^−(M−k) = −w^k.
      const double a2r = ar, a2i = -ai;
      const double b2r = -br, b2i = bi;
      // i·conj(w')·b' with w' = −conj(w): conj(w') = −w.
      const double t_r = -(wr * b2r - wi * b2i), t_i = -(wr * b2i + wi * b2r);
      re[rev[j]] = a2i + t_r;
      im[rev[j]] = a2r - t_i;
    }
  }
  Passes(s.Half, re, im, FirstStage(s.Half, re, im));
  for (int n = 0; n < M; ++n) {
    pDst[2 * n] = im[n] * f;
    pDst[2 * n + 1] = re[n] * f;
  }
  return ippStsNoErr;
}

// Expands CCS data held in the first lenDst/2 + 1 elements into the full
// conjugate-symmetric spectrum: element k := conj(element lenDst − k).
IppStatus ippsConjCcs_64fc_I(Ipp64fc* pSrcDst, int lenDst) {
  if (!pSrcDst) return ippStsNullPtrErr;
  if (lenDst <= 0) return ippStsSizeErr;
  for (int k = lenDst / 2 + 1; k < lenDst; ++k) pSrcDst[k] = {pSrcDst[lenDst - k].re, -pSrcDst[lenDst - k].im};
  return ippStsNoErr;
}

} // namespace KVPrimitives

} // namespace Korvane
