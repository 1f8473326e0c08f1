/*
 * Shows a time as a row of segment digits with dotted separators and an optional AM/PM mark. On a
 * paint DrawClock takes the read lock, lets Init turn the section settings into pixel widths and
 * dot shapes kept in fields, draws the hosted elements, then lays the cells of KRSegmentClockCells
 * from the right edge leftwards. Init has to come first, since the drawing reads those fields. The
 * forms differ in where GetCurrentValue gets its time (a source with a pin and a timer, or the
 * host through SetTime) and in who calls DrawClock: a control, a host or a pixel buffer's Render.
 */
#include "KRSegmentClock.h"

#include <algorithm>
#include <cmath>

#include "KRSegmentText.h"
#include "KVDrawLayers.h"
#include "KVGDIPlus3D.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Serialization.h"
#include "System.PackageInfo.h"
#include "WYBasicDispatcher.h"

namespace Korvane {

namespace {

// The glow brush of a lit shape: transparent at the edge, half the colour inside.
Ref<TCXPathGradientBrush> GlowBrush(const TCXGraphicsPath& APath, TAlphaColor AColor) {
  static const TAlphaColor clear[] = {0x00000000};
  // Positions run from the edge (0) to the centre (1), and factor 1 is the full centre colour. A
  // glow of radius 13 has 0.32 of it at 10.4 from the centre and all of it from 6.5 inwards, so
  // the rim fades while the middle stays even.
  static const float factors[] = {0, 0.32f, 1, 1, 1}, positions[] = {0, 0.2f, 0.5f, 0.7f, 1};
  Ref<TCXPathGradientBrush> glow = New<TCXPathGradientBrush>(APath);
  glow->SetSurroundColors(clear);
  glow->SetBlend(factors, positions);
  glow->SetCenterColor(KRHalfAlpha(AColor));
  return glow;
}
} // namespace

// Returns the cells from left to right. Column counts from the right inside a section: units 0,
// tens 1. With hours, minutes and seconds on, 21:05:09 in 12-hour mode without a leading zero
// gives blank, 9, 0, 5, 0, 9. DrawClock takes the cells from the back, so the number of cells per
// section must stay what it expects there.
std::vector<TKRSegmentClockCell> KRSegmentClockCells(TDateTime ATime, bool AHours, bool AMode24, bool ALeadingZero,
                                                     bool AMinutes, bool ASeconds, bool AMilliseconds,
                                                     uint32_t AMillisecondDigits, bool* APm) {
  uint16_t h, m, s, ms;
  DecodeTime(ATime, h, m, s, ms);
  // Worked out from the 24-hour value, so it is right even when the hours are hidden or shown in
  // 24-hour mode.
  if (APm) *APm = h >= 12;
  // In 12-hour mode 0 and 12 both show as 12, and 13 shows as 1.
  const uint32_t hour = AMode24 ? h : (h % 12 == 0 ? 12 : h % 12);
  std::vector<TKRSegmentClockCell> cells;
  // A suppressed leading zero still yields a cell, so the row keeps its width when the hour goes
  // from 9 to 10.
  auto two = [&](uint32_t AValue, bool ABlankTens) {
    cells.push_back({ABlankTens && AValue < 10 ? u' ' : char16_t(u'0' + AValue / 10), 1});
    cells.push_back({char16_t(u'0' + AValue % 10), 0});
  };
  if (AHours) two(hour, !ALeadingZero);
  if (AMinutes) two(m, false);
  if (ASeconds) two(s, false);
  if (AMilliseconds) {
    const uint32_t n = std::clamp<uint32_t>(AMillisecondDigits, 1, 3);
    // Cut, not rounded: 987 ms shows as 98 with two digits and 9 with one. Rounding could produce
    // a value one digit too long, such as 100 from 996.
    uint32_t v = n == 1 ? ms / 100 : n == 2 ? ms / 10 : ms;
    std::vector<TKRSegmentClockCell> digits;
    // The remainder gives the lowest digit first, so the digits are collected backwards and
    // inserted in reverse: 98 is built as 8 (column 0), 9 (column 1) and enters the row as 9, 8.
    for (uint32_t k = 0; k < n; ++k, v /= 10) digits.push_back({char16_t(u'0' + v % 10), k});
    cells.insert(cells.end(), digits.rbegin(), digits.rend());
  }
  return cells;
}

// ---------------------------------------------------------------------------
// Properties

KV_CLASS_IMPL(TKRPointOffset)
KV_PUBLISHED(TKRPointOffset) {
  Published.Unit("KRSegmentClock")
      .Property("Left", &TKRPointOffset::Left, &TKRPointOffset::SetLeft)
      .Property("Top", &TKRPointOffset::Top, &TKRPointOffset::SetTop);
}
TKRPointOffset::TKRPointOffset(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange,
                               float ALeft, float ATop)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FLeft{this, AControl, ChildChange()},
      FTop{this, AControl, ChildChange()} {
  // The start values are set as defaults, so each owner can choose its own: a new separator point
  // passes 0.1 for Left, the AM text 0.7 for Top.
  FLeft->SetValueDefault(ALeft);
  FTop->SetValueDefault(ATop);
}

namespace {
// Stored points name their item class: found by name when a diagram loads.
const struct TRegisterPointItem {
  TRegisterPointItem() { RegisterClasses({TKRSegmentPoint::ClassInfo()}); }
} GRegisterPointItem;
} // namespace

KV_CLASS_IMPL(TKRSegmentPoint)
KV_PUBLISHED(TKRSegmentPoint) {
  Published.Unit("KRSegmentClock")
      .Property("Offset", &TKRSegmentPoint::Offset, &TKRSegmentPoint::SetOffset)
      .Property("Size", &TKRSegmentPoint::Size, &TKRSegmentPoint::SetSize);
}
// The base gets no collection, and the point joins with SetCollection as the last step. Joining
// earlier would make the point count itself when it looks for the last one, and would announce it
// before its offset and size exist.
TKRSegmentPoint::TKRSegmentPoint(TCollection* ACollection) : TLockCollectionItem(nullptr) {
  auto* points = dynamic_cast<TKRSegmentPoints*>(ACollection);
  IJQBasicControl* control = points ? points->OwnerControl() : nullptr;
  // 0.33 below the last point, back to 0.33 past the bottom.
  float top = 0.33f;
  if (points && points->Count() > 0) {
    // Successive new points land at 0.33, 0.66 and 0.99; the next would be at 1.32, past the
    // bottom, and so starts again at 0.33.
    const float last = points->GetNoLockItem(points->Count() - 1)->Offset()->Top()->Value() + 0.33f;
    if (last <= 1) top = last;
  }
  FOffset = TKRPointOffset::Create(this, control, TProc<>([this] { Changed(); }), 0.1f, top);
  FSize = TJQElementSize::Create(this, control, TProc<>([this] { Changed(); }));
  FSize->SetValueDefault(1.3f);
  SetCollection(ACollection);
}
TKRSegmentPoint::~TKRSegmentPoint() {
  FreeObject(FOffset);
  FreeObject(FSize);
}
// Does nothing while the point is in no collection, which covers the defaults set in the
// constructor before SetCollection.
void TKRSegmentPoint::Changed() {
  if (auto* points = dynamic_cast<TKRSegmentPoints*>(Collection())) points->OwnerChanged();
}

KV_CLASS_IMPL(TKRSegmentPoints)
TKRSegmentPoints::TKRSegmentPoints(IJQBasicControl* AOwner)
    : TTypedCollection<TKRSegmentPoint>(AOwner ? dynamic_cast<TPersistent*>(AOwner->GetInstance()) : nullptr,
                                        AOwner ? AOwner->GetLock() : nullptr),
      FOwner(AOwner) {}
// A point changes the dot geometry, so the owner's range is invalidated rather than just its
// picture. A list without an owner stays silent.
void TKRSegmentPoints::OwnerChanged() {
  if (FOwner) FOwner->InvalidateRange();
}
void TKRSegmentPoints::Update(TCollectionItem* Item) {
  TTypedCollection<TKRSegmentPoint>::Update(Item);
  OwnerChanged();
}
// Together with Update this reports changes to the list itself as well as to its items.
void TKRSegmentPoints::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TTypedCollection<TKRSegmentPoint>::Notify(Item, Action);
  OwnerChanged();
}

