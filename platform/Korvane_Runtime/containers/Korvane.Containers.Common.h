// Root interfaces of the container library: enumerables, reverse walks, the
// untyped IList face, the read-only queries (IQuery<T>, TQuery) and the
// container queries that build new collections (IContainerQuery,
// TContainerQuery).
//
// Function objects are the platform's counted closures. Items are handed to
// them by const reference: a condition is TFunc<const T&, bool>, an item
// procedure TProc<const T&>. A lambda taking its item by value fits as well.
#pragma once

#include <algorithm>
#include <vector>

#include "System.Generics.Collections.h"
#include "System.Generics.Defaults.h"
#include "System.Rtti.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Function-object roles

template <class T> using TCompareFunc = TFunc<const T&, bool>;              // condition on one item
template <class T> using TItemProc = TProc<const T&>;                       // item procedure
template <class T> using TIndexedItemProc = TProc<int32_t, const T&>;       // index, then item
template <class T> using TItemSumFunc = TFunc<const T&, int32_t>;           // item to integer (Sum)
template <class T> using TPairCompareFunc = TFunc<const T&, const T&, bool>; // Equals: own item, other item
template <class T> using TCreateEnumeratorFunc = TFunc<Ref<IEnumerator<T>>>; // a new enumerator before the first item
template <class T> using TItemComparison = TComparison<T>;                  // ordering: negative, 0, positive

namespace detail {

inline constexpr char ContainersCommonUnit[] = "Korvane.Containers.Common";
inline constexpr char ContainersUtilsUnit[] = "Korvane.Containers.Utils";
inline constexpr char ContainersListUnit[] = "Korvane.Containers.List";

// What kind of item a container holds: an object reference (T* or Ref<T> of a
// TObject class), an interface reference (Ref<I> or I*), or anything else.
template <class T> struct TItemKindOf {
  static constexpr bool IsObject = false;
  static constexpr bool IsInterface = false;
};
template <class C>
  requires ObjectType<C>
struct TItemKindOf<C*> {
  static constexpr bool IsObject = true;
  static constexpr bool IsInterface = false;
  static TObject* ObjectOf(C* AItem) noexcept { return const_cast<std::remove_cv_t<C>*>(AItem); }
};
template <class I>
  requires InterfaceType<I>
struct TItemKindOf<I*> {
  static constexpr bool IsObject = false;
  static constexpr bool IsInterface = true;
  static TObject* ObjectOf(I* AItem) { return InterfaceToObject(AItem); }
};
template <class X> struct TItemKindOf<Ref<X>> : TItemKindOf<X*> {
  static TObject* ObjectOf(const Ref<X>& AItem) { return TItemKindOf<X*>::ObjectOf(AItem.Get()); }
};

template <class T>
concept ReferenceItem = TItemKindOf<T>::IsObject || TItemKindOf<T>::IsInterface;

// The object behind an object or interface item (nullptr for nil).
template <class T>
  requires ReferenceItem<T>
TObject* ItemObject(const T& AItem) {
  return TItemKindOf<T>::ObjectOf(AItem);
}

// The default ordering comparer of T, or nil when T has no default ordering
// (comparing such items then raises ENotSupportedException).
template <class T> Ref<IComparer<T>> ContainerComparer() {
  if constexpr (CanCompare<T>()) return TComparer<T>::Default();
  else return nullptr;
}
[[noreturn]] inline void RaiseNoComparer() {
  throw ENotSupportedException("The item type has no default ordering");
}
template <class T> int32_t CompareWith(IComparer<T>* AComparer, const T& ALeft, const T& ARight) {
  if (!AComparer) [[unlikely]] RaiseNoComparer();
  return AComparer->Compare(ALeft, ARight);
}

// AItems in the order AComparison gives (negative: the first item before the
// second), items that compare equal keeping their order. A stable merge sort
// over positions that reads only inside the items whatever AComparison
// answers: one that is not a consistent order (a <= b taken for a < b, a
// random answer) yields some arrangement of the same items. The items are
// the sort's own copy, so a comparison that changes the caller's container
// cannot disturb it, and one that raises leaves the caller's items as they were.
template <class T, class F> std::vector<T> StableSorted(std::vector<T> AItems, F&& AComparison) {
  const size_t n = AItems.size();
  if (n < 2) return AItems;
  const std::vector<T>& items = AItems;
  std::vector<size_t> order(n), merged(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi)
        merged[out++] = AComparison(items[order[b]], items[order[a]]) < 0 ? order[b++] : order[a++];
      while (a < mid) merged[out++] = order[a++];
      while (b < hi) merged[out++] = order[b++];
    }
    order.swap(merged);
  }
  std::vector<T> res;
  res.reserve(n);
  for (size_t i : order) res.push_back(std::move(AItems[i]));
  return res;
}

} // namespace detail

