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
// Scheme: Stockham autosort, decimation in frequency, radix 4 (one radix-2
// stage last for an odd order), on split real and imaginary arrays that
// ping-pong between two per-thread scratch buffers (so one set-up record
// serves many threads at once and no call allocates once a thread has run
// its largest size). No bit reversal: each stage reads four runs and writes
// in natural order. The first stage reads the caller's interleaved data and
// transposes its results four by four; the last stage writes interleaved
// data and applies the scale. Every stage's twiddles are laid out in the
// order that stage reads them. The loops work on four doubles at a time
// (GCC vector types), built twice: for AVX2 with FMA, chosen at run time,
// and for the baseline processor (tests run both: KVUseWideFFT). The
// inverse runs the forward stages on swapped real and imaginary parts. A
// real transform of N points is a complex one of N/2 points (even samples
// as real parts, odd samples as imaginary parts) plus one pass of
// splitting, and the inverse the reverse.
#include "KVPrimitives.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The vector helpers below are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Korvane {

// One complex transform of 2^Order points.
struct TKVComplexPlan {
  int Order = 0;
  int N = 1;
  // Twiddles of the radix-4 stages, first stage first: for a stage of
  // length n, six runs of n/4 values: Re and Im of w^p, w^2p, w^3p for
  // p = 0 … n/4 − 1, w = e^(−2πi/n) (from 16 points on, the first stage's p
  // run 0, 2, 1, 3 within each four: the order its lanes read them).
  std::vector<double> Tw;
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
  for (int n = Plan.N; n >= 4; n /= 4) {
    const int m = n / 4;
    // The vector path (16 points or more) reads the first stage's p in the
    // order 0, 2, 1, 3 within each four.
    const bool Lanes = n == Plan.N && n >= 16;
    for (int k = 1; k <= 3; ++k)
      for (int Part = 0; Part < 2; ++Part)
        for (int j = 0; j < m; ++j) {
          const int p = Lanes ? (j & ~3) | ((j & 1) << 1) | ((j >> 1) & 1) : j;
          const double a = -TwoPi * double(k) * p / n;
          Plan.Tw.push_back(Part ? std::sin(a) : std::cos(a));
        }
  }
}

// Four doubles as one vector: V4 for AVX2, P4 (two SSE2 halves) for the
// baseline processor, with the same operations; unaligned loads and stores
// go through memcpy. Shuf<a, b, c, d>(x, y) picks lanes of x (0 … 3) and
// y (4 … 7).
typedef double V4 __attribute__((vector_size(32)));
typedef double V2 __attribute__((vector_size(16)));
struct P4 {
  V2 Lo, Hi;
};
[[gnu::always_inline]] inline P4 operator+(const P4& a, const P4& b) { return {a.Lo + b.Lo, a.Hi + b.Hi}; }
[[gnu::always_inline]] inline P4 operator-(const P4& a, const P4& b) { return {a.Lo - b.Lo, a.Hi - b.Hi}; }
[[gnu::always_inline]] inline P4 operator*(const P4& a, const P4& b) { return {a.Lo * b.Lo, a.Hi * b.Hi}; }
[[gnu::always_inline]] inline P4 operator*(const P4& a, double b) { return {a.Lo * b, a.Hi * b}; }
[[gnu::always_inline]] inline P4 operator-(const P4& a) { return {-a.Lo, -a.Hi}; }

