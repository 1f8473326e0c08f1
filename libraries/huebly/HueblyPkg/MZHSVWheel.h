// The HSV wheel: a hue ring around a triangle whose corners are black, white
// and the pure hue; Saturation and Value (the triangle's picks, 0..1, from
// their pins too) with Hue make the colour, through the wheel's own
// lightness MZHSVToHSL and then MZHSLToRGB.
//
// MZHSVToHSL(H, S, V): L = V / (1 + S) + S / 2 (H unused): S = V = 0 is
// black, V = 1 white, S = 1 with V = 0 the pure hue. S and V are clamped to
// 0..1 first (a NaN is 0), so L stays within 0..1.
//
// The triangle's bitmap is dropped with a new hue, both bitmaps with
// InvalidateCache. A press in the triangle picks saturation and value and
// drags in it (a point beyond the triangle is brought to its circle); a
// press in the ring's band picks the hue and drags on the angle.
// Thickness is 0 to 0.5 (0.2), PointerSize at least 0 (0.02); NaN leaves
// either as it is.
// TMZHSVWheelLayer is the wheel as a draw layer.
#pragma once

#include "MZBasicHueWheel.h"

namespace Korvane {

void MZHSVToHSL(double H, double S, double V, double& L);

class TMZHSVWheel : public TMZBasicHueWheel {
  KV_CLASS(TMZHSVWheel, TMZBasicHueWheel)
public:
  explicit TMZHSVWheel(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* SaturationPin() const { return FSaturationPin.Get(); }
  TRZRealAndRangedStatePin* ValuePin() const { return FValuePin.Get(); }
  float Saturation() const { return FLock->GetAccess()->Getter(FSaturation); }
  void SetSaturation(float AValue);
  float Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(float AValue);
  float Thickness() const { return FLock->GetAccess()->Getter(FThickness); }
  void SetThickness(float AValue);
  float PointerSize() const { return FLock->GetAccess()->Getter(FPointerSize); }
  void SetPointerSize(float AValue);

  void InvalidateCache() override;
  void InvalidateHue() override;
  bool PositionAt(int32_t X, int32_t Y, bool AContinue, bool AStart) override;

protected:
  void PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) override;
  void FillColors(const CXGraphics& AGraphics) override;
  void DropPictures() override;

private:
  // The inner ring radius R and the band's outer and inner radii, at 1x.
  void Measures(double& AR, double& AOuter, double& AInner) const;
  Ref<TRZRealAndRangedStatePin> FValuePin;
  Ref<TRZRealAndRangedStatePin> FSaturationPin;
  Ref<TCXCachedBitmap> FTriangleBmp;
  bool FMouseInTriangle = false;
  bool FMouseInCircle = false;
  float FSaturation = 0;
  float FValue = 1;
  float FThickness = 0.2f;
  float FPointerSize = 0.02f;
};

class TMZHSVWheelLayer : public TMZHSVWheel {
  KV_CLASS(TMZHSVWheelLayer, TMZHSVWheel)
public:
  using TMZHSVWheel::TMZHSVWheel;
};

namespace MZHSVWheel {
void RegisterPkg();
}

} // namespace Korvane
