/*
 * Turns a floating-point value into a row of segment digits with an optional sign bar, and wraps
 * that readout as a control, a layer, elements and a matrix layer. Two free functions hold the
 * arithmetic: one sizes the row from the range, the other cuts the value into cells. On each paint
 * IntDraw calls Init, which stores the digit count and cell width, and then reads both back to
 * place the digits and the sign. A value or range arrives through the setters, from a pin or a
 * host, and is passed on to the embedded elements by UpdateEmbeddedValues. Drawing holds the read
 * lock throughout, while stored values change under the write lock.
 */
#include "KRSegmentGauge.h"

#include <algorithm>
#include <cmath>

#include "KRSegmentText.h"
#include "KVDrawLayers.h"
#include "KVGDIPlus3D.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {

// The design range of NumberDigits further down repeats this 30. Base 16 takes four bits a digit,
// so 30 digits use 120 of the 128 bits that KRSegmentGaugeCells divides; raise the limit only with
// both in mind.
constexpr uint32_t KMaxDigits = 30;

// The integer digits of a finite magnitude in ABase, counted exactly (at
// most KMaxDigits + 1 are needed); 1 below 1.
uint32_t IntegerDigits(double AMagnitude, uint32_t ABase) {
  // Compares against growing powers instead of taking a logarithm, which could round the wrong way
  // at an exact power: in base 10, 99 stops at p = 100 with 2, and 100 passes it and gives 3. The
  // bound on n ends the loop for huge magnitudes with 31, one more than fits.
  uint32_t n = 1;
  for (double p = ABase; p <= AMagnitude && n <= KMaxDigits; p *= ABase) ++n;
  return n;
}

} // namespace

// Gives the number of digit cells in the row, between 1 and 30; the sign has its own area and is
// not counted. Without AAutoSize the range, base and precision play no part.
uint32_t KRSegmentGaugeDigitCount(double AMin, double AMax, uint32_t ABase, bool AAutoSize, uint32_t ANumberDigits,
                                  bool AFixedPrecision, uint32_t APrecisionDigits) {
  if (!AAutoSize) return std::clamp<uint32_t>(ANumberDigits, 1, KMaxDigits);
  ABase = std::clamp<uint32_t>(ABase, 2, 16);
  // The end further from zero decides the width. A range of -50 to 150 with two fixed decimals
  // takes m = 150, so 3 integer digits + 2 decimals = 5 cells.
  const double m = std::max(std::fabs(AMin), std::fabs(AMax));
  // Counted as the end shows, rounded at its decimals (the fixed ones; none
  // otherwise): 99.999 with two decimals shows 100.00, three integer digits.
  const double scale = std::pow(double(ABase), double(AFixedPrecision ? std::min(APrecisionDigits, 400u) : 0u));
  // When the scale overflows to infinity this becomes NaN, and the next line then counts the
  // unrounded m instead. A range end that is itself not finite asks for the full 30 cells.
  const double shown = std::nearbyint(m * scale) / scale;
  const uint32_t n = !std::isfinite(m) ? KMaxDigits : IntegerDigits(std::isfinite(shown) ? shown : m, ABase);
  // Bounded as NumberDigits is: a range from a file or a pin cannot ask for more cells.
  return std::clamp<uint32_t>(n + (AFixedPrecision ? APrecisionDigits : 0), 1, KMaxDigits);
}

