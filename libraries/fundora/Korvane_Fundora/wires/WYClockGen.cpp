#include "WYClockGen.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Korvane {

namespace {

constexpr const char* ClockGenUnit = "WYClockGen";
// One tick of the master clock in 100 ns units.
constexpr int64_t TickUnits = 10000;

// The unit's process-wide state. Its end (the unit's finalization) waits
// until every clock generator has been destroyed.
struct TMasterClockState {
  Ref<TCriticalSection> Lock{TCriticalSection::Create()};
  TSMediaMasterClock* Instance = nullptr; // guarded by Lock
  std::atomic<int32_t> LiveGenerators{0};
  std::atomic<uint32_t> LastTimerID{0};
  std::mutex SourceMutex;
  Ref<ITimeSource> Source;

  ~TMasterClockState() {
    while (LiveGenerators.load(std::memory_order_acquire) > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TMasterClockState& State() {
  static TMasterClockState state;
  return state;
}

// Created with the unit, as the unit's initialization does.
[[maybe_unused]] const bool StateCreated = (State(), true);

} // namespace

// ---------------------------------------------------------------------------
// TSMediaMasterClock

KV_CLASS_IMPL(TSMediaMasterClock)

TSMediaMasterClock::TSMediaMasterClock() : FClockList(TArrayList<TWYClockGen*>::Create()) {
  Ref<ITimeSource> source;
  {
    std::lock_guard guard(State().SourceMutex);
    source = State().Source;
  }
  uTimerID = State().LastTimerID.fetch_add(1, std::memory_order_acq_rel) + 1;
  TSMediaMasterClock* self = this;
  FTimer = TPeriodicTimer::Create(int64_t(1000000), TProc<>([self] { TimerTick(self); }), source);
}

TSMediaMasterClock::~TSMediaMasterClock() {
  // Stops the timer and waits for a tick in progress.
  FTimer = nullptr;
}

void TSMediaMasterClock::Add(TWYClockGen* AItem) {
  TCriticalSectionLock lock(State().Lock);
  if (!State().Instance) State().Instance = TSMediaMasterClock::Create();
  State().Instance->FClockList->Add(AItem);
}

void TSMediaMasterClock::Remove(TWYClockGen* AItem) {
  TSMediaMasterClock* gone = nullptr;
  {
    TCriticalSectionLock lock(State().Lock);
    TSMediaMasterClock* instance = State().Instance;
    if (!instance) return;
    instance->FClockList->RemoveOne(AItem);
    if (instance->FClockList->GetCount() == 0) {
      gone = instance;
      State().Instance = nullptr;
    }
  }
  // Freed outside the lock: stopping the timer waits for a tick that may be
  // waiting for the lock.
  if (gone) gone->Free();
}

void TSMediaMasterClock::Clock() {
  TCriticalSectionLock lock(State().Lock);
  TSMediaMasterClock* instance = State().Instance;
  if (!instance) return;
  for (int32_t i = instance->FClockList->GetCount() - 1; i >= 0 && State().Instance == instance; --i)
    instance->FClockList->GetItem(i)->Clock();
}

void TSMediaMasterClock::TimerTick(TSMediaMasterClock* AInstance) {
  {
    TCriticalSectionLock lock(State().Lock);
    if (State().Instance != AInstance) return;
  }
  Clock();
}

void TSMediaMasterClock::SetTimeSource(const Ref<ITimeSource>& ASource) {
  std::lock_guard guard(State().SourceMutex);
  State().Source = ASource;
}

bool TSMediaMasterClock::Running() {
  TCriticalSectionLock lock(State().Lock);
  return State().Instance != nullptr;
}

uint32_t TSMediaMasterClock::TimerID() {
  TCriticalSectionLock lock(State().Lock);
  return State().Instance ? State().Instance->uTimerID : 0;
}

int32_t TSMediaMasterClock::LiveClockGenerators() { return State().LiveGenerators.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// TWYClockGen

KV_CLASS_IMPL(TWYClockGen)

TProc<TBasicThread*> TWYClockGen::Wrap(const TProc<>& AEvent, int32_t ALine) {
  Assert(bool(AEvent), ClockGenUnit, ALine);
  return [AEvent](TBasicThread*) { AEvent(); };
}

TWYClockGen::TWYClockGen(TObject* AOwner, int64_t AInterval, const TProc<>& AEvent)
    : TWYClockGen(AOwner, AInterval, Wrap(AEvent, 202)) {}

TWYClockGen::TWYClockGen(const String& AName, int64_t AInterval, const TProc<>& AEvent)
    : TWYClockGen(AName, AInterval, Wrap(AEvent, 214)) {}

TWYClockGen::TWYClockGen(TObject* AOwner, int64_t AInterval, const TProc<TBasicThread*>& AEvent)
    : TBasicThread((Assert(bool(AEvent), ClockGenUnit, 226), AOwner)) {
  IntCreate(AEvent, AInterval);
}

TWYClockGen::TWYClockGen(const String& AName, int64_t AInterval, const TProc<TBasicThread*>& AEvent)
    : TBasicThread((Assert(bool(AEvent), ClockGenUnit, 233), AName)) {
  IntCreate(AEvent, AInterval);
}

void TWYClockGen::IntCreate(const TProc<TBasicThread*>& AEvent, int64_t AInterval) {
  // Checked before the generator is counted, so a refused one is never waited for.
  Assert(AInterval > 0, ClockGenUnit, 241);
  State().LiveGenerators.fetch_add(1, std::memory_order_acq_rel);
  FInterval = AInterval < 1 ? 1 : AInterval;
  FAccumulator.store(0, std::memory_order_release);
  FEvent = AEvent;
  FSemaphore = TSemaphore::Create(0, 10000);
  TSMediaMasterClock::Add(this);
  FRegistered = true;
}

void TWYClockGen::BeforeDestruction() {
  // No tick reaches the generator from here on.
  if (FRegistered) TSMediaMasterClock::Remove(this);
  FRegistered = false;
  inherited::BeforeDestruction();
}

TWYClockGen::~TWYClockGen() {
  if (FRegistered) TSMediaMasterClock::Remove(this);
  if (FSemaphore) State().LiveGenerators.fetch_sub(1, std::memory_order_acq_rel);
}

void TWYClockGen::Clock() {
  FAccumulator.fetch_add(TickUnits, std::memory_order_acq_rel);
  while (FAccumulator.load(std::memory_order_acquire) > FInterval) {
    FSemaphore->Release();
    FPaidOut.fetch_add(1, std::memory_order_acq_rel);
    FAccumulator.fetch_sub(FInterval, std::memory_order_acq_rel);
  }
}

void TWYClockGen::CarryPhase(int64_t AUnits) {
  if (AUnits > 0) FAccumulator.fetch_add(std::min(AUnits, FInterval), std::memory_order_acq_rel);
}

void TWYClockGen::ExecuteLoop() {
  FSemaphore->WaitFor(-1);
  if (IsTerminated()) return;
  // A call that raises is reported and lost alone: raised on, it would end
  // the thread, and the generator, still registered, would call no more.
  try {
    IntEvent();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void TWYClockGen::IntEvent() { FEvent(this); }

void TWYClockGen::Terminate() {
  inherited::Terminate();
  // On its own thread (the event stopping its generator) the loop simply ends;
  // a thread never waits for itself.
  if (IsCurrentThread()) return;
  if (FSemaphore) FSemaphore->Release();
  if (!IsFinished()) WaitFor();
}

// ---------------------------------------------------------------------------
// TWYClockThread, TWYEventClockThreadImpl

KV_CLASS_IMPL(TWYClockThread)

TWYClockThread::TWYClockThread(TObject* AOwner, const TProc<>& AOnClock)
    : TBasicThread(AOwner), FOnClock(AOnClock), FClockSemaphore(TSemaphore::Create(0, 300000)) {
  SetPriority(tpHighest);
}

void TWYClockThread::Terminate() {
  inherited::Terminate();
  FClockSemaphore->Release();
}

void TWYClockThread::ExecuteLoop() {
  FClockSemaphore->WaitFor(-1);
  if (IsTerminated()) return;
  // A tick whose procedure raises is lost alone: every later Clock runs it.
  RunThreadStep(FOnClock);
}

KV_CLASS_IMPL(TWYEventClockThreadImpl)

TWYEventClockThreadImpl::TWYEventClockThreadImpl(TObject* AOwner, const TProc<>& AOnClock)
    : TBasicThread(AOwner), FOnClock(AOnClock) {
  SetPriority(tpHighest);
}

void TWYEventClockThreadImpl::Terminate() {
  inherited::Terminate();
  FClockEvent->Signal();
}

void TWYEventClockThreadImpl::BeforeDestruction() {
  Terminate();
  WaitFor();
  inherited::BeforeDestruction();
}

void TWYEventClockThreadImpl::ExecuteLoop() {
  FClockEvent->WaitFor(-1);
  if (IsTerminated()) return;
  // A tick whose procedure raises is lost alone: every later Clock runs it.
  RunThreadStep(FOnClock);
}

// ---------------------------------------------------------------------------
// TWYMainThreadBufferQueue

KV_CLASS_IMPL(TWYMainThreadBufferQueue)

TWYMainThreadBufferQueue::TWYMainThreadBufferQueue(const TWYBufferNotifyEvent& AOnBuffer)
    : FBufferQueue(TWYBufferList<IWYData>::Create()), FOnBuffer(AOnBuffer),
      FSemaphore(TSemaphore::Create(WYMainThreadPendingDeliveries, WYMainThreadPendingDeliveries)),
      FExecutor(TMainThreadExecute::Create()), FMainThreadNotify(FExecutor) {}

TWYMainThreadBufferQueue::~TWYMainThreadBufferQueue() {
  // Deliveries not run yet are dropped (and one running elsewhere is waited for).
  FMainThreadNotify->Clear();
  FSemaphore->Release();
  FBufferQueue->Clear();
}

bool WYTakeMainThreadSlot(ISemaphore& ASlots, const void* AExecutorKey, IChangeNotifyLock* AOwnerLock) {
  if (ASlots.WaitFor(0)) return true;
  if (!IsMainThread()) {
    Ref<ILockSection> released = AOwnerLock ? AOwnerLock->UnlockAll() : nullptr;
    // In rounds: while the main thread waits for this thread (for a lock
    // further up this send, or for its end) it frees no slot, so the value
    // goes in over the bound instead. A delivery gives back a slot it never
    // took; the count stops at its maximum.
    WaitForUnlessTheMainThreadWaits(ASlots);
    return true;
  }
  ProcessMainThreadExecuteQueue(AExecutorKey);
  return ASlots.WaitFor(0);
}

void TWYMainThreadBufferQueue::AddBuffer(const Ref<IWYData>& ABuffer, bool AQueue) {
  if (!WYTakeMainThreadSlot(*FSemaphore, ExecutorKey(), nullptr)) return;
  FBufferQueue->Add(ABuffer, AQueue);
  FMainThreadNotify->Execute(true, TProc<>([this] { Deliver(); }), false);
}

void TWYMainThreadBufferQueue::Deliver() {
  // Held here: the callback may free the queue.
  Ref<ISemaphore> slots = FSemaphore;
  Ref<IWYData> buffer;
  try {
    if (FBufferQueue->PopFirst(buffer) && FOnBuffer) FOnBuffer(this, buffer);
  } catch (...) {
    slots->Release();
    throw;
  }
  slots->Release();
}

void TWYMainThreadBufferQueue::Clear() { FBufferQueue->Clear(); }

namespace detail {
thread_local TWYQueueAdd* GWYQueueAdds = nullptr;

int32_t WYQueueAddsOnThisThread(const void* AQueue) noexcept {
  int32_t n = 0;
  for (const TWYQueueAdd* a = GWYQueueAdds; a; a = a->Outer)
    if (a->Queue == AQueue) ++n;
  return n;
}
} // namespace detail

template class TWYMainThreadQueue<Ref<IWYData>>;
template class TWYMainThreadQueue<String>;
template class TWYMainThreadQueue<bool>;
template class TWYMainThreadQueue<int32_t>;
template class TWYMainThreadQueue<double>;

} // namespace Korvane
