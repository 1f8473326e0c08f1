#include "WYCommonFilter.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>

#include "Korvane.Threads.h"
#include "System.KeepAlive.h"

namespace Korvane {

template class TWYBasicTypedThreadedFilter<IWYFilterThread>;
template class TWYBasicTypedThreadedEnableFilter<IWYFilterThread>;
template class TWYCommonTypedFilter<IWYRealBuffer, TWYRealBuffer, TWYRZComboRealSourcePin, TWYRZComboRealSinkPin>;
template class TWYCommonTypedFilter<IWYComplexBuffer, TWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>;
template class TWYCommonTypedFilter<IWYIntegerBuffer, TWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>;
template class TWYCommonTypedFilter<IWYBlockBuffer, TWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>;

KV_CLASS_IMPL(TWYThreadingQueue)
KV_CLASS_IMPL(TWYThreading)
KV_CLASS_IMPL(TWYQueueEmptyEvent)
KV_CLASS_IMPL(TWYFilterThread)
KV_CLASS_IMPL(TWYBasicThreadedFilterCore)
KV_CLASS_IMPL(TWYBasicThreadedFilter)
KV_CLASS_IMPL(TWYBasicThreadedEnableFilter)
KV_CLASS_IMPL(TWYBasicEnableFilter)
KV_CLASS_IMPL(TWYBasicCommonFilter)
KV_CLASS_IMPL(TWYCommonFilter)
KV_CLASS_IMPL(TWYCommonRealFilter)
KV_CLASS_IMPL(TWYCommonComplexFilter)
KV_CLASS_IMPL(TWYCommonIntegerFilter)
KV_CLASS_IMPL(TWYCommonBinaryFilter)
KV_CLASS_IMPL(TWYFilterFrequencyResponse)
KV_CLASS_IMPL(TWYCommonTapsFilter)

KV_PUBLISHED_TYPE(TWYQueueFullMode) { Published.Names({"fmBlock", "fmDropData"}); }
KV_PUBLISHED_TYPE(TWYMixerChannelWaitType) { Published.Names({"cwNone", "cwStart"}); }

KV_PUBLISHED(TWYThreadingQueue) {
  Published.Unit("WYCommonFilter")
      .Property("Size", &TWYThreadingQueue::FSize, &TWYThreadingQueue::SetSize)
      .Default(15u)
      .Limits(1u, 1000u)
      .Property("FullMode", &TWYThreadingQueue::FFullMode, &TWYThreadingQueue::SetFullMode)
      .Default(fmBlock);
}
KV_PUBLISHED(TWYThreading) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYThreading::FEnabled, &TWYThreading::SetEnabled)
      .Default(false)
      .Property("Priority", &TWYThreading::FPriority, &TWYThreading::SetPriority)
      .Default(tpNormal)
      .Property("Queue", &TWYThreading::Queue, &TWYThreading::SetQueue)
      .Property("OnQueueFull", &TWYThreading::FOnQueueFull, &TWYThreading::SetOnQueueFull)
      .Default(nullptr);
}
KV_PUBLISHED(TWYBasicThreadedFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Threading", &TWYBasicThreadedFilter::Threading, &TWYBasicThreadedFilter::SetThreading);
}
KV_PUBLISHED(TWYBasicThreadedEnableFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicThreadedEnableFilter::Enabled, &TWYBasicThreadedEnableFilter::SetEnabled)
      .Default(true)
      .Property("Threading", &TWYBasicThreadedEnableFilter::Threading, &TWYBasicThreadedEnableFilter::SetThreading);
}
KV_PUBLISHED(TWYBasicCommonFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicCommonFilter::Enabled, &TWYBasicCommonFilter::SetEnabled)
      .Default(true)
      .Property("Threading", &TWYBasicCommonFilter::Threading, &TWYBasicCommonFilter::SetThreading);
}
#define WY_COMMON_FILTER_PINS(Cls)                                                                                 \
  KV_PUBLISHED(Cls) {                                                                                              \
    Published.Unit("WYCommonFilter")                                                                               \
        .Property("OutputPin", &Cls::OutputPin)                                                                    \
        .Attr<RZPrimaryPinAttribute>()                                                                             \
        .Property("InputPin", &Cls::InputPin)                                                                      \
        .Attr<RZPrimaryPinAttribute>();                                                                            \
  }
WY_COMMON_FILTER_PINS(TWYCommonRealFilter)
WY_COMMON_FILTER_PINS(TWYCommonComplexFilter)
WY_COMMON_FILTER_PINS(TWYCommonIntegerFilter)
WY_COMMON_FILTER_PINS(TWYCommonBinaryFilter)
#undef WY_COMMON_FILTER_PINS
KV_PUBLISHED(TWYBasicEnableFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicEnableFilter::Enabled, &TWYBasicEnableFilter::SetEnabled)
      .Default(true);
}

// ---------------------------------------------------------------------------
// Threading settings

TWYThreading::TWYThreading(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                           const TProc<>& APriorityNotify, const TProc<>& AEnableChangeNotify)
    : TLockPersistent(AOwner, ALock), FOwner(AOwner), FPriorityNotify(APriorityNotify),
      FEnableNotify(AEnableChangeNotify) {}

