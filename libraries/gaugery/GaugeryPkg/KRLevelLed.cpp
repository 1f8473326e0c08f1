/*
 * Turns a value within a range into one colour and leaves the body, border, reflection and glow to
 * the LED base. The value comes from a setter, the input pin or a host. The setters and the pin
 * end in InvalidateRange, which clears the glow and passes the numbers on to the embedded
 * elements. The next paint then asks GetCurrentColor, which goes through ValueToColor. Min, Max
 * and Value are read and written through FLock, as the pin and the paint need not share a thread.
 * The element forms add a placement and paint through DrawAsElement.
 */
#include "KRLevelLed.h"

#include <algorithm>
#include <cmath>

#include "Korvane.Attributes.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "KVDrawLayers.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
// Keeps the low eight bits, so 256 would wrap to 0. The callers pass channel values that are
// already within 0..255.
uint8_t Byte(int32_t A) { return uint8_t(A & 0xFF); }
} // namespace

// ---------------------------------------------------------------------------
// The level colour

KV_CLASS_IMPL(TKRBasicLevelLed)
KV_PUBLISHED(TKRBasicLevelLed) {
  Published.Unit("KRLevelLed")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Colors", &TKRBasicLevelLed::Colors, &TKRBasicLevelLed::SetColors)
      .Stored(&TKRBasicLevelLed::IsColorsStored)
      .Attr<ComponentEditorEntryDesignAttribute>("Edit C&olors ...", false);
}
// The colour list shares the LED's lock and calls InvalidateRange on a change, so editing a stop
// refreshes the glow just as a new value does. The seven stops lie a sixth of the range apart.
TKRBasicLevelLed::TKRBasicLevelLed(TComponent* AOwner)
    : TKRBasicInactiveColorLed(AOwner),
      FColors{this, FLock, [this] { InvalidateRange(); },
              std::vector<TAlphaColor>{0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFFFFFF00, 0xFF00FFFF,
                                       0xFFFF00FF}} {}

// Enabled decides both whether the LED is lit and which colour it shows, so the glow has to be
// made anew along with the repaint.
void TKRBasicLevelLed::SetEnabled(bool AValue) {
  inherited::SetEnabled(AValue);
  InvalidateRange();
}

// The glow carries the level colour and is stale after a change of value, range or colour list.
// During destruction it is left alone.
void TKRBasicLevelLed::InvalidateRange() {
  inherited::InvalidateRange();
  if (!ComponentState().Contains(csDestroying)) InvalidateClearGlow();
}

void TKRBasicLevelLed::DrawLedBackColor(const CXGraphics& AGraphics, const TCXRectF& ARect) {
  FillBodyShape(AGraphics, ARect, InactiveColor());
}

