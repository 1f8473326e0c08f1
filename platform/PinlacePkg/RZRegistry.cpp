#include "RZRegistry.h"

#include <algorithm>
#include <mutex>
#include <list>
#include <unordered_map>

#include "System.Modules.h"
#include "System.SameTextHash.h"

#include "RZPinList.h"
#include "RZStateDispatchers.h"

namespace Korvane {

namespace {

// The registered pins by link name (seen from their own root), so finding one
// is not a walk of every pin. It exists only while pins are looked up: the
// first look-up builds it from the registered pins in creation order, and from
// then on each pin is filed under the name it has now (its own name and pin
// list tell when they change, the component-change hook when a name or an
// owner up its chain does). Once more pins were filed or unfiled since the
// last look-up than it holds it is dropped, so keeping it never costs more
// than building it again at the next look-up, and pins made and freed while
// nothing looks them up cost no filing. A look-up takes the candidates of the
// name in creation order and keeps the walk's own test for each, so it answers
// what the walk answers as long as every pin is filed under its present name.
struct TLinkIndex {
  struct TPin {
    uint64_t Order = 0; // its first creation number
    String Name;        // the name it is filed under, while Filed
    bool Filed = false;
    TRZBasicPinList* List = nullptr; // the owner pin list it is listed with in ByList
  };
  using TCandidates = std::vector<std::pair<uint64_t, TRZBasicPin*>>; // by creation number
  bool Built = false;
  size_t Spent = 0; // pins filed or unfiled since it was built or last looked in
  std::unordered_map<TRZBasicPin*, TPin> Pins;
  std::unordered_map<String, TCandidates, TSameTextHash, TSameTextEqual> ByName;
  std::unordered_map<TComponent*, std::vector<TRZBasicPin*>> ByOwner;
  std::unordered_map<TRZBasicPinList*, std::vector<TRZBasicPin*>> ByList;
};

// A registered pin: its creation numbers (one per registration, ascending) and
// whether its owner component was freed while it lived on.
struct TRegistration {
  uint64_t First = 0;
  std::vector<uint64_t> Later; // registrations after the first (none as a rule)
  bool OwnerGone = false;
  uint64_t Last() const { return Later.empty() ? First : Later.back(); }
};

struct TRegistry {
  std::recursive_mutex Global;
  // Pins in creation order, with their creation numbers (ascending); a pin
  // that leaves leaves a hole (nil), closed before the pins are read by index
  // or once half are holes, so pins freed oldest first cost no walk each.
  std::vector<TRZBasicPin*> Pins;
  std::vector<uint64_t> PinOrder;
  size_t PinHoles = 0;
  uint64_t NextOrder = 0;
  std::unordered_map<TRZBasicPin*, TRegistration> Registered;
  // Registered pins per owner component whose owner lives (a freed owner with
  // some left marks them gone).
  std::unordered_map<TComponent*, int32_t> OwnerPins;
  TLinkIndex Index; // under Global, like Pins
  std::vector<TRZBasicPinList*> PinLists;
  std::vector<TRZBasicStateDispatcher*> Dispatchers;

  std::mutex NotifierMutex;
  std::vector<Ref<IRZPinNotifier>> Notifiers;

  struct TPending {
    TRZBasicPin* Pin;
    String Name;
  };
  // The links left pending, in the order they were named, indexed by pin and
  // name (ignoring case): adding, finding a pin's and dropping them cost the
  // same however many wait.
  class TPendingLinks {
  public:
    // False when the pin has a link of that name pending already.
    bool Add(TRZBasicPin* APin, const String& AName) {
      auto& names = FByPin[APin];
      if (names.contains(AName)) return false;
      FOrder.push_back({APin, AName});
      names.emplace(AName, std::prev(FOrder.end()));
      return true;
    }
    void DropPin(TRZBasicPin* APin) {
      auto it = FByPin.find(APin);
      if (it == FByPin.end()) return;
      for (const auto& entry : it->second) FOrder.erase(entry.second);
      FByPin.erase(it);
    }
    // Every entry, in order; none is left.
    std::list<TPending> Take() {
      FByPin.clear();
      return std::exchange(FOrder, {});
    }
    void Clear() { Take(); }
    size_t Size() const { return FOrder.size(); }

