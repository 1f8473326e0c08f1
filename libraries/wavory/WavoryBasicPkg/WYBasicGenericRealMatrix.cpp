/*
 * Carries real-matrix buffers from the input pin through a processing hook to the output pin, and
 * passes requests from downstream the opposite way. BufferOperation first gives a bare row array
 * matrix form, and IntBufferOperation then builds typed views, calls the hook and submits what it
 * leaves. The two pins work under separate locks, and the constructor ties them together.
 */
#include "WYBasicGenericRealMatrix.h"

namespace Korvane {

KV_CLASS_IMPL(TWYCommonRealMatrixFilter)
KV_CLASS_IMPL(TWYBasicGenericRealMatrix)

KV_PUBLISHED(TWYCommonRealMatrixFilter) {
  Published.Unit("WYBasicGenericRealMatrix")
      .Property("InputPin", &TWYCommonRealMatrixFilter::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYCommonRealMatrixFilter::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TWYBasicGenericRealMatrix) {
  Published.Unit("WYBasicGenericRealMatrix")
      .Property("OnStart", &TWYBasicGenericRealMatrix::OnStart, &TWYBasicGenericRealMatrix::SetOnStart)
      .Default(nullptr)
      .Property("OnStop", &TWYBasicGenericRealMatrix::OnStop, &TWYBasicGenericRealMatrix::SetOnStop)
      .Default(nullptr)
      .Property("SynchronizeType", &TWYBasicGenericRealMatrix::SynchronizeType,
                &TWYBasicGenericRealMatrix::SetSynchronizeType)
      .Default(stNone);
}

TWYCommonRealMatrixFilter::TWYCommonRealMatrixFilter(TComponent* AOwner) : TWYBasicCommonFilter(AOwner) {
  FOutputPin = TWYRZRealMatrixSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()),
                                                Ref<IBasicLock>(FInputLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                  // Goes through the virtual SourceDispatch, so an
                                                  // override takes effect. It reads FInputPin, which
                                                  // is set only further down, so the pins must both
                                                  // exist before an operation can arrive.
                                                  return SourceDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                        AOperation, AState);
                                                }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TWYRZRealMatrixSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

// Uses the buffer's own row-array interface when it has one; only otherwise is a matrix built from
// it.
Ref<IWYRealBufferArray> TWYCommonRealMatrixFilter::Typed(const Ref<IWYDataBuffer>& ABuffer) {
  if (Ref<IWYRealBufferArray> typed = ABuffer.Query<IWYRealBufferArray>()) return typed;
  return TWYRealMatrixBuffer::CreateUniversal(Ref<IWYData>(ABuffer))->GetMatArrayIntf();
}

TRZNotifyResult TWYCommonRealMatrixFilter::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer,
                                                              const Ref<IWYDataBuffer>& AOutBuffer) {
  bool send = true;
  Ref<IWYRealBufferArray> out = Typed(AOutBuffer);
  // Passes out by reference, so the hook may put another buffer in its place; that one is
  // submitted, not AOutBuffer.
  if (ProcessingEnabled()) InternalOperation(Typed(AInBuffer), out, send, FOutputPin->IsConnected());
  else AOutBuffer->Assign(AInBuffer);
  // A withheld buffer reports false; otherwise the caller gets the result of the submit.
  if (!send) return false;
  return FOutputPin->SubmitBuffer(Ref<IWYData>(out));
}

TRZNotifyResult TWYCommonRealMatrixFilter::BufferOperation(const Ref<IRZNotifyOperation>& AOperation,
                                                           TRZNotifyState AState) {
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    Ref<IWYDataBuffer> buffer;
    // Supports serves only as a test here, as buffer is not read afterwards. A null value or a
    // value that is already a data buffer falls through to the inherited call unchanged.
    if (supplied->Value && !Supports(supplied->Value, buffer) && supplied->Value.Query<IWYRealBufferArray>()) {
      const Ref<IWYData> matrix(Ref<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateUniversal(supplied->Value)));
      // Wraps the matrix in a new operation, leaving the supplied one as it was for whoever else
      // holds it.
      return inherited::BufferOperation(Ref<IRZNotifyOperation>(TRZSuppliedBufferOperation::Create(matrix)), AState);
    }
  }
  return inherited::BufferOperation(AOperation, AState);
}

TRZNotifyResult TWYCommonRealMatrixFilter::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  (void)APin;
  return SinkDispatch(FOutputPin.Get(), AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYCommonRealMatrixFilter::InternalOperation(const Ref<IWYRealBufferArray>& AInBuffer,
                                                  Ref<IWYRealBufferArray>& AOutBuffer, bool& ASend, bool ADoProcess) {
  if (ADoProcess) FilterInternalOperation(AInBuffer, AOutBuffer, ASend);
}

void TWYBasicGenericRealMatrix::StreamStart() {
  // Works on a copy of the event, so the lock access taken in OnStart() has ended before the
  // handler runs.
  if (TNotifyEvent onStart = OnStart()) onStart(this);
  inherited::StreamStart();
}

} // namespace Korvane
