// The data pins every component builds its inputs and outputs from: source
// pins (clockable, typed, real, ranged, combo, channel, string, paired,
// universal), sink and multi-sink pins, and the pass-through handlers. Part of
// the wire vocabulary (WYStreamTypes.h).
//
// Rules kept here:
// - A handler has the runtime's signature (pin, other pin, other end's stream,
//   data type, operation, state); "the handler implements X" asks the other
//   end's pin whether it answers stream X (RZSupportsStream).
// - A data pin answers, besides the types it carries, the stream interfaces
//   its class implements (WYRZImplementsStreamAttribute on the class and its
//   ancestors); the types a class declares (KVRZDataTypeAttribute) are added
//   with the pin's own handler, after those its constructors add.
// - An operation that arrives with nsQuery set is never passed on.
// - A source pin whose stream runs (it keeps the start it last sent until a
//   stop passes) gives that start to a pin joined later, so a component wired
//   to a generator that already runs starts its stream too.
// - SubmitBuffer and SubmitPair take every exception raised while their operation is built or
//   delivered: the send answers false and the exception goes to the exception hook, where the
//   application's error display gets it (WYReportFailedSend; every other send lets it reach the
//   caller). A handler may free the sending pin meanwhile (its owner freed by a receiver): no send of
//   a source pin touches it afterwards.
// - Upstream operations (master-pump election, query-stream, stop) go from a
//   data sink pin to its source by the pin's Notify, always. The data sink
//   pins (TWYRZSinkPin, TWYRZMultiSinkPin and every typed one) do not ignore
//   upstream: an output's function-source walk passes up through them. A
//   component whose output handler passes upstream operations on itself marks
//   its input IgnoreUpstream (the common filters do), so the walk skips it and
//   each operation reaches the sources once.
// - Short names (what the editor shows): a source pin named "OutputPin" or
//   "RawOutputPin", and a sink or multi-sink pin named "InputPin" or
//   "RawInputPin", is shown under the text of the NameAttribute its class
//   carries (own or inherited), with "Raw" in front for the raw names. Any
//   other pin, and such a pin whose class has no NameAttribute, keeps the
//   runtime's short name (the name less its "Pin" ending).
#pragma once

#include "WYStreamRegistry.h"

namespace Korvane {

// Inside the catch handler of a send that takes what its delivery raised (a
// receiver's failure must not end the sender, often a clock or worker
// thread): the exception goes to the exception hook (ReportException), an
// EAbort excepted (silent by design).
void WYReportFailedSend();

// A stream interface a pin class implements beyond the types it carries
// (repeatable; ancestors' count too).
class WYRZImplementsStreamAttribute : public TCustomAttribute {
  KV_CLASS(WYRZImplementsStreamAttribute, TCustomAttribute)
public:
  explicit WYRZImplementsStreamAttribute(const TGUID& AID) : FID(AID) {}
  const TGUID& Stream() const { return FID; }

private:
  TGUID FID;
};

// (handler, data type, state, operation) -> result.
using TWYDispatchEvent =
    TFunc<IRZDataStream*, const TGUID&, TRZNotifyState, const Ref<IRZNotifyOperation>&, TRZNotifyResult>;

namespace detail {
// The stream interfaces a pin class implements, read once when the pin is made.
class TWYRZImplemented {
public:
  void Load(TClass AClass);
  bool Has(const TGUID& AID) const {
    for (const TGUID& g : FStreams)
      if (g == AID) return true;
    return false;
  }

private:
  std::vector<TGUID> FStreams;
};
// Adds every type AClass declares (and its ancestors) that APin lacks, with AHandler.
void WYRZAddDeclaredTypes(TRZBasicPin* APin, TClass AClass, const TRZNotifyEvent& AHandler);
} // namespace detail

#define WY_RZ_HANDLER_ARGS                                                                                         \
  TRZBasicPin *APin, TRZBasicPin *AOtherPin, IRZDataStream *AHandler, const TGUID &ADataType,                      \
      const Ref<IRZNotifyOperation> &AOperation, TRZNotifyState AState

class TWYRZSourcePin : public TRZDispatchSourcePin {
  KV_CLASS(TWYRZSourcePin, TRZDispatchSourcePin)
public:
  TWYRZSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                 bool ACanClock, const TRZNotifyEvent& AOperationEvent, int32_t AMaxConnections,
                 const TRZPinEvent& AOnConnect = nullptr, const TRZPinEvent& AOnDisconnect = nullptr);
  ~TWYRZSourcePin() override;
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  // The streams the class implements without a query (asked on every delivery).
  bool SupportsType(const TGUID& AID) override { return FImplements.Has(AID) || inherited::SupportsType(AID); }

