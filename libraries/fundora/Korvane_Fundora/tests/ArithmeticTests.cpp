// Arithmetic, logic, copies and element functions, through the entry variables.
#include "FundoraTestSupport.h"
#include "WYBasicDispatcher.h"
#include "WYScopeDispatcher.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace Korvane;
using FundoraTest::Complex;
using FundoraTest::Inf;
using FundoraTest::Fixture;
using FundoraTest::Interleaved;
using FundoraTest::Near;

// Runs each real-valued primitive on the x, y and pos fixtures and compares with the stored
// result. Both the separate-destination and the in-place form of addition and multiplication are
// held to the same fixture.
TEST(FundoraArithmetic, RealVectorsAgainstNumpy) {
  const auto& x = Fixture("x");
  const auto& y = Fixture("y");
  const int n = static_cast<int>(x.size());
  // In-place forms overwrite their last vector argument, so such a case first copies an operand
  // into d. For subtraction and division the other operand comes first in the call: with d = x,
  // ippsSub_64f_I(y, d) leaves x - y, not y - x.
  struct {
    const char* Expected;
    std::function<IppStatus(std::vector<double>&)> Run;  // leaves its result in the argument
  } const Cases[] = {
    {"x_plus_y", [&](auto& d) { return ippsAdd_64f(x.data(), y.data(), d.data(), n); }},
    {"x_plus_y", [&](auto& d) { d = y; return ippsAdd_64f_I(x.data(), d.data(), n); }},
    {"x_minus_y", [&](auto& d) { d = x; return ippsSub_64f_I(y.data(), d.data(), n); }},
    {"x_times_y", [&](auto& d) { return ippsMul_64f(x.data(), y.data(), d.data(), n); }},
    {"x_times_y", [&](auto& d) { d = x; return ippsMul_64f_I(y.data(), d.data(), n); }},
    {"x_div_y", [&](auto& d) { d = x; return ippsDiv_64f_I(y.data(), d.data(), n); }},
    {"sqrt_pos", [&](auto& d) { return ippsSqrt_64f(Fixture("pos").data(), d.data(), n); }},
    {"ln_pos", [&](auto& d) { d = Fixture("pos"); return ippsLn_64f_I(d.data(), n); }},
    {"exp_x", [&](auto& d) { return ippsExp_64f(x.data(), d.data(), n); }},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Expected);
    // A fresh zero-filled vector for each case, so the result of an earlier case cannot pass for
    // that of the next.
    std::vector<double> d(x.size());
    EXPECT_EQ(c.Run(d), ippStsNoErr);
    EXPECT_TRUE(Near(d, Fixture(c.Expected), 1e-14));
  }
  // Element functions against their definitions, with the special values.
  const std::vector<double> s = {-4.0, -0.0, 0.0, 2.25, Inf, -Inf, NAN};
  // One destination serves all five functions below. Each call writes all seven elements, and s
  // stays unchanged as the common source.
  std::vector<double> d(s.size());
  ippsAbs_64f(s.data(), d.data(), 7);
  EXPECT_TRUE(Near(d, {4.0, 0.0, 0.0, 2.25, Inf, Inf, NAN}));
  ippsSqr_64f(s.data(), d.data(), 7);
  EXPECT_TRUE(Near(d, {16.0, 0.0, 0.0, 5.0625, Inf, Inf, NAN}));
  ippsSqrt_64f(s.data(), d.data(), 7);
  // Negative inputs, -Inf included, give NaN, while the root of -0.0 keeps its sign.
  EXPECT_TRUE(Near(d, {NAN, -0.0, 0.0, 1.5, Inf, NAN, NAN}));
  ippsLn_64f(s.data(), d.data(), 7);
  // Both zeros give -Inf whatever their sign; only the values below zero give NaN.
  EXPECT_TRUE(Near(d, {NAN, -Inf, -Inf, std::log(2.25), Inf, NAN, NAN}));
  ippsExp_64f(s.data(), d.data(), 7);
  EXPECT_TRUE(Near(d, {std::exp(-4.0), 1.0, 1.0, std::exp(2.25), Inf, 0.0, NAN}));
}