TAlphaColor TKRBasicLevelLed::ValueToColor(double AValue, double AMin, double AMax) const {
  if (AMax == AMin) AMax = AMin + 1;
  double f = KRValueShare(AValue, AMin, AMax);
  // The position is turned into an integer index below, so it has to be a number within 0..1 by
  // then. The negated test is what catches NaN, as any comparison with NaN is false.
  if (!(f >= 0)) f = 0; // NaN too
  if (f > 1) f = 1;
  std::vector<TAlphaColor> colors;
  // The stops are copied first, so that the index arithmetic below works on one fixed count.
  for (int32_t i = 0; i < FColors->Count(); ++i) colors.push_back(static_cast<TKVGPColorItem*>(FColors->Items(i))->Color());
  if (colors.empty()) {
    // For f = 0.5, c is 704 and x is 192, which falls in the third band and gives (255, 0, 255,
    // 63), a green with some blue left. For f = 1, c is 1408 and x is 128, the end of the last,
    // half-length band.
    const int32_t c = std::clamp(KRRoundInt(f * 1408), 0, 1408), x = c % 256;
    if (c < 256) return KVMakeColor(Byte(x), 0, 0, Byte(x));
    if (c < 512) return KVMakeColor(255, 0, Byte(x), 255);
    if (c < 768) return KVMakeColor(255, 0, 255, Byte(255 - x));
    if (c < 1024) return KVMakeColor(255, Byte(x), 255, 0);
    if (c < 1280) return KVMakeColor(255, 255, Byte(255 - x), 0);
    return KVMakeColor(255, 255, 0, Byte(x));
  }
  auto channel = [](TAlphaColor C, int AShift) { return int32_t((C >> AShift) & 0xFF); };
  if (colors.size() == 1) {
    TAlphaColor out = 0;
    // Alpha is scaled along with the colour, so the LED fades out towards Min: 0xFF00FF00 at f =
    // 0.5 becomes 0x80008000.
    for (int s = 0; s < 32; s += 8) out |= TAlphaColor(Byte(KRRoundInt(channel(colors[0], s) * f))) << s;
    return out;
  }
  const int32_t n = int32_t(colors.size());
  // The index stops at n - 2 because stop k + 1 is read too. At f = 1 the last segment is used
  // with t = 1, which gives the last stop exactly. With the seven default colours, f = 0.25 gives
  // 1.5, so k = 1 and t = 0.5: halfway from red to blue, 0xFF7F0080.
  const int32_t k = f >= 1 ? n - 2 : std::min(int32_t(f * (n - 1)), n - 2);
  const double t = f * (n - 1) - k;
  TAlphaColor out = 0;
  for (int s = 0; s < 32; s += 8) {
    const int32_t c1 = channel(colors[k], s), c2 = channel(colors[k + 1], s);
    out |= TAlphaColor(Byte(c1 + KRRoundInt((c2 - c1) * t))) << s;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The pin-driven LED

KV_CLASS_IMPL(TKRExternalLevelLed)
KV_PUBLISHED(TKRExternalLevelLed) {
  Published.Unit("KRLevelLed")
      KR_PUBLISH_RANGED(TKRExternalLevelLed, Value)
      KR_PUBLISH_RANGED(TKRExternalLevelLed, Max)
      KR_PUBLISH_RANGED(TKRExternalLevelLed, Min)
      .Property("Elements", &TKRExternalLevelLed::Elements, &TKRExternalLevelLed::SetElements)
      .Attr<ComponentEditorEntryDesignAttribute>("Add E&lements ...", false)
      .Property("InputPin", &TKRExternalLevelLed::InputPin)
      .Attr<RZPrimaryPinAttribute>();
}
TKRExternalLevelLed::TKRExternalLevelLed(TComponent* AOwner)
    : TKRBasicLevelLed(AOwner),
      FElements(TKVGaugeComponentElements::Create(this, FLock, [this] { Invalidate(); }, [] {})) {
  // The pin works under the LED's own lock and hands each value to OnSetValueEvent.
  FInputPin = TRZRealAndRangedSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin* ASender, double AValue, double AMin, double AMax, bool ARangeValid, bool AFlag) {
        OnSetValueEvent(ASender, AValue, AMin, AMax, ARangeValid, AFlag);
      });
  FInputPin->SetName("InputPin");
}
TKRExternalLevelLed::~TKRExternalLevelLed() { FreeObject(FElements); }

// The elements are handed over while the list still exists; the destructor frees the list itself
// later.
void TKRExternalLevelLed::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

void TKRExternalLevelLed::SetMin(double AValue) {
  FLock->GetAccess()->Setter(FMin, AValue, [this] { InvalidateRange(); });
}
void TKRExternalLevelLed::SetMax(double AValue) {
  FLock->GetAccess()->Setter(FMax, AValue, [this] { InvalidateRange(); });
}
// With limits 0 and 100, a value of 130 is stored as 100, and a second 130 then changes nothing
// and repaints nothing. While loading, the value is kept as it comes, since Min and Max may not
// have been read yet.
void TKRExternalLevelLed::SetValue(double AValue) {
  bool changed = false;
  {
    Ref<ILockSection> section = FLock->WriteLock();
    if (!section) return;
    const double v = ComponentState().Contains(csLoading) ? AValue : KRClampValue(AValue, FMin, FMax);
    changed = FValue != v;
    FValue = v;
  }
  // Runs after the write section has ended, because it reaches into the embedded elements, which
  // take locks of their own.
  if (changed) InvalidateRange();
}
void TKRExternalLevelLed::OnSetValueEvent(TRZBasicPin*, double AValue, double AMin, double AMax, bool ARangeValid,
                                          bool) {
  // The limits go first because SetValue clamps against them. Going from 0..100 to 0..500 with a
  // value of 300, the other order would store 100.
  if (ARangeValid) {
    SetMin(AMin);
    SetMax(AMax);
  }
  SetValue(AValue);
}

TAlphaColor TKRExternalLevelLed::GetCurrentColor() {
  if (!Enabled()) return InactiveColor();
  return ValueToColor(Value(), Min(), Max());
}

// Elements that do not answer IKVAnalogValueElement, such as those fed by a pin of their own, are
// passed over.
void TKRExternalLevelLed::UpdateEmbeddedValues() {
  const double mn = Min(), mx = Max(), v = Value();
  for (int32_t i = 0; i < FElements->Count(); ++i) {
    Ref<IKVAnalogValueElement> element;
    if (Supports<IKVAnalogValueElement>(FElements->TWYComponentItems::GetItem(i), element))
      element->SetMinMaxValue(mn, mx, v);
  }
}

// The element list is not touched once destruction has begun. Otherwise the elements get new sizes
// first and the current numbers second.
void TKRExternalLevelLed::InvalidateRange() {
  inherited::InvalidateRange();
  if (ComponentState().Contains(csDestroying)) return;
  KRInvalidateElementSizes(FElements);
  UpdateEmbeddedValues();
}