// ---------------------------------------------------------------------------
// Filter thread

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// Sleeps while AWord holds AExpected, at most ATimeoutNs (negative: no limit).
// Wake-ups are not counted: every caller tests its condition again after.
void WaitOnWord(std::atomic<uint32_t>& AWord, uint32_t AExpected, int64_t ATimeoutNs = -1) {
  timespec timeout{};
  if (ATimeoutNs >= 0) {
    timeout.tv_sec = static_cast<time_t>(ATimeoutNs / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(ATimeoutNs % 1'000'000'000);
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&AWord), FUTEX_WAIT_PRIVATE, AExpected,
          ATimeoutNs >= 0 ? &timeout : nullptr, nullptr, 0);
}

void WakeOnWord(std::atomic<uint32_t>& AWord, int ACount) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&AWord), FUTEX_WAKE_PRIVATE, ACount, nullptr, nullptr, 0);
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long a waiting thread spins before it sleeps is set from its last
// waits: a wait that a spin could have covered (up to SpinMaxNs) lets the next
// spin be half as long again as that wait (at most twice the last spin), so
// that a stream flowing back to back soon never sleeps; a longer one halves
// the spin (down to SpinMinNs), and a
// spin that lost its processor meanwhile (a busy machine, where a spinning
// thread takes the time of the thread it waits for) drops it to the least at
// once, so a loaded machine sleeps almost at once.
constexpr uint32_t SpinMinNs = 300;
constexpr uint32_t SpinMaxNs = 50'000;
constexpr uint32_t SpinStartNs = 4'000;
constexpr int64_t LostProcessorNs = 20'000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// One wait of a thread for another: a spin of up to the budget, then the
// caller sleeps; Ended sets the budget from when the wait could have ended.
struct TSpinWait {
  explicit TSpinWait(uint32_t ABudgetNs) : BudgetNs(ABudgetNs) {}
  // Whether ADone came to hold while spinning.
  template <class F> bool Spin(F ADone) {
    if (ADone()) return true;
    StartNs = NowNs();
    int64_t last = StartNs;
    for (;;) {
      for (int i = 0; i < 16; ++i) {
        CpuRelax();
        if (ADone()) return true;
      }
      const int64_t now = NowNs();
      if (now - last > LostProcessorNs) {
        Lost = true;
        return ADone();
      }
      last = now;
      if (now - StartNs >= BudgetNs) return ADone();
    }
  }
  // After a spin in vain and a sleep: AEndNs is when the awaited thing
  // happened (0: not known, taken as now).
  void Ended(int64_t AEndNs) {
    const int64_t waited = (AEndNs > StartNs ? AEndNs : NowNs()) - StartNs;
    if (Lost) BudgetNs = SpinMinNs;
    else if (waited <= int64_t(SpinMaxNs))
      BudgetNs = static_cast<uint32_t>(
          std::clamp<int64_t>(std::min<int64_t>(waited + waited / 2, 2 * int64_t(BudgetNs)), SpinMinNs, SpinMaxNs));
    else BudgetNs = std::max(SpinMinNs, BudgetNs / 2);
  }
  uint32_t BudgetNs;
  int64_t StartNs = 0;
  bool Lost = false;
};

} // namespace

void TWYQueueEmptyEvent::Signal() {
  FForced.store(true, std::memory_order_seq_cst);
  WakeAll();
}

void TWYQueueEmptyEvent::Reset() { FForced.store(false, std::memory_order_seq_cst); }

bool TWYQueueEmptyEvent::Drained() const {
  if (FClosed.load(std::memory_order_seq_cst) || FForced.load(std::memory_order_seq_cst)) return true;
  // Done first: it never passes Queued, so equal counts mean drained at that moment.
  const uint64_t done = FDone.load(std::memory_order_seq_cst);
  return done == FQueued.load(std::memory_order_seq_cst);
}

void TWYQueueEmptyEvent::WakeAll() {
  FWord.fetch_add(1, std::memory_order_seq_cst);
  WakeOnWord(FWord, INT32_MAX);
}

void TWYQueueEmptyEvent::Done(uint64_t ACount) {
  FDone.fetch_add(ACount, std::memory_order_seq_cst);
  if (FWaiters.load(std::memory_order_seq_cst) > 0 && Drained()) WakeAll();
}

void TWYQueueEmptyEvent::Close() {
  FClosed.store(true, std::memory_order_seq_cst);
  WakeAll();
}

bool TWYQueueEmptyEvent::WaitFor(int32_t AMilliseconds) {
  if (Drained()) return true;
  if (AMilliseconds == 0) return false;
  // A short wait (the last blocks of a run passing the worker) ends while
  // spinning, so the worker is not made to wake a sleeper.
  TSpinWait wait(FSpinNs.load(std::memory_order_relaxed));
  if (wait.Spin([this] { return Drained(); })) return true;
  const int64_t deadline = AMilliseconds >= 0 ? NowNs() + int64_t(AMilliseconds) * 1'000'000 : 0;
  FWaiters.fetch_add(1, std::memory_order_seq_cst);
  bool drained = false;
  for (;;) {
    const uint32_t word = FWord.load(std::memory_order_seq_cst);
    if ((drained = Drained())) break;
    int64_t left = -1;
    if (AMilliseconds >= 0 && (left = deadline - NowNs()) <= 0) break;
    WaitOnWord(FWord, word, left);
  }
  FWaiters.fetch_sub(1, std::memory_order_seq_cst);
  wait.Ended(0);
  FSpinNs.store(wait.BudgetNs, std::memory_order_relaxed);
  return drained;
}

