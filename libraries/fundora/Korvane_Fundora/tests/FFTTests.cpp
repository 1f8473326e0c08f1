// Complex and real FFTs: numpy references, normalisation flags, CCS packing.
#include "FundoraTestSupport.h"
#include "KVPrimitives.h"
#include "WYBasicDispatcher.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <thread>

using namespace Korvane;
using FundoraTest::Complex;
using FundoraTest::Fixture;
using FundoraTest::Interleaved;
using FundoraTest::Near;

TEST(FundoraFFT, ComplexAgainstNumpy) {
  for (int Order = 0; Order <= 6; ++Order) {
    SCOPED_TRACE(Order);
    const int N = 1 << Order;
    const auto In = Complex(Fixture("fft_c_in_" + std::to_string(Order)));
    const auto& Expected = Fixture("fft_c_out_" + std::to_string(Order));
    IppsFFTSpec_C_64fc* Spec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&Spec, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate), ippStsNoErr);
    std::vector<Ipp64fc> Out(In.size()), Back(In.size());
    ASSERT_EQ(ippsFFTFwd_CToC_64fc(In.data(), Out.data(), Spec, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(Interleaved(Out), Expected, 1e-13));
    ippsFFTInv_CToC_64fc(Out.data(), Back.data(), Spec, nullptr);  // unscaled: N times the input
    for (auto& v : Back) v = {v.re / N, v.im / N};
    EXPECT_TRUE(Near(Interleaved(Back), Interleaved(In), 1e-13));
    std::vector<Ipp64fc> InPlace = In;  // source and destination may be one array
    ippsFFTFwd_CToC_64fc(InPlace.data(), InPlace.data(), Spec, nullptr);
    EXPECT_TRUE(Near(Interleaved(InPlace), Expected, 1e-13));
    ippsFFTFree_C_64fc(Spec);
  }
}

TEST(FundoraFFT, RealToCcsAgainstNumpy) {
  for (int Order = 0; Order <= 6; ++Order) {
    SCOPED_TRACE(Order);
    const int N = 1 << Order;
    const auto& In = Fixture("fft_r_in_" + std::to_string(Order));
    const auto& Expected = Fixture("fft_r_out_" + std::to_string(Order));  // N/2 + 1 bins: the CCS layout
    IppsFFTSpec_R_64f* Spec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_R_64f(&Spec, Order, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast), ippStsNoErr);
    std::vector<double> Ccs(static_cast<size_t>(N) + 2, -9.0), Back(static_cast<size_t>(N));
    ASSERT_EQ(ippsFFTFwd_RToCCS_64f(In.data(), Ccs.data(), Spec, nullptr), ippStsNoErr);
    if (N == 1) Ccs.resize(2);  // one point: one bin
    EXPECT_TRUE(Near(Ccs, Expected, 1e-13));
    Ccs.resize(static_cast<size_t>(N) + 2, 0.0);
    ASSERT_EQ(ippsFFTInv_CCSToR_64f(Ccs.data(), Back.data(), Spec, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(Back, In, 1e-13));
    // The full spectrum from the CCS result.
    std::vector<Ipp64fc> Full(static_cast<size_t>(N));
    std::memcpy(Full.data(), Ccs.data(), sizeof(Ipp64fc) * static_cast<size_t>(N / 2 + 1));
    ippsConjCcs_64fc_I(Full.data(), N);
    for (int k = 1; k < N; ++k) {
      EXPECT_DOUBLE_EQ(Full[k].re, Full[N - k].re);
      EXPECT_DOUBLE_EQ(Full[k].im, -Full[N - k].im);
    }
    ippsFFTFree_R_64f(Spec);
  }
}

