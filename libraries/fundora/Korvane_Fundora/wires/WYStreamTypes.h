// The wire vocabulary of the processing runtime: the operations that carry
// data buffers and stream events, the stream types of data buffers with their
// registry (sample size and buffer factory per type), the default handler of
// the channel-derived types, the data pins every component builds its inputs
// and outputs from, and the format converters the runtime places on a wire
// between two differing stream types.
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
// - SubmitBuffer and SubmitPair swallow every exception raised while their
//   operation is built or delivered; every other send lets it reach the caller.
// - Upstream operations (master-pump election, query-stream, stop) go from a
//   data sink pin to its source by the pin's Notify, always. The data sink
//   pins (TWYRZSinkPin, TWYRZMultiSinkPin and every typed one) do not ignore
//   upstream: an output's function-source walk passes up through them. A
//   component whose output handler passes upstream operations on itself marks
//   its input IgnoreUpstream (the common filters do), so the walk skips it and
//   each operation reaches the sources once.
//
// The unit also holds the tick labels of plot and instrument scales.
#pragma once

#include <mutex>

#include "Canvexa.h"
#include "Korvane.BasicDataTypes.h"
#include "RZBasicPins.h"
#include "RZValuePins.h"
#include "WYSimpleDataBuffer.h"
#include "System.UITypes.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Stream types

#define WY_RZ_STREAM(Name, Parent, Text)                                                                           \
  struct Name : Parent {                                                                                           \
    KV_GUID(Name, Text)                                                                                            \
  };
WY_RZ_STREAM(IRZWYGenericStream, IRZDataStream, "{20ACBC6D-DA0D-4359-8C78-CE0067D009A0}")
WY_RZ_STREAM(IRZWYChannelStream, IRZWYGenericStream, "{DB6DD866-611D-4DC4-B46F-459CF8F02ECD}")
WY_RZ_STREAM(IRZWYBinaryStream, IRZWYChannelStream, "{BD807B57-05AE-44E0-A99F-3D9BAD83395E}")
WY_RZ_STREAM(IRZWYRealStream, IRZWYChannelStream, "{58041272-EF20-4696-87E6-9EE46ABFBD89}")
WY_RZ_STREAM(IRZWYRealRangedStream, IRZWYChannelStream, "{028C4122-5C0A-466D-AB78-3CCC06118B16}")
WY_RZ_STREAM(IRZWYIntegerStream, IRZWYChannelStream, "{473B965F-AB43-4493-B9E3-BEE9CF0803D4}")
WY_RZ_STREAM(IRZWYComplexStream, IRZWYChannelStream, "{BD797143-D7C6-4033-B686-9ABA658346CF}")
WY_RZ_STREAM(IRZWYPairedStream, IRZWYChannelStream, "{F4D70F89-B478-4D08-990F-AD03759D0E31}")
WY_RZ_STREAM(IRZWYRealMatrixStream, IRZWYChannelStream, "{3A3BA3E1-0184-41DA-AA08-5412DD5F2B83}")
WY_RZ_STREAM(IRZWYUserControlStream, IRZDataStream, "{9E7972F6-919B-491D-A094-18722B974429}")
WY_RZ_STREAM(IRZGDIPlusImageStream, IRZDataStream, "{8B0246A8-E0BA-432A-A00A-ACCB86C69C09}")
// IRZWYUniversalStream {949B7FD0-...} is the runtime's (RZTypes.h).

// ---------------------------------------------------------------------------
// Operations

// A pair (list) of data buffers sent together.
struct IKVBufferPair : IInterface {
  KV_GUID(IKVBufferPair, "{2C4AEFEE-8B52-45F9-BBBB-0EA6E2F11FDE}")
  virtual int32_t GetCount() = 0;
  // The list's range error outside 0 .. count - 1.
  virtual Ref<IWYDataBuffer> GetBuffer(int32_t Index) = 0;
  virtual void SetBuffer(int32_t Index, const Ref<IWYDataBuffer>& ABuffer) = 0;
};

