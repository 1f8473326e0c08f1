// The analog wall clock: a face with frame, glass, a twelve-hour scale,
// coloured hour ranges, three hands (seconds, hours, minutes), a centre cap
// and elements drawn on the dial (extra hands, clocks of their own).
//
// Time to angles (InvalidateValue), degrees clockwise on the screen, 270 at
// 12 o'clock; h = hour mod 12, m, s, ms the parts of the time shown:
//   seconds  Discrete: s x 6 + 270, sweeping: (ms / 1000 + s) x 6 + 270;
//   hours    Discrete: h x 30 + 270, sweeping: (m / 60 + h) x 30 + 270;
//   minutes  Discrete: m x 6 + 270, sweeping: (s / 60 + m) x 6 + 270 (no
//            milliseconds: the hand keeps its angle within a second);
// each brought into (0, 360] (exactly 360 stays). Only a discrete hand with
// animation enabled animates (mark to mark); it jumps on the first display
// after creation, loading or a move into a new host, at design time and
// while the clock is destroyed (then no hand subscribes again). The elements
// get the time shown (SendChildValues) on each recomputation, on each update
// of embedded values and on each timer tick of the pin-driven forms.
//
// Drawing (IntDrawEx), with S = min(w, h) (the centred square of it with the
// border's KeepSquare), F the border's whole thickness at S, R = S / 2 - F,
// the centre offset (Center.Position at S):
// 1. the cached face (KRBuildFace): fill, frame, captions, then, moved by
//    the centre offset, the ranges (each item Range hours long, 30 degrees an
//    hour, from 12 o'clock clockwise, cut where the dial is used up), the
//    MajorTicks.Count marks from 12 o'clock with labels i x 12 / N (so "1"
//    to "12", "12" on top; WYGetScaleTickText with one digit, the scale's
//    Precision unused), MinorTicks.Count marks between two majors (all at
//    every major's place when the majors are hidden); no marks and labels
//    when MajorTicks.Count is 0;
// 2. clipped to the face: the elements in list order (a clock element
//    through TimeDraw with the clock's geometry, others through Draw), the
//    hands seconds, hours, minutes (minutes on top), and the centre cap
//    whenever no glass layer holds it;
// 3. the cached overlay (cap, gloss, frame; or the frame alone) on top.
// The cached layers hold only the part the target shows
// (TCXGraphics::ShownPart), made anew when a paint shows more.
//
// Mouse: elements that take the mouse get the geometry of MouseGeometry
// (the box Width - 1 x Height - 1, size = min(Width, Height) - 1, radius
// size / 2 - F at size, the centre offsets at size, angles -90 to 270,
// values 0 to 1), topmost first; nothing at design time except the wheel.
//
// Time sources of the pin-driven forms (TKRExternalAnalogClock and the
// element of its own): tsAuto shows the system time unless the input pin is
// connected (then Value), tsCurrentTime the system time, tsValue Value. The
// 50 ms timer runs exactly while the system time is shown (checked again on
// SetTimeSource and when the pin connects or parts); a Value set while the
// clock does not show the system time is shown at once. The system time is
// KRCurrentTime (KRAnalogInstrument.h).
//
// Values (the setters and the pins of every form with a Value, the hand
// elements too, KRKeepClockTime): NaN is refused (the value stays); any
// other value is brought into the days 0001-01-02 to 9999-12-30 (the days
// whose UTC form is a day too in every time zone), so a value set always
// shows and its diagram saves. A value out of them read from an older file
// loads at that edge.
//
// Forms: TKRExternalAnalogClock (the pin-driven component), TKRAnalogClock
// (the window control, with Background and TabStop), TKRAnalogClockLayer,
// TKRAnalogClockElement (inside a host clock, showing the host's time: Size
// 0.3 x 0.3 of the host's diameter, Position (0, 0.6) of its radius, the
// host's centre offset not used), TKRExternalAnalogClockElement (its own
// pin and time source, for any element list; its pin disconnected when it
// leaves the list), TKRExternalAnalogClockMatrixLayer (Size 0.6 of the
// matrix's smaller side at Position (0, 0)) and the stored-only
// TKRExternalAnalogClockMatrixElement.
//
// Hand elements (in a clock's list, one turn every 12 hours: whole seconds
// of the day mod 43200 x 360 / 43200 + 270): TKRExternalClockHandElement
// (a time of its own from its pin, TimeSource as above, a 50 ms timer) and
// TKRExternalClockControlHandElement (the user drags it, 0 at 12 o'clock
// to 0.5 of a day a turn, or turns it with the wheel, 1/2880 of a day a
// notch kept within [0, 0.5): a notch past 0.5 is 0 again and a value with a
// date, from the pin, keeps only its time of day mod 0.5; each change sent on
// its state pin; hidden or disabled, it takes neither a press, a drag nor the
// wheel, though selected before).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "KRAnalogInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