TWYFilterThread::TWYFilterThread(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                 TWYThreading* AThreading, const TWYFilterOperationProc& AOwnerNotify)
    : TBasicThread(AOwner, "TWYFilterThread"), FLock(ALock), FOwnerNotify(AOwnerNotify), FThreading(AThreading),
      FQueueEmpty(TWYQueueEmptyEvent::Create()), FRing(new TSlot[RingSize]), FRoomSpinNs(SpinStartNs),
      FWorkSpinNs(SpinStartNs) {
  FLimit.store(static_cast<uint32_t>(std::min<uint64_t>(AThreading->Queue()->SizeNow(), RingSize)),
               std::memory_order_relaxed);
  inherited::SetPriority(AThreading->Priority());
}

TWYFilterThread::~TWYFilterThread() {
  // The worker has ended: whatever is still in the ring is let go here.
  const uint64_t tail = FQueueEmpty->QueuedCount();
  for (uint64_t place = FHead.load(std::memory_order_acquire); place != tail; ++place) {
    TSlot& slot = FRing[place & (RingSize - 1)];
    if (slot.Mark.load(std::memory_order_acquire) == place + 1) {
      Ref<IRZNotifyOperation>::Attach(slot.Operation.exchange(nullptr, std::memory_order_relaxed));
      Ref<IWYData>::Attach(slot.Data.exchange(nullptr, std::memory_order_relaxed));
    }
  }
}

namespace {
// The operation as a buffer operation when it is of that class exactly (no
// descendant), else nil: the test nearly every buffer passes, inlined.
[[gnu::always_inline]] inline TRZSuppliedBufferOperation* AsPlainSuppliedBuffer(IRZNotifyOperation* AOperation) {
  static const TClass supplied = ClassOf<TRZSuppliedBufferOperation>();
  TObject* object = AOperation->GetInstance();
  return object->ClassType() == supplied ? static_cast<TRZSuppliedBufferOperation*>(object) : nullptr;
}
// A plain buffer operation whose sender hands the block over, which a queue
// carries as its parts: the operation is the sender's own and free again at
// once. (One passed on goes as it is: its data object may be shared by every
// stage, whose counts would then all meet on one line.)
TRZSuppliedBufferOperation* HandingOver(const Ref<IRZNotifyOperation>& AOperation) {
  TRZSuppliedBufferOperation* operation = AOperation ? AsPlainSuppliedBuffer(AOperation.Get()) : nullptr;
  return operation && operation->HandedTo ? operation : nullptr;
}
} // namespace

Ref<IRZNotifyOperation> TWYFilterThread::TakeSlot(IRZNotifyOperation* AOperation, IWYData* AData, int32_t ACount,
                                                  TRZBasicPin* AHandedTo) {
  if (AOperation) return Ref<IRZNotifyOperation>::Attach(AOperation);
  if (!FOwnOperation)
    FOwnOperation = Ref<TRZSuppliedBufferOperation>(TRZSuppliedBufferOperation::Create(Ref<IWYData>()));
  FOwnOperation->Value = Ref<IWYData>::Attach(AData);
  FOwnOperation->Count = ACount;
  FOwnOperation->HandedTo = AHandedTo;
  return Ref<IRZNotifyOperation>(static_cast<IRZNotifyOperation*>(FOwnOperation.Get()));
}

void TWYFilterThread::EndOwnOperation() {
  if (!FOwnOperation) return;
  if (WYOnlyHeldBy(FOwnOperation.Get())) FOwnOperation->Value = nullptr;
  else FOwnOperation = nullptr; // a receiver kept it: it is theirs now
}

void TWYFilterThread::BeforeDestruction() {
  RemoveMainThreadExecute(this); // an OnQueueFull report still queued names this thread
  inherited::BeforeDestruction();
  FQueueEmpty->Close(); // nothing queued will be processed any more
}

Ref<IEvent> TWYFilterThread::GetQueueEvent() { return Ref<IEvent>(static_cast<IEvent*>(FQueueEmpty.Get())); }

void TWYFilterThread::Terminate() {
  inherited::Terminate();
  FEnding.store(true, std::memory_order_seq_cst);
  if (FWorkerState.exchange(wsAwake, std::memory_order_seq_cst) != wsAwake) WakeOnWord(FWorkerState, 1);
  FRoomWord.fetch_add(1, std::memory_order_seq_cst);
  WakeOnWord(FRoomWord, INT32_MAX);
  if (FStarted.load(std::memory_order_acquire)) inherited::WaitFor(); // answers at once on the worker itself
  // On the worker itself the loop closes the event once the current operation is done.
  if (!IsCurrentThread()) FQueueEmpty->Close();
}