class TKVBufferPair : public TInterfacedObject, public IKVBufferPair {
  KV_CLASS(TKVBufferPair, TInterfacedObject, IKVBufferPair)
public:
  TKVBufferPair();
  int32_t GetCount() override { return FList->GetCount(); }
  Ref<IWYDataBuffer> GetBuffer(int32_t Index) override { return FList->GetItem(Index); }
  void SetBuffer(int32_t Index, const Ref<IWYDataBuffer>& ABuffer) override { FList->SetItem(Index, ABuffer); }
  void AddBuffer(const Ref<IWYDataBuffer>& ABuffer) { FList->Add(ABuffer); }

private:
  Ref<IArrayList<Ref<IWYDataBuffer>>> FList;
};

// One data buffer or data object sent downstream; the count is the buffer's
// sample count (GetSize), 1 for a data object that is no buffer or nil.
class TRZSuppliedBufferOperation : public TRZTypedSuppliedOperation<Ref<IWYData>> {
  KV_CLASS(TRZSuppliedBufferOperation, TRZTypedSuppliedOperation<Ref<IWYData>>)
public:
  explicit TRZSuppliedBufferOperation(const Ref<IWYData>& ABuffer);
};

// A buffer passed inside a component's own pin chains.
class TRZInternalBufferOperation : public TRZSuppliedBufferOperation {
  KV_CLASS(TRZInternalBufferOperation, TRZSuppliedBufferOperation)
public:
  TRZInternalBufferOperation(bool AEnabled, const Ref<IWYData>& ABuffer)
      : TRZSuppliedBufferOperation(ABuffer), Enabled(AEnabled) {}
  bool Enabled;
};

// The count is the sample count of the buffer at index 0 (1 for an empty pair).
class TRZSuppliedBufferPairOperation : public TRZTypedSuppliedOperation<Ref<IKVBufferPair>> {
  KV_CLASS(TRZSuppliedBufferPairOperation, TRZTypedSuppliedOperation<Ref<IKVBufferPair>>)
public:
  explicit TRZSuppliedBufferPairOperation(const Ref<IKVBufferPair>& APair);
};

class TRZStartSampleRateOperation : public TRZStartRateOperation {
  KV_CLASS(TRZStartSampleRateOperation, TRZStartRateOperation)
public:
  explicit TRZStartSampleRateOperation(double ASampleRate) : TRZStartRateOperation(ASampleRate), SampleRate(ASampleRate) {}
  double SampleRate; // samples per second
};
class TRZStartSpectrumOperation : public TRZStartSampleRateOperation {
  KV_CLASS(TRZStartSpectrumOperation, TRZStartSampleRateOperation)
public:
  using TRZStartSampleRateOperation::TRZStartSampleRateOperation;
};
class TRZStartIntensityOperation : public TRZStartSampleRateOperation {
  KV_CLASS(TRZStartIntensityOperation, TRZStartSampleRateOperation)
public:
  using TRZStartSampleRateOperation::TRZStartSampleRateOperation;
};

class TRZWYPauseOperation : public TRZNotifyOperation {
  KV_CLASS(TRZWYPauseOperation, TRZNotifyOperation)
};
class TRZWYResumeOperation : public TRZNotifyOperation {
  KV_CLASS(TRZWYResumeOperation, TRZNotifyOperation)
};

class TRZWYDurationTimeSuppliedStringOperation : public TRZTypedSuppliedOperation<String> {
  KV_CLASS(TRZWYDurationTimeSuppliedStringOperation, TRZTypedSuppliedOperation<String>)
public:
  TRZWYDurationTimeSuppliedStringOperation(const String& AValue, int64_t ADurationTime)
      : TRZTypedSuppliedOperation<String>(AValue), DurationTime(ADurationTime) {}
  int64_t DurationTime;
};
class TRZWYTimeSuppliedStringOperation : public TRZTypedSuppliedOperation<String> {
  KV_CLASS(TRZWYTimeSuppliedStringOperation, TRZTypedSuppliedOperation<String>)
public:
  TRZWYTimeSuppliedStringOperation(const String& AValue, int64_t AStartTime, int64_t AEndTime)
      : TRZTypedSuppliedOperation<String>(AValue), StartTime(AStartTime), EndTime(AEndTime) {}
  int64_t StartTime;
  int64_t EndTime;
};

