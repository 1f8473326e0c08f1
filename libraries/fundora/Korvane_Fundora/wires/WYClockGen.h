// Timing and hand-over services of internally clocked generators:
// - TSMediaMasterClock, one process-wide 1 ms periodic timer that exists only
//   while at least one clock generator exists;
// - TWYClockGen, a thread that turns the 1 ms ticks into callbacks at any
//   interval given in units of 100 ns;
// - TWYClockThread and TWYEventClockThreadImpl, worker threads their owners
//   drive tick by tick (counting semaphore, event);
// - TWYMainThreadBufferQueue, which hands data objects made on worker threads
//   to a callback on the main thread, with back-pressure on the producer.
#pragma once

#include <atomic>

#include "Korvane.Timers.h"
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
// back. The event may release the last reference to its own generator.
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
  int64_t FAccumulator = 0;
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
// thread waits for a free slot. On the main thread AddBuffer never waits: when
// every slot is taken it first runs this queue's pending deliveries, in order.
inline constexpr int32_t WYMainThreadPendingDeliveries = 600;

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

} // namespace Korvane
