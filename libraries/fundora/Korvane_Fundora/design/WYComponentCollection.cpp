/*
 * Lets components be items of a collection held in another component's published property, carries
 * that membership through streaming and documents, and registers which item classes go with which
 * list class. An item passes its work to its link, which finds the parent's list by declared type
 * or by property name and joins it through SetList. Membership is kept on both sides, in the
 * list's vector and in the link's list pointer, so joining and leaving can re-enter each other and
 * rely on early tests to stop. The registry is separate from this and drops classes when their
 * module is unloaded.
 */
#include "WYComponentCollection.h"

#include <algorithm>
#include <utility>

#include "Korvane.Serialization.h"
#include "System.Modules.h"

namespace Korvane {

// Optional hooks, empty until something sets them. KVRemoveCollectionControl calls whichever are
// set, this one first, so both may be in use at once.
TKVRemoveCollectionControlProc GKVRemoveCollectionControlVCL;
TKVRemoveCollectionControlProc GKVRemoveCollectionControlFMX;

// ---------------------------------------------------------------------------
// Property look-ups

TPropInfoList::TPropInfoList(TObject* AObject) {
  // A null object leaves the list empty, so the look-ups built on it report "not found" instead of
  // failing.
  if (!AObject) return;
  for (const TPublishedProperty* prop : GetPublishedProperties(AObject->ClassType()))
    if (prop->PropType()->Kind() == tkClass && prop->IsReadable()) FItems.push_back(prop);
  // The order decides which property wins when several match: the look-ups below stop at the first
  // hit, so it follows the names and not the order of declaration.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TPublishedProperty* A, const TPublishedProperty* B) { return A->Name() < B->Name(); });
}

// Compares type and name, not the descriptor's address, so an equal property published by another
// class counts as contained.
bool TPropInfoList::Contains(const TPublishedProperty* AProperty) const {
  return std::any_of(FItems.begin(), FItems.end(), [AProperty](const TPublishedProperty* P) {
    return SameType(P->PropType(), AProperty->PropType()) && P->Name() == AProperty->Name();
  });
}

// Reads a property of any kind, unlike the look-ups below, which see class-type properties alone.
// AValue is left untouched when the result is false.
bool IntGetProperty(TObject* AObject, const String& APropertyName, TValue& AValue) {
  if (!AObject) return false;
  const TPublishedProperty* prop = FindPublishedProperty(AObject->ClassType(), APropertyName);
  if (!prop || !prop->IsReadable()) return false;
  AValue = prop->GetValue(AObject);
  return true;
}

namespace {

// The first class-type property of AObject (in name order) that AMatch accepts, read.
template <class F> bool FindObjectProperty(TObject* AObject, F&& AMatch, TObject*& AValue, String* AName = nullptr) {
  AValue = nullptr;
  const TPropInfoList props(AObject);
  for (int32_t i = 0; i < props.Count(); ++i) {
    const TPublishedProperty* prop = props.Items(i);
    // The getter runs before the match is tested, so a search by name or type also reads the
    // properties that sort ahead of the one it finds.
    TObject* value = prop->GetValue(AObject).AsObject();
    if (!AMatch(prop, value)) continue;
    AValue = value;
    if (AName) *AName = prop->Name();
    return true;
  }
  return false;
}

} // namespace

// The match is on the declared type, not on the object held, so true can come with a null AValue
// when the property is empty. With two matching properties named Filters and Blocks, the result is
// Blocks.
bool KVGetProperty(TObject* AObject, TClass AClass, TObject*& AValue) {
  return FindObjectProperty(
      AObject,
      [AClass](const TPublishedProperty* P, TObject*) {
        TClass declared = P->PropType()->ClassType();
        return declared && declared->InheritsFrom(AClass);
      },
      AValue);
}

// A null AValue is refused first, since it would otherwise match the first property that happens
// to be empty.
bool KVGetObjPropertyName(TObject* AObject, TObject* AValue, String& AName) {
  TObject* found = nullptr;
  return AValue && FindObjectProperty(
                       AObject, [AValue](const TPublishedProperty*, TObject* V) { return V == AValue; }, found, &AName);
}

bool KVGetPropertyByName(TObject* AObject, const String& AName, TObject*& AValue) {
  return FindObjectProperty(
      AObject, [&AName](const TPublishedProperty* P, TObject*) { return P->Name() == AName; }, AValue);
}

void KVRemoveCollectionControl(TComponent* AOwner, TComponent* ARemoved) {
  if (GKVRemoveCollectionControlVCL) GKVRemoveCollectionControlVCL(AOwner, ARemoved);
  if (GKVRemoveCollectionControlFMX) GKVRemoveCollectionControlFMX(AOwner, ARemoved);
}

// ---------------------------------------------------------------------------
// TWYComponentItem

KV_CLASS_IMPL(TWYComponentItem)

TWYComponentItem::TWYComponentItem(TComponent* AOwner) : TLockComponent(AOwner) {}

TClass TWYComponentItem::GetCollectionClass() const { return TWYComponentItems::ClassInfo(); }

TPersistent* TWYComponentItem::GetOwnerProperty() { return FLink.List(); }

// For an item in a list the parent is the list's owner, whatever the inherited answer; the
// inherited one counts only outside a list.
TComponent* TWYComponentItem::GetParentComponent() const {
  return FLink.ParentComponent(inherited::GetParentComponent());
}

bool TWYComponentItem::HasParent() const { return FLink.HasParent(inherited::HasParent()); }

void TWYComponentItem::SetParentComponent(TComponent* AValue) {
  inherited::SetParentComponent(AValue);
  FLink.ParentComponentSet(AValue, GetCollectionClass());
}

void TWYComponentItem::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  FLink.DefineProperties(AFiler, GetCollectionClass());
}

