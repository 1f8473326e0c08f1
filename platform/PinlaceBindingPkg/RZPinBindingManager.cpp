#include "RZPinBindingManager.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "RZRegistry.h"
#include "System.Modules.h"

namespace Korvane {

KV_ARRAY_LIST_INSTANCES(, TRZBasicPinBinding*)

KV_CLASS_IMPL(RZExcludeBindings)
KV_CLASS_IMPL(RZPinBindingAttribute)
KV_CLASS_IMPL(TRZBasicPinBinding)
KV_CLASS_IMPL(TRZRegisteredBindings)
KV_CLASS_IMPL(TRZPinBindingItem)
KV_PUBLISHED(TRZPinBindingItem) {
  Published.Property("ComponentName", &TRZPinBindingItem::FComponentName)
      .Property("PropertyPath", &TRZPinBindingItem::FPropertyPath)
      .Property("BindingClassName", &TRZPinBindingItem::FBindingClassName)
      .Property("PinName", &TRZPinBindingItem::FPinName);
}
KV_CLASS_IMPL(TRZPinBindingManager)
KV_PUBLISHED(TRZPinBindingManager) { Published.Property("Bindings", &TRZPinBindingManager::GetBindingItems); }

#define KV_RZ_SINK_BINDING_IMPL(Name, Type)                                                                        \
  KV_CLASS_IMPL(TRZ##Name##SinkPinBinding)                                                                         \
  KV_PUBLISHED(TRZ##Name##SinkPinBinding) {                                                                        \
    Published.Attr<RZPinBindingAttribute>(#Name " Sink Pin", bmSink, TypeInfo<Type>());                           \
  }
KV_RZ_SINK_BINDING_IMPL(Bool, bool)
KV_RZ_SINK_BINDING_IMPL(Integer, int32_t)
KV_RZ_SINK_BINDING_IMPL(Cardinal, uint32_t)
KV_RZ_SINK_BINDING_IMPL(Int64, int64_t)
KV_RZ_SINK_BINDING_IMPL(Float, float)
KV_RZ_SINK_BINDING_IMPL(Real, double)
KV_RZ_SINK_BINDING_IMPL(String, String)
#undef KV_RZ_SINK_BINDING_IMPL

#define KV_RZ_MORE_BINDINGS_IMPL(Name, Type)                                                                       \
  KV_CLASS_IMPL(TRZ##Name##SourcePinBinding)                                                                       \
  KV_PUBLISHED(TRZ##Name##SourcePinBinding) {                                                                      \
    Published.Attr<RZPinBindingAttribute>(#Name " Source Pin", bmSource, TypeInfo<Type>());                       \
  }                                                                                                                \
  KV_CLASS_IMPL(TRZ##Name##StatePinBinding)                                                                        \
  KV_PUBLISHED(TRZ##Name##StatePinBinding) {                                                                       \
    Published.Attr<RZPinBindingAttribute>(#Name " State Pin", bmState, TypeInfo<Type>());                         \
  }                                                                                                                \
  KV_CLASS_IMPL(TRZ##Name##MethodParameterPinBinding)                                                              \
  KV_PUBLISHED(TRZ##Name##MethodParameterPinBinding) {                                                             \
    Published.Attr<RZPinBindingAttribute>(#Name " Parameter Sink Pin", bmMethodParameter, TypeInfo<Type>());      \
  }
KV_RZ_MORE_BINDINGS_IMPL(Bool, bool)
KV_RZ_MORE_BINDINGS_IMPL(Integer, int32_t)
KV_RZ_MORE_BINDINGS_IMPL(Cardinal, uint32_t)
KV_RZ_MORE_BINDINGS_IMPL(Int64, int64_t)
KV_RZ_MORE_BINDINGS_IMPL(Float, float)
KV_RZ_MORE_BINDINGS_IMPL(Real, double)
KV_RZ_MORE_BINDINGS_IMPL(String, String)
#undef KV_RZ_MORE_BINDINGS_IMPL
KV_CLASS_IMPL(TRZClockMethodPinBinding)
KV_PUBLISHED(TRZClockMethodPinBinding) {
  Published.Attr<RZPinBindingAttribute>("Clock Pin", bmMethod, static_cast<const TTypeInfo*>(nullptr));
}

namespace {

class TRZRegisteredBinding : public TInterfacedObject, public IRZRegisteredBinding {
  KV_CLASS_INLINE(TRZRegisteredBinding, TInterfacedObject, IRZRegisteredBinding)
public:
  TRZRegisteredBinding(TClass AClass, const RZPinBindingAttribute& AInfo)
      : FClass(AClass), FDisplayName(AInfo.DisplayName), FMode(AInfo.Mode), FValueType(AInfo.ValueType) {}
  String GetDisplayName() override { return FDisplayName; }
  TClass GetBindingClass() override { return FClass; }
  TRZBindingMode GetMode() override { return FMode; }
  const TTypeInfo* GetValueType() override { return FValueType; }

private:
  TClass FClass;
  String FDisplayName;
  TRZBindingMode FMode;
  const TTypeInfo* FValueType;
};

struct TBindingRegistry {
  std::mutex Mutex;
  std::vector<Ref<IRZRegisteredBinding>> Items;
};
void WithdrawModule(HMODULE AModule);
TBindingRegistry& Registrations() {
  static TBindingRegistry* registry = [] {
    AddModuleUnloadProc(&WithdrawModule);
    return new TBindingRegistry; // kept to the end: unload procedures may run at exit
  }();
  return *registry;
}

std::vector<TRZPinBindingManager*> LiveManagersNow();

// A package that goes takes its binding classes along, and the bindings of
// those classes (while its code is still there to free them).
void WithdrawModule(HMODULE AModule) {
  TBindingRegistry& r = Registrations();
  std::vector<Ref<IRZRegisteredBinding>> dropped; // released outside the mutex
  {
    std::lock_guard guard(r.Mutex);
    std::erase_if(r.Items, [&](const Ref<IRZRegisteredBinding>& B) {
      if (B->GetBindingClass()->Module() != AModule) return false;
      dropped.push_back(B);
      return true;
    });
  }
  for (TRZPinBindingManager* m : LiveManagersNow()) m->FreeModuleBindings(AModule);
}

bool Fits(const Ref<IRZRegisteredBinding>& AItem, const TTypeInfo* AType, bool AReadable, bool AWritable) {
  // A procedure without parameters is asked for with no type and no access.
  if (AItem->GetMode() == bmMethod) return !AType && !AItem->GetValueType() && !AReadable && !AWritable;
  if (!AType || !AItem->GetValueType() || !SameType(AType, AItem->GetValueType())) return false;
  switch (AItem->GetMode()) {
  case bmSource: return AReadable;
  case bmSink:
  case bmMultiSink: return AWritable;
  case bmState: return AReadable && AWritable;
  default: return false; // parameter bindings are offered for methods only
  }
}

// The bindings that fit a published procedure (see GetAvailableBindings).
bool FitsMethod(const Ref<IRZRegisteredBinding>& AItem, const TPublishedMethod* AMethod) {
  if (!AMethod || AMethod->MethodKind() != mkProcedure) return false;
  const std::span<const TPublishedParameter> params = AMethod->Parameters();
  if (params.empty()) return Fits(AItem, nullptr, false, false);
  return params.size() == 1 && AItem->GetMode() == bmMethodParameter && params[0].ParamType &&
         AItem->GetValueType() && SameType(params[0].ParamType, AItem->GetValueType());
}

Ref<IRZRegisteredBindings> Available(const TTypeInfo* AType, bool AReadable, bool AWritable) {
  Ref<TRZRegisteredBindings> result = TRZRegisteredBindings::Create();
  TBindingRegistry& r = Registrations();
  std::lock_guard guard(r.Mutex);
  for (const Ref<IRZRegisteredBinding>& b : r.Items)
    if (Fits(b, AType, AReadable, AWritable)) result->Add(b);
  return result;
}

// The component that owns AObject: the object itself, or the first component up its owner chain.
TComponent* OwningComponent(TObject* AObject) {
  for (TObject* o = AObject; o;) {
    if (auto* c = dynamic_cast<TComponent*>(o)) return c;
    auto* p = dynamic_cast<TPersistent*>(o);
    o = p ? p->GetOwner() : nullptr;
  }
  return nullptr;
}

// The object and property (or, last, method) a save path names: "Prop" or
// "Group.Sub.Prop", each part by its name or an older name (OldNameAttribute),
// as stored forms name properties; APath: the path by the present names.
// False as well when a reference on the way leads to AGoing (a component
// that goes: it is not looked into).
bool Resolve(TObject* AObject, const String& ASavePath, TObject*& ATarget, const TPublishedProperty*& AProperty,
             const TPublishedMethod*& AMethod, String& APath, const TObject* AGoing = nullptr) {
  ATarget = AObject;
  AMethod = nullptr;
  APath.clear();
  String rest = ASavePath;
  for (;;) {
    if (!ATarget || (AGoing && ATarget == AGoing)) return false;
    const size_t dot = rest.find('.');
    AProperty = FindStoredProperty(ATarget->ClassType(), rest.substr(0, dot));
    if (!AProperty && dot == String::npos) AMethod = FindPublishedMethod(ATarget->ClassType(), rest);
    if (!AProperty) {
      if (AMethod) APath += AMethod->Name();
      return AMethod != nullptr;
    }
    APath += AProperty->Name();
    if (dot == String::npos) return true;
    if (AProperty->PropType()->Kind() != tkClass || !AProperty->IsReadable()) return false;
    ATarget = AProperty->GetValue(ATarget).AsObject();
    APath += ".";
    rest = rest.substr(dot + 1);
  }
}

// The save path by the present names (the path itself when it names nothing).
String PresentPath(TObject* AObject, const String& ASavePath) {
  TObject* target;
  const TPublishedProperty* property;
  const TPublishedMethod* method;
  String path;
  return Resolve(AObject, ASavePath, target, property, method, path) ? path : ASavePath;
}

TRZPinBindingManager* ManagerOf(TObject* AObject) {
  TComponent* c = OwningComponent(AObject);
  return c ? RZGetManager(RZGetRootComponent(c)) : nullptr;
}

// The managers alive in the process (a few: one per root), so that finding
// a root's manager never walks the root's components, once per component
// written.
std::mutex& LiveManagersMutex() {
  static auto* mutex = new std::mutex; // kept: managers may go at exit
  return *mutex;
}
std::vector<TRZPinBindingManager*>& LiveManagers() {
  static auto* list = new std::vector<TRZPinBindingManager*>;
  return *list;
}

std::vector<TRZPinBindingManager*> LiveManagersNow() {
  std::lock_guard guard(LiveManagersMutex());
  return LiveManagers();
}

// The first manager among AComponent's components (by component index).
TRZPinBindingManager* FindIn(TComponent* AComponent) {
  if (!AComponent) return nullptr;
  std::lock_guard guard(LiveManagersMutex());
  TRZPinBindingManager* first = nullptr;
  for (TRZPinBindingManager* m : LiveManagers())
    if (m->Owner() == AComponent && (!first || m->ComponentIndex() < first->ComponentIndex())) first = m;
  return first;
}

// "Component.Sub" below the root ("" for the root itself).
String PathBelowRoot(TComponent* AComponent) {
  String path;
  for (TComponent* c = AComponent; c && c->Owner(); c = c->Owner())
    path = path.empty() ? c->Name() : c->Name() + "." + path;
  return path;
}

TComponent* FindBelow(TComponent* ARoot, const String& APath) {
  TComponent* c = ARoot;
  size_t start = 0;
  while (c && start <= APath.size()) {
    const size_t dot = APath.find('.', start);
    c = c->FindComponent(APath.substr(start, dot == String::npos ? String::npos : dot - start));
    if (dot == String::npos) break;
    start = dot + 1;
  }
  return c;
}

Ref<IRZRegisteredBinding> RegistrationNamed(const String& AClassName) {
  TBindingRegistry& r = Registrations();
  std::lock_guard guard(r.Mutex);
  for (const Ref<IRZRegisteredBinding>& b : r.Items)
    if (SameText(b->GetBindingClass()->ClassName(), AClassName)) return b;
  return nullptr;
}

// Hears of freed persistents and hands those it watches (objects of a
// manager's bindings) to the manager, on the thread that frees them.
class TBindingPersistentWatch : public TInterfacedObject, public IPersistentDestructionNotify {
  KV_CLASS_INLINE(TBindingPersistentWatch, TInterfacedObject, IPersistentDestructionNotify)
public:
  explicit TBindingPersistentWatch(std::function<void(TPersistent*)> AFreed) : FFreed(std::move(AFreed)) {}
  void Watch(TPersistent* AObject) {
    std::lock_guard guard(FLock);
    FWatched.insert(AObject);
  }
  // The manager goes: nothing more is handed to it.
  void Forget() {
    std::lock_guard guard(FLock);
    FFreed = nullptr;
    FWatched.clear();
  }
  void PersistentDestroyed(TPersistent* AItem) override {
    std::function<void(TPersistent*)> freed;
    {
      std::lock_guard guard(FLock);
      if (FWatched.erase(AItem) == 0) return;
      freed = FFreed;
    }
    if (freed) freed(AItem);
  }

private:
  std::mutex FLock;
  std::function<void(TPersistent*)> FFreed;
  // Every persistent freed in the process is looked up here.
  std::unordered_set<TPersistent*> FWatched;
};

TBindingPersistentWatch* WatchOf(const Ref<IPersistentDestructionNotify>& AWatch) {
  return dynamic_cast<TBindingPersistentWatch*>(AWatch.Get());
}

// The manager's stored items, indexed by their component's name, so that a
// component that goes (a diagram cleared component by component) finds its
// own items without a walk over every item. An item's names are set once,
// as it is made (AddBinding, a read); so an item added is indexed when items
// are next looked up, its names set by then. They are indexed by the
// component they were bound to as well: a component renamed since keeps
// its items under the name it had.
class TRZPinBindingItems : public TOwnedCollection {
  KV_CLASS_INLINE(TRZPinBindingItems, TOwnedCollection)
public:
  using TOwnedCollection::TOwnedCollection;
  void SetComponent(TRZPinBindingItem* AItem, TComponent* AComponent) {
    if (AItem->FComponent == AComponent) return;
    Unown(AItem);
    AItem->FComponent = AComponent;
    if (AComponent) FOwned[AComponent].push_back(AItem);
  }
  // The items of AComponent: those bound to it, whatever its name now, and
  // (when AByName) those named APath bound to no component known.
  std::vector<TRZPinBindingItem*> Of(TComponent* AComponent, const String& APath, bool AByName) {
    std::vector<TRZPinBindingItem*> result;
    if (auto found = FOwned.find(AComponent); found != FOwned.end()) result = found->second;
    if (AByName)
      for (TRZPinBindingItem* item : Named(APath))
        if (!item->FComponent) result.push_back(item);
    return result;
  }
  // The items whose component name is AName (compared as SameText), in the order indexed.
  std::vector<TRZPinBindingItem*> Named(const String& AName) {
    if (!FIndexed) {
      FByName.clear();
      for (int32_t i = 0; i < Count(); ++i) Index(static_cast<TRZPinBindingItem*>(Items(i)));
      FIndexed = true;
    } else
      for (TRZPinBindingItem* item : FPendingOrder)
        if (FPending.erase(item)) Index(item); // once, though freed and made again at one address
    FPending.clear();
    FPendingOrder.clear();
    std::vector<TRZPinBindingItem*> result;
    if (auto found = FByName.find(UpperCase(AName)); found != FByName.end())
      for (TRZPinBindingItem* item : found->second)
        if (SameText(item->FComponentName, AName)) result.push_back(item);
    return result;
  }

protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override {
    TOwnedCollection::Notify(AItem, AAction);
    auto* item = static_cast<TRZPinBindingItem*>(AItem);
    if (AAction != cnAdded && AAction != cnDeleting) Unown(item);
    if (!FIndexed || AAction == cnDeleting) return;
    if (AAction == cnAdded) {
      FPending.insert(item);
      FPendingOrder.push_back(item);
      return;
    }
    if (FPending.erase(item)) {
      if (FPendingOrder.back() == item) FPendingOrder.pop_back();
      return;
    }
    // Out of the index under the name it was indexed by; an item whose name
    // was changed since has the index made again at the next look-up.
    auto found = FByName.find(UpperCase(item->FComponentName));
    auto at = found == FByName.end() ? std::vector<TRZPinBindingItem*>::iterator()
                                     : std::find(found->second.begin(), found->second.end(), item);
    if (found == FByName.end() || at == found->second.end()) {
      FIndexed = false;
      FByName.clear();
      FPending.clear();
      FPendingOrder.clear();
      return;
    }
    found->second.erase(at);
    if (found->second.empty()) FByName.erase(found);
  }

private:
  void Index(TRZPinBindingItem* AItem) { FByName[UpperCase(AItem->FComponentName)].push_back(AItem); }
  void Unown(TRZPinBindingItem* AItem) {
    auto found = AItem->FComponent ? FOwned.find(AItem->FComponent) : FOwned.end();
    if (found == FOwned.end()) return;
    std::erase(found->second, AItem);
    if (found->second.empty()) FOwned.erase(found);
  }
  std::unordered_map<TComponent*, std::vector<TRZPinBindingItem*>> FOwned;
  // By the upper-case component name; valid while FIndexed.
  std::unordered_map<String, std::vector<TRZPinBindingItem*>> FByName;
  bool FIndexed = false;
  // Added since the last look-up, not indexed yet (in the order added; the
  // set holds those still in the collection).
  std::unordered_set<TRZPinBindingItem*> FPending;
  std::vector<TRZPinBindingItem*> FPendingOrder;
};

TRZPinBindingManager* DefaultGetManager(TComponent* ARoot) {
  if (!ARoot) return nullptr;
  if (TRZPinBindingManager* m = FindIn(ARoot)) return m;
  return FindIn(ARoot->Owner());
}

// Takes out of AExisting the binding a stored entry names: of the property
// at APath (by the present names) and of the class, the one with the pin name
// first (ATaken); false when none is left. Each stored entry matches one
// binding, so a read again makes none twice, and a property bound twice by
// one class reads back bound twice.
bool TakeStored(std::vector<TRZBasicPinBinding*>& AExisting, const String& APath, const String& AClassName,
                const String& APinName, TRZBasicPinBinding*& ATaken) {
  auto fits = [&](TRZBasicPinBinding* B) {
    return SameText(B->GetSavePath(), APath) && SameText(B->ClassName(), AClassName);
  };
  auto found = std::find_if(AExisting.begin(), AExisting.end(), [&](TRZBasicPinBinding* B) {
    return fits(B) && B->GetPin() && B->GetPin()->GetName() == APinName;
  });
  if (found == AExisting.end()) found = std::find_if(AExisting.begin(), AExisting.end(), fits);
  if (found == AExisting.end()) return false;
  ATaken = *found;
  AExisting.erase(found);
  return true;
}

// The Bindings option of the serialiser: a component's bindings travel with it
// as {"PropertyPath", "BindingClassName", "PinName"} items; read ones are made
// once the whole read is done, unless the component has them already. The
// pin a binding makes is no published pin, so no other member stores its
// wires: its item holds them as the pin stores its own ("Links" of a source
// or state pin, "States"), read by the pin once the binding is there.
struct TStoredBinding {
  String PropertyPath, BindingClassName, PinName;
  std::vector<String> Links, States;
};

// An item's collection (a collection's or a collection property's) and its place there.
bool CollectionOf(TObject* AObject, TPersistent*& ACollection, int32_t& AIndex) {
  if (auto* item = dynamic_cast<TCollectionItem*>(AObject); item && item->Collection()) {
    ACollection = item->Collection();
    AIndex = item->Index();
    return true;
  }
  auto* persistent = dynamic_cast<TPersistent*>(AObject);
  auto* owner = persistent ? dynamic_cast<TPersistentCollection*>(persistent->GetOwner()) : nullptr;
  AIndex = owner ? owner->IndexOf(static_cast<TLockPersistent*>(persistent)) : -1;
  ACollection = owner;
  return AIndex >= 0;
}

// The item AIndex of a collection (of either kind), or nullptr.
TObject* CollectionItem(TObject* ACollection, int32_t AIndex) {
  if (auto* collection = dynamic_cast<TCollection*>(ACollection))
    return AIndex >= 0 && AIndex < collection->Count() ? collection->Items(AIndex) : nullptr;
  if (auto* collection = dynamic_cast<TPersistentCollection*>(ACollection))
    return AIndex >= 0 && AIndex < collection->GetCount() ? collection->GetItem(AIndex) : nullptr;
  return nullptr;
}

// The path from AComponent to AObject, an item of one of its collections
// (or of an item's), as "Channels[1]." ("" for the component itself); false
// for any other object (one that cannot be named from the component).
bool ItemPrefix(TObject* AObject, TComponent* AComponent, String& APrefix, int32_t ADepth = 0) {
  if (AObject == AComponent) {
    APrefix.clear();
    return true;
  }
  TPersistent* collection = nullptr;
  int32_t index = -1;
  if (ADepth > 8 || !CollectionOf(AObject, collection, index)) return false;
  TPersistent* owner = collection->GetOwner();
  if (!owner || !ItemPrefix(owner, AComponent, APrefix, ADepth + 1)) return false;
  for (const TPublishedProperty* p : GetPublishedProperties(owner->ClassType()))
    if (p->PropType()->Kind() == tkClass && p->IsReadable() && p->GetValue(owner).AsObject() == collection) {
      APrefix += p->Name() + "[" + IntToStr(index) + "].";
      return true;
    }
  return false;
}

// The object a stored path leads to through its items ("Channels[1].Gain":
// the component's Channels' second item) and the rest of the path ("Gain");
// nullptr when an item it names is not there.
TObject* StoredItem(TComponent* AComponent, const String& APath, String& ARest) {
  TObject* object = AComponent;
  ARest = APath;
  for (size_t open; object && (open = ARest.find('[')) != String::npos;) {
    const size_t close = ARest.find("].", open);
    const String name = ARest.substr(0, open);
    if (close == String::npos || name.empty() || name.find('.') != String::npos) return nullptr;
    int32_t index = -1;
    const TPublishedProperty* p = FindStoredProperty(object->ClassType(), name);
    if (!p || p->PropType()->Kind() != tkClass || !p->IsReadable() ||
        !TryStrToInt(ARest.substr(open + 1, close - open - 1), index))
      return nullptr;
    object = CollectionItem(p->GetValue(object).AsObject(), index);
    ARest = ARest.substr(close + 2);
  }
  return object;
}

void WriteComponentBindings(TComponent* AComponent, IWriter* AWriter, IObjectArrayList* ASelectedObjects) {
  TRZPinBindingManager* m = ManagerOf(AComponent);
  if (!m) return;
  // The component's bindings and its items', each with the path to its object.
  std::vector<std::pair<TRZBasicPinBinding*, String>> own;
  for (TRZBasicPinBinding* b : m->GetComponentBindings(AComponent))
    if (String prefix; ItemPrefix(b->GetObject(), AComponent, prefix)) own.emplace_back(b, prefix);
  if (own.empty()) return;
  AWriter->WriteArray(SerializeBindingsMember, [&](IArrayWriter* A) {
    for (const auto& entry : own)
      A->AddObject([&](IWriter* W) {
        TRZBasicPinBinding* b = entry.first;
        W->WriteString("PropertyPath", entry.second + b->GetSavePath());
        W->WriteString("BindingClassName", b->ClassName());
        W->WriteString("PinName", b->GetPin() ? b->GetPin()->GetName() : String());
        // Of a copied selection, only the wires and groups within it.
        if (b->GetPin()) b->GetPin()->SerializationWrite(W, TSerializeOptions(), ASelectedObjects);
      });
  });
}

// The pin of ABinding reads the wires AItem stored, with the read's renames
// (ARenames: the whole read's, lent to the pin's reader and given back).
void ReadStoredWires(TRZBasicPinBinding* ABinding, const TStoredBinding& AItem, TRenameMap& ARenames) {
  if (!ABinding || !ABinding->GetPin() || (AItem.Links.empty() && AItem.States.empty())) return;
  Ref<IWriter> stored = TJson::CreateWriter();
  for (const auto& entry : {std::pair{"Links", &AItem.Links}, std::pair{"States", &AItem.States}}) {
    const auto* texts = entry.second;
    if (!texts->empty())
      stored->WriteArray(entry.first, [&](IArrayWriter* A) {
        for (const String& text : *texts) A->AddString(text);
      });
  }
  Ref<IReader> reader = TJson::CreateReader(stored->Element().Get());
  reader->RenameMap().swap(ARenames);
  try {
    ABinding->GetPin()->SerializationRead(reader.Get());
  } catch (...) {
    reader->RenameMap().swap(ARenames);
    throw;
  }
  reader->RenameMap().swap(ARenames);
}

std::function<void()> ReadComponentBindings(TComponent* AComponent, IReader* AReader) {
  std::vector<TStoredBinding> stored;
  AReader->ReadArray({SerializeBindingsMember}, [&](IArrayReader* A) {
    while (A->HasMore())
      A->ReadObject([&](IReader* R) {
        TStoredBinding item;
        R->ReadString("PropertyPath", item.PropertyPath);
        R->ReadString("BindingClassName", item.BindingClassName);
        R->ReadString("PinName", item.PinName);
        for (auto [name, texts] : {std::pair{"Links", &item.Links}, std::pair{"States", &item.States}})
          R->ReadArray({name}, [&, texts = texts](IArrayReader* L) {
            while (L->HasMore()) texts->push_back(L->ReadString());
          });
        stored.push_back(std::move(item));
      });
  });
  if (stored.empty()) return nullptr;
  // Run only when the whole read succeeded, so the component is there; run
  // within that read, whose renames live as long.
  return [component = AComponent, stored, renames = &AReader->RenameMap()] {
    TRZPinBindingManager* m = ManagerOf(component);
    if (!m) return;
    // The bindings present, by object, that no entry has matched yet.
    std::unordered_map<TObject*, std::vector<TRZBasicPinBinding*>> existing;
    for (const TStoredBinding& item : stored) {
      Ref<IRZRegisteredBinding> registration = RegistrationNamed(item.BindingClassName);
      String path;
      TObject* object = registration ? StoredItem(component, item.PropertyPath, path) : nullptr;
      if (!object) continue;
      auto [own, first] = existing.try_emplace(object);
      if (first) own->second = m->GetObjectBindings(object);
      TRZBasicPinBinding* made = nullptr;
      if (!TakeStored(own->second, PresentPath(object, path), item.BindingClassName, item.PinName, made))
        m->AddBinding(object, path, item.PinName, registration, made);
      ReadStoredWires(made, item, *renames);
    }
  };
}

// Installed while the package is loaded.
struct TBindingHooksInstaller {
  TBindingHooksInstaller() { SetSerializeBindingHooks({&WriteComponentBindings, &ReadComponentBindings}); }
  ~TBindingHooksInstaller() { SetSerializeBindingHooks({}); }
} gBindingHooksInstaller;

} // namespace

TRZGetManagerFunc RZGetManager = &DefaultGetManager;

// ---------------------------------------------------------------------------
// Bindings

TRZBasicPinBinding::~TRZBasicPinBinding() {
  if (FPin) FPin->Disconnect();
}

void TRZBasicPinBinding::Bind(TObject* AObject, const String& ASavePath, TObject* ATarget,
                              const TPublishedProperty* AProperty, TComponent* AComponent, const String& APinName) {
  FObject = AObject;
  FSavePath = ASavePath;
  FTarget = ATarget;
  FProperty = AProperty;
  FComponent = AComponent;
  FThrough = ASavePath.find('.') != String::npos;
  if (AProperty) {
    FValueType = AProperty->PropType();
    FReadable = AProperty->IsReadable();
    FWritable = AProperty->IsWritable();
  }
  auto* lockOwner = dynamic_cast<TLockComponent*>(AComponent);
  FPin = CreatePin(AComponent, lockOwner ? Ref<IBasicLock>(lockOwner->Lock()) : Ref<IBasicLock>());
  if (FPin) FPin->SetName(APinName);
}

void TRZBasicPinBinding::BindMethod(TObject* AObject, const String& ASavePath, TObject* ATarget,
                                    const TPublishedMethod* AMethod, TComponent* AComponent, const String& APinName) {
  FMethod = AMethod;
  Bind(AObject, ASavePath, ATarget, nullptr, AComponent, APinName);
}

bool TRZBasicPinBinding::FitsFollowed(const TPublishedProperty* AProperty, const TPublishedMethod* AMethod) const {
  if (FMethod) {
    if (!AMethod || AProperty) return false;
    if (AMethod == FMethod) return true;
    const std::span<const TPublishedParameter> want = FMethod->Parameters(), have = AMethod->Parameters();
    if (AMethod->MethodKind() != FMethod->MethodKind() || want.size() != have.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!have[i].ParamType || !want[i].ParamType || !SameType(have[i].ParamType, want[i].ParamType)) return false;
    return true;
  }
  if (!AProperty) return false;
  if (AProperty == FProperty) return true;
  return FValueType && SameType(AProperty->PropType(), FValueType) && (!FReadable || AProperty->IsReadable()) &&
         (!FWritable || AProperty->IsWritable()) && !AProperty->HasAttribute<RZExcludeBindings>(true);
}

TObject* TRZBasicPinBinding::FollowPath(const TPublishedProperty*& AProperty, const TPublishedMethod*& AMethod) {
  AProperty = FProperty;
  AMethod = FMethod;
  if (!FThrough) return FTarget; // set once, when bound
  // The references on the way are read again: one re-pointed leads elsewhere.
  TObject* target;
  const TPublishedProperty* property;
  const TPublishedMethod* method;
  String path;
  if (!Resolve(FObject, FSavePath, target, property, method, path) || !target || !FitsFollowed(property, method))
    return nullptr;
  // The manager's books (what the binding goes with, FTarget) are kept on the main thread only.
  if (FManager && IsMainThread() && target != FTarget) FManager->Retarget(this, target);
  AProperty = property;
  AMethod = method;
  return target;
}

TObject* TRZBasicPinBinding::Follow(const TPublishedProperty*& AProperty) {
  const TPublishedMethod* method;
  TObject* target = FollowPath(AProperty, method);
  return AProperty ? target : nullptr;
}

TObject* TRZBasicPinBinding::FollowMethod(const TPublishedMethod*& AMethod) {
  const TPublishedProperty* property;
  TObject* target = FollowPath(property, AMethod);
  return AMethod ? target : nullptr;
}

namespace {
// The state bindings sending the value their property took on this thread.
thread_local std::vector<const void*> tSendingTaken;
} // namespace

TRZSendingTakenScope::TRZSendingTakenScope(const void* ABinding) : FBinding(ABinding) {
  if (std::find(tSendingTaken.begin(), tSendingTaken.end(), ABinding) != tSendingTaken.end()) FBinding = nullptr;
  else tSendingTaken.push_back(ABinding);
}

TRZSendingTakenScope::~TRZSendingTakenScope() {
  if (FBinding) tSendingTaken.erase(std::find(tSendingTaken.begin(), tSendingTaken.end(), FBinding));
}

Ref<TRZBasicPin> TRZClockMethodPinBinding::CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) {
  return TRZClockSinkPin::Create(AComponent, ALock, [this](TRZBasicPin*) {
    const TPublishedMethod* method;
    if (TObject* target = FollowMethod(method)) method->Invoke(target, {});
  });
}

Ref<IRZRegisteredBinding> TRZRegisteredBindings::GetItem(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  return FItems[AIndex];
}

void RegisterPinBindings(std::initializer_list<TClass> AClasses) {
  for (TClass cls : AClasses) {
    auto* info = cls ? GetClassAttribute<RZPinBindingAttribute>(cls, true) : nullptr;
    if (!info || !cls->InheritsFrom(ClassOf<TRZBasicPinBinding>()))
      throw EArgumentException("Not a pin binding class: " + (cls ? cls->ClassName() : String("nil")));
    TBindingRegistry& r = Registrations();
    std::lock_guard guard(r.Mutex);
    bool known = false;
    for (const Ref<IRZRegisteredBinding>& b : r.Items) known = known || b->GetBindingClass() == cls;
    if (!known) r.Items.push_back(TRZRegisteredBinding::Create(cls, *info));
  }
}

KV_REGISTER_PKG(RZPinBindingManager::RegisterPkg)
void RZPinBindingManager::RegisterPkg() {
#define KV_RZ_TYPE_BINDINGS(Name)                                                                                  \
  ClassOf<TRZ##Name##SinkPinBinding>(), ClassOf<TRZ##Name##SourcePinBinding>(), ClassOf<TRZ##Name##StatePinBinding>(), \
      ClassOf<TRZ##Name##MethodParameterPinBinding>()
  RegisterPinBindings({KV_RZ_TYPE_BINDINGS(Bool), KV_RZ_TYPE_BINDINGS(Integer), KV_RZ_TYPE_BINDINGS(Cardinal),
                       KV_RZ_TYPE_BINDINGS(Int64), KV_RZ_TYPE_BINDINGS(Float), KV_RZ_TYPE_BINDINGS(Real),
                       KV_RZ_TYPE_BINDINGS(String), ClassOf<TRZClockMethodPinBinding>()});
#undef KV_RZ_TYPE_BINDINGS
}

Ref<IRZRegisteredBindings> GetRegisteredPinBindings() {
  Ref<TRZRegisteredBindings> result = TRZRegisteredBindings::Create();
  TBindingRegistry& r = Registrations();
  std::lock_guard guard(r.Mutex);
  for (const Ref<IRZRegisteredBinding>& b : r.Items) result->Add(b);
  return result;
}

Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedProperty* AProperty, bool AReadable, bool AWritable,
                                                bool) {
  if (!AProperty || AProperty->HasAttribute<RZExcludeBindings>(true)) return TRZRegisteredBindings::Create();
  return Available(AProperty->PropType(), AReadable && AProperty->IsReadable(), AWritable && AProperty->IsWritable());
}

bool HasAvailableBindings(const TPublishedProperty* AProperty, bool AReadable, bool AWritable, bool AFlag) {
  return GetAvailableBindings(AProperty, AReadable, AWritable, AFlag)->GetCount() > 0;
}

Ref<IRZRegisteredBindings> GetAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable, bool) {
  return Available(AType, AReadable, AWritable);
}

bool HasAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable, bool AFlag) {
  return GetAvailableBindings(AType, AReadable, AWritable, AFlag)->GetCount() > 0;
}

Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedMethod* AMethod, bool, bool, bool) {
  Ref<TRZRegisteredBindings> result = TRZRegisteredBindings::Create();
  TBindingRegistry& r = Registrations();
  std::lock_guard guard(r.Mutex);
  for (const Ref<IRZRegisteredBinding>& b : r.Items)
    if (FitsMethod(b, AMethod)) result->Add(b);
  return result;
}

bool HasAvailableBindings(const TPublishedMethod* AMethod, bool AReadable, bool AWritable, bool AFlag) {
  return GetAvailableBindings(AMethod, AReadable, AWritable, AFlag)->GetCount() > 0;
}

void UpdateBindings(TObject* AObject, const String& ASavePath) {
  if (TRZPinBindingManager* m = ManagerOf(AObject)) m->UpdateBindings(AObject, ASavePath);
}

Ref<IArrayList<TRZBasicPinBinding*>> GetBindings(TObject* AObject, const String& ASavePath) {
  Ref<IArrayList<TRZBasicPinBinding*>> result = TArrayList<TRZBasicPinBinding*>::Create();
  if (TRZPinBindingManager* m = ManagerOf(AObject))
    for (TRZBasicPinBinding* b : m->GetBindings(AObject, ASavePath)) result->Add(b);
  return result;
}

bool AddBinding(TObject* AObject, const String& ASavePath, const String&, const String& AFullName,
                const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult) {
  AResult = nullptr;
  TRZPinBindingManager* m = ManagerOf(AObject);
  if (!m) return false;
  // A collection item's pin names its item: the bindings of one property of
  // two items are told apart, wires being stored by the far pin's name.
  String name = AFullName.empty() ? ASavePath : AFullName, prefix;
  TComponent* component = OwningComponent(AObject);
  if (component && component != AObject && ItemPrefix(AObject, component, prefix)) name = prefix + name;
  return m->AddBinding(AObject, ASavePath, name, ARegistration, AResult);
}

void RemoveBinding(TObject* AObject, const String& ASavePath) {
  if (TRZPinBindingManager* m = ManagerOf(AObject)) m->RemoveBinding(AObject, ASavePath);
}

bool IsConnectedByBinding(TObject* AObject, const String& APropertyName) {
  TRZPinBindingManager* m = ManagerOf(AObject);
  return m && !m->GetBindings(AObject, APropertyName).empty();
}

// ---------------------------------------------------------------------------
// TRZPinBindingManager

TRZPinBindingManager::TRZPinBindingManager(TComponent* AOwner)
    : TLockComponent(AOwner), FItems(TRZPinBindingItems::Create(this, ClassOf<TRZPinBindingItem>())) {
  std::lock_guard guard(LiveManagersMutex());
  LiveManagers().push_back(this);
}

TRZPinBindingManager::~TRZPinBindingManager() {
  {
    std::lock_guard guard(LiveManagersMutex());
    std::erase(LiveManagers(), this);
  }
  if (TBindingPersistentWatch* watch = WatchOf(FPersistentWatch)) {
    UnregisterPersistentDestroy(FPersistentWatch);
    watch->Forget();
  }
  FreeBindings([](TRZBasicPinBinding*) { return true; });
  FreeAndNil(FItems);
}

void TRZPinBindingManager::Loaded() {
  TLockComponent::Loaded();
  RestoreBindings();
}

void TRZPinBindingManager::RestoreBindings() {
  TComponent* root = RZGetRootComponent(this);
  // The bindings present, by component, that no item has matched yet.
  std::unordered_map<TComponent*, std::vector<TRZBasicPinBinding*>> existing;
  for (int32_t i = 0; i < FItems->Count(); ++i) {
    auto* item = static_cast<TRZPinBindingItem*>(FItems->Items(i));
    TComponent* component = item->FComponent ? item->FComponent : FindBelow(root, item->FComponentName);
    Ref<IRZRegisteredBinding> registration = RegistrationNamed(item->FBindingClassName);
    if (!component || !registration) continue;
    auto [own, first] = existing.try_emplace(component);
    if (first) own->second = GetObjectBindings(component);
    TRZBasicPinBinding* made;
    // Bound (the manager hears of the component going from now on), the item follows the component.
    if (TakeStored(own->second, PresentPath(component, item->FPropertyPath), item->FBindingClassName,
                   item->FPinName, made) ||
        Bind(component, item->FPropertyPath, item->FPinName, registration, made))
      static_cast<TRZPinBindingItems*>(FItems)->SetComponent(item, component);
  }
}

bool TRZPinBindingManager::AddBinding(TObject* AObject, const String& ASavePath, const String& AFullName,
                                      const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult) {
  if (!Bind(AObject, ASavePath, AFullName, ARegistration, AResult)) return false;
  // Bindings of components are stored; a persistent has no name to find it by.
  if (auto* component = dynamic_cast<TComponent*>(AObject)) {
    auto* item = static_cast<TRZPinBindingItem*>(FItems->Add());
    item->FComponentName = PathBelowRoot(component);
    item->FPropertyPath = AResult->GetSavePath();
    item->FBindingClassName = AResult->ClassName();
    item->FPinName = AResult->GetPin() ? AResult->GetPin()->GetName() : String();
    static_cast<TRZPinBindingItems*>(FItems)->SetComponent(item, component);
  }
  return true;
}

bool TRZPinBindingManager::Bind(TObject* AObject, const String& ASavePath, const String& AFullName,
                                const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult) {
  AResult = nullptr;
  TObject* target;
  const TPublishedProperty* property;
  const TPublishedMethod* method;
  String path; // the save path by the present names
  if (!AObject || !ARegistration || !Resolve(AObject, ASavePath, target, property, method, path)) return false;
  if (method ? !FitsMethod(ARegistration, method)
             : property->HasAttribute<RZExcludeBindings>(true) ||
                   !Fits(ARegistration, property->PropType(), property->IsReadable(), property->IsWritable()))
    return false;
  TComponent* component = OwningComponent(AObject);
  if (!component) return false;
  TClass cls = ARegistration->GetBindingClass();
  auto* binding = static_cast<TRZBasicPinBinding*>(cls->CreateInstance<>());
  binding->FManager = this;
  try {
    // A pin without a name of its own keeps the path as given: stored wires name it so.
    const String pinName = AFullName.empty() ? ASavePath : AFullName;
    if (method) binding->BindMethod(AObject, path, target, method, component, pinName);
    else binding->Bind(AObject, path, target, property, component, pinName);
  } catch (...) {
    binding->Free();
    throw;
  }
  if (component != this) component->FreeNotification(this);
  // Through a reference the binding sets a property of another component: it
  // goes when that one goes.
  TComponent* targetOwner = OwningComponent(target);
  if (targetOwner == component) targetOwner = nullptr;
  if (targetOwner && targetOwner != this) targetOwner->FreeNotification(this);
  // A persistent's bindings go when it is freed (a collection item deleted),
  // its component staying: a value arriving would set a property of freed
  // memory. So do those whose path leads to a persistent that is freed (a
  // reference to another's collection item, a sub-object its owner replaced),
  // unless the path leads elsewhere by then (Refollow).
  const bool ofPersistent = !dynamic_cast<TComponent*>(AObject);
  auto* targetPersistent = target != AObject && !dynamic_cast<TComponent*>(target) ? dynamic_cast<TPersistent*>(target)
                                                                                    : nullptr;
  {
    std::lock_guard guard(FBindingsLock);
    binding->FSlot = FBindings.size();
    FBindings.push_back(binding);
    FByComponent[component].push_back(binding);
    FByObject[AObject].push_back(binding);
    if (targetPersistent) FByTargetObject[targetPersistent].push_back(binding);
    if (targetOwner) {
      FTargetComponents[binding] = targetOwner;
      FByTarget[targetOwner].push_back(binding);
    }
  }
  AResult = binding;
  if (auto* persistent = ofPersistent ? dynamic_cast<TPersistent*>(AObject) : nullptr) WatchPersistent(persistent);
  if (targetPersistent) WatchPersistent(targetPersistent);
  return true;
}

void TRZPinBindingManager::WatchPersistent(TPersistent* APersistent) {
  if (!FPersistentWatch) {
    FPersistentWatch = Ref<IPersistentDestructionNotify>(static_cast<IPersistentDestructionNotify*>(
        TBindingPersistentWatch::Create([this](TPersistent* AFreed) {
          const TObject* freed = AFreed;
          // Those re-pointed since (on the main thread, where what they go with is kept) follow instead.
          if (IsMainThread()) Refollow(freed, false);
          FreeBindings([freed](TRZBasicPinBinding* B) { return B->GetObject() == freed || B->GetTarget() == freed; },
                       nullptr, freed);
        })));
    RegisterPersistentDestroy(FPersistentWatch);
  }
  WatchOf(FPersistentWatch)->Watch(APersistent);
}

void TRZPinBindingManager::Refollow(const TObject* AGoing, bool AComponent) {
  std::vector<TRZBasicPinBinding*> through;
  {
    std::lock_guard guard(FBindingsLock);
    auto take = [&](const auto& AIndex, const auto* AKey) {
      if (auto entry = AIndex.find(AKey); entry != AIndex.end()) through = entry->second;
    };
    if (AComponent) take(FByTarget, static_cast<const TComponent*>(AGoing));
    else take(FByTargetObject, AGoing);
  }
  for (TRZBasicPinBinding* b : through) {
    TObject* target;
    const TPublishedProperty* property;
    const TPublishedMethod* method;
    String path;
    if (b->GetComponent() != AGoing && b->GetObject() != AGoing &&
        Resolve(b->GetObject(), b->GetSavePath(), target, property, method, path, AGoing) && target &&
        OwningComponent(target) != AGoing && b->FitsFollowed(property, method))
      Retarget(b, target);
  }
}

void TRZPinBindingManager::Retarget(TRZBasicPinBinding* ABinding, TObject* ATarget) {
  TComponent* component = ABinding->GetComponent();
  TComponent* targetOwner = OwningComponent(ATarget);
  if (targetOwner == component) targetOwner = nullptr;
  auto* targetPersistent = ATarget != ABinding->GetObject() && !dynamic_cast<TComponent*>(ATarget)
                               ? dynamic_cast<TPersistent*>(ATarget)
                               : nullptr;
  {
    std::lock_guard guard(FBindingsLock);
    // One removed meanwhile (from within its own use) keeps what it had.
    if (ABinding->FRetired || ABinding->FSlot >= FBindings.size() || FBindings[ABinding->FSlot] != ABinding) return;
    auto drop = [ABinding](auto& AIndex, const auto* AKey) {
      auto entry = AIndex.find(AKey);
      if (entry == AIndex.end()) return;
      std::erase(entry->second, ABinding);
      if (entry->second.empty()) AIndex.erase(entry);
    };
    drop(FByTargetObject, static_cast<const TObject*>(ABinding->FTarget));
    if (auto target = FTargetComponents.find(ABinding); target != FTargetComponents.end()) {
      drop(FByTarget, target->second);
      FTargetComponents.erase(target);
    }
    ABinding->FTarget = ATarget;
    if (targetPersistent) FByTargetObject[targetPersistent].push_back(ABinding);
    if (targetOwner) {
      FTargetComponents[ABinding] = targetOwner;
      FByTarget[targetOwner].push_back(ABinding);
    }
  }
  if (targetOwner && targetOwner != this) targetOwner->FreeNotification(this);
  if (targetPersistent) WatchPersistent(targetPersistent);
}

void TRZPinBindingManager::RemoveBinding(TObject* AObject, const String& ASavePath) {
  const String present = PresentPath(AObject, ASavePath);
  TComponent* component = OwningComponent(AObject);
  if (!component) return;
  FreeBindings([&](TRZBasicPinBinding* B) { return B->GetObject() == AObject && SameText(B->GetSavePath(), present); },
               component);
  if (auto* component = dynamic_cast<TComponent*>(AObject)) {
    const String path = PresentPath(AObject, ASavePath);
    DropItems(component, true,
              [&](TRZPinBindingItem* I) { return SameText(PresentPath(AObject, I->FPropertyPath), path); });
  }
}

void TRZPinBindingManager::FreeModuleBindings(HMODULE AModule) {
  FreeBindings([AModule](TRZBasicPinBinding* B) { return B->ClassType()->Module() == AModule; });
}

void TRZPinBindingManager::DropItems(TComponent* AComponent, bool AByName,
                                     const std::function<bool(TRZPinBindingItem*)>& AWhich) {
  std::vector<TRZPinBindingItem*> own =
      static_cast<TRZPinBindingItems*>(FItems)->Of(AComponent, PathBelowRoot(AComponent), AByName);
  std::vector<int32_t> at;
  for (TRZPinBindingItem* item : own)
    if (AWhich(item)) at.push_back(item->Index());
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  for (auto index = at.rbegin(); index != at.rend(); ++index) FItems->Delete(*index);
}

const std::vector<TRZBasicPinBinding*>* TRZPinBindingManager::BindingsOf(const TObject* AObject) const {
  auto found = FByObject.find(AObject);
  return found == FByObject.end() ? nullptr : &found->second;
}

std::vector<TRZBasicPinBinding*> TRZPinBindingManager::GetBindings(TObject* AObject, const String& ASavePath) const {
  std::vector<TRZBasicPinBinding*> result;
  std::lock_guard guard(FBindingsLock);
  if (const std::vector<TRZBasicPinBinding*>* own = BindingsOf(AObject))
    for (TRZBasicPinBinding* b : *own)
      if (SameText(b->GetSavePath(), ASavePath)) result.push_back(b);
  return result;
}

std::vector<TRZBasicPinBinding*> TRZPinBindingManager::GetObjectBindings(TObject* AObject) const {
  std::lock_guard guard(FBindingsLock);
  const std::vector<TRZBasicPinBinding*>* own = BindingsOf(AObject);
  return own ? *own : std::vector<TRZBasicPinBinding*>();
}

std::vector<TRZBasicPinBinding*> TRZPinBindingManager::GetComponentBindings(const TComponent* AComponent) const {
  std::lock_guard guard(FBindingsLock);
  auto found = FByComponent.find(AComponent);
  return found == FByComponent.end() ? std::vector<TRZBasicPinBinding*>() : found->second;
}

namespace {
// The bindings this thread is updating (innermost last): one that goes from
// within its own update is not waited for.
thread_local std::vector<TRZBasicPinBinding*> tUpdating;
} // namespace

void TRZPinBindingManager::UpdateBindings(TObject* AObject, const String& ASavePath) {
  std::vector<TRZBasicPinBinding*> held;
  {
    std::lock_guard guard(FBindingsLock);
    if (const std::vector<TRZBasicPinBinding*>* own = BindingsOf(AObject))
      for (TRZBasicPinBinding* b : *own)
        if (SameText(b->GetSavePath(), ASavePath)) {
          ++b->FUses;
          held.push_back(b);
        }
  }
  if (held.empty()) return;
  tUpdating.insert(tUpdating.end(), held.begin(), held.end());
  // Each use ends however the update ends; a binding removed meanwhile by
  // its own update goes with its last use.
  auto release = [&] {
    std::vector<TRZBasicPinBinding*> gone;
    {
      std::lock_guard guard(FBindingsLock);
      for (TRZBasicPinBinding* b : held) {
        tUpdating.erase(std::find(tUpdating.rbegin(), tUpdating.rend(), b).base() - 1);
        if (--b->FUses == 0 && b->FRetired) gone.push_back(b);
      }
    }
    FUsesEnded.notify_all();
    for (TRZBasicPinBinding* b : gone) b->Free();
  };
  auto retired = [&](TRZBasicPinBinding* B) {
    std::lock_guard guard(FBindingsLock);
    return B->FRetired;
  };
  try {
    for (TRZBasicPinBinding* b : held)
      if (!retired(b)) b->Update();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TRZPinBindingManager::Compact() const {
  size_t to = 0;
  for (TRZBasicPinBinding* b : FBindings)
    if (b) {
      b->FSlot = to;
      FBindings[to++] = b;
    }
  FBindings.resize(to);
  FHoles = 0;
}

int32_t TRZPinBindingManager::GetBindingCount() const {
  std::lock_guard guard(FBindingsLock);
  return static_cast<int32_t>(FBindings.size() - FHoles);
}

TRZBasicPinBinding* TRZPinBindingManager::GetBinding(int32_t AIndex) const {
  std::lock_guard guard(FBindingsLock);
  if (FHoles) Compact();
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FBindings.size()))
    throw EListError(Format("List index out of bounds (%d)", {AIndex}));
  return FBindings[AIndex];
}

void TRZPinBindingManager::Notification(TComponent* AComponent, TOperation AOperation) {
  TLockComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove || AComponent == this) return;
  // (Not while the whole root goes: nothing is followed any more.)
  if (!ComponentState().Contains(csDestroying)) Refollow(AComponent, true);
  bool had = false;
  FreeBindings(
      [&](TRZBasicPinBinding*) {
        had = true;
        return true;
      },
      AComponent);
  // A component that is deleted takes its stored bindings along, a named one
  // those whose bindings went before it too (with the component one set a
  // property of through a reference, or with their package); one that goes
  // with the whole diagram (the manager's root is going) keeps them.
  if (!ComponentState().Contains(csDestroying) && FItems && FItems->Count() > 0)
    DropItems(AComponent, had || !AComponent->Name().empty(), [](TRZPinBindingItem*) { return true; });
}

// AWhich runs under the bindings' lock. A binding another thread is updating
// is freed once that update is done; one this thread is updating goes with
// its last use (see UpdateBindings).
void TRZPinBindingManager::FreeBindings(const std::function<bool(TRZBasicPinBinding*)>& AWhich, TComponent* AOf,
                                        const TObject* AObjectOf) {
  std::vector<TRZBasicPinBinding*> gone;
  {
    std::unique_lock guard(FBindingsLock);
    auto take = [&](const auto& AIndex, const auto* AKey) {
      if (auto entry = AIndex.find(AKey); entry != AIndex.end())
        for (TRZBasicPinBinding* b : entry->second)
          if (AWhich(b)) gone.push_back(b);
    };
    if (AOf) {
      take(FByComponent, AOf);
      take(FByTarget, AOf);
    } else if (AObjectOf) {
      take(FByObject, AObjectOf);
      take(FByTargetObject, AObjectOf);
    } else {
      for (TRZBasicPinBinding* b : FBindings)
        if (b && AWhich(b)) gone.push_back(b);
    }
    // Out of the list (its place left empty, so that no binding moves while
    // a diagram is cleared component by component) and the indexes (a freed
    // object's pointer serves as a key only), each looked for from its end:
    // what goes last came last, as a list cleared from its end takes its items.
    auto eraseOne = [](std::vector<TRZBasicPinBinding*>& AList, TRZBasicPinBinding* ABinding) {
      auto found = std::find(AList.rbegin(), AList.rend(), ABinding);
      if (found != AList.rend()) AList.erase(std::next(found).base());
    };
    auto drop = [&](auto& AIndex, const auto* AKey, TRZBasicPinBinding* ABinding) {
      auto entry = AIndex.find(AKey);
      if (entry == AIndex.end()) return;
      eraseOne(entry->second, ABinding);
      if (entry->second.empty()) AIndex.erase(entry);
    };
    for (TRZBasicPinBinding* b : gone) {
      if (b->FSlot < FBindings.size() && FBindings[b->FSlot] == b) {
        FBindings[b->FSlot] = nullptr;
        ++FHoles;
      }
      drop(FByComponent, b->GetComponent(), b);
      drop(FByObject, static_cast<const TObject*>(b->GetObject()), b);
      drop(FByTargetObject, static_cast<const TObject*>(b->GetTarget()), b);
      if (auto target = FTargetComponents.find(b); target != FTargetComponents.end()) {
        drop(FByTarget, target->second, b);
        FTargetComponents.erase(target);
      }
    }
    if (FHoles > FBindings.size() / 2) Compact();
    std::erase_if(gone, [&](TRZBasicPinBinding* B) {
      const int32_t own = static_cast<int32_t>(std::count(tUpdating.begin(), tUpdating.end(), B));
      FUsesEnded.wait(guard, [&] { return B->FUses <= own; });
      if (B->FUses == 0) return false;
      B->FRetired = true;
      return true;
    });
  }
  for (TRZBasicPinBinding* b : gone) b->Free();
}

} // namespace Korvane
