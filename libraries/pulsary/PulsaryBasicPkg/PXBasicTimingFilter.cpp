#include "PXBasicTimingFilter.h"

#include <algorithm>

#include "Korvane.MainThread.h"

namespace Korvane {

KV_CLASS_IMPL(TPXBasicClockedFilter)
KV_CLASS_IMPL(TPXBasicTimingFilter)
KV_CLASS_IMPL(TPXBasicEventTimingFilter)

KV_PUBLISHED(TPXBasicClockedFilter) {
  Published.Unit("PXBasicTimingFilter").Property("ClockInputPin", &TPXBasicClockedFilter::ClockInputPin);
}
KV_PUBLISHED(TPXBasicTimingFilter) {
  Published.Unit("PXBasicTimingFilter").Property("ClockOutputPin", &TPXBasicTimingFilter::ClockOutputPin);
}
KV_PUBLISHED(TPXBasicEventTimingFilter) {
  Published.Unit("PXBasicTimingFilter")
      .Property("Blocking", &TPXBasicEventTimingFilter::Blocking, &TPXBasicEventTimingFilter::SetBlocking)
      .Default(false)
      .Property("OnNotify", &TPXBasicEventTimingFilter::OnNotify, &TPXBasicEventTimingFilter::SetOnNotify)
      .Default(nullptr);
}

// ---------------------------------------------------------------------------
// TPXBasicClockedFilter

TPXBasicClockedFilter::TPXBasicClockedFilter(TComponent* AOwner) : TWYBasicEnableFilter(AOwner) {
  FClockInputPin = TRZClockMultiSinkPin::Create(
      this, Ref<IBasicLock>(FLock.Get()), [this](TRZBasicPin* APin) { OnClockEvent(APin); },
      [this](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return ClockDispatch(APin, AOperation, AState); });
  FClockInputPin->SetName("ClockInputPin");
}

void TPXBasicClockedFilter::AnswerClockNeeded(TRZBasicPin* APin) {
  // Sent with the lock given up: a stream source may be sending into the pin
  // from its own thread, holding the lock the answer needs while it waits for ours.
  Ref<IRZNotifyOperation> needed(TRZClockNeededOperation::Create(FEnabled));
  Ref<ILockSection> released = FLock->UnlockAll();
  APin->Notify(needed);
}

void PXAnswerSwitch(TLockComponent* AComponent, const Ref<TRZClockMultiSinkPin>& APin, const bool& AEnabled) {
  Ref<IRZNotifyOperation> needed;
  Ref<TRZClockMultiSinkPin> pin;
  Ref<IChangeNotifyLock> lock;
  {
    if (AComponent->ComponentState().Contains(csDestroying)) return;
    Ref<ILockSection> hold = AComponent->Lock()->ReadLock();
    if (!hold) return;
    needed = TRZClockNeededOperation::Create(AEnabled);
    pin = APin;
    lock = AComponent->Lock();
  }
  // Another thread may free the component from here on: only what is held
  // above is used.
  Ref<ILockSection> released = lock->UnlockAll();
  pin->Notify(needed);
}

void TPXBasicClockedFilter::EnabledSwitched() {
  PXAnswerSwitch(this, FClockInputPin, FEnabled);
}

TRZNotifyResult TPXBasicClockedFilter::ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                                     TRZNotifyState AState) {
  if (AState.Contains(nsQuery)) return false;
  if (RZIsOperation<TRZStartOperation>(AOperation)) StartStream();
  else if (RZIsOperation<TRZStopOperation>(AOperation)) StreamStop();
  else if (!RZIsOperation<TRZClockOperation>(AOperation)) AnswerClockNeeded(APin);
  return false;
}

// ---------------------------------------------------------------------------
// TPXBasicTimingFilter

TPXBasicTimingFilter::TPXBasicTimingFilter(TComponent* AOwner) : TPXBasicClockedFilter(AOwner) {
  FOutputPin = TRZClockSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FOutputPin->SetName("ClockOutputPin");
}

// ---------------------------------------------------------------------------
// TPXBasicEventTimingFilter

TPXBasicEventTimingFilter::TPXBasicEventTimingFilter(TComponent* AOwner) : TPXBasicTimingFilter(AOwner) {}

