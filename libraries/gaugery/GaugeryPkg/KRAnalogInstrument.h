// The building blocks the analog instruments share: the value-and-range
// base (and its pin-driven form), tick sets, scale precision, scales, the
// coloured scale ranges, the centre cap, the shadow switch, the glass
// settings, and the round instruments' hand with its animation, its own
// range and the auto-reset of a minimum or maximum hand.
//
// Value and range (TKRBasicMinMaxInstrument). SetValue holds the control's
// write section for its whole run: unless the control is loading it clamps
// (KRClampValue: above Max to Max, else below Min to Min; so with Min 10 and
// Max 5, 7 becomes 5 and 3 becomes 10), then stores and, on a change, runs InvalidateValue
// (only the moving parts repaint; the cached face stays). SetMin and SetMax
// store and run InvalidateRange; they never re-clamp Value. Loaded clamps
// once, without notification. OnSetValueEvent (a pin's value with an
// optional range) sets Min, then Max, when the range is valid, then Value.
// A setter given the stored value notifies and repaints nothing.
//
// Stored rules of every pin-driven form (TKRMinMaxInstrument, and the
// others through KRMinMaxStored): Value when it is not 0 and the pin is not
// connected; Min (not 0) and Max (not 100) while the pin has supplied no
// range.
//
// Ranges (TKRAnalogGaugeRanges): a new item takes the palette colour fewest
// items use (the earliest on a tie) and the collection's range step as its
// Range; any add, delete or item change runs the owner's InvalidateRange.
//
// Centre cap (TKRAnalogInstrumentCenter::Draw): in a box AWidth x AHeight at
// reference extent ASize, moved by Position (fractions of ASize); an item
// whose colour is fully transparent draws nothing, not even its shadow. The
// transform is given back.
//
// The hand (TKRAngularHand) lies along +x in hand coordinates, pivot at the
// origin. Draw: nothing at all while hidden; otherwise the shadow (unscaled
// by the coefficients), the body in GetColor, the two side highlights whose
// white alphas follow the angle (they swap at 180 degrees) and, when the
// tail indent is not 0, the tail overlay; the world transform it found is
// given back exactly. HitTest transforms the outline as Draw does. Angles
// (target, current, speed) are read and written under the hand's critical
// section only (SetAngle, SetTargetAngle, GetCurrentAngle, PerformAnimation,
// Draw, HitTest), so pin threads and the animating main thread never race.
// PerformAnimation is one damped-spring step: the speed keeps (1 -
// Resistance) of itself and gains Acceleration x the remaining angle (the
// short way round on a full circle); it arrives (answers false) once the
// speed is below 0.00001 and the remaining angle below 0.1 degree.
//
// Tick sets (TKRInstrumentTicks): Count is at most KMaxCount (100), also
// when read from a file, so a stored count cannot make a scale draw for ever.
//
// TKRGaugeMinMaxAutoReset: a relaxed timer (1500 ms, main thread) that calls
// the owner's reset procedure each period while enabled; Reset restarts the
// period from now.
#pragma once

#include "KRBasicInstrument.h"
#include "KVComponentElements.h"
#include "RZValuePins.h"

