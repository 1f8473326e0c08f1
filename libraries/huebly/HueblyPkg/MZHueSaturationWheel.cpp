/*
 * Paints a disc of hues with a round marker, and picks hue and saturation together from a mouse
 * position. FillColors builds the disc at double size when FBackground is null, and PaintTo draws
 * it at half size with the marker on top. PaintTo and PositionAt use the same radius for
 * saturation 1, so the marker lands where the press was; a change to one has to be made in the
 * other.
 */
#include "MZHueSaturationWheel.h"

#include <cmath>

#include "Korvane.Categories.Huebly.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TMZHueSaturationWheel)
KV_CLASS_IMPL(TMZHueSaturationWheelLayer)

KV_PUBLISHED(TMZHueSaturationWheel) {
  Published.Unit("MZHueSaturationWheel")
      .Attr<CategoryAttribute>(THueblyToolbarCategory::ClassInfo())
      .Property("SaturationPin", &TMZHueSaturationWheel::SaturationPin)
      .Property("Saturation", &TMZHueSaturationWheel::Saturation, &TMZHueSaturationWheel::SetSaturation)
      .Default(0.0f);
}
KV_PUBLISHED(TMZHueSaturationWheelLayer) { Published.Unit("MZHueSaturationWheel"); }

// The pin shares the wheel's lock and calls SetSaturation, so a value arriving there takes the
// same path as a mouse pick.
TMZHueSaturationWheel::TMZHueSaturationWheel(TComponent* AOwner) : TMZBasicColorModeHueWheel(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FSaturationPin = TRZRealAndRangedStatePin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      PinHandler(static_cast<void (TMZBasicHueWheel::*)(float)>(&TMZHueSaturationWheel::SetSaturation)));
  FSaturationPin->SetName("SaturationPin");
  FSaturationPin->SubmitValueRange(0, 0, 1);
}

// Stops early when StoreUnit or Submitted answers false. The disc already shows the whole range of
// saturations, so its bitmap stays and the repaint moves the marker.
void TMZHueSaturationWheel::SetSaturation(float AValue) {
  if (!StoreUnit(FSaturation, AValue)) return;
  if (!Submitted(FSaturationPin.Get(), Saturation(), false)) return;
  Invalidate();
}

void TMZHueSaturationWheel::FillColors(const CXGraphics&) {
  if (FBackground) return;
  const float w = float(Width()), h = float(Height()), p = float(FPointerSize);
  CXBitmap bitmap = NewBitmap();
  {
    CXGraphics g = PictureGraphics(bitmap);
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    // In double-size pixels: at a width of 201 the ellipse starts at 10 and is 380 wide, which
    // halves to a radius of 95 about the centre at 100.
    g->FillEllipse(*RingBrush(CenterColor()), p, p, 2 * w - 2 - 2 * p, 2 * h - 2 - 2 * p);
    g->Flush();
  }
  FBackground = Cached(bitmap);
}

void TMZHueSaturationWheel::PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) {
  const float w = float(Width()), h = float(Height());
  AGraphics->IntersectClip(TCXRectF{0, 0, w * AXCoef, h * AYCoef});
  const float r = (w - 1) / 2, ry = (h - 1) / 2;
  const TCXMatrix base = AGraphics->GetTransform();
  SeePart(AGraphics, AXCoef, AYCoef);
  // Fills FBackground if it was dropped; the next line dereferences it.
  FillColors(AGraphics);
  DrawHalf(AGraphics, *FBackground, AXCoef, AYCoef);
  AGraphics->SetTransform(base);
  AGraphics->ScaleTransform(AXCoef, AYCoef);
  AGraphics->SetInterpolationMode(InterpolationModeDefault);
  AGraphics->SetSmoothingMode(SmoothingModeHighQuality);
  AGraphics->TranslateTransform(r, ry);
  AGraphics->RotateTransform(180 - Hue() * 360);
  const float c = float(FPointerSize) / 2;
  // The marker's distance from the centre. At a width of 201 it is 94 * saturation, so 47 for 0.5;
  // taking off c and one more pixel keeps the whole marker within the control at full saturation.
  const float d = ((w - 1) / 2 - c - 1) * FSaturation;
  // Both circles are centred on (-d, 0), the white one a pixel inside the black.
  AGraphics->DrawEllipse(*New<TCXPen>(0xFFFFFFFF, 1.0f), -c - d + 1, 1 - c, 2 * c - 2, 2 * c - 2);
  AGraphics->DrawEllipse(*New<TCXPen>(0xFF000000, 1.0f), -c - d, -c, 2 * c, 2 * c);
}

bool TMZHueSaturationWheel::PositionAt(int32_t X, int32_t Y, bool AContinue, bool) {
  const double w = Width() - 1;
  const double dx = X - w / 2, dy = Y - (Height() - 1) / 2.0;
  double f = std::hypot(dx, dy) / (w / 2 - FPointerSize / 2.0 - 1);
  // At a width of 201, where 94 pixels are saturation 1, a press 95 pixels out gives 1.011 and
  // counts as the rim, while one at 97 gives 1.032 and is refused unless a drag is going on.
  if (f > 1 && (AContinue || f < 1.02)) f = 1;
  if (f > 1) return false;
  SetSaturation(float(f));
  if (dx != 0 || dy != 0) SetHue(HueOfDirection(dx, dy)); // the centre has no direction
  return true;
}

KV_REGISTER_PKG(MZHueSaturationWheel::RegisterPkg)
void MZHueSaturationWheel::RegisterPkg() {
  MZRegisterWheel(TMZHueSaturationWheel::ClassInfo(), TMZHueSaturationWheelLayer::ClassInfo());
}

} // namespace Korvane
