#include "PXEvents.h"

#include "Korvane.Design.Components.h"
#include "Korvane.Timers.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPXWatchDogTimer)
KV_CLASS_IMPL(TPXMainThreadEvent)
KV_CLASS_IMPL(TPXThreadEvent)
KV_CLASS_IMPL(TPXGenericFilter)
KV_CLASS_IMPL(TPXSynchronize)

KV_PUBLISHED(TPXWatchDogTimer) {
  Published.Unit("PXWatchDogTimer")
      .Attr<CategoryAttribute>(TPulsarySynchronizationToolbarCategory::ClassInfo())
      .Property("Repeating", &TPXWatchDogTimer::Repeating, &TPXWatchDogTimer::SetRepeating)
      .Default(false)
      .Property("Interval", &TPXWatchDogTimer::Interval, &TPXWatchDogTimer::SetInterval)
      .Default(1000u)
      .Property("OnTimer", &TPXWatchDogTimer::OnTimer, &TPXWatchDogTimer::SetOnTimer)
      .Default(nullptr)
      .Property("ActiveOutputPin", &TPXWatchDogTimer::ActiveOutputPin)
      .Attr<RZSecondaryPinAttribute>();
}
KV_PUBLISHED(TPXMainThreadEvent) {
  Published.Unit("PXMainThreadEvent").Attr<CategoryAttribute>(TPulsarySynchronizationToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TPXThreadEvent) {
  Published.Unit("PXThreadEvent")
      .Attr<CategoryAttribute>(TPulsarySynchronizationToolbarCategory::ClassInfo())
      .Property("Priority", &TPXThreadEvent::Priority, &TPXThreadEvent::SetPriority)
      .Default(tpNormal);
}
KV_PUBLISHED(TPXGenericFilter) {
  Published.Unit("PXGenericFilter")
      .Attr<CategoryAttribute>(TPulsarySynchronizationToolbarCategory::ClassInfo())
      .Attr<CodeComponent>()
      .Property("SynchronizeType", &TPXGenericFilter::SynchronizeType, &TPXGenericFilter::SetSynchronizeType)
      .Default(stNone)
      .Property("OnStart", &TPXGenericFilter::OnStart, &TPXGenericFilter::SetOnStart)
      .Default(nullptr)
      .Property("OnStop", &TPXGenericFilter::OnStop, &TPXGenericFilter::SetOnStop)
      .Default(nullptr)
      .Property("OnProcessData", &TPXGenericFilter::OnProcessData, &TPXGenericFilter::SetOnProcessData)
      .Default(nullptr);
}
KV_PUBLISHED(TPXSynchronize) {
  Published.Unit("PXSynchronize")
      .Attr<CategoryAttribute>(TPulsarySynchronizationToolbarCategory::ClassInfo())
      .Property("InputPin", &TPXSynchronize::InputPin)
      .Property("OutputPin", &TPXSynchronize::OutputPin);
}

// ---------------------------------------------------------------------------
// TPXWatchDogTimer

TPXWatchDogTimer::TPXWatchDogTimer(TComponent* AOwner) : TPXBasicTimingFilter(AOwner) {
  FActiveOutputPin = TRZBoolSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FActiveOutputPin->SetName("ActiveOutputPin");
  // The timer's scheduler, kept with its clock: the expiry compares its time
  // with the last arming on the clock the timer runs on.
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Default();
  FClock = scheduler->Source();
  FTimer = TRelaxedTimer::Create(uint32_t(1000), TProc<>([this] { Expired(); }), false, scheduler);
}

void TPXWatchDogTimer::BeforeDestruction() {
  FTimer = nullptr;
  inherited::BeforeDestruction();
}

uint32_t TPXWatchDogTimer::Interval() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FTimer->GetInterval();
}

void TPXWatchDogTimer::SetInterval(uint32_t AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  // The same interval leaves the timer's wait as it is: so does the expiry.
  if (!hold || FTimer->GetInterval() == AValue) return;
  // The timer waits the new interval from now: so does the expiry.
  FArmedAt = FClock->Now();
  FTimer->SetInterval(AValue);
}

void TPXWatchDogTimer::Reset() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  FTimer->SetEnabled(false);
  if (!FEnabled || IsDesigning()) return;
  // Taken before the timer starts its wait, so a real expiry is never
  // earlier than an Interval after it.
  FArmedAt = FClock->Now();
  FTimer->SetEnabled(true);
  FActiveOutputPin->SetValue(true);
}

void TPXWatchDogTimer::OnClockEvent(TRZBasicPin*) { Reset(); }

void TPXWatchDogTimer::EnabledChanged() {
  if (FEnabled) return; // the next tick arms it
  FTimer->SetEnabled(false);
  FActiveOutputPin->SetValue(false);
}

void TPXWatchDogTimer::Expired() {
  TNotifyEvent onTimer;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    // Disabled on another thread while this expiry, already due, waited for
    // the lock: the disable switched the timer off first, so it is none.
    if (!hold || !FEnabled) return;
    // An expiry of an earlier wait, queued for the main thread before a tick
    // or a new Interval started the wait again, is not one.
    if (FClock->Now() - FArmedAt < int64_t(FTimer->GetInterval()) * 1000000) return;
    if (!FRepeating) FTimer->SetEnabled(false);
    FActiveOutputPin->SetValue(false);
    onTimer = FOnTimer;
  }
  // The tick goes with the lock left, as a clock's does: a tick coming round
  // a loop of wires on another thread may hold a receiver's lock while it
  // waits for ours.
  FOutputPin->Clock(1);
  if (onTimer) onTimer(this);
}