KV_CLASS_IMPL(TKRSegmentClockSeparator)
KV_PUBLISHED(TKRSegmentClockSeparator) {
  Published.Unit("KRSegmentClock")
      .Property("Points", &TKRSegmentClockSeparator::Points, &TKRSegmentClockSeparator::SetPoints)
      .Stored(&TKRSegmentClockSeparator::IsPointsStored);
}
TKRSegmentClockSeparator::TKRSegmentClockSeparator(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                   const TProc<>& AOnChange)
    : TKRSegmentSeparator(AOwnerProperty, AControl, AOnChange), FPoints(TKRSegmentPoints::Create(AControl)) {}
TKRSegmentClockSeparator::~TKRSegmentClockSeparator() { FreeObject(FPoints); }

KV_CLASS_IMPL(TKRSegmentFont)
KV_PUBLISHED(TKRSegmentFont) {
  Published.Unit("KRSegmentClock").Property("Size", &TKRSegmentFont::Size, &TKRSegmentFont::SetSize);
}
// AControl must not be null here, since its lock is fetched at once; the point list above does
// accept a null owner. The 0.09 is a general start size, which the AM/PM section replaces with its
// own.
TKRSegmentFont::TKRSegmentFont(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TKVGPBasicFont(AOwnerProperty, AControl->GetLock(), AOnChange), FSize{this, AControl, AOnChange} {
  FSize->SetValueDefault(0.09f);
  SetStyleDefault(TFontStyles{fsBold});
}

KV_CLASS_IMPL(TKRDigitalClockSection)
KV_PUBLISHED(TKRDigitalClockSection) {
  Published.Unit("KRSegmentClock")
      .Property("Separator", &TKRDigitalClockSection::Separator, &TKRDigitalClockSection::SetSeparator);
}
TKRDigitalClockSection::TKRDigitalClockSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                               const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FSeparator{this, AControl, ChildChange()} {}

KV_CLASS_IMPL(TKRMillisecondsClockSection)
KV_PUBLISHED(TKRMillisecondsClockSection) {
  Published.Unit("KRSegmentClock")
      .Property("NumberDigits", &TKRMillisecondsClockSection::NumberDigits,
                &TKRMillisecondsClockSection::SetNumberDigits)
      .Default(uint32_t(3))
      .Attr<DesignRangeAttribute>(1, 3)
      .Property("Visible", &TKRMillisecondsClockSection::Visible, &TKRMillisecondsClockSection::SetVisible)
      .Default(false);
}
TKRMillisecondsClockSection::TKRMillisecondsClockSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                         const TProc<>& AOnChange)
    : TKRDigitalClockSection(AOwnerProperty, AControl, AOnChange) {
  // Has to agree with the default published for Visible, because a value equal to the published
  // default need not be stored and must come back the same from the constructor.
  SetVisibleDefault(false);
}

