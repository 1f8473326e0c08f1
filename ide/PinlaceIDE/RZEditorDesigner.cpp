/*
 * Carries every change to a design unit's components from the root that owns them to those who
 * watch the unit. The root hears its components come and go in Notification; it passes a removal
 * to the designer at once and queues an insertion, and the designer then tells first the component
 * notifiers, which FRuntime keeps, and after them the selection listeners. Designer and root know
 * each other by plain pointers, so the designer's destructor cuts the root's pointer back. Pin,
 * dispatcher, lock and property name queries go straight to FRuntime, and component editors get a
 * wrapper that narrows the root selection to one component.
 */
#include "RZEditorDesigner.h"

#include "Korvane.Attributes.h"
#include "Korvane.Design.h"
#include "Korvane.Inplace.h"
#include "Korvane.MainThread.h"
#include "RZDesignTypes.h"
#include "RZPinBindingManager.h"
#include "Vcl.Forms.h"

namespace Korvane {

KV_CLASS_IMPL(TEditorDesigner)
KV_CLASS_IMPL(TRootDataModule)
KV_CLASS_IMPL(TSingleComponentDesigner)
KV_CLASS_IMPL(TPersistentDestructionNotifyImpl)

namespace {
bool IsBindingManager(const TObject* AObject) { return dynamic_cast<const TRZPinBindingManager*>(AObject) != nullptr; }
// CreateComponent has to decide before an instance exists, so this test goes by class; a null
// class answers false.
bool IsBindingManagerClass(TClass AClass) { return AClass && AClass->InheritsFrom(TRZPinBindingManager::ClassInfo()); }

bool IsPermanent(const TObject* AObject) {
  // A class without type information counts as not permanent, so DeleteSelection may free its
  // objects.
  Ref<IClassTypeInfo> info = GetClassTypeInfo(AObject->ClassType());
  return info && info->GetClassAttribute(PermanentComponentAttribute::ClassInfo(), true);
}
} // namespace

// ---------------------------------------------------------------------------
// TEditorDesigner

TEditorDesigner::TEditorDesigner(const TFunc<bool>& AGetDesignMode)
    : FGetDesignMode(AGetDesignMode), FRuntime(TRZERuntimeDesigner::Create(nullptr)) {
  // The listener is an object of its own with a plain pointer back, so a reference held on it does
  // not keep the designer alive.
  FPersistentDestructionNotify =
      Ref<IPersistentDestructionNotify>(static_cast<IPersistentDestructionNotify*>(TPersistentDestructionNotifyImpl::Create(this)));
  RegisterPersistentDestroy(FPersistentDestructionNotify);
}

TEditorDesigner::~TEditorDesigner() {
  UnregisterPersistentDestroy(FPersistentDestructionNotify);
  // Someone may still hold the listener after it is unregistered; with its pointer cleared, a late
  // call does nothing.
  static_cast<TPersistentDestructionNotifyImpl*>(FPersistentDestructionNotify.Get())->ForgetDesigner();
  // The root may outlive the designer, and its later notifications and queued reports then stop at
  // the null pointer. FRootComponent is read here, so it must be null or point to a live component
  // when the designer goes.
  if (auto* root = dynamic_cast<TRootDataModule*>(FRootComponent)) root->ForgetDesigner();
}

void TEditorDesigner::SetRootComponent(TComponent* AValue) {
  // Names, lookup and deletion go by FRootComponent, pins and wires by FRuntime, so both are set
  // together.
  FRootComponent = AValue;
  FRuntime->SetEditRoot(AValue);
}

bool TEditorDesigner::GetInDesignMode() { return FGetDesignMode ? FGetDesignMode() : true; }

std::vector<String> TEditorDesigner::GetComponentNames() {
  std::vector<String> names = TDesigner::GetComponentNames();
  if (FRootComponent)
    for (int32_t i = 0; i < FRootComponent->ComponentCount(); ++i)
      if (TComponent* c = FRootComponent->Components(i); !IsBindingManager(c)) names.push_back(c->Name());
  return names;
}

// The first match in the root's component order wins. The root itself is not found by its own
// name, and without a root the answer is null.
TComponent* TEditorDesigner::GetComponent(const String& AComponentName) {
  if (!FRootComponent) return nullptr;
  for (int32_t i = 0; i < FRootComponent->ComponentCount(); ++i)
    if (TComponent* c = FRootComponent->Components(i); !IsBindingManager(c) && c->Name() == AComponentName) return c;
  return nullptr;
}

void TEditorDesigner::ReportPendingInsertions() {
  // While the root is loading the reports stay in the queue; a root of another class has none to
  // make.
  if (auto* root = dynamic_cast<TRootDataModule*>(FRootComponent); root && !root->ComponentState().Contains(csLoading))
    root->ReportPendingInsertions();
}

void TEditorDesigner::Modified() {
  ReportPendingInsertions();
  TDesigner::Modified();
}

void TEditorDesigner::ModifiedObjects(const TObjectList& AObjects) {
  ReportPendingInsertions();
  TDesigner::ModifiedObjects(AObjects);
}

TComponent* TEditorDesigner::CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool ALoading) {
  // Raised before the notifiers are called, so a failed call leaves no undo snapshot behind.
  if (!AComponentTypeInfo) throw EArgumentNilException();
  if (!IsBindingManagerClass(AComponentTypeInfo->GetClass()))
    for (const Ref<IRZEComponentNotifier>& n : FRuntime->ComponentNotifiers()) n->AddCreateUndo(AComponentTypeInfo);
  return TDesigner::CreateComponent(AComponentTypeInfo, ALoading);
}

