// The lock-guarded bases of components, property groups and collections:
// persistents that carry their owner's change-notifying lock, the component
// base with its own lock and start-up protocol, the owning persistent
// collection with its change reports, the lock collection of collection items,
// and the typed templates over them. The non-template code is part of
// Korvane_Runtime (Korvane.Types.cpp).
//
// Rules kept here:
// - A persistent made without a lock gets a lock of its own, so its setters
//   always have a section to take.
// - Published defaults are the members' initialisers (checked against the
//   registration blocks by FindDefaultMismatches); sub-objects a class owns are
//   TOwnedMember<T> members, made in the member-initialiser phase with the
//   owner's lock and freed with the owner.
// - The persistent collection runs its list changes under the owner's write
//   lock and reports after releasing it; Clear deletes the items one by one as
//   Delete does, so each item is freed and reported outside the section (an
//   item's teardown may wait for another thread's work under that lock).
// - Items read from a stream join their collection only once their properties
//   are read: the added report shows them whole, and one that fails to read is
//   freed without any report.
#pragma once

#include <algorithm>

#include "Korvane.Containers.List.h"
#include "Korvane.Containers.Utils.h"
#include "Korvane.Elements.h"
#include "Korvane.Filer.h"
#include "Korvane.Threading.h"
#include "System.Classes.h"
#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane {

namespace detail {
inline constexpr char TypesUnit[] = "Korvane.Types";
}

// ---------------------------------------------------------------------------
// Interfaces

// An item that may be switched off (SetIsEnabled switches it).
struct IEnableItem : IInterface {
  KV_GUID(IEnableItem, "{5B0C3E71-2A44-4F6D-9E1B-7C2D8A3F4B01}")
  virtual bool GetHasEnable() = 0;
  virtual bool GetCanDisable() = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetIsEnabled(bool AValue) = 0;
};

// An object guarded by a change-notifying lock: an editor that wrote one of
// its properties calls the lock's ChangeNotify, and a view subscribes to the
// lock's change notification. Lock components and lock persistents answer it.
struct ILockItem : IInterface {
  KV_GUID(ILockItem, "{5B0C3E71-2A44-4F6D-9E1B-7C2D8A3F4B04}")
  virtual Ref<IChangeNotifyLock> GetLock() = 0;
};

// An item whose display name can be set (the collection's SetName).
struct INamableItem : IInterface {
  KV_GUID(INamableItem, "{5B0C3E71-2A44-4F6D-9E1B-7C2D8A3F4B02}")
  virtual void SetDisplayName(const String& AName) = 0;
};

// The items of a container as plain objects.
struct IObjectEnumerable : IInterface {
  KV_GUID(IObjectEnumerable, "{F3B5192A-990E-4FA4-9CE3-55271DD29A17}")
  virtual Ref<IEnumerator<TObject*>> GetRZEnumerator() = 0;
};

// The children of a container, as objects (designer and inspector walks).
struct IEnumerateChildren : IInterface {
  KV_GUID(IEnumerateChildren, "{5B0C3E71-2A44-4F6D-9E1B-7C2D8A3F4B03}")
  virtual Ref<IEnumerator<TObject*>> GetOWEnumerator() = 0;
};

class TLockPersistent;
class TPersistentCollection;

// Told of changes of every persistent collection and of nested components.
// A removed item is reported after it was destroyed: compare it, never use it.
struct IPersistentCollectionNotifier : IInterface {
  KV_GUID(IPersistentCollectionNotifier, "{4B47936D-B1BF-426E-AAEF-A752074FFD61}")
  virtual void NestedComponentRegistered(TComponent* AComponent) = 0;
  virtual void ComponentOwnerChanged(TComponent* AComponent) = 0;
  virtual void ComponentIndexChanged(TComponent* AComponent) = 0;
  virtual void PersistentCollectionItemAdded(TPersistentCollection* ACollection, TLockPersistent* AItem) = 0;
  virtual void PersistentCollectionItemRemoved(TPersistentCollection* ACollection, TLockPersistent* AItem) = 0;
  virtual void PersistentCollectionOrderChanged(TPersistentCollection* ACollection, TLockPersistent* AItem1,
                                                TLockPersistent* AItem2) = 0;
  virtual void PersistentCollectionItemMoved(TPersistentCollection* ACollection, TLockPersistent* AItem,
                                             int32_t AOldIndex, int32_t ANewIndex) = 0;
};

void RegisterPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifier);
void UnregisterPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& ANotifier);
// Calls AProc for every registered notifier, in registration order (a snapshot).
void ForEachPersistentCollectionNotifier(const TProc<const Ref<IPersistentCollectionNotifier>&>& AProc);

// Every writable published property of AInstance with a declared default takes it.
void InitPublishedDefaults(TObject* AInstance);

// ---------------------------------------------------------------------------
// Owned sub-objects

// A sub-object its owner makes in the member-initialiser phase (so it exists
// before any constructor body runs) and frees with itself.
template <class T> class TOwnedMember {
public:
  template <class... A> explicit TOwnedMember(A&&... AArgs) : FObject(T::Create(std::forward<A>(AArgs)...)) {}
  ~TOwnedMember() { FreeObject(FObject); }
  TOwnedMember(const TOwnedMember&) = delete;
  TOwnedMember& operator=(const TOwnedMember&) = delete;

  T* Get() const noexcept { return FObject; }
  T* operator->() const noexcept { return FObject; }
  operator T*() const noexcept { return FObject; }

private:
  T* FObject;
};

// ---------------------------------------------------------------------------
// Persistents

class TBasicPersistent : public TPersistent, public IInterface {
  KV_CLASS(TBasicPersistent, TPersistent, IInterface)
public:
  // The first component up the owner chain, or nullptr.
  virtual TComponent* GetOwnerComponent();
};

// A property group or collection item of a lock-guarded owner: it shares the
// owner's lock and reports its changes through the owner's change closure.
class TLockPersistent : public TBasicPersistent, public ILockItem {
  KV_CLASS(TLockPersistent, TBasicPersistent, ILockItem)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TPersistent*, Ref<IChangeNotifyLock>, TProc<>>>;

  explicit TLockPersistent(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                           const TProc<>& AOnChange = nullptr);

  // Copies the published properties of the class both share (groups by Assign).
  void Assign(TPersistent* Source) override;
  TPersistent* GetOwner() override { return FOwnerProperty; }
  virtual void InitDefaults() { InitPublishedDefaults(this); }
  // Reports a change of the persistent: runs the change closure, or, inside
  // BeginUpdate/EndUpdate, once at the last EndUpdate.
  virtual void NotifyProp();
  virtual void OwnerNameChanged() {}
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const noexcept { return FUpdateCount; }

  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  Ref<IChangeNotifyLock> GetLock() override { return FLock; }
  TProc<> OnChange() const { return FOnChange; }

protected:
  Ref<IChangeNotifyLock> FLock;
  TPersistent* FOwnerProperty;
  TProc<> FOnChange;

private:
  int32_t FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

// A persistent with a published Enabled switch, on by default.
class TEnabledPersistent : public TLockPersistent, public IEnableItem {
  KV_CLASS(TEnabledPersistent, TLockPersistent, IEnableItem)
public:
  using TLockPersistent::TLockPersistent;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }
  bool GetHasEnable() override { return true; }
  bool GetCanDisable() override { return true; }
  bool IsEnabled() override { return Enabled(); }
  void SetIsEnabled(bool AValue) override { SetEnabled(AValue); }

protected:
  bool FEnabled = true;
};

// The same, off by default.
class TDisabledPersistent : public TEnabledPersistent {
  KV_CLASS(TDisabledPersistent, TEnabledPersistent)
public:
  explicit TDisabledPersistent(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                               const TProc<>& AOnChange = nullptr)
      : TEnabledPersistent(AOwnerProperty, ALock, AOnChange) {
    FEnabled = false;
  }
};

// ---------------------------------------------------------------------------
// Lock component