// Mouse operations of user-control streams; the classes without fields carry
// their meaning in the class alone.
class TRZWYSuppliedBasicMouseOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZWYSuppliedBasicMouseOperation, TRZSuppliedOperation)
public:
  TRZWYSuppliedBasicMouseOperation() : TRZSuppliedOperation(1) {}
};
class TRZWYSuppliedMouseEnterOperation : public TRZWYSuppliedBasicMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseEnterOperation, TRZWYSuppliedBasicMouseOperation)
};
class TRZWYSuppliedMouseLeaveOperation : public TRZWYSuppliedBasicMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseLeaveOperation, TRZWYSuppliedBasicMouseOperation)
};
class TRZWYSuppliedMouseOperation : public TRZWYSuppliedBasicMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseOperation, TRZWYSuppliedBasicMouseOperation)
public:
  TRZWYSuppliedMouseOperation(TShiftState AShift, int32_t AX, int32_t AY) : Shift(AShift), X(AX), Y(AY) {}
  TShiftState Shift;
  int32_t X;
  int32_t Y;
};
class TRZWYSuppliedMouseMoveOperation : public TRZWYSuppliedMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseMoveOperation, TRZWYSuppliedMouseOperation)
public:
  using TRZWYSuppliedMouseOperation::TRZWYSuppliedMouseOperation;
};
class TRZWYSuppliedMouseWheelUpOperation : public TRZWYSuppliedMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseWheelUpOperation, TRZWYSuppliedMouseOperation)
public:
  using TRZWYSuppliedMouseOperation::TRZWYSuppliedMouseOperation;
};
class TRZWYSuppliedMouseWheelDownOperation : public TRZWYSuppliedMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseWheelDownOperation, TRZWYSuppliedMouseOperation)
public:
  using TRZWYSuppliedMouseOperation::TRZWYSuppliedMouseOperation;
};
class TRZWYSuppliedMouseButtonOperation : public TRZWYSuppliedMouseOperation {
  KV_CLASS(TRZWYSuppliedMouseButtonOperation, TRZWYSuppliedMouseOperation)
public:
  TRZWYSuppliedMouseButtonOperation(TMouseButton AButton, TShiftState AShift, int32_t AX, int32_t AY)
      : TRZWYSuppliedMouseOperation(AShift, AX, AY), Button(AButton) {}
  TMouseButton Button;
};
class TRZWYSuppliedMouseButtonDownOperation : public TRZWYSuppliedMouseButtonOperation {
  KV_CLASS(TRZWYSuppliedMouseButtonDownOperation, TRZWYSuppliedMouseButtonOperation)
public:
  using TRZWYSuppliedMouseButtonOperation::TRZWYSuppliedMouseButtonOperation;
};
class TRZWYSuppliedMouseButtonUpOperation : public TRZWYSuppliedMouseButtonOperation {
  KV_CLASS(TRZWYSuppliedMouseButtonUpOperation, TRZWYSuppliedMouseButtonOperation)
public:
  using TRZWYSuppliedMouseButtonOperation::TRZWYSuppliedMouseButtonOperation;
};

// Sends APumpOperation (a pump request) through APin; when the master pump it
// names afterwards differs from AMasterPump, APumpPin := APin and AMasterPump
// := that master.
void GKVPinQueryPumpOperation(TRZBasicPin* APin, TRZBasicPin*& APumpPin, const Ref<IRZNotifyOperation>& APumpOperation,
                              TObject*& AMasterPump);

// ---------------------------------------------------------------------------
// Stream-type registry: one process-wide list in registration order, GUIDs
// unique. Registration happens while packages load; look-ups may come from
// any thread.

