/*
 * Builds the concrete value, ranged and clock pins and handles the operations that reach them. An
 * outgoing value is wrapped in an operation object and handed to Notify; an incoming one enters
 * through IntDispatch, which picks out the operation types it knows and leaves the rest to the
 * base class. Pins that keep a value store it first under the recursive data lock, then read it
 * again inside UnderArrivalLock and call their handler after releasing the data lock. Clock ticks
 * carry no value to store and only run a callback. The shared template bodies are also
 * instantiated here, once for the whole program.
 */
#include "RZValuePins.h"

namespace Korvane {

// Each constructor only binds the pin to the stream it connects through. The stream, not the value
// type, tells some pins apart: Real, DateTime, Date and Time all carry a double but pass different
// IIDs. For example, the row (Real, double, IRZRealStream) yields TRZRealSourcePin, TRZRealSinkPin
// and TRZRealStatePin.
#define KV_RZ_VALUE_PINS_IMPL(Name, Type, Stream)                                                                  \
  KV_CLASS_IMPL(TRZ##Name##SourcePin)                                                                              \
  KV_CLASS_IMPL(TRZ##Name##SinkPin)                                                                                \
  KV_CLASS_IMPL(TRZ##Name##StatePin)                                                                               \
  TRZ##Name##SourcePin::TRZ##Name##SourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,                \
                                             const TRZNotifyEvent& AHandler)                                       \
      : TRZBasicTypedSourcePin<Type>(AOwner, AOwnerLock, Stream::IID, AHandler) {}                                 \
  TRZ##Name##SinkPin::TRZ##Name##SinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,                    \
                                         const TDataChangeEvent& AOnDataChange, const TRZNotifyEvent& AHandler)    \
      : TRZTypedSinkPin<Type>(AOwner, AOwnerLock, Stream::IID, AOnDataChange, AHandler) {}                         \
  TRZ##Name##StatePin::TRZ##Name##StatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,                  \
                                           const TDataChangeEvent& AOnDataChange, const TRZNotifyEvent& AHandler)  \
      : TRZBasicTypedStatePin<Type>(AOwner, AOwnerLock, Stream::IID, AOnDataChange, AHandler) {}
KV_RZ_ALL_VALUE_PINS(KV_RZ_VALUE_PINS_IMPL)

#define KV_RZ_INSTANTIATE_PINS_(Type)                                                                              \
  template class TRZBasicTypedSourcePin<Type>;                                                                     \
  template class TRZTypedSinkPin<Type>;                                                                            \
  template class TRZBasicTypedStatePin<Type>;
KV_RZ_PIN_VALUE_TYPES(KV_RZ_INSTANTIATE_PINS_)
template class TRZRangedStatePin<double>;
// Pairs with the extern template declaration in the header, which stops other units from
// generating these bodies. A value type declared there but not instantiated here would fail at
// link time.
template class TRZRangedStatePin<int32_t>;
template class TRZRangedStatePin<int64_t>;

KV_CLASS_IMPL(TRZInt64TimeRangeOperation)
TRZInt64TimeRangeOperation::TRZInt64TimeRangeOperation(int64_t AValue, int64_t AMin, int64_t AMax, double ATimeMin,
                                                       double ATimeMax)
    : TRZTypedSuppliedRangeOperation<int64_t>(AValue, AMin, AMax), TimeMin(ATimeMin), TimeMax(ATimeMax) {}
TRZRealAndRangedStatePin::TRZRealAndRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                   const TRangedEvent& AOnValue, const TRZNotifyEvent& AHandler)
    : TRZRangedStatePin<double>(AOwner, AOwnerLock, IRZRealStream::IID, AOnValue, AHandler) {}
TRZIntAndRangedStatePin::TRZIntAndRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                 const TRangedEvent& AOnValue, const TRZNotifyEvent& AHandler)
    : TRZRangedStatePin<int32_t>(AOwner, AOwnerLock, IRZIntegerStream::IID, AOnValue, AHandler) {}
