// A package for the binding tests: it registers a binding class and a pin
// notifier of its own, as an IDE or library package does.
#include "RZPinBindingManager.h"
#include "RZRegistry.h"

using namespace Korvane;

namespace {

// Adds no behaviour to its base; it gives the package a class of its own to register, published as
// a sink binding for double.
class TModuleRealBinding : public TRZRealSinkPinBinding {
  KV_CLASS(TModuleRealBinding, TRZRealSinkPinBinding)
};
KV_CLASS_IMPL(TModuleRealBinding)
KV_PUBLISHED(TModuleRealBinding) { Published.Attr<RZPinBindingAttribute>("Module Real", bmSink, TypeInfo<double>()); }

// Kept outside the notifier so the exported function can read it without an instance. It is never
// reset, so counting the pins of one step takes a reading before and after.
int gPinsAdded = 0;

// Only AddPin has an effect; the other events are accepted and ignored.
class TModuleNotifier : public TInterfacedObject, public IRZPinNotifier {
  KV_CLASS(TModuleNotifier, TInterfacedObject, IRZPinNotifier)
public:
  void AddPin(TRZBasicPin*) override { ++gPinsAdded; }
  void RemovePin(TRZBasicPin*, bool) override {}
  void ChangePin(TRZBasicPin*) override {}
  void Connected(TObject*, TObject*) override {}
  void Disconnecting(TObject*, TObject*, bool) override {}
  void Disconnected(TObject*, bool) override {}
  void AddPinList(TRZBasicPinList*) override {}
  void RemovePinList(TRZBasicPinList*) override {}
  void ChangePinList(TRZBasicPinList*) override {}
  void PinListPinAdded(TRZBasicPinList*, TRZBasicPin*, int32_t) override {}
  void PinListPinRemoved(TRZBasicPinList*, TRZBasicPin*, int32_t) override {}
  void PinListPinsSwapped(TRZBasicPinList*, TRZBasicPin*, int32_t, TRZBasicPin*, int32_t) override {}
  void AddDispatcher(TObject*) override {}
  void RemoveDispatcher(TObject*, bool) override {}
  void ChangeDispatcher(TObject*) override {}
  void NestedComponentRegistered(TClass) override {}
  void ComponentOwnerChanged(TComponent*) override {}
  void ComponentIndexChanged(TComponent*, int32_t) override {}
  void CollectionItemAdded(TCollection*, TCollectionItem*) override {}
  void CollectionItemRemoved(TCollection*, TCollectionItem*) override {}
  void CollectionOrderChanged(TCollection*, TCollectionItem*, TCollectionItem*) override {}
  void CollectionItemMoved(TCollection*, TCollectionItem*, int32_t, int32_t) override {}
};
KV_CLASS_IMPL(TModuleNotifier)

} // namespace

// C linkage keeps the name unmangled, so a host that loads the module can look it up by its plain
// name. Each call creates a new notifier, and all of them share the one counter.
extern "C" void PinlaceTestPackage_Register() {
  RegisterPinBindings({TModuleRealBinding::ClassInfo()});
  RZAddPinNotifier(TModuleNotifier::Create());
}

extern "C" int PinlaceTestPackage_PinsAdded() { return gPinsAdded; }
