// The external channel framework: how code outside a running diagram (a
// hosting application, a preview window) exchanges data with it through an
// external component. The outside code attaches callbacks to a component
// (IRZLExternalCallback) and pushes operations into it (PerformCallback) as
// if they had arrived on its pin.
//
// - An output shows every operation reaching its pin to the callbacks, in the
//   order they were added (the same callback may be there twice and is then
//   called twice), on the notifying thread, under the component's write lock;
//   the last callback's result is returned (the empty result without any).
//   The list is walked as it stood when the operation arrived, so a callback
//   may add or remove callbacks, itself included. PerformCallback of an output
//   sends the operation upstream through its input pin.
// - An input sends what is pushed into it downstream through its output pin.
//   Pushed data goes out on the input's own processing thread
//   ("ExternalChannelThread"; the OS shows its first 15 characters), so the
//   pusher never runs the diagram for data and never waits. Downstream sees
//   every pushed operation in push order: a start or stop pushed while nothing
//   is queued or running goes out at once on the pushing thread; one pushed
//   behind data waits for that data on the processing thread, so a stop
//   never discards data pushed before it. Pushes from several threads at once
//   keep the order each thread pushed in. A callback downstream may free the
//   input on its processing thread (a host closing the channel on the data it
//   got): the step then running touches nothing of it afterwards, and
//   nothing queued behind it goes out.
// - A single-value input takes start-rate operations and supplied values of
//   its own type; a single-value output reports each change of its input's
//   value as one supplied operation, but not the value present when a
//   connection is made.
// - Operations of other kinds pushed into an input are ignored.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Korvane.Threads.h"
#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "WYDataPins.h"

namespace Korvane {

struct IRZLExternalCallback : IInterface {
  KV_GUID(IRZLExternalCallback, "{F42949DD-067B-4848-BF6D-70A7BEB2D025}")
  virtual TRZNotifyResult ExternalCallback(TRZBasicPin* Sender, const TGUID* DataTypeID,
                                           const Ref<IRZNotifyOperation>& Operation, TRZNotifyState State) = 0;
};

// Implemented by every external component; its reference counting is the
// component's (the component is never freed through it).
struct IRZSExternalFilter : IInterface {
  KV_GUID(IRZSExternalFilter, "{DCEF2A52-C077-4B8A-9DAF-A931527423D8}")
  virtual void AddExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) = 0;
  // Removes one occurrence; a callback not present is ignored.
  virtual void RemoveExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) = 0;
  virtual TRZNotifyResult PerformCallback(TRZBasicPin* Sender, TRZBasicPin* AOtherPin, const TGUID* DataTypeID,
                                          const Ref<IRZNotifyOperation>& Operation, TRZNotifyState State) = 0;
};

class TRZSBasicExternal : public TLockComponent, public IRZSExternalFilter {
  KV_CLASS(TRZSBasicExternal, TLockComponent, IRZSExternalFilter)
public:
  using TLockComponent::TLockComponent;

  void AddExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) override;
  void RemoveExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) override;
  // The handler the component gives its pin: every operation to the callbacks.
  TRZNotifyResult LocalDispatch(WY_RZ_HANDLER_ARGS);
  // Callbacks attached now.
  int32_t CallbackCount() const;

protected:
  TRZNotifyEvent DispatchHandler();

private:
  using TCallbacks = std::vector<Ref<IRZLExternalCallback>>;
  // Replaced, never changed in place: a dispatch keeps the list it started with.
  std::shared_ptr<const TCallbacks> FCallBacks = std::make_shared<const TCallbacks>();
};

class TRZSBasicExternalInput : public TRZSBasicExternal {
  KV_CLASS(TRZSBasicExternalInput, TRZSBasicExternal)
public:
  explicit TRZSBasicExternalInput(TComponent* AOwner = nullptr);
  // Ends the processing thread (what it has not run yet is dropped).
  void BeforeDestruction() override;

protected:
  // AStep on the processing thread, behind everything pushed before.
  void Queue(const TProc<>& AStep);
  // AStep at once on the calling thread when nothing is queued or running,
  // else as Queue.
  void InOrder(const TProc<>& AStep);

private:
  // Shared with the queued steps, which may end after the input is freed.
  struct TOrder {
    std::mutex Mutex;
    int32_t Pending = 0; // steps queued and not yet finished
  };
  Ref<IProcessingThread> FThread;
  std::shared_ptr<TOrder> FOrder = std::make_shared<TOrder>();
};

class TRZSBasicExternalOutput : public TRZSBasicExternal {
  KV_CLASS(TRZSBasicExternalOutput, TRZSBasicExternal)
public:
  using TRZSBasicExternal::TRZSBasicExternal;
  virtual TRZBasicPin* GetInputPin() = 0;
  // Upstream through the input pin.
  TRZNotifyResult PerformCallback(TRZBasicPin* Sender, TRZBasicPin* AOtherPin, const TGUID* DataTypeID,
                                  const Ref<IRZNotifyOperation>& Operation, TRZNotifyState State) override;
};

