// The colour wheels' bases and the HSL colour function.
//
// MZHSLToRGB(H in degrees, S, L): the standard HSL to RGB conversion, each
// channel rounded to the nearest level (ties to even), alpha 255. H is an
// angle: any hue gives the colour of its angle within the turn (a NaN or
// infinite hue is hue 0). S and L are clamped to 0..1, a NaN is 0.
//
// TMZBasicHueWheel: a square transparent control (120 x 120, at least 5 x 5:
// a new width sets the height, else a new height the width) picking Hue (0
// to 1, 0 at the right, growing counter-clockwise) with the mouse or from
// HuePin. A value from a pin is normalised over the range it comes with
// ((value - min) / (max - min); an empty range gives 0, a NaN or infinite
// result is refused) and handed to the main thread, where the setter runs
// (one step per pin waits at a time and sets the newest value that came):
// every setter, OnChange, cache drop and pin submission happens there, and
// the queued steps go with the wheel. SetHue clamps, ignores an equal value,
// submits the hue with the range 0..1 unless the pin holds it, calls
// OnChange, then InvalidateHue (an OnChange that frees the wheel ends it).
//
// Pictures are drawn into double-size bitmaps of the part of the wheel the
// target shows (its clip, a few pixels around it, within the wheel; a
// bitmap too large to make refuses the drawing with the platform's error),
// cached until InvalidateCache (size, level, mode, thickness, pointer size)
// or a target showing more of the wheel, and drawn at half scale with
// high-quality bilinear interpolation: a huge wheel seen through a window
// costs the window's pixels, and draws them as the whole picture would. The ring brush is a path gradient
// over 72 points (every 5 degrees) coloured MZHSLToRGB(angle, 1, GetLevel).
// Painting (the control's and PaintToCanvas, as a draw layer) runs inside a
// read section of the wheel's lock and draws nothing outside the wheel's
// rectangle (Width x Height, times the coefficients where the wheel applies
// them): pointers and markers that would reach past it are cut there.
//
// The mouse: a left press asks PositionAt(X, Y, false, true) and a drag
// starts when it answers true; moves and the release of the drag ask
// PositionAt(X, Y, true, false). A point picks the hue of its direction from
// the wheel's centre; the centre itself has none and leaves the hue as it
// was. A move without the left button held ends
// the drag, so a wheel hidden or disabled while dragged, whose release went
// elsewhere, is not dragged on by the pointer passing over it later.
//
// TMZBasicColorModeHueWheel adds Level (0.5; from LevelPin) and ColorMode:
// GetLevel is Level, or Level / 2 with hcmHLV.
#pragma once

#include "Canvexa.h"
#include "Korvane.CanvasIntf.h"
#include "RZValuePins.h"
#include "WYCustomControlItem.h"

namespace Korvane {

TAlphaColor MZHSLToRGB(double H, double S, double L);

enum TMZHueColorMode : uint8_t { hcmHLS, hcmHLV };

class TMZBasicHueWheel : public TKVTransparentControl {
  KV_CLASS(TMZBasicHueWheel, TKVTransparentControl)
public:
  explicit TMZBasicHueWheel(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* HuePin() const { return FHuePin.Get(); }
  float Hue() const { return FLock->GetAccess()->Getter(FHue); }
  void SetHue(float AValue);
  TNotifyEvent OnChange() const { return FLock->GetAccess()->Getter(FOnChange); }
  void SetOnChange(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnChange, AValue); }

  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  virtual void InvalidateCache();
  virtual void InvalidateHue();
  virtual float GetLevel() { return 0.5f; }
  // Answers whether the point picks something (and picks it).
  virtual bool PositionAt(int32_t X, int32_t Y, bool AContinue, bool AStart) = 0;
  // As a draw layer: the canvas's surface scaled by the coefficients.
  void PaintToCanvas(TKVCanvas* ACanvas, float AXCoef, float AYCoef);
  // Draws the wheel on AGraphics (inside the read section; the graphics'
  // state goes back after).
  void Draw(const CXGraphics& AGraphics, float AXCoef = 1, float AYCoef = 1);

