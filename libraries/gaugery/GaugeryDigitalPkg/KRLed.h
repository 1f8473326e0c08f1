// The LED: a lit or unlit body in one of five border shapes, an optional
// reflection and an optional glow around the body.
//
// TKRBasicLed draws (IntDraw): the elements first (IntElementsDraw), then
// the border, which shrinks the rectangle to the body; the body filled and
// outlined in GetCurrentColor; the reflection (a white path gradient, alpha
// 215 at the centre); and, drawn in place (as a layer or element) while lit
// with ShowGlow, the glow (PaintGlow: a ring transparent at the edge,
// strongest 40 % of the way in, transparent from 70 % on, in GetActiveColor
// at 0.3 of its alpha). Width and height less one are drawn; with the
// border's KeepSquare the centred square of the shorter side.
//
// A stand-alone LED at run time shows its glow in a glow window
// (TKVGlowWindow) on its parent's window, made once the top-level form
// shows (a TKVDelayCreateNotify waits for it meanwhile), hidden while the
// LED is unlit, rebuilt after a move, a resize or a colour change. Where no
// glow window can be made (no window system) the glow is drawn in place.
//
// Threads: a value may be set on any thread (a pin's sender). InvalidateGlow
// then only requests a repaint and queues the glow step to the main thread;
// the glow state (valid, flush, window, bitmap) is read and written on the
// main thread only. The LED's queued steps go with it.
//
// TKRColorLed: lit in Color; unlit in InactiveColor.Color, or with AutoColor
// in Color with red, green and blue divided by 3 (alpha kept).
//
// TKRExternalLed: Value (lit) set by every Boolean its InputPin receives;
// OnChange runs after Value changed, on the thread that set it (for a
// value from a wire, the sender's thread). Value is stored only when true
// and the pin is not connected. Its Elements are drawn inside the body.
// TKRLed is the window control (category Gaugery Displays), TKRLedLayer the
// draw layer, TKRExternalLedElement the element drawn by a host,
// TKRExternalLedMatrixLayer / TKRExternalLedMatrixElement the matrix forms
// (a square of the smaller of Size's sides read at the buffer's shorter side).
#pragma once

#include <atomic>

#include "KRBasicInstrument.h"
#include "KVComponentElements.h"
#include "RZValuePins.h"

namespace Korvane {

struct IKVGlowWindow;
struct IKVDelayCreateNotify;
class TBitmap;

class TKRBasicLed : public TJQBasicControl {
  KV_CLASS(TKRBasicLed, TJQBasicControl)
public:
  explicit TKRBasicLed(TComponent* AOwner = nullptr);
  ~TKRBasicLed() override;
  void BeforeDestruction() override;

  TJQProportionalControlBorder* Border() const { return FBorder; }
  void SetBorder(TJQProportionalControlBorder* AValue) { FBorder->Assign(AValue); }
  bool ShowReflection() const { return FLock->GetAccess()->Getter(FShowReflection); }
  void SetShowReflection(bool AValue);
  bool ShowGlow() const { return FLock->GetAccess()->Getter(FShowGlow); }
  void SetShowGlow(bool AValue);

  virtual bool GetIsOn() = 0;
  virtual TAlphaColor GetCurrentColor() = 0;
  virtual TAlphaColor GetActiveColor() { return GetCurrentColor(); }

  void SetParent(TWinControl* AParent) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void Loaded() override;

  void InvalidateGlow();
  void InvalidateClearGlow();
  // Paints the glow into (X, Y, AWidth, AHeight).
  void PaintGlow(const CXGraphics& AGraphics, float X, float Y, float AWidth, float AHeight);
  // Main thread: makes, places, draws, shows or hides the glow window.
  void UpdateGlow();

  // Test and layer use: the glow window (nil when none), its bitmap.
  IKVGlowWindow* GlowWindow() const;
  TBitmap* GlowBitmap() const { return FGlowBitmap; }

protected:
  virtual void DrawLedBackColor(const CXGraphics&, const TCXRectF&) {}
  virtual void IntElementsDraw(const CXGraphics&, float /*AThickness*/, float /*AWidth*/, float /*AHeight*/,
                               bool /*AContoursOnly*/, float /*AXCoef*/, float /*AYCoef*/) {}
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void Paint() override;

private:
  void ReleaseGlowWindow();
  void ClearBitmap();
  bool GlowBlocked() const;

  bool FShowReflection = true;
  bool FShowGlow = true;
  TOwnedMember<TJQProportionalControlBorder> FBorder;
  // Main thread only.
  Ref<IKVGlowWindow> FGlowWindow;
  Ref<IKVDelayCreateNotify> FDelayNotify;
  bool FGlowValid = false;
  bool FFlushGlowBitmap = false;
  bool FGlowCreatedDirectly = false;
  TBitmap* FGlowBitmap = nullptr;
  // Written by the drawing (under the read section), read by the glow.
  std::atomic<float> FCorner{0};
};

class TKRBasicInactiveColorLed : public TKRBasicLed {
  KV_CLASS(TKRBasicInactiveColorLed, TKRBasicLed)
public:
  using TKRBasicLed::TKRBasicLed;
  TAlphaColor InactiveColor() const { return FLock->GetAccess()->Getter(FInactiveColor); }
  void SetInactiveColor(TAlphaColor AValue);

private:
  TAlphaColor FInactiveColor = 0xFF808080;
};

class TKRColorLed : public TKRBasicLed {
  KV_CLASS(TKRColorLed, TKRBasicLed)
public:
  explicit TKRColorLed(TComponent* AOwner = nullptr);
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue);
  TKRInactiveColor* InactiveColor() const { return FInactiveColor; }
  void SetInactiveColor(TKRInactiveColor* AValue) { FInactiveColor->Assign(AValue); }

  TAlphaColor GetCurrentColor() override;
  TAlphaColor GetActiveColor() override { return Color(); }

private:
  TAlphaColor FColor = 0xFF00FF00;
  TOwnedMember<TKRInactiveColor> FInactiveColor;
};

class TKRExternalLed : public TKRColorLed {
  KV_CLASS(TKRExternalLed, TKRColorLed)
public:
  explicit TKRExternalLed(TComponent* AOwner = nullptr);
  ~TKRExternalLed() override;
  void BeforeDestruction() override;

  bool Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(bool AValue);
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }
  TNotifyEvent OnChange() const { return FLock->GetAccess()->Getter(FOnChange); }
  void SetOnChange(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnChange, AValue); }
  TRZBoolSinkPin* InputPin() const { return FInputPin.Get(); }

  bool GetIsOn() override { return Value(); }
  void SetListOwner(TComponent* AOwner) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void InvalidateRange() override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntElementsDraw(const CXGraphics& AGraphics, float AThickness, float AWidth, float AHeight,
                       bool AContoursOnly, float AXCoef, float AYCoef) override;

private:
  bool IsValueStored() const;
  void InvalidateElementSizes();
  Ref<TRZBoolSinkPin> FInputPin;
  TNotifyEvent FOnChange;
  bool FValue = false;
  TKVComponentElements* FElements;
};

class TKRLed : public TKRExternalLed {
  KV_CLASS(TKRLed, TKRExternalLed)
public:
  explicit TKRLed(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRLedLayer : public TKRExternalLed {
  KV_CLASS(TKRLedLayer, TKRExternalLed)
public:
  using TKRExternalLed::TKRExternalLed;
};

namespace KRLed {
void RegisterPkg();
}

} // namespace Korvane