void TWYComponentItem::ReadState(TReader* AReader) {
  inherited::ReadState(AReader);
  FLink.ReadState(AReader, GetCollectionClass());
}

// The link does the whole job, writing the properties first and then the name of the list.
void TWYComponentItem::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                          IObjectArrayList* ASelectedObjects) {
  FLink.SerializationWrite(AWriter, AOptions, ASelectedObjects);
}

void TWYComponentItem::SerializationRead(IReader* AReader) { FLink.SerializationRead(AReader, GetCollectionClass()); }

// The list keeps plain pointers, so the item has to leave it before it dies. It does so here,
// while the object is still whole and can answer the interface query by which the list identifies
// it.
void TWYComponentItem::BeforeDestruction() {
  FLink.Detach();
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// TWYComponentItemLink

TComponent* TWYComponentItemLink::ParentComponent(TComponent* AInherited) const {
  return FList ? FList->Owner() : AInherited;
}

int32_t TWYComponentItemLink::GetIndex() const {
  int32_t index = -1;
  if (!FList || !FList->IndexOf(FItem, index)) return -1;
  return index;
}

// Swaps two items and does not shift those between: from A B C D, moving A to index 2 gives C B A
// D. The index is clamped, so 9 in a list of four means 3.
void TWYComponentItemLink::SetIndex(int32_t AIndex) {
  if (!FList) return;
  const int32_t target = std::clamp(AIndex, 0, FList->GetCount() - 1);
  const int32_t current = GetIndex();
  if (current < 0 || target == current) return;
  FList->Exchange(current, target);
  ComponentIndexChanged(FComponent);
}

void TWYComponentItemLink::SetList(const Ref<IChangeNotifyLock>& ALock, TWYComponentItems* AList) {
  {
    Ref<ILockSection> section = ALock->WriteLock();
    if (AList == FList) return;
    // IntRemoveItem edits the old list's vector and leaves the link alone. RemoveItem would call
    // the item's SetList(nullptr) in the middle of the move.
    if (FList) FList->IntRemoveItem(FItem);
    // Set before AddItem, which calls the item's SetList with the same list: when that call leads
    // back here, the equality test above ends it.
    FList = AList;
    if (AList) {
      AList->AddItem(FItem);
      FItem->SetListOwner(AList->Owner());
    }
  }
  // Raised after the block, once the section taken here has been released. A call that changes
  // nothing has returned earlier and raises no event.
  ComponentOwnerChanged(FComponent);
}

// While the component is loading, the parent is merely remembered. The list is then chosen by the
// stored name or in ReadState, because a search by type could pick the wrong one of two lists.
void TWYComponentItemLink::ParentComponentSet(TComponent* AValue, TClass ACollectionClass) {
  FListOwner = AValue;
  if (!FComponent->ComponentState().Contains(csLoading)) AttachToParentList(AValue, ACollectionClass);
}

// Finding no property, or one that holds nothing, leaves the item where it is. The cast relies on
// the property's declared type being ACollectionClass or a descendant.
void TWYComponentItemLink::AttachToParentList(TComponent* AParent, TClass ACollectionClass) {
  TObject* list = nullptr;
  if (AParent && KVGetProperty(AParent, ACollectionClass, list) && list)
    FItem->SetList(static_cast<TWYComponentItems*>(list));
}

// A name says nothing about the type, so the object found is checked against ACollectionClass
// before the cast. The test against FComponent keeps an item from joining a list of its own.
void TWYComponentItemLink::AttachToNamedList(TComponent* AParent, const String& AName, TClass ACollectionClass) {
  TObject* list = nullptr;
  if (AParent && AParent != FComponent && KVGetPropertyByName(AParent, AName, list) && list &&
      list->InheritsFrom(ACollectionClass))
    FItem->SetList(static_cast<TWYComponentItems*>(list));
}

// Empty when the item is in no list, or when no published property of FListOwner returns this very
// list. Such a membership is not written out.
String TWYComponentItemLink::OwnerCollectionName() const {
  String name;
  if (FList && KVGetObjPropertyName(FListOwner, FList, name)) return name;
  return String();
}

void TWYComponentItemLink::DefineProperties(TFiler* AFiler, TClass ACollectionClass) {
  if (FInDocument) return;
  const String name = OwnerCollectionName();
  // Stores the name of the parent's property: an item in the list published as Filters writes
  // Filters. The name tells apart two lists of the same class, which a search by type cannot. The
  // reader is offered even when the name is empty, since an item being loaded has no list yet.
  AFiler->DefineProperty(
      "_OwnerCollection",
      [this, ACollectionClass](TReader* AReader) {
        const String link = AReader->ReadIdent();
        AttachToNamedList(AReader->Parent() ? AReader->Parent() : FComponent->Owner(), link, ACollectionClass);
      },
      [name](TWriter* AWriter) { AWriter->WriteIdent(name); }, !name.empty());
}

void TWYComponentItemLink::ReadState(TReader* AReader, TClass ACollectionClass) {
  // Runs after the inherited reading, so a stored name has had its chance. The search by type is a
  // fallback for an item that is itself the reader's root and still has no list.
  if (!FList && AReader->Root() == FComponent) AttachToParentList(AReader->Parent(), ACollectionClass);
}

namespace {
// While the item's properties go through a document, its DefineProperties
// leaves the link out.
struct TInDocument {
  // Remembers the earlier value, so a nested use restores true and not false, and the destructor
  // puts it back even when serializing throws.
  explicit TInDocument(bool& AFlag) : Flag(AFlag), Was(std::exchange(AFlag, true)) {}
  ~TInDocument() { Flag = Was; }
  bool& Flag;
  bool Was;
};
} // namespace

void TWYComponentItemLink::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                              IObjectArrayList* ASelectedObjects) {
  {
    TInDocument inDocument(FInDocument);
    TSerialize::SerializeProperties(FComponent, AWriter, AOptions, ASelectedObjects);
  }
  if (FComponent->ComponentState().Contains(csWriting)) return;
  // Looked up after the properties are written and the flag is restored; an item without a named
  // list gets no entry.
  const String name = OwnerCollectionName();
  if (!name.empty()) AWriter->WriteString("_OwnerCollection", name);
}