// How a container query holds its source: a counted reference for an
// interface type, the value itself (a plain object pointer) otherwise.
template <class TCollection>
using TCollectionRef = std::conditional_t<detail::InterfaceType<TCollection>, Ref<TCollection>, TCollection>;

// ---------------------------------------------------------------------------
// Change notification

// Subscription interface of every change-notifying object. The value an Add
// returns, passed back to the matching Remove, ends that one subscription.
struct IChangeNotification : IInterface {
  KV_GUID(IChangeNotification, "{A926EB37-2FB2-4ADC-9B5C-FB9B9DB19894}")
  virtual TProc<> AddChangeNotification(const TProc<>& AProc) = 0;
  virtual void RemoveChangeNotification(const TProc<>& AProc) = 0;
  virtual TProc<> AddDestroyNotification(const TProc<>& AProc) = 0;
  virtual void RemoveDestroyNotification(const TProc<>& AProc) = 0;
};

// ---------------------------------------------------------------------------
// Enumerables

// The library's own enumerable (not the platform's generic one).
template <class T> struct IEnumerable : IInterface {
  KV_GUID(IEnumerable, "{CAFEC3AE-090E-4135-849E-B39A213C7231}")
  // A new enumerator before the first item.
  virtual Ref<IEnumerator<T>> GetEnumerator() = 0;
};

// A walk from the last item to the first, in the same loop form as a forward
// walk: ask the host, not the container, for the enumerator.
template <class T> struct IReverseEnumeratorHost : IInterface {
  KV_GUID(IReverseEnumeratorHost, "{C6AAC7EC-5F44-41D0-BF9C-D2BE9BF7B351}")
  // A new enumerator that walks backwards.
  virtual Ref<IEnumerator<T>> GetEnumerator() = 0;
};

template <class T> struct IReverseEnumerable : IEnumerable<T> {
  KV_GUID(IReverseEnumerable, "{D95A8112-779C-4B45-BE62-BA12D4E6D28F}")
  virtual Ref<IReverseEnumeratorHost<T>> GetReverse() = 0;
};

// Untyped face of a container: read and fill it as TValues.
struct IList : IInterface {
  KV_GUID(IList, "{EEFAD71F-D914-4F0B-A092-DBE8223F48CA}")
  virtual Ref<IEnumerator<TValue>> GetValueEnumerator() = 0;
  virtual void ClearValues() = 0;
  // A value holding a default-initialised item.
  virtual TValue GetNewValue() = 0;
  // Converts AValue to the item type (an empty value gives the default item)
  // and adds it; EInvalidCast when it does not convert.
  virtual void AddValue(const TValue& AValue) = 0;
};

// ---------------------------------------------------------------------------
// Queries