KV_CLASS_IMPL(TKRDigitalHourSection)
KV_PUBLISHED(TKRDigitalHourSection) {
  Published.Unit("KRSegmentClock")
      .Property("Mode24Hours", &TKRDigitalHourSection::Mode24Hours, &TKRDigitalHourSection::SetMode24Hours)
      .Default(true)
      .Property("LeadingZero", &TKRDigitalHourSection::LeadingZero, &TKRDigitalHourSection::SetLeadingZero)
      .Default(true);
}

KV_CLASS_IMPL(TKRDigitalAmPmSection)
KV_PUBLISHED(TKRDigitalAmPmSection) {
  Published.Unit("KRSegmentClock")
      .Property("Visible", &TKRDigitalAmPmSection::Visible, &TKRDigitalAmPmSection::SetVisible).Default(false)
      .Property("Font", &TKRDigitalAmPmSection::Font, &TKRDigitalAmPmSection::SetFont)
      .Property("AmPosition", &TKRDigitalAmPmSection::AmPosition, &TKRDigitalAmPmSection::SetAmPosition)
      .Property("PmPosition", &TKRDigitalAmPmSection::PmPosition, &TKRDigitalAmPmSection::SetPmPosition);
}
// The offsets put PM (0.2 of the height) above AM (0.7). The section is 0.6 of a digit wide, and
// the font size 0.3 is taken from the smaller of that width and the height.
TKRDigitalAmPmSection::TKRDigitalAmPmSection(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                             const TProc<>& AOnChange)
    : TKRSegmentSeparator(AOwnerProperty, AControl, AOnChange), FFont{this, AControl, ChildChange()},
      FAmPosition{this, AControl, ChildChange(), 0.1f, 0.7f}, FPmPosition{this, AControl, ChildChange(), 0.1f, 0.2f} {
  SetVisibleDefault(false);
  Width()->SetValueDefault(0.6f);
  FFont->Size()->SetValueDefault(0.3f);
}

KV_CLASS_IMPL(TKRDigitalClockSections)
KV_PUBLISHED(TKRDigitalClockSections) {
  Published.Unit("KRSegmentClock")
      .Property("Hours", &TKRDigitalClockSections::Hours, &TKRDigitalClockSections::SetHours)
      .Property("Minutes", &TKRDigitalClockSections::Minutes, &TKRDigitalClockSections::SetMinutes)
      .Property("Seconds", &TKRDigitalClockSections::Seconds, &TKRDigitalClockSections::SetSeconds)
      .Property("Milliseconds", &TKRDigitalClockSections::Milliseconds, &TKRDigitalClockSections::SetMilliseconds)
      .Property("AmPm", &TKRDigitalClockSections::AmPm, &TKRDigitalClockSections::SetAmPm);
}
TKRDigitalClockSections::TKRDigitalClockSections(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                 const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FHours{this, AControl, ChildChange()},
      FMinutes{this, AControl, ChildChange()}, FSeconds{this, AControl, ChildChange()},
      FMilliseconds{this, AControl, ChildChange()}, FAmPm{this, AControl, ChildChange()} {}

// ---------------------------------------------------------------------------
// The clock

KV_CLASS_IMPL(TKRBasicSegmentClock)
KV_PUBLISHED(TKRBasicSegmentClock) {
  Published.Unit("KRSegmentClock")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Sections", &TKRBasicSegmentClock::Sections, &TKRBasicSegmentClock::SetSections)
      .Property("Elements", &TKRBasicSegmentClock::Elements, &TKRBasicSegmentClock::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false)
      .Property("Width", &TKRBasicSegmentClock::Width, &TKRBasicSegmentClock::SetWidth).Default(162)
      .Property("Height", &TKRBasicSegmentClock::Height, &TKRBasicSegmentClock::SetHeight).Default(40);
}

TKRBasicSegmentClock::TKRBasicSegmentClock(TComponent* AOwner)
    : TKRCustomizableSegmentIndicator(AOwner), FSections{this, this} {
  // Hidden by default, yet its Size still matters: Init takes the diameter of the separator dots
  // from it.
  DecimalPoint()->SetVisibleDefault(false);
  // The list gets two callbacks: one repaints the clock, the other sends the current time to the
  // elements again.
  FElements = TKVClockComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                [this] { UpdateEmbeddedValues(); });
  // The same size as the published defaults of Width and Height.
  SetBounds(Left(), Top(), 162, 40);
}