namespace Korvane {

struct ICriticalSection;
struct IRelaxedTimer;

enum TKRGaugeMinMaxMode : uint8_t { gmmMin, gmmMax };
enum TKRTimeSource : uint8_t { tsAuto, tsCurrentTime, tsValue };

// The system time the clocks show: the local time now; while the default
// time source is one driven by hand (tests), its Now read as nanoseconds
// since 1970-01-01 UTC, in local time.
TDateTime KRCurrentTime();

// ---------------------------------------------------------------------------
// Value and range

class TKRBasicMinMaxInstrument : public TJQBasicControl {
  KV_CLASS(TKRBasicMinMaxInstrument, TJQBasicControl)
public:
  using TJQBasicControl::TJQBasicControl;
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetMin(double AValue);
  void SetMax(double AValue);
  virtual void SetValue(double AValue);
  void Loaded() override;
  // A pin's value with its range (the flag is not used).
  void OnSetValueEvent(TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag);
  // A value change repaints the value only; anything else, the range.
  void NotifyProp() override;

protected:
  double FMin = 0;
  double FMax = 100;
  double FValue = 0;
};

// Value clamped into [AMin, AMax] by the instruments' rule.
double KRClampValue(double AValue, double AMin, double AMax);
// Where AValue lies from AMin (0) to AMax (1), unclamped; 0 when they are
// equal, NaN when any is. Worked out on halves, so a range wider than the
// largest double (-1e308 .. 1e308) still places its values.
double KRValueShare(double AValue, double AMin, double AMax);
// AValue moved by AShare of the range's width (AMax - AMin), on halves when
// that width is past the largest double; the way back from KRValueShare.
double KRMoveAlong(double AValue, double AShare, double AMin, double AMax);

// The input pin of a pin-driven form: its values go to OnSetValueEvent.
Ref<TRZRealAndRangedSinkPin> KRCreateInputPin(TKRBasicMinMaxInstrument* AInstrument);

// The stored rules of the pin-driven forms: 0 Value, 1 Min, 2 Max.
bool KRMinMaxStored(TRZRealAndRangedSinkPin* APin, int32_t AWhich, double AValue);

// KR_PIN_RANGE_FORM(): the pin-driven face of a form holding FValue, FMin
// and FMax: the public InputPin and, private (as is what follows it), the
// stored rules and the pin. KR_PUBLISH_PIN_RANGE(Cls), inside the form's
// published block: InputPin (the primary pin), then Value, Min and Max
// (KR_PUBLISH_RANGED, each with its stored rule and the design range).
#define KR_PIN_RANGE_FORM()                                                                                  \
public:                                                                                                      \
  TRZRealAndRangedSinkPin* InputPin() const { return FInputPin.Get(); }                                    \
                                                                                                             \
private:                                                                                                     \
  bool IsValueStored() const { return KRMinMaxStored(FInputPin.Get(), 0, FValue); }                        \
  bool IsMinStored() const { return KRMinMaxStored(FInputPin.Get(), 1, FMin); }                            \
  bool IsMaxStored() const { return KRMinMaxStored(FInputPin.Get(), 2, FMax); }                            \
  Ref<TRZRealAndRangedSinkPin> FInputPin;

#define KR_PUBLISH_RANGED(Cls, Name)                                                                         \
  .Property(#Name, &Cls::Name, &Cls::Set##Name)                                                              \
      .Stored(&Cls::Is##Name##Stored)                                                                        \
      .Attr<DesignRangeAttribute>(-10000.0, 10000.0)

#define KR_PUBLISH_PIN_RANGE(Cls)                                                                            \
  .Property("InputPin", &Cls::InputPin)                                                                      \
      .Attr<RZPrimaryPinAttribute>() KR_PUBLISH_RANGED(Cls, Value) KR_PUBLISH_RANGED(Cls, Min)               \
          KR_PUBLISH_RANGED(Cls, Max)

class TKRMinMaxInstrument : public TKRBasicMinMaxInstrument {
  KV_CLASS(TKRMinMaxInstrument, TKRBasicMinMaxInstrument)
public:
  explicit TKRMinMaxInstrument(TComponent* AOwner = nullptr);
  KR_PIN_RANGE_FORM()
};

// ---------------------------------------------------------------------------
// Ticks

class TKRInstrumentTicks : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRInstrumentTicks, TJQOptionalInstrumentProperty)
public:
  TKRInstrumentTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ACount,
                     const TProc<>& AOnChange = nullptr);
  TJQElementSize* Thickness() const { return FThickness; }
  void SetThickness(TJQElementSize* AValue) { FThickness->Assign(AValue); }
  TJQElementSize* Length() const { return FLength; }
  void SetLength(TJQElementSize* AValue) { FLength->Assign(AValue); }
  static constexpr uint32_t KMaxCount = 100;
  uint32_t Count() const { return Load(FCount); }
  void SetCount(uint32_t AValue) { Store(FCount, AValue < KMaxCount ? AValue : KMaxCount); }
  void SetCountDefault(uint32_t AValue);
  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }

