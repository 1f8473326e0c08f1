#include "RZRegistry.h"

#include <algorithm>
#include <mutex>

#include "System.Modules.h"

#include "RZPinList.h"
#include "RZStateDispatchers.h"

namespace Korvane {

namespace {

struct TRegistry {
  std::recursive_mutex Global;
  std::vector<TRZBasicPin*> Pins;
  std::vector<TRZBasicPinList*> PinLists;
  std::vector<TRZBasicStateDispatcher*> Dispatchers;

  std::mutex NotifierMutex;
  std::vector<Ref<IRZPinNotifier>> Notifiers;

  struct TPending {
    TRZBasicPin* Pin;
    String Name;
  };
  std::mutex PendingMutex;
  std::vector<TPending> Pending;
};

void WithdrawModule(HMODULE AModule);

// Never freed: pins may go during static destruction.
TRegistry& Registry() {
  static TRegistry* registry = [] {
    AddModuleUnloadProc(&WithdrawModule);
    return new TRegistry;
  }();
  return *registry;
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
  std::erase_if(r.Pending, [&](const TRegistry::TPending& p) { return p.Pin == APin; });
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

int32_t RZGetPinCount() { return CountOf(Registry().Pins); }
TRZBasicPin* RZGetPin(int32_t AIndex) { return At(Registry().Pins, AIndex); }
int32_t RZGetPinListCount() { return CountOf(Registry().PinLists); }
TRZBasicPinList* RZGetPinList(int32_t AIndex) { return At(Registry().PinLists, AIndex); }
int32_t RZGetDispatcherCount() { return CountOf(Registry().Dispatchers); }
TRZBasicStateDispatcher* RZGetDispatcher(int32_t AIndex) { return At(Registry().Dispatchers, AIndex); }

void RZRegisterPin(TRZBasicPin* APin) {
  Enter(Registry().Pins, APin);
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->AddPin(APin); });
}

void RZUnregisterPin(TRZBasicPin* APin) {
  DropPendingOf(APin);
  if (!Leave(Registry().Pins, APin)) return;
  const bool closing = APin->GetOwner() && APin->GetOwner()->ComponentState().Contains(csDestroying);
  RZNotifyPinNotifiers([&](IRZPinNotifier* N) { N->RemovePin(APin, closing); });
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
  for (int32_t i = 0; i < APin->GetConnectedCount(); ++i) names.push_back(RZGetPinLinkName(APin->GetConnectedPin(i), root));
  return names;
}

TRZBasicPin* RZFindPinByLinkName(const String& ALinkName, TComponent* AFromRoot) {
  String rootName, local = ALinkName;
  const size_t colon = ALinkName.find(':');
  if (colon != String::npos) {
    rootName = ALinkName.substr(0, colon);
    local = ALinkName.substr(colon + 1);
  }
  // The name ends with the pin's own name: a cheap test before the whole name is made.
  auto endsWith = [&](const String& AName) {
    return AName.size() <= local.size() && SameText(local.substr(local.size() - AName.size()), AName);
  };
  TRegistry& r = Registry();
  std::lock_guard guard(r.Global);
  for (TRZBasicPin* p : r.Pins) {
    if (!p->GetOwner() || p->IsPreviewPin() || !endsWith(p->GetName())) continue;
    TComponent* root = RZGetRootComponent(p->GetOwner());
    if (rootName.empty() ? root != AFromRoot : !(root && SameText(root->Name(), rootName))) continue;
    if (SameText(RZGetPinLinkName(p, root), local)) return p;
  }
  return nullptr;
}

bool RZLinkPinByName(TRZBasicPin* APin, const String& ALinkName) {
  if (!APin || ALinkName.empty()) return false;
  TRZBasicPin* peer = RZFindPinByLinkName(ALinkName, RZGetRootComponent(APin->GetOwner()));
  if (peer) return APin->IsConnectedTo(peer) || APin->Connect(peer);
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  for (const TRegistry::TPending& p : r.Pending)
    if (p.Pin == APin && SameText(p.Name, ALinkName)) return false;
  r.Pending.push_back({APin, ALinkName});
  return false;
}

void RZCheckUnloadedLinks() {
  TRegistry& r = Registry();
  std::vector<TRegistry::TPending> pending;
  {
    std::lock_guard guard(r.PendingMutex);
    pending.swap(r.Pending);
  }
  std::vector<TRegistry::TPending> left;
  for (const TRegistry::TPending& p : pending) {
    // Hold the pin while it is joined; one that went meanwhile dropped its entries.
    Ref<TRZBasicPin> hold;
    {
      std::lock_guard guard(r.Global);
      if (std::find(r.Pins.begin(), r.Pins.end(), p.Pin) == r.Pins.end()) continue;
      hold = p.Pin;
    }
    TRZBasicPin* peer = RZFindPinByLinkName(p.Name, RZGetRootComponent(p.Pin->GetOwner()));
    if (!peer)
      left.push_back(p);
    else if (!p.Pin->IsConnectedTo(peer))
      p.Pin->Connect(peer);
  }
  std::lock_guard guard(r.PendingMutex);
  // Links named while this ran come after the ones still waiting.
  left.insert(left.end(), r.Pending.begin(), r.Pending.end());
  r.Pending.swap(left);
}

void RZClearPendingLinks() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  r.Pending.clear();
}

int32_t RZGetPendingLinkCount() {
  TRegistry& r = Registry();
  std::lock_guard guard(r.PendingMutex);
  return static_cast<int32_t>(r.Pending.size());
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