  // A supplied-buffer operation for ABuffer to every joined sink; never raises
  // (the empty result when anything failed). The operation is the pin's own
  // and goes out again with the next buffer when nobody kept it; one a
  // receiver kept (a worker's queue: it counts its hold) is kept aside and
  // goes out again once its holder has let go, so a stream into a worker
  // makes no operation per buffer (see TWYSpares). A stop lets go of the
  // buffers its free operations carry (one still queued then lets go of its
  // buffer with a later one, or when the pin goes).
  TRZNotifyResult SubmitBuffer(const Ref<IWYData>& ABuffer);
  TRZNotifyResult Stop() override;
  TRZNotifyResult EndStop();
  TRZNotifyResult FileEndNoStop();
  TRZNotifyResult BCBNotify(const Ref<IRZNotifyOperation>& AOperation) { return Notify(AOperation); }

  // The handler of the data types: to the other end's generic or any-stream
  // interface, else IntNotificationHandler.
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);
  // The handler of the clock type: to a clock receiver; always the empty result.
  TRZNotifyResult ClockNotification(WY_RZ_HANDLER_ARGS);

protected:
  virtual TRZNotifyResult IntNotificationHandler(WY_RZ_HANDLER_ARGS);
  // "OutputPin" and "RawOutputPin" under the class's NameAttribute (see above).
  String MakeShortName() override;
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;
  // A pin joined while the stream runs (the start it last sent is kept) is
  // given that start, so what is wired to a running source starts too.
  void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType) override;
  // Sends a stop to the pin being parted only.
  void IntDisconnect(TRZBasicPin* AOtherPin, bool ADesignFormClosing) override;
  // A closure calling member AMember of this pin.
  template <class P> TRZNotifyEvent Handler(TRZNotifyResult (P::*AMember)(WY_RZ_HANDLER_ARGS)) {
    P* self = static_cast<P*>(this);
    return TRZNotifyEvent([self, AMember](WY_RZ_HANDLER_ARGS) {
      return (self->*AMember)(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
    });
  }

  TRZPinEvent FOnConnect;
  TRZPinEvent FOnDisconnect;
  detail::TWYRZImplemented FImplements;

private:
  // SubmitBuffer's operations between buffers (nil while a send has them,
  // so senders on other threads make their own meanwhile).
  struct TSubmitOperations;
  std::atomic<TSubmitOperations*> FSubmitOperations{nullptr};
  void RestSubmitOperations();
};

class TWYRZClockableSourcePin : public TWYRZSourcePin {
  KV_CLASS(TWYRZClockableSourcePin, TWYRZSourcePin)
public:
  // The virtual constructor CreateLock (owner, owner lock, input owner lock,
  // notification event, connect callback, disconnect callback).
  using KV_Constructors =
      TConstructors<TArgs<TComponent*, Ref<IBasicLock>, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>>;
  TWYRZClockableSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                          const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                          const TRZPinEvent& AOnDisconnect = nullptr)
      : TWYRZSourcePin(AOwner, AOwnerLock, AInputOwnerLock, true, AOperationEvent, -1, AOnConnect, AOnDisconnect) {}
};
using TWYRZClockableSourcePinClass = TClass;

class TWYRZSinkPin : public TRZDispatchSinkPin {
  KV_CLASS(TWYRZSinkPin, TRZDispatchSinkPin)
public:
  // The virtual constructor CreateLock (owner, owner lock, notification event,
  // connect callback, disconnect callback).
  using KV_Constructors = TConstructors<TArgs<TComponent*, Ref<IBasicLock>, TRZNotifyEvent, TRZPinEvent, TRZPinEvent>>;
  TWYRZSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AOperationEvent,
               const TRZPinEvent& AOnConnect = nullptr, const TRZPinEvent& AOnDisconnect = nullptr);
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  // The streams the class implements without a query (asked on every delivery).
  bool SupportsType(const TGUID& AID) override { return FImplements.Has(AID) || inherited::SupportsType(AID); }

  // A master-pump operation naming ASender, sent upstream.
  TRZNotifyResult MasterPump(TObject* ASender);
  TRZNotifyResult BCBNotify(const Ref<IRZNotifyOperation>& AOperation) { return Notify(AOperation); }
  // Upstream: to the source's generic interface.
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);

