/*
 * Draws a round gauge and runs its parts: the scale, the animated main hand, the added hand
 * elements, and the control, layer, element and matrix forms of the gauge. A new value or range
 * goes through ValueToAngle to a TKRHandAnimator, which moves the hand by clock steps and asks for
 * repaints from a timer, while UpdateEmbeddedValues passes the same numbers to the elements.
 * IntDraw paints cached face and overlay layers with the moving parts between them, and a mutex
 * guards that cache. Mouse input goes to the elements with the geometry the drawing uses.
 * Animators must be stopped before the objects they call are destroyed.
 */
#include "KRAngularGauge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KRInstrumentFace.h"
#include "KVDrawLayers.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
float N(float A) { return float(KVNormalizeAngle(A)); }
} // namespace

// ---------------------------------------------------------------------------
// Scale and hand

KV_CLASS_IMPL(TKRAngularGaugeScale)
KV_PUBLISHED(TKRAngularGaugeScale) {
  // A property that equals its stated default is left out of the form file, so these two numbers
  // must stay the angles a new scale starts with; otherwise a form saved with them reads back
  // differently.
  Published.Unit("KRAngularGauge")
      .Property("MinAngle", &TKRAngularGaugeScale::MinAngle, &TKRAngularGaugeScale::SetMinAngle).Default(315.0f)
      .Attr<DefaultSingleAttribute>(315.0f)
      .Property("MaxAngle", &TKRAngularGaugeScale::MaxAngle, &TKRAngularGaugeScale::SetMaxAngle).Default(225.0f)
      .Attr<DefaultSingleAttribute>(225.0f);
}
TKRAngularGaugeScale::TKRAngularGaugeScale(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                           const TProc<>& AOnChange)
    : TKRReversibleGaugeScale(AOwnerProperty, AControl, AOnChange) {
  Size()->SetValueDefault(0.9f);
}
// The properties count degrees the opposite way to the drawing, so taking them from 360 mirrors
// them and makes MaxAngle the start. With the defaults 315 and 225 the start is 360 - 225 = 135
// (lower left) and the end 360 - 315 = 45 (lower right), with the arc running clockwise over the
// top.
float TKRAngularGaugeScale::StartAngle() const { return 360 - N(MaxAngle()); }
float TKRAngularGaugeScale::EndAngle() const { return 360 - N(MinAngle()); }
// Found by way of the gap: start less end is 135 - 45 = 90 by default, and 360 - 90 leaves a sweep
// of 270. Equal angles leave a gap of 0 and so a full turn of 360, the case GetIsFullCircle
// reports.
float TKRAngularGaugeScale::Sweep() const { return 360 - N(StartAngle() - EndAngle()); }
// The clamp keeps a hand on the scale even when its value lies outside. On 0 to 100 with the
// default angles, 50 gives 135 + 270 * 0.5 = 270, straight up, and 100 gives 405: the result is
// not brought back below 360. A NaN passes through the clamp and comes out as a NaN angle, which
// AnimateTo ignores.
float TKRAngularGaugeScale::ValueToAngle(double AValue, double AMin, double AMax) const {
  // Min may lie above Max (a range falling along the scale): clamped between them either way.
  const double v = std::clamp(AValue, std::min(AMin, AMax), std::max(AMin, AMax));
  double p = KRValueShare(v, AMin, AMax) * 100;
  // Mirrors the place within the sweep and leaves the arc alone: 25 on a reversed 0 to 100 scale
  // is placed at 75 percent, 135 + 202.5 = 337.5 degrees.
  if (Reversed()) p = 100 - p;
  return float(StartAngle() + Sweep() * p / 100);
}

KV_CLASS_IMPL(TKRAngularGaugeHand)
KV_PUBLISHED(TKRAngularGaugeHand) { Published.Unit("KRAngularGauge"); }
TKRAngularGaugeHand::TKRAngularGaugeHand(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                         TKRAngularGaugeScale* AScale, const TProc<>& AOnChange)
    : TKRAngularHand(AOwnerProperty, AControl, AOnChange), FScale(AScale) {}
bool TKRAngularGaugeHand::GetIsFullCircle() {
  // Compared after normalising, so that whole turns make no difference. A hand that has no scale
  // yet answers false.
  return FScale && N(FScale->MaxAngle()) == N(FScale->MinAngle());
}

// ---------------------------------------------------------------------------
// Hand animation

TKRHandAnimator::TKRHandAnimator(TKRAngularHand* AHand, const TProc<>& ARepaint)
    : TKRHandAnimator(TKRHandMotion{[AHand](float A) { AHand->SetTargetAngle(A); },
                                    [AHand](float A) { AHand->SetAngle(A); }, [AHand] { return AHand->GetCurrentAngle(); },
                                    [AHand] { return AHand->PerformAnimation(); },
                                    [AHand] { return AHand->Animation()->Enabled(); }},
                      ARepaint) {}

// Takes the movement as functions, so the stepping below knows nothing of the hand. The
// constructor above fills them with calls through a plain pointer to a TKRAngularHand, which
// therefore has to outlive the animator.
TKRHandAnimator::TKRHandAnimator(TKRHandMotion AMotion, const TProc<>& ARepaint) : FMotion(std::move(AMotion)) {
  // The repaint runs on its own 25 ms timer, apart from the animation clock, so that steps
  // arriving faster than that share a repaint. It is created switched off; Step switches it on.
  FRefreshTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(uint32_t(25), TProc<>([this, ARepaint] {
                                                             if (ARepaint) ARepaint();
                                                             // Asked after the repaint, not before: when the last
                                                             // step has already dropped the subscription, the
                                                             // hand's final place is still painted once before
                                                             // the timer goes quiet.
                                                             if (!Animating()) FRefreshTimer->SetEnabled(false);
                                                           }),
                                                           false));
}

TKRHandAnimator::~TKRHandAnimator() { Stop(); }

// Can be called more than once: the owner calls it in BeforeDestruction, while the object is still
// whole, and the destructor calls it again. After it AnimateTo can only make the hand jump.
void TKRHandAnimator::Stop() {
  // Set before Unsubscribe takes the mutex. An AnimateTo that gets the mutex later sees the flag
  // and does not subscribe; one that got it earlier has left its handle for Unsubscribe to remove.
  FStopped = true;
  Unsubscribe();
  if (FRefreshTimer) {
    FRefreshTimer->SetEnabled(false);
    // The timer's procedure holds this animator's pointer, so it is taken away and not merely left
    // idle.
    FRefreshTimer->SetOnTimer(nullptr);
  }
}

bool TKRHandAnimator::Animating() {
  std::lock_guard guard(FMutex);
  return bool(FHandle);
}

// The handle is moved out under the mutex, so of two callers at once one finds it and the other
// finds nothing to do. The clock is called after the mutex has been released.
void TKRHandAnimator::Unsubscribe() {
  TProc<> handle;
  {
    std::lock_guard guard(FMutex);
    handle = std::move(FHandle);
    // A moved-from function need not be empty, and Animating takes a non-empty handle to mean that
    // the hand is moving.
    FHandle = nullptr;
  }
  if (handle) TAnimationClock::Unsubscribe(handle);
}

// Called by the animation clock. FMotion.Step answers false on arrival, which ends the
// subscription; the timer is switched on even then, so that the last movement gets its repaint.
void TKRHandAnimator::Step() {
  if (!FMotion.Step()) Unsubscribe();
  if (!FStopped) FRefreshTimer->SetEnabled(true);
}

