/*
 * Implements persistents, components and item collections that share a change-notify lock, and the
 * reporting of their changes. A property change ends in NotifyProp, which BeginUpdate and
 * EndUpdate hold back and join into one callback. Items made by a collection get its lock and a
 * callback into its own NotifyProp, so a change in an item climbs to the owner. Add, Insert,
 * Delete, Swap and MoveTo alter the list inside Locked and report outside it, to the collection's
 * own subscribers before the process-wide notifiers and the lock. Components start once, after
 * construction or after loading, and stop their lock before closing it.
 */
#include "Korvane.Types.h"

#include "Korvane.MainThread.h"
#include "Korvane.NamedItems.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicPersistent)
KV_CLASS_IMPL(TLockPersistent)
KV_CLASS_IMPL(TEnabledPersistent)
KV_CLASS_IMPL(TDisabledPersistent)
KV_CLASS_IMPL(TLockComponent)
KV_CLASS_IMPL(TBasicInterfacedObject)
KV_CLASS_IMPL(TLockInterfacedObject)
KV_CLASS_IMPL(TBasicPersistentCollection)
KV_CLASS_IMPL(TPersistentCollection)
KV_CLASS_IMPL(TLockCollection)
KV_CLASS_IMPL(TLockCollectionItem)

// The registration block every lock-guarded class follows: the unit, then each
// published property with its field (or getter), its guarded setter and the
// default that equals the member initialiser.
KV_PUBLISHED(TEnabledPersistent) {
  Published.Unit("Korvane.Types")
      .Property("Enabled", &TEnabledPersistent::FEnabled, &TEnabledPersistent::SetEnabled)
      .Default(true);
}
KV_PUBLISHED(TDisabledPersistent) {
  Published.Property("Enabled", &TDisabledPersistent::FEnabled, &TDisabledPersistent::SetEnabled).Default(false);
}

// ---------------------------------------------------------------------------

namespace {

// The process-wide notifiers; Mutex guards Items and is not held while a notifier runs.
struct TNotifierList {
  std::mutex Mutex;
  std::vector<Ref<IPersistentCollectionNotifier>> Items;
};

TNotifierList& Notifiers() {
  static TNotifierList* list = new TNotifierList; // outlives every static that reports
  return *list;
}

// A given lock is shared with its other holders; without one the object gets a lock of its own, so
// FLock is set from construction on.
Ref<IChangeNotifyLock> LockOrNew(const Ref<IChangeNotifyLock>& ALock) {
  return ALock ? ALock : Ref<IChangeNotifyLock>(TChangeNotifyLock::Create());
}

} // namespace

// Null is ignored. A notifier registered twice is called twice, and takes two calls of the
// unregister function to remove, since each erases one entry.
void RegisterPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifier) {
  if (!ANotifier) return;
  std::lock_guard guard(Notifiers().Mutex);
  Notifiers().Items.push_back(ANotifier);
}

void UnregisterPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifier) {
  std::lock_guard guard(Notifiers().Mutex);
  auto& items = Notifiers().Items;
  auto it = std::find(items.begin(), items.end(), ANotifier);
  if (it != items.end()) items.erase(it);
}

void ForEachPersistentCollectionNotifier(const TProc<const Ref<IPersistentCollectionNotifier>&>& AProc) {
  // The calls run on a copy, outside the mutex: a notifier may register or unregister from its
  // callback, which would otherwise lock the same std::mutex again. The copied references keep
  // each notifier alive for the round, so one unregistered meanwhile may still get this call.
  std::vector<Ref<IPersistentCollectionNotifier>> snapshot;
  {
    std::lock_guard guard(Notifiers().Mutex);
    snapshot = Notifiers().Items;
  }
  for (const auto& notifier : snapshot) AProc(notifier);
}

// The values go through the published setters, with whatever those do besides storing. Properties
// without a default, or without a setter, keep what the constructor gave them.
void InitPublishedDefaults(TObject* AInstance) {
  for (const TPublishedProperty* prop : GetPublishedProperties(AInstance->ClassType()))
    if (prop->HasDefault() && prop->IsWritable()) prop->SetValue(AInstance, prop->Default());
}

