// The diagram editor's shared vocabulary: storage values and storage items of
// the older line-oriented diagram format, the loadable diagram model
// (IRZEGraphModel, the one type the hosting packages see), the component
// notifier a designer tells about creation and deletion, the designer
// interface a graph reaches its designer through, and the unique component
// name generator.
//
// Rules kept here:
// - Storage values compare names exactly (case-sensitive); Add replaces a value
//   already stored under the name; booleans are stored as "TRUE" / "FALSE",
//   integers as their decimal text. A missing name reads as false and "".
// - Two storage items are equal when their types, names, value pairs (in any
//   order) and children (pairwise, in list order, recursively) are equal.
// - GRZEGetUniqueName counts from 1 (base + "1" even when the base itself is
//   free) and compares the names of the root's components exactly; the root
//   keeps the next number per base (TComponent::NextFreeName), so a name costs
//   constant time however many components the root has. It takes the base as
//   given.
// - Everything here is used on the main thread only.
#pragma once

#include <vector>

#include "Korvane.Containers.List.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Inplace.h"
#include "Korvane.Json.h"
#include "Korvane.TypeInfo.h"
#include "RZBasicPins.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "RZStateDispatchers.h"
#include "System.Classes.h"
#include "System.UITypes.h"

namespace Korvane {

struct IRZEStorageItem;

// ---------------------------------------------------------------------------
// Storage values and items

struct IRZEStorageValues : IInterface {
  KV_GUID(IRZEStorageValues, "{FAA25BF0-5D41-4B5F-AE97-B1ABBDF50B87}")
  virtual void Add(const String& AName, const String& AValue) = 0;
  virtual void Add(const String& AName, bool AValue) = 0;
  virtual void Add(const String& AName, int32_t AValue) = 0;
  // False and "" when the name is absent.
  virtual bool GetValue(const String& AName, String& AValue) = 0;
  virtual bool ContainsKey(const String& AName) = 0;
  virtual bool Remove(const String& AName) = 0;
  virtual int32_t GetCount() = 0;
  virtual void Clear() = 0;
  // The pairs in the order they were first stored.
  virtual std::vector<std::pair<String, String>> GetPairs() = 0;
  // Same pairs, whatever their order.
  virtual bool Equals(const Ref<IRZEStorageValues>& AOther) = 0;

