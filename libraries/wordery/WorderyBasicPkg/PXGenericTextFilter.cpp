/*
 * Passes text from an input pin to an output pin and lets an event handler change or hold back
 * each piece on the way. SinkDispatch sorts what arrives: start and stop only fire their events,
 * while text goes on to BufferOperation. From there it is either sent at once or put in
 * FSyncQueue, whose callback, Deliver, runs OnProcessData and then sends. The Send methods write
 * straight to the output pin, so a handler can also emit text or commands of its own.
 */
#include "PXGenericTextFilter.h"

#include "Korvane.Categories.WorderyBasic.h"
#include "Korvane.Design.Components.h"
#include "WYStreamOperations.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPXGenericTextFilter)
KV_PUBLISHED(TPXGenericTextFilter) {
  Published.Unit("PXGenericTextFilter")
      .Attr<CategoryAttribute>(TWorderyFiltersToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("OutputPin", &TPXGenericTextFilter::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("InputPin", &TPXGenericTextFilter::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnStart", &TPXGenericTextFilter::OnStart, &TPXGenericTextFilter::SetOnStart)
      .Property("OnStop", &TPXGenericTextFilter::OnStop, &TPXGenericTextFilter::SetOnStop)
      .Property("OnProcessData", &TPXGenericTextFilter::OnProcessData, &TPXGenericTextFilter::SetOnProcessData)
      .Property("SynchronizeType", &TPXGenericTextFilter::SynchronizeType, &TPXGenericTextFilter::SetSynchronizeType)
      .Default(stNone);
}

TPXGenericTextFilter::TPXGenericTextFilter(TComponent* AOwner)
    : TWYBasicCommonFilter(AOwner), FSyncQueue(TWYMainThreadQueue<String>::Create(FLock)) {
  FInputPin = TWYRZStringSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  FOutputPin = TWYRZStringSourcePin::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                                            GRZPassTroughDispatch(FInputPin.Get()));
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TPXGenericTextFilter::SendData(const String& AText) {
  return FOutputPin->Notify(TRZTypedSuppliedOperation<String>::Create(AText));
}

TRZNotifyResult TPXGenericTextFilter::SendDataDuration(const String& AText, int64_t ADuration) {
  return FOutputPin->Notify(TRZWYDurationTimeSuppliedStringOperation::Create(AText, ADuration));
}

TRZNotifyResult TPXGenericTextFilter::SendStartCommand() { return FOutputPin->Notify(TRZStartOperation::Create()); }

// The result is a constant false, whatever stopping the pin does.
TRZNotifyResult TPXGenericTextFilter::SendStopCommand() {
  FOutputPin->Stop();
  return false;
}

TRZNotifyResult TPXGenericTextFilter::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (RZIsOperation<TRZStartOperation>(AOperation)) {
    if (TNotifyEvent event = OnStart()) event(this);
    return false;
  }
  if (RZIsOperation<TRZStopOperation>(AOperation)) {
    if (TNotifyEvent event = OnStop()) event(this);
    return false;
  }
  // The new operation is built from the text value alone, so nothing else the incoming one carried
  // goes along.
  if (auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation))
    return BufferOperation(TRZTypedSuppliedOperation<String>::Create(text->Value), AState);
  return false;
}

TRZNotifyResult TPXGenericTextFilter::BufferOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  auto* text = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation);
  if (!text) return false;
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  if (!hold) return false;
  // With no handler set or the filter disabled, the text skips the queue and goes out within this
  // call.
  if (!FEnabled || !FOnProcessData) return SendData(text->Value);
  // False here means only that the text was handed to the queue; the result of the later send is
  // not reported back.
  FSyncQueue->Add(text->Value, [this](String AText) { Deliver(std::move(AText)); });
  return false;
}

// A producer waiting for a slot gave up its holds, so the stop section would
// not wait for it: the queue lets it go and waits until it has left.
void TPXGenericTextFilter::BeginDestruction() {
  // This has to come before the inherited call, which would otherwise begin while a producer may
  // still be waiting in Add.
  FSyncQueue->Close();
  TWYBasicCommonFilter::BeginDestruction();
}

void TPXGenericTextFilter::Deliver(String AText) {
  // A handler that frees the filter ends it: nothing is sent then.
  const TKeepAlive alive(this);
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  bool send = true;
  // Both fields are read again because they may have changed since the text was queued. If "abc"
  // was queued and the filter then disabled, the event is skipped, send stays true and "abc" goes
  // out unchanged.
  if (FEnabled)
    if (TPXProcessTextNotify event = FOnProcessData) event(this, AText, send);
  // A handler that clears send drops the text. Freed() must be asked before SendData, which uses
  // the filter's output pin.
  if (send && !alive.Freed()) SendData(AText);
}

KV_REGISTER_PKG(PXGenericTextFilter::RegisterPkg)
void PXGenericTextFilter::RegisterPkg() { RegisterComponents({TPXGenericTextFilter::ClassInfo()}); }

} // namespace Korvane