  private:
    std::list<TPending> FOrder;
    std::unordered_map<TRZBasicPin*,
                       std::unordered_map<String, std::list<TPending>::iterator, TSameTextHash, TSameTextEqual>>
        FByPin;
  };
  std::mutex PendingMutex;
  TPendingLinks Pending;
};

void WithdrawModule(HMODULE AModule);
void ComponentChanged(TComponent* AComponent, TComponentChange AChange);

// Never freed: pins may go during static destruction.
TRegistry& Registry() {
  static TRegistry* registry = [] {
    AddModuleUnloadProc(&WithdrawModule);
    auto* r = new TRegistry;
    // Before any pin exists. When another hook holds the slot, look-ups walk.
    if (!GetComponentChangeHook()) SetComponentChangeHook(&ComponentChanged);
    return r;
  }();
  return *registry;
}

// The hook goes with the package (at its unload or the process's end); look-ups walk from then on.
struct THookRelease {
  ~THookRelease() {
    if (GetComponentChangeHook() == &ComponentChanged) SetComponentChangeHook(nullptr);
  }
} GHookRelease;

// Whether component changes reach the index (else it may be stale and look-ups walk).
bool IndexKeptUp() { return GetComponentChangeHook() == &ComponentChanged; }

template <class T> void EraseFromEnd(std::vector<T>& AList, const T& AItem) {
  auto it = std::find(AList.rbegin(), AList.rend(), AItem);
  if (it != AList.rend()) AList.erase(std::next(it).base());
}

void Unfile(TLinkIndex& AIndex, TRZBasicPin* APin, TLinkIndex::TPin& AEntry) {
  if (!AEntry.Filed) return;
  AEntry.Filed = false;
  auto it = AIndex.ByName.find(AEntry.Name);
  if (it == AIndex.ByName.end()) return;
  std::erase_if(it->second, [&](const auto& C) { return C.second == APin; });
  if (it->second.empty()) AIndex.ByName.erase(it);
}

void ListWith(TLinkIndex& AIndex, TRZBasicPin* APin, TLinkIndex::TPin& AEntry, TRZBasicPinList* AList) {
  if (AEntry.List == AList) return;
  if (AEntry.List) {
    auto it = AIndex.ByList.find(AEntry.List);
    if (it != AIndex.ByList.end()) {
      EraseFromEnd(it->second, APin);
      if (it->second.empty()) AIndex.ByList.erase(it);
    }
  }
  AEntry.List = AList;
  if (AList) AIndex.ByList[AList].push_back(APin);
}

// Files the pin under its present link name (none without an owner).
void Refile(TLinkIndex& AIndex, TRZBasicPin* APin, TLinkIndex::TPin& AEntry) {
  ++AIndex.Spent;
  ListWith(AIndex, APin, AEntry, APin->GetOwnerPinList());
  TComponent* owner = APin->GetOwner();
  if (!owner) return;
  String name = RZGetPinLinkName(APin, RZGetRootComponent(owner));
  if (AEntry.Filed && SameText(name, AEntry.Name)) return;
  Unfile(AIndex, APin, AEntry);
  TLinkIndex::TCandidates& list = AIndex.ByName[name];
  auto at = std::lower_bound(list.begin(), list.end(), AEntry.Order,
                             [](const auto& C, uint64_t O) { return C.first < O; });
  list.insert(at, {AEntry.Order, APin});
  AEntry.Name = std::move(name);
  AEntry.Filed = true;
}

void ClosePinHoles(TRegistry& ARegistry) {
  if (ARegistry.PinHoles == 0) return;
  size_t to = 0;
  for (size_t from = 0; from < ARegistry.Pins.size(); ++from)
    if (ARegistry.Pins[from]) {
      ARegistry.Pins[to] = ARegistry.Pins[from];
      ARegistry.PinOrder[to++] = ARegistry.PinOrder[from];
    }
  ARegistry.Pins.resize(to);
  ARegistry.PinOrder.resize(to);
  ARegistry.PinHoles = 0;
}

void IndexPin(TLinkIndex& AIndex, TRZBasicPin* APin, uint64_t AOrder) {
  auto [it, fresh] = AIndex.Pins.try_emplace(APin);
  if (!fresh) return; // listed again: found where it was first
  it->second.Order = AOrder;
  if (TComponent* owner = APin->GetOwner()) AIndex.ByOwner[owner].push_back(APin);
  Refile(AIndex, APin, it->second);
}

void UnindexPin(TLinkIndex& AIndex, TRZBasicPin* APin) {
  auto it = AIndex.Pins.find(APin);
  if (it == AIndex.Pins.end()) return;
  ++AIndex.Spent;
  Unfile(AIndex, APin, it->second);
  ListWith(AIndex, APin, it->second, nullptr);
  if (TComponent* owner = APin->GetOwner()) {
    auto o = AIndex.ByOwner.find(owner);
    if (o != AIndex.ByOwner.end()) {
      EraseFromEnd(o->second, APin);
      if (o->second.empty()) AIndex.ByOwner.erase(o);
    }
  }
  AIndex.Pins.erase(it);
}

void DropIndex(TLinkIndex& AIndex) {
  AIndex.Pins.clear();
  AIndex.ByName.clear();
  AIndex.ByOwner.clear();
  AIndex.ByList.clear();
  AIndex.Built = false;
  AIndex.Spent = 0;
}

// After a change: an index kept up for more pins than it holds since it was last looked in goes.
void DropIndexIfUnused(TLinkIndex& AIndex) {
  if (AIndex.Built && AIndex.Spent > AIndex.Pins.size()) DropIndex(AIndex);
}

// The index of the pins registered now, first registrations in creation order;
// pins whose owner went are left out.
void BuildIndex(TRegistry& ARegistry) {
  TLinkIndex& index = ARegistry.Index;
  DropIndex(index);
  index.Built = true;
  for (size_t i = 0; i < ARegistry.Pins.size(); ++i)
    if (TRZBasicPin* p = ARegistry.Pins[i]) {
      auto reg = ARegistry.Registered.find(p);
      if (reg != ARegistry.Registered.end() && !reg->second.OwnerGone) IndexPin(index, p, ARegistry.PinOrder[i]);
    }
}

// A component's name or owner changed: every pin at or below it is filed
// again (a root's own name is in no pin's link name seen from that root).
// A freed component's pins that live on are named by no link any more.
void ComponentChanged(TComponent* AComponent, TComponentChange AChange) {
  // Before the lock: the pins report their removal.
  if (AChange == ccDestroyed) RZFreeHandedOverPins(AComponent);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  TLinkIndex& index = r.Index;
  if (AChange == ccDestroyed) {
    auto counted = r.OwnerPins.find(AComponent);
    if (counted == r.OwnerPins.end()) return;
    r.OwnerPins.erase(counted);
    // Rare: pins held past their owner's end.
    auto o = index.ByOwner.find(AComponent);
    std::vector<TRZBasicPin*> gone;
    if (o != index.ByOwner.end())
      gone = std::move(o->second);
    else
      for (TRZBasicPin* p : r.Pins)
        if (p && p->GetOwner() == AComponent) gone.push_back(p);
    for (TRZBasicPin* p : gone) {
      auto reg = r.Registered.find(p);
      if (reg != r.Registered.end()) reg->second.OwnerGone = true;
      UnindexPin(index, p);
    }
    index.ByOwner.erase(AComponent);
    DropIndexIfUnused(index);
    return;
  }
  if (!index.Built || index.ByOwner.empty()) return;
  if (AChange == ccRenamed && !AComponent->Owner()) return;
  std::vector<TComponent*> below{AComponent};
  while (!below.empty()) {
    TComponent* c = below.back();
    below.pop_back();
    auto o = index.ByOwner.find(c);
    if (o != index.ByOwner.end())
      for (TRZBasicPin* p : o->second) Refile(index, p, index.Pins[p]);
    for (int32_t i = 0, n = c->ComponentCount(); i < n; ++i) below.push_back(c->Components(i));
  }
  DropIndexIfUnused(index);
}

// A package that goes takes its notifiers along: nothing calls into unmapped code.
void WithdrawModule(HMODULE AModule) {
  TRegistry& r = Registry();
  std::vector<Ref<IRZPinNotifier>> dropped; // released outside the mutex
  std::lock_guard guard(r.NotifierMutex);
  std::erase_if(r.Notifiers, [&](const Ref<IRZPinNotifier>& N) {
    TObject* o = InterfaceToObject(N.Get());
    if (!o || o->ClassType()->Module() != AModule) return false;
    dropped.push_back(N);
    return true;
  });
}

thread_local int32_t GPrivatePins = 0;
// Notifications switched off for the changes this thread makes.
thread_local bool GIgnore = false;

template <class T> void Enter(std::vector<T*>& AList, T* AObject) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  AList.push_back(AObject);
}

// False when the object was not listed.
template <class T> bool Leave(std::vector<T*>& AList, T* AObject) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  // Objects mostly go in reverse order of creation: search from the end.
  auto it = std::find(AList.rbegin(), AList.rend(), AObject);
  if (it == AList.rend()) return false;
  AList.erase(std::next(it).base());
  return true;
}

