/*
 * Keeps ordered lists of pins for a component and tells the registered pin notifiers when pins are
 * added, removed or swapped. Insertion runs through DoInsert and removal through DeleteAt; both
 * edit the entries under the mutex, then release it before they update the pin's owner list,
 * notify and call ListChanged. A count of case-folded names speeds up look-ups and is valid only
 * while its stamp equals the global name epoch. TRZPinListOwner adds a limited count, met through
 * create and destroy callbacks. RZCreateAttributedPins builds lists and pins from the attributes
 * of an object's published members.
 */
#include "RZPinList.h"

#include "RZPropertyChangeScope.h"
#include "RZRegistry.h"

namespace Korvane {

KV_CLASS_IMPL(TRZBasicPinList)
KV_CLASS_IMPL(TRZPinList)
KV_CLASS_IMPL(TRZPinListOwner)
KV_CLASS_IMPL(RZAddPinAttribute)
KV_CLASS_IMPL(RZAddPinsAttribute)
KV_CLASS_IMPL(RZAutoManagePinListOwnerAttribute)
KV_CLASS_IMPL(RZPinGroupAttribute)
KV_CLASS_IMPL(RZPinListPrimaryPinTypeAttribute)
KV_CLASS_IMPL(TRZResizePropertyAttribute)

TRZPinCategories RZPinCategoriesOf(TClass APinClass) {
  // A null class, or one that descends from none of the tested classes, gives the empty set.
  if (!APinClass) return {};
  if (APinClass->InheritsFrom(ClassOf<TRZSourcePin>())) return {pcSource};
  if (APinClass->InheritsFrom(ClassOf<TRZStatePin>())) return {pcState};
  if (APinClass->InheritsFrom(ClassOf<TRZSinkPin>()) || APinClass->InheritsFrom(ClassOf<TRZMultiSinkPin>()))
    return {pcSink};
  return {};
}

// ---------------------------------------------------------------------------
// TRZBasicPinList

namespace {
// The key a name is found under: pin names match in any ASCII case (SameText).
String FoldName(const String& AName) {
  // Only A to Z change, byte by byte: "Out1" becomes "out1", and bytes outside ASCII stay as they
  // are.
  String folded(AName);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return folded;
}
// Stamp of an index that holds nothing usable; it differs from the current epoch, so SyncNames
// rebuilds.
constexpr uint64_t KNoNames = UINT64_MAX;
} // namespace

TRZBasicPinList::TRZBasicPinList(TComponent* AOwner, const Ref<IBasicLock>& ALock, TRZPinCategories ACategories,
                                 bool AOwnsPins)
    : FOwner(AOwner), FLock(ALock), FCategories(ACategories), FOwnsPins(AOwnsPins) {}

TRZBasicPinList::~TRZBasicPinList() = default;

// FRegistered gates the notifier calls: edits made before this point are not announced.
void TRZBasicPinList::AfterConstruction() {
  TInterfacedObject::AfterConstruction();
  FRegistered = true;
  RZRegisterPinList(this);
}

void TRZBasicPinList::BeforeDestruction() {
  TInterfacedObject::BeforeDestruction();
  std::vector<TEntry> pins;
  {
    // The entries are swapped out in one step, so the releases below run without the lock and
    // whatever they call back into finds an empty list. PinLeaving and ListChanged are not called
    // on this path.
    std::lock_guard guard(FMutex);
    pins.swap(FPins);
    FNames.clear();
    FNamesEpoch = KNoNames;
  }
  // The pins may outlive the list (others hold them): they forget it.
  for (TEntry& e : pins) Release(e.Pin.Get());
  // The last first, as components free what they own.
  while (!pins.empty()) pins.pop_back();
  if (FRegistered) RZUnregisterPinList(this);
}

// Clears the owner link only if it still points here, since another list may have taken the pin
// over. A list that does not own its pins leaves their wires connected.
void TRZBasicPinList::Release(TRZBasicPin* APin) {
  if (APin->GetOwnerPinList() == this) APin->SetOwnerPinList(nullptr);
  if (FOwnsPins) APin->Disconnect();
}

void TRZBasicPinList::SetListName(const String& AName) {
  FName = AName;
  RZPinListNameChanged(this);
  if (FRegistered) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->ChangePinList(this); });
}

