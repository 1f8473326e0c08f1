// The IDE's designer: the one object through which the object inspector,
// property and component editors and the diagram graphs create, delete, name,
// find and select the components of the current design unit; the invisible
// root of a design unit; the forwarding designer component editors run with.
//
// Rules kept here:
// - The root's pin binding manager (TRZPinBindingManager) is invisible: it is
//   never reported to component notifiers or selection listeners, has no
//   name in GetComponentNames, is not found by GetComponent, and creating or
//   deleting it takes no undo snapshot.
// - CreateComponent: the component notifiers take their undo snapshot
//   (AddCreateUndo) first, then the framework designer makes the component
//   (designing while GetInDesignMode answers true, which the design-mode
//   function decides), named UniqueName(GetClassNameBase of the class);
//   UniqueName takes the base as given (GRZEGetUniqueName on the root), so a
//   TTest becomes "Test1". DeleteComponent: AddDeleteUndo first, then the
//   component is freed.
// - The root data module reports a removal at once (ComponentRemoved: the
//   selection drops the component, the notifiers remove it, the listeners
//   hear ItemDeleted) and an insertion through the main-thread queue
//   (ComponentAdded: AddComponent to the notifiers, ItemAdded to the
//   listeners). A queued insertion runs only while the component is still
//   the root's: one freed (or given to another owner) before the queue runs
//   is never touched. The root runs its queued insertions when it is freed,
//   and the designer runs them before it tells of a change (Modified,
//   ModifiedObjects) unless the root is loading: the undo step of that
//   change is taken with the boxes of the components made before it (an
//   element a components editor added made its box only after its step,
//   and the next step, taken from that snapshot, lost it).
// - DeleteSelection frees the selected components the root owns, in
//   selection order, except those of a class with PermanentComponentAttribute,
//   then clears the selection; it takes no undo snapshot. A selected object
//   that is not (or no longer) one of the root's components is not touched:
//   one owned by a component freed before it went with that component.
// - Selection strings: a component's name behind its parents' names (each
//   with "."), up to the first parent without a name or that is a form;
//   SetSelectionStrings selects the root's components of those exact names.
// - Component editors run with a TSingleComponentDesigner over this designer
//   and the component; a component without an editor has an empty menu.
// - While it lives the designer hears of every persistent freed on the main
//   thread (one freed elsewhere is nothing it selected) and passes it to the
//   selection listeners as ItemDeleted.
// - Main thread only.
#pragma once

#include "Korvane.Design.Base.h"
#include "Korvane.PersistentDestruction.h"
#include "RZEditorRuntimeDesigner.h"

#include <unordered_set>

namespace Korvane {

class TRZPinBindingManager;

class TEditorDesigner : public TDesigner, public IRZEDesignerInterface {
  KV_CLASS(TEditorDesigner, TDesigner, IRZEDesignerInterface)
public:
  // AGetDesignMode answers whether new components are made designing (nil: always).
  explicit TEditorDesigner(const TFunc<bool>& AGetDesignMode = nullptr);
  ~TEditorDesigner() override;

  TComponent* GetRootComponent() const { return FRootComponent; }
  void SetRootComponent(TComponent* AValue);

  // TDesigner
  bool GetInDesignMode() override;
  std::vector<String> GetComponentNames() override;
  TComponent* GetComponent(const String& AComponentName) override;
  void DeleteComponent(TComponent* AComponent) override;
  String UniqueName(const String& ABaseName) override;

  // IRZEDesignerInterface (and the framework designer where both name an operation)
  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool ALoading) override;
  void BeginUpdate() override { TDesigner::BeginUpdate(); }
  void EndUpdate() override { TDesigner::EndUpdate(); }
  void DeleteSelection() override;
  void ClearSelection() override { SetSelection(TObjectList()); }
  void SelectComponent(TPersistent* Component) override { SetSelection(TObjectList{Component}); }
  void SelectComponents(const Ref<IObjectArrayList>& Components) override;
  Ref<IObjectArrayList> GetSelectedComponents() override;
  Ref<IStringArrayList> GetSelectionStrings() override;
  void SetSelectionStrings(const Ref<IStringArrayList>& AList) override;
  void Modified() override;
  void ModifiedObjects(const TObjectList& AObjects) override;
  bool GetModifiedObjects(std::vector<TObject*>& AObjects) override { return DeliveredObjects(AObjects); }
  void RefreshView() override { TDesigner::RefreshView(); }
  TComponent* GetEditRoot() override { return FRootComponent; }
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
  bool GetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& Color, float& Thickness) override;
  bool ComponentEditorExecute(TComponent* AComponent) override;
  Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent* AComponent) override;
  Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent* AComponent, bool AIsContained) override;
  TPersistent* GetComponentOwnerProperty(TComponent* AComponent) override;
  String GetPropertyName(TComponent* AComponent, TPersistent* AProperty,
                         const TProc<TObject*>& AOnChangeNotify) override;
  String GetPropertyDisplayName(TComponent* AComponent, TPersistent* AProperty,
                                const TProc<TObject*>& AOnChangeNotify) override;
  void EditPin(IRZEPinProxyPoint*) override {}

  // The root data module's reports.
  void ComponentAdded(TComponent* AComponent, bool AFromLoad);
  void ComponentRemoved(TComponent* AComponent);
  void PersistentDestroyed(TPersistent* AItem);

