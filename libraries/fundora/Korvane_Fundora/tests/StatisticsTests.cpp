// Conversions, statistics, norms and thresholds.
#include "FundoraTestSupport.h"
#include "WYBasicDispatcher.h"
#include "WYNormDispatcher.h"
#include "WYScopeDispatcher.h"

#include <cmath>
#include <limits>

using namespace Korvane;
using FundoraTest::Complex;
using FundoraTest::Inf;
using FundoraTest::Fixture;
using FundoraTest::Interleaved;
using FundoraTest::Near;

// Conversions are checked against numpy first, then on special values and scale factors worked out
// by hand. The end covers building and splitting complex vectors and the polar round trip.
TEST(FundoraConversions, RoundingAndSaturationAgainstNumpy) {
  const auto& In = Fixture("conv_in");
  const int n = static_cast<int>(In.size());
  std::vector<float> f(In.size());
  ASSERT_EQ(WYBasicDispatcher::ippsConvert_64f32f(In.data(), f.data(), n), ippStsNoErr);
  // A tolerance of 0 asks for exact agreement. Widening a single to double loses nothing, so the
  // comparison adds no error of its own.
  EXPECT_TRUE(Near(std::vector<double>(f.begin(), f.end()), Fixture("conv_to_single"), 0.0));
  struct {
    IppRoundMode Mode;
    const char* Expected;
  } const Cases[] = {{ippRndNear, "conv_round_even"}, {ippRndZero, "conv_round_zero"}};
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Expected);
    std::vector<Ipp32s> i(In.size());
    // The last argument is the scale factor: the result is divided by 2 to that power, so 0 leaves
    // the value as it is.
    ippsConvert_64f32s_Sfs(In.data(), i.data(), n, c.Mode, 0);
    EXPECT_TRUE(Near(std::vector<double>(i.begin(), i.end()), Fixture(c.Expected), 0.0));
    std::vector<float> Singles(In.begin(), In.end());
    // Only the first six inputs are used, because narrowing another value to single could move it
    // across a rounding boundary and change the expected integer.
    ippsConvert_32f32s_Sfs(Singles.data(), i.data(), 6, c.Mode, 0);  // the exactly representable halves
    EXPECT_TRUE(Near(std::vector<double>(i.begin(), i.begin() + 6),
                     std::vector<double>(Fixture(c.Expected).begin(), Fixture(c.Expected).begin() + 6), 0.0));
  }
  // Special values and scale factors.
  const double Special[] = {NAN, Inf, -Inf, 10.0, -10.0, 2.5};
  Ipp32s i[6];
  // Scale factor 1 halves before rounding: 10 becomes 5 and 2.5 becomes 1.25, then 1. NaN turns
  // into 0, and the infinities saturate at the ends of the 32-bit range.
  ippsConvert_64f32s_Sfs(Special, i, 6, ippRndNear, 1);
  EXPECT_EQ(std::vector<Ipp32s>(i, i + 6), (std::vector<Ipp32s>{0, INT32_MAX, INT32_MIN, 5, -5, 1}));
  // Financial rounding takes a half away from zero, so 2.5 gives 3 where rounding to even would
  // give 2.
  ippsConvert_64f32s_Sfs(Special + 5, i, 1, ippRndFinancial, 0);
  EXPECT_EQ(i[0], 3);
  float fs[3];
  WYScopeDispatcher::ippsConvert_64f32f(Special, fs, 3);
  EXPECT_TRUE(std::isnan(fs[0]));
  EXPECT_EQ(fs[1], std::numeric_limits<float>::infinity());
  const Ipp16s s16[] = {-32768, 3, 32767};
  double d[3];
  // Scale factor 2 divides by 4, and the quotients keep their fraction: 3 becomes 0.75 and 32767
  // becomes 8191.75.
  ippsConvert_16s64f_Sfs(s16, d, 3, 2);
  EXPECT_TRUE(Near({d[0], d[1], d[2]}, {-8192.0, 0.75, 8191.75}, 0.0));
  const Ipp32s s32[] = {INT32_MIN, 16777217};
  // 16777217 is 2^24 + 1. A double holds it exactly, but a single has 24 significant bits, so
  // below it lies halfway between 16777216 and 16777218.
  ippsConvert_32s64f(s32, d, 2);
  EXPECT_EQ(d[1], 16777217.0);
  ippsConvert_32s32f(s32, fs, 2);
  EXPECT_EQ(fs[1], 16777216.0f);  // nearest single, ties to even
  const float f32[] = {0.1f};
  ippsConvert_32f64f(f32, d, 1);
  // Widening must keep the single's own value, which is not the double 0.1.
  EXPECT_EQ(d[0], static_cast<double>(0.1f));
  const double Re[] = {1, 2}, Im[] = {3, 4};
  Ipp64fc c[2];
  // A null part stands for zeros. The imaginary part is left out here, and the real one in the
  // single-precision call further down.
  ippsRealToCplx_64f(Re, nullptr, c, 2);
  EXPECT_TRUE(Near(Interleaved({c[0], c[1]}), {1, 0, 2, 0}, 0.0));
  ippsRealToCplx_64f(Re, Im, c, 2);
  ippsImag_64fc(c, d, 2);
  EXPECT_EQ(d[1], 4.0);
  ippsReal_64fc(c, d, 2);
  EXPECT_EQ(d[1], 2.0);
  const float Ref[] = {1, 2};
  Ipp32fc cf[2];
  ippsRealToCplx_32f(nullptr, Ref, cf, 2);
  EXPECT_EQ(cf[1].re, 0.0f);
  EXPECT_EQ(cf[1].im, 2.0f);
  // Polar and Cartesian forms, there and back.
  double m[2], p[2], x[2], y[2];
  ippsCartToPolar_64f(Re, Im, m, p, 2);
  // The second point is 2 + 4i, with magnitude √(4 + 16) = √20. The phase takes the imaginary part
  // as the first argument of atan2.
  EXPECT_DOUBLE_EQ(m[1], std::sqrt(20.0));
  EXPECT_DOUBLE_EQ(p[0], std::atan2(3.0, 1.0));
  ippsPolarToCart_64f(m, p, x, y, 2);
  EXPECT_TRUE(Near({x[0], x[1], y[0], y[1]}, {1, 2, 3, 4}));
  float mf[2], pf[2], xf[2], yf[2];
  const float Ref2[] = {1, 2}, Imf[] = {3, 4};
  ippsCartToPolar_32f(Ref2, Imf, mf, pf, 2);
  ippsPolarToCart_32f(mf, pf, xf, yf, 2);
  EXPECT_NEAR(xf[1], 2.0f, 1e-6f);
  EXPECT_NEAR(yf[0], 3.0f, 1e-6f);
}