void TWYFilterThread::WakeWorker() {
  if (FWorkerState.load(std::memory_order_seq_cst) == wsAwake) return;
  // When work came, for the worker's next spin.
  if (FArrivalNs.load(std::memory_order_relaxed) == 0) FArrivalNs.store(NowNs(), std::memory_order_relaxed);
  if (FWorkerState.exchange(wsAwake, std::memory_order_seq_cst) != wsAwake) WakeOnWord(FWorkerState, 1);
}

void TWYFilterThread::WakeSenders() {
  if (!FRoomWanted.load(std::memory_order_seq_cst) || !FRoomWanted.exchange(false, std::memory_order_seq_cst))
    return;
  FRoomWord.fetch_add(1, std::memory_order_seq_cst);
  WakeOnWord(FRoomWord, INT32_MAX);
}

bool TWYFilterThread::FrontIn() const {
  const uint64_t head = FHead.load(std::memory_order_relaxed);
  return FRing[head & (RingSize - 1)].Mark.load(std::memory_order_seq_cst) == head + 1;
}

bool TWYFilterThread::TakeFront(Ref<IRZNotifyOperation>& AOperation) {
  uint64_t head = FHead.load(std::memory_order_relaxed);
  for (;;) {
    const TSlot& slot = FRing[head & (RingSize - 1)];
    if (slot.Mark.load(std::memory_order_acquire) != head + 1) {
      // Nothing in at the front yet, unless a flush moved the front on meanwhile.
      const uint64_t now = FHead.load(std::memory_order_acquire);
      if (now == head) return false;
      head = now;
      continue;
    }
    // Read before the place is given up: a sender may fill it again once the count has passed it.
    IRZNotifyOperation* operation = slot.Operation.load(std::memory_order_relaxed);
    IWYData* data = slot.Data.load(std::memory_order_relaxed);
    const int32_t count = slot.Count.load(std::memory_order_relaxed);
    TRZBasicPin* handedTo = slot.HandedTo.load(std::memory_order_relaxed);
    if (FHead.compare_exchange_weak(head, head + 1, std::memory_order_seq_cst, std::memory_order_acquire)) {
      AOperation = TakeSlot(operation, data, count, handedTo);
      break;
    }
  }
  if (FRoomWanted.load(std::memory_order_seq_cst)) {
    // When room came, for the waiting senders' next spin.
    if (FRoomFreedNs.load(std::memory_order_relaxed) == 0) FRoomFreedNs.store(NowNs(), std::memory_order_relaxed);
    // Blocked senders are woken in runs: once half the queue is free.
    if (Queued() <= FLimit.load(std::memory_order_relaxed) / 2) WakeSenders();
  }
  return true;
}

void TWYFilterThread::FlushQueue() {
  std::vector<Ref<IRZNotifyOperation>> dropped; // released after the count
  std::vector<Ref<IWYData>> droppedData;
  // Concurrent with the worker: each place is taken by one of the two. The
  // front is read first, so the count of claimed places is never behind it.
  uint64_t head = FHead.load(std::memory_order_acquire);
  const uint64_t tail = FQueueEmpty->QueuedCount();
  dropped.reserve(static_cast<size_t>(std::min<uint64_t>(tail - head, RingSize)));
  while (int64_t(tail - head) > 0) { // the worker may have moved the front past the count read
    const TSlot& slot = FRing[head & (RingSize - 1)];
    if (slot.Mark.load(std::memory_order_acquire) != head + 1) break; // claimed, not in yet: the worker takes it
    IRZNotifyOperation* taken = slot.Operation.load(std::memory_order_relaxed);
    IWYData* data = slot.Data.load(std::memory_order_relaxed);
    if (FHead.compare_exchange_weak(head, head + 1, std::memory_order_seq_cst, std::memory_order_acquire)) {
      if (taken) dropped.push_back(Ref<IRZNotifyOperation>::Attach(taken));
      else droppedData.push_back(Ref<IWYData>::Attach(data));
      ++head;
    }
  }
  const size_t count = dropped.size() + droppedData.size();
  dropped.clear(); // let go before waiters can see the queue drained
  droppedData.clear();
  if (count > 0) FQueueEmpty->Done(count);
  WakeSenders();
}

void TWYFilterThread::SleepForRoom(uint32_t ALimit) {
  for (;;) {
    const uint32_t word = FRoomWord.load(std::memory_order_seq_cst);
    FRoomWanted.store(true, std::memory_order_seq_cst);
    if (Queued() < ALimit || Ending()) return;
    WaitOnWord(FRoomWord, word);
  }
}