namespace {

// The input rule of fixtures/make_fft_fixtures.py: u(i) in [−1/2, 1/2).
double U(uint64_t i) {
  uint64_t h = i * 0x9E3779B97F4A7C15ull;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return double(h >> 32) / 4294967296.0 - 0.5;
}

// The complex values (interleaved) or reals of AValues at the fixture's indices.
template <typename T> std::vector<double> At(const std::vector<T>& AValues, const std::vector<double>& AIndices) {
  std::vector<double> r;
  for (double i : AIndices) {
    const T& v = AValues[size_t(i)];
    if constexpr (std::is_same_v<T, Ipp64fc>) {
      r.push_back(v.re);
      r.push_back(v.im);
    } else {
      r.push_back(v);
    }
  }
  return r;
}

// Every order from 1 point to 65,536, each path (complex forward and inverse,
// real forward and inverse, out of place and in place) against numpy: the
// orders cover the small sizes done one value at a time, odd orders (a last
// radix-2 stage) and even ones, and the real paths' half-length transforms.
void ExpectEveryPathAtEveryOrderAgainstNumpy() {
  for (int Order = 0; Order <= 16; ++Order) {
    SCOPED_TRACE(Order);
    const size_t N = size_t(1) << Order;
    const std::string o = std::to_string(Order);
    const auto& CAt = Fixture("c_at_" + o, "fft.txt");
    const auto& RAt = Fixture("r_at_" + o, "fft.txt");
    const double Tol = 1e-12;
    // Complex, forward and inverse (without normalisation).
    std::vector<Ipp64fc> z(N), Z(N), Zi(N);
    for (size_t n = 0; n < N; ++n) z[n] = {U(2 * n), U(2 * n + 1)};
    IppsFFTSpec_C_64fc* C = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&C, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ippsFFTFwd_CToC_64fc(z.data(), Z.data(), C, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(At(Z, CAt), Fixture("c_fwd_" + o, "fft.txt"), Tol));
    ASSERT_EQ(ippsFFTInv_CToC_64fc(z.data(), Zi.data(), C, nullptr), ippStsNoErr);
    EXPECT_TRUE(Near(At(Zi, CAt), Fixture("c_inv_" + o, "fft.txt"), Tol));
    std::vector<Ipp64fc> InPlace = z;
    ippsFFTFwd_CToC_64fc(InPlace.data(), InPlace.data(), C, nullptr);
    EXPECT_TRUE(Near(Interleaved(InPlace), Interleaved(Z), 0.0)) << "in place, forward";
    InPlace = z;
    ippsFFTInv_CToC_64fc(InPlace.data(), InPlace.data(), C, nullptr);
    EXPECT_TRUE(Near(Interleaved(InPlace), Interleaved(Zi), 0.0)) << "in place, inverse";
    ippsFFTFree_C_64fc(C);
    // Real forward into CCS, and the inverse from a CCS spectrum.
    std::vector<double> x(N + 2), X(N + 2, -9.0), c(N + 2), xi(N + 2);
    for (size_t n = 0; n < N; ++n) x[n] = U(n + 7);
    for (size_t k = 0; k <= N / 2; ++k) {
      c[2 * k] = U(2 * k + 1);
      c[2 * k + 1] = (k == 0 || k == N / 2) ? 0.0 : U(2 * k + 2);
    }
    IppsFFTSpec_R_64f* R = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_R_64f(&R, Order, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ippsFFTFwd_RToCCS_64f(x.data(), X.data(), R, nullptr), ippStsNoErr);
    std::vector<Ipp64fc> Bins(N / 2 + 1);
    std::memcpy(Bins.data(), X.data(), sizeof(Ipp64fc) * Bins.size());
    EXPECT_TRUE(Near(At(Bins, RAt), Fixture("r_fwd_" + o, "fft.txt"), Tol));
    ASSERT_EQ(ippsFFTInv_CCSToR_64f(c.data(), xi.data(), R, nullptr), ippStsNoErr);
    xi.resize(N);
    EXPECT_TRUE(Near(At(xi, CAt), Fixture("r_inv_" + o, "fft.txt"), Tol));
    std::vector<double> RInPlace = x;
    ippsFFTFwd_RToCCS_64f(RInPlace.data(), RInPlace.data(), R, nullptr);
    if (N == 1) X.resize(2);  // one point writes one bin
    RInPlace.resize(X.size());
    EXPECT_TRUE(Near(RInPlace, X, 0.0)) << "in place, real forward";
    RInPlace = c;
    ippsFFTInv_CCSToR_64f(RInPlace.data(), RInPlace.data(), R, nullptr);
    RInPlace.resize(N);
    EXPECT_TRUE(Near(RInPlace, xi, 0.0)) << "in place, real inverse";
    ippsFFTFree_R_64f(R);
  }
}

} // namespace

// The loops are built twice, for AVX2 with FMA and for the baseline
// processor, and a machine runs one of them: the test runs each build this
// processor can run, so a fault in the other one shows here too.
TEST(FundoraFFT, EveryPathAtEveryOrderAgainstNumpy) {
  struct TRestore {
    ~TRestore() { KVPrimitives::KVUseWideFFT(true); }
  } Restore;
  int Builds = 0;
  for (const bool Wide : {true, false}) {
    if (KVPrimitives::KVUseWideFFT(Wide) != Wide) continue;  // no AVX2 with FMA here
    SCOPED_TRACE(Wide ? "wide build (AVX2, FMA)" : "baseline build");
    ExpectEveryPathAtEveryOrderAgainstNumpy();
    ++Builds;
  }
  EXPECT_EQ(Builds, KVPrimitives::KVHasWideVectors() && __builtin_cpu_supports("fma") ? 2 : 1);
}