// Can be called from a pin's thread as well as the main one. The caller passes an angle in drawing
// degrees; whether the hand glides or jumps there is decided here.
void TKRHandAnimator::AnimateTo(float AAngle, bool ADesigning) {
  // A value or range that is no number gives no place: the hand stays (a NaN
  // target would be stepped towards for good and the hand never drawn again).
  if (!std::isfinite(AAngle)) return;
  // Set before the choice below: if the hand is already under way, its running subscription simply
  // heads for the new target, with its speed kept.
  FMotion.SetTarget(AAngle);
  // The order matters: with animation off the first-time flag is not consumed, so a hand whose
  // animation is switched on later still jumps once before it begins to glide. After SetFirstTime
  // the next call jumps for the same reason, which puts a loaded or newly placed hand straight on
  // its value.
  if (!FMotion.Enabled() || FFirstTime.exchange(false) || ADesigning || FStopped) {
    FMotion.Jump(AAngle);
    Unsubscribe();
  } else if (FMotion.Current() != AAngle) {
    // Stopped is asked again under the mutex: a value from a pin thread can
    // meet the stop of the instrument's destruction after the test above,
    // and a subscription made after the stop would call a freed animator.
    bool stopped;
    {
      std::lock_guard guard(FMutex);
      stopped = FStopped;
      // At most one subscription is held; a second would step the hand twice for each tick of the
      // clock, and the first handle would be lost.
      if (!stopped && !FHandle) FHandle = TAnimationClock::Subscribe([this] { Step(); });
    }
    // With the clock out of reach the hand is set on its target directly, so that it does not stay
    // at an old angle.
    if (stopped) FMotion.Jump(AAngle);
  }
}

// ---------------------------------------------------------------------------
// The gauge

KV_CLASS_IMPL(TKRBasicAngularGauge)
KV_PUBLISHED(TKRBasicAngularGauge) {
  Published.Unit("KRAngularGauge")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Color", &TKRBasicAngularGauge::Color, &TKRBasicAngularGauge::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFD3D3D3))
      .Property("Border", &TKRBasicAngularGauge::Border, &TKRBasicAngularGauge::SetBorder)
      .Property("Caption", &TKRBasicAngularGauge::Caption, &TKRBasicAngularGauge::SetCaption)
      .Property("Glass", &TKRBasicAngularGauge::Glass, &TKRBasicAngularGauge::SetGlass)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Scale", &TKRBasicAngularGauge::Scale, &TKRBasicAngularGauge::SetScale)
      .Property("Ranges", &TKRBasicAngularGauge::Ranges, &TKRBasicAngularGauge::SetRanges)
      .Property("Hand", &TKRBasicAngularGauge::Hand, &TKRBasicAngularGauge::SetHand)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Center", &TKRBasicAngularGauge::Center, &TKRBasicAngularGauge::SetCenter)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("Elements", &TKRBasicAngularGauge::Elements, &TKRBasicAngularGauge::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

// FHand is given FScale's pointer and the animator FHand's, so the scale has to exist before the
// hand and the hand before the animator. The glass reports its changes to InvalidateRange, because
// it is part of the cached layers and not of the moving ones.
TKRBasicAngularGauge::TKRBasicAngularGauge(TComponent* AOwner)
    : TKRBasicMinMaxInstrument(AOwner), FBorder{this, this}, FCaption{this, this},
      FGlass{this, [this] { InvalidateRange(); }},
      FScale{this, this}, FRanges{this, this, 0.3f}, FHand{this, this, FScale.Get()}, FCenter{this, this} {
  FElements = TKVAngularAnalogComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                  [this] { UpdateEmbeddedValues(); });
  FAnimator = std::make_unique<TKRHandAnimator>(FHand, [this] { Invalidate(); });
  FBorder->SetShape(bshEllipse);
  FBorder->SetKeepSquare(true);
  FBorder->Width()->SetValueDefault(0.03f);
  FBorder->BevelOuter()->Width()->SetValueDefault(0.03f);
  FBorder->BevelInner()->Width()->SetValueDefault(0.03f);
  FBorder->BevelInner()->SetStyle(bvsLowered);
  FCaption->Position()->SetDefault(0, 0.7f);
  // Until this is set, the notifications that setting the defaults above may raise return early
  // from PopulateValue, InvalidateRange and UpdateEmbeddedValues, which need the animator and the
  // element list.
  FReady = true;
  TControl::SetBounds(Left(), Top(), 160, 160);
}

TKRBasicAngularGauge::~TKRBasicAngularGauge() {
  // The animator calls the hand through a plain pointer, and the hand is a member that goes after
  // this body, so the animator is destroyed first. The element list is a plain pointer too and is
  // freed by hand.
  FAnimator.reset();
  FreeObject(FElements);
}

void TKRBasicAngularGauge::BeforeDestruction() {
  // Done first, while the whole object still exists: from here on neither the clock nor the timer
  // can call into the gauge, and a value that still arrives from a pin only makes the hand jump.
  FAnimator->Stop();
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

bool TKRBasicAngularGauge::Animating() { return FAnimator && FAnimator->Animating(); }

// The single way from the stored value to the picture: it sends the main hand to the value's angle
// (at design time by a jump) and then hands the numbers on to the elements.
void TKRBasicAngularGauge::PopulateValue() {
  if (!FReady) return;
  FAnimator->AnimateTo(FScale->ValueToAngle(Value(), Min(), Max()), ComponentState().Contains(csDesigning));
  UpdateEmbeddedValues();
}

void TKRBasicAngularGauge::InvalidateValue() {
  inherited::InvalidateValue();
  PopulateValue();
}

// All four go together. The two bitmaps are copies made from the layers, so one that was kept
// would go on showing the old face. The mutex is recursive because IntDraw calls this while
// already holding it.
void TKRBasicAngularGauge::ClearCache() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  FBackgroundBitmap = nullptr;
  FGlassBitmap = nullptr;
  FFaceLayer = nullptr;
  FOverlayLayer = nullptr;
}

// The copy is made at the first request and kept until ClearCache. Before the gauge has been drawn
// there is no layer, and the answer is null.
CXBitmap TKRBasicAngularGauge::FaceBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  if (!FBackgroundBitmap && FFaceLayer) FBackgroundBitmap = FFaceLayer->ToBitmap();
  return FBackgroundBitmap;
}
CXBitmap TKRBasicAngularGauge::OverlayBitmap() {
  std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
  if (!FGlassBitmap && FOverlayLayer) FGlassBitmap = FOverlayLayer->ToBitmap();
  return FGlassBitmap;
}

void TKRBasicAngularGauge::InvalidateElementSizes() { KRInvalidateElementSizes(FElements); }

// A new range moves every angle, and a new border or scale also changes lengths, so the hand's
// outline, its target and the elements' sizes are all renewed. During destruction the parts may
// already be going, hence the early return.
void TKRBasicAngularGauge::InvalidateRange() {
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying) || !FReady) return;
  FHand->DoInvalidateResources();
  PopulateValue();
  InvalidateElementSizes();
}