void TWYFilterThread::PushOperation(const Ref<IRZNotifyOperation>& AValue) {
  if (Ending()) return;
  TWYThreadingQueue* queue = FThreading->Queue();
  auto readLimit = [this, queue] {
    const auto limit = static_cast<uint32_t>(std::min<uint64_t>(queue->SizeNow(), RingSize));
    if (FLimit.load(std::memory_order_relaxed) != limit) FLimit.store(limit, std::memory_order_relaxed);
    return limit;
  };
  uint32_t limit = readLimit();
  // Set while this sender has slept for room: from then on it holds this
  // thread to the end (a stop may have let go of it meanwhile).
  Ref<IWYFilterThread> keep;
  uint64_t place = FQueueEmpty->QueuedCount();
  uint64_t head = FHeadSeen.load(std::memory_order_acquire);
  for (;;) {
    // Signed: the place read may lag behind a front that moved on since.
    if (int64_t(place - head) >= int64_t(limit)) {
      head = FHead.load(std::memory_order_acquire);
      FHeadSeen.store(head, std::memory_order_release);
    }
    if (int64_t(place - head) < int64_t(limit)) {
      if (FQueueEmpty->Claim(place)) break;
      continue; // another sender took that place: try the next
    }
    if (Ending()) return;
    const TNotifyEvent onFull = FThreading->OnQueueFull();
    if (onFull) MainThreadExecute(this, false, [this, onFull] { onFull(this); });
    if (queue->FullModeNow() == fmDropData) return;
    // Wait for room: spinning with the locks still held (most waits end
    // there, and one that does not costs the worker at most the spin: it never
    // needs these locks to go on), then asleep with every hold on the owner's
    // lock given up (this thread kept from then on: a caller that holds no
    // reference may rely on the owner's input lock, which is given up too).
    TSpinWait wait(FRoomSpinNs.load(std::memory_order_relaxed));
    if (!wait.Spin([this, limit] { return Queued() < limit || Ending(); })) {
      if (!keep) keep = Ref<IWYFilterThread>(this);
      FRoomFreedNs.store(0, std::memory_order_relaxed);
      FLock->ExecuteUnlockAll([this, limit] { SleepForRoom(limit); });
      wait.Ended(FRoomFreedNs.load(std::memory_order_relaxed));
    }
    FRoomSpinNs.store(wait.BudgetNs, std::memory_order_relaxed);
    if (Ending()) return;
    limit = readLimit();
    place = FQueueEmpty->QueuedCount();
  }
  // The place is free: the worker's count has passed it (a lap ago) since the
  // count was read, which the limit (at most RingSize) made sure of.
  TSlot& slot = FRing[place & (RingSize - 1)];
  if (TRZSuppliedBufferOperation* supplied = HandingOver(AValue)) {
    slot.Operation.store(nullptr, std::memory_order_relaxed);
    slot.Data.store(Ref<IWYData>(supplied->Value).Detach(), std::memory_order_relaxed);
    slot.Count.store(supplied->Count, std::memory_order_relaxed);
    slot.HandedTo.store(supplied->HandedTo, std::memory_order_relaxed);
  } else {
    slot.Operation.store(Ref<IRZNotifyOperation>(AValue).Detach(), std::memory_order_relaxed);
    slot.Data.store(nullptr, std::memory_order_relaxed);
  }
  slot.Mark.store(place + 1, std::memory_order_seq_cst);
  WakeWorker();
}

bool TWYFilterThread::WaitForWork() {
  auto ready = [this] { return FrontIn() || Ending(); };
  TSpinWait wait(FWorkSpinNs);
  if (wait.Spin(ready)) return !Ending();
  // Asleep until the sender of the next operation (or Terminate) wakes it:
  // either sees the other's store (both sequentially consistent), so no
  // wake-up is lost.
  FArrivalNs.store(0, std::memory_order_relaxed);
  for (;;) {
    FWorkerState.store(wsAsleep, std::memory_order_seq_cst);
    if (ready()) break;
    WaitOnWord(FWorkerState, wsAsleep);
  }
  FWorkerState.store(wsAwake, std::memory_order_seq_cst);
  wait.Ended(FArrivalNs.load(std::memory_order_relaxed));
  FWorkSpinNs = wait.BudgetNs;
  return !Ending();
}

void TWYFilterThread::ExecuteLoop() {
  FStarted.store(true, std::memory_order_release);
  if (WaitForWork()) {
    Ref<IRZNotifyOperation> operation;
    while (!Ending() && TakeFront(operation)) {
      // Counted as done also when the handler raises, so waits on the empty event end.
      struct TCountDone {
        TWYQueueEmptyEvent* Event;
        ~TCountDone() { Event->Done(1); }
      } countDone{FQueueEmpty.Get()};
      try {
        FOwnerNotify(operation);
      } catch (...) {
        // The one operation is lost, the worker goes on: ended here, the
        // filter would take operations nobody processes (and a sender wait
        // for room for good) without a word. The exception goes to the
        // exception hook (the application's error display).
        ReportException(std::current_exception());
      }
      operation = nullptr; // let go before the operation counts as done
      EndOwnOperation();
      // A filter that stopped itself in FOwnerNotify may go at any moment from
      // now on: touch nothing of it (the thread's own members stay).
    }
  }
  if (Ending()) FQueueEmpty->Close();
}

// ---------------------------------------------------------------------------
// Threaded filter bases