TEST(FundoraFFT, NormalisationFlagsAndLargeOrders) {
  // An impulse at 1: forward bins e^(−2πik/N); check each flag's scales.
  struct {
    int Flag;
    double Fwd, Inv;  // as multiples of 1, N and √N
  } const Cases[] = {
    {IPP_FFT_NODIV_BY_ANY, 1.0, 1.0}, {IPP_FFT_DIV_FWD_BY_N, -1.0, 1.0}, {IPP_FFT_DIV_INV_BY_N, 1.0, -1.0}, {IPP_FFT_DIV_BY_SQRTN, -0.5, -0.5},
  };
  const int Order = 12, N = 1 << Order;
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Flag);
    const double FwdScale = c.Fwd == 1.0 ? 1.0 : std::pow(N, c.Fwd);
    const double InvScale = c.Inv == 1.0 ? 1.0 : std::pow(N, c.Inv);
    IppsFFTSpec_C_64fc* Spec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&Spec, Order, c.Flag, ippAlgHintNone), ippStsNoErr);
    std::vector<Ipp64fc> x(N, Ipp64fc{0, 0}), X(N), Back(N);
    x[1] = {1.0, 0.0};
    ippsFFTFwd_CToC_64fc(x.data(), X.data(), Spec, nullptr);
    double Err = 0;
    for (int k = 0; k < N; ++k) {
      const double a = -2 * M_PI * k / N;
      Err = std::max({Err, std::fabs(X[k].re - FwdScale * std::cos(a)), std::fabs(X[k].im - FwdScale * std::sin(a))});
    }
    EXPECT_LT(Err, 1e-15 * N * FwdScale + 1e-15);
    ippsFFTInv_CToC_64fc(X.data(), Back.data(), Spec, nullptr);
    EXPECT_NEAR(Back[1].re, FwdScale * InvScale * N, 1e-12 * N);
    EXPECT_NEAR(Back[2].re, 0.0, 1e-12);
    ippsFFTFree_C_64fc(Spec);
    // Real transform, round trip with the same flag.
    IppsFFTSpec_R_64f* RSpec = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_R_64f(&RSpec, Order, c.Flag, ippAlgHintNone), ippStsNoErr);
    std::vector<double> r(N), Ccs(N + 2), rb(N);
    std::mt19937 Gen(Order);
    std::uniform_real_distribution<double> U(-1, 1);
    for (double& v : r) v = U(Gen);
    ippsFFTFwd_RToCCS_64f(r.data(), Ccs.data(), RSpec, nullptr);
    double Sum = 0;
    for (double v : r) Sum += v;
    EXPECT_NEAR(Ccs[0], Sum * FwdScale, 1e-12 * N);
    EXPECT_EQ(Ccs[1], 0.0);
    EXPECT_EQ(Ccs[N + 1], 0.0);
    ippsFFTInv_CCSToR_64f(Ccs.data(), rb.data(), RSpec, nullptr);
    for (int i = 0; i < N; i += 97) EXPECT_NEAR(rb[i], r[i] * FwdScale * InvScale * N, 1e-11 * N) << i;
    ippsFFTFree_R_64f(RSpec);
  }
  IppsFFTSpec_C_64fc* Spec = nullptr;
  EXPECT_EQ(ippsFFTInitAlloc_C_64fc(&Spec, -1, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTInitAlloc_C_64fc(&Spec, 4, 3, ippAlgHintNone), ippStsFftFlagErr);
  EXPECT_EQ(Spec, nullptr);
}

TEST(FundoraFFT, OneSpecificationServesSeveralThreads) {
  const int Order = 10, N = 1 << Order;
  IppsFFTSpec_C_64fc* Spec = nullptr;
  ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&Spec, Order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
  std::vector<std::thread> Threads;
  std::vector<double> Errors(4, 1.0);
  for (int t = 0; t < 4; ++t)
    Threads.emplace_back([&, t] {
      std::vector<Ipp64fc> x(N), X(N), Back(N);
      for (int i = 0; i < N; ++i) x[i] = {std::sin(i * (t + 1.0)), std::cos(i * 0.5 * t)};
      double Err = 0;
      for (int Round = 0; Round < 20; ++Round) {
        ippsFFTFwd_CToC_64fc(x.data(), X.data(), Spec, nullptr);
        ippsFFTInv_CToC_64fc(X.data(), Back.data(), Spec, nullptr);
        for (int i = 0; i < N; ++i) Err = std::max({Err, std::fabs(Back[i].re - x[i].re), std::fabs(Back[i].im - x[i].im)});
      }
      Errors[t] = Err;
    });
  for (auto& t : Threads) t.join();
  for (double e : Errors) EXPECT_LT(e, 1e-12);
  ippsFFTFree_C_64fc(Spec);
}
