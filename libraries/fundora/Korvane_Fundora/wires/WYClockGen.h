// Timing and hand-over services of internally clocked generators:
// - TSMediaMasterClock, one process-wide 1 ms periodic timer that exists only
//   while at least one clock generator exists;
// - TWYClockGen, a thread that turns the 1 ms ticks into callbacks at any
//   interval given in units of 100 ns;
// - TWYClockThread and TWYEventClockThreadImpl, worker threads their owners
//   drive tick by tick (counting semaphore, event);
// - TWYMainThreadBufferQueue, which hands data objects made on worker threads
//   to a callback on the main thread, with back-pressure on the producer;
// - TWYMainThreadQueue<T>, the same hand-over for result values, delivered
//   under the owner component's lock.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <utility>

#include "Korvane.Timers.h"
#include "WYTypes.h"
#include "WYVariantStorages.h"

namespace Korvane {

class TWYClockGen;

// ---------------------------------------------------------------------------
// Master clock

// Every tick (1 ms) visits the registered clock generators, the most recently
// registered first, under the process-wide master clock lock. Add, Remove and
// the tick are serialised by that lock. The timer is a TPeriodicTimer on the
// time source given with SetTimeSource (the system clock by default), so a
// test drives it by hand.
class TSMediaMasterClock : public TObject {
  KV_CLASS(TSMediaMasterClock, TObject)
public:
  TSMediaMasterClock();
  ~TSMediaMasterClock() override;

  static void Add(TWYClockGen* AItem);
  static void Remove(TWYClockGen* AItem);
  // One tick: advances every registered generator.
  static void Clock();

  // The time source of timers started from now on (nil: the system clock).
  static void SetTimeSource(const Ref<ITimeSource>& ASource);
  // Whether the master clock exists (and its timer runs).
  static bool Running();
  // The running timer's identifier (each new timer takes the next number), 0 when none runs.
  static uint32_t TimerID();
  // Clock generators alive in the process.
  static int32_t LiveClockGenerators();

private:
  // The tick of the timer that belongs to AInstance; a stopped timer's late
  // tick never reaches a newer master clock.
  static void TimerTick(TSMediaMasterClock* AInstance);

  Ref<IArrayList<TWYClockGen*>> FClockList;
  uint32_t uTimerID = 0;
  Ref<TPeriodicTimer> FTimer;
};

// ---------------------------------------------------------------------------
// Clock generator

// Calls its event on its own thread once per elapsed interval (in 100 ns
// units). The master clock adds 10000 units per tick and pays out one call per
// whole interval while more than an interval is owed (strictly more), so an
// interval of 10000 pays out first on the second tick, then once per tick.
// Owed calls wait in a semaphore (at most 10000) and are caught up back to
// back. The event may release the last reference to its own generator. A
// call whose event raises is reported (ReportException) and the generator
// goes on: the next owed interval calls it again.
class TWYClockGen : public TBasicThread {
  KV_CLASS(TWYClockGen, TBasicThread)
public:
  TWYClockGen(TObject* AOwner, int64_t AInterval, const TProc<>& AEvent);
  TWYClockGen(const String& AName, int64_t AInterval, const TProc<>& AEvent);
  TWYClockGen(TObject* AOwner, int64_t AInterval, const TProc<TBasicThread*>& AEvent);
  TWYClockGen(const String& AName, int64_t AInterval, const TProc<TBasicThread*>& AEvent);
  ~TWYClockGen() override;
  void BeforeDestruction() override;

  // One master clock tick; runs under the master clock lock.
  void Clock();
  // Stops the loop; off the generator's own thread it also waits for the thread to end.
  void Terminate() override;
  int64_t Interval() const { return FInterval; }
  // The units owed toward the next call (the time since the last, in 100 ns).
  int64_t Phase() const { return FAccumulator.load(std::memory_order_acquire); }
  // Adds AUnits to what is owed, at most one interval: a generator made
  // anew for a new interval goes on from where the one before was, so a
  // call falls due once at most at once.
  void CarryPhase(int64_t AUnits);
  // Calls paid out by ticks so far (complete once the tick has returned).
  uint64_t PaidOut() const { return FPaidOut.load(std::memory_order_acquire); }

protected:
  virtual void IntCreate(const TProc<TBasicThread*>& AEvent, int64_t AInterval);
  virtual void IntEvent();
  void ExecuteLoop() override;

private:
  static TProc<TBasicThread*> Wrap(const TProc<>& AEvent, int32_t ALine);

