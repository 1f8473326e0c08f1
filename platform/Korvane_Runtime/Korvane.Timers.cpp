/*
 * Runs timed work on threads that sleep until a deadline in nanoseconds, taken from a replaceable
 * time source. TTimeSourceThread reads the source's wake count, calls Round for the next deadline
 * and sleeps in WaitUntil, which a later Wake cuts short. TPeriodicTimer ticks on its own thread,
 * while one TTimerScheduler thread serves many TRelaxedTimer objects from a heap and hands their
 * ticks to the main thread. TAnimationClock spreads the ticks of one relaxed timer over its
 * subscribers. The scheduler's mutex also guards the fields of its timers, and handlers are called
 * after it is released.
 */
#include "Korvane.Timers.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace Korvane {

// ---------------------------------------------------------------------------
// Time sources

namespace {

// Real time on the steady clock, so setting the system's date or time moves no deadline.
class TSystemTimeSource : public TInterfacedObject, public ITimeSource {
  KV_CLASS_INLINE(TSystemTimeSource, TInterfacedObject, ITimeSource)
public:
  using TClock = std::chrono::steady_clock;

  int64_t Now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
  }
  uint64_t WakeCount() override {
    std::lock_guard guard(FMutex);
    return FWakeCount;
  }
  // Returns at the deadline or once the wake count differs from AWakeCount. The caller reads that
  // count before it decides to sleep, so a Wake in between ends the wait at once instead of being
  // lost.
  void WaitUntil(int64_t ADeadline, uint64_t AWakeCount) override {
    std::unique_lock lock(FMutex);
    // The largest value stands for no deadline: only Wake ends this wait.
    if (ADeadline == std::numeric_limits<int64_t>::max()) {
      FCond.wait(lock, [&] { return FWakeCount != AWakeCount; });
      return;
    }
    TClock::time_point until{std::chrono::duration_cast<TClock::duration>(std::chrono::nanoseconds(ADeadline))};
    FCond.wait_until(lock, until, [&] { return FWakeCount != AWakeCount; });
  }
  void Wake() override {
    {
      // Counted under the mutex, so a waiter cannot miss the change between testing the count and
      // falling asleep.
      std::lock_guard guard(FMutex);
      ++FWakeCount;
    }
    FCond.notify_all();
  }
  // Real time passes without waiting for anyone, so nothing has to be counted here;
  // TManualTimeSource does count its threads.
  void Attach() override {}
  void Detach() override {}

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  uint64_t FWakeCount = 0;
};

} // namespace

Ref<ITimeSource> SystemTimeSource() {
  // The reference is detached and never released, so the source outlives every thread that still
  // sleeps on it at process end.
  static ITimeSource* source = Ref<ITimeSource>(TSystemTimeSource::Create()).Detach();
  return source;
}

namespace {
// The default source and what was made on it. Never destroyed: timers may
// still use them while the process ends.
struct TDefaults {
  std::mutex Mutex;
  Ref<ITimeSource> Source;
  Ref<TTimerScheduler> Scheduler;
  Ref<TAnimationClock> AnimationClock;
};
TDefaults& TimerDefaults() {
  static TDefaults* defaults = new TDefaults;
  return *defaults;
}
} // namespace

Ref<ITimeSource> DefaultTimeSource() {
  TDefaults& d = TimerDefaults();
  std::lock_guard guard(d.Mutex);
  return d.Source ? d.Source : SystemTimeSource();
}

// Null brings back the system source. Dropping the scheduler and the animation clock makes the
// next Default() call build them on the new source; whoever still holds the old ones keeps them on
// the old source.
void SetDefaultTimeSource(const Ref<ITimeSource>& ASource) {
  Ref<TTimerScheduler> oldScheduler;
  Ref<TAnimationClock> oldClock;
  {
    TDefaults& d = TimerDefaults();
    std::lock_guard guard(d.Mutex);
    d.Source = ASource;
    oldScheduler = std::move(d.Scheduler);
    oldClock = std::move(d.AnimationClock);
  }
  // Released outside the mutex: a scheduler's thread ends with its last holder.
}

KV_CLASS_IMPL(TManualTimeSource)

int64_t TManualTimeSource::Now() {
  std::lock_guard guard(FMutex);
  return FNow;
}

uint64_t TManualTimeSource::WakeCount() {
  std::lock_guard guard(FMutex);
  return FWakeCount;
}

