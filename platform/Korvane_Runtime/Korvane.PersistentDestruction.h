// Listeners to freed persistent objects.
//
// Rules kept here:
// - RegisterPersistentDestroy adds a listener (nil and a listener already
//   registered are refused); UnregisterPersistentDestroy removes it.
// - Every persistent freed while a listener is registered is reported to
//   every listener, on the thread that frees it, during its destruction (its
//   most derived part is already gone: the pointer serves as an identity
//   only). Listeners are told from a copy of the list, so one may register or
//   unregister while it is told; one being unregistered on another thread may
//   still hear a report already under way.
// - With no listener registered a freed persistent costs one atomic load.
// - TPersistentDestructionAdapter is a listener that hands every report to a
//   closure (an empty one does nothing); it registers nothing by itself.
// - Thread-safe.
#pragma once

#include "System.Classes.h"

namespace Korvane {

struct IPersistentDestructionNotify : IInterface {
  KV_GUID(IPersistentDestructionNotify, "{D0700707-FD42-4B12-905A-31F640DD1216}")
  virtual void PersistentDestroyed(TPersistent* AItem) = 0;
};

void RegisterPersistentDestroy(const Ref<IPersistentDestructionNotify>& ANotify);
void UnregisterPersistentDestroy(const Ref<IPersistentDestructionNotify>& ANotify);

class TPersistentDestructionAdapter : public TInterfacedObject, public IPersistentDestructionNotify {
  KV_CLASS(TPersistentDestructionAdapter, TInterfacedObject, IPersistentDestructionNotify)
public:
  explicit TPersistentDestructionAdapter(TProc<TPersistent*> AProc) : FProc(std::move(AProc)) {}
  void PersistentDestroyed(TPersistent* AItem) override {
    if (FProc) FProc(AItem);
  }

private:
  TProc<TPersistent*> FProc;
};

} // namespace Korvane
