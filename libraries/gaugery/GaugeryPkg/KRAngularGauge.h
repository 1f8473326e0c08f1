// The round dial gauge: a face with frame and glass, a scale band with
// coloured ranges, major and minor ticks with labels, a needle that swings
// to the value, a centre cap and extra elements drawn on the dial.
//
// Scale angles (TKRAngularGaugeScale): MinAngle and MaxAngle are degrees
// counter-clockwise from +x (defaults 315 and 225). With N the normalisation
// into [0, 360): A0 = 360 - N(MaxAngle) (the scale's start, clockwise on the
// screen), A1 = 360 - N(MinAngle), sweep S = 360 - N(A0 - A1) (MinAngle =
// MaxAngle: a full circle). ValueToAngle clamps the value between Min and
// Max (Min may be the greater: the values then fall along the scale, as its
// labels do), takes its share p = (value - Min) / (Max - Min) (0 when Max =
// Min; 1 - p when Reversed) and answers
// A0 + S p (so 0, 50, 100 give 135, 270, 405 by default).
//
// Showing a value (PopulateValue, on every change of Value, Min or Max and
// after loading): the hand's target becomes the value's angle, under the
// hand's critical section. Without animation, on the first value after
// creation or loading, at design time or while the gauge is destroyed the
// hand jumps; otherwise the gauge subscribes to the shared animation clock
// until the hand arrives. Each animation tick steps the hand and switches on
// the 25 ms refresh timer, whose tick repaints and switches itself off once
// no animation is left: steps follow the clock, repaints come at most every
// 25 ms. Both run on the main thread.
//
// Drawing (IntDraw), with S = min(w, h) (the square of it, centred, with the
// border's KeepSquare), F the border's whole thickness at S, R = S / 2 - F
// and the centre offset (Center.Position at S):
// 1. the cached face bitmap (KRBuildFace: fill, frame, captions (Caption's Y
//    0.7 below the centre), then, moved by the centre offset, the band, the
//    ranges, the ticks and the labels, then the outlined captions);
// 2. clipped to the inside of the border: the elements in list order, the
//    hand, and the centre cap whenever no glass layer holds it (with the
//    glass hidden the overlay is only the frame, so the cap is drawn here);
//    the clip is left out when only the hand follows and it stays within R
//    of the centre on a round or square face (it would cut nothing);
// 3. the cached overlay (cap, gloss, frame) over everything.
// The two cached layers are kept converted for drawing (TCXCachedBitmap), so
// a repaint blits them and draws only what moves; they hold only the part
// the target shows (TCXGraphics::ShownPart), made anew when a paint shows
// more.
// Ranges follow one another from the scale's start (from A1 backwards when
// Reversed), each min(remaining, Range x S) long; the list stops once the
// remaining sweep is used up. Ticks: MajorTicks.Count over the whole scale
// (both ends included), MinorTicks.Count between two majors; fewer than two
// majors, or a zero sweep, draw no ticks and labels. Minor labels are made
// for the step (Max - Min) / (Count - 1). Any failure while painting is
// swallowed; what was painted stays.
//
// Threads: values may come from pin threads (the change lock guards them,
// the hand's critical section its angles); painting, animation and the
// refresh timer are the main thread's.
//
// Forms: TKRExternalAngularGauge (the input pin and the stored rules of
// KRAnalogInstrument.h), TKRAngularGauge (the window control, category
// Gaugery Gauges, with Background and TabStop), TKRAngularGaugeLayer (the draw layer),
// TKRAngularGaugeElement (drawn by a host dial: Size 0.3 x 0.3 of the host's
// diameter, Position (0, 0.6) of its radius; it mirrors the host's Min, Max
// and Value), TKRExternalAngularGaugeElement (its own input pin, disconnected
// when it leaves its list), TKRExternalAngularGaugeMatrixLayer (rendered
// into a pixel matrix: Size 0.6 x 0.6 of the matrix's smaller side at
// Position (0, 0) of its width and height) and the stored-only
// TKRExternalAngularGaugeMatrixElement.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"
#include "WYTypes.h"

