#include "KVComponentElements.h"

#include <cmath>

#include "KRElementForms.h"

namespace Korvane {

double KVNormalizeAngle(double AAngle) {
  double a = std::fmod(AAngle, 360.0);
  if (a < 0) a += 360.0;
  return a >= 360.0 ? 0.0 : a; // a tiny negative angle rounds up to 360
}

double KVNormalizeSmallAngle(double AAngle) {
  const double a = KVNormalizeAngle(AAngle);
  return a > 180.0 ? a - 360.0 : a;
}

// ---------------------------------------------------------------------------
// Lists

KV_CLASS_IMPL(TKVComponentElements)
KV_CLASS_IMPL(TKVAngularAnalogComponentElements)
KV_CLASS_IMPL(TKVLinearAnalogComponentElements)
KV_CLASS_IMPL(TKVGaugeComponentElements)
KV_CLASS_IMPL(TKVClockComponentElements)
KV_CLASS_IMPL(TKVMatrixComponentElements)

TKVComponentElements::TKVComponentElements(TComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                           const TProc<>& AOnInvalidate, const TProc<>& AOnChildValues)
    : TWYTypedComponentItems<IKVComponentElement>(AOwner, ALock), FOnInvalidate(AOnInvalidate),
      FOnChildValues(AOnChildValues) {}

TKVComponentElements::~TKVComponentElements() { FOnInvalidate = nullptr; }

void TKVComponentElements::InvalidateOwner() {
  if (FOnInvalidate) FOnInvalidate();
}

void TKVComponentElements::UpdateChildValues() {
  if (FOnChildValues) FOnChildValues();
}

void TKVComponentElements::NotifyProp() {
  inherited::NotifyProp();
  InvalidateOwner();
}

void TKVComponentElements::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                                float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    Ref<IKVDrawComponentElement> element;
    if (Supports<IKVDrawComponentElement>(TWYComponentItems::GetItem(i), element))
      element->Draw(AGraphics, AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
  }
}

std::vector<std::pair<IWYComponentItem*, IKVHitTestComponentElement*>> TKVComponentElements::MouseElements() {
  std::vector<std::pair<IWYComponentItem*, IKVHitTestComponentElement*>> elements;
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    IWYComponentItem* item = TWYComponentItems::GetItem(i);
    Ref<IKVHitTestComponentElement> element;
    if (Supports<IKVHitTestComponentElement>(item, element)) elements.emplace_back(item, element.Get());
  }
  return elements;
}

namespace {
// Whether AItem (as the list answered it) is still in the list: an element a
// handler freed (or took out) during a walk leaves it, and is called no more.
// Compared by address only: a freed element is never touched.
bool Holds(const TWYComponentItems* AList, IWYComponentItem* AItem) {
  for (int32_t i = 0; i < AList->GetCount(); ++i)
    if (AList->GetItem(i) == AItem) return true;
  return false;
}
} // namespace

IWYComponentItem* TKVComponentElements::HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) {
  for (auto& [item, element] : MouseElements())
    if (element->HitTest(X, Y, AGeometry)) return item;
  return nullptr;
}

IWYComponentItem* TKVComponentElements::MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y,
                                                  const TKVHitTestGeometry& AGeometry) {
  const auto elements = MouseElements();
  IWYComponentItem* pressed = nullptr;
  for (auto& [item, element] : elements)
    if (element->HitTest(X, Y, AGeometry)) {
      pressed = item;
      break;
    }
  for (auto& [item, element] : elements)
    if (item != pressed && Holds(this, item)) element->Unselect();
  if (!pressed || !Holds(this, pressed)) return nullptr;
  for (auto& [item, element] : elements)
    if (item == pressed) element->MouseDown(AButton, AShift, X, Y, AGeometry);
  return Holds(this, pressed) ? pressed : nullptr;
}

void TKVComponentElements::MouseMove(TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry) {
  for (auto& [item, element] : MouseElements()) {
    if (!Holds(this, item)) continue;
    element->MouseMove(AShift, X, Y, AGeometry);
    if (!Holds(this, item)) continue;
    if (element->HitTest(X, Y, AGeometry)) {
      element->MouseEnter(X, Y);
      return;
    }
    element->MouseLeave();
  }
}

void TKVComponentElements::MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y,
                                   const TKVHitTestGeometry& AGeometry) {
  for (auto& [item, element] : MouseElements())
    if (Holds(this, item)) element->MouseUp(AButton, AShift, X, Y, AGeometry);
}

void TKVComponentElements::MouseLeave() {
  for (auto& [item, element] : MouseElements())
    if (Holds(this, item)) element->MouseLeave();
}

bool TKVComponentElements::MouseWheel(TShiftState AShift, int32_t AWheelDelta, float X, float Y,
                                      const TKVHitTestGeometry& AGeometry) {
  bool taken = false;
  for (auto& [item, element] : MouseElements())
    if (Holds(this, item)) taken |= element->MouseWheel(AShift, AWheelDelta, X, Y, AGeometry);
  return taken;
}