// Sleeps until the next Advance or Wake, not until ADeadline itself: time moves only in Advance,
// and the caller then compares the new time in its next round.
void TManualTimeSource::WaitUntil(int64_t ADeadline, uint64_t AWakeCount) {
  std::unique_lock lock(FMutex);
  if (FNow >= ADeadline || FWakeCount != AWakeCount) return;
  // Counted as asleep until the next step; the step resets the count.
  ++FSleeping;
  // Advance waits on the same condition for the number of sleepers to rise.
  FCond.notify_all();
  FCond.wait(lock, [&] { return FWakeCount != AWakeCount; });
}

void TManualTimeSource::Wake() {
  {
    std::lock_guard guard(FMutex);
    ++FWakeCount;
    // The new count sends every sleeper out of its wait, so each must count itself again when it
    // next sleeps.
    FSleeping = 0;
  }
  FCond.notify_all();
}

void TManualTimeSource::Attach() {
  std::lock_guard guard(FMutex);
  ++FAttached;
}

void TManualTimeSource::Detach() {
  {
    std::lock_guard guard(FMutex);
    --FAttached;
  }
  // One thread fewer to wait for may be all that a running Advance still needs.
  FCond.notify_all();
}

// Moves the time on and returns once every attached thread has done its due rounds and sleeps
// again, so the caller sees their effects. An attached thread must not call it: it would wait for
// its own sleep.
void TManualTimeSource::Advance(int64_t ANanoseconds) {
  std::unique_lock lock(FMutex);
  FNow += ANanoseconds;
  ++FWakeCount;
  FSleeping = 0;
  FCond.notify_all();
  FCond.wait(lock, [&] { return FSleeping >= FAttached; });
}

// Gives the first deadline after ANow that lies on the timer's own grid, skipping missed ones
// without drift. With deadline 100, period 10 and now 125, two periods are missed and the result
// is 130; at exactly 130 it is 140. A period of zero or less means never.
int64_t NextDeadline(int64_t ADeadline, int64_t APeriod, int64_t ANow) {
  if (APeriod <= 0) return std::numeric_limits<int64_t>::max();
  int64_t missed = ANow > ADeadline ? (ANow - ADeadline) / APeriod : 0;
  return ADeadline + (missed + 1) * APeriod;
}

// ---------------------------------------------------------------------------
// TTimeSourceThread, TPeriodicTimer

KV_CLASS_IMPL(TTimeSourceThread)

TTimeSourceThread::TTimeSourceThread(const String& AName, const Ref<ITimeSource>& ASource)
    : TBasicThread(AName), FSource(ASource ? ASource : SystemTimeSource()) {
  // Attached here rather than on the new thread, so a manual source already counts the thread
  // before it first runs.
  FSource->Attach();
}

void TTimeSourceThread::Terminate() {
  // The flag must be set before the wake-up; a thread woken first could find itself not terminated
  // and sleep again.
  inherited::Terminate();
  FSource->Wake();
}

void TTimeSourceThread::IntExecute() {
  while (!IsTerminated()) {
    // Read before the round: a wake-up during the round cuts the sleep short.
    uint64_t wakeCount = FSource->WakeCount();
    // Tested again because Terminate may have run wholly between the loop's test and the reading
    // of the count; that count would already include its wake-up and no longer cut the sleep
    // short.
    if (IsTerminated()) break;
    int64_t next = Round(FSource->Now());
    // A negative deadline is how Round ends the thread, as a one-shot timer does after its tick.
    if (next < 0) break;
    FSource->WaitUntil(next, wakeCount);
  }
  // Without this, Advance on a manual source would wait forever for a thread that has ended.
  FSource->Detach();
}

KV_CLASS_IMPL(TPeriodicTimer)

TPeriodicTimer::TPeriodicTimer(int64_t APeriodNs, const TProc<>& AOnTick, const Ref<ITimeSource>& ASource,
                               int64_t ADelayNs, bool AOneShot)
    : TTimeSourceThread("TPeriodicTimer", ASource), FPeriod(std::max<int64_t>(APeriodNs, 1)), FOnTick(AOnTick),
      FOneShot(AOneShot) {
  // A negative delay means one full period before the first tick; zero makes it due at once.
  FDeadline = FSource->Now() + (ADelayNs < 0 ? FPeriod : ADelayNs);
  SetPriority(tpHighest);
}

