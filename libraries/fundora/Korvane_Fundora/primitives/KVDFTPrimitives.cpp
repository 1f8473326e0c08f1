// The transform of any length (the DFT entries): a power of two goes straight
// through the FFT; any other length N through Bluestein's chirp on the FFT of
// the next power of two of at least 2N - 1, so every length costs
// O(N log N). The signal package binds its DFT entries to these when the
// signal library lacks them; the window calculator uses them for its
// frequency form.
#include "KVPrimitives.h"

#include <cmath>
#include <complex>
#include <vector>

namespace Korvane {

using TCplx = std::complex<double>;

struct IppsDFTSpec_C_64fc {
  int N = 0;
  double FwdScale = 1, InvScale = 1;
  // Bluestein: the chirp w[n] = e^(−jπn²/N), the FFT (order M) of the
  // conjugate chirp's wrapped filter, and the FFT itself; none for N a power of two.
  int Order = 0;
  bool Bluestein = false;
  std::vector<TCplx> Chirp;
  std::vector<Ipp64fc> Filter;
  IppsFFTSpec_C_64fc* Fft = nullptr;
  ~IppsDFTSpec_C_64fc() {
    if (Fft) KVPrimitives::ippsFFTFree_C_64fc(Fft);
  }
};
struct IppsDFTSpec_R_64f {
  IppsDFTSpec_C_64fc C;
};
namespace KVPrimitives {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The plain complex product (std::complex's operator* checks for infinities
// on every product, a library call each).
inline Ipp64fc Mul(const Ipp64fc& x, double yr, double yi) {
  return {x.re * yr - x.im * yi, x.re * yi + x.im * yr};
}

bool PowerOfTwo(int N, int& AOrder) {
  AOrder = 0;
  while ((1 << AOrder) < N) ++AOrder;
  return (1 << AOrder) == N;
}

// The longest transforms: a power of two up to the FFT's largest order (27),
// any other length while its chirp FFT of at least 2N - 1 points is within
// it. Longer ones are size errors before anything is allocated (their chirp
// and filter took gigabytes, and from 2^30 on finding the order never ended).
constexpr int MaxPowerOfTwo = 1 << 27, MaxOtherLength = MaxPowerOfTwo / 2;

IppStatus InitDFT(IppsDFTSpec_C_64fc& S, int N, int Flag) {
  if (N < 1) return ippStsSizeErr;
  if (N > ((N & (N - 1)) == 0 ? MaxPowerOfTwo : MaxOtherLength)) return ippStsSizeErr;
  if (IppStatus st = KVTransformScales(N, Flag, S.FwdScale, S.InvScale)) return st;
  S.N = N;
  int Order;
  if (PowerOfTwo(N, Order)) {
    S.Order = Order;
    return ippsFFTInitAlloc_C_64fc(&S.Fft, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
  }
  S.Bluestein = true;
  PowerOfTwo(2 * N - 1, Order);
  S.Order = Order;
  const int M = 1 << Order;
  S.Chirp.resize(N);
  for (int n = 0; n < N; ++n) {
    // n² mod 2N keeps the angle exact for long transforms.
    const long long q = (static_cast<long long>(n) * n) % (2LL * N);
    S.Chirp[n] = std::polar(1.0, -Pi * double(q) / N);
  }
  std::vector<Ipp64fc> b(M, Ipp64fc{0, 0});
  for (int n = 0; n < N; ++n) {
    const TCplx c = std::conj(S.Chirp[n]);
    b[n] = {c.real(), c.imag()};
    if (n) b[M - n] = b[n];
  }
  if (IppStatus st = ippsFFTInitAlloc_C_64fc(&S.Fft, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate)) return st;
  S.Filter.resize(M);
  ippsFFTFwd_CToC_64fc(b.data(), S.Filter.data(), S.Fft, nullptr);
  return ippStsNoErr;
}

// The unscaled forward DFT of N values (pSrc and pDst may be the same).
void ForwardDFT(const IppsDFTSpec_C_64fc& S, const Ipp64fc* pSrc, Ipp64fc* pDst) {
  const int N = S.N;
  if (!S.Bluestein) {
    std::vector<Ipp64fc> in(pSrc, pSrc + N);
    ippsFFTFwd_CToC_64fc(in.data(), pDst, S.Fft, nullptr);
    return;
  }
  const int M = 1 << S.Order;
  std::vector<Ipp64fc> a(M, Ipp64fc{0, 0}), A(M);
  for (int n = 0; n < N; ++n) a[n] = Mul(pSrc[n], S.Chirp[n].real(), S.Chirp[n].imag());
  ippsFFTFwd_CToC_64fc(a.data(), A.data(), S.Fft, nullptr);
  for (int k = 0; k < M; ++k) A[k] = Mul(A[k], S.Filter[k].re, S.Filter[k].im);
  ippsFFTInv_CToC_64fc(A.data(), a.data(), S.Fft, nullptr);
  for (int k = 0; k < N; ++k) pDst[k] = Mul(a[k], S.Chirp[k].real() / M, S.Chirp[k].imag() / M);
}

// The unscaled inverse: conj(DFT(conj(x))).
void InverseDFT(const IppsDFTSpec_C_64fc& S, const Ipp64fc* pSrc, Ipp64fc* pDst) {
  std::vector<Ipp64fc> c(pSrc, pSrc + S.N);
  for (Ipp64fc& v : c) v.im = -v.im;
  ForwardDFT(S, c.data(), pDst);
  for (int k = 0; k < S.N; ++k) pDst[k].im = -pDst[k].im;
}

void Scale(Ipp64fc* p, int N, double s) {
  if (s != 1.0)
    for (int k = 0; k < N; ++k) p[k] = {p[k].re * s, p[k].im * s};
}

} // namespace

IppStatus ippsDFTInitAlloc_C_64fc(IppsDFTSpec_C_64fc** ppDFTSpec, int length, int flag, IppHintAlgorithm) {
  if (!ppDFTSpec) return ippStsNullPtrErr;
  auto* S = new IppsDFTSpec_C_64fc;
  if (IppStatus st = InitDFT(*S, length, flag)) {
    delete S;
    return st;
  }
  *ppDFTSpec = S;
  return ippStsNoErr;
}

IppStatus ippsDFTInitAlloc_R_64f(IppsDFTSpec_R_64f** ppDFTSpec, int length, int flag, IppHintAlgorithm) {
  if (!ppDFTSpec) return ippStsNullPtrErr;
  auto* S = new IppsDFTSpec_R_64f;
  if (IppStatus st = InitDFT(S->C, length, flag)) {
    delete S;
    return st;
  }
  *ppDFTSpec = S;
  return ippStsNoErr;
}

IppStatus ippsDFTFree_C_64fc(IppsDFTSpec_C_64fc* pDFTSpec) {
  if (!pDFTSpec) return ippStsNullPtrErr;
  delete pDFTSpec;
  return ippStsNoErr;
}

IppStatus ippsDFTFree_R_64f(IppsDFTSpec_R_64f* pDFTSpec) {
  if (!pDFTSpec) return ippStsNullPtrErr;
  delete pDFTSpec;
  return ippStsNoErr;
}

IppStatus ippsDFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDFTSpec) return ippStsNullPtrErr;
  ForwardDFT(*pDFTSpec, pSrc, pDst);
  Scale(pDst, pDFTSpec->N, pDFTSpec->FwdScale);
  return ippStsNoErr;
}

IppStatus ippsDFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDFTSpec) return ippStsNullPtrErr;
  InverseDFT(*pDFTSpec, pSrc, pDst);
  Scale(pDst, pDFTSpec->N, pDFTSpec->InvScale);
  return ippStsNoErr;
}