// An element that offers IKVAnalogValueElement is served through it, and IKRGaugeValueElement is
// tried only when it does not, so an element with both receives the numbers once. Elements with
// neither are passed over.
void TKRBasicAngularGauge::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  if (!FReady) return;
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    IWYComponentItem* item = FElements->TWYComponentItems::GetItem(i);
    Ref<IKVAnalogValueElement> element;
    Ref<IKRGaugeValueElement> hand;
    if (Supports<IKVAnalogValueElement>(item, element)) element->SetMinMaxValue(mn, mx, v);
    else if (Supports<IKRGaugeValueElement>(item, hand)) hand->SetGaugeValues(mn, mx, v);
  }
}

void TKRBasicAngularGauge::Loaded() {
  inherited::Loaded();
  // Without this the hand would sweep from its starting angle to the loaded value when a form
  // opens.
  FAnimator->SetFirstTime();
  InvalidateValue();
}

void TKRBasicAngularGauge::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  ClearCache();
  // At least 5 by 5 pixels, so that the sizes worked out from the box, such as w - 1 and the
  // radius, do not start from zero or a negative width.
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 5), std::max(AHeight, 5));
  if (!FReady) return;
  FHand->DoInvalidateResources();
  InvalidateElementSizes();
}

void TKRBasicAngularGauge::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  // Reports the elements after the gauge's own children, which is how they come to be stored in
  // the form as part of the gauge.
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicAngularGauge::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Draws into the cached face only, so its cost falls on a rebuild and not on each movement of the
// hand. W and H are the box, R the inner radius and S the reference extent. The caller has already
// shifted the origin by the centre's offset.
void TKRBasicAngularGauge::DrawScale(const CXGraphics& G, float W, float H, float R, float S) {
  const float cx = (W - 1) / 2, cy = (H - 1) / 2;
  const float A0 = FScale->StartAngle(), A1 = FScale->EndAngle(), sweep = FScale->Sweep();
  const bool reversed = FScale->Reversed();
  // Band and ranges.
  const float bw = 2 * FRanges->Width()->Get(R);
  // d is the diameter of the line the pen follows, and the pen covers half its width on each side.
  // If Width gives 10 and Size 150, bw is 20 and d is 140, so the band covers radii 60 to 80. A
  // band too wide for its size makes d zero or less, and nothing is drawn.
  const float d = FRanges->Size()->Get(2 * R) - bw / 2;
  if (d > 0 && FRanges->Visible()) {
    G->DrawArc(*New<TCXPen>(FRanges->Color(), bw), cx - d / 2, cy - d / 2, d, d, A0, sweep);
  }
  // The coloured ranges do not depend on Visible, which governs the plain band alone. Their pen is
  // 0.8 of the band's, so a visible band shows along both their edges.
  if (d > 0) {
    float remaining = sweep, start = reversed ? A1 : A0;
    TKRAnalogGaugeRanges* ranges = FRanges->Ranges();
    for (int32_t i = 0; i < ranges->Count() && remaining > 0; ++i) {
      TKRAnalogGaugeRange* item = ranges->GetNoLockItem(i);
      // Each Range is a share of the sweep, laid end to end and cut at the scale's end. With a
      // sweep of 270 and items of 0.3, each takes 81 degrees; after three, 27 are left, so the
      // fourth is cut to 27 and any later ones are skipped.
      const float length = std::min(remaining, item->Range() * sweep);
      if (length > 0) {
        G->DrawArc(*New<TCXPen>(item->Color(), 0.8f * bw), cx - d / 2, cy - d / 2, d, d, start,
                   reversed ? -length : length);
      }
      start += reversed ? -length : length;
      remaining -= item->Range() * sweep;
    }
  }
  // Ticks and labels: none with fewer than two majors or no sweep.
  TKRInstrumentMajorTicks* major = FScale->MajorTicks();
  TKRLabeledInstrumentTicks* minor = FScale->MinorTicks();
  const uint32_t count = major->Count();
  // The steps below divide by count - 1. One major tick would divide by zero, and with none the
  // unsigned subtraction would wrap to a huge number. The band and ranges drawn above stay.
  if (count < 2 || sweep == 0) return;
  const uint32_t minors = minor->Count();
  const float Rs = FScale->Size()->Get(R);
  const TCXRectF box{0, 0, S, S};
  CXPen majorPen = New<TCXPen>(major->Brush()->GetGPBrush(box), major->Thickness()->Get(2 * R));
  CXPen minorPen = New<TCXPen>(minor->Brush()->GetGPBrush(box), minor->Thickness()->Get(2 * R));
  const float majorIn = Rs - major->Length()->Get(2 * R), minorIn = Rs - minor->Length()->Get(2 * R);
  const double mn = Min(), mx = Max();
  const double q = (mx - mn) / (count - 1);
  // Degrees from one tick to the next, minors included. With 11 majors, 4 minors between each pair
  // and a sweep of 270 that is 270 / (10 * 5) = 5.4, and q is 10 on a scale of 0 to 100. A
  // reversed scale starts at the end angle and steps back.
  const float step = sweep / float((count - 1) * (minors + 1)) * (reversed ? -1 : 1);
  // The ticks of each kind are stroked as one path (a stroke each costs far
  // more than its few pixels), then the labels are drawn over them.
  CXGraphicsPath majorTicks = New<TCXGraphicsPath>(), minorTicks = New<TCXGraphicsPath>();
  auto tick = [&](const CXGraphicsPath& APath, float AAngle, float AInner) {
    const double c = std::cos(AAngle * KRRadian), s = std::sin(AAngle * KRRadian);
    // Starts a new figure for each tick; without it the path would join the end of one tick to the
    // start of the next.
    APath->StartFigure();
    APath->AddLine(float(cx + Rs * c), float(cy + Rs * s), float(cx + AInner * c), float(cy + AInner * s));
  };
  struct TLabel {
    TKRLabeledInstrumentTicks* Ticks;
    float Angle;
    String Text;
  };
  std::vector<TLabel> labels;
  auto label = [&](TKRLabeledInstrumentTicks* ATicks, float AAngle, const String& AText) {
    labels.push_back({ATicks, AAngle, AText});
  };
  TKRScalePrecision* precision = FScale->Precision();
  float angle = reversed ? A1 : A0;
  // In double: a single-precision sum gave the labels of a scale far from 0
  // (100000000 .. 100000100) values of its own steps.
  double value = mn;
  for (uint32_t i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    // The first and last ticks have switches of their own, as have their labels below; those in
    // between follow the major ticks' Visible alone. The first tick is the one at Min, wherever a
    // reversed scale puts it.
    const bool tickShown = i > 0 && !last ? true : (i == 0 ? major->MinTick()->Visible() : major->MaxTick()->Visible());
    const bool labelShown =
        i > 0 && !last ? true : (i == 0 ? major->MinTick()->TickLabel()->Visible() : major->MaxTick()->TickLabel()->Visible());
    if (major->Visible() && tickShown) tick(majorTicks, angle, majorIn);
    // Labels do not depend on the tick marks: hidden major ticks can still carry visible labels.
    if (major->Labels()->Visible() && labelShown) label(major, angle, precision->TickText(value, mn, mx));
    if (last) {
      // With the major ticks hidden, the minor ones take their places too; here that is done for
      // the last place, which the inner loop does not reach.
      if (!major->Visible() && minor->Visible()) {
        tick(minorTicks, angle, minorIn);
        if (minor->Labels()->Visible()) label(minor, angle, precision->TickText(mx, 0, q));
      }
      break;
    }
    // Runs minors + 1 times, so the angle moves on by one whole major step even when nothing is
    // drawn. At j = 0 the place belongs to the major tick and is left to it unless the majors are
    // hidden.
    for (uint32_t j = 0; j <= minors; ++j) {
      if (minor->Visible() && (j > 0 || !major->Visible())) {
        tick(minorTicks, angle, minorIn);
        // The text is made for a scale from 0 to q, one major step, and not for the whole range.
        // With q 10 and 4 minors, the ticks after 20 read 22, 24, 26 and 28.
        if (minor->Labels()->Visible())
          label(minor, angle, precision->TickText(value + double(j) * q / (double(minors) + 1), 0, q));
      }
      angle += step;
    }
    value += q;
  }
  if (majorTicks->GetPointCount() > 0) G->DrawPath(*majorPen, *majorTicks);
  if (minorTicks->GetPointCount() > 0) G->DrawPath(*minorPen, *minorTicks);
  for (const TLabel& l : labels) {
    TKRInstrumentTicksText* text = l.Ticks->Labels();
    const float radius = text->Size()->Get(Rs);
    KRDrawTickLabel(G, text, float(cx + radius * std::cos(l.Angle * KRRadian)),
                    float(cy + radius * std::sin(l.Angle * KRRadian)), l.Text, R, W, box);
  }
}