// ANow was read before the handler ran, so a slow handler leads to one late tick, not a burst.
// With period 10, a tick at 100 that takes 35 sets the deadline to 110; the next round, at 135,
// ticks once and goes on to 140.
int64_t TPeriodicTimer::Round(int64_t ANow) {
  if (ANow < FDeadline) return FDeadline;
  try {
    if (FOnTick) FOnTick();
  } catch (...) {
    ReportException(std::current_exception());
  }
  // Counted after the handler has returned, and also when it raised.
  FTicks.fetch_add(1, std::memory_order_acq_rel);
  if (FOneShot) return -1;
  FDeadline = NextDeadline(FDeadline, FPeriod, ANow);
  return FDeadline;
}

namespace {

struct TMultimediaTimers {
  std::mutex Mutex;
  uint32_t NextID = 1;
  std::map<uint32_t, Ref<TPeriodicTimer>> Timers;
};

TMultimediaTimers& MultimediaTimers() {
  static TMultimediaTimers* timers = new TMultimediaTimers;
  return *timers;
}

} // namespace

// The null source selects the system clock, whatever the default source is. A delay of 0 counts as
// 1 ms, and without TIME_PERIODIC the timer ticks once but stays in the table until timeKillEvent
// removes it.
uint32_t timeSetEvent(uint32_t ADelayMs, uint32_t, const TProc<>& ACallback, uint32_t AFlags) {
  int64_t period = static_cast<int64_t>(std::max<uint32_t>(ADelayMs, 1)) * 1000000;
  Ref<TPeriodicTimer> timer =
      TPeriodicTimer::Create(period, ACallback, nullptr, period, (AFlags & TIME_PERIODIC) == 0);
  auto& timers = MultimediaTimers();
  std::lock_guard guard(timers.Mutex);
  uint32_t id = timers.NextID++;
  // Zero is skipped when the counter wraps, so it is never handed out as an id.
  if (timers.NextID == 0) timers.NextID = 1;
  timers.Timers.emplace(id, timer);
  return id;
}

// Once it returns true, no callback of this timer is running, unless the call came from that
// callback. False means the id is unknown or already killed.
bool timeKillEvent(uint32_t ATimerID) {
  Ref<TPeriodicTimer> timer;
  {
    auto& timers = MultimediaTimers();
    std::lock_guard guard(timers.Mutex);
    auto it = timers.Timers.find(ATimerID);
    if (it == timers.Timers.end()) return false;
    timer = std::move(it->second);
    timers.Timers.erase(it);
  }
  // Done outside the table's mutex: the callback being waited for may itself call timeSetEvent or
  // timeKillEvent.
  timer->Terminate();
  timer->WaitFor(); // answers at once on the timer's own thread
  return true;
}

// Milliseconds cut to 32 bits, so the value wraps to 0 about every 49.7 days; unsigned differences
// stay right across one wrap.
uint32_t timeGetTime() { return static_cast<uint32_t>(DefaultTimeSource()->Now() / 1000000); }

bool QueryPerformanceCounter(int64_t* ACount) {
  if (ACount) *ACount = DefaultTimeSource()->Now();
  return true;
}

bool QueryPerformanceFrequency(int64_t* AFrequency) {
  // Counts per second: the counter is in nanoseconds.
  if (AFrequency) *AFrequency = 1000000000;
  return true;
}

// ---------------------------------------------------------------------------
// TTimerScheduler

KV_CLASS_IMPL(TTimerScheduler)

TTimerScheduler::TTimerScheduler(const Ref<ITimeSource>& ASource) : TTimeSourceThread("TimerScheduler", ASource) {}

Ref<TTimerScheduler> TTimerScheduler::Default() {
  TDefaults& d = TimerDefaults();
  std::lock_guard guard(d.Mutex);
  // Reads d.Source directly, because DefaultTimeSource() would lock the mutex already held here.
  if (!d.Scheduler) d.Scheduler = TTimerScheduler::Create(d.Source ? d.Source : SystemTimeSource());
  return d.Scheduler;
}

namespace {
// Value of FQueueIndex while a timer is not in the heap.
constexpr size_t NotQueued = std::numeric_limits<size_t>::max();
} // namespace

// Ties go to the timer made first, which gives the heap a strict order.
bool TTimerScheduler::DueBefore(const TRelaxedTimer* A, const TRelaxedTimer* B) {
  return A->FDeadline != B->FDeadline ? A->FDeadline < B->FDeadline : A->FOrder < B->FOrder;
}