KV_CLASS_IMPL(TRZRealRangedSourcePin)
KV_CLASS_IMPL(TRZIntRangedSourcePin)
KV_CLASS_IMPL(TRZRealAndRangedSinkPin)
KV_CLASS_IMPL(TRZRealAndRangedStatePin)
KV_CLASS_IMPL(TRZIntAndRangedStatePin)
KV_CLASS_IMPL(TRZInt64TimeRangedStatePin)
KV_CLASS_IMPL(TRZClockSourcePin)
KV_CLASS_IMPL(TRZClockMultiSinkPin)
KV_CLASS_IMPL(TRZClockSinkPin)
KV_CLASS_IMPL(TRZBoolClockSinkPin)

TRZNotifyResult TRZRealRangedSourcePin::SubmitValueRange(double AValue, double AMin, double AMax) {
  // Sends on every call, with no test for a change. The value held by the base class is left as it
  // was, so GetValue and the comparison in SetValue still refer to the last SetValue or Send.
  return Notify(TRZTypedSuppliedRangeOperation<double>::Create(AValue, AMin, AMax));
}

TRZNotifyResult TRZIntRangedSourcePin::SubmitValueRange(int32_t AValue, int32_t AMin, int32_t AMax) {
  return Notify(TRZTypedSuppliedRangeOperation<int32_t>::Create(AValue, AMin, AMax));
}

TRZRealAndRangedSinkPin::TRZRealAndRangedSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                 const TRZRealRangedEvent& AOnValue, const TRZNotifyEvent& AHandler)
    : TRZDispatchSinkPin(AOwner, AOwnerLock, AHandler), FOnValue(AOnValue) {
  AddType(IRZRealStream::IID);
}

double TRZRealAndRangedSinkPin::GetValue() const {
  std::lock_guard guard(DataMutex());
  return FValue;
}
double TRZRealAndRangedSinkPin::GetMin() const {
  std::lock_guard guard(DataMutex());
  return FMin;
}
double TRZRealAndRangedSinkPin::GetMax() const {
  std::lock_guard guard(DataMutex());
  return FMax;
}
// Tells whether GetMin and GetMax belong to the current value. Each getter locks separately, so an
// arrival can fall between two calls; the FOnValue handler receives all four fields from one
// locked read.
bool TRZRealAndRangedSinkPin::GetRangePopulated() const {
  std::lock_guard guard(DataMutex());
  return FRangePopulated;
}

// Accepts a double with or without a range. The plain value is looked up first because a ranged
// operation also counts as a supplied double; the second cast then finds out whether bounds came
// with it.
TRZNotifyResult TRZRealAndRangedSinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                                     const Ref<IRZNotifyOperation>& AOperation,
                                                     TRZNotifyState AState) {
  const double* plain = detail::RZSuppliedValue<double>(AOperation);
  if (!plain) return TRZDispatchSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
  // Has to stand before the store: a dispatch flagged nsQuery must change no field and run no
  // handler.
  if (AState.Contains(nsQuery)) return false;
  auto* range = RZOperationAs<TRZTypedSuppliedRangeOperation<double>>(AOperation);
  {
    std::lock_guard guard(DataMutex());
    FValue = *plain;
    // Recomputed on every arrival, while the bounds change only when a range comes. After (5, 0,
    // 10) and then a plain 7, the pin holds value 7, min 0 and max 10, with this flag false.
    FRangePopulated = range != nullptr;
    if (range) {
      FMin = range->Min;
      FMax = range->Max;
    }
  }
  // Without a value handler the arrival still counts as handled, since the getters can already
  // return it.
  if (!FOnValue) return true;
  TRZRealRangedEvent proc = FOnValue;
  const bool onConnect = AState.Contains(nsConnect);
  // What the pin holds as the section begins: of values arriving at once the last stored is the one shown last.
  return UnderArrivalLock([&] {
    double v, lo, hi;
    bool ranged;
    {
      // If one thread stores 1 and another stores 2 before either enters the section, both calls
      // show 2. Copying the fields in this inner block releases the data lock before the handler
      // runs.
      std::lock_guard guard(DataMutex());
      v = FValue;
      lo = FMin;
      hi = FMax;
      ranged = FRangePopulated;
    }
    // The first argument is the sending pin, whereas the typed and ranged state pins pass
    // themselves. The connect flag comes from this delivery, even when the values are from a later
    // one.
    proc(AFrom, v, lo, hi, ranged, onConnect);
  });
}

