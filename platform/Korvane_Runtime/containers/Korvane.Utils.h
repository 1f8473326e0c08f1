// Walks over the components a component owns: flat or recursive, forwards or
// backwards, through a count and an item function of a node, so one pair of
// functions serves every level; and the component query that keeps the items
// of one class.
//
// A recursive forward walk is post-order (each child's descendants, then the
// child); a recursive backward walk is the reverse of a pre-order walk. The
// node a walk starts on is never yielded. Walks hold their nodes as plain
// pointers: the tree must outlive them, and they neither lock nor observe it.
#pragma once

#include "Korvane.Containers.List.h"
#include "Korvane.Containers.Utils.h"
#include "System.Classes.h"

namespace Korvane {

template <class T> using TNodeCountFunc = TFunc<T, int32_t>;
template <class T> using TNodeItemFunc = TFunc<T, int32_t, T>;

template <class T> class TComponentEnumerator : public TBasicEnumerator<T> {
  KV_CLASS_INLINE(TComponentEnumerator, TBasicEnumerator<T>)
public:
  TComponentEnumerator(T AComponent, const TNodeCountFunc<T>& AGetCount, const TNodeItemFunc<T>& AGetItem)
      : FComponent(AComponent), FGetCount(AGetCount), FGetItem(AGetItem) {}
  void AfterConstruction() override {
    inherited::AfterConstruction();
    this->Reset();
  }
  void Reset() override { FIndex = -1; }
  bool MoveNext() override {
    const int32_t count = FGetCount(FComponent);
    if (FIndex >= count) return false;
    ++FIndex;
    return FIndex < count;
  }
  T GenericGetCurrent() override { return FGetItem(FComponent, FIndex); }

protected:
  T FComponent;
  int32_t FIndex = -1;
  TNodeCountFunc<T> FGetCount;
  TNodeItemFunc<T> FGetItem;
};

template <class T> class TComponentReverseEnumerator : public TComponentEnumerator<T> {
  KV_CLASS_INLINE(TComponentReverseEnumerator, TComponentEnumerator<T>)
public:
  using TComponentEnumerator<T>::TComponentEnumerator;
  void Reset() override { this->FIndex = this->FGetCount(this->FComponent); }
  bool MoveNext() override {
    if (this->FIndex <= 0) return false;
    --this->FIndex;
    return true;
  }
};

// The shared steps of the two recursive walks: a nested walk over the current
// child is drained first, then the child itself is current.
template <class TFlat, class T> class TComponentRecursiveWalk : public TFlat {
  KV_CLASS_INLINE(TComponentRecursiveWalk, TFlat)
public:
  using TFlat::TFlat;
  void Reset() override {
    TFlat::Reset();
    FNested = nullptr;
  }
  T GenericGetCurrent() override { return FNested ? FNested->GenericGetCurrent() : TFlat::GenericGetCurrent(); }

protected:
  // When a nested walk runs: one step of it (dropped when exhausted), true.
  bool StepNested() {
    if (!FNested) return false;
    if (!FNested->MoveNext()) FNested = nullptr;
    return true;
  }
  // Enters the child at FIndex with a walk of class TNested.
  template <class TNested> bool EnterChild() {
    FNested = TNested::Create(this->FGetItem(this->FComponent, this->FIndex), this->FGetCount, this->FGetItem);
    if (!FNested->MoveNext()) FNested = nullptr;
    return true;
  }
  Ref<IEnumerator<T>> FNested;
};

template <class T> using TComponentForwardWalk = TComponentRecursiveWalk<TComponentEnumerator<T>, T>;
template <class T> using TComponentBackwardWalk = TComponentRecursiveWalk<TComponentReverseEnumerator<T>, T>;

template <class T> class TComponentEnumeratorRecursive : public TComponentForwardWalk<T> {
  KV_CLASS_INLINE(TComponentEnumeratorRecursive, TComponentForwardWalk<T>)
public:
  using TComponentForwardWalk<T>::TComponentForwardWalk;
  bool MoveNext() override {
    if (this->StepNested()) return true;
    const int32_t count = this->FGetCount(this->FComponent);
    if (this->FIndex >= count) return false;
    if (++this->FIndex >= count) return false;
    return this->template EnterChild<TComponentEnumeratorRecursive>();
  }
};

template <class T> class TComponentReverseEnumeratorRecursive : public TComponentBackwardWalk<T> {
  KV_CLASS_INLINE(TComponentReverseEnumeratorRecursive, TComponentBackwardWalk<T>)
public:
  using TComponentBackwardWalk<T>::TComponentBackwardWalk;
  bool MoveNext() override {
    if (this->StepNested()) return true;
    if (this->FIndex <= 0) return false;
    --this->FIndex;
    return this->template EnterChild<TComponentReverseEnumeratorRecursive>();
  }
};

// Yields the objects of an inner walk that are of class T (or derived), as T*.
template <class T, class TNode> class TClassFilterEnumerator : public TBasicEnumerator<T*> {
  KV_CLASS_INLINE(TClassFilterEnumerator, TBasicEnumerator<T*>)
public:
  explicit TClassFilterEnumerator(const Ref<IEnumerator<TNode*>>& AEnumerator) : FEnumerator(AEnumerator) {}
  void Reset() override { FEnumerator->Reset(); }
  bool MoveNext() override {
    while (FEnumerator->MoveNext()) {
      TNode* item = FEnumerator->GenericGetCurrent();
      if (item && item->InheritsFrom(T::ClassInfo())) return true;
    }
    return false;
  }
  T* GenericGetCurrent() override { return static_cast<T*>(FEnumerator->GenericGetCurrent()); }

private:
  Ref<IEnumerator<TNode*>> FEnumerator;
};

// A new walk over ANode's children (or whole tree) with the given functions.
template <class T>
Ref<IEnumerator<T>> CreateTreeEnumerator(T ANode, bool AReverse, bool ARecursive, const TNodeCountFunc<T>& AGetCount,
                                         const TNodeItemFunc<T>& AGetItem) {
  if (AReverse) {
    if (ARecursive) return TComponentReverseEnumeratorRecursive<T>::Create(ANode, AGetCount, AGetItem);
    return TComponentReverseEnumerator<T>::Create(ANode, AGetCount, AGetItem);
  }
  if (ARecursive) return TComponentEnumeratorRecursive<T>::Create(ANode, AGetCount, AGetItem);
  return TComponentEnumerator<T>::Create(ANode, AGetCount, AGetItem);
}

struct TComponentHelper {
  template <class T> using TQueryType = IContainerQuery<TComponent*, IArrayList<T*>, T*>;

  // The components AComponent owns (ARecursive: the whole tree below it) that
  // are of class T, as a container query whose results are array lists.
  template <class T> static Ref<TQueryType<T>> Query(TComponent* AComponent, bool AReverse, bool ARecursive) {
    return TArrayList<T*>::template CreateQuery<TComponent*>(
        AComponent, [AComponent, AReverse, ARecursive]() -> Ref<IEnumerator<T*>> {
          TNodeCountFunc<TComponent*> count = [](TComponent* ANode) { return ANode->ComponentCount(); };
          TNodeItemFunc<TComponent*> item = [](TComponent* ANode, int32_t AIndex) { return ANode->Components(AIndex); };
          return TClassFilterEnumerator<T, TComponent>::Create(
              CreateTreeEnumerator<TComponent*>(AComponent, AReverse, ARecursive, count, item));
        });
  }
};

} // namespace Korvane
