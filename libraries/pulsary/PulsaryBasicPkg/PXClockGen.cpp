#include "PXClockGen.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.ReentryMark.h"
#include "Korvane.Threads.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPXBasicClock)
KV_CLASS_IMPL(TPXClockGen)

KV_PUBLISHED_TYPE(TPXClockMode) { Published.Names({"tcmPreciseTime", "tcmRelaxedTime", "tcmFullSpeed", "tcmExternal"}); }

KV_PUBLISHED(TPXClockGen) {
  Published.Unit("PXClockGen")
      .Attr<CategoryAttribute>(TPulsaryGeneratorsToolbarCategory::ClassInfo())
      .Property("OutputPin", &TPXClockGen::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Enabled", &TPXClockGen::Enabled, &TPXClockGen::SetEnabled)
      .Default(true)
      .Property("Mode", &TPXClockGen::Mode, &TPXClockGen::SetMode)
      .Default(tcmPreciseTime)
      .Property("Priority", &TPXClockGen::Priority, &TPXClockGen::SetPriority)
      .Default(tpNormal)
      .Property("Rate", &TPXClockGen::Rate, &TPXClockGen::SetRate)
      .Default(30.0f)
      .Property("OnClock", &TPXClockGen::OnClock, &TPXClockGen::SetOnClock)
      .Default(nullptr);
}

// ---------------------------------------------------------------------------
// TPXBasicClock

namespace {
// The clocks ticking on their tick source's own thread, on the calling thread.
struct TOwnTickTag;
using TOwnTickMark = TKVReentryMark<TOwnTickTag>;
} // namespace

void TPXBasicClock::BeginDestruction() {
  // Freed by its own tick: a thread ending the tick source meanwhile holds
  // the stop section this free waits for, and waits for the tick. Told that
  // this tick is the free's, it waits no more and leaves the thread to end.
  if (TOwnTickMark::Active(this)) {
    FFreeingTick.store(std::this_thread::get_id());
    FTicks.fetch_sub(1);
    FTicks.notify_all();
  }
  inherited::BeginDestruction();
}

void TPXBasicClock::BeforeDestruction() {
  DestroyTimers();
  inherited::BeforeDestruction();
}

void TPXBasicClock::Pump() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (hold && FEnabled && FMode == tcmExternal) IntPump();
}

void TPXBasicClock::SetEnabled(bool AValue) {
  if (AValue || !TOwnTickMark::Active(this)) {
    // Counted until it has left (the count outlives the clock).
    const std::shared_ptr<std::atomic<int32_t>> switches = FSwitches;
    switches->fetch_add(1);
    struct TLeave {
      std::atomic<int32_t>& Count;
      ~TLeave() {
        Count.fetch_sub(1);
        Count.notify_all();
      }
    } leave{*switches};
    inherited::SetEnabled(AValue);
    return;
  }
  // A stop section asked for here would wait for a thread that holds it and
  // waits for this one to end. The write lock is refused instead while
  // another thread holds or waits for the stop section (that thread ends
  // the tick source); once granted, the stop section is this thread's own.
  // Refused, the stop is owed to that thread, which may be making a new tick
  // source (a change of Mode or Rate): it disables the clock instead.
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    Ref<ILockSection> section = hold ? FLock->StopLock() : nullptr;
    if (!section) {
      FStopOwed.store(true);
      return;
    }
    FEnabled = false;
    EnabledChanged();
  }
  EnabledSwitched();
}

void TPXBasicClock::OwnTick() {
  // Kept across a tick that frees the clock (torn down at once).
  const TKeepAlive alive(this);
  const TOwnTickMark ownTick(this);
  FTicks.fetch_add(1);
  try {
    IntPump();
  } catch (...) {
    ReportException(std::current_exception());
  }
  if (alive.Freed()) {
    // The free counted this tick out. A switch of Enabled on another thread
    // that ended the tick source may still send its unasked answer after its
    // section: the memory goes once it has left.
    for (int32_t n = FSwitches->load(); n > 0; n = FSwitches->load()) FSwitches->wait(n);
    return;
  }
  FTicks.fetch_sub(1);
  FTicks.notify_all();
}