// Read-only questions about an enumeration. Every call walks a new enumerator
// from the first item; nothing is cached.
template <class T> struct IQuery : IInterface {
  KV_GUID(IQuery, "{B6ABA8F6-C80C-48D5-B08C-4C0C10F2FA54}")
  // Same length and every pair at the same position passes ACompareFunc (own
  // item first); a nil ACompareFunc compares with the default comparer.
  virtual bool Equals(const Ref<IEnumerable<T>>& AOther, const TPairCompareFunc<T>& ACompareFunc) = 0;
  virtual bool Contains(const T& AItem) = 0;
  virtual bool Contains(const TCompareFunc<T>& ACompareFunc) = 0;
  virtual int32_t CountOf(const T& AItem) = 0;
  virtual int32_t CountOf(const TCompareFunc<T>& ACompareFunc) = 0;
  // Sum of ACompareFunc over all items, wrapping on 32-bit overflow.
  virtual int32_t Sum(const TItemSumFunc<T>& ACompareFunc) = 0;
  // The first match in ARes (the default of T when there is none).
  virtual bool IfFind(const TCompareFunc<T>& ACompareFunc, T& ARes) = 0;
  // Calls AFoundProc with the first match, if any.
  virtual bool IfFind(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  virtual bool IsEmpty() = 0;
  // The first item, or the default of T.
  virtual T First() = 0;
  virtual bool First(T& ARes) = 0;
  // Position of the first match (-1 when none).
  virtual bool IndexOf(const T& AValue, int32_t& AIndex) = 0;
  virtual bool IndexOf(const TCompareFunc<T>& ACompareFunc, int32_t& AIndex) = 0;
};

template <class TCollection, class TResultCollection, class T> class TContainerQueryAccess;

// Filter, Skip and Take build a new collection of the result kind.
template <class TResultCollection, class T> struct IBasicContainerQuery : IQuery<T> {
  KV_GUID(IBasicContainerQuery, "{3243BF2F-8493-442B-B77A-6B4CDD696276}")
  virtual Ref<TResultCollection> Filter(const TCompareFunc<T>& ACompareFunc) = 0;
  virtual Ref<TResultCollection> Skip(int32_t ACount) = 0;
  virtual Ref<TResultCollection> Take(int32_t ACount) = 0;
};

// Find, ForEach, ForFirst and DoOnce run function objects and return the
// source collection itself, so calls chain back onto it.
template <class TCollection, class TResultCollection, class T>
struct IContainerQuery : IBasicContainerQuery<TResultCollection, T> {
  KV_GUID(IContainerQuery, "{6F2946A8-F9C1-4FEE-91B2-83E5F6D5E8ED}")
  using TSource = TCollectionRef<TCollection>;
  using TAccess = TContainerQueryAccess<TCollection, TResultCollection, T>;

  virtual TSource Find(const TCompareFunc<T>& ACompareFunc, T& ARes) = 0;
  virtual TSource Find(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) = 0;
  virtual TSource ForEach(const TItemProc<T>& AProc) = 0;
  virtual TSource ForEach(const TIndexedItemProc<T>& AProc) = 0;
  virtual TSource ForFirst(const TItemProc<T>& AProc) = 0;
  virtual TSource ForFirst(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AProc) = 0;
  virtual TSource DoOnce(const TProc<const TSource&>& AProc) = 0;
  // The query's access object; owned by the query.
  virtual TAccess* Access() = 0;
};

// The read-only queries over whatever the enumerator factory walks. TIntf is
// the interface the object is handed out as (IQuery<T>, or an interface
// derived from it for the container query); the class answers IQuery<T>.
template <class T, class TIntf = IQuery<T>> class TQuery : public TInterfacedObject, public TIntf {
  KV_CLASS_INLINE(TQuery, TInterfacedObject, IQuery<T>)
public:
  explicit TQuery(const TCreateEnumeratorFunc<T>& ACreateEnumerator) {
    Assert(ACreateEnumerator.Assigned(), detail::ContainersCommonUnit, 318);
    FCreateEnumerator = ACreateEnumerator;
    FComparer = detail::ContainerComparer<T>();
  }

  bool Equals(const Ref<IEnumerable<T>>& AOther, const TPairCompareFunc<T>& ACompareFunc) override {
    if (!ACompareFunc) return DefaultEquals(AOther);
    return Pairwise(AOther, [&](const T& AOwn, const T& AOtherItem) { return ACompareFunc(AOwn, AOtherItem); });
  }

  bool Contains(const T& AItem) override {
    return FindFirst([&](const T& AStored) { return Same(AStored, AItem); });
  }
  bool Contains(const TCompareFunc<T>& ACompareFunc) override {
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 341);
    return FindFirst([&](const T& AStored) { return ACompareFunc(AStored); });
  }

  int32_t CountOf(const T& AItem) override {
    return Accumulate([&](const T& AStored) -> int32_t { return Same(AStored, AItem) ? 1 : 0; });
  }
  int32_t CountOf(const TCompareFunc<T>& ACompareFunc) override {
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 369);
    return Accumulate([&](const T& AStored) -> int32_t { return ACompareFunc(AStored) ? 1 : 0; });
  }
  int32_t Sum(const TItemSumFunc<T>& ACompareFunc) override {
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 383);
    return Accumulate([&](const T& AStored) { return ACompareFunc(AStored); });
  }

  bool IfFind(const TCompareFunc<T>& ACompareFunc, T& ARes) override {
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 442);
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext())
      if (ACompareFunc(walk->GenericGetCurrent())) {
        ARes = walk->GenericGetCurrent();
        return true;
      }
    ARes = T{};
    return false;
  }
  bool IfFind(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) override {
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 460);
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext())
      if (ACompareFunc(walk->GenericGetCurrent())) {
        AFoundProc(walk->GenericGetCurrent());
        return true;
      }
    return false;
  }

  bool IsEmpty() override { return !FCreateEnumerator()->MoveNext(); }

  T First() override {
    T res{};
    First(res);
    return res;
  }
  bool First(T& ARes) override {
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    if (e->MoveNext()) {
      ARes = e->GenericGetCurrent();
      return true;
    }
    ARes = T{};
    return false;
  }

  bool IndexOf(const T& AValue, int32_t& AIndex) override {
    return Position([&](const T& AStored) { return Same(AStored, AValue); }, AIndex);
  }
  bool IndexOf(const TCompareFunc<T>& ACompareFunc, int32_t& AIndex) override {
    return Position([&](const T& AStored) { return ACompareFunc(AStored); }, AIndex);
  }