template <class T> T* At(std::vector<T*>& AList, int32_t AIndex) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(AList.size())) throw EArgumentOutOfRangeException();
  return AList[AIndex];
}

template <class T> int32_t CountOf(std::vector<T*>& AList) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  return static_cast<int32_t>(AList.size());
}

void DropPendingOf(TRZBasicPin* APin) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  r.Pending.DropPin(APin);
}

// "Component.Sub" for a component below the root, "" for the root itself.
String PathBelowRoot(TComponent* AComponent) {
  String path;
  for (TComponent* c = AComponent; c && c->Owner(); c = c->Owner())
    path = path.empty() ? c->Name() : c->Name() + "." + path;
  return path;
}

} // namespace

void RZGlobalLock() { Registry().Global.lock(); }
void RZGlobalUnlock() { Registry().Global.unlock(); }

int32_t RZGetPinCount() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  ClosePinHoles(r);
  return CountOf(r.Pins);
}
TRZBasicPin* RZGetPin(int32_t AIndex) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  ClosePinHoles(r);
  return At(r.Pins, AIndex);
}
int32_t RZGetPinListCount() { return CountOf(Registry().PinLists); }
TRZBasicPinList* RZGetPinList(int32_t AIndex) { return At(Registry().PinLists, AIndex); }
int32_t RZGetDispatcherCount() { return CountOf(Registry().Dispatchers); }
TRZBasicStateDispatcher* RZGetDispatcher(int32_t AIndex) { return At(Registry().Dispatchers, AIndex); }

