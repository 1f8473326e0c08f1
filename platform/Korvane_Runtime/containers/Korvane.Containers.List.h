// Change-notifying containers: the runtime base every container derives from
// (non-template, in Korvane_Runtime), the generic base that subscribes to
// notifying items, the linked list, the array list, and the string and object
// array lists.
//
// Rules kept here:
// - The array list's RemoveOne(item) answers the position the item had, or -1
//   when no equal item is held; 0 is a position like any other, so callers
//   test the answer with >= 0, never as a truth value.
// - Sort with a caller's comparison reads and writes only inside the items,
//   whatever the comparison answers: one that is no consistent order (a <= b
//   for a < b, a random answer) leaves some arrangement of the same items.
//   Items that compare equal keep their order.
// - Adding an item subscribes it before the change notification goes out, so
//   a handler of that notification may remove or add items: what it removes
//   leaves no subscription behind, and no freed item is read afterwards.
#pragma once

#include <algorithm>
#include <mutex>

#include "Korvane.Containers.Common.h"
#include "Korvane.Containers.Utils.h"

namespace Korvane {

// The subscription store behind a change-notifying object.
struct IChangeNotifySupport : IInterface {
  KV_GUID(IChangeNotifySupport, "{3F0C9E11-6A52-4B8E-9D1A-52C7F4B0E6A1}")
  // Calls every change subscription.
  virtual void ChangeNotify() = 0;
  virtual TProc<> AddChangeNotification(const TProc<>& AProc) = 0;
  virtual bool RemoveChangeNotification(const TProc<>& AProc) = 0;
  virtual TProc<> AddDestroyNotification(const TProc<>& AProc) = 0;
  virtual bool RemoveDestroyNotification(const TProc<>& AProc) = 0;
  // Calls every destroy subscription (the owner is being destroyed).
  virtual void DestroyNotify() = 0;
};

// The subscription store: each Add is a subscription of its own, identified by
// the value it returns. Subscriptions are called in the order they were made;
// a procedure may add or remove subscriptions while it runs (it sees the list
// as it was when the notification began, less those removed meanwhile). Safe
// to use from several threads.
Ref<IChangeNotifySupport> CreateChangeNotifySupport();

// One subscription of a container to one of its items.
struct TInterfacedChangeNotifyItem {
  TObject* ObjectItem = nullptr;
  TProc<> OnChangeProc;
  TProc<> OnDestroyProc;

  TInterfacedChangeNotifyItem() = default;
  TInterfacedChangeNotifyItem(TObject* AObjectItem, TProc<> AOnChangeProc, TProc<> AOnDestroyProc)
      : ObjectItem(AObjectItem), OnChangeProc(std::move(AOnChangeProc)), OnDestroyProc(std::move(AOnDestroyProc)) {}
  static TInterfacedChangeNotifyItem Create(TObject* AObjectItem, TProc<> AOnChangeProc, TProc<> AOnDestroyProc) {
    return {AObjectItem, std::move(AOnChangeProc), std::move(AOnDestroyProc)};
  }
  bool operator==(const TInterfacedChangeNotifyItem&) const = default;
};

// Reference-counted object with change and destroy subscriptions. The
// subscription store is made on the first subscription; ChangeNotify does
// nothing while there is none. Destroy subscriptions run in BeforeDestruction,
// while the object is still whole.
class TInterfacedChangeNotifyObject : public TInterfacedObject, public IChangeNotification {
  KV_CLASS(TInterfacedChangeNotifyObject, TInterfacedObject, IChangeNotification)
public:
  void BeforeDestruction() override;

protected:
  // Tells the subscribers that the object changed; nothing while there is none.
  void ChangeNotify() {
    if (FChangeNotifySupport) FChangeNotifySupport->ChangeNotify();
  }
  Ref<IChangeNotifySupport> FChangeNotifySupport;

private:
  TProc<> AddChangeNotification(const TProc<>& AProc) override;
  void RemoveChangeNotification(const TProc<>& AProc) override;
  TProc<> AddDestroyNotification(const TProc<>& AProc) override;
  void RemoveDestroyNotification(const TProc<>& AProc) override;
  IChangeNotifySupport& Support();
};

// ---------------------------------------------------------------------------
// Change-notifying container base

template <class T> struct ILinkedList;
template <class T> struct IArrayList;

namespace detail {

// The IChangeNotification of an object, without counting (the object may be
// an item the container holds uncounted).
inline IChangeNotification* ChangeNotificationOf(TObject* AObject) {
  void* p = nullptr;
  if (AObject && AObject->GetInterface(IChangeNotification::IID, &p)) return static_cast<IChangeNotification*>(p);
  return nullptr;
}

// The IChangeNotification an item offers, by the kind of its type: objects are
// asked through their interface table, interfaces are queried; values never
// offer it. AHolder keeps a queried interface for the caller.
template <class T> IChangeNotification* ItemChangeNotification(const T& AItem, Ref<IChangeNotification>& AHolder) {
  if constexpr (TItemKindOf<T>::IsObject) {
    return ChangeNotificationOf(ItemObject(AItem));
  } else if constexpr (TItemKindOf<T>::IsInterface) {
    IInterface* intf = nullptr;
    if constexpr (std::is_pointer_v<T>) intf = AItem;
    else intf = AItem.Get();
    Supports<IChangeNotification>(intf, AHolder);
    return AHolder.Get();
  } else {
    static_cast<void>(AItem);
    static_cast<void>(AHolder);
    return nullptr;
  }
}

[[noreturn]] inline void RaiseListIndex() { throw EArgumentOutOfRangeException("Argument out of range"); }

inline void CheckIndex(int32_t AIndex, size_t ACount) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= ACount) [[unlikely]]
    RaiseListIndex();
}

// True when AIntf is implemented by AObject itself.
inline bool IsSameObject(IInterface* AIntf, const TObject* AObject) { return InterfaceToObject(AIntf) == AObject; }

} // namespace detail

