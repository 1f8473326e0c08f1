// TComplexMath: complex arithmetic and elementary functions on TComplex (real
// part first). A component without properties, pins or state, not
// registered for the toolbox; every function takes its arguments by value
// and answers a new value.
//
// Rules kept here:
// - Arg is the principal arctangent of Im / Re, in [−π/2, π/2] (Arg(−1 + j)
//   is −π/4), as callers rely on. ComplexLn, and so ComplexPower, use the
//   four-quadrant angle, so ln(−1) = jπ and powers of values with a negative
//   real part are right.
// - Divisions by zero are not guarded: they give infinities or NaN.
// - Magnitudes (hypot) and quotients (the divisor scaled, not squared) hold
//   for values whose squares leave the double range (above 1.3e154, below
//   1.5e-154), and so do Ln, SquareRoot, Reflect and Tanh built on them.
// - ComplexToStringF: parts below 10^−Precision (single precision) are left
//   out: "a", "a + jb", "a - jb", "jb", "-jb" or "0".
#pragma once

#include "Korvane.Types.h"
#include "System.SysUtils.h"

#include <vector>

namespace Korvane {

class TComplexMath : public TComponent {
  KV_CLASS(TComplexMath, TComponent)
public:
  using TComponent::TComponent;

  TComplex Add(TComplex C1, TComplex C2) const;
  TComplex Add(TComplex C1, TComplex C2, TComplex C3) const;
  TComplex Add(TComplex C1, TComplex C2, TComplex C3, TComplex C4) const;
  double Arg(TComplex C1) const;
  TComplex Complex(float RealPart, float ImaginaryPart) const;
  double ComplexAbs(TComplex C1) const;
  TComplex ComplexExp(TComplex C1) const;
  TComplex ComplexLn(TComplex C1) const;
  TComplex ComplexPower(TComplex Base, TComplex Exponent) const;
  String ComplexToString(TComplex C1) const;
  String ComplexToStringF(TComplex C1, TFloatFormat Format, int32_t Precision, int32_t Digits) const;
  TComplex Conjugate(TComplex C1) const;
  TComplex Divide(TComplex C1, TComplex C2) const;
  double ImaginaryPart(TComplex C1) const;
  TComplex Multiply(TComplex C1, TComplex C2) const;
  TComplex Multiply(TComplex C1, TComplex C2, TComplex C3) const;
  TComplex Multiply(TComplex C1, TComplex C2, TComplex C3, TComplex C4) const;
  double RealPart(TComplex C1) const;
  TComplex Square(TComplex C1) const;
  // The principal root.
  TComplex SquareRoot(TComplex C1) const;
  TComplex Subtract(TComplex C1, TComplex C2) const;
  TComplex ComplexTanh(TComplex C1) const;
  TComplex expj(double theta) const;
  TComplex cexp(TComplex z) const;
  // z / |z|².
  TComplex Reflect(TComplex z) const;
  TComplex Multiply(TComplex C, double R) const;
  TComplex Divide(double R, TComplex C) const;
  TComplex Becomes(double R) const;
  double Becomes(TComplex C) const;
  TComplex Subtract(double R, TComplex C) const;
  TComplex Add(double R, TComplex C) const;
  // coeffs[0] + coeffs[1]·z + ... + coeffs[npz]·z^npz (Horner); 0 for npz < 0.
  TComplex eval(const std::vector<TComplex>& coeffs, int32_t npz, TComplex z) const;
  // eval(topco, nz, z) / eval(botco, np, z).
  TComplex evaluate(const std::vector<TComplex>& topco, int32_t nz, const std::vector<TComplex>& botco, int32_t np,
                    TComplex z) const;
};

} // namespace Korvane