void TKRBasicAngularGauge::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                   float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                   bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  // Saves the caller's transform, clip and modes, which are given back at the end whether or not
  // the drawing succeeded.
  const TCXGraphicsState state = AGraphics->Save();
  bool faceDrawn = false;
  try {
    float w = AWidth, h = AHeight;
    // The largest square that fits, centred: a 200 x 160 box is drawn as 160 x 160, moved 20 to
    // the right. Geometry repeats this for the mouse, so the two must change together.
    if (FBorder->KeepSquare()) {
      const float m = std::min(w, h);
      AGraphics->TranslateTransform((w - m) / 2, (h - m) / 2);
      w = h = m;
    }
    const TKRFaceLengths L = KRFaceLengths(FBorder, w, h);
    const float S = L.S, F = L.T, R = S / 2 - F;
    const float ox = FCenter->Position()->X() * S, oy = FCenter->Position()->Y() * S;
    const bool aa = AntiAlias();
    CXCachedBitmap face, overlay;
    TCXRect facePart;
    {
      // Held from the check to the copying of the references, so that a ClearCache from another
      // thread cannot come between them. The local references then keep the layers alive while
      // they are drawn after the mutex is released.
      std::lock_guard<std::recursive_mutex> guard(FCacheMutex);
      // Only the part of the face the target shows is made; anew when it shows more.
      const TCXRect part = AGraphics->ShownPart(KRFacePixels(w), KRFacePixels(h));
      // The call names this class, so an override in a derived class is not run from inside the
      // drawing.
      if (FFaceLayer && !TCXGraphics::Covers(FFacePart, part)) TKRBasicAngularGauge::ClearCache();
      if (!FFaceLayer) {
        TKRFaceBitmaps built = KRBuildFace(
            w - 1, h - 1, w - 1, h - 1, FColor, FBorder, FGlass, FCaption, aa,
            [&](const CXGraphics& G) {
              G->TranslateTransform(ox, oy);
              DrawScale(G, w, h, R, S);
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
    // From here the box is one less in each direction, as the face was built. The main hand gets
    // the one added back below, and TKRBasicGaugeHand::Draw adds it back for the element hands.
    w -= 1, h -= 1;
    // The first drawing, in the graphics' compositing mode (IntDrawCoversLayer).
    AGraphics->DrawCachedBitmap(*face, float(facePart.X), float(facePart.Y));
    faceDrawn = true;
    // The face may have been copied over whatever the target held; what follows has to blend with
    // it, or its transparent pixels would cut holes in the face.
    AGraphics->SetCompositingMode(CompositingModeSourceOver);
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    const TCXGraphicsState clipState = AGraphics->Save();
    // The clip costs a mask per fill: left out when all that follows stays
    // inside the circle of radius R the face's inside holds (the round and
    // square shapes): the hand alone, its shadow's offset included.
    const TJQBorderShape shape = FBorder->Shape();
    // Example: with S 160, R 70, a centred pivot and a reach of 60, the farthest point is 60 + 3.2
    // + 1 = 64.2, within 70, so no clip is needed. The glass must be visible because the cap is
    // otherwise drawn in this pass as well, and its size is not measured here.
    const bool inside = FElements->Count() == 0 && FGlass->Visible() && shape != bshDiamond &&
                        shape != bshRoundDiamond &&
                        (!FHand->Visible() || std::hypot(ox, oy) + FHand->Reach(R) + 0.02f * S + 1 <= R);
    if (!inside) AGraphics->SetClip(*KRFaceClipPath(FBorder, KRFaceLengths(FBorder, w, h), w, h), CombineModeIntersect);
    // Elements come before the main hand, so the hand lies over them; the overlay with the glass
    // covers both.
    FElements->Draw(AGraphics, AContoursOnly, R, R, w, h, AXCoef, AYCoef);
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    FHand->Draw(AGraphics, ox, oy, R, R, w + 1, h + 1, w + 1, h + 1, 1, 1);
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    // The cap is drawn here whenever no glass layer holds it.
    // Its box is the hand's less one, so that both centre on the pivot.
    if (!FGlass->Visible()) FCenter->Draw(AGraphics, w, h, S, aa);
    // Ends the clip before the overlay, which is drawn whole.
    AGraphics->Restore(clipState);
    if (overlay) AGraphics->DrawCachedBitmap(*overlay, float(facePart.X), float(facePart.Y));
  } catch (...) {
    // What was painted stays.
  }
  // Also closes the inner saved state when an exception skipped its own Restore, since restoring
  // an earlier state discards those saved after it.
  AGraphics->Restore(state);
  // An uncleared layer that got no face is cleared.
  if (!faceDrawn && AGraphics->GetCompositingMode() == CompositingModeSourceCopy) AGraphics->Clear(0);
}

bool TKRBasicAngularGauge::IntDrawCoversLayer(float AWidth, float AHeight) {
  // A square face in an oblong box leaves strips it does not paint: 20 pixels on each side of a
  // 200 x 160 box. The layer then has to be cleared beforehand.
  return !FBorder->KeepSquare() || AWidth == AHeight;
}

TKRBasicAngularGauge::TGeometry TKRBasicAngularGauge::Geometry() {
  float w = float(Width()), h = float(Height()), left = 0, top = 0;
  if (FBorder->KeepSquare()) {
    const float m = std::min(w, h);
    left = (w - m) / 2, top = (h - m) / 2;
    w = h = m;
  }
  const TKRFaceLengths L = KRFaceLengths(FBorder, w, h);
  const float ox = FCenter->Position()->X() * L.S, oy = FCenter->Position()->Y() * L.S;
  // Filled by position, so the order must match the struct's fields. With 200 x 160 and no centre
  // offset the pivot is at 20 + 159 / 2 = 99.5 across and 79.5 down.
  return {left + (w - 1) / 2 + ox, top + (h - 1) / 2 + oy, L.S / 2 - L.T, ox, oy, L.S, left, top};
}

// The full control size goes out with the pivot's offset from its middle, not with the square's
// place. A receiver that works out (Width - 1) / 2 + CenterX gets the pivot of Geometry again: 199
// / 2 = 99.5 for a width of 200.
TKVHitTestGeometry TKRBasicAngularGauge::MouseGeometry() {
  const TGeometry g = Geometry();
  TKVHitTestGeometry m;
  m.CenterX = g.OX, m.CenterY = g.OY, m.RadiusX = m.RadiusY = g.R;
  m.Width = float(Width()), m.Height = float(Height());
  m.StartAngle = FScale->StartAngle(), m.EndAngle = FScale->EndAngle();
  m.Reversed = FScale->Reversed();
  m.Min = Min(), m.Max = Max(), m.Value = Value();
  return m;
}

bool TKRBasicAngularGauge::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  // Elements get no mouse input at design time, here and in the handlers below. The size of the
  // wheel's turn is reduced to its direction, so a fast turn counts as one step.
  if (!ComponentState().Contains(csDesigning))
    FElements->MouseWheel(AShift, AWheelDelta > 0 ? 1 : -1, float(AMousePos.X), float(AMousePos.Y), MouseGeometry());
  return inherited::DoMouseWheel(AShift, AWheelDelta, AMousePos);
}

void TKRBasicAngularGauge::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!ComponentState().Contains(csDesigning)) {
    // The gauge takes the focus only when an element accepted the press. That lets a selected
    // control hand show its focused colour.
    if (FElements->MouseDown(AButton, AShift, float(X), float(Y), MouseGeometry()) && Parent() && CanFocus())
      SetFocus();
  }
  inherited::MouseDown(AButton, AShift, X, Y);
}
void TKRBasicAngularGauge::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  inherited::MouseMove(AShift, X, Y);
  if (!ComponentState().Contains(csDesigning)) FElements->MouseMove(AShift, float(X), float(Y), MouseGeometry());
}
void TKRBasicAngularGauge::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!ComponentState().Contains(csDesigning)) FElements->MouseUp(AButton, AShift, float(X), float(Y), MouseGeometry());
  inherited::MouseUp(AButton, AShift, X, Y);
}
void TKRBasicAngularGauge::DoMouseLeave() {
  if (!ComponentState().Contains(csDesigning)) FElements->MouseLeave();
  inherited::DoMouseLeave();
}

