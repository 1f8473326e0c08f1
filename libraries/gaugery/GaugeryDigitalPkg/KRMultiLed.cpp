#include "KRMultiLed.h"

#include <algorithm>
#include <vector>

#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {
constexpr TAlphaColor KPalette[] = {0xFFFF0000, 0xFF00FF00, 0xFF0080FF, 0xFFFEEB01};

// Stored states name their class: the item class is found by name when read.
const struct TRegisterStateClass {
  TRegisterStateClass() { RegisterClasses({TKRLedState::ClassInfo()}); }
} GRegisterStateClass;
} // namespace

// ---------------------------------------------------------------------------
// TKRLedState

KV_CLASS_IMPL(TKRLedState)
KV_PUBLISHED(TKRLedState) {
  Published.Unit("KRMultiLed")
      .Property("PinName", &TKRLedState::PinName, &TKRLedState::SetPinName)
      .Stored(&TKRLedState::IsPinNameStored)
      .Property("InputPin", &TKRLedState::InputPin)
      .Property("Name", &TKRLedState::Name, &TKRLedState::SetName)
      .Property("Color", &TKRLedState::Color, &TKRLedState::SetColor)
      .Alias<TAlphaColorAlias>()
      .Property("Value", &TKRLedState::Value, &TKRLedState::SetValue)
      .Stored(&TKRLedState::IsValueStored);
}

TKRLedState::TKRLedState(TCollection* ACollection) : TLockCollectionItem(ACollection) {
  // Its own lock, paired with the LED's: a section holds both.
  TKRExternalMultiLed* led = Led();
  Ref<IChangeNotifyLock> own = Ref<IChangeNotifyLock>(TChangeNotifyLock::Create());
  // A change made on another thread (a value from the pin) is reported to
  // the collection on the main thread, where the collection is edited.
  if (led)
    FStateLock = Ref<IChangeNotifyLock>(TPairedLock::Create(led->Lock(), own, [this] {
      if (IsMainThread()) Changed(false);
      else MainThreadExecute(this, true, [this] { Changed(false); }, true);
    }));
  else
    FStateLock = own;
}

TKRLedState::~TKRLedState() = default;

TKRExternalMultiLed* TKRLedState::Led() const {
  auto* states = dynamic_cast<TKRLedStates*>(Collection());
  return states ? states->Led() : nullptr;
}

void TKRLedState::AfterConstruction() {
  if (TKRExternalMultiLed* led = Led()) {
    FInputPin = TRZBoolSinkPin::Create(led, Ref<IBasicLock>(FStateLock.Get()),
                                       [this](TRZBasicPin*, const bool& AValue, bool) { SetValue(AValue); });
    // "State" and the pin count; a name a deletion left taken is passed over.
    TRZPinList* pins = led->InputPins();
    int32_t number = pins->GetCount();
    while (pins->ContainsName("State" + IntToStr(number))) ++number;
    FName = "State" + IntToStr(number);
    pins->AddNamed(FName, FInputPin.Get());
  }
  inherited::AfterConstruction();
}