// Cuts the magnitude of AValue into ADigits cells, index 0 being the leftmost. The sign is dropped
// here, as DrawSign shows it. A value that is not finite or does not fit gives a row of dashes.
std::vector<TKRSegmentGaugeCell> KRSegmentGaugeCells(double AValue, uint32_t ADigits, uint32_t ABase,
                                                     bool AFixedPrecision, uint32_t APrecisionDigits,
                                                     bool ALeadingZero) {
  const uint32_t N = std::clamp<uint32_t>(ADigits, 1, KMaxDigits);
  ABase = std::clamp<uint32_t>(ABase, 2, 16);
  // Filled with dashes up front, so each early return below already yields the complete "does not
  // fit" row.
  std::vector<TKRSegmentGaugeCell> cells(N, TKRSegmentGaugeCell{u'-', false, false});
  const double magnitude = std::fabs(AValue);
  if (!std::isfinite(magnitude)) return cells;
  // f is the number of decimals. Fixed precision takes it as given; otherwise the cells left over
  // by the integer digits become decimals, so 150 in four cells gets f = 1 and shows as 150.0.
  int32_t f = AFixedPrecision ? int32_t(std::min(APrecisionDigits, 400u))
                              : int32_t(N) - int32_t(IntegerDigits(magnitude, ABase));
  // Compared in double first: only a scaled magnitude below Base^N (at most
  // 16^30 < 2^128) is converted.
  const double limit = std::pow(double(ABase), double(N));
  double scaled = std::nearbyint(magnitude * std::pow(double(ABase), double(f)));
  // With automatic decimals a rounding that carries into one more integer
  // digit (9.9996 in four digits) gives up one decimal, as 10.00 fits.
  if (!AFixedPrecision && !(scaled < limit))
    scaled = std::nearbyint(magnitude * std::pow(double(ABase), double(--f)));
  // Written as a negated "less than" so that NaN, which comes from zero times an overflowed power,
  // ends in dashes as well. With two fixed decimals in four cells, 123.4 scales to 12340, which is
  // not below 10000, so it shows dashes too.
  if (!(scaled < limit)) return cells;
  unsigned __int128 F = static_cast<unsigned __int128>(scaled);
  static const char16_t KDigits[] = u"0123456789ABCDEF";
  // Digits come off the low end, so k counts from the right while cells are stored from the left.
  // 7.25 in five cells with two decimals has F = 725: k = 0 gives 5, k = 1 gives 2, k = 2 gives 7
  // with the point, and k = 3 and 4 are blank unless ALeadingZero is set.
  for (uint32_t k = 0; k < N; ++k) {
    // u is the decimal place of this cell: positive right of the point, 0 for the units digit,
    // negative above it.
    const int32_t u = f - int32_t(k);
    const uint32_t d = uint32_t(F % ABase);
    F /= ABase;
    // F has already been divided, so F == 0 means that no higher digit follows and a zero here is
    // a leading one; the middle zero of 105 stays because F is still 1. The units cell is never
    // blanked, so zero shows at least one digit.
    cells[N - 1 - k] = {KDigits[d], u < 0 && !ALeadingZero && d == 0 && F == 0, u == 0};
  }
  return cells;
}

// ---------------------------------------------------------------------------
// Digits and sign

KV_CLASS_IMPL(TKRSegmentGaugeDigits)
KV_PUBLISHED(TKRSegmentGaugeDigits) {
  // The design ranges match the limits that the two functions above clamp to, so a value set in
  // code outside them is still drawn within them.
  Published.Unit("KRSegmentGauge")
      .Property("NumberDigits", &TKRSegmentGaugeDigits::NumberDigits, &TKRSegmentGaugeDigits::SetNumberDigits)
      .Default(uint32_t(4))
      .Attr<DesignRangeAttribute>(1, 30)
      .Property("AutoSize", &TKRSegmentGaugeDigits::AutoSize, &TKRSegmentGaugeDigits::SetAutoSize)
      .Default(true)
      .Property("Base", &TKRSegmentGaugeDigits::Base, &TKRSegmentGaugeDigits::SetBase)
      .Default(uint32_t(10))
      .Attr<DesignRangeAttribute>(2, 16);
}

KV_CLASS_IMPL(TKRSignSegmentOffsets)
KV_PUBLISHED(TKRSignSegmentOffsets) {
  Published.Unit("KRSegmentGauge")
      .Property("Separation", &TKRSignSegmentOffsets::Separation, &TKRSignSegmentOffsets::SetSeparation);
}
TKRSignSegmentOffsets::TKRSignSegmentOffsets(TPersistent* AOwnerProperty, IJQBasicControl* AControl,
                                             const TProc<>& AOnChange)
    : TJQElementOffsets(AOwnerProperty, AControl, AOnChange), FSeparation{this, AControl, ChildChange()} {
  // Distance between the plus and the minus, measured against the digit height in DrawSign. It has
  // no effect while ShowPlus is off.
  FSeparation->SetValueDefault(0.3f);
}