TKRBasicSegmentClock::~TKRBasicSegmentClock() { FreeObject(FElements); }

void TKRBasicSegmentClock::BeforeDestruction() {
  // Done before the inherited teardown, while the clock and its list are both whole. The list
  // itself is freed later, in the destructor.
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

void TKRBasicSegmentClock::SendChildValues(TDateTime ATime) {
  if (!FElements) return;
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVClockComponentElement> element;
    // Elements without the clock interface are passed over; they have no time to show.
    if (Supports<IKVClockComponentElement>(FElements->TWYComponentItems::GetItem(i), element)) element->SetTime(ATime);
  }
}

void TKRBasicSegmentClock::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  // Skipped during destruction, when the elements may already be on their way out.
  if (FElements && !ComponentState().Contains(csDestroying)) SendChildValues(GetCurrentValue());
}

void TKRBasicSegmentClock::InvalidateRange() {
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying) || !FElements) return;
  // Element sizes depend on the host's, so they are dropped together with the clock's own
  // geometry; SetBounds does the same for a new size.
  KRInvalidateElementSizes(FElements);
}

void TKRBasicSegmentClock::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FElements) KRInvalidateElementSizes(FElements);
}

void TKRBasicSegmentClock::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicSegmentClock::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Computes the layout for one paint from the size after rotation and leaves it in fields. The
// width is shared out in units of one digit: a digit counts 1, a separator or the AM/PM section
// its own Width. The order milliseconds, seconds, minutes gives the indexes 0, 1, 2 of FDots and
// FSeparatorWidth, which DrawClock uses too.
void TKRBasicSegmentClock::Init(float AWidth, float AHeight, bool AFlag) {
  TKRDigitalClockSections* sections = FSections;
  TKRMillisecondsClockSection* milli = sections->Milliseconds();
  TKRDigitalClockSection* separated[3] = {milli, sections->Seconds(), sections->Minutes()};
  uint32_t n = (sections->Hours()->Visible() ? 2 : 0) + (sections->Minutes()->Visible() ? 2 : 0) +
               (sections->Seconds()->Visible() ? 2 : 0) + (milli->Visible() ? milli->NumberDigits() : 0);
  float shares = 0;
  // A separator takes space only when its section and the separator itself are both visible, the
  // same test DrawClock makes before drawing it. If the two differed, the row would no longer fill
  // the width.
  for (TKRDigitalClockSection* s : separated)
    if (s->Visible() && s->Separator()->Visible()) shares += s->Separator()->Width()->Value();
  TKRDigitalAmPmSection* ampm = sections->AmPm();
  if (ampm->Visible()) shares += ampm->Width()->Value();
  const bool designing = ComponentState().Contains(csDesigning);
  // With milliseconds on, the timer runs faster the more digits there are: 50, 10 or 1. When drawn
  // in place or at design time the interval is left as it is in that case. Without milliseconds it
  // goes back to 50, or 500 in the designer.
  if (milli->Visible() && !AFlag && !designing) {
    const uint32_t d = milli->NumberDigits();
    SetInterval(d == 1 ? 50 : d == 2 ? 10 : 1);
  } else if (!milli->Visible()) {
    SetInterval(designing ? 500 : 50);
  }
  // Hours and minutes with one separator of width 0.5 on 162 pixels give 162 / 4.5 = 36 per digit.
  // Counting at least one digit avoids a division by zero when no section is shown, and the lower
  // limit keeps the width above zero.
  const float dw = std::max(AWidth / (float(std::max(n, 1u)) + shares), 0.0001f);
  FNumberDigits = n;
  FDigitWidth = dw;
  const float h = AHeight - 1, r = std::min(dw, h);
  // One diameter for the dots of the three separators, measured against the smaller of digit width
  // and height so that they fit a narrow clock as well as a flat one.
  const float D = DecimalPoint()->Size()->Get(r);
  for (int k = 0; k < 3; ++k) {
    FDots[k].clear();
    TKRSegmentClockSeparator* separator = separated[k]->Separator();
    FSeparatorWidth[k] = separator->Width()->Get(dw);
    TKRSegmentPoints* points = separator->Points();
    for (int32_t i = 0; i < points->Count(); ++i) {
      TKRSegmentPoint* p = points->GetNoLockItem(i);
      // Relative to the separator's left edge, with Left measured against the digit width, not the
      // separator's.
      const TCXRectF rect{p->Offset()->Left()->Get(dw), p->Offset()->Top()->Get(h), D, D};
      // The glow is concentric with the dot and 2.6 times as wide: a dot of 10 at 20 has its
      // centre at 25, and its glow runs from 12 to 38.
      FDots[k].push_back({rect, TCXRectF{rect.X - 0.8f * D, rect.Y - 0.8f * D, 2.6f * D, 2.6f * D}});
    }
  }
  // The AM/PM text offsets are shares of this section's width, and the font follows the smaller of
  // that width and the height.
  FAmPmWidth = ampm->Width()->Get(dw);
  const float m = std::min(FAmPmWidth, h);
  FFontSize = ampm->Font()->Size()->Get(m);
  FAmPoint = {ampm->AmPosition()->Left()->Get(FAmPmWidth), ampm->AmPosition()->Top()->Get(h)};
  FPmPoint = {ampm->PmPosition()->Left()->Get(FAmPmWidth), ampm->PmPosition()->Top()->Get(h)};
  // The base class lays out a single digit, so it gets the width of one digit and not of the
  // clock.
  inherited::Init(dw, AHeight, AFlag);
}