// The properties are read first, then the link. A document without the entry, or with a name the
// parent does not publish, leaves the membership as it was.
void TWYComponentItemLink::SerializationRead(IReader* AReader, TClass ACollectionClass) {
  {
    TInDocument inDocument(FInDocument);
    TSerialize::DeserializeProperties(FComponent, AReader);
  }
  String name;
  if (AReader->ReadString("_OwnerCollection", name))
    AttachToNamedList(FListOwner ? FListOwner : FComponent->Owner(), name, ACollectionClass);
}

void TWYComponentItemLink::Detach() {
  if (TWYComponentItems* list = FList) {
    Ref<ILockSection> section = list->Lock()->StopLock();
    list->RemoveItem(FItem);
    // RemoveItem normally clears this through the item's SetList; the assignment makes sure of it
    // when that call had no effect.
    FList = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TWYComponentItems

namespace {
// An item interface reached through a derived item interface may sit at another
// address than the one its component answers: the list keeps and compares the answered one.
IWYComponentItem* Canonical(IWYComponentItem* AItem) {
  void* p = nullptr;
  if (AItem && AItem->GetComponentInstance()->GetInterface(IWYComponentItem::IID, &p))
    return static_cast<IWYComponentItem*>(p);
  return AItem;
}
} // namespace

KV_CLASS_IMPL(TWYComponentItems)

TWYComponentItems::TWYComponentItems(TComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                     const TWYComponentItemProc& AOnAdded)
    : TLockPersistent(AOwner, ALock, nullptr), FOwner(AOwner), FOnAdded(AOnAdded) {}

// The list frees its items when it is destroyed; to let them live on, call Clear(false)
// beforehand.
TWYComponentItems::~TWYComponentItems() { Clear(true); }

void TWYComponentItems::Clear(bool ADelete) {
  // Works from the back and tests the vector afresh each round, because SetList(nullptr) takes the
  // item out of it. A, B and C are handled as C, B, A.
  while (!FList.empty()) {
    IWYComponentItem* item = FList.back();
    TComponent* component = item->GetComponentInstance();
    if (ADelete) {
      if (FOwner && FOwner->ComponentCount() > 0 && component->Owner() == FOwner) FOwner->RemoveComponent(component);
      KVRemoveCollectionControl(FOwner, component);
    }
    item->SetList(nullptr);
    item->SetListOwner(nullptr);
    // An item that would not leave (it refused its lock) is taken out here.
    if (!FList.empty() && FList.back() == item) FList.pop_back();
    // Freed last: once the item has let go of the list, Detach in its BeforeDestruction finds
    // nothing left to do.
    if (ADelete) component->Free();
  }
}

void TWYComponentItems::AddItem(IWYComponentItem* AItem) {
  AItem = Canonical(AItem);
  // Reached both directly and from the link's SetList. The search keeps the item from being stored
  // twice when the two paths meet, and storing it before SetList lets the nested call find it.
  if (std::find(FList.begin(), FList.end(), AItem) == FList.end()) FList.push_back(AItem);
  AItem->SetList(this);
  AItem->SetListOwner(FOwner);
  NotifyProp();
  if (FOnAdded) FOnAdded(AItem);
}

// Returns the position the item had, or -1 when it was not here: taking B from A B C gives 1 and
// leaves A C. The item's own link is not told.
int32_t TWYComponentItems::IntRemoveItem(IWYComponentItem* AItem) {
  AItem = Canonical(AItem);
  auto it = std::find(FList.begin(), FList.end(), AItem);
  int32_t index = -1;
  if (it != FList.end()) {
    index = static_cast<int32_t>(it - FList.begin());
    FList.erase(it);
  }
  NotifyProp();
  return index;
}

void TWYComponentItems::RemoveItem(IWYComponentItem* AItem) {
  // The item is told to let go only if it was really in this list, so one that already belongs to
  // another list keeps its place there. The vector is edited first, and a nested removal then
  // finds nothing to erase.
  if (IntRemoveItem(AItem) >= 0) AItem->SetList(nullptr);
  NotifyProp();
}

// Changes the vector alone, as InsertItem does; the item's link still points where it did, and the
// caller has to keep the two in step. AIndex must lie between 0 and GetCount() - 1.
void TWYComponentItems::DeleteItem(int32_t AIndex) {
  FList.erase(FList.begin() + AIndex);
  NotifyProp();
}

// AIndex may equal GetCount(), which appends. Nothing here looks for a duplicate, unlike AddItem.
void TWYComponentItems::InsertItem(int32_t AIndex, IWYComponentItem* AItem) {
  FList.insert(FList.begin() + AIndex, Canonical(AItem));
  NotifyProp();
}

void TWYComponentItems::Exchange(int32_t AIndex1, int32_t AIndex2) {
  std::swap(FList[static_cast<size_t>(AIndex1)], FList[static_cast<size_t>(AIndex2)]);
  NotifyProp();
}

bool TWYComponentItems::IndexOf(IWYComponentItem* AItem, int32_t& AIndex) const {
  auto it = std::find(FList.begin(), FList.end(), Canonical(AItem));
  AIndex = it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
  return AIndex >= 0;
}

// An index outside the list throws std::out_of_range; a negative one becomes a huge size_t and
// ends the same way.
IWYComponentItem* TWYComponentItems::GetItem(int32_t AIndex) const { return FList.at(static_cast<size_t>(AIndex)); }

void TWYComponentItems::Notification(TComponent* AComponent, TOperation AOperation) {
  if (AOperation != opRemove) return;
  auto* item = dynamic_cast<TWYComponentItem*>(AComponent);
  // The list hears of other components too, so it acts on an item only if that item names this
  // list as its own.
  if (item && item->GetOwnerList() == this) RemoveItem(item);
}

Ref<IEnumerator<TWYComponentItems::TItem>> TWYComponentItems::GetEnumerator() {
  // Count and items are asked of the list at each step, not copied, so changes made during a walk
  // show in it. The enumerator captures the list and must not outlive it.
  return TBasicListEnumerator<TItem>::Create([this] { return GetCount(); },
                                             [this](int32_t AIndex) { return GetItem(AIndex); });
}

Ref<IReverseEnumeratorHost<TWYComponentItems::TItem>> TWYComponentItems::GetReverse() {
  return TAutoReverseEnumeratorHost<TItem>::Create([this] { return GetCount(); },
                                                   [this](int32_t AIndex) { return GetItem(AIndex); });
}

Ref<IEnumerator<TWYComponentItems::TItem>> TWYComponentItems::GetReverseEnumerator() {
  return GetReverse()->GetEnumerator();
}

Ref<TWYComponentItems::TQueryType> TWYComponentItems::Query(bool AReverse) {
  return TArrayList<TItem>::CreateQuery<TWYComponentItems*>(this, [this, AReverse]() -> Ref<IEnumerator<TItem>> {
    return AReverse ? GetReverseEnumerator() : GetEnumerator();
  });
}

Ref<IEnumerator<TObject*>> TWYComponentItems::GetOWEnumerator() {
  return TBasicListEnumerator<TObject*>::Create(
      [this] { return GetCount(); },
      [this](int32_t AIndex) -> TObject* { return GetItem(AIndex)->GetComponentInstance(); });
}

void TWYComponentItems::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  // Walks a copy, so AProc may add or remove items without upsetting the loop. Items that ARoot
  // does not own are passed over.
  const std::vector<IWYComponentItem*> items = FList;
  for (IWYComponentItem* item : items) {
    TComponent* component = item->GetComponentInstance();
    if (component->Owner() == ARoot) AProc(component);
  }
}

// SetIndex swaps, but calls with orders 0, 1, 2 and so on still reach any arrangement, since each
// swap leaves the places already filled alone.
void TWYComponentItems::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  Ref<IWYComponentItem> item;
  if (Supports<IWYComponentItem>(AChild, item)) item->SetIndex(AOrder);
}