KV_CLASS_IMPL(TKRSignSegment)
KV_PUBLISHED(TKRSignSegment) {
  Published.Unit("KRSegmentGauge")
      .Property("Size", &TKRSignSegment::Size, &TKRSignSegment::SetSize)
      .Property("Length", &TKRSignSegment::Length, &TKRSignSegment::SetLength)
      .Property("Width", &TKRSignSegment::Width, &TKRSignSegment::SetWidth)
      .Property("Offsets", &TKRSignSegment::Offsets, &TKRSignSegment::SetOffsets)
      .Property("ShowPlus", &TKRSignSegment::ShowPlus, &TKRSignSegment::SetShowPlus)
      .Default(false);
}
TKRSignSegment::TKRSignSegment(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange)
    : TJQOptionalInstrumentProperty(AOwnerProperty, AControl, AOnChange), FSize{this, AControl, ChildChange()},
      FLength{this, AControl, ChildChange()}, FWidth{this, AControl, ChildChange()},
      FOffsets{this, AControl, ChildChange()} {
  // Size is measured against a digit cell and widens the row in Init. Length and Width are the
  // bar's long side and thickness, both measured against the smaller of cell width and height, so
  // the bar keeps its proportions in a narrow or a flat cell.
  FSize->SetValueDefault(0.6f);
  FLength->SetValueDefault(0.4f);
  FWidth->SetValueDefault(0.15f);
}

// ---------------------------------------------------------------------------
// The readout

KV_CLASS_IMPL(TKRBasicSegmentGauge)
KV_PUBLISHED(TKRBasicSegmentGauge) {
  Published.Unit("KRSegmentGauge")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Digits", &TKRBasicSegmentGauge::Digits, &TKRBasicSegmentGauge::SetDigits)
      .Property("Precision", &TKRBasicSegmentGauge::Precision, &TKRBasicSegmentGauge::SetPrecision)
      .Property("LeadingZero", &TKRBasicSegmentGauge::LeadingZero, &TKRBasicSegmentGauge::SetLeadingZero)
      .Default(false)
      .Property("Sign", &TKRBasicSegmentGauge::Sign, &TKRBasicSegmentGauge::SetSign)
      .Property("Elements", &TKRBasicSegmentGauge::Elements, &TKRBasicSegmentGauge::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false);
}

TKRBasicSegmentGauge::TKRBasicSegmentGauge(TComponent* AOwner)
    : TKRCustomizableSegmentIndicator(AOwner), FDigits{this, this}, FPrecision{this, this, 2u}, FSign{this, this} {
  // The list shares this control's lock. Its first callback repaints, the second hands the current
  // range and value to the elements again.
  FElements = TKVGaugeComponentElements::Create(this, FLock, [this] { Invalidate(); },
                                                [this] { UpdateEmbeddedValues(); });
  // Comes after the list is created, because the SetBounds of this class also resets the sizes of
  // the elements.
  SetBounds(Left(), Top(), 108, 40);
}

TKRBasicSegmentGauge::~TKRBasicSegmentGauge() { FreeObject(FElements); }

