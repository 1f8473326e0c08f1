#include "Korvane.MainThread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Korvane.Threading.h"

namespace Korvane {

namespace {

std::atomic<std::thread::id> GMainThread{std::this_thread::get_id()};

struct TJob {
  const void* Owner;
  TProc<> Proc;
  uint64_t Serial = 0; // hand-over order
};

struct TRunning {
  const void* Owner;
  std::thread::id Thread;
};

// The jobs in hand-over order, each also chained to the next job of its
// owner, so that an owner's jobs are found without a walk of the whole queue:
// dropping or running those of one owner costs what it has queued.
class TMainQueue {
public:
  void Add(const void* AOwner, const TProc<>& AProc, bool ACoalesce) {
    std::vector<TJob> dropped;
    TProc<> wake;
    {
      std::lock_guard guard(FMutex);
      if (ACoalesce && AOwner) Extract(AOwner, dropped);
      Push({AOwner, AProc, FNextSerial++});
      wake = FWakeUp;
    }
    if (wake) wake();
  }

  // Jobs handed over from now on wait for the next call, also when the jobs
  // that run drop queued ones.
  size_t RunAll() {
    uint64_t end;
    {
      std::lock_guard guard(FMutex);
      end = FNextSerial;
    }
    size_t ran = 0;
    while (RunNext(nullptr, false, end)) ++ran;
    return ran;
  }

  size_t RunOwner(const void* AOwner) {
    size_t ran = 0;
    while (RunNext(AOwner, true)) ++ran;
    return ran;
  }

  void Remove(const void* AOwner) {
    std::vector<TJob> dropped;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(FMutex);
    Extract(AOwner, dropped);
    // A job of this owner running on another thread may still read it.
    FCond.wait(lock, [&] {
      return std::none_of(FRunning.begin(), FRunning.end(),
                          [&](const TRunning& r) { return r.Owner == AOwner && r.Thread != self; });
    });
    lock.unlock();
  }

  // Drops the queued jobs of AOwner (a running one goes on); answers how many.
  size_t Drop(const void* AOwner) {
    std::vector<TJob> dropped;
    std::lock_guard guard(FMutex);
    Extract(AOwner, dropped);
    return dropped.size();
  }

  size_t Pending() {
    std::lock_guard guard(FMutex);
    return FCount;
  }

  void SetWakeUp(const TProc<>& AWakeUp) {
    std::lock_guard guard(FMutex);
    FWakeUp = AWakeUp;
  }

  bool IsDraining() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard guard(FMutex);
    return std::any_of(FRunning.begin(), FRunning.end(), [&](const TRunning& r) { return r.Thread == self; });
  }

private:
  static constexpr uint32_t None = UINT32_MAX;
  // Slots left behind by a burst are given back once the queue is empty.
  static constexpr size_t KeptSlots = 1024;

  struct TSlot {
    TJob Job;
    uint32_t Prev = None, Next = None; // hand-over order; Next also chains the free slots
    uint32_t NextOfOwner = None;
  };
  struct TOwnerJobs {
    uint32_t First, Last;
  };

  void Push(TJob&& AJob) {
    // What may fail (the owner's entry, a new slot) comes first and leaves the queue as it was.
    auto [owner, added] = FOwners.try_emplace(AJob.Owner, TOwnerJobs{None, None});
    uint32_t slot = FFree;
    if (slot != None) {
      FFree = FSlots[slot].Next;
      FSlots[slot] = TSlot{};
    } else {
      try {
        FSlots.emplace_back();
      } catch (...) {
        if (added) FOwners.erase(owner);
        throw;
      }
      slot = static_cast<uint32_t>(FSlots.size() - 1);
    }
    TSlot& s = FSlots[slot];
    s.Job = std::move(AJob);
    s.Prev = FLast;
    (FLast == None ? FFirst : FSlots[FLast].Next) = slot;
    FLast = slot;
    (added ? owner->second.First : FSlots[owner->second.Last].NextOfOwner) = slot;
    owner->second.Last = slot;
    ++FCount;
  }

  // Takes ASlot out of the hand-over order and frees it; the owner's chain is
  // the caller's.
  TJob Unlink(uint32_t ASlot) {
    TSlot& s = FSlots[ASlot];
    (s.Prev == None ? FFirst : FSlots[s.Prev].Next) = s.Next;
    (s.Next == None ? FLast : FSlots[s.Next].Prev) = s.Prev;
    TJob job = std::move(s.Job);
    s.Job.Proc = nullptr;
    s.Next = FFree;
    FFree = ASlot;
    if (--FCount == 0 && FSlots.size() > KeptSlots) {
      FSlots.clear();
      FSlots.shrink_to_fit();
      FFree = None;
    }
    return job;
  }

  // Takes the first queued job of its owner.
  TJob TakeFirstOfOwner(uint32_t ASlot) {
    auto owner = FOwners.find(FSlots[ASlot].Job.Owner);
    const uint32_t next = FSlots[ASlot].NextOfOwner;
    if (next == None)
      FOwners.erase(owner);
    else
      owner->second.First = next;
    return Unlink(ASlot);
  }

  void Extract(const void* AOwner, std::vector<TJob>& ADropped) {
    auto owner = FOwners.find(AOwner);
    if (owner == FOwners.end()) return;
    for (uint32_t slot = owner->second.First; slot != None;) {
      const uint32_t next = FSlots[slot].NextOfOwner;
      ADropped.push_back(Unlink(slot));
      slot = next;
    }
    FOwners.erase(owner);
  }