// ---------------------------------------------------------------------------
// Persistents

TComponent* TBasicPersistent::GetOwnerComponent() {
  // The search begins at the owner, not at this object, and returns the nearest component; null
  // means that the chain ends without one.
  for (TPersistent* owner = GetOwner(); owner; owner = owner->GetOwner())
    if (owner->InheritsFrom(TComponent::ClassInfo())) return static_cast<TComponent*>(owner);
  return nullptr;
}

TLockPersistent::TLockPersistent(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                 const TProc<>& AOnChange)
    : FLock(LockOrNew(ALock)), FOwnerProperty(AOwnerProperty), FOnChange(AOnChange) {}

// Copies the published properties that both classes share. Assigning an object to itself does
// nothing; null and unrelated classes are left to the inherited method. The copy counts as one
// update, so the setters' notifications are joined into one at the end.
void TLockPersistent::Assign(TPersistent* Source) {
  if (!Source || Source == this) {
    if (!Source) inherited::Assign(Source);
    return;
  }
  TClass common = nullptr;
  // The more general of the two classes decides what is copied: from a descendant, this class's
  // properties; from an ancestor, only those the ancestor has. Two siblings have no common class
  // here, even with the same parent.
  if (Source->InheritsFrom(ClassType())) common = ClassType();
  else if (InheritsFrom(Source->ClassType())) common = Source->ClassType();
  if (!common || !common->InheritsFrom(TLockPersistent::ClassInfo())) {
    inherited::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    for (const TPublishedProperty* prop : GetPublishedProperties(common)) {
      if (!prop->IsReadable()) continue;
      if (prop->PropType()->Kind() == tkClass) {
        // Groups and collections are copied into, never shared.
        TObject* dest = prop->GetValue(this).AsObject();
        TObject* src = prop->GetValue(Source).AsObject();
        // This comes before the test for a setter, so a read-only group is still copied into. A
        // group missing on either side, or the same object on both, is passed over.
        if (dest && src && dest != src && dest->InheritsFrom(TPersistent::ClassInfo()) &&
            src->InheritsFrom(TPersistent::ClassInfo()))
          static_cast<TPersistent*>(dest)->Assign(static_cast<TPersistent*>(src));
        continue;
      }
      if (prop->IsWritable()) prop->SetValue(this, prop->GetValue(Source));
    }
  } catch (...) {
    // The count has to drop on failure too, or every later change would stay held back. Properties
    // copied before the failure keep their new values, and their change is still reported.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TLockPersistent::NotifyProp() {
  // Inside an update the change is only remembered: three changes between BeginUpdate and
  // EndUpdate give one FOnChange call.
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  if (FOnChange) FOnChange();
}

void TLockPersistent::BeginUpdate() { ++FUpdateCount; }

void TLockPersistent::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the count cannot fall below zero and upset
  // the next pair.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount > 0 || !FChangedInUpdate) return;
  // Cleared before the call, so that an update opened by the handler starts with no change
  // pending.
  FChangedInUpdate = false;
  NotifyProp();
}

// ---------------------------------------------------------------------------
// Lock component

TComponentLockProtocol::TComponentLockProtocol(const TProc<>& AOnChange)
    : FLock(TChangeNotifyLock::Create(AOnChange)) {}

// True for the first caller only. Construction and loading both ask, and the start must not run
// twice.
bool TComponentLockProtocol::Start() {
  if (FStarted) return false;
  FStarted = true;
  return true;
}

bool TComponentLockProtocol::StartsAfterConstruction(const TComponent& AComponent) {
  const TComponentState state = AComponent.ComponentState();
  // Start() stands last because it uses up the single start: called while csLoading is set, it
  // would make StartsOnLoaded return false later. A component in design mode gets no start from
  // either method.
  return !state.Contains(csLoading) && !state.Contains(csDesigning) && Start();
}