// The lock and start-up protocol of a component that carries its own
// change-notifying lock: TLockComponent and the visual lock controls (which
// derive from the control classes) keep theirs in one of these. The lock's
// changes call the closure given at construction. Starts answers true once:
// from AfterConstruction when the component is neither loading nor designing,
// or from Loaded when it is not designing. Stop, when the component's free
// begins, takes a stop section of the lock: it waits for work under way on
// other threads (a delivery into a pin) and refuses the rest, so none runs
// while the component tears down. Close closes the lock (work that arrives
// later is refused), then ends the stop section, and drops the component's
// queued main-thread jobs; a component that replaced its lock passes the one
// it holds now.
class TComponentLockProtocol {
public:
  explicit TComponentLockProtocol(const TProc<>& AOnChange);
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  bool Started() const noexcept { return FStarted; }
  bool StartsAfterConstruction(const TComponent& AComponent);
  bool StartsOnLoaded(const TComponent& AComponent);
  void Stop(const Ref<IChangeNotifyLock>& ALock);
  void Close(TObject* AComponent, const Ref<IChangeNotifyLock>& ALock);
  // Whether AComponent or an owner up the chain is loading.
  static bool IsLoadingInChain(const TComponent* AComponent);

private:
  bool Start();
  Ref<IChangeNotifyLock> FLock;
  Ref<ILockSection> FStop; // from Stop until Close
  bool FStarted = false;
};

// The base of the system's components: its own change-notifying lock, whose
// changes reach NotifyProp, and the start-up protocol: a component starts
// once, from AfterConstruction when it is neither loading nor designing, or
// from Loaded when it is not designing. Designing components never start.
// Freeing a component takes a stop section of its lock before any
// BeforeDestruction runs and holds it until the lock is closed: a delivery
// into one of its pins on another thread is waited for, and a later one is
// refused, so none runs in a component whose state is going.
class TLockComponent : public TComponent, public ILockItem {
  KV_CLASS(TLockComponent, TComponent, ILockItem)
public:
  explicit TLockComponent(TComponent* AOwner = nullptr);
  void AfterConstruction() override;
  // Takes the stop section of the lock (see above).
  void BeginDestruction() override;
  // Closes the lock, ends the stop section, drops the component's queued
  // main-thread jobs, then as TComponent.
  void BeforeDestruction() override;
  void Loaded() override;

  // A property of the component changed (the lock's change closure); no-op here.
  virtual void NotifyProp() {}
  virtual void InitDefaults() { InitPublishedDefaults(this); }

  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  Ref<IChangeNotifyLock> GetLock() override { return FLock; }
  // Whether the component or an owner up the chain is loading.
  bool IsLoadingInChain() const { return TComponentLockProtocol::IsLoadingInChain(this); }
  bool Started() const noexcept { return FLockProtocol.Started(); }

protected:
  // Runs once per component: from the constructor's end (true) or from Loaded (false).
  virtual void CreateStart(bool AFromConstructor);
  Ref<IChangeNotifyLock> FLock;

private:
  TComponentLockProtocol FLockProtocol;
};

// ---------------------------------------------------------------------------
// Counted objects

class TBasicInterfacedObject : public TInterfacedObject {
  KV_CLASS(TBasicInterfacedObject, TInterfacedObject)
};

// A counted object with its own lock, closed when the object goes.
class TLockInterfacedObject : public TBasicInterfacedObject {
  KV_CLASS(TLockInterfacedObject, TBasicInterfacedObject)
public:
  explicit TLockInterfacedObject(const Ref<IChangeNotifyLock>& ALock = nullptr);
  void BeforeDestruction() override;
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }

protected:
  Ref<IChangeNotifyLock> FLock;
};

// ---------------------------------------------------------------------------
// Persistent collections

enum TPeristentOperation : uint8_t { poAdded, poRemoving, poRemoved, poSwapped };

