/*
 * Holds the rotation, colour and tick-text settings of instrument controls and fits a rectangular
 * face into a control at a given angle. A rotatable control owns a TKRRotation, and the transform
 * functions read the angle and the width share from it. They take the control's size in AWidth and
 * AHeight and overwrite both with the face's size. The matrices are added to, not reset, so a
 * caller must pass identity ones.
 */
#include "KRBasicInstrument.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "Korvane.Design.Interfaces.h"

namespace Korvane {

KV_CLASS_IMPL(TKRRotation)
KV_PUBLISHED(TKRRotation) {
  Published.Unit("KRBasicInstrument")
      .Attr<TMemberCategoryAttribute>(TLayoutMemberCategory::ClassInfo())
      .Property("Angle", &TKRRotation::Angle, &TKRRotation::SetAngle).Default(0.0f)
      .Property("Width", &TKRRotation::Width, &TKRRotation::SetWidth).Default(0.7f)
      .Attr<DefaultSingleAttribute>(0.7f);
}
// Not a number is stored as 0, as a value out of range is.
void TKRRotation::SetAngle(float AValue) { Store(FAngle, (AValue >= 0 && AValue < 360) ? AValue : 0.0f); }
// Not a number fails the comparison and becomes 0. There is no upper limit here: 1.5 is stored as
// it is, and the slanted fit shortens the face later.
void TKRRotation::SetWidth(float AValue) { Store(FWidth, AValue >= 0 ? AValue : 0.0f); }

KV_CLASS_IMPL(TKRInactiveColor)
KV_PUBLISHED(TKRInactiveColor) {
  Published.Unit("KRBasicInstrument")
      .Property("AutoColor", &TKRInactiveColor::AutoColor, &TKRInactiveColor::SetAutoColor).Default(true)
      .Property("Color", &TKRInactiveColor::Color, &TKRInactiveColor::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF2D2D2D));
}

KV_CLASS_IMPL(TKRInstrumentTicksText)
KV_PUBLISHED(TKRInstrumentTicksText) {
  Published.Unit("KRBasicInstrument")
      .Property("Font", &TKRInstrumentTicksText::Font, &TKRInstrumentTicksText::SetFont)
      .Property("Angle", &TKRInstrumentTicksText::Angle, &TKRInstrumentTicksText::SetAngle).Default(0.0f);
}
// AOwner may be null: the font then gets no lock and its callback does nothing. The callback keeps
// the bare pointer, so the owner must outlive it.
TKRInstrumentTicksText::TKRInstrumentTicksText(TPersistent* AOwnerProperty, IJQBasicControl* AOwner,
                                               const TProc<>& AOnChange)
    : TJQControlElement(AOwnerProperty, AOwner, AOnChange),
      FFont{this, AOwner, AOwner ? AOwner->GetLock() : nullptr,
            [AOwner] {
              if (AOwner) AOwner->InvalidateRange();
            },
            2.162162f, 1.980198f} {
  Size()->SetValueDefault(0.75f);
}

KV_CLASS_IMPL(TKRBasicRotatableControl)
KV_PUBLISHED(TKRBasicRotatableControl) {
  Published.Unit("KRBasicInstrument")
      .Property("Rotation", &TKRBasicRotatableControl::Rotation, &TKRBasicRotatableControl::SetRotation);
}
TKRBasicRotatableControl::TKRBasicRotatableControl(TComponent* AOwner)
    : TJQBasicColorControl(AOwner), FRotation{this, this} {
  SetWidth(450);
  SetHeight(280);
}

namespace {
constexpr double KDegree = 3.14159265358979323846 / 180;
} // namespace

CXGraphicsPath KRRoundRectPath(const TCXRectF& R, float ACorner) {
  CXGraphicsPath p = CXGraphicsPath(TCXGraphicsPath::Create());
  // The arc diameter is capped by both sides so that corners cannot overlap: a corner of 20 on a
  // 100 by 30 rectangle gives 30, not 40.
  const float d = std::min({2 * ACorner, R.Width, R.Height});
  if (d <= 0.001f) {
    p->AddRectangle(R);
    return p;
  }
  // The order matters: clockwise from the top left, each arc is joined to the next by a straight
  // line, and closing the figure adds the left side.
  p->AddArc(R.X, R.Y, d, d, 180, 90);
  p->AddArc(R.X + R.Width - d, R.Y, d, d, 270, 90);
  p->AddArc(R.X + R.Width - d, R.Y + R.Height - d, d, d, 0, 90);
  p->AddArc(R.X, R.Y + R.Height - d, d, d, 90, 90);
  p->CloseFigure();
  return p;
}

// Whatever the caller's rounding mode.
double KRRoundHalfEven(double AValue) {
  const int mode = std::fegetround();
  // nearbyint follows the current mode, so it is set first and restored after: 2.5 gives 2, 3.5
  // gives 4.
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(AValue);
  std::fesetround(mode);
  return r;
}