protected:
  // "InputPin" and "RawInputPin" under the class's NameAttribute (see above).
  String MakeShortName() override;
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;
  void BeforeDisconnect(TRZBasicPin* AOtherPin) override;
  // Joined without a named type, a source that offers a buffer stream (a
  // registered stream type) this sink takes is joined by that stream, before
  // the value streams it lists first (the value streams are what such a
  // source converts to for value sinks: a combo real source into a filter is
  // a "Real Buffer" wire, not a "Float" one).
  bool IntConnectSourcePin(TRZBasicPin* ASourcePin, const TGUID& ADataType) override;

  TRZPinEvent FOnConnect;
  TRZPinEvent FOnDisconnect;
  detail::TWYRZImplemented FImplements;
};
using TWYRZSinkPinClass = TClass;

class TWYRZMultiSinkPin : public TRZDispatchMultiSinkPin {
  KV_CLASS(TWYRZMultiSinkPin, TRZDispatchMultiSinkPin)
public:
  TWYRZMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZNotifyEvent& AOperationEvent);
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  // The streams the class implements without a query (asked on every delivery).
  bool SupportsType(const TGUID& AID) override { return FImplements.Has(AID) || inherited::SupportsType(AID); }
  TRZNotifyResult BCBNotify(const Ref<IRZNotifyOperation>& AOperation) { return Notify(AOperation); }
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);

protected:
  // "InputPin" and "RawInputPin" under the class's NameAttribute (see above).
  String MakeShortName() override;

private:
  detail::TWYRZImplemented FImplements;
};

// Joins a source of any type: while it has no connection it answers every
// registered stream type but the clock, so the first type of the source is
// taken; once joined it answers its own types only.
class TWYRZUniversalSinkPin : public TWYRZSinkPin {
  KV_CLASS(TWYRZUniversalSinkPin, TWYRZSinkPin)
public:
  using TWYRZSinkPin::TWYRZSinkPin;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
};

class TWYRZUniversalSourcePin : public TWYRZSourcePin {
  KV_CLASS(TWYRZUniversalSourcePin, TWYRZSourcePin)
public:
  TWYRZUniversalSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                          const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                          const TRZPinEvent& AOnDisconnect = nullptr)
      : TWYRZSourcePin(AOwner, AOwnerLock, AInputOwnerLock, false, AOperationEvent, -1, AOnConnect, AOnDisconnect) {}
};

// Typed pins with no code of their own: the streams they implement and the
// types they declare are in their registration blocks (WYStreamTypes.cpp).
#define WY_RZ_TYPED_PIN(Name, Parent)                                                                              \
  class Name : public Parent {                                                                                     \
    KV_CLASS(Name, Parent)                                                                                         \
  public:                                                                                                          \
    using Parent::Parent;                                                                                          \
  };

WY_RZ_TYPED_PIN(TWYRZBinarySourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZIntegerSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZComplexSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZIntegerRealComplexSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZIntegerRealComplexBinarySourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZRealMatrixSourcePin, TWYRZClockableSourcePin)
WY_RZ_TYPED_PIN(TWYRZUserControlSourcePin, TWYRZClockableSourcePin)

class TWYRZPairedSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TWYRZPairedSourcePin, TWYRZClockableSourcePin)
public:
  using TWYRZClockableSourcePin::TWYRZClockableSourcePin;
  // As SubmitBuffer, with a supplied-buffer-pair operation.
  TRZNotifyResult SubmitPair(const Ref<IKVBufferPair>& APair);
};

class TWYRZRealSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TWYRZRealSourcePin, TWYRZClockableSourcePin)
public:
  // CreateLock: the value float and real types convert buffers to single values.
  TWYRZRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                     const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                     const TRZPinEvent& AOnDisconnect = nullptr);
  // CreateLockEx: they convert only when AUseFloat is set (else value sinks receive nothing).
  TWYRZRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                     const TRZNotifyEvent& AOperationEvent, bool AUseFloat, const TRZPinEvent& AOnConnect = nullptr,
                     const TRZPinEvent& AOnDisconnect = nullptr);
  // The last sample of a supplied real buffer as a double (real receiver) or
  // single (float receiver); other operations are not passed on.
  TRZNotifyResult NotificationSingle(WY_RZ_HANDLER_ARGS);
};

