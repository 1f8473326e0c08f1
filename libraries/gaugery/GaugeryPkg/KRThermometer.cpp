/*
 * Paints a thermometer gauge in two layers: a cached bitmap for what does not depend on Value, and
 * the liquid, drawn afresh at each paint. IntDraw holds the write section and the cache mutex,
 * asks DrawBack for a new bitmap when none covers the shown part, then draws the elements, the
 * bitmap and the liquid. DrawBack also leaves the glass rectangles in fields that IntDraw reads,
 * so it has to run first. ScaleTicks, RangeBands and ValuePercent do the arithmetic without
 * drawing. The derived forms differ in where their values come from: an input pin or the host they
 * are embedded in.
 */
#include "KRThermometer.h"

#include <algorithm>
#include <cmath>

#include "KVDrawLayers.h"
#include "KVGDIPlus3D.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// The height above the bulb's centre at which walls of width AInner meet a
// circle of diameter AOuter: 0 when the walls are the wider.
float Junction(float AOuter, float AInner) { return std::sqrt(std::max(AOuter * AOuter - AInner * AInner, 0.0f)) / 2; }

// The tube's gradient: white shading over AColor across ARect.
CXBrush TubeBrush(const TCXRectF& ARect, TAlphaColor AColor) {
  Ref<TCXLinearGradientBrush> brush =
      New<TCXLinearGradientBrush>(ARect, AColor, TAlphaColor(0xFFFFFFFF), LinearGradientModeHorizontal);
  // Each factor is the share of white at that position across the width. At the left edge it is
  // 0.1, it peaks at 0.55 about a third of the way over, and from 0.73 to the right edge AColor
  // stands unmixed, which makes the tube look round.
  const float factors[] = {0.1f, 0.55f, 0.3f, 0, 0}, positions[] = {0, 0.35f, 0.6f, 0.73f, 1};
  brush->SetBlend(factors, positions);
  return CXBrush(brush);
}
} // namespace

// ---------------------------------------------------------------------------
// The glass

KV_CLASS_IMPL(TKRThermometerReservoir)
KV_PUBLISHED(TKRThermometerReservoir) {
  Published.Unit("KRThermometer")
      .Property("Size", &TKRThermometerReservoir::Size, &TKRThermometerReservoir::SetSize)
      .Property("ShowEmpty", &TKRThermometerReservoir::ShowEmpty, &TKRThermometerReservoir::SetShowEmpty)
      .Default(false);
}
TKRThermometerReservoir::TKRThermometerReservoir(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                 const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()} {
  FSize->SetValueDefault(0.25f);
}

KV_CLASS_IMPL(TKRThermometerIndicator)
KV_PUBLISHED(TKRThermometerIndicator) {
  // The two colour defaults repeat the field initialisers of the class (0xFFFF0000 and
  // 0xFF800000); change both places together.
  Published.Unit("KRThermometer")
      .Property("Width", &TKRThermometerIndicator::Width, &TKRThermometerIndicator::SetWidth)
      .Property("Color", &TKRThermometerIndicator::Color, &TKRThermometerIndicator::SetColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0xFFFF0000))
      .Property("BackColor", &TKRThermometerIndicator::BackColor, &TKRThermometerIndicator::SetBackColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0xFF800000))
      .Property("Reservoir", &TKRThermometerIndicator::Reservoir, &TKRThermometerIndicator::SetReservoir);
}
TKRThermometerIndicator::TKRThermometerIndicator(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                                 const TProc<>& AOnChange)
    : TJQBasicControlProperty(AOwnerProperty, AControl, AOnChange), FWidth{this, AControl, ChildChange()},
      FReservoir{this, AControl, ChildChange()} {
  // DrawBack resolves this size and the reservoir's against the same control width, so the
  // defaults 0.1 and 0.25 keep the tube narrower than the bulb.
  FWidth->SetValueDefault(0.1f);
}

KV_CLASS_IMPL(TKRThermometerBevel)
KV_PUBLISHED(TKRThermometerBevel) {
  // Has to match the initialiser of FColor in the class.
  Published.Unit("KRThermometer")
      .Property("Color", &TKRThermometerBevel::Color, &TKRThermometerBevel::SetColor)
      .Alias<TAlphaColorAlias>()
      .Default(TAlphaColor(0xFFD3D3D3));
}

// ---------------------------------------------------------------------------
// The thermometer

