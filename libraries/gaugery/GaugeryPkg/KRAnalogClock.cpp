/*
 * Turns a time into hand angles and paints them as a clock control, as a small clock inside
 * another gauge, or as a single extra hand on a clock. A new value, a timer tick or a pin delivery
 * ends in InvalidateValue, which computes the target angles and passes them to the hand animators;
 * a clock also sends the time on to its child elements there. Painting draws the hands at the
 * angles reached, between a cached face and a cached overlay guarded by FCacheMutex. Clocks and
 * hands that keep their own time ask TKRClockTimeSource whether the system time or a stored value
 * counts. Hands take no angles until construction is complete, and timers and animators are
 * stopped in BeforeDestruction, before the hands and elements they call are freed.
 */
#include "KRAnalogClock.h"

#include <algorithm>
#include <cmath>

#include "KRAngularGauge.h"
#include "KRInstrumentFace.h"
#include "KVDrawLayers.h"
#include "Korvane.Attributes.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Serialization.h"
#include "Korvane.Timers.h"
#include "WYScaleTicks.h"

namespace Korvane {

namespace {

// Into (0, 360]: exactly 360 stays.
float Wrap(double A) {
  while (A > 360) A -= 360;
  while (A < 0) A += 360;
  // The callers pass 270 up to just under 630, so one turn at most comes off: second 15 gives 90 +
  // 270 = 360, which stays, and second 16 gives 366, hence 6.
  return float(A);
}

// A clock's hand animates only when discrete, an element's whenever its
// animation is on; through the shared hand animator.
std::unique_ptr<TKRHandAnimator> MakeAnimator(TKRClockHand* AHand, const TProc<>& ARepaint, bool ADiscreteOnly = true) {
  // The functions hold the bare hand pointer, so the animator has to be stopped or destroyed
  // before the hand is freed. The last one is a condition read at the time of the move, so
  // switching Discrete or the animation takes effect without building a new animator.
  return std::make_unique<TKRHandAnimator>(
      TKRHandMotion{[AHand](float A) { AHand->SetTargetAngle(A); }, [AHand](float A) { AHand->SetAngle(A); },
                    [AHand] { return AHand->GetCurrentAngle(); }, [AHand] { return AHand->PerformAnimation(); },
                    [AHand, ADiscreteOnly] { return AHand->Animation()->Enabled() && (!ADiscreteOnly || AHand->Discrete()); }},
      ARepaint);
}

// Whether a timer tick may skip the recomputation: a discrete hand, the
// same second as the last one and at most 5 seconds after it.
bool SameSecond(bool ADiscrete, bool AHasLast, TDateTime ALast, TDateTime ANow) {
  // Without an earlier tick there is nothing to compare with, and a sweeping hand moves within the
  // second, so both cases ask for the full recomputation.
  if (!ADiscrete || !AHasLast) return false;
  // Only the second within the minute is compared, so 10:00:07 and 10:01:07 look equal; the
  // distance of 60 seconds, over the limit of 5, tells them apart. TDateTime counts days, hence
  // the factor SecsPerDay, and fabs covers a system clock that was set back.
  uint16_t h0, m0, s0, ms0, h1, m1, s1, ms1;
  DecodeTime(ALast, h0, m0, s0, ms0);
  DecodeTime(ANow, h1, m1, s1, ms1);
  return s0 == s1 && std::fabs(ANow - ALast) * SecsPerDay <= 5;
}
} // namespace

// Angles run clockwise in degrees from 3 o'clock, so 270 is added to put zero at the top. At
// 15:30:45.500 with sweeping hands, seconds give 45.5 * 6 + 270 = 543, so 183; hours give 3.5 * 30
// + 270 = 375, so 15; minutes give 30.75 * 6 + 270 = 454.5, so 94.5. The hour hand follows whole
// minutes and the minute hand whole seconds; milliseconds reach the seconds hand alone, which is
// what lets DoTimer skip ticks within a second.
TKRClockAngles KRClockAngles(TDateTime ATime, bool ASecondsDiscrete, bool AHoursDiscrete, bool AMinutesDiscrete) {
  uint16_t hh, mm, ss, ms;
  DecodeTime(ATime, hh, mm, ss, ms);
  const double h = hh % 12, m = mm, s = ss;
  TKRClockAngles a;
  a.Seconds = Wrap((ASecondsDiscrete ? s : ms / 1000.0 + s) * 360 / 60 + 270);
  a.Hours = Wrap((AHoursDiscrete ? h : m / 60 + h) * 360 / 12 + 270);
  a.Minutes = Wrap((AMinutesDiscrete ? m : s / 60 + m) * 360 / 60 + 270);
  return a;
}

// Clamps the caller's variable in place to the range the clocks accept. A false result means the
// value was not a number and was left as it is, and the setters then drop it.
bool KRKeepClockTime(TDateTime& AValue) {
  // Tested before the clamp because comparisons with NaN are false: std::clamp would hand it back
  // unchanged.
  if (std::isnan(AValue)) return false;
  // Whole days as TDateTime counts them: before day 0 a day's fraction runs
  // towards the earlier whole number, so the lowest value of 0001-01-02 is
  // its last millisecond.
  constexpr double LastMs = 86399999.0 / MSecsPerDay;
  // For a negative day the time of day is subtracted, not added: -1.25 is 06:00 on day -1. That is
  // why LastMs is taken off here and added in Last.
  constexpr double First = -693592 - LastMs; // 0001-01-02 23:59:59.999
  constexpr double Last = 2958464 + LastMs;  // 9999-12-30 23:59:59.999
  AValue = std::clamp(AValue, First, Last);
  return true;
}

// The angle for a single hand that turns once in twelve hours, in whole seconds. 18:00:00 is 64800
// seconds, 21600 after the remainder, so 180 + 270 = 450 and the result is 90: straight down, as 6
// o'clock is.
float KRTwelveHourAngle(TDateTime ATime) {
  uint16_t hh, mm, ss, ms;
  DecodeTime(ATime, hh, mm, ss, ms);
  const int32_t seconds = (hh * 3600 + mm * 60 + ss) % 43200;
  return Wrap(seconds * 360.0 / 43200 + 270);
}

// ---------------------------------------------------------------------------
// Scale and hands

KV_CLASS_IMPL(TKRBasicClockScale)
KV_PUBLISHED(TKRBasicClockScale) {
  Published.Unit("KRAnalogClock")
      .Property("MajorTicks", &TKRBasicClockScale::MajorTicks, &TKRBasicClockScale::SetMajorTicks)
      .Property("MinorTicks", &TKRBasicClockScale::MinorTicks, &TKRBasicClockScale::SetMinorTicks)
      .Property("Precision", &TKRBasicClockScale::Precision, &TKRBasicClockScale::SetPrecision);
}
// The two tick sets and the precision are built with this scale as owner and report through
// ChildChange. The clock that holds the scale sets the tick counts itself afterwards, in its own
// constructor.
TKRBasicClockScale::TKRBasicClockScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                       const TProc<>& AOnChange)
    : TJQControlElement(AOwnerProperty, AControl, AOnChange), FMajorTicks{this, AControl, 11u, ChildChange()},
      FMinorTicks{this, AControl, 3u, ChildChange()}, FPrecision{this, AControl, 2u, ChildChange()} {
  Size()->SetValueDefault(0.9f);
  FMajorTicks->Thickness()->SetValueDefault(0.02f);
  FMajorTicks->Length()->SetValueDefault(0.05f);
  FMajorTicks->Labels()->Size()->SetValueDefault(0.8f);
  FMinorTicks->Thickness()->SetValueDefault(0.01f);
  FMinorTicks->Length()->SetValueDefault(0.02f);
  FPrecision->SetFixedPrecisionDefault(false);
}

KV_CLASS_IMPL(TKROptionalAngularHand)
KV_PUBLISHED(TKROptionalAngularHand) { Published.Unit("KRAnalogClock"); }

KV_CLASS_IMPL(TKRClockHand)
KV_PUBLISHED(TKRClockHand) {
  Published.Unit("KRAnalogClock").Property("Discrete", &TKRClockHand::Discrete, &TKRClockHand::SetDiscrete).Default(false);
}