// One operation can come through here several times: RemoveItem notifies within IntRemoveItem and
// again at its end. Listeners should read the state and not count calls.
void TWYComponentItems::NotifyProp() {
  inherited::NotifyProp();
  FLock->ChangeNotify();
}

// ---------------------------------------------------------------------------
// The registry

KV_CLASS_IMPL(TWYCollectionComponentClass)

TWYCollectionComponentClass::TWYCollectionComponentClass(TClass ACollectorClass)
    : FComponentCollectorClass(ACollectorClass), FClasses(TArrayList<TClass>::Create()),
      FNames(TStringArrayList::Create()) {}

// The inherited list, FClasses and FNames run in parallel: index i means the same registration in
// all three, so they must grow and shrink together.
void TWYCollectionComponentClass::AddClass(TClass AClass, const String& AGroupName) {
  Add(AClass);
  FClasses->Add(AClass);
  FNames->Add(AGroupName);
}

// Whether AClass lives in AModule or in no mapped object any more. A plain
// library can be unmapped with a package without being named to the unload
// procedures (the dynamic loader also counts references made by symbol
// binding), so a class is asked for its module only by address, never read.
static bool ClassGoneWith(TClass AClass, HMODULE AModule) {
  const HMODULE home = FindHInstance(AClass);
  return home == 0 || home == AModule;
}