using TWYRZCreateBufferFunction = TWYGenericBuffer* (*)(int32_t ASize);
using TWYRZUpdateBufferFunction = void (*)(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

class TWYRZStreamTypeEntry : public TObject {
  KV_CLASS(TWYRZStreamTypeEntry, TObject)
public:
  TGUID ID;
  int32_t SampleSize = 1;
  TWYRZCreateBufferFunction CreateFunction = nullptr;
  TWYRZUpdateBufferFunction UpdateFunction = nullptr;
};

// A GUID already registered keeps its sample size and takes the new functions.
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc,
                            TWYRZUpdateBufferFunction ABufferUpdateFunc);
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc);
int32_t WYRZGetStreamTypesCount();
// ERangeError "Index out of range = %u" outside the list.
TGUID WYRZGetStreamType(int32_t AIndex);
// A new buffer of ASize samples of the type; nil when the GUID is not registered.
Ref<IWYDataBuffer> WYRZCreateBuffer(const TGUID& AID, int32_t ASize);
// 1 when the GUID is not registered.
int32_t WYRZGetSampleSize(const TGUID& AID);
// Nothing when the GUID is not registered.
void WYRZUpdateBuffer(const TGUID& AID, TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

TWYGenericBuffer* WYRZCreateChannelContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateRealContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateIntegerContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateComplexContainer(int32_t ASize);
void WYRZUpdateChannelContainer(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);
void WYRZDefaultUpdateContainer(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

// Removes the entries whose functions lie in AModule (a package going away).
void GModuleUnloadProc(HMODULE AModule);

// The default handler of the channel-derived types: a start-sample-rate
// operation reaches a real-stream receiver with its rate divided by 8 and an
// integer-stream receiver divided by 4 (real tested first); everything else
// goes unchanged to a receiver that implements IRZWYGenericStream.
TRZNotifyResult DefaultWYChannelNotificationHandler(TRZBasicPin* APin, TRZBasicPin* AOtherPin, IRZDataStream* AHandler,
                                                    const TGUID& ADataTypeID, const Ref<IRZNotifyOperation>& AOperation,
                                                    TRZNotifyState AState);

// ---------------------------------------------------------------------------
// Data pins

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
  void AfterConstruction() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;

  // A supplied-buffer operation for ABuffer to every joined sink; never raises
  // (the empty result when anything failed).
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
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;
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

  // A master-pump operation naming ASender, sent upstream.
  TRZNotifyResult MasterPump(TObject* ASender);
  TRZNotifyResult BCBNotify(const Ref<IRZNotifyOperation>& AOperation) { return Notify(AOperation); }
  // Upstream: to the source's generic interface.
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);

protected:
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;
  void BeforeDisconnect(TRZBasicPin* AOtherPin) override;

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
  TRZNotifyResult BCBNotify(const Ref<IRZNotifyOperation>& AOperation) { return Notify(AOperation); }
  TRZNotifyResult NotificationHandler(WY_RZ_HANDLER_ARGS);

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

// Keeps its last range operation until a stop passes and gives it, and the
// kept start operation, to every newly joined pin.
class TWYRZRealRangedSourcePin : public TWYRZRealSourcePin {
  KV_CLASS(TWYRZRealRangedSourcePin, TWYRZRealSourcePin)
public:
  using TWYRZRealSourcePin::TWYRZRealSourcePin;
  TRZNotifyResult Notify(const Ref<IRZNotifyOperation>& AOperation) override;

protected:
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override;
  void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID& ADataType) override;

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
  // Supplied operations unchanged to a string receiver; the empty result always.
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

// ---------------------------------------------------------------------------
// Format converters

// The converters of data buffers: a WY sink of TIn in, a WY source of TOut
// out; a supplied buffer becomes Convert's data, every other operation passes
// unchanged (rates are not rescaled).
template <class TIn, class TOut> class TWYRZBufferFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TWYRZBufferFormatConverter, TRZBasicFormatConverter)
public:
  TWYRZBufferFormatConverter() {
    Ref<TRZBasicPin> in(TIn::Create(nullptr, FLock,
                                    [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                           const Ref<IRZNotifyOperation>& AOperation,
                                           TRZNotifyState) { return SinkHandler(AOperation); }));
    Ref<TRZBasicPin> out(TOut::Create(
        nullptr, FLock, nullptr,
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
    SetPins(in.Get(), out.Get());
  }

protected:
  virtual Ref<IWYData> Convert(const Ref<IWYData>& AData) = 0;

private:
  TRZNotifyResult SinkHandler(const Ref<IRZNotifyOperation>& AOperation) {
    if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
      return GetOutputPin()->Notify(TRZSuppliedBufferOperation::Create(Convert(supplied->Value)));
    return GetOutputPin()->Notify(AOperation);
  }
};

#define WY_RZ_BUFFER_CONVERTER(Name, TIn, TOut)                                                                    \
  using Name##Base = TWYRZBufferFormatConverter<TIn, TOut>;                                                        \
  class Name : public Name##Base {                                                                                 \
    KV_CLASS(Name, Name##Base)                                                                                     \
  protected:                                                                                                       \
    Ref<IWYData> Convert(const Ref<IWYData>& AData) override;                                                      \
  };
WY_RZ_BUFFER_CONVERTER(TWYRZIntToBinaryFormatConverter, TWYRZIntegerSinkPin, TWYRZBinarySourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZRealToBinaryFormatConverter, TWYRZRealSinkPin, TWYRZBinarySourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZComplexToBinaryFormatConverter, TWYRZComplexSinkPin, TWYRZBinarySourcePin)
// Each integer sample as a double (raises the cast error for data of another kind).
WY_RZ_BUFFER_CONVERTER(TWYRZIntToRealFormatConverter, TWYRZIntegerSinkPin, TWYRZRealSourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZRealToRealMatrixFormatConverter, TWYRZRealSinkPin, TWYRZRealMatrixSourcePin)

// The value converters: a typed value sink of the runtime in, a binary source
// out; each value becomes a block buffer of its bytes in memory order; other
// operations than supplied ones pass unchanged.
template <class T, class P> class TRZKVTypedFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TRZKVTypedFormatConverter, TRZBasicFormatConverter)
public:
  TRZKVTypedFormatConverter() {
    Ref<TRZBasicPin> in(P::Create(
        nullptr, FLock, [this](TRZBasicPin* ASender, const T& AValue, bool AOnConnect) { SinkEvent(ASender, AOnConnect, AValue); },
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
               const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return DoDispatch(ADataType, AOperation, AState); }));
    Ref<TRZBasicPin> out(TWYRZBinarySourcePin::Create(
        nullptr, FLock, nullptr,
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
    SetPins(in.Get(), out.Get());
  }

protected:
  void SinkEvent(TRZBasicPin*, bool, const T& AValue) {
    TWYBlockBuffer* bytes = TWYBlockBuffer::CreateData(&AValue, sizeof(T));
    GetOutputPin()->Notify(TRZSuppliedBufferOperation::Create(bytes->GetDataIntf()));
  }
  TRZNotifyResult DoDispatch(const TGUID&, const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) override {
    if (!RZIsOperation<TRZSuppliedOperation>(AOperation)) GetOutputPin()->Notify(AOperation);
    return false;
  }
};