  TProc<TBasicThread*> FEvent;
  Ref<ISemaphore> FSemaphore;
  int64_t FInterval = 1;
  std::atomic<int64_t> FAccumulator{0}; // advanced by the master clock, carried into by CarryPhase
  std::atomic<uint64_t> FPaidOut{0};
  bool FRegistered = false;
};

// ---------------------------------------------------------------------------
// Clock threads

struct IWYClockThread : IThread {
  KV_GUID(IWYClockThread, "{15B8543E-659A-47A3-BDCD-50D2933ABD95}")
  virtual void Clock() = 0;
  virtual Ref<ISemaphore> GetClockSemaphore() = 0;
};

struct IWYEventClockThread : IThread {
  KV_GUID(IWYEventClockThread, "{102D71A8-2565-4798-9ADD-99FA6F365782}")
  virtual void Clock() = 0;
  virtual Ref<IEvent> GetClockEvent() = 0;
};

// The IThread methods of a thread class that also answers a richer thread interface.
#define WY_THREAD_FORWARD()                                                                                  \
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); } \
  int32_t _AddRef() override { return inherited::_AddRef(); }                                               \
  int32_t _Release() override { return inherited::_Release(); }                                              \
  bool IsTerminated() override { return inherited::IsTerminated(); }                                        \
  TObject* GetInstance() override { return this; }                                                           \
  bool WaitFor() override { return inherited::WaitFor(); }                                                   \
  TThreadPriority GetPriority() override { return inherited::GetPriority(); }                                \
  void SetPriority(TThreadPriority APriority) override { inherited::SetPriority(APriority); }

// The two clock threads report a run of their procedure that raises
// (ReportException) and go on: the next Clock runs it again.

// Runs its procedure once per Clock (counted: up to 300000 owed calls).
class TWYClockThread : public TBasicThread, public IWYClockThread {
  KV_CLASS_CUSTOM_IINTERFACE(TWYClockThread, TBasicThread, TVia<IThread, IWYClockThread>, IWYClockThread)
public:
  TWYClockThread(TObject* AOwner, const TProc<>& AOnClock);
  WY_THREAD_FORWARD()
  void Terminate() override;
  void Clock() override { FClockSemaphore->Release(); }
  Ref<ISemaphore> GetClockSemaphore() override { return FClockSemaphore; }

protected:
  void ExecuteLoop() override;

private:
  TProc<> FOnClock;
  Ref<ISemaphore> FClockSemaphore;
};

// Runs its procedure after a Clock; clocks given while it runs count once.
class TWYEventClockThreadImpl : public TBasicThread, public IWYEventClockThread {
  KV_CLASS_CUSTOM_IINTERFACE(TWYEventClockThreadImpl, TBasicThread, TVia<IThread, IWYEventClockThread>,
                             IWYEventClockThread)
public:
  TWYEventClockThreadImpl(TObject* AOwner, const TProc<>& AOnClock);
  WY_THREAD_FORWARD()
  // Also wakes the waiting loop, so releasing the thread never waits forever.
  void Terminate() override;
  void BeforeDestruction() override;
  void Clock() override { FClockEvent->Signal(); }
  Ref<IEvent> GetClockEvent() override { return FClockEvent; }

protected:
  void ExecuteLoop() override;

private:
  TProc<> FOnClock;
  Ref<IEvent> FClockEvent{TEvent::Create()};
};

// ---------------------------------------------------------------------------
// Main-thread buffer queue

using TWYBufferNotifyEvent = TMethodPointer<void(TObject* Sender, const Ref<IWYData>& ABuffer)>;