String TRZBasicPinList::GetShortName() const {
  String n = FName;
  // "InputPins" gives "Input". The name "Pins" alone is kept, as cutting it would leave nothing.
  if (n.size() > 4 && n.compare(n.size() - 4, 4, "Pins") == 0) n.resize(n.size() - 4);
  return n;
}

String TRZBasicPinList::GetPinPropertyName(bool) const { return FName; }

int32_t TRZBasicPinList::GetCount() const {
  std::lock_guard guard(FMutex);
  return static_cast<int32_t>(FPins.size());
}

// Accepts 0 to ALimit - 1. The limit is passed in because an insertion allows one position more
// than an access does, and because the caller already holds the mutex.
void TRZBasicPinList::CheckIndex(int32_t AIndex, int32_t ALimit) const {
  if (AIndex < 0 || AIndex >= ALimit) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
}

TRZBasicPin* TRZBasicPinList::GetPin(int32_t AIndex) const {
  std::lock_guard guard(FMutex);
  CheckIndex(AIndex, static_cast<int32_t>(FPins.size()));
  return FPins[AIndex].Pin.Get();
}

// Returns a counted snapshot: callers can loop over it without the mutex, and its pins stay alive
// even if a call within the loop edits the list.
std::vector<Ref<TRZBasicPin>> TRZBasicPinList::GetPins() const {
  std::lock_guard guard(FMutex);
  std::vector<Ref<TRZBasicPin>> pins;
  pins.reserve(FPins.size());
  for (const TEntry& e : FPins) pins.push_back(e.Pin);
  return pins;
}

int32_t TRZBasicPinList::IndexOf(const TRZBasicPin* APin) const {
  std::lock_guard guard(FMutex);
  for (size_t i = 0; i < FPins.size(); ++i)
    if (FPins[i].Pin.Get() == APin) return static_cast<int32_t>(i);
  return -1;
}

// The caller must hold FMutex. Names are counted, not just recorded, because two pins may share
// one. The epoch is read before the names, so a rename that moves it during the loop leaves the
// stamp behind and brings another rebuild.
void TRZBasicPinList::SyncNames() const {
  const uint64_t epoch = RZPinNameEpoch();
  if (FNamesEpoch == epoch) return;
  FNames.clear();
  for (const TEntry& e : FPins) ++FNames[FoldName(e.Pin->GetName())];
  FNamesEpoch = epoch;
}

void TRZBasicPinList::IndexName(const String& AName, int32_t ADelta) const {
  if (FNamesEpoch != RZPinNameEpoch()) return; // rebuilt at the next look-up
  auto it = FNames.try_emplace(FoldName(AName), 0).first;
  // Entries at zero are erased because look-ups test only for the key. With two pins named "In"
  // the count is 2; removing one leaves 1 and the name is still found, removing the other drops
  // it.
  if ((it->second += ADelta) <= 0) FNames.erase(it);
}

bool TRZBasicPinList::ContainsName(const String& AName) const {
  std::lock_guard guard(FMutex);
  SyncNames();
  return FNames.count(FoldName(AName)) > 0;
}

int32_t TRZBasicPinList::IndexOfName(const String& AName) const {
  std::lock_guard guard(FMutex);
  SyncNames();
  // The index settles a miss without a scan. A hit still needs one, as the index holds no
  // positions; among duplicates the lowest position wins.
  if (!FNames.count(FoldName(AName))) return -1;
  for (size_t i = 0; i < FPins.size(); ++i)
    if (SameText(FPins[i].Pin->GetName(), AName)) return static_cast<int32_t>(i);
  return -1;
}