private:
  bool IsCountStored() const { return FCount != FCountDefault; }
  TOwnedMember<TJQElementSize> FThickness;
  TOwnedMember<TJQElementSize> FLength;
  uint32_t FCount, FCountDefault;
  TOwnedMember<TKVGPBrush> FBrush;
};

class TKRLabeledInstrumentTicks : public TKRInstrumentTicks {
  KV_CLASS(TKRLabeledInstrumentTicks, TKRInstrumentTicks)
public:
  TKRLabeledInstrumentTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ACount,
                            const TProc<>& AOnChange = nullptr);
  TKRInstrumentTicksText* Labels() const { return FLabels; }
  void SetLabels(TKRInstrumentTicksText* AValue) { FLabels->Assign(AValue); }

private:
  TOwnedMember<TKRInstrumentTicksText> FLabels;
};

class TKRInstrumentEndTick : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRInstrumentEndTick, TJQOptionalInstrumentProperty)
public:
  TKRInstrumentEndTick(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQOptionalInstrumentProperty* TickLabel() const { return FTickLabel; }
  void SetTickLabel(TJQOptionalInstrumentProperty* AValue) { FTickLabel->Assign(AValue); }

private:
  TOwnedMember<TJQOptionalInstrumentProperty> FTickLabel;
};

class TKRInstrumentMajorTicks : public TKRLabeledInstrumentTicks {
  KV_CLASS(TKRInstrumentMajorTicks, TKRLabeledInstrumentTicks)
public:
  TKRInstrumentMajorTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ACount,
                          const TProc<>& AOnChange = nullptr);
  TKRInstrumentEndTick* MinTick() const { return FMinTick; }
  void SetMinTick(TKRInstrumentEndTick* AValue) { FMinTick->Assign(AValue); }
  TKRInstrumentEndTick* MaxTick() const { return FMaxTick; }
  void SetMaxTick(TKRInstrumentEndTick* AValue) { FMaxTick->Assign(AValue); }

private:
  TOwnedMember<TKRInstrumentEndTick> FMinTick;
  TOwnedMember<TKRInstrumentEndTick> FMaxTick;
};

// ---------------------------------------------------------------------------
// Scales

class TKRScalePrecision : public TJQBasicControlProperty {
  KV_CLASS(TKRScalePrecision, TJQBasicControlProperty)
public:
  TKRScalePrecision(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ANumberDigits,
                    const TProc<>& AOnChange = nullptr);
  uint32_t NumberDigits() const { return Load(FNumberDigits); }
  void SetNumberDigits(uint32_t AValue) { Store(FNumberDigits, AValue); }
  bool FixedPrecision() const { return Load(FFixedPrecision); }
  void SetFixedPrecision(bool AValue) { Store(FFixedPrecision, AValue); }
  void SetNumberDigitsDefault(uint32_t AValue);
  void SetFixedPrecisionDefault(bool AValue);
  // The label text of a tick of value AValue on the scale [AMin, AMax].
  String TickText(double AValue, double AMin, double AMax) const;

private:
  bool IsNumberDigitsStored() const { return FNumberDigits != FNumberDigitsDefault; }
  bool IsFixedPrecisionStored() const { return FFixedPrecision != FFixedPrecisionDefault; }
  uint32_t FNumberDigits, FNumberDigitsDefault;
  bool FFixedPrecision = true, FFixedPrecisionDefault = true;
};

class TKRBasicScale : public TJQControlElement {
  KV_CLASS(TKRBasicScale, TJQControlElement)
public:
  TKRBasicScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRScalePrecision* Precision() const { return FPrecision; }
  void SetPrecision(TKRScalePrecision* AValue) { FPrecision->Assign(AValue); }

private:
  TOwnedMember<TKRScalePrecision> FPrecision;
};

class TKRBasicGaugeScale : public TKRBasicScale {
  KV_CLASS(TKRBasicGaugeScale, TKRBasicScale)
public:
  TKRBasicGaugeScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRInstrumentMajorTicks* MajorTicks() const { return FMajorTicks; }
  void SetMajorTicks(TKRInstrumentMajorTicks* AValue) { FMajorTicks->Assign(AValue); }
  TKRLabeledInstrumentTicks* MinorTicks() const { return FMinorTicks; }
  void SetMinorTicks(TKRLabeledInstrumentTicks* AValue) { FMinorTicks->Assign(AValue); }

private:
  TOwnedMember<TKRInstrumentMajorTicks> FMajorTicks;
  TOwnedMember<TKRLabeledInstrumentTicks> FMinorTicks;
};