// Checks the constant forms and what division by zero returns and writes. Cases run in table order
// on one shared destination, and each must fill it before the comparison.
TEST(FundoraArithmetic, ConstantsAndZeroDivisors) {
  const std::vector<double> s = {1.0, -2.0, 0.0, 3.5, -0.5};
  // Shared by all cases. Those that expect an untouched destination first set d = s, so a rejected
  // call has to leave exactly s behind.
  std::vector<double> d(5);
  // The plain form subtracts the constant, the Rev form subtracts from it: for 1.0 and 1.5 they
  // give -0.5 and 0.5. Normalize subtracts its first constant and divides by the second, so 3.5
  // with 1.0 and 2.0 becomes (3.5 - 1) / 2 = 1.25.
  struct {
    std::function<IppStatus()> Run;
    std::vector<double> Expected;
  } const Cases[] = {
    {[&] { return ippsAddC_64f(s.data(), 1.5, d.data(), 5); }, {2.5, -0.5, 1.5, 5.0, 1.0}},
    {[&] { return ippsSubC_64f(s.data(), 1.5, d.data(), 5); }, {-0.5, -3.5, -1.5, 2.0, -2.0}},
    {[&] { return ippsSubCRev_64f(s.data(), 1.5, d.data(), 5); }, {0.5, 3.5, 1.5, -2.0, 2.0}},
    {[&] { return ippsMulC_64f(s.data(), -2.0, d.data(), 5); }, {-2.0, 4.0, -0.0, -7.0, 1.0}},
    {[&] { return ippsDivC_64f(s.data(), 4.0, d.data(), 5); }, {0.25, -0.5, 0.0, 0.875, -0.125}},
    {[&] { d = s; return ippsSubCRev_64f_I(10.0, d.data(), 5); }, {9.0, 12.0, 10.0, 6.5, 10.5}},
    {[&] { return ippsNormalize_64f(s.data(), d.data(), 5, 1.0, 2.0); }, {0.0, -1.5, -0.5, 1.25, -0.75}},
    // A zero divisor: element-wise division answers the warning with IEEE
    // quotients; division by a zero constant is an error and writes nothing.
    {[&] { d = s; const std::vector<double> z = {0.0, 0.0, 0.0, 2.0, -0.0}; return ippsDiv_64f_I(z.data(), d.data(), 5); },
     {Inf, -Inf, NAN, 1.75, Inf}},
    {[&] { d = s; return ippsDivC_64f_I(0.0, d.data(), 5); }, s},
    {[&] { d = s; return ippsNormalize_64f(s.data(), d.data(), 5, 1.0, 0.0); }, s},
  };
  // Paired with Cases by index: seven successes, then the warning of the element-wise division,
  // then the errors of the two zero constants. A case inserted above needs its status at the same
  // place here.
  const IppStatus Statuses[] = {0, 0, 0, 0, 0, 0, 0, ippStsDivByZero, ippStsDivByZeroErr, ippStsDivByZeroErr};
  for (size_t i = 0; i < std::size(Cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Cases[i].Run(), Statuses[i]);
    EXPECT_TRUE(Near(d, Cases[i].Expected));
  }
}

// Complex counterpart of the real-vector test: fixtures hold real and imaginary parts in turn,
// Complex pairs them up and Interleaved flattens a result again for the comparison.
TEST(FundoraArithmetic, ComplexVectorsAgainstNumpy) {
  const auto c = Complex(Fixture("c"));
  const auto dd = Complex(Fixture("d"));
  const int n = static_cast<int>(c.size());
  std::vector<Ipp64fc> r = c;
  ippsMul_64fc_I(dd.data(), r.data(), n);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c_times_d"), 1e-14));
  // The multiplication overwrote r, so it is loaded with c again before it can serve as the
  // dividend. The first argument, dd, is the divisor.
  r = c;
  EXPECT_EQ(ippsDiv_64fc_I(dd.data(), r.data(), n), ippStsNoErr);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c_div_d"), 1e-13));
  ippsSqr_64fc(c.data(), r.data(), n);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c_sqr"), 1e-14));
  ippsSqrt_64fc(c.data(), r.data(), n);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c_sqrt"), 1e-14));
  // Phase, magnitude and power give one real number per complex value, so they need a destination
  // of n doubles and are compared without Interleaved.
  std::vector<double> Real(c.size());
  ippsPhase_64fc(c.data(), Real.data(), n);
  EXPECT_TRUE(Near(Real, Fixture("c_phase"), 1e-14));
  ippsMagnitude_64fc(c.data(), Real.data(), n);
  EXPECT_TRUE(Near(Real, Fixture("c_magnitude"), 1e-14));
  ippsPowerSpectr_64fc(c.data(), Real.data(), n);
  EXPECT_TRUE(Near(Real, Fixture("c_power"), 1e-14));
  // With constants; complex division by (0, 0) is an error.
  const Ipp64fc k{2.0, -1.0};
  // Multiplying and then dividing by the same constant has to lead back to c. The addition and
  // subtraction further down continue from that r and must return to c once more.
  r = c;
  ippsMulC_64fc_I(k, r.data(), n);
  EXPECT_EQ(ippsDivC_64fc_I(k, r.data(), n), ippStsNoErr);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c"), 1e-14));
  ippsAddC_64fc_I(k, r.data(), n);
  ippsSubC_64fc_I(k, r.data(), n);
  EXPECT_TRUE(Near(Interleaved(r), Fixture("c"), 1e-14));
  // The reversed form computes k - c, part by part: a first value of (0.5, 3) would give (1.5,
  // -4).
  ippsSubCRev_64fc(c.data(), k, r.data(), n);
  EXPECT_DOUBLE_EQ(r[0].re, 2.0 - c[0].re);
  EXPECT_DOUBLE_EQ(r[0].im, -1.0 - c[0].im);
  // A zero constant is an error, whereas a zero inside a divisor vector, as in the one-element
  // call below, only yields the warning status.
  EXPECT_EQ(ippsDivC_64fc(c.data(), Ipp64fc{0, 0}, r.data(), n), ippStsDivByZeroErr);
  Ipp64fc z{1.0, 1.0};
  const Ipp64fc Zero{0.0, 0.0};
  EXPECT_EQ(ippsDiv_64fc_I(&Zero, &z, 1), ippStsDivByZero);
}