void TKRExternalLevelLed::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

// The elements are sized from their host, so they are invalidated after the new bounds are in
// place.
void TKRExternalLevelLed::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  KRInvalidateElementSizes(FElements);
}

void TKRExternalLevelLed::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRExternalLevelLed::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRExternalLevelLed::IntElementsDraw(const CXGraphics& AGraphics, float T, float W, float H, bool AContoursOnly,
                                          float AXCoef, float AYCoef) {
  DrawBodyElements(AGraphics, FElements, T, W, H, AContoursOnly, AXCoef, AYCoef);
}

KV_CLASS_IMPL(TKRLevelLed)
KV_PUBLISHED(TKRLevelLed) {
  Published.Unit("KRLevelLed")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRLevelLed::Background, &TKRLevelLed::SetBackground);
}
TKRLevelLed::TKRLevelLed(TComponent* AOwner) : TKRExternalLevelLed(AOwner), FBackground{this, this} {}

KV_CLASS_IMPL(TKRLevelLedLayer)
KV_PUBLISHED(TKRLevelLedLayer) { Published.Unit("KRLevelLed"); }

// ---------------------------------------------------------------------------
// The element forms

KV_CLASS_IMPL(TKRBasicLevelLedElement)
KV_PUBLISHED(TKRBasicLevelLedElement) {
  Published.Unit("KRLevelLed")
      KR_PUBLISH_PLACEMENT(TKRBasicLevelLedElement);
}
TKRBasicLevelLedElement::TKRBasicLevelLedElement(TComponent* AOwner)
    : TKRBasicLevelLed(AOwner), FPlacement(this, 0.1f, 0.1f, 0, 0.5f) {}
void TKRBasicLevelLedElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                   float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRLevelLedElement)
KV_PUBLISHED(TKRLevelLedElement) { Published.Unit("KRLevelLed"); }
// The three numbers are stored in one write section and not clamped: ValueToColor limits the
// position itself, so 120 in 0..100 shows the top colour.
void TKRLevelLedElement::SetMinMaxValue(double AMin, double AMax, double AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section) return;
  FMin = AMin;
  FMax = AMax;
  FValue = AValue;
}
TAlphaColor TKRLevelLedElement::GetCurrentColor() {
  if (!Enabled()) return InactiveColor();
  return ValueToColor(Value(), Min(), Max());
}

KV_CLASS_IMPL(TKRExternalLevelLedElement)
KV_PUBLISHED(TKRExternalLevelLedElement) {
  Published.Unit("KRLevelLed")
      KR_PUBLISH_PLACEMENT(TKRExternalLevelLedElement);
}
TKRExternalLevelLedElement::TKRExternalLevelLedElement(TComponent* AOwner, float ASize, float AY)
    : TKRExternalLevelLed(AOwner), FPlacement(this, ASize, ASize, 0, AY) {}
void TKRExternalLevelLedElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                      float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRExternalLevelLedMatrixLayer)
KV_PUBLISHED(TKRExternalLevelLedMatrixLayer) { Published.Unit("KRLevelLed"); }
void TKRExternalLevelLedMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  // Rendered whether Visible or not.
  const float m = float(std::min(ABufferWidth, ABufferHeight));
  // The size follows the smaller side and so keeps its proportions, while the position follows
  // each side on its own. On a 64 x 32 matrix a size of 0.3 gives 10 x 10 pixels, and a position
  // of (0.5, 0.5) gives (32, 16). A size that rounds to 0 draws nothing.
  const int32_t ew = KRRoundInt(Size()->Width() * m), eh = KRRoundInt(Size()->Height() * m);
  const int32_t x = KRRoundInt(Position()->X() * float(ABufferWidth)), y = KRRoundInt(Position()->Y() * float(ABufferHeight));
  if (ew > 0 && eh > 0) IntRender(x, y, ew, eh, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalLevelLedMatrixElement)
KV_PUBLISHED(TKRExternalLevelLedMatrixElement) { Published.Unit("KRLevelLed"); }

KV_REGISTER_PKG(KRLevelLed::RegisterPkg)
void KRLevelLed::RegisterPkg() {
  KRRegisterDisplay(TKRLevelLed::ClassInfo(), TKRLevelLedLayer::ClassInfo(), TKRExternalLevelLedElement::ClassInfo(),
                    TKRExternalLevelLedMatrixLayer::ClassInfo(), TKRExternalLevelLedMatrixElement::ClassInfo());
  // The host-fed element is registered apart from the other five forms, as it has no pin and
  // depends on a gauge to give it values.
  KVRegisterGaugeComponentElement(TKRLevelLedElement::ClassInfo(), "Indicators");
}

} // namespace Korvane