  // Keeps a literal text from choosing the Boolean overload.
  void Add(const String& AName, const char* AValue) { Add(AName, String(AValue)); }
};

class TRZEStorageValues : public TInterfacedObject, public IRZEStorageValues {
  KV_CLASS(TRZEStorageValues, TInterfacedObject, IRZEStorageValues)
public:
  using IRZEStorageValues::Add;
  void Add(const String& AName, const String& AValue) override;
  void Add(const String& AName, bool AValue) override;
  void Add(const String& AName, int32_t AValue) override;
  bool GetValue(const String& AName, String& AValue) override;
  bool ContainsKey(const String& AName) override;
  bool Remove(const String& AName) override;
  int32_t GetCount() override { return static_cast<int32_t>(FPairs.size()); }
  void Clear() override { FPairs.clear(); }
  std::vector<std::pair<String, String>> GetPairs() override { return FPairs; }
  bool Equals(const Ref<IRZEStorageValues>& AOther) override;

private:
  std::vector<std::pair<String, String>> FPairs;
};

struct IRZEStorageItemsList : IArrayList<Ref<IRZEStorageItem>> {
  KV_GUID(IRZEStorageItemsList, "{9D32C316-DC14-4997-8532-F8CE80E32E24}")
};

class TRZEStorageItemsList : public TArrayList<Ref<IRZEStorageItem>, IRZEStorageItemsList> {
  using TBase = TArrayList<Ref<IRZEStorageItem>, IRZEStorageItemsList>;
  KV_CLASS_INLINE(TRZEStorageItemsList, TBase, IRZEStorageItemsList)
};

struct IRZEStorageItem : IInterface {
  KV_GUID(IRZEStorageItem, "{7300B199-D38B-4E60-9FD3-D20E8FA5A5F4}")
  virtual Ref<IRZEStorageItemsList> GetItems() = 0;
  virtual String GetItemType() = 0;
  virtual String GetName() = 0;
  virtual Ref<IRZEStorageValues> GetValues() = 0;
  virtual bool IsEqual(const Ref<IRZEStorageItem>& AOther) = 0;
  virtual void Restore(TComponent* AMainRoot, TComponent* ARootComponent, TDesignMode AMode) = 0;
};

// The base of the older format's items; concrete items answer GetItemType.
class TRZEBasicStorageItem : public TInterfacedObject, public IRZEStorageItem {
  KV_CLASS(TRZEBasicStorageItem, TInterfacedObject, IRZEStorageItem)
public:
  explicit TRZEBasicStorageItem(const String& AName);
  Ref<IRZEStorageItemsList> GetItems() override { return FItems; }
  String GetItemType() override = 0;
  String GetName() override { return FName; }
  Ref<IRZEStorageValues> GetValues() override { return FValues; }
  bool IsEqual(const Ref<IRZEStorageItem>& AOther) override;
  void Restore(TComponent*, TComponent*, TDesignMode) override {}

private:
  Ref<IRZEStorageItemsList> FItems;
  Ref<IRZEStorageValues> FValues;
  String FName;
};

// ---------------------------------------------------------------------------
// Notifier and designer interfaces

struct IRZEComponentNotifier : IInterface {
  KV_GUID(IRZEComponentNotifier, "{7E711E8E-8663-46FC-ADC8-94F6D895AA2F}")
  // A component of that class is about to be created.
  virtual void AddCreateUndo(const Ref<IClassTypeInfo>& AComponentTypeInfo) = 0;
  // A component is about to be deleted.
  virtual void AddDeleteUndo(TComponent* AComponent) = 0;
  // A component was added to / removed from the edited root.
  virtual void AddComponent(TComponent* AComponent, bool AFromLoad) = 0;
  virtual void RemoveComponent(TComponent* AComponent) = 0;
};

// An edit root that names the graph's "Type" member.
struct IRZETypeName : IInterface {
  KV_GUID(IRZETypeName, "{1A7E66CC-49CA-4324-B07E-4FE8B5B87060}")
  virtual String GetTypeName() = 0;
};

// The handle through which a designer's pin editor receives a pin point.
// Pin points answer it without reference counting.
struct IRZEPinProxyPoint : IInterface {
  KV_GUID(IRZEPinProxyPoint, "{BE71E8AA-6C08-4CA2-A0AB-98CFEE3414D8}")
  virtual TPersistent* GetOwnerComponent() = 0;
  virtual TRZBasicPin* GetPin() = 0;
};

// What a graph needs of its designer.
struct IRZEDesignerInterface : IInterface {
  KV_GUID(IRZEDesignerInterface, "{474539EE-1E48-4138-9951-F2021B1F987F}")
  virtual TComponent* CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool ALoading) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void DeleteSelection() = 0;
  virtual void ClearSelection() = 0;
  virtual void SelectComponent(TPersistent* Component) = 0;
  virtual void SelectComponents(const Ref<IObjectArrayList>& Components) = 0;
  virtual Ref<IObjectArrayList> GetSelectedComponents() = 0;
  virtual Ref<IStringArrayList> GetSelectionStrings() = 0;
  virtual void SetSelectionStrings(const Ref<IStringArrayList>& AList) = 0;
  virtual void Modified() = 0;
  // While a Modified that names the objects it was made to is delivered: true
  // and those objects (nothing else changed with them but what the pins,
  // wires and collections report). False for a report that names none.
  virtual bool GetModifiedObjects(std::vector<TObject*>& AObjects) = 0;
  virtual void RefreshView() = 0;
  virtual TComponent* GetEditRoot() = 0;
  virtual void AddComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) = 0;
  virtual void RemoveComponentNotifier(const Ref<IRZEComponentNotifier>& ANotifyItem) = 0;
  virtual void AddPinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) = 0;
  virtual void RemovePinNotifier(const Ref<IRZPinNotifier>& ANotifyItem) = 0;
  virtual void AddPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) = 0;
  virtual void RemovePersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifyItem) = 0;
  virtual int32_t GetPinCount() = 0;
  virtual TRZBasicPin* GetPin(int32_t Index) = 0;
  virtual int32_t GetPinListCount() = 0;
  virtual TRZBasicPinList* GetPinList(int32_t Index) = 0;
  virtual int32_t GetDispatcherCount() = 0;
  virtual TRZBasicStateDispatcher* GetDispatcher(int32_t Index) = 0;
  virtual void GlobalLock() = 0;
  virtual void GlobalUnlock() = 0;
  // False, with both values unchanged, when no appearance is registered.
  virtual bool GetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& Color, float& Thickness) = 0;
  virtual bool ComponentEditorExecute(TComponent* AComponent) = 0;
  // An empty item list when the component has no editor.
  virtual Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent* AComponent) = 0;
  virtual Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent* AComponent, bool AIsContained) = 0;
  // The property object that owns a sub-component, or nil.
  virtual TPersistent* GetComponentOwnerProperty(TComponent* AComponent) = 0;
  virtual String GetPropertyName(TComponent* AComponent, TPersistent* AProperty,
                                 const TProc<TObject*>& AOnChangeNotify) = 0;
  virtual String GetPropertyDisplayName(TComponent* AComponent, TPersistent* AProperty,
                                        const TProc<TObject*>& AOnChangeNotify) = 0;
  virtual void EditPin(IRZEPinProxyPoint* PinPoint) = 0;
};