TClass TRZBasicPinList::GetPinGroup(int32_t AIndex) const {
  std::lock_guard guard(FMutex);
  CheckIndex(AIndex, static_cast<int32_t>(FPins.size()));
  return FPins[AIndex].Group;
}

// Changes the stored group alone; neither the notifiers nor ListChanged are called.
void TRZBasicPinList::SetPinGroup(int32_t AIndex, TClass AGroup) {
  std::lock_guard guard(FMutex);
  CheckIndex(AIndex, static_cast<int32_t>(FPins.size()));
  FPins[AIndex].Group = AGroup;
}

int32_t TRZBasicPinList::Add(TRZBasicPin* APin) { return DoInsert(-1, APin, ""); }

int32_t TRZBasicPinList::AddNamed(const String& AName, TRZBasicPin* APin) { return DoInsert(-1, APin, AName); }

bool TRZBasicPinList::Insert(int32_t AIndex, TRZBasicPin* APin, const String& AName) {
  // DoInsert takes a negative index as "append", so it is turned away here: with a limit of 0 the
  // check throws.
  if (AIndex < 0) CheckIndex(AIndex, 0);
  return DoInsert(AIndex, APin, AName) >= 0;
}

// Called with FMutex held. The scan remains for lists that do not own their pins and for pins
// whose owner is another list.
bool TRZBasicPinList::Holds(const TRZBasicPin* APin) const {
  // A pin an owning list holds names it as its list; a pin of no list is in none.
  if (APin->GetOwnerPinList() == this) return true;
  if (FOwnsPins && !APin->GetOwnerPinList()) return false;
  for (const TEntry& e : FPins)
    if (e.Pin.Get() == APin) return true;
  return false;
}

// Returns the position taken, or -1 for a null pin, a full list or a pin already held. An index
// out of range throws instead.
int32_t TRZBasicPinList::DoInsert(int32_t AIndex, TRZBasicPin* APin, const String& AName) {
  if (!APin) return -1;
  // Keeps the pin alive through the callbacks below, even if one of them takes it out again.
  Ref<TRZBasicPin> hold(APin);
  {
    std::lock_guard guard(FMutex);
    if (AIndex < 0) AIndex = static_cast<int32_t>(FPins.size());
    // One past the end is valid: with 3 pins, 0 to 3 are accepted and 3 appends.
    CheckIndex(AIndex, static_cast<int32_t>(FPins.size()) + 1);
    if (static_cast<int32_t>(FPins.size()) >= GetMaxCount() || Holds(APin)) return -1;
    FPins.insert(FPins.begin() + AIndex, TEntry{hold, nullptr});
    // Counted under its present name first, so that NamePin below has an old entry to take away.
    IndexName(APin->GetName(), +1);
  }
  // An owning list takes the pin over even from another list; a non-owning one becomes its owner
  // only when it has none.
  if (FOwnsPins || !APin->GetOwnerPinList()) APin->SetOwnerPinList(this);
  String name = AName;
  // An unnamed pin added without a name is called after its position, "Pin2" at index 2. A pin
  // that has a name keeps it unless AName is given.
  if (name.empty() && APin->GetName().empty()) name = String("Pin") + IntToStr(AIndex);
  if (!name.empty()) NamePin(APin, name);
  // Sent after the naming, so notifiers see the pin under its final name.
  if (FRegistered) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->PinListPinAdded(this, APin, AIndex); });
  ListChanged();
  return AIndex;
}

// Hook called by DeleteAt while the pin is still in the list and the mutex is free.
void TRZBasicPinList::PinLeaving(TRZBasicPin*, int32_t) {}

