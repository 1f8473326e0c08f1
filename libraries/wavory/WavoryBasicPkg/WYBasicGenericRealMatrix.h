// The real-matrix user-event filter and its filter base.
//
// TWYCommonRealMatrixFilter is the real-matrix counterpart of the typed
// filters: one input and one output pin of the real-matrix stream, the output
// on the output lock with the input lock as its input-owner lock, the input
// ignoring upstream and a function source of the output. Each buffer reaches
// InternalOperation with an output that starts as a copy of the input
// (sharing its memory until written); FilterInternalOperation runs only when
// the output is joined. Operations from downstream go upstream through the
// input when it is joined, else they are handled as if they had arrived on it.
// The row keeps no sample rate: a start-sample-rate starts the stream, a
// plain start is only passed on.
//
// TWYBasicGenericRealMatrix adds the user-event rules of WYBasicGeneric.h;
// its OnStart fires on every start-sample-rate operation (not only on the
// first one of a stopped stream), before the stream starts, and its
// SendStartCommand sends a plain start operation.
#pragma once

#include "WYBasicGeneric.h"

namespace Korvane {

class TWYCommonRealMatrixFilter : public TWYBasicCommonFilter {
  KV_CLASS(TWYCommonRealMatrixFilter, TWYBasicCommonFilter)
public:
  using TBuffer = IWYRealBufferArray;
  explicit TWYCommonRealMatrixFilter(TComponent* AOwner = nullptr);
  TWYRZRealMatrixSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZRealMatrixSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

  // Enabled: the typed views to InternalOperation; disabled: the input on
  // unchanged. The output is sent unless the hook cleared Send.
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;
  // A row array that is no memory buffer (a list of rows, as a handler's
  // output or SendData may carry, of equal or differing lengths) goes on as
  // the matrix of its rows, padded with 0 to the widest (CreateUniversal):
  // the processing takes memory buffers only and dropped it unseen.
  TRZNotifyResult BufferOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  // FilterInternalOperation when ADoProcess (the output is joined).
  virtual void InternalOperation(const Ref<IWYRealBufferArray>& AInBuffer, Ref<IWYRealBufferArray>& AOutBuffer,
                                 bool& ASend, bool ADoProcess);
  virtual void FilterInternalOperation(const Ref<IWYRealBufferArray>& AInBuffer,
                                       Ref<IWYRealBufferArray>& AOutBuffer, bool& ASend) {
    (void)AInBuffer, (void)AOutBuffer, (void)ASend;
  }

protected:
  // ABuffer viewed as a real matrix.
  static Ref<IWYRealBufferArray> Typed(const Ref<IWYDataBuffer>& ABuffer);

  Ref<TWYRZRealMatrixSourcePin> FOutputPin;
  Ref<TWYRZRealMatrixSinkPin> FInputPin;
};

class TWYBasicGenericRealMatrix : public TWYBasicGenericCore<TWYCommonRealMatrixFilter, IWYRealBufferArray> {
  using TKVParent = TWYBasicGenericCore<TWYCommonRealMatrixFilter, IWYRealBufferArray>;
  KV_CLASS(TWYBasicGenericRealMatrix, TKVParent)
public:
  using TWYBasicGenericCore<TWYCommonRealMatrixFilter, IWYRealBufferArray>::TWYBasicGenericCore;
  TNotifyEvent OnStart() const { return FLock->GetAccess()->Getter(FOnStart); }
  void SetOnStart(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnStart, AValue); }
  // A plain start operation upstream (input joined) or downstream.
  void SendStartCommand() { SendCommand(TRZStartOperation::Create()); }
  // OnStart, then the stream starts.
  void StreamStart() override;

protected:
  TNotifyEvent FOnStart;
};

} // namespace Korvane
