/*
 * Holds the value model of gauge instruments and the property objects that describe and draw their
 * parts. A reading enters through the input pin, goes to OnSetValueEvent, then through the bounds
 * to SetValue, which clamps it and asks for a repaint. Ticks, scales, coloured ranges, centre cap,
 * glass and hand are nested property objects; their constructors set the defaults and hand each
 * child a callback through which changes travel up. The hand keeps a target and a current angle
 * under its own critical section: PerformAnimation moves one towards the other step by step, and
 * Draw paints the current one from cached geometry. That cache is rebuilt only after
 * DoInvalidateResources has cleared its flag.
 */
#include "KRAnalogInstrument.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KVGDIPlus3D.h"
#include "KVGDIPlusPens.h"
#include "Korvane.Attributes.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Timers.h"
#include "WYScaleTicks.h"

namespace Korvane {

namespace {

// Set while SetValue stores, so that the lock's change notification of that
// store repaints the value only.
thread_local bool GStoringValue = false;

// Rounds first and clamps while still in long, because a direct cast to uint8_t would wrap: 300
// gives 255 and -5 gives 0.
uint8_t AlphaOf(double AValue) { return uint8_t(std::clamp<long>(std::lround(AValue), 0, 255)); }
} // namespace

// ---------------------------------------------------------------------------
// Value and range

double KRClampValue(double AValue, double AMin, double AMax) {
  // The upper bound is tested first, which settles what an inverted range gives: value 5 with
  // minimum 10 and maximum 0 returns 0. NaN fails both comparisons and comes back unchanged.
  if (AValue > AMax) return AMax;
  if (AValue < AMin) return AMin;
  return AValue;
}

// Position of the value within the range, as a fraction: 25 in 0..100 gives 12.5 / 50 = 0.25. The
// result is not limited to 0..1, so 150 in the same range gives 1.5. With a reversed range, 100
// down to 0, the value 25 gives 0.75.
double KRValueShare(double AValue, double AMin, double AMax) {
  // An empty range has no width to divide by; every value then counts as sitting at the start.
  if (AMax == AMin) return 0;
  // Each operand is halved before subtracting, since the width of a huge range does not fit a
  // double: from -1e308 to 1e308 it would be infinite, while the halves differ by a finite 1e308.
  return (AValue / 2 - AMin / 2) / (AMax / 2 - AMin / 2);
}

// Moves a value by a share of the range width: 20 moved by 0.25 in 0..100 gives 45. The result is
// not clamped.
double KRMoveAlong(double AValue, double AShare, double AMin, double AMax) {
  const double width = AMax - AMin;
  if (std::isfinite(width)) return AValue + width * AShare;
  // Reached when the width overflows. The sum is built at half scale and doubled last, so it stays
  // finite wherever the result itself fits: -1e308 moved by 0.5 in -1e308..1e308 gives 2 *
  // (-0.5e308 + 0.5e308) = 0.
  return 2 * (AValue / 2 + (AMax / 2 - AMin / 2) * AShare);
}

// A number is worth storing only if it differs from its default (0, 0 and 100 for the three cases)
// and the pin does not supply it. Case 0 yields to a connected pin, the other cases to a pin that
// has brought a range. A null pin supplies nothing, so only the default counts then.
bool KRMinMaxStored(TRZRealAndRangedSinkPin* APin, int32_t AWhich, double AValue) {
  switch (AWhich) {
  case 0: return AValue != 0 && !(APin && APin->IsConnected());
  case 1: return AValue != 0 && !(APin && APin->GetRangePopulated());
  default: return AValue != 100 && !(APin && APin->GetRangePopulated());
  }
}

KV_CLASS_IMPL(TKRBasicMinMaxInstrument)
KV_PUBLISHED(TKRBasicMinMaxInstrument) { Published.Unit("KRAnalogInstrument"); }

// Stores the bound alone and leaves FValue as it is; the value is fitted to the bounds in SetValue
// and Loaded. Code that changes both must therefore set the bounds first.
void TKRBasicMinMaxInstrument::SetMin(double AValue) { FLock->GetAccess()->Setter(FMin, AValue); }
void TKRBasicMinMaxInstrument::SetMax(double AValue) { FLock->GetAccess()->Setter(FMax, AValue); }

// Clamps and stores under the write lock, then requests the value repaint once the scope of the
// section has closed, and only if the stored number really changed.
void TKRBasicMinMaxInstrument::SetValue(double AValue) {
  bool changed = false;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    // Without a section nothing is stored and no repaint is requested.
    if (!section) return;
    // While loading, the value may be read before its bounds: 500 would be cut to a maximum still
    // at 100 although 1000 follows. It is kept raw here and clamped in Loaded.
    const double v = ComponentState().Contains(csLoading) ? AValue : KRClampValue(AValue, FMin, FMax);
    // From here NotifyProp stays silent on this thread. The flag has to come down on the exception
    // path too, or later property changes made on this thread would no longer be announced.
    GStoringValue = true;
    try {
      changed = FLock->GetAccess()->Setter(FValue, v);
    } catch (...) {
      GStoringValue = false;
      throw;
    }
    GStoringValue = false;
  }
  // Takes the place of the full notification that NotifyProp held back during the store.
  if (changed) InvalidateValue();
}

// Lets every change through except the one SetValue is making on this same thread. The flag is
// thread-local, so a property changed on another thread at that moment is still announced.
void TKRBasicMinMaxInstrument::NotifyProp() {
  if (!GStoringValue) inherited::NotifyProp();
}

// Makes up for the clamp that SetValue skips during loading, now that both bounds have been read.
// It writes the field directly rather than going through SetValue.
void TKRBasicMinMaxInstrument::Loaded() {
  inherited::Loaded();
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FValue = KRClampValue(FValue, FMin, FMax);
}

// The bounds go in before the value, because SetValue clamps against whatever is stored: a reading
// of 150 that arrives with the range 0..200 would be cut to 100 if the old 0..100 still applied.
// Without a valid range the present bounds stay in force.
void TKRBasicMinMaxInstrument::OnSetValueEvent(TRZBasicPin*, double AValue, double AMin, double AMax,
                                               bool ARangeValid, bool) {
  if (ARangeValid) {
    SetMin(AMin);
    SetMax(AMax);
  }
  SetValue(AValue);
}

