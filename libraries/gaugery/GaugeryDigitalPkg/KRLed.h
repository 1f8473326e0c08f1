// The LED: a lit or unlit body in one of five border shapes, an optional
// reflection and an optional glow around the body.
//
// TKRBasicLed draws (IntDraw): the elements first (IntElementsDraw), then
// the border, which shrinks the rectangle to the body; the body filled and
// outlined in GetCurrentColor (square corners where the corner size is not
// a number); the reflection (a white path gradient, alpha 215 at the
// centre; none while the body, or its shape with the corner, has no area
// or is larger than a bitmap);
// and, drawn in place (as a layer or element) while lit
// with ShowGlow, the glow (PaintGlow: a ring transparent at the edge,
// strongest 40 % of the way in, transparent from 70 % on, in GetActiveColor
// at 0.3 of its alpha; none where the border leaves it no area or makes it,
// or its shape with the corner, larger than a bitmap, as in the glow window,
// nor where a corner not finite leaves its shape no inside). Width and height less one
// are drawn; with the border's KeepSquare the centred square of the shorter
// side.
//
// A stand-alone LED at run time shows its glow in a glow window
// (TKVGlowWindow) on its parent's window, made once the top-level form
// shows (a TKVDelayCreateNotify waits for it meanwhile), hidden while the
// LED is unlit or not Visible, rebuilt after a move, a resize or a colour
// change; none
// shows while the border leaves the glow no area. The glow
// is cut where windows stacked above the LED lie (sibling controls above
// it, those of its parents, top-level windows above its form), as they are
// when the glow is drawn. Where no glow window can be made (no window
// system) the glow is drawn in place.
//
// Threads: a value may be set on any thread (a pin's sender). InvalidateGlow
// then only requests a repaint and queues the glow step to the main thread;
// the step reads the control's state (its parent, its handle's state) there,
// the worker none of it. The glow state (valid, flush, window, bitmap) is
// read and written on the main thread only. The LED's queued steps go with it.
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
// (a square of the smaller of Size's sides read at the buffer's shorter side;
// places and sizes in pixels saturate at the 32-bit range, not a number 0).
#pragma once

#include <atomic>

#include "KRBasicInstrument.h"
#include "KRElementForms.h"
#include "KVComponentElements.h"
#include "RZValuePins.h"
#include "WYFilterTypes.h"

namespace Korvane {

struct IKVGlowWindow;
struct IKVDelayCreateNotify;
class TBitmap;

// A glow bitmap's surface clipped (replace) to where a glow window at
// AScreenPos, ASize over AControl's parent would show: the visible part of
// the highest shown ancestor that holds it, less every window stacked above
// AControl. ABitmap's canvas reads the region.
void KRClipGlowToVisible(TWinControl* AControl, TBitmap* ABitmap, const CXGraphics& AGraphics, TPoint AScreenPos,
                         TSize ASize);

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
  // Shown or hidden: the glow window follows.
  void CMVisibleChanged(TMessage& M) override;

  void InvalidateGlow();
  void InvalidateClearGlow();
  // Paints the glow into (X, Y, AWidth, AHeight); nothing below 1 x 1 or
  // from TCXImage::MaxSide on.
  void PaintGlow(const CXGraphics& AGraphics, float X, float Y, float AWidth, float AHeight);
  // Main thread: makes, places, draws, shows or hides the glow window.
  void UpdateGlow();

  // Test and layer use: the glow window (nil when none), its bitmap.
  IKVGlowWindow* GlowWindow() const;
  TBitmap* GlowBitmap() const { return FGlowBitmap; }

protected:
  // The element forms' drawing: the LED at ASize (of the host's size) moved
  // by APosition (of the host's half sizes) from the host's centre.
  void DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                     bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth, float AHostHeight,
                     float AXCoef, float AYCoef);
  virtual void DrawLedBackColor(const CXGraphics&, const TCXRectF&) {}
  // Fills and outlines (pen width 1) the body's shape in ARect with AColor,
  // the corner the paint is drawing with.
  void FillBodyShape(const CXGraphics& AGraphics, const TCXRectF& ARect, TAlphaColor AColor);
  // AElements drawn inside the body (clipped to its ellipse).
  void DrawBodyElements(const CXGraphics& AGraphics, TKVComponentElements* AElements, float AThickness, float AWidth,
                        float AHeight, bool AContoursOnly, float AXCoef, float AYCoef);
  virtual void IntElementsDraw(const CXGraphics&, float /*AThickness*/, float /*AWidth*/, float /*AHeight*/,
                               bool /*AContoursOnly*/, float /*AXCoef*/, float /*AYCoef*/) {}
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void Paint() override;

private:
  void ReleaseGlowWindow();
  void ClearBitmap();
  bool GlowBlocked() const;
  // Clips the glow bitmap's surface to what the glow window at the screen position may show.
  void ClipGlowToVisible(const CXGraphics& AGraphics, TPoint AScreenPos, TSize ASize);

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
  // The in-place glow as a picture of the surface it was drawn on, with what
  // it was filled for; any thread that draws, one at a time.
  struct TGlowCache {
    TCXRectF Rect;
    TPointF Offset; // the world transform's translation
    int32_t Width = 0, Height = 0;
    int32_t Shape = -1;
    float Corner = 0;
    TAlphaColor Color = 0;
    TCXSmoothingMode Smoothing{};
    TCXPixelOffsetMode PixelOffset{};
    CXBitmap Image;
    bool SameAs(const TGlowCache& AOther) const {
      return Rect == AOther.Rect && Offset.X == AOther.Offset.X && Offset.Y == AOther.Offset.Y &&
             Width == AOther.Width && Height == AOther.Height && Shape == AOther.Shape && Corner == AOther.Corner &&
             Color == AOther.Color && Smoothing == AOther.Smoothing && PixelOffset == AOther.PixelOffset;
    }
  };
  void PaintGlowCached(const CXGraphics& AGraphics, float X, float Y, float AWidth, float AHeight);
  std::mutex FGlowCacheLock;
  TGlowCache FGlowCache;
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

