/*
 * Keeps one mutex-guarded listener list for the process and has the destroy hook set just while
 * that list holds entries.
 */
#include "Korvane.PersistentDestruction.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Korvane {

KV_CLASS_IMPL(TPersistentDestructionAdapter)

namespace {
struct TListeners {
  std::mutex Lock;
  std::vector<Ref<IPersistentDestructionNotify>> Items;
};
TListeners& Listeners() {
  // Never destroyed: persistents freed during exit still find it.
  static TListeners* listeners = new TListeners();
  return *listeners;
}

void PersistentDestroyed(TPersistent* APersistent) {
  std::vector<Ref<IPersistentDestructionNotify>> items;
  {
    // Copied under the lock, told after it: a listener that registers or unregisters meanwhile
    // would otherwise lock this non-recursive mutex twice. The copy's references keep the
    // listeners alive.
    std::lock_guard<std::mutex> lock(Listeners().Lock);
    items = Listeners().Items;
  }
  for (const Ref<IPersistentDestructionNotify>& n : items) n->PersistentDestroyed(APersistent);
}
} // namespace

void RegisterPersistentDestroy(const Ref<IPersistentDestructionNotify>& ANotify) {
  if (!ANotify) return;
  TListeners& l = Listeners();
  std::lock_guard<std::mutex> lock(l.Lock);
  if (std::find(l.Items.begin(), l.Items.end(), ANotify) != l.Items.end()) return;
  l.Items.push_back(ANotify);
  // Set under the lock, so a concurrent removal of the last listener cannot clear the hook after
  // this one is added.
  SetPersistentDestroyHook(&PersistentDestroyed);
}

void UnregisterPersistentDestroy(const Ref<IPersistentDestructionNotify>& ANotify) {
  TListeners& l = Listeners();
  std::lock_guard<std::mutex> lock(l.Lock);
  std::erase(l.Items, ANotify);
  if (l.Items.empty()) SetPersistentDestroyHook(nullptr);
}

} // namespace Korvane