namespace Korvane {

class TKRAngularGaugeScale : public TKRReversibleGaugeScale {
  KV_CLASS(TKRAngularGaugeScale, TKRReversibleGaugeScale)
public:
  TKRAngularGaugeScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  float MinAngle() const { return Load(FMinAngle); }
  void SetMinAngle(float AValue) { Store(FMinAngle, AValue); }
  float MaxAngle() const { return Load(FMaxAngle); }
  void SetMaxAngle(float AValue) { Store(FMaxAngle, AValue); }

  // The scale's start (A0), end (A1) and sweep on the screen.
  float StartAngle() const;
  float EndAngle() const;
  float Sweep() const;
  float ValueToAngle(double AValue, double AMin, double AMax) const;

private:
  float FMinAngle = 315;
  float FMaxAngle = 225;
};

class TKRAngularGaugeHand : public TKRAngularHand {
  KV_CLASS(TKRAngularGaugeHand, TKRAngularHand)
public:
  TKRAngularGaugeHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, TKRAngularGaugeScale* AScale,
                      const TProc<>& AOnChange = nullptr);
  TKRAngularGaugeScale* Scale() const { return FScale; }
  void SetScale(TKRAngularGaugeScale* AScale) { FScale = AScale; }
  bool GetIsFullCircle() override;

private:
  TKRAngularGaugeScale* FScale;
};

struct IRelaxedTimer;

// One hand's animation: the target written under the hand's critical
// section; a jump without animation, on the first value, at design time or
// once stopped (also for a value that meets the stop on another thread: no
// subscription is made after Stop); otherwise a subscription to the shared animation clock until
// the hand arrives, each tick switching on the 25 ms refresh timer, whose
// tick runs ARepaint and switches itself off once no animation is left. A
// target that is not finite (a value or range that is no number) is
// ignored: the hand stays where it is, animating on to its last target.
// The hand is reached through TKRHandMotion (a round hand's angle, a linear
// hand's position).
struct TKRHandMotion {
  std::function<void(float)> SetTarget, Jump;
  std::function<float()> Current;
  // One step: true while it still moves.
  std::function<bool()> Step;
  std::function<bool()> Enabled;
};

class TKRHandAnimator {
public:
  TKRHandAnimator(TKRAngularHand* AHand, const TProc<>& ARepaint);
  TKRHandAnimator(TKRHandMotion AMotion, const TProc<>& ARepaint);
  ~TKRHandAnimator();
  void AnimateTo(float AAngle, bool ADesigning);
  // The next value jumps.
  void SetFirstTime() { FFirstTime = true; }
  // No animation from now on (destruction).
  void Stop();
  bool Animating();

private:
  void Unsubscribe();
  void Step();
  TKRHandMotion FMotion;
  std::mutex FMutex;
  TProc<> FHandle;
  std::atomic<bool> FFirstTime{true};
  std::atomic<bool> FStopped{false};
  Ref<IRelaxedTimer> FRefreshTimer;
};

// What an element that follows its host gauge's values implements.
struct IKRGaugeValueElement : IInterface {
  KV_GUID(IKRGaugeValueElement, "{5B0E3C52-8F61-4D7A-9C2E-3A7B1D4E6F90}")
  virtual void SetGaugeValues(double AMin, double AMax, double AValue) = 0;
};