// Hands copies of data objects to OnBuffer on the main thread. At most
// WYMainThreadPendingDeliveries deliveries wait at once: a producer on another
// thread waits for a free slot, unless the main thread waits for that producer
// (then one goes in over the bound; see WYTakeMainThreadSlot). On the main
// thread AddBuffer never waits: when every slot is taken it first runs this
// queue's pending deliveries, in order.
inline constexpr int32_t WYMainThreadPendingDeliveries = 600;

// Takes one of a main-thread queue's delivery slots. Off the main thread it
// waits, giving up the caller's holds on AOwnerLock (when given) meanwhile,
// since the deliveries that free the slots take that lock; it stops waiting
// (and answers true: the value goes in over the bound) once the main thread
// waits for the calling thread, for a lock it holds further up the send or
// for its end, since the main thread frees no slot then. On the main thread
// waiting would wait for itself: it first runs the queue's pending deliveries
// (AExecutorKey), then answers false when every slot still belongs to a
// delivery running further up this very call stack (the value is dropped).
bool WYTakeMainThreadSlot(ISemaphore& ASlots, const void* AExecutorKey, IChangeNotifyLock* AOwnerLock);

class TWYMainThreadBufferQueue : public TObject {
  KV_CLASS(TWYMainThreadBufferQueue, TObject)
public:
  explicit TWYMainThreadBufferQueue(const TWYBufferNotifyEvent& AOnBuffer);
  ~TWYMainThreadBufferQueue() override;

  // Stores a copy of ABuffer (with AQueue false, only when none is waiting)
  // and posts one delivery.
  void AddBuffer(const Ref<IWYData>& ABuffer, bool AQueue);
  // Empties the list; pending deliveries then only give back their slot.
  void Clear();

private:
  void Deliver();
  const void* ExecutorKey() const { return FExecutor.Get(); }

  Ref<TWYBufferList<IWYData>> FBufferQueue;
  TWYBufferNotifyEvent FOnBuffer;
  Ref<ISemaphore> FSemaphore;
  Ref<TMainThreadExecute> FExecutor;
  Ref<IMainThreadExecute> FMainThreadNotify;
};

// ---------------------------------------------------------------------------
// Main-thread value queue

// Hands values (a component's results) to a callback on the main thread, as
// its SynchronizeType says:
// - stNone: Add calls the callback at once, on the calling thread;
// - stSingleBuffer: a value is kept only when none is waiting (the others of
//   a burst are dropped);
// - stQueue: every value is kept, in order.
// Otherwise every Add takes one of WYMainThreadPendingDeliveries slots and
// posts one delivery; a delivery takes the oldest value (when there is one),
// gives back its slot and calls its callback with the value on the main
// thread, holding the owner lock's write lock (a lock that refuses it skips
// the call). Components call Add under their own lock while the delivery
// needs that lock: a producer that has to wait for a slot gives up its holds
// on the owner lock while it waits and takes them back after; it does not wait
// while the main thread waits for it (a stop of the clock or generator up its
// send), the value then goes in over the bound. On the main thread Add never
// waits: it first runs this queue's pending deliveries.
// The setting is written through the owner lock's setter, so subscribers hear
// of a change (and only of a real one). After a switch to stNone, values
// still waiting are delivered on the main thread as before, and a new value
// waits behind them until none is left (then stNone calls at once again):
// the callback never sees an older value after a newer one. Deliveries still
// pending when the queue goes are dropped. Close, for an owner that goes: the
// waiting values are dropped, a producer waiting for a slot goes on at once
// without adding its value, and every later Add takes nothing; then Close waits until every
// producer inside Add has left it (one calling the callback at once under
// stNone included), its holds on the owner lock taken back. A producer
// waiting for a slot gave up those holds, so the owner's stop section would
// not wait for it: an owner calls Close in its BeginDestruction, before its
// stop section, and frees nothing such a producer runs in before Close
// returns. Close may be called from any thread, also from inside this
// queue's Add (a callback at once under stNone, or a delivery an Add on the
// main thread runs: an owner freed by its handler): it does not wait for the
// Adds of its own thread, which go on in the queue they hold and take
// nothing more. Its caller must hold no section of the owner lock that a
// producer on another thread waits to take back.
template <class T> struct IWYMainThreadQueue : IInterface {
  KV_GUID(IWYMainThreadQueue, "{3F6A2C1E-8B57-4D0A-9E13-5C7B2D4F6A81}")
  virtual void Add(const T& AValue, const TProc<T>& AOnData) = 0;
  virtual void Clear() = 0;
  virtual void Close() = 0;
  virtual void SetSynchronizeType(TWYSynchronizeType AValue) = 0;
  virtual TWYSynchronizeType GetSynchronizeType() = 0;
};

