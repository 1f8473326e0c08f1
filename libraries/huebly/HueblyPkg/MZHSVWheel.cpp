/*
 * Paints a hue ring round a triangle of saturation and value, and turns mouse positions into picks
 * on either. Both pictures are kept as bitmaps drawn at double size: FillColors rebuilds whichever
 * is null, so PaintTo calls it before using them, and the invalidating methods drop the stale
 * ones. Measures gives painting and picking the same radii. PositionAt picks through the same
 * setters the pins call, and two flags remember whether a drag began in the triangle or on the
 * ring.
 */
#include "MZHSVWheel.h"

#include <cmath>
#include <numbers>

#include "Korvane.Categories.Huebly.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// Half a side of an equilateral triangle, as a share of the radius of the circle through its
// corners.
constexpr double Cos30 = 0.86602540378443864676;

// The pointer triangle outside the ring: grey, outlined black.
void DrawPointer(const CXGraphics& AGraphics, float r, float s) {
  // Expects a frame with the wheel's centre at 0, 0, turned so that the hue lies along negative x.
  // The tip, r - s from the centre, touches the ring's outer edge as Measures gives it.
  const TPointF points[3] = {{-r, -s}, {-r, s}, {s - r, 0}};
  AGraphics->FillPolygon(*New<TCXSolidBrush>(0xFF808080), points);
  AGraphics->DrawPolygon(*New<TCXPen>(0xFF000000, 1.0f), points);
}

// The cross product of AB and AP: its sign tells on which side of the line through A and B the
// point P lies, 0 that it is on it.
double Side(double AX, double AY, double BX, double BY, double PX, double PY) {
  return (BX - AX) * (PY - AY) - (BY - AY) * (PX - AX);
}
} // namespace

void MZHSVToHSL(double, double S, double V, double& L) {
  // Clamped as the wheel clamps its saturation and value: beyond 0..1 the
  // lightness leaves its range (S = -1 divides by zero).
  const auto unit = [](double x) { return !(x > 0) ? 0.0 : x > 1 ? 1.0 : x; };
  S = unit(S);
  V = unit(V);
  // S = 0.5 and V = 0.5 give 0.5 / 1.5 + 0.25, about 0.583.
  L = V / (1 + S) + S / 2;
}

KV_CLASS_IMPL(TMZHSVWheel)
KV_CLASS_IMPL(TMZHSVWheelLayer)

KV_PUBLISHED(TMZHSVWheel) {
  Published.Unit("MZHSVWheel")
      .Attr<CategoryAttribute>(THueblyToolbarCategory::ClassInfo())
      .Property("ValuePin", &TMZHSVWheel::ValuePin)
      .Property("SaturationPin", &TMZHSVWheel::SaturationPin)
      .Property("Saturation", &TMZHSVWheel::Saturation, &TMZHSVWheel::SetSaturation)
      .Default(0.0f)
      .Property("Value", &TMZHSVWheel::Value, &TMZHSVWheel::SetValue)
      .Default(1.0f)
      .Property("Thickness", &TMZHSVWheel::Thickness, &TMZHSVWheel::SetThickness)
      .Default(0.2f)
      .Attr<DesignRangeAttribute>(0.0, 0.5)
      .Property("PointerSize", &TMZHSVWheel::PointerSize, &TMZHSVWheel::SetPointerSize)
      .Default(0.02f);
}
KV_PUBLISHED(TMZHSVWheelLayer) { Published.Unit("MZHSVWheel"); }

// Both pins share the wheel's own lock, held here until they are set up. Their handlers are the
// setters, cast to members of the base class, which holds because this object is a TMZHSVWheel.
// The first value submitted to each pin equals its field's initialiser, 0 and 1.
TMZHSVWheel::TMZHSVWheel(TComponent* AOwner) : TMZBasicHueWheel(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  const Ref<IBasicLock> lock(FLock.Get());
  FSaturationPin = TRZRealAndRangedStatePin::Create(
      this, lock, PinHandler(static_cast<void (TMZBasicHueWheel::*)(float)>(&TMZHSVWheel::SetSaturation)));
  FSaturationPin->SetName("SaturationPin");
  FSaturationPin->SubmitValueRange(0, 0, 1);
  FValuePin = TRZRealAndRangedStatePin::Create(
      this, lock, PinHandler(static_cast<void (TMZBasicHueWheel::*)(float)>(&TMZHSVWheel::SetValue)));
  FValuePin->SetName("ValuePin");
  FValuePin->SubmitValueRange(1, 0, 1);
}

// Neither bitmap depends on the saturation, so a change needs a repaint for the marker but no
// rebuilding. The same holds for SetValue.
void TMZHSVWheel::SetSaturation(float AValue) {
  if (!StoreUnit(FSaturation, AValue)) return;
  if (!Submitted(FSaturationPin.Get(), Saturation(), true)) return;
  Invalidate();
}