class TKRBasicAngularGauge : public TKRBasicMinMaxInstrument {
  KV_CLASS(TKRBasicAngularGauge, TKRBasicMinMaxInstrument)
public:
  explicit TKRBasicAngularGauge(TComponent* AOwner = nullptr);
  ~TKRBasicAngularGauge() override;
  void BeforeDestruction() override;

  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue); }
  TJQProportionalControlBorder* Border() const { return FBorder; }
  void SetBorder(TJQProportionalControlBorder* AValue) { FBorder->Assign(AValue); }
  TJQCaption* Caption() const { return FCaption; }
  void SetCaption(TJQCaption* AValue) { FCaption->Assign(AValue); }
  TKRGlass* Glass() const { return FGlass; }
  void SetGlass(TKRGlass* AValue) { FGlass->Assign(AValue); }
  TKRAngularGaugeScale* Scale() const { return FScale; }
  void SetScale(TKRAngularGaugeScale* AValue) { FScale->Assign(AValue); }
  TKRAnalogGaugeScaleRanges* Ranges() const { return FRanges; }
  void SetRanges(TKRAnalogGaugeScaleRanges* AValue) { FRanges->Assign(AValue); }
  TKRAngularGaugeHand* Hand() const { return FHand; }
  void SetHand(TKRAngularGaugeHand* AValue) { FHand->Assign(AValue); }
  TKRAnalogInstrumentCenter* Center() const { return FCenter; }
  void SetCenter(TKRAnalogInstrumentCenter* AValue) { FCenter->Assign(AValue); }
  TKVAngularAnalogComponentElements* Elements() const { return FElements; }
  void SetElements(TKVAngularAnalogComponentElements* AValue) { FElements->Assign(AValue); }

  void InvalidateValue() override;
  void InvalidateRange() override;
  void UpdateEmbeddedValues() override;
  void Loaded() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

  // Shows the value (see the opening comment).
  void PopulateValue();
  // Where the hands turn, in control coordinates, and the dial's radius.
  struct TGeometry {
    float CX, CY, R, OX, OY, Side, Left, Top;
  };
  TGeometry Geometry();
  // The geometry the elements get with the mouse: the control's box, the
  // centre offsets, R as both radii, coefficients 1, the scale's angles and
  // Reversed, and Min, Max and Value.
  TKVHitTestGeometry MouseGeometry();
  // Whether the hand is subscribed to the animation clock (tests).
  bool Animating();
  // The cached layers as straight-alpha bitmaps (nil until the next paint
  // builds them; converted on the first call after it).
  CXBitmap FaceBitmap();
  CXBitmap OverlayBitmap();

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  // The face layer covers the square.
  bool IntDrawCoversLayer(float AWidth, float AHeight) override;
  void ClearCache() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void DoMouseLeave() override;

private:
  void DrawScale(const CXGraphics& AGraphics, float W, float H, float R, float S);
  void InvalidateElementSizes();

  // First: the parts' constructors already report changes.
  std::atomic<bool> FReady{false};
  // Dropped under the lock's write section, built under its read section on
  // the main thread; the mutex keeps a worker's drop off a build.
  std::recursive_mutex FCacheMutex;
  CXBitmap FBackgroundBitmap, FGlassBitmap;
  // The layers as drawn, which a repaint blits; the bitmaps are made of them when asked for.
  CXCachedBitmap FFaceLayer, FOverlayLayer;
  TCXRect FFacePart{}; // the part of the face's pixels the layers hold
  TKVAngularAnalogComponentElements* FElements = nullptr;
  TAlphaColor FColor = 0xFFD3D3D3;
  TOwnedMember<TJQProportionalControlBorder> FBorder;
  TOwnedMember<TJQCaption> FCaption;
  TOwnedMember<TKRGlass> FGlass;
  TOwnedMember<TKRAngularGaugeScale> FScale;
  TOwnedMember<TKRAnalogGaugeScaleRanges> FRanges;
  TOwnedMember<TKRAngularGaugeHand> FHand;
  TOwnedMember<TKRAnalogInstrumentCenter> FCenter;
  std::unique_ptr<TKRHandAnimator> FAnimator;
};

class TKRExternalAngularGauge : public TKRBasicAngularGauge {
  KV_CLASS(TKRExternalAngularGauge, TKRBasicAngularGauge)
public:
  explicit TKRExternalAngularGauge(TComponent* AOwner = nullptr);
  void SetListOwner(TComponent* AOwner) override;