class TKRHandAnimator;

class TKRBasicClockScale : public TJQControlElement {
  KV_CLASS(TKRBasicClockScale, TJQControlElement)
public:
  TKRBasicClockScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRLabeledInstrumentTicks* MajorTicks() const { return FMajorTicks; }
  void SetMajorTicks(TKRLabeledInstrumentTicks* AValue) { FMajorTicks->Assign(AValue); }
  TKRInstrumentTicks* MinorTicks() const { return FMinorTicks; }
  void SetMinorTicks(TKRInstrumentTicks* AValue) { FMinorTicks->Assign(AValue); }
  TKRScalePrecision* Precision() const { return FPrecision; }
  void SetPrecision(TKRScalePrecision* AValue) { FPrecision->Assign(AValue); }

private:
  TOwnedMember<TKRLabeledInstrumentTicks> FMajorTicks;
  TOwnedMember<TKRInstrumentTicks> FMinorTicks;
  TOwnedMember<TKRScalePrecision> FPrecision;
};

// A hand that can be hidden (the hand base draws nothing while hidden).
class TKROptionalAngularHand : public TKRAngularHand {
  KV_CLASS(TKROptionalAngularHand, TKRAngularHand)
public:
  using TKRAngularHand::TKRAngularHand;
};

class TKRClockHand : public TKROptionalAngularHand {
  KV_CLASS(TKRClockHand, TKROptionalAngularHand)
public:
  using TKROptionalAngularHand::TKROptionalAngularHand;
  // Steps from mark to mark instead of sweeping.
  bool Discrete() const { return Load(FDiscrete); }
  void SetDiscrete(bool AValue) { Store(FDiscrete, AValue); }

protected:
  bool FDiscrete = false;
};

class TKRSecondsClockHand : public TKRClockHand {
  KV_CLASS(TKRSecondsClockHand, TKRClockHand)
public:
  TKRSecondsClockHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
};