class TBasicPersistentCollection : public TLockPersistent {
  KV_CLASS(TBasicPersistentCollection, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  virtual TLockPersistent* IntGetItem(int32_t AIndex) = 0;
  // The name editors show for item AIndex: a named item's name (its class
  // name while it has none), else the item's class name.
  virtual String GetName(int32_t AIndex);
  // Whether an item of class AType is held.
  virtual bool Contains(TClass AType) = 0;
  // Whether an item of class AType may join (lock persistents by default).
  virtual bool CanAdd(TClass AType);
  virtual bool IsCompatible(TClass AType) { return CanAdd(AType); }
};

using TPersistentCollectionChangeNotify = TMultiProc<TPersistentCollection*, TLockPersistent*, TLockPersistent*,
                                                    TPeristentOperation>;
using TPersistentCollectionChangeProc = TPersistentCollectionChangeNotify::TProcType;

// The owning collection of lock persistents behind every collection property.
class TPersistentCollection : public TBasicPersistentCollection,
                              public IEnumerable<TLockPersistent*>,
                              public IObjectEnumerable,
                              public ISerializable {
  KV_CLASS(TPersistentCollection, TBasicPersistentCollection, IEnumerable<TLockPersistent*>, IObjectEnumerable,
           ISerializable)
public:
  using TItem = TLockPersistent*;
  using TQueryType = IContainerQuery<TPersistentCollection*, IArrayList<TItem>, TItem>;

  explicit TPersistentCollection(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                 const TProc<>& AOnChange = nullptr);
  // Frees the items still held, without reports.
  ~TPersistentCollection() override;

  int32_t GetCount() const noexcept { return static_cast<int32_t>(FList.size()); }
  TItem GetItem(int32_t AIndex) const;
  // Puts AItem in place; the replaced item is freed. An item held at another
  // index raises EArgumentException, nothing changed.
  void SetItem(int32_t AIndex, TItem AItem);
  TItem IntGetItem(int32_t AIndex) override { return GetItem(AIndex); }
  int32_t IndexOf(const TLockPersistent* AItem) const;
  void SetName(int32_t AIndex, const String& AName);
  bool Contains(TClass AType) override;

  // The subscribers told of every change, (collection, item 1, item 2,
  // operation): a copy sharing the collection's list.
  TPersistentCollectionChangeNotify OnChangeNotify();
  // Replaces the subscriber list (under the write lock, as a property).
  void SetOnChangeNotify(const TPersistentCollectionChangeNotify& AValue);
  // Subscribes under the write lock; the answer is the handle to remove.
  TPersistentCollectionChangeProc AddChangeNotify(const TPersistentCollectionChangeProc& AProc);
  void RemoveChangeNotify(const TPersistentCollectionChangeProc& AProc);

  Ref<IEnumerator<TItem>> GetEnumerator() override;
  Ref<IEnumerator<TObject*>> GetRZEnumerator() override;
  Ref<IReverseEnumeratorHost<TItem>> GetReverse();
  Ref<IEnumerator<TItem>> GetReverseEnumerator();
  Ref<TQueryType> Query(bool AReverse = false);

  // Appends AItem (taking it over) when CanAdd admits its class; false when
  // refused (the caller keeps it).
  bool Add(TItem AItem);
  // Creates an item of class AType with this collection as owner and appends
  // it; nullptr when the class is not admitted (nothing is created then).
  TItem Add(TClass AType);
  // Inserts AItem (taking it over) at AIndex, 0 up to the count, when CanAdd
  // admits its class; false when refused (the caller keeps it). A bad index
  // raises before anything changes or is reported.
  bool Insert(int32_t AIndex, TItem AItem);
  // Creates an item of class AType and inserts it at AIndex; nullptr when the
  // class is not admitted. A bad index raises and frees the new item.
  TItem Insert(int32_t AIndex, TClass AType);
  void Delete(int32_t AIndex);
  // Removes and frees AItem; nothing (no report) when it is not held.
  void Remove(TItem AItem);
  void Clear();
  void Swap(int32_t AIndex1, int32_t AIndex2);
  void MoveTo(int32_t AIndex1, int32_t AIndex2);
  void MoveTo(TItem AItem, int32_t AIndex);
  // Sorts by ACompareFunc (< 0, 0, > 0) and reports every moved item once.
  void Sort(const TFunc<TItem, TItem, int32_t>& ACompareFunc);

  // Streaming (Korvane.Types.Serialization.cpp). The classic stream stores
  // the items as the defined property "Items" (written when there are any):
  // the collection marker, per item a list with "_" naming its class, then
  // its properties; documents hold them as the array "*", read under "*" or "Items".
  void DefineProperties(TFiler* AFiler) override;
  virtual void ReadData(TReader* AReader);
  virtual void WriteData(TWriter* AWriter);
  // Nothing while the owning component is written by the classic stream, or
  // when empty without Defaults; otherwise the array "*", one element per item.
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  // Clears the collection, then appends an item per element; each element's
  // class is checked (registered, admitted by CanAdd) before its item is made.
  // Both streams read an item's properties before it joins, so its added
  // report shows the values read; an item that fails to read is freed unseen.
  // A class carrying FixedCollectionAttribute (Korvane.Serialization.h) keeps
  // its items in both streams: the stored items are read into them in order,
  // with no reports; stored items beyond them are skipped, or appended when
  // the class carries AllowCollectionExpantionAttribute.
  void SerializationRead(IReader* AReader) override;

  static void PersistentCollectionItemAdded(TPersistentCollection* ACollection, TItem AItem);
  static void PersistentCollectionItemRemoved(TPersistentCollection* ACollection, TItem AItem);
  static void PersistentCollectionOrderChanged(TPersistentCollection* ACollection, TItem AItem1, TItem AItem2);
  static void PersistentCollectionItemMoved(TPersistentCollection* ACollection, TItem AItem, int32_t AOldIndex,
                                            int32_t ANewIndex);

protected:
  // Subscribers (an error ends them, swallowed), the collection notifiers, then NotifyProp.
  virtual void DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction);
  // AProc under the write lock.
  void Locked(const TProc<>& AProc);
  void CheckIndex(int32_t AIndex) const;
  // Removes the item at AIndex under the lock, freeing it, with both reports.
  void DeleteReported(int32_t AIndex);
  // Where AItem, at AIndex before the subscribers ran, is now; -1 when it is
  // no longer held.
  int32_t IndexNow(int32_t AIndex, const TLockPersistent* AItem) const;
  // A new item of class AType owned by this collection but not yet held;
  // nullptr when the class is not admitted.
  TItem NewItem(TClass AType);
  // Appends an item that was read (freeing it when refused); a read that
  // raises in AReadProc frees the item before the error goes on.
  void AddRead(TItem AItem, const TProc<>& AReadProc);