// ---------------------------------------------------------------------------
// Forms

KV_CLASS_IMPL(TKRExternalAngularGauge)
KV_PUBLISHED(TKRExternalAngularGauge) {
  Published.Unit("KRAngularGauge")
      KR_PUBLISH_PIN_RANGE(TKRExternalAngularGauge);
}
TKRExternalAngularGauge::TKRExternalAngularGauge(TComponent* AOwner)
    : TKRBasicAngularGauge(AOwner), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalAngularGauge::SetListOwner(TComponent* AOwner) {
  // Disconnected before the base class lets go of the owner, so the pin brings no further values
  // to an element that has left its list.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRAngularGauge)
KV_PUBLISHED(TKRAngularGauge) {
  Published.Unit("KRAngularGauge")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRAngularGauge::Background, &TKRAngularGauge::SetBackground)
      .Property("TabStop", &TKRAngularGauge::TabStop, &TKRAngularGauge::SetTabStop).Default(false);
}
TKRAngularGauge::TKRAngularGauge(TComponent* AOwner) : TKRExternalAngularGauge(AOwner), FBackground{this, this} {
  FBackground->SetVisibleDefault(false);
}
void TKRAngularGauge::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                              float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  // Fills the whole box, including the strips beside a square face, before the base class draws
  // the gauge over it.
  if (FBackground->Visible()) {
    CXGraphicsPath box = New<TCXGraphicsPath>();
    box->AddRectangle(TCXRectF{0, 0, AWidth, AHeight});
    FBackground->Fill(AGraphics, *box, TCXRectF{0, 0, AWidth, AHeight});
  }
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
}
bool TKRAngularGauge::IntDrawCoversLayer(float AWidth, float AHeight) {
  // With a background the face is no longer the first drawing. If the layer were left uncleared
  // and the face copied into it, the copy would wipe out the background beneath it.
  return !FBackground->Visible() && inherited::IntDrawCoversLayer(AWidth, AHeight);
}
void TKRAngularGauge::WMSetFocus(TMessage& M) {
  inherited::WMSetFocus(M);
  // The colour of a selected control hand depends on the focus
  // (TKRControlAngularGaugeHand::GetColor), so gaining or losing it needs a repaint.
  Invalidate();
}
void TKRAngularGauge::WMKillFocus(TMessage& M) {
  inherited::WMKillFocus(M);
  Invalidate();
}

KV_CLASS_IMPL(TKRAngularGaugeLayer)
KV_PUBLISHED(TKRAngularGaugeLayer) { Published.Unit("KRAngularGauge"); }

KV_CLASS_IMPL(TKRBasicAngularGaugeElement)
KV_PUBLISHED(TKRBasicAngularGaugeElement) { Published.Unit("KRAngularGauge"); }
TKRBasicAngularGaugeElement::TKRBasicAngularGaugeElement(TComponent* AOwner, float ASize, float AY)
    : TKRBasicAngularGauge(AOwner), FPlacement(this, ASize, ASize, 0, AY) {}
void TKRBasicAngularGaugeElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                       float AYCoef) {
  if (!Visible()) return;
  // KRDrawElement works out the element's box from its size and position and calls back with the
  // box's width and height, in which the gauge draws itself as it would in a window.
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight,
                Border()->KeepSquare(), [&](float W, float H) {
                  IntDraw(AGraphics, AXCoef, AYCoef, W, H, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}
void TKRBasicAngularGaugeElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  SetMin(AMin);
  SetMax(AMax);
  SetValue(AValue);
}

KV_CLASS_IMPL(TKRAngularGaugeElement)
KV_PUBLISHED(TKRAngularGaugeElement) {
  Published.Unit("KRAngularGauge")
      KR_PUBLISH_PLACEMENT(TKRAngularGaugeElement);
}

KV_CLASS_IMPL(TKRExternalAngularGaugeElement)
KV_PUBLISHED(TKRExternalAngularGaugeElement) {
  Published.Unit("KRAngularGauge")
      KR_PUBLISH_PIN_RANGE(TKRExternalAngularGaugeElement);
}
TKRExternalAngularGaugeElement::TKRExternalAngularGaugeElement(TComponent* AOwner, float ASize, float AY)
    : TKRAngularGaugeElement(AOwner, ASize, AY), FInputPin(KRCreateInputPin(this)) {}
void TKRExternalAngularGaugeElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
  // Joining a list places the hand and passes the value on to this gauge's own elements.
  if (AOwner) InvalidateValue();
}

void TKRExternalAngularGaugeElement::SetList(TWYComponentItems* AList) {
  // An element can leave by its list as well as by its list owner, so both ways disconnect the
  // pin.
  if (!AList) FInputPin->Disconnect();
  inherited::SetList(AList);
}

KV_CLASS_IMPL(TKRExternalAngularGaugeMatrixLayer)
KV_PUBLISHED(TKRExternalAngularGaugeMatrixLayer) { Published.Unit("KRAngularGauge"); }
void TKRExternalAngularGaugeMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight, true);
}

KV_CLASS_IMPL(TKRExternalAngularGaugeMatrixElement)
KV_PUBLISHED(TKRExternalAngularGaugeMatrixElement) { Published.Unit("KRAngularGauge"); }

// ---------------------------------------------------------------------------
// Hand elements