void RZRegisterPin(TRZBasicPin* APin) {
  {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Global);
    const uint64_t order = r.NextOrder++;
    r.Pins.push_back(APin);
    r.PinOrder.push_back(order);
    auto [it, fresh] = r.Registered.try_emplace(APin);
    if (!fresh) {
      it->second.Later.push_back(order);
    } else {
      it->second.First = order;
      if (TComponent* owner = APin->GetOwner()) ++r.OwnerPins[owner];
      if (r.Index.Built) {
        IndexPin(r.Index, APin, order);
        DropIndexIfUnused(r.Index);
      }
    }
  }
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->AddPin(APin); });
}

bool RZPinRegistered(const TRZBasicPin* APin) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  return r.Registered.count(const_cast<TRZBasicPin*>(APin)) > 0;
}

bool RZPinOwnerGone(const TRZBasicPin* APin) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  auto it = r.Registered.find(const_cast<TRZBasicPin*>(APin));
  return it != r.Registered.end() && it->second.OwnerGone;
}

void RZUnregisterPin(TRZBasicPin* APin) {
  DropPendingOf(APin);
  bool ownerLives = true;
  {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Global);
    auto it = r.Registered.find(APin);
    if (it == r.Registered.end()) return;
    TRegistration& reg = it->second;
    ownerLives = !reg.OwnerGone;
    // Its last entry goes, as a walk from the end would find it.
    const size_t at = static_cast<size_t>(
        std::lower_bound(r.PinOrder.begin(), r.PinOrder.end(), reg.Last()) - r.PinOrder.begin());
    r.Pins[at] = nullptr;
    if (++r.PinHoles > r.Pins.size() / 2) ClosePinHoles(r);
    if (!reg.Later.empty()) {
      reg.Later.pop_back();
    } else {
      if (!reg.OwnerGone)
        if (TComponent* owner = APin->GetOwner()) {
          auto o = r.OwnerPins.find(owner);
          if (o != r.OwnerPins.end() && --o->second == 0) r.OwnerPins.erase(o);
        }
      r.Registered.erase(it);
      if (r.Index.Built) {
        UnindexPin(r.Index, APin);
        DropIndexIfUnused(r.Index);
      }
    }
  }
  // A pin that outlived its owner (a worker held it) does not read it.
  const bool closing =
      ownerLives && APin->GetOwner() && APin->GetOwner()->ComponentState().Contains(csDestroying);
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->RemovePin(APin, closing); });
}

