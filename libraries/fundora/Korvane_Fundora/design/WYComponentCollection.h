// Owned component collections: a component's ordered list of sub-components
// that are components of their own (designer-visible, streamed as children),
// the registry of which sub-component classes each kind of list admits, and
// the look-ups over a component's published object properties that find the
// list a sub-component belongs to.
//
// Rules kept here:
// - An item attaches through SetList: it records the list first, then the list
//   appends it (AddItem), so the SetList call AddItem makes returns at once; a
//   list never holds an item twice. The list's changes reach its lock's
//   change notification (its owner's lock, normally).
// - SetIndex swaps the item with the one at the (clamped) new index.
// - An item is linked to its list by name: "_OwnerCollection" names the
//   published object property of the list's owner that holds the list; on
//   reading, only a published object property of exactly that name whose
//   value is a list of the item's collection class is attached to.
// - An item whose stored state is read on its own from the classic component
//   stream (the reader's root, read for the parent the reader names, as the
//   older diagram files store each component) and that names no list joins
//   the list its reader's parent holds for its collection class, as
//   SetParentComponent attaches it outside loading. Inside a stored tree the
//   links stored with the items decide: an item stored outside any list stays
//   outside. The document form (SerializationRead) attaches by the stored
//   name only.
// - In the document form an item stores its published properties as any
//   component does (only non-default ones unless Defaults), then its
//   "_OwnerCollection" as plain text; the classic defined property of that
//   name is left out there, so a document holds the link once. Documents
//   that hold only the link, or nothing, read as before.
// - The registry forgets, when a package is unloaded, every entry whose list
//   class and every registered class that lived in it, from all of an entry's
//   lists in step; registering a class for several list classes visits every
//   one of them, also when it is already registered for one.
// - The persistent-collection look-ups by name flatten a category list the
//   same way for counting and indexing: a category's own classes first, then
//   its sub-categories, recursively.
#pragma once

#include <span>
#include <vector>

#include "Korvane.Design.Components.h"
#include "Korvane.Types.h"
#include "RZTypes.h"

namespace Korvane {

class TWYComponentItems;

struct IWYComponentItem : IRZOwnedComponent {
  KV_GUID(IWYComponentItem, "{08C4BC2F-F721-4E47-9391-C5510E1DE17B}")
  // Attaches to AList, or detaches with nullptr.
  virtual void SetList(TWYComponentItems* AList) = 0;
  virtual TWYComponentItems* GetList() = 0;
  virtual void SetListOwner(TComponent* AComponent) = 0;
  virtual TComponent* GetListOwner() = 0;
  virtual TComponent* GetComponentInstance() = 0;
  // Moves the item within its list.
  virtual void SetIndex(int32_t AIndex) = 0;
};

// ---------------------------------------------------------------------------
// Property look-ups: published properties of class type, in the order of their names.

// The published class-type properties of one object, sorted by name.
class TPropInfoList {
public:
  explicit TPropInfoList(TObject* AObject);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TPublishedProperty* Items(int32_t AIndex) const { return FItems[static_cast<size_t>(AIndex)]; }
  // An entry of the same property type and name.
  bool Contains(const TPublishedProperty* AProperty) const;

private:
  std::vector<const TPublishedProperty*> FItems;
};

// The value of AObject's published property APropertyName (false when there is none).
bool IntGetProperty(TObject* AObject, const String& APropertyName, TValue& AValue);
// The value of the first class-type property whose declared class inherits from AClass.
bool KVGetProperty(TObject* AObject, TClass AClass, TObject*& AValue);
// The name of the first class-type property that holds exactly AValue.
bool KVGetObjPropertyName(TObject* AObject, TObject* AValue, String& AName);
// The class-type property named exactly AName (case-sensitive).
bool KVGetPropertyByName(TObject* AObject, const String& AName, TObject*& AValue);

using TKVRemoveCollectionControlProc = TProc<TComponent*, TComponent*>;
// Set by the control packages: told when a list deletes a sub-component (owner, removed).
extern TKVRemoveCollectionControlProc GKVRemoveCollectionControlVCL;
extern TKVRemoveCollectionControlProc GKVRemoveCollectionControlFMX;
void KVRemoveCollectionControl(TComponent* AOwner, TComponent* ARemoved);

// ---------------------------------------------------------------------------
// The sub-component base

// A sub-component's membership of its list: the one implementation behind
// every item base (TWYComponentItem here, the control item of the visual
// packages, which derives from a control class). The item forwards its
// IWYComponentItem and streaming overrides here; list changes go through the
// item's own (virtual) SetList and SetListOwner.
class TWYComponentItemLink {
public:
  TWYComponentItemLink(TComponent* AComponent, IWYComponentItem* AItem) : FComponent(AComponent), FItem(AItem) {}

