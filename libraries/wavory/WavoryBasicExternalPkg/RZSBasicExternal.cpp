/*
 * Keeps the callback list of an external component, hands operations to it, and orders what is
 * pushed into an input. The list is copied, changed and swapped under the component's lock, so a
 * dispatch can walk its own snapshot. Inputs count unfinished steps in a shared order object:
 * Queue raises the count and the step lowers it, while InOrder reads it to choose between running
 * at once and queueing. Outputs pass pushed operations to their input pin.
 */
#include "RZSBasicExternal.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TRZSBasicExternal)
KV_CLASS_IMPL(TRZSBasicExternalInput)
KV_CLASS_IMPL(TRZSBasicExternalOutput)

KV_PUBLISHED(TRZSBasicExternal) { Published.Unit("RZSBasicExternal"); }
KV_PUBLISHED(TRZSBasicExternalInput) { Published.Unit("RZSBasicExternal"); }
KV_PUBLISHED(TRZSBasicExternalOutput) { Published.Unit("RZSBasicExternal"); }

// ---------------------------------------------------------------------------
// Callbacks

void TRZSBasicExternal::AddExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) {
  FLock->GetAccess()->Execute([&] {
    auto list = std::make_shared<TCallbacks>(*FCallBacks);
    list->push_back(ACallBack);
    FCallBacks = std::move(list);
  });
}

void TRZSBasicExternal::RemoveExternalCallback(const Ref<IRZLExternalCallback>& ACallBack) {
  FLock->GetAccess()->Execute([&] {
    auto at = std::find(FCallBacks->begin(), FCallBacks->end(), ACallBack);
    if (at == FCallBacks->end()) return;
    auto list = std::make_shared<TCallbacks>(*FCallBacks);
    // The position was found in the old list, so it is carried over as an offset into the copy.
    // Only the first match goes: removing A from A, B, A leaves B, A.
    list->erase(list->begin() + (at - FCallBacks->begin()));
    FCallBacks = std::move(list);
  });
}

int32_t TRZSBasicExternal::CallbackCount() const {
  Ref<ILockSection> section = FLock->ReadLock();
  return static_cast<int32_t>(FCallBacks->size());
}

TRZNotifyResult TRZSBasicExternal::LocalDispatch(TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*,
                                                 const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                                                 TRZNotifyState AState) {
  TWriteHold hold(FLock.Get());
  // Without the write lock no callback is called and the caller gets the empty result.
  if (!hold.Granted()) return false;
  const std::shared_ptr<const TCallbacks> callbacks = FCallBacks;
  TRZNotifyResult result = false;
  for (const Ref<IRZLExternalCallback>& callback : *callbacks)
    result = callback->ExternalCallback(APin, &ADataType, AOperation, AState);
  return result;
}

TRZNotifyEvent TRZSBasicExternal::DispatchHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return LocalDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

// ---------------------------------------------------------------------------
// Inputs

TRZSBasicExternalInput::TRZSBasicExternalInput(TComponent* AOwner)
    : TRZSBasicExternal(AOwner), FThread(TProcessingThread::Create(this, "ExternalChannelThread")) {}

void TRZSBasicExternalInput::BeforeDestruction() {
  // Releasing the last reference ends the thread and waits for a running step.
  Ref<IProcessingThread> thread = std::move(FThread);
  // Ended before the inherited teardown, because queued steps reach the output pin through a bare
  // pointer to the input.
  if (thread) thread->Clear();
  thread = nullptr;
  inherited::BeforeDestruction();
}

void TRZSBasicExternalInput::Queue(const TProc<>& AStep) {
  // The step keeps the count it ends, not the input: a callback it reaches
  // may free the input on this thread.
  const std::shared_ptr<TOrder> order = FOrder;
  {
    std::lock_guard guard(order->Mutex);
    // Counted before the step is handed over; otherwise a concurrent InOrder could find zero and
    // overtake it.
    ++order->Pending;
  }
  const bool queued = FThread && FThread->Process([order, AStep] {
    struct TDone {
      TOrder* Order;
      // A destructor lowers the count, so it also happens when the step throws, and only after the
      // step has finished.
      ~TDone() {
        std::lock_guard guard(Order->Mutex);
        --Order->Pending;
      }
    } done{order.get()};
    AStep();
  });
  if (queued) return;
  std::lock_guard guard(order->Mutex);
  // Takes the count back for a step that will never run; otherwise InOrder would never again find
  // the input idle.
  --order->Pending;
}

void TRZSBasicExternalInput::InOrder(const TProc<>& AStep) {
  bool idle;
  {
    std::lock_guard guard(FOrder->Mutex);
    idle = FOrder->Pending == 0;
  }
  // Runs with the mutex released, since the step may push again and lock it. With one data step
  // pending, a stop is queued as the second.
  if (idle) AStep();
  else Queue(AStep);
}

// ---------------------------------------------------------------------------
// Outputs

TRZNotifyResult TRZSBasicExternalOutput::PerformCallback(TRZBasicPin*, TRZBasicPin*, const TGUID*,
                                                         const Ref<IRZNotifyOperation>& Operation, TRZNotifyState) {
  TRZBasicPin* pin = GetInputPin();
  return pin ? pin->Notify(Operation) : false;
}

} // namespace Korvane