// Magnitude, phase and quotients of values whose squared parts overflow or
// underflow a double although the results are in range: relative error only,
// so a result flushed to zero fails as surely as an infinite one.
TEST(FundoraArithmetic, ComplexExtremesAgainstNumpy) {
  const auto a = Complex(Fixture("ext_a"));
  const auto b = Complex(Fixture("ext_b"));
  const int n = static_cast<int>(a.size());
  // The polar conversion takes real and imaginary parts as two separate vectors, so the complex
  // values are split once here for the cases that use it.
  std::vector<double> Re(a.size()), Im(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    Re[i] = a[i].re;
    Im[i] = a[i].im;
  }
  // The tolerance scales with the expected value and has no absolute floor. For an expected 1e-300
  // and a tolerance of 1e-15, a result of 0 is off by 1e-300 against an allowance of about 1e-315
  // and fails. The comparison is written as a negated <= so that a NaN, for which every ordering
  // is false, fails too.
  const auto Relative = [](const std::vector<double>& AActual, const std::vector<double>& AExpected, double ATol) {
    for (size_t i = 0; i < AExpected.size(); ++i)
      if (!(std::fabs(AActual[i] - AExpected[i]) <= ATol * std::fabs(AExpected[i])))
        return ::testing::AssertionFailure() << "at " << i << ": " << AActual[i] << " != " << AExpected[i];
    return ::testing::AssertionSuccess();
  };
  // Each case returns its result by value from buffers of its own, so the cases are independent of
  // their order. Different primitives that compute the same quantity share one fixture and must
  // agree with it equally closely.
  struct {
    const char* Expected;
    double Tolerance;
    std::function<std::vector<double>()> Run;
  } const Cases[] = {
    {"ext_a_magnitude", 1e-15, [&] { std::vector<double> d(a.size()); ippsMagnitude_64fc(a.data(), d.data(), n); return d; }},
    {"ext_a_magnitude", 1e-15, [&] { std::vector<double> m(a.size()), p(a.size()); ippsCartToPolar_64f(Re.data(), Im.data(), m.data(), p.data(), n); return m; }},
    {"ext_a_phase", 1e-15, [&] { std::vector<double> m(a.size()), p(a.size()); ippsCartToPolar_64f(Re.data(), Im.data(), m.data(), p.data(), n); return p; }},
    {"ext_a_div_b", 1e-15, [&] { auto r = a; EXPECT_EQ(ippsDiv_64fc_I(b.data(), r.data(), n), ippStsNoErr); return Interleaved(r); }},
    {"ext_a_div_b", 1e-15, [&] {
       std::vector<Ipp64fc> r(a.size());
       // The constant form takes one divisor for a whole vector. To divide by a different b[i]
       // each time it is called n times with length 1, and the outcome must match the element-wise
       // division.
       for (int i = 0; i < n; ++i) EXPECT_EQ(ippsDivC_64fc(&a[i], b[i], &r[i], 1), ippStsNoErr);
       return Interleaved(r);
     }},
  };
  for (size_t i = 0; i < std::size(Cases); ++i) {
    // The index is part of the trace because fixture names occur more than once in the table.
    SCOPED_TRACE(testing::Message() << i << " " << Cases[i].Expected);
    EXPECT_TRUE(Relative(Cases[i].Run(), Fixture(Cases[i].Expected), Cases[i].Tolerance));
  }
  // A complex threshold measures the magnitude the same way: a level at the
  // magnitude itself keeps the value, half of it halves the value.
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const double m = Fixture("ext_a_magnitude")[i];
    Ipp64fc d{};
    // A value above the level is scaled down to it with its direction kept. For (3, 4) the
    // magnitude is 5, the level 2.5 and the result (1.5, 2). A magnitude that overflowed or
    // vanished on the way would spoil this ratio.
    ippsThreshold_64fc(&a[i], &d, 1, m * 0.5, ippCmpGreater);
    EXPECT_TRUE(Relative({d.re, d.im}, {a[i].re * 0.5, a[i].im * 0.5}, 1e-12));
  }
}