KV_CLASS_IMPL(TKRMinMaxInstrument)
KV_PUBLISHED(TKRMinMaxInstrument) {
  Published.Unit("KRAnalogInstrument")
      KR_PUBLISH_PIN_RANGE(TKRMinMaxInstrument);
}

// With the system source this is plain local Now(). A replaced source is read as nanoseconds since
// the Unix epoch in UTC and converted to local time.
TDateTime KRCurrentTime() {
  Ref<ITimeSource> source = DefaultTimeSource();
  if (source.Get() == SystemTimeSource().Get()) return Now();
  // MSecsPerDay * 1e6 is the number of nanoseconds in a day, 8.64e13, so 4.32e13 becomes 0.5, noon
  // UTC of the first day. The division is done in double to keep the fraction of the day.
  return UTCToLocal(UnixDateDelta + double(source->Now()) / (double(MSecsPerDay) * 1e6));
}

// Builds a pin that shares the instrument's lock and forwards each reading to OnSetValueEvent. The
// handler holds a plain pointer, which does not keep the instrument alive, so the pin must not
// deliver once the instrument is gone.
Ref<TRZRealAndRangedSinkPin> KRCreateInputPin(TKRBasicMinMaxInstrument* AInstrument) {
  Ref<TRZRealAndRangedSinkPin> pin = TRZRealAndRangedSinkPin::Create(
      AInstrument, Ref<IBasicLock>(AInstrument->GetLock().Get()),
      [AInstrument](TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag) {
        AInstrument->OnSetValueEvent(ASender, AValue, AMin, AMax, ARangeValid, AFlag);
      });
  pin->SetName("InputPin");
  return pin;
}

// The base class is built before the member, so the lock that KRCreateInputPin asks for already
// exists when it receives this.
TKRMinMaxInstrument::TKRMinMaxInstrument(TComponent* AOwner)
    : TKRBasicMinMaxInstrument(AOwner), FInputPin(KRCreateInputPin(this)) {}

// ---------------------------------------------------------------------------
// Ticks

KV_CLASS_IMPL(TKRInstrumentTicks)
KV_PUBLISHED(TKRInstrumentTicks) {
  Published.Unit("KRAnalogInstrument")
      .Property("Thickness", &TKRInstrumentTicks::Thickness, &TKRInstrumentTicks::SetThickness)
      .Property("Length", &TKRInstrumentTicks::Length, &TKRInstrumentTicks::SetLength)
      .Property("Count", &TKRInstrumentTicks::Count, &TKRInstrumentTicks::SetCount)
      .Stored(&TKRInstrumentTicks::IsCountStored)
      .Property("Brush", &TKRInstrumentTicks::Brush, &TKRInstrumentTicks::SetBrush);
}
// The count and its default start out equal, so a new object counts as unchanged. The thickness
// and length given here are only a base: derived ticks and the scales that own them replace these
// defaults in their own constructors, which run later.
TKRInstrumentTicks::TKRInstrumentTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ACount,
                                       const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FThickness{this, AControl, ChildChange()},
      FLength{this, AControl, ChildChange()}, FCount(ACount), FCountDefault(ACount),
      FBrush{this, FLock, ChildChange(), 1.0f, 1.0f} {
  FThickness->SetValueDefault(0);
  FLength->SetValueDefault(0.02f);
  FBrush->SetColorDefault(0xFF000000);
}
// Moves the default and the current count together, so a count set earlier is lost. Meant for
// construction time, before user or stored values arrive.
void TKRInstrumentTicks::SetCountDefault(uint32_t AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FCount = FCountDefault = AValue;
}

KV_CLASS_IMPL(TKRLabeledInstrumentTicks)
KV_PUBLISHED(TKRLabeledInstrumentTicks) {
  Published.Unit("KRAnalogInstrument")
      .Property("Labels", &TKRLabeledInstrumentTicks::Labels, &TKRLabeledInstrumentTicks::SetLabels);
}
TKRLabeledInstrumentTicks::TKRLabeledInstrumentTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                     uint32_t ACount, const TProc<>& AOnChange)
    : TKRInstrumentTicks(AOwnerProperty, AControl, ACount, AOnChange), FLabels{this, AControl, ChildChange()} {
  // The base constructor has already set 0.02; labelled ticks start out longer.
  Length()->SetValueDefault(0.05f);
  // Plain text labels unless outlines are asked for; 0.1 of the radius.
  FLabels->Font()->Pen()->SetEnabledDefault(false);
  FLabels->Font()->SetSizeDefault(0.1f);
}

