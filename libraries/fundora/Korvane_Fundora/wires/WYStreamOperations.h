// The stream types of the processing runtime's data wires (marker interfaces
// identified by their GUIDs) and the operations that travel along them: data
// buffers and buffer pairs, sample-rate starts, pause and resume, timed texts,
// the mouse operations of user-control streams; and the pump query helper.
// Part of the wire vocabulary (WYStreamTypes.h).
#pragma once

#include "Korvane.BasicDataTypes.h"
#include "RZBasicPins.h"
#include "RZValuePins.h"
#include "WYSimpleDataBuffer.h"
#include "System.UITypes.h"

namespace Korvane {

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
//
// HandedTo names the one pin the operation was sent to when its sender hands
// the buffer object over with its block: the sender sent it to that pin
// alone, keeps nothing that reads either and lets the receiver behind the pin
// write over the block in that object (see WYCommonTypedFilter.h); nil
// otherwise, and always for an operation someone passes on (a receiver that
// writes over the object may hand it over again in the same operation).
class TRZSuppliedBufferOperation : public TRZTypedSuppliedOperation<Ref<IWYData>> {
  KV_CLASS(TRZSuppliedBufferOperation, TRZTypedSuppliedOperation<Ref<IWYData>>)
public:
  explicit TRZSuppliedBufferOperation(const Ref<IWYData>& ABuffer);
  TRZBasicPin* HandedTo = nullptr; // not counted; compared only
};

// An operation sent by its holder without a count of its own: Operation
// refers to it for the send, and the reference is dropped uncounted when the
// object goes. Only for an operation its holder keeps all through the send
// (a receiver that keeps it counts its own hold).
struct TRZLentOperation {
  Ref<IRZNotifyOperation> Operation;
  explicit TRZLentOperation(IRZNotifyOperation* AOperation) : Operation(Ref<IRZNotifyOperation>::Attach(AOperation)) {}
  ~TRZLentOperation() { Operation.Detach(); }
  TRZLentOperation(const TRZLentOperation&) = delete;
  TRZLentOperation& operator=(const TRZLentOperation&) = delete;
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

} // namespace Korvane