class TKRReversibleGaugeScale : public TKRBasicGaugeScale {
  KV_CLASS(TKRReversibleGaugeScale, TKRBasicGaugeScale)
public:
  using TKRBasicGaugeScale::TKRBasicGaugeScale;
  bool Reversed() const { return Load(FReversed); }
  void SetReversed(bool AValue) { Store(FReversed, AValue); }

private:
  bool FReversed = false;
};

// ---------------------------------------------------------------------------
// Scale ranges

class TKROptionalInstrumentElement : public TJQControlElement {
  KV_CLASS(TKROptionalInstrumentElement, TJQControlElement)
public:
  using TJQControlElement::TJQControlElement;
};

class TKRAnalogGaugeRange : public TLockCollectionItem {
  KV_CLASS(TKRAnalogGaugeRange, TLockCollectionItem)
public:
  explicit TKRAnalogGaugeRange(TCollection* ACollection = nullptr);
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue);
  float Range() const { return FLock->GetAccess()->Getter(FRange); }
  void SetRange(float AValue);

private:
  friend class TKRAnalogGaugeRanges;
  bool IsRangeStored() const;
  void Changed();
  TAlphaColor FColor = 0;
  float FRange = 0.3f;
};

class TKRAnalogGaugeRanges : public TTypedCollection<TKRAnalogGaugeRange> {
  KV_CLASS(TKRAnalogGaugeRanges, TTypedCollection<TKRAnalogGaugeRange>)
public:
  TKRAnalogGaugeRanges(IJQBasicControl* AOwner, float ARangeStep);
  float RangeStep() const { return FRangeStep; }
  IJQBasicControl* OwnerControl() const { return FOwner; }
  // The palette colour fewest items use (the earliest on a tie).
  TAlphaColor GetNewColor(std::span<const TAlphaColor> APalette);
  int32_t GetCountOfColor(TAlphaColor AColor);
  static std::span<const TAlphaColor> Palette();

  // The owner repaints its range.
  void OwnerChanged();

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  IJQBasicControl* FOwner;
  float FRangeStep;
};

class TKRAnalogGaugeScaleRanges : public TKROptionalInstrumentElement {
  KV_CLASS(TKRAnalogGaugeScaleRanges, TKROptionalInstrumentElement)
public:
  TKRAnalogGaugeScaleRanges(TPersistent* AOwnerProperty, IJQBasicControl* AControl, float ARangeStep,
                            const TProc<>& AOnChange = nullptr);
  ~TKRAnalogGaugeScaleRanges() override;
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TKRAnalogGaugeRanges* Ranges() const { return FRanges; }
  void SetRanges(TKRAnalogGaugeRanges* AValue) { FRanges->Assign(AValue); }
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }

private:
  bool IsRangesStored() const { return FRanges->Count() > 0; }
  TAlphaColor FColor = 0xFF808080;
  TKRAnalogGaugeRanges* FRanges;
  TOwnedMember<TJQElementSize> FWidth;
};

// ---------------------------------------------------------------------------
// Centre cap, shadow, glass

class TKRElementShadow : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRElementShadow, TJQOptionalInstrumentProperty)
public:
  using TJQOptionalInstrumentProperty::TJQOptionalInstrumentProperty;
};