void TKRLedState::BeforeDestruction() {
  // The pin leaves the list (which disconnects it) with its state, and goes
  // before the state leaves its collection: a delivery into it on another
  // thread (which reads the collection) ends first.
  if (TKRExternalMultiLed* led = Led(); led && FInputPin && led->InputPins()) led->InputPins()->Remove(FInputPin.Get());
  FInputPin = nullptr;
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TKRLedState::Assign(TPersistent* ASource) {
  if (auto* source = dynamic_cast<TKRLedState*>(ASource)) {
    SetName(source->Name());
    SetColor(source->Color());
    SetValue(source->Value());
    // Wires are stored by pin name: a copy lists its pin under the same one.
    SetPinName(source->PinName());
    return;
  }
  inherited::Assign(ASource);
}

String TKRLedState::PinName() const { return FInputPin ? FInputPin->GetName() : String(); }

void TKRLedState::SetPinName(const String& AValue) {
  TKRExternalMultiLed* led = Led();
  if (!led || !FInputPin || AValue.empty() || FInputPin->GetName() == AValue) return;
  TRZPinList* pins = led->InputPins();
  const int32_t own = pins->IndexOf(FInputPin.Get());
  const int32_t taken = pins->IndexOfName(AValue);
  if (own >= 0 && (taken < 0 || taken == own)) pins->Rename(own, AValue);
}

// A load names the states' pins "State" + their index, passing over the
// names earlier states took back; only a name that differs needs storing.
bool TKRLedState::IsPinNameStored() const { return FInputPin && PinName() != "State" + IntToStr(Index()); }

// Read under the lock: a diagram is saved (and its undo steps taken) while values arrive.
bool TKRLedState::IsValueStored() const { return Value() && !(FInputPin && FInputPin->IsConnected()); }

void TKRLedState::SetColor(TAlphaColor AValue) {
  bool changed = false;
  FStateLock->GetAccess()->Setter(FColor, AValue, [this, &changed] {
    changed = true;
    if (auto* states = dynamic_cast<TKRLedStates*>(Collection())) states->Recount(this);
  });
  if (changed)
    if (TKRExternalMultiLed* led = Led()) led->ColorChanged();
}

void TKRLedState::SetValue(bool AValue) {
  bool changed = false;
  FStateLock->GetAccess()->Setter(FValue, AValue, [&changed] { changed = true; });
  if (changed)
    if (TKRExternalMultiLed* led = Led()) led->ColorChanged();
}

// ---------------------------------------------------------------------------
// TKRLedStates

KV_CLASS_IMPL(TKRLedStates)
TKRLedStates::TKRLedStates(TKRExternalMultiLed* AOwner, const Ref<IChangeNotifyLock>& ALock)
    : TTypedCollection<TKRLedState>(AOwner, ALock), FLed(AOwner) {}

int32_t TKRLedStates::GetCountOfColor(TAlphaColor AColor) const {
  const TAlphaColor colors[] = {AColor};
  int32_t count = 0;
  CountColors(colors, &count);
  return count;
}

// Read from the counts kept (a pass over the states for each new state made
// adding n states cost n * n).
void TKRLedStates::CountColors(std::span<const TAlphaColor> AColors, int32_t* ACounts) const {
  std::lock_guard guard(FCountsLock);
  for (size_t k = 0; k < AColors.size(); ++k) {
    auto found = FColorCounts.find(AColors[k]);
    ACounts[k] = found == FColorCounts.end() ? 0 : found->second;
  }
}

// A state is counted under the colour it had as it joined; Recount runs in
// the state's lock, as its colour changes.
void TKRLedStates::Tally(TKRLedState* AState, bool AIn) {
  const TAlphaColor color = AIn ? AState->Color() : 0;
  std::lock_guard guard(FCountsLock);
  Uncount(AState);
  if (!AIn) return;
  AState->FCountedColor = color;
  AState->FCounted = true;
  ++FColorCounts[color];
}

void TKRLedStates::Recount(TKRLedState* AState) {
  std::lock_guard guard(FCountsLock);
  if (!AState->FCounted) return;
  Uncount(AState);
  AState->FCountedColor = AState->FColor;
  AState->FCounted = true;
  ++FColorCounts[AState->FColor];
}

void TKRLedStates::Uncount(TKRLedState* AState) {
  if (!AState->FCounted) return;
  auto found = FColorCounts.find(AState->FCountedColor);
  if (found != FColorCounts.end() && --found->second == 0) FColorCounts.erase(found);
  AState->FCounted = false;
}

TAlphaColor TKRLedStates::GetNewColor(std::span<const TAlphaColor> AColors) const {
  if (AColors.empty()) return 0xFFFF0000;
  std::vector<int32_t> counts(AColors.size());
  CountColors(AColors, counts.data());
  size_t best = 0;
  for (size_t k = 1; k < AColors.size(); ++k)
    if (counts[k] < counts[best]) best = k;
  return AColors[best];
}

void TKRLedStates::Update(TCollectionItem* AItem) {
  inherited::Update(AItem);
  if (FLed) FLed->ColorChanged();
}

void TKRLedStates::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  inherited::Notify(AItem, AAction);
  if (AAction != cnDeleting) Tally(static_cast<TKRLedState*>(AItem), AAction == cnAdded);
  if (AAction != cnAdded || !FLed) return;
  static_cast<TKRLedState*>(AItem)->SetColor(GetNewColor(KPalette));
  FLed->ColorChanged();
}

// ---------------------------------------------------------------------------
// TKRExternalMultiLed

KV_CLASS_IMPL(TKRExternalMultiLed)
KV_PUBLISHED(TKRExternalMultiLed) {
  Published.Unit("KRMultiLed")
      .Property("States", &TKRExternalMultiLed::States, &TKRExternalMultiLed::SetStates)
      .Stored(&TKRExternalMultiLed::AreStatesStored)
      .Property("Elements", &TKRExternalMultiLed::Elements, &TKRExternalMultiLed::SetElements)
      .Property("InputPins", &TKRExternalMultiLed::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TRZBoolSinkPin::ClassInfo())
      .Attr<TRZResizePropertyAttribute>("States");
}