// Returns false only when ACheckMinimum is set and the list is already at its minimum.
bool TRZBasicPinList::DeleteAt(int32_t AIndex, bool ACheckMinimum) {
  Ref<TRZBasicPin> pin;
  {
    std::lock_guard guard(FMutex);
    CheckIndex(AIndex, static_cast<int32_t>(FPins.size()));
    if (ACheckMinimum && static_cast<int32_t>(FPins.size()) <= GetMinCount()) return false;
    pin = FPins[AIndex].Pin;
  }
  PinLeaving(pin.Get(), AIndex);
  {
    std::lock_guard guard(FMutex);
    // The callback may have edited the list: take the pin out wherever it is now.
    if (AIndex >= static_cast<int32_t>(FPins.size()) || FPins[AIndex].Pin != pin) {
      // If the pin was at 2 and the callback deleted index 0, it is found at 1, and 1 is the index
      // reported below.
      AIndex = -1;
      for (size_t i = 0; i < FPins.size(); ++i)
        if (FPins[i].Pin == pin) AIndex = static_cast<int32_t>(i);
    }
    // Gone already: whoever took it out reported it.
    if (AIndex < 0) return true;
    FPins.erase(FPins.begin() + AIndex);
    IndexName(pin->GetName(), -1);
  }
  Release(pin.Get());
  if (FRegistered) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->PinListPinRemoved(this, pin.Get(), AIndex); });
  ListChanged();
  return true;
}

bool TRZBasicPinList::Delete(int32_t AIndex) { return DeleteAt(AIndex, true); }

// False means either that the pin is not in the list or that the minimum count forbids the
// removal.
bool TRZBasicPinList::Remove(TRZBasicPin* APin) {
  const int32_t i = IndexOf(APin);
  return i >= 0 && Delete(i);
}

void TRZBasicPinList::Shrink(int32_t ACount) {
  if (GetCount() <= ACount) return;
  // One edit to the property-change observers, as a property write is: the
  // wires of every pin let go part within it (a diagram takes one undo step).
  const TPropertyChangeScope scope;
  // Works from the end, so 5 pins cut to 3 lose index 4, then 3. The count is read anew each round
  // because callbacks may edit the list. The minimum is not checked here; SetCount clamps to it
  // beforehand.
  for (int32_t n = GetCount(); n > ACount && n > 0; n = GetCount()) DeleteAt(n - 1, false);
}

void TRZBasicPinList::Swap(int32_t AIndex1, int32_t AIndex2) {
  TRZBasicPin *p1, *p2;
  {
    std::lock_guard guard(FMutex);
    CheckIndex(AIndex1, static_cast<int32_t>(FPins.size()));
    CheckIndex(AIndex2, static_cast<int32_t>(FPins.size()));
    if (AIndex1 == AIndex2) return;
    // Whole entries change places, so each group travels with its pin. The pointers read next are
    // the pins at each index after the swap, and the notifiers get them in that sense.
    std::swap(FPins[AIndex1], FPins[AIndex2]);
    p1 = FPins[AIndex1].Pin.Get();
    p2 = FPins[AIndex2].Pin.Get();
  }
  if (FRegistered) RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->PinListPinsSwapped(this, p1, AIndex1, p2, AIndex2); });
  ListChanged();
}

void TRZBasicPinList::Rename(int32_t AIndex, const String& AName) { NamePin(GetPin(AIndex), AName); }

// Renames without discarding the index where possible. With the index stamped 7 and this rename
// moving the epoch to 8, the counts are adjusted and the stamp becomes 8; in other cases the stamp
// stays behind and the next look-up rebuilds.
void TRZBasicPinList::NamePin(TRZBasicPin* APin, const String& AName) {
  const uint64_t before = RZPinNameEpoch();
  const String old = APin->GetName();
  APin->SetName(AName);
  // This rename alone since the index was last whole: the index follows it
  // (any other rename meanwhile leaves it to be rebuilt).
  std::lock_guard guard(FMutex);
  if (FNamesEpoch == before && RZPinNameEpoch() == before + 1) {
    // The stamp must move first: IndexName does nothing while it differs from the current epoch.
    FNamesEpoch = before + 1;
    IndexName(old, -1);
    IndexName(AName, +1);
  }
}

void TRZBasicPinList::DisconnectAll() {
  for (const Ref<TRZBasicPin>& p : GetPins()) p->Disconnect();
}