// Generic base of the change-notifying containers: while an item that reports
// its own changes (implements IChangeNotification) is held, the container is
// subscribed to it, so a change of the item is a change of the container; an
// item that is destroyed is forgotten by the subscription bookkeeping (it
// stays among the contents). Subscriptions are made only while the
// container's own subscription store exists (someone subscribed to it).
template <class T> class TTypedInterfacedChangeNotifyObject : public TInterfacedChangeNotifyObject {
  KV_CLASS_INLINE(TTypedInterfacedChangeNotifyObject, TInterfacedChangeNotifyObject)
public:
  // Fills a new container once its construction is complete.
  using TFill = TProc<TTypedInterfacedChangeNotifyObject*>;

  TTypedInterfacedChangeNotifyObject() = default;
  // AFill runs from AfterConstruction, so a container filled by a named
  // constructor adds through the overrides of its own class; the creator's
  // reference keeps it alive meanwhile. A failing fill drops the
  // subscriptions it made and the construction fails.
  explicit TTypedInterfacedChangeNotifyObject(TFill AFill) : FPendingFill(std::move(AFill)) {}

  void AfterConstruction() override {
    inherited::AfterConstruction();
    if (!FPendingFill) return;
    TFill fill = std::move(FPendingFill);
    FPendingFill = nullptr;
    try {
      fill(this);
    } catch (...) {
      UndelegateAll();
      throw;
    }
  }

  void BeforeDestruction() override {
    UndelegateAll();
    inherited::BeforeDestruction();
  }

protected:
  // After an item has entered the container.
  void DelegateNotify(const T& AItem);
  // When one occurrence of an item leaves the container: drops its oldest subscription.
  void UndelegateNotify(const T& AItem);
  // Drops every subscription.
  void UndelegateAll();
  // The item AObject is being destroyed: forget its subscriptions.
  void InternalRemoveNotification(TObject* AObject);

  // One record per subscription, in subscription order; nil while there is none.
  Ref<ILinkedList<TInterfacedChangeNotifyItem>> FDelegatedNotications;

private:
  TFill FPendingFill;
};

// ---------------------------------------------------------------------------
// Linked list

// A singly linked list: constant-time adding at both ends, reading the last
// item and taking the first off. Searches and removals run from the first
// item; every removal notifies.
template <class T> struct ILinkedList : IEnumerable<T> {
  KV_GUID(ILinkedList, "{755EACF6-A7BC-4EA5-AF72-A6FC7D7155C2}")
  using TSelf = Ref<ILinkedList<T>>;
  using TQueryIntf = IContainerQuery<ILinkedList<T>, ILinkedList<T>, T>;

  virtual int32_t GetCount() = 0;
  // The last item, or the default of T.
  virtual T Last() = 0;
  virtual bool Last(T& ARes) = 0;
  virtual TSelf ForLast(const TItemProc<T>& AProc) = 0;
  // Takes the first item off (the default of T when empty).
  virtual T PopFirst() = 0;
  virtual TSelf PopFirst(T& ARes) = 0;
  virtual TSelf PopFirst(const TItemProc<T>& AProc) = 0;
  virtual bool IfPopFirst(T& ARes) = 0;
  virtual bool IfPopFirst(const TItemProc<T>& AProc) = 0;
  virtual TSelf Add(const T& AItem) = 0;
  virtual TSelf AddFirst(const T& AItem) = 0;
  virtual TSelf Append(const Ref<IEnumerable<T>>& AOther) = 0;
  virtual TSelf Append(const std::vector<T>& AItems) = 0;
  virtual TSelf Assign(const Ref<IEnumerable<T>>& AOther) = 0;
  // The first equal item (by the default comparer) goes.
  virtual bool FindAndRemoveOne(const T& AItem) = 0;
  virtual bool FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, T& ARes) = 0;
  virtual TSelf FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  virtual TSelf RemoveOne(const T& AItem) = 0;
  virtual TSelf RemoveOne(const TCompareFunc<T>& ACompareFunc) = 0;
  virtual TSelf RemoveAll(const T& AItem) = 0;
  virtual TSelf RemoveAll(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  virtual TSelf Clear() = 0;
  virtual T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const TFunc<T>& ACreateFunc) = 0;
  virtual T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const T& AItem) = 0;
  virtual Ref<TQueryIntf> Query() = 0;

  int32_t Count() { return GetCount(); }
};

template <class T>
class TLinkedList : public TTypedInterfacedChangeNotifyObject<T>, public ILinkedList<T>, public IList {
  using TBase = TTypedInterfacedChangeNotifyObject<T>;
  KV_CLASS_INLINE(TLinkedList, TBase, ILinkedList<T>, IList)
public:
  using TSelf = Ref<ILinkedList<T>>;
  using TQueryIntf = typename ILinkedList<T>::TQueryIntf;

  struct TNode {
    TNode* Next;
    T Data;
  };
  using PNode = TNode*;
  using PPNode = TNode**;

  // Walks the links live: items added at the end during a walk are visited.
  // Removing the current item during a walk leaves it without a current item
  // and the walk goes on with the item that followed it; emptying the list
  // sends it back to the front. It holds no reference to the list; once the
  // list is gone, the walk is over.
  class TEnumerator : public TBasicEnumerator<T> {
    KV_CLASS_INLINE(TEnumerator, TBasicEnumerator<T>)
  public:
    explicit TEnumerator(TLinkedList* AList) : FList(AList) {
      Reset();
      AList->AttachWalk(this);
    }
    ~TEnumerator() override {
      if (FList) FList->DetachWalk(this);
    }
    void Reset() override {
      FPNode = FList ? &FList->FFirst : &FNoNode;
      FNode = nullptr;
    }
    bool MoveNext() override {
      PNode next = *FPNode;
      if (!next) return false;
      FNode = next;
      FPNode = &next->Next;
      return true;
    }
    T GenericGetCurrent() override {
      if (!FNode) [[unlikely]] throw EInvalidOperation("No current item");
      return FNode->Data;
    }

  private:
    friend class TLinkedList;
    TLinkedList* FList;
    PNode FNoNode = nullptr; // the end a walk of a freed list stands at
    PPNode FPNode = nullptr;
    PNode FNode = nullptr;
  };

  TLinkedList() { FComparer = detail::ContainerComparer<T>(); }
  explicit TLinkedList(typename TBase::TFill AFill) : TBase(std::move(AFill)) {
    FComparer = detail::ContainerComparer<T>();
  }
  // Frees the nodes without a change notification: the destroy notification
  // has already gone out.
  ~TLinkedList() override {
    {
      std::lock_guard guard(FWalksMutex);
      for (TEnumerator* walk : FWalks) {
        walk->FList = nullptr;
        walk->Reset();
      }
    }
    PNode node = std::exchange(FFirst, nullptr);
    FLast = nullptr;
    FCount = 0;
    while (node) delete std::exchange(node, node->Next);
  }