void TEditorDesigner::DeleteComponent(TComponent* AComponent) {
  if (!AComponent) return;
  // The snapshot has to come while the component still exists. The removal itself is not reported
  // here: it comes back through the root's Notification.
  if (!IsBindingManager(AComponent))
    for (const Ref<IRZEComponentNotifier>& n : FRuntime->ComponentNotifiers()) n->AddDeleteUndo(AComponent);
  TDesigner::DeleteComponent(AComponent);
}

String TEditorDesigner::UniqueName(const String& ABaseName) { return GRZEGetUniqueName(FRootComponent, ABaseName); }

void TEditorDesigner::DeleteSelection() {
  // A copy is walked because each component freed changes the designer's own selection through
  // ComponentRemoved.
  const TObjectList selection = GetSelection();
  for (TObject* o : selection) {
    if (!o || !FRootComponent) continue;
    // Only a component still owned by the root is looked at: a selected
    // object that an earlier one owned went with it.
    for (int32_t i = FRootComponent->ComponentCount() - 1; i >= 0; --i)
      if (FRootComponent->Components(i) == o) {
        // IsPermanent reads the object, so it is asked only once the pointer has been found among
        // the root's components. The loop must end after the free, as the component list has
        // changed under the index.
        if (!IsPermanent(o)) FreeObject(FRootComponent->Components(i));
        break;
      }
  }
  // Permanent components and objects the root does not own are still selected at this point.
  ClearSelection();
}

// A null list clears the selection, just as an empty one does.
void TEditorDesigner::SelectComponents(const Ref<IObjectArrayList>& Components) {
  TObjectList list;
  if (Components)
    for (int32_t i = 0; i < Components->GetCount(); ++i) list.push_back(Components->GetItem(i));
  SetSelection(list);
}

Ref<IObjectArrayList> TEditorDesigner::GetSelectedComponents() {
  Ref<IObjectArrayList> list(TObjectArrayList::Create());
  for (TObject* o : GetSelection()) list->Add(o);
  return list;
}

Ref<IStringArrayList> TEditorDesigner::GetSelectionStrings() {
  Ref<IStringArrayList> list(TStringArrayList::Create());
  for (TObject* o : GetSelection()) {
    auto* c = dynamic_cast<TComponent*>(o);
    // Selected objects that are not components have no path, so the list can be shorter than the
    // selection.
    if (!c) continue;
    // The path grows from the right: for Button1 in Panel1 on a form it is "Button1", then
    // "Panel1.Button1", and the form ends the walk.
    String path = c->Name();
    for (TComponent* parent = c->GetParentComponent();
         parent && !parent->Name().empty() && !dynamic_cast<TCustomForm*>(parent); parent = parent->GetParentComponent())
      path = parent->Name() + "." + path;
    list->Add(path);
  }
  return list;
}