  std::vector<TItem> FList;

private:
  TPersistentCollectionChangeNotify FOnChangeNotify;
};

// The typed view a collection property derives from: T is a lock persistent.
template <class T> class TTypedPersistentCollection : public TPersistentCollection {
  KV_CLASS_INLINE(TTypedPersistentCollection, TPersistentCollection)
public:
  using TQueryType = IContainerQuery<TTypedPersistentCollection*, IArrayList<T*>, T*>;
  using TPersistentCollection::TPersistentCollection;

  T* GetItem(int32_t AIndex) const { return static_cast<T*>(TPersistentCollection::GetItem(AIndex)); }
  void SetItem(int32_t AIndex, T* AItem) { TPersistentCollection::SetItem(AIndex, AItem); }
  T* operator[](int32_t AIndex) const { return GetItem(AIndex); }

  bool CanAdd(TClass AType) override { return AType && AType->InheritsFrom(T::ClassInfo()); }

  // A new item of class AType (T by default).
  T* Add(TClass AType = T::ClassInfo()) { return static_cast<T*>(TPersistentCollection::Add(AType)); }
  bool Add(T* AItem) { return TPersistentCollection::Add(AItem); }

  // The typed forward walk (GetEnumerator stays the untyped one of IEnumerable).
  Ref<IEnumerator<T*>> GetTypedEnumerator() { return TBasicListEnumerator<T*>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<T*>> GetReverse() {
    return TAutoReverseEnumeratorHost<T*>::Create(CountFunc(), ItemFunc());
  }
  Ref<IEnumerator<T*>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<T*>::template CreateQuery<TTypedPersistentCollection*>(
        this, [this, AReverse]() -> Ref<IEnumerator<T*>> {
          return AReverse ? GetReverseEnumerator() : GetTypedEnumerator();
        });
  }

  void Sort(const TFunc<T*, T*, int32_t>& ACompareFunc) {
    TPersistentCollection::Sort([ACompareFunc](TLockPersistent* A, TLockPersistent* B) {
      return ACompareFunc(static_cast<T*>(A), static_cast<T*>(B));
    });
  }

  // Removes every item ARemoveFunc accepts, from the last index down, each with
  // its removing and removed reports and a change notification. No lock.
  TTypedPersistentCollection* Remove(const TFunc<T*, bool>& ARemoveFunc) {
    for (int32_t i = GetCount() - 1; i >= 0; --i) {
      if (i >= GetCount()) continue;
      T* item = GetItem(i);
      if (!ARemoveFunc(item)) continue;
      DoNotify(item, item, poRemoving);
      const int32_t index = IndexNow(i, item);
      if (index < 0) continue; // a subscriber took it out
      FList.erase(FList.begin() + index);
      item->Free();
      DoNotify(item, item, poRemoved);
      FLock->ChangeNotify();
    }
    return this;
  }
  void Remove(T* AItem) { TPersistentCollection::Remove(AItem); }

private:
  TCountFunc CountFunc() {
    return [this] { return GetCount(); };
  }
  TGetItemFunc<T*> ItemFunc() {
    return [this](int32_t AIndex) { return GetItem(AIndex); };
  }
};