void TKRBasicSegmentGauge::BeforeDestruction() {
  // Runs while the list still exists; the destructor frees it later.
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

void TKRBasicSegmentGauge::SetLeadingZero(bool AValue) {
  // A plain repaint is enough, since blanking zeros changes neither the digit count nor the cell
  // width. Min and Max go through InvalidateRange instead, because an automatic digit count
  // depends on them.
  FLock->GetAccess()->Setter(FLeadingZero, AValue, [this] { Invalidate(); });
}
void TKRBasicSegmentGauge::SetMin(double AValue) {
  FLock->GetAccess()->Setter(FMin, AValue, [this] { InvalidateRange(); });
}
void TKRBasicSegmentGauge::SetMax(double AValue) {
  FLock->GetAccess()->Setter(FMax, AValue, [this] { InvalidateRange(); });
}
void TKRBasicSegmentGauge::SetValue(double AValue) {
  bool changed = false;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    // While loading, the value is kept as read, since Min and Max may not have been read yet and
    // clamping to their old values would lose it. Loaded clamps it once all three are in.
    const double v = ComponentState().Contains(csLoading) ? AValue : KRClampValue(AValue, FMin, FMax);
    changed = !(FValue == v);
    FValue = v;
  }
  // Called after the write lock's scope has ended, because it reads the values back through their
  // getters and calls into the elements.
  if (changed) InvalidateValue();
}
void TKRBasicSegmentGauge::Loaded() {
  inherited::Loaded();
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FValue = KRClampValue(FValue, FMin, FMax);
}

// Splits the width into n equal digit cells plus the sign's share of one. At 108 wide with 4
// digits and a visible sign of 0.6, a cell is 107 / 4.6 = 23.26. The base class is given this cell
// width rather than the whole width, as it lays out a single digit.
void TKRBasicSegmentGauge::Init(float AWidth, float AHeight, bool AFlag) {
  const uint32_t n =
      KRSegmentGaugeDigitCount(Min(), Max(), FDigits->Base(), FDigits->AutoSize(), FDigits->NumberDigits(),
                               FPrecision->FixedPrecision(), FPrecision->NumberDigits());
  const float share = FSign->Visible() ? FSign->Size()->Value() : 0;
  // The floor keeps the cell width positive when the control is one pixel wide or less.
  const float dw = std::max((AWidth - 1) / (float(n) + share), 0.0001f);
  FNumberDigits = n;
  FDigitWidth = dw;
  inherited::Init(dw, AHeight, AFlag);
}

void TKRBasicSegmentGauge::InvalidateRange() {
  inherited::InvalidateRange();
  // During destruction the elements must not be handed values any more, so only the inherited part
  // runs.
  if (ComponentState().Contains(csDestroying) || !FElements) return;
  UpdateEmbeddedValues();
  KRInvalidateElementSizes(FElements);
}

void TKRBasicSegmentGauge::InvalidateValue() {
  inherited::InvalidateValue();
  UpdateEmbeddedValues();
}

void TKRBasicSegmentGauge::UpdateEmbeddedValues() {
  inherited::UpdateEmbeddedValues();
  if (!FElements) return;
  // Read once before the loop, so each element receives the same three numbers. Elements without
  // the value interface are passed over.
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVAnalogValueElement> element;
    if (Supports<IKVAnalogValueElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetMinMaxValue(mn, mx, v);
  }
}

void TKRBasicSegmentGauge::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (FElements) KRInvalidateElementSizes(FElements);
}

void TKRBasicSegmentGauge::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRBasicSegmentGauge::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

