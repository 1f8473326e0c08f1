// The converters' bases: a threaded filter (no Enabled switch) with one
// input pin of class TInPin (InputPin, primary) and output pins made with
// MakeOutput, each listing the input as its function source.
// - Operations from downstream on an output go upstream through the input
//   when it is connected (always, with PassUpstreamAlways); otherwise a
//   query for the stream is answered with an ignore-stream, and anything else
//   is handled as if it had come in on the input.
// - Start-sample-rate and stop start and stop the worker (Threading) and are
//   passed to every output pin in the order they were made
//   (OutputPinsNotify), every output even when one before it raised (the
//   first failure then reaches the sender); each buffer goes to
//   IntSingleBufferOperation, on the delivering thread or the worker, under
//   the output side of the lock.
// TWYBasicComplexInputFilter: the base with a complex input.
#pragma once

#include "WYThreadedFilter.h"

namespace Korvane {

template <class TInPin> class TWYBasicInputFilter : public TWYBasicThreadedFilter {
  KV_CLASS_INLINE(TWYBasicInputFilter, TWYBasicThreadedFilter)
public:
  explicit TWYBasicInputFilter(TComponent* AOwner = nullptr) : TWYBasicThreadedFilter(AOwner) {
    FInputPin = TInPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
    FInputPin->SetName("InputPin");
    FInputPin->SetIgnoreUpstream(true);
  }
  TInPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputs.empty() ? nullptr : FOutputs.front(); }
  TRZNotifyResult OutputPinsNotify(const Ref<IRZNotifyOperation>& AOperation) override {
    if (ComponentState().Contains(csDestroying)) return false;
    TRZNotifyResult result = false;
    TWYStepFailures steps;
    for (TRZBasicPin* pin : FOutputs) result = steps.Send([&] { return pin->Notify(AOperation); });
    steps.Raise();
    return result;
  }

protected:
  virtual bool PassUpstreamAlways() { return false; }
  template <class P> Ref<P> MakeOutput(const String& AName) {
    Ref<P> pin(P::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                         TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                           return OutputDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                         })));
    pin->SetName(AName);
    pin->AddFunctionSource(FInputPin.Get());
    FOutputs.push_back(pin.Get());
    return pin;
  }
  TRZNotifyResult OutputDispatch(WY_RZ_HANDLER_ARGS) {
    if (FInputPin->IsConnected() || PassUpstreamAlways()) return FInputPin->Notify(AOperation);
    if (RZIsOperation<TRZQueryStreamOperation>(AOperation)) return APin->Notify(TRZIgnoreStreamOperation::Create());
    return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  }

  Ref<TInPin> FInputPin;
  std::vector<TRZBasicPin*> FOutputs; // owned by the members that made them
};

class TWYBasicComplexInputFilter : public TWYBasicInputFilter<TWYRZComplexSinkPin> {
  KV_CLASS(TWYBasicComplexInputFilter, TWYBasicInputFilter<TWYRZComplexSinkPin>)
public:
  using TWYBasicInputFilter<TWYRZComplexSinkPin>::TWYBasicInputFilter;
};

} // namespace Korvane