// A lock persistent that also knows the component that owns it (not counted:
// the owner frees it). GetOwnerComponent, also through the base, answers that
// component, not the first one up the owner chain.
template <class T> class TTypedOwnedPersistent : public TLockPersistent {
  KV_CLASS_INLINE(TTypedOwnedPersistent, TLockPersistent)
public:
  explicit TTypedOwnedPersistent(T* AOwnerComponent = nullptr, TPersistent* AOwner = nullptr,
                                 const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr)
      : TLockPersistent(AOwner, ALock, AOnChange), FOwnerComponent(AOwnerComponent) {}
  T* GetOwnerComponent() override { return FOwnerComponent; }

protected:
  T* FOwnerComponent;
};

// ---------------------------------------------------------------------------
// Lock collections

// A platform collection that carries its owner's lock; changes of its list and
// of its items are reported on that lock.
class TLockCollection : public TCollection {
  KV_CLASS(TLockCollection, TCollection)
public:
  // ALock nil: the collection makes a lock of its own.
  TLockCollection(TPersistent* AOwner, const Ref<IChangeNotifyLock>& ALock, TClass AItemClass);
  static TLockCollection* CreateEx(TPersistent* AOwner, const Ref<IChangeNotifyLock>& ALock, TClass AItemClass) {
    return Create(AOwner, ALock, AItemClass);
  }
  TPersistent* GetOwner() override { return FOwner; }
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }

protected:
  void Update(TCollectionItem* Item) override;
  Ref<IChangeNotifyLock> FLock;
  TPersistent* FOwner;
};

// The item base of lock collections: its setters take the collection's lock,
// which changes with the collection it moves to (a lock of its own while it
// belongs to none, also after a collection refused it).
class TLockCollectionItem : public TCollectionItem, public IInterface {
  KV_CLASS(TLockCollectionItem, TCollectionItem, IInterface)
public:
  explicit TLockCollectionItem(TCollection* ACollection = nullptr);
  void SetCollection(TCollection* Value) override;
  // The collection's lock (or the item's own while it belongs to none).
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }

protected:
  Ref<IChangeNotifyLock> FLock;

private:
  void TakeLock();
};

