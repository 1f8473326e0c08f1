/*
 * Offers complex arithmetic, powers, roots, text output and polynomial evaluation as const methods
 * that keep no state. The larger functions are built from the smaller ones: ComplexPower goes
 * through ComplexLn, Multiply and ComplexExp, and evaluate through eval and Divide. Only the
 * divisions pass through std::complex.
 */
#include "WYComplexMath.h"

#include <cmath>
#include <complex>

namespace Korvane {

KV_CLASS_IMPL(TComplexMath)

KV_PUBLISHED(TComplexMath) { Published.Unit("WYComplexMath"); }

namespace {
std::complex<double> ToStd(TComplex C) { return {C.Re, C.Im}; }
TComplex FromStd(std::complex<double> C) { return {C.real(), C.imag()}; }
} // namespace

TComplex TComplexMath::Add(TComplex C1, TComplex C2) const { return {C1.Re + C2.Re, C1.Im + C2.Im}; }
TComplex TComplexMath::Add(TComplex C1, TComplex C2, TComplex C3) const { return Add(Add(C1, C2), C3); }
TComplex TComplexMath::Add(TComplex C1, TComplex C2, TComplex C3, TComplex C4) const {
  return Add(Add(Add(C1, C2), C3), C4);
}
double TComplexMath::Arg(TComplex C1) const { return std::atan(C1.Im / C1.Re); }
// The parts arrive as float, so 0.1 is held as about 0.1000000015 even though TComplex computes in
// double.
TComplex TComplexMath::Complex(float RealPart, float ImaginaryPart) const { return {RealPart, ImaginaryPart}; }
// Without squaring the parts (hypot): a² + b² left the double range for
// magnitudes above 1.3e154 (infinite) or below 1.5e-154 (zero).
double TComplexMath::ComplexAbs(TComplex C1) const { return std::hypot(C1.Re, C1.Im); }
TComplex TComplexMath::ComplexExp(TComplex C1) const {
  const double e = std::exp(C1.Re);
  return {e * std::cos(C1.Im), e * std::sin(C1.Im)};
}
// The two-argument arc tangent keeps the quadrant, so the imaginary part lies in -π to π: ln(-1)
// gives 0 + jπ.
TComplex TComplexMath::ComplexLn(TComplex C1) const { return {std::log(ComplexAbs(C1)), std::atan2(C1.Im, C1.Re)}; }
// Uses Base^Exponent = exp(Exponent · ln Base), which yields the principal value. For Base -1 and
// Exponent 0.5 the product is jπ/2 and the result is j, up to rounding.
TComplex TComplexMath::ComplexPower(TComplex Base, TComplex Exponent) const {
  return ComplexExp(Multiply(Exponent, ComplexLn(Base)));
}
String TComplexMath::ComplexToString(TComplex C1) const { return ComplexToStringF(C1, ffGeneral, 5, 5); }
// A part smaller in magnitude than 10^-Precision is left out, and if both are, the text is "0".
// With Precision 5 the limit is 0.00001, so 3 + j0.000001 prints its real part alone.
String TComplexMath::ComplexToStringF(TComplex C1, TFloatFormat Format, int32_t Precision, int32_t Digits) const {
  const double t = static_cast<float>(std::pow(10.0f, static_cast<float>(-Precision)));
  auto Text = [&](double v) { return FloatToStrF(v, Format, Precision, Digits); };
  const double a = C1.Re, b = C1.Im;
  if (std::fabs(a) >= t) {
    if (std::fabs(b) < t) return Text(a);
    // The minus sign is written here, so the part is negated first to avoid a second one.
    if (b < 0) return Text(a) + " - j" + Text(-b);
    return Text(a) + " + j" + Text(b);
  }
  if (std::fabs(b) < t) return "0";
  if (b < 0) return "-j" + Text(-b);
  return "j" + Text(b);
}
TComplex TComplexMath::Conjugate(TComplex C1) const { return {C1.Re, -C1.Im}; }
// The quotients scale the divisor rather than square it (std::complex
// division): C1 · conj(C2) / |C2|² overflowed or underflowed for values
// beyond 1e154 or below 1e-154 and gave infinities, zeros or not a number.
TComplex TComplexMath::Divide(TComplex C1, TComplex C2) const {
  return FromStd(ToStd(C1) / ToStd(C2));
}
double TComplexMath::ImaginaryPart(TComplex C1) const { return C1.Im; }
// (1 + j2)(3 + j4) gives 3 - 8 = -5 and 4 + 6 = 10.
TComplex TComplexMath::Multiply(TComplex C1, TComplex C2) const {
  return {C1.Re * C2.Re - C1.Im * C2.Im, C1.Re * C2.Im + C2.Re * C1.Im};
}
TComplex TComplexMath::Multiply(TComplex C1, TComplex C2, TComplex C3) const { return Multiply(Multiply(C1, C2), C3); }
TComplex TComplexMath::Multiply(TComplex C1, TComplex C2, TComplex C3, TComplex C4) const {
  return Multiply(Multiply(Multiply(C1, C2), C3), C4);
}
double TComplexMath::RealPart(TComplex C1) const { return C1.Re; }
TComplex TComplexMath::Square(TComplex C1) const { return Multiply(C1, C1); }
// Takes the root whose real part is not negative; the imaginary part gets the sign of C1.Im. For 3
// + j4, m is 5, so the parts are √4 = 2 and √1 = 1.
TComplex TComplexMath::SquareRoot(TComplex C1) const {
  // When C1 is nearly real, m and C1.Re almost cancel; a difference rounded below zero counts as 0
  // instead of giving a NaN.
  auto Root = [](double x) { return x < 0 ? 0.0 : std::sqrt(x); };
  const double m = ComplexAbs(C1);
  const double im = Root((m - C1.Re) / 2);
  return {Root((m + C1.Re) / 2), C1.Im < 0 ? -im : im};
}
TComplex TComplexMath::Subtract(TComplex C1, TComplex C2) const { return {C1.Re - C2.Re, C1.Im - C2.Im}; }
// Formed from its definition, (e^z - e^-z) / (e^z + e^-z).
TComplex TComplexMath::ComplexTanh(TComplex C1) const {
  const TComplex ep = ComplexExp(C1);
  const TComplex em = ComplexExp(Multiply(C1, TComplex{-1, 0}));
  return Divide(Subtract(ep, em), Add(ep, em));
}
TComplex TComplexMath::expj(double theta) const { return {std::cos(theta), std::sin(theta)}; }
// The double from std::exp selects the overload that scales both parts by a real factor.
TComplex TComplexMath::cexp(TComplex z) const { return Multiply(expj(z.Im), std::exp(z.Re)); }
// z / |z|², formed as 1 / conj(z) so that |z|² is not formed.
TComplex TComplexMath::Reflect(TComplex z) const { return Divide(1.0, Conjugate(z)); }
TComplex TComplexMath::Multiply(TComplex C, double R) const { return {C.Re * R, C.Im * R}; }
TComplex TComplexMath::Divide(double R, TComplex C) const { return FromStd(R / ToStd(C)); }
TComplex TComplexMath::Becomes(double R) const { return {R, 0}; }
// Drops the imaginary part, so converting to a real and back does not restore the number.
double TComplexMath::Becomes(TComplex C) const { return C.Re; }
// The real R has no imaginary part, so that of C is negated: 5 - (2 + j3) is 3 - j3.
TComplex TComplexMath::Subtract(double R, TComplex C) const { return {R - C.Re, -C.Im}; }
TComplex TComplexMath::Add(double R, TComplex C) const { return {R + C.Re, C.Im}; }
// Here npz is the degree and coeffs[i] belongs to z^i, so npz + 1 coefficients are needed; with
// fewer, at() throws. A negative npz gives 0.
TComplex TComplexMath::eval(const std::vector<TComplex>& coeffs, int32_t npz, TComplex z) const {
  TComplex sum{0, 0};
  // Horner's scheme, highest power first: 1 + 2z + 3z² at z = 2 runs through 3, 8 and 17.
  for (int32_t i = npz; i >= 0; --i) sum = Add(Multiply(sum, z), coeffs.at(static_cast<size_t>(i)));
  return sum;
}
// Value at z of the quotient of two polynomials, with nz and np as their degrees. With topco {1,
// 1}, botco {2}, nz 1, np 0 and z = 3 it is 4 / 2 = 2.
TComplex TComplexMath::evaluate(const std::vector<TComplex>& topco, int32_t nz, const std::vector<TComplex>& botco,
                                int32_t np, TComplex z) const {
  const TComplex bottom = eval(botco, np, z);
  return Divide(eval(topco, nz, z), bottom);
}

} // namespace Korvane
