// A designer over one edit root (rules in RZEditorRuntimeDesigner.h).
#include "RZEditorRuntimeDesigner.h"

#include "RZEditorUtils.h"

namespace Korvane {

// Serves one edit root by three routes: components are made here and announced to the notifiers
// held in this object, pin and collection calls go straight to the runtime's global functions, and
// the remaining queries give empty answers. CreateComponent only supplies the constructor call and
// the base name; the template Add in the header fixes the order of undo notice, construction,
// naming and Added.
KV_CLASS_IMPL(TRZERuntimeDesigner)

void TRZERuntimeDesigner::Added(TComponent* AComponent) {
  for (const Ref<IRZEComponentNotifier>& n : ComponentNotifiers()) n->AddComponent(AComponent, false);
}

TComponent* TRZERuntimeDesigner::CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool) {
  // Checked before Add, so a refused call sends no undo notice.
  if (!AComponentTypeInfo || !FRoot) throw EArgumentNilException();
  TClass cls = AComponentTypeInfo->GetClass();
  // The component is constructed without a name; Add names it before Added runs, so notifiers see
  // the final name.
  return Add([cls](TComponent* ARoot) { return static_cast<TComponent*>(cls->CreateInstance<TComponent*>(ARoot)); },
             GetClassNameBase(cls));
}

Ref<IObjectArrayList> TRZERuntimeDesigner::GetSelectedComponents() {
  // A new empty list on each call, so callers can loop over it without a null test.
  return Ref<IObjectArrayList>(TObjectArrayList::Create());
}

Ref<IStringArrayList> TRZERuntimeDesigner::GetSelectionStrings() {
  return Ref<IStringArrayList>(TStringArrayList::Create());
}

void TRZERuntimeDesigner::AddComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) {
  // Duplicates are kept: a notifier added twice is told twice and needs two removals.
  if (ANotifyItem) FComponentNotifiers.push_back(ANotifyItem);
}

void TRZERuntimeDesigner::RemoveComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) {
  for (auto it = FComponentNotifiers.begin(); it != FComponentNotifiers.end(); ++it)
    if (it->Get() == ANotifyItem.Get()) {
      FComponentNotifiers.erase(it);
      // Leaves at once, as the erase has made the iterator invalid.
      return;
    }
}

// Goes into a list shared by all designers, and this object keeps no record of it: every add needs
// its own remove.
void TRZERuntimeDesigner::AddPinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) { RZAddPinNotifier(ANotifyItem); }

void TRZERuntimeDesigner::RemovePinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) {
  RZRemovePinNotifier(ANotifyItem);
}

void TRZERuntimeDesigner::AddPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) {
  RegisterPersistentCollectionNotifier(ANotifyItem);
}

void TRZERuntimeDesigner::RemovePersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) {
  UnregisterPersistentCollectionNotifier(ANotifyItem);
}

// Counts and indexes refer to global lists, so hold GlobalLock from reading the count to the last
// indexed access.
int32_t TRZERuntimeDesigner::GetPinCount() { return RZGetPinCount(); }
TRZBasicPin* TRZERuntimeDesigner::GetPin(int32_t Index) { return RZGetPin(Index); }
int32_t TRZERuntimeDesigner::GetPinListCount() { return RZGetPinListCount(); }
TRZBasicPinList* TRZERuntimeDesigner::GetPinList(int32_t Index) { return RZGetPinList(Index); }
int32_t TRZERuntimeDesigner::GetDispatcherCount() { return RZGetDispatcherCount(); }
TRZBasicStateDispatcher* TRZERuntimeDesigner::GetDispatcher(int32_t Index) { return RZGetDispatcher(Index); }
void TRZERuntimeDesigner::GlobalLock() { RZGlobalLock(); }
void TRZERuntimeDesigner::GlobalUnlock() { RZGlobalUnlock(); }

Ref<IComponentEditorMenuItems> TRZERuntimeDesigner::ComponentEditorGetMenuItems(TComponent*) {
  return Ref<IComponentEditorMenuItems>(TComponentEditorMenuItems::Create());
}

TPersistent* TRZERuntimeDesigner::GetComponentOwnerProperty(TComponent* AComponent) {
  Ref<IRZOwnedComponent> owned;
  // Null both for no component and for one that does not offer IRZOwnedComponent.
  return AComponent && Supports(AComponent, owned) ? owned->GetOwnerProperty() : nullptr;
}

String TRZERuntimeDesigner::GetPropertyName(TComponent* AComponent, TPersistent* AProperty,
                                            const TProc<TObject*>& AOnChangeNotify) {
  String name;
  RZEGetPropertyName(AComponent, AProperty, false, AOnChangeNotify, name);
  return name;
}

String TRZERuntimeDesigner::GetPropertyDisplayName(TComponent* AComponent, TPersistent* AProperty,
                                                   const TProc<TObject*>& AOnChangeNotify) {
  String name;
  // Differs from GetPropertyName only in the flag, which asks for the display form.
  RZEGetPropertyName(AComponent, AProperty, true, AOnChangeNotify, name);
  return name;
}

} // namespace Korvane