void TWYCollectionComponentClass::RemoveModuleClasses(HMODULE AModule) {
  // Goes backwards so that a deletion moves only entries already visited: removing index 2 of four
  // shifts the old 3 to 2, and the loop goes on at 1.
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    if (!ClassGoneWith(GetItem(i), AModule)) continue;
    Delete(i);
    FClasses->Delete(i);
    FNames->Delete(i);
  }
}

namespace {

using TEntry = Ref<IWYCollectionComponentClass>;

struct TRegistry {
  std::vector<TEntry> Entries;
};

// Outlives every static that may still ask during shutdown.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

TWYCollectionComponentClass* EntryObject(const TEntry& AEntry) {
  // The cast holds because GetClassCollectionList, which fills the registry, creates entries of
  // this one class.
  return static_cast<TWYCollectionComponentClass*>(AEntry->GetInstance());
}

TWYCollectionComponentClass* FindEntry(TClass ACollectorClass) {
  for (const TEntry& entry : Registry().Entries)
    if (EntryObject(entry)->ComponentCollectorClass() == ACollectorClass) return EntryObject(entry);
  return nullptr;
}

TWYCollectionComponentClass* GetClassCollectionList(TClass ACollectorClass) {
  if (TWYCollectionComponentClass* entry = FindEntry(ACollectorClass)) return entry;
  TWYCollectionComponentClass* entry = TWYCollectionComponentClass::Create(ACollectorClass);
  // The registry's reference keeps the entry alive, so the plain pointer returned is good until
  // ModuleUnloaded erases the entry.
  Registry().Entries.emplace_back(entry);
  return entry;
}

// A package is going: its list classes lose their entries, its sub-component
// classes leave every entry (the entry's own list, Classes and the names alike).
void ModuleUnloaded(HMODULE AModule) {
  std::vector<TEntry>& entries = Registry().Entries;
  // Entries whose list class is gone are erased first, so the second pass visits only those that
  // stay.
  std::erase_if(entries, [AModule](const TEntry& AEntry) {
    return ClassGoneWith(EntryObject(AEntry)->ComponentCollectorClass(), AModule);
  });
  for (const TEntry& entry : entries) EntryObject(entry)->RemoveModuleClasses(AModule);
}

// Ties the callback to the lifetime of this unit's statics, so it is not called after they have
// been destroyed.
const struct TUnitLifetime {
  TUnitLifetime() { AddModuleUnloadProc(&ModuleUnloaded); }
  ~TUnitLifetime() { RemoveModuleUnloadProc(&ModuleUnloaded); }
} GUnitLifetime;

// The test is by name: if another class already answers to it, AClass is not registered and no
// error is raised.
void RegisterByNameIfNew(TClass AClass, bool AAsComponent) {
  try {
    if (GetClass(AClass->ClassName())) return;
    if (AAsComponent) RegisterNoIcon({AClass});
    else RegisterClass(AClass);
  } catch (const Exception&) {
    // A refused registration leaves the class unregistered; the caller goes on.
  }
}

// The classes of the categories, each category's own ones before its sub-categories'.
int32_t CountInCategories(const std::vector<Ref<IClassCategory>>& ACategories) {
  int32_t count = 0;
  for (const Ref<IClassCategory>& category : ACategories)
    count += CountInCategories(GetPersistentCollectionSubCategories(category)) +
             static_cast<int32_t>(GetPersistentCollectionCategoriesClasses(category).size());
  return count;
}

// The class at AIndex in the order CountInCategories counts; nullptr past the end.
TClass GetClassByIndexInCategories(const std::vector<Ref<IClassCategory>>& ACategories, int32_t AIndex) {
  if (AIndex < 0) return nullptr;
  for (const Ref<IClassCategory>& category : ACategories) {
    const auto classes = GetPersistentCollectionCategoriesClasses(category);
    const auto own = static_cast<int32_t>(classes.size());
    if (AIndex < own) return classes[static_cast<size_t>(AIndex)]->GetClass();
    // Each group passed over is subtracted. With 2 own classes and 3 in sub-categories, index 6
    // becomes 4, then 1, and picks the second class of the next category; index 4 becomes 2 and is
    // looked up among the sub-categories.
    AIndex -= own;
    const auto subCategories = GetPersistentCollectionSubCategories(category);
    const int32_t inSub = CountInCategories(subCategories);
    if (AIndex < inSub) return GetClassByIndexInCategories(subCategories, AIndex);
    AIndex -= inSub;
  }
  return nullptr;
}

} // namespace

