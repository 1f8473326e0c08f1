// Time and timers: the monotonic time source (real, or driven by hand in
// tests), the 1 ms periodic timer that stands in for the multimedia timer,
// the relaxed timer whose ticks run on the main thread, and the shared
// animation clock.
#pragma once

#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.Containers.List.h"
#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Time sources

// Monotonic time in nanoseconds, and a way for timer threads to sleep on it.
struct ITimeSource : IInterface {
  KV_GUID(ITimeSource, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A40}")
  virtual int64_t Now() = 0;
  // Changes on every Wake (and every step of a hand-driven source).
  virtual uint64_t WakeCount() = 0;
  // Sleeps until Now() reaches ADeadline or the wake count is no longer
  // AWakeCount; may return early, callers check their state again.
  virtual void WaitUntil(int64_t ADeadline, uint64_t AWakeCount) = 0;
  // Wakes every thread sleeping in WaitUntil.
  virtual void Wake() = 0;
  // A thread that will sleep on this source starts (Attach) or ends (Detach).
  virtual void Attach() = 0;
  virtual void Detach() = 0;
};

// The system's monotonic clock.
Ref<ITimeSource> SystemTimeSource();

// The default time source: the system clock until SetDefaultTimeSource names
// another (nil: back to the system clock). What follows the switch, from the
// next use on: the default relaxed-timer scheduler (timers made later run on
// the new one; those made earlier keep theirs), the shared animation clock,
// timeGetTime and the performance counter. Threads given a source of their
// own, and the master clock of the processing runtime (its own SetTimeSource),
// do not follow it.
Ref<ITimeSource> DefaultTimeSource();
void SetDefaultTimeSource(const Ref<ITimeSource>& ASource);

// Time that moves only when told. Advance returns once every attached thread
// has handled the new time and sleeps again, so a test sees exactly the ticks
// the steps make.
class TManualTimeSource : public TInterfacedObject, public ITimeSource {
  KV_CLASS(TManualTimeSource, TInterfacedObject, ITimeSource)
public:
  explicit TManualTimeSource(int64_t AStart = 0) : FNow(AStart) {}
  int64_t Now() override;
  uint64_t WakeCount() override;
  void WaitUntil(int64_t ADeadline, uint64_t AWakeCount) override;
  void Wake() override;
  void Attach() override;
  void Detach() override;
  void Advance(int64_t ANanoseconds);
  void AdvanceMs(int64_t AMilliseconds) { Advance(AMilliseconds * 1000000); }

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  int64_t FNow;
  uint64_t FWakeCount = 0;
  int32_t FAttached = 0;
  int32_t FSleeping = 0;
};

// The deadline after ADeadline once ANow has reached it: periods missed by a
// late wake-up are skipped, not replayed, and the phase is kept.
int64_t NextDeadline(int64_t ADeadline, int64_t APeriod, int64_t ANow);

// A thread that sleeps on a time source between its rounds.
class TTimeSourceThread : public TBasicThread {
  KV_CLASS(TTimeSourceThread, TBasicThread)
public:
  TTimeSourceThread(const String& AName, const Ref<ITimeSource>& ASource);
  void Terminate() override;
  const Ref<ITimeSource>& Source() const { return FSource; }

protected:
  // One round at time ANow; answers when the next round is due (INT64_MAX:
  // only when woken), or a negative time to end the thread.
  virtual int64_t Round(int64_t ANow) = 0;
  void IntExecute() override;

  Ref<ITimeSource> FSource;
};

// ---------------------------------------------------------------------------
// The periodic timer