// A scale factor Sf multiplies the exact result by 2^-Sf, then rounds halves to the even
// neighbour, then saturates. 3 + 2 with Sf 1 is 2.5 and gives 2; 5 + 2 gives 3.5 and then 4; 3 + 0
// with Sf -2 gives 12.
TEST(FundoraArithmetic, ScaledIntegersRoundAndSaturate) {
  constexpr Ipp32s Max = INT32_MAX, Min = INT32_MIN;
  enum TOp { Add, Sub, Mul, Div, AddC, SubC, SubCRev, MulC };
  // For the two-vector operations a is the source and b the destination operand, and the result is
  // b op a: {Div, 2, 7} means 7 / 2. For the constant forms a is the vector element and b the
  // constant, so SubC is a - b and SubCRev is b - a.
  struct {
    TOp Op;
    Ipp32s a, b;
    int Sf;
    Ipp32s Expected;
  } const Cases[] = {
    {Add, Max, 1, 0, Max}, {Add, Min, -1, 0, Min}, {Add, 3, 2, 1, 2} /* 2.5 → 2 */, {Add, 5, 2, 1, 4} /* 3.5 → 4 */,
    {Add, -3, -2, 1, -2}, {Add, 3, 0, -2, 12}, {Add, Max, 0, -1, Max},
    {Sub, 1, Min, 0, Min} /* MIN − 1 */, {Sub, 5, 7, 0, 2} /* 7 − 5 */, {Sub, Min, 0, 0, Max} /* 0 − MIN */,
    {Mul, 65536, 65536, 0, Max}, {Mul, -65536, 65536, 0, Min}, {Mul, 3, 3, 2, 2} /* 2.25 → 2 */, {Mul, 3, 5, 1, 8} /* 7.5 → 8 */,
    {Div, 2, 7, 0, 4} /* 3.5 → 4 */, {Div, 2, 5, 0, 2} /* 2.5 → 2 */, {Div, 2, -7, 0, -4}, {Div, 3, 10, 0, 3},
    {Div, -1, Min, 0, Max}, {Div, 1, 12, 2, 3}, {Div, 0, 5, 0, Max}, {Div, 0, -5, 0, Min}, {Div, 0, 0, 0, 0},
    {AddC, Max, 1, 0, Max}, {SubC, Min, 1, 0, Min}, {SubCRev, Min, 0, 0, Max} /* 0 − MIN */, {MulC, Min, -1, 0, Max},
    {MulC, 7, 3, 1, 10} /* 10.5 → 10 */,
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.Op << ": " << c.a << ", " << c.b << " sf " << c.Sf);
    // One-element vectors, loaded anew for each case because the in-place calls overwrite them.
    Ipp32s Src = c.a, Dst = c.b, Out = 0;
    IppStatus Status = ippStsNoErr;
    switch (c.Op) {
      case Add: Status = ippsAdd_32s_ISfs(&Src, &Dst, 1, c.Sf); Out = Dst; break;
      case Sub: Status = ippsSub_32s_ISfs(&Src, &Dst, 1, c.Sf); Out = Dst; break;
      case Mul: Status = ippsMul_32s_ISfs(&Src, &Dst, 1, c.Sf); Out = Dst; break;
      case Div: Status = ippsDiv_32s_ISfs(&Src, &Dst, 1, c.Sf); Out = Dst; break;
      // The constant forms run twice, first into Out and then in place. The order matters, since
      // the second call replaces the Src that the first one reads. Status keeps its initial
      // ippStsNoErr in these four branches.
      case AddC: ippsAddC_32s_Sfs(&Src, c.b, &Out, 1, c.Sf); ippsAddC_32s_ISfs(c.b, &Src, 1, c.Sf); EXPECT_EQ(Src, Out); break;
      case SubC: ippsSubC_32s_Sfs(&Src, c.b, &Out, 1, c.Sf); ippsSubC_32s_ISfs(c.b, &Src, 1, c.Sf); EXPECT_EQ(Src, Out); break;
      case SubCRev: ippsSubCRev_32s_Sfs(&Src, c.b, &Out, 1, c.Sf); ippsSubCRev_32s_ISfs(c.b, &Src, 1, c.Sf); EXPECT_EQ(Src, Out); break;
      case MulC: ippsMulC_32s_Sfs(&Src, c.b, &Out, 1, c.Sf); ippsMulC_32s_ISfs(c.b, &Src, 1, c.Sf); EXPECT_EQ(Src, Out); break;
    }
    EXPECT_EQ(Out, c.Expected);
    // In a division a is the divisor. A zero there gives the warning, yet a result is still
    // written: the limit on the side of the dividend's sign, or 0 for 0 / 0.
    EXPECT_EQ(Status, c.Op == Div && c.a == 0 ? ippStsDivByZero : ippStsNoErr);
  }
  // Bytes saturate at 0 and 255.
  const Ipp8u s8[] = {100, 20, 20, 0, 255};
  // The destination is also the second operand: 200 + 100 = 300 stops at 255.
  Ipp8u d8[] = {200, 10, 20, 0, 255};
  ippsAdd_8u_ISfs(s8, d8, 5, 0);
  EXPECT_EQ(std::vector<int>(d8, d8 + 5), (std::vector<int>{255, 30, 40, 0, 255}));
  // Destination minus source: 200 - 100 = 100, while 10 - 20 stops at 0 instead of wrapping to
  // 246.
  Ipp8u e8[] = {200, 10, 20, 0, 255};
  ippsSub_8u_ISfs(s8, e8, 5, 0);
  EXPECT_EQ(std::vector<int>(e8, e8 + 5), (std::vector<int>{100, 0, 0, 0, 0}));
  // With scale factor 1 the products are halved before saturation: 10 * 20 / 2 = 100 fits, 255 *
  // 255 / 2 stops at 255.
  Ipp8u m8[] = {2, 10, 20, 0, 255};
  ippsMul_8u_ISfs(s8, m8, 5, 1);
  EXPECT_EQ(std::vector<int>(m8, m8 + 5), (std::vector<int>{100, 100, 200, 0, 255}));
  // The dot product is exact before it saturates.
  const Ipp32s Big[] = {Max, Max, Min};
  // With ones the exact sum is 2^32 - 2 - 2^31 = 2^31 - 2. Saturating after each addition would
  // give MAX and then MAX + MIN = -1, so the order of the elements makes this case telling.
  const Ipp32s Ones[] = {1, 1, 1};
  const Ipp32s Mixed[] = {1, -1, 1};
  Ipp32s Dp = 0;
  ippsDotProd_32s_Sfs(Big, Ones, 3, &Dp, 0);
  EXPECT_EQ(Dp, Max - 1);  // MAX + MAX + MIN
  // The squares add up to about 3 * 2^62, which is past a signed 64-bit sum as well.
  ippsDotProd_32s_Sfs(Big, Big, 3, &Dp, 0);
  EXPECT_EQ(Dp, Max);
  ippsDotProd_32s_Sfs(Big, Mixed, 3, &Dp, 0);
  EXPECT_EQ(Dp, Min);
  // Unlike the element-wise functions tested further down, an empty dot product stores a result
  // along with its error: Dp held Min from the call before and is 0 afterwards.
  EXPECT_EQ(ippsDotProd_32s_Sfs(Big, Ones, 0, &Dp, 0), ippStsSizeErr);
  EXPECT_EQ(Dp, 0);
}