void TKVMatrixComponentElements::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    Ref<IKVMatrixComponentElement> element;
    if (Supports<IKVMatrixComponentElement>(TWYComponentItems::GetItem(i), element))
      element->Render(ABuffer, ABufferWidth, ABufferHeight);
  }
}

// ---------------------------------------------------------------------------
// Elements

TKVElementPlacement::TKVElementPlacement(TJQBasicControl* AControl) : FSize{AControl, AControl}, FPosition{AControl, AControl} {}

KV_CLASS_IMPL(TKVDrawComponentElement)
KV_PUBLISHED(TKVDrawComponentElement) {
  Published.Unit("KVComponentElements")
      .Property("Size", &TKVDrawComponentElement::Size, &TKVDrawComponentElement::SetSize)
      .Property("Position", &TKVDrawComponentElement::Position, &TKVDrawComponentElement::SetPosition);
}

TKVDrawComponentElement::TKVDrawComponentElement(TComponent* AOwner) : TJQBasicColorControl(AOwner) {}

void TKVDrawComponentElement::Invalidate() {
  inherited::Invalidate();
  if (TWYComponentItems* list = GetList(); list && list->InheritsFrom(TKVComponentElements::ClassInfo()))
    static_cast<TKVComponentElements*>(list)->InvalidateOwner();
}

void TKVDrawComponentElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                   float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                   float AYCoef) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section || !Visible()) return;
  const float w = Size()->Width() * 2 * AHalfWidth, h = Size()->Height() * 2 * AHalfHeight;
  const float ox = Position()->X() * AHalfWidth, oy = Position()->Y() * AHalfHeight;
  const float dx = (AHostWidth - 1) / 2 - w / 2 + ox, dy = (AHostHeight - 1) / 2 - h / 2 + oy;
  // A size that is no number, or a place past the float range (beyond the
  // host: the surface refuses the shift, and it would draw at the corner),
  // draws nothing and is hit nowhere.
  if (!std::isfinite(dx) || !std::isfinite(dy)) {
    FDrawnRect = {};
    return;
  }
  FDrawnRect = {dx, dy, w, h};
  const TCXMatrix transform = AGraphics->GetTransform();
  const TCXGraphicsState state = AGraphics->Save();
  try {
    AGraphics->TranslateTransform(dx, dy);
    IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
  AGraphics->SetTransform(transform);
}

bool TKVDrawComponentElement::HitTest(float X, float Y, const TKVHitTestGeometry&) {
  return Visible() && X >= FDrawnRect.X && Y >= FDrawnRect.Y && X < FDrawnRect.X + FDrawnRect.Width &&
         Y < FDrawnRect.Y + FDrawnRect.Height;
}


KV_CLASS_IMPL(TKVBasicMatrixElement)
KV_PUBLISHED(TKVBasicMatrixElement) {
  Published.Unit("KVComponentElements")
      .Property("Size", &TKVBasicMatrixElement::Size, &TKVBasicMatrixElement::SetSize)
      .Property("Position", &TKVBasicMatrixElement::Position, &TKVBasicMatrixElement::SetPosition);
}

TKVBasicMatrixElement::TKVBasicMatrixElement(TComponent* AOwner) : TJQBasicColorControl(AOwner) {}

void TKVBasicMatrixElement::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible()) return;
  // Place rounded, size cut to whole pixels, each kept inside the 32-bit range.
  const int32_t x = KRMatrixPixels(std::round(Position()->X() * float(ABufferWidth)));
  const int32_t y = KRMatrixPixels(std::round(Position()->Y() * float(ABufferHeight)));
  const int32_t w = KRMatrixPixels(Size()->Width() * float(ABufferWidth));
  const int32_t h = KRMatrixPixels(Size()->Height() * float(ABufferHeight));
  IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

// ---------------------------------------------------------------------------
// Registries

namespace {
void RegisterFor(TClass AListClass, TClass AClass, const String& ACategory) {
  WYRegisterCollectionComponent({AListClass}, AClass, ACategory);
}
} // namespace

void KVRegisterComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVComponentElements::ClassInfo(), AClass, ACategory);
}
void KVRegisterAngularAnalogComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVAngularAnalogComponentElements::ClassInfo(), AClass, ACategory);
}
void KVRegisterLinearAnalogComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVLinearAnalogComponentElements::ClassInfo(), AClass, ACategory);
}
void KVRegisterGaugeComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVGaugeComponentElements::ClassInfo(), AClass, ACategory);
}
void KVRegisterClockComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVClockComponentElements::ClassInfo(), AClass, ACategory);
}
void KVRegisterMatrixComponentElement(TClass AClass, const String& ACategory) {
  RegisterFor(TKVMatrixComponentElements::ClassInfo(), AClass, ACategory);
}

std::vector<TClass> KVGetRegisteredComponentElements(TClass AListClass, const String& ACategory) {
  std::vector<TClass> classes;
  const int32_t count = WYGetRegisteredCollectionComponentCount(AListClass);
  for (int32_t i = 0; i < count; ++i)
    if (WYGetRegisteredCollectionComponentGroupName(AListClass, i) == ACategory)
      classes.push_back(WYGetRegisteredCollectionComponent(AListClass, i));
  return classes;
}

} // namespace Korvane