IppStatus ippsDFTFwd_RToCCS_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDFTSpec) return ippStsNullPtrErr;
  const int N = pDFTSpec->C.N;
  std::vector<Ipp64fc> x(N), X(N);
  for (int n = 0; n < N; ++n) x[n] = {pSrc[n], 0.0};
  ForwardDFT(pDFTSpec->C, x.data(), X.data());
  const double s = pDFTSpec->C.FwdScale;
  for (int k = 0; k <= N / 2; ++k) {
    pDst[2 * k] = X[k].re * s;
    pDst[2 * k + 1] = X[k].im * s;
  }
  return ippStsNoErr;
}

IppStatus ippsDFTInv_CCSToR_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u*) {
  if (!pSrc || !pDst || !pDFTSpec) return ippStsNullPtrErr;
  const int N = pDFTSpec->C.N;
  std::vector<Ipp64fc> X(N), x(N);
  for (int k = 0; k <= N / 2; ++k) X[k] = {pSrc[2 * k], pSrc[2 * k + 1]};
  for (int k = N / 2 + 1; k < N; ++k) X[k] = {X[N - k].re, -X[N - k].im};
  InverseDFT(pDFTSpec->C, X.data(), x.data());
  const double s = pDFTSpec->C.InvScale;
  for (int n = 0; n < N; ++n) pDst[n] = x[n].re * s;
  return ippStsNoErr;
}

} // namespace KVPrimitives

} // namespace Korvane