  // A list of the items AEnumerator yields from its current position; the
  // list frees the enumerator object.
  static TLinkedList* CreateEnumerator(::Korvane::TEnumerator<T>* AEnumerator) {
    if (!AEnumerator) throw EArgumentNilException();
    return Fill([AEnumerator](TLinkedList* ASelf) {
      struct TOwned {
        ::Korvane::TEnumerator<T>* E;
        ~TOwned() { FreeObject(E); }
      } owned{AEnumerator};
      while (AEnumerator->MoveNext()) ASelf->Add(AEnumerator->GetCurrent());
    });
  }
  // A list of the items AEnumerator yields; the enumerator stays the caller's.
  static TLinkedList* CreateEnumerator(const Ref<IEnumerator<T>>& AEnumerator) {
    return Fill([AEnumerator](TLinkedList* ASelf) {
      while (AEnumerator->MoveNext()) ASelf->Add(AEnumerator->GenericGetCurrent());
    });
  }
  // A list with the items of AOther, first to last (counted items shared).
  static TLinkedList* CreateCopy(const Ref<ILinkedList<T>>& AOther) {
    return Fill([AOther](TLinkedList* ASelf) { AOther->Query()->ForEach([ASelf](const T& AItem) { ASelf->Add(AItem); }); });
  }

  int32_t GetCount() override { return FCount; }

  T Last() override { return FLast ? FLast->Data : T{}; }
  bool Last(T& ARes) override {
    if (FLast) {
      ARes = FLast->Data;
      return true;
    }
    ARes = T{};
    return false;
  }
  TSelf ForLast(const TItemProc<T>& AProc) override {
    if (FLast) AProc(FLast->Data);
    return Self();
  }

  T PopFirst() override {
    if (!FFirst) return T{};
    T item = TakeFirst();
    this->ChangeNotify();
    return item;
  }
  TSelf PopFirst(T& ARes) override {
    IfPopFirst(ARes);
    return Self();
  }
  TSelf PopFirst(const TItemProc<T>& AProc) override {
    IfPopFirst(AProc);
    return Self();
  }
  bool IfPopFirst(T& ARes) override {
    if (!FFirst) {
      ARes = T{};
      return false;
    }
    ARes = FFirst->Data;
    TakeFirst();
    this->ChangeNotify();
    return true;
  }
  bool IfPopFirst(const TItemProc<T>& AProc) override {
    if (!FFirst) return false;
    T item = TakeFirst();
    AProc(item);
    this->ChangeNotify();
    return true;
  }

  TSelf Add(const T& AItem) override {
    PNode node = new TNode{nullptr, AItem};
    ++FCount;
    if (FLast) FLast->Next = node;
    else FFirst = node;
    FLast = node;
    this->DelegateNotify(node->Data);
    this->ChangeNotify();
    return Self();
  }
  TSelf AddFirst(const T& AItem) override {
    PNode node = new TNode{FFirst, AItem};
    ++FCount;
    if (!FLast) FLast = node;
    FFirst = node;
    ++FRelinks;
    this->DelegateNotify(node->Data);
    this->ChangeNotify();
    return Self();
  }
  // Appending the list to itself appends the items present at the call.
  TSelf Append(const Ref<IEnumerable<T>>& AOther) override {
    if (detail::IsSameObject(AOther.Get(), this)) {
      int32_t n = FCount;
      for (PNode node = FFirst; n-- > 0; node = node->Next) Add(T(node->Data));
      return Self();
    }
    Ref<IEnumerator<T>> e = AOther->GetEnumerator();
    while (e->MoveNext()) Add(e->GenericGetCurrent());
    return Self();
  }
  TSelf Append(const std::vector<T>& AItems) override {
    for (const T& item : AItems) Add(item);
    return Self();
  }
  TSelf Assign(const Ref<IEnumerable<T>>& AOther) override {
    if (detail::IsSameObject(AOther.Get(), this)) return Self();
    Clear();
    return Append(AOther);
  }

  bool FindAndRemoveOne(const T& AItem) override {
    TFound link = FindLink([&](const T& AStored) { return Same(AStored, AItem); });
    if (!link) return false;
    T item = Unlink(link);
    this->ChangeNotify();
    this->UndelegateNotify(item);
    return true;
  }
  bool FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, T& ARes) override {
    TFound link = FindLink([&](const T& AStored) { return ACompareFunc(AStored); });
    if (!link) return false;
    ARes = Unlink(link);
    this->ChangeNotify();
    this->UndelegateNotify(ARes);
    return true;
  }
  TSelf FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) override {
    TFound link = FindLink([&](const T& AStored) { return ACompareFunc(AStored); });
    if (link) {
      T item = Unlink(link);
      this->ChangeNotify();
      AFoundProc(item);
      this->UndelegateNotify(item);
    }
    return Self();
  }
  TSelf RemoveOne(const T& AItem) override {
    TFound link = FindLink([&](const T& AStored) { return Same(AStored, AItem); });
    if (link) {
      this->UndelegateNotify((*link.Link)->Data);
      Unlink(link);
      this->ChangeNotify();
    }
    return Self();
  }
  TSelf RemoveOne(const TCompareFunc<T>& ACompareFunc) override {
    T discarded{};
    FindAndRemoveOne(ACompareFunc, discarded);
    return Self();
  }
  TSelf RemoveAll(const T& AItem) override {
    RemoveEvery([&](const T& AStored) { return Same(AStored, AItem); }, nullptr);
    return Self();
  }
  TSelf RemoveAll(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) override {
    RemoveEvery([&](const T& AStored) { return ACompareFunc(AStored); }, AFoundProc);
    return Self();
  }
  TSelf Clear() override {
    InternalClear();
    return Self();
  }

  T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const TFunc<T>& ACreateFunc) override {
    T res{};
    if (Query()->IfFind(ACompareFunc, res)) return res;
    res = ACreateFunc();
    Add(res);
    return res;
  }
  T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const T& AItem) override {
    T res{};
    if (Query()->IfFind(ACompareFunc, res)) return res;
    res = AItem;
    Add(res);
    return res;
  }

  Ref<TQueryIntf> Query() override {
    TLinkedList* self = this;
    return TContainerQuery<ILinkedList<T>, ILinkedList<T>, T>::Create(
        Self(), [self] { return self->GetEnumerator(); }, [] { return CreateList(); },
        [](const TSelf& AList, const T& AItem) { AddQueryListItem(AList, AItem); });
  }

  Ref<IEnumerator<T>> GetEnumerator() override { return TEnumerator::Create(this); }

  Ref<IEnumerator<TValue>> GetValueEnumerator() override { return TGenricValueEnumerator<T>::Create(GetEnumerator()); }
  void ClearValues() override { InternalClear(); }
  TValue GetNewValue() override { return TValue::From<T>(T{}); }
  void AddValue(const TValue& AValue) override { Add(AValue.AsType<T>()); }

