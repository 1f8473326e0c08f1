#include "Korvane.ClassManagement.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "System.Modules.h"

namespace Korvane {

// One slot per factory instantiation, keyed by the instantiation's type name
// (type_info objects may differ between modules; their names do not).
struct TBasicClassFactory::TRegistry {
  struct TSlot {
    TFactoryState State;
    std::vector<TModuleUnloadedProc> Procs;
  };

  std::mutex Mutex;
  std::map<String, std::unique_ptr<TSlot>> Slots;

  static TRegistry& Instance() {
    // Never destroyed: modules finalised after this unit may still unregister.
    static TRegistry* const registry = new TRegistry;
    return *registry;
  }

  TSlot& Slot(const std::type_info& AFactory) {
    std::unique_ptr<TSlot>& slot = Slots[AFactory.name()];
    if (!slot) slot = std::make_unique<TSlot>();
    return *slot;
  }

  static void ModuleUnloading(HMODULE AModule);
};

void TBasicClassFactory::TRegistry::ModuleUnloading(HMODULE AModule) {
  TRegistry& registry = Instance();
  // One procedure per instantiation, preferably a copy outside the module.
  std::vector<TModuleUnloadedProc> calls;
  {
    std::lock_guard guard(registry.Mutex);
    for (auto& [name, slot] : registry.Slots) {
      TModuleUnloadedProc chosen = nullptr;
      for (TModuleUnloadedProc proc : slot->Procs) {
        if (FindHInstance(reinterpret_cast<const void*>(proc)) != AModule) {
          chosen = proc;
          break;
        }
        if (!chosen) chosen = proc;
      }
      if (chosen) calls.push_back(chosen);
    }
  }
  // Called without the lock: they read and change their own state.
  for (TModuleUnloadedProc proc : calls) proc(AModule);

  std::lock_guard guard(registry.Mutex);
  for (auto& [name, slot] : registry.Slots)
    std::erase_if(slot->Procs,
                  [AModule](TModuleUnloadedProc proc) { return FindHInstance(reinterpret_cast<const void*>(proc)) == AModule; });
}

void TBasicClassFactory::ModuleUnloaded(HMODULE) {}

TBasicClassFactory::TFactoryState& TBasicClassFactory::FactoryState(const std::type_info& AFactory) {
  TRegistry& registry = TRegistry::Instance();
  std::lock_guard guard(registry.Mutex);
  return registry.Slot(AFactory).State;
}

void TBasicClassFactory::AddModuleUnloaded(const std::type_info& AFactory, TModuleUnloadedProc AProc) {
  TRegistry& registry = TRegistry::Instance();
  {
    std::lock_guard guard(registry.Mutex);
    std::vector<TModuleUnloadedProc>& procs = registry.Slot(AFactory).Procs;
    if (std::find(procs.begin(), procs.end(), AProc) != procs.end()) return;
    procs.push_back(AProc);
  }
  AddModuleUnloadProc(&TRegistry::ModuleUnloading); // kept once by the RTL
}

// ---------------------------------------------------------------------------
// Class registration and class groups (recorded only)

namespace {

struct TClassGroups {
  std::mutex Mutex;
  TClass Active = nullptr;
  std::map<TClass, TClass> Map;
};

void WithdrawModuleGroups(HMODULE AModule);

TClassGroups& Groups() {
  static TClassGroups* groups = [] {
    AddModuleUnloadProc(&WithdrawModuleGroups);
    return new TClassGroups; // kept to the end: unload procedures may run at exit
  }();
  return *groups;
}

void WithdrawModuleGroups(HMODULE AModule) {
  TClassGroups& g = Groups();
  auto from = [AModule](TClass AClass) { return AClass && AClass->Module() == AModule; };
  std::lock_guard guard(g.Mutex);
  if (from(g.Active)) g.Active = nullptr;
  std::erase_if(g.Map, [&](const auto& e) { return from(e.first) || from(e.second); });
}

} // namespace

void TClassManagement::RegisterClasses(std::initializer_list<TClass> AClasses) {
  RegisterClasses(std::span<const TClass>(AClasses.begin(), AClasses.size()));
}

void TClassManagement::RegisterClasses(std::span<const TClass> AClasses) {
  for (TClass c : AClasses) RegisterClass(c);
}

void StartClassGroup(TClass AClass) {
  std::lock_guard guard(Groups().Mutex);
  Groups().Map[AClass] = AClass;
}

TClass ActivateClassGroup(TClass AClass) {
  std::lock_guard guard(Groups().Mutex);
  return std::exchange(Groups().Active, AClass);
}

TClass ActiveClassGroup() {
  std::lock_guard guard(Groups().Mutex);
  return Groups().Active;
}

void GroupDescendentsWith(TClass AClass, TClass AAncestor) {
  std::lock_guard guard(Groups().Mutex);
  Groups().Map[AClass] = AAncestor;
}

TClass ClassGroupOf(TClass AClass) {
  std::lock_guard guard(Groups().Mutex);
  auto it = Groups().Map.find(AClass);
  return it == Groups().Map.end() ? nullptr : it->second;
}

} // namespace Korvane