// The dots are in the separator's own coordinates; the caller must have moved the origin to its
// left edge.
void TKRBasicSegmentClock::DrawSeparator(const CXGraphics& G, const std::vector<TDot>& ADots) {
  TKRSegment* segments = Segments();
  const TAlphaColor color = segments->Color(), centre = segments->CenterColor();
  const TAlphaColor surround[] = {color};
  for (const TDot& dot : ADots) {
    if (segments->ShowGlow()) {
      CXGraphicsPath glow = New<TCXGraphicsPath>();
      glow->AddEllipse(dot.Glow.X, dot.Glow.Y, dot.Glow.Width, dot.Glow.Height);
      // Painted before the dot, so the dot covers the middle of its glow.
      G->FillPath(*GlowBrush(*glow, color), *glow);
    }
    CXGraphicsPath path = New<TCXGraphicsPath>();
    path->AddEllipse(dot.Rect.X, dot.Rect.Y, dot.Rect.Width, dot.Rect.Height);
    Ref<TCXPathGradientBrush> lit = New<TCXPathGradientBrush>(*path);
    lit->SetCenterColor(centre);
    lit->SetSurroundColors(surround);
    G->FillPath(*lit, *path);
  }
}

void TKRBasicSegmentClock::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                   float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                   bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  DrawClock(AGraphics, AXCoef, AYCoef, AWidth, AHeight, GetCurrentValue(), AInPlace, AContoursOnly);
}