// Draws the sign with the left edge of its area at x = 0; IntDraw has already moved the origin
// there. The minus bar is drawn even when unlit, the plus only with ShowPlus.
void TKRBasicSegmentGauge::DrawSign(const CXGraphics& AGraphics, float ADigitWidth, float AHeight, double AValue) {
  const float h = AHeight - 1;
  const float S = FSign->Size()->Get(ADigitWidth), a = std::min(S, h), r = std::min(ADigitWidth, h);
  // The floors keep both outlines from collapsing to a line when a size is 0, as a path gradient
  // needs an area to fill.
  const float L = std::max(FSign->Length()->Get(r), 0.0001f), T = std::max(FSign->Width()->Get(r), 0.0001f);
  TKRSignSegmentOffsets* offsets = FSign->Offsets();
  const bool plus = FSign->ShowPlus();
  // Centres the bar in a square of side a, then shifts it by the offsets as shares of that square.
  const float x0 = offsets->X() * a + (a - L) / 2;
  const float g = plus ? offsets->Separation()->Get(h) : 0;
  // Without a plus, g is 0 and the minus is centred in the height. With it, the minus drops and
  // the plus rises by g / 2 each: for h = 39, T = 3, g = 11.7 and a zero offset, y0 is 23.85 and
  // yp is 12.15.
  const float y0 = offsets->Y() * a + (h - T + g) / 2, yp = offsets->Y() * a + (h - T - g) / 2;
  // Length of each arm of the plus beyond its centre: d + T + d = L, so the plus is as tall as it
  // is wide and as wide as the minus.
  const float d = (L - T) / 2;
  const TPointF minus[] = {{x0, y0}, {x0 + L, y0}, {x0 + L, y0 + T}, {x0, y0 + T}};
  const TPointF plusPoints[] = {{x0, yp},
                                {x0 + d, yp},
                                {x0 + d, yp - d},
                                {x0 + d + T, yp - d},
                                {x0 + d + T, yp},
                                {x0 + L, yp},
                                {x0 + L, yp + T},
                                {x0 + d + T, yp + T},
                                {x0 + d + T, yp + T + d},
                                {x0 + d, yp + T + d},
                                {x0 + d, yp + T},
                                {x0, yp + T}};
  TKRSegment* segments = Segments();
  const TAlphaColor color = segments->Color();
  const CXBrush inactive(New<TCXSolidBrush>(segments->InactiveColor()->AutoColor()
                                                ? KVDimColor(color, 0.22)
                                                : segments->InactiveColor()->Color()));
  const TAlphaColor surround[] = {color}, clear[] = {0x00000000};
  // A path gradient blend runs from the outline at 0 to the centre at 1. The glow is therefore
  // clear at its edge and reaches its full colour halfway in.
  const float factors[] = {0, 0.32f, 1, 1, 1}, positions[] = {0, 0.2f, 0.5f, 0.7f, 1};
  // Fills one bar: flat in the inactive colour when unlit, otherwise a gradient with the glow
  // beneath it. The glow has to be filled first, or its half-transparent colour would veil the lit
  // bar.
  auto bar = [&](std::span<const TPointF> APoints, bool ALit, bool AFlatten) {
    if (!ALit) {
      AGraphics->FillPolygon(*inactive, APoints);
      return;
    }
    if (segments->ShowGlow()) {
      CXGraphicsPath outline = ExpandPath(APoints, T);
      if (AFlatten) outline->Flatten(nullptr, 0.25f);
      Ref<TCXPathGradientBrush> glow = New<TCXPathGradientBrush>(*outline);
      glow->SetSurroundColors(clear);
      glow->SetBlend(factors, positions);
      glow->SetCenterColor(KRHalfAlpha(color));
      AGraphics->FillPath(*glow, *outline);
    }
    Ref<TCXPathGradientBrush> lit = New<TCXPathGradientBrush>(APoints, WrapModeClamp);
    lit->SetCenterColor(segments->CenterColor());
    lit->SetSurroundColors(surround);
    AGraphics->FillPolygon(*lit, APoints);
  };
  // At exactly zero neither bar is lit.
  if (plus) bar(plusPoints, AValue > 0, true);
  bar(minus, AValue < 0, false);
}