KV_CLASS_IMPL(TKRSecondsClockHand)
KV_PUBLISHED(TKRSecondsClockHand) {
  // The defaults declared here repeat what the constructor sets, Discrete true and the colour
  // 0xFF008000, and differ from the base hand's Discrete of false. Change both places together, or
  // the declared default no longer describes a fresh hand.
  Published.Unit("KRAnalogClock")
      .Property("Discrete", &TKRSecondsClockHand::Discrete, &TKRSecondsClockHand::SetDiscrete).Default(true)
      .Property("Color", &TKRSecondsClockHand::Color, &TKRSecondsClockHand::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF008000));
}
TKRSecondsClockHand::TKRSecondsClockHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         const TProc<>& AOnChange)
    : TKRClockHand(AOwnerProperty, AControl, AOnChange) {
  // Written straight to the field while the hand is still being built. A discrete seconds hand
  // steps once a second, and within the clock it is the discrete hands that may be animated.
  FDiscrete = true;
  Length()->SetValueDefault(0.9f);
  TailLength()->SetValueDefault(0.45f);
  TailWidth()->SetValueDefault(0.02f);
  TailIndentSize()->SetValueDefault(0.04f);
  SetColor(0xFF008000);
}

KV_CLASS_IMPL(TKRClockHands)
KV_PUBLISHED(TKRClockHands) {
  Published.Unit("KRAnalogClock")
      .Property("Hours", &TKRClockHands::Hours, &TKRClockHands::SetHours)
      .Property("Minutes", &TKRClockHands::Minutes, &TKRClockHands::SetMinutes)
      .Property("Seconds", &TKRClockHands::Seconds, &TKRClockHands::SetSeconds);
}
TKRClockHands::TKRClockHands(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FHours{this, AControl}, FMinutes{this, AControl},
      FSeconds{this, AControl} {
  // The hour hand alone gets lengths of its own, which sets it apart from the minute hand, an
  // instance that keeps the defaults of its class.
  FHours->Length()->SetValueDefault(0.65f);
  FHours->TailLength()->SetValueDefault(0.35f);
}

// ---------------------------------------------------------------------------
// The clock

KV_CLASS_IMPL(TKRBasicAnalogClock)
KV_PUBLISHED(TKRBasicAnalogClock) {
  Published.Unit("KRAnalogClock")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Color", &TKRBasicAnalogClock::Color, &TKRBasicAnalogClock::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFD3D3D3))
      .Property("Border", &TKRBasicAnalogClock::Border, &TKRBasicAnalogClock::SetBorder)
      .Property("Caption", &TKRBasicAnalogClock::Caption, &TKRBasicAnalogClock::SetCaption)
      .Property("Scale", &TKRBasicAnalogClock::Scale, &TKRBasicAnalogClock::SetScale)
      .Property("Ranges", &TKRBasicAnalogClock::Ranges, &TKRBasicAnalogClock::SetRanges)
      .Property("Glass", &TKRBasicAnalogClock::Glass, &TKRBasicAnalogClock::SetGlass)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Hands", &TKRBasicAnalogClock::Hands, &TKRBasicAnalogClock::SetHands)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Center", &TKRBasicAnalogClock::Center, &TKRBasicAnalogClock::SetCenter)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Elements", &TKRBasicAnalogClock::Elements, &TKRBasicAnalogClock::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

// Builds the parts and the three animators but computes no angles: FReady is still false, so
// change reports from the parts that reach InvalidateValue, InvalidateRange or SetBounds leave the
// hands alone. AfterConstruction opens the way.
TKRBasicAnalogClock::TKRBasicAnalogClock(TComponent* AOwner)
    : TJQBasicColorControl(AOwner), FBorder{this, this}, FCaption{this, this},
      FGlass{this, [this] { InvalidateRange(); }}, FHands{this, this}, FCenter{this, this}, FScale{this, this},
      FRanges{this, this, 1.0f} {
  SetColor(0xFFD3D3D3);
  // With 12 major and 4 minor ticks DrawScale steps 360 / (12 * 5) = 6 degrees, one mark for each
  // minute.
  FScale->MajorTicks()->SetCountDefault(12);
  FScale->MinorTicks()->SetCountDefault(4);
  // The elements share the clock's lock and get two ways back: one to repaint, one to ask for the
  // current time through UpdateEmbeddedValues. The list is a bare pointer which the destructor
  // frees.
  FElements = TKVClockComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                [this] { UpdateEmbeddedValues(); });
  const TProc<> repaint = [this] { Invalidate(); };
  // The order seconds, hours, minutes is a fixed agreement with InvalidateValue, which addresses
  // the animators by index.
  FAnimators[0] = MakeAnimator(FHands->Seconds(), repaint);
  FAnimators[1] = MakeAnimator(FHands->Hours(), repaint);
  FAnimators[2] = MakeAnimator(FHands->Minutes(), repaint);
  // Calls TControl's version directly, past this class's cache clearing and element updates, for
  // which nothing exists yet. The 160 matches the defaults published for Width and Height further
  // down.
  TControl::SetBounds(Left(), Top(), 160, 160);
}

TKRBasicAnalogClock::~TKRBasicAnalogClock() {
  {
    // The animators go under the write lock, so that no reader holding the lock is in the middle
    // of using one, and before the hands, which are members and outlive this body.
    Ref<ILockSection> section = FLock->WriteLock();
    for (auto& a : FAnimators) a.reset();
  }
  FreeObject(FElements);
}

// FReady has to be set first, since InvalidateValue returns at once without it. SetFirstTime comes
// before InvalidateValue so that the animators are already reset when they receive their first
// angles.
void TKRBasicAnalogClock::AfterConstruction() {
  inherited::AfterConstruction();
  FReady = true;
  SetFirstTime();
  InvalidateValue();
}

void TKRBasicAnalogClock::BeforeDestruction() {
  // Every hand jumps from now on: none subscribes again.
  for (auto& a : FAnimators) a->Stop();
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

// The null checks here and in Animating cover the time before the constructor has filled the array
// and after the destructor has emptied it.
void TKRBasicAnalogClock::SetFirstTime() {
  for (auto& a : FAnimators)
    if (a) a->SetFirstTime();
}

bool TKRBasicAnalogClock::Animating() {
  for (auto& a : FAnimators)
    if (a && a->Animating()) return true;
  return false;
}

// Elements that know nothing of time lack the interface and are passed over. A nested clock that
// stores a changed time runs its own InvalidateValue, which sends the time on to its own elements
// in turn.
void TKRBasicAnalogClock::SendChildValues(TDateTime ATime) {
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVClockComponentElement> element;
    if (Supports<IKVClockComponentElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetTime(ATime);
  }
}

// The one way from a time to the hands. It does nothing during construction or destruction, when
// the animators or elements may not be there to use.
void TKRBasicAnalogClock::InvalidateValue() {
  inherited::InvalidateValue();
  if (!FReady || ComponentState().Contains(csDestroying)) return;
  // Read once, so the child elements and the three hands all show the same moment even when the
  // source is the running system time.
  const TDateTime t = GetCurrentValue();
  SendChildValues(t);
  const bool designing = Designing();
  // In the designer the animators are reset before each change and told that they are at design
  // time.
  if (designing) SetFirstTime();
  TKRClockHands* hands = FHands;
  const TKRClockAngles a =
      KRClockAngles(t, hands->Seconds()->Discrete(), hands->Hours()->Discrete(), hands->Minutes()->Discrete());
  FAnimators[0]->AnimateTo(a.Seconds, designing);
  FAnimators[1]->AnimateTo(a.Hours, designing);
  FAnimators[2]->AnimateTo(a.Minutes, designing);
}

// Drops the drawn layers and the bitmaps made from them together, so FaceBitmap and OverlayBitmap
// cannot return pictures of an earlier face. The mutex is recursive because IntDrawEx calls this
// while already holding it.
void TKRBasicAnalogClock::ClearCache() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  FBackgroundBitmap = nullptr;
  FGlassBitmap = nullptr;
  FFaceLayer = nullptr;
  FOverlayLayer = nullptr;
}