  // Runs the first queued job (of AOwner when AOnlyOwner) handed over before
  // AEnd; false when there is none.
  bool RunNext(const void* AOwner, bool AOnlyOwner, uint64_t AEnd = UINT64_MAX) {
    TJob job;
    {
      std::lock_guard guard(FMutex);
      uint32_t slot = FFirst;
      if (AOnlyOwner) {
        auto owner = FOwners.find(AOwner);
        slot = owner == FOwners.end() ? None : owner->second.First;
      }
      if (slot == None || FSlots[slot].Job.Serial >= AEnd) return false;
      job = TakeFirstOfOwner(slot);
      FRunning.push_back({job.Owner, std::this_thread::get_id()});
    }
    try {
      job.Proc();
    } catch (...) {
      ReportException(std::current_exception());
    }
    job.Proc = nullptr;
    {
      std::lock_guard guard(FMutex);
      auto it = std::find_if(FRunning.rbegin(), FRunning.rend(), [&](const TRunning& r) {
        return r.Owner == job.Owner && r.Thread == std::this_thread::get_id();
      });
      FRunning.erase(std::next(it).base());
    }
    FCond.notify_all();
    return true;
  }

  std::mutex FMutex;
  std::condition_variable FCond;
  std::vector<TSlot> FSlots;
  uint32_t FFree = None, FFirst = None, FLast = None;
  size_t FCount = 0;
  std::unordered_map<const void*, TOwnerJobs> FOwners;
  uint64_t FNextSerial = 0;
  std::vector<TRunning> FRunning;
  TProc<> FWakeUp;
};

// Never destroyed: threads may still hand over work while the process ends.
TMainQueue& Queue() {
  static TMainQueue* queue = new TMainQueue;
  return *queue;
}

void RunReported(const TProc<>& AProc) {
  try {
    AProc();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

} // namespace

std::thread::id MainThreadID() { return GMainThread.load(std::memory_order_acquire); }
bool IsMainThread() { return MainThreadID() == std::this_thread::get_id(); }
void SetMainThread() { GMainThread.store(std::this_thread::get_id(), std::memory_order_release); }

namespace {
// What the main thread is blocked on. The mutex also keeps the published lock
// alive for a check: its wait cannot end (and the lock go) meanwhile.
struct TMainThreadWaits {
  std::mutex Mutex;
  const TLockCore* Lock = nullptr;
  std::thread::id Thread;
};
TMainThreadWaits& MainThreadWaits() {
  static TMainThreadWaits waits;
  return waits;
}
} // namespace

void detail::SetMainThreadAwaitedLock(const TLockCore* ACore) {
  TMainThreadWaits& w = MainThreadWaits();
  std::lock_guard guard(w.Mutex);
  w.Lock = ACore;
}

void detail::SetMainThreadAwaitedThread(std::thread::id AThread) {
  TMainThreadWaits& w = MainThreadWaits();
  std::lock_guard guard(w.Mutex);
  w.Thread = AThread;
}

bool MainThreadWaitsForCallingThread() {
  TMainThreadWaits& w = MainThreadWaits();
  std::lock_guard guard(w.Mutex);
  if (w.Lock && w.Lock->HeldByCurrentThread()) return true;
  return w.Thread != std::thread::id() && w.Thread == std::this_thread::get_id();
}

void MainThreadExecute(const void* AOwner, bool AAlwaysQueue, const TProc<>& AProc, bool ACoalesce) {
  if (!AProc) return;
  if (!AAlwaysQueue && IsMainThread()) {
    // The newest job runs now: the owner's older queued ones must not follow it.
    if (ACoalesce && AOwner) Queue().Drop(AOwner);
    RunReported(AProc);
    return;
  }
  Queue().Add(AOwner, AProc, ACoalesce);
}

size_t ProcessMainThreadExecuteQueueAll() { return Queue().RunAll(); }
size_t ProcessMainThreadExecuteQueue(const void* AOwner) { return Queue().RunOwner(AOwner); }
void RemoveMainThreadExecute(const void* AOwner) {
  if (AOwner) Queue().Remove(AOwner);
}
size_t MainThreadExecutePending() { return Queue().Pending(); }
void SetMainThreadWakeUp(const TProc<>& AWakeUp) { Queue().SetWakeUp(AWakeUp); }

void MainThreadSynchronize(const TProc<>& AProc) {
  if (IsMainThread() || Queue().IsDraining()) {
    AProc();
    return;
  }
  struct TState {
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Done = false;
    std::exception_ptr Error;
  };
  auto state = std::make_shared<TState>();
  // Queued under its own owner, so that it can be withdrawn below.
  const void* owner = state.get();
  Queue().Add(owner, [state, AProc] {
    std::exception_ptr error;
    try {
      AProc();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard guard(state->Mutex);
      state->Error = error;
      state->Done = true;
    }
    state->Cond.notify_all();
  }, false);
  // Waited for in rounds: while the main thread waits for this thread, it
  // never runs the call, and a call not started yet is withdrawn.
  std::unique_lock lock(state->Mutex);
  while (!state->Cond.wait_for(lock, std::chrono::milliseconds(2), [&] { return state->Done; })) {
    lock.unlock();
    if (MainThreadWaitsForCallingThread() && Queue().Drop(owner) > 0)
      throw EAbort("Synchronize withdrawn: the main thread waits for the calling thread");
    lock.lock();
  }
  if (state->Error) std::rethrow_exception(state->Error);
}

// ---------------------------------------------------------------------------
// TMainThreadExecute

KV_CLASS_IMPL(TMainThreadExecute)

void TMainThreadExecute::BeforeDestruction() {
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TMainThreadExecute::Execute(bool AAlwaysQueue, const TProc<>& AProc, bool ACoalesce) {
  MainThreadExecute(this, AAlwaysQueue, AProc, ACoalesce);
}

void TMainThreadExecute::Clear() { RemoveMainThreadExecute(this); }

} // namespace Korvane