protected:
  void ProcedureAdd(const T& AItem) { Add(AItem); }
  static TSelf CreateList() { return TLinkedList::Create(); }
  static void AddQueryListItem(const TSelf& AList, const T& AItem) { AList->Add(AItem); }

  // Frees every node, drops every subscription, then notifies once.
  void InternalClear() {
    PNode node = std::exchange(FFirst, nullptr);
    FLast = nullptr;
    FCount = 0;
    ++FRelinks;
    {
      std::lock_guard guard(FWalksMutex);
      for (TEnumerator* walk : FWalks) walk->Reset();
    }
    while (node) delete std::exchange(node, node->Next);
    this->UndelegateAll();
    this->ChangeNotify();
  }

  PNode FFirst = nullptr;
  PNode FLast = nullptr;
  int32_t FCount = 0;
  Ref<IComparer<T>> FComparer;

private:
  // The walks in progress, so that a node is never freed under one of them;
  // guarded, as walks may be made on several threads at once.
  std::mutex FWalksMutex;
  std::vector<TEnumerator*> FWalks;
  // Counts the changes that take nodes out or link one at the front: a search
  // whose condition or procedure made one cannot trust the links it holds.
  uint32_t FRelinks = 0;
  [[noreturn]] static void RaiseChangedInSearch() {
    throw EInvalidOperation("The list was changed by a function called while it was searched");
  }

  void AttachWalk(TEnumerator* AWalk) {
    std::lock_guard guard(FWalksMutex);
    FWalks.push_back(AWalk);
  }
  void DetachWalk(TEnumerator* AWalk) {
    std::lock_guard guard(FWalksMutex);
    std::erase(FWalks, AWalk);
  }
  // ANode is out of the chain and about to be freed; ALink now leads to the
  // node that followed it. A walk standing on ANode goes on from ALink.
  void NodeUnlinked(PNode ANode, PPNode ALink) {
    ++FRelinks;
    std::lock_guard guard(FWalksMutex);
    for (TEnumerator* walk : FWalks) {
      if (walk->FPNode == &ANode->Next) walk->FPNode = ALink;
      if (walk->FNode == ANode) walk->FNode = nullptr;
    }
  }

  TSelf Self() { return TSelf(static_cast<ILinkedList<T>*>(this)); }

  template <class F> static TLinkedList* Fill(F AFill) {
    return TLinkedList::Create(typename TBase::TFill([AFill](TBase* ASelf) { AFill(static_cast<TLinkedList*>(ASelf)); }));
  }

  bool Same(const T& AStored, const T& AValue) { return detail::CompareWith<T>(FComparer.Get(), AStored, AValue) == 0; }

  // The first node whose item AMatch accepts, the link that leads to it and
  // the node before it; Link is nullptr when none matches.
  struct TFound {
    PPNode Link = nullptr;
    PNode Prev = nullptr;
    explicit operator bool() const { return Link != nullptr; }
  };
  template <class F> TFound FindLink(F&& AMatch) {
    PNode prev = nullptr;
    for (PPNode link = &FFirst; *link; link = &(*link)->Next) {
      const uint32_t relinks = FRelinks;
      const bool match = AMatch((*link)->Data);
      if (relinks != FRelinks) RaiseChangedInSearch();
      if (match) return {link, prev};
      prev = *link;
    }
    return {};
  }

  // Unlinks and frees the found node, keeping FFirst, FLast and FCount right; its item.
  T Unlink(const TFound& AFound) {
    PNode node = *AFound.Link;
    *AFound.Link = node->Next;
    if (FLast == node) FLast = AFound.Prev;
    NodeUnlinked(node, AFound.Link);
    T item = std::move(node->Data);
    delete node;
    --FCount;
    return item;
  }

  // Takes the first node off: unsubscribes its item, frees it; the item.
  T TakeFirst() {
    PNode node = FFirst;
    this->UndelegateNotify(node->Data);
    FFirst = node->Next;
    if (!FFirst) FLast = nullptr;
    NodeUnlinked(node, &FFirst);
    T item = std::move(node->Data);
    delete node;
    --FCount;
    return item;
  }

  // Removes every match in list order, calling AFoundProc (when assigned)
  // with each; then one notification, also when nothing matched. When
  // AFoundProc raises, the item it was given is gone, those after it stay,
  // and the list notifies before the error goes on; so too when AMatch or
  // AFoundProc took items out or added one at the front.
  template <class F> void RemoveEvery(F&& AMatch, const TItemProc<T>& AFoundProc) {
    PNode prev = nullptr;
    PPNode link = &FFirst;
    while (PNode node = *link) {
      uint32_t relinks = FRelinks;
      const bool match = AMatch(node->Data);
      if (relinks != FRelinks) {
        this->ChangeNotify();
        RaiseChangedInSearch();
      }
      if (!match) {
        prev = node;
        link = &node->Next;
        continue;
      }
      *link = node->Next;
      if (FLast == node) FLast = prev;
      --FCount;
      NodeUnlinked(node, link);
      relinks = FRelinks;
      if (AFoundProc) {
        try {
          AFoundProc(node->Data);
        } catch (...) {
          // The node is already out of the chain: finish its removal.
          this->UndelegateNotify(node->Data);
          delete node;
          this->ChangeNotify();
          throw;
        }
      }
      this->UndelegateNotify(node->Data);
      delete node;
      if (relinks != FRelinks) {
        this->ChangeNotify();
        RaiseChangedInSearch();
      }
    }
    this->ChangeNotify();
  }
};

// ---------------------------------------------------------------------------
// Array list