bool TComponentLockProtocol::StartsOnLoaded(const TComponent& AComponent) {
  return !AComponent.ComponentState().Contains(csDesigning) && Start();
}

void TComponentLockProtocol::Stop(const Ref<IChangeNotifyLock>& ALock) {
  // The first stop is kept until Close; a repeated call does not ask the lock for another.
  if (ALock && !FStop) FStop = ALock->StopLock();
}

void TComponentLockProtocol::Close(TObject* AComponent, const Ref<IChangeNotifyLock>& ALock) {
  if (ALock) ALock->GetAccess()->Close();
  // Closed first: the threads the stop refused stay refused.
  FStop = nullptr;
  RemoveMainThreadExecute(AComponent);
}

bool TComponentLockProtocol::IsLoadingInChain(const TComponent* AComponent) {
  // The component itself counts, then each owner: a finished component inside a form that is still
  // loading gives true.
  for (const TComponent* c = AComponent; c; c = c->Owner())
    if (c->ComponentState().Contains(csLoading)) return true;
  return false;
}

// The component uses the lock its protocol made, whose change callback is this component's
// NotifyProp.
TLockComponent::TLockComponent(TComponent* AOwner)
    : TComponent(AOwner), FLockProtocol([this] { NotifyProp(); }) {
  FLock = FLockProtocol.Lock();
}

void TLockComponent::AfterConstruction() {
  inherited::AfterConstruction();
  // CreateStart gets true from here and false from Loaded. A component being read from a stream
  // has csLoading set at this point and is started by Loaded instead.
  if (FLockProtocol.StartsAfterConstruction(*this)) CreateStart(true);
}

void TLockComponent::Loaded() {
  inherited::Loaded();
  if (FLockProtocol.StartsOnLoaded(*this)) CreateStart(false);
}

void TLockComponent::CreateStart(bool) {}

void TLockComponent::BeginDestruction() {
  inherited::BeginDestruction();
  // The stop comes at the beginning of destruction, while the lock is still open;
  // BeforeDestruction closes it later.
  FLockProtocol.Stop(FLock);
}