KV_CLASS_IMPL(TKRBasicThermometer)
KV_PUBLISHED(TKRBasicThermometer) {
  Published.Unit("KRThermometer")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Indicator", &TKRBasicThermometer::Indicator, &TKRBasicThermometer::SetIndicator)
      .Property("Border", &TKRBasicThermometer::Border, &TKRBasicThermometer::SetBorder)
      .Property("Caption", &TKRBasicThermometer::Caption, &TKRBasicThermometer::SetCaption)
      .Property("Scale", &TKRBasicThermometer::Scale, &TKRBasicThermometer::SetScale)
      .Property("Ranges", &TKRBasicThermometer::Ranges, &TKRBasicThermometer::SetRanges)
      .Property("Rotation", &TKRBasicThermometer::Rotation, &TKRBasicThermometer::SetRotation)
      .Property("Elements", &TKRBasicThermometer::Elements, &TKRBasicThermometer::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

TKRBasicThermometer::TKRBasicThermometer(TComponent* AOwner)
    : TKRBasicMinMaxInstrument(AOwner), FScale{this, this}, FCaption{this, this}, FRanges{this, this, 0.3f},
      FIndicator{this, this}, FBorder{this, this}, FRotation{this, this} {
  // The list is made in the body, after the owned properties, so code that can run earlier tests
  // FElements for null. It shares FLock, the lock that IntDraw takes for writing, and its
  // callbacks repaint this control and hand the current Min, Max and Value to the elements.
  FElements = TKVGaugeComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                [this] { UpdateEmbeddedValues(); });
  FScale->Size()->SetValueDefault(0.15f);
  FScale->MajorTicks()->Thickness()->SetValueDefault(0.01f);
  FScale->MajorTicks()->Length()->SetValueDefault(0.25f);
  FScale->MajorTicks()->Labels()->Size()->SetValueDefault(0.42f);
  FScale->MinorTicks()->Thickness()->SetValueDefault(0.005f);
  FScale->MinorTicks()->Length()->SetValueDefault(0.15f);
  FScale->MinorTicks()->Labels()->Size()->SetValueDefault(0.35f);
  FCaption->Position()->SetDefault(0.8f, 0);
  FCaption->Font()->SetSize(0.15f);
  FRanges->Size()->SetValueDefault(0.35f);
  FRanges->Width()->SetValueDefault(0.05f);
  FBorder->Width()->SetValueDefault(0.05f);
  // Inside a constructor this virtual call stops at this class: an override in a derived form is
  // not reached.
  SetBounds(Left(), Top(), 80, 200);
}

// FElements is a raw pointer, unlike the TOwnedMember properties, so it is freed by hand. The body
// runs before those members are destroyed, so they still exist while the elements go.
TKRBasicThermometer::~TKRBasicThermometer() { FreeObject(FElements); }

void TKRBasicThermometer::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

// The result is a share from 0 to 1, not a percentage; IntDraw multiplies it by the tube's height.
// The test against Max comes first, so with Min = Max = 50 a value of 60 gives 1 and a value of 50
// gives 0. The test for equal bounds keeps an empty range away from KRValueShare.
double TKRBasicThermometer::ValuePercent(double AValue) const {
  const double mn = Min(), mx = Max();
  if (AValue > mx) return 1;
  if (AValue < mn || mx == mn) return 0;
  return KRValueShare(AValue, mn, mx);
}

// Walks up from ABottom, one major tick per outer turn and the minor ones between it and the next
// in the inner loop. Example: 6 major and 4 minor ticks, Min 0, Max 100, ABottom 100 and ALength
// 100 give delta 20 and step 100 / (5 * 5) = 4. The major tick 0 sits at y 100, minor ticks 4, 8,
// 12 and 16 at 96, 92, 88 and 84, and the major tick 20 at 80.
std::vector<TKRBasicThermometer::TTick> TKRBasicThermometer::ScaleTicks(float ABottom, float ALength) const {
  std::vector<TTick> ticks;
  TKRInstrumentMajorTicks* major = FScale->MajorTicks();
  TKRLabeledInstrumentTicks* minor = FScale->MinorTicks();
  const uint32_t n = major->Count(), m = minor->Count();
  // Fewer than two major ticks: no positions to share out, no scale.
  if (n < 2) return ticks;
  const double mn = Min(), mx = Max(), delta = (mx - mn) / double(n - 1);
  // The test on n above also protects this line and the one before it: n is unsigned, so n - 1
  // would wrap at 0 and divide by zero at 1.
  const float step = ALength / float(double(n - 1) * (double(m) + 1));
  TKRScalePrecision* precision = FScale->Precision();
  const bool majorShown = major->Visible(), minorShown = minor->Visible();
  float y = ABottom;
  double v = mn;
  for (uint32_t i = 0; i < n; ++i) {
    const bool inner = i > 0 && i < n - 1;
    // The first and last major ticks have visibility switches of their own on top of the common
    // one. A label needs its tick: hiding the tick hides the text as well.
    const bool tick = majorShown && (inner || (i == 0 ? major->MinTick()->Visible() : major->MaxTick()->Visible()));
    const bool label = tick && major->Labels()->Visible() &&
                       (inner || (i == 0 ? major->MinTick()->TickLabel()->Visible()
                                         : major->MaxTick()->TickLabel()->Visible()));
    if (tick) ticks.push_back({y, true, label ? precision->TickText(v, mn, mx) : String()});
    // v moves on to the next major tick at once, so the minor labels below count from this saved
    // value.
    const double previous = v;
    v += delta;
    if (i == n - 1) {
      // The last turn leaves before the inner loop, so with the major ticks switched off the minor
      // tick at Max has to be added here.
      if (!majorShown && minorShown)
        ticks.push_back({y, false, minor->Labels()->Visible() ? precision->TickText(previous, mn, mx) : String()});
      break;
    }
    for (uint32_t j = 0; j <= m; ++j) {
      // j = 0 is the major tick's own place. A minor tick fills it only when the major set is
      // switched off as a whole; hiding just MinTick leaves the place empty.
      if (!(j == 0 && majorShown) && minorShown)
        ticks.push_back({y, false,
                         minor->Labels()->Visible()
                             ? precision->TickText(previous + double(j) * delta / (double(m) + 1), mn, mx)
                             : String()});
      y -= step;
    }
  }
  return ticks;
}

// Example: ATop 10, ALength 100 and ranges 0.5, 0.3 and 0.4. The first band is 50 high at y 60,
// the second 30 high at y 30. The third would start at -10, so it is cut to 40 - (10 - -10) = 20
// at y 10, and the loop ends. Items after the cut one get no band.
std::vector<TKRBasicThermometer::TBand> TKRBasicThermometer::RangeBands(float ATop, float ALength) const {
  std::vector<TBand> bands;
  TKRAnalogGaugeRanges* items = FRanges->Ranges();
  float y = ATop + ALength;
  for (int32_t k = 0; k < items->Count(); ++k) {
    const auto* item = static_cast<const TKRAnalogGaugeRange*>(items->Items(k));
    const float h = item->Range() * ALength;
    y -= h;
    if (y < ATop) {
      bands.push_back({ATop, h - (ATop - y), item->Color()});
      break;
    }
    bands.push_back({y, h, item->Color()});
  }
  return bands;
}

// Takes the same mutex that IntDraw holds, so a call from another thread waits until a running
// paint is over.
CXBitmap TKRBasicThermometer::BackgroundBitmap() {
  std::lock_guard guard(FCacheMutex);
  return FBackgroundBitmap;
}

TCXRect TKRBasicThermometer::BackgroundPart() {
  std::lock_guard guard(FCacheMutex);
  return FBackgroundPart;
}

// Clears the bitmap and nothing else: the glass rectangles and FBackgroundPart keep their last
// values until DrawBack lays them out again. The null bitmap is what makes the next paint rebuild.
void TKRBasicThermometer::DropCache() {
  std::lock_guard guard(FCacheMutex);
  FBackgroundBitmap = nullptr;
}

// Runs as early as the constructor's initialiser list. FCacheMutex and FElements are declared
// before the owned properties so that both are initialised by then; keep that order.
void TKRBasicThermometer::InvalidateRange() {
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying)) return;
  DropCache();
  if (FElements) KRInvalidateElementSizes(FElements);
}

