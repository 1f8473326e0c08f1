// The segment clock: a time of day as segment digits, hours, minutes,
// seconds and milliseconds sections (right to left), separators of round
// dots between them and an AM/PM indicator drawn as text.
//
// Layout (Init, W x H): N cells = 2 for each of the visible hours, minutes
// and seconds + Milliseconds.NumberDigits (1..3) when shown; each visible
// separator (and the AM/PM area) takes its Width share of a cell; the cell
// width is (W - absolute widths) / (N + shares). Dots take the decimal
// point's size of min(cell, H - 1), at (Offset.Left of the cell, Offset.Top
// of H - 1); a new point sits 0.33 below the last one (0.33 after 0.99).
// The 12-hour mode shows 0 as 12 and lights PM from 12:00; the hour's
// LeadingZero off blanks the tens cell of a one-digit hour. Dots and the
// AM/PM text are always lit.
//
// Timer: 1, 10 or 50 ms for three, two or one millisecond digits at run
// time, else 50 ms (500 ms at design time). TKRSegmentClock shows by its
// TimeSource (KRAnalogClock.h's TKRClockTimeSource: the timer runs exactly
// while the system time shows, a Value set while it does not is shown at
// once, a Value kept within the dates as there); a tick repaints when the second changed (every tick with
// milliseconds) and hands the time shown to the clock elements.
//
// Forms: TKRSegmentClockLayer, TKRSegmentClockElement (its host's time;
// 0.3 x 0.1 at (0, 0.5)), TKRExternalSegmentClockElement (its own pin),
// TKRExternalSegmentClockMatrixLayer (0.6 x 0.3 at (0, 0), composited over
// the matrix's pixels, cut at the matrix's edges) and its stored-only
// element. As a host the clock passes its full extents to its elements.
#pragma once

#include <memory>

#include "KRAnalogClock.h"
#include "KRSegmentIndicator.h"

namespace Korvane {

class TKRPointOffset : public TJQBasicControlProperty {
  KV_CLASS(TKRPointOffset, TJQBasicControlProperty)
public:
  TKRPointOffset(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr,
                 float ALeft = 0.1f, float ATop = 0.3f);
  TJQElementSize* Left() const { return FLeft; }
  void SetLeft(TJQElementSize* AValue) { FLeft->Assign(AValue); }
  TJQElementSize* Top() const { return FTop; }
  void SetTop(TJQElementSize* AValue) { FTop->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FLeft, FTop;
};

class TKRSegmentPoint : public TLockCollectionItem {
  KV_CLASS(TKRSegmentPoint, TLockCollectionItem)
public:
  explicit TKRSegmentPoint(TCollection* ACollection = nullptr);
  ~TKRSegmentPoint() override;
  TKRPointOffset* Offset() const { return FOffset; }
  void SetOffset(TKRPointOffset* AValue) { FOffset->Assign(AValue); }
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }

private:
  void Changed();
  TKRPointOffset* FOffset = nullptr;
  TJQElementSize* FSize = nullptr;
};

class TKRSegmentPoints : public TTypedCollection<TKRSegmentPoint> {
  KV_CLASS(TKRSegmentPoints, TTypedCollection<TKRSegmentPoint>)
public:
  explicit TKRSegmentPoints(IJQBasicControl* AOwner);
  IJQBasicControl* OwnerControl() const { return FOwner; }
  void OwnerChanged();

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  IJQBasicControl* FOwner;
};

class TKRSegmentClockSeparator : public TKRSegmentSeparator {
  KV_CLASS(TKRSegmentClockSeparator, TKRSegmentSeparator)
public:
  TKRSegmentClockSeparator(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  ~TKRSegmentClockSeparator() override;
  TKRSegmentPoints* Points() const { return FPoints; }
  void SetPoints(TKRSegmentPoints* AValue) { FPoints->Assign(AValue); }

private:
  bool IsPointsStored() const { return FPoints->Count() > 0; }
  TKRSegmentPoints* FPoints;
};

class TKRSegmentFont : public TKVGPBasicFont {
  KV_CLASS(TKRSegmentFont, TKVGPBasicFont)
public:
  TKRSegmentFont(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }

private:
  TOwnedMember<TJQElementSize> FSize;
};

class TKRDigitalClockSection : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRDigitalClockSection, TJQOptionalInstrumentProperty)
public:
  TKRDigitalClockSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRSegmentClockSeparator* Separator() const { return FSeparator; }
  void SetSeparator(TKRSegmentClockSeparator* AValue) { FSeparator->Assign(AValue); }

private:
  TOwnedMember<TKRSegmentClockSeparator> FSeparator;
};

class TKRMillisecondsClockSection : public TKRDigitalClockSection {
  KV_CLASS(TKRMillisecondsClockSection, TKRDigitalClockSection)
public:
  TKRMillisecondsClockSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                              const TProc<>& AOnChange = nullptr);
  uint32_t NumberDigits() const { return Load(FNumberDigits); }
  void SetNumberDigits(uint32_t AValue) { Store(FNumberDigits, std::clamp<uint32_t>(AValue, 1, 3)); }