// The main vector is checked against numpy, then small hand-made vectors pin down what one sample,
// ties, infinities, NaN and no samples give.
TEST(FundoraStatistics, ReductionsAgainstNumpy) {
  const auto& x = Fixture("x");
  const auto& y = Fixture("y");
  const int n = static_cast<int>(x.size());
  const auto& Expected = Fixture("stats_x");  // sum, mean, std, min, argmin, max, argmax, dot
  double Sum, Mean, Std, Min, Max, Dot, Min2, Max2;
  int MinAt, MaxAt;
  ippsSum_64f(x.data(), n, &Sum);
  ippsMean_64f(x.data(), n, &Mean);
  ippsStdDev_64f(x.data(), n, &Std);
  ippsMinIndx_64f(x.data(), n, &Min, &MinAt);
  ippsMaxIndx_64f(x.data(), n, &Max, &MaxAt);
  ippsDotProd_64f(x.data(), y.data(), n, &Dot);
  ippsMinMax_64f(x.data(), n, &Min2, &Max2);
  // The two indices are cast to double so that all eight results fit one comparison. Their order
  // must follow the fixture's.
  EXPECT_TRUE(Near({Sum, Mean, Std, Min, double(MinAt), Max, double(MaxAt), Dot}, Expected, 1e-14));
  // The combined, single and indexed routines must pick the same element, so these comparisons are
  // exact.
  EXPECT_EQ(Min2, Min);
  EXPECT_EQ(Max2, Max);
  ippsMin_64f(x.data(), n, &Min2);
  ippsMax_64f(x.data(), n, &Max2);
  EXPECT_EQ(Min2, Min);
  EXPECT_EQ(Max2, Max);
  std::vector<float> xf(x.begin(), x.end());
  float Meanf;
  ippsMean_32f(xf.data(), n, &Meanf, ippAlgHintAccurate);
  // The mean is computed in single precision, hence the looser tolerance against the double
  // fixture.
  EXPECT_NEAR(Meanf, Expected[1], 1e-6);
  const auto c = Complex(Fixture("c"));
  const auto d = Complex(Fixture("d"));
  Ipp64fc Dc;
  ippsDotProd_64fc(c.data(), d.data(), static_cast<int>(c.size()), &Dc);
  EXPECT_TRUE(Near({Dc.re, Dc.im}, Fixture("c_dot_d"), 1e-14));
  // Edge cases: one sample, repeated extremes (first index), NaN, empty.
  struct {
    std::vector<double> In;
    // The deviation divides by n − 1. In the five-sample case the mean is 2 and the squares add up
    // to 36, so 36 / 4 = 9 gives 3. One sample gives 0 instead of 0 / 0, and an infinite sample
    // gives NaN through Inf − Inf.
    double Mean, Std, Min;
    // On a tie the first index counts: −1 stands at 1 and 3, and 1 is expected. NaN spoils the
    // mean and deviation but is skipped by the extremes, so {NaN, 3, 1} has its minimum at 2 and
    // its maximum at 1.
    int MinAt;
    double Max;
    int MaxAt;
  } const Cases[] = {
    {{4.0}, 4.0, 0.0, 4.0, 0, 4.0, 0},
    {{2.0, -1.0, 5.0, -1.0, 5.0}, 2.0, std::sqrt(9.0), -1.0, 1, 5.0, 2},
    {{Inf, 1.0}, Inf, NAN, 1.0, 1, Inf, 0},
    {{NAN, 3.0, 1.0}, NAN, NAN, 1.0, 2, 3.0, 1},
  };
  for (const auto& t : Cases) {
    SCOPED_TRACE(testing::Message() << "first " << t.In[0] << " of " << t.In.size());
    const int m = static_cast<int>(t.In.size());
    double Mn, Sd, Lo, Hi;
    int LoAt, HiAt;
    ippsMean_64f(t.In.data(), m, &Mn);
    ippsStdDev_64f(t.In.data(), m, &Sd);
    ippsMinIndx_64f(t.In.data(), m, &Lo, &LoAt);
    ippsMaxIndx_64f(t.In.data(), m, &Hi, &HiAt);
    EXPECT_TRUE(Near({Mn, Sd, Lo, double(LoAt), Hi, double(HiAt)}, {t.Mean, t.Std, t.Min, double(t.MinAt), t.Max, double(t.MaxAt)}));
    ippsMin_64f(t.In.data(), m, &Lo);
    ippsMax_64f(t.In.data(), m, &Hi);
    // No expected extreme is NaN, so plain equality works, including for the infinite maximum.
    EXPECT_EQ(Lo, t.Min);
    EXPECT_EQ(Hi, t.Max);
  }
  // An empty vector is a size error and a result of 0.
  double r = 7.0;
  int At = 3;
  EXPECT_EQ(ippsMean_64f(x.data(), 0, &r), ippStsSizeErr);
  EXPECT_EQ(r, 0.0);
  // r is set again so that the 0 checked below must come from the second call and not from the
  // first.
  r = 7.0;
  EXPECT_EQ(ippsMaxIndx_64f(x.data(), 0, &r, &At), ippStsSizeErr);
  EXPECT_EQ(r, 0.0);
  EXPECT_EQ(At, 0);
}

