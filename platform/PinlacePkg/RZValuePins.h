// Value pins: typed source, sink and state pins that carry one plain value per
// supplied operation, ranged pins, and clock pins.
//
// - A typed source keeps its current value; SetValue sends only a change,
//   Send always sends.
// - A typed state pin does the same and takes the values that joined pins send
//   it; it replays its value (once it has one) to every newly joined pin, with
//   the nsConnect flag set, which typed sinks pass on as the on-connect flag.
// - A typed sink keeps the last value and calls its data-change handler
//   (pin, value, on-connect) inside the owner lock, in the delivering thread,
//   with the value it holds as the section begins: of values arriving at once
//   the last stored is the one shown last. Other operations go to the owner's
//   handler.
#pragma once

#include "RZBasicPins.h"

namespace Korvane {

using TRZComplex = std::complex<double>;
using TRZColor = int32_t;
using TRZAlphaColor = uint32_t;
using TRZRealList = std::vector<double>;
using TRZIntegerList = std::vector<int32_t>;
using TRZStringListValue = std::vector<String>;

namespace detail {
template <class T> bool RZSameValue(const T& A, const T& B) {
  if constexpr (std::is_floating_point_v<T>) return A == B || (A != A && B != B);
  else return A == B;
}

// The value of a typed supplied operation of T, or nullptr.
template <class T> const T* RZSuppliedValue(const Ref<IRZNotifyOperation>& AOperation) {
  auto* op = RZOperationAs<TRZTypedSuppliedOperation<T>>(AOperation);
  return op ? &op->Value : nullptr;
}

// The value a typed pin keeps, read and written under the pin's data lock.
template <class T> class TRZHeldValue {
public:
  T Get(std::recursive_mutex& ALock) const {
    std::lock_guard guard(ALock);
    return FValue;
  }
  // Stores AValue when it differs from the value held (always, before the
  // first); whether it did. One step, so of threads giving the same new value
  // at once one alone finds it changed.
  bool StoreIfDiffers(std::recursive_mutex& ALock, const T& AValue) {
    std::lock_guard guard(ALock);
    if (FHasValue && RZSameValue(FValue, AValue)) return false;
    FValue = AValue;
    FHasValue = true;
    return true;
  }
  void Store(std::recursive_mutex& ALock, const T& AValue) {
    std::lock_guard guard(ALock);
    FValue = AValue;
    FHasValue = true;
  }
  // The value held, when there is one.
  bool TryGet(std::recursive_mutex& ALock, T& AValue) const {
    std::lock_guard guard(ALock);
    if (FHasValue) AValue = FValue;
    return FHasValue;
  }

private:
  T FValue{};
  bool FHasValue = false;
};
} // namespace detail

template <class T> class TRZBasicTypedSourcePin : public TRZBasicDispatchSourcePin {
  KV_CLASS_INLINE(TRZBasicTypedSourcePin, TRZBasicDispatchSourcePin)
public:
  TRZBasicTypedSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TGUID& AStream,
                         const TRZNotifyEvent& AHandler = nullptr)
      : TRZBasicDispatchSourcePin(AOwner, AOwnerLock, AHandler) {
    AddType(AStream);
  }
  T GetValue() const { return FValue.Get(DataMutex()); }
  // Stores AValue and sends it when it differs from the value held.
  TRZNotifyResult SetValue(const T& AValue) {
    return FValue.StoreIfDiffers(DataMutex(), AValue) && Notify(TRZTypedSuppliedOperation<T>::Create(AValue));
  }
  // Stores and sends AValue whatever the value held.
  TRZNotifyResult Send(const T& AValue) {
    FValue.Store(DataMutex(), AValue);
    return Notify(TRZTypedSuppliedOperation<T>::Create(AValue));
  }

private:
  detail::TRZHeldValue<T> FValue;
};