// Converted from the painted layer on first request and then kept. The result is null until a
// paint has built the layer, and again after ClearCache.
CXBitmap TKRBasicAnalogClock::FaceBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  if (!FBackgroundBitmap && FFaceLayer) FBackgroundBitmap = FFaceLayer->ToBitmap();
  return FBackgroundBitmap;
}
CXBitmap TKRBasicAnalogClock::OverlayBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  if (!FGlassBitmap && FOverlayLayer) FGlassBitmap = FOverlayLayer->ToBitmap();
  return FGlassBitmap;
}

// For changes that alter how the face looks. The cache is cleared before the inherited call, so a
// repaint set off by that call already builds a new face; the hands and elements are told to renew
// what they derived from the old sizes only once the clock is ready.
void TKRBasicAnalogClock::InvalidateRange() {
  ClearCache();
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying) || !FReady) return;
  FHands->Seconds()->DoInvalidateResources();
  FHands->Hours()->DoInvalidateResources();
  FHands->Minutes()->DoInvalidateResources();
  KRInvalidateElementSizes(FElements);
}

// While TKRClockTimeSource::SetValue stores a time on this thread, the change is not reported as a
// property change. Without this a clock fed by a pin would announce one with each delivery.
void TKRBasicAnalogClock::NotifyProp() {
  if (!KRStoringClockValue()) inherited::NotifyProp();
}

void TKRBasicAnalogClock::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  // This method is handed to the element list as a callback before FElements has received its
  // value, so both conditions are needed.
  if (FReady && FElements) SendChildValues(GetCurrentValue());
}

// The stored properties may have changed the time, its source and the hands' settings, so the
// angles are computed afresh from what was loaded.
void TKRBasicAnalogClock::Loaded() {
  inherited::Loaded();
  SetFirstTime();
  InvalidateValue();
}

// The cached face was drawn for the old size, so it goes first. Sides under 5 pixels are raised to
// 5, which keeps the box positive after the drawing code takes one pixel off.
void TKRBasicAnalogClock::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  ClearCache();
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 5), std::max(AHeight, 5));
  if (!FReady) return;
  FHands->Hours()->DoInvalidateResources();
  FHands->Minutes()->DoInvalidateResources();
  FHands->Seconds()->DoInvalidateResources();
  KRInvalidateElementSizes(FElements);
}

// The elements are reported after the inherited children, so that component streaming finds them
// as part of the clock. SetChildOrder passes the order on to the same list.
void TKRBasicAnalogClock::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicAnalogClock::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRBasicAnalogClock::DrawScale(const CXGraphics& G, float W, float H, float R) {
  // W x H: the box less one; the centre of the box before the centre offset.
  const float cx = W / 2, cy = H / 2;
  TKRAnalogGaugeScaleRanges* ranges = FRanges;
  if (ranges->Visible()) {
    // The band is centred on its ellipse: bw is the pen's width and e the diameter of the line it
    // follows. A size too small for the width gives e of zero or less, and no band is drawn.
    const float bw = 2 * ranges->Width()->Get(R);
    const float e = ranges->Size()->Get(2 * R) - bw / 2;
    if (e > 0) {
      G->DrawEllipse(*New<TCXPen>(ranges->Color(), bw), cx - e / 2, cy - e / 2, e, e);
      // Ranges are measured in hours, follow one another clockwise from 12 o'clock and together
      // fill at most one turn. Ranges of 9 and 6 hours give arcs of 270 and 90 degrees: the second
      // is cut from 180 to the 90 left, after which remaining is -90 and the loop ends.
      float remaining = 360, start = -90;
      TKRAnalogGaugeRanges* items = ranges->Ranges();
      for (int32_t i = 0; i < items->Count() && remaining >= 0; ++i) {
        TKRAnalogGaugeRange* item = items->GetNoLockItem(i);
        const float sweep = std::min(remaining, item->Range() * 360 / 12);
        // Drawn at 0.8 of the band's width, so an edge of the band's own colour stays visible on
        // both sides of the arc.
        if (sweep > 0) G->DrawArc(*New<TCXPen>(item->Color(), 0.8f * bw), cx - e / 2, cy - e / 2, e, e, start, sweep);
        start += sweep;
        remaining -= item->Range() * 360 / 12;
      }
    }
  }
  TKRLabeledInstrumentTicks* major = FScale->MajorTicks();
  TKRInstrumentTicks* minor = FScale->MinorTicks();
  const uint32_t N = major->Count(), M = minor->Count();
  // No hour marks: nothing to place the marks and labels by.
  if (N == 0) return;
  // One larger than W x H, which is the box less one pixel, so the tick brushes span the full box.
  const TCXRectF box{0, 0, W + 1, H + 1};
  const bool majorShown = major->Visible(), minorShown = minor->Visible();
  const bool labelsShown = major->Labels()->Visible();
  // A pen is made only for marks that are shown. The other stays null, so each call of line below
  // has to be guarded by the matching flag.
  CXPen majorPen, minorPen;
  if (majorShown) majorPen = New<TCXPen>(major->Brush()->GetGPBrush(box), 2 * major->Thickness()->Get(R));
  if (minorShown) minorPen = New<TCXPen>(minor->Brush()->GetGPBrush(box), 2 * minor->Thickness()->Get(R));
  // The angle between neighbouring marks; each major step holds M minor marks and so M + 1 gaps.
  // Adding the one in double avoids the wrap an unsigned M could have at its largest value.
  const double d = 360.0 / (double(N) * (double(M) + 1));
  // All marks end on the outer radius Rs and reach inwards to Re or Rm. The labels' radius is
  // taken relative to Rs, so they move along when the scale is resized.
  const float Rs = FScale->Size()->Get(R);
  const float Re = Rs - major->Length()->Get(2 * R), Rm = Rs - minor->Length()->Get(2 * R);
  const float Rl = major->Labels()->Size()->Get(Rs);
  auto line = [&](const CXPen& APen, double AAngle, float AInner) {
    const double c = std::cos(AAngle * KRRadian), s = std::sin(AAngle * KRRadian);
    G->DrawLine(*APen, float(cx + Rs * c), float(cy + Rs * s), float(cx + AInner * c), float(cy + AInner * s));
  };
  double a = -90;
  for (uint32_t i = 0; i <= N; ++i) {
    // The top is visited twice, at i = 0 and at i = N. The major mark and its label are left to
    // the second visit, so the top reads 12 and not 0.
    if (i > 0) {
      if (majorShown) line(majorPen, a, Re);
      if (labelsShown) {
        // The label is the hour at that mark, whatever the count: with N = 4 the marks read 3, 6,
        // 9 and 12.
        const double value = double(i) * 12 / N;
        KRDrawTickLabel(G, major->Labels(), float(cx + Rl * std::cos(a * KRRadian)),
                        float(cy + Rl * std::sin(a * KRRadian)),
                        WYGetScaleTickText(value, 0, 12.0 / N, false, 1, false), R, W, box);
      }
    }
    if (i == N) {
      if (!majorShown && minorShown) line(minorPen, a, Rm);
      break;
    }
    // j = 0 stands on a major mark's place, so a minor mark is drawn there only when the major
    // ones are hidden. The angle advances on each pass, drawn or not: with M = 4 five steps of 6
    // degrees lead to the next major mark.
    for (uint32_t j = 0; j <= M; ++j) {
      if (minorShown && (j > 0 || !majorShown)) line(minorPen, a, Rm);
      a += d;
    }
  }
}

// The entry for the control itself. Element forms go to IntDrawEx directly, so what is painted
// here or in an override is not part of a clock placed in another gauge.
void TKRBasicAnalogClock::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                  float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                  bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  IntDrawEx(AGraphics, AXCoef, AYCoef, AWidth, AHeight, GetCurrentValue(), AInPlace, AContoursOnly);
}