TRZNotifyResult TRZBasicPinList::NotifyAll(const Ref<IRZNotifyOperation>& AOperation) {
  TRZNotifyResult r = false;
  // A pin that answers true does not end the loop; the later ones are notified too.
  for (const Ref<TRZBasicPin>& p : GetPins())
    if (p->Notify(AOperation)) r = true;
  return r;
}

void TRZBasicPinList::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                         IObjectArrayList* ASelectedObjects) {
  // Only an owning list stores pins, and below it skips those whose owner is now another list, so
  // they are not written from here.
  if (!FOwnsPins) return;
  std::vector<Ref<TRZBasicPin>> stored;
  std::vector<String> links, states;
  for (const Ref<TRZBasicPin>& pin : GetPins()) {
    if (pin->GetOwnerPinList() != this) continue;
    pin->GetStoredWires(ASelectedObjects, links, states);
    if (!links.empty() || !states.empty()) stored.push_back(pin);
  }
  // The pins are gathered first so that no empty "Pins" object is written.
  if (stored.empty()) return;
  AWriter->WriteObject("Pins", [&](IWriter* W) {
    for (const Ref<TRZBasicPin>& pin : stored)
      W->WriteObject(pin->GetName(), [&](IWriter* P) { pin->SerializationWrite(P, AOptions, ASelectedObjects); });
  });
}

void TRZBasicPinList::SerializationRead(IReader* AReader) {
  AReader->ReadObject("Pins", [&](IReader* R) {
    // The first pin of each name, found once for all members (a member per
    // wired pin: a look-up through the list for each cost the square of its length).
    std::unordered_map<String, Ref<TRZBasicPin>> byName;
    for (const Ref<TRZBasicPin>& pin : GetPins()) byName.try_emplace(FoldName(pin->GetName()), pin);
    for (const String& name : R->MemberNames()) {
      auto it = byName.find(FoldName(name));
      // Stored names without a matching pin are skipped; no pins are created here.
      if (it == byName.end()) continue;
      Ref<TRZBasicPin> pin = it->second;
      if (pin->GetOwnerPinList() == this) R->ReadObject(name, [&](IReader* P) { pin->SerializationRead(P); });
    }
  });
}

// ---------------------------------------------------------------------------
// TRZPinListOwner

TRZPinListOwner::TRZPinListOwner(TComponent* AOwner, const Ref<IBasicLock>& ALock, int32_t AInitialCount,
                                 int32_t AMinCount, int32_t AMaxCount, TRZPinCategories ACategories,
                                 const TRZPinCreateFunc& ACreate, const TRZPinDestroyProc& ADestroy,
                                 const TRZPinListChangeProc& AChange)
    : TRZPinList(AOwner, ALock, ACategories, true), FInitialCount(std::max(AInitialCount, 0)),
      FMinCount(std::max(AMinCount, 0)), FMaxCount(std::max(AMaxCount, FMinCount)), FCreate(ACreate),
      FDestroy(ADestroy), FChange(AChange) {}

void TRZPinListOwner::AfterConstruction() {
  TRZPinList::AfterConstruction();
  // Runs after the base has registered the list, so notifiers hear of the initial pins. The count
  // is clamped: an initial 0 with a minimum of 2 creates 2 pins.
  SetCount(FInitialCount);
}

void TRZPinListOwner::BeforeDestruction() {
  // The list goes with its component: the destroy callback is not called then.
  FClosing = true;
  TRZPinList::BeforeDestruction();
}

void TRZPinListOwner::SetLimits(int32_t AMinCount, int32_t AMaxCount) {
  FMinCount = std::max(AMinCount, 0);
  // A maximum below the minimum is raised to it, so limits 4 and 2 become 4 and 4. The next line
  // then brings the present count into range: 5 pins under a maximum of 3 drop to 3.
  FMaxCount = std::max(AMaxCount, FMinCount);
  SetCount(GetCount());
}