class TKRExternalLedElement : public TKRExternalLed, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalLedElement, TKRExternalLed, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalLedElement(TComponent* AOwner = nullptr, float ASize = 0.1f, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRExternalLed)

private:
  TKRElementPlacement FPlacement;
};

// Rendered into pixels: a square of the smaller of Size's sides read at the
// buffer's shorter side, at Position (fractions of the buffer's sides).
class TKRExternalLedMatrixLayer : public TKRExternalLedElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalLedMatrixLayer, TKRExternalLedElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalLedMatrixLayer(TComponent* AOwner = nullptr) : TKRExternalLedElement(AOwner, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRExternalLed)
};

class TKRExternalLedMatrixElement : public TKRExternalLedMatrixLayer {
  KV_CLASS(TKRExternalLedMatrixElement, TKRExternalLedMatrixLayer)
public:
  using TKRExternalLedMatrixLayer::TKRExternalLedMatrixLayer;
};

// The detector elements: an LED element lit by comparing what its host
// gives (a value, a time of day) with a threshold (Mode); red; at Position
// and Size as the LED element. The lit state is taken each time the host
// draws it. The basic class holds what both share.
class TKRBasicLevelDetectLedElement : public TKRColorLed, public IKVDrawComponentElement {
  KV_CLASS(TKRBasicLevelDetectLedElement, TKRColorLed, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRBasicLevelDetectLedElement(TComponent* AOwner = nullptr);
  TJQElementOffsets* Position() const { return FPlacement.Position(); }
  void SetPosition(TJQElementOffsets* AValue) { Position()->Assign(AValue); }
  TJQElement2DSize* Size() const { return FPlacement.Size(); }
  void SetSize(TJQElement2DSize* AValue) { Size()->Assign(AValue); }
  TWYLevelDetectMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TWYLevelDetectMode AValue);

  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void Invalidate() override;
  bool GetIsOn() override { return FLit; }
  void SetListOwner(TComponent* AOwner) override { TKRColorLed::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

protected:
  // Under the read section: lit as Mode compares ACurrent with AThreshold,
  // then drawn at Position and Size.
  void DrawDetector(const CXGraphics& AGraphics, double ACurrent, double AThreshold, float AHalfWidth,
                    float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef, float AYCoef);
  bool FLit = false;

private:
  TKRElementPlacement FPlacement;
  TWYLevelDetectMode FMode = dmAbove;
};

// Lit by the host's value against Level.
class TKRLevelDetectLedElement : public TKRBasicLevelDetectLedElement,
                                 public IKVAnalogValueElement,
                                 public IKVAnalogComponentElement {
  KV_CLASS(TKRLevelDetectLedElement, TKRBasicLevelDetectLedElement, IKVAnalogValueElement, IKVAnalogComponentElement)
public:
  using TKRBasicLevelDetectLedElement::TKRBasicLevelDetectLedElement;
  double Level() const { return FLock->GetAccess()->Getter(FLevel); }
  void SetLevel(double AValue);

  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;
  void AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                  float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) override;
  void SetListOwner(TComponent* AOwner) override { TKRColorLed::SetListOwner(AOwner); }
  void Invalidate() override { TKRBasicLevelDetectLedElement::Invalidate(); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

private:
  double FLevel = 0;
  double FValue = 0;
};

// Lit by its host clock's time of day against Time (the date is ignored).
class TKRBasicTimeDetectLedElement : public TKRBasicLevelDetectLedElement {
  KV_CLASS(TKRBasicTimeDetectLedElement, TKRBasicLevelDetectLedElement)
public:
  using TKRBasicLevelDetectLedElement::TKRBasicLevelDetectLedElement;
};

class TKRTimeDetectLedElement : public TKRBasicTimeDetectLedElement, public IKVClockComponentElement {
  KV_CLASS(TKRTimeDetectLedElement, TKRBasicTimeDetectLedElement, IKVClockComponentElement)
public:
  using TKRBasicTimeDetectLedElement::TKRBasicTimeDetectLedElement;
  // The published Time (the threshold); SetTime is the host's current time.
  TDateTime Time() const { return FLock->GetAccess()->Getter(FTime); }
  void SetThresholdTime(TDateTime AValue);

  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  // IKVClockComponentElement: keeps the time of day of the host's time.
  void SetTime(TDateTime ATime) override;
  void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY, float AHalfWidth,
                float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth, float AOuterHeight,
                float AXCoef, float AYCoef) override;
  void SetListOwner(TComponent* AOwner) override { TKRColorLed::SetListOwner(AOwner); }
  void Invalidate() override { TKRBasicLevelDetectLedElement::Invalidate(); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

private:
  TDateTime FTime = 0;
  TDateTime FCurrent = 0;
};

namespace KRLed {
void RegisterPkg();
}

} // namespace Korvane