template <class T> class TRZTypedSinkPin : public TRZDispatchSinkPin {
  KV_CLASS_INLINE(TRZTypedSinkPin, TRZDispatchSinkPin)
public:
  using TDataChangeEvent = TProc<TRZBasicPin*, const T&, bool>;
  TRZTypedSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TGUID& AStream,
                  const TDataChangeEvent& AOnDataChange = nullptr, const TRZNotifyEvent& AHandler = nullptr)
      : TRZDispatchSinkPin(AOwner, AOwnerLock, AHandler), FOnDataChange(AOnDataChange) {
    AddType(AStream);
  }
  T GetValue() const { return FValue.Get(DataMutex()); }

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override {
    const T* value = detail::RZSuppliedValue<T>(AOperation);
    if (!value) return TRZDispatchSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
    if (AState.Contains(nsQuery)) return false;
    FValue.Store(DataMutex(), *value);
    if (!FOnDataChange) return true;
    TDataChangeEvent proc = FOnDataChange;
    const bool onConnect = AState.Contains(nsConnect);
    return UnderArrivalLock([&] { proc(this, FValue.Get(DataMutex()), onConnect); });
  }

private:
  detail::TRZHeldValue<T> FValue;
  TDataChangeEvent FOnDataChange;
};

template <class T> class TRZBasicTypedStatePin : public TRZStatePin {
  KV_CLASS_INLINE(TRZBasicTypedStatePin, TRZStatePin)
public:
  using TDataChangeEvent = TProc<TRZBasicPin*, const T&, bool>;
  TRZBasicTypedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TGUID& AStream,
                        const TDataChangeEvent& AOnDataChange = nullptr, const TRZNotifyEvent& AHandler = nullptr)
      : TRZStatePin(AOwner, AOwnerLock, AHandler), FOnDataChange(AOnDataChange) {
    AddType(AStream);
  }
  T GetValue() const { return FValue.Get(DataMutex()); }
  TRZNotifyResult SetValue(const T& AValue) {
    return FValue.StoreIfDiffers(DataMutex(), AValue) && Notify(TRZTypedSuppliedOperation<T>::Create(AValue));
  }
  TRZNotifyResult Send(const T& AValue) {
    FValue.Store(DataMutex(), AValue);
    return Notify(TRZTypedSuppliedOperation<T>::Create(AValue));
  }

protected:
  void StoreValue(const T& AValue) { FValue.Store(DataMutex(), AValue); }
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override {
    TRZStatePin::IntConnect(AOtherPin, ADataType);
    T value;
    if (!FValue.TryGet(DataMutex(), value)) return;
    NotifyPin(TRZTypedSuppliedOperation<T>::Create(value), AOtherPin, TRZNotifyState{nsConnect});
  }
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override {
    const T* value = detail::RZSuppliedValue<T>(AOperation);
    if (!value) return TRZStatePin::IntDispatch(AFrom, ADataType, AOperation, AState);
    if (AState.Contains(nsQuery)) return false;
    StoreValue(*value);
    if (!FOnDataChange) return true;
    TDataChangeEvent proc = FOnDataChange;
    const bool onConnect = AState.Contains(nsConnect);
    return UnderArrivalLock([&] { proc(this, FValue.Get(DataMutex()), onConnect); });
  }

private:
  detail::TRZHeldValue<T> FValue;
  TDataChangeEvent FOnDataChange;
};

// Concrete typed pins: each fixes its value type and stream. Their constructors are defined in
// RZValuePins.cpp: an inline one would have every unit that includes this header instantiate the
// typed bases' constructors and virtual members for all the types below.
#define KV_RZ_VALUE_PINS(Name, Type, Stream)                                                                       \
  class TRZ##Name##SourcePin : public TRZBasicTypedSourcePin<Type> {                                               \
    KV_CLASS(TRZ##Name##SourcePin, TRZBasicTypedSourcePin<Type>)                                                   \
  public:                                                                                                          \
    explicit TRZ##Name##SourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,                 \
                                  const TRZNotifyEvent& AHandler = nullptr);                                       \
  };                                                                                                               \
  class TRZ##Name##SinkPin : public TRZTypedSinkPin<Type> {                                                        \
    KV_CLASS(TRZ##Name##SinkPin, TRZTypedSinkPin<Type>)                                                            \
  public:                                                                                                          \
    explicit TRZ##Name##SinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,                   \
                                const TDataChangeEvent& AOnDataChange = nullptr,                                   \
                                const TRZNotifyEvent& AHandler = nullptr);                                         \
  };                                                                                                               \
  class TRZ##Name##StatePin : public TRZBasicTypedStatePin<Type> {                                                 \
    KV_CLASS(TRZ##Name##StatePin, TRZBasicTypedStatePin<Type>)                                                     \
  public:                                                                                                          \
    explicit TRZ##Name##StatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,                  \
                                 const TDataChangeEvent& AOnDataChange = nullptr,                                  \
                                 const TRZNotifyEvent& AHandler = nullptr);                                        \
  };