KV_CLASS_IMPL(TKRInstrumentEndTick)
KV_PUBLISHED(TKRInstrumentEndTick) {
  Published.Unit("KRAnalogInstrument")
      .Property("TickLabel", &TKRInstrumentEndTick::TickLabel, &TKRInstrumentEndTick::SetTickLabel);
}
TKRInstrumentEndTick::TKRInstrumentEndTick(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FTickLabel{this, AControl, ChildChange()} {}

KV_CLASS_IMPL(TKRInstrumentMajorTicks)
KV_PUBLISHED(TKRInstrumentMajorTicks) {
  Published.Unit("KRAnalogInstrument")
      .Property("MinTick", &TKRInstrumentMajorTicks::MinTick, &TKRInstrumentMajorTicks::SetMinTick)
      .Property("MaxTick", &TKRInstrumentMajorTicks::MaxTick, &TKRInstrumentMajorTicks::SetMaxTick);
}
TKRInstrumentMajorTicks::TKRInstrumentMajorTicks(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                 uint32_t ACount, const TProc<>& AOnChange)
    : TKRLabeledInstrumentTicks(AOwnerProperty, AControl, ACount, AOnChange), FMinTick{this, AControl, ChildChange()},
      FMaxTick{this, AControl, ChildChange()} {}

// ---------------------------------------------------------------------------
// Scales

KV_CLASS_IMPL(TKRScalePrecision)
KV_PUBLISHED(TKRScalePrecision) {
  Published.Unit("KRAnalogInstrument")
      .Property("NumberDigits", &TKRScalePrecision::NumberDigits, &TKRScalePrecision::SetNumberDigits)
      .Stored(&TKRScalePrecision::IsNumberDigitsStored)
      .Property("FixedPrecision", &TKRScalePrecision::FixedPrecision, &TKRScalePrecision::SetFixedPrecision)
      .Stored(&TKRScalePrecision::IsFixedPrecisionStored);
}
TKRScalePrecision::TKRScalePrecision(TPersistent* AOwnerProperty, IJQBasicControl* AControl, uint32_t ANumberDigits,
                                     const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FNumberDigits(ANumberDigits),
      FNumberDigitsDefault(ANumberDigits) {}
// Overwrites the current digits as well as the default, so it belongs before stored values are
// read.
void TKRScalePrecision::SetNumberDigitsDefault(uint32_t AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FNumberDigits = FNumberDigitsDefault = AValue;
}
void TKRScalePrecision::SetFixedPrecisionDefault(bool AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FFixedPrecision = FFixedPrecisionDefault = AValue;
}
// The bounds go along with the value, so the text can depend on the whole range and not on the one
// number alone.
String TKRScalePrecision::TickText(double AValue, double AMin, double AMax) const {
  return WYGetScaleTickText(AValue, AMin, AMax, FixedPrecision(), NumberDigits(), false);
}

KV_CLASS_IMPL(TKRBasicScale)
KV_PUBLISHED(TKRBasicScale) {
  Published.Unit("KRAnalogInstrument").Property("Precision", &TKRBasicScale::Precision, &TKRBasicScale::SetPrecision);
}
TKRBasicScale::TKRBasicScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQControlElement(AOwnerProperty, AControl, AOnChange), FPrecision{this, AControl, 2u, ChildChange()} {
  FPrecision->SetFixedPrecisionDefault(false);
}

KV_CLASS_IMPL(TKRBasicGaugeScale)
KV_PUBLISHED(TKRBasicGaugeScale) {
  Published.Unit("KRAnalogInstrument")
      .Property("MajorTicks", &TKRBasicGaugeScale::MajorTicks, &TKRBasicGaugeScale::SetMajorTicks)
      .Property("MinorTicks", &TKRBasicGaugeScale::MinorTicks, &TKRBasicGaugeScale::SetMinorTicks);
}
// Starts with 11 major and 4 minor ticks. The child objects have set their own defaults by the
// time the body runs, so the values here win.
TKRBasicGaugeScale::TKRBasicGaugeScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const TProc<>& AOnChange)
    : TKRBasicScale(AOwnerProperty, AControl, AOnChange), FMajorTicks{this, AControl, 11u, ChildChange()},
      FMinorTicks{this, AControl, 4u, ChildChange()} {
  FMajorTicks->Thickness()->SetValueDefault(0.02f);
  FMajorTicks->Length()->SetValueDefault(0.05f);
  FMinorTicks->Length()->SetValueDefault(0.02f);
  FMinorTicks->Thickness()->SetValueDefault(0.01f);
  // Minor labels are hidden at first but fully set up: switched on, they appear with a 0.065 font
  // against the 0.1 of the major labels.
  FMinorTicks->Labels()->SetVisibleDefault(false);
  FMinorTicks->Labels()->Size()->SetValueDefault(0.85f);
  FMinorTicks->Labels()->Font()->SetSizeDefault(0.065f);
}

KV_CLASS_IMPL(TKRReversibleGaugeScale)
KV_PUBLISHED(TKRReversibleGaugeScale) {
  Published.Unit("KRAnalogInstrument")
      .Property("Reversed", &TKRReversibleGaugeScale::Reversed, &TKRReversibleGaugeScale::SetReversed).Default(false);
}

// ---------------------------------------------------------------------------
// Scale ranges

KV_CLASS_IMPL(TKROptionalInstrumentElement)
KV_PUBLISHED(TKROptionalInstrumentElement) { Published.Unit("KRAnalogInstrument"); }

KV_CLASS_IMPL(TKRAnalogGaugeRange)
KV_PUBLISHED(TKRAnalogGaugeRange) {
  Published.Unit("KRAnalogInstrument")
      .Property("Color", &TKRAnalogGaugeRange::Color, &TKRAnalogGaugeRange::SetColor).Alias<TAlphaColorAlias>()
      .Property("Range", &TKRAnalogGaugeRange::Range, &TKRAnalogGaugeRange::SetRange)
      .Stored(&TKRAnalogGaugeRange::IsRangeStored);
}
// The base gets no collection, and the item joins only in the last statement. On joining, Notify
// casts the item to this class and writes its colour, so this part has to be complete by then. The
// range takes the collection's step beforehand, so that the item is already usable when its owner
// is told to repaint.
TKRAnalogGaugeRange::TKRAnalogGaugeRange(TCollection* ACollection) : TLockCollectionItem(nullptr) {
  if (auto* ranges = dynamic_cast<TKRAnalogGaugeRanges*>(ACollection)) FRange = ranges->RangeStep();
  SetCollection(ACollection);
}
// A range equal to the collection's step need not be stored, since the constructor gives a new
// item that same step. The rule depends on both places using RangeStep. An item outside such a
// collection has no default to fall back on and is always stored.
bool TKRAnalogGaugeRange::IsRangeStored() const {
  auto* ranges = dynamic_cast<TKRAnalogGaugeRanges*>(Collection());
  return !ranges || FRange != ranges->RangeStep();
}
// Items have no callback of their own; they report through their collection, and an item without
// one reports to nobody.
void TKRAnalogGaugeRange::Changed() {
  if (auto* ranges = dynamic_cast<TKRAnalogGaugeRanges*>(Collection())) ranges->OwnerChanged();
}
void TKRAnalogGaugeRange::SetColor(TAlphaColor AValue) {
  // Setting the same colour again causes no repaint, as Changed runs only when the setter reports
  // a difference.
  if (FLock->GetAccess()->Setter(FColor, AValue)) Changed();
}
void TKRAnalogGaugeRange::SetRange(float AValue) {
  if (FLock->GetAccess()->Setter(FRange, AValue)) Changed();
}

KV_CLASS_IMPL(TKRAnalogGaugeRanges)
TKRAnalogGaugeRanges::TKRAnalogGaugeRanges(IJQBasicControl* AOwner, float ARangeStep)
    : TTypedCollection<TKRAnalogGaugeRange>(AOwner ? dynamic_cast<TPersistent*>(AOwner->GetInstance()) : nullptr,
                                            AOwner ? AOwner->GetLock() : nullptr),
      FOwner(AOwner), FRangeStep(ARangeStep) {}

// The array is static, so the returned span stays valid after the call.
std::span<const TAlphaColor> TKRAnalogGaugeRanges::Palette() {
  static constexpr std::array<TAlphaColor, 12> KPalette{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFF00FFFF,
                                                        0xFFFF00FF, 0xFFADFF2F, 0xFFFF7F50, 0xFF800000,
                                                        0xFFFFE4C4, 0xFF00BFFF, 0xFFF0FFF0, 0xFFFF69B4};
  return KPalette;
}

// The read lock is held over the whole loop because GetNoLockItem takes none itself. Each
// comparison adds 0 or 1.
int32_t TKRAnalogGaugeRanges::GetCountOfColor(TAlphaColor AColor) {
  Ref<ILockSection> section = FLock->ReadLock();
  int32_t n = 0;
  for (int32_t i = 0; i < Count(); ++i) n += GetNoLockItem(i)->FColor == AColor;
  return n;
}

// Copies the colours in use under the read lock and chooses after its scope has ended, so the lock
// is not held during the choice. Duplicates are kept in the list.
TAlphaColor TKRAnalogGaugeRanges::GetNewColor(std::span<const TAlphaColor> APalette) {
  std::vector<TAlphaColor> used;
  {
    Ref<ILockSection> section = FLock->ReadLock();
    for (int32_t i = 0; i < Count(); ++i) used.push_back(GetNoLockItem(i)->FColor);
  }
  return KVChooseColor(APalette, used);
}

// Single exit for item edits, updates and additions or removals: each ends in InvalidateRange on
// the control.
void TKRAnalogGaugeRanges::OwnerChanged() {
  if (FOwner) FOwner->InvalidateRange();
}

void TKRAnalogGaugeRanges::Update(TCollectionItem* Item) {
  TTypedCollection<TKRAnalogGaugeRange>::Update(Item);
  OwnerChanged();
}

// Gives a new item a colour chosen against those of its neighbours. The base class is notified
// first, and the owner hears of the change last, when the colour is in place.
void TKRAnalogGaugeRanges::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TTypedCollection<TKRAnalogGaugeRange>::Notify(Item, Action);
  if (Action == cnAdded) {
    // The new item is not counted: its colour is still 0.
    auto* item = static_cast<TKRAnalogGaugeRange*>(Item);
    std::vector<TAlphaColor> used;
    for (int32_t i = 0; i < Count(); ++i)
      if (Items(i) != Item) used.push_back(GetNoLockItem(i)->FColor);
    // Written to the field rather than through SetColor, which would ask for a repaint of its own
    // before the one below. A colour assigned later simply replaces this one.
    item->FColor = KVChooseColor(Palette(), used);
  }
  OwnerChanged();
}

