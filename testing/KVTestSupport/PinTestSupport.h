// Helpers shared by the pin tests.
#pragma once

#include <algorithm>
#include <functional>

#include "Korvane.Types.h"
#include "RZPinList.h"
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

// The published pins of every registered class that a stored wire could not
// name: a pin without a name ("TQBSink.InputPin has no name"), or one whose
// name from its component is another pin's too. Pins are looked for where the
// component's stored form holds them: its pin properties, the pins of its pin
// lists (at their first count), and both within its published property
// groups ("TKVProcessingManager.Processing.ProcessingPin"). Each class is
// made as a reader makes it (loading), as FindDefaultMismatches does.
inline std::vector<String> FindUnnameablePins() {
  std::vector<String> found;
  for (TClass cls : GetPublishedClasses()) {
    if (!cls->InheritsFrom(ClassOf<TComponent>()) || !cls->CanCreate<TComponent*>()) continue;
    TComponent* c = nullptr;
    {
      TComponentCreationScope loading(TComponentState{csLoading});
      c = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    }
    std::vector<String> names;
    auto check = [&](TRZBasicPin* APin, const String& APath) {
      if (APin->GetName().empty()) {
        found.push_back(cls->ClassName() + "." + APath + " has no name");
        return;
      }
      const String name = RZGetPinLinkName(APin, c);
      if (std::find(names.begin(), names.end(), name) != names.end())
        found.push_back(cls->ClassName() + "." + APath + " shares the name " + name);
      names.push_back(name);
    };
    std::vector<TObject*> seen{c};
    std::function<void(TObject*, const String&)> walk = [&](TObject* AObject, const String& APrefix) {
      for (auto& [property, object] : RZGetClassPropertiesOfType(AObject, ClassOf<TObject>())) {
        if (!object || std::find(seen.begin(), seen.end(), object) != seen.end()) continue;
        seen.push_back(object);
        const String path = APrefix + property;
        if (auto* pin = dynamic_cast<TRZBasicPin*>(object)) {
          check(pin, path);
        } else if (auto* list = dynamic_cast<TRZBasicPinList*>(object)) {
          for (int32_t i = 0; i < list->GetCount(); ++i)
            if (TRZBasicPin* pin = list->GetPin(i)) check(pin, path + "[" + IntToStr(i) + "]");
        } else if (dynamic_cast<TPersistent*>(object) && !dynamic_cast<TComponent*>(object)) {
          walk(object, path + ".");
        }
      }
    };
    walk(c, "");
    c->Free();
  }
  return found;
}

} // namespace pintest
} // namespace Korvane