void RZPinLinkNameChanged(TRZBasicPin* APin) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  auto it = r.Index.Pins.find(APin);
  if (it == r.Index.Pins.end()) return;
  Refile(r.Index, APin, it->second);
  DropIndexIfUnused(r.Index);
}

void RZPinListNameChanged(TRZBasicPinList* APinList) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  auto it = r.Index.ByList.find(APinList);
  if (it == r.Index.ByList.end()) return;
  const std::vector<TRZBasicPin*> pins = it->second; // filing may change the list's entry
  for (TRZBasicPin* p : pins) Refile(r.Index, p, r.Index.Pins[p]);
  DropIndexIfUnused(r.Index);
}

void RZRegisterPinList(TRZBasicPinList* APinList) {
  Enter(Registry().PinLists, APinList);
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->AddPinList(APinList); });
}

void RZUnregisterPinList(TRZBasicPinList* APinList) {
  if (!Leave(Registry().PinLists, APinList)) return;
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->RemovePinList(APinList); });
}

void RZRegisterDispatcher(TRZBasicStateDispatcher* ADispatcher, const std::function<void()>& AUnderLock) {
  {
    std::lock_guard guard(Registry().Global);
    if (AUnderLock) AUnderLock();
    Enter(Registry().Dispatchers, ADispatcher);
  }
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->AddDispatcher(ADispatcher); });
}

void RZUnregisterDispatcher(TRZBasicStateDispatcher* ADispatcher, bool ADesignFormClosing) {
  if (!Leave(Registry().Dispatchers, ADispatcher)) return;
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->RemoveDispatcher(ADispatcher, ADesignFormClosing); });
}

TRZPrivatePinScope::TRZPrivatePinScope() { ++GPrivatePins; }
TRZPrivatePinScope::~TRZPrivatePinScope() { --GPrivatePins; }
bool RZCreatingPrivatePins() { return GPrivatePins > 0; }

// ---------------------------------------------------------------------------
// Notifiers

void RZAddPinNotifier(const Ref<IRZPinNotifier>& ANotifier) {
  if (!ANotifier) return;
  TRegistry& r = Registry();
  std::lock_guard guard(r.NotifierMutex);
  for (const Ref<IRZPinNotifier>& n : r.Notifiers)
    if (n.Get() == ANotifier.Get()) return;
  r.Notifiers.push_back(ANotifier);
}

void RZRemovePinNotifier(const Ref<IRZPinNotifier>& ANotifier) {
  Ref<IRZPinNotifier> removed; // released outside the mutex
  TRegistry& r = Registry();
  std::lock_guard guard(r.NotifierMutex);
  for (auto it = r.Notifiers.begin(); it != r.Notifiers.end(); ++it)
    if (it->Get() == ANotifier.Get()) {
      removed = std::move(*it);
      r.Notifiers.erase(it);
      break;
    }
}

void RZSetIgnorePinChangeNotifications(bool AValue) { GIgnore = AValue; }
bool RZGetIgnorePinChangeNotifications() { return GIgnore; }