TWYBasicThreadedFilterCore::TWYBasicThreadedFilterCore(TComponent* AOwner)
    : TKVInputOutputLockComponent(AOwner),
      FThreading(this, FInputLock, TProc<>([this] {
                   FLock->ExecuteWrite([this] {
                     if (Ref<IWYFilterThread> thread = CurrentThread()) thread->SetPriority(FThreading->Priority());
                   });
                 }),
                 TProc<>()),
      FInputCore(FInputLock->WriteCore()) {}

TWYBasicThreadedFilterCore::~TWYBasicThreadedFilterCore() = default;

bool TWYBasicThreadedFilterCore::SoleProcessor() const {
  // A worker is made and let go of only under the input side, except one let
  // go of by a stop from itself, which is marked kept before it is cleared
  // (the acquire load of FThreadNow that saw it cleared sees the mark).
  return !FThreadNow.load(std::memory_order_acquire) && !FHasKept.load(std::memory_order_acquire) && FInputCore &&
         FInputCore->HeldByCurrentThread();
}

void TWYBasicThreadedFilterCore::BeforeDestruction() {
  if (Ref<IWYFilterThread> thread = CurrentThread()) {
    thread->Terminate();
    // Freed by a handler on the worker: nothing queued will be processed any
    // more, so a stop draining the queue on another thread goes on (its
    // delivery is what the free waits for).
    if (OnWorkerThread()) thread->GetQueueEvent()->Signal();
  }
  inherited::BeforeDestruction();
}

Ref<IWYFilterThread> TWYBasicThreadedFilterCore::CurrentThread() const {
  // Every buffer asks: without a worker the answer needs no mutex.
  if (!FHasThread.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard guard(FThreadMutex);
  return FFilterThread;
}

void TWYBasicThreadedFilterCore::SetCurrentThread(const Ref<IWYFilterThread>& AThread, bool AKeepOld) {
  Ref<IWYFilterThread> old;
  std::vector<Ref<IWYFilterThread>> kept;
  {
    std::lock_guard guard(FThreadMutex);
    old = std::move(FFilterThread);
    FFilterThread = AThread;
    // Marked kept before the worker is cleared, so a delivery that sees it cleared sees the mark.
    if (AKeepOld && old) FHasKept.store(true, std::memory_order_release);
    FThreadNow.store(AThread.Get(), std::memory_order_release);
    FHasThread.store(bool(AThread), std::memory_order_release);
    if (AKeepOld) {
      if (old) FKeptThreads.push_back(std::move(old));
    } else if (!AThread) kept.swap(FKeptThreads);
  }
  // Releasing the last reference ends a worker (outside the guard: it waits
  // for it). The kept ones count as running until they have ended; the mark
  // is cleared only by a change holding both sides, so no delivery is inside
  // meanwhile.
  kept.clear();
  old = nullptr;
  if (!AKeepOld && !AThread) FHasKept.store(false, std::memory_order_release);
}

void TWYBasicThreadedFilterCore::FlushQueue() {
  FLock->ExecuteWrite([this] {
    if (Ref<IWYFilterThread> thread = CurrentThread()) thread->FlushQueue();
  });
}

void TWYBasicThreadedFilterCore::StreamStart() {
  FRunning.store(true, std::memory_order_release);
  if (FThreading->Enabled() && !CurrentThread()) SetCurrentThread(MakeThread());
}

bool TWYBasicThreadedFilterCore::OnWorkerThread() const {
  Ref<IWYFilterThread> thread = CurrentThread();
  auto* worker = thread ? dynamic_cast<TBasicThread*>(thread->GetInstance()) : nullptr;
  return worker && worker->IsCurrentThread();
}

void TWYBasicThreadedFilterCore::StreamStop() {
  Ref<IWYFilterThread> thread = CurrentThread();
  if (OnWorkerThread()) {
    // Stopped from the worker itself (a filter that ends its own data): the
    // worker is told to end and let go; it finishes after the current
    // operation and frees itself. Only the output side is stopped, which the
    // worker already holds, so no delivery that waits on it can block this.
    thread->Terminate();
    thread = nullptr;
    FOutputLock->ExecuteStop([this] {
      SetCurrentThread(nullptr, true); // a delivery may be queuing meanwhile
      FRunning.store(false, std::memory_order_release);
    });
    return;
  }
  thread = nullptr;
  DrainWorker();
  FLock->ExecuteStop([this] {
    SetCurrentThread(nullptr);
    FRunning.store(false, std::memory_order_release);
  });
}

void TWYBasicThreadedFilterCore::DrainWorker() {
  Ref<IWYFilterThread> thread = CurrentThread();
  if (!thread || OnWorkerThread()) return;
  Ref<IEvent> empty = thread->GetQueueEvent();
  // Waited for with every hold given up, as a sender waits for room: the
  // worker takes the output side, and what it runs may set the filter's own
  // properties. Tested again once the holds are back, as a sender that waited
  // for room meanwhile may have queued one more. On the main thread the wait
  // is published as a wait for the worker (as a wait for a thread's end is),
  // so a worker about to wait for work only the main thread does (a free slot
  // of a main-thread queue) goes on instead of waiting for this wait.
  auto* worker = dynamic_cast<TBasicThread*>(thread->GetInstance());
  const bool publish = worker && IsMainThread();
  while (!empty->WaitFor(0))
    FLock->ExecuteUnlockAll([&empty, worker, publish] {
      if (!publish) {
        empty->WaitFor();
        return;
      }
      while (!empty->WaitFor(2)) detail::SetMainThreadAwaitedThread(worker->ThreadId());
      detail::SetMainThreadAwaitedThread(std::thread::id());
    });
}

void TWYBasicThreadedFilterCore::FilterPump(const Ref<IRZNotifyOperation>& AOperation) {
  TWriteHold hold(FOutputLock.Get());
  if (hold.Granted()) IntSingleOperation(AOperation);
}

TRZNotifyResult TWYBasicThreadedFilterCore::IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  Ref<IWYDataBuffer> buffer;
  if (supplied && supplied->Value) {
    Ref<IWYData> copy = supplied->Value->MakeCopy();
    Supports(copy, buffer);
  }
  return IntSingleBufferOperation(buffer);
}