// The range and value are read once, so the elements of one pass get the same three numbers. Items
// without IKVAnalogValueElement are skipped, and pin-driven elements accept the call but ignore
// it.
void TKRBasicThermometer::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  if (!FElements) return;
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVAnalogValueElement> element;
    if (Supports<IKVAnalogValueElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetMinMaxValue(mn, mx, v);
  }
}

// The cache has to go here because IntDraw merely checks that the cached part covers the shown
// one. After shrinking from 80 x 200 to 40 x 100 the old, larger picture would still pass that
// check.
void TKRBasicThermometer::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  DropCache();
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FElements) KRInvalidateElementSizes(FElements);
}

// Like SetChildOrder below, this uses FElements without a null test and so needs a fully
// constructed control.
void TKRBasicThermometer::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicThermometer::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Captions are part of the cached bitmap, so a text change goes through InvalidateRange, which
// drops it; a repaint alone would reuse the old picture.
void TKRBasicThermometer::CMTextChanged(TMessage& M) {
  inherited::CMTextChanged(M);
  InvalidateRange();
}

// Called by IntDraw with the write section and FCacheMutex held. W and H are the size of the whole
// picture, APart the piece of it to make. FBackgroundBitmap is assigned at the very end, so if
// drawing throws, the field stays null and the next paint tries again.
void TKRBasicThermometer::DrawBack(float W, float H, const TCXRect& APart) {
  CXBitmap bitmap = New<TCXBitmap>(APart.Width, APart.Height);
  FBackgroundPart = APart;
  CXGraphics g = New<TCXGraphics>(CXImage(bitmap));
  // Lets the drawing below use whole-picture coordinates: with APart at (300, 0) the point (310,
  // 20) lands on bitmap pixel (10, 20). IntDraw undoes the shift by drawing the bitmap at APart's
  // corner.
  g->TranslateTransform(-float(APart.X), -float(APart.Y));
  if (AntiAlias()) {
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    g->SetTextRenderingHint(TextRenderingHintAntiAlias);
  } else {
    g->SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
  }
  FIntHeight = H;
  float L = 0, T = 0;
  const TCXRectF box{0, 0, W, H};
  // Captions, plain and outlined at once.
  {
    const TJQCaptionGeometry geometry{W / 2, H / 2, W / 2, H / 2, W, W * 0.001f, box};
    std::vector<TJQCaptionPath> paths;
    FCaption->Draw(g, geometry, paths);
    TJQCaption::DrawPaths(g, geometry, paths);
  }
  // The bevel around the glass.
  float bw = 0, Wi = W;
  if (FBorder->Style() != bvsNone) {
    bw = FBorder->Width()->Get(W);
    // The bevel's outlines run bw / 2 outside the glass. With a bulb of 20 and bw = 4, Bo is 24
    // and the outline spans x 2 to 26, while the bulb itself spans 4 to 24.
    const float Bo = FIndicator->Reservoir()->Size()->Get(W) + bw, Io = FIndicator->Width()->Get(W) + bw;
    const TCXRectF bulb{bw / 2, H - Bo - bw / 2, Bo, Bo};
    // The height at which the bevel's side lines meet the bulb's ring. With a bulb of 18, a tube
    // of 6 and bw = 4 the radii are 15 and 9, so dO = sqrt(225 - 81) = 12. The max keeps the root
    // real when the tube is wider than the bulb.
    const float dO = std::sqrt(std::max((Bo / 2 + bw) * (Bo / 2 + bw) - (Io / 2 + bw) * (Io / 2 + bw), 0.0f));
    const TCXRectF tube{bw / 2 + (Bo - Io) / 2, Io / 2, Io, H - Io / 2 - Bo / 2 - dO};
    const TCXRectF cap{tube.X, bw / 2, Io, Io};
    const TAlphaColor light = 0xFFFFFFFF, dark = KVDimColor(FBorder->Color(), 0.65);
    const bool raised = FBorder->Style() == bvsRaised;
    // Styles other than bvsRaised swap the two colours, which reverses the apparent direction of
    // the light.
    const TAlphaColor first = raised ? light : dark, second = raised ? dark : light;
    // The two rings may be drawn only where they bound the glass. The first exclusion removes the
    // stretch along the tube, the second the mouth where the tube enters the bulb; without them
    // the ring lines would cross the tube.
    g->ExcludeClip(TCXRectF{0, tube.Y + bw / 2 + 0.5f, W + 1, tube.Height - bw / 2 - 1});
    g->ExcludeClip(TCXRectF{(Bo - Io) / 2 + 0.5f, bw + H - Bo - 2, Io, Bo / 2});
    KVDrawEllipse3DF(g, first, second, bulb, bw);
    KVDrawEllipse3DF(g, first, second, cap, bw);
    // The side lines lie in the stretch just excluded, so the clip has to be lifted before they
    // are drawn.
    g->ResetClip();
    KVDrawLine3DF(g, first, second, tube.X, tube.Y + bw / 2, tube.X, tube.Y + tube.Height, bw, false);
    KVDrawLine3DF(g, first, second, tube.X + tube.Width, tube.Y + bw / 2, tube.X + tube.Width,
                  tube.Y + tube.Height, bw, true);
    // The glass moves inside the bevel: H = 200 and bw = 4 leave a height of 192 starting at y 4.
    // Without a bevel it keeps the full size and starts at 0.
    FIntHeight = H - 2 * bw;
    L = T = bw;
    Wi = W - 2 * bw;
  }
  // The inner glass.
  const float I = FIndicator->Width()->Get(W), B = FIndicator->Reservoir()->Size()->Get(W);
  const float d = Junction(B, I);
  FBulbSize = B;
  FIndicatorWidth = I;
  FBulbRect = {L, T + FIntHeight - B, B, B};
  // The tube runs from the cap's centre down to the junction with the bulb. With B = 20, I = 12,
  // no bevel and a height of 200, d = sqrt(400 - 144) / 2 = 8, so the tube starts at 6, is 200 - 6
  // - 10 - 8 = 176 high and ends at 182, 8 above the bulb's centre at 190. The max stops a very
  // low control from getting a negative height.
  FIndicatorRect = {L + (B - I) / 2, T + I / 2, I, std::max(FIntHeight - I / 2 - B / 2 - d, 0.0f)};
  FTopRect = {FIndicatorRect.X, T, I, I};
  // The empty glass.
  const TAlphaColor bulbColor = FIndicator->Reservoir()->ShowEmpty() ? FIndicator->BackColor() : FIndicator->Color();
  g->ExcludeClip(TCXRectF{0, KRRoundFloat(FIndicatorRect.Y + bw / 2 + 1), KRRoundFloat(Wi + 1), KRRoundFloat(FIndicatorRect.Height - bw / 2 - 1)});
  KVFillBulb3DF(g, bulbColor, FBulbRect);
  // Adds to the exclusion above, leaving the cap's upper half to be filled. It comes after the
  // bulb is drawn and is lifted together with the first one.
  g->ExcludeClip(TCXRectF{KRRoundFloat(FTopRect.X), KRRoundFloat(FTopRect.Y + FTopRect.Height / 2 + 1), KRRoundFloat(FTopRect.Width + 0.5f),
                          KRRoundFloat(FTopRect.Height / 2)});
  KVFillBulb3DF(g, FIndicator->BackColor(), FTopRect);
  g->ResetClip();
  g->FillRectangle(*TubeBrush(FIndicatorRect, FIndicator->BackColor()), FIndicatorRect.X, FIndicatorRect.Y,
                   FIndicatorRect.Width, FIndicatorRect.Height);
  // Bands and scale both use these limits, the same ones the liquid column moves between, so a
  // tick lines up with the liquid's surface at its value.
  const float top = FIndicatorRect.Y, len = FIndicatorRect.Height, bottom = top + len;
  // The range bands.
  if (FRanges->Visible()) {
    // x is the centre line of the bands, not their left edge.
    const float x = FRanges->Size()->Get(Wi) + bw;
    float rw = FRanges->Width()->Get(Wi);
    g->FillRectangle(*CXBrush(New<TCXSolidBrush>(FRanges->Color())), x - rw / 2, top, rw, len);
    // The coloured bands take 80% of the strip, so a strip 10 wide shows a rim of 1 in the Ranges
    // colour on either side.
    rw *= 0.8f;
    for (const TBand& band : RangeBands(top, len))
      g->FillRectangle(*CXBrush(New<TCXSolidBrush>(band.Color)), x - rw / 2, band.Y, rw, band.Height);
  }
  // The scale.
  const std::vector<TTick> ticks = ScaleTicks(bottom, len);
  // With no ticks the picture is already complete. The bitmap must be stored on this exit too, or
  // each paint would build it again.
  if (ticks.empty()) {
    FBackgroundBitmap = bitmap;
    return;
  }
  TKRInstrumentMajorTicks* major = FScale->MajorTicks();
  TKRLabeledInstrumentTicks* minor = FScale->MinorTicks();
  const float right = FIndicatorRect.X + FIndicatorRect.Width + bw;
  const float x0 = right + FScale->Size()->Get(Wi);
  // Both sets of ticks start at x0. The labels are placed from the glass edge and not from the
  // tick ends, so changing a tick's length does not move its text.
  const float x1 = x0 + major->Length()->Get(Wi), x2 = x0 + minor->Length()->Get(Wi);
  const float xa = right + major->Labels()->Size()->Get(Wi), xb = right + minor->Labels()->Size()->Get(Wi);
  CXPen majorPen = New<TCXPen>(major->Brush()->GetGPBrush(box), major->Thickness()->Get(len));
  CXPen minorPen = New<TCXPen>(minor->Brush()->GetGPBrush(box), minor->Thickness()->Get(len));
  CXStringFormat format = New<TCXStringFormat>(int32_t(StringFormatFlagsNoClip));
  format->SetAlignment(StringAlignmentCenter);
  format->SetLineAlignment(StringAlignmentCenter);
  auto label = [&](TKRLabeledInstrumentTicks* ATicks, float AX, float AY, const String& AText) {
    TKRInstrumentTicksText* labels = ATicks->Labels();
    TJQControlFont* font = labels->Font();
    CXFont gpFont = New<TCXFont>(font->Name(), std::max(font->Size() * Wi, 0.5f), font->GPStyle(), UnitPoint);
    const TCXSizeF size = g->MeasureString(AText, *gpFont);
    const double a = labels->Angle() * M_PI / 180;
    // The width of the text's box after rotation, so that AX marks the left edge of the label at
    // any angle. A text of 40 x 10 gives 40 at 0 degrees and 10 at 90, and the centre goes to AX +
    // 20 or AX + 5.
    const float e = float(std::fabs(std::cos(a)) * size.Width + std::fabs(std::sin(a)) * size.Height);
    const TCXMatrix saved = g->GetTransform();
    g->TranslateTransform(AX + e / 2, AY);
    g->RotateTransform(labels->Angle());
    if (font->Pen()->Enabled()) {
      CXGraphicsPath path = New<TCXGraphicsPath>();
      // The huge layout rectangle is centred on the origin, so the centred format puts the text's
      // middle there, as DrawString does below, and leaves room enough that the text does not
      // wrap. The path is made at 2.66 times the font size; the scaling that follows brings it to
      // about 1.23 in width and 1.34 in height.
      path->AddString(AText, font->Name(), font->GPStyle(), std::max(2 * 1.33f * font->Size() * Wi, 0.5f),
                      TCXRectF{-1e5f, -1e5f, 2e5f, 2e5f}, format.Get());
      g->ScaleTransform(0.4625f, 0.505f);
      font->DrawOnGraphics(*g, *path, Wi * 0.001f);
    } else {
      g->DrawString(AText, *gpFont, TPointF{0, 0}, format.Get(), *font->Brush()->GetGPBrush(box));
    }
    // Puts back the saved matrix instead of resetting it, because the shift by APart has to stay
    // for the next tick.
    g->SetTransform(saved);
  };
  for (const TTick& tick : ticks) {
    g->DrawLine(tick.Major ? *majorPen : *minorPen, x0, tick.Y, tick.Major ? x1 : x2, tick.Y);
    if (!tick.Label.empty()) label(tick.Major ? major : minor, tick.Major ? xa : xb, tick.Y, tick.Label);
  }
  FBackgroundBitmap = bitmap;
}