class TKRClockHands : public TJQBasicControlProperty {
  KV_CLASS(TKRClockHands, TJQBasicControlProperty)
public:
  TKRClockHands(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRClockHand* Hours() const { return FHours; }
  void SetHours(TKRClockHand* AValue) { FHours->Assign(AValue); }
  TKRClockHand* Minutes() const { return FMinutes; }
  void SetMinutes(TKRClockHand* AValue) { FMinutes->Assign(AValue); }
  TKRSecondsClockHand* Seconds() const { return FSeconds; }
  void SetSeconds(TKRSecondsClockHand* AValue) { FSeconds->Assign(AValue); }

private:
  TOwnedMember<TKRClockHand> FHours;
  TOwnedMember<TKRClockHand> FMinutes;
  TOwnedMember<TKRSecondsClockHand> FSeconds;
};

// The three angles of a time of day (see the opening comment).
struct TKRClockAngles {
  float Seconds, Hours, Minutes;
};
TKRClockAngles KRClockAngles(TDateTime ATime, bool ASecondsDiscrete, bool AHoursDiscrete, bool AMinutesDiscrete);
// An element hand's angle: one turn every 12 hours, whole seconds.
float KRTwelveHourAngle(TDateTime ATime);
// A clock's value as kept (see the opening comment); false for NaN.
bool KRKeepClockTime(TDateTime& AValue);

class TKRBasicAnalogClock : public TJQBasicColorControl {
  KV_CLASS(TKRBasicAnalogClock, TJQBasicColorControl)
public:
  explicit TKRBasicAnalogClock(TComponent* AOwner = nullptr);
  ~TKRBasicAnalogClock() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TJQProportionalControlBorder* Border() const { return FBorder; }
  void SetBorder(TJQProportionalControlBorder* AValue) { FBorder->Assign(AValue); }
  TJQCaption* Caption() const { return FCaption; }
  void SetCaption(TJQCaption* AValue) { FCaption->Assign(AValue); }
  TKRBasicClockScale* Scale() const { return FScale; }
  void SetScale(TKRBasicClockScale* AValue) { FScale->Assign(AValue); }
  TKRAnalogGaugeScaleRanges* Ranges() const { return FRanges; }
  void SetRanges(TKRAnalogGaugeScaleRanges* AValue) { FRanges->Assign(AValue); }
  TKRGlass* Glass() const { return FGlass; }
  void SetGlass(TKRGlass* AValue) { FGlass->Assign(AValue); }
  TKRClockHands* Hands() const { return FHands; }
  void SetHands(TKRClockHands* AValue) { FHands->Assign(AValue); }
  TKRAnalogInstrumentCenter* Center() const { return FCenter; }
  void SetCenter(TKRAnalogInstrumentCenter* AValue) { FCenter->Assign(AValue); }
  TKVClockComponentElements* Elements() const { return FElements; }
  void SetElements(TKVClockComponentElements* AValue) { FElements->Assign(AValue); }

  void InvalidateValue() override;
  void InvalidateRange() override;
  void UpdateEmbeddedValues() override;
  void Loaded() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;
  // A stored Value repaints the hands only; anything else, the face.
  void NotifyProp() override;

  // The time of day to show.
  virtual TDateTime GetCurrentValue() = 0;
  // SetTime on every clock element, in list order.
  void SendChildValues(TDateTime ATime);
  // The geometry the elements get with the mouse.
  TKVHitTestGeometry MouseGeometry();
  void CalcMouseParams(float& AFromAngle, float& AToAngle, float& ASize, float& ARadius);
  // Whether any hand is subscribed to the animation clock (tests).
  bool Animating();
  // The cached layers as straight-alpha bitmaps (nil until the next paint
  // builds them; converted on the first call after it).
  CXBitmap FaceBitmap();
  CXBitmap OverlayBitmap();
  // Draws the clock for ATime into AWidth x AHeight.
  void IntDrawEx(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight, TDateTime ATime,
                 bool AInPlace, bool AContoursOnly);

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void ClearCache() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void DoMouseLeave() override;
  // The next recomputation jumps.
  void SetFirstTime();

private:
  void DrawScale(const CXGraphics& AGraphics, float W, float H, float R);
  bool Designing() { return ComponentState().Contains(csDesigning); }