TRZNotifyResult TWYBasicThreadedFilterCore::IntSingleBufferOperation(const Ref<IWYDataBuffer>&) { return false; }

TRZNotifyResult TWYBasicThreadedFilterCore::BufferOperation(const Ref<IRZNotifyOperation>& AOperation,
                                                             TRZNotifyState) {
  // With a worker the delivering thread only queues: it does not wait for the
  // output side, which the worker holds while it processes.
  if (IWYFilterThread* thread = DeliveryThread()) {
    if (IsEnabled()) thread->PushOperation(AOperation);
    return false;
  }
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted() || !IsEnabled()) return false;
  return IntSingleOperation(AOperation);
}

TRZNotifyResult TWYBasicThreadedFilterCore::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                         const Ref<IRZNotifyOperation>& AOperation,
                                                         TRZNotifyState AState) {
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation))
    return HandleAndPassOn(AOperation, [this] { StreamStart(); });
  if (RZIsOperation<TRZStopOperation>(AOperation)) return HandleAndPassOn(AOperation, [this] { StreamStop(); });
  if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) return BufferOperation(AOperation, AState);
  return OutputPinsNotify(AOperation);
}

TRZNotifyEvent TWYBasicThreadedFilterCore::SinkHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

TRZNotifyResult TWYBasicThreadedFilterCore::OutputPinsNotify(const Ref<IRZNotifyOperation>& AOperation) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (TRZBasicPin* pin = GetOutputPin()) return pin->Notify(AOperation);
  return false;
}

void TWYStepFailures::Keep(std::exception_ptr AError) {
  if (!FFirst) FFirst = std::move(AError);
  else ReportException(std::move(AError));
}

void TWYStepFailures::Raise() {
  if (FFirst) std::rethrow_exception(std::exchange(FFirst, nullptr));
}

// ---------------------------------------------------------------------------

void TWYBasicEnableFilter::SetEnabled(bool AValue) {
  // A handler that frees the component as it starts or stops (a result
  // reported at a stop) ends the setter: nothing more of it is done.
  const TKeepAlive alive(this);
  {
    Ref<ILockSection> section = AValue ? FLock->WriteLock() : FLock->StopLock();
    // Refused (another thread stops the component, or it goes): the switch
    // does not happen, so Enabled never says running with nothing started.
    if (!section) return;
    FEnabled = AValue;
    EnabledChanged();
  }
  if (!alive.Freed()) EnabledSwitched();
}


// ---------------------------------------------------------------------------
// Common typed filters

namespace {
// The buffer tests first by exact class, as nearly every operation is one
// (inlined: each buffer is tested twice on its way in); other classes by
// ancestry, out of line.
[[gnu::noinline]] TRZSuppliedBufferOperation* AsSuppliedBufferByAncestry(const Ref<IRZNotifyOperation>& AOperation) {
  return RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
}
[[gnu::always_inline]] inline TRZSuppliedBufferOperation* AsSuppliedBuffer(const Ref<IRZNotifyOperation>& AOperation) {
  if (TRZSuppliedBufferOperation* plain = AsPlainSuppliedBuffer(AOperation.Get())) [[likely]]
    return plain;
  return AsSuppliedBufferByAncestry(AOperation);
}
[[gnu::always_inline]] inline bool IsSuppliedBuffer(const Ref<IRZNotifyOperation>& AOperation) {
  return AsSuppliedBuffer(AOperation) != nullptr;
}
} // namespace

TRZNotifyResult TWYBasicCommonFilter::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYDataBuffer> out;
  Supports(Ref<IWYData>(ABuffer->MakeCopy()), out);
  return IntBufferOperation(ABuffer, out);
}

TRZNotifyResult TWYBasicCommonFilter::BufferOperation(const Ref<IRZNotifyOperation>& AOperation,
                                                      TRZNotifyState AState) {
  if (IWYFilterThread* thread = DeliveryThread()) {
    thread->PushOperation(AOperation);
    return false;
  }
  auto* supplied = AsSuppliedBuffer(AOperation);
  if (!supplied || !supplied->Value) return false;
  if (ProcessingUnderInputSide() && SoleProcessor()) return ProcessSupplied(AOperation, supplied, AState);
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted()) return false;
  return ProcessSupplied(AOperation, supplied, AState);
}

