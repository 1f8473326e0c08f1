// The hue wheel: a ring of hues (Level and ColorMode light it) with two
// pointer triangles at the hue, one outside the ring and one inside.
// Thickness (0.2) is the ring's share of its outer diameter, PointerSize
// (0.02) the share of the width kept free around it for the pointers; each
// takes values in (0, 1] (0 or less becomes 0.00001). A press picks the
// hue only inside the ring's band; a drag then follows the angle anywhere.
// The unit registers TMZHueWheelLayer as the palette component and
// TMZHueWheel as the draw layer (stored diagrams name them so).
#pragma once

#include "MZBasicHueWheel.h"

namespace Korvane {

class TMZHueWheel : public TMZBasicColorModeHueWheel {
  KV_CLASS(TMZHueWheel, TMZBasicColorModeHueWheel)
public:
  using TMZBasicColorModeHueWheel::TMZBasicColorModeHueWheel;
  float Thickness() const { return FLock->GetAccess()->Getter(FThickness); }
  void SetThickness(float AValue) { SetShare(FThickness, AValue); }
  float PointerSize() const { return FLock->GetAccess()->Getter(FPointerSize); }
  void SetPointerSize(float AValue) { SetShare(FPointerSize, AValue); }
  bool PositionAt(int32_t X, int32_t Y, bool AContinue, bool AStart) override;

protected:
  void PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) override;
  void FillColors(const CXGraphics& AGraphics) override;

private:
  void SetShare(float& AField, float AValue);
  float FThickness = 0.2f;
  float FPointerSize = 0.02f;
};

class TMZHueWheelLayer : public TMZHueWheel {
  KV_CLASS(TMZHueWheelLayer, TMZHueWheel)
public:
  using TMZHueWheel::TMZHueWheel;
};

namespace MZHueWheel {
void RegisterPkg();
}

} // namespace Korvane