// The selection follows the order of the names given. A name without a match is skipped, a name
// given twice adds its component twice, and a null list or a missing root clears the selection.
void TEditorDesigner::SetSelectionStrings(const Ref<IStringArrayList>& AList) {
  TObjectList list;
  if (AList && FRootComponent)
    for (int32_t k = 0; k < AList->GetCount(); ++k)
      for (int32_t i = 0; i < FRootComponent->ComponentCount(); ++i)
        if (FRootComponent->Components(i)->Name() == AList->GetItem(k)) list.push_back(FRootComponent->Components(i));
  SetSelection(list);
}

void TEditorDesigner::AddComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) {
  FRuntime->AddComponentNotifier(ANotifyItem);
}
void TEditorDesigner::RemoveComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) {
  FRuntime->RemoveComponentNotifier(ANotifyItem);
}
void TEditorDesigner::AddPinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) { FRuntime->AddPinNotifier(ANotifyItem); }
void TEditorDesigner::RemovePinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) {
  FRuntime->RemovePinNotifier(ANotifyItem);
}
void TEditorDesigner::AddPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) {
  FRuntime->AddPersistentCollectionNotifier(ANotifyItem);
}
void TEditorDesigner::RemovePersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) {
  FRuntime->RemovePersistentCollectionNotifier(ANotifyItem);
}
int32_t TEditorDesigner::GetPinCount() { return FRuntime->GetPinCount(); }
TRZBasicPin* TEditorDesigner::GetPin(int32_t Index) { return FRuntime->GetPin(Index); }
int32_t TEditorDesigner::GetPinListCount() { return FRuntime->GetPinListCount(); }
TRZBasicPinList* TEditorDesigner::GetPinList(int32_t Index) { return FRuntime->GetPinList(Index); }
int32_t TEditorDesigner::GetDispatcherCount() { return FRuntime->GetDispatcherCount(); }
TRZBasicStateDispatcher* TEditorDesigner::GetDispatcher(int32_t Index) { return FRuntime->GetDispatcher(Index); }
void TEditorDesigner::GlobalLock() { FRuntime->GlobalLock(); }
void TEditorDesigner::GlobalUnlock() { FRuntime->GlobalUnlock(); }

bool TEditorDesigner::GetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& Color, float& Thickness) {
  return RZGetStreamThicknessColorFromID(AStreamTypeID, Color, Thickness);
}

bool TEditorDesigner::ComponentEditorExecute(TComponent* AComponent) {
  Ref<IComponentEditor> editor = GetComponentEditor(
      AComponent, Ref<IDesigner>(static_cast<IDesigner*>(TSingleComponentDesigner::Create(Ref<IDesigner>(this), AComponent))));
  // False means either that the component has no editor or that the editor's Execute answered
  // false.
  return editor && editor->Execute();
}

Ref<IComponentEditorMenuItems> TEditorDesigner::ComponentEditorGetMenuItems(TComponent* AComponent) {
  Ref<IComponentEditor> editor = GetComponentEditor(
      AComponent, Ref<IDesigner>(static_cast<IDesigner*>(TSingleComponentDesigner::Create(Ref<IDesigner>(this), AComponent))));
  Ref<IComponentEditorMenuItems> items = editor ? editor->GetMenuItems() : nullptr;
  // An editor that answers a null menu is treated like a missing editor, so the caller gets a list
  // in both cases.
  return items ? items : Ref<IComponentEditorMenuItems>(TComponentEditorMenuItems::Create());
}

Ref<IHostedComponentEditors> TEditorDesigner::GetHostedComponentEditors(TComponent* AComponent, bool AIsContained) {
  // The qualified name is needed, as the method hides the free function of the same name. Hosted
  // editors get this designer itself, not the single component wrapper.
  return Korvane::GetHostedComponentEditors(AComponent, Ref<IBasicDesigner>(static_cast<IDesigner*>(this)),
                                            AIsContained);
}

TPersistent* TEditorDesigner::GetComponentOwnerProperty(TComponent* AComponent) {
  return FRuntime->GetComponentOwnerProperty(AComponent);
}

String TEditorDesigner::GetPropertyName(TComponent* AComponent, TPersistent* AProperty,
                                        const TProc<TObject*>& AOnChangeNotify) {
  return FRuntime->GetPropertyName(AComponent, AProperty, AOnChangeNotify);
}