private:
  uint32_t FNumberDigits = 3;
};

class TKRDigitalHourSection : public TJQOptionalInstrumentProperty {
  KV_CLASS(TKRDigitalHourSection, TJQOptionalInstrumentProperty)
public:
  using TJQOptionalInstrumentProperty::TJQOptionalInstrumentProperty;
  bool Mode24Hours() const { return Load(FMode24Hours); }
  void SetMode24Hours(bool AValue) { Store(FMode24Hours, AValue); }
  bool LeadingZero() const { return Load(FLeadingZero); }
  void SetLeadingZero(bool AValue) { Store(FLeadingZero, AValue); }

private:
  bool FMode24Hours = true, FLeadingZero = true;
};

class TKRDigitalAmPmSection : public TKRSegmentSeparator {
  KV_CLASS(TKRDigitalAmPmSection, TKRSegmentSeparator)
public:
  TKRDigitalAmPmSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRSegmentFont* Font() const { return FFont; }
  void SetFont(TKRSegmentFont* AValue) { FFont->Assign(AValue); }
  TKRPointOffset* AmPosition() const { return FAmPosition; }
  void SetAmPosition(TKRPointOffset* AValue) { FAmPosition->Assign(AValue); }
  TKRPointOffset* PmPosition() const { return FPmPosition; }
  void SetPmPosition(TKRPointOffset* AValue) { FPmPosition->Assign(AValue); }

private:
  TOwnedMember<TKRSegmentFont> FFont;
  TOwnedMember<TKRPointOffset> FAmPosition, FPmPosition;
};

class TKRDigitalClockSections : public TJQBasicControlProperty {
  KV_CLASS(TKRDigitalClockSections, TJQBasicControlProperty)
public:
  TKRDigitalClockSections(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TKRDigitalHourSection* Hours() const { return FHours; }
  void SetHours(TKRDigitalHourSection* AValue) { FHours->Assign(AValue); }
  TKRDigitalClockSection* Minutes() const { return FMinutes; }
  void SetMinutes(TKRDigitalClockSection* AValue) { FMinutes->Assign(AValue); }
  TKRDigitalClockSection* Seconds() const { return FSeconds; }
  void SetSeconds(TKRDigitalClockSection* AValue) { FSeconds->Assign(AValue); }
  TKRMillisecondsClockSection* Milliseconds() const { return FMilliseconds; }
  void SetMilliseconds(TKRMillisecondsClockSection* AValue) { FMilliseconds->Assign(AValue); }
  TKRDigitalAmPmSection* AmPm() const { return FAmPm; }
  void SetAmPm(TKRDigitalAmPmSection* AValue) { FAmPm->Assign(AValue); }

private:
  TOwnedMember<TKRDigitalHourSection> FHours;
  TOwnedMember<TKRDigitalClockSection> FMinutes, FSeconds;
  TOwnedMember<TKRMillisecondsClockSection> FMilliseconds;
  TOwnedMember<TKRDigitalAmPmSection> FAmPm;
};

// One cell of the clock, left to right: its character (blank: ' ').
struct TKRSegmentClockCell {
  char16_t Symbol;
  // Its position inside its section counted from the right.
  uint32_t Column;
};
// The cells of a time: hours (24-hour or 12-hour), minutes, seconds and
// milliseconds as the sections show them, and whether it is PM.
std::vector<TKRSegmentClockCell> KRSegmentClockCells(TDateTime ATime, bool AHours, bool AMode24, bool ALeadingZero,
                                                     bool AMinutes, bool ASeconds, bool AMilliseconds,
                                                     uint32_t AMillisecondDigits, bool* APm = nullptr);

class TKRBasicSegmentClock : public TKRCustomizableSegmentIndicator {
  KV_CLASS(TKRBasicSegmentClock, TKRCustomizableSegmentIndicator)
public:
  explicit TKRBasicSegmentClock(TComponent* AOwner = nullptr);
  ~TKRBasicSegmentClock() override;
  void BeforeDestruction() override;
  TKRDigitalClockSections* Sections() const { return FSections; }
  void SetSections(TKRDigitalClockSections* AValue) { FSections->Assign(AValue); }
  TKVClockComponentElements* Elements() const { return FElements; }
  void SetElements(TKVClockComponentElements* AValue) { FElements->Assign(AValue); }