// The ordered, indexable list. Adding notifies once and subscribes the item;
// Insert, SetItem, Delete, Swap, Sort and Clear change it without a
// notification (Clear and SetItem leave the subscriptions as they are).
template <class T> struct IArrayList : IReverseEnumerable<T> {
  KV_GUID(IArrayList, "{B15CDC27-7A72-49FC-A4C4-FC8F6B74D246}")
  using TSelf = Ref<IArrayList<T>>;
  using TQueryIntf = IContainerQuery<IArrayList<T>, IArrayList<T>, T>;

  virtual int32_t GetCount() = 0;
  virtual T GetItem(int32_t Index) = 0;
  virtual void SetItem(int32_t AIndex, const T& AItem) = 0;
  virtual TSelf Insert(int32_t AIndex, const T& AItem) = 0;
  virtual TSelf Insert(int32_t AIndex, const Ref<IEnumerable<T>>& AOther) = 0;
  // The first item that satisfies ACompareFunc, or else ACreateFunc's (or
  // AItem), after adding it.
  virtual T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const TFunc<T>& ACreateFunc) = 0;
  virtual T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const T& AItem) = 0;
  virtual TSelf Add(const T& AItem) = 0;
  virtual TSelf AddFront(const T& AItem) = 0;
  // Scans from the last item: the last match goes.
  virtual bool FindAndRemoveOne(const T& AItem) = 0;
  virtual bool FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, T& ARes) = 0;
  virtual TSelf FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  // The first equal item goes; its former index, or -1.
  virtual int32_t RemoveOne(const T& AItem) = 0;
  virtual TSelf RemoveOne(const TCompareFunc<T>& ACompareFunc) = 0;
  virtual bool IfRemoveOne(const TCompareFunc<T>& ACompareFunc) = 0;
  virtual TSelf RemoveAll(const T& AItem) = 0;
  // For each item of AOther, its last occurrence goes.
  virtual TSelf RemoveAll(const Ref<IEnumerable<T>>& AOther) = 0;
  virtual TSelf RemoveAll(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  virtual TSelf Delete(int32_t AIndex) = 0;
  virtual TSelf Delete(int32_t AIndex, int32_t ACount) = 0;
  virtual TSelf Swap(int32_t AIndex1, int32_t AIndex2) = 0;
  virtual TSelf Clear() = 0;
  // In place; a nil comparison sorts by the default comparer.
  virtual TSelf Sort(const TItemComparison<T>& ACompareFunc = nullptr) = 0;
  virtual TSelf Append(const Ref<IEnumerable<T>>& AOther) = 0;
  virtual TSelf Append(const std::vector<T>& AItems) = 0;
  virtual TSelf Assign(const Ref<IEnumerable<T>>& AOther) = 0;
  virtual std::vector<T> ToArray() = 0;
  // First to last, or last to first when AReverse.
  virtual Ref<TQueryIntf> Query(bool AReverse = false) = 0;

  int32_t Count() { return GetCount(); }
};

// TIntf is the interface the list is handed out as: IArrayList<T>, or an
// interface derived from it (the string and object lists), so the object has
// one IArrayList<T>. The class answers IArrayList<T> and IList.
template <class T, class TIntf = IArrayList<T>>
class TArrayList : public TTypedInterfacedChangeNotifyObject<T>, public TIntf, public IList {
  using TBase = TTypedInterfacedChangeNotifyObject<T>;
  KV_CLASS_INLINE(TArrayList, TBase, IArrayList<T>, IList)
public:
  using TSelf = Ref<IArrayList<T>>;
  using TQueryIntf = typename IArrayList<T>::TQueryIntf;

  TArrayList() { FComparer = detail::ContainerComparer<T>(); }
  explicit TArrayList(typename TBase::TFill AFill) : TBase(std::move(AFill)) {
    FComparer = detail::ContainerComparer<T>();
  }

  // The makers below are templates, compiled only where called, so that a
  // base whose TIntf adds members its derived class implements (the string
  // list's), which cannot be made itself, compiles as a whole once.
  // A list of the items AEnumerator yields from its current position; the
  // list frees the enumerator object.
  template <class = void> static TArrayList* CreateEnumerator(::Korvane::TEnumerator<T>* AEnumerator) {
    Assert(AEnumerator != nullptr, detail::ContainersListUnit, 1395);
    return Fill([AEnumerator](TArrayList* ASelf) {
      struct TOwned {
        ::Korvane::TEnumerator<T>* E;
        ~TOwned() { FreeObject(E); }
      } owned{AEnumerator};
      while (AEnumerator->MoveNext()) ASelf->Add(AEnumerator->GetCurrent());
    });
  }
  // A list of the items AEnumerator yields; the enumerator stays the caller's.
  template <class = void> static TArrayList* CreateEnumerator(const Ref<IEnumerator<T>>& AEnumerator) {
    Assert(AEnumerator.Assigned(), detail::ContainersListUnit, 1406);
    return Fill([AEnumerator](TArrayList* ASelf) {
      while (AEnumerator->MoveNext()) ASelf->Add(AEnumerator->GenericGetCurrent());
    });
  }
  // A list with the items of AOther in its forward order (counted items shared).
  template <class = void> static TArrayList* CreateCopy(const Ref<IArrayList<T>>& AOther) {
    Assert(AOther.Assigned(), detail::ContainersListUnit, 1417);
    return Fill([AOther](TArrayList* ASelf) { AOther->Query(false)->ForEach([ASelf](const T& AItem) { ASelf->Add(AItem); }); });
  }
  template <class = void> static TArrayList* CreateArray(const std::vector<T>& AOther) {
    return Fill([&AOther](TArrayList* ASelf) { // runs within Create
      for (const T& item : AOther) ASelf->Add(item);
    });
  }

  // Final, so a caller that holds the concrete list gets them inlined (no
  // virtual call per item); through the interface they stay virtual.
  int32_t GetCount() final { return static_cast<int32_t>(FList.size()); }
  T GetItem(int32_t Index) final {
    detail::CheckIndex(Index, FList.size());
    return FList[static_cast<size_t>(Index)];
  }
  void SetItem(int32_t AIndex, const T& AItem) final {
    detail::CheckIndex(AIndex, FList.size());
    FList[static_cast<size_t>(AIndex)] = AItem;
  }

  // The step that stores a new item at the end; every Add ends here.
  virtual void ProcedureAdd(const T& AItem) {
    FList.push_back(AItem);
    this->DelegateNotify(FList.back());
    this->ChangeNotify();
  }

  TSelf Add(const T& AItem) final {
    ProcedureAdd(AItem);
    return Self();
  }
  TSelf AddFront(const T& AItem) override {
    FList.insert(FList.begin(), AItem);
    this->DelegateNotify(FList.front());
    this->ChangeNotify();
    return Self();
  }
  TSelf Insert(int32_t AIndex, const T& AItem) final {
    InsertAt(AIndex, AItem);
    return Self();
  }
  // Inserting the list into itself inserts the items present at the call.
  TSelf Insert(int32_t AIndex, const Ref<IEnumerable<T>>& AOther) final {
    if (detail::IsSameObject(AOther.Get(), this)) {
      for (const T& item : std::vector<T>(FList.begin(), FList.end())) InsertAt(AIndex++, item);
      return Self();
    }
    Ref<IEnumerator<T>> e = AOther->GetEnumerator();
    while (e->MoveNext()) InsertAt(AIndex++, e->GenericGetCurrent());
    return Self();
  }