void KVCalcTransformBackParams(TKRRotation* ARotation, float& AWidth, float& AHeight, float& ABackWidth,
                               float& ABackHeight, float& /*AReserved1*/, float& /*AReserved2*/, bool& ATurned,
                               TCXMatrix& AMatrix, TCXMatrix& ABackMatrix) {
  const float A = ARotation->Angle();
  const float W0 = AWidth, H0 = AHeight;
  ABackWidth = W0;
  ABackHeight = H0;
  ATurned = false;
  float X2 = 0, Y2 = 0, B = 0;
  // Angles near a multiple of 90 degrees are handled apart because the slanted fit divides by both
  // sine and cosine. A quarter turn swaps the sides: a 450 by 280 control gets a 280 by 450 face,
  // turned about the common centre.
  if ((A > 89.99f && A < 90.01f) || (A > 269.99f && A < 270.01f)) {
    ATurned = true;
    AWidth = H0;
    AHeight = W0;
    AMatrix.Translate(W0 / 2, H0 / 2);
    AMatrix.Rotate(-A);
    AMatrix.Translate(-H0 / 2, -W0 / 2);
  } else if (A < 0.01f || A > 359.99f || (A > 179.99f && A < 180.01f)) {
    ATurned = A > 179.99f && A < 180.01f;
    // The face keeps the control's full size; the Width share counts only for slanted angles.
    AMatrix.Translate(W0 / 2, H0 / 2);
    AMatrix.Rotate(-A);
    AMatrix.Translate(-W0 / 2, -H0 / 2);
  } else {
    // A face too long to fit turned at all (its length alone outgrows the
    // width or the height less one pixel) is shortened until it fits, so it
    // never gets a negative height or leaves the control.
    const double cA = std::fabs(std::cos(A * KDegree)), sA = std::fabs(std::sin(A * KDegree));
    const double S = std::min({double(ARotation->Width()) * W0, (W0 - 1) / cA, (H0 - 1) / sA});
    const double p = (double(A) + 270) * KDegree, q = KDegree * 90 - p;
    // L1 is the face height at which the turned face spans the control's width, L2 its height; the
    // smaller one fits both. For 450 by 280 at 30 degrees and width 0.7, S is 315, L1 about 352
    // and L2 about 140.3, so the face is 315 by 140.
    const double L1 = std::fabs((W0 - 1) / std::cos(p)) - S * std::fabs(std::tan(p));
    const double L2 = std::fabs((H0 - 1) / std::cos(q)) - std::fabs(S * std::tan(q));
    const bool widthBound = L1 < L2;
    const float W = float(S), H = float(std::max(0.0, KRRoundHalfEven(std::min(L1, L2))));
    AWidth = W;
    AHeight = H;
    const float c = float(std::cos(A * KDegree)), s = float(std::sin(A * KDegree));
    // Sine and cosine keep their signs here, so these origins centre the turned face in every
    // quadrant.
    const float yCentred = (H0 + s * W - c * H) / 2, xCentred = (W0 - c * W - s * H) / 2;
    float X1, Y1;
    // The limiting direction pins the face to an edge and the other is centred. In the example the
    // height limits, so the origin is about (53.6, 157.5) and the top right corner touches the top
    // edge.
    auto pick = [&](float AX1w, float AY1w, float AX1h, float AY1h) {
      X1 = widthBound ? AX1w : AX1h;
      Y1 = widthBound ? AY1w : AY1h;
    };
    if (A < 90) {
      B = A;
      ABackWidth = W, ABackHeight = H;
      pick(0, yCentred, xCentred, s * W);
      X2 = X1, Y2 = Y1;
    } else {
      // The background turns only by the remainder within a quarter turn: 120 degrees leaves 30,
      // with width and height swapped to cover the same area.
      B = A < 180 ? A - 90 : A < 270 ? A - 180 : A - 270;
      const float cB = float(std::cos(B * KDegree)), sB = float(std::sin(B * KDegree));
      if (A < 180) {
        ATurned = true;
        ABackWidth = H, ABackHeight = W;
        pick(-c * W, yCentred, xCentred, H0);
        X2 = widthBound ? 0 : (W0 - sB * W - cB * H) / 2;
        Y2 = widthBound ? (H0 + sB * H - cB * W) / 2 : H0 - cB * W;
      } else if (A < 270) {
        ATurned = true;
        ABackWidth = W, ABackHeight = H;
        pick(W0, yCentred, xCentred, H0 + s * W);
        X2 = widthBound ? 0 : (W0 - cB * W - sB * H) / 2;
        Y2 = widthBound ? (H0 + sB * W - cB * H) / 2 : sB * W;
      } else {
        ABackWidth = H, ABackHeight = W;
        pick(W0 - c * W, yCentred, xCentred, 0);
        X2 = widthBound ? 0 : (W0 - cB * H - sB * W) / 2;
        Y2 = widthBound ? (H0 + sB * H - cB * W) / 2 : H0 - cB * W;
      }
    }
    AMatrix.Translate(X1, Y1);
    AMatrix.Rotate(-A);
  }
  // For straight and quarter turns these values are still zero, so the background is neither moved
  // nor turned.
  ABackMatrix.Translate(X2, Y2);
  ABackMatrix.Rotate(-B);
}

void KVCalcTransformParams(TKRRotation* ARotation, float& AWidth, float& AHeight, TCXMatrix& AMatrix) {
  float backWidth = 0, backHeight = 0, reserved1 = 0, reserved2 = 0;
  bool turned = false;
  TCXMatrix back;
  KVCalcTransformBackParams(ARotation, AWidth, AHeight, backWidth, backHeight, reserved1, reserved2, turned, AMatrix,
                            back);
}

} // namespace Korvane