void TKRBasicSegmentClock::DrawClock(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                     float AHeight, TDateTime ATime, bool AInPlace, bool AContoursOnly) {
  // Held until the return, so the settings and the time are read under the lock for the whole
  // paint. When no section is granted nothing is drawn, and the graphics state has not been
  // touched yet.
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    TCXMatrix matrix;
    float W = AWidth, H = AHeight;
    // From here on W and H count, not AWidth and AHeight. The matrix is prepended, so the turn
    // happens inside the transform the caller has set up.
    KVCalcTransformParams(Rotation(), W, H, matrix);
    AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
    Init(W, H, AInPlace);
    // The drawing size is one less than the pixel extent, hence the added 1. The background is
    // filled first, then the elements are drawn, so the digits lie on top of both.
    AGraphics->FillRectangle(*CXBrush(New<TCXSolidBrush>(Color())), 0, 0, W + 1, H + 1);
    const bool aa = AntiAlias();
    if (aa) AGraphics->SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    for (int32_t i = 0; i < FElements->Count(); ++i) {
      // Set again for each element and once more after the loop, because an element may leave
      // another smoothing mode behind.
      if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      auto* item = FElements->TWYComponentItems::GetItem(i);
      Ref<IKVClockComponentElement> clock;
      Ref<IKVDrawComponentElement> element;
      // As a host the clock gives its full extents.
      if (Supports<IKVClockComponentElement>(item, clock))
        clock->TimeDraw(AGraphics, AContoursOnly, 0, 0, W, H, W, H, W, H, AXCoef, AYCoef);
      else if (Supports<IKVDrawComponentElement>(item, element))
        element->Draw(AGraphics, AContoursOnly, W, H, W, H, AXCoef, AYCoef);
    }
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    TKRDigitalClockSections* sections = FSections;
    TKRMillisecondsClockSection* milli = sections->Milliseconds();
    bool pm = false;
    const std::vector<TKRSegmentClockCell> cells = KRSegmentClockCells(
        ATime, sections->Hours()->Visible(), sections->Hours()->Mode24Hours(), sections->Hours()->LeadingZero(),
        sections->Minutes()->Visible(), sections->Seconds()->Visible(), milli->Visible(), milli->NumberDigits(), &pm);
    const float dw = FDigitWidth;
    const TKRSegmentsType type = SegmentsType();
    const TCXMatrix origin = AGraphics->GetTransform();
    // x is the left edge of the next digit to the left. A narrower item adds the difference to the
    // digit width, draws, then steps back one digit. With W 162, digits of 36 and a separator of
    // 18, the minutes stand at 126 and 90, the separator at 72, the hours at 36 and 0.
    float x = W - dw;
    auto at = [&](float X) {
      // Starts from the saved transform each time, so the moves do not add up.
      AGraphics->SetTransform(origin);
      AGraphics->TranslateTransform(X, 0);
    };
    TKRSegment* segments = Segments();
    TKRDigitalAmPmSection* ampm = sections->AmPm();
    if (ampm->Visible()) {
      x += dw - FAmPmWidth;
      at(x);
      const TAlphaColor color = segments->Color();
      CXBrush inactive(New<TCXSolidBrush>(segments->InactiveColor()->AutoColor() ? KVDimColor(color, 0.22)
                                                                                 : segments->InactiveColor()->Color()));
      CXFont font = New<TCXFont>(ampm->Font()->Name(), std::max(FFontSize, 0.5f), ampm->Font()->GPStyle(), UnitPoint);
      // Both texts are drawn, one lit and one in the inactive colour. The lit one is filled with a
      // gradient over its measured box, so the centre colour lies in the middle of the text as a
      // whole, not of each letter.
      auto text = [&](const String& AText, TPointF APoint, bool ALit) {
        if (!ALit) {
          AGraphics->DrawString(AText, *font, APoint, nullptr, *inactive);
          return;
        }
        const TCXSizeF size = CXMeasureText(*font, AText);
        const TPointF corners[4] = {APoint,
                                    {APoint.X + size.Width, APoint.Y},
                                    {APoint.X + size.Width, APoint.Y + size.Height},
                                    {APoint.X, APoint.Y + size.Height}};
        if (segments->ShowGlow()) {
          // The glow shape is the text box widened by the segment width, and goes under the text.
          CXGraphicsPath outline = ExpandPath(corners, segments->Width()->Get(std::min(FAmPmWidth, H - 1)));
          AGraphics->FillPath(*GlowBrush(*outline, color), *outline);
        }
        Ref<TCXPathGradientBrush> lit = New<TCXPathGradientBrush>(std::span<const TPointF>(corners), WrapModeClamp);
        const TAlphaColor surround[] = {color};
        lit->SetCenterColor(segments->CenterColor());
        lit->SetSurroundColors(surround);
        AGraphics->DrawString(AText, *font, APoint, nullptr, *lit);
      };
      text("AM", FAmPoint, !pm);
      text("PM", FPmPoint, pm);
      x -= dw;
    }
    // Right to left: milliseconds, seconds, minutes, hours; each section's
    // separator after its digits.
    size_t cell = cells.size();
    auto digits = [&](uint32_t ACount) {
      // Takes cells from the back of the row; the test on cell keeps the index from running below
      // zero.
      for (uint32_t k = 0; k < ACount && cell > 0; ++k) {
        const TKRSegmentClockCell& c = cells[--cell];
        // A blank has no lit segments but still goes to DrawDigit and takes up its place. Mask and
        // visibility start afresh for each digit, so what CheckCustomSymbol does to one does not
        // carry over to the next.
        uint32_t mask = c.Symbol == u' ' ? 0 : KRSegmentGlyph(type, c.Symbol);
        uint32_t visibility = 0xFFFFFF;
        CheckCustomSymbol(c.Column, 0, c.Symbol, mask, visibility);
        at(x);
        DrawDigit(AGraphics, mask, visibility);
        x -= dw;
      }
    };
    auto separator = [&](TKRDigitalClockSection* ASection, int AIndex) {
      if (!ASection->Separator()->Visible()) return;
      // Moves right by the part of a digit the separator does not need, which puts it flush
      // against the digit just drawn.
      x += dw - FSeparatorWidth[AIndex];
      at(x);
      DrawSeparator(AGraphics, FDots[AIndex]);
      x -= dw;
    };
    // The order is the reverse of the cells' order and must stay so, as digits takes whatever
    // cells come next.
    if (milli->Visible()) {
      digits(milli->NumberDigits());
      separator(milli, 0);
    }
    if (sections->Seconds()->Visible()) {
      digits(2);
      separator(sections->Seconds(), 1);
    }
    if (sections->Minutes()->Visible()) {
      digits(2);
      separator(sections->Minutes(), 2);
    }
    if (sections->Hours()->Visible()) digits(2);
  } catch (...) {
    // A failure inside the drawing draws nothing more.
  }
  // Outside the try block, so the transform and the drawing modes are put back after a failure
  // too.
  AGraphics->Restore(state);
}

void TKRBasicSegmentClock::DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize,
                                         TJQElementOffsets* APosition, bool AContoursOnly, float AHalfWidth,
                                         float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                         float AYCoef, TDateTime ATime) {
  // A hidden clock is skipped before its place in the host is worked out. The time is a parameter,
  // and the drawing is marked as in place, which Init takes into account for the timer.
  if (!Visible()) return;
  KRDrawElement(AGraphics, ASize, APosition, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) { DrawClock(AGraphics, AXCoef, AYCoef, w, h, ATime, true, AContoursOnly); });
}