#define KV_RZ_ALL_VALUE_PINS(X)                                                                                    \
  X(Bool, bool, IRZBoolStream)                                                                                     \
  X(Float, float, IRZFloatStream)                                                                                  \
  X(Real, double, IRZRealStream)                                                                                   \
  X(Integer, int32_t, IRZIntegerStream)                                                                            \
  X(Int64, int64_t, IRZInt64Stream)                                                                                \
  X(Cardinal, uint32_t, IRZCardinalStream)                                                                         \
  X(UInt64, uint64_t, IRZUInt64Stream)                                                                             \
  X(Complex, TRZComplex, IRZRealComplexStream)                                                                     \
  X(Byte, uint8_t, IRZByteStream)                                                                                  \
  X(Char, char16_t, IRZCharStream)                                                                                 \
  X(Color, TRZColor, IRZColorStream)                                                                               \
  X(AlphaColor, TRZAlphaColor, IRZAlphaColorStream)                                                                \
  X(DateTime, double, IRZDateTimeStream)                                                                           \
  X(Date, double, IRZDateStream)                                                                                   \
  X(Time, double, IRZTimeStream)                                                                                   \
  X(String, String, IRZStringStream)                                                                               \
  X(RealList, TRZRealList, IRZRealListStream)                                                                      \
  X(IntegerList, TRZIntegerList, IRZIntegerListStream)                                                             \
  X(StringList, TRZStringListValue, IRZStringListStream)

// The value types of the typed pins: their bodies are instantiated once, in RZValuePins.cpp.
#define KV_RZ_PIN_VALUE_TYPES(X)                                                                                   \
  X(bool) X(float) X(double) X(int32_t) X(int64_t) X(uint32_t) X(uint64_t) X(TRZComplex) X(uint8_t) X(char16_t)   \
  X(String) X(TRZRealList) X(TRZIntegerList) X(TRZStringListValue)
#define KV_RZ_EXTERN_PINS_(Type)                                                                                   \
  extern template class TRZBasicTypedSourcePin<Type>;                                                              \
  extern template class TRZTypedSinkPin<Type>;                                                                     \
  extern template class TRZBasicTypedStatePin<Type>;
KV_RZ_PIN_VALUE_TYPES(KV_RZ_EXTERN_PINS_)
#undef KV_RZ_EXTERN_PINS_

KV_RZ_ALL_VALUE_PINS(KV_RZ_VALUE_PINS)

// ---------------------------------------------------------------------------
// Ranged pins

// A value with its range; the time-ranged form adds two date-times.
class TRZInt64TimeRangeOperation : public TRZTypedSuppliedRangeOperation<int64_t> {
  KV_CLASS(TRZInt64TimeRangeOperation, TRZTypedSuppliedRangeOperation<int64_t>)
public:
  TRZInt64TimeRangeOperation(int64_t AValue, int64_t AMin, int64_t AMax, double ATimeMin, double ATimeMax);
  double TimeMin;
  double TimeMax;
};

class TRZRealRangedSourcePin : public TRZRealSourcePin {
  KV_CLASS(TRZRealRangedSourcePin, TRZRealSourcePin)
public:
  using TRZRealSourcePin::TRZRealSourcePin;
  TRZNotifyResult SubmitValueRange(double AValue, double AMin, double AMax);
};

class TRZIntRangedSourcePin : public TRZIntegerSourcePin {
  KV_CLASS(TRZIntRangedSourcePin, TRZIntegerSourcePin)
public:
  using TRZIntegerSourcePin::TRZIntegerSourcePin;
  TRZNotifyResult SubmitValueRange(int32_t AValue, int32_t AMin, int32_t AMax);
};

// (sender, value, min, max, range valid, on connect)
using TRZRealRangedEvent = TProc<TRZBasicPin*, double, double, double, bool, bool>;

class TRZRealAndRangedSinkPin : public TRZDispatchSinkPin {
  KV_CLASS(TRZRealAndRangedSinkPin, TRZDispatchSinkPin)
public:
  TRZRealAndRangedSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                          const TRZRealRangedEvent& AOnValue = nullptr, const TRZNotifyEvent& AHandler = nullptr);
  double GetValue() const;
  double GetMin() const;
  double GetMax() const;
  // Whether a range arrived with the last value.
  bool GetRangePopulated() const;

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;