  TWYComponentItems* List() const { return FList; }
  TComponent* ListOwner() const { return FListOwner; }
  void SetListOwner(TComponent* AComponent) { FListOwner = AComponent; }
  int32_t GetIndex() const;
  void SetIndex(int32_t AIndex);
  // The item's SetList, under its write section.
  void SetList(const Ref<IChangeNotifyLock>& ALock, TWYComponentItems* AList);
  // The list's owner while in a list, else AInherited.
  TComponent* ParentComponent(TComponent* AInherited) const;
  bool HasParent(bool AInherited) const { return FList ? true : AInherited; }
  // After the inherited SetParentComponent.
  void ParentComponentSet(TComponent* AValue, TClass ACollectionClass);
  void AttachToParentList(TComponent* AParent, TClass ACollectionClass);
  void AttachToNamedList(TComponent* AParent, const String& AName, TClass ACollectionClass);
  String OwnerCollectionName() const;
  // After the inherited forms.
  void DefineProperties(TFiler* AFiler, TClass ACollectionClass);
  void ReadState(TReader* AReader, TClass ACollectionClass);
  // The item's document form (ISerializable): its properties, then the link.
  void SerializationRead(IReader* AReader, TClass ACollectionClass);
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects);
  // Leaves the list (BeforeDestruction).
  void Detach();

private:
  TComponent* FComponent;
  IWYComponentItem* FItem;
  TWYComponentItems* FList = nullptr;  // not owned
  TComponent* FListOwner = nullptr;    // not owned
  bool FInDocument = false;            // DefineProperties leaves the link to the document form
};