// ---------------------------------------------------------------------------
// The loadable diagram model

struct IRZEGraphModel : IInterface {
  KV_GUID(IRZEGraphModel, "{6BC5E52C-859F-46DC-AFE1-339B68C21566}")
  virtual String GetModuleName() = 0;
  virtual void SetModuleName(const String& AValue) = 0;
  virtual bool GetAutoCreateComponents() = 0;
  // Tells every component of ARootComponent, last to first, that loading ended;
  // a failure of one is ignored.
  virtual void ComponentsLoaded(TComponent* ARootComponent) = 0;
  virtual void StartExecution(bool AInDebug) = 0;
  virtual void StopExecution() = 0;
  virtual void ClearDiagram() = 0;
  virtual void Destroying() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void ClearUndoRedo() = 0;
  virtual void ClearModified() = 0;
  virtual void LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) = 0;
  virtual Ref<IJsonElement> GetJsonStorage() = 0;
  virtual void LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) = 0;
  virtual void ArrangeFilters(bool ADoModify) = 0;
  // False, and nil, when no component box carries that name.
  virtual bool GetHostsideComponentByName(const String& AName, TComponent*& AComponent) = 0;
  virtual void SetModified() = 0;
  // Problems met while loading (items skipped, files refused): each is
  // counted and handed to the error callback when one is set.
  virtual void SetOnError(const TProc<String>& AValue) = 0;
  virtual TProc<String> GetOnError() = 0;
  virtual void ReportError(const String& AMessage) = 0;
  virtual int32_t GetErrorCount() = 0;
};

// The first of ABaseName1, ABaseName2, ... that no component of ARootComponent
// carries (exact comparison).
String GRZEGetUniqueName(TComponent* ARootComponent, const String& BaseName);

// What AModel reports through its error callback while AProc runs, one line
// each (a command's items skipped, a paste not completed, no undo snapshot
// taken); the callback set before is put back after, also when AProc raises.
String GRZECollectReports(IRZEGraphModel* AModel, const TProc<>& AProc);

} // namespace Korvane