// One high-priority thread calling AOnTick at absolute deadlines: the first
// ADelay after creation, then every APeriod. A late wake-up gives one tick;
// the ticks it missed are not made up. Ends when terminated or released.
class TPeriodicTimer : public TTimeSourceThread {
  KV_CLASS(TPeriodicTimer, TTimeSourceThread)
public:
  TPeriodicTimer(int64_t APeriodNs, const TProc<>& AOnTick, const Ref<ITimeSource>& ASource = nullptr,
                 int64_t ADelayNs = -1, bool AOneShot = false);
  uint64_t Ticks() const { return FTicks.load(std::memory_order_acquire); }

protected:
  int64_t Round(int64_t ANow) override;

private:
  int64_t FPeriod;
  TProc<> FOnTick;
  int64_t FDeadline;
  bool FOneShot;
  std::atomic<uint64_t> FTicks{0};
};

// The multimedia timer calls, on TPeriodicTimer.
constexpr uint32_t TIME_ONESHOT = 0;
constexpr uint32_t TIME_PERIODIC = 1;
// Starts a timer calling ACallback after ADelayMs and, with TIME_PERIODIC,
// every ADelayMs after; answers its identifier (never 0).
uint32_t timeSetEvent(uint32_t ADelayMs, uint32_t AResolution, const TProc<>& ACallback, uint32_t AFlags);
// Stops the timer and waits for a running callback (not on its own thread).
// False for an unknown identifier.
bool timeKillEvent(uint32_t ATimerID);
// Milliseconds of the default time source, wrapping at 2^32.
uint32_t timeGetTime();
// The performance counter: nanoseconds of the default time source; its
// frequency is 10^9 counts per second. Both always succeed.
bool QueryPerformanceCounter(int64_t* ACount);
bool QueryPerformanceFrequency(int64_t* AFrequency);
inline uint32_t timeBeginPeriod(uint32_t) { return 0; }
inline uint32_t timeEndPeriod(uint32_t) { return 0; }

// ---------------------------------------------------------------------------
// Relaxed timers

class TRelaxedTimer;

// One thread that times every relaxed timer of a time source and hands each
// due tick to the main thread.
class TTimerScheduler : public TTimeSourceThread {
  KV_CLASS(TTimerScheduler, TTimeSourceThread)
public:
  explicit TTimerScheduler(const Ref<ITimeSource>& ASource);
  // The scheduler on the default time source, made on first use after each
  // switch of that source.
  static Ref<TTimerScheduler> Default();

protected:
  int64_t Round(int64_t ANow) override;

private:
  friend class TRelaxedTimer;
  void Add(TRelaxedTimer* ATimer);
  void Remove(TRelaxedTimer* ATimer);
  // Under FMutex: the timer's next deadline from now, and its place among
  // the timers that can fall due (Queue).
  void Restart(TRelaxedTimer* ATimer);
  // Under FMutex: the timer among those that can fall due when it is enabled
  // with an interval, out of them otherwise; Unqueue takes it out.
  void Queue(TRelaxedTimer* ATimer);
  void Unqueue(TRelaxedTimer* ATimer);
  void SiftUp(size_t AIndex);
  void SiftDown(size_t AIndex);
  void Place(TRelaxedTimer* ATimer, size_t AIndex);
  // Sooner first; of equal deadlines the one made first.
  static bool DueBefore(const TRelaxedTimer* A, const TRelaxedTimer* B);

  std::mutex FMutex;
  // The timers that can fall due, a binary heap on (deadline, order made):
  // a round costs what falls due, not every timer (thousands of clocks and
  // gauges at idle), and the due ones tick in the order they were made.
  std::vector<TRelaxedTimer*> FQueued;
  std::vector<TRelaxedTimer*> FDue; // a round's due timers, kept for its storage
  uint64_t FMade = 0;
  // When the thread looks next (the last round's answer): a deadline set
  // later needs no wake-up, and a round over every timer at each restart
  // (a link's keep-alive timer at each buffer) cost N timers each.
  int64_t FNextRound = std::numeric_limits<int64_t>::min();
};

struct IRelaxedTimer : IInterface {
  KV_GUID(IRelaxedTimer, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A41}")
  virtual uint32_t GetInterval() = 0;
  virtual void SetInterval(uint32_t AMilliseconds) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool AValue) = 0;
  virtual TProc<> GetOnTimer() = 0;
  virtual void SetOnTimer(const TProc<>& AProc) = 0;
  // Starts the wait for the next tick again from now.
  virtual void Reset() = 0;
};