String TEditorDesigner::GetPropertyDisplayName(TComponent* AComponent, TPersistent* AProperty,
                                               const TProc<TObject*>& AOnChangeNotify) {
  return FRuntime->GetPropertyDisplayName(AComponent, AProperty, AOnChangeNotify);
}

void TEditorDesigner::ComponentAdded(TComponent* AComponent, bool AFromLoad) {
  if (IsBindingManager(AComponent)) return;
  for (const Ref<IRZEComponentNotifier>& n : FRuntime->ComponentNotifiers()) n->AddComponent(AComponent, AFromLoad);
  // Listeners come last, so the notifiers have already taken in the component when ItemAdded is
  // heard.
  Notify([AComponent](ISelectionChange* l) { l->ItemAdded(AComponent); });
}

void TEditorDesigner::ComponentRemoved(TComponent* AComponent) {
  TObjectList selection = GetSelection();
  // The selection lets go of the component before anyone else is told, and is set again only when
  // it really held it. This comes before the binding manager test, so it holds for that one too.
  if (std::erase(selection, static_cast<TObject*>(AComponent)) > 0) SetSelection(selection);
  if (IsBindingManager(AComponent)) return;
  for (const Ref<IRZEComponentNotifier>& n : FRuntime->ComponentNotifiers()) n->RemoveComponent(AComponent);
  Notify([AComponent](ISelectionChange* l) { l->ItemDeleted(AComponent); });
}

// The item is on its way out and only its address is passed on. A freed component of the root can
// be heard of twice, here and from ComponentRemoved.
void TEditorDesigner::PersistentDestroyed(TPersistent* AItem) {
  Notify([AItem](ISelectionChange* l) { l->ItemDeleted(AItem); });
}

void TPersistentDestructionNotifyImpl::PersistentDestroyed(TPersistent* AItem) {
  // The thread is tested first, so FDesigner, which has no lock, is read on the main thread only.
  if (IsMainThread() && FDesigner) FDesigner->PersistentDestroyed(AItem);
}

// ---------------------------------------------------------------------------
// TRootDataModule

TRootDataModule::TRootDataModule(TComponent* AOwner, TEditorDesigner* AEditorDesigner)
    : TDataModule(AOwner), FEditorDesigner(AEditorDesigner) {
  // Made in the body, when FEditorDesigner and the pending set are ready for an insertion notice
  // about it; ComponentAdded later drops that report.
  FBindingManager = TRZPinBindingManager::Create(this);
}

TRootDataModule::~TRootDataModule() {
  // No insertion report outlives the root.
  ProcessMainThreadExecuteQueue(this);
  // Queued reports capture the root's pointer, so none may stay behind once it is gone.
  RemoveMainThreadExecute(this);
}

void TRootDataModule::ReportPendingInsertions() {
  // The set only tells whether something waits. The order of the reports comes from the queue, as
  // an unordered set keeps none.
  if (!FPendingInsertions.empty()) ProcessMainThreadExecuteQueue(this);
}

void TRootDataModule::Notification(TComponent* AComponent, TOperation Operation) {
  TDataModule::Notification(AComponent, Operation);
  if (!FEditorDesigner || AComponent == this) return;
  if (Operation == opRemove) {
    // Erasing first turns the queued report into a no-op. The removal is still reported, so
    // notifiers and listeners can hear of the removal of a component they were not told was added.
    FPendingInsertions.erase(AComponent);
    FEditorDesigner->ComponentRemoved(AComponent);
  } else if (Operation == opInsert) {
    // A component inserted, removed and inserted again before the queue runs has two queued calls
    // but one entry: the first call erases it and reports, the second finds nothing.
    FPendingInsertions.insert(AComponent);
    // Read now and captured, because the root may have finished loading by the time the report
    // runs.
    const bool loading = ComponentState().Contains(csLoading);
    MainThreadExecute(this, true, TProc<>([this, AComponent, loading]() {
                        // The component may be gone (or owned elsewhere) by now: only one still pending is reported.
                        if (FPendingInsertions.erase(AComponent) == 0 || !FEditorDesigner) return;
                        // The entry is already erased here, so a Modified call made from within a
                        // notifier does not report the same component again.
                        FEditorDesigner->ComponentAdded(AComponent, loading);
                      }),
                      false);
  }
}

} // namespace Korvane