KV_CLASS_IMPL(TKRAnalogGaugeScaleRanges)
KV_PUBLISHED(TKRAnalogGaugeScaleRanges) {
  Published.Unit("KRAnalogInstrument")
      .Property("Color", &TKRAnalogGaugeScaleRanges::Color, &TKRAnalogGaugeScaleRanges::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF808080))
      .Property("Ranges", &TKRAnalogGaugeScaleRanges::Ranges, &TKRAnalogGaugeScaleRanges::SetRanges)
      .Stored(&TKRAnalogGaugeScaleRanges::IsRangesStored)
      .Property("Width", &TKRAnalogGaugeScaleRanges::Width, &TKRAnalogGaugeScaleRanges::SetWidth);
}
// The range collection gets the control itself, not this object's callback, so edits of single
// ranges reach InvalidateRange directly, while size and width changes go through ChildChange.
TKRAnalogGaugeScaleRanges::TKRAnalogGaugeScaleRanges(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                     float ARangeStep, const TProc<>& AOnChange)
    : TKROptionalInstrumentElement(AOwnerProperty, AControl, AOnChange),
      FRanges(TKRAnalogGaugeRanges::Create(AControl, ARangeStep)), FWidth{this, AControl, ChildChange()} {
  Size()->SetValueDefault(0.95f);
  FWidth->SetValueDefault(0.025f);
}
// The collection is created in the constructor and owned here, so it has to be freed by hand.
TKRAnalogGaugeScaleRanges::~TKRAnalogGaugeScaleRanges() { FreeObject(FRanges); }

// ---------------------------------------------------------------------------
// Centre cap, shadow, glass

KV_CLASS_IMPL(TKRElementShadow)
KV_PUBLISHED(TKRElementShadow) { Published.Unit("KRAnalogInstrument"); }

KV_CLASS_IMPL(TKRAnalogGaugeCenterItem)
KV_PUBLISHED(TKRAnalogGaugeCenterItem) {
  Published.Unit("KRAnalogInstrument")
      .Property("Size", &TKRAnalogGaugeCenterItem::Size, &TKRAnalogGaugeCenterItem::SetSize)
      .Property("Color", &TKRAnalogGaugeCenterItem::Color, &TKRAnalogGaugeCenterItem::SetColor)
      .Alias<TAlphaColorAlias>().Stored(&TKRAnalogGaugeCenterItem::IsColorStored);
}
TKRAnalogGaugeCenterItem::TKRAnalogGaugeCenterItem(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                   const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()} {}
// Replaces the current colour too; it has to run before a user or stored colour is set.
void TKRAnalogGaugeCenterItem::SetColorDefault(TAlphaColor AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  FColor = FColorDefault = AValue;
}