void WYRegisterCollectionComponent(std::span<const TClass> ACollectorClasses, TClass AClass,
                                   const String& AGroupName) {
  for (TClass collector : ACollectorClasses) {
    RegisterByNameIfNew(collector, false);
    RegisterByNameIfNew(AClass, true);
    TWYCollectionComponentClass* entry = GetClassCollectionList(collector);
    int32_t index = -1;
    // A repeated registration keeps the group name given the first time, since AGroupName is used
    // by AddClass alone.
    if (entry->Query()->IndexOf(AClass, index)) {
      // Registered before: written again at its place; the next list class is still visited.
      entry->SetItem(index, AClass);
      continue;
    }
    entry->AddClass(AClass, AGroupName);
  }
}

void WYRegisterCollectionComponent(std::initializer_list<TClass> ACollectorClasses, TClass AClass,
                                   const String& AGroupName) {
  WYRegisterCollectionComponent(std::span<const TClass>(ACollectorClasses.begin(), ACollectorClasses.size()), AClass,
                                AGroupName);
}

int32_t WYGetRegisteredCollectionComponentCount(TClass ACollectorClass) {
  // Uses FindEntry, so asking for a count does not create an entry for a list class nobody
  // registered.
  TWYCollectionComponentClass* entry = FindEntry(ACollectorClass);
  return entry ? entry->GetCount() : 0;
}