TKRExternalMultiLed::TKRExternalMultiLed(TComponent* AOwner)
    : TKRBasicInactiveColorLed(AOwner),
      FInputPins(TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, true)),
      FStates(TKRLedStates::Create(this, FLock)),
      FElements(TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [this] { UpdateEmbeddedValues(); })) {
  FInputPins->SetListName("InputPins");
}

TKRExternalMultiLed::~TKRExternalMultiLed() {
  // The states (and their pins) first, while the pin list still holds them.
  FreeObject(FStates);
  FreeObject(FElements);
}

void TKRExternalMultiLed::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

TKRLedState* TKRExternalMultiLed::GetActiveState() {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return nullptr;
  for (int32_t i = FStates->Count() - 1; i >= 0; --i)
    if (TKRLedState* state = FStates->GetNoLockItem(i); state->Value()) return state;
  return nullptr;
}

TAlphaColor TKRExternalMultiLed::GetCurrentColor() {
  Ref<ILockSection> section = FLock->ReadLock();
  if (TKRLedState* state = section ? GetActiveState() : nullptr) return state->Color();
  return InactiveColor();
}

void TKRExternalMultiLed::SetListOwner(TComponent* AOwner) {
  if (!AOwner) FInputPins->DisconnectAll();
  inherited::SetListOwner(AOwner);
}

void TKRExternalMultiLed::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  KRInvalidateElementSizes(FElements);
}

void TKRExternalMultiLed::InvalidateRange() {
  inherited::InvalidateRange();
  if (!ComponentState().Contains(csDestroying)) KRInvalidateElementSizes(FElements);
}

void TKRExternalMultiLed::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  FElements->GetChildren(AProc, ARoot);
}

void TKRExternalMultiLed::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRExternalMultiLed::IntElementsDraw(const CXGraphics& AGraphics, float T, float W, float H, bool AContoursOnly,
                                          float AXCoef, float AYCoef) {
  DrawBodyElements(AGraphics, FElements, T, W, H, AContoursOnly, AXCoef, AYCoef);
}

// ---------------------------------------------------------------------------
// The forms

KV_CLASS_IMPL(TKRMultiLed)
KV_PUBLISHED(TKRMultiLed) {
  Published.Unit("KRMultiLed")
      .Attr<CategoryAttribute>(TGaugeryGaugesToolbarCategory::ClassInfo())
      .Property("Background", &TKRMultiLed::Background, &TKRMultiLed::SetBackground);
}
TKRMultiLed::TKRMultiLed(TComponent* AOwner) : TKRExternalMultiLed(AOwner), FBackground{this, this} {}

KV_CLASS_IMPL(TKRMultiLedLayer)
KV_PUBLISHED(TKRMultiLedLayer) { Published.Unit("KRMultiLed"); }

KV_CLASS_IMPL(TKRExternalMultiLedElement)
KV_PUBLISHED(TKRExternalMultiLedElement) {
  Published.Unit("KRMultiLed")
      KR_PUBLISH_PLACEMENT(TKRExternalMultiLedElement);
}
TKRExternalMultiLedElement::TKRExternalMultiLedElement(TComponent* AOwner, float ASize, float AY)
    : TKRExternalMultiLed(AOwner), FPlacement(this, ASize, ASize, 0, AY) {}
void TKRExternalMultiLedElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth,
                                      float AHalfHeight, float AHostWidth, float AHostHeight, float AXCoef,
                                      float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRExternalMultiLedMatrixLayer)
KV_PUBLISHED(TKRExternalMultiLedMatrixLayer) { Published.Unit("KRMultiLed"); }
void TKRExternalMultiLedMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  // Rendered also when not Visible; each side read at the buffer's shorter side.
  const float m = float(std::min(ABufferWidth, ABufferHeight));
  // Saturated: a huge size or place stored for the layer gives the nearer end of the range, not a number 0.
  const int32_t w = KRMatrixPixels(Size()->Width() * m), h = KRMatrixPixels(Size()->Height() * m);
  const int32_t x = KRRoundInt(Position()->X() * float(ABufferWidth));
  const int32_t y = KRRoundInt(Position()->Y() * float(ABufferHeight));
  IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalMultiLedMatrixElement)
KV_PUBLISHED(TKRExternalMultiLedMatrixElement) { Published.Unit("KRMultiLed"); }

// ---------------------------------------------------------------------------

KV_REGISTER_PKG(KRMultiLed::RegisterPkg)
void KRMultiLed::RegisterPkg() {
  KRRegisterDisplay(TKRMultiLed::ClassInfo(), TKRMultiLedLayer::ClassInfo(), TKRExternalMultiLedElement::ClassInfo(),
                    TKRExternalMultiLedMatrixLayer::ClassInfo(), TKRExternalMultiLedMatrixElement::ClassInfo());
}

} // namespace Korvane