private:
  TRZRealRangedEvent FOnValue;
  double FValue = 0, FMin = 0, FMax = 0;
  bool FRangePopulated = false;
};

// A state holding a value and its range; SubmitValueRange stores and sends all three.
template <class T> class TRZRangedStatePin : public TRZBasicTypedStatePin<T> {
  KV_CLASS_INLINE(TRZRangedStatePin, TRZBasicTypedStatePin<T>)
public:
  // (pin, value, min, max, range valid, on connect)
  using TRangedEvent = TProc<TRZBasicPin*, T, T, T, bool, bool>;
  TRZRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TGUID& AStream,
                    const TRangedEvent& AOnValue = nullptr, const TRZNotifyEvent& AHandler = nullptr)
      : TRZBasicTypedStatePin<T>(AOwner, AOwnerLock, AStream, nullptr, AHandler), FOnValue(AOnValue) {}
  T GetMin() const {
    std::lock_guard guard(this->DataMutex());
    return FMin;
  }
  T GetMax() const {
    std::lock_guard guard(this->DataMutex());
    return FMax;
  }
  // A new bound with the value and the other bound held now, read and stored
  // in one step, so a value or bound another thread stores meanwhile stays.
  void SetMin(const T& AValue) { SetBound(&TRZRangedStatePin::FMin, AValue); }
  void SetMax(const T& AValue) { SetBound(&TRZRangedStatePin::FMax, AValue); }
  TRZNotifyResult SubmitValueRange(const T& AValue, const T& AMin, const T& AMax) {
    Store(AValue, AMin, AMax);
    return this->Notify(TRZTypedSuppliedRangeOperation<T>::Create(AValue, AMin, AMax));
  }

protected:
  void Store(const T& AValue, const T& AMin, const T& AMax) {
    std::lock_guard guard(this->DataMutex());
    FMin = AMin;
    FMax = AMax;
    FRanged = true;
    this->StoreValue(AValue);
  }
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override {
    Ref<IRZNotifyOperation> replay;
    {
      std::lock_guard guard(this->DataMutex());
      if (FRanged) replay = HeldOperation(this->GetValue(), FMin, FMax);
    }
    if (!replay) return TRZBasicTypedStatePin<T>::IntConnect(AOtherPin, ADataType);
    TRZStatePin::IntConnect(AOtherPin, ADataType);
    this->NotifyPin(replay, AOtherPin, TRZNotifyState{nsConnect});
  }
  // The operation that gives a newly joined pin what the pin holds (under its data lock).
  virtual Ref<IRZNotifyOperation> HeldOperation(const T& AValue, const T& AMin, const T& AMax) {
    return TRZTypedSuppliedRangeOperation<T>::Create(AValue, AMin, AMax);
  }
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override {
    auto* range = RZOperationAs<TRZTypedSuppliedRangeOperation<T>>(AOperation);
    const T* plain = detail::RZSuppliedValue<T>(AOperation);
    if (!plain) return TRZStatePin::IntDispatch(AFrom, ADataType, AOperation, AState);
    if (AState.Contains(nsQuery)) return false;
    {
      std::lock_guard guard(this->DataMutex());
      if (range) Store(range->Value, range->Min, range->Max);
      else this->StoreValue(*plain);
    }
    OnArrived(AOperation);
    if (!FOnValue) return true;
    TRangedEvent proc = FOnValue;
    const bool onConnect = AState.Contains(nsConnect);
    // What the pin holds as the section begins (see the typed sink).
    return this->UnderArrivalLock([&] {
      T v, lo, hi;
      bool ranged;
      {
        std::lock_guard guard(this->DataMutex());
        v = this->GetValue();
        lo = FMin;
        hi = FMax;
        ranged = FRanged;
      }
      proc(this, v, lo, hi, ranged, onConnect);
    });
  }
  virtual void OnArrived(const Ref<IRZNotifyOperation>&) {}

private:
  void SetBound(T TRZRangedStatePin::*ABound, const T& AValue) {
    T v, lo, hi;
    {
      std::lock_guard guard(this->DataMutex());
      this->*ABound = AValue;
      v = this->GetValue();
      lo = FMin;
      hi = FMax;
      Store(v, lo, hi);
    }
    this->Notify(TRZTypedSuppliedRangeOperation<T>::Create(v, lo, hi));
  }
  TRangedEvent FOnValue;
  T FMin{}, FMax{};
  bool FRanged = false;
};