TRZNotifyResult TWYBasicCommonFilter::IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return false;
  return ProcessSupplied(AOperation, supplied, {});
}

TRZNotifyResult TWYBasicCommonFilter::ProcessSupplied(const Ref<IRZNotifyOperation>&,
                                                      TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState) {
  // Both copies share the sender's memory; nothing is copied here.
  Ref<IWYDataBuffer> in, out;
  if (!Supports(Ref<IWYData>(ASupplied->Value->MakeCopy()), in)) return false;
  Supports(Ref<IWYData>(in->MakeCopy()), out);
  if (AState.Contains(nsConnect) && CanInline()) TWYGenericBuffer::BufferOf(out)->RemoveOwnerShip();
  return IntBufferOperation(in, out);
}

TRZNotifyResult TWYBasicCommonFilter::IntBufferOperation(const Ref<IWYDataBuffer>&, const Ref<IWYDataBuffer>&) {
  return false;
}

void TWYCommonFilter::SetSampleRate(double AValue) { FLock->GetAccess()->Setter(FSampleRate, AValue); }

void TWYCommonFilter::StreamStop() {
  // On the worker (a filter ending its own data) the output side is held
  // already, and taking the input side there could wait for a delivery that
  // waits for the worker.
  if (OnWorkerThread()) {
    inherited::StreamStop();
    FSampleRate = 0;
    return;
  }
  DrainWorker(); // before the output side is taken: the worker needs it
  FLock->ExecuteWrite([this] {
    inherited::StreamStop();
    FSampleRate = 0;
  });
}


TRZNotifyResult TWYCommonFilter::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (IsSuppliedBuffer(AOperation)) return BufferOperation(AOperation, AState);
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    const double rate = start->SampleRate;
    return HandleAndPassOn(AOperation, [this, rate] {
      // The stream starts even when the rate's handling (a taps filter's
      // Init, a start handler) raised.
      TWYStepFailures steps;
      steps.Run([&] { SetSampleRate(rate); });
      StreamStart();
      steps.Raise();
    });
  }
  return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

TRZNotifyResult TWYCommonRealFilter::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (IsSuppliedBuffer(AOperation)) return BufferOperation(AOperation, AState);
  if (RZIsOperation<TRZStartOperation>(AOperation) && !RZIsOperation<TRZStartSampleRateOperation>(AOperation))
    return HandleAndPassOn(AOperation, [this] { StreamStart(); });
  double value;
  if (auto* single = RZOperationAs<TRZTypedSuppliedOperation<float>>(AOperation)) value = single->Value;
  else if (auto* real = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) value = real->Value;
  else return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  double out = value;
  bool send = true;
  InternalFloatOperation(value, out, send);
  if (!send) return OutputPinsNotify(AOperation);
  FOutputPin->SubmitFloat(static_cast<float>(out));
  return false;
}

void TWYCommonRealFilter::InternalFloatOperation(double AIn, double& AOut, bool& ASend) {
  AOut = AIn;
  // Under the output side, as buffers are (the hook may keep state).
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted() || !ProcessingEnabled()) return;
  Ref<IWYRealBuffer> in(TWYRealBuffer::CreateValue(AIn, 1));
  // The output starts as the input, so a hook that writes nothing (or an
  // unconnected output) gives the input value, never undefined memory.
  Ref<IWYRealBuffer> out(TWYRealBuffer::CreateUniversal(Ref<IWYData>(in)));
  InternalOperation(in, out, ASend, FOutputPin->IsConnected());
  AOut = out->GetItem(0);
}

void TWYFilterFrequencyResponse::Clear() {
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FTaps.clear();
}

void TWYFilterFrequencyResponse::SetTaps(const std::vector<double>& ATaps) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FTaps = ATaps;
}

void TWYFilterFrequencyResponse::Compute(std::span<double> AValues, bool AMagnitudes) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const size_t n = AValues.size();
  const double step = M_PI / static_cast<double>(n);
  for (size_t i = 0; i < n; ++i) {
    const double theta = i == 0 ? M_PI / 10000 : static_cast<double>(i) * step;
    double sac = 0, sas = 0;
    for (size_t k = 0; k < FTaps.size(); ++k) {
      sac += FTaps[k] * std::cos(static_cast<double>(k) * theta);
      sas += FTaps[k] * std::sin(static_cast<double>(k) * theta);
    }
    if (AMagnitudes) AValues[i] = sac * sac + sas * sas;
    else {
      const double den = 1.0 - sac;
      AValues[i] = den != 0.0 ? std::atan(sas / den) : (sas > 0 ? M_PI / 2 : sas < 0 ? -M_PI / 2 : 0.0);
    }
  }
}

void TWYCommonTapsFilter::SetSampleRate(double AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetSampleRate(AValue);
    Init();
  });
}

void TWYCommonTapsFilter::SetSampleRateProp(double AValue) {
  FLock->GetAccess()->Setter(FSampleRate, AValue, [this] { Init(); });
}

void TWYCommonTapsFilter::IntInit(std::vector<double>& ATaps) { FFrequencyResponse->SetTaps(ATaps); }

} // namespace Korvane
