// Small generic building blocks that carry values around: the counted
// tuple, value-record tuples, the shared reference cell, the owning smart
// pointer, the way back from an interface to its object, the non-owning
// object holder, multi-procedure events and argument binding.
//
// Object type arguments are written as the object pointer type, as in every
// container (TSmartPointer<TFoo*>, TWeakHolder<TFoo*>, TInstanceInterface<TFoo*>).
// None of these types locks or sends change notifications.
#pragma once

#include <algorithm>

#include "Korvane.Containers.List.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Tuples

// An immutable, counted pair.
template <class T1, class T2> struct ITuple : IInterface {
  virtual T1 GetItem1() = 0;
  virtual T2 GetItem2() = 0;
  // Store the item in AValue and return the tuple itself, so calls chain.
  virtual Ref<ITuple> Get1(T1& AValue) = 0;
  virtual Ref<ITuple> Get2(T2& AValue) = 0;
};

template <class T1, class T2> class TTuple : public TInterfacedObject, public ITuple<T1, T2> {
  KV_CLASS_INLINE(TTuple, TInterfacedObject, ITuple<T1, T2>)
public:
  TTuple(const T1& AItem1, const T2& AItem2) : FItem1(AItem1), FItem2(AItem2) {}

  T1 GetItem1() override { return FItem1; }
  T2 GetItem2() override { return FItem2; }
  Ref<ITuple<T1, T2>> Get1(T1& AValue) override {
    AValue = FItem1;
    return this;
  }
  Ref<ITuple<T1, T2>> Get2(T2& AValue) override {
    AValue = FItem2;
    return this;
  }

protected:
  T1 FItem1;
  T2 FItem2;
};

// A new counted tuple of two items.
template <class T1, class T2> Ref<ITuple<T1, T2>> MakeTuple(const T1& AItem1, const T2& AItem2) {
  return TTuple<T1, T2>::Create(AItem1, AItem2);
}

namespace detail {
struct TNoTupleItem {};
} // namespace detail

// Plain value records of two or three items (keys and list items). Compared
// and hashed field by field by the default comparers.
template <class T1, class T2, class T3 = detail::TNoTupleItem> struct TRecTuple {
  T1 Item1{};
  T2 Item2{};
  T3 Item3{};
  static TRecTuple Create(const T1& AItem1, const T2& AItem2, const T3& AItem3) { return {AItem1, AItem2, AItem3}; }
  friend bool operator==(const TRecTuple&, const TRecTuple&) = default;
};

template <class T1, class T2> struct TRecTuple<T1, T2, detail::TNoTupleItem> {
  T1 Item1{};
  T2 Item2{};
  static TRecTuple Create(const T1& AItem1, const T2& AItem2) { return {AItem1, AItem2}; }
  friend bool operator==(const TRecTuple&, const TRecTuple&) = default;
};

// ---------------------------------------------------------------------------
// Reference cell

// A counted cell holding one value; every holder sees the same value.
template <class T> struct IReferenceInterface : IInterface {
  virtual T GetValue() = 0;
  virtual void SetValue(const T& AValue) = 0;
};

template <class T> class TReferenceInterface : public TInterfacedObject, public IReferenceInterface<T> {
  KV_CLASS_INLINE(TReferenceInterface, TInterfacedObject, IReferenceInterface<T>)
public:
  explicit TReferenceInterface(const T& AValue) : FValue(AValue) {}

  T GetValue() override { return FValue; }
  void SetValue(const T& AValue) override { FValue = AValue; }

protected:
  T FValue;
};

// ---------------------------------------------------------------------------
// Smart pointer

// Owner of one object: calling it (or GetValue) returns the object, which is
// destroyed with the last reference. T is an object pointer type.
template <class T> struct ISmartPointer : IInterface {
  static_assert(std::is_pointer_v<T>, "ISmartPointer holds an object: use the pointer type");
  // The function-object call.
  virtual T Invoke() = 0;
  virtual T GetValue() = 0;
  T operator()() { return Invoke(); }
};

template <class T> class TSmartPointer : public TInterfacedObject, public ISmartPointer<T> {
  KV_CLASS_INLINE(TSmartPointer, TInterfacedObject, ISmartPointer<T>)
public:
  explicit TSmartPointer(T AValue) : FValue(AValue) {}
  ~TSmartPointer() override {
    using TItem = std::remove_pointer_t<T>;
    if constexpr (std::is_base_of_v<TObject, TItem>) FreeObject(FValue);
    else delete FValue;
  }

  T Invoke() override { return FValue; }
  T GetValue() override { return FValue; }

protected:
  T FValue;
};

// A new smart pointer owning AValue.
template <class T> Ref<ISmartPointer<T*>> MakeSmartPointer(T* AValue) { return TSmartPointer<T*>::Create(AValue); }

// ---------------------------------------------------------------------------
// From an interface back to its object

template <class T> struct IInstanceInterface : IInterface {
  virtual T GetInstance() = 0;
};

// Base of a class TX that names itself (class TX : public TInstanceInterface<TX*>),
// so GetInstance yields the object as a TX*.
template <class T> class TInstanceInterface : public TInterfacedObject, public IInstanceInterface<T> {
  KV_CLASS_INLINE(TInstanceInterface, TInterfacedObject, IInstanceInterface<T>)
public:
  T GetInstance() override { return static_cast<T>(this); }
};

// ---------------------------------------------------------------------------
// Non-owning object holder