void TKRBasicAnalogClock::IntDrawEx(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                    float AHeight, TDateTime, bool, bool AContoursOnly) {
  // Under the lock's read section its callers hold (paint, layer, pixels).
  const TCXGraphicsState state = AGraphics->Save();
  try {
    float w = AWidth, h = AHeight;
    // A square clock is centred in the space it gets: in 200 x 100 the side is 100 and the origin
    // moves 50 to the right.
    if (FBorder->KeepSquare()) {
      const float m = std::min(w, h);
      AGraphics->TranslateTransform((w - m) / 2, (h - m) / 2);
      w = h = m;
    }
    const TKRFaceLengths L = KRFaceLengths(FBorder, w, h);
    const float S = L.S, F = L.T, R = S / 2 - F;
    const float ox = FCenter->Position()->X() * S, oy = FCenter->Position()->Y() * S;
    const bool aa = AntiAlias();
    // Local holders for the layers: drawing goes on after the mutex is released, when another
    // thread may clear the members, so it must not reach through them.
    CXCachedBitmap face, overlay;
    TCXRect facePart;
    {
      std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
      // Only the part of the face the target shows is made; anew when it shows more.
      const TCXRect part = AGraphics->ShownPart(KRFacePixels(w), KRFacePixels(h));
      // A face built for a smaller visible part would leave gaps, so it is dropped and the next
      // lines build one for the part now shown. A smaller part reuses the larger face.
      if (FFaceLayer && !TCXGraphics::Covers(FFacePart, part)) TKRBasicAnalogClock::ClearCache();
      if (!FFaceLayer) {
        // The first function draws the scale into the face, the second draws the centre cap for
        // the overlay. Only the scale needs the shift by the centre offset here.
        TKRFaceBitmaps built = KRBuildFace(
            w - 1, h - 1, w - 1, h - 1, Color(), FBorder, FGlass, FCaption, aa,
            [&](const CXGraphics& G) {
              G->TranslateTransform(ox, oy);
              DrawScale(G, w - 1, h - 1, R);
            },
            [&](const CXGraphics& G) { FCenter->Draw(G, w - 1, h - 1, S, aa); }, &part);
        FFaceLayer = built.FaceLayer;
        FOverlayLayer = built.OverlayLayer;
        FFacePart = built.Part;
      }
      face = FFaceLayer;
      overlay = FOverlayLayer;
      facePart = FFacePart;
    }
    // From here on w and h are the box less one pixel, as the elements expect them; the hands are
    // given w + 1 and h + 1, the full box again.
    w -= 1, h -= 1;
    AGraphics->DrawCachedBitmap(*face, float(facePart.X), float(facePart.Y));
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    const TCXGraphicsState clipState = AGraphics->Save();
    // The clip costs a mask per fill: left out when all that follows stays
    // inside the circle of radius R the face's inside holds (the round and
    // square shapes): the three hands alone, their shadows' offset included.
    const TJQBorderShape shape = FBorder->Shape();
    // Elements may paint outside the circle, and with the glass hidden the centre cap is painted
    // under this same clip, so in both cases the clip stays.
    bool inside = FElements->Count() == 0 && FGlass->Visible() && shape != bshDiamond && shape != bshRoundDiamond;
    // A hidden hand cannot overstep, so it does not count. The others must fit with the centre's
    // offset, their reach, 0.02 of S for the shadow and one spare pixel within R.
    for (TKRClockHand* hand : {static_cast<TKRClockHand*>(FHands->Seconds()), FHands->Hours(), FHands->Minutes()})
      inside = inside && (!hand->Visible() || std::hypot(ox, oy) + hand->Reach(R) + 0.02f * S + 1 <= R);
    if (!inside)
      AGraphics->SetClip(*KRFaceClipPath(FBorder, KRFaceLengths(FBorder, w, h), w, h), CombineModeIntersect);
    for (int32_t i = 0; i < FElements->Count(); ++i) {
      // Set again for each element because the previous one may have left another smoothing mode
      // behind.
      if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      IWYComponentItem* item = FElements->TWYComponentItems::GetItem(i);
      Ref<IKVClockComponentElement> clockElement;
      Ref<IKVDrawComponentElement> element;
      // The clock interface is tried first, so an element offering both is drawn through TimeDraw.
      // That call also carries the offset of the clock's centre, which the plain Draw does not
      // receive.
      if (Supports<IKVClockComponentElement>(item, clockElement))
        clockElement->TimeDraw(AGraphics, AContoursOnly, ox, oy, R, R, w, h, float(Width()), float(Height()), AXCoef,
                               AYCoef);
      else if (Supports<IKVDrawComponentElement>(item, element))
        element->Draw(AGraphics, AContoursOnly, R, R, w, h, AXCoef, AYCoef);
    }
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // The order decides what lies on top: elements first, then seconds, hours and minutes, so the
    // minute hand covers the others where they cross.
    FHands->Seconds()->Draw(AGraphics, ox, oy, R, R, w + 1, h + 1, w + 1, h + 1, AXCoef, AYCoef);
    FHands->Hours()->Draw(AGraphics, ox, oy, R, R, w + 1, h + 1, w + 1, h + 1, AXCoef, AYCoef);
    FHands->Minutes()->Draw(AGraphics, ox, oy, R, R, w + 1, h + 1, w + 1, h + 1, AXCoef, AYCoef);
    // The cap is drawn here whenever no glass layer holds it: with the glass
    // hidden the overlay is the frame alone, which lies over it.
    if (!FGlass->Visible()) FCenter->Draw(AGraphics, w, h, S, aa);
    // The clip is removed before the overlay goes on, as the overlay holds the frame, which lies
    // outside the face's inside.
    AGraphics->Restore(clipState);
    if (overlay) {
      AGraphics->SetSmoothingMode(SmoothingModeNone);
      AGraphics->DrawCachedBitmap(*overlay, float(facePart.X), float(facePart.Y));
    }
  } catch (...) {
    // What was painted stays.
  }
  // Reached after a failure as well, where it also takes back the translation and a clip that was
  // still set.
  AGraphics->Restore(state);
}

// The numbers the mouse is measured by, taken from the smaller side less one. A clock of 160 x 160
// gives a size of 159. The angles describe a full turn that starts and ends at 12 o'clock.
void TKRBasicAnalogClock::CalcMouseParams(float& AFromAngle, float& AToAngle, float& ASize, float& ARadius) {
  ASize = float(std::min(Width(), Height()) - 1);
  const TKRFaceLengths L = KRFaceLengths(FBorder, ASize, ASize);
  ARadius = ASize / 2 - L.T;
  AFromAngle = -90;
  AToAngle = 270;
}

// Describes the dial to the elements for hit tests and drags, with the centre given as an offset
// from the middle of the box. It is computed anew for each mouse event, so a resize or a moved
// centre counts at once.
TKVHitTestGeometry TKRBasicAnalogClock::MouseGeometry() {
  float from, to, size, radius;
  CalcMouseParams(from, to, size, radius);
  TKVHitTestGeometry m;
  m.CenterX = FCenter->Position()->X() * size, m.CenterY = FCenter->Position()->Y() * size;
  m.RadiusX = m.RadiusY = radius;
  m.Width = float(Width() - 1), m.Height = float(Height() - 1);
  m.StartAngle = from, m.EndAngle = to;
  m.Min = 0, m.Max = 1, m.Value = 0;
  return m;
}

// A wheel message counts as one step whatever its size: a delta of 240 is passed on as 1. A
// selected control hand turns half a minute for it.
bool TKRBasicAnalogClock::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  // Also at design time.
  FElements->MouseWheel(AShift, AWheelDelta > 0 ? 1 : -1, float(AMousePos.X), float(AMousePos.Y), MouseGeometry());
  return inherited::DoMouseWheel(AShift, AWheelDelta, AMousePos);
}
void TKRBasicAnalogClock::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!Designing()) {
    // The clock takes the focus only when an element accepted the click and it has a parent to be
    // focused in. Control hands show their selected colours only while the clock has the focus.
    if (FElements->MouseDown(AButton, AShift, float(X), float(Y), MouseGeometry()) && Parent() && CanFocus())
      SetFocus();
  }
  inherited::MouseDown(AButton, AShift, X, Y);
}
void TKRBasicAnalogClock::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  if (!Designing()) FElements->MouseMove(AShift, float(X), float(Y), MouseGeometry());
}
void TKRBasicAnalogClock::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!Designing()) FElements->MouseUp(AButton, AShift, float(X), float(Y), MouseGeometry());
  inherited::MouseUp(AButton, AShift, X, Y);
}
void TKRBasicAnalogClock::DoMouseLeave() {
  if (!Designing()) FElements->MouseLeave();
  inherited::DoMouseLeave();
}