// The three norms of x − y are the sum of absolute differences, the root of the summed squares and
// the largest absolute difference.
TEST(FundoraNorms, DifferenceNormsAgainstNumpy) {
  const auto& x = Fixture("x");
  const auto& y = Fixture("y");
  const int n = static_cast<int>(x.size());
  double L1, L2, LInf;
  ippsNormDiff_L1_64f(x.data(), y.data(), n, &L1);
  ippsNormDiff_L2_64f(x.data(), y.data(), n, &L2);
  ippsNormDiff_Inf_64f(x.data(), y.data(), n, &LInf);
  EXPECT_TRUE(Near({L1, L2, LInf}, Fixture("norms_x_y"), 1e-14));
  const auto c = Complex(Fixture("c"));
  double Lc;
  ippsNorm_L2_64fc64f(c.data(), static_cast<int>(c.size()), &Lc);
  EXPECT_TRUE(Near({Lc}, Fixture("c_norm_l2"), 1e-14));
  const double a[] = {1.0, NAN}, b[] = {1.0, 0.0};
  // A NaN difference must reach the maximum norm. Comparisons with NaN are false, so a plain
  // running maximum would drop it; the minimum and maximum routines, by contrast, do skip NaN.
  ippsNormDiff_Inf_64f(a, b, 2, &LInf);
  EXPECT_TRUE(std::isnan(LInf));
  // Length 1 covers only the first pair, so the NaN behind it must not be touched: |1 − 1| = 0.
  ippsNormDiff_L1_64f(a, b, 1, &L1);
  EXPECT_EQ(L1, 0.0);
}