#define WY_RZ_VALUE_CONVERTER(Name, T, P)                                                                          \
  using Name##Base = TRZKVTypedFormatConverter<T, P>;                                                              \
  class Name : public Name##Base {                                                                                 \
    KV_CLASS(Name, Name##Base)                                                                                     \
  };
WY_RZ_VALUE_CONVERTER(TRZFloatToBinaryFormatConverter, float, TRZFloatSinkPin)
WY_RZ_VALUE_CONVERTER(TRZRealToBinaryFormatConverter, double, TRZRealSinkPin)
WY_RZ_VALUE_CONVERTER(TRZIntegerToBinaryFormatConverter, int32_t, TRZIntegerSinkPin)
WY_RZ_VALUE_CONVERTER(TRZInt64ToBinaryFormatConverter, int64_t, TRZInt64SinkPin)
WY_RZ_VALUE_CONVERTER(TRZUnsignedToBinaryFormatConverter, uint32_t, TRZCardinalSinkPin)
WY_RZ_VALUE_CONVERTER(TRZUInt64ToBinaryFormatConverter, uint64_t, TRZUInt64SinkPin)
WY_RZ_VALUE_CONVERTER(TRZRealComplexToBinaryFormatConverter, TRZComplex, TRZComplexSinkPin)
WY_RZ_VALUE_CONVERTER(TRZByteToBinaryFormatConverter, uint8_t, TRZByteSinkPin)
WY_RZ_VALUE_CONVERTER(TRZCharToBinaryFormatConverter, char16_t, TRZCharSinkPin)
WY_RZ_VALUE_CONVERTER(TRZColorToBinaryFormatConverter, TRZColor, TRZColorSinkPin)
WY_RZ_VALUE_CONVERTER(TRZAlphaColorToBinaryFormatConverter, TRZAlphaColor, TRZAlphaColorSinkPin)
WY_RZ_VALUE_CONVERTER(TRZDateTimeToBinaryFormatConverter, double, TRZDateTimeSinkPin)
WY_RZ_VALUE_CONVERTER(TRZDateToBinaryFormatConverter, double, TRZDateSinkPin)
WY_RZ_VALUE_CONVERTER(TRZTimeToBinaryFormatConverter, double, TRZTimeSinkPin)