// The elements are drawn before the bitmap and so lie beneath it, showing through where the bitmap
// is not opaque. The liquid comes last, on top of the empty glass.
void TKRBasicThermometer::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                  float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                  bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  // The write section for the whole paint: a pin thread's value or range
  // never changes half-way through, nor is the cache dropped under it.
  Ref<ILockSection> section = FLock->WriteLock();
  // No write section, no painting beyond the inherited part. The section is taken before the cache
  // mutex; keep this order.
  if (!section) return;
  std::lock_guard guard(FCacheMutex);
  float W = AWidth, H = AHeight;
  TCXMatrix matrix;
  // The layout from here on uses W and H as they stand after this call, not AWidth and AHeight.
  KVCalcTransformParams(Rotation(), W, H, matrix);
  AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
  const TCXGraphicsState state = AGraphics->Save();
  try {
    // The picture's pixels, of which only the part the target shows is made.
    const auto pixels = [](float ASide) {
      // The negated test sends NaN to 0 along with zero and negative sizes. Larger values are
      // capped as doubles before the cast, since converting a number outside the range of int32_t
      // is undefined.
      const double v = KRRoundFloat(ASide + 1);
      return !(v > 0) ? 0 : int32_t(std::min<double>(v, INT32_MAX));
    };
    const TCXRect part = AGraphics->ShownPart(pixels(W), pixels(H));
    // A cached picture is kept as long as it holds at least the part now shown; scrolling beyond
    // it forces a new one.
    if (FBackgroundBitmap && !TCXGraphics::Covers(FBackgroundPart, part)) FBackgroundBitmap = nullptr;
    if (!FBackgroundBitmap) DrawBack(W, H, part);
    const bool aa = AntiAlias();
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    const double mn = FMin, mx = FMax, value = FValue;
    const float hv = float(ValuePercent(value)) * FIndicatorRect.Height;
    // The column grows up from the tube's foot. For a tube at y 6 with height 176 and a value
    // halfway, hv is 88 and the column starts at 94. The extra half pixel reaches into the bulb,
    // which keeps a seam from showing there.
    const TCXRectF liquid{FIndicatorRect.X, FIndicatorRect.Y + FIndicatorRect.Height - hv, FIndicatorRect.Width,
                          hv + 0.5f};
    const float bw = FBorder->Style() != bvsNone ? FBorder->Width()->Get(W) : 0;
    // The elements, clipped to the glass.
    if (FElements->Count() > 0) {
      const TCXGraphicsState clip = AGraphics->Save();
      // Tube, bulb and cap overlap; the winding rule joins them into one shape, where the
      // alternate rule would cut holes into the overlaps.
      CXGraphicsPath glass = New<TCXGraphicsPath>(FillModeWinding);
      auto grown = [bw](const TCXRectF& R) { return TCXRectF{R.X - bw / 2, R.Y - bw / 2, R.Width + bw, R.Height + bw}; };
      const TCXRectF tube = grown(FIndicatorRect), bulb = grown(FBulbRect), cap = grown(FTopRect);
      glass->AddRectangle(tube);
      glass->AddEllipse(bulb.X, bulb.Y, bulb.Width, bulb.Height);
      glass->AddEllipse(cap.X, cap.Y, cap.Width, cap.Height);
      AGraphics->SetClip(*glass, CombineModeIntersect);
      // Shifts the elements' origin inside the bevel. It follows SetClip because the glass path is
      // in unshifted coordinates.
      AGraphics->TranslateTransform(bw, bw);
      for (int32_t i = 0; i < FElements->Count(); ++i) {
        // Set again for each element, as the one before may have changed the mode.
        if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
        auto* item = FElements->TWYComponentItems::GetItem(i);
        Ref<IKVAnalogComponentElement> analog;
        Ref<IKVDrawComponentElement> element;
        // The analog interface is tried first, so an item that supports both is drawn once,
        // through AnalogDraw. The host width passed on is the bulb's, not the control's.
        if (Supports<IKVAnalogComponentElement>(item, analog))
          analog->AnalogDraw(AGraphics, AContoursOnly, (FBulbSize + 1) / 2, H / 2, FBulbSize + 1, H + 1, AXCoef,
                             AYCoef);
        else if (Supports<IKVDrawComponentElement>(item, element))
          element->Draw(AGraphics, AContoursOnly, (FBulbSize + 1) / 2, H / 2, FBulbSize + 1, H + 1, AXCoef, AYCoef);
      }
      AGraphics->Restore(clip);
      if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    }
    AGraphics->DrawImage(*CXImage(FBackgroundBitmap), float(FBackgroundPart.X), float(FBackgroundPart.Y));
    // The cap fills only at Max or above. With Min = Max it stays empty even though the value
    // reaches Max.
    if (value >= mx && mn != mx) KVFillBulb3DF(AGraphics, FIndicator->Color(), FTopRect);
    if (FIndicator->Reservoir()->ShowEmpty() && value > mn) {
      const TCXGraphicsState clip = AGraphics->Save();
      const float bw2 = FBorder->Width()->Get(W);
      AGraphics->ExcludeClip(TCXRectF{0, KRRoundFloat(FIndicatorRect.Y + bw2 / 2 + 1), KRRoundFloat(W + 1),
                                      KRRoundFloat(FIndicatorRect.Height - bw2 / 2 - 1)});
      AGraphics->ExcludeClip(TCXRectF{KRRoundFloat((FBulbSize - FIndicatorWidth) / 2 + 0.5f),
                                      KRRoundFloat(bw2 + FIntHeight - FBulbSize - 1), KRRoundFloat(FIndicatorWidth),
                                      KRRoundFloat(FBulbSize / 2)});
      KVFillBulb3DF(AGraphics, FIndicator->Color(), FBulbRect);
      AGraphics->Restore(clip);
    }
    // The brush covers the same rectangle as the empty tube's, so the shading of the liquid lines
    // up with the glass. hv can be 0 above Min when the tube has no height.
    if (value > mn && hv > 0)
      AGraphics->FillRectangle(*TubeBrush(FIndicatorRect, FIndicator->Color()), liquid.X, liquid.Y, liquid.Width,
                               liquid.Height);
  } catch (...) {
    // A failure while drawing draws nothing more.
  }
  // Also reached after a failure, because the handler above swallows the exception, so clips and
  // shifts made since Save do not leak to the caller.
  AGraphics->Restore(state);
}

