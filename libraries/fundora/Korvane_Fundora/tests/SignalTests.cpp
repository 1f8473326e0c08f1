// Windows, correlation, convolution, filters and random numbers.
#include "FundoraTestSupport.h"
#include "WYBasicDispatcher.h"

#include <cmath>

using namespace Korvane;
using FundoraTest::Complex;
using FundoraTest::Fixture;
using FundoraTest::Interleaved;
using FundoraTest::Near;

// Each window routine multiplies its input by the window, so a vector of ones comes back as the
// window itself and can be compared with the fixture directly. The out-of-place, in-place and
// complex in-place forms must all agree.
TEST(FundoraWindows, SymmetricWindowsAgainstNumpy) {
  struct {
    const char* Name;
    IppStatus (*Real)(const Ipp64f*, Ipp64f*, int);
    IppStatus (*InPlace)(Ipp64f*, int);
    IppStatus (*ComplexInPlace)(Ipp64fc*, int);
  } const Cases[] = {
    {"bartlett", ippsWinBartlett_64f, ippsWinBartlett_64f_I, ippsWinBartlett_64fc_I},
    {"hann", ippsWinHann_64f, ippsWinHann_64f_I, ippsWinHann_64fc_I},
    {"hamming", ippsWinHamming_64f, ippsWinHamming_64f_I, ippsWinHamming_64fc_I},
  };
  // One even and one odd length: 9 points have a single centre sample, while with 8 the peak falls
  // between samples 3 and 4.
  for (int n : {8, 9}) {
    for (const auto& c : Cases) {
      SCOPED_TRACE(testing::Message() << c.Name << " " << n);
      const auto& Expected = Fixture(std::string("win_") + c.Name + "_" + std::to_string(n));
      std::vector<double> Ones(static_cast<size_t>(n), 1.0), w(static_cast<size_t>(n));
      EXPECT_EQ(c.Real(Ones.data(), w.data(), n), ippStsNoErr);
      EXPECT_TRUE(Near(w, Expected, 1e-14));
      // This overwrites Ones with the window, so it has to come after the out-of-place call that
      // reads the ones.
      c.InPlace(Ones.data(), n);
      EXPECT_TRUE(Near(Ones, Expected, 1e-14));
      // The weights are real and scale both parts alike. Starting from 1 + 2i, the imaginary part
      // must therefore end up at exactly twice the weight.
      std::vector<Ipp64fc> z(static_cast<size_t>(n), Ipp64fc{1.0, 2.0});
      c.ComplexInPlace(z.data(), n);
      for (int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(z[i].re, Expected[i]);
        EXPECT_DOUBLE_EQ(z[i].im, 2.0 * Expected[i]);
      }
    }
    // Blackman with the library's alpha: −0.16 is the classic window.
    const auto& Expected = Fixture("win_blackman_" + std::to_string(n));
    std::vector<double> w(static_cast<size_t>(n), 1.0), d(static_cast<size_t>(n));
    ippsWinBlackman_64f(w.data(), d.data(), n, -0.16);
    EXPECT_TRUE(Near(d, Expected, 1e-14));
    // w still holds ones here because the call above wrote only to d, so the in-place result is
    // again the bare window.
    ippsWinBlackman_64f_I(w.data(), n, -0.16);
    EXPECT_TRUE(Near(w, Expected, 1e-14));
    std::vector<Ipp64fc> z(static_cast<size_t>(n), Ipp64fc{1.0, 1.0});
    ippsWinBlackman_64fc_I(z.data(), n, -0.16);
    // Index 4 is checked for both lengths. For n = 9 it is the centre, where the weight is 0.42 +
    // 0.5 + 0.08 = 1.
    EXPECT_NEAR(z[n / 2].im, Expected[n / 2], 1e-14);
  }
  // Fewer than 3 points: a size error that changes nothing.
  double Two[] = {5.0, 5.0};
  EXPECT_EQ(ippsWinHann_64f_I(Two, 2), ippStsSizeErr);
  EXPECT_EQ(Two[0], 5.0);
  // The Jaehne test signal.
  double j[4];
  // Sample k is 2 · sin(π/2 · k² / 4): k = 0 gives 0 and k = 2 gives 2 · sin(π/2) = 2.
  ippsVectorJaehne_64f(j, 4, 2.0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(j[k], 2.0 * std::sin(0.5 * M_PI * k * k / 4), 1e-15);
}

// Raw and normalised autocorrelation share one signature and run through one table.
// Cross-correlation and convolution follow, with real and complex input.
TEST(FundoraCorrelation, AutoCrossAndConvolutionAgainstNumpy) {
  const auto& x = Fixture("x");
  const auto& h = Fixture("h");
  const int n = static_cast<int>(x.size());
  struct {
    const char* Expected;
    IppStatus (*Run)(const Ipp64f*, int, Ipp64f*, int);
  } const Auto[] = {{"autocorr_x", ippsAutoCorr_64f}, {"autocorr_x_norma", ippsAutoCorr_NormA_64f}, {"autocorr_x_normb", ippsAutoCorr_NormB_64f}};
  for (const auto& c : Auto) {
    SCOPED_TRACE(c.Expected);
    // The −1 prefill makes a lag that was never written show up, since the extra three must come
    // back as 0.
    std::vector<double> r(static_cast<size_t>(n) + 3, -1.0);  // lags past the length are 0
    EXPECT_EQ(c.Run(x.data(), n, r.data(), n + 3), ippStsNoErr);
    std::vector<double> Expected = Fixture(c.Expected);
    Expected.insert(Expected.end(), {0.0, 0.0, 0.0});
    EXPECT_TRUE(Near(r, Expected, 1e-13));
    // Asking for fewer lags must give the same leading values, so the normalisation may not depend
    // on the number of outputs.
    std::vector<double> Few(4);  // fewer lags than samples
    c.Run(x.data(), n, Few.data(), 4);
    EXPECT_TRUE(Near(Few, std::vector<double>(Expected.begin(), Expected.begin() + 4), 1e-13));
  }
  const auto cz = Complex(Fixture("c"));
  const int m = static_cast<int>(cz.size());
  std::vector<Ipp64fc> rc(cz.size());
  ippsAutoCorr_64fc(cz.data(), m, rc.data(), m);
  EXPECT_TRUE(Near(Interleaved(rc), Fixture("autocorr_c"), 1e-13));
  ippsAutoCorr_NormB_64fc(cz.data(), m, rc.data(), m);
  EXPECT_TRUE(Near(Interleaved(rc), Fixture("autocorr_c_normb"), 1e-13));
  ippsAutoCorr_NormA_64fc(cz.data(), m, rc.data(), m);
  // NormA divides by the length, so multiplying lag 0 by m gives back the raw sum. Element 0 of
  // the interleaved fixture is the real part of that lag.
  EXPECT_NEAR(rc[0].re * m, Fixture("autocorr_c")[0], 1e-12);
  // Cross-correlation over lags −4 … 11, past both ends.
  std::vector<double> cc(16);
  // Sixteen outputs from lag −4 upwards: output k belongs to lag k − 4. ASSERT stops the test here
  // if the call fails, before cc is compared.
  ASSERT_EQ(ippsCrossCorr_64f(h.data(), 5, x.data(), n, cc.data(), 16, -4), ippStsNoErr);
  EXPECT_TRUE(Near(cc, Fixture("crosscorr_h_x_lag_m4"), 1e-13));
  const auto dz = Complex(Fixture("d"));
  std::vector<Ipp64fc> ccz(8);
  ippsCrossCorr_64fc(cz.data(), 4, dz.data(), m, ccz.data(), 8, -2);
  EXPECT_TRUE(Near(Interleaved(ccz), Fixture("crosscorr_c4_d_lag_m2"), 1e-13));
  // Full convolution, either operand the longer one.
  std::vector<double> Conv(static_cast<size_t>(n) + 4);
  ASSERT_EQ(ippsConv_64f(x.data(), n, h.data(), 5, Conv.data()), ippStsNoErr);
  EXPECT_TRUE(Near(Conv, Fixture("conv_x_h"), 1e-13));
  // Convolution commutes, so the swapped operands are held to the same fixture.
  ippsConv_64f(h.data(), 5, x.data(), n, Conv.data());
  EXPECT_TRUE(Near(Conv, Fixture("conv_x_h"), 1e-13));
  // The smallest case has 1 + 1 − 1 = 1 output, 2 · 2 = 4. Both sources are the same variable,
  // which is fine as they are only read.
  double One = 2.0, Out[1];
  ippsConv_64f(&One, 1, &One, 1, Out);
  EXPECT_EQ(Out[0], 4.0);
  EXPECT_EQ(ippsConv_64f(x.data(), 0, h.data(), 5, Conv.data()), ippStsSizeErr);
  EXPECT_EQ(ippsAutoCorr_64f(x.data(), 0, Conv.data(), 3), ippStsSizeErr);
}

// Lags near the ends of int lie far past both sources: every output is 0 and
// nothing outside the sources is read (the lag plus the output index once
// wrapped round and named elements billions before them).
TEST(FundoraCorrelation, CrossCorrelationAtLagsNearTheEndsOfInt) {
  const double a[] = {1.0, 2.0, 3.0}, b[] = {4.0, 5.0};
  const Ipp64fc ca[] = {{1, 1}, {2, -1}, {0, 3}}, cb[] = {{4, 0}, {-1, 5}};
  // With four outputs the index reaches 3, so even INT32_MAX − 2 passes the end of int when lag
  // and index are added in 32 bits.
  for (int LowLag : {INT32_MAX, INT32_MAX - 2, INT32_MIN, INT32_MIN + 1, -INT32_MAX}) {
    SCOPED_TRACE(LowLag);
    // The prefill of 7 proves that the zeros are written, not left over.
    std::vector<double> r(4, 7.0);
    EXPECT_EQ(ippsCrossCorr_64f(a, 3, b, 2, r.data(), 4, LowLag), ippStsNoErr);
    EXPECT_EQ(r, std::vector<double>(4, 0.0));
    std::vector<Ipp64fc> rc(4, Ipp64fc{7, 7});
    EXPECT_EQ(ippsCrossCorr_64fc(ca, 3, cb, 2, rc.data(), 4, LowLag), ippStsNoErr);
    EXPECT_EQ(Interleaved(rc), std::vector<double>(8, 0.0));
  }
  // The lags next to the sources still sum: lag −2 overlaps a[2]·b[0].
  std::vector<double> r(3, 7.0);
  // The three lags are −3, −2 and −1. Nothing overlaps at −3, lag −2 gives 3 · 4 = 12, and lag −1
  // gives 2 · 4 + 3 · 5 = 23.
  ippsCrossCorr_64f(a, 3, b, 2, r.data(), 3, -3);
  EXPECT_EQ(r, (std::vector<double>{0.0, 12.0, 23.0}));
}

// Each filter keeps its history in an allocated state. Feeding one signal in pieces must give the
// same output as a single run, so the block calls have to stay in signal order.
TEST(FundoraFilters, FirIirAndBiquadsAgainstScipy) {
  const auto& x = Fixture("x");
  const int n = static_cast<int>(x.size());
  // FIR in two blocks: the state carries the history across calls.
  IppsFIRState_64f* Fir = nullptr;
  ASSERT_EQ(ippsFIRInitAlloc_64f(&Fir, Fixture("h").data(), 5, nullptr), ippStsNoErr);
  std::vector<double> y(x.size());
  // The first block is shorter than the five taps, so outputs 3 to 6 still need inputs that only
  // the first call saw.
  ippsFIR_64f(x.data(), y.data(), 3, Fir);
  ippsFIR_64f(x.data() + 3, y.data() + 3, n - 3, Fir);
  EXPECT_TRUE(Near(y, Fixture("fir_x_h"), 1e-13));
  // Fir is reused for the next state, so the old one is freed first or its pointer would be lost.
  ippsFIRFree_64f(Fir);
  // A delay line of the five inputs before sample 8, oldest first, carries on
  // where the first filter was.
  ASSERT_EQ(ippsFIRInitAlloc_64f(&Fir, Fixture("h").data(), 5, x.data() + 3), ippStsNoErr);
  std::vector<double> Tail(x.size() - 8);
  // With five taps, output 8 draws on x[4] to x[8], so its first four inputs must come from the
  // supplied delay line.
  ippsFIR_64f(x.data() + 8, Tail.data(), n - 8, Fir);
  EXPECT_TRUE(Near(Tail, std::vector<double>(Fixture("fir_x_h").begin() + 8, Fixture("fir_x_h").end()), 1e-13));
  ippsFIRFree_64f(Fir);
  // IIR of order 3 (a0 = 2 in the taps: they are normalised).
  IppsIIRState_64f* Iir = nullptr;
  ASSERT_EQ(ippsIIRInitAlloc_64f(&Iir, Fixture("iir_ba").data(), 3, nullptr), ippStsNoErr);
  std::vector<double> Scaled(x.size());
  // Normalising divides the b taps by 2 as well, which halves the output. The filter is linear, so
  // doubling the input brings it back to the fixture.
  for (size_t i = 0; i < x.size(); ++i) Scaled[i] = x[i] * 2.0;  // b is unscaled, a doubled: y is half
  ippsIIR_64f(Scaled.data(), y.data(), 6, Iir);
  // The split at 6 also tests the feedback: the recursion needs the history left by the first
  // block.
  ippsIIR_64f(Scaled.data() + 6, y.data() + 6, n - 6, Iir);
  EXPECT_TRUE(Near(y, Fixture("iir_x"), 1e-12));
  ippsIIRFree_64f(Iir);
  IppsIIRState_64f* Bq = nullptr;
  ASSERT_EQ(ippsIIRInitAlloc_BiQuad_64f(&Bq, Fixture("biquad_sos").data(), 2, nullptr), ippStsNoErr);
  // The same run call serves both kinds of state; the biquad form differs only in how the state is
  // set up, here with two sections.
  ippsIIR_64f(x.data(), y.data(), n, Bq);
  EXPECT_TRUE(Near(y, Fixture("biquad_x"), 1e-12));
  ippsIIRFree_64f(Bq);
  // Read as order 0, this is b0 = 1 and a0 = 0, and normalising would divide by zero. The FIR call
  // below is refused for having no taps.
  const double ZeroA0[] = {1.0, 0.0};
  EXPECT_EQ(ippsIIRInitAlloc_64f(&Iir, ZeroA0, 0, nullptr), ippStsDivByZeroErr);
  EXPECT_EQ(ippsFIRInitAlloc_64f(&Fir, ZeroA0, 0, nullptr), ippStsSizeErr);
}

TEST(FundoraRandom, UniformWithinBoundsAndReproducible) {
  unsigned Seed = 12345, Seed2 = 12345;
  std::vector<double> a(2000), b(2000);
  ippsRandUniform_Direct_64f(a.data(), 2000, -2.0, 3.0, &Seed);
  // The generator updates the seed through the pointer, so 1000 + 1000 draws from an equal seed
  // must match 2000 drawn at once.
  ippsRandUniform_Direct_64f(b.data(), 1000, -2.0, 3.0, &Seed2);
  ippsRandUniform_Direct_64f(b.data() + 1000, 1000, -2.0, 3.0, &Seed2);
  EXPECT_EQ(a, b);  // the state carries on across calls
  double Mean = 0;
  for (double v : a) {
    EXPECT_GE(v, -2.0);
    EXPECT_LT(v, 3.0);
    Mean += v / 2000;
  }
  // The expected mean is (−2 + 3) / 2 = 0.5. Its standard error over 2000 draws is about 0.03, so
  // the tolerance is wide for a fixed seed.
  EXPECT_NEAR(Mean, 0.5, 0.15);
  std::vector<Ipp16s> s(2000);
  ippsRandUniform_Direct_16s(s.data(), 2000, -3, 3, &Seed);
  bool Seen[7] = {};
  for (Ipp16s v : s) {
    // These are ASSERTs because v + 3 indexes Seen below: −3 to 3 maps to 0 to 6, and a value
    // outside would write past the array.
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    Seen[v + 3] = true;
  }
  for (bool b2 : Seen) EXPECT_TRUE(b2);  // both ends included
}
