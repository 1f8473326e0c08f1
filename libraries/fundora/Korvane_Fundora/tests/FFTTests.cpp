// Complex and real FFTs: numpy references, normalisation flags, CCS packing.
#include "FundoraTestSupport.h"
#include "WYBasicDispatcher.h"

#include <cmath>
#include <random>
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