// Paints in a fixed order: background, elements, digits, sign. The elements therefore lie behind
// the digits.
void TKRBasicSegmentGauge::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth,
                                   float AHeight, float AHostWidth, float AHostHeight, bool AInPlace,
                                   bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    TCXMatrix matrix;
    float W = AWidth, H = AHeight;
    // May change W and H to suit the rotation, so Init and everything after it must use these and
    // not AWidth and AHeight.
    KVCalcTransformParams(Rotation(), W, H, matrix);
    AGraphics->MultiplyTransform(matrix, MatrixOrderPrepend);
    Init(W, H, AInPlace);
    AGraphics->FillRectangle(*CXBrush(New<TCXSolidBrush>(Color())), 0, 0, W, H);
    // The elements at the full extents; an analog element through its analog draw.
    const bool aa = AntiAlias();
    for (int32_t i = 0; i < FElements->Count(); ++i) {
      // Set again for each element and once more before the digits, because an element may leave
      // another smoothing mode behind.
      if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
      auto* item = FElements->TWYComponentItems::GetItem(i);
      Ref<IKVAnalogComponentElement> analog;
      Ref<IKVDrawComponentElement> element;
      // The analog interface is tried first, so an element offering both is drawn once, through
      // AnalogDraw.
      if (Supports<IKVAnalogComponentElement>(item, analog))
        analog->AnalogDraw(AGraphics, AContoursOnly, W, H, W, H, AXCoef, AYCoef);
      else if (Supports<IKVDrawComponentElement>(item, element))
        element->Draw(AGraphics, AContoursOnly, W, H, W, H, AXCoef, AYCoef);
    }
    if (aa) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    const uint32_t n = FNumberDigits;
    const float dw = FDigitWidth;
    const TKRSegmentsType type = SegmentsType();
    const double value = FValue;
    const std::vector<TKRSegmentGaugeCell> cells = KRSegmentGaugeCells(
        value, n, FDigits->Base(), FPrecision->FixedPrecision(), FPrecision->NumberDigits(), FLeadingZero);
    // Taken after the rotation. Each cell starts again from it, so the offsets do not add up from
    // one digit to the next.
    const TCXMatrix origin = AGraphics->GetTransform();
    for (uint32_t k = 0; k < n; ++k) {
      // k runs from the right, as the x position does, while cells runs from the left. The count
      // comes from the Init call above and lies within 1 to 30, the same limits that size cells,
      // so the index stays in range.
      const TKRSegmentGaugeCell& cell = cells[n - 1 - k];
      uint32_t mask = cell.Blank ? 0 : KRSegmentGlyph(type, cell.Symbol);
      if (cell.Point) mask |= KRSegmentDecimalPointBit(type);
      uint32_t visibility = 0xFFFFFF;
      CheckCustomSymbol(k, 0, cell.Symbol, mask, visibility);
      AGraphics->SetTransform(origin);
      AGraphics->TranslateTransform(W - 1 - dw * float(k + 1), 0);
      DrawDigit(AGraphics, mask, visibility);
    }
    if (FSign->Visible()) {
      AGraphics->SetTransform(origin);
      // The sign takes what the digits leave on the left. With the numbers given at Init, 107 - 4
      // x 23.26 - 13.96 comes to 0, the left edge.
      AGraphics->TranslateTransform(W - 1 - dw * float(n) - FSign->Size()->Get(dw), 0);
      DrawSign(AGraphics, dw, H, value);
    }
  } catch (...) {
    // A failure inside the digits draws nothing more.
  }
  // Outside the try block, so the rotation and cell offset are undone even after a failure and do
  // not affect what is drawn next on the same graphics.
  AGraphics->Restore(state);
}

void TKRBasicSegmentGauge::DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize,
                                         TJQElementOffsets* APosition, bool AContoursOnly, float AHalfWidth,
                                         float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                         float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, ASize, APosition, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

// ---------------------------------------------------------------------------
// The pin-driven readout and its forms