// ---------------------------------------------------------------------------
// Time sources

TKRClockTimeSource::TKRClockTimeSource(TComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                       const TProc<TDateTime>& AOnValue, const TProc<>& AOnTick,
                                       const TProc<>& AOnSourceChange)
    : FLock(ALock), FOnSourceChange(AOnSourceChange) {
  // The pin works under the owner's lock, and a value it receives goes to the owner through
  // AOnValue, not straight into FValue, so it passes the same checks as a value set in code.
  FInputPin = TRZDateTimeSinkPin::Create(AOwner, Ref<IBasicLock>(ALock.Get()),
                                         [AOnValue](TRZBasicPin*, const double& AValue, bool) { AOnValue(AValue); });
  FInputPin->SetName("InputPin");
  // The pin's joining and parting change which time is shown.
  FInputPin->SetOnConnect([this](TRZBasicPin*) {
    // The new state is given as an argument instead of being asked of the pin, which is still
    // inside its own event. The timer is switched first, then the owner shows the time that now
    // counts.
    UpdateTimer(true);
    if (FOnSourceChange) FOnSourceChange();
  });
  FInputPin->SetOnDisconnect([this](TRZBasicPin*) {
    UpdateTimer(false);
    if (FOnSourceChange) FOnSourceChange();
  });
  // Ticks every 50 milliseconds, often enough for a sweeping seconds hand; the owners' DoTimer
  // skips the ticks a discrete hand does not need.
  FTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(uint32_t(50), AOnTick, true));
}

TKRClockTimeSource::~TKRClockTimeSource() { Stop(); }

// May be called more than once: the owners call it in BeforeDestruction and the destructor calls
// it again. Clearing the timer's handler also keeps UpdateTimer from starting it once more, and
// the pin's handlers go because they point to this object.
void TKRClockTimeSource::Stop() {
  if (!FTimer) return;
  FTimer->SetEnabled(false);
  FTimer->SetOnTimer(nullptr);
  FInputPin->SetOnConnect(nullptr);
  FInputPin->SetOnDisconnect(nullptr);
}

// True means the system time is shown. tsValue always shows the stored value, tsAuto shows it
// while the pin is connected, and the remaining choice shows the system time even with a connected
// pin.
bool TKRClockTimeSource::IsCurrentTime(bool AConnected) const {
  const TKRTimeSource source = TimeSource();
  if (source == tsAuto && AConnected) return false;
  return source != tsValue;
}

void TKRClockTimeSource::UpdateTimer(bool AConnected) {
  // The timer runs only while the system time is shown; a stored value changes only when it is
  // set. A missing handler means Stop has been called, and the timer is then left off.
  if (FTimer->GetOnTimer()) FTimer->SetEnabled(IsCurrentTime(AConnected));
}

bool TKRClockTimeSource::TimerEnabled() const { return FTimer->GetEnabled(); }
void TKRClockTimeSource::SetInterval(uint32_t AMilliseconds) {
  if (FTimer->GetInterval() != AMilliseconds) FTimer->SetInterval(AMilliseconds);
}
uint32_t TKRClockTimeSource::Interval() const { return FTimer->GetInterval(); }

// True tells the owner that the choice changed and its hands have to be computed again; setting
// the same source leaves the timer alone.
bool TKRClockTimeSource::SetTimeSource(TKRTimeSource AValue) {
  if (!FLock->GetAccess()->Setter(FTimeSource, AValue)) return false;
  UpdateTimer();
  return true;
}

namespace {
// One flag for each thread, so storing a time on a worker does not silence property changes that
// another thread makes meanwhile.
thread_local bool GStoringClockValue = false;
}
bool KRStoringClockValue() { return GStoringClockValue; }

// Stores the time, clamped, and returns whether the owner has to show it. While the system time is
// shown the value is still kept, for when the source changes, but the result is false. NaN is
// refused and leaves the old value.
bool TKRClockTimeSource::SetValue(TDateTime AValue) {
  if (!KRKeepClockTime(AValue)) return false;
  GStoringClockValue = true;
  bool changed;
  try {
    changed = FLock->GetAccess()->Setter(FValue, AValue);
  } catch (...) {
    // The flag has to fall on the failing path too, or later property changes on this thread would
    // go unreported.
    GStoringClockValue = false;
    throw;
  }
  GStoringClockValue = false;
  return changed && !GetIsCurrentTime();
}

KV_CLASS_IMPL(TKRExternalAnalogClock)
KV_PUBLISHED(TKRExternalAnalogClock) {
  Published.Unit("KRAnalogClock")
      .Property("InputPin", &TKRExternalAnalogClock::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("TimeSource", &TKRExternalAnalogClock::TimeSource, &TKRExternalAnalogClock::SetTimeSource)
      .Default(tsAuto)
      .Property("Value", &TKRExternalAnalogClock::Value, &TKRExternalAnalogClock::SetValue)
      .Alias<TTimeAlias>().Stored(&TKRExternalAnalogClock::IsValueStored)
      .Attr<SerializeUTCTimeAttribute>()
      .Property("Width", &TKRExternalAnalogClock::Width, &TKRExternalAnalogClock::SetWidth).Default(160)
      .Property("Height", &TKRExternalAnalogClock::Height, &TKRExternalAnalogClock::SetHeight).Default(160);
}
// Connects the source to the clock: a pin value goes through SetValue, a tick through DoTimer, and
// a pin joining or leaving recomputes the hands.
TKRExternalAnalogClock::TKRExternalAnalogClock(TComponent* AOwner)
    : TKRBasicAnalogClock(AOwner), FSource(this, FLock, [this](TDateTime AValue) { SetValue(AValue); },
                                           [this] { DoTimer(); }, [this] { InvalidateValue(); }) {}

void TKRExternalAnalogClock::BeforeDestruction() {
  // Stopped before the inherited call takes down the animators and elements, so that no tick or
  // pin event arrives in between.
  FSource.Stop();
  inherited::BeforeDestruction();
}

void TKRExternalAnalogClock::SetTimeSource(TKRTimeSource AValue) {
  if (FSource.SetTimeSource(AValue)) InvalidateValue();
}

void TKRExternalAnalogClock::SetValue(TDateTime AValue) {
  // Shown at once whenever the clock does not show the system time.
  if (FSource.SetValue(AValue)) InvalidateValue();
}

// Leaving a list cuts the pin's connection before the owner is gone. Joining one resets the
// animators and computes the angles again for the new surroundings.
void TKRExternalAnalogClock::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FSource.InputPin()->Disconnect();
  inherited::SetListOwner(AOwner);
  if (AOwner) {
    SetFirstTime();
    InvalidateValue();
  }
}

void TKRExternalAnalogClock::DoTimer() {
  const TDateTime t = KRCurrentTime();
  // With a discrete seconds hand about 20 ticks fall into each second and one of them recomputes.
  // The other two hands lose nothing, since their angles change on whole seconds at the earliest.
  if (SameSecond(Hands()->Seconds()->Discrete(), FHasLast, FLastTime, t)) {
    // The child elements still get the time on skipped ticks, as a nested clock may have a
    // sweeping seconds hand of its own.
    SendChildValues(GetCurrentValue());
    return;
  }
  InvalidateValue();
  // Noted only after a full recomputation, so the next ticks are compared with the moment the
  // hands were last set.
  FLastTime = t;
  FHasLast = true;
}

