// Helpers shared by the pin tests.
#pragma once

#include <functional>

#include "Korvane.Types.h"
#include "RZRegistry.h"
#include "RZStateDispatchers.h"
#include "RZValuePins.h"

namespace Korvane {
namespace pintest {

using TOp = Ref<IRZNotifyOperation>;

inline TRZNotifyEvent Handler(std::function<bool(TRZBasicPin*, const TOp&, TRZNotifyState)> AFunc) {
  return [AFunc](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&, const TOp& AOperation,
                 TRZNotifyState AState) { return AFunc(APin, AOperation, AState); };
}

inline String Describe(const TOp& AOperation) {
  if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) return "value " + FloatToStr(v->Value);
  if (auto* i = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(AOperation)) return "int " + IntToStr(i->Value);
  if (auto* s = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation)) return "text " + s->Value;
  if (RZIsOperation<TRZStartOperation>(AOperation)) return "start";
  if (RZIsOperation<TRZStopOperation>(AOperation)) return "stop";
  return AOperation->GetInstance()->ClassName();
}

// Components are not counted: their holder frees them.
struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};

// A pin notifier that ignores every report; a test overrides the ones it watches.
class TTestPinNotifier : public TInterfacedObject, public IRZPinNotifier {
  KV_CLASS_INLINE(TTestPinNotifier, TInterfacedObject, IRZPinNotifier)
public:
  void AddPin(TRZBasicPin*) override {}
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

} // namespace pintest
} // namespace Korvane