// Instantiated once, in RZValuePins.cpp, where the ranged pins' constructors are too.
extern template class TRZRangedStatePin<double>;
extern template class TRZRangedStatePin<int32_t>;
extern template class TRZRangedStatePin<int64_t>;

class TRZRealAndRangedStatePin : public TRZRangedStatePin<double> {
  KV_CLASS(TRZRealAndRangedStatePin, TRZRangedStatePin<double>)
public:
  TRZRealAndRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,
                           const TRangedEvent& AOnValue = nullptr, const TRZNotifyEvent& AHandler = nullptr);
};

class TRZIntAndRangedStatePin : public TRZRangedStatePin<int32_t> {
  KV_CLASS(TRZIntAndRangedStatePin, TRZRangedStatePin<int32_t>)
public:
  TRZIntAndRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,
                          const TRangedEvent& AOnValue = nullptr, const TRZNotifyEvent& AHandler = nullptr);
};

// A 64-bit position with a range and a time range (18.x: position, 0, stop, 0, date-time).
class TRZInt64TimeRangedStatePin : public TRZRangedStatePin<int64_t> {
  KV_CLASS(TRZInt64TimeRangedStatePin, TRZRangedStatePin<int64_t>)
public:
  // (pin, value, min, max, time min, time max, range valid, written from outside)
  using TChangeEvent = TProc<TRZBasicPin*, int64_t, int64_t, int64_t, double, double, bool, bool>;
  TRZInt64TimeRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,
                             const TChangeEvent& AOnChange = nullptr, const TRZPinEvent& AOnWrittenOutside = nullptr,
                             const TRZNotifyEvent& AHandler = nullptr);
  TRZNotifyResult SubmitValueRange(int64_t AValue, int64_t AMin, int64_t AMax, double ATimeMin, double ATimeMax);
  double GetTimeMin() const;
  double GetTimeMax() const;

protected:
  void OnArrived(const Ref<IRZNotifyOperation>& AOperation) override;
  // With the time range.
  Ref<IRZNotifyOperation> HeldOperation(const int64_t& AValue, const int64_t& AMin, const int64_t& AMax) override;

private:
  TChangeEvent FOnChange;
  TRZPinEvent FOnWrittenOutside;
  double FTimeMin = 0, FTimeMax = 0;
};

// ---------------------------------------------------------------------------
// Clock pins

class TRZClockSourcePin : public TRZBasicDispatchSourcePin {
  KV_CLASS(TRZClockSourcePin, TRZBasicDispatchSourcePin)
public:
  explicit TRZClockSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock = nullptr,
                             const TRZNotifyEvent& AHandler = nullptr);
  // One clock operation to every receiver, in the calling thread.
  TRZNotifyResult Clock(int32_t ACount = 1);

protected:
  // A receiver joined while the clock runs is given the start it missed (the
  // rate a stopwatch divides by, the start a frequency meter measures from).
  void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType) override;
};

using TRZClockEvent = TProc<TRZBasicPin*>;

// Takes one or several clocks: the clock callback once per tick, other
// operations to the handler.
class TRZClockMultiSinkPin : public TRZDispatchMultiSinkPin {
  KV_CLASS(TRZClockMultiSinkPin, TRZDispatchMultiSinkPin)
public:
  TRZClockMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZClockEvent& AOnClock,
                       const TRZNotifyEvent& AHandler = nullptr);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;

private:
  TRZClockEvent FOnClock;
};

class TRZClockSinkPin : public TRZDispatchSinkPin {
  KV_CLASS(TRZClockSinkPin, TRZDispatchSinkPin)
public:
  TRZClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZClockEvent& AOnClock,
                  const TRZNotifyEvent& AHandler = nullptr);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;

private:
  TRZClockEvent FOnClock;
};

// A Boolean input that also takes clocks: level changes go to the data-change
// handler, ticks to the clock callback.
class TRZBoolClockSinkPin : public TRZBoolSinkPin {
  KV_CLASS(TRZBoolClockSinkPin, TRZBoolSinkPin)
public:
  TRZBoolClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TDataChangeEvent& AOnLevel,
                      const TRZClockEvent& AOnClock, const TRZNotifyEvent& AHandler = nullptr);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;

private:
  TRZClockEvent FOnClock;
};

} // namespace Korvane