class TKRAnalogGaugeCenterItem : public TJQBasicControlProperty {
  KV_CLASS(TKRAnalogGaugeCenterItem, TJQBasicControlProperty)
public:
  TKRAnalogGaugeCenterItem(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  void SetColorDefault(TAlphaColor AValue);

private:
  bool IsColorStored() const { return FColor != FColorDefault; }
  TOwnedMember<TJQElementSize> FSize;
  TAlphaColor FColor = 0, FColorDefault = 0;
};

class TKRAnalogInstrumentCenter : public TJQBasicControlProperty {
  KV_CLASS(TKRAnalogInstrumentCenter, TJQBasicControlProperty)
public:
  TKRAnalogInstrumentCenter(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                            const TProc<>& AOnChange = nullptr);
  TJQElementOffsets* Position() const { return FPosition; }
  void SetPosition(TJQElementOffsets* AValue) { FPosition->Assign(AValue); }
  TKRAnalogGaugeCenterItem* Bottom() const { return FBottom; }
  void SetBottom(TKRAnalogGaugeCenterItem* AValue) { FBottom->Assign(AValue); }
  TKRAnalogGaugeCenterItem* Top() const { return FTop; }
  void SetTop(TKRAnalogGaugeCenterItem* AValue) { FTop->Assign(AValue); }
  TKRElementShadow* Shadow() const { return FShadow; }
  void SetShadow(TKRElementShadow* AValue) { FShadow->Assign(AValue); }
  void Draw(const CXGraphics& AGraphics, float AWidth, float AHeight, float ASize, bool AAntiAlias);

private:
  TOwnedMember<TJQElementOffsets> FPosition;
  TOwnedMember<TKRAnalogGaugeCenterItem> FBottom;
  TOwnedMember<TKRAnalogGaugeCenterItem> FTop;
  TOwnedMember<TKRElementShadow> FShadow;
};

class TKRGlass : public TKVControlProperty {
  KV_CLASS(TKRGlass, TKVControlProperty)
public:
  TKRGlass(TKVCustomControl* AControl, const TProc<>& AOnChange);
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue, [this] { NotifyProp(); }); }
  TAlphaColor Color() const { return FLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue) { FLock->GetAccess()->Setter(FColor, AValue, [this] { NotifyProp(); }); }
  TAlphaColor LightColor() const { return FLock->GetAccess()->Getter(FLightColor); }
  void SetLightColor(TAlphaColor AValue) {
    FLock->GetAccess()->Setter(FLightColor, AValue, [this] { NotifyProp(); });
  }
  void NotifyProp() override;

private:
  TProc<> FGlassChange;
  bool FVisible = true;
  TAlphaColor FColor = 0x00000000;
  TAlphaColor FLightColor = 0xAAFFFFFF;
};

// ---------------------------------------------------------------------------
// The hand

class TKRHandAnimation : public TEnabledPersistent {
  KV_CLASS(TKRHandAnimation, TEnabledPersistent)
public:
  explicit TKRHandAnimation(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                            const TProc<>& AOnChange = nullptr);
  float Acceleration() const { return FLock->GetAccess()->Getter(FAcceleration); }
  void SetAcceleration(float AValue) { FLock->GetAccess()->SetterMinMax(FAcceleration, AValue, 0.0f, 1.0f); }
  float Resistance() const { return FLock->GetAccess()->Getter(FResistance); }
  void SetResistance(float AValue) { FLock->GetAccess()->SetterMinMax(FResistance, AValue, 0.0f, 1.0f); }

private:
  float FAcceleration = 0.015f;
  float FResistance = 0.16f;
};

class TKRAngularHand : public TJQBasicControlProperty {
  KV_CLASS(TKRAngularHand, TJQBasicControlProperty)
public:
  TKRAngularHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  ~TKRAngularHand() override;

  bool Visible() const { return Load(FVisible); }
  void SetVisible(bool AValue) { Store(FVisible, AValue); }
  TJQElementSize* Length() const { return FLength; }
  void SetLength(TJQElementSize* AValue) { FLength->Assign(AValue); }
  TJQElementSize* TailLength() const { return FTailLength; }
  void SetTailLength(TJQElementSize* AValue) { FTailLength->Assign(AValue); }
  TJQElementSize* TipWidth() const { return FTipWidth; }
  void SetTipWidth(TJQElementSize* AValue) { FTipWidth->Assign(AValue); }
  TJQElementSize* TailIndentSize() const { return FTailIndentSize; }
  void SetTailIndentSize(TJQElementSize* AValue) { FTailIndentSize->Assign(AValue); }
  TJQElementSize* TailWidth() const { return FTailWidth; }
  void SetTailWidth(TJQElementSize* AValue) { FTailWidth->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue);
  TKRElementShadow* Shadow() const { return FShadow; }
  void SetShadow(TKRElementShadow* AValue) { FShadow->Assign(AValue); }
  TKRHandAnimation* Animation() const { return FAnimation; }
  void SetAnimation(TKRHandAnimation* AValue) { FAnimation->Assign(AValue); }