  std::atomic<bool> FReady{false};
  std::recursive_mutex FCacheMutex;
  CXBitmap FBackgroundBitmap, FGlassBitmap;
  CXCachedBitmap FFaceLayer, FOverlayLayer;
  TCXRect FFacePart{}; // the part of the face's pixels the layers hold
  TKVClockComponentElements* FElements = nullptr;
  TOwnedMember<TJQProportionalControlBorder> FBorder;
  TOwnedMember<TJQCaption> FCaption;
  TOwnedMember<TKRGlass> FGlass;
  TOwnedMember<TKRClockHands> FHands;
  TOwnedMember<TKRAnalogInstrumentCenter> FCenter;
  TOwnedMember<TKRBasicClockScale> FScale;
  TOwnedMember<TKRAnalogGaugeScaleRanges> FRanges;
  // Seconds, hours, minutes.
  std::unique_ptr<TKRHandAnimator> FAnimators[3];
};

// Whether this thread is storing a clock's Value: the owner's change
// notification of that store then repaints the value only.
bool KRStoringClockValue();

// Which time a pin-driven clock or hand shows, and its timer: the timer
// runs exactly while the system time is shown.
class TKRClockTimeSource {
public:
  TKRClockTimeSource(TComponent* AOwner, const Ref<IChangeNotifyLock>& ALock, const TProc<TDateTime>& AOnValue,
                     const TProc<>& AOnTick, const TProc<>& AOnSourceChange);
  ~TKRClockTimeSource();
  TRZDateTimeSinkPin* InputPin() const { return FInputPin.Get(); }
  TKRTimeSource TimeSource() const { return FLock->GetAccess()->Getter(FTimeSource); }
  // Answers whether it changed.
  bool SetTimeSource(TKRTimeSource AValue);
  TDateTime Value() const { return FLock->GetAccess()->Getter(FValue); }
  // Answers whether the shown time changed (a new Value not shown: false).
  bool SetValue(TDateTime AValue);
  bool GetIsCurrentTime() const { return IsCurrentTime(FInputPin->IsConnected()); }
  // The time shown now.
  TDateTime Shown() const { return GetIsCurrentTime() ? KRCurrentTime() : Value(); }
  bool TimerEnabled() const;
  void SetInterval(uint32_t AMilliseconds);
  uint32_t Interval() const;
  void UpdateTimer() { UpdateTimer(FInputPin->IsConnected()); }
  void Stop();
  bool IsValueStored() const { return FValue != 0; }

private:
  bool IsCurrentTime(bool AConnected) const;
  void UpdateTimer(bool AConnected);
  Ref<IChangeNotifyLock> FLock;
  TKRTimeSource FTimeSource = tsAuto;
  TDateTime FValue = 0;
  Ref<TRZDateTimeSinkPin> FInputPin;
  Ref<IRelaxedTimer> FTimer;
  TProc<> FOnSourceChange;
};

class TKRExternalAnalogClock : public TKRBasicAnalogClock {
  KV_CLASS(TKRExternalAnalogClock, TKRBasicAnalogClock)
public:
  explicit TKRExternalAnalogClock(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TRZDateTimeSinkPin* InputPin() const { return FSource.InputPin(); }
  TKRTimeSource TimeSource() const { return FSource.TimeSource(); }
  void SetTimeSource(TKRTimeSource AValue);
  TDateTime Value() const { return FSource.Value(); }
  void SetValue(TDateTime AValue);
  bool GetIsCurrentTime() const { return FSource.GetIsCurrentTime(); }
  TDateTime GetCurrentValue() override { return FSource.Shown(); }
  bool TimerEnabled() const { return FSource.TimerEnabled(); }
  void SetListOwner(TComponent* AOwner) override;
  // One timer tick.
  void DoTimer();

private:
  bool IsValueStored() const { return FSource.IsValueStored(); }
  TDateTime FLastTime = 0;
  bool FHasLast = false;
  TKRClockTimeSource FSource;
};

// The window control: a background behind the dial (hidden by default),
// no tab stop by default, a repaint when it gets or loses the focus.
class TKRAnalogClock : public TKRExternalAnalogClock {
  KV_CLASS(TKRAnalogClock, TKRExternalAnalogClock)
public:
  explicit TKRAnalogClock(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRAnalogClockLayer : public TKRExternalAnalogClock {
  KV_CLASS(TKRAnalogClockLayer, TKRExternalAnalogClock)
public:
  using TKRExternalAnalogClock::TKRExternalAnalogClock;
};

class TKRBasicAnalogClockElement : public TKRBasicAnalogClock, public IKVDrawComponentElement {
  KV_CLASS(TKRBasicAnalogClockElement, TKRBasicAnalogClock, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRBasicAnalogClockElement(TComponent* AOwner = nullptr);
  KR_ELEMENT_FORM(TKRBasicAnalogClock)

protected:
  // Draws at the element's place in a host of radius ARadius.
  void DrawPlaced(const CXGraphics& AGraphics, bool AContoursOnly, float ARadiusX, float ARadiusY, float AHostWidth,
                  float AHostHeight, float AXCoef, float AYCoef, TDateTime ATime);

private:
  TKRElementPlacement FPlacement;
};

class TKRAnalogClockElement : public TKRBasicAnalogClockElement, public IKVClockComponentElement {
  KV_CLASS(TKRAnalogClockElement, TKRBasicAnalogClockElement, IKVClockComponentElement)
public:
  using TKRBasicAnalogClockElement::TKRBasicAnalogClockElement;
  TDateTime GetCurrentValue() override { return FLock->GetAccess()->Getter(FValue); }
  void SetTime(TDateTime ATime) override;
  void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY, float AHalfWidth,
                float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth, float AOuterHeight,
                float AXCoef, float AYCoef) override;
  // Drawn only through TimeDraw.
  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void SetListOwner(TComponent* AOwner) override;
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

private:
  TDateTime FValue = 0;
};

class TKRExternalAnalogClockElement : public TKRAnalogClock, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalAnalogClockElement, TKRAnalogClock, IKVComponentElement, IKVDrawComponentElement)
public:
  TKRExternalAnalogClockElement(TComponent* AOwner = nullptr, float ASize = 0.3f, float AY = 0.6f);
  KR_ELEMENT_FORM(TKRAnalogClock)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalAnalogClockMatrixLayer : public TKRExternalAnalogClockElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalAnalogClockMatrixLayer, TKRExternalAnalogClockElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalAnalogClockMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalAnalogClockElement(AOwner, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRExternalAnalogClockElement)
};

class TKRExternalAnalogClockMatrixElement : public TKRExternalAnalogClockMatrixLayer {
  KV_CLASS(TKRExternalAnalogClockMatrixElement, TKRExternalAnalogClockMatrixLayer)
public:
  using TKRExternalAnalogClockMatrixLayer::TKRExternalAnalogClockMatrixLayer;
};

// ---------------------------------------------------------------------------
// Hand elements

class TKRExternalClockHand : public TKRClockHand {
  KV_CLASS(TKRExternalClockHand, TKRClockHand)
public:
  TKRExternalClockHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
};

// A hand the user selects, drags and turns: hovered, selected (while the
// clock has the focus) and both have colours of their own.
class TKRExternalControlClockHand : public TKRExternalClockHand {
  KV_CLASS(TKRExternalControlClockHand, TKRExternalClockHand)
public:
  using TKRExternalClockHand::TKRExternalClockHand;
  TAlphaColor SelectedColor() const { return Load(FSelectedColor); }
  void SetSelectedColor(TAlphaColor AValue) { Store(FSelectedColor, AValue); }
  TAlphaColor MouseOverColor() const { return Load(FMouseOverColor); }
  void SetMouseOverColor(TAlphaColor AValue) { Store(FMouseOverColor, AValue); }
  TAlphaColor SelectedMouseOverColor() const { return Load(FSelectedMouseOverColor); }
  void SetSelectedMouseOverColor(TAlphaColor AValue) { Store(FSelectedMouseOverColor, AValue); }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue);
  bool MouseOver() const { return FMouseOver; }
  void SetMouseOver(bool AValue, TPoint AMousePos, bool AInvalidate);
  bool MouseIsDown() const { return FMouseIsDown; }
  void SetMouseDown(bool AValue) { FMouseIsDown = AValue; }
  void SetMousePos(TPoint AValue);
  TAlphaColor GetColor() override;
  // Hovered or not from the last pointer position, then drawn.
  void Draw(const CXGraphics& AGraphics, float ACenterOffsetX, float ACenterOffsetY, float ARadiusX, float ARadiusY,
            float AWidth, float AHeight, float AOutWidth, float AOutHeight, float AXCoeff, float AYCoeff) override;

private:
  TAlphaColor FSelectedColor = 0xFF0000FF, FMouseOverColor = 0xFFFFA500, FSelectedMouseOverColor = 0xFF6495ED;
  std::atomic<bool> FSelected{false}, FMouseOver{false}, FMouseIsDown{false}, FInSelectionChange{false};
  std::mutex FPosMutex;
  TPoint FMousePos{-100000, 0};
};

class TKRBasicClockHand : public TKVDrawComponentElement, public IKVClockComponentElement {
  KV_CLASS(TKRBasicClockHand, TKVDrawComponentElement, IKVClockComponentElement)
public:
  // AMakeHand: the hand the element owns (nil: the plain external hand).
  explicit TKRBasicClockHand(TComponent* AOwner = nullptr,
                             const std::function<TKRExternalClockHand*(TKRBasicClockHand*)>& AMakeHand = nullptr);
  ~TKRBasicClockHand() override;
  TKRExternalClockHand* ClockHand() const { return FHand; }
  // The clock holding it has the focus.
  bool GetIsFocused() override;
  void InvalidateRange() override;
  void Invalidate() override;
  // Drawn only through TimeDraw.
  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY, float AHalfWidth,
                float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth, float AOuterHeight,
                float AXCoef, float AYCoef) override;
  void SetListOwner(TComponent* AOwner) override { TKVDrawComponentElement::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVClockComponentElements)

protected:
  TKRExternalClockHand* FHand = nullptr;
};