  KR_PIN_RANGE_FORM()
};

// The window control: a background behind the dial (hidden by default),
// no tab stop by default, and a repaint when it gets or loses the focus
// (selected control hands show their selected colours only while focused).
class TKRAngularGauge : public TKRExternalAngularGauge {
  KV_CLASS(TKRAngularGauge, TKRExternalAngularGauge)
public:
  explicit TKRAngularGauge(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  // Not under a shown background.
  bool IntDrawCoversLayer(float AWidth, float AHeight) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRAngularGaugeLayer : public TKRExternalAngularGauge {
  KV_CLASS(TKRAngularGaugeLayer, TKRExternalAngularGauge)
public:
  using TKRExternalAngularGauge::TKRExternalAngularGauge;
};

// An analog value element is a draw element that takes its host's values.
class TKRBasicAngularGaugeElement : public TKRBasicAngularGauge, public IKVAnalogValueElement {
  KV_CLASS(TKRBasicAngularGaugeElement, TKRBasicAngularGauge, IKVComponentElement, IKVDrawComponentElement,
           IKVAnalogValueElement)
public:
  TKRBasicAngularGaugeElement(TComponent* AOwner = nullptr, float ASize = 0.3f, float AY = 0.6f);
  KR_ELEMENT_FORM(TKRBasicAngularGauge)
  // The host's Min, Max and Value, in this order.
  void SetMinMaxValue(double AMin, double AMax, double AValue) override;

private:
  TKRElementPlacement FPlacement;
};

class TKRAngularGaugeElement : public TKRBasicAngularGaugeElement {
  KV_CLASS(TKRAngularGaugeElement, TKRBasicAngularGaugeElement)
public:
  using TKRBasicAngularGaugeElement::TKRBasicAngularGaugeElement;
};

class TKRExternalAngularGaugeElement : public TKRAngularGaugeElement {
  KV_CLASS(TKRExternalAngularGaugeElement, TKRAngularGaugeElement)
public:
  TKRExternalAngularGaugeElement(TComponent* AOwner = nullptr, float ASize = 0.3f, float AY = 0.6f);
  void SetListOwner(TComponent* AOwner) override;
  // Taken out of its list: the pin is disconnected.
  void SetList(TWYComponentItems* AList) override;
  // Its values come from its pin, not from the host.
  void SetMinMaxValue(double, double, double) override {}

  KR_PIN_RANGE_FORM()
};

class TKRExternalAngularGaugeMatrixLayer : public TKRExternalAngularGaugeElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalAngularGaugeMatrixLayer, TKRExternalAngularGaugeElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalAngularGaugeMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalAngularGaugeElement(AOwner, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRExternalAngularGaugeElement)
};

class TKRExternalAngularGaugeMatrixElement : public TKRExternalAngularGaugeMatrixLayer {
  KV_CLASS(TKRExternalAngularGaugeMatrixElement, TKRExternalAngularGaugeMatrixLayer)
public:
  using TKRExternalAngularGaugeMatrixLayer::TKRExternalAngularGaugeMatrixLayer;
};

// Extra hands in a gauge's element list, drawn on its dial with its
// geometry and animated like its main hand.
class TKRBasicGaugeHand : public TKVDrawComponentElement {
  KV_CLASS(TKRBasicGaugeHand, TKVDrawComponentElement)
public:
  // AMakeHand: the hand the element owns (nil: a plain one).
  explicit TKRBasicGaugeHand(TComponent* AOwner = nullptr,
                             const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand = nullptr);
  ~TKRBasicGaugeHand() override;
  TKRAngularGaugeHand* GaugeHand() const { return FHand; }
  // The gauge whose list holds it (nil when none).
  TKRBasicAngularGauge* Gauge() const;
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth,
            float AHostHeight, float AXCoef, float AYCoef) override;
  void InvalidateSize() override;
  void Invalidate() override;

protected:
  TKRAngularGaugeHand* FHand;
};