  virtual TAlphaColor GetColor() { return Color(); }
  virtual bool GetIsFullCircle() { return true; }

  // A jump: target and current angle AValue, speed 0.
  void SetAngle(float AValue);
  // The angle the next animation runs to.
  void SetTargetAngle(float AValue);
  float GetTargetAngle();
  float GetCurrentAngle();
  float GetSpeed();
  // One animation step: true while the hand still moves.
  bool PerformAnimation();

  virtual void Draw(const CXGraphics& AGraphics, float ACenterOffsetX, float ACenterOffsetY, float ARadiusX,
                    float ARadiusY, float AWidth, float AHeight, float AOutWidth, float AOutHeight, float AXCoeff,
                    float AYCoeff);
  // How far the outline reaches from the pivot at radius R.
  float Reach(float R) const;
  virtual bool HitTest(int32_t X, int32_t Y, float ACenterOffsetX, float ACenterOffsetY, float ARadiusX,
                       float ARadiusY, float AWidth, float AHeight, float AXCoeff, float AYCoeff);
  void DoInvalidateResources();
  void InvalidateOwner();

private:
  struct TGeometry {
    TPointF Full[4], Left[3], Right[3], Tail[4];
    float TailIndent = 0, TailLength = 0;
  };
  TGeometry ComputeGeometry(float R) const;

  bool FVisible = true;
  TOwnedMember<TJQElementSize> FLength;
  TOwnedMember<TJQElementSize> FTailLength;
  TOwnedMember<TJQElementSize> FTipWidth;
  TOwnedMember<TJQElementSize> FTailIndentSize;
  TOwnedMember<TJQElementSize> FTailWidth;
  TAlphaColor FColor = 0xFFFF0000;
  TOwnedMember<TKRElementShadow> FShadow;
  TOwnedMember<TKRHandAnimation> FAnimation;

  Ref<ICriticalSection> FAngleCriticalSection;
  float FTargetAngle = 0, FCurrentAngle = 0, FSpeed = 0;
  // The drawing's resources, under the control's read section (Draw runs on
  // the main thread only); rebuilt when FIsValid is false.
  std::atomic<bool> FIsValid{false};
  TGeometry FGeometry;
  // The shadow's outline and its brush, filled turned on each paint.
  CXGraphicsPath FShadowPath;
  Ref<TCXPathGradientBrush> FShadowBrush;
};

class TKRGaugeHandMinMax : public TJQBasicControlProperty {
  KV_CLASS(TKRGaugeHandMinMax, TJQBasicControlProperty)
public:
  TKRGaugeHandMinMax(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const std::function<bool()>& AStored,
                     const TProc<>& AOnChange = nullptr);
  double Min() const { return Load(FMin); }
  void SetMin(double AValue) { Store(FMin, AValue); }
  double Max() const { return Load(FMax); }
  void SetMax(double AValue) { Store(FMax, AValue); }
  bool Enabled() const { return Load(FEnabled); }
  void SetEnabled(bool AValue) { Store(FEnabled, AValue); }

private:
  bool IsMinStored() const { return FMin != 0 && (!FStored || FStored()); }
  bool IsMaxStored() const { return FMax != 100 && (!FStored || FStored()); }
  std::function<bool()> FStored;
  double FMin = 0, FMax = 100;
  bool FEnabled = false;
};

class TKRGaugeMinMaxAutoReset : public TLockPersistent {
  KV_CLASS(TKRGaugeMinMaxAutoReset, TLockPersistent)
public:
  TKRGaugeMinMaxAutoReset(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AReset);
  ~TKRGaugeMinMaxAutoReset() override;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  int32_t Interval() const;
  void SetInterval(int32_t AValue);
  void Enable();
  void Disable();
  void Reset();
  // Whether the timer runs.
  bool Active() const;

private:
  bool FEnabled = true;
  Ref<IRelaxedTimer> FTimer;
};

} // namespace Korvane