// Holds an object reference it neither owns nor counts; the owner clears or
// drops it before the object goes.
template <class T> struct TWeakHolder {
  T Value{};

  TWeakHolder() = default;
  TWeakHolder(T AValue) : Value(AValue) {}
  static TWeakHolder Create(T AValue) { return TWeakHolder(AValue); }

  operator T() const { return Value; }

  // Whether the held reference is the very object ARight.
  friend bool operator==(const TWeakHolder& ALeft, T ARight) { return ALeft.Value == ARight; }
  friend bool operator==(const TWeakHolder&, const TWeakHolder&) = default;
  friend auto operator<=>(const TWeakHolder&, const TWeakHolder&) = default;
};

// ---------------------------------------------------------------------------
// Multi-procedure events

// An event with many subscribers: a shared list of procedures that Notify
// calls, in the order they were added, with the same arguments. An owner
// keeps one field per event and hands out Create(field): every copy made so
// shares the field's list, so Add and Remove on a copy change the owner's
// subscriptions. TMultiProc<T> calls TProc<T>; more (or no) argument types
// work alike.
template <class... T> class TMultiProc {
public:
  using TProcType = TProc<T...>;
  using TListType = ILinkedList<TProcType>;

  TMultiProc() = default;

  // A multi-procedure that shares AOther's list, made in AOther first when it
  // has none yet.
  static TMultiProc Create(TMultiProc& AOther) {
    if (!AOther.FList) AOther.FList = NewCell();
    TMultiProc res;
    res.FList = AOther.FList;
    return res;
  }

  // Subscribes AProc and returns it: the handle to pass to Remove. A nil
  // AProc changes nothing.
  TProcType Add(const TProcType& AProc) {
    if (!AProc) return AProc;
    if (!FList) FList = NewCell();
    Ref<TListType> list = FList->GetValue();
    if (!list) {
      list = TLinkedList<TProcType>::Create();
      FList->SetValue(list);
    }
    list->Add(AProc);
    return AProc;
  }

  // Removes one subscription of AProc (the same procedure object); the list
  // goes when its last entry does, the shared cell stays.
  void Remove(const TProcType& AProc) {
    if (!FList) return;
    Ref<TListType> list = FList->GetValue();
    if (!list) return;
    list->RemoveOne(AProc);
    if (list->GetCount() == 0) FList->SetValue(nullptr);
  }

  // Drops this record's share of the list; other records keep it.
  void Clear() { FList = nullptr; }

  // Whether this record refers to a list cell (also when nothing is subscribed).
  bool Assigned() const { return FList.Assigned(); }

  // Calls every subscribed procedure with AArgs, in subscription order. The
  // procedures are read before the first is called, so one may add or remove
  // subscriptions (itself included) while it runs; those take effect from the
  // next Notify. An error from a procedure ends the notification.
  void Notify(T... AArgs) const {
    if (!FList) return;
    Ref<TListType> list = FList->GetValue();
    if (!list) return;
    std::vector<TProcType> procs;
    procs.reserve(static_cast<size_t>(list->GetCount()));
    list->Query()->ForEach(TItemProc<TProcType>([&procs](const TProcType& AProc) { procs.push_back(AProc); }));
    for (const TProcType& proc : procs) proc(AArgs...);
  }

private:
  using TCell = IReferenceInterface<Ref<TListType>>;
  static Ref<TCell> NewCell() {
    return Ref<TCell>(TReferenceInterface<Ref<TListType>>::Create(TLinkedList<TProcType>::Create()));
  }

  Ref<TCell> FList;
};

// ---------------------------------------------------------------------------
// Argument binding and set conversions

class TDelegate {
public:
  // A procedure without arguments that calls AProc with copies of the items
  // taken now; AProc is held by it.
  template <class T> static TProc<> Capture(const T& AItem, const TProc<std::type_identity_t<T>>& AProc) {
    return [AItem, AProc] { AProc(AItem); };
  }
  template <class T1, class T2>
  static TProc<> Capture(const T1& AItem1, const T2& AItem2,
                         const TProc<std::type_identity_t<T1>, std::type_identity_t<T2>>& AProc) {
    return [AItem1, AItem2, AProc] { AProc(AItem1, AItem2); };
  }
  template <class T1, class T2, class T3>
  static TProc<> Capture(const T1& AItem1, const T2& AItem2, const T3& AItem3,
                         const TProc<std::type_identity_t<T1>, std::type_identity_t<T2>, std::type_identity_t<T3>>& AProc) {
    return [AItem1, AItem2, AItem3, AProc] { AProc(AItem1, AItem2, AItem3); };
  }

  // The set's bytes (as many as the set type occupies, at most four) as the low
  // bytes of an Integer; the other bytes are zero.
  template <class T> static int32_t SetToInt(const T& AValue) {
    return static_cast<int32_t>(static_cast<uint32_t>(AValue.ToInt() & IntMask<T>()));
  }
  // A set made of the low bytes of AValue (as many as the set type occupies).
  template <class T> static T IntToSet(int32_t AValue) {
    return T::FromInt(static_cast<uint64_t>(static_cast<uint32_t>(AValue)) & IntMask<T>());
  }

private:
  template <class E, size_t N> static constexpr size_t Capacity(const TSet<E, N>*) { return N; }
  // The bits of the bytes a set of T's capacity occupies, within an Integer.
  template <class T> static constexpr uint64_t IntMask() {
    constexpr size_t Bytes = std::min<size_t>((Capacity(static_cast<const T*>(nullptr)) + 7) / 8, 4);
    return (uint64_t{1} << (Bytes * 8)) - 1;
  }
};

} // namespace Korvane