KV_CLASS_IMPL(TKRAnalogClock)
KV_PUBLISHED(TKRAnalogClock) {
  Published.Unit("KRAnalogClock")
      .Attr<CategoryAttribute>(TGaugeryClocksToolbarCategory::ClassInfo())
      .Property("Background", &TKRAnalogClock::Background, &TKRAnalogClock::SetBackground)
      .Property("TabStop", &TKRAnalogClock::TabStop, &TKRAnalogClock::SetTabStop).Default(false);
}
TKRAnalogClock::TKRAnalogClock(TComponent* AOwner) : TKRExternalAnalogClock(AOwner), FBackground{this, this} {
  FBackground->SetVisibleDefault(false);
}
void TKRAnalogClock::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                             float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  // Fills the whole box, corners included, before the clock is drawn over it. Being in IntDraw, it
  // is not painted when the clock is drawn as an element, which goes through IntDrawEx.
  if (FBackground->Visible()) {
    CXGraphicsPath box = New<TCXGraphicsPath>();
    box->AddRectangle(TCXRectF{0, 0, AWidth, AHeight});
    FBackground->Fill(AGraphics, *box, TCXRectF{0, 0, AWidth, AHeight});
  }
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
}
void TKRAnalogClock::WMSetFocus(TMessage& M) {
  inherited::WMSetFocus(M);
  // Repainted on gaining and on losing the focus, because a selected control hand changes its
  // colour with it.
  Invalidate();
}
void TKRAnalogClock::WMKillFocus(TMessage& M) {
  inherited::WMKillFocus(M);
  Invalidate();
}

KV_CLASS_IMPL(TKRAnalogClockLayer)
KV_PUBLISHED(TKRAnalogClockLayer) { Published.Unit("KRAnalogClock"); }

// ---------------------------------------------------------------------------
// Element forms

namespace {
// An element clock at its place: Size of the host's diameter (2 rx for both
// sides), Position of its radii, from the middle of the host's box.
void DrawClockElement(TKRBasicAnalogClock* AClock, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                      const CXGraphics& AGraphics, bool AContoursOnly, float rx, float ry, float w, float h,
                      float AXCoef, float AYCoef, TDateTime ATime) {
  if (!AClock->Visible()) return;
  // Both sides are measured by rx. With rx = ry = 100, w = h = 201, a size of 0.3 each way and a
  // position of 0 and 0.6, the clock is 60 x 60 and its corner lies at 100 - 30 = 70 across and 60
  // + 70 = 130 down.
  float ew = ASize->Width() * 2 * rx, eh = ASize->Height() * 2 * rx;
  if (AClock->Border()->KeepSquare()) ew = eh = std::min(ew, eh);
  const TCXGraphicsState state = AGraphics->Save();
  try {
    AGraphics->TranslateTransform(APosition->X() * rx + ((w - 1) / 2 - ew / 2),
                                  APosition->Y() * ry + ((h - 1) / 2 - eh / 2));
    AClock->IntDrawEx(AGraphics, AXCoef, AYCoef, ew, eh, ATime, true, AContoursOnly);
  } catch (...) {
    // IntDrawEx swallows its own drawing errors, but setting the transform can fail before it
    // starts; the host's graphics get their state back before the error travels on.
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}
} // namespace

KV_CLASS_IMPL(TKRBasicAnalogClockElement)
KV_PUBLISHED(TKRBasicAnalogClockElement) { Published.Unit("KRAnalogClock"); }
TKRBasicAnalogClockElement::TKRBasicAnalogClockElement(TComponent* AOwner)
    : TKRBasicAnalogClock(AOwner), FPlacement(this, 0.3f, 0.3f, 0, 0.6f) {}
void TKRBasicAnalogClockElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                      float AYCoef) {
  DrawPlaced(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef,
             GetCurrentValue());
}
void TKRBasicAnalogClockElement::DrawPlaced(const CXGraphics& AGraphics, bool AContoursOnly, float ARadiusX,
                                            float ARadiusY, float AHostWidth, float AHostHeight, float AXCoef,
                                            float AYCoef, TDateTime ATime) {
  DrawClockElement(this, Size(), Position(), AGraphics, AContoursOnly, ARadiusX, ARadiusY, AHostWidth, AHostHeight,
                   AXCoef, AYCoef, ATime);
}

KV_CLASS_IMPL(TKRAnalogClockElement)
KV_PUBLISHED(TKRAnalogClockElement) {
  Published.Unit("KRAnalogClock")
      KR_PUBLISH_PLACEMENT(TKRAnalogClockElement);
}
// The host clock's way of passing its time on. An unchanged time ends here; a new one recomputes
// the hands and goes on to this clock's own elements.
void TKRAnalogClockElement::SetTime(TDateTime ATime) {
  if (FLock->GetAccess()->Setter(FValue, ATime)) InvalidateValue();
}
// The centre offsets are left unnamed: a nested clock is placed from the middle of the host's box
// and does not move with the host's shifted hand centre.
void TKRAnalogClockElement::TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float, float, float AHalfWidth,
                                     float AHalfHeight, float AHostWidth, float AHostHeight, float, float,
                                     float AXCoef, float AYCoef) {
  DrawPlaced(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef,
             GetCurrentValue());
}
void TKRAnalogClockElement::SetListOwner(TComponent* AOwner) {
  inherited::SetListOwner(AOwner);
  SetFirstTime();
}

KV_CLASS_IMPL(TKRExternalAnalogClockElement)
KV_PUBLISHED(TKRExternalAnalogClockElement) {
  Published.Unit("KRAnalogClock")
      KR_PUBLISH_PLACEMENT(TKRExternalAnalogClockElement);
}
TKRExternalAnalogClockElement::TKRExternalAnalogClockElement(TComponent* AOwner, float ASize, float AY)
    : TKRAnalogClock(AOwner), FPlacement(this, ASize, ASize, 0, AY) {}
void TKRExternalAnalogClockElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                         float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                         float AYCoef) {
  DrawClockElement(this, Size(), Position(), AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth,
                   AHostHeight, AXCoef, AYCoef, GetCurrentValue());
}

KV_CLASS_IMPL(TKRExternalAnalogClockMatrixLayer)
KV_PUBLISHED(TKRExternalAnalogClockMatrixLayer) { Published.Unit("KRAnalogClock"); }
void TKRExternalAnalogClockMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight, true);
}

KV_CLASS_IMPL(TKRExternalAnalogClockMatrixElement)
KV_PUBLISHED(TKRExternalAnalogClockMatrixElement) { Published.Unit("KRAnalogClock"); }

// ---------------------------------------------------------------------------
// Hand elements

KV_CLASS_IMPL(TKRExternalClockHand)
KV_PUBLISHED(TKRExternalClockHand) {
  Published.Unit("KRAnalogClock")
      .Property("Color", &TKRExternalClockHand::Color, &TKRExternalClockHand::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF0000FF));
}
// Takes the proportions of the clock's seconds hand with a colour of its own, but does not switch
// Discrete on. The colour has to agree with the default published above.
TKRExternalClockHand::TKRExternalClockHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TKRClockHand(AOwnerProperty, AControl, AOnChange) {
  Length()->SetValueDefault(0.9f);
  TailLength()->SetValueDefault(0.45f);
  TailWidth()->SetValueDefault(0.02f);
  TailIndentSize()->SetValueDefault(0.04f);
  SetColor(0xFF0000FF);
}