// Typed, lock-guarded access over a lock collection of T items.
template <class T> class TTypedCollection : public TLockCollection {
  KV_CLASS_INLINE(TTypedCollection, TLockCollection)
public:
  using TQueryType = IContainerQuery<TTypedCollection*, IArrayList<T*>, T*>;

  explicit TTypedCollection(TPersistent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr)
      : TLockCollection(AOwner, ALock, T::ClassInfo()) {}

  // The item at AIndex, read under the read lock.
  virtual T* GetItem(int32_t AIndex) {
    Ref<ILockSection> section = FLock->ReadLock();
    return static_cast<T*>(Items(AIndex));
  }
  virtual T* GetNoLockItem(int32_t AIndex) { return static_cast<T*>(Items(AIndex)); }
  // Copies AItem into the item at AIndex, under the write lock.
  virtual void SetItem(int32_t AIndex, T* AItem) {
    Ref<ILockSection> section = FLock->WriteLock();
    TCollection::SetItem(AIndex, AItem);
  }
  virtual T* Add() {
    Ref<ILockSection> section = FLock->WriteLock();
    return static_cast<T*>(TCollection::Add());
  }

  Ref<IEnumerator<T*>> GetEnumerator() { return TBasicListEnumerator<T*>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<T*>> GetReverse() {
    return TAutoReverseEnumeratorHost<T*>::Create(CountFunc(), ItemFunc());
  }
  Ref<IEnumerator<T*>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<T*>::template CreateQuery<TTypedCollection*>(this, [this, AReverse]() -> Ref<IEnumerator<T*>> {
      return AReverse ? GetReverseEnumerator() : GetEnumerator();
    });
  }

private:
  TCountFunc CountFunc() {
    return [this] { return Count(); };
  }
  TGetItemFunc<T*> ItemFunc() {
    return [this](int32_t AIndex) { return GetItem(AIndex); };
  }
};

// An item whose collection is typed as T.
template <class T> class TTypedCollectionItem : public TLockCollectionItem {
  KV_CLASS_INLINE(TTypedCollectionItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  T* GetIntCollection() const { return static_cast<T*>(Collection()); }
  void SetIntCollection(T* AValue) { SetCollection(AValue); }
};

// A typed collection of a lock component (TOwner), on its lock by default.
template <class TOwner, class TItem> class TTypedOwnerComponentCollection : public TTypedCollection<TItem> {
  KV_CLASS_INLINE(TTypedOwnerComponentCollection, TTypedCollection<TItem>)
public:
  explicit TTypedOwnerComponentCollection(TOwner* AOwner) : TTypedCollection<TItem>(AOwner, AOwner->Lock()) {}
  TTypedOwnerComponentCollection(TOwner* AOwner, const Ref<IChangeNotifyLock>& ALock)
      : TTypedCollection<TItem>(AOwner, ALock) {}
  static TTypedOwnerComponentCollection* CreateEx(TOwner* AOwner) { return TTypedOwnerComponentCollection::Create(AOwner); }
  static TTypedOwnerComponentCollection* CreateLock(TOwner* AOwner, const Ref<IChangeNotifyLock>& ALock) {
    return TTypedOwnerComponentCollection::Create(AOwner, ALock);
  }
  TOwner* GetOwnerComponent() const { return static_cast<TOwner*>(this->FOwner); }
};

// A typed collection of a lock persistent (TOwner), on its lock.
template <class TOwner, class TItem> class TTypedOwnerPropertyCollection : public TTypedCollection<TItem> {
  KV_CLASS_INLINE(TTypedOwnerPropertyCollection, TTypedCollection<TItem>)
public:
  explicit TTypedOwnerPropertyCollection(TOwner* AOwnerProperty)
      : TTypedCollection<TItem>(AOwnerProperty, AOwnerProperty->Lock()) {}
  static TTypedOwnerPropertyCollection* CreateEx(TOwner* AOwnerProperty) {
    return TTypedOwnerPropertyCollection::Create(AOwnerProperty);
  }
  TOwner* GetOwnerProperty() const { return static_cast<TOwner*>(this->FOwner); }
};

// ---------------------------------------------------------------------------
// Lock setter limited by the published property's attributes

template <class T>
bool PropertySetter(TBasicLockChangeNotifyLock* ALock, TObject* AOwner, const String& APropertyName, T& APropValue,
                    const T& AValue, const TProc<>& AUpdatedFunc = nullptr, bool AStopLock = false) {
  const TPublishedProperty* prop = FindPublishedProperty(AOwner->ClassType(), APropertyName);
  Assert(prop != nullptr, detail::TypesUnit, 1756);
  return ALock->Setter(APropValue, prop->ApplyLimits<T>(AValue), AUpdatedFunc, AStopLock);
}

} // namespace Korvane