// Takes all due timers off the heap before any deadline changes, then moves each deadline past
// ANow and queues it again. The mutex is held throughout, so no timer can be removed in the middle
// of a round.
int64_t TTimerScheduler::Round(int64_t ANow) {
  std::lock_guard guard(FMutex);
  // The due timers tick in the order they were made, as a walk over all of
  // them in that order gave.
  FDue.clear();
  while (!FQueued.empty() && FQueued.front()->FDeadline <= ANow) {
    FDue.push_back(FQueued.front());
    Unqueue(FQueued.front());
  }
  std::sort(FDue.begin(), FDue.end(), [](const TRelaxedTimer* A, const TRelaxedTimer* B) { return A->FOrder < B->FOrder; });
  for (TRelaxedTimer* timer : FDue) {
    timer->Due(ANow);
    Queue(timer);
  }
  FDue.clear();
  // Kept for Add and Reschedule, which wake the thread only for a deadline earlier than this one.
  FNextRound = FQueued.empty() ? std::numeric_limits<int64_t>::max() : FQueued.front()->FDeadline;
  return FNextRound;
}

void TTimerScheduler::Add(TRelaxedTimer* ATimer) {
  bool wake = false;
  {
    std::lock_guard guard(FMutex);
    ATimer->FOrder = FMade++;
    Restart(ATimer);
    // If the thread sleeps until 500, a timer due at 200 must wake it, while one due at 900 is
    // found by the round at 500.
    wake = ATimer->FDeadline < FNextRound;
  }
  if (wake) FSource->Wake();
}

// Waits for a round in progress, so afterwards the scheduler holds no pointer to the timer. No
// wake-up is needed: at worst a round finds nothing due.
void TTimerScheduler::Remove(TRelaxedTimer* ATimer) {
  std::lock_guard guard(FMutex);
  Unqueue(ATimer);
}

void TTimerScheduler::Restart(TRelaxedTimer* ATimer) {
  Unqueue(ATimer); // the heap's order holds only while a queued deadline stays
  // Widened before multiplying, since in 32 bits the product would overflow from 4295 ms on. Like
  // Queue and Unqueue, this needs the scheduler's mutex held by the caller.
  ATimer->FDeadline = FSource->Now() + static_cast<int64_t>(ATimer->FInterval) * 1000000;
  Queue(ATimer);
}

void TTimerScheduler::Queue(TRelaxedTimer* ATimer) {
  // Callers need not check first: a queued or disabled timer, or one with interval 0, is left as
  // it is.
  if (ATimer->FQueueIndex != NotQueued || !ATimer->FEnabled || ATimer->FInterval == 0) return;
  FQueued.push_back(ATimer);
  ATimer->FQueueIndex = FQueued.size() - 1;
  SiftUp(ATimer->FQueueIndex);
}

void TTimerScheduler::Unqueue(TRelaxedTimer* ATimer) {
  const size_t index = ATimer->FQueueIndex;
  if (index == NotQueued) return;
  ATimer->FQueueIndex = NotQueued;
  TRelaxedTimer* last = FQueued.back();
  FQueued.pop_back();
  // The timer was itself the last entry, so there is no gap to fill.
  if (index == FQueued.size()) return;
  Place(last, index);
  // The last entry may come from another branch and belong above the gap. In the heap 1, 10, 2,
  // 11, 12, 3, 4, removing 11 puts 4 below 10, so it must rise. Its index is read anew for
  // SiftDown because it may have moved.
  SiftUp(index);
  SiftDown(last->FQueueIndex);
}

// The one place that writes a heap slot, so that the index stored in the timer follows it; Unqueue
// relies on that index.
void TTimerScheduler::Place(TRelaxedTimer* ATimer, size_t AIndex) {
  FQueued[AIndex] = ATimer;
  ATimer->FQueueIndex = AIndex;
}

// Shifts later parents down and puts the timer into the gap at the end. The parent of slot 5 is
// slot 2.
void TTimerScheduler::SiftUp(size_t AIndex) {
  TRelaxedTimer* timer = FQueued[AIndex];
  while (AIndex > 0) {
    const size_t parent = (AIndex - 1) / 2;
    TRelaxedTimer* up = FQueued[parent];
    if (!DueBefore(timer, up)) break;
    Place(up, AIndex);
    AIndex = parent;
  }
  Place(timer, AIndex);
}

