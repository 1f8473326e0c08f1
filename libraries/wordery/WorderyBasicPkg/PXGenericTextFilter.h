// TPXGenericTextFilter: a string filter whose processing is a user event.
//
// Every text arriving on InputPin (a duration-time string arrives as a plain
// one: the duration is dropped) is sent on OutputPin unchanged while the
// filter is disabled or has no OnProcessData; otherwise it is handed to the
// component's main-thread queue (SynchronizeType: stNone runs the handler at
// once on the delivering thread; stSingleBuffer and stQueue on the main
// thread), and the delivery calls OnProcessData(component, var text, var
// send = true) under the component's main write lock and sends the text when
// send is still true (a filter disabled meanwhile sends the text unchanged;
// a handler that frees the filter ends it: nothing is sent).
// A producer waiting for one of the queue's delivery slots gives up its holds
// on the component's locks meanwhile, so the main thread's deliveries go on;
// a free lets such a producer go (its text dropped) and waits until it has
// left the queue before it tears anything down.
//
// Start and stop on the input fire OnStart and OnStop and are not passed on;
// other operations from upstream are ignored. Code sends with SendData,
// SendDataDuration, SendStartCommand and SendStopCommand from any thread,
// without a lock of the component. Operations that receivers send upstream to
// OutputPin go on up through InputPin. Threading has no effect: texts are
// processed on the delivering thread (or the main thread).
#pragma once

#include "WYClockGen.h"
#include "WYThreadedFilter.h"

namespace Korvane {

using TPXProcessTextNotify = TMethodPointer<void(TObject* Sender, String& AText, bool& SendOutputData)>;

class TPXGenericTextFilter : public TWYBasicCommonFilter {
  KV_CLASS(TPXGenericTextFilter, TWYBasicCommonFilter)
public:
  explicit TPXGenericTextFilter(TComponent* AOwner = nullptr);

  TWYRZStringSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRZStringSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TNotifyEvent OnStart() const { return FOutputLock->GetAccess()->Getter(FOnStart); }
  void SetOnStart(const TNotifyEvent& AValue) { FOutputLock->GetAccess()->Setter(FOnStart, AValue); }
  TNotifyEvent OnStop() const { return FOutputLock->GetAccess()->Getter(FOnStop); }
  void SetOnStop(const TNotifyEvent& AValue) { FOutputLock->GetAccess()->Setter(FOnStop, AValue); }
  TPXProcessTextNotify OnProcessData() const { return FOutputLock->GetAccess()->Getter(FOnProcessData); }
  void SetOnProcessData(const TPXProcessTextNotify& AValue) { FOutputLock->GetAccess()->Setter(FOnProcessData, AValue); }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }

  TRZNotifyResult SendData(const String& AText);
  TRZNotifyResult SendDataDuration(const String& AText, int64_t ADuration);
  TRZNotifyResult SendStartCommand();
  TRZNotifyResult SendStopCommand();

  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  TRZNotifyResult BufferOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  // Closes the queue (waiting for a producer inside it) before the base's stop section.
  void BeginDestruction() override;

private:
  void Deliver(String AText);

  Ref<TWYRZStringSinkPin> FInputPin;
  Ref<TWYRZStringSourcePin> FOutputPin;
  TNotifyEvent FOnStart;
  TNotifyEvent FOnStop;
  TPXProcessTextNotify FOnProcessData;
  Ref<IWYMainThreadQueue<String>> FSyncQueue;
};

namespace PXGenericTextFilter {
void RegisterPkg();
}

} // namespace Korvane