  virtual void SetInterval(uint32_t) {}
  virtual TDateTime GetCurrentValue() = 0;
  void Init(float AWidth, float AHeight, bool AFlag) override;
  void InvalidateRange() override;
  void UpdateEmbeddedValues() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;
  // SetTime on every clock element.
  void SendChildValues(TDateTime ATime);
  uint32_t NumberDigits() const { return FNumberDigits.load(); }
  float DigitWidth() const { return FDigitWidth.load(); }
  // Draws the clock for ATime at AWidth x AHeight.
  void DrawClock(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight, TDateTime ATime,
                 bool AInPlace, bool AContoursOnly);

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                     bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth, float AHostHeight,
                     float AXCoef, float AYCoef, TDateTime ATime);

private:
  struct TDot {
    TCXRectF Rect, Glow;
  };
  void DrawSeparator(const CXGraphics& AGraphics, const std::vector<TDot>& ADots);
  TKVClockComponentElements* FElements = nullptr;
  TOwnedMember<TKRDigitalClockSections> FSections;
  std::atomic<uint32_t> FNumberDigits{6};
  std::atomic<float> FDigitWidth{0};
  // The layout of the last Init (drawing thread only).
  std::vector<TDot> FDots[3];
  float FSeparatorWidth[3] = {};
  float FAmPmWidth = 0, FFontSize = 0;
  TPointF FAmPoint{}, FPmPoint{};
};

class TKRSegmentClock : public TKRBasicSegmentClock {
  KV_CLASS(TKRSegmentClock, TKRBasicSegmentClock)
public:
  explicit TKRSegmentClock(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TRZDateTimeSinkPin* InputPin() const { return FSource.InputPin(); }
  TDateTime Value() const { return FSource.Value(); }
  void SetValue(TDateTime AValue);
  TKRTimeSource TimeSource() const { return FSource.TimeSource(); }
  void SetTimeSource(TKRTimeSource AValue);
  bool GetIsCurrentTime() const { return FSource.GetIsCurrentTime(); }
  TDateTime GetCurrentValue() override { return FSource.Shown(); }
  void SetInterval(uint32_t AMilliseconds) override { FSource.SetInterval(AMilliseconds); }
  uint32_t Interval() const { return FSource.Interval(); }
  bool TimerEnabled() const { return FSource.TimerEnabled(); }
  void SetListOwner(TComponent* AOwner) override;
  void DoTimer();
  // A stored Value repaints the digits only; anything else, the layout.
  void NotifyProp() override;

private:
  bool IsValueStored() const { return FSource.IsValueStored(); }
  TDateTime FLastTime = 0;
  bool FHasLast = false;
  TKRClockTimeSource FSource;
};

class TKRSegmentClockLayer : public TKRSegmentClock {
  KV_CLASS(TKRSegmentClockLayer, TKRSegmentClock)
public:
  using TKRSegmentClock::TKRSegmentClock;
};

class TKRBasicSegmentClockElement : public TKRBasicSegmentClock, public IKVDrawComponentElement {
  KV_CLASS(TKRBasicSegmentClockElement, TKRBasicSegmentClock, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRBasicSegmentClockElement(TComponent* AOwner = nullptr);
  KR_ELEMENT_FORM(TKRBasicSegmentClock)

private:
  TKRElementPlacement FPlacement;
};

class TKRSegmentClockElement : public TKRBasicSegmentClockElement, public IKVClockComponentElement {
  KV_CLASS(TKRSegmentClockElement, TKRBasicSegmentClockElement, IKVClockComponentElement)
public:
  using TKRBasicSegmentClockElement::TKRBasicSegmentClockElement;
  TDateTime GetCurrentValue() override { return FLock->GetAccess()->Getter(FValue); }
  // Stored; the host's paint shows it.
  void SetTime(TDateTime ATime) override;
  void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY, float AHalfWidth,
                float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth, float AOuterHeight,
                float AXCoef, float AYCoef) override;
  void Draw(const CXGraphics&, bool, float, float, float, float, float, float) override {}
  void Invalidate() override { TKRBasicSegmentClockElement::Invalidate(); }
  void SetListOwner(TComponent* AOwner) override { TKRBasicSegmentClock::SetListOwner(AOwner); }
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

private:
  TDateTime FValue = 0;
};

class TKRExternalSegmentClockElement : public TKRSegmentClock, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalSegmentClockElement, TKRSegmentClock, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalSegmentClockElement(TComponent* AOwner = nullptr, float AWidth = 0.3f, float AHeight = 0.1f,
                                          float AY = 0.5f);
  KR_ELEMENT_FORM(TKRSegmentClock)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalSegmentClockMatrixLayer : public TKRExternalSegmentClockElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalSegmentClockMatrixLayer, TKRExternalSegmentClockElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalSegmentClockMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalSegmentClockElement(AOwner, 0.6f, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRSegmentClock)
};

class TKRExternalSegmentClockMatrixElement : public TKRExternalSegmentClockMatrixLayer {
  KV_CLASS(TKRExternalSegmentClockMatrixElement, TKRExternalSegmentClockMatrixLayer)
public:
  using TKRExternalSegmentClockMatrixLayer::TKRExternalSegmentClockMatrixLayer;
};

namespace KRSegmentClock {
void RegisterPkg();
}

} // namespace Korvane