void TPXBasicClock::LetTickEnd(Ref<TBasicThread>& AThread) {
  if (!AThread || AThread->IsCurrentThread()) return;
  // No new tick begins; the flag alone, so nothing waits here yet.
  AThread->TBasicThread::Terminate();
  // Published as a wait for the thread's end is: a tick waiting for the main
  // thread (a slot of a full queue) gives up that wait.
  struct TAwaited {
    bool Main = IsMainThread();
    explicit TAwaited(std::thread::id AThread) {
      if (Main) detail::SetMainThreadAwaitedThread(AThread);
    }
    ~TAwaited() {
      if (Main) detail::SetMainThreadAwaitedThread(std::thread::id());
    }
  } awaited(AThread->ThreadId());
  // Called from an own tick of an earlier tick source (its OnClock rebuilds
  // the tick source twice), this thread's tick is one of those counted: it is
  // not waited for, it is this thread's (unless it frees the clock, which
  // counted it out).
  const int32_t own = TOwnTickMark::Active(this) && FFreeingTick.load() != std::this_thread::get_id() ? 1 : 0;
  for (int32_t n = FTicks.load();; n = FTicks.load()) {
    if (FFreeingTick.load() == AThread->ThreadId()) {
      // Its tick frees the clock and waits for this thread's section.
      AThread->SetFreeOnTerminate(true);
      AThread = nullptr;
      return;
    }
    if (n <= own) return;
    FTicks.wait(n);
  }
}

bool TPXBasicClock::TakeOwedStop() {
  if (!FStopOwed.exchange(false) || !FEnabled) return false;
  FEnabled = false;
  return true;
}

void TPXBasicClock::EnabledChanged() {
  // A switch granted now comes after a stop still owed from before it.
  if (FEnabled) {
    FStopOwed.store(false);
    ChangeMode();
  } else {
    DestroyTimers();
    FStopOwed.store(false);
  }
}

void TPXBasicClock::OnClockEvent(TRZBasicPin*) {
  if (FMode == tcmExternal) IntPump();
}

void TPXBasicClock::DestroyTimers() {
  Ref<IRelaxedTimer> timer;
  {
    Ref<ILockSection> stop = FLock->StopLock();
    timer = std::move(FTimer);
    Ref<TBasicThread> clockGen(FClockGen.Get());
    FClockGen = nullptr;
    // Released inside the stop section: a tick waiting for the lock is
    // refused, so the clock thread can end.
    if (timer) timer->SetEnabled(false);
    LetTickEnd(clockGen);
    clockGen = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TPXClockGen

TPXClockGen::TPXClockGen(TComponent* AOwner) : TPXBasicClock(AOwner) {
  FOutputPin = TRZClockSourcePin::Create(
      this, Ref<IBasicLock>(FLock.Get()),
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return AState.Contains(nsQuery) ? false : DoNotify(AOperation); });
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FClockInputPin.Get());
}

// A rate far below one tick a second (down to the smallest float) asks for a
// period beyond what the timer holds: it gets the longest one, not a wrapped one.
int64_t TPXClockGen::PrecisePeriod(float ARate) {
  const double period = std::nearbyint(double(10000000.0f / ARate));
  if (!(period >= 1)) return 1;
  return period >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max() : int64_t(period);
}

uint32_t TPXClockGen::RelaxedInterval(float ARate) {
  const double interval = std::nearbyint(double(1000.0f / ARate));
  if (!(interval >= 1)) return 1;
  return interval > 4294967295.0 ? 4294967295u : uint32_t(interval);
}

void TPXClockGen::SetMode(TPXClockMode AValue) { FLock->GetAccess()->Setter(FMode, AValue, [this] { ChangeMode(); }); }

void TPXClockGen::SetRate(float AValue) {
  // The periods divide by the rate.
  if (!std::isfinite(AValue) || AValue <= 0) AValue = 0.001f;
  FLock->GetAccess()->Setter(FRate, AValue, [this] { ChangeMode(); });
}