// Passes no ranged handler to the base class, so its IntDispatch ends after calling OnArrived, and
// FOnChange is called from there with the time range added.
TRZInt64TimeRangedStatePin::TRZInt64TimeRangedStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                                       const TChangeEvent& AOnChange,
                                                       const TRZPinEvent& AOnWrittenOutside,
                                                       const TRZNotifyEvent& AHandler)
    : TRZRangedStatePin<int64_t>(AOwner, AOwnerLock, IRZInt64Stream::IID, nullptr, AHandler), FOnChange(AOnChange),
      FOnWrittenOutside(AOnWrittenOutside) {}

// Takes the time range as well, and hides the three-argument SubmitValueRange of the base class
// for callers using this type.
TRZNotifyResult TRZInt64TimeRangedStatePin::SubmitValueRange(int64_t AValue, int64_t AMin, int64_t AMax,
                                                             double ATimeMin, double ATimeMax) {
  {
    // One step: a pin joined meanwhile is given the time range with the value it belongs to.
    std::lock_guard guard(DataMutex());
    FTimeMin = ATimeMin;
    FTimeMax = ATimeMax;
    // Store takes the data lock again, which works only because the mutex is recursive. The outer
    // guard is what joins the time range and the value into one step; Notify follows once it is
    // released.
    Store(AValue, AMin, AMax);
  }
  return Notify(TRZInt64TimeRangeOperation::Create(AValue, AMin, AMax, ATimeMin, ATimeMax));
}

// Called by the base IntConnect, with the data lock already held, once a range has been stored.
// Before that, a joining pin gets the plain value if there is one, or nothing.
Ref<IRZNotifyOperation> TRZInt64TimeRangedStatePin::HeldOperation(const int64_t& AValue, const int64_t& AMin,
                                                                  const int64_t& AMax) {
  std::lock_guard guard(DataMutex());
  return TRZInt64TimeRangeOperation::Create(AValue, AMin, AMax, FTimeMin, FTimeMax);
}

double TRZInt64TimeRangedStatePin::GetTimeMin() const {
  std::lock_guard guard(DataMutex());
  return FTimeMin;
}
double TRZInt64TimeRangedStatePin::GetTimeMax() const {
  std::lock_guard guard(DataMutex());
  return FTimeMax;
}

// Runs from the base IntDispatch after the value and any range are stored, so both handlers below
// can read the new value from the pin.
void TRZInt64TimeRangedStatePin::OnArrived(const Ref<IRZNotifyOperation>& AOperation) {
  auto* op = RZOperationAs<TRZInt64TimeRangeOperation>(AOperation);
  // A plain value or a range without times leaves the time bounds already held in place.
  if (op) {
    std::lock_guard guard(DataMutex());
    FTimeMin = op->TimeMin;
    FTimeMax = op->TimeMax;
  }
  TChangeEvent change = FOnChange;
  TRZPinEvent written = FOnWrittenOutside;
  // Runs ahead of the change handler and in a section of its own, so the arrival lock is released
  // between the two calls.
  if (written) UnderArrivalLock([&] { written(this); });
  // What the pin holds as the section begins (see the typed sink).
  if (change)
    UnderArrivalLock([&] {
      int64_t v, lo, hi;
      double tlo, thi;
      {
        std::lock_guard guard(DataMutex());
        v = GetValue();
        lo = GetMin();
        hi = GetMax();
        tlo = FTimeMin;
        thi = FTimeMax;
      }
      // The final argument is fixed at true because this path serves only values delivered to the
      // pin; SubmitValueRange does not come through here.
      change(this, v, lo, hi, tlo, thi, true, true);
    });
}