std::vector<Ref<IRZPinNotifier>> RZGetPinNotifiers() {
  TRegistry& r = Registry();
  if (GIgnore) return {};
  std::lock_guard guard(r.NotifierMutex);
  return r.Notifiers;
}

// ---------------------------------------------------------------------------
// Links by name

TComponent* RZGetRootComponent(TComponent* AComponent) {
  TComponent* c = AComponent;
  while (c && c->Owner()) c = c->Owner();
  return c;
}

String RZGetPinLinkName(TRZBasicPin* APin, TComponent* AFromRoot) {
  TComponent* owner = APin->GetOwner();
  String name = APin->GetName();
  if (TRZBasicPinList* list = APin->GetOwnerPinList())
    if (!list->GetListName().empty()) name = list->GetListName() + "." + name;
  const String path = PathBelowRoot(owner);
  if (!path.empty()) name = path + "." + name;
  TComponent* root = RZGetRootComponent(owner);
  if (root && root != AFromRoot) name = root->Name() + ":" + name;
  return name;
}

std::vector<String> RZGetPinLinkNames(TRZBasicPin* APin) {
  std::vector<String> names;
  const TRZPinType kind = APin->GetPinType();
  if (kind != ptSource && kind != ptState) return names;
  TComponent* root = RZGetRootComponent(APin->GetOwner());
  for (int32_t i = 0; i < APin->GetConnectedCount(); ++i)
    // A preview's private pin is no wire of the diagram (nor found again by its name).
    if (TRZBasicPin* peer = APin->GetConnectedPin(i); peer && !peer->IsPreviewPin())
      names.push_back(RZGetPinLinkName(peer, root));
  return names;
}

namespace {

// A link name taken apart: "Root:" names another root.
struct TLinkNameParts {
  explicit TLinkNameParts(const String& ALinkName) : Local(ALinkName) {
    const size_t colon = ALinkName.find(':');
    if (colon != String::npos) {
      RootName = ALinkName.substr(0, colon);
      Local = ALinkName.substr(colon + 1);
    }
  }
  String RootName, Local;
};

// Whether APin is the one ALink names seen from AFromRoot.
bool Names(const TLinkNameParts& ALink, TComponent* AFromRoot, TRZBasicPin* APin) {
  const String& local = ALink.Local;
  const String& name = APin->GetName();
  if (!APin->GetOwner() || APin->IsPreviewPin()) return false;
  // The name ends with the pin's own name: a cheap test before the whole name is made.
  if (name.size() > local.size() || !SameText(local.substr(local.size() - name.size()), name)) return false;
  TComponent* root = RZGetRootComponent(APin->GetOwner());
  if (ALink.RootName.empty() ? root != AFromRoot : !(root && SameText(root->Name(), ALink.RootName))) return false;
  return SameText(RZGetPinLinkName(APin, root), local);
}

} // namespace

TRZBasicPin* RZFindPinByLinkNameByWalk(const String& ALinkName, TComponent* AFromRoot) {
  const TLinkNameParts link(ALinkName);
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  for (TRZBasicPin* p : r.Pins)
    if (p && Names(link, AFromRoot, p)) return p;
  return nullptr;
}

TRZBasicPin* RZFindPinByLinkName(const String& ALinkName, TComponent* AFromRoot) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  if (!IndexKeptUp()) return RZFindPinByLinkNameByWalk(ALinkName, AFromRoot);
  if (!r.Index.Built) BuildIndex(r);
  r.Index.Spent = 0;
  const TLinkNameParts link(ALinkName);
  auto it = r.Index.ByName.find(link.Local);
  if (it == r.Index.ByName.end()) return nullptr;
  for (const auto& [order, p] : it->second)
    if (Names(link, AFromRoot, p)) return p;
  return nullptr;
}

bool RZPinLinkIndexBuilt() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  return r.Index.Built;
}

namespace {
thread_local TRZLinkPeerScope* gLinkPeerScope = nullptr;
}

TRZLinkPeerScope::TRZLinkPeerScope(std::function<bool(TRZBasicPin*)> AAccept)
    : FAccept(std::move(AAccept)), FOuter(gLinkPeerScope) {
  gLinkPeerScope = this;
}