class TKRBasicGaugeHandElement : public TKRBasicGaugeHand {
  KV_CLASS(TKRBasicGaugeHandElement, TKRBasicGaugeHand)
public:
  explicit TKRBasicGaugeHandElement(TComponent* AOwner = nullptr,
                                    const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand = nullptr);
  void BeforeDestruction() override;
  void SetListOwner(TComponent* AOwner) override;
  bool Animating() { return FAnimator->Animating(); }

protected:
  void AnimateToAngle(float AAngle);
  std::unique_ptr<TKRHandAnimator> FAnimator;
};

class TKRGaugeMinMaxHandElement : public TKRBasicGaugeHandElement, public IKRGaugeValueElement {
  KV_CLASS(TKRGaugeMinMaxHandElement, TKRBasicGaugeHandElement, IKRGaugeValueElement)
public:
  explicit TKRGaugeMinMaxHandElement(TComponent* AOwner = nullptr);
  ~TKRGaugeMinMaxHandElement() override;
  TKRAngularGaugeHand* Hand() const { return FHand; }
  void SetHand(TKRAngularGaugeHand* AValue) { FHand->Assign(AValue); }
  TKRGaugeMinMaxMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TKRGaugeMinMaxMode AValue);
  TKRGaugeMinMaxAutoReset* AutoReset() const { return FAutoReset; }
  void SetAutoReset(TKRGaugeMinMaxAutoReset* AValue) { FAutoReset->Assign(AValue); }
  // The held extreme (a value that is no number is passed over).
  double HeldValue() const { return FLock->GetAccess()->Getter(FHeld); }
  // Back to the gauge's latest value.
  void Reset();
  void SetGaugeValues(double AMin, double AMax, double AValue) override;
  void SetListOwner(TComponent* AOwner) override;

private:
  TKRGaugeMinMaxMode FMode = gmmMax;
  double FHeld = 0, FResetValue = 0, FMin = 0, FMax = 100;
  bool FFirst = true;
  TKRGaugeMinMaxAutoReset* FAutoReset;
};