KV_CLASS_IMPL(TKRExternalControlClockHand)
KV_PUBLISHED(TKRExternalControlClockHand) {
  Published.Unit("KRAnalogClock")
      .Property("SelectedColor", &TKRExternalControlClockHand::SelectedColor,
                &TKRExternalControlClockHand::SetSelectedColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF0000FF))
      .Property("MouseOverColor", &TKRExternalControlClockHand::MouseOverColor,
                &TKRExternalControlClockHand::SetMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFA500))
      .Property("SelectedMouseOverColor", &TKRExternalControlClockHand::SelectedMouseOverColor,
                &TKRExternalControlClockHand::SetSelectedMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF6495ED));
}
void TKRExternalControlClockHand::SetSelected(bool AValue) {
  // SelectionChange may lead back into this method for the same hand; the nested call finds the
  // flag already set and returns, which ends the circle.
  if (FInSelectionChange.exchange(true)) return;
  const bool changed = FSelected.exchange(AValue) != AValue;
  if (changed && FControl) {
    FControl->SelectionChange();
    FControl->Invalidate();
  }
  FInSelectionChange = false;
}
void TKRExternalControlClockHand::SetMousePos(TPoint AValue) {
  // X and Y are written and copied under one mutex, so that Draw on another thread does not see
  // the X of one move with the Y of another.
  std::lock_guard guard(FPosMutex);
  FMousePos = AValue;
}
void TKRExternalControlClockHand::SetMouseOver(bool AValue, TPoint AMousePos, bool AInvalidate) {
  // The position is stored even when the hover state stays the same, because Draw tests against it
  // again. A repaint is asked for only when the state really changes.
  SetMousePos(AMousePos);
  if (FMouseOver.exchange(AValue) != AValue && AInvalidate) InvalidateOwner();
}
TAlphaColor TKRExternalControlClockHand::GetColor() {
  // A selected hand looks selected only while its clock has the focus. Hovering is decided first,
  // so there are four colours for the combinations of the two.
  const bool focused = FSelected && FControl && FControl->GetIsFocused();
  if (FMouseOver) return focused ? SelectedMouseOverColor() : MouseOverColor();
  return focused ? SelectedColor() : Color();
}
void TKRExternalControlClockHand::Draw(const CXGraphics& AGraphics, float ACenterOffsetX, float ACenterOffsetY,
                                       float ARadiusX, float ARadiusY, float AWidth, float AHeight, float AOutWidth,
                                       float AOutHeight, float AXCoeff, float AYCoeff) {
  TPoint p;
  {
    std::lock_guard guard(FPosMutex);
    p = FMousePos;
  }
  // Tested anew at each paint because the hand can turn under a mouse that stands still, when no
  // mouse event would update the state. It has to precede the inherited Draw so that GetColor
  // already gives the right colour.
  FMouseOver = HitTest(p.X, p.Y, ACenterOffsetX, ACenterOffsetY, ARadiusX, ARadiusY, AWidth - 1, AHeight - 1, 1, 1);
  inherited::Draw(AGraphics, ACenterOffsetX, ACenterOffsetY, ARadiusX, ARadiusY, AWidth, AHeight, AOutWidth,
                  AOutHeight, AXCoeff, AYCoeff);
}

KV_CLASS_IMPL(TKRBasicClockHand)
KV_PUBLISHED(TKRBasicClockHand) { Published.Unit("KRAnalogClock"); }
// The hand is made by a function passed in, since a virtual call from this constructor would not
// reach a derived class. Without one a plain external hand is made. The element owns the hand and
// frees it in its destructor.
TKRBasicClockHand::TKRBasicClockHand(TComponent* AOwner,
                                     const std::function<TKRExternalClockHand*(TKRBasicClockHand*)>& AMakeHand)
    : TKVDrawComponentElement(AOwner) {
  FHand = AMakeHand ? AMakeHand(this) : TKRExternalClockHand::Create(this, this);
}
TKRBasicClockHand::~TKRBasicClockHand() { FreeObject(FHand); }
// The element has no window, so the focus is that of the control owning its list. Outside such a
// control, or before its window exists, the answer is false.
bool TKRBasicClockHand::GetIsFocused() {
  auto* clock = dynamic_cast<TWinControl*>(GetListOwner());
  return clock && clock->HandleAllocated() && clock->Focused();
}
void TKRBasicClockHand::InvalidateRange() {
  // The hand's own constructor already reports changes.
  if (FHand) FHand->DoInvalidateResources();
  Invalidate();
}
void TKRBasicClockHand::Invalidate() {
  // Repainting goes through the list to the host. An element that is in no such list has nothing
  // to repaint.
  if (auto* list = dynamic_cast<TKVComponentElements*>(GetList())) list->InvalidateOwner();
}
void TKRBasicClockHand::TimeDraw(const CXGraphics& AGraphics, bool, float ACenterX, float ACenterY, float AHalfWidth,
                                 float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth,
                                 float AOuterHeight, float AXCoef, float AYCoef) {
  if (!Visible()) return;
  FHand->Draw(AGraphics, ACenterX, ACenterY, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AOuterWidth,
              AOuterHeight, AXCoef, AYCoef);
}

KV_CLASS_IMPL(TKRBasicExternalClockHandElement)
KV_PUBLISHED(TKRBasicExternalClockHandElement) { Published.Unit("KRAnalogClock"); }
// Passing false lets the hand animate whether or not it is discrete, unlike the clock's own three
// hands. FHand already exists here, as the base constructor made it.
TKRBasicExternalClockHandElement::TKRBasicExternalClockHandElement(
    TComponent* AOwner, const std::function<TKRExternalClockHand*(TKRBasicClockHand*)>& AMakeHand)
    : TKRBasicClockHand(AOwner, AMakeHand), FAnimator(MakeAnimator(FHand, [this] { Invalidate(); }, false)) {}
// The animator holds the bare hand pointer, so it goes before the base destructor frees the hand.
TKRBasicExternalClockHandElement::~TKRBasicExternalClockHandElement() { FAnimator.reset(); }
void TKRBasicExternalClockHandElement::AfterConstruction() {
  inherited::AfterConstruction();
  FAnimator->SetFirstTime();
  InvalidateValue();
}
void TKRBasicExternalClockHandElement::BeforeDestruction() {
  FAnimator->Stop();
  inherited::BeforeDestruction();
}
bool TKRBasicExternalClockHandElement::Animating() { return FAnimator && FAnimator->Animating(); }
void TKRBasicExternalClockHandElement::IntSetValue(TDateTime AValue) {
  if (KRKeepClockTime(AValue) && FLock->GetAccess()->Setter(FValue, AValue)) InvalidateValue();
}
void TKRBasicExternalClockHandElement::SetTime(TDateTime ATime) { IntSetValue(ATime); }
void TKRBasicExternalClockHandElement::InvalidateValue() {
  // The animator is null while the base constructors run, and changes reported by the new hand can
  // arrive that early.
  if (!FAnimator || ComponentState().Contains(csDestroying)) return;
  FAnimator->AnimateTo(KRTwelveHourAngle(IntGetValue()), ComponentState().Contains(csDesigning));
  Invalidate();
}
void TKRBasicExternalClockHandElement::SetListOwner(TComponent* AOwner) {
  inherited::SetListOwner(AOwner);
  FAnimator->SetFirstTime();
}

KV_CLASS_IMPL(TKRExternalClockHandElement)
KV_PUBLISHED(TKRExternalClockHandElement) {
  Published.Unit("KRAnalogClock")
      .Property("InputPin", &TKRExternalClockHandElement::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("TimeSource", &TKRExternalClockHandElement::TimeSource, &TKRExternalClockHandElement::SetTimeSource)
      .Default(tsAuto)
      .Property("Value", &TKRExternalClockHandElement::Value, &TKRExternalClockHandElement::SetValue)
      .Alias<TTimeAlias>().Stored(&TKRExternalClockHandElement::IsValueStored)
      .Attr<SerializeUTCTimeAttribute>()
      .Property("Hand", &TKRExternalClockHandElement::Hand, &TKRExternalClockHandElement::SetHand);
}
TKRExternalClockHandElement::TKRExternalClockHandElement(TComponent* AOwner)
    : TKRBasicExternalClockHandElement(AOwner),
      FSource(this, FLock, [this](TDateTime AValue) { SetValue(AValue); }, [this] { DoTimer(); },
              [this] { InvalidateValue(); }) {}
void TKRExternalClockHandElement::BeforeDestruction() {
  // The timer and the pin's events end before the inherited call stops the animator they would
  // drive.
  FSource.Stop();
  inherited::BeforeDestruction();
}
void TKRExternalClockHandElement::SetTimeSource(TKRTimeSource AValue) {
  if (FSource.SetTimeSource(AValue)) InvalidateValue();
}
void TKRExternalClockHandElement::IntSetValue(TDateTime AValue) {
  // Shown at once whenever the hand does not show the system time.
  if (FSource.SetValue(AValue)) InvalidateValue();
}
void TKRExternalClockHandElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FSource.InputPin()->Disconnect();
  inherited::SetListOwner(AOwner);
  if (AOwner) InvalidateValue();
}
void TKRExternalClockHandElement::DoTimer() {
  const TDateTime t = KRCurrentTime();
  // Skips by this hand's own Discrete setting. With no child elements to inform, a skipped tick
  // does nothing at all.
  if (SameSecond(FHand->Discrete(), FHasLast, FLastTime, t)) return;
  InvalidateValue();
  FLastTime = t;
  FHasLast = true;
}