// Normalising by a subnormal or a huge divisor gives numpy's quotients
// (x − vsub) / vdiv exactly: no 0 · inf, no infinite quotient of a finite
// one, no bits lost to a subnormal reciprocal.
TEST(FundoraNorms, NormalizeByTinyAndHugeDivisorsAgainstNumpy) {
  // The values are chosen to break multiplication by a reciprocal. 1 / 1e-310 overflows to
  // infinity, which would turn 0 into NaN and 1e-300 into infinity, although 1e-300 / 1e-310 is
  // about 1e10. 1 / 1.5e308 is subnormal and has already lost bits.
  const std::vector<double> x = {0.0, 1e-300, -3e-300, 1e308, -1e308, 5e-324, 2.5};
  struct {
    double Sub, Div;
    std::vector<double> Expected;  // numpy's (x - Sub) / Div
  } const Cases[] = {
    {0.0, 1e-310, {0.0, 10000000000.00003, -30000000000.000095, Inf, -Inf, 4.9406564584124806e-14, Inf}},
    {0.0, 1.5e308, {0.0, 0.0, -0.0, 0.6666666666666666, -0.6666666666666666, 0.0, 1.6666666666666667e-308}},
    {2.5, 1e-310, {-Inf, -Inf, -Inf, Inf, -Inf, -Inf, 0.0}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << "(x - " << c.Sub << ") / " << c.Div);
    const int n = static_cast<int>(x.size());
    std::vector<double> d(x.size());
    ASSERT_EQ(ippsNormalize_64f(x.data(), d.data(), n, c.Sub, c.Div), ippStsNoErr);
    std::vector<Ipp64fc> z(x.size()), zd(x.size());
    // The imaginary parts and their offset are the negated real ones: −x − (−Sub) = −(x − Sub).
    // The imaginary result must therefore be the negative of the real one.
    for (size_t i = 0; i < x.size(); ++i) z[i] = {x[i], -x[i]};
    ASSERT_EQ(ippsNormalize_64fc(z.data(), zd.data(), n, {c.Sub, -c.Sub}, c.Div), ippStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) {
      // Equality is exact here, with no tolerance, except that 0.0 and −0.0 compare equal.
      EXPECT_EQ(d[i], c.Expected[i]) << i;
      EXPECT_EQ(zd[i].re, c.Expected[i]) << i;
      EXPECT_EQ(zd[i].im, -c.Expected[i]) << i;
    }
  }
}