void TPXClockGen::SetOnClock(const TNotifyEvent& AValue) {
  FLock->GetAccess()->Setter(FOnClock, AValue, [this] { ChangeMode(); });
}

void TPXClockGen::SetPriority(TThreadPriority AValue) {
  FLock->GetAccess()->Setter(FPriority, AValue, [this] {
    if (FThread) FThread->SetPriority(FPriority);
  });
}

Ref<TBasicThread> TPXClockGen::PumpThread() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return Ref<TBasicThread>(FThread.Get());
}

void TPXClockGen::CreateStart(bool AFromConstructor) {
  if (AFromConstructor) FEnabled = false;
  inherited::CreateStart(AFromConstructor);
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || !FEnabled) return;
  if (FOnClock) ChangeMode();
  else QueryNeeded();
}

namespace {
// The clocks sending a tick on the calling thread.
struct TTickingTag;
using TTickingMark = TKVReentryMark<TTickingTag>;
} // namespace

void TPXClockGen::IntPump() {
  // A tick come round a loop of wires into this clock's own tick (relayed
  // from ClockInputPin) is not sent again: the loop ends where it comes round.
  if (TTickingMark::Active(this)) return;
  TNotifyEvent onClock;
  {
    TWriteHold hold(static_cast<IBasicLock*>(FLock.Get()));
    if (!hold.Granted() || !FEnabled) return;
    onClock = FOnClock;
  }
  {
    const TTickingMark ticking(this);
    // Sent with the lock given up: a receiver's own tick may be on its way
    // round a loop of wires into ClockInputPin, holding the lock this tick
    // waits for. A stop still waits for the tick, as it ends the tick
    // source's thread.
    FOutputPin->Clock(1);
  }
  if (onClock) onClock(this);
}

void TPXClockGen::RelaxedTick() {
  {
    TWriteHold hold(static_cast<IBasicLock*>(FLock.Get()));
    if (!hold.Granted()) return;
    FRelaxedLast = FRelaxedClock->Now();
    // The first wait of a timer made anew was what was left of the interval;
    // from this tick on it is the whole one.
    const uint32_t interval = RelaxedInterval(FRate);
    if (FTimer && FTimer->GetInterval() != interval) FTimer->SetInterval(interval);
  }
  IntPump();
}

void TPXClockGen::ChangeMode() {
  // While it is read, the clock neither starts nor ticks: its start-rate
  // operation would carry a Rate not read yet. Loaded (CreateStart) starts
  // it with every stored value, as the signal generators start.
  if (IsDesigning() || ComponentState().Contains(csLoading)) return;
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  FInChangeMode = true;
  // A precise tick source made anew while one runs (Rate, Mode, OnClock)
  // goes on from the time the one before had counted since its last tick: a
  // rate changed more often than its period (swept by a binding) still
  // ticks. One made on enabling starts afresh.
  const int64_t phase = FClockGen ? FClockGen->Phase() : 0;
  // So a relaxed timer made anew waits what is left of its interval since
  // the last tick of the one before.
  const int64_t relaxedSince = FTimer && FRelaxedClock ? FRelaxedClock->Now() - FRelaxedLast : -1;
  DestroyTimers();
  if (TakeOwedStop()) {
    // The tick thread stopped the clock while this ended its tick source.
    FInChangeMode = false;
    EnabledSwitched();
    return;
  }
  if (FreedByItsTick()) {
    // The tick this section waited for frees the clock (a change from
    // another thread met an OnClock that frees it): a new tick source would
    // tick on until the free ends it.
    FInChangeMode = false;
    return;
  }
  QueryNeeded();
  if (FEnabled && (FOnClock || FActivated)) {
    switch (FMode) {
    case tcmPreciseTime:
      FClockGen = TWYClockGen::Create(static_cast<TObject*>(this), PrecisePeriod(FRate), TProc<>([this] { OwnTick(); }));
      FClockGen->CarryPhase(phase);
      break;
    case tcmRelaxedTime: {
      Ref<TTimerScheduler> scheduler = TTimerScheduler::Default();
      FRelaxedClock = scheduler->Source();
      const uint32_t interval = RelaxedInterval(FRate);
      uint32_t first = interval;
      if (relaxedSince >= 0)
        first = uint32_t(std::clamp<int64_t>(int64_t(interval) - relaxedSince / 1000000, 1, interval));
      else
        FRelaxedLast = FRelaxedClock->Now();
      Ref<IRelaxedTimer> timer =
          TRelaxedTimer::Create(uint32_t(0), TProc<>([this] { RelaxedTick(); }), true, scheduler);
      timer->SetInterval(first);
      FTimer = timer;
      break;
    }
    case tcmFullSpeed:
      FThread = TRepeatThread::Create(static_cast<TObject*>(this), String("PumpThread"), TProc<>([this] { OwnTick(); }));
      FThread->SetPriority(FPriority);
      break;
    case tcmExternal:
      break;
    }
  }
  FInChangeMode = false;
}