void TRZPinListOwner::SetCount(int32_t ACount) {
  ACount = std::clamp(ACount, FMinCount, FMaxCount);
  // The edits of one new count are reported once, when it is reached (or when an edit raised).
  struct THold {
    TRZPinListOwner* List;
    // A counter rather than a flag, because a callback may call SetCount again; only the outermost
    // hold reports.
    explicit THold(TRZPinListOwner* AList) : List(AList) { ++List->FHeld; }
    ~THold() {
      if (--List->FHeld == 0 && std::exchange(List->FChangedWhileHeld, false)) List->ReportChange();
    }
  } hold(this);
  Shrink(ACount);
  while (GetCount() < ACount) {
    // Growth stops short of ACount when there is no create callback, it returns no pin, or Add
    // refuses the pin; otherwise the loop would not end.
    Ref<TRZBasicPin> pin = FCreate ? FCreate(this) : Ref<TRZBasicPin>();
    if (!pin || Add(pin.Get()) < 0) break;
  }
}

void TRZPinListOwner::ListChanged() {
  if (FHeld > 0) FChangedWhileHeld = true;
  else ReportChange();
}

void TRZPinListOwner::ReportChange() {
  if (FChange && !FClosing) FChange(this);
}

void TRZPinListOwner::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                         IObjectArrayList* ASelectedObjects) {
  const int32_t count = GetCount();
  // Written ahead of the pins. A count equal to the initial one is left out unless defaults are
  // asked for.
  if (AOptions.Contains(Defaults) || count != FInitialCount) AWriter->WriteInteger("Count", count);
  TRZPinList::SerializationWrite(AWriter, AOptions, ASelectedObjects);
}

void TRZPinListOwner::SerializationRead(IReader* AReader) {
  int64_t count = 0;
  // The count is restored before the base reads the pins, since those are matched by name against
  // pins that must already exist. Clamping happens in 64 bits, before narrowing: 4294967297 would
  // otherwise wrap to 1.
  if (AReader->ReadInteger("Count", count))
    SetCount(static_cast<int32_t>(std::clamp<int64_t>(count, FMinCount, FMaxCount)));
  TRZPinList::SerializationRead(AReader);
}

void TRZPinListOwner::PinLeaving(TRZBasicPin* APin, int32_t AIndex) {
  TRZPinList::PinLeaving(APin, AIndex);
  // The pin is still in the list and not yet disconnected by it when the callback runs.
  if (FDestroy && !FClosing) FDestroy(this, APin);
}

// ---------------------------------------------------------------------------
// Attributes that create pins

bool RZAddPinAttribute::CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock, Ref<TRZBasicPin>& APin) {
  if (!FPinClass || !FPinClass->InheritsFrom(ClassOf<TRZBasicPin>())) return false;
  APin = static_cast<TRZBasicPin*>(FPinClass->CreateInstance<TComponent*, Ref<IBasicLock>>(AComponent, ALock));
  return static_cast<bool>(APin);
}