// A dot product scaled up (negative scale factor) saturates at the end of
// its sign however far beyond 32 bits the exact value lies, and is exact
// while it fits.
TEST(FundoraArithmetic, ScaledUpDotProductsSaturateAtBothEnds) {
  constexpr Ipp32s Max = INT32_MAX, Min = INT32_MIN;
  // The first row reaches 2^63 * 2^64 = 2^127, one more than a signed 128-bit number can hold, and
  // the thousand-element rows go further still, so scaling first and clamping later would lose the
  // sign. The row with -29 stays in range: -3 * 2^29 = -2^31 + 2^29. A zero sum stays 0 under any
  // scaling.
  struct {
    Ipp32s a, b;  // every element of the first and of the second source
    int Len, Sf;
    Ipp32s Expected;
  } const Cases[] = {
    {Min, Min, 2, -64, Max},   // 2^63 · 2^64
    {Min, Max, 2, -64, Min},
    {Min, Min, 1000, -56, Max},  // about 2^72 · 2^56
    {Max, Min, 1000, -56, Min},
    {Min, Min, 1, -64, Max},   // 2^126, the largest product that fits
    {3, 5, 2, -3, 240},        // 30 · 8, exact
    {-1, 1, 3, -29, Min + (1 << 29)},
    {0, Min, 7, -64, 0},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.a << " · " << c.b << " × " << c.Len << " sf " << c.Sf);
    const std::vector<Ipp32s> a(static_cast<size_t>(c.Len), c.a), b(static_cast<size_t>(c.Len), c.b);
    // Starts at a value that no case expects, so a call that stored nothing fails even where the
    // result is 0.
    Ipp32s Dp = 12345;
    EXPECT_EQ(ippsDotProd_32s_Sfs(a.data(), b.data(), c.Len, &Dp, c.Sf), ippStsNoErr);
    EXPECT_EQ(Dp, c.Expected);
  }
}