KV_CLASS_IMPL(TKRBasicGaugeHand)
KV_PUBLISHED(TKRBasicGaugeHand) { Published.Unit("KRAngularGauge"); }
TKRBasicGaugeHand::TKRBasicGaugeHand(TComponent* AOwner,
                                     const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand)
    : TKVDrawComponentElement(AOwner) {
  // A derived class can supply another kind of hand through AMakeHand. The hand starts without a
  // scale and is neither drawn nor sent to a value until SetListOwner gives it one. It is a plain
  // pointer, freed in the destructor.
  FHand = AMakeHand ? AMakeHand(this) : TKRAngularGaugeHand::Create(this, this, nullptr);
}
TKRBasicGaugeHand::~TKRBasicGaugeHand() { FreeObject(FHand); }

// Null while the element is in no list, or in one whose owner is not an angular gauge; callers
// have to test it.
TKRBasicAngularGauge* TKRBasicGaugeHand::Gauge() const {
  return dynamic_cast<TKRBasicAngularGauge*>(const_cast<TKRBasicGaugeHand*>(this)->GetListOwner());
}

void TKRBasicGaugeHand::Draw(const CXGraphics& AGraphics, bool, float AHalfWidth, float AHalfHeight,
                             float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  TKRBasicAngularGauge* gauge = Gauge();
  if (!Visible() || !gauge || !FHand->Scale()) return;
  // The gauge's main hand's geometry: its box is one more than the one passed.
  const float W = AHostWidth + 1, H = AHostHeight + 1, S = std::min(W, H);
  const float ox = gauge->Center()->Position()->X() * S, oy = gauge->Center()->Position()->Y() * S;
  // The half sizes the gauge passes are its inner radius, so this hand's lengths follow the same
  // radius as the main hand's.
  FHand->Draw(AGraphics, ox, oy, AHalfWidth, AHalfHeight, W, H, W, H, AXCoef, AYCoef);
}
void TKRBasicGaugeHand::InvalidateSize() {
  inherited::InvalidateSize();
  FHand->DoInvalidateResources();
}
void TKRBasicGaugeHand::Invalidate() { KRInvalidateElement(this, GetList()); }

KV_CLASS_IMPL(TKRBasicGaugeHandElement)
KV_PUBLISHED(TKRBasicGaugeHandElement) { Published.Unit("KRAngularGauge"); }
// FAnimator belongs to this class and FHand to its base, so the animator is destroyed before the
// base's destructor frees the hand it points to.
TKRBasicGaugeHandElement::TKRBasicGaugeHandElement(
    TComponent* AOwner, const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand)
    : TKRBasicGaugeHand(AOwner, AMakeHand),
      FAnimator(std::make_unique<TKRHandAnimator>(FHand, [this] { Invalidate(); })) {}
void TKRBasicGaugeHandElement::BeforeDestruction() {
  FAnimator->Stop();
  inherited::BeforeDestruction();
}
void TKRBasicGaugeHandElement::AnimateToAngle(float AAngle) {
  FAnimator->AnimateTo(AAngle, ComponentState().Contains(csDesigning));
}
void TKRBasicGaugeHandElement::SetListOwner(TComponent* AOwner) {
  inherited::SetListOwner(AOwner);
  auto* gauge = dynamic_cast<TKRBasicAngularGauge*>(AOwner);
  // The scale belongs to the gauge. Leaving it sets null here, so the hand does not keep a pointer
  // into a gauge that may be destroyed.
  FHand->SetScale(gauge ? gauge->Scale() : nullptr);
  // In a new gauge the old angle means nothing, so the hand appears on its value without a sweep.
  FAnimator->SetFirstTime();
  if (gauge) InvalidateValue();
}

KV_CLASS_IMPL(TKRGaugeMinMaxHandElement)
KV_PUBLISHED(TKRGaugeMinMaxHandElement) {
  Published.Unit("KRAngularGauge")
      .Property("Hand", &TKRGaugeMinMaxHandElement::Hand, &TKRGaugeMinMaxHandElement::SetHand)
      .Property("Mode", &TKRGaugeMinMaxHandElement::Mode, &TKRGaugeMinMaxHandElement::SetMode).Default(gmmMax)
      .Property("AutoReset", &TKRGaugeMinMaxHandElement::AutoReset, &TKRGaugeMinMaxHandElement::SetAutoReset);
}
TKRGaugeMinMaxHandElement::TKRGaugeMinMaxHandElement(TComponent* AOwner)
    : TKRBasicGaugeHandElement(AOwner),
      FAutoReset(TKRGaugeMinMaxAutoReset::Create(this, FLock, TProc<>([this] { Reset(); }))) {
  // The timer is started by SetGaugeValues once there is an extreme to time; a new element has
  // none.
  FAutoReset->Disable();
}
TKRGaugeMinMaxHandElement::~TKRGaugeMinMaxHandElement() { FreeObject(FAutoReset); }
void TKRGaugeMinMaxHandElement::SetMode(TKRGaugeMinMaxMode AValue) {
  // The held extreme stays. The next value is compared in the new way: with 80 held, a change to
  // the minimum makes a following 60 the new extreme.
  FLock->GetAccess()->Setter(FMode, AValue, [this] { Invalidate(); });
}
void TKRGaugeMinMaxHandElement::SetListOwner(TComponent* AOwner) {
  // Set before the base class runs, so that the first value from the new gauge replaces the
  // extreme held in the old one. The gauge's present value is then supplied as that first value.
  FFirst = true;
  inherited::SetListOwner(AOwner);
  if (TKRBasicAngularGauge* gauge = Gauge()) SetGaugeValues(gauge->Min(), gauge->Max(), gauge->Value());
}
// Keeps two numbers: the extreme, where the hand stands, and the last value, to which Reset
// returns it. In maximum mode the values 40, 70, 55 leave 70 held and 55 waiting; when the period
// ends the hand goes to 55. The state changes under the write lock, and the timer and hand are
// driven from copies after it.
void TKRGaugeMinMaxHandElement::SetGaugeValues(double AMin, double AMax, double AValue) {
  bool restart = false, pending = false;
  double held;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FMin = AMin, FMax = AMax;
    // A value that is no number holds nothing (held, no later value would
    // pass it): the extreme and the reset value stay.
    if (!std::isnan(AValue)) {
      FResetValue = AValue;
      if (FFirst) FHeld = AValue;
      FFirst = false;
      // Equality counts as well, so a value that stays at its extreme keeps restarting the period
      // and the hand does not drop while it lasts.
      if (FMode == gmmMax ? AValue >= FHeld : AValue <= FHeld) {
        FHeld = AValue;
        restart = true;
      }
    }
    pending = FHeld != FResetValue;
    held = FHeld;
  }
  // The period runs from the last new extreme: a value that falls back
  // later does not start it again.
  if (!FAutoReset->Enabled()) FAutoReset->Disable();
  else if (restart) {
    FAutoReset->Enable();
    FAutoReset->Reset();
  } else if (pending) {
    // An extreme is waiting and the timer may have been off, for example because AutoReset was
    // disabled when the extreme came. A timer that already runs is left alone, which keeps its
    // period.
    if (!FAutoReset->Active()) FAutoReset->Enable();
  } else FAutoReset->Disable();
  // The held value is clamped for the angle but not in the field: 70 held on a range cut to 0..50
  // shows at the end, and shows as 70 again when the range widens.
  if (FHand->Scale()) AnimateToAngle(FHand->Scale()->ValueToAngle(held, AMin, AMax));
}
// Called by the auto-reset timer. The last value becomes the new extreme, so nothing is pending
// and the timer stops until SetGaugeValues starts it again.
void TKRGaugeMinMaxHandElement::Reset() {
  double held, mn, mx;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FHeld = FResetValue;
    held = FHeld, mn = FMin, mx = FMax;
  }
  FAutoReset->Disable();
  if (FHand->Scale()) AnimateToAngle(FHand->Scale()->ValueToAngle(held, mn, mx));
  Invalidate();
}