// The buffer inputs: TBuf the row's buffer interface, TBufClass its class,
// TElem its element, TPin the output pin. A pushed buffer not offering TBuf
// (an empty reference among them) raises EIntfCastError in the pusher and
// queues nothing; the push copies its
// elements into a new buffer owned by the diagram, so the pusher may write
// into its buffer again as soon as the push returns.
template <class TBuf, class TBufClass, class TElem, class TPin>
class TRZSBasicExternalBufferInput : public TRZSBasicExternalInput {
  KV_CLASS_INLINE(TRZSBasicExternalBufferInput, TRZSBasicExternalInput)
public:
  explicit TRZSBasicExternalBufferInput(TComponent* AOwner = nullptr) : TRZSBasicExternalInput(AOwner) {
    FOutputPin = TPin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), DispatchHandler());
    FOutputPin->SetName("OutputPin");
  }
  TPin* OutputPin() const { return FOutputPin.Get(); }

  TRZNotifyResult PerformCallback(TRZBasicPin*, TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& Operation,
                                  TRZNotifyState) override {
    if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(Operation)) {
      const double rate = start->SampleRate;
      InOrder([this, rate] { FOutputPin->Notify(TRZStartSampleRateOperation::Create(rate)); });
    } else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(Operation)) {
      Ref<TBuf> buffer = supplied->Value.template As<TBuf>();
      if (!buffer) throw EIntfCastError(); // an empty reference offers no buffer either
      // Copied now, on the pushing thread: the step runs later, when the
      // pusher may already be filling its buffer again.
      const uint32_t count = buffer->GetByteSize() / sizeof(TElem);
      Ref<TBuf> copy(TBufClass::CreateData(reinterpret_cast<const TElem*>(buffer->ByteRead()), count));
      Queue([this, copy] { FOutputPin->SubmitBuffer(Ref<IWYData>(copy)); });
    } else if (RZIsOperation<TRZStopOperation>(Operation)) {
      InOrder([this] { FOutputPin->Notify(TRZStopOperation::Create()); });
    }
    return false;
  }

protected:
  Ref<TPin> FOutputPin;
};

// The buffer outputs: TPin the input pin; everything arriving goes to the callbacks.
template <class TPin> class TRZSBasicExternalBufferOutput : public TRZSBasicExternalOutput {
  KV_CLASS_INLINE(TRZSBasicExternalBufferOutput, TRZSBasicExternalOutput)
public:
  explicit TRZSBasicExternalBufferOutput(TComponent* AOwner = nullptr) : TRZSBasicExternalOutput(AOwner) {
    FInputPin = TPin::Create(this, Ref<IBasicLock>(FLock.Get()), DispatchHandler());
    FInputPin->SetName("InputPin");
  }
  TPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetInputPin() override { return FInputPin.Get(); }

protected:
  Ref<TPin> FInputPin;
};

// The single-value inputs of value type T.
template <class T> class TRZSBasicTypedStdExternalInput : public TRZSBasicExternalInput {
  KV_CLASS_INLINE(TRZSBasicTypedStdExternalInput, TRZSBasicExternalInput)
public:
  using TRZSBasicExternalInput::TRZSBasicExternalInput;
  virtual TRZBasicTypedSourcePin<T>* GetOutputPin() = 0;

  TRZNotifyResult PerformCallback(TRZBasicPin*, TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& Operation,
                                  TRZNotifyState) override {
    if (auto* start = RZOperationAs<TRZStartRateOperation>(Operation)) {
      const double rate = start->Rate;
      InOrder([this, rate] { GetOutputPin()->Notify(TRZStartRateOperation::Create(rate)); });
    } else if (auto* value = RZOperationAs<TRZTypedSuppliedOperation<T>>(Operation)) {
      Queue([this, v = value->Value] { GetOutputPin()->Send(v); });
    } else if (RZIsOperation<TRZStopOperation>(Operation)) {
      InOrder([this] { GetOutputPin()->Notify(TRZStopOperation::Create()); });
    }
    return false;
  }
};

// The single-value outputs of value type T.
template <class T> class TRZSBasicExternalTypedValueOutput : public TRZSBasicExternalOutput {
  KV_CLASS_INLINE(TRZSBasicExternalTypedValueOutput, TRZSBasicExternalOutput)
public:
  using TRZSBasicExternalOutput::TRZSBasicExternalOutput;
  // The input pin's data-change handler: each change (not the value met when
  // a connection is made) as one supplied operation to the callbacks.
  void ValueDispatch(TRZBasicPin* APin, const T& AValue, bool AOnConnect) {
    if (AOnConnect) return;
    LocalDispatch(APin, nullptr, nullptr, RZNULLID, TRZTypedSuppliedOperation<T>::Create(AValue), TRZNotifyState{});
  }
};

// The concrete single-value components: TSource / TSink the typed pins.
template <class T, class TSource> class TRZSExternalValueInput : public TRZSBasicTypedStdExternalInput<T> {
  KV_CLASS_INLINE(TRZSExternalValueInput, TRZSBasicTypedStdExternalInput<T>)
public:
  explicit TRZSExternalValueInput(TComponent* AOwner = nullptr) : TRZSBasicTypedStdExternalInput<T>(AOwner) {
    FOutputPin = TSource::Create(this, Ref<IBasicLock>(this->FLock.Get()), this->DispatchHandler());
    FOutputPin->SetName("OutputPin");
  }
  TSource* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicTypedSourcePin<T>* GetOutputPin() override { return FOutputPin.Get(); }

protected:
  Ref<TSource> FOutputPin;
};

template <class T, class TSink> class TRZSExternalValueOutput : public TRZSBasicExternalTypedValueOutput<T> {
  KV_CLASS_INLINE(TRZSExternalValueOutput, TRZSBasicExternalTypedValueOutput<T>)
public:
  explicit TRZSExternalValueOutput(TComponent* AOwner = nullptr) : TRZSBasicExternalTypedValueOutput<T>(AOwner) {
    FInputPin = TSink::Create(this, Ref<IBasicLock>(this->FLock.Get()),
                              [this](TRZBasicPin* APin, const T& AValue, bool AOnConnect) {
                                this->ValueDispatch(APin, AValue, AOnConnect);
                              });
    FInputPin->SetName("InputPin");
  }
  TSink* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetInputPin() override { return FInputPin.Get(); }

protected:
  Ref<TSink> FInputPin;
};

} // namespace Korvane