class TWYComponentItem : public TLockComponent, public ISerializable, public IWYComponentItem {
  KV_CLASS(TWYComponentItem, TLockComponent, ISerializable, IRZOwnedComponent, IWYComponentItem)
public:
  explicit TWYComponentItem(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  // The class of list the item belongs in.
  virtual TClass GetCollectionClass() const;

  // IRZOwnedComponent
  TPersistent* GetOwnerProperty() override;
  int32_t GetIndex() override { return FLink.GetIndex(); }
  // IWYComponentItem
  void SetList(TWYComponentItems* AList) override { FLink.SetList(FLock, AList); }
  TWYComponentItems* GetList() override { return FLink.List(); }
  TWYComponentItems* GetOwnerList() const { return FLink.List(); }
  void SetListOwner(TComponent* AComponent) override { FLink.SetListOwner(AComponent); }
  TComponent* GetListOwner() override { return FLink.ListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { FLink.SetIndex(AIndex); }

  TComponent* GetParentComponent() const override;
  bool HasParent() const override;
  void SetParentComponent(TComponent* AValue) override;

  // "_OwnerCollection" in the classic stream, looked up in the reader's parent
  // (the owner when the reader has none).
  void DefineProperties(TFiler* AFiler) override;
  // The base reading, then, for the reader's root left in no list, the list
  // of the reader's parent that SetParentComponent would choose.
  void ReadState(TReader* AReader) override;
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

protected:
  // The list of AParent that this item belongs in (its first published object
  // property of the collection class), attached to when it holds one.
  void AttachToParentList(TComponent* AParent) { FLink.AttachToParentList(AParent, GetCollectionClass()); }
  // The name of the property of the list's owner that holds the list, or "".
  String OwnerCollectionName() const { return FLink.OwnerCollectionName(); }

private:
  TWYComponentItemLink FLink{this, this};
};

// ---------------------------------------------------------------------------
// The list

using TWYComponentItemProc = TProc<IWYComponentItem*>;

class TWYComponentItems : public TLockPersistent, public IEnumerateChildren {
  KV_CLASS(TWYComponentItems, TLockPersistent, IEnumerateChildren)
public:
  using TItem = IWYComponentItem*;
  using TQueryType = IContainerQuery<TWYComponentItems*, IArrayList<TItem>, TItem>;

  explicit TWYComponentItems(TComponent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                             const TWYComponentItemProc& AOnAdded = nullptr);
  // Clears with deletion: destroying the list destroys its sub-components.
  ~TWYComponentItems() override;

  TComponent* Owner() const { return FOwner; }
  // Detaches every item, the last first; with ADelete also destroys their components.
  void Clear(bool ADelete);
  // Appends AItem (once) and attaches it; then the change notification and the added closure.
  virtual void AddItem(IWYComponentItem* AItem);
  // Removes the first occurrence; its former index, or -1.
  int32_t IntRemoveItem(IWYComponentItem* AItem);
  void RemoveItem(IWYComponentItem* AItem);
  void DeleteItem(int32_t AIndex);
  void InsertItem(int32_t AIndex, IWYComponentItem* AItem);
  void Exchange(int32_t AIndex1, int32_t AIndex2);
  bool IndexOf(IWYComponentItem* AItem, int32_t& AIndex) const;
  int32_t GetCount() const { return static_cast<int32_t>(FList.size()); }
  int32_t Count() const { return GetCount(); }
  IWYComponentItem* GetItem(int32_t AIndex) const;

  // A component of this list is going: it leaves the list.
  void Notification(TComponent* AComponent, TOperation AOperation);

  Ref<IEnumerator<TItem>> GetEnumerator();
  Ref<IReverseEnumeratorHost<TItem>> GetReverse();
  Ref<IEnumerator<TItem>> GetReverseEnumerator();
  Ref<TQueryType> Query(bool AReverse = false);
  Ref<IEnumerator<TObject*>> GetOWEnumerator() override;

  // The owning control forwards its child walk and child ordering here.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot);
  void SetChildOrder(TComponent* AChild, int32_t AOrder);

  // Then the lock's change notification, which the owner hears.
  void NotifyProp() override;

protected:
  TComponent* FOwner;
  std::vector<IWYComponentItem*> FList;
  TWYComponentItemProc FOnAdded;
};

// The list with typed access for the item interface T.
template <class T> class TWYTypedComponentItems : public TWYComponentItems {
  KV_CLASS_INLINE(TWYTypedComponentItems, TWYComponentItems)
public:
  using TQueryType = IContainerQuery<TWYTypedComponentItems*, IArrayList<Ref<T>>, Ref<T>>;
  using TWYComponentItems::TWYComponentItems;

  // The item at AIndex as T (empty when it does not answer T).
  Ref<T> GetItem(int32_t AIndex) const {
    Ref<T> result;
    Supports<T>(TWYComponentItems::GetItem(AIndex), result);
    return result;
  }
  Ref<IEnumerator<Ref<T>>> GetEnumerator() { return TBasicListEnumerator<Ref<T>>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<Ref<T>>> GetReverse() {
    return TAutoReverseEnumeratorHost<Ref<T>>::Create(CountFunc(), ItemFunc());
  }
  Ref<IEnumerator<Ref<T>>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<Ref<T>>::template CreateQuery<TWYTypedComponentItems*>(
        this, [this, AReverse]() -> Ref<IEnumerator<Ref<T>>> {
          return AReverse ? GetReverseEnumerator() : GetEnumerator();
        });
  }

private:
  TCountFunc CountFunc() {
    return [this] { return GetCount(); };
  }
  TGetItemFunc<Ref<T>> ItemFunc() {
    return [this](int32_t AIndex) { return GetItem(AIndex); };
  }
};

// ---------------------------------------------------------------------------
// The registry of collection component classes

struct IWYCollectionComponentClass : IArrayList<TClass> {
  KV_GUID(IWYCollectionComponentClass, "{D7EB3C95-C946-4F8C-B135-38F73567859F}")
  virtual TObject* GetInstance() = 0;
  virtual void AddClass(TClass AClass, const String& AGroupName) = 0;
};

// One list class (the collector) and the sub-component classes it admits,
// each with its group name; the object is the list of classes.
class TWYCollectionComponentClass : public TArrayList<TClass, IWYCollectionComponentClass> {
  using TBase = TArrayList<TClass, IWYCollectionComponentClass>;
  KV_CLASS(TWYCollectionComponentClass, TBase, IWYCollectionComponentClass)
public:
  explicit TWYCollectionComponentClass(TClass ACollectorClass);
  TObject* GetInstance() override { return this; }
  void AddClass(TClass AClass, const String& AGroupName) override;
  TClass ComponentCollectorClass() const { return FComponentCollectorClass; }
  const Ref<IArrayList<TClass>>& Classes() const { return FClasses; }
  const Ref<IStringArrayList>& Names() const { return FNames; }
  // Drops the classes that live in AModule from the entry and both lists.
  void RemoveModuleClasses(HMODULE AModule);

private:
  TClass FComponentCollectorClass;
  Ref<IArrayList<TClass>> FClasses;
  Ref<IStringArrayList> FNames;
};

// Registers AClass for each list class of ACollectorClasses under AGroupName.
void WYRegisterCollectionComponent(std::span<const TClass> ACollectorClasses, TClass AClass,
                                   const String& AGroupName);
void WYRegisterCollectionComponent(std::initializer_list<TClass> ACollectorClasses, TClass AClass,
                                   const String& AGroupName);
// 0 when the list class has no entry (none is made).
int32_t WYGetRegisteredCollectionComponentCount(TClass ACollectorClass);
TClass WYGetRegisteredCollectionComponent(TClass ACollectorClass, int32_t AIndex);
String WYGetRegisteredCollectionComponentGroupName(TClass ACollectorClass, int32_t AIndex);
// By the list class's registered name: 0 or "" when no class of that name is registered.
int32_t WYGetRegisteredCollectionComponentCountByName(const String& AClassName);
String WYGetRegisteredCollectionComponentNameByName(const String& AClassName, int32_t AIndex);

// The same over the runtime's persistent-collection categories of the class of
// that registered name, flattened: in each category its own classes, then
// those of its sub-categories. 0 or "" when no class of that name is
// registered; "" for an index outside the classes.
int32_t KVGetRegisteredCollectionPersistentCountByName(const String& AClassName);
String KVGetRegisteredCollectionPersistentNameByName(const String& AClassName, int32_t AIndex);

} // namespace Korvane
