// The matrix in GDI+'s row-vector layout.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Canvexa.Types.h"
#include "Canvexa.Bounds.h"

#include "System.TypInfo.h"

namespace Korvane {

// The exceptions of Canvexa.Types.h.
KV_EXCEPTION_IMPL(ECXException)

KV_TYPE_ALIAS_IMPL(TAlphaColor)

namespace {
// The matrix that applies A first, then B.
TCXMatrix Product(const TCXMatrix& A, const TCXMatrix& B) {
  return TCXMatrix(A.M11 * B.M11 + A.M12 * B.M21, A.M11 * B.M12 + A.M12 * B.M22,
                   A.M21 * B.M11 + A.M22 * B.M21, A.M21 * B.M12 + A.M22 * B.M22,
                   A.DX * B.M11 + A.DY * B.M21 + B.DX, A.DX * B.M12 + A.DY * B.M22 + B.DY);
}
} // namespace

TCXMatrix TCXMatrix::FromRectPoints(const TCXRectF& R, const TPointF P[3]) {
  if (R.Width == 0 || R.Height == 0) throw ECXException();
  TCXMatrix m((P[1].X - P[0].X) / R.Width, (P[1].Y - P[0].Y) / R.Width, (P[2].X - P[0].X) / R.Height,
              (P[2].Y - P[0].Y) / R.Height, 0, 0);
  m.DX = P[0].X - (m.M11 * R.X + m.M21 * R.Y);
  m.DY = P[0].Y - (m.M12 * R.X + m.M22 * R.Y);
  return m;
}

void TCXMatrix::Multiply(const TCXMatrix& AMatrix, TCXMatrixOrder AOrder) {
  *this = AOrder == MatrixOrderPrepend ? Product(AMatrix, *this) : Product(*this, AMatrix);
}

void TCXMatrix::Translate(float AX, float AY, TCXMatrixOrder AOrder) {
  Multiply(TCXMatrix(1, 0, 0, 1, AX, AY), AOrder);
}

void TCXMatrix::Scale(float AX, float AY, TCXMatrixOrder AOrder) { Multiply(TCXMatrix(AX, 0, 0, AY, 0, 0), AOrder); }

void TCXMatrix::Rotate(float ADegrees, TCXMatrixOrder AOrder) {
  const double r = double(ADegrees) * std::numbers::pi / 180.0;
  const float c = float(std::cos(r)), s = float(std::sin(r));
  Multiply(TCXMatrix(c, s, -s, c, 0, 0), AOrder);
}

void TCXMatrix::RotateAt(float ADegrees, TPointF C, TCXMatrixOrder AOrder) {
  TCXMatrix m(1, 0, 0, 1, -C.X, -C.Y);
  m.Rotate(ADegrees, MatrixOrderAppend);
  m.Translate(C.X, C.Y, MatrixOrderAppend);
  Multiply(m, AOrder);
}

void TCXMatrix::Shear(float AX, float AY, TCXMatrixOrder AOrder) { Multiply(TCXMatrix(1, AY, AX, 1, 0, 0), AOrder); }

bool TCXMatrix::IsInvertible() const {
  const double det = double(M11) * M22 - double(M12) * M21;
  return std::isfinite(det) && std::fabs(det) > 1e-12;
}

void TCXMatrix::Invert() {
  if (!IsInvertible()) throw ECXException();
  const double det = double(M11) * M22 - double(M12) * M21;
  const double a = M22 / det, b = -M12 / det, c = -M21 / det, d = M11 / det;
  const double dx = -(DX * a + DY * c), dy = -(DX * b + DY * d);
  *this = TCXMatrix(float(a), float(b), float(c), float(d), float(dx), float(dy));
}

bool TCXMatrix::IsIdentity() const { return *this == TCXMatrix(); }

TPointF TCXMatrix::TransformPoint(TPointF P) const {
  return {M11 * P.X + M21 * P.Y + DX, M12 * P.X + M22 * P.Y + DY};
}

void TCXMatrix::TransformPoints(TPointF* APoints, size_t ACount) const {
  for (size_t i = 0; i < ACount; ++i) APoints[i] = TransformPoint(APoints[i]);
}

TCXRectF CXBoundsOf(const std::vector<TPointF>& APoints) {
  if (APoints.empty()) return {};
  float x1 = APoints[0].X, y1 = APoints[0].Y, x2 = x1, y2 = y1;
  for (const TPointF& p : APoints) {
    x1 = std::min(x1, p.X);
    y1 = std::min(y1, p.Y);
    x2 = std::max(x2, p.X);
    y2 = std::max(y2, p.Y);
  }
  return {x1, y1, x2 - x1, y2 - y1};
}

TPointF TCXMatrix::TransformVector(TPointF V) const { return {M11 * V.X + M21 * V.Y, M12 * V.X + M22 * V.Y}; }

} // namespace Korvane