class TKRBasicExternalClockHandElement : public TKRBasicClockHand {
  KV_CLASS(TKRBasicExternalClockHandElement, TKRBasicClockHand)
public:
  explicit TKRBasicExternalClockHandElement(
      TComponent* AOwner = nullptr, const std::function<TKRExternalClockHand*(TKRBasicClockHand*)>& AMakeHand = nullptr);
  ~TKRBasicExternalClockHandElement() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;
  TDateTime Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(TDateTime AValue) { IntSetValue(AValue); }
  // The host clock's time.
  void SetTime(TDateTime ATime) override;
  void InvalidateValue() override;
  void SetListOwner(TComponent* AOwner) override;
  bool Animating();
  // The time the hand shows.
  virtual TDateTime IntGetValue() { return Value(); }

protected:
  virtual void IntSetValue(TDateTime AValue);
  bool IsValueStored() const { return FValue != 0; }
  TDateTime FValue = 0;
  std::unique_ptr<TKRHandAnimator> FAnimator;
};

class TKRExternalClockHandElement : public TKRBasicExternalClockHandElement {
  KV_CLASS(TKRExternalClockHandElement, TKRBasicExternalClockHandElement)
public:
  explicit TKRExternalClockHandElement(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TRZDateTimeSinkPin* InputPin() const { return FSource.InputPin(); }
  TKRTimeSource TimeSource() const { return FSource.TimeSource(); }
  void SetTimeSource(TKRTimeSource AValue);
  TKRExternalClockHand* Hand() const { return FHand; }
  void SetHand(TKRExternalClockHand* AValue) { FHand->Assign(AValue); }
  TDateTime Value() const { return FSource.Value(); }
  bool GetIsCurrentTime() const { return FSource.GetIsCurrentTime(); }
  bool TimerEnabled() const { return FSource.TimerEnabled(); }
  TDateTime IntGetValue() override { return FSource.Shown(); }
  // Its time is its own: the host's is not taken.
  void SetTime(TDateTime) override {}
  void SetListOwner(TComponent* AOwner) override;
  void DoTimer();

protected:
  void IntSetValue(TDateTime AValue) override;

private:
  bool IsValueStored() const { return FSource.IsValueStored(); }
  TDateTime FLastTime = 0;
  bool FHasLast = false;
  TKRClockTimeSource FSource;
};

class TKRExternalClockControlHandElement : public TKRBasicExternalClockHandElement {
  KV_CLASS(TKRExternalClockControlHandElement, TKRBasicExternalClockHandElement)
public:
  explicit TKRExternalClockControlHandElement(TComponent* AOwner = nullptr);
  TRZDateTimeStatePin* StatePin() const { return FStatePin.Get(); }
  TKRExternalControlClockHand* Hand() const { return static_cast<TKRExternalControlClockHand*>(FHand); }
  void SetHand(TKRExternalControlClockHand* AValue) { FHand->Assign(AValue); }
  // The user's time is its own: the host's is not taken.
  void SetTime(TDateTime) override {}
  void SetListOwner(TComponent* AOwner) override;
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

protected:
  // Stores, then sends it on the state pin (unless it came from there).
  void IntSetValue(TDateTime AValue) override;

private:
  Ref<TRZDateTimeStatePin> FStatePin;
  std::atomic<bool> FInPinUpdate{false};
};

namespace KRAnalogClock {
void RegisterPkg();
}

} // namespace Korvane