// The list converters: a typed list sink of the runtime in, a buffer out; a
// value delivered on connection is preceded by a start at rate 1.0.
template <class TItem, class TListSink, class TOutPin, class TBuffer>
class TWYRZListToBufferFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TWYRZListToBufferFormatConverter, TRZBasicFormatConverter)
public:
  TWYRZListToBufferFormatConverter();

private:
  void ValueHandler(const std::vector<TItem>& AList, bool AOnConnect) {
    auto* out = static_cast<TOutPin*>(GetOutputPin());
    TBuffer* typed = TBuffer::CreateUninitialised(static_cast<uint32_t>(AList.size()));  // every item set below
    Ref<IWYData> buffer = typed->GetDataIntf();
    auto* items = typed->Write();
    for (size_t i = 0; i < AList.size(); ++i) items[i] = AList[i];
    if (AOnConnect) out->Notify(TRZStartSampleRateOperation::Create(1.0));
    out->SubmitBuffer(buffer);
  }
};

template <class TItem, class TListSink, class TOutPin, class TBuffer>
TWYRZListToBufferFormatConverter<TItem, TListSink, TOutPin, TBuffer>::TWYRZListToBufferFormatConverter() {
  Ref<TRZBasicPin> in(TListSink::Create(
      nullptr, FLock,
      [this](TRZBasicPin*, const std::vector<TItem>& AList, bool AOnConnect) { ValueHandler(AList, AOnConnect); },
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
             const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return DoDispatch(ADataType, AOperation, AState); }));
  Ref<TRZBasicPin> out(TOutPin::Create(
      nullptr, FLock, nullptr,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
  SetPins(in.Get(), out.Get());
}

using TWYRZRealListConverterBase =
    TWYRZListToBufferFormatConverter<double, TRZRealListSinkPin, TWYRZRealSourcePin, TWYRealBuffer>;
class TRZRealListToRealBufferFormatConverter : public TWYRZRealListConverterBase {
  KV_CLASS(TRZRealListToRealBufferFormatConverter, TWYRZRealListConverterBase)
};
using TWYRZIntegerListConverterBase =
    TWYRZListToBufferFormatConverter<int32_t, TRZIntegerListSinkPin, TWYRZIntegerSourcePin, TWYIntegerBuffer>;
class TRZIntegerListToIntegerBufferFormatConverter : public TWYRZIntegerListConverterBase {
  KV_CLASS(TRZIntegerListToIntegerBufferFormatConverter, TWYRZIntegerListConverterBase)
};

// ---------------------------------------------------------------------------
// GDI+ image pins: pictures over IRZGDIPlusImageStream wires. The source and
// state pins keep the last image and offer it again when asked with nsQuery,
// so a newly joined pin receives the current picture.

class TRZGDIPlusSuppliedImageOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZGDIPlusSuppliedImageOperation, TRZSuppliedOperation)
public:
  explicit TRZGDIPlusSuppliedImageOperation(const CXImage& AValue) : TRZSuppliedOperation(1), Value(AValue) {}
  CXImage Value;
};