// A complex value beyond the level at either end of the range (infinite
// parts, or subnormal ones) is replaced by the level with its phase, as
// numpy's level · exp(i · angle(z)) gives it; one with a NaN part is kept.
TEST(FundoraThresholds, ComplexValuesAtTheEndsOfTheRangeKeepTheirPhase) {
  // R2 is √2: level 2 at 135 degrees is (−2/√2, 2/√2) = (−√2, √2). Tiny is the smallest positive
  // double, so its square underflows to 0 and a magnitude taken from squares would lose the phase.
  constexpr double R2 = 1.4142135623730951, Tiny = 5e-324;
  struct {
    Ipp64fc z;
    double Level;
    IppCmpOp Op;
    // Infinite parts count as equal in size, and a finite part beside an infinite one vanishes, so
    // (−Inf, 7) points along the negative real axis. In the row with 3e-320 and 4e-320 the parts
    // are stored as 6072 and 8096 times Tiny, still exactly 3 : 4, so level 1e10 gives 6e9 and
    // 8e9.
    Ipp64fc Expected;
  } const Cases[] = {
    {{Inf, 0.0}, 5.0, ippCmpGreater, {5.0, 0.0}},
    {{-Inf, Inf}, 2.0, ippCmpGreater, {-R2, R2}},
    {{0.0, -Inf}, 3.0, ippCmpGreater, {0.0, -3.0}},
    {{-Inf, 7.0}, 1.0, ippCmpGreater, {-1.0, 0.0}},
    {{Tiny, 0.0}, 1.0, ippCmpLess, {1.0, 0.0}},
    {{-Tiny, Tiny}, 2.0, ippCmpLess, {-R2, R2}},
    {{0.0, -3 * Tiny}, 4.0, ippCmpLess, {0.0, -4.0}},
    {{3e-320, 4e-320}, 1e10, ippCmpLess, {6e9, 8e9}},
    {{1e300, 1e300}, 1.0, ippCmpGreater, {1 / R2, 1 / R2}},
    {{1e308, -1e308}, 1e-300, ippCmpGreater, {1e-300 / R2, -1e-300 / R2}},
    {{Inf, NAN}, 1.0, ippCmpGreater, {Inf, NAN}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.z.re << ", " << c.z.im << ") level " << c.Level);
    // The −9 prefill exposes an output that was never written. The in-place form starts from a
    // copy of the same value and must give the same result.
    Ipp64fc d{-9.0, -9.0}, InPlace = c.z;
    EXPECT_EQ(ippsThreshold_64fc(&c.z, &d, 1, c.Level, c.Op), ippStsNoErr);
    EXPECT_EQ(ippsThreshold_64fc_I(&InPlace, 1, c.Level, c.Op), ippStsNoErr);
    EXPECT_TRUE(Near(Interleaved({d, InPlace}), Interleaved({c.Expected, c.Expected}), 1e-15));
    if (std::isinf(c.Expected.re)) {
      EXPECT_EQ(d.re, c.Expected.re);  // Near takes any value for an infinite one
    }
  }
}