// ---------------------------------------------------------------------------
// Forms

KV_CLASS_IMPL(TKRExternalThermometer)
KV_PUBLISHED(TKRExternalThermometer) {
  Published.Unit("KRThermometer")
      KR_PUBLISH_PIN_RANGE(TKRExternalThermometer);
}
TKRExternalThermometer::TKRExternalThermometer(TComponent* AOwner) : TKRBasicThermometer(AOwner) {
  FInputPin = KRCreateInputPin(this);
}
void TKRExternalThermometer::SetListOwner(TComponent* AOwner) {
  // A null owner means the control leaves its list; the pin is disconnected before the inherited
  // call handles that.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRThermometer)
KV_PUBLISHED(TKRThermometer) {
  Published.Unit("KRThermometer")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRThermometer::Background, &TKRThermometer::SetBackground);
}
TKRThermometer::TKRThermometer(TComponent* AOwner) : TKRExternalThermometer(AOwner), FBackground{this, this} {}

KV_CLASS_IMPL(TKRThermometerLayer)
KV_PUBLISHED(TKRThermometerLayer) { Published.Unit("KRThermometer"); }

KV_CLASS_IMPL(TKRBasicThermometerElement)
KV_PUBLISHED(TKRBasicThermometerElement) {
  Published.Unit("KRThermometer")
      KR_PUBLISH_PLACEMENT(TKRBasicThermometerElement);
}
TKRBasicThermometerElement::TKRBasicThermometerElement(TComponent* AOwner, float AWidth, float AHeight, float AX,
                                                       float AY)
    : TKRBasicThermometer(AOwner), FPlacement(this, AWidth, AHeight, AX, AY) {}
void TKRBasicThermometerElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                      float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  // Takes back the 1 that IntDraw adds to the host sizes it passes to its
                  // elements: a host 200 high sends 201, and 200 arrives here.
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth - 1, AHostHeight - 1, true, AContoursOnly);
                });
}
void TKRBasicThermometerElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  // Value is set once both new bounds are in place. With Max before Min, a range moving up from
  // 0..10 to 100..200 passes through 0..200, so Min does not rise above Max on the way.
  SetMax(AMax);
  SetMin(AMin);
  SetValue(AValue);
}

KV_CLASS_IMPL(TKRThermometerElement)
KV_PUBLISHED(TKRThermometerElement) { Published.Unit("KRThermometer"); }

KV_CLASS_IMPL(TKRExternalThermometerElement)
KV_PUBLISHED(TKRExternalThermometerElement) {
  Published.Unit("KRThermometer")
      KR_PUBLISH_PIN_RANGE(TKRExternalThermometerElement);
}
TKRExternalThermometerElement::TKRExternalThermometerElement(TComponent* AOwner, float AWidth, float AHeight,
                                                             float AX, float AY)
    : TKRThermometerElement(AOwner, AWidth, AHeight, AX, AY) {
  FInputPin = KRCreateInputPin(this);
}
// Repeats TKRExternalThermometer::SetListOwner, since this class descends from the element branch
// and inherits nothing from that form.
void TKRExternalThermometerElement::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRExternalThermometerMatrixLayer)
KV_PUBLISHED(TKRExternalThermometerMatrixLayer) { Published.Unit("KRThermometer"); }
void TKRExternalThermometerMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalThermometerMatrixElement)
KV_PUBLISHED(TKRExternalThermometerMatrixElement) { Published.Unit("KRThermometer"); }

KV_REGISTER_PKG(KRThermometer::RegisterPkg)
void KRThermometer::RegisterPkg() {
  // The concrete forms are registered here; TKRBasicThermometer, TKRExternalThermometer and
  // TKRBasicThermometerElement serve as bases and are left out.
  KRRegisterDisplay(TKRThermometer::ClassInfo(), TKRThermometerLayer::ClassInfo(),
                    TKRExternalThermometerElement::ClassInfo(), TKRExternalThermometerMatrixLayer::ClassInfo(),
                    TKRExternalThermometerMatrixElement::ClassInfo(), "Gauges", "Gauges");
  // The element driven by its host's values is registered by a call of its own, apart from the
  // pin-driven forms above.
  KVRegisterGaugeComponentElement(TKRThermometerElement::ClassInfo(), "Gauges");
}

} // namespace Korvane
