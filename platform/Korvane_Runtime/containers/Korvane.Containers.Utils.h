// The enumerator classes every container hands out: a base that derives the
// untyped current item from the typed one, forward and backward walks over an
// indexed source given by a count and an item function, the TValue adapter,
// the filter, and the reverse enumerator hosts.
//
// Enumerators keep nothing of their source beyond their function objects;
// whether those keep the source alive is up to whoever made them. They never
// check an index themselves: the item function sees whatever index the walk
// stands on.
#pragma once

#include "Korvane.Containers.Common.h"

namespace Korvane {

using TCountFunc = TFunc<int32_t>;                       // number of items of the source
template <class T> using TGetItemFunc = TFunc<int32_t, T>; // the item at an index

// Base of the enumerators: descendants give Reset, MoveNext and
// GenericGetCurrent; the untyped current item follows from the item kind.
template <class T> class TBasicEnumerator : public TInterfacedObject, public IEnumerator<T> {
  KV_CLASS_INLINE(TBasicEnumerator, TInterfacedObject, IEnumerator<T>)
public:
  // The object for object items, the implementing object for interface items
  // (nullptr for nil); nullptr without reading the item for every other type.
  TObject* GetCurrent() override {
    if constexpr (detail::ReferenceItem<T>) return detail::ItemObject(this->GenericGetCurrent());
    else return nullptr;
  }
};

// Forward walk over an indexed source; reads the count at every step, so it
// follows a source that grows or shrinks.
template <class T> class TBasicListEnumerator : public TBasicEnumerator<T> {
  KV_CLASS_INLINE(TBasicListEnumerator, TBasicEnumerator<T>)
public:
  TBasicListEnumerator(const TCountFunc& AGetCount, const TGetItemFunc<T>& AGetItem) {
    FIndex = -1;
    Assert(AGetCount.Assigned(), detail::ContainersUtilsUnit, 173);
    Assert(AGetItem.Assigned(), detail::ContainersUtilsUnit, 174);
    FGetCount = AGetCount;
    FGetItem = AGetItem;
  }

  void Reset() override { FIndex = -1; }
  bool MoveNext() override { return StepForward(FGetCount()); }
  T GenericGetCurrent() override { return FGetItem(FIndex); }

protected:
  // For a descendant that reads its source itself (it overrides MoveNext and GenericGetCurrent).
  TBasicListEnumerator() : FIndex(-1) {}

  // One forward step over a source of ACount items.
  bool StepForward(int32_t ACount) {
    if (FIndex >= ACount) return false;
    ++FIndex;
    return FIndex < ACount;
  }

  int32_t FIndex;
  TCountFunc FGetCount;
  TGetItemFunc<T> FGetItem;
};

// Backward walk: reads the count once, when made (and at Reset), and starts
// after the item that was last then.
template <class T> class TBasicReverseListEnumerator : public TBasicListEnumerator<T> {
  KV_CLASS_INLINE(TBasicReverseListEnumerator, TBasicListEnumerator<T>)
public:
  TBasicReverseListEnumerator(const TCountFunc& AGetCount, const TGetItemFunc<T>& AGetItem)
      : TBasicListEnumerator<T>(AGetCount, AGetItem) {
    Reset();
  }

  void Reset() override { this->FIndex = this->FGetCount(); }
  bool MoveNext() override {
    if (this->FIndex > 0) {
      --this->FIndex;
      return true;
    }
    return false;
  }
};

// Yields the items of an inner walk as TValues (the untyped current item is
// always nullptr).
template <class T> class TGenricValueEnumerator : public TBasicEnumerator<TValue> {
  KV_CLASS_INLINE(TGenricValueEnumerator, TBasicEnumerator<TValue>)
public:
  explicit TGenricValueEnumerator(const Ref<IEnumerator<T>>& ANestedEnumerator) : FNestedEnumerator(ANestedEnumerator) {}

  void Reset() override { FNestedEnumerator->Reset(); }
  bool MoveNext() override { return FNestedEnumerator->MoveNext(); }
  TValue GenericGetCurrent() override { return TValue::From<T>(FNestedEnumerator->GenericGetCurrent()); }

protected:
  Ref<IEnumerator<T>> FNestedEnumerator;
};

// Yields only the items of an inner walk that AFilter accepts; the predicate
// runs once for every inner item passed, nothing is buffered.
template <class T> class TFilterEnumerator : public TBasicEnumerator<T> {
  KV_CLASS_INLINE(TFilterEnumerator, TBasicEnumerator<T>)
public:
  TFilterEnumerator(const Ref<IEnumerator<T>>& AEnumerator, const TCompareFunc<T>& AFilter)
      : FEnumerator(AEnumerator), FFilter(AFilter) {}

  void Reset() override { FEnumerator->Reset(); }
  bool MoveNext() override {
    while (FEnumerator->MoveNext())
      if (FFilter(this->GenericGetCurrent())) return true;
    return false;
  }
  T GenericGetCurrent() override { return FEnumerator->GenericGetCurrent(); }

protected:
  Ref<IEnumerator<T>> FEnumerator;
  TCompareFunc<T> FFilter;
};

// A reverse host over any enumerator factory: a new enumerator per call.
template <class T> class TReverseEnumeratorHost : public TInterfacedObject, public IReverseEnumeratorHost<T> {
  KV_CLASS_INLINE(TReverseEnumeratorHost, TInterfacedObject, IReverseEnumeratorHost<T>)
public:
  explicit TReverseEnumeratorHost(const TCreateEnumeratorFunc<T>& ACreate) : FCreate(ACreate) {}
  Ref<IEnumerator<T>> GetEnumerator() override { return FCreate(); }

protected:
  TCreateEnumeratorFunc<T> FCreate;
};

// A reverse host that makes backward list enumerators from a count and an
// item function; it checks nothing itself (the enumerator does, when made).
template <class T> class TAutoReverseEnumeratorHost : public TReverseEnumeratorHost<T> {
  KV_CLASS_INLINE(TAutoReverseEnumeratorHost, TReverseEnumeratorHost<T>)
public:
  TAutoReverseEnumeratorHost(const TCountFunc& AGetCount, const TGetItemFunc<T>& AGetItem)
      : TReverseEnumeratorHost<T>([AGetCount, AGetItem]() -> Ref<IEnumerator<T>> {
          return TBasicReverseListEnumerator<T>::Create(AGetCount, AGetItem);
        }) {}
};

} // namespace Korvane