TEST(FundoraThresholds, ReplaceBeyondTheLevel) {
  // Values equal to the level stay as they are, and NaN is kept because it is neither greater nor
  // less. Greater pulls Inf down to the level and Less pulls −Inf up to it.
  const std::vector<double> s = {-3.0, -1.0, 0.0, 1.0, 3.0, NAN, Inf, -Inf};
  struct {
    IppCmpOp Op;
    double Level;
    std::vector<double> Expected;
  } const Cases[] = {
    {ippCmpGreater, 1.0, {-3.0, -1.0, 0.0, 1.0, 1.0, NAN, 1.0, -Inf}},
    {ippCmpLess, -1.0, {-1.0, -1.0, 0.0, 1.0, 3.0, NAN, Inf, -1.0}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Op);
    std::vector<double> d(s.size());
    EXPECT_EQ(ippsThreshold_64f(s.data(), d.data(), 8, c.Level, c.Op), ippStsNoErr);
    EXPECT_TRUE(Near(d, c.Expected, 0.0));
    // d is refilled from the source, since it holds the clamped values after the call above.
    d = s;
    ippsThreshold_64f_I(d.data(), 8, c.Level, c.Op);
    EXPECT_TRUE(Near(d, c.Expected, 0.0));
    // The finite samples and both levels are small whole numbers that single precision holds
    // exactly, so the tolerance can stay 0.
    std::vector<float> f(s.begin(), s.end());
    ippsThreshold_32f_I(f.data(), 8, static_cast<float>(c.Level), c.Op);
    EXPECT_TRUE(Near(std::vector<double>(f.begin(), f.end()), c.Expected, 0.0));
  }
  std::vector<double> d(s.size());
  // Equality gives no side to clamp, so the mode is refused through the status.
  EXPECT_EQ(ippsThreshold_64f(s.data(), d.data(), 8, 0.0, ippCmpEq), ippStsNotSupportedModeErr);
  // Complex values compare magnitudes and keep their phase.
  const Ipp64fc z[] = {{3.0, 4.0}, {0.3, 0.4}, {0.0, 0.0}, {-1.0, 0.0}};
  Ipp64fc r[4];
  ippsThreshold_64fc(z, r, 4, 1.0, ippCmpGreater);
  EXPECT_TRUE(Near(Interleaved({r[0], r[1], r[2], r[3]}), {0.6, 0.8, 0.3, 0.4, 0.0, 0.0, -1.0, 0.0}));
  std::copy(z, z + 4, r);
  // With Less and level 2, (0.3, 0.4) grows fourfold to (1.2, 1.6). Zero has no direction and
  // takes phase 0, giving (2, 0).
  ippsThreshold_64fc_I(r, 4, 2.0, ippCmpLess);
  EXPECT_TRUE(Near(Interleaved({r[0], r[1], r[2], r[3]}), {3.0, 4.0, 1.2, 1.6, 2.0, 0.0, -2.0, 0.0}));
  // A magnitude cannot be negative, so a level below zero is a bad argument.
  EXPECT_EQ(ippsThreshold_64fc(z, r, 4, -1.0, ippCmpLess), ippStsBadArgErr);
  // 32-bit integers.
  Ipp32s i[] = {-5, 0, 5};
  WYScopeDispatcher::ippsThreshold_LT_32s_I(i, 3, -1);
  EXPECT_EQ(std::vector<Ipp32s>(i, i + 3), (std::vector<Ipp32s>{-1, 0, 5}));
  // This runs on the result of the call before, {−1, 0, 5}, so only the 5 is lowered to 2.
  WYScopeDispatcher::ippsThreshold_GT_32s_I(i, 3, 2);
  EXPECT_EQ(std::vector<Ipp32s>(i, i + 3), (std::vector<Ipp32s>{-1, 0, 2}));
  Ipp32s k[] = {1, -2};
  // The reversed form subtracts each element from the constant: 10 − 1 = 9 and 10 − (−2) = 12,
  // with scale factor 0 leaving both unchanged.
  WYScopeDispatcher::ippsSubCRev_32s_ISfs(10, k, 2, 0);
  EXPECT_EQ(std::vector<Ipp32s>(k, k + 2), (std::vector<Ipp32s>{9, 12}));
}