KV_CLASS_IMPL(TKRAnalogInstrumentCenter)
KV_PUBLISHED(TKRAnalogInstrumentCenter) {
  Published.Unit("KRAnalogInstrument")
      .Property("Position", &TKRAnalogInstrumentCenter::Position, &TKRAnalogInstrumentCenter::SetPosition)
      .Property("Bottom", &TKRAnalogInstrumentCenter::Bottom, &TKRAnalogInstrumentCenter::SetBottom)
      .Property("Top", &TKRAnalogInstrumentCenter::Top, &TKRAnalogInstrumentCenter::SetTop)
      .Property("Shadow", &TKRAnalogInstrumentCenter::Shadow, &TKRAnalogInstrumentCenter::SetShadow);
}
TKRAnalogInstrumentCenter::TKRAnalogInstrumentCenter(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                     const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FPosition{this, AControl, ChildChange()},
      FBottom{this, AControl, ChildChange()}, FTop{this, AControl, ChildChange()},
      FShadow{this, AControl, ChildChange()} {
  // The lower disc starts larger than the upper one, 0.2 against 0.143, so that it shows as a ring
  // around it.
  FBottom->Size()->SetValueDefault(0.2f);
  FBottom->SetColorDefault(0x64808080);
  FTop->Size()->SetValueDefault(0.143f);
  FTop->SetColorDefault(0xFF708090);
}

// Paints from back to front: shadow, lower disc, upper disc. All are centred in the given area and
// shifted by Position, which is a share of ASize: 0.1 at size 200 moves the cap by 20. The
// caller's transform is put back on every way out.
void TKRAnalogInstrumentCenter::Draw(const CXGraphics& AGraphics, float AWidth, float AHeight, float ASize,
                                     bool AAntiAlias) {
  const TCXMatrix saved = AGraphics->GetTransform();
  try {
    AGraphics->TranslateTransform(FPosition->X() * ASize, FPosition->Y() * ASize);
    const float cx = AWidth / 2, cy = AHeight / 2;
    const TAlphaColor bottom = FBottom->Color();
    // A fully transparent lower disc is skipped, and its shadow with it.
    if (KVGetAlpha(bottom) != 0) {
      const float d = FBottom->Size()->Get(ASize + 1);
      if (FShadow->Visible()) {
        const TCXMatrix inner = AGraphics->GetTransform();
        // The shadow is pushed right and down by 1.4 percent of the size, 2.8 for ASize 199, and
        // is a tenth wider than the disc so that its soft rim shows.
        const float s = (ASize + 1) * 0.014f;
        AGraphics->TranslateTransform(s, s);
        const float d2 = 1.1f * d;
        CXGraphicsPath path = New<TCXGraphicsPath>();
        path->AddEllipse(cx - d2 / 2, cy - d2 / 2, d2, d2);
        Ref<TCXPathGradientBrush> shade = New<TCXPathGradientBrush>(*path);
        shade->SetWrapMode(WrapModeClamp);
        // Opacity of the middle stop grows with the disc but is capped at 140, which equals the
        // 0x8C used at the centre, so the shadow never gets darker outwards. A size result of 80
        // gives 130; from 90 on it stays at 140.
        const TAlphaColor mid = TAlphaColor(std::min<long>(std::lround(FBottom->Size()->Get(400)) + 50, 140)) << 24;
        const TAlphaColor colors[3] = {0x00000000, mid, 0x8C000000};
        // In a path gradient, position 0 is the outline and 1 the centre, so the shadow fades to
        // nothing at its edge.
        const float positions[3] = {0, 0.4f, 1};
        shade->SetInterpolationColors(colors, positions);
        AGraphics->FillPath(*shade, *path);
        // Undoes only the shadow offset; the shift by Position has to stay for the discs.
        AGraphics->SetTransform(inner);
      }
      if (AAntiAlias) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      // The gradient spans the whole area, not the disc, so the disc shows just the middle of the
      // blend from black to its colour: 40 high in an area of 200, it shows roughly the part from
      // 40 to 60 percent.
      Ref<TCXLinearGradientBrush> fill = New<TCXLinearGradientBrush>(
          TCXRectF{0, 0, AWidth + 1, AHeight + 1}, TAlphaColor(0xFF000000), bottom, LinearGradientModeVertical);
      AGraphics->FillEllipse(*fill, cx - d / 2, cy - d / 2, d, d);
    }
    const TAlphaColor top = FTop->Color();
    if (KVGetAlpha(top) != 0) {
      const float d = FTop->Size()->Get(ASize + 1);
      // Here the gradient has exactly the bounds of the disc, so the full blend is visible on it.
      const TCXRectF r{cx - d / 2, cy - d / 2, d, d};
      Ref<TCXLinearGradientBrush> fill = New<TCXLinearGradientBrush>(r, TAlphaColor(0xFFFFFFFF), top,
                                                                     LinearGradientModeForwardDiagonal);
      // These three stops replace the two colours passed to the constructor: a mix with white, the
      // plain colour in the middle, a mix with black. That makes the cap look raised and lit from
      // the upper left.
      const TAlphaColor colors[3] = {KVInterpolateColorF(0xFFFFFFFF, top, 0.4), top,
                                     KVInterpolateColorF(top, 0xFF000000, 0.7)};
      const float positions[3] = {0, 0.5f, 1};
      fill->SetInterpolationColors(colors, positions);
      AGraphics->FillEllipse(*fill, r.X, r.Y, r.Width, r.Height);
    }
  } catch (...) {
    AGraphics->SetTransform(saved);
    throw;
  }
  AGraphics->SetTransform(saved);
}

KV_CLASS_IMPL(TKRGlass)
KV_PUBLISHED(TKRGlass) {
  Published.Unit("KRAnalogInstrument")
      .Property("Visible", &TKRGlass::Visible, &TKRGlass::SetVisible).Default(true)
      .Property("Color", &TKRGlass::Color, &TKRGlass::SetColor).Alias<TAlphaColorAlias>().Default(TAlphaColor(0))
      .Property("LightColor", &TKRGlass::LightColor, &TKRGlass::SetLightColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xAAFFFFFF));
}
TKRGlass::TKRGlass(TKVCustomControl* AControl, const TProc<>& AOnChange)
    : TKVControlProperty(AControl), FGlassChange(AOnChange) {}
