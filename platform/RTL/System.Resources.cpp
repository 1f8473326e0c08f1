#include "System.Resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

namespace {

struct TTable {
  HMODULE Module;
  const TResourceEntry* Key; // the registering object's table, told apart from a reload's
  std::span<const TResourceEntry> Entries;
};

void WithdrawModuleResources(HMODULE AModule);

struct TResourceState {
  std::mutex Mutex;
  std::vector<TTable> Tables;
};

TResourceState& ResourceState() {
  static TResourceState* state = [] {
    AddModuleUnloadProc(&WithdrawModuleResources);
    return new TResourceState; // kept to the end: unload procedures may run at exit
  }();
  return *state;
}

void WithdrawModuleResources(HMODULE AModule) {
  TResourceState& s = ResourceState();
  std::lock_guard guard(s.Mutex);
  std::erase_if(s.Tables, [&](const TTable& t) { return t.Module == AModule; });
}

} // namespace

TModuleResources::TModuleResources(std::span<const TResourceEntry> AEntries)
    : FModule(FindHInstance(AEntries.data())), FEntries(AEntries.data()) {
  TResourceState& s = ResourceState();
  std::lock_guard guard(s.Mutex);
  s.Tables.push_back({FModule, FEntries, AEntries});
}

TModuleResources::~TModuleResources() {
  TResourceState& s = ResourceState();
  std::lock_guard guard(s.Mutex);
  std::erase_if(s.Tables, [&](const TTable& t) { return t.Module == FModule && t.Key == FEntries; });
}

bool FindResource(HMODULE AModule, const String& AType, const String& AName, std::span<const uint8_t>& AData) {
  TResourceState& s = ResourceState();
  std::lock_guard guard(s.Mutex);
  for (const TTable& t : s.Tables) {
    if (t.Module != AModule) continue;
    for (const TResourceEntry& e : t.Entries)
      if (SameText(e.Type, AType) && SameText(e.Name, AName)) {
        AData = std::span<const uint8_t>(e.Data, e.Size);
        return true;
      }
  }
  return false;
}

std::vector<String> GetResourceNames(HMODULE AModule, const String& AType) {
  std::vector<String> names;
  TResourceState& s = ResourceState();
  std::lock_guard guard(s.Mutex);
  for (const TTable& t : s.Tables)
    if (t.Module == AModule)
      for (const TResourceEntry& e : t.Entries)
        if (SameText(e.Type, AType)) names.push_back(e.Name);
  return names;
}

} // namespace Korvane
