// The shared pieces of the Gaugery instruments: the rotatable control base
// with its rotation, the two operations that fit a turned face into a
// control, the tick-text element and the unlit-colour property.
//
// TKRRotation: Angle in degrees (a value below 0, of 360 and above, or not
// a number is stored as 0); Width, the turned face's length as a fraction
// of the control width (at least 0; not a number is 0), for angles off the
// axes.
//
// KVCalcTransformBackParams(rotation, W, H, back W, back H, reserved 1,
// reserved 2, turned, matrix, back matrix): every translate and rotate is
// prepended, so the last written acts first on a face point.
// - 89.99 < A < 90.01 or 269.99 < A < 270.01 (exclusive, tested first):
//   turned, W and H swapped, matrix translate(W0/2, H0/2) rotate(-A)
//   translate(-H0/2, -W0/2);
// - A < 0.01 or A > 359.99: sizes kept, matrix translate(W0/2, H0/2)
//   rotate(-A) translate(-W0/2, -H0/2); 179.99 < A < 180.01 the same, turned;
// - otherwise the face length is S = Width x W0 and its height the tallest
//   whose turned box fits the width and the height less one pixel, rounded
//   half to even; the face is flush with the binding edges and centred along
//   the other axis (matrix translate(X1, Y1) rotate(-A)). A face whose
//   length alone does not fit turned is shortened until it does (height 0).
//   The back matrix
//   (translate(X2, Y2) rotate(-B), B the angle within its quadrant) and the
//   back size go with it; near the axes the back matrix stays the identity.
// The reserved arguments are neither read nor written. KVCalcTransformParams
// is the same with the back results discarded. Callers pass identity
// matrices, multiply their surface's transform by the matrix and draw the
// face in (0, 0, W, H).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "JQBasicControls.h"

namespace Korvane {

class TKRRotation : public TJQBasicControlProperty {
  KV_CLASS(TKRRotation, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  float Angle() const { return Load(FAngle); }
  void SetAngle(float AValue);
  float Width() const { return Load(FWidth); }
  void SetWidth(float AValue);

private:
  float FAngle = 0;
  float FWidth = 0.7f;
};

// The colour of an unlit part: derived from the lit colour by the owner
// while AutoColor is set, else Color.
class TKRInactiveColor : public TJQBasicControlProperty {
  KV_CLASS(TKRInactiveColor, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  bool AutoColor() const { return Load(FAutoColor); }
  void SetAutoColor(bool AValue) { Store(FAutoColor, AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }

private:
  bool FAutoColor = true;
  TAlphaColor FColor = 0xFF2D2D2D;
};

// The texts of an instrument's ticks (size default 0.75); a font change
// redraws the instrument. SetVisibleDefault (inherited) chooses whether they
// show by default.
class TKRInstrumentTicksText : public TJQControlElement {
  KV_CLASS(TKRInstrumentTicksText, TJQControlElement)
public:
  TKRInstrumentTicksText(TPersistent* AOwnerProperty, IJQBasicControl* AOwner, const TProc<>& AOnChange = nullptr);
  TJQControlFont* Font() const { return FFont; }
  void SetFont(TJQControlFont* AValue) { FFont->Assign(AValue); }
  float Angle() const { return Load(FAngle); }
  void SetAngle(float AValue) { Store(FAngle, AValue); }

private:
  TOwnedMember<TJQControlFont> FFont;
  float FAngle = 0;
};

// The base of the instruments whose face turns inside the control (450 x 280).
class TKRBasicRotatableControl : public TJQBasicColorControl {
  KV_CLASS(TKRBasicRotatableControl, TJQBasicColorControl)
public:
  explicit TKRBasicRotatableControl(TComponent* AOwner = nullptr);
  TKRRotation* Rotation() const { return FRotation; }
  void SetRotation(TKRRotation* AValue) { FRotation->Assign(AValue); }

private:
  TOwnedMember<TKRRotation> FRotation;
};

// A rectangle with round corners of radius ACorner (plain when the corners'
// diameter is 0.001 or less).
CXGraphicsPath KRRoundRectPath(const TCXRectF& ARect, float ACorner);

// To the nearest whole number, halves to the even neighbour. KRRoundInt
// keeps the result within the 32-bit range (a huge size typed for an
// element gives the nearer end of it; not a number gives 0).
double KRRoundHalfEven(double AValue);
inline int32_t KRRoundInt(double AValue) {
  const double r = KRRoundHalfEven(AValue);
  if (std::isnan(r)) return 0;
  return int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}
inline float KRRoundFloat(double AValue) { return float(KRRoundHalfEven(AValue)); }

// Degrees to radians.
inline constexpr double KRRadian = 3.14159265358979323846 / 180;

// The colour at half its opacity (rounded).
inline TAlphaColor KRHalfAlpha(TAlphaColor AColor) {
  const uint32_t a = std::min<uint32_t>(255, uint32_t(std::lround(double(AColor >> 24) * 0.5)));
  return (AColor & 0x00FFFFFF) | (a << 24);
}

void KVCalcTransformParams(TKRRotation* ARotation, float& AWidth, float& AHeight, TCXMatrix& AMatrix);
void KVCalcTransformBackParams(TKRRotation* ARotation, float& AWidth, float& AHeight, float& ABackWidth,
                               float& ABackHeight, float& AReserved1, float& AReserved2, bool& ATurned,
                               TCXMatrix& AMatrix, TCXMatrix& ABackMatrix);

} // namespace Korvane