// ---------------------------------------------------------------------------
// Clock pins

TRZClockSourcePin::TRZClockSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                     const TRZNotifyEvent& AHandler)
    : TRZBasicDispatchSourcePin(AOwner, AOwnerLock, AHandler) {
  AddType(IRZClockStream::IID);
}

// The count travels inside the one operation. Clock(3) therefore runs the callback of a clock sink
// once, not three times, and that callback is not given the count.
TRZNotifyResult TRZClockSourcePin::Clock(int32_t ACount) { return Notify(TRZClockOperation::Create(ACount)); }

// The base class completes the join first, so the new receiver can be reached. The start then goes
// to that pin alone and not to receivers already joined; a null start operation means nothing is
// sent.
void TRZClockSourcePin::IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType) {
  inherited::IntConnectAfter(AOtherPin, ANotifyAfter, ADataType);
  if (Ref<IRZNotifyOperation> start = GetStartOperation()) NotifyPin(start, AOtherPin);
}

namespace {
// A tick is a clock operation that supplies nothing.
bool IsTick(const Ref<IRZNotifyOperation>& AOperation) {
  // The second test keeps a clock operation that also supplies a value out of the tick path, so
  // the base class handles it as a value.
  return RZIsOperation<TRZClockOperation>(AOperation) && !RZIsOperation<TRZSuppliedOperation>(AOperation);
}
} // namespace

TRZClockMultiSinkPin::TRZClockMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                           const TRZClockEvent& AOnClock, const TRZNotifyEvent& AHandler)
    : TRZDispatchMultiSinkPin(AOwner, AOwnerLock, AHandler), FOnClock(AOnClock) {
  AddType(IRZClockStream::IID);
}

TRZNotifyResult TRZClockMultiSinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                                  const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  // With no clock callback set, ticks also go to the base class instead of being dropped.
  if (!IsTick(AOperation) || !FOnClock)
    return TRZDispatchMultiSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
  if (AState.Contains(nsQuery)) return false;
  TRZClockEvent proc = FOnClock;
  // The callback receives this pin, not AFrom, so with several clocks joined it cannot tell from
  // its argument which one ticked.
  return UnderArrivalLock([&] { proc(this); });
}

TRZClockSinkPin::TRZClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                 const TRZClockEvent& AOnClock, const TRZNotifyEvent& AHandler)
    : TRZDispatchSinkPin(AOwner, AOwnerLock, AHandler), FOnClock(AOnClock) {
  AddType(IRZClockStream::IID);
}

TRZNotifyResult TRZClockSinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                             const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  if (!IsTick(AOperation) || !FOnClock) return TRZDispatchSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
  if (AState.Contains(nsQuery)) return false;
  TRZClockEvent proc = FOnClock;
  return UnderArrivalLock([&] { proc(this); });
}

TRZBoolClockSinkPin::TRZBoolClockSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                                         const TDataChangeEvent& AOnLevel, const TRZClockEvent& AOnClock,
                                         const TRZNotifyEvent& AHandler)
    : TRZBoolSinkPin(AOwner, AOwnerLock, AOnLevel, AHandler), FOnClock(AOnClock) {
  // Adds to the Boolean stream registered by the base constructor, so the pin can join through
  // either stream.
  AddType(IRZClockStream::IID);
}

TRZNotifyResult TRZBoolClockSinkPin::IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType,
                                                 const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  // Boolean values take this route too: the base class stores the level and calls the level
  // handler. A tick with a callback set bypasses it and leaves the stored level unchanged.
  if (!IsTick(AOperation) || !FOnClock) return TRZBoolSinkPin::IntDispatch(AFrom, ADataType, AOperation, AState);
  if (AState.Contains(nsQuery)) return false;
  TRZClockEvent proc = FOnClock;
  return UnderArrivalLock([&] { proc(this); });
}

} // namespace Korvane