// ---------------------------------------------------------------------------
// The pin-driven clock

KV_CLASS_IMPL(TKRSegmentClock)
KV_PUBLISHED(TKRSegmentClock) {
  Published.Unit("KRSegmentClock")
      .Attr<CategoryAttribute>(TGaugeryClocksToolbarCategory::ClassInfo())
      .Property("InputPin", &TKRSegmentClock::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Value", &TKRSegmentClock::Value, &TKRSegmentClock::SetValue)
      .Alias<TTimeAlias>().Stored(&TKRSegmentClock::IsValueStored)
      .Attr<SerializeUTCTimeAttribute>(false)
      .Property("TimeSource", &TKRSegmentClock::TimeSource, &TKRSegmentClock::SetTimeSource)
      .Default(tsAuto);
}
TKRSegmentClock::TKRSegmentClock(TComponent* AOwner)
    : TKRBasicSegmentClock(AOwner), FSource(this, FLock, [this](TDateTime AValue) { SetValue(AValue); },
                                            [this] { DoTimer(); }, [this] { Invalidate(); }) {
  // The start values match those Init sets while milliseconds are hidden.
  FSource.SetInterval(ComponentState().Contains(csDesigning) ? 500 : 50);
}
void TKRSegmentClock::BeforeDestruction() {
  // Stopped before the inherited teardown, so no timer tick or pin value reaches a clock that is
  // being taken apart.
  FSource.Stop();
  inherited::BeforeDestruction();
}
void TKRSegmentClock::SetValue(TDateTime AValue) {
  // Shown at once whenever the clock does not show the system time.
  if (FSource.SetValue(AValue)) {
    Invalidate();
    // The elements get the new time as well; otherwise they would lag until the next tick.
    UpdateEmbeddedValues();
  }
}
void TKRSegmentClock::NotifyProp() {
  // Changes are not announced while the clock's value is being stored.
  if (!KRStoringClockValue()) inherited::NotifyProp();
}
void TKRSegmentClock::SetTimeSource(TKRTimeSource AValue) {
  if (FSource.SetTimeSource(AValue)) Invalidate();
}
void TKRSegmentClock::SetListOwner(TComponent* AOwner) {
  // A clock taken out of its list gives up its pin connection before the owner changes.
  if (!AOwner) FSource.InputPin()->Disconnect();
  inherited::SetListOwner(AOwner);
}
void TKRSegmentClock::DoTimer() {
  const TDateTime now = KRCurrentTime();
  uint16_t h0, m0, s0, ms0, h1, m1, s1, ms1;
  DecodeTime(FLastTime, h0, m0, s0, ms0);
  DecodeTime(now, h1, m1, s1, ms1);
  // Without milliseconds the picture changes once a second, so a tick within the second last drawn
  // is not repainted: 10:15:07.2 to 10:15:07.9 is skipped. The distance test catches an equal
  // seconds field at another time, such as 10:16:07, after a pause or a change of the system time.
  const bool skip = !Sections()->Milliseconds()->Visible() && FHasLast && s0 == s1 &&
                    std::fabs(now - FLastTime) * SecsPerDay <= 5;
  if (!skip) {
    Invalidate();
    // Kept only on a repaint, so the comparison is with the time of the last requested picture,
    // not of the last tick.
    FLastTime = now;
    FHasLast = true;
  }
  // Sent even when the repaint is skipped, so the elements hold the current time at whatever
  // moment they are drawn.
  SendChildValues(GetCurrentValue());
}

KV_CLASS_IMPL(TKRSegmentClockLayer)
KV_PUBLISHED(TKRSegmentClockLayer) { Published.Unit("KRSegmentClock"); }

KV_CLASS_IMPL(TKRBasicSegmentClockElement)
KV_PUBLISHED(TKRBasicSegmentClockElement) {
  Published.Unit("KRSegmentClock")
      KR_PUBLISH_PLACEMENT(TKRBasicSegmentClockElement);
}
TKRBasicSegmentClockElement::TKRBasicSegmentClockElement(TComponent* AOwner)
    : TKRBasicSegmentClock(AOwner), FPlacement(this, 0.3f, 0.1f, 0, 0.5f) {}
void TKRBasicSegmentClockElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                       float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef, GetCurrentValue());
}

KV_CLASS_IMPL(TKRSegmentClockElement)
KV_PUBLISHED(TKRSegmentClockElement) { Published.Unit("KRSegmentClock"); }
void TKRSegmentClockElement::SetTime(TDateTime ATime) {
  // A write section, since a paint reads the value under the read section. The time is just
  // stored, with no repaint asked for here; without a section it is dropped.
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FValue = ATime;
}
void TKRSegmentClockElement::TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float, float, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float, float,
                                      float AXCoef, float AYCoef) {
  // The centre and the second pair of extents the host passes are not needed: the placement and
  // the host's size settle the rectangle, as in a plain Draw.
  TKRBasicSegmentClockElement::Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight,
                                    AXCoef, AYCoef);
}