// ---------------------------------------------------------------------------
// Event components

void TPXMainThreadEvent::IntFire(const Ref<IEvent>& ADone) {
  // Ticked on the main thread: at once, never waiting for itself.
  if (IsMainThread()) ContextExecute(ADone);
  else MainThreadExecute(this, true, [this, ADone] { ContextExecute(ADone); });
}

TPXThreadEvent::TPXThreadEvent(TComponent* AOwner) : TPXBasicEventTimingFilter(AOwner) {
  FProcessingThread =
      Ref<IProcessingThread>(TProcessingThread::Create(static_cast<TObject*>(this), String("TPXThreadEvent")));
  FProcessingThread->SetPriority(tpNormal);
}

void TPXThreadEvent::BeforeDestruction() {
  inherited::BeforeDestruction(); // releases a waiting ticker first
  FProcessingThread->Clear();
  FProcessingThread->Terminate();
  FProcessingThread->WaitFor();
}

void TPXThreadEvent::IntFire(const Ref<IEvent>& ADone) {
  FProcessingThread->Process([this, ADone] {
    FFiringThread.store(std::this_thread::get_id());
    ContextExecute(ADone);
  });
}

// ---------------------------------------------------------------------------
// TPXGenericFilter

TPXGenericFilter::TPXGenericFilter(TComponent* AOwner)
    : TPXBasicTimingFilter(AOwner), FSyncQueue(TWYMainThreadQueue<int32_t>::Create(FLock)) {}

TRZNotifyResult TPXGenericFilter::ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                                TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  if (!RZIsOperation<TRZClockOperation>(AOperation)) FOutputPin->Notify(AOperation);
  inherited::ClockDispatch(APin, AOperation, AState);
  return false;
}

void TPXGenericFilter::BeginDestruction() {
  FSyncQueue->Close();
  inherited::BeginDestruction();
}

void TPXGenericFilter::StartStream() {
  if (TNotifyEvent event = FOnStart) event(this);
}

void TPXGenericFilter::StreamStop() {
  if (TNotifyEvent event = FOnStop) event(this);
}

void TPXGenericFilter::OnClockEvent(TRZBasicPin*) {
  if (FSyncQueue->GetSynchronizeType() == stNone) Process();
  else FSyncQueue->Add(0, [this](int32_t) { Process(); });
}

void TPXGenericFilter::Process() {
  // A handler that frees the filter ends it: its tick is not sent.
  const TKeepAlive alive(this);
  bool send = true;
  if (TPXProcessNotify event = FOnProcessData) event(this, send);
  if (send && !alive.Freed()) FOutputPin->Clock(1);
}

// ---------------------------------------------------------------------------
// TPXSynchronize

TPXSynchronize::TPXSynchronize(TComponent* AOwner) : TPXBasicClockedFilter(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  FInputPin = TWYRZUniversalSinkPin::Create(
      this, lock,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return SinkDispatch(AOperation, AState); });
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  FOutputPin = TWYRZUniversalSourcePin::Create(
      this, lock, nullptr,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return SourceDispatch(AOperation, AState); });
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddDataTypeSource(FInputPin.Get());
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

TRZNotifyResult TPXSynchronize::SourceDispatch(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation)) {
    FOutputPin->Notify(TRZIgnoreStreamOperation::Create());
    return false;
  }
  return SinkDispatch(AOperation, AState);
}

TRZNotifyResult TPXSynchronize::SinkDispatch(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
  // Freed, the filter lets its output go before its input parts its wires: a
  // stream source's stop arriving then has nowhere to go.
  if (!FOutputPin) return false;
  if (AState.Contains(nsQuery)) return false;
  if (RZIsOperation<TRZSuppliedOperation>(AOperation)) {
    FPending = AOperation; // the latest waits for the next tick
    return false;
  }
  if (RZIsOperation<TRZStopOperation>(AOperation)) FPending = nullptr;
  return FOutputPin->Notify(AOperation);
}

void TPXSynchronize::OnClockEvent(TRZBasicPin*) {
  if (!FEnabled || !FPending) return;
  Ref<IRZNotifyOperation> pending = std::move(FPending);
  FOutputPin->Notify(pending);
}

// ---------------------------------------------------------------------------

KV_REGISTER_PKG(PXWatchDogTimer::RegisterPkg)
void PXWatchDogTimer::RegisterPkg() { RegisterComponents({TPXWatchDogTimer::ClassInfo()}); }
KV_REGISTER_PKG(PXMainThreadEvent::RegisterPkg)
void PXMainThreadEvent::RegisterPkg() { RegisterComponents({TPXMainThreadEvent::ClassInfo()}); }
KV_REGISTER_PKG(PXThreadEvent::RegisterPkg)
void PXThreadEvent::RegisterPkg() { RegisterComponents({TPXThreadEvent::ClassInfo()}); }
KV_REGISTER_PKG(PXGenericFilter::RegisterPkg)
void PXGenericFilter::RegisterPkg() { RegisterComponents({TPXGenericFilter::ClassInfo()}); }
KV_REGISTER_PKG(PXSynchronize::RegisterPkg)
void PXSynchronize::RegisterPkg() { RegisterComponents({TPXSynchronize::ClassInfo()}); }

} // namespace Korvane