void TMZHSVWheel::SetValue(float AValue) {
  if (!StoreUnit(FValue, AValue)) return;
  if (!Submitted(FValuePin.Get(), Value(), true)) return;
  Invalidate();
}

// A NaN is turned away first because it compares false with both limits. A change moves the ring's
// inner edge and with it the triangle's corners, so both bitmaps go.
void TMZHSVWheel::SetThickness(float AValue) {
  if (std::isnan(AValue)) return;
  FLock->GetAccess()->SetterMinMax(FThickness, AValue, 0.0f, 0.5f, [this] { InvalidateCache(); });
}

void TMZHSVWheel::SetPointerSize(float AValue) {
  if (std::isnan(AValue)) return;
  FLock->GetAccess()->SetterMin(FPointerSize, AValue, 0.0f, [this] { InvalidateCache(); });
}

void TMZHSVWheel::InvalidateCache() {
  {
    // The inner block ends the hold on the lock before the inherited method runs.
    Ref<ILockSection> hold = FLock->WriteLock();
    FTriangleBmp = nullptr;
  }
  inherited::InvalidateCache();
}

// The triangle is painted already turned and in the hue's colour, so it goes stale with the hue;
// FillRing is given no hue.
void TMZHSVWheel::InvalidateHue() {
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    FTriangleBmp = nullptr;
  }
  inherited::InvalidateHue();
}

// With a width of 201 and the default shares, a is 192 and t is 19.2: the band runs from 76.8 to
// 96 and the triangle's corners lie at 76.8. The height is not looked at.
void TMZHSVWheel::Measures(double& AR, double& AOuter, double& AInner) const {
  const double w = Width() - 1;
  const double a = (1 - 2 * double(FPointerSize)) * w;
  const double t = a * FThickness / 2;
  AR = a / 2 - t;
  AOuter = a / 2;
  AInner = a / 2 - t;
}

void TMZHSVWheel::FillColors(const CXGraphics&) {
  const float w = float(Width()), h = float(Height());
  double R, outer, inner;
  Measures(R, outer, inner);
  if (!FTriangleBmp) {
    CXBitmap bitmap = NewBitmap();
    {
      CXGraphics g = PictureGraphics(bitmap);
      g->SetSmoothingMode(SmoothingModeAntiAlias);
      // At double size (w, h) is the middle, and the corners lie 2 * R from it: (R, sqrt(3) * R)
      // is as far out as (-2 * R, 0).
      g->TranslateTransform(w, h);
      g->RotateTransform(180 - Hue() * 360);
      const float r = float(R);
      const float s3 = float(std::sqrt(3.0) * R);
      const TPointF points[3] = {{r, s3}, {r, -s3}, {-2 * r, 0}};
      Ref<TCXPathGradientBrush> brush = New<TCXPathGradientBrush>(std::span<const TPointF>(points), WrapModeClamp);
      const double hue = Hue() * 360.0;
      brush->SetCenterColor(MZHSLToRGB(hue, 0.5, 0.5));
      // In the order of the points: black, white, the hue. The hue's corner is on negative x, so
      // the turn by 180 degrees puts hue 0 at the right, and a hue of 0.25 turns it to the top.
      const TAlphaColor colors[3] = {0xFF000000, 0xFFFFFFFF, MZHSLToRGB(hue, 1, 0.5)};
      brush->SetSurroundColors(colors);
      g->FillPolygon(*brush, points);
      g->DrawPolygon(*New<TCXPen>(CXBrush(brush.Get()), 1.0f), points);
      // Drawing is flushed and the graphics object gone before Cached takes the bitmap.
      g->Flush();
    }
    FTriangleBmp = Cached(bitmap);
  }
  if (!FBackground) FillRing(0xFFFFFFFF, FPointerSize, FThickness);
}

void TMZHSVWheel::DropPictures() {
  FTriangleBmp = nullptr;
  inherited::DropPictures();
}