TClass WYGetRegisteredCollectionComponent(TClass ACollectorClass, int32_t AIndex) {
  // Creates an empty entry when the list class has none. AIndex must be below the count reported
  // for the same class.
  return GetClassCollectionList(ACollectorClass)->GetItem(AIndex);
}

String WYGetRegisteredCollectionComponentGroupName(TClass ACollectorClass, int32_t AIndex) {
  // Valid with the same index as the class itself, because AddClass and RemoveModuleClasses change
  // names and classes together.
  return GetClassCollectionList(ACollectorClass)->Names()->GetItem(AIndex);
}

int32_t WYGetRegisteredCollectionComponentCountByName(const String& AClassName) {
  TClass cls = GetClass(AClassName);
  return cls ? WYGetRegisteredCollectionComponentCount(cls) : 0;
}

String WYGetRegisteredCollectionComponentNameByName(const String& AClassName, int32_t AIndex) {
  TClass cls = GetClass(AClassName);
  // An unknown class name gives an empty string, but for a known one AIndex must still be within
  // its count.
  return cls ? WYGetRegisteredCollectionComponent(cls, AIndex)->ClassName() : String();
}

int32_t KVGetRegisteredCollectionPersistentCountByName(const String& AClassName) {
  TClass cls = GetClass(AClassName);
  // Counts through the categories of the persistent collection types, not through the registry
  // above, so the two families of functions can give different counts for one name.
  return cls ? CountInCategories(GetRegisteredPersistentCollectionTypes(cls)) : 0;
}

String KVGetRegisteredCollectionPersistentNameByName(const String& AClassName, int32_t AIndex) {
  TClass cls = GetClass(AClassName);
  if (!cls) return String();
  TClass item = GetClassByIndexInCategories(GetRegisteredPersistentCollectionTypes(cls), AIndex);
  // An index past the end, or a negative one, yields an empty string here.
  return item ? item->ClassName() : String();
}

} // namespace Korvane
