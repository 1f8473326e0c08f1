// The hue and saturation wheel: a disc of hues fading to its centre colour
// (Level and ColorMode light it); the marker sits at the hue's angle and
// Saturation's share of the radius. Saturation (0..1, from its pin too)
// does not call OnChange. A press beyond the disc answers false (a little
// beyond, or while dragging, it is brought to the rim).
// TMZHueSaturationWheelLayer is the wheel as a draw layer.
#pragma once

#include "MZBasicHueWheel.h"

namespace Korvane {

class TMZHueSaturationWheel : public TMZBasicColorModeHueWheel {
  KV_CLASS(TMZHueSaturationWheel, TMZBasicColorModeHueWheel)
public:
  explicit TMZHueSaturationWheel(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* SaturationPin() const { return FSaturationPin.Get(); }
  float Saturation() const { return FLock->GetAccess()->Getter(FSaturation); }
  void SetSaturation(float AValue);
  bool PositionAt(int32_t X, int32_t Y, bool AContinue, bool AStart) override;

protected:
  void PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) override;
  void FillColors(const CXGraphics& AGraphics) override;

private:
  Ref<TRZRealAndRangedStatePin> FSaturationPin;
  float FSaturation = 0;
  int32_t FPointerSize = 10; // the marker's diameter in pixels
};

class TMZHueSaturationWheelLayer : public TMZHueSaturationWheel {
  KV_CLASS(TMZHueSaturationWheelLayer, TMZHueSaturationWheel)
public:
  using TMZHueSaturationWheel::TMZHueSaturationWheel;
};

namespace MZHueSaturationWheel {
void RegisterPkg();
}

} // namespace Korvane