class TKRBasicExternalGaugeHandElement : public TKRBasicGaugeHandElement, public IKRGaugeValueElement {
  KV_CLASS(TKRBasicExternalGaugeHandElement, TKRBasicGaugeHandElement, IKRGaugeValueElement)
public:
  explicit TKRBasicExternalGaugeHandElement(
      TComponent* AOwner = nullptr, const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand = nullptr);
  TKRGaugeHandMinMax* Range() const { return FRange; }
  void SetRange(TKRGaugeHandMinMax* AValue) { FRange->Assign(AValue); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  virtual void SetValue(double AValue);
  void InvalidateValue() override;
  void InvalidateRange() override { InvalidateValue(); }
  void SetGaugeValues(double AMin, double AMax, double AValue) override;
  void Loaded() override;

protected:
  virtual bool IsRangeStored() { return true; }
  double FValue = 0, FGaugeMin = 0, FGaugeMax = 100;
  TOwnedMember<TKRGaugeHandMinMax> FRange;
};

class TKRExternalGaugeHandElement : public TKRBasicExternalGaugeHandElement {
  KV_CLASS(TKRExternalGaugeHandElement, TKRBasicExternalGaugeHandElement)
public:
  explicit TKRExternalGaugeHandElement(TComponent* AOwner = nullptr);
  TRZRealAndRangedSinkPin* InputPin() const { return FInputPin.Get(); }
  TKRAngularGaugeHand* Hand() const { return FHand; }
  void SetHand(TKRAngularGaugeHand* AValue) { FHand->Assign(AValue); }
  void SetListOwner(TComponent* AOwner) override;
  void SetList(TWYComponentItems* AList) override;

protected:
  bool IsRangeStored() override { return !FInputPin->GetRangePopulated(); }

private:
  bool IsValueStored() const { return FValue != 0 && !FInputPin->IsConnected(); }
  Ref<TRZRealAndRangedSinkPin> FInputPin;
};

// A hand the user selects, drags and turns with the wheel: hovered, selected
// (while the gauge has the focus) and both have colours of their own. Its
// element (TKRExternalGaugeControlHandElement) takes neither a press, a drag
// nor the wheel while disabled or hidden (a hand selected or pressed before
// keeps still). A value on its state pin that is not finite (NaN, an
// infinity) leaves its Value as it was, a range with an end that is not
// finite its Range.
class TKRControlAngularGaugeHand : public TKRAngularGaugeHand {
  KV_CLASS(TKRControlAngularGaugeHand, TKRAngularGaugeHand)
public:
  using TKRAngularGaugeHand::TKRAngularGaugeHand;
  TAlphaColor SelectedColor() const { return Load(FSelectedColor); }
  void SetSelectedColor(TAlphaColor AValue) { Store(FSelectedColor, AValue); }
  TAlphaColor MouseOverColor() const { return Load(FMouseOverColor); }
  void SetMouseOverColor(TAlphaColor AValue) { Store(FMouseOverColor, AValue); }
  TAlphaColor SelectedMouseOverColor() const { return Load(FSelectedMouseOverColor); }
  void SetSelectedMouseOverColor(TAlphaColor AValue) { Store(FSelectedMouseOverColor, AValue); }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue);
  bool MouseOver() const { return FMouseOver; }
  void SetMouseOver(bool AValue) { FMouseOver = AValue; }
  bool MouseIsDown() const { return FMouseIsDown; }
  void SetMouseDown(bool AValue) { FMouseIsDown = AValue; }
  TAlphaColor GetColor() override;

private:
  TAlphaColor FSelectedColor = 0xFF0000FF, FMouseOverColor = 0xFFFFA500, FSelectedMouseOverColor = 0xFF6495ED;
  std::atomic<bool> FSelected{false}, FMouseOver{false}, FMouseIsDown{false};
};

class TKRExternalGaugeControlHandElement : public TKRBasicExternalGaugeHandElement {
  KV_CLASS(TKRExternalGaugeControlHandElement, TKRBasicExternalGaugeHandElement)
public:
  explicit TKRExternalGaugeControlHandElement(TComponent* AOwner = nullptr);
  TRZRealAndRangedStatePin* StatePin() const { return FStatePin.Get(); }
  TKRControlAngularGaugeHand* Hand() const { return static_cast<TKRControlAngularGaugeHand*>(FHand); }
  void SetHand(TKRControlAngularGaugeHand* AValue) { FHand->Assign(AValue); }
  TWYRealRangedNotifyEvent OnChange() const { return FLock->GetAccess()->Getter(FOnChange); }
  void SetOnChange(const TWYRealRangedNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnChange, AValue); }

  // Stores, animates and, unless it came from the pin, sends it on the state pin and tells OnChange.
  void SetValue(double AValue) override;
  bool HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y,
                 const TKVHitTestGeometry& AGeometry) override;
  void MouseMove(TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  void MouseEnter(float X, float Y) override;
  void MouseLeave() override;
  bool MouseWheel(TShiftState AShift, int32_t AWheelDelta, float X, float Y,
                  const TKVHitTestGeometry& AGeometry) override;
  void Unselect() override { Hand()->SetSelected(false); }
  void SetList(TWYComponentItems* AList) override;

private:
  std::pair<double, double> ValueRange(const TKVHitTestGeometry& AGeometry);
  Ref<TRZRealAndRangedStatePin> FStatePin;
  TWYRealRangedNotifyEvent FOnChange;
  std::atomic<bool> FInPinUpdate{false};
};

namespace KRAngularGauge {
void RegisterPkg();
}

} // namespace Korvane