namespace detail {
// This thread's calls inside main-thread queues' Add, innermost first.
struct TWYQueueAdd {
  const void* Queue;
  TWYQueueAdd* Outer;
};
extern thread_local TWYQueueAdd* GWYQueueAdds;
// How many of this thread's calls are inside AQueue's Add.
int32_t WYQueueAddsOnThisThread(const void* AQueue) noexcept;
} // namespace detail

template <class T> class TWYMainThreadQueue : public TInterfacedObject, public IWYMainThreadQueue<T> {
  KV_CLASS_INLINE(TWYMainThreadQueue, TInterfacedObject, IWYMainThreadQueue<T>)
public:
  explicit TWYMainThreadQueue(const Ref<IChangeNotifyLock>& ALock);
  ~TWYMainThreadQueue() override;

  void Add(const T& AValue, const TProc<T>& AOnData) override {
    // Held: a callback on this thread may free the owner and let go of the queue.
    const Ref<IWYMainThreadQueue<T>> self(this);
    // Counted until it leaves, for Close, and marked on this thread, so a Close
    // from inside it does not wait for it.
    FInAdd.fetch_add(1, std::memory_order_acq_rel);
    struct TLeave {
      std::atomic<int32_t>& Count;
      detail::TWYQueueAdd Mark;
      ~TLeave() {
        detail::GWYQueueAdds = Mark.Outer;
        if (Count.fetch_sub(1, std::memory_order_acq_rel) == 1) Count.notify_all();
      }
    } leave{FInAdd, {this, detail::GWYQueueAdds}};
    detail::GWYQueueAdds = &leave.Mark;
    TWYSynchronizeType mode;
    {
      TCriticalSectionLock lock(FSection);
      if (FClosed) return;
      mode = FSynchronizeType;
      // Under stNone, values from before the switch that still wait (queued,
      // taken by a delivery, or with a producer on their way in) go first:
      // this one queues behind them, so no value overtakes an older one.
      if (mode == stNone && (!FQueue.empty() || *FTaken > 0 || FEntering > 0)) mode = stQueue;
      if (mode != stNone) ++FEntering;
    }
    if (mode == stNone) {
      if (AOnData) AOnData(AValue);
      return;
    }
    struct TEntering {
      TWYMainThreadQueue& Queue;
      bool In = true;
      // Under the section.
      void Leave() {
        if (std::exchange(In, false)) --Queue.FEntering;
      }
      ~TEntering() {
        if (!In) return;
        TCriticalSectionLock lock(Queue.FSection);
        Leave();
      }
    } entering{*this};
    if (!WYTakeMainThreadSlot(*FSemaphore, FExecutor.Get(), FLock.Get())) return;
    {
      TCriticalSectionLock lock(FSection);
      entering.Leave();
      if (FClosed) return; // closed while this producer waited
      if (FSynchronizeType != stSingleBuffer || FQueue.empty()) FQueue.push_back(AValue);
    }
    FMainThreadNotify->Execute(true, TProc<>([this, AOnData] { Deliver(AOnData); }), false);
  }

  void Clear() override {
    TCriticalSectionLock lock(FSection);
    FQueue.clear();
  }

  void Close() override {
    {
      TCriticalSectionLock lock(FSection);
      FClosed = true;
      FQueue.clear();
    }
    // Every slot free: the producers waiting for one take it and go.
    while (FSemaphore->Release()) {
    }
    const int32_t own = detail::WYQueueAddsOnThisThread(this);
    for (int32_t n = FInAdd.load(std::memory_order_acquire); n != own; n = FInAdd.load(std::memory_order_acquire))
      FInAdd.wait(n, std::memory_order_acquire);
  }

  void SetSynchronizeType(TWYSynchronizeType AValue) override {
    if (FLock) {
      // FSetting is the owner lock's copy; the section guards the one Add reads.
      FLock->GetAccess()->Setter(FSetting, AValue, TProc<>([this, AValue] {
        TCriticalSectionLock lock(FSection);
        FSynchronizeType = AValue;
      }));
    } else {
      TCriticalSectionLock lock(FSection);
      FSynchronizeType = AValue;
    }
  }
  TWYSynchronizeType GetSynchronizeType() override {
    TCriticalSectionLock lock(FSection);
    return FSynchronizeType;
  }

  // Values waiting for their delivery.
  size_t WaitingCount() {
    TCriticalSectionLock lock(FSection);
    return FQueue.size();
  }

private:
  void Deliver(const TProc<T>& AOnData) {
    // Held here: the callback may free the queue.
    Ref<ISemaphore> slots = FSemaphore;
    Ref<IChangeNotifyLock> lock = FLock;
    T value{};
    bool taken = false;
    {
      TCriticalSectionLock guard(FSection);
      if (!FQueue.empty()) {
        value = std::move(FQueue.front());
        FQueue.pop_front();
        taken = true;
        ++*FTaken;
      }
    }
    slots->Release();
    if (!taken) return;
    // Counted until the callback is over: a value under stNone waits behind it.
    // The section and the count are held: the callback may free the queue.
    struct TTaken {
      Ref<ICriticalSection> Section;
      std::shared_ptr<int32_t> Count;
      ~TTaken() {
        TCriticalSectionLock guard(Section);
        --*Count;
      }
    } counted{FSection, FTaken};
    if (!AOnData) return;
    Ref<ILockSection> hold = lock ? lock->WriteLock() : nullptr;
    if (lock && !hold) return;
    AOnData(value);
  }

  Ref<IChangeNotifyLock> FLock;
  Ref<ICriticalSection> FSection;
  TWYSynchronizeType FSetting = stNone;
  TWYSynchronizeType FSynchronizeType = stNone;
  bool FClosed = false;
  // Under FSection: values taken by a delivery whose callback has not ended,
  // and producers between their choice of the queue and their value's place in it.
  std::shared_ptr<int32_t> FTaken = std::make_shared<int32_t>(0);
  int32_t FEntering = 0;
  std::atomic<int32_t> FInAdd{0}; // producers inside Add
  std::deque<T> FQueue;
  Ref<ISemaphore> FSemaphore;
  Ref<TMainThreadExecute> FExecutor;
  Ref<IMainThreadExecute> FMainThreadNotify;
};

// Made and freed outside the class, so that the fixed instantiations below are
// compiled once, not again in every unit that makes a queue.
template <class T>
TWYMainThreadQueue<T>::TWYMainThreadQueue(const Ref<IChangeNotifyLock>& ALock)
    : FLock(ALock), FSection(TCriticalSection::Create()),
      FSemaphore(TSemaphore::Create(WYMainThreadPendingDeliveries, WYMainThreadPendingDeliveries)),
      FExecutor(TMainThreadExecute::Create()), FMainThreadNotify(FExecutor) {}

template <class T> TWYMainThreadQueue<T>::~TWYMainThreadQueue() {
  FMainThreadNotify->Clear();
  FSemaphore->Release();
  Clear();
}

// The queues of the common value types, instantiated once (WYClockGen.cpp).
extern template class TWYMainThreadQueue<Ref<IWYData>>;
extern template class TWYMainThreadQueue<String>;
extern template class TWYMainThreadQueue<bool>;
extern template class TWYMainThreadQueue<int32_t>;
extern template class TWYMainThreadQueue<double>;

} // namespace Korvane