// (pin, new image)
using TRZGDIPlusImageChangeEvent = TProc<TRZBasicPin*, const CXImage&>;
// (other end's image stream, data type, operation, state) -> result; replaces the default delivery.
using TRZGDIPlusImagePinNotificationEvent =
    TFunc<IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&, TRZNotifyState, TRZNotifyResult>;

// The image a source or state pin holds for late queries, shared between the
// sending thread and the threads that ask for it.
class TRZHeldImage {
public:
  void Set(const CXImage& AValue) {
    std::lock_guard guard(FLock);
    FValue = AValue;
  }
  CXImage Get() const {
    std::lock_guard guard(FLock);
    return FValue;
  }

private:
  mutable std::mutex FLock;
  CXImage FValue;
};

class TRZGDIPlusImageSourcePin : public TRZClockSourcePin {
  KV_CLASS(TRZGDIPlusImageSourcePin, TRZClockSourcePin)
public:
  explicit TRZGDIPlusImageSourcePin(TComponent* AOwner,
                                    const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent = nullptr);
  TRZGDIPlusImageSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                           const Ref<IBasicLock>& AInputOwnerLock,
                           const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent = nullptr);
  // Keeps AValue as the last image and sends it to every joined pin.
  TRZNotifyResult Send(const CXImage& AValue);
  CXImage GetValue() const;
  TRZGDIPlusImagePinNotificationEvent FPinNotificationEvent;

private:
  TRZNotifyResult Notification(WY_RZ_HANDLER_ARGS);
  TRZHeldImage FValue;
};

class TRZGDIPlusImageSinkPin : public TRZSinkPin {
  KV_CLASS(TRZGDIPlusImageSinkPin, TRZSinkPin)
public:
  explicit TRZGDIPlusImageSinkPin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                         const TRZGDIPlusImageChangeEvent& AOnDataChange);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;
};

class TRZGDIPlusImageMultiSinkPin : public TRZMultiSinkPin {
  KV_CLASS(TRZGDIPlusImageMultiSinkPin, TRZMultiSinkPin)
public:
  explicit TRZGDIPlusImageMultiSinkPin(TComponent* AOwner,
                                       const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                              const TRZGDIPlusImageChangeEvent& AOnDataChange);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;
};

class TRZGDIPlusImageStatePin : public TRZStatePin {
  KV_CLASS(TRZGDIPlusImageStatePin, TRZStatePin)
public:
  explicit TRZGDIPlusImageStatePin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                          const TRZGDIPlusImageChangeEvent& AOnDataChange);
  // Makes AValue the current image and sends it to every joined pin.
  TRZNotifyResult SetValue(const CXImage& AValue);
  CXImage GetValue() const;
  TRZGDIPlusImagePinNotificationEvent FPinNotificationEvent;

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;

private:
  TRZNotifyResult Notification(WY_RZ_HANDLER_ARGS);
  TRZHeldImage FValue;
};

// ---------------------------------------------------------------------------
// Scale tick texts

// The decimals of a fixed-point label: APrecision significant digits over the
// range |AMax - AMin| (one more below a range of 1), never below 0;
// APrecision itself when ASignificantOnly.
int32_t WYGetDecimalPoints(double AMin, double AMax, int32_t APrecision, bool ASignificantOnly);
// Keeps FPrecision digits between the decimal separator and the "E", then
// drops the leading zeros of an unsigned exponent.
String WYReduceExponentPrecision(String AValue, int32_t FPrecision);
// The label of one tick: fixed-point with WYGetDecimalPoints decimals, or
// scientific (with ANumDigits digits when AFixedPrecision).
String WYGetScaleTickText(double AValue, double AMin, double AMax, bool AFixedPrecision, uint32_t ANumDigits,
                          bool AIsScientific);

} // namespace Korvane