// Covers bit logic with constants and vectors, shifts in both forms, and byte swaps of two, three
// and four bytes. Several checks build on the destination left by the call before, so the order of
// calls within a chain matters.
TEST(FundoraArithmetic, LogicShiftsAndByteOrder) {
  const Ipp32u a[] = {0xF0F0F0F0u, 0x12345678u};
  const Ipp32u b[] = {0xFF00FF00u, 0xFFFFFFFFu};
  Ipp32u d[2];
  ippsAndC_32u(a, 0x0000FFFFu, d, 2);
  EXPECT_EQ(d[0], 0x0000F0F0u);
  ippsOrC_32u(a, 0x0000000Fu, d, 2);
  EXPECT_EQ(d[1], 0x1234567Fu);
  ippsXorC_32u(a, 0xFFFFFFFFu, d, 2);
  EXPECT_EQ(d[0], 0x0F0F0F0Fu);
  // Starts an in-place chain on d[0]: F0F0F0F0 and FF00FF00 give F000F000, or with the same mask
  // gives FF00FF00, and xor with it cancels to 0.
  std::copy(a, a + 2, d);
  ippsAnd_32u_I(b, d, 2);
  EXPECT_EQ(d[0], 0xF000F000u);
  ippsOr_32u_I(b, d, 2);
  EXPECT_EQ(d[0], 0xFF00FF00u);
  ippsXor_32u_I(b, d, 2);
  EXPECT_EQ(d[0], 0u);
  // Second chain, followed on d[1]: 12345678 masked with FF is 78, or 100 makes it 178, xor 1
  // makes it 179.
  std::copy(a, a + 2, d);
  ippsAndC_32u_I(0xFFu, d, 2);
  ippsOrC_32u_I(0x100u, d, 2);
  ippsXorC_32u_I(0x1u, d, 2);
  EXPECT_EQ(d[1], 0x179u);
  const Ipp32s s[] = {-8, 5, INT32_MIN};
  Ipp32s r[3];
  // Left shifts drop the bits that leave the word, so INT32_MIN shifted by 1 is 0. Right shifts
  // copy the sign: -8 by 3 is -1 and 5 by 3 is 0. Counts of 32 and 40 are defined here, as all
  // zeros or all sign bits, although the C++ operators leave them undefined for a 32-bit value.
  struct {
    bool Left;
    int Bits;
    Ipp32s Expected[3];
  } const Shifts[] = {
    {true, 1, {-16, 10, 0}}, {true, 0, {-8, 5, INT32_MIN}}, {true, 32, {0, 0, 0}},
    {false, 1, {-4, 2, INT32_MIN / 2}}, {false, 3, {-1, 0, INT32_MIN / 8}}, {false, 40, {-1, 0, -1}},
  };
  for (const auto& c : Shifts) {
    SCOPED_TRACE(testing::Message() << (c.Left ? "left " : "right ") << c.Bits);
    // A copy for the in-place form, since s has to serve every row of the table.
    Ipp32s InPlace[3] = {s[0], s[1], s[2]};
    if (c.Left) {
      ippsLShiftC_32s(s, c.Bits, r, 3);
      ippsLShiftC_32s_I(c.Bits, InPlace, 3);
    } else {
      ippsRShiftC_32s(s, c.Bits, r, 3);
      ippsRShiftC_32s_I(c.Bits, InPlace, 3);
    }
    EXPECT_EQ(std::vector<Ipp32s>(r, r + 3), std::vector<Ipp32s>(c.Expected, c.Expected + 3));
    EXPECT_EQ(std::vector<Ipp32s>(InPlace, InPlace + 3), std::vector<Ipp32s>(c.Expected, c.Expected + 3));
  }
  EXPECT_EQ(ippsLShiftC_32s(s, -1, r, 3), ippStsBadArgErr);
  const Ipp16u w[] = {0x1234, 0xABCD};
  Ipp16u w2[2];
  ippsSwapBytes_16u(w, w2, 2);
  EXPECT_EQ(w2[0], 0x3412);
  EXPECT_EQ(w2[1], 0xCDAB);
  const Ipp8u t[] = {1, 2, 3, 4, 5, 6};
  Ipp8u t2[6];
  // The length counts groups of three bytes, not bytes: 2 covers all six. The outer bytes of each
  // group change places and the middle one stays.
  ippsSwapBytes_24u(t, t2, 2);
  EXPECT_EQ(std::vector<int>(t2, t2 + 6), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  Ipp32u q[] = {0x11223344u};
  ippsSwapBytes_32u_I(q, 1);
  EXPECT_EQ(q[0], 0x44332211u);
}

TEST(FundoraArithmetic, CopiesSetsAndEdgeLengths) {
  std::vector<double> v = {1, 2, 3, 4, 5};
  // Source and destination share four elements. A plain front-to-back copy would read values it
  // had already replaced and fill the vector with 1.
  ippsMove_64f(v.data(), v.data() + 1, 4);  // overlapping move
  EXPECT_EQ(v, (std::vector<double>{1, 1, 2, 3, 4}));
  std::vector<Ipp8u> b = {1, 2, 3, 4};
  // The same overlap in the other direction, where a back-to-front copy would go wrong. The last
  // byte lies outside the destination and keeps its 4.
  WYScopeDispatcher::ippsMove_8u(b.data() + 1, b.data(), 3);
  EXPECT_EQ(b, (std::vector<Ipp8u>{2, 3, 4, 4}));
  ippsSet_64f(2.5, v.data(), 5);
  EXPECT_EQ(v, std::vector<double>(5, 2.5));
  ippsZero_64f(v.data(), 5);
  EXPECT_EQ(v, std::vector<double>(5, 0.0));
  std::vector<Ipp64fc> c(3);
  ippsSet_64fc({1, -1}, c.data(), 3);
  EXPECT_EQ(c[2].im, -1.0);
  // Length 1 works; length 0 and missing pointers are errors that write nothing.
  double One = 3.0, Res = -1.0;
  EXPECT_EQ(ippsAdd_64f(&One, &One, &Res, 1), ippStsNoErr);
  EXPECT_EQ(Res, 6.0);
  // Res holds 6 from the valid call. The three rejected calls must leave it so, which the single
  // check after them confirms for zero length, negative length and null source together.
  EXPECT_EQ(ippsAdd_64f(&One, &One, &Res, 0), ippStsSizeErr);
  EXPECT_EQ(ippsMulC_64f_I(2.0, &Res, -3), ippStsSizeErr);
  EXPECT_EQ(ippsAdd_64f(nullptr, &One, &Res, 1), ippStsNullPtrErr);
  EXPECT_EQ(Res, 6.0);
  // Single-precision forms.
  std::vector<float> f = {1.5f, -2.0f}, g = {2.0f, 0.5f};
  // The three calls work on f in turn: {1.5, -2} times g is {3, -1}, minus g is {1, -1.5}, doubled
  // is {2, -3}. All of these are exact in binary, so equality can be used.
  ippsMul_32f_I(g.data(), f.data(), 2);
  ippsSub_32f_I(g.data(), f.data(), 2);
  ippsMulC_32f_I(2.0f, f.data(), 2);
  EXPECT_EQ(f, (std::vector<float>{2.0f, -3.0f}));
  WYScopeDispatcher::ippsSubCRev_32f_I(1.0f, f.data(), 2);
  EXPECT_EQ(f, (std::vector<float>{-1.0f, 4.0f}));
}

// The vector loops (four steps a turn) over every length up to a few turns and
// every start within a vector: each writes its own samples exactly, in place
// too, and nothing beyond them.
TEST(FundoraArithmetic, WideLoopsWriteEveryLengthAndNothingBeyond) {
  // Fills the destination wherever no sample belongs, so any write outside the requested range
  // shows up in the comparison.
  const double Guard = -7.25;
  // One signature for all primitives: Set and Zero ignore the source, and Add passes it as both
  // operands, which makes all three pointers equal in the in-place runs. Expected states the same
  // operation for a single sample.
  struct {
    const char* Name;
    std::function<IppStatus(const double*, double*, int)> Run; // source, destination
    std::function<double(double)> Expected;                    // of the source sample
  } const Cases[] = {
    {"Set", [](const double*, double* d, int n) { return ippsSet_64f(0.375, d, n); }, [](double) { return 0.375; }},
    {"Zero", [](const double*, double* d, int n) { return ippsZero_64f(d, n); }, [](double) { return 0.0; }},
    {"AddC", [](const double* s, double* d, int n) { return ippsAddC_64f(s, 1.5, d, n); },
     [](double x) { return x + 1.5; }},
    {"MulC", [](const double* s, double* d, int n) { return ippsMulC_64f(s, -3.0, d, n); },
     [](double x) { return x * -3.0; }},
    {"Add", [](const double* s, double* d, int n) { return ippsAdd_64f(s, s, d, n); },
     [](double x) { return x + x; }},
    {"SubC", [](const double* s, double* d, int n) { return ippsSubC_64f(s, 0.75, d, n); },
     [](double x) { return x - 0.75; }},
    {"SubCRev", [](const double* s, double* d, int n) { return ippsSubCRev_64f(s, 0.75, d, n); },
     [](double x) { return 0.75 - x; }},
    {"DivC", [](const double* s, double* d, int n) { return ippsDivC_64f(s, 3.0, d, n); },
     [](double x) { return x / 3.0; }},
  };
  for (const auto& c : Cases)
    for (int start = 0; start < 4; ++start)
      for (int n = 1; n <= 67; ++n)
        for (const bool inPlace : {false, true}) {
          SCOPED_TRACE(std::string(c.Name) + " start " + std::to_string(start) + " length " + std::to_string(n) +
                       (inPlace ? " in place" : ""));
          // Eight elements more than the length: with start at most 3, at least five guard
          // elements remain behind the last sample, enough to catch an extra turn of four.
          std::vector<double> source(size_t(n) + 8), dest(size_t(n) + 8, Guard);
          for (int i = 0; i < n + 8; ++i) source[size_t(i)] = 0.5 * i - 11.0;
          std::vector<double> expected(dest);
          // Only the places start to start + n - 1 receive results; the rest of the expected
          // vector keeps the guard value copied from dest.
          for (int i = 0; i < n; ++i) expected[size_t(start + i)] = c.Expected(source[size_t(start + i)]);
          if (inPlace) {
            // Only the n samples are copied in, so guards still surround them when the destination
            // is its own source.
            std::copy(source.begin() + start, source.begin() + start + n, dest.begin() + start);
            ASSERT_EQ(c.Run(dest.data() + start, dest.data() + start, n), ippStsNoErr);
          } else
            ASSERT_EQ(c.Run(source.data() + start, dest.data() + start, n), ippStsNoErr);
          // Compares the whole vector, guards included, and with exact equality: a DivC that
          // multiplied by a rounded 1/3 could differ in the last bit. ASSERT ends the test at the
          // first mismatch instead of reporting up to 8 * 4 * 67 * 2 = 4288 runs.
          ASSERT_EQ(dest, expected);
        }
  // The argument checks come first and write nothing.
  double one = Guard;
  EXPECT_EQ(ippsSet_64f(1.0, &one, 0), ippStsSizeErr);
  EXPECT_EQ(ippsSet_64f(1.0, nullptr, 1), ippStsNullPtrErr);
  EXPECT_EQ(ippsAddC_64f(nullptr, 1.0, &one, 1), ippStsNullPtrErr);
  EXPECT_EQ(ippsAddC_64f_I(1.0, &one, -1), ippStsSizeErr);
  // Confirms in one go that none of the rejected calls above stored into one.
  EXPECT_EQ(one, Guard);
}
