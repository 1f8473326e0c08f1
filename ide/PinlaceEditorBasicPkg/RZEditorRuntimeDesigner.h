// A designer over one edit root for a graph that has no IDE around it
// (headless loading, tests, benchmarks, fuzzing): what every such designer
// answers alike, so that each keeps only what it does differently.
//
// Rules kept here:
// - The pin-and-wire runtime's global lists are passed through as they stand:
//   pins, pin lists, dispatchers, pin notifiers, collection notifiers, the
//   global lock. A sub-component's owner property is the one its
//   IRZOwnedComponent names; property names are RZEGetPropertyName's paths.
// - Component notifiers are kept in registration order, nil refused, each
//   removed once by identity; they are told from a copy of the list, so one
//   may add or remove notifiers while it is told.
// - CreateComponent makes the class's component through its virtual
//   constructor, owned by the edit root and named after its class's name
//   base (GetClassNameBase: no "T", no library prefix; made unique), and tells the notifiers as the IDE's
//   designer does: AddCreateUndo before, AddComponent after.
// - The rest does nothing: no update bracket, no selection (an empty list,
//   empty selection strings), no editors (an empty menu-item list, no hosted
//   editors), no stream appearance, no modification or view to refresh.
// - The class has a name of its own: a designer class deriving from it may
//   carry the IDE designer's name while staying local to its file. The IDE's
//   designer holds one for the pass-throughs and the notifier list.
// - Main thread only, as the graph's calls are.
#pragma once

#include <vector>

#include "RZEditorTypes.h"

namespace Korvane {

class TRZERuntimeDesigner : public TInterfacedObject, public IRZEDesignerInterface {
  KV_CLASS(TRZERuntimeDesigner, TInterfacedObject, IRZEDesignerInterface)
public:
  explicit TRZERuntimeDesigner(TComponent* ARoot) : FRoot(ARoot) {}

  // Makes a component through AMake (given the edit root), names it uniquely
  // after ABaseName and tells the notifiers, as CreateComponent does.
  template <class F> TComponent* Add(F&& AMake, const String& ABaseName) {
    for (const Ref<IRZEComponentNotifier>& n : ComponentNotifiers())
      n->AddCreateUndo(GetClassTypeInfo(TComponent::ClassInfo()));
    TComponent* c = AMake(FRoot);
    c->SetName(GRZEGetUniqueName(FRoot, ABaseName));
    Added(c);
    return c;
  }
  // Tells the notifiers that AComponent joined the edit root.
  void Added(TComponent* AComponent);

  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool ALoading) override;
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void DeleteSelection() override {}
  void ClearSelection() override {}
  void SelectComponent(TPersistent*) override {}
  void SelectComponents(const Ref<IObjectArrayList>&) override {}
  Ref<IObjectArrayList> GetSelectedComponents() override;
  Ref<IStringArrayList> GetSelectionStrings() override;
  void SetSelectionStrings(const Ref<IStringArrayList>&) override {}
  void Modified() override {}
  // Names nothing: every report walks the whole diagram.
  bool GetModifiedObjects(std::vector<TObject*>&) override { return false; }
  void RefreshView() override {}
  TComponent* GetEditRoot() override { return FRoot; }
  void AddComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) override;
  void RemoveComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) override;
  void AddPinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) override;
  void RemovePinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) override;
  void AddPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) override;
  void RemovePersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) override;
  int32_t GetPinCount() override;
  TRZBasicPin* GetPin(int32_t Index) override;
  int32_t GetPinListCount() override;
  TRZBasicPinList* GetPinList(int32_t Index) override;
  int32_t GetDispatcherCount() override;
  TRZBasicStateDispatcher* GetDispatcher(int32_t Index) override;
  void GlobalLock() override;
  void GlobalUnlock() override;
  bool GetStreamThicknessColorFromID(const TGUID&, TColor&, float&) override { return false; }
  bool ComponentEditorExecute(TComponent*) override { return false; }
  Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent* AComponent) override;
  Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent*, bool) override { return nullptr; }
  TPersistent* GetComponentOwnerProperty(TComponent* AComponent) override;
  String GetPropertyName(TComponent* AComponent, TPersistent* AProperty,
                         const TProc<TObject*>& AOnChangeNotify) override;
  String GetPropertyDisplayName(TComponent* AComponent, TPersistent* AProperty,
                                const TProc<TObject*>& AOnChangeNotify) override;
  void EditPin(IRZEPinProxyPoint*) override {}

  // Another edit root (the IDE's designer switches between design units).
  void SetEditRoot(TComponent* ARoot) { FRoot = ARoot; }
  // A copy: a notifier may add or remove notifiers while it is told.
  std::vector<Ref<IRZEComponentNotifier>> ComponentNotifiers() const { return FComponentNotifiers; }

protected:
  TComponent* FRoot;

private:
  std::vector<Ref<IRZEComponentNotifier>> FComponentNotifiers;
};

} // namespace Korvane