protected:
  // Equals with the default comparer in place of a function object.
  bool DefaultEquals(const Ref<IEnumerable<T>>& AOther) {
    return Pairwise(AOther, [this](const T& AOwn, const T& AOtherItem) { return Same(AOwn, AOtherItem); });
  }

  // Equal by the default comparer, the stored item on the left.
  bool Same(const T& AStored, const T& AValue) {
    return detail::CompareWith<T>(FComparer.Get(), AStored, AValue) == 0;
  }

  // Walks a new enumerator; true at the first item that AMatch accepts.
  template <class F> bool FindFirst(F&& AMatch) {
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext())
      if (AMatch(walk->GenericGetCurrent())) return true;
    return false;
  }

  // 32-bit two's-complement sum of AValueOf over every item.
  template <class F> int32_t Accumulate(F&& AValueOf) {
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    uint32_t sum = 0;
    while (walk->MoveNext()) sum += static_cast<uint32_t>(AValueOf(walk->GenericGetCurrent()));
    return static_cast<int32_t>(sum);
  }

  template <class F> bool Position(F&& AMatch, int32_t& AIndex) {
    Ref<IEnumerator<T>> e = FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    AIndex = 0;
    while (walk->MoveNext()) {
      if (AMatch(walk->GenericGetCurrent())) return true;
      ++AIndex;
    }
    AIndex = -1;
    return false;
  }

  template <class F> bool Pairwise(const Ref<IEnumerable<T>>& AOther, F&& ATest) {
    Ref<IEnumerator<T>> other = AOther->GetEnumerator();
    Ref<IEnumerator<T>> own = FCreateEnumerator();
    for (;;) {
      if (!own->MoveNext()) return !other->MoveNext();
      if (!other->MoveNext()) return false;
      if (!ATest(own->GenericGetCurrent(), other->GenericGetCurrent())) return false;
    }
  }

  TCreateEnumeratorFunc<T> FCreateEnumerator;
  Ref<IComparer<T>> FComparer;
};

// What a container query hands out through Access: its source and its
// enumerator factory. A plain object, owned by the query.
template <class TCollection, class TResultCollection, class T>
class TContainerQueryAccess : public TObject {
  KV_CLASS_INLINE(TContainerQueryAccess, TObject)
public:
  TContainerQueryAccess(const TCollectionRef<TCollection>& ACollection, const TCreateEnumeratorFunc<T>& ACreateEnumerator)
      : FCreateEnumerator(ACreateEnumerator), FCollection(ACollection) {}
  const TCollectionRef<TCollection>& Collection() const { return FCollection; }
  const TCreateEnumeratorFunc<T>& CreateEnumerator() const { return FCreateEnumerator; }

private:
  TCreateEnumeratorFunc<T> FCreateEnumerator;
  TCollectionRef<TCollection> FCollection;
};

// The container query: the read-only queries plus the operations that build
// result collections (through the result factory and the add procedure) and
// run function objects over the items. It keeps a source of interface type
// alive; a source of class type must outlive it.
template <class TCollection, class TResultCollection, class T>
class TContainerQuery : public TQuery<T, IContainerQuery<TCollection, TResultCollection, T>> {
  using TIntf = IContainerQuery<TCollection, TResultCollection, T>;
  using TBase = TQuery<T, TIntf>;
  KV_CLASS_INLINE(TContainerQuery, TBase, TIntf)
public:
  using TSource = TCollectionRef<TCollection>;
  using TResult = Ref<TResultCollection>;
  using TCreateCollectionFunc = TFunc<TResult>;
  using TAddToCollectionProc = TProc<const TResult&, const T&>;
  using TAccess = TContainerQueryAccess<TCollection, TResultCollection, T>;