KV_CLASS_IMPL(TKRSegmentGauge)
KV_PUBLISHED(TKRSegmentGauge) {
  Published.Unit("KRSegmentGauge")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("InputPin", &TKRSegmentGauge::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      KR_PUBLISH_RANGED(TKRSegmentGauge, Value)
      KR_PUBLISH_RANGED(TKRSegmentGauge, Max)
      KR_PUBLISH_RANGED(TKRSegmentGauge, Min);
}
TKRSegmentGauge::TKRSegmentGauge(TComponent* AOwner) : TKRBasicSegmentGauge(AOwner) {
  // The pin works under the control's own lock and passes each incoming value to OnSetValueEvent.
  FInputPin = TRZRealAndRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag) {
        OnSetValueEvent(ASender, AValue, AMin, AMax, ARangeValid, AFlag);
      });
  FInputPin->SetName("InputPin");
}
void TKRSegmentGauge::OnSetValueEvent(TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid, bool) {
  // The range goes in before the value, since SetValue clamps to the range in force. If 0..100
  // becomes 0..500 together with a value of 300, the other order would store 100. Without a valid
  // range the old limits stay.
  if (ARangeValid) {
    SetMin(AMin);
    SetMax(AMax);
  }
  SetValue(AValue);
}
void TKRSegmentGauge::SetListOwner(TComponent* AOwner) {
  // The pin is disconnected before the owner is cleared, so that it stops feeding a control that
  // is being detached.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

KV_CLASS_IMPL(TKRSegmentGaugeLayer)
KV_PUBLISHED(TKRSegmentGaugeLayer) { Published.Unit("KRSegmentGauge"); }

KV_CLASS_IMPL(TKRBasicSegmentGaugeElement)
KV_PUBLISHED(TKRBasicSegmentGaugeElement) {
  Published.Unit("KRSegmentGauge")
      KR_PUBLISH_PLACEMENT(TKRBasicSegmentGaugeElement);
}
TKRBasicSegmentGaugeElement::TKRBasicSegmentGaugeElement(TComponent* AOwner)
    : TKRBasicSegmentGauge(AOwner), FPlacement(this, 0.3f, 0.15f, 0, 0.5f) {}
void TKRBasicSegmentGaugeElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                       float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRSegmentGaugeElement)
KV_PUBLISHED(TKRSegmentGaugeElement) { Published.Unit("KRSegmentGauge"); }
void TKRSegmentGaugeElement::AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                        float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                        float AYCoef) {
  // The qualified call runs the base class's Draw directly, whatever override of Draw the object
  // has.
  TKRBasicSegmentGaugeElement::Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight,
                                    AXCoef, AYCoef);
}
// Takes the host's three numbers under one write lock, so a paint never sees a new range with an
// old value. It neither clamps nor repaints: the host has done the first, and its own paint draws
// this element.
void TKRSegmentGaugeElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section) return;
  FMin = AMin;
  FMax = AMax;
  FValue = AValue;
}

KV_CLASS_IMPL(TKRExternalSegmentGaugeElement)
KV_PUBLISHED(TKRExternalSegmentGaugeElement) {
  Published.Unit("KRSegmentGauge")
      KR_PUBLISH_PLACEMENT(TKRExternalSegmentGaugeElement);
}
// Unlike the element above, this form inherits the pin and is driven by it. Size and vertical
// position are parameters so that a derived form can start with other defaults.
TKRExternalSegmentGaugeElement::TKRExternalSegmentGaugeElement(TComponent* AOwner, float AWidth, float AHeight,
                                                               float AY)
    : TKRSegmentGauge(AOwner), FPlacement(this, AWidth, AHeight, 0, AY) {}
void TKRExternalSegmentGaugeElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                          float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                          float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRExternalSegmentGaugeMatrixLayer)
KV_PUBLISHED(TKRExternalSegmentGaugeMatrixLayer) { Published.Unit("KRSegmentGauge"); }
void TKRExternalSegmentGaugeMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  KRRenderMatrixLayer(this, Size(), Position(), ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalSegmentGaugeMatrixElement)
KV_PUBLISHED(TKRExternalSegmentGaugeMatrixElement) { Published.Unit("KRSegmentGauge"); }

KV_REGISTER_PKG(KRSegmentGauge::RegisterPkg)
void KRSegmentGauge::RegisterPkg() {
  KRRegisterControl(TKRSegmentGauge::ClassInfo(), TKRSegmentGaugeLayer::ClassInfo(), "Gauges");
  KVRegisterGaugeComponentElement(TKRSegmentGaugeElement::ClassInfo(), "Gauges");
  KVRegisterComponentElement(TKRExternalSegmentGaugeElement::ClassInfo(), "Gauges");
  KVRegisterMatrixComponentElement(TKRExternalSegmentGaugeMatrixLayer::ClassInfo(), "Indicators");
  // Registered by class alone, without a category, unlike the forms above it.
  RegisterClass(TKRExternalSegmentGaugeMatrixElement::ClassInfo());
}

} // namespace Korvane