private:
  // The root's insertion reports still queued, made now (unless the root is loading).
  void ReportPendingInsertions();
  Ref<IPersistentDestructionNotify> FPersistentDestructionNotify;
  TComponent* FRootComponent = nullptr;
  TFunc<bool> FGetDesignMode;
  // The pass-throughs to the pin-and-wire runtime and the component notifiers.
  Ref<TRZERuntimeDesigner> FRuntime;
};

// The invisible root of a design unit: it owns one pin binding manager and
// reports its components to the designer (rules above).
class TRootDataModule : public TDataModule {
  KV_CLASS(TRootDataModule, TDataModule)
public:
  TRootDataModule(TComponent* AOwner, TEditorDesigner* AEditorDesigner);
  ~TRootDataModule() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TRZPinBindingManager* GetBindingManager() const { return FBindingManager; }
  // No more reports (the designer goes first).
  void ForgetDesigner() { FEditorDesigner = nullptr; }
  // The insertion reports waiting in the queue, made now, in their order.
  void ReportPendingInsertions();

private:
  TEditorDesigner* FEditorDesigner;
  TRZPinBindingManager* FBindingManager = nullptr;
  // Components whose insertion report waits in the queue: a report runs only
  // while its component is still here.
  std::unordered_set<TComponent*> FPendingInsertions;
};

// The designer a component editor runs with: the component alone is its root
// selection; everything else goes to the designer it wraps.
class TSingleComponentDesigner : public TInterfacedObject, public IDesigner {
  KV_CLASS(TSingleComponentDesigner, TInterfacedObject, IBasicDesigner, IDesigner)
public:
  TSingleComponentDesigner(const Ref<IDesigner>& ADesigner, TComponent* AComponent)
      : FNestedDesigner(ADesigner), FComponent(AComponent) {}
  TObjectList GetRootSelection() override { return {FComponent}; }
  void RefreshView() override {}
  void BeginModify() override { FNestedDesigner->BeginModify(); }
  void EndModify() override { FNestedDesigner->EndModify(); }
  void Modified() override { FNestedDesigner->Modified(); }
  void ModifiedObjects(const TObjectList& AObjects) override { FNestedDesigner->ModifiedObjects(AObjects); }
  void BeginUpdate() override { FNestedDesigner->BeginUpdate(); }
  void EndUpdate() override { FNestedDesigner->EndUpdate(); }
  TObjectList GetSelection() override { return FNestedDesigner->GetSelection(); }
  void SetSelection(const TObjectList& AList) override { FNestedDesigner->SetSelection(AList); }
  void AddSelectionChangeNotify(const Ref<ISelectionChange>& A) override { FNestedDesigner->AddSelectionChangeNotify(A); }
  void RemoveSelectionChangeNotify(const Ref<ISelectionChange>& A) override {
    FNestedDesigner->RemoveSelectionChangeNotify(A);
  }
  std::vector<String> GetComponentNames() override { return FNestedDesigner->GetComponentNames(); }
  TComponent* GetComponent(const String& AName) override { return FNestedDesigner->GetComponent(AName); }
  void ResetObjectInspector() override { FNestedDesigner->ResetObjectInspector(); }
  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AType, bool ALoading) override {
    return FNestedDesigner->CreateComponent(AType, ALoading);
  }
  void DeleteComponent(TComponent* AComponent) override { FNestedDesigner->DeleteComponent(AComponent); }
  String UniqueName(const String& ABaseName) override { return FNestedDesigner->UniqueName(ABaseName); }
  void BindingAdded(TObject* ABinding) override { FNestedDesigner->BindingAdded(ABinding); }
  void BindingRemoved(TObject* ABinding) override { FNestedDesigner->BindingRemoved(ABinding); }

private:
  Ref<IDesigner> FNestedDesigner;
  TComponent* FComponent;
};

// The designer's listener to freed persistents (main thread only).
class TPersistentDestructionNotifyImpl : public TInterfacedObject, public IPersistentDestructionNotify {
  KV_CLASS(TPersistentDestructionNotifyImpl, TInterfacedObject, IPersistentDestructionNotify)
public:
  explicit TPersistentDestructionNotifyImpl(TEditorDesigner* ADesigner) : FDesigner(ADesigner) {}
  void PersistentDestroyed(TPersistent* AItem) override;
  void ForgetDesigner() { FDesigner = nullptr; }

private:
  TEditorDesigner* FDesigner;
};

} // namespace Korvane