// The base class takes no callback, so the one given to the constructor is called here, after the
// inherited notification. It may be empty.
void TKRGlass::NotifyProp() {
  inherited::NotifyProp();
  if (FGlassChange) FGlassChange();
}

// ---------------------------------------------------------------------------
// The hand

KV_CLASS_IMPL(TKRHandAnimation)
KV_PUBLISHED(TKRHandAnimation) {
  Published.Unit("KRAnalogInstrument")
      .Property("Acceleration", &TKRHandAnimation::Acceleration, &TKRHandAnimation::SetAcceleration)
      .Default(0.015f).Attr<DefaultSingleAttribute>(0.015f).Attr<DesignRangeAttribute>(0.0, 1.0)
      .Property("Resistance", &TKRHandAnimation::Resistance, &TKRHandAnimation::SetResistance)
      .Default(0.16f).Attr<DefaultSingleAttribute>(0.16f).Attr<DesignRangeAttribute>(0.0, 1.0);
}
TKRHandAnimation::TKRHandAnimation(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                   const TProc<>& AOnChange)
    : TEnabledPersistent(AOwnerProperty, ALock, AOnChange) {}

KV_CLASS_IMPL(TKRAngularHand)
KV_PUBLISHED(TKRAngularHand) {
  Published.Unit("KRAnalogInstrument")
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Visible", &TKRAngularHand::Visible, &TKRAngularHand::SetVisible).Default(true)
      .Property("Length", &TKRAngularHand::Length, &TKRAngularHand::SetLength)
      .Property("TailLength", &TKRAngularHand::TailLength, &TKRAngularHand::SetTailLength)
      .Property("TipWidth", &TKRAngularHand::TipWidth, &TKRAngularHand::SetTipWidth)
      .Property("TailIndentSize", &TKRAngularHand::TailIndentSize, &TKRAngularHand::SetTailIndentSize)
      .Property("TailWidth", &TKRAngularHand::TailWidth, &TKRAngularHand::SetTailWidth)
      .Property("Color", &TKRAngularHand::Color, &TKRAngularHand::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFF0000))
      .Property("Shadow", &TKRAngularHand::Shadow, &TKRAngularHand::SetShadow)
      .Property("Animation", &TKRAngularHand::Animation, &TKRAngularHand::SetAnimation);
}

// Sizes and shadow call DoInvalidateResources because Draw caches shapes made from them. Animation
// settings do not affect the shape and use the ordinary change callback. A new property that
// alters the outline needs the first kind, or the old shape stays on screen.
TKRAngularHand::TKRAngularHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange),
      FLength{this, AControl, [this] { DoInvalidateResources(); }},
      FTailLength{this, AControl, [this] { DoInvalidateResources(); }},
      FTipWidth{this, AControl, [this] { DoInvalidateResources(); }},
      FTailIndentSize{this, AControl, [this] { DoInvalidateResources(); }},
      FTailWidth{this, AControl, [this] { DoInvalidateResources(); }},
      FShadow{this, AControl, [this] { DoInvalidateResources(); }},
      FAnimation{this, FLock, ChildChange()}, FAngleCriticalSection(Ref<ICriticalSection>(TCriticalSection::Create())) {
  FLength->SetValueDefault(0.78f);
  FTailLength->SetValueDefault(0.4f);
  FTipWidth->SetValueDefault(0.02f);
  FTailIndentSize->SetValueDefault(0.07f);
  FTailWidth->SetValueDefault(0.1f);
}

TKRAngularHand::~TKRAngularHand() = default;

// A repaint is enough: the fill brush is made anew in each Draw, and the cached geometry holds no
// colour.
void TKRAngularHand::SetColor(TAlphaColor AValue) {
  FLock->GetAccess()->Setter(FColor, AValue, [this] { InvalidateOwner(); });
}

// The flag is cleared before the repaint is requested, so that the repaint finds the cache stale.
void TKRAngularHand::DoInvalidateResources() {
  FIsValid = false;
  InvalidateOwner();
}

void TKRAngularHand::InvalidateOwner() {
  if (FControl) FControl->Invalidate();
}

// Jumps without animation. Target, current angle and speed change together under the lock, so the
// next PerformAnimation finds no distance and no speed and reports rest.
void TKRAngularHand::SetAngle(float AValue) {
  TCriticalSectionLock hold(FAngleCriticalSection);
  FTargetAngle = FCurrentAngle = AValue;
  FSpeed = 0;
}
// Leaves the speed alone, so a hand already moving bends towards the new target instead of
// starting again from rest.
void TKRAngularHand::SetTargetAngle(float AValue) {
  TCriticalSectionLock hold(FAngleCriticalSection);
  FTargetAngle = AValue;
}
float TKRAngularHand::GetTargetAngle() {
  TCriticalSectionLock hold(FAngleCriticalSection);
  return FTargetAngle;
}
float TKRAngularHand::GetCurrentAngle() {
  TCriticalSectionLock hold(FAngleCriticalSection);
  return FCurrentAngle;
}
float TKRAngularHand::GetSpeed() {
  TCriticalSectionLock hold(FAngleCriticalSection);
  return FSpeed;
}

// Advances the hand by one step, like a damped spring: part of the old speed is kept and a pull in
// proportion to the distance is added. With acceleration 0.015 and resistance 0.16, a hand at rest
// 100 degrees away moves 1.5, then 0.84 * 1.5 + 98.5 * 0.015 = 2.7375. Returns true while there is
// more to do. An exception also counts as finished.
bool TKRAngularHand::PerformAnimation() {
  try {
    // The properties are read before the critical section is entered, so no getter runs while the
    // angles are locked.
    const bool full = GetIsFullCircle();
    const float acceleration = FAnimation->Acceleration(), resistance = FAnimation->Resistance();
    TCriticalSectionLock hold(FAngleCriticalSection);
    if (full) {
      FTargetAngle = float(KVNormalizeAngle(FTargetAngle));
      FCurrentAngle = float(KVNormalizeAngle(FCurrentAngle));
    }
    float d = FTargetAngle - FCurrentAngle;
    // On a full circle the hand takes the shorter way across zero: from 10 to 350 the distance 340
    // becomes -20. A partial scale must not do this, as the hand would cross the gap between its
    // ends.
    if (full && std::fabs(d) > 180) d = d > 0 ? d - 360 : d + 360;
    FSpeed = (1 - resistance) * FSpeed + d * acceleration;
    // Both conditions are needed. A hand that swings past its target is slow for a moment at the
    // turning point though still far away, and one passing over the target is close but fast.
    if (std::fabs(FSpeed) < 0.00001f && std::fabs(d) < 0.1f) {
      FSpeed = 0;
      // Lands exactly on the target, so no remainder below 0.1 is left.
      FCurrentAngle = FTargetAngle;
      return false;
    }
    // May step past 360 or below 0 on a full circle; the next call normalises it, and Draw folds
    // it for painting.
    FCurrentAngle += FSpeed;
    return true;
  } catch (...) {
    return false;
  }
}