  TSelf Delete(int32_t AIndex) final {
    DeleteAt(AIndex);
    return Self();
  }
  // The whole range is checked before anything is unsubscribed or deleted.
  TSelf Delete(int32_t AIndex, int32_t ACount) final {
    if (AIndex < 0 || ACount < 0 || int64_t{AIndex} + ACount > static_cast<int64_t>(FList.size())) [[unlikely]]
      detail::RaiseListIndex();
    for (int32_t k = 0; k < ACount; ++k) this->UndelegateNotify(FList[static_cast<size_t>(AIndex + k)]);
    FList.erase(FList.begin() + AIndex, FList.begin() + AIndex + ACount);
    return Self();
  }
  TSelf Swap(int32_t AIndex1, int32_t AIndex2) final {
    detail::CheckIndex(AIndex1, FList.size());
    detail::CheckIndex(AIndex2, FList.size());
    if (AIndex1 != AIndex2) {
      T tmp = FList[static_cast<size_t>(AIndex1)];
      FList[static_cast<size_t>(AIndex1)] = FList[static_cast<size_t>(AIndex2)];
      FList[static_cast<size_t>(AIndex2)] = std::move(tmp);
    }
    return Self();
  }
  // Not final: a list that keeps more than its items (a package loader's
  // names) empties that too.
  TSelf Clear() override {
    FList.clear();
    return Self();
  }
  TSelf Sort(const TItemComparison<T>& ACompareFunc = nullptr) final {
    // Sorted as a copy that replaces the items at the end: any comparison,
    // consistent or not, raising or not, stays inside the items.
    if (ACompareFunc) {
      std::vector<T> sorted = detail::StableSorted(FList, [&](const T& a, const T& b) { return ACompareFunc(a, b); });
      FList.swap(sorted);
    } else {
      IComparer<T>* comparer = FComparer.Get();
      if (!comparer) detail::RaiseNoComparer();
      std::vector<T> sorted =
          detail::StableSorted(FList, [comparer](const T& a, const T& b) { return comparer->Compare(a, b); });
      FList.swap(sorted);
    }
    return Self();
  }
  // Appending the list to itself appends the items present at the call.
  TSelf Append(const Ref<IEnumerable<T>>& AOther) final {
    if (detail::IsSameObject(AOther.Get(), this)) return Append(std::vector<T>(FList.begin(), FList.end()));
    Ref<IEnumerator<T>> e = AOther->GetEnumerator();
    while (e->MoveNext()) Add(e->GenericGetCurrent());
    return Self();
  }
  TSelf Append(const std::vector<T>& AItems) final {
    for (const T& item : AItems) Add(item);
    return Self();
  }
  TSelf Assign(const Ref<IEnumerable<T>>& AOther) final {
    if (detail::IsSameObject(AOther.Get(), this)) return Self();
    Clear();
    return Append(AOther);
  }
  std::vector<T> ToArray() final {
    std::vector<T> res(static_cast<size_t>(std::max(GetCount(), 0)));
    const int32_t n = std::min(GetCount(), static_cast<int32_t>(res.size()));
    for (int32_t i = 0; i < n; ++i) res[static_cast<size_t>(i)] = GetItem(i);
    return res;
  }

  // -- searching and removal

  T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const TFunc<T>& ACreateFunc) final {
    T res{};
    if (Query(false)->IfFind(ACompareFunc, res)) return res;
    res = ACreateFunc();
    Add(res);
    return res;
  }
  T FindOrAdd(const TCompareFunc<T>& ACompareFunc, const T& AItem) final {
    T res{};
    if (Query(false)->IfFind(ACompareFunc, res)) return res;
    res = AItem;
    Add(res);
    return res;
  }

  bool FindAndRemoveOne(const T& AItem) final {
    for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
      if (Same(StorageItem(i), AItem)) {
        DeleteAt(i);
        return true;
      }
    return false;
  }
  bool FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, T& ARes) final {
    if constexpr (!std::is_trivially_copyable_v<T>) ARes = T{}; // counted data is released on entry
    for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
      if (ACompareFunc(StorageItem(i))) {
        ARes = StorageItem(i);
        DeleteAt(i);
        return true;
      }
    return false;
  }
  TSelf FindAndRemoveOne(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) final {
    for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
      if (ACompareFunc(StorageItem(i))) {
        T item = StorageItem(i);
        DeleteAt(i);
        AFoundProc(item);
        break;
      }
    return Self();
  }
  bool IfRemoveOne(const TCompareFunc<T>& ACompareFunc) final {
    const int32_t count = GetStorageCount();
    for (int32_t i = 0; i < count; ++i)
      if (ACompareFunc(StorageItem(i))) {
        DeleteAt(i);
        return true;
      }
    return false;
  }
  TSelf RemoveOne(const TCompareFunc<T>& ACompareFunc) override {
    IfRemoveOne(ACompareFunc);
    return Self();
  }
  // Removes the first equal item, then notifies and unsubscribes the removed
  // item; an absent item changes nothing and notifies nothing.
  int32_t RemoveOne(const T& AItem) override {
    const int32_t count = GetStorageCount();
    for (int32_t i = 0; i < count; ++i)
      if (Same(FList[static_cast<size_t>(i)], AItem)) {
        T removed = std::move(FList[static_cast<size_t>(i)]);
        FList.erase(FList.begin() + i);
        this->ChangeNotify();
        this->UndelegateNotify(removed);
        return i;
      }
    return -1;
  }
  TSelf RemoveAll(const T& AItem) override {
    for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
      if (Same(StorageItem(i), AItem)) DeleteAt(i);
    return Self();
  }
  TSelf RemoveAll(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) override {
    for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
      if (ACompareFunc(StorageItem(i))) {
        T item = StorageItem(i);
        DeleteAt(i);
        if (AFoundProc) AFoundProc(item);
      }
    return Self();
  }
  TSelf RemoveAll(const Ref<IEnumerable<T>>& AOther) final {
    Ref<IEnumerator<T>> e = AOther->GetEnumerator();
    while (e->MoveNext()) {
      const T value = e->GenericGetCurrent();
      for (int32_t i = GetStorageCount() - 1; i >= 0; --i)
        if (Same(StorageItem(i), value)) {
          DeleteAt(i);
          break;
        }
    }
    return Self();
  }

  // -- enumeration and queries

  // Forward walk through the overridable GetCount and GetItem; it does not keep the list alive.
  Ref<IEnumerator<T>> GetEnumerator() override { return TForwardEnumerator::Create(this); }
  Ref<IReverseEnumeratorHost<T>> GetReverse() override {
    TArrayList* self = this;
    return TAutoReverseEnumeratorHost<T>::Create([self] { return self->GetCount(); },
                                                 [self](int32_t AIndex) { return self->GetItem(AIndex); });
  }
  virtual Ref<IEnumerator<T>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }

  // The query keeps the list alive; each of its operations walks the list as it is then.
  Ref<TQueryIntf> Query(bool AReverse = false) final {
    TArrayList* self = this;
    TCreateEnumeratorFunc<T> walk;
    if (AReverse) walk = [self] { return self->GetReverseEnumerator(); };
    else walk = [self] { return self->GetEnumerator(); };
    return CreateQuery<IArrayList<T>>(Self(), walk);
  }

  // A container query over any source whose results are new array lists.
  template <class TCollection>
  static Ref<IContainerQuery<TCollection, IArrayList<T>, T>> CreateQuery(const TCollectionRef<TCollection>& ACollection,
                                                                        const TCreateEnumeratorFunc<T>& ACreateEnumerator) {
    return TContainerQuery<TCollection, IArrayList<T>, T>::Create(
        ACollection, ACreateEnumerator, [] { return CreateList(); },
        [](const TSelf& AList, const T& AItem) { AddQueryListItem(AList, AItem); });
  }