template <class V> V Ld(const double* p);
template <> [[gnu::always_inline]] inline V4 Ld<V4>(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <> [[gnu::always_inline]] inline P4 Ld<P4>(const double* p) {
  P4 v;
  std::memcpy(&v.Lo, p, sizeof v.Lo);
  std::memcpy(&v.Hi, p + 2, sizeof v.Hi);
  return v;
}
[[gnu::always_inline]] inline void St(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void St(double* p, const P4& v) {
  std::memcpy(p, &v.Lo, sizeof v.Lo);
  std::memcpy(p + 2, &v.Hi, sizeof v.Hi);
}

template <int A, int B, int C, int D> [[gnu::always_inline]] inline V4 Shuf(const V4& x, const V4& y) {
  return __builtin_shufflevector(x, y, A, B, C, D);
}
template <int H> [[gnu::always_inline]] inline const V2& Half(const P4& x, const P4& y) {
  return H == 0 ? x.Lo : H == 1 ? x.Hi : H == 2 ? y.Lo : y.Hi;
}
template <int A, int B> [[gnu::always_inline]] inline V2 Pick(const P4& x, const P4& y) {
  return __builtin_shufflevector(Half<A / 2>(x, y), Half<B / 2>(x, y), A % 2, 2 + B % 2);
}
template <int A, int B, int C, int D> [[gnu::always_inline]] inline P4 Shuf(const P4& x, const P4& y) {
  return {Pick<A, B>(x, y), Pick<C, D>(x, y)};
}
template <class V> [[gnu::always_inline]] inline V Rev(const V& v) { return Shuf<3, 2, 1, 0>(v, v); }

// Per-thread scratch: two split buffers of N complex values each, aligned
// to cache lines, the four arrays a little apart so that they do not share
// cache sets at power-of-two distances.
struct TScratch {
  std::unique_ptr<double[]> Store;
  size_t Size = 0;
  double* R[2] = {};
  double* I[2] = {};
  void Reserve(size_t n) {
    if (Size >= n) return;
    constexpr size_t Gap = 24;  // doubles between the arrays
    Store.reset(new double[4 * (n + Gap) + 8]);
    double* p = Store.get();
    p += (8 - (reinterpret_cast<uintptr_t>(p) / sizeof(double)) % 8) % 8;
    for (int b = 0; b < 2; ++b) {
      R[b] = p;
      p += n + Gap;
      I[b] = p;
      p += n + Gap;
    }
    Size = n;
  }
};

TScratch& Scratch(size_t n) {
  thread_local TScratch s;
  s.Reserve(n);
  return s;
}

// ---------------------------------------------------------------------------
// Where a transform reads from and writes to. Index i is a complex index;
// the vector forms move the four values i … i + 3. Swap exchanges real and
// imaginary parts on the way (the inverse transform). The readers' vector
// form (first stage only) fills the lanes in the order i, i + 2, i + 1,
// i + 3, which one shuffle per part gives from interleaved data.
template <bool Swap> struct TInInterleaved {
  const double* Src;
  template <class V> [[gnu::always_inline]] void Get(size_t i, V& r, V& im) const {
    const V a = Ld<V>(Src + 2 * i), b = Ld<V>(Src + 2 * i + 4);
    const V x = Shuf<0, 4, 2, 6>(a, b), y = Shuf<1, 5, 3, 7>(a, b);
    r = Swap ? y : x;
    im = Swap ? x : y;
  }
  [[gnu::always_inline]] void Get1(size_t i, double& r, double& im) const {
    r = Src[2 * i + (Swap ? 1 : 0)];
    im = Src[2 * i + (Swap ? 0 : 1)];
  }
};

struct TInSplit {
  const double* R;
  const double* I;
  template <class V> [[gnu::always_inline]] void Get(size_t i, V& r, V& im) const {
    const V a = Ld<V>(R + i), b = Ld<V>(I + i);
    r = Shuf<0, 2, 1, 3>(a, a);
    im = Shuf<0, 2, 1, 3>(b, b);
  }
  [[gnu::always_inline]] void Get1(size_t i, double& r, double& im) const {
    r = R[i];
    im = I[i];
  }
};

template <bool Swap> struct TOutInterleaved {
  double* Dst;
  double Scale;
  template <class V> [[gnu::always_inline]] void Put(size_t i, const V& ar, const V& ai) const {
    const V r = ar * Scale, im = ai * Scale;
    const V x = Swap ? im : r, y = Swap ? r : im;
    St(Dst + 2 * i, Shuf<0, 4, 1, 5>(x, y));
    St(Dst + 2 * i + 4, Shuf<2, 6, 3, 7>(x, y));
  }
  [[gnu::always_inline]] void Put1(size_t i, double r, double im) const {
    Dst[2 * i + (Swap ? 1 : 0)] = r * Scale;
    Dst[2 * i + (Swap ? 0 : 1)] = im * Scale;
  }
};

struct TOutSplit {
  double* R;
  double* I;
  template <class V> [[gnu::always_inline]] void Put(size_t i, const V& r, const V& im) const {
    St(R + i, r);
    St(I + i, im);
  }
  [[gnu::always_inline]] void Put1(size_t i, double r, double im) const {
    R[i] = r;
    I[i] = im;
  }
};

// The 4-point transform of a, b, c, d (real and imaginary parts apart):
// u0 = a + b + c + d, u1 = a − ib − c + id, u2 = a − b + c − d,
// u3 = a + ib − c − id.
template <typename T>
[[gnu::always_inline]] inline void Dft4(const T& ar, const T& ai, const T& br, const T& bi, const T& cr, const T& ci, const T& dr, const T& di,
                                        T (&ur)[4], T (&ui)[4]) {
  const T pr = ar + cr, pi = ai + ci, mr = ar - cr, mi = ai - ci;
  const T qr = br + dr, qi = bi + di, nr = br - dr, ni = bi - di;
  ur[0] = pr + qr;
  ui[0] = pi + qi;
  ur[1] = mr + ni;
  ui[1] = mi - nr;
  ur[2] = pr - qr;
  ui[2] = pi - qi;
  ur[3] = mr - ni;
  ui[3] = mi + nr;
}

// (r, i) *= (wr, wi)
template <typename T, typename W>
[[gnu::always_inline]] inline void Twiddle(T& r, T& i, const W& wr, const W& wi) {
  const T t = r * wr - i * wi;
  i = r * wi + i * wr;
  r = t;
}

// Stores the transpose of the four vectors u, whose lanes l = 0 … 3 stand
// for p = 0, 2, 1, 3: y[4p + k] = u[k][l].
template <class V> [[gnu::always_inline]] inline void Transpose4(const V (&u)[4], double* y) {
  const V t0 = Shuf<0, 4, 2, 6>(u[0], u[1]), t1 = Shuf<1, 5, 3, 7>(u[0], u[1]);
  const V t2 = Shuf<0, 4, 2, 6>(u[2], u[3]), t3 = Shuf<1, 5, 3, 7>(u[2], u[3]);
  St(y, Shuf<0, 1, 4, 5>(t0, t2));       // lane 0: p = 0
  St(y + 8, Shuf<0, 1, 4, 5>(t1, t3));   // lane 1: p = 2
  St(y + 4, Shuf<2, 3, 6, 7>(t0, t2));   // lane 2: p = 1
  St(y + 12, Shuf<2, 3, 6, 7>(t1, t3));  // lane 3: p = 3
}

// Any size, one value at a time (sizes below 16 points).
template <class TIn, class TOut>
[[gnu::always_inline]] inline void TransformScalar(const TKVComplexPlan& Plan, const TIn& In, const TOut& Out, TScratch& S) {
  const int N = Plan.N;
  double *xr = S.R[0], *xi = S.I[0], *yr = S.R[1], *yi = S.I[1];
  for (int j = 0; j < N; ++j) In.Get1(size_t(j), xr[j], xi[j]);
  const double* Tw = Plan.Tw.data();
  int n = N, s = 1;
  for (; n >= 4; n /= 4, s *= 4) {
    const int m = n / 4;
    for (int p = 0; p < m; ++p) {
      const double w1r = Tw[p], w1i = Tw[m + p], w2r = Tw[2 * m + p], w2i = Tw[3 * m + p], w3r = Tw[4 * m + p],
                   w3i = Tw[5 * m + p];
      for (int q = 0; q < s; ++q) {
        const int a = q + s * p, o = q + s * 4 * p;
        double ur[4], ui[4];
        Dft4(xr[a], xi[a], xr[a + s * m], xi[a + s * m], xr[a + 2 * s * m], xi[a + 2 * s * m], xr[a + 3 * s * m],
             xi[a + 3 * s * m], ur, ui);
        Twiddle(ur[1], ui[1], w1r, w1i);
        Twiddle(ur[2], ui[2], w2r, w2i);
        Twiddle(ur[3], ui[3], w3r, w3i);
        for (int k = 0; k < 4; ++k) {
          yr[o + s * k] = ur[k];
          yi[o + s * k] = ui[k];
        }
      }
    }
    Tw += 6 * m;
    std::swap(xr, yr);
    std::swap(xi, yi);
  }
  if (n == 2)
    for (int q = 0; q < s; ++q) {
      const double ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
      xr[q] = ar + br;
      xi[q] = ai + bi;
      xr[q + s] = ar - br;
      xi[q + s] = ai - bi;
    }
  for (int j = 0; j < N; ++j) Out.Put1(size_t(j), xr[j], xi[j]);
}

// 16 points or more, four lanes at a time.
template <class V, class TIn, class TOut>
[[gnu::always_inline]] inline void TransformVector(const TKVComplexPlan& Plan, const TIn& In, const TOut& Out, TScratch& S) {
  const size_t N = size_t(Plan.N);
  const double* Tw = Plan.Tw.data();
  double *xr = S.R[0], *xi = S.I[0], *yr = S.R[1], *yi = S.I[1];
  // First stage (n = N, stride 1): lanes run over p; the four results of
  // each p are transposed into place y[4p + k].
  {
    const size_t m = N / 4;
    for (size_t p = 0; p < m; p += 4) {
      V ar, ai, br, bi, cr, ci, dr, di;
      In.Get(p, ar, ai);
      In.Get(p + m, br, bi);
      In.Get(p + 2 * m, cr, ci);
      In.Get(p + 3 * m, dr, di);
      V ur[4], ui[4];
      Dft4(ar, ai, br, bi, cr, ci, dr, di, ur, ui);
      Twiddle(ur[1], ui[1], Ld<V>(Tw + p), Ld<V>(Tw + m + p));
      Twiddle(ur[2], ui[2], Ld<V>(Tw + 2 * m + p), Ld<V>(Tw + 3 * m + p));
      Twiddle(ur[3], ui[3], Ld<V>(Tw + 4 * m + p), Ld<V>(Tw + 5 * m + p));
      Transpose4(ur, xr + 4 * p);
      Transpose4(ui, xi + 4 * p);
    }
    Tw += 6 * m;
  }
  // Middle stages (stride s >= 4, length n >= 8): lanes run over q.
  size_t n = N / 4, s = 4;
  for (; n >= 8; n /= 4, s *= 4) {
    const size_t m = n / 4;
    for (size_t p = 0; p < m; ++p) {
      const double w1r = Tw[p], w1i = Tw[m + p], w2r = Tw[2 * m + p], w2i = Tw[3 * m + p], w3r = Tw[4 * m + p],
                   w3i = Tw[5 * m + p];
      const double *ar = xr + s * p, *ai = xi + s * p;
      double *or_ = yr + 4 * s * p, *oi = yi + 4 * s * p;
      const size_t sm = s * m;
      for (size_t q = 0; q < s; q += 4) {
        V ur[4], ui[4];
        Dft4(Ld<V>(ar + q), Ld<V>(ai + q), Ld<V>(ar + sm + q), Ld<V>(ai + sm + q), Ld<V>(ar + 2 * sm + q), Ld<V>(ai + 2 * sm + q),
             Ld<V>(ar + 3 * sm + q), Ld<V>(ai + 3 * sm + q), ur, ui);
        Twiddle(ur[1], ui[1], w1r, w1i);
        Twiddle(ur[2], ui[2], w2r, w2i);
        Twiddle(ur[3], ui[3], w3r, w3i);
        St(or_ + q, ur[0]);
        St(oi + q, ui[0]);
        St(or_ + s + q, ur[1]);
        St(oi + s + q, ui[1]);
        St(or_ + 2 * s + q, ur[2]);
        St(oi + 2 * s + q, ui[2]);
        St(or_ + 3 * s + q, ur[3]);
        St(oi + 3 * s + q, ui[3]);
      }
    }
    Tw += 6 * m;
    std::swap(xr, yr);
    std::swap(xi, yi);
  }
  // Last stage, without twiddles: radix 4 (n = 4) or radix 2 (n = 2).
  if (n == 4) {
    for (size_t q = 0; q < s; q += 4) {
      V ur[4], ui[4];
      Dft4(Ld<V>(xr + q), Ld<V>(xi + q), Ld<V>(xr + s + q), Ld<V>(xi + s + q), Ld<V>(xr + 2 * s + q), Ld<V>(xi + 2 * s + q),
           Ld<V>(xr + 3 * s + q), Ld<V>(xi + 3 * s + q), ur, ui);
      Out.Put(q, ur[0], ui[0]);
      Out.Put(q + s, ur[1], ui[1]);
      Out.Put(q + 2 * s, ur[2], ui[2]);
      Out.Put(q + 3 * s, ur[3], ui[3]);
    }
  } else {
    for (size_t q = 0; q < s; q += 4) {
      const V ar = Ld<V>(xr + q), ai = Ld<V>(xi + q), br = Ld<V>(xr + s + q), bi = Ld<V>(xi + s + q);
      Out.Put(q, ar + br, ai + bi);
      Out.Put(q + s, ar - br, ai - bi);
    }
  }
}

// The complex transform of Plan from In to Out (the output split arrays, if
// any, are not scratch buffer 0 or the one written before last).
template <class V, class TIn, class TOut>
[[gnu::always_inline]] inline void Transform(const TKVComplexPlan& Plan, const TIn& In, const TOut& Out, TScratch& S) {
  if (Plan.N >= 16) TransformVector<V>(Plan, In, Out, S);
  else TransformScalar(Plan, In, Out, S);
}

// The scratch buffer a transform of Plan leaves free for split output.
int FreeBuffer(const TKVComplexPlan& Plan) {
  if (Plan.N < 16) return 0;  // unused: the scalar path's output goes through a copy
  // The first stage writes buffer 0, each middle stage flips, the last reads the current one.
  int Middle = 0;
  for (int n = Plan.N / 4; n >= 8; n /= 4) ++Middle;
  return (Middle & 1) ? 0 : 1;
}

// Complex transform; Inverse swaps real and imaginary parts on the way in
// and out, which turns the forward stages into the inverse transform.
template <class V> [[gnu::always_inline]] inline void ComplexBody(const TKVComplexPlan& Plan, const double* Src, double* Dst, double Scale, bool Inverse) {
  TScratch& S = Scratch(size_t(Plan.N));
  if (Inverse) Transform<V>(Plan, TInInterleaved<true>{Src}, TOutInterleaved<true>{Dst, Scale}, S);
  else Transform<V>(Plan, TInInterleaved<false>{Src}, TOutInterleaved<false>{Dst, Scale}, S);
}

// Forward real transform, N >= 4: the half-length transform of the pairs
// (x[2n], x[2n+1]) into split scratch, then the split
// X[k] = E[k] + w^k·O[k] with 2E = Z[k] + conj Z[M−k], 2iO = Z[k] − conj Z[M−k];
// k and M − k together.
template <class V> [[gnu::always_inline]] inline void RealFwdBody(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) {
  const int N = s.N, M = N / 2;
  TScratch& S = Scratch(size_t(M));
  double* zr = S.R[FreeBuffer(s.Half)];
  double* zi = S.I[FreeBuffer(s.Half)];
  if (M < 16) {
    // The scalar path writes its output from either buffer: through a copy.
    double tr[8], ti[8];
    Transform<V>(s.Half, TInInterleaved<false>{Src}, TOutSplit{tr, ti}, S);
    std::memcpy(zr, tr, sizeof(double) * size_t(M));
    std::memcpy(zi, ti, sizeof(double) * size_t(M));
  } else {
    Transform<V>(s.Half, TInInterleaved<false>{Src}, TOutSplit{zr, zi}, S);
  }
  const double f = s.FwdScale, h = 0.5 * f;
  const double* WRe = s.WRe.data();
  const double* WIm = s.WIm.data();
  Dst[0] = (zr[0] + zi[0]) * f;
  Dst[1] = 0.0;
  Dst[N] = (zr[0] - zi[0]) * f;
  Dst[N + 1] = 0.0;
  int k = 1;
  // Four k at a time while k + 3 < M/2 (the partners M − k stay above M/2).
  for (; k + 3 < M / 2; k += 4) {
    const int j = M - k - 3;  // the partners, lowest first
    const V zkr = Ld<V>(zr + k), zki = Ld<V>(zi + k), zjr = Rev(Ld<V>(zr + j)), zji = Rev(Ld<V>(zi + j));
    const V er = zkr + zjr, ei = zki - zji;
    V tr = zki + zji, ti = zjr - zkr;
    Twiddle(tr, ti, Ld<V>(WRe + k), Ld<V>(WIm + k));
    const V xkr = (er + tr) * h, xki = (ei + ti) * h;
    const V xjr = Rev((er - tr) * h), xji = Rev((ti - ei) * h);
    St(Dst + 2 * k, Shuf<0, 4, 1, 5>(xkr, xki));
    St(Dst + 2 * k + 4, Shuf<2, 6, 3, 7>(xkr, xki));
    St(Dst + 2 * j, Shuf<0, 4, 1, 5>(xjr, xji));
    St(Dst + 2 * j + 4, Shuf<2, 6, 3, 7>(xjr, xji));
  }
  for (; k <= M / 2; ++k) {
    const int j = M - k;
    const double er = zr[k] + zr[j], ei = zi[k] - zi[j];
    double tr = zi[k] + zi[j], ti = zr[j] - zr[k];
    Twiddle(tr, ti, WRe[k], WIm[k]);
    Dst[2 * k] = (er + tr) * h;
    Dst[2 * k + 1] = (ei + ti) * h;
    if (j != k) {
      // X[M − k] = conj(E[k]) + w^(M−k)·conj(O[k]) = conj(E[k] − w^k·O[k]).
      Dst[2 * j] = (er - tr) * h;
      Dst[2 * j + 1] = (ti - ei) * h;
    }
  }
}

// Inverse real transform, N >= 4: Z[k] = (X[k] + conj X[M−k]) +
// i·w^−k·(X[k] − conj X[M−k]) into split scratch, then the half-length
// inverse transform, whose pairs are (x[2n], x[2n+1]).
template <class V> [[gnu::always_inline]] inline void RealInvBody(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) {
  const int N = s.N, M = N / 2;
  TScratch& S = Scratch(size_t(M));
  const double* WRe = s.WRe.data();
  const double* WIm = s.WIm.data();
  // Buffer 1 holds Z: the vector path's first stage reads it and writes 0;
  // the scalar path copies it into 0 first.
  double* zr = S.R[1];
  double* zi = S.I[1];
  const auto One = [&](int k) {
    const int j = M - k;
    const double xkr = Src[2 * k], xki = Src[2 * k + 1], xjr = Src[2 * j], xji = Src[2 * j + 1];
    const double ar = xkr + xjr, ai = xki - xji;  // X[k] + conj X[j]
    double br = xkr - xjr, bi = xki + xji;        // X[k] − conj X[j], times conj(w) below
    Twiddle(br, bi, WRe[k], -WIm[k]);
    zr[k] = ar - bi;
    zi[k] = ai + br;
    // Z[M − k] from the same pair: conj(a) + i·conj(conj(w)·b).
    if (j != k && j < M) {
      zr[j] = ar + bi;
      zi[j] = br - ai;
    }
  };
  One(0);
  int k = 1;
  for (; k + 3 < M / 2; k += 4) {
    const int j = M - k - 3;
    const V k0 = Ld<V>(Src + 2 * k), k1 = Ld<V>(Src + 2 * k + 4), j0 = Ld<V>(Src + 2 * j), j1 = Ld<V>(Src + 2 * j + 4);
    const V xkr = Shuf<0, 2, 4, 6>(k0, k1), xki = Shuf<1, 3, 5, 7>(k0, k1);
    const V xjr = Shuf<6, 4, 2, 0>(j0, j1), xji = Shuf<7, 5, 3, 1>(j0, j1);
    const V ar = xkr + xjr, ai = xki - xji;
    V br = xkr - xjr, bi = xki + xji;
    Twiddle(br, bi, Ld<V>(WRe + k), -Ld<V>(WIm + k));
    St(zr + k, ar - bi);
    St(zi + k, ai + br);
    St(zr + j, Rev(ar + bi));
    St(zi + j, Rev(br - ai));
  }
  for (; k <= M / 2; ++k) One(k);
  Transform<V>(s.Half, TInSplit{zi, zr}, TOutInterleaved<true>{Dst, s.InvScale}, S);
}

// Each body built for AVX2 with FMA and for the baseline processor.
[[gnu::target("avx2,fma")]] void ComplexWide(const TKVComplexPlan& P, const double* Src, double* Dst, double Scale, bool Inv) {
  ComplexBody<V4>(P, Src, Dst, Scale, Inv);
}
void ComplexNarrow(const TKVComplexPlan& P, const double* Src, double* Dst, double Scale, bool Inv) {
  ComplexBody<P4>(P, Src, Dst, Scale, Inv);
}
[[gnu::target("avx2,fma")]] void RealFwdWide(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) { RealFwdBody<V4>(s, Src, Dst); }
void RealFwdNarrow(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) { RealFwdBody<P4>(s, Src, Dst); }
[[gnu::target("avx2,fma")]] void RealInvWide(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) { RealInvBody<V4>(s, Src, Dst); }
void RealInvNarrow(const IppsFFTSpec_R_64f& s, const double* Src, double* Dst) { RealInvBody<P4>(s, Src, Dst); }

// The wide build runs when the processor has AVX2 and FMA; KVUseWideFFT
// switches to the baseline build and back.
const bool CanUseWide = [] {
  __builtin_cpu_init();
  return KVHasWideVectors() && __builtin_cpu_supports("fma") != 0;
}();
std::atomic<bool> UseWide{CanUseWide};

bool HasWideVectors() { return UseWide.load(std::memory_order_relaxed); }

template <typename TSpec>
IppStatus InitScales(TSpec& Spec, int N, int Flag) {
  return KVTransformScales(N, Flag, Spec.FwdScale, Spec.InvScale);
}

void ComplexTransform(const TKVComplexPlan& Plan, const Ipp64fc* pSrc, Ipp64fc* pDst, double Scale, bool Inverse) {
  const double* Src = reinterpret_cast<const double*>(pSrc);
  double* Dst = reinterpret_cast<double*>(pDst);
  if (HasWideVectors()) ComplexWide(Plan, Src, Dst, Scale, Inverse);
  else ComplexNarrow(Plan, Src, Dst, Scale, Inverse);
}

} // namespace

IppStatus KVTransformScales(int N, int Flag, double& AForward, double& AInverse) {
  AForward = AInverse = 1.0;
  switch (Flag) {
    case IPP_FFT_DIV_FWD_BY_N: AForward = 1.0 / N; break;
    case IPP_FFT_DIV_INV_BY_N: AInverse = 1.0 / N; break;
    case IPP_FFT_DIV_BY_SQRTN: AForward = AInverse = 1.0 / std::sqrt(double(N)); break;
    case IPP_FFT_NODIV_BY_ANY: break;
    default: return ippStsFftFlagErr;
  }
  return ippStsNoErr;
}

bool KVUseWideFFT(bool Wide) {
  UseWide.store(Wide && CanUseWide, std::memory_order_relaxed);
  return HasWideVectors();
}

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
  if (HasWideVectors()) RealFwdWide(s, pSrc, pDst);
  else RealFwdNarrow(s, pSrc, pDst);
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
  if (HasWideVectors()) RealInvWide(s, pSrc, pDst);
  else RealInvNarrow(s, pSrc, pDst);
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