TRZLinkPeerScope::~TRZLinkPeerScope() { gLinkPeerScope = FOuter; }

bool RZLinkPeerAllowed(TRZBasicPin* APeer) {
  return !gLinkPeerScope || !gLinkPeerScope->FAccept || gLinkPeerScope->FAccept(APeer);
}

bool RZLinkPinByName(TRZBasicPin* APin, const String& ALinkName) {
  if (!APin || ALinkName.empty()) return false;
  TRZBasicPin* peer = RZFindPinByLinkName(ALinkName, RZGetRootComponent(APin->GetOwner()));
  if (peer && !RZLinkPeerAllowed(peer)) peer = nullptr;
  if (peer) return APin->IsConnectedTo(peer) || APin->Connect(peer);
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  r.Pending.Add(APin, ALinkName);
  return false;
}

void RZCheckUnloadedLinks() {
  TRegistry& r = Registry();
  std::list<TRegistry::TPending> pending;
  {
    std::lock_guard guard(r.PendingMutex);
    pending = r.Pending.Take();
  }
  std::vector<TRegistry::TPending> left;
  for (const TRegistry::TPending& p : pending) {
    // Hold the pin while it is joined; one that went meanwhile dropped its entries.
    Ref<TRZBasicPin> hold;
    {
      std::lock_guard guard(r.Global);
      if (!r.Registered.contains(p.Pin)) continue;
      hold = p.Pin;
    }
    TRZBasicPin* peer = RZFindPinByLinkName(p.Name, RZGetRootComponent(p.Pin->GetOwner()));
    if (peer && !RZLinkPeerAllowed(peer)) peer = nullptr;
    if (!peer)
      left.push_back(p);
    else if (!p.Pin->IsConnectedTo(peer))
      p.Pin->Connect(peer);
  }
  std::lock_guard guard(r.PendingMutex);
  // Links named while this ran come after the ones still waiting.
  std::list<TRegistry::TPending> named = r.Pending.Take();
  for (const TRegistry::TPending& p : left) r.Pending.Add(p.Pin, p.Name);
  for (const TRegistry::TPending& p : named) r.Pending.Add(p.Pin, p.Name);
}

void RZClearPendingLinks() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  r.Pending.Clear();
}

std::vector<std::pair<TRZBasicPin*, String>> RZTakePendingLinks() {
  TRegistry& r = Registry();
  std::list<TRegistry::TPending> pending;
  {
    std::lock_guard guard(r.PendingMutex);
    pending = r.Pending.Take();
  }
  std::vector<std::pair<TRZBasicPin*, String>> links;
  links.reserve(pending.size());
  for (TRegistry::TPending& p : pending) links.emplace_back(p.Pin, std::move(p.Name));
  return links;
}

int32_t RZGetPendingLinkCount() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  return static_cast<int32_t>(r.Pending.Size());
}

// ---------------------------------------------------------------------------
// Published properties by class

namespace {

std::vector<std::pair<String, TObject*>> PropertiesOfType(TClass AClass, TObject* AInstance, TClass ABaseClass) {
  std::vector<std::pair<String, TObject*>> result;
  if (!AClass || !ABaseClass) return result;
  for (const TPublishedProperty* p : GetPublishedProperties(AClass)) {
    const TTypeInfo* t = p->PropType();
    if (t->Kind() != tkClass || !t->ClassType() || !t->ClassType()->InheritsFrom(ABaseClass)) continue;
    TObject* value = nullptr;
    if (AInstance && p->IsReadable()) value = p->GetValue(AInstance).AsObject();
    result.emplace_back(p->Name(), value);
  }
  return result;
}

} // namespace

std::vector<std::pair<String, TObject*>> RZGetClassPropertiesOfType(TObject* AInstance, TClass ABaseClass) {
  if (!AInstance) return {};
  return PropertiesOfType(AInstance->ClassType(), AInstance, ABaseClass);
}

std::vector<std::pair<String, TObject*>> RZGetClassPropertiesOfType(TClass AClass, TClass ABaseClass) {
  return PropertiesOfType(AClass, nullptr, ABaseClass);
}

} // namespace Korvane