KV_CLASS_IMPL(TKRExternalClockControlHandElement)
KV_PUBLISHED(TKRExternalClockControlHandElement) {
  Published.Unit("KRAnalogClock")
      .Property("StatePin", &TKRExternalClockControlHandElement::StatePin)
      .Property("Value", &TKRExternalClockControlHandElement::Value, &TKRExternalClockControlHandElement::SetValue)
      .Alias<TTimeAlias>().Stored(&TKRExternalClockControlHandElement::IsValueStored)
      .Attr<SerializeUTCTimeAttribute>()
      .Property("Hand", &TKRExternalClockControlHandElement::Hand, &TKRExternalClockControlHandElement::SetHand);
}
TKRExternalClockControlHandElement::TKRExternalClockControlHandElement(TComponent* AOwner)
    : TKRBasicExternalClockHandElement(AOwner, [](TKRBasicClockHand* AElement) -> TKRExternalClockHand* {
        return TKRExternalControlClockHand::Create(AElement, AElement);
      }) {
  FStatePin = TRZDateTimeStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                          [this](TRZBasicPin*, const double& AValue, bool) {
                                            // Marks the value as coming from the pin, so
                                            // IntSetValue does not send it back there. It is
                                            // cleared on the failing path as well, or later drags
                                            // would no longer reach the pin.
                                            FInPinUpdate = true;
                                            try {
                                              SetValue(AValue);
                                            } catch (...) {
                                              FInPinUpdate = false;
                                              throw;
                                            }
                                            FInPinUpdate = false;
                                          });
  FStatePin->SetName("StatePin");
}
// NaN and an unchanged value end here, which also stops a value from going round between connected
// pins. The hand is brought up to date before the pin passes the value on.
void TKRExternalClockControlHandElement::IntSetValue(TDateTime AValue) {
  if (!KRKeepClockTime(AValue) || !FLock->GetAccess()->Setter(FValue, AValue)) return;
  InvalidateValue();
  if (!FInPinUpdate) FStatePin->SetValue(AValue);
}
void TKRExternalClockControlHandElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FStatePin->Disconnect();
  inherited::SetListOwner(AOwner);
  if (AOwner) InvalidateValue();
}
bool TKRExternalClockControlHandElement::HitTest(float X, float Y, const TKVHitTestGeometry& G) {
  // A hidden or disabled hand is never hit, so the mouse reaches what lies under it.
  if (!Visible() || !Enabled()) return false;
  return FHand->HitTest(int32_t(std::lround(X)), int32_t(std::lround(Y)), G.CenterX, G.CenterY, G.RadiusX, G.RadiusY,
                        G.Width, G.Height, 1, 1);
}
void TKRExternalClockControlHandElement::MouseDown(TMouseButton, TShiftState, float, float,
                                                   const TKVHitTestGeometry&) {
  // Dragging needs both flags. MouseUp clears only the second, so the hand stays selected and can
  // be turned further with the wheel.
  Hand()->SetSelected(true);
  Hand()->SetMouseDown(true);
}
void TKRExternalClockControlHandElement::MouseUp(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) {
  Hand()->SetMouseDown(false);
}
void TKRExternalClockControlHandElement::MouseEnter(float X, float Y) {
  Hand()->SetMouseOver(true, TPoint{int32_t(std::lround(X)), int32_t(std::lround(Y))}, true);
}
// The position is put far off the dial, so the hit test in the next Draw does not turn the hover
// state on again.
void TKRExternalClockControlHandElement::MouseLeave() { Hand()->SetMouseOver(false, TPoint{-100000, 0}, true); }
void TKRExternalClockControlHandElement::MouseMove(TShiftState, float X, float Y, const TKVHitTestGeometry& G) {
  // Stored before the checks, so that a hand which is not being dragged still has the current
  // position for its hover test.
  Hand()->SetMousePos(TPoint{int32_t(std::lround(X)), int32_t(std::lround(Y))});
  if (!Visible() || !Enabled() || !Hand()->Selected() || !Hand()->MouseIsDown()) return;
  const double dx = X - ((G.Width - 1) / 2 + G.CenterX), dy = Y - ((G.Height - 1) / 2 + G.CenterY);
  // Exactly on the centre the mouse gives no direction, so the hand keeps its time.
  if (dx == 0 && dy == 0) return;
  // The clockwise angle from 12 o'clock; a turn is half a day.
  double p = KVGetDegree(std::atan2(dy, dx)) + 90;
  // Adding 90 leaves -90 to 270, and the upper left quarter is the negative part. There atan2
  // gives -135 halfway between 9 and 12 o'clock, so -45, then 315; divided by 720 that is 0.4375,
  // or 10:30.
  if (p < 0) p += 360;
  // The result holds no date and lies in the first half of the day: a drag to 9 o'clock gives
  // 0.375, even if the value was 21:00 before.
  SetValue(p / 720);
}
bool TKRExternalClockControlHandElement::MouseWheel(TShiftState, int32_t AWheelDelta, float, float,
                                                    const TKVHitTestGeometry&) {
  // A hidden or disabled hand turns no more with the wheel than with the mouse.
  if (!Visible() || !Enabled() || !Hand()->Selected()) return false;
  // Within [0, 0.5) as a drag gives it: 0.5 is 0 again, and a value with a
  // date (from the pin) keeps only its place on the dial.
  double x = std::fmod(Value() + double(AWheelDelta) / 2880, 0.5);
  // One step is 1/2880 of a day, 30 seconds, and fmod keeps the sign. A step back from 0 gives
  // about -0.00035, which becomes 0.49965, or 11:59:30.
  if (x < 0) x += 0.5;
  if (x >= 0.5) x = 0; // a tiny negative rounds up to 0.5
  SetValue(x);
  return true;
}

// ---------------------------------------------------------------------------
// Registration

KV_REGISTER_PKG(KRAnalogClock::RegisterPkg)
void KRAnalogClock::RegisterPkg() {
  StartClassGroup(TControl::ClassInfo());
  // The classes below are registered with TControl's group active. The group that was active
  // before is put back at the end and after a failure, so that packages registered later are not
  // affected.
  const TClass previous = ActivateClassGroup(TControl::ClassInfo());
  try {
    RegisterComponents({TKRAnalogClock::ClassInfo()});
    KVRegisterLayerComponent(TKRAnalogClockLayer::ClassInfo(), "Clocks");
    // Puts the hand elements' base into the controls' group before the two elements descended from
    // it are registered below.
    GroupDescendentsWith(TKRBasicClockHand::ClassInfo(), TControl::ClassInfo());
    KVRegisterClockComponentElement(TKRAnalogClockElement::ClassInfo(), "Clocks");
    KVRegisterComponentElement(TKRExternalAnalogClockElement::ClassInfo(), "Clocks");
    KVRegisterMatrixComponentElement(TKRExternalAnalogClockMatrixLayer::ClassInfo(), "Clocks");
    TClassManagement::RegisterClasses({TKRExternalAnalogClockMatrixElement::ClassInfo()});
    KVRegisterClockComponentElement(TKRExternalClockHandElement::ClassInfo(), "Hands");
    KVRegisterClockComponentElement(TKRExternalClockControlHandElement::ClassInfo(), "Hands");
  } catch (...) {
    ActivateClassGroup(previous);
    throw;
  }
  ActivateClassGroup(previous);
}

} // namespace Korvane