  // The hue (0..1) of the direction (DX, DY) on the screen (callers leave
  // the hue alone for (0, 0)).
  static float HueOfDirection(double DX, double DY);

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  // Draws the wheel (the read section held).
  virtual void PaintTo(const CXGraphics& AGraphics, float AXCoef, float AYCoef) = 0;
  virtual void FillColors(const CXGraphics&) {}
  // The ring brush on the double-size bitmap, with its centre colour.
  CXBrush RingBrush(TAlphaColor ACenterColor);
  // FBackground: the ring of the hue wheels (its outer diameter and band as
  // the pointer size and thickness give them) filled with the ring brush.
  void FillRing(TAlphaColor ACenterColor, float APointerSize, float AThickness);
  // Called by PaintTo before the pictures are used, the graphics at the
  // wheel's own scale times the coefficients: keeps the part the target
  // shows pictured, dropping the pictures when it reaches past what they
  // cover.
  void SeePart(const CXGraphics& AGraphics, float AXCoef, float AYCoef);
  // Drops the cached pictures (the read section held, in PaintTo).
  virtual void DropPictures() { FBackground = nullptr; }
  // A double-size transparent bitmap of the pictured part.
  CXBitmap NewBitmap() const;
  // Graphics on a NewBitmap, drawing in double-size wheel coordinates.
  CXGraphics PictureGraphics(const CXBitmap& ABitmap) const;
  // A drawn double-size bitmap, kept converted for drawing.
  static Ref<TCXCachedBitmap> Cached(const CXBitmap& ABitmap);
  // Draws ABitmap (of the pictured part) at half scale over the transform
  // given (at the control's own scale a bilinear sample at half scale is the
  // mean of each 2 x 2 block, the smooth reduction the high-quality filter
  // gives, at a fraction of its cost).
  void DrawHalf(const CXGraphics& AGraphics, const TCXCachedBitmap& ABitmap, float AXCoef, float AYCoef) const;
  // The handler of a ranged pin: the normalised value goes to ASetter on the main thread.
  TProc<TRZBasicPin*, double, double, double, bool, bool> PinHandler(void (TMZBasicHueWheel::*ASetter)(float));
  // Stores a clamped, different value through the lock; false when nothing changed.
  bool StoreUnit(float& AField, float AValue);
  // Submits AValue (range 0..1) on APin unless it holds it, calls OnChange when
  // asked; false when OnChange freed the wheel (the caller touches it no more).
  [[nodiscard]] bool Submitted(TRZRealAndRangedStatePin* APin, float AValue, bool ACallOnChange);

  Ref<TCXCachedBitmap> FBackground;

private:
  // The part of the wheel (wheel pixels, empty at first) the pictures cover.
  TCXRect FPictured{};
  Ref<TRZRealAndRangedStatePin> FHuePin;
  bool FButtonDown = false;
  float FHue = 0;
  TNotifyEvent FOnChange;
};

class TMZBasicColorModeHueWheel : public TMZBasicHueWheel {
  KV_CLASS(TMZBasicColorModeHueWheel, TMZBasicHueWheel)
public:
  explicit TMZBasicColorModeHueWheel(TComponent* AOwner = nullptr);
  TRZRealAndRangedSinkPin* LevelPin() const { return FLevelPin.Get(); }
  float Level() const { return FLock->GetAccess()->Getter(FLevel); }
  void SetLevel(float AValue);
  TMZHueColorMode ColorMode() const { return FLock->GetAccess()->Getter(FColorMode); }
  void SetColorMode(TMZHueColorMode AValue);
  float GetLevel() override;

protected:
  // The ring's centre colour: white with hcmHLV, the level's grey with hcmHLS.
  TAlphaColor CenterColor() const;

private:
  Ref<TRZRealAndRangedSinkPin> FLevelPin;
  float FLevel = 0.5f;
  TMZHueColorMode FColorMode = hcmHLS;
};

// A wheel unit's registration: AComponent on the palette, ALayer as a draw
// layer under "Controls".
void MZRegisterWheel(TClass AComponent, TClass ALayer);

} // namespace Korvane