void TTimerScheduler::SiftDown(size_t AIndex) {
  TRelaxedTimer* timer = FQueued[AIndex];
  const size_t n = FQueued.size();
  for (;;) {
    size_t child = 2 * AIndex + 1;
    if (child >= n) break;
    TRelaxedTimer* c = FQueued[child];
    if (child + 1 < n) {
      TRelaxedTimer* r = FQueued[child + 1];
      // The earlier child must move up, or it would end below its later sibling.
      if (DueBefore(r, c)) {
        ++child;
        c = r;
      }
    }
    if (!DueBefore(c, timer)) break;
    Place(c, AIndex);
    AIndex = child;
  }
  Place(timer, AIndex);
}

// ---------------------------------------------------------------------------
// TRelaxedTimer

KV_CLASS_IMPL(TRelaxedTimer)

TRelaxedTimer::TRelaxedTimer(uint32_t AIntervalMs, const TProc<>& AOnTimer, bool AEnabled,
                             const Ref<TTimerScheduler>& AScheduler)
    : FScheduler(AScheduler ? AScheduler : TTimerScheduler::Default()), FInterval(AIntervalMs), FEnabled(AEnabled),
      FOnTimer(AOnTimer) {
  // Comes last: the scheduler's thread may call Due as soon as the timer is added.
  FScheduler->Add(this);
}

void TRelaxedTimer::BeforeDestruction() {
  // Must precede the removal of the waiting tick, or a round in between could hand over another
  // one for an object about to go.
  FScheduler->Remove(this);
  // A tick handed to the main thread and not run yet is dropped with us.
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

// Called from Round with the scheduler's mutex held and the timer off the heap, which is why the
// deadline may change here. The deadline moves on even when the tick is dropped, so a busy main
// thread finds at most one tick waiting per timer.
void TRelaxedTimer::Due(int64_t ANow) {
  int64_t period = static_cast<int64_t>(FInterval) * 1000000;
  FDeadline = NextDeadline(FDeadline, period, ANow);
  if (FPending) return; // the previous tick has not run yet: this one is lost
  FPending = true;
  MainThreadExecute(this, true, [this] { Fire(); });
}

void TRelaxedTimer::Fire() {
  TProc<> onTimer;
  {
    std::lock_guard guard(FScheduler->FMutex);
    // Cleared before the handler runs, so a tick that falls due during a long handler is handed
    // over rather than lost.
    FPending = false;
    // The timer was disabled after the tick had been handed over.
    if (!FEnabled) return;
    onTimer = FOnTimer;
  }
  // The handler may free this timer: nothing of it is touched afterwards.
  if (onTimer) onTimer();
}

uint32_t TRelaxedTimer::GetInterval() {
  std::lock_guard guard(FScheduler->FMutex);
  return FInterval;
}

// Runs AChange under the scheduler's mutex; when it answers true, the timer
// waits a full interval from now and the scheduler looks at it again.
template <class F> void TRelaxedTimer::Reschedule(F AChange) {
  bool wake = false;
  {
    std::lock_guard guard(FScheduler->FMutex);
    if (!AChange()) return;
    FScheduler->Restart(this);
    wake = FDeadline < FScheduler->FNextRound;
  }
  if (wake) FScheduler->FSource->Wake();
}

void TRelaxedTimer::SetInterval(uint32_t AMilliseconds) {
  // Setting the same value again does not restart the interval that is running.
  Reschedule([&] { return std::exchange(FInterval, AMilliseconds) != AMilliseconds; });
}

bool TRelaxedTimer::GetEnabled() {
  std::lock_guard guard(FScheduler->FMutex);
  return FEnabled;
}

void TRelaxedTimer::SetEnabled(bool AValue) {
  Reschedule([&] { return std::exchange(FEnabled, AValue) != AValue; });
}

TProc<> TRelaxedTimer::GetOnTimer() {
  std::lock_guard guard(FScheduler->FMutex);
  return FOnTimer;
}

void TRelaxedTimer::SetOnTimer(const TProc<>& AProc) {
  // Declared before the guard and so destroyed after it: the old procedure and what it captured
  // are released with the mutex free.
  TProc<> old;
  std::lock_guard guard(FScheduler->FMutex);
  old = std::exchange(FOnTimer, AProc);
}

// Begins a full interval from now though nothing changed; a disabled timer stays off the heap.
void TRelaxedTimer::Reset() {
  Reschedule([] { return true; });
}

// ---------------------------------------------------------------------------
// TAnimationClock

KV_CLASS_IMPL(TAnimationClock)

TAnimationClock::TAnimationClock(uint32_t AIntervalMs, const Ref<TTimerScheduler>& AScheduler)
    : FSubscribers(CreateChangeNotifySupport()) {
  // Made disabled, so the clock costs no ticks until Add brings the first subscriber.
  FTimer = TRelaxedTimer::Create(AIntervalMs, TProc<>([this] { Tick(); }), false, AScheduler);
}

void TAnimationClock::BeforeDestruction() {
  // The timer's procedure holds a plain pointer to this clock, so the timer is let go before the
  // clock is torn down.
  FTimer = nullptr;
  inherited::BeforeDestruction();
}

Ref<TAnimationClock> TAnimationClock::Default() {
  // Fetched before locking, because TTimerScheduler::Default takes the same mutex.
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Default();
  TDefaults& d = TimerDefaults();
  std::lock_guard guard(d.Mutex);
  if (!d.AnimationClock) d.AnimationClock = TAnimationClock::Create(10u, scheduler);
  return d.AnimationClock;
}

TProc<> TAnimationClock::Subscribe(const TProc<>& AProc) { return Default()->Add(AProc); }
bool TAnimationClock::Unsubscribe(const TProc<>& AHandle, bool AWaitForCall) {
  return Default()->Remove(AHandle, AWaitForCall);
}

// The mutex is held until the entry is stored, so a tick that reaches Call early waits there and
// then finds it. Each subscription has its own id, so one procedure may be added several times.
TProc<> TAnimationClock::Add(const TProc<>& AProc) {
  std::lock_guard guard(FMutex);
  const uint64_t id = ++FNextId;
  TProc<> handle = FSubscribers->AddChangeNotification([this, id, AProc] { Call(id, AProc); });
  FEntries[id].Handle = handle;
  if (++FCount == 1) FTimer->SetEnabled(true);
  return handle;
}

// Answers true only for the call that ended the subscription. A repeated call answers false but
// can still wait for a running call, because the entry stays until that call ends.
bool TAnimationClock::Remove(const TProc<>& AHandle, bool AWaitForCall) {
  if (!AHandle) return false;
  std::unique_lock lock(FMutex);
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& AEntry) { return AEntry.second.Handle == AHandle; });
  if (it == FEntries.end()) return false;
  const uint64_t id = it->first;
  const bool wasLive = it->second.Live;
  if (wasLive) {
    it->second.Live = false;
    FSubscribers->RemoveChangeNotification(AHandle);
    if (--FCount == 0) FTimer->SetEnabled(false);
  }
  // A call in progress on this thread is the caller itself, further up.
  const std::thread::id self = std::this_thread::get_id();
  auto idle = [&] {
    // Looked up afresh at each test, since the call that ends may have erased the entry during the
    // wait.
    auto entry = FEntries.find(id);
    return entry == FEntries.end() || entry->second.Running == 0 || entry->second.Thread == self;
  };
  if (AWaitForCall) FCallEnded.wait(lock, idle);
  // If a call is still running, the entry is left for that call to erase when it leaves.
  if (auto entry = FEntries.find(id); entry != FEntries.end() && entry->second.Running == 0) FEntries.erase(entry);
  return wasLive;
}

