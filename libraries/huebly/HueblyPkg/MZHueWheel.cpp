/*
 * Paints a ring of hues with a pointer on either side of its band, and picks the hue from the
 * angle of a mouse position. The ring is a cached bitmap that FillColors rebuilds when it is null,
 * while the pointers are drawn anew with each paint, turned to the hue. PaintTo and PositionAt
 * each work out the band from the same two shares, so their formulas have to stay alike.
 */
#include "MZHueWheel.h"

#include <cmath>

#include "Korvane.Categories.Huebly.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TMZHueWheel)
KV_CLASS_IMPL(TMZHueWheelLayer)

KV_PUBLISHED(TMZHueWheel) {
  Published.Unit("MZHueWheel")
      .Property("Thickness", &TMZHueWheel::Thickness, &TMZHueWheel::SetThickness)
      .Default(0.2f)
      .Property("PointerSize", &TMZHueWheel::PointerSize, &TMZHueWheel::SetPointerSize)
      .Default(0.02f);
}
KV_PUBLISHED(TMZHueWheelLayer) {
  // The category is on the Layer class, the one RegisterPkg passes first.
  Published.Unit("MZHueWheel").Attr<CategoryAttribute>(THueblyToolbarCategory::ClassInfo());
}

// Serves both setters, as either share changes the ring's shape: once Setter answers true,
// InvalidateCache runs so that the ring is built again.
void TMZHueWheel::SetShare(float& AField, float AValue) {
  if (std::isnan(AValue)) return;
  const float value = AValue <= 0 ? 0.00001f : AValue > 1 ? 1.0f : AValue;
  if (FLock->GetAccess()->Setter(AField, value)) InvalidateCache();
}

void TMZHueWheel::FillColors(const CXGraphics&) {
  if (!FBackground) FillRing(CenterColor(), FPointerSize, FThickness);
}

void TMZHueWheel::PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) {
  SeePart(AGraphics, 1, 1);
  // Comes before DrawHalf, which is handed *FBackground.
  FillColors(AGraphics);
  const float w = float(Width()), h = float(Height());
  // The pointers of a large PointerSize reach past the control (turned,
  // already from a quarter): they are cut at its rectangle.
  AGraphics->IntersectClip(TCXRectF{0, 0, w, h});
  const float r = (w - 1) / 2, ry = (h - 1) / 2;
  const float s = (w - 1) * FPointerSize;
  const float a = (1 - 2 * FPointerSize) * (w - 1);
  const float t = a * FThickness / 2;
  const TCXMatrix base = AGraphics->GetTransform();
  // The canvas's scale is not applied by this wheel.
  (void)AXCoef;
  (void)AYCoef;
  DrawHalf(AGraphics, *FBackground, 1, 1);
  AGraphics->SetTransform(base);
  AGraphics->SetInterpolationMode(InterpolationModeDefault);
  AGraphics->TranslateTransform(r, ry);
  AGraphics->RotateTransform(180 - Hue() * 360);
  AGraphics->SetSmoothingMode(SmoothingModeHighQuality);
  const Ref<TCXSolidBrush> grey = New<TCXSolidBrush>(0xFF808080);
  const Ref<TCXPen> black = New<TCXPen>(0xFF000000, 1.0f);
  // Both tips touch the band. At a width of 201 with the default shares, s is 4 and t 19.2: the
  // outer tip is at -96, the inner one at -76.8 with its base at -72.8, nearer the centre.
  const TPointF outside[3] = {{-r, -s}, {-r, s}, {s - r, 0}};
  const TPointF inside[3] = {{2 * s + t - r, -s}, {2 * s + t - r, s}, {s + t - r, 0}};
  // In the braced list the arrays decay to pointers and lose their length, hence the 3 given to
  // each span.
  for (const auto& points : {outside, inside}) {
    AGraphics->FillPolygon(*grey, std::span<const TPointF>(points, 3));
    AGraphics->DrawPolygon(*black, std::span<const TPointF>(points, 3));
  }
}

bool TMZHueWheel::PositionAt(int32_t X, int32_t Y, bool AContinue, bool) {
  const double w = Width() - 1;
  const double dx = X - w / 2, dy = Y - (Height() - 1) / 2.0;
  const double d = std::hypot(dx, dy);
  const double a = (1 - 2 * double(PointerSize())) * w;
  const double t = a * Thickness() / 2;
  // With the default shares at a width of 201, a press counts from 75.8 to 97 pixels out, the band
  // and a pixel on either side.
  if (!AContinue && !(a / 2 + 1 >= d && d >= a / 2 - t - 1)) return false;
  if (dx != 0 || dy != 0) SetHue(HueOfDirection(dx, dy)); // the centre has no direction
  return true;
}

KV_REGISTER_PKG(MZHueWheel::RegisterPkg)
void MZHueWheel::RegisterPkg() {
  // The Layer class goes first, the reverse of the other two wheels; swapping the arguments would
  // change which class stands for the component and which for the layer.
  MZRegisterWheel(TMZHueWheelLayer::ClassInfo(), TMZHueWheel::ClassInfo());
}

} // namespace Korvane