void TLockComponent::BeforeDestruction() {
  FLockProtocol.Close(this, FLock);
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------

TLockInterfacedObject::TLockInterfacedObject(const Ref<IChangeNotifyLock>& ALock) : FLock(LockOrNew(ALock)) {}

void TLockInterfacedObject::BeforeDestruction() {
  FLock->GetAccess()->Close();
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Persistent collections

String TBasicPersistentCollection::GetName(int32_t AIndex) {
  TLockPersistent* item = IntGetItem(AIndex);
  // A named item shows its name (its class name while it has none).
  if (auto* named = dynamic_cast<TNamedPersistentItem*>(item)) return named->GetDisplayName();
  return item->ClassName();
}

bool TBasicPersistentCollection::CanAdd(TClass AType) {
  return AType && AType->InheritsFrom(TLockPersistent::ClassInfo());
}

TPersistentCollection::TPersistentCollection(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                             const TProc<>& AOnChange)
    : TBasicPersistentCollection(AOwnerProperty, ALock, AOnChange) {}

// The collection owns its items. The list is emptied before the first item is freed, so a teardown
// that looks back into FList finds no freed pointers. Nothing is reported here, unlike in Clear.
TPersistentCollection::~TPersistentCollection() {
  std::vector<TItem> items;
  items.swap(FList);
  for (TItem item : items) item->Free();
}

void TPersistentCollection::CheckIndex(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= GetCount()) detail::RaiseListIndex();
}

TPersistentCollection::TItem TPersistentCollection::GetItem(int32_t AIndex) const {
  CheckIndex(AIndex);
  return FList[static_cast<size_t>(AIndex)];
}

// Takes over AItem and frees the item it replaces. Setting the item already at that place changes
// nothing; without that test the duplicate check below would refuse it.
void TPersistentCollection::SetItem(int32_t AIndex, TItem AItem) {
  CheckIndex(AIndex);
  TItem old = FList[static_cast<size_t>(AIndex)];
  if (old == AItem) return;
  // Held twice, it would be freed twice.
  if (IndexOf(AItem) >= 0) throw EArgumentException("The item is already in the collection");
  FList[static_cast<size_t>(AIndex)] = AItem;
  FreeObject(old);
}

int32_t TPersistentCollection::IndexOf(const TLockPersistent* AItem) const {
  auto it = std::find(FList.begin(), FList.end(), AItem);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

// An item that does not support INamableItem keeps its name, without an error.
void TPersistentCollection::SetName(int32_t AIndex, const String& AName) {
  Ref<INamableItem> namable;
  if (Supports(static_cast<TObject*>(GetItem(AIndex)), namable)) namable->SetDisplayName(AName);
}

bool TPersistentCollection::Contains(TClass AType) {
  if (!AType) return false;
  // Compares exact class names: an item of a class derived from AType does not count.
  const String name = AType->ClassName();
  return std::any_of(FList.begin(), FList.end(), [&](TItem AItem) { return AItem->ClassName() == name; });
}

// Returns the handler it was given, so that the caller can keep it for RemoveChangeNotify.
TPersistentCollectionChangeProc TPersistentCollection::AddChangeNotify(const TPersistentCollectionChangeProc& AProc) {
  Locked([&] { FOnChangeNotify.Add(AProc); });
  return AProc;
}

void TPersistentCollection::RemoveChangeNotify(const TPersistentCollectionChangeProc& AProc) {
  Locked([&] { FOnChangeNotify.Remove(AProc); });
}

TPersistentCollectionChangeNotify TPersistentCollection::OnChangeNotify() {
  return TPersistentCollectionChangeNotify::Create(FOnChangeNotify);
}

void TPersistentCollection::SetOnChangeNotify(const TPersistentCollectionChangeNotify& AValue) {
  Locked([&] { FOnChangeNotify = AValue; });
}

Ref<IEnumerator<TPersistentCollection::TItem>> TPersistentCollection::GetEnumerator() {
  // The enumerator reads the live collection through these functions and holds no copy, so the
  // collection has to outlive it.
  return TBasicListEnumerator<TItem>::Create([this] { return GetCount(); },
                                             [this](int32_t AIndex) { return GetItem(AIndex); });
}

Ref<IEnumerator<TObject*>> TPersistentCollection::GetRZEnumerator() {
  return TBasicListEnumerator<TObject*>::Create([this] { return GetCount(); },
                                                [this](int32_t AIndex) -> TObject* { return GetItem(AIndex); });
}

Ref<IReverseEnumeratorHost<TPersistentCollection::TItem>> TPersistentCollection::GetReverse() {
  return TAutoReverseEnumeratorHost<TItem>::Create([this] { return GetCount(); },
                                                   [this](int32_t AIndex) { return GetItem(AIndex); });
}

Ref<IEnumerator<TPersistentCollection::TItem>> TPersistentCollection::GetReverseEnumerator() {
  return GetReverse()->GetEnumerator();
}

Ref<TPersistentCollection::TQueryType> TPersistentCollection::Query(bool AReverse) {
  return TArrayList<TItem>::CreateQuery<TPersistentCollection*>(this, [this, AReverse]() -> Ref<IEnumerator<TItem>> {
    return AReverse ? GetReverseEnumerator() : GetEnumerator();
  });
}

// Callers set a flag inside AProc and test it afterwards: if the section did not run, they return
// without reporting a change that never happened.
void TPersistentCollection::Locked(const TProc<>& AProc) { FLock->GetAccess()->Execute(AProc); }

// On true the collection owns the item; on false the item was not stored and still belongs to the
// caller, which is why Add by class and AddRead free it then.
bool TPersistentCollection::Add(TItem AItem) {
  Assert(AItem != nullptr, detail::TypesUnit, 3053);
  if (!AItem) return false;
  bool appended = false;
  Locked([&] {
    if (!CanAdd(AItem->ClassType())) return;
    FList.push_back(AItem);
    appended = true;
  });
  if (!appended) return false;
  DoNotify(AItem, AItem, poAdded);
  FLock->ChangeNotify();
  return true;
}

TPersistentCollection::TItem TPersistentCollection::NewItem(TClass AType) {
  // The class is checked before anything is made: a stored document names it.
  if (!AType || !CanAdd(AType)) return nullptr;
  // The item shares the collection's lock, and its change callback is the collection's NotifyProp.
  // It is not in the list yet: until Add or Insert succeeds, the caller has to free it.
  return static_cast<TItem>(
      AType->CreateInstance<TPersistent*, Ref<IChangeNotifyLock>, TProc<>>(this, FLock, [this] { NotifyProp(); }));
}

TPersistentCollection::TItem TPersistentCollection::Add(TClass AType) {
  TItem item = NewItem(AType);
  if (!item) return nullptr;
  if (!Add(item)) {
    item->Free();
    return nullptr;
  }
  return item;
}

TPersistentCollection::TItem TPersistentCollection::Insert(int32_t AIndex, TClass AType) {
  TItem item = NewItem(AType);
  if (!item) return nullptr;
  try {
    if (Insert(AIndex, item)) return item;
  } catch (...) {
    // A position outside the list raises before the item is stored, so nothing else would free it.
    item->Free();
    throw;
  }
  item->Free();
  return nullptr;
}

// The item is filled before it is added, so subscribers to poAdded see its stored values, and an
// item whose reading failed never enters the list.
void TPersistentCollection::AddRead(TItem AItem, const TProc<>& AReadProc) {
  try {
    AReadProc();
  } catch (...) {
    AItem->Free();
    throw;
  }
  if (!Add(AItem)) AItem->Free();
}

bool TPersistentCollection::Insert(int32_t AIndex, TItem AItem) {
  Assert(AItem != nullptr, detail::TypesUnit, 3067);
  if (!AItem || !CanAdd(AItem->ClassType())) return false;
  bool inserted = false;
  Locked([&] {
    // Checked inside the section, against the count that the insert itself will meet. An index
    // equal to the count appends.
    if (AIndex < 0 || AIndex > GetCount()) detail::RaiseListIndex();
    FList.insert(FList.begin() + AIndex, AItem);
    inserted = true;
  });
  if (!inserted) return false;
  DoNotify(AItem, AItem, poAdded);
  FLock->ChangeNotify();
  return true;
}

// Subscribers hear of the removal twice: poRemoving while the item is alive and listed, poRemoved
// after it has been freed.
void TPersistentCollection::DeleteReported(int32_t AIndex) {
  TItem item = GetItem(AIndex);
  DoNotify(item, item, poRemoving);
  bool removed = false;
  Locked([&] {
    // A subscriber to poRemoving may have changed the list. If it took the item out, the index is
    // -1 and the method ends here, without freeing the item a second time.
    const int32_t index = IndexNow(AIndex, item);
    if (index < 0) return;
    FList.erase(FList.begin() + index);
    removed = true;
  });
  if (!removed) return;
  item->Free();
  DoNotify(item, item, poRemoved); // identity only: the item is gone
  FLock->ChangeNotify();
}

// The item may have moved while the subscribers ran; it is looked for only
// then: a search from the front for each item made Clear (the last item
// first) cost the square of the count.
int32_t TPersistentCollection::IndexNow(int32_t AIndex, const TLockPersistent* AItem) const {
  return AIndex >= 0 && AIndex < GetCount() && FList[size_t(AIndex)] == AItem ? AIndex : IndexOf(AItem);
}

void TPersistentCollection::Delete(int32_t AIndex) { DeleteReported(AIndex); }

// An item that is not in the collection is ignored, whereas MoveTo raises for one.
void TPersistentCollection::Remove(TItem AItem) {
  const int32_t index = IndexOf(AItem);
  if (index < 0) return;
  DeleteReported(index);
}

// Runs from the last item, so that no others shift: three items go as 2, 1, 0. The count is read
// anew each time, so items added by a subscriber meanwhile are deleted too.
void TPersistentCollection::Clear() {
  // Each Delete takes the write section for the list alone and frees its item
  // outside it: an item's teardown may wait for another thread's work under
  // this lock (a pin waiting for a delivery into it).
  while (GetCount() > 0) Delete(GetCount() - 1);
}

void TPersistentCollection::Swap(int32_t AIndex1, int32_t AIndex2) {
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  // Subscribers get poSwapped before the exchange, with the items still in their old places; the
  // process-wide notifiers are told after it.
  DoNotify(GetItem(AIndex1), GetItem(AIndex2), poSwapped);
  bool swapped = false;
  Locked([&] {
    // Checked again because a subscriber may have shortened the list since the first check.
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    std::swap(FList[static_cast<size_t>(AIndex1)], FList[static_cast<size_t>(AIndex2)]);
    swapped = true;
  });
  if (!swapped) return;
  PersistentCollectionOrderChanged(this, GetItem(AIndex1), GetItem(AIndex2));
  FLock->ChangeNotify();
}

void TPersistentCollection::MoveTo(int32_t AIndex1, int32_t AIndex2) {
  TItem item = nullptr;
  bool moved = false;
  Locked([&] {
    const int32_t count = GetCount();
    if (AIndex1 < 0 || AIndex1 >= count || AIndex2 < 0 || AIndex2 > count) detail::RaiseListIndex();
    item = FList[static_cast<size_t>(AIndex1)];
    // AIndex2 names a gap in the list before the move; once the item is taken out, later gaps are
    // one lower. In A B C D, MoveTo(0, 3) makes it 2 and gives B C A D. MoveTo(1, 2) becomes 1 to
    // 1: nothing moves, but it is still reported. The lowered index is the one reported below.
    if (AIndex1 < AIndex2) --AIndex2;
    // Only the items between the two places shift: an erase and an insert
    // moved the whole tail twice, so a block of items moved one place each
    // (the collection editor's Move Up and Down) cost the square of the count.
    const auto from = FList.begin() + AIndex1, to = FList.begin() + AIndex2;
    if (AIndex1 < AIndex2) std::rotate(from, from + 1, to + 1);
    else if (AIndex2 < AIndex1) std::rotate(to, from, from + 1);
    moved = true;
  });
  if (!moved) return;
  DoNotify(GetItem(AIndex1), GetItem(AIndex2), poSwapped);
  PersistentCollectionItemMoved(this, item, AIndex1, AIndex2);
  FLock->ChangeNotify();
}

void TPersistentCollection::MoveTo(TItem AItem, int32_t AIndex) {
  const int32_t index = IndexOf(AItem);
  if (index < 0) detail::RaiseListIndex();
  MoveTo(index, AIndex);
}

void TPersistentCollection::Sort(const TFunc<TItem, TItem, int32_t>& ACompareFunc) {
  const std::vector<TItem> oldList = FList;
  // Sorting a copy: a comparison that raises leaves the collection as it was,
  // and one that is no consistent order still reads only the items.
  const std::vector<TItem> sorted = detail::StableSorted(oldList, [&](TItem A, TItem B) { return ACompareFunc(A, B); });
  FList = sorted;
  std::vector<TItem> reported;
  for (size_t index = 0; index < oldList.size(); ++index) {
    TItem x = oldList[index];
    // Spares the second report of an exchanged pair: when B A becomes A B, B is reported as moved
    // from 0 to 1, and A, which stood in B's new place, is then passed over.
    if (std::find(reported.begin(), reported.end(), x) != reported.end()) continue;
    const auto pos = std::find(sorted.begin(), sorted.end(), x) - sorted.begin();
    const auto newIndex = static_cast<size_t>(pos);
    if (newIndex == index) continue;
    reported.push_back(oldList[newIndex]);
    DoNotify(sorted[index], sorted[newIndex], poSwapped); // the sorted copy: a subscriber may change the list
    PersistentCollectionItemMoved(this, x, static_cast<int32_t>(index), static_cast<int32_t>(newIndex));
    FLock->ChangeNotify();
  }
}

void TPersistentCollection::DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) {
  try {
    // Only the subscribers are covered by this try: an exception from a process-wide notifier, or
    // from NotifyProp, reaches the caller.
    FOnChangeNotify.Notify(this, AItem1, AItem2, AAction);
  } catch (...) {
    // A failing subscriber ends the subscribers' turn only.
  }
  // The other actions have no process-wide call here: Swap, MoveTo and Sort make theirs after
  // DoNotify, with the places or items they know, and poRemoving stays with the subscribers.
  if (AAction == poAdded) PersistentCollectionItemAdded(this, AItem1);
  else if (AAction == poRemoved) PersistentCollectionItemRemoved(this, AItem1);
  NotifyProp();
}

void TPersistentCollection::PersistentCollectionItemAdded(TPersistentCollection* ACollection, TItem AItem) {
  ForEachPersistentCollectionNotifier([&](const Ref<IPersistentCollectionNotifier>& ANotifier) {
    ANotifier->PersistentCollectionItemAdded(ACollection, AItem);
  });
}

void TPersistentCollection::PersistentCollectionItemRemoved(TPersistentCollection* ACollection, TItem AItem) {
  ForEachPersistentCollectionNotifier([&](const Ref<IPersistentCollectionNotifier>& ANotifier) {
    ANotifier->PersistentCollectionItemRemoved(ACollection, AItem);
  });
}

void TPersistentCollection::PersistentCollectionOrderChanged(TPersistentCollection* ACollection, TItem AItem1,
                                                             TItem AItem2) {
  ForEachPersistentCollectionNotifier([&](const Ref<IPersistentCollectionNotifier>& ANotifier) {
    ANotifier->PersistentCollectionOrderChanged(ACollection, AItem1, AItem2);
  });
}

void TPersistentCollection::PersistentCollectionItemMoved(TPersistentCollection* ACollection, TItem AItem,
                                                          int32_t AOldIndex, int32_t ANewIndex) {
  ForEachPersistentCollectionNotifier([&](const Ref<IPersistentCollectionNotifier>& ANotifier) {
    ANotifier->PersistentCollectionItemMoved(ACollection, AItem, AOldIndex, ANewIndex);
  });
}

// ---------------------------------------------------------------------------
// Lock collections

TLockCollection::TLockCollection(TPersistent* AOwner, const Ref<IChangeNotifyLock>& ALock, TClass AItemClass)
    : TCollection(AItemClass), FLock(LockOrNew(ALock)), FOwner(AOwner) {}

void TLockCollection::Update(TCollectionItem* Item) {
  inherited::Update(Item);
  FLock->ChangeNotify();
}

// While the base constructor runs, a virtual call cannot reach this class's SetCollection, so the
// lock is taken here.
TLockCollectionItem::TLockCollectionItem(TCollection* ACollection) : TCollectionItem(ACollection) { TakeLock(); }

void TLockCollectionItem::SetCollection(TCollection* Value) {
  // A collection that refuses the item leaves it in none: it must not keep
  // reporting on the lock of the collection it left.
  try {
    inherited::SetCollection(Value);
  } catch (...) {
    TakeLock();
    throw;
  }
  // Taken after the inherited call, because TakeLock reads the collection the item is in by then.
  TakeLock();
}

void TLockCollectionItem::TakeLock() {
  TCollection* collection = Collection();
  // Only a lock collection has a lock to share. In any other collection, or in none, the item gets
  // a new lock of its own, so it does not keep the one of the collection it left.
  if (collection && collection->InheritsFrom(TLockCollection::ClassInfo()))
    FLock = static_cast<TLockCollection*>(collection)->Lock();
  else
    FLock = TChangeNotifyLock::Create();
}

} // namespace Korvane