int32_t TAnimationClock::Count() {
  std::lock_guard guard(FMutex);
  return FCount;
}

void TAnimationClock::Call(uint64_t AId, const TProc<>& AProc) {
  {
    std::lock_guard guard(FMutex);
    auto entry = FEntries.find(AId);
    // A notification already under way can arrive after Remove; it must not run the procedure any
    // more.
    if (entry == FEntries.end() || !entry->second.Live) return;
    entry->second.Thread = std::this_thread::get_id();
    ++entry->second.Running;
  }
  struct TLeave {
    TAnimationClock* Clock;
    uint64_t Id;
    ~TLeave() {
      {
        std::lock_guard guard(Clock->FMutex);
        auto entry = Clock->FEntries.find(Id);
        // The entry is sure to exist: both places that erase one do so only when Running is 0, and
        // this call is still counted.
        if (--entry->second.Running == 0 && !entry->second.Live) Clock->FEntries.erase(entry);
      }
      Clock->FCallEnded.notify_all();
    }
  } leave{this, AId};
  // A subscriber that raises is reported alone: raised on, it would keep
  // every subscriber after it from its step, at every tick it raises.
  try {
    // Runs without the mutex, so a subscriber may add or remove subscriptions, its own included.
    AProc();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void TAnimationClock::Tick() { FSubscribers->ChangeNotify(); }

} // namespace Korvane