// A timer whose ticks run on the main thread. A tick that falls due while the
// previous one still waits in the queue is dropped. Enabling, a new interval
// and Reset start the wait again from now; interval 0 never ticks.
class TRelaxedTimer : public TInterfacedObject, public IRelaxedTimer {
  KV_CLASS(TRelaxedTimer, TInterfacedObject, IRelaxedTimer)
public:
  explicit TRelaxedTimer(uint32_t AIntervalMs = 1000, const TProc<>& AOnTimer = nullptr, bool AEnabled = true,
                         const Ref<TTimerScheduler>& AScheduler = nullptr);
  void BeforeDestruction() override;

  uint32_t GetInterval() override;
  void SetInterval(uint32_t AMilliseconds) override;
  bool GetEnabled() override;
  void SetEnabled(bool AValue) override;
  TProc<> GetOnTimer() override;
  void SetOnTimer(const TProc<>& AProc) override;
  void Reset() override;

private:
  friend class TTimerScheduler;
  // On the scheduler's thread, under its mutex.
  void Due(int64_t ANow);
  void Fire();
  template <class F> void Reschedule(F AChange);

  Ref<TTimerScheduler> FScheduler;
  // Guarded by the scheduler's mutex.
  uint32_t FInterval;
  bool FEnabled;
  int64_t FDeadline = 0;
  bool FPending = false;
  uint64_t FOrder = 0;                                  // when it was made, among the scheduler's timers
  size_t FQueueIndex = std::numeric_limits<size_t>::max(); // its place in the scheduler's heap, or none
  TProc<> FOnTimer;
};

// ---------------------------------------------------------------------------
// Animation clock

// Calls its subscribers on the main thread once per tick (every 10 ms by
// default) while it has any. A call that raises is reported (ReportException)
// and the subscribers after it still make their step. A subscriber may unsubscribe itself, or others,
// inside its call. Once Remove returns no call of that subscription starts;
// with AWaitForCall it also waits for one in progress on another thread to
// end (also when the subscription was removed before), so the subscriber may
// be freed next: ask for the wait only holding nothing that call waits for
// (a free does; an unsubscribing under the subscriber's own lock must not).
class TAnimationClock : public TInterfacedObject {
  KV_CLASS(TAnimationClock, TInterfacedObject)
public:
  explicit TAnimationClock(uint32_t AIntervalMs = 10, const Ref<TTimerScheduler>& AScheduler = nullptr);
  void BeforeDestruction() override;

  // On the shared clock (the one on the default scheduler; a switch of the
  // default time source gives a new one, whose subscribers start afresh): a
  // handle for Unsubscribe; Unsubscribe answers whether that subscription
  // was still there.
  static TProc<> Subscribe(const TProc<>& AProc);
  static bool Unsubscribe(const TProc<>& AHandle, bool AWaitForCall = false);
  static Ref<TAnimationClock> Default();

  TProc<> Add(const TProc<>& AProc);
  bool Remove(const TProc<>& AHandle, bool AWaitForCall = false);
  int32_t Count();

private:
  struct TEntry {
    TProc<> Handle;
    bool Live = true;
    // The calls in progress (nested ones on the same thread counted) and their thread.
    int32_t Running = 0;
    std::thread::id Thread;
  };
  void Tick();
  // One subscriber's call, unless it was removed meanwhile.
  void Call(uint64_t AId, const TProc<>& AProc);

  Ref<IChangeNotifySupport> FSubscribers;
  Ref<TRelaxedTimer> FTimer;
  std::mutex FMutex;
  std::condition_variable FCallEnded;
  // By id: the subscriptions, and the removed ones still inside a call.
  std::map<uint64_t, TEntry> FEntries;
  int32_t FCount = 0;
  uint64_t FNextId = 0;
};

} // namespace Korvane