void TPXClockGen::DestroyTimers() {
  {
    Ref<ILockSection> stop = FLock->StopLock();
    Ref<TBasicThread> thread(FThread.Get());
    FThread = nullptr;
    LetTickEnd(thread);
    if (thread) {
      thread->Terminate();
      thread->WaitFor();
    }
  }
  inherited::DestroyTimers();
}

void TPXClockGen::QueryNeeded() {
  if (FMode != tcmFullSpeed || FOnClock) {
    Activate();
    return;
  }
  if (!FOutputPin->IsConnected()) {
    Deactivate();
    return;
  }
  FActiveNeeded = FUnasked == 1;
  FActiveResponse = FUnasked >= 0;
  FInQuery = true;
  {
    // Asked with the lock given up, as a tick goes: a tick coming round a
    // loop of wires on another thread may hold a receiver's lock while it
    // waits for ours. The answers come back into DoNotify under it.
    Ref<ILockSection> released = FLock->UnlockAll();
    FOutputPin->Notify(TRZClockQueryOperation::Create());
  }
  FInQuery = false;
  if (FActiveNeeded) Activate();
  else if (FActiveResponse) Deactivate();
}

TRZNotifyResult TPXClockGen::DoNotify(const Ref<IRZNotifyOperation>& AOperation) {
  auto* needed = RZOperationAs<TRZClockNeededOperation>(AOperation);
  if (!needed || !FEnabled || IsLoadingInChain()) return false;
  FActiveResponse = true;
  // An answer sent unasked (a receiver switched) counts as that receiver's
  // answer to the queries it leads to: a clock-needed operation passes each
  // pin once per walk, so the receiver's own answer to them is not sent again.
  const bool unasked = !FInQuery;
  const int8_t outer = FUnasked;
  if (unasked) FUnasked = needed->Needed ? 1 : 0;
  if (needed->Needed) {
    Activate();
    FActiveNeeded = true;
  } else if (unasked) {
    QueryNeeded();
  }
  FUnasked = outer;
  return false;
}

void TPXClockGen::Activate() {
  if (FActivated) return;
  FActivated = true;
  Ref<IRZNotifyOperation> start(TRZStartRateOperation::Create(double(FRate)));
  {
    // Sent with the lock given up, as a tick is: the setter or the answer
    // that activates holds it, and a tick coming round a loop of wires on
    // another thread may hold a receiver's lock while it waits for ours.
    Ref<ILockSection> released = FLock->UnlockAll();
    FOutputPin->Notify(start);
  }
  if (!FInChangeMode) ChangeMode();
}

void TPXClockGen::Deactivate() {
  if (!FActivated) return;
  FActivated = false;
  DestroyTimers();
}

KV_REGISTER_PKG(PXClockGen::RegisterPkg)
void PXClockGen::RegisterPkg() { RegisterComponents({TPXClockGen::ClassInfo()}); }

} // namespace Korvane