KV_CLASS_IMPL(TKRBasicExternalGaugeHandElement)
KV_PUBLISHED(TKRBasicExternalGaugeHandElement) {
  Published.Unit("KRAngularGauge")
      .Property("Range", &TKRBasicExternalGaugeHandElement::Range, &TKRBasicExternalGaugeHandElement::SetRange)
      .Property("Value", &TKRBasicExternalGaugeHandElement::Value, &TKRBasicExternalGaugeHandElement::SetValue)
      .Default(0.0);
}
TKRBasicExternalGaugeHandElement::TKRBasicExternalGaugeHandElement(
    TComponent* AOwner, const std::function<TKRAngularGaugeHand*(TKRBasicGaugeHand*)>& AMakeHand)
    : TKRBasicGaugeHandElement(AOwner, AMakeHand), FRange{this, this, [this] { return IsRangeStored(); },
                                               [this] { InvalidateValue(); }} {}
void TKRBasicExternalGaugeHandElement::SetValue(double AValue) {
  // Setter answers whether the value changed, and an equal one stops here. The value is stored as
  // given, unclamped; ValueToAngle holds the hand on the scale.
  if (FLock->GetAccess()->Setter(FValue, AValue)) InvalidateValue();
}
// The hand uses its own range when that is enabled, otherwise the gauge's last one. With an own
// range of 0..200, a value of 50 stands a quarter along the scale, at 202.5 degrees with the
// default angles, whatever the gauge itself shows. Range and value are read in one section, so
// they belong together.
void TKRBasicExternalGaugeHandElement::InvalidateValue() {
  if (!FHand || !FHand->Scale()) return;
  double lo, hi, v;
  {
    Ref<ILockSection> section = FLock->ReadLock();
    if (!section) return;
    const bool own = FRange->Enabled();
    lo = own ? FRange->Min() : FGaugeMin;
    hi = own ? FRange->Max() : FGaugeMax;
    v = FValue;
  }
  AnimateToAngle(FHand->Scale()->ValueToAngle(v, lo, hi));
  Invalidate();
}
// The gauge's own value is ignored: this hand shows its own, and takes from the gauge just the
// range it falls back on.
void TKRBasicExternalGaugeHandElement::SetGaugeValues(double AMin, double AMax, double) {
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    FGaugeMin = AMin, FGaugeMax = AMax;
  }
  InvalidateValue();
}
void TKRBasicExternalGaugeHandElement::Loaded() {
  inherited::Loaded();
  FAnimator->SetFirstTime();
  InvalidateValue();
}

KV_CLASS_IMPL(TKRExternalGaugeHandElement)
KV_PUBLISHED(TKRExternalGaugeHandElement) {
  // Value is published again, here with a stored rule in place of the fixed default the base class
  // gives it.
  Published.Unit("KRAngularGauge")
      .Property("InputPin", &TKRExternalGaugeHandElement::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Hand", &TKRExternalGaugeHandElement::Hand, &TKRExternalGaugeHandElement::SetHand)
      .Property("Value", &TKRExternalGaugeHandElement::Value, &TKRExternalGaugeHandElement::SetValue)
      .Stored(&TKRExternalGaugeHandElement::IsValueStored);
}
TKRExternalGaugeHandElement::TKRExternalGaugeHandElement(TComponent* AOwner)
    : TKRBasicExternalGaugeHandElement(AOwner) {
  FInputPin = TRZRealAndRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid, bool) {
        // The supplied range is stored in the hand's Range even while that is disabled, but moves
        // the hand only once it is enabled. It goes before the value, so the value's final angle
        // is worked out on the new range.
        if (ARangeValid) {
          FRange->SetMin(AMin);
          FRange->SetMax(AMax);
        }
        SetValue(AValue);
      });
  FInputPin->SetName("InputPin");
}
void TKRExternalGaugeHandElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}
void TKRExternalGaugeHandElement::SetList(TWYComponentItems* AList) {
  if (!AList) FInputPin->Disconnect();
  inherited::SetList(AList);
}

KV_CLASS_IMPL(TKRControlAngularGaugeHand)
KV_PUBLISHED(TKRControlAngularGaugeHand) {
  Published.Unit("KRAngularGauge")
      .Property("SelectedColor", &TKRControlAngularGaugeHand::SelectedColor, &TKRControlAngularGaugeHand::SetSelectedColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF0000FF))
      .Property("MouseOverColor", &TKRControlAngularGaugeHand::MouseOverColor,
                &TKRControlAngularGaugeHand::SetMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFFA500))
      .Property("SelectedMouseOverColor", &TKRControlAngularGaugeHand::SelectedMouseOverColor,
                &TKRControlAngularGaugeHand::SetSelectedMouseOverColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF6495ED));
}
// Selection shows only while the control has the focus; a selected hand keeps its selection when
// the focus leaves but goes back to the plain colour. The mouse being over it picks the second
// colour of each pair.
TAlphaColor TKRControlAngularGaugeHand::GetColor() {
  const bool focused = FSelected && FControl && FControl->GetIsFocused();
  if (FMouseOver) return focused ? SelectedMouseOverColor() : MouseOverColor();
  return focused ? SelectedColor() : Color();
}
void TKRControlAngularGaugeHand::SetSelected(bool AValue) {
  // The exchange makes the test and the change one step, so of several callers setting the same
  // state one notifies the control.
  if (FSelected.exchange(AValue) == AValue) return;
  if (FControl) {
    FControl->SelectionChange();
    FControl->Invalidate();
  }
}