protected:
  // A new empty base array list of T (whatever class was queried).
  static TSelf CreateList() { return TSelf(TArrayList<T>::Create()); }
  // Adds AItem to a result list that CreateList made: Add without taking
  // and dropping the chaining reference (Add is ProcedureAdd, then the list).
  static void AddQueryListItem(const TSelf& AList, const T& AItem) {
    static_cast<TArrayList<T>*>(AList.Get())->ProcedureAdd(AItem);
  }

public:
  // -- the untyped face

  Ref<IEnumerator<TValue>> GetValueEnumerator() override { return TGenricValueEnumerator<T>::Create(GetEnumerator()); }
  // Empties the list, notifies once (also when empty) and drops every subscription.
  void ClearValues() override {
    FList.clear();
    this->ChangeNotify();
    this->UndelegateAll();
  }
  TValue GetNewValue() override { return TValue::From<T>(T{}); }
  void AddValue(const TValue& AValue) override { Add(AValue.AsType<T>()); }

protected:
  // The forward list walk, asking the list itself rather than through a pair
  // of function objects (the hot path of every forward query).
  class TForwardEnumerator final : public TBasicListEnumerator<T> {
    KV_CLASS_INLINE(TForwardEnumerator, TBasicListEnumerator<T>)
  public:
    explicit TForwardEnumerator(TArrayList* AList) : FOwner(AList) {}
    bool MoveNext() override { return this->StepForward(FOwner->GetCount()); }
    T GenericGetCurrent() override { return FOwner->GetItem(this->FIndex); }

  private:
    TArrayList* FOwner;
  };

  TSelf Self() { return TSelf(static_cast<IArrayList<T>*>(this)); }
  bool Same(const T& AStored, const T& AValue) { return detail::CompareWith<T>(FComparer.Get(), AStored, AValue) == 0; }

  int32_t GetStorageCount() const { return static_cast<int32_t>(FList.size()); }
  // The stored item at AIndex, checked (a function argument may have shrunk the list).
  T StorageItem(int32_t AIndex) const {
    detail::CheckIndex(AIndex, FList.size());
    return FList[static_cast<size_t>(AIndex)];
  }

  void InsertAt(int32_t AIndex, const T& AItem) {
    if (AIndex < 0 || static_cast<size_t>(AIndex) > FList.size()) [[unlikely]]
      detail::RaiseListIndex();
    auto it = FList.insert(FList.begin() + AIndex, AItem);
    this->DelegateNotify(*it);
  }
  // Unsubscribes the item, then deletes it; no notification.
  void DeleteAt(int32_t AIndex) {
    detail::CheckIndex(AIndex, FList.size());
    this->UndelegateNotify(FList[static_cast<size_t>(AIndex)]);
    FList.erase(FList.begin() + AIndex);
  }

  template <class F> static TArrayList* Fill(F AFill) {
    return TArrayList::Create(typename TBase::TFill([AFill](TBase* ASelf) { AFill(static_cast<TArrayList*>(ASelf)); }));
  }

  std::vector<T> FList;
  Ref<IComparer<T>> FComparer;
};

// ---------------------------------------------------------------------------
// String and object array lists

class TStrings;

// An array list of strings with the text operations its callers use.
struct IStringArrayList : IArrayList<String> {
  KV_GUID(IStringArrayList, "{8C1E5B3A-4F2D-4A69-9E07-6B3D2C1F5A84}")
  // Position of the first string equal to AText (case-sensitive), or -1.
  virtual int32_t IndexOf(const String& AText) = 0;
  // Appends AText unless an equal string is already held.
  virtual Ref<IStringArrayList> AddUnique(const String& AText) = 0;
  // The strings joined with ADelimiter.
  virtual String AsDelimiterText(const String& ADelimiter) = 0;
  // Writes the strings, in order, into AStrings: in place of its lines, or
  // after them when AAppend.
  virtual void ToStrings(TStrings* AStrings, bool AAppend = false) = 0;
  // Appends the lines of AStrings, in order.
  virtual Ref<IStringArrayList> AddStrings(TStrings* AStrings) = 0;
};

class TStringArrayList : public TArrayList<String, IStringArrayList> {
  using TBase = TArrayList<String, IStringArrayList>;
  KV_CLASS(TStringArrayList, TBase, IStringArrayList)
public:
  TStringArrayList() = default;
  // A list of the lines of AStrings, in order.
  explicit TStringArrayList(TStrings* AStrings);
  static TStringArrayList* CreateArray(const std::vector<String>& AItems);

  int32_t IndexOf(const String& AText) override;
  Ref<IStringArrayList> AddUnique(const String& AText) override;
  String AsDelimiterText(const String& ADelimiter) override;
  void ToStrings(TStrings* AStrings, bool AAppend = false) override;
  Ref<IStringArrayList> AddStrings(TStrings* AStrings) override;

private:
  using TBase::TBase;
  Ref<IStringArrayList> StringSelf() { return Ref<IStringArrayList>(static_cast<IStringArrayList*>(this)); }
};

// An array list of object references (selections); the list neither keeps
// the objects alive nor frees them.
struct IObjectArrayList : IArrayList<TObject*> {
  KV_GUID(IObjectArrayList, "{2E6A9D41-7B0C-4F83-A5D2-C94E1B7F3068}")
};

class TObjectArrayList : public TArrayList<TObject*, IObjectArrayList> {
  using TBase = TArrayList<TObject*, IObjectArrayList>;
  KV_CLASS(TObjectArrayList, TBase, IObjectArrayList)
public:
  TObjectArrayList() = default;
  static TObjectArrayList* CreateArray(const std::vector<TObject*>& AItems);

private:
  using TBase::TBase;
};

// ---------------------------------------------------------------------------
// TTypedInterfacedChangeNotifyObject