void TMZHSVWheel::PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) {
  SeePart(AGraphics, AXCoef, AYCoef);
  // Must come before the bitmaps are dereferenced below, as either may have been dropped since the
  // last paint.
  FillColors(AGraphics);
  const float w = float(Width()), h = float(Height());
  AGraphics->IntersectClip(TCXRectF{0, 0, w * AXCoef, h * AYCoef});
  const float r = (w - 1) / 2, ry = (h - 1) / 2;
  const float s = (w - 1) * FPointerSize;
  double R, outer, inner;
  Measures(R, outer, inner);
  const float hue = Hue();
  // Put back before each new drawing step, so that scales and turns do not pile up.
  const TCXMatrix base = AGraphics->GetTransform();
  DrawHalf(AGraphics, *FBackground, AXCoef, AYCoef);
  AGraphics->SetTransform(base);
  AGraphics->SetInterpolationMode(InterpolationModeDefault);
  AGraphics->ScaleTransform(AXCoef, AYCoef);
  AGraphics->SetPixelOffsetMode(PixelOffsetModeHighQuality);
  AGraphics->TranslateTransform(r, ry);
  AGraphics->RotateTransform(180 - hue * 360);
  AGraphics->SetSmoothingMode(SmoothingModeHighQuality);
  DrawPointer(AGraphics, r, s);
  AGraphics->SetTransform(base);
  DrawHalf(AGraphics, *FTriangleBmp, AXCoef, AYCoef);
  AGraphics->SetTransform(base);
  AGraphics->SetInterpolationMode(InterpolationModeDefault);
  AGraphics->ScaleTransform(AXCoef, AYCoef);
  AGraphics->TranslateTransform(r, ry);
  // The marker's frame is turned 120 degrees further than the triangle's bitmap: here white is at
  // (-R, 0), the hue at (R / 2, R cos 30) and black opposite it. PositionAt picks in this same
  // frame.
  AGraphics->RotateTransform(300 - hue * 360);
  const float v = FValue, sat = FSaturation, rr = float(R);
  // The reverse of PositionAt's u = 1 - V: a value of 1 gives -R, the white corner, and 0 gives R
  // / 2, the side between black and the hue. The spread of my shrinks to 0 towards white.
  const float mx = (1 - v) * rr * 1.5f - rr;
  const float my = rr * (0.98f * sat - 0.5f + 0.02f) * 0.87f * 2 * (1 - v);
  // A white circle inside a black one stays visible on dark and light colours alike.
  AGraphics->DrawEllipse(*New<TCXPen>(0xFFFFFFFF, 1.0f), mx - 4, my - 4, 8, 8);
  AGraphics->DrawEllipse(*New<TCXPen>(0xFF000000, 1.0f), mx - 5, my - 5, 10, 10);
}

bool TMZHSVWheel::PositionAt(int32_t X, int32_t Y, bool AContinue, bool AStart) {
  const double r = (Width() - 1) / 2.0, ry = (Height() - 1) / 2.0;
  double R, outer, inner;
  Measures(R, outer, inner);
  if (AStart) FMouseInTriangle = FMouseInCircle = false;
  if (AStart || FMouseInTriangle) {
    // Undoes the turn of 300 - hue * 360 degrees that PaintTo gives the marker, since 60 and -300
    // degrees are the same turn.
    const double phi = 2 * std::numbers::pi * Hue() + std::numbers::pi / 3;
    const double x = X - r, y = Y - ry;
    double xr = x * std::cos(phi) - y * std::sin(phi);
    double yr = x * std::sin(phi) + y * std::cos(phi);
    // The triangle tested is a tenth larger than the one painted, so a press just off its edge
    // still counts. Its corners reach into the ring's band, where the triangle wins because it is
    // tested first.
    const double ax = 1.1 * R / 2, ay = 1.1 * R * Cos30, bx = 1.1 * R / 2, by = -1.1 * R * Cos30, cx = -1.1 * R,
                 cy = 0;
    const double s1 = Side(ax, ay, bx, by, xr, yr), s2 = Side(bx, by, cx, cy, xr, yr),
                 s3 = Side(cx, cy, ax, ay, xr, yr);
    // Three equal signs mean inside, whichever way round the corners run; a point on an edge
    // counts.
    const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    if (inside || FMouseInTriangle) {
      const double d = std::hypot(xr, yr);
      if (!inside && d > R) {
        xr *= R / d;
        yr *= R / d;
      }
      // u runs from 0 at the white corner to 1 at the opposite side, and the triangle is 2 * u * R
      // * Cos30 wide there. For xr = -0.25 R and yr = 0.2165 R, u is 0.5, the saturation 0.75 and
      // the value 0.5.
      const double u = (R + xr) / (1.5 * R);
      if (u * R * Cos30 != 0) {
        SetSaturation(float(yr / (u * R * Cos30) / 2 + 0.5));
        SetValue(float(1 - u));
      } else {
        // At the white corner the width is 0 and would be divided by; value 1 with saturation 1
        // still gives lightness 1.
        SetValue(1);
        SetSaturation(1);
      }
      FMouseInTriangle = true;
      FMouseInCircle = false;
      return true;
    }
  }
  if (AStart) FMouseInTriangle = false;
  if (AStart || FMouseInCircle) {
    const double dx = X - r, dy = Y - ry;
    const double d = std::hypot(dx, dy);
    // A press may miss the band by one pixel on either side; a drag begun on the ring goes on at
    // any distance.
    if ((outer + 1 >= d && d >= inner - 1) || AContinue) {
      if (dx != 0 || dy != 0) SetHue(HueOfDirection(dx, dy)); // the centre has no direction
      FMouseInCircle = true;
      return true;
    }
  }
  if (AStart) FMouseInCircle = false;
  return false;
}

KV_REGISTER_PKG(MZHSVWheel::RegisterPkg)
void MZHSVWheel::RegisterPkg() {
  MZRegisterWheel(TMZHSVWheel::ClassInfo(), TMZHSVWheelLayer::ClassInfo());
}

} // namespace Korvane