// Keeps its last range operation until a stop passes and gives it to every
// newly joined pin (before the kept start every source pin gives).
class TWYRZRealRangedSourcePin : public TWYRZRealSourcePin {
  KV_CLASS(TWYRZRealRangedSourcePin, TWYRZRealSourcePin)
public:
  using TWYRZRealSourcePin::TWYRZRealSourcePin;
  TRZNotifyResult Notify(const Ref<IRZNotifyOperation>& AOperation) override;

protected:
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;

private:
  Ref<IRZNotifyOperation> FRangeOperation;
};

class TWYRZComboRealSourcePin : public TWYRZRealSourcePin {
  KV_CLASS(TWYRZComboRealSourcePin, TWYRZRealSourcePin)
public:
  TWYRZComboRealSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                          const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                          const TRZPinEvent& AOnDisconnect = nullptr);
  TRZNotifyResult SubmitFloat(float AValue);
  TRZNotifyResult SubmitReal(double AValue);

protected:
  TRZNotifyResult IntNotificationHandler(WY_RZ_HANDLER_ARGS) override;
};

class TWYRZChannelSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TWYRZChannelSourcePin, TWYRZClockableSourcePin)
public:
  // CreateLockEx: every typed channel stream goes through ADispatchEvent (or
  // the default channel handler when it is not set).
  TWYRZChannelSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                        const TRZNotifyEvent& AOperationEvent, const TWYDispatchEvent& ADispatchEvent);
  TWYRZChannelSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                        const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                        const TRZPinEvent& AOnDisconnect = nullptr)
      : TWYRZChannelSourcePin(AOwner, AOwnerLock, AInputOwnerLock, AOperationEvent, TWYDispatchEvent()) {
    FOnConnect = AOnConnect;
    FOnDisconnect = AOnDisconnect;
  }
  TRZNotifyResult DispatchSend(WY_RZ_HANDLER_ARGS);
  // The largest registered sample size among the types of the joined
  // single-source sinks; 1 when none.
  int32_t GetMaxSampleSize();

private:
  TWYDispatchEvent FDispatchEvent;
};

class TWYRZStringSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TWYRZStringSourcePin, TWYRZClockableSourcePin)
public:
  TWYRZStringSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const Ref<IBasicLock>& AInputOwnerLock,
                       const TRZNotifyEvent& AOperationEvent, const TRZPinEvent& AOnConnect = nullptr,
                       const TRZPinEvent& AOnDisconnect = nullptr);
  // Supplied operations, starts and stops unchanged to a string receiver; the
  // empty result always.
  TRZNotifyResult NotificationString(WY_RZ_HANDLER_ARGS);
};

WY_RZ_TYPED_PIN(TWYRZBinarySinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZBinaryMultiSinkPin, TWYRZMultiSinkPin)
WY_RZ_TYPED_PIN(TWYRZIntegerSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZPairedSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZRealSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZRealRangedSinkPin, TWYRZRealSinkPin)
WY_RZ_TYPED_PIN(TWYRZComboRealSinkPin, TWYRZRealSinkPin)
WY_RZ_TYPED_PIN(TWYRZComboRealIntSinkPin, TWYRZComboRealSinkPin)
WY_RZ_TYPED_PIN(TWYRZComboRealIntMatrixSinkPin, TWYRZComboRealIntSinkPin)
WY_RZ_TYPED_PIN(TWYRZComboRealAndMatrixSinkPin, TWYRZRealSinkPin)
WY_RZ_TYPED_PIN(TWYRZComboRealIntComplexPairedSinkPin, TWYRZComboRealIntSinkPin)
WY_RZ_TYPED_PIN(TWYRZComplexSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZRealComplexSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZIntegerRealComplexSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZIntegerRealComplexBinarySinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZStringSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZRealMatrixSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZUserControlSinkPin, TWYRZSinkPin)
WY_RZ_TYPED_PIN(TWYRZUserControlMultiSinkPin, TWYRZMultiSinkPin)

// A handler that sends every operation to APin and returns that result.
TRZNotifyEvent GRZPassTroughDispatch(TRZBasicPin* APin);
// The same while APin is connected; otherwise ANextDispatch with APin as the
// pin and as the other pin.
TRZNotifyEvent GRZPassTroughDispatch(TRZBasicPin* APin, const TRZNotifyEvent& ANextDispatch);

} // namespace Korvane