template <class T> void TTypedInterfacedChangeNotifyObject<T>::DelegateNotify(const T& AItem) {
  if constexpr (detail::ReferenceItem<T>) {
    if (!this->FChangeNotifySupport) return;
    Ref<IChangeNotification> holder;
    IChangeNotification* notification = detail::ItemChangeNotification(AItem, holder);
    if (!notification) return;
    if (!FDelegatedNotications) FDelegatedNotications = TLinkedList<TInterfacedChangeNotifyItem>::Create();
    TObject* localObject = InterfaceToObject(notification);
    TTypedInterfacedChangeNotifyObject* self = this;
    TProc<> onDestroy = notification->AddDestroyNotification([self, localObject] { self->InternalRemoveNotification(localObject); });
    TProc<> onChange = notification->AddChangeNotification([self] { self->ChangeNotify(); });
    FDelegatedNotications->Add(TInterfacedChangeNotifyItem::Create(localObject, onChange, onDestroy));
  } else {
    static_cast<void>(AItem);
  }
}

template <class T> void TTypedInterfacedChangeNotifyObject<T>::UndelegateNotify(const T& AItem) {
  if constexpr (detail::ReferenceItem<T>) {
    if (!FDelegatedNotications) return;
    Ref<IChangeNotification> holder;
    IChangeNotification* notification = detail::ItemChangeNotification(AItem, holder);
    TObject* localObject = notification ? InterfaceToObject(notification) : nullptr;
    if (!localObject) return; // no record holds an empty object
    FDelegatedNotications->RemoveOne([notification, localObject](const TInterfacedChangeNotifyItem& ARecord) {
      if (ARecord.ObjectItem != localObject) return false;
      notification->RemoveChangeNotification(ARecord.OnChangeProc);
      notification->RemoveDestroyNotification(ARecord.OnDestroyProc);
      return true;
    });
    if (FDelegatedNotications->GetCount() == 0) FDelegatedNotications = nullptr;
  } else {
    static_cast<void>(AItem);
  }
}

template <class T> void TTypedInterfacedChangeNotifyObject<T>::UndelegateAll() {
  if (!FDelegatedNotications) return;
  Ref<ILinkedList<TInterfacedChangeNotifyItem>> records = std::move(FDelegatedNotications);
  FDelegatedNotications = nullptr;
  records->Query()->ForEach([](const TInterfacedChangeNotifyItem& ARecord) {
    if (IChangeNotification* notification = detail::ChangeNotificationOf(ARecord.ObjectItem)) {
      notification->RemoveChangeNotification(ARecord.OnChangeProc);
      notification->RemoveDestroyNotification(ARecord.OnDestroyProc);
    }
  });
}

template <class T> void TTypedInterfacedChangeNotifyObject<T>::InternalRemoveNotification(TObject* AObject) {
  if (!FDelegatedNotications) return;
  FDelegatedNotications->RemoveAll(
      [AObject](const TInterfacedChangeNotifyItem& ARecord) { return ARecord.ObjectItem == AObject; }, nullptr);
  if (FDelegatedNotications->GetCount() == 0) FDelegatedNotications = nullptr;
}

// ---------------------------------------------------------------------------
// Instantiations compiled once
//
// The instantiations nearly every package uses are compiled once, in
// Korvane_Runtime (Korvane.Containers.List.cpp and .Instances.cpp); other translation units use
// those copies instead of compiling every virtual member again. Every
// container holds its item subscriptions in a TLinkedList of
// TInterfacedChangeNotifyItem, so that one is in every user of a container.
// The classes keep default visibility: a function-local static of these
// members is one object in the process, as before.

#define KV_CONTAINERS_ITEM_INSTANCES_(Prefix, T)                               \
  Prefix template class TBasicEnumerator<T>;                                   \
  Prefix template class TBasicListEnumerator<T>;                               \
  Prefix template class TGenricValueEnumerator<T>;                             \
  Prefix template class TTypedInterfacedChangeNotifyObject<T>;

#define KV_CONTAINERS_LINKED_LIST_INSTANCES_(Prefix, T)                        \
  Prefix template class TLinkedList<T>;                                        \
  Prefix template class TQuery<T, IContainerQuery<ILinkedList<T>, ILinkedList<T>, T>>; \
  Prefix template class TContainerQueryAccess<ILinkedList<T>, ILinkedList<T>, T>; \
  Prefix template class TContainerQuery<ILinkedList<T>, ILinkedList<T>, T>;

#define KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, T)                         \
  Prefix template class TBasicReverseListEnumerator<T>;                        \
  Prefix template class TReverseEnumeratorHost<T>;                             \
  Prefix template class TAutoReverseEnumeratorHost<T>;                         \
  Prefix template class TArrayList<T>;                                         \
  Prefix template class TQuery<T, IContainerQuery<IArrayList<T>, IArrayList<T>, T>>; \
  Prefix template class TContainerQueryAccess<IArrayList<T>, IArrayList<T>, T>; \
  Prefix template class TContainerQuery<IArrayList<T>, IArrayList<T>, T>;

// A package's own element type T compiled once too: KV_ARRAY_LIST_INSTANCES
// with Prefix `extern` in the package's header, after T's list types, and
// with Prefix empty in one of its sources.
#define KV_ARRAY_LIST_INSTANCES(Prefix, T)                                     \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, T)                                     \
  KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, T)

// The list of instantiations, in two halves; Prefix is `extern` here and empty
// in the source that compiles each half: the change-notify items, integers and
// reals in Korvane.Containers.List.cpp, the strings and objects (with the
// bases of the string and object array lists) in
// Korvane.Containers.List.Instances.cpp.
#define KV_CONTAINERS_NUMBER_INSTANCES_(Prefix)                                \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, TInterfacedChangeNotifyItem)           \
  KV_CONTAINERS_LINKED_LIST_INSTANCES_(Prefix, TInterfacedChangeNotifyItem)    \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, int32_t)                               \
  KV_CONTAINERS_LINKED_LIST_INSTANCES_(Prefix, int32_t)                        \
  KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, int32_t)                         \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, double)                                \
  KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, double)
#define KV_CONTAINERS_STRING_OBJECT_INSTANCES_(Prefix)                         \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, String)                                \
  KV_CONTAINERS_LINKED_LIST_INSTANCES_(Prefix, String)                         \
  KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, String)                          \
  KV_CONTAINERS_ITEM_INSTANCES_(Prefix, TObject*)                              \
  KV_CONTAINERS_ARRAY_LIST_INSTANCES_(Prefix, TObject*)                        \
  Prefix template class TArrayList<String, IStringArrayList>;                  \
  Prefix template class TArrayList<TObject*, IObjectArrayList>;
#define KV_CONTAINERS_INSTANCES_(Prefix)                                       \
  KV_CONTAINERS_NUMBER_INSTANCES_(Prefix)                                      \
  KV_CONTAINERS_STRING_OBJECT_INSTANCES_(Prefix)

KV_CONTAINERS_INSTANCES_(extern)

} // namespace Korvane