// Builds the outlines with the pivot at the origin and the hand lying along positive X. With L =
// 78, T = 40, W = 2, V = 10 and I = 7, the tip corners are (78, ±1), the tail corners (-40, ±6)
// and the inner tail points (-33, ±1).
TKRAngularHand::TGeometry TKRAngularHand::ComputeGeometry(float R) const {
  TGeometry g;
  const float T = FTailLength->Get(R), W = FTipWidth->Get(R), V = FTailWidth->Get(R), L = FLength->Get(R);
  const float I = FTailIndentSize->Get(R);
  g.TailIndent = I;
  g.TailLength = T;
  // Half widths at the tail and at the tip. The tail width is added to the tip width, so the tail
  // is never narrower than the tip while both are positive.
  const float e = (W + V) / 2, t = W / 2;
  g.Full[0] = {-T, -e}, g.Full[1] = {L, -t}, g.Full[2] = {L, t}, g.Full[3] = {-T, e};
  // Left and Right are the long side facets, Tail the sloping end between them. Draw lays them
  // over Full as highlights.
  g.Left[0] = {I - T, -t}, g.Left[1] = {-T, -e}, g.Left[2] = {L, -t};
  g.Right[0] = {I - T, t}, g.Right[1] = {-T, e}, g.Right[2] = {L, t};
  g.Tail[0] = {-T, -e}, g.Tail[1] = {-T, e}, g.Tail[2] = {I - T, t}, g.Tail[3] = {I - T, -t};
  return g;
}

namespace {
// Folds by one turn only, which suffices here: Draw passes angles from 0 to 360 with offsets
// between -45 and 135.
float NormHandAngle(float X) { return X > 360 ? X - 360 : (X < 0 ? X + 360 : X); }
// Brightness for a direction: 1 at 180 degrees, falling evenly to 0 at 0 and 360; 90 gives 0.5.
float Light(float A) { return 1 - std::fabs(180 - NormHandAngle(A)) / 180; }
// White whose opacity follows the share: 0 gives 20, 0.5 gives 105, 1 gives 190. The base of 20
// keeps a faint highlight on every facet.
TAlphaColor White(double AShare) { return TAlphaColor(std::min<int>(AlphaOf(AShare * 170) + 20, 255)) << 24 | 0xFFFFFF; }
} // namespace

// Paints the shadow, the hand in its colour, then translucent white facets that change with the
// angle. Transform calls act in reverse order on the points: the hand is rotated about its pivot
// first and moved to the centre afterwards.
void TKRAngularHand::Draw(const CXGraphics& AGraphics, float ACenterOffsetX, float ACenterOffsetY, float ARadiusX,
                          float, float AWidth, float AHeight, float, float, float AXCoeff, float AYCoeff) {
  if (!Visible()) return;
  const TCXMatrix saved = AGraphics->GetTransform();
  try {
    AGraphics->TranslateTransform(ACenterOffsetX, ACenterOffsetY);
    const bool shadow = FShadow->Visible();
    // The flag is set before the rebuild, so an invalidation that arrives meanwhile clears it
    // again and the next Draw rebuilds. The radius is not part of the check: a new ARadiusX takes
    // effect only after DoInvalidateResources.
    if (!FIsValid.exchange(true)) {
      FGeometry = ComputeGeometry(ARadiusX);
      // Dropped even when no new shadow follows; the test before painting relies on a null brush
      // for a hidden shadow.
      FShadowPath = nullptr;
      FShadowBrush = nullptr;
      if (shadow) {
        FShadowPath = New<TCXGraphicsPath>();
        FShadowPath->AddPolygon(FGeometry.Full);
        FShadowBrush = New<TCXPathGradientBrush>(*FShadowPath);
        FShadowBrush->SetWrapMode(WrapModeClamp);
        // Puts the darkest point halfway along the tail. From position 0.7 inwards the opacity is
        // constant, so only the rim is soft.
        FShadowBrush->SetCenterPoint({-FGeometry.TailLength / 2, 0});
        const TAlphaColor colors[3] = {0x00000000, 0x8C000000, 0x8C000000};
        const float positions[3] = {0, 0.7f, 1};
        FShadowBrush->SetInterpolationColors(colors, positions);
      }
    }
    // Read once, under the lock, so that shadow, body and facets all use the same angle even if
    // the animation moves on meanwhile.
    float a = GetCurrentAngle();
    if (a > 360) a -= 360;
    else if (a < 0) a += 360;
    const float hw = (AWidth - 1) / 2, hh = (AHeight - 1) / 2;
    if (shadow && FShadowBrush) {
      // The offset is applied outside the rotation, so the shadow falls to the lower right
      // whatever way the hand points.
      const float s = std::min(AWidth, AHeight) * 0.014f;
      AGraphics->TranslateTransform(s, s);
      AGraphics->TranslateTransform(hw, hh);
      AGraphics->RotateTransform(a);
      AGraphics->FillPath(*FShadowBrush, *FShadowPath);
      // Goes back to the caller's transform and repeats the centre offset, since the body must
      // have neither the shadow shift nor a second rotation.
      AGraphics->SetTransform(saved);
      AGraphics->TranslateTransform(ACenterOffsetX, ACenterOffsetY);
    }
    AGraphics->ScaleTransform(AXCoeff, AYCoeff);
    AGraphics->TranslateTransform(hw, hh);
    AGraphics->RotateTransform(a);
    AGraphics->FillPolygon(*New<TCXSolidBrush>(GetColor()), FGeometry.Full);
    // The two long facets get opposite amounts of the second light. At angle 0 both lights are
    // 0.25: the left share is 0.5625 + 0.0625 = 0.625, opacity 126, and the right one 0.25,
    // opacity 63.
    const float a1 = Light(a - 45), a2 = Light(a + 45);
    AGraphics->FillPolygon(*New<TCXSolidBrush>(White((1 - a2) * 0.75 + a1 / 4)), FGeometry.Left);
    AGraphics->FillPolygon(*New<TCXSolidBrush>(White(a2 * 0.75 + a1 / 4)), FGeometry.Right);
    // Without an indent the tail facet has collapsed to a line and there is nothing to fill.
    if (FGeometry.TailIndent != 0) {
      const float a3 = Light(a + 135);
      AGraphics->FillPolygon(*New<TCXSolidBrush>(White(a3 * 0.75 + a1 / 4)), FGeometry.Tail);
    }
  } catch (...) {
    AGraphics->SetTransform(saved);
    throw;
  }
  // Exactly the transform it found.
  AGraphics->SetTransform(saved);
}