TRZNotifyResult TPXBasicEventTimingFilter::ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                                         TRZNotifyState AState) {
  if (!AState.Contains(nsQuery) &&
      (RZIsOperation<TRZStartOperation>(AOperation) || RZIsOperation<TRZStopOperation>(AOperation))) {
    // With the lock given up, as the ticks go: a receiver's own tick may be
    // on its way round a loop of wires, holding its lock while it waits for ours.
    Ref<ILockSection> released = FLock->UnlockAll();
    FOutputPin->Notify(AOperation);
  }
  return inherited::ClockDispatch(APin, AOperation, AState);
}

void TPXBasicEventTimingFilter::OnClockEvent(TRZBasicPin*) { Fire(); }

void TPXBasicEventTimingFilter::Fire() {
  bool blocking;
  {
    Ref<ILockSection> hold = FLock->ReadLock();
    if (!hold || !FEnabled) return;
    blocking = FBlocking;
  }
  if (!blocking) {
    IntFire(nullptr);
    return;
  }
  Ref<IEvent> done(TEvent::Create());
  {
    std::lock_guard guard(FWaitingMutex);
    if (FGoing) return;
    FWaiting.push_back({done, std::this_thread::get_id()});
  }
  // A firing run at once on this thread (a main-thread event ticked there)
  // whose OnNotify frees the component ends the tick: nothing is waited for.
  const TKeepAlive alive(this);
  IntFire(done);
  if (alive.Freed()) return;
  {
    // Held up with the component's lock given up, so the event may use it;
    // in rounds: while the main thread waits for this ticker (for the lock of
    // a component further up the tick, which a user's edit takes) the firing
    // cannot run there before the ticker goes on, so it goes on without it.
    Ref<ILockSection> released = FLock->UnlockAll();
    if (!IsMainThread()) {
      WaitForUnlessTheMainThreadWaits(*done);
    } else {
      // The main thread waits for the thread the firing runs on: published,
      // so that thread's own blocking ticks meant for the main thread go on.
      while (!done->WaitFor(2)) detail::SetMainThreadAwaitedThread(FiringThread());
      detail::SetMainThreadAwaitedThread(std::thread::id());
    }
    if (OnTickerResumes) OnTickerResumes();
    // Off the list before the holds are taken back: destruction waits for
    // the other threads' tickers to leave it, so this is the ticker's last
    // use of the component's members (the lock is kept alive by the token).
    std::lock_guard guard(FWaitingMutex);
    auto it = std::find_if(FWaiting.begin(), FWaiting.end(),
                           [&](const TWaiting& AWaiting) { return AWaiting.Done == done; });
    if (it != FWaiting.end()) FWaiting.erase(it);
    FWaitingEmptied.notify_all();
  }
}

void TPXBasicEventTimingFilter::ContextExecute(const Ref<IEvent>& ADone) {
  // An OnNotify that frees the component ends the firing: no tick is sent.
  // A firing queued before a disable (by an earlier firing's OnNotify, or by
  // the main thread before it ran) does nothing. Either way the signal is the
  // firing's own, so the ticker goes on all the same.
  if (Enabled()) {
    const TKeepAlive alive(this);
    if (TNotifyEvent event = OnNotify()) event(this);
    if (!alive.Freed()) FOutputPin->Clock(1);
  }
  if (ADone) ADone->Signal();
}

void TPXBasicEventTimingFilter::BeforeDestruction() {
  // Waiting tickers are released before the stop lock is taken, and are off
  // the list before the component goes on; later firings do not wait. A
  // ticker on this thread (its firing, run at once, frees the component)
  // waits for nothing and is not waited for.
  {
    std::unique_lock lock(FWaitingMutex);
    FGoing = true;
    for (const TWaiting& waiting : FWaiting) waiting.Done->Signal();
    const std::thread::id self = std::this_thread::get_id();
    FWaitingEmptied.wait(lock, [&] {
      return std::none_of(FWaiting.begin(), FWaiting.end(),
                          [&](const TWaiting& AWaiting) { return AWaiting.Ticker != self; });
    });
  }
  { Ref<ILockSection> stop = FLock->StopLock(); }
  inherited::BeforeDestruction();
}

} // namespace Korvane
