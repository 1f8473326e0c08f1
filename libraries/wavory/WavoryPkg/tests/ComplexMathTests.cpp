// TComplexMath: the table's functions against std::complex and Python's
// cmath (fixtures), the principal-arctangent Arg, and the text rules.
#include "WavoryTestSupport.h"

#include "WYComplexMath.h"

#include <complex>

namespace Korvane::WavoryTest {
namespace {

using C = std::complex<double>;
// T and S carry values between the two complex types, so expected values are worked out in
// std::complex and results are compared there too.
TComplex T(C z) { return {z.real(), z.imag()}; }
C S(TComplex z) { return {z.Re, z.Im}; }

::testing::AssertionResult Close(TComplex a, C e, double tol = 1e-12) {
  // The bound is absolute near zero and relative for large values: for e = 17 it is 1e-12 * 18 =
  // 1.8e-11. A result that is not a number makes the comparison false and so fails.
  if (std::abs(S(a) - e) <= tol * (1 + std::abs(e))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.Re << ", " << a.Im << ") != " << e;
}

class ComplexMath : public ::testing::Test {
protected:
  // The test framework builds a new fixture object for every test, so no test sees an instance
  // used by another.
  TOwned<TComplexMath> M{TComplexMath::Create(nullptr)};
};

TEST_F(ComplexMath, TextRules) {
  struct TCase {
    TComplex Z;
    const char* Text;
  };
  // A part of 0.000001 is written as zero: with -3 beside it the text is "-j3", its sign directly
  // before the j, while two real terms get " + " or " - " between them. When both parts vanish a
  // single "0" remains.
  for (TCase c : {TCase{{1.5, 2}, "1.5 + j2"}, TCase{{1.5, -2}, "1.5 - j2"}, TCase{{0.000001, -3}, "-j3"},
                  TCase{{0.000001, 0.000001}, "0"}, TCase{{4, 0}, "4"}, TCase{{0, 2.5}, "j2.5"}}) {
    EXPECT_EQ(M->ComplexToString(c.Z), c.Text);
  }
}

TEST_F(ComplexMath, LogarithmAndPowerUseTheFourQuadrantAngleAgainstCmath) {
  struct TCase {
    const char* Name;
    C Z;
  };
  // Points left of the imaginary axis tell the two angles apart: for -1 + 1j the arctangent of the
  // ratio is -pi/4, the four-quadrant angle 3pi/4. The last point, 2 + 1j, has the same angle
  // either way.
  for (TCase c : {TCase{"ln_m1", -1}, TCase{"ln_m1p1j", {-1, 1}}, TCase{"ln_m3m4j", {-3, -4}}, TCase{"ln_2p1j", {2, 1}}}) {
    SCOPED_TRACE(c.Name);
    const std::vector<double>& e = Fx(c.Name);
    EXPECT_TRUE(Close(M->ComplexLn(T(c.Z)), {e[0], e[1]}));
  }
  struct TPower {
    const char* Name;
    C Base, Exponent;
  };
  // (-1)^0.5 is exp(0.5 * j pi) = j; an angle taken from the ratio 0 / -1 would be 0 and give 1.
  for (TPower c : {TPower{"pow_m1_half", -1, 0.5}, TPower{"pow_m2p1j_1p2j", {-2, 1}, {1, 2}},
                   TPower{"pow_3p4j_m1", {3, 4}, -1}}) {
    SCOPED_TRACE(c.Name);
    const std::vector<double>& e = Fx(c.Name);
    EXPECT_TRUE(Close(M->ComplexPower(T(c.Base), T(c.Exponent)), {e[0], e[1]}));
  }
  // Arg takes the arctangent of 1 / -1, hence -pi/4, although ComplexLn above needs 3pi/4 for the
  // same point. The two must not be merged.
  EXPECT_DOUBLE_EQ(M->Arg({-1, 1}), -3.14159265358979323846 / 4) << "Arg stays the principal arctangent";
}

TEST_F(ComplexMath, ArithmeticAndFunctionsAgainstStdComplex) {
  const C a(1.5, -2), b(-0.5, 3), c(2, 0.25), d(-1, -1);
  EXPECT_TRUE(Close(M->Add(T(a), T(b), T(c), T(d)), a + b + c + d));
  EXPECT_TRUE(Close(M->Subtract(T(a), T(b)), a - b));
  EXPECT_TRUE(Close(M->Multiply(T(a), T(b), T(c)), a * b * c));
  EXPECT_TRUE(Close(M->Divide(T(a), T(b)), a / b));
  EXPECT_TRUE(Close(M->Divide(2.5, T(b)), 2.5 / b));
  EXPECT_TRUE(Close(M->Multiply(T(a), -3.0), a * -3.0));
  EXPECT_TRUE(Close(M->Subtract(2.0, T(a)), 2.0 - a));
  EXPECT_TRUE(Close(M->Add(2.0, T(a)), 2.0 + a));
  EXPECT_TRUE(Close(M->Square(T(a)), a * a));
  EXPECT_TRUE(Close(M->ComplexExp(T(a)), std::exp(a)));
  EXPECT_TRUE(Close(M->cexp(T(b)), std::exp(b)));
  EXPECT_TRUE(Close(M->expj(0.75), std::polar(1.0, 0.75)));
  EXPECT_TRUE(Close(M->ComplexTanh(T(c)), std::tanh(c)));
  // Reflect divides by the squared magnitude: (1.5 - 2j) / 6.25 = 0.24 - 0.32j, which is also 1 /
  // conj(a).
  EXPECT_TRUE(Close(M->Reflect(T(a)), a / std::norm(a)));
  EXPECT_TRUE(Close(M->Conjugate(T(a)), std::conj(a)));
  EXPECT_DOUBLE_EQ(M->ComplexAbs(T(a)), 2.5);
  // The expected parts are widened from float as well, since 0.1f differs from 0.1 by about
  // 1.5e-9, far more than the tolerance.
  EXPECT_TRUE(Close(M->Complex(0.1f, -0.2f), C(double(0.1f), double(-0.2f))));
  // A complex value becomes its real part; a real value becomes a complex one with a zero
  // imaginary part.
  EXPECT_DOUBLE_EQ(M->Becomes(TComplex{3, 4}), 3);
  EXPECT_TRUE(Close(M->Becomes(3.0), 3.0));
}

// Values whose squares leave the double range (above 1.3e154, below
// 1.5e-154): magnitudes, quotients and what is built on them as std::complex
// gives them, not infinite, zero or not a number.
TEST_F(ComplexMath, MagnitudesAndQuotientsOfVeryLargeAndSmallValues) {
  for (double scale : {1e200, 1e-200, 1e300, 1e-300}) {
    SCOPED_TRACE(scale);
    const C a(3 * scale, -4 * scale), b(-1 * scale, 2 * scale);
    EXPECT_DOUBLE_EQ(M->ComplexAbs(T(a)), 5 * scale);
    // The scale cancels here: a / b is -2.2 - 0.4j for all four scales, though the squares of the
    // parts cannot be held.
    EXPECT_TRUE(Close(M->Divide(T(a), T(b)), a / b));
    EXPECT_TRUE(Close(M->Divide(T(a), T(C(2, 1))), a / C(2, 1)));
    EXPECT_TRUE(Close(M->Divide(2.0, T(b)), 2.0 / b, 1e-12));
    // Expected as 1 / conj(a) and not as a / norm(a), because std::norm squares the parts and
    // would itself overflow or vanish at these scales.
    EXPECT_TRUE(Close(M->Reflect(T(a)), 1.0 / std::conj(a)));
    EXPECT_TRUE(Close(M->ComplexLn(T(a)), std::log(a)));
    EXPECT_TRUE(Close(M->SquareRoot(T(a)), std::sqrt(a)));
  }
  // tanh of a real part past 355: e^z squared overflowed in the quotient.
  EXPECT_TRUE(Close(M->ComplexTanh(T(C(400, 0.5))), std::tanh(C(400, 0.5))));
  // On the negative side e^-z is the large term, about 5e173, whose square overflows in the same
  // way; the result is close to -1.
  EXPECT_TRUE(Close(M->ComplexTanh(T(C(-400, 0.5))), std::tanh(C(-400, 0.5))));
}

TEST_F(ComplexMath, SquareRootIsThePrincipalRoot) {
  struct TCase {
    C Z, Root;
  };
  // The principal root has no negative real part, and its imaginary part takes the sign of that of
  // z: -4j gives 1.414 - 1.414j, and -3 - 4j gives 1 - 2j.
  for (TCase c : {TCase{-4, {0, 2}}, TCase{{0, -4}, {std::sqrt(2.0), -std::sqrt(2.0)}}, TCase{{3, 4}, {2, 1}},
                  TCase{{-3, -4}, std::sqrt(C(-3, -4))}}) {
    EXPECT_TRUE(Close(M->SquareRoot(T(c.Z)), c.Root));
  }
}

TEST_F(ComplexMath, PolynomialsByHorner) {
  const std::vector<TComplex> p = {{1, 0}, {2, 0}, {3, 0}};
  // The count passed is the degree, the index of the last coefficient, with the constant term
  // first: 1 + 2*2 + 3*4 = 17.
  EXPECT_TRUE(Close(M->eval(p, 2, {2, 0}), 17));
  // Degree -1 means no coefficients at all, and the sum is 0.
  EXPECT_TRUE(Close(M->eval(p, -1, {2, 0}), 0));
  const C z(0.5, -1);
  const std::vector<TComplex> q = {{1, 1}, {0, -2}};
  // evaluate gives the quotient p(z) / q(z), each polynomial with its own degree: (-0.25 - 5j) /
  // -1 = 0.25 + 5j.
  EXPECT_TRUE(Close(M->evaluate(p, 2, q, 1, T(z)), (1.0 + 2.0 * z + 3.0 * z * z) / (C(1, 1) + C(0, -2) * z)));
}

} // namespace
} // namespace Korvane::WavoryTest