KV_CLASS_IMPL(TKRExternalSegmentClockElement)
KV_PUBLISHED(TKRExternalSegmentClockElement) {
  Published.Unit("KRSegmentClock")
      KR_PUBLISH_PLACEMENT(TKRExternalSegmentClockElement);
}
TKRExternalSegmentClockElement::TKRExternalSegmentClockElement(TComponent* AOwner, float AWidth, float AHeight,
                                                               float AY)
    : TKRSegmentClock(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
void TKRExternalSegmentClockElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                          float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                          float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef, GetCurrentValue());
}

KV_CLASS_IMPL(TKRExternalSegmentClockMatrixLayer)
KV_PUBLISHED(TKRExternalSegmentClockMatrixLayer) { Published.Unit("KRSegmentClock"); }
// Draws the clock onto a buffer of 32-bit pixels whose rows follow each other without padding,
// ABufferWidth pixels apart. Size and Position are shares of the buffer.
void TKRExternalSegmentClockMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible() || !ABuffer) return;
  const float w = Size()->Width() * float(ABufferWidth), h = Size()->Height() * float(ABufferHeight);
  const int64_t x = KRRoundInt(Position()->X() * float(ABufferWidth));
  const int64_t y = KRRoundInt(Position()->Y() * float(ABufferHeight));
  // One more than the drawing size, matching the extra pixel DrawClock fills. On a 200 by 100
  // buffer, Size 0.6 by 0.2 gives w 120 and h 20, so 121 by 21 pixels.
  const int64_t bw = KRRoundInt(w + 1), bh = KRRoundInt(h + 1);
  if (bw <= 0 || bh <= 0) return;
  // Only the part of the layer inside the matrix is drawn, on a bitmap of
  // its own, then composited over the buffer: a layer typed far larger than
  // the matrix costs what the matrix shows and never asks for a bitmap no
  // surface can be.
  const int64_t W = ABufferWidth, H = ABufferHeight;
  // The overlap of layer and buffer, in 64 bits so that a large position plus size does not
  // overflow. A layer 121 wide at x -20 on 200 pixels covers 0 to 101.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min(x + bw, W), y1 = std::min(y + bh, H);
  if (x1 <= x0 || y1 <= y0) return;
  const int32_t cw = int32_t(x1 - x0), ch = int32_t(y1 - y0);
  CXBitmap bitmap = New<TCXBitmap>(cw, ch);
  {
    // The inner block ends the graphics before the bitmap's pixels are read back.
    CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
    g->Clear(0);
    // Moves the layer's origin to where it lies relative to the cut-out, -20 in that example. The
    // clock is still laid out at its full size, so cutting does not shift or scale the digits.
    if (x0 != x || y0 != y) g->TranslateTransform(float(x - x0), float(y - y0));
    DrawClock(g, 1, 1, w, h, GetCurrentValue(), true, false);
  }
  // Straight alpha, the first source over the buffer's pixels.
  std::vector<uint32_t> source(size_t(cw) * ch);
  for (int32_t r = 0; r < ch; ++r)
    for (int32_t c = 0; c < cw; ++c) source[size_t(r) * cw + c] = bitmap->GetPixel(c, r);
  // The first buffer pixel under the cut-out. The buffer is both second source and destination, so
  // it is blended in place; row steps are in bytes, four per pixel.
  Ipp8u* dest = reinterpret_cast<Ipp8u*>(ABuffer + size_t(y0) * size_t(W) + size_t(x0));
  WYBasicDispatcher::ippiAlphaComp_8u_AC4R(reinterpret_cast<const Ipp8u*>(source.data()), cw * 4, dest,
                                           int32_t(W) * 4, dest, int32_t(W) * 4, IppiSize{cw, ch}, IppiAlphaType(0));
}

KV_CLASS_IMPL(TKRExternalSegmentClockMatrixElement)
KV_PUBLISHED(TKRExternalSegmentClockMatrixElement) { Published.Unit("KRSegmentClock"); }

KV_REGISTER_PKG(KRSegmentClock::RegisterPkg)
void KRSegmentClock::RegisterPkg() {
  KRRegisterControl(TKRSegmentClock::ClassInfo(), TKRSegmentClockLayer::ClassInfo(), "Clocks");
  KVRegisterClockComponentElement(TKRSegmentClockElement::ClassInfo(), "Clocks");
  KVRegisterComponentElement(TKRExternalSegmentClockElement::ClassInfo(), "Clocks");
  KVRegisterMatrixComponentElement(TKRExternalSegmentClockMatrixLayer::ClassInfo(), "Clocks");
  // Registered by class alone, without the "Clocks" entry the other forms get, so it can be found
  // by name but is not offered there.
  RegisterClass(TKRExternalSegmentClockMatrixElement::ClassInfo());
}

} // namespace Korvane