// Distance from the pivot to the farthest corner, before any scaling. A circle of this radius
// holds the outline at every angle; the shadow offset is not included. With tip corners (78, ±1)
// and tail corners (-40, ±6) it is about 78.006.
float TKRAngularHand::Reach(float R) const {
  float reach = 0;
  for (const TPointF& p : ComputeGeometry(R).Full) reach = std::max(reach, std::hypot(p.X, p.Y));
  return reach;
}

// Computes the geometry afresh instead of using the cache, so it works before the first Draw and
// does not touch what Draw is using. The test is made at the current angle, where the hand is seen
// during animation, not at the target.
bool TKRAngularHand::HitTest(int32_t X, int32_t Y, float ACenterOffsetX, float ACenterOffsetY, float ARadiusX,
                             float, float AWidth, float AHeight, float AXCoeff, float AYCoeff) {
  const TGeometry g = ComputeGeometry(ARadiusX);
  CXGraphicsPath path = New<TCXGraphicsPath>();
  path->AddPolygon(g.Full);
  TCXMatrix m;
  m.Scale(AXCoeff, AYCoeff);
  m.Translate((AWidth - 1) / 2 + ACenterOffsetX, (AHeight - 1) / 2 + ACenterOffsetY);
  m.Rotate(GetCurrentAngle());
  path->Transform(m);
  return path->IsVisible(float(X), float(Y));
}

KV_CLASS_IMPL(TKRGaugeHandMinMax)
KV_PUBLISHED(TKRGaugeHandMinMax) {
  Published.Unit("KRAnalogInstrument")
      KR_PUBLISH_RANGED(TKRGaugeHandMinMax, Min)
      KR_PUBLISH_RANGED(TKRGaugeHandMinMax, Max)
      .Property("Enabled", &TKRGaugeHandMinMax::Enabled, &TKRGaugeHandMinMax::SetEnabled).Default(false);
}
TKRGaugeHandMinMax::TKRGaugeHandMinMax(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const std::function<bool()>& AStored, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FStored(AStored) {}

KV_CLASS_IMPL(TKRGaugeMinMaxAutoReset)
KV_PUBLISHED(TKRGaugeMinMaxAutoReset) {
  Published.Unit("KRAnalogInstrument")
      .Property("Enabled", &TKRGaugeMinMaxAutoReset::Enabled, &TKRGaugeMinMaxAutoReset::SetEnabled).Default(true)
      .Property("Interval", &TKRGaugeMinMaxAutoReset::Interval, &TKRGaugeMinMaxAutoReset::SetInterval).Default(1500);
}
// The 1500 has to agree with the published default of Interval, because the timer is the only
// place that keeps the interval.
TKRGaugeMinMaxAutoReset::TKRGaugeMinMaxAutoReset(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                                 const TProc<>& AReset)
    : TLockPersistent(AOwnerProperty, ALock),
      FTimer(Ref<IRelaxedTimer>(TRelaxedTimer::Create(uint32_t(1500), AReset, true))) {}
// The timer is reference-counted and may outlive this object through another holder, so it is
// stopped and loses its handler here; otherwise it could still call the reset callback.
TKRGaugeMinMaxAutoReset::~TKRGaugeMinMaxAutoReset() {
  if (FTimer) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer(nullptr);
  }
}
// Changes the lasting setting and makes the timer follow it, whereas Enable and Disable switch
// only the timer.
void TKRGaugeMinMaxAutoReset::SetEnabled(bool AValue) {
  FLock->GetAccess()->Setter(FEnabled, AValue);
  FTimer->SetEnabled(Enabled());
}
int32_t TKRGaugeMinMaxAutoReset::Interval() const { return int32_t(FTimer->GetInterval()); }
// Negative input becomes 0 before the unsigned conversion, which would turn -1 into 4294967295.
void TKRGaugeMinMaxAutoReset::SetInterval(int32_t AValue) { FTimer->SetInterval(uint32_t(std::max(AValue, 0))); }
// Runs the timer without consulting or changing FEnabled; a caller that wants to respect the
// setting has to check Enabled itself.
void TKRGaugeMinMaxAutoReset::Enable() { FTimer->SetEnabled(true); }
void TKRGaugeMinMaxAutoReset::Disable() { FTimer->SetEnabled(false); }
void TKRGaugeMinMaxAutoReset::Reset() { FTimer->Reset(); }
// Tells whether the timer is running, which can differ from the Enabled setting after Enable or
// Disable.
bool TKRGaugeMinMaxAutoReset::Active() const { return FTimer->GetEnabled(); }

} // namespace Korvane

namespace Korvane {
namespace {
// Stored range items name their class: found by name when a diagram loads.
const struct TRegisterRangeItem {
  // Runs during static initialisation, so no start-up call is needed.
  TRegisterRangeItem() { RegisterClasses({TKRAnalogGaugeRange::ClassInfo()}); }
} GRegisterRangeItem;
} // namespace
} // namespace Korvane