  TContainerQuery(const TSource& ACollection, const TCreateEnumeratorFunc<T>& ACreateEnumerator,
                  const TCreateCollectionFunc& ACreateCollection, const TAddToCollectionProc& AAddToCollection)
      : TBase(ACreateEnumerator) {
    Assert(ACreateCollection.Assigned(), detail::ContainersCommonUnit, 550);
    Assert(AAddToCollection.Assigned(), detail::ContainersCommonUnit, 551);
    FCreateCollection = ACreateCollection;
    FAddToCollection = AAddToCollection;
    FCollection = ACollection;
  }
  ~TContainerQuery() override { FreeAndNil(FAccess); }

  TResult Filter(const TCompareFunc<T>& ACompareFunc) override {
    TResult res = FCreateCollection();
    Walk([&](const T& AItem) {
      if (ACompareFunc(AItem)) FAddToCollection(res, AItem);
    });
    return res;
  }

  TResult Skip(int32_t ACount) override {
    TResult res = FCreateCollection();
    int32_t remaining = ACount;
    Walk([&](const T& AItem) {
      if (remaining > 0) --remaining;
      else FAddToCollection(res, AItem);
    });
    return res;
  }

  TResult Take(int32_t ACount) override {
    TResult res = FCreateCollection();
    Ref<IEnumerator<T>> e = this->FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext()) {
      if (ACount <= 0) break;
      FAddToCollection(res, walk->GenericGetCurrent());
      --ACount;
    }
    return res;
  }

  TSource Find(const TCompareFunc<T>& ACompareFunc, T& ARes) override {
    this->IfFind(ACompareFunc, ARes);
    return FCollection;
  }
  TSource Find(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AFoundProc) override {
    this->IfFind(ACompareFunc, AFoundProc);
    return FCollection;
  }

  TSource ForEach(const TItemProc<T>& AProc) override {
    Assert(AProc.Assigned(), detail::ContainersCommonUnit, 582);
    Walk([&](const T& AItem) { AProc(AItem); });
    return FCollection;
  }
  TSource ForEach(const TIndexedItemProc<T>& AProc) override {
    Assert(AProc.Assigned(), detail::ContainersCommonUnit, 596);
    int32_t index = 0;
    Walk([&](const T& AItem) { AProc(index++, AItem); });
    return FCollection;
  }

  TSource ForFirst(const TItemProc<T>& AProc) override {
    Assert(AProc.Assigned(), detail::ContainersCommonUnit, 613);
    Ref<IEnumerator<T>> e = this->FCreateEnumerator();
    if (e->MoveNext()) AProc(e->GenericGetCurrent());
    return FCollection;
  }
  TSource ForFirst(const TCompareFunc<T>& ACompareFunc, const TItemProc<T>& AProc) override {
    Assert(AProc.Assigned(), detail::ContainersCommonUnit, 626);
    Assert(ACompareFunc.Assigned(), detail::ContainersCommonUnit, 627);
    Ref<IEnumerator<T>> e = this->FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext())
      if (ACompareFunc(walk->GenericGetCurrent())) {
        AProc(walk->GenericGetCurrent());
        break;
      }
    return FCollection;
  }

  TSource DoOnce(const TProc<const TSource&>& AProc) override {
    Assert(AProc.Assigned(), detail::ContainersCommonUnit, 641);
    AProc(FCollection);
    return FCollection;
  }

  TAccess* Access() override {
    if (!FAccess) FAccess = TAccess::Create(FCollection, this->FCreateEnumerator);
    return FAccess;
  }

protected:
  template <class F> void Walk(F&& AVisit) {
    Ref<IEnumerator<T>> e = this->FCreateEnumerator();
    IEnumerator<T>* walk = &*e; // raises on a nil enumerator
    while (walk->MoveNext()) AVisit(walk->GenericGetCurrent());
  }

  TCreateCollectionFunc FCreateCollection;
  TAddToCollectionProc FAddToCollection;
  TSource FCollection{};
  TAccess* FAccess = nullptr;
};

} // namespace Korvane