KV_CLASS_IMPL(TKRExternalGaugeControlHandElement)
KV_PUBLISHED(TKRExternalGaugeControlHandElement) {
  Published.Unit("KRAngularGauge")
      .Property("StatePin", &TKRExternalGaugeControlHandElement::StatePin)
      .Property("Hand", &TKRExternalGaugeControlHandElement::Hand, &TKRExternalGaugeControlHandElement::SetHand)
      .Property("OnChange", &TKRExternalGaugeControlHandElement::OnChange, &TKRExternalGaugeControlHandElement::SetOnChange);
}
TKRExternalGaugeControlHandElement::TKRExternalGaugeControlHandElement(TComponent* AOwner)
    : TKRBasicExternalGaugeHandElement(AOwner, [](TKRBasicGaugeHand* AOwnerHand) -> TKRAngularGaugeHand* {
        return TKRControlAngularGaugeHand::Create(AOwnerHand, AOwnerHand, nullptr);
      }) {
  FStatePin = TRZRealAndRangedStatePin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid, bool) {
        // Marks the change as coming from the pin, so that SetValue neither sends it back out
        // through the same pin nor raises OnChange.
        FInPinUpdate = true;
        try {
          // A value or range end that is no number leaves the hand's as it
          // was: stored, the wheel and the drag would send NaN on.
          if (ARangeValid && std::isfinite(AMin) && std::isfinite(AMax)) {
            FRange->SetMin(AMin);
            FRange->SetMax(AMax);
          }
          if (std::isfinite(AValue)) SetValue(AValue);
        } catch (...) {
          // Cleared on a failure too; left set, it would silence the user's later changes.
          FInPinUpdate = false;
          throw;
        }
        FInPinUpdate = false;
      });
  FStatePin->SetName("StatePin");
}
// The range for user input: the hand's own if enabled, otherwise the one in the gauge's mouse
// geometry. Both ends are read in one section, so they form a pair. The first may be the larger.
std::pair<double, double> TKRExternalGaugeControlHandElement::ValueRange(const TKVHitTestGeometry& G) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (FRange->Enabled()) return {FRange->Min(), FRange->Max()};
  return {G.Min, G.Max};
}
// Values from the pin, from code and from the mouse all pass here. An unchanged value stops at
// once, so a drag that stays on one value sends nothing; a pin's value moves the hand but is not
// reported onward.
void TKRExternalGaugeControlHandElement::SetValue(double AValue) {
  if (!FLock->GetAccess()->Setter(FValue, AValue)) return;
  InvalidateValue();
  if (FInPinUpdate) return;
  FStatePin->SubmitValueRange(AValue, FRange->Min(), FRange->Max());
  if (TWYRealRangedNotifyEvent event = OnChange()) event(this, AValue, FRange->Min(), FRange->Max());
}
bool TKRExternalGaugeControlHandElement::HitTest(float X, float Y, const TKVHitTestGeometry& G) {
  if (!Visible() || !Enabled()) return false;
  // The geometry is the one the hand is drawn with, so what can be grabbed is what is seen. A
  // hidden or disabled hand cannot be grabbed.
  return FHand->HitTest(int32_t(std::lround(X)), int32_t(std::lround(Y)), G.CenterX, G.CenterY, G.RadiusX, G.RadiusY,
                        G.Width, G.Height, G.XCoef, G.YCoef);
}
void TKRExternalGaugeControlHandElement::MouseDown(TMouseButton, TShiftState, float, float,
                                                   const TKVHitTestGeometry&) {
  // The two states end differently: the release clears the pressed one, while the selection stays,
  // so the wheel goes on working after a click. MouseMove needs both.
  Hand()->SetSelected(true);
  Hand()->SetMouseDown(true);
}
void TKRExternalGaugeControlHandElement::MouseUp(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) {
  Hand()->SetMouseDown(false);
}
void TKRExternalGaugeControlHandElement::MouseEnter(float, float) {
  // Returns when the state is already right, so moving about over the hand causes no repaints.
  if (Hand()->MouseOver()) return;
  Hand()->SetMouseOver(true);
  Invalidate();
}
void TKRExternalGaugeControlHandElement::MouseLeave() {
  if (!Hand()->MouseOver()) return;
  Hand()->SetMouseOver(false);
  Invalidate();
}
// Turns the pointer's direction from the pivot into a value, the reverse of ValueToAngle. On the
// default scale a pointer straight above the pivot is 135 degrees past the start, half the sweep
// of 270, and gives the middle of the range.
void TKRExternalGaugeControlHandElement::MouseMove(TShiftState, float X, float Y, const TKVHitTestGeometry& G) {
  if (!Visible() || !Enabled() || !Hand()->Selected() || !Hand()->MouseIsDown()) return;
  const auto [lo, hi] = ValueRange(G);
  const double dx = X - ((G.Width - 1) / 2 + G.CenterX), dy = Y - ((G.Height - 1) / 2 + G.CenterY);
  // Exactly on the pivot there is no direction, so the value stays.
  if (dx == 0 && dy == 0) return;
  const double a0 = G.StartAngle, a1 = G.EndAngle;
  const double angle = KVGetDegree(std::atan2(dy, dx));
  // Degrees forward from the scale's start, brought to zero or more by the loop that follows.
  double r = angle - a0;
  while (r < 0) r += 360;
  const double span = 360 - KVNormalizeAngle(a0 - a1);
  double f = r / span;
  if (f > 1) {
    // In the gap: the nearer end.
    const double dStart = std::fabs(KVNormalizeAngle(KVNormalizeSmallAngle(a0) - KVNormalizeAngle(angle)));
    const double dEnd = std::fabs(KVNormalizeSmallAngle(KVNormalizeAngle(a1) - KVNormalizeAngle(angle)));
    f = dStart >= dEnd ? 1 : 0;
  }
  // ValueToAngle mirrors a reversed scale, so the share is mirrored back. This comes after the
  // choice of end, which concerns the arc and not the values.
  if (G.Reversed) f = 1 - f;
  SetValue(KRMoveAlong(lo, f, lo, hi));
}
bool TKRExternalGaugeControlHandElement::MouseWheel(TShiftState, int32_t AWheelDelta, float, float,
                                                    const TKVHitTestGeometry& G) {
  // A hidden or disabled hand turns no more with the wheel than with the mouse.
  if (!Visible() || !Enabled() || !Hand()->Selected() || AWheelDelta == 0) return false;
  const auto [lo, hi] = ValueRange(G);
  const double step = AWheelDelta > 0 ? 1 : -1;
  // One step is a hundredth of the range: 2 on 0 to 200. The range may fall, and std::clamp needs
  // its lower bound first, hence the min and max. On a falling range a step up moves towards the
  // second end, so the number becomes smaller.
  SetValue(std::clamp(KRMoveAlong(Value(), step * 0.01, lo, hi), std::min(lo, hi), std::max(lo, hi)));
  // Counts as handled even at the end of the range, where the value no longer changes.
  return true;
}
void TKRExternalGaugeControlHandElement::SetList(TWYComponentItems* AList) {
  if (!AList) FStatePin->Disconnect();
  inherited::SetList(AList);
}

KV_REGISTER_PKG(KRAngularGauge::RegisterPkg)
void KRAngularGauge::RegisterPkg() {
  StartClassGroup(TControl::ClassInfo());
  // The active class group is shared by all registration, so the previous one is put back both on
  // success and when registering throws.
  const TClass previous = ActivateClassGroup(TControl::ClassInfo());
  try {
    RegisterComponents({TKRAngularGauge::ClassInfo()});
  } catch (...) {
    ActivateClassGroup(previous);
    throw;
  }
  ActivateClassGroup(previous);
  KVRegisterLayerComponent(TKRAngularGaugeLayer::ClassInfo(), "Gauges");
  KVRegisterAngularAnalogComponentElement(TKRExternalGaugeHandElement::ClassInfo(), "Hands");
  KVRegisterAngularAnalogComponentElement(TKRGaugeMinMaxHandElement::ClassInfo(), "Hands");
  KVRegisterAngularAnalogComponentElement(TKRExternalGaugeControlHandElement::ClassInfo(), "Hands");
  KVRegisterGaugeComponentElement(TKRAngularGaugeElement::ClassInfo(), "Gauges");
  KVRegisterComponentElement(TKRExternalAngularGaugeElement::ClassInfo(), "Gauges");
  KVRegisterMatrixComponentElement(TKRExternalAngularGaugeMatrixLayer::ClassInfo(), "Gauges");
  // Registered by class alone, without a category as the others have, so that it can be found by
  // name when a form is read.
  TClassManagement::RegisterClasses({TKRExternalAngularGaugeMatrixElement::ClassInfo()});
}

} // namespace Korvane