namespace {

// Gives null for a null class or one that is not a pin class; the callers treat that as no pin.
Ref<TRZBasicPin> MakePin(TClass APinClass, TComponent* AOwner, const Ref<IBasicLock>& ALock) {
  if (!APinClass || !APinClass->InheritsFrom(ClassOf<TRZBasicPin>())) return nullptr;
  return static_cast<TRZBasicPin*>(APinClass->CreateInstance<TComponent*, Ref<IBasicLock>>(AOwner, ALock));
}

bool CarriesPinAttributes(const TPublishedValueMember* AMember) {
  return AMember->HasAttribute<RZAddPinAttribute>() || AMember->HasAttribute<RZAddPinsAttribute>() ||
         AMember->HasAttribute<RZAutoManagePinListOwnerAttribute>();
}

void CreateMemberPins(const TPublishedValueMember* AMember, TObject* AInstance, TComponent* AOwner,
                      const Ref<IBasicLock>& ALock) {
  const TTypeInfo* t = AMember->MemberType();
  if (t->Kind() != tkClass || !t->ClassType() || !t->ClassType()->InheritsFrom(ClassOf<TRZBasicPinList>())) return;
  if (!CarriesPinAttributes(AMember)) return;
  String name = AMember->Name();
  // A field "FInputs" names its list "Inputs"; a lone "F" is kept.
  if (name.size() > 1 && name[0] == 'F') name.erase(0, 1);

  TRZBasicPinList* list = static_cast<TRZBasicPinList*>(AMember->GetValue(AInstance).AsObject());
  auto* manage = AMember->GetAttribute<RZAutoManagePinListOwnerAttribute>();
  if (!list) {
    // With no list present and no way to store one, the member is passed over.
    if (!AMember->IsWritable()) return;
    if (manage) {
      TClass pinClass = manage->PinClass;
      list = TRZPinListOwner::Create(
          AOwner, ALock, manage->InitialCount, manage->MinCount, manage->MaxCount, RZPinCategoriesOf(pinClass),
          [pinClass, AOwner, ALock](TRZBasicPinList*) { return MakePin(pinClass, AOwner, ALock); });
    } else {
      list = TRZPinList::Create(AOwner, ALock);
    }
    // Holds the new list while it is handed to the member. The reference ends with this block, so
    // the read-back below makes sure the member took this very list before it is used further.
    Ref<TRZBasicPinList> hold(list);
    AMember->SetValue(AInstance, TValue::From(static_cast<TRZBasicPinList*>(list)));
    if (AMember->GetValue(AInstance).AsObject() != list) return;
  } else if (manage) {
    if (auto* owner = dynamic_cast<TRZPinListOwner*>(list)) {
      TClass pinClass = manage->PinClass;
      // The create callback goes in before the limits and the count, as either of those may need
      // new pins at once.
      owner->SetCreate([pinClass, AOwner, ALock](TRZBasicPinList*) { return MakePin(pinClass, AOwner, ALock); });
      owner->SetLimits(manage->MinCount, manage->MaxCount);
      owner->SetCount(manage->InitialCount);
    }
  }
  if (list->GetListName().empty()) list->SetListName(name);

  // The adding attributes in their order; a pin group applies to the pins after it.
  TClass group = nullptr;
  auto add = [&](const String& AName, const Ref<TRZBasicPin>& APin) {
    if (!APin) return;
    const int32_t i = list->AddNamed(AName, APin.Get());
    // A pin the list refused has no index, so no group is set for it.
    if (i >= 0 && group) list->SetPinGroup(i, group);
  };
  AMember->Attributes().ForEach<TCustomAttribute>([&](TCustomAttribute* A) {
    if (auto* g = dynamic_cast<RZPinGroupAttribute*>(A)) {
      group = g->Group;
    } else if (auto* one = dynamic_cast<RZAddPinAttribute*>(A)) {
      Ref<TRZBasicPin> pin;
      if (one->CreatePin(AOwner, ALock, pin)) add(one->GetName(), pin);
    } else if (auto* many = dynamic_cast<RZAddPinsAttribute*>(A)) {
      // Prefix "In", first index 1 and count 3 give "In1", "In2" and "In3".
      for (int32_t i = 0; i < many->Count; ++i)
        add(many->Prefix + IntToStr(many->FirstIndex + i), MakePin(many->PinClass, AOwner, ALock));
    }
    return true;
  });
}

} // namespace

void RZCreateAttributedPins(TObject* AInstance, TComponent* AOwner, const Ref<IBasicLock>& ALock) {
  if (!AInstance) return;
  TClass cls = AInstance->ClassType();
  // Fields come first, so a property that returns such a field finds the list already made.
  for (const TPublishedField* f : GetPublishedFields(cls)) CreateMemberPins(f, AInstance, AOwner, ALock);
  for (const TPublishedProperty* p : GetPublishedProperties(cls)) CreateMemberPins(p, AInstance, AOwner, ALock);
}

} // namespace Korvane
