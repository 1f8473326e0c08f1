#include "Korvane.Threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "Korvane.MainThread.h"
#include "System.Published.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TThreadPriority) {
  Published.Names({"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"});
}

// ---------------------------------------------------------------------------
// Exception hook

namespace {

std::mutex& HookMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

TExceptionHook& Hook() {
  static TExceptionHook* hook = new TExceptionHook;
  return *hook;
}

TExceptionHook& Display() {
  static TExceptionHook* display = new TExceptionHook;
  return *display;
}

void WriteException(std::exception_ptr AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception of unknown type\n");
  }
}

} // namespace

void SetExceptionHook(const TExceptionHook& AHook) {
  std::lock_guard guard(HookMutex());
  Hook() = AHook;
}

void SetExceptionDisplay(const TExceptionHook& ADisplay) {
  std::lock_guard guard(HookMutex());
  Display() = ADisplay;
}

void ReportException(std::exception_ptr AError) {
  if (!AError) return;
  TExceptionHook hook;
  {
    std::lock_guard guard(HookMutex());
    hook = Hook() ? Hook() : Display();
  }
  try {
    if (hook) hook(AError);
    else WriteException(AError);
  } catch (...) {
    WriteException(std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// Events and semaphores

KV_CLASS_IMPL(TEvent)

void TEvent::Signal() {
  // Notified under the mutex: a woken waiter may free the event at once.
  std::lock_guard guard(FMutex);
  FSignalled = true;
  if (FManual) FCond.notify_all();
  else FCond.notify_one();
}

void TEvent::Reset() {
  std::lock_guard guard(FMutex);
  FSignalled = false;
}

bool TEvent::WaitFor(int32_t AMilliseconds) {
  std::unique_lock lock(FMutex);
  if (!detail::WaitMs(FCond, lock, AMilliseconds, [this] { return FSignalled; })) return false;
  if (!FManual) FSignalled = false;
  return true;
}

bool TEvent::IsSignalled() {
  std::lock_guard guard(FMutex);
  return FSignalled;
}

KV_CLASS_IMPL(TSemaphore)

TSemaphore::TSemaphore(int32_t AInitialCount, int32_t AMaximumCount)
    : FCount(AInitialCount), FMaximum(AMaximumCount) {
  if (AMaximumCount <= 0 || AInitialCount < 0 || AInitialCount > AMaximumCount)
    throw EArgumentOutOfRangeException("Invalid semaphore counts");
}

bool TSemaphore::Release() {
  std::lock_guard guard(FMutex);
  if (FCount >= FMaximum) return false;
  ++FCount;
  FCond.notify_one();
  return true;
}

bool TSemaphore::WaitFor(int32_t AMilliseconds) {
  std::unique_lock lock(FMutex);
  if (!detail::WaitMs(FCond, lock, AMilliseconds, [this] { return FCount > 0; })) return false;
  --FCount;
  return true;
}

int32_t TSemaphore::Count() {
  std::lock_guard guard(FMutex);
  return FCount;
}

// ---------------------------------------------------------------------------
// TBasicThread

KV_CLASS_IMPL(TBasicThread)

TBasicThread::TBasicThread(TObject* AOwner) : FOwner(AOwner) {}
TBasicThread::TBasicThread(const String& AName) : FName(AName) {}
TBasicThread::TBasicThread(TObject* AOwner, const String& AName) : FOwner(AOwner), FName(AName) {}

void TBasicThread::AfterConstruction() {
  inherited::AfterConstruction();
  if (FName.empty()) FName = ClassName();
  {
    std::lock_guard guard(FMutex);
    FSelfHeld = true;
    inherited::_AddRef();
  }
  try {
    FThread = std::thread([this] { ThreadMain(); });
    // Known from here on, also before the thread has run: a wait for it
    // right after the start publishes this id (and IsCurrentThread holds).
    FThreadId.store(FThread.get_id(), std::memory_order_release);
  } catch (...) {
    std::lock_guard guard(FMutex);
    FSelfHeld = false;
    inherited::_Release(); // the creator still holds one
    throw;
  }
}

void TBasicThread::ThreadMain() {
  FThreadId.store(std::this_thread::get_id(), std::memory_order_release);
  FTid.store(static_cast<int32_t>(syscall(SYS_gettid)), std::memory_order_release);
  // The system keeps at most 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), FName.substr(0, 15).c_str());
  ApplyPriority();
  try {
    IntExecute();
  } catch (...) {
    ReportException(std::current_exception());
  }
  bool last = false;
  {
    // Every other release takes this mutex first, so the count cannot drop
    // to nothing meanwhile. Notified under the mutex: a waiter may free the
    // object right after.
    std::lock_guard guard(FMutex);
    FFinished = true;
    if (FSelfHeld && !FTakeover) {
      FSelfHeld = false;
      if (RefCount() > 1) inherited::_Release();
      else last = true;
    }
    FFinishedCond.notify_all();
  }
  // The thread held the last reference: the object goes here, on its own
  // thread, and nothing of it is touched afterwards.
  if (last) inherited::_Release();
}

void TBasicThread::IntExecute() {
  while (!IsTerminated()) ExecuteLoop();
}

int32_t TBasicThread::_Release() {
  std::unique_lock guard(FMutex);
  if (!FSelfHeld) {
    guard.unlock();
    return inherited::_Release();
  }
  int32_t count = inherited::_Release(); // never the last: the thread holds one
  if (count != 1 || FFreeOnTerminate) return count;
  // Only the thread's own reference is left.
  if (IsCurrentThread()) {
    // A thread cannot wait for itself: its loop ends, then it frees itself.
    guard.unlock();
    Terminate();
    return 0;
  }
  FTakeover = true;
  guard.unlock();
  Terminate();
  WaitFor();
  guard.lock();
  FSelfHeld = false;
  guard.unlock();
  inherited::_Release(); // frees the object on this thread
  return 0;
}

void TBasicThread::SetFreeOnTerminate(bool AValue) {
  std::lock_guard guard(FMutex);
  FFreeOnTerminate = AValue;
}

void TBasicThread::Terminate() { FTerminated.store(true, std::memory_order_release); }

bool TBasicThread::IsCurrentThread() const {
  return FThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool TBasicThread::IsFinished() {
  std::lock_guard guard(FMutex);
  return FFinished;
}

bool TBasicThread::WaitFor() {
  if (IsCurrentThread()) return false;
  std::unique_lock lock(FMutex);
  if (FFinished) return true;
  // Published, so the thread does not wait for the main thread meanwhile.
  const detail::TMainThreadAwaitsThread awaited(ThreadId());
  FFinishedCond.wait(lock, [this] { return FFinished; });
  return true;
}

void TBasicThread::BeforeDestruction() {
  Terminate();
  WaitFor();
  inherited::BeforeDestruction();
}

TBasicThread::~TBasicThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) FThread.detach();
    else FThread.join();
  }
}

void TBasicThread::SetPriority(TThreadPriority APriority) {
  FPriority.store(APriority, std::memory_order_relaxed);
  ApplyPriority();
}

void TBasicThread::ApplyPriority() {
  static constexpr int NiceValues[] = {19, 10, 5, 0, -5, -10, -15};
  int32_t tid = FTid.load(std::memory_order_acquire);
  if (tid == 0) return; // applied when the thread starts
  // Raising a priority needs privileges; without them the thread keeps its own.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValues[GetPriority()]);
}

// ---------------------------------------------------------------------------
// TProcessingThread

KV_CLASS_IMPL(TProcessingThread)

TProcessingThread::TProcessingThread(TObject* AOwner, const String& AName, const TProc<>& AStartProc)
    : TBasicThread(AOwner, AName), FStartProc(AStartProc) {}

void TProcessingThread::Terminate() {
  {
    std::lock_guard guard(FQueueMutex);
    inherited::Terminate();
  }
  FQueueCond.notify_all();
}

bool TProcessingThread::Process(const TProc<>& AProc) {
  {
    std::lock_guard guard(FQueueMutex);
    if (IsTerminated()) return false;
    FQueue.push_back(AProc);
  }
  FQueueCond.notify_one();
  return true;
}

bool TProcessingThread::ProcessBlocking(const TProc<>& AProc) {
  if (IsCurrentThread()) {
    AProc();
    return true;
  }
  struct TState {
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Done = false;
    bool Ran = false;
    std::exception_ptr Error;
  };
  auto state = std::make_shared<TState>();
  // The wrapper marks the job done also when it is dropped unrun.
  struct TDoneGuard {
    std::shared_ptr<TState> State;
    bool Ran = false;
    ~TDoneGuard() {
      {
        std::lock_guard guard(State->Mutex);
        State->Done = true;
        State->Ran = Ran;
      }
      State->Cond.notify_all();
    }
  };
  auto done = std::make_shared<TDoneGuard>();
  done->State = state;
  TProc<> job = [done, AProc] {
    try {
      AProc();
    } catch (...) {
      done->State->Error = std::current_exception();
    }
    done->Ran = true;
  };
  done = nullptr;
  if (!Process(job)) return false;
  job = nullptr;
  // Published, so the call does not wait for the main thread meanwhile.
  const detail::TMainThreadAwaitsThread awaited(ThreadId());
  std::unique_lock lock(state->Mutex);
  state->Cond.wait(lock, [&] { return state->Done; });
  if (state->Error) std::rethrow_exception(state->Error);
  return state->Ran;
}

void TProcessingThread::Clear() {
  std::deque<TProc<>> dropped;
  std::lock_guard guard(FQueueMutex);
  dropped.swap(FQueue);
}

size_t TProcessingThread::Pending() {
  std::lock_guard guard(FQueueMutex);
  return FQueue.size();
}

void TProcessingThread::IntExecute() {
  // However the run ends (a start procedure that raises, too), the thread
  // takes no more work and drops what waits, so no blocking call waits for it.
  struct TEnd {
    TProcessingThread* Thread;
    ~TEnd() {
      Thread->TProcessingThread::Terminate();
      Thread->Clear();
    }
  } end{this};
  if (FStartProc) FStartProc();
  for (;;) {
    TProc<> job;
    {
      std::unique_lock lock(FQueueMutex);
      FQueueCond.wait(lock, [this] { return IsTerminated() || !FQueue.empty(); });
      if (IsTerminated()) break;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      job();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// TRepeatThread, TPeriodicThread

// Raised on, a step would end the thread, and what the thread drives (a
// pump, a poll) with it, while its owner still holds it as running.
void RunThreadStep(const TProc<>& AStep) {
  if (!AStep) return;
  try {
    AStep();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

KV_CLASS_IMPL(TRepeatThread)

void TRepeatThread::ExecuteLoop() { RunThreadStep(FStep); }

KV_CLASS_IMPL(TPeriodicThread)

TPeriodicThread::TPeriodicThread(TObject* AOwner, const String& AName, int32_t AIntervalMs, const TProc<>& AStep)
    : TBasicThread(AOwner, AName), FInterval(AIntervalMs < 0 ? 0 : AIntervalMs), FStep(AStep),
      FWake(TEvent::Create(rmManualReset)) {}

void TPeriodicThread::Terminate() {
  inherited::Terminate();
  FWake->Signal();
}

void TPeriodicThread::ExecuteLoop() {
  if (FWake->WaitFor(FInterval) || IsTerminated()) return;
  RunThreadStep(FStep);
}

// ---------------------------------------------------------------------------
// Processor affinity

uint64_t SetThreadAffinityMask(TThreadHandle AThread, uint64_t AMask) {
  if (AMask == 0) return 0;
  cpu_set_t old;
  CPU_ZERO(&old);
  if (pthread_getaffinity_np(AThread, sizeof(old), &old) != 0) return 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 64; ++i)
    if (AMask & (uint64_t(1) << i)) CPU_SET(i, &set);
  if (pthread_setaffinity_np(AThread, sizeof(set), &set) != 0) return 0;
  uint64_t previous = 0;
  for (int i = 0; i < 64; ++i)
    if (CPU_ISSET(i, &old)) previous |= uint64_t(1) << i;
  return previous;
}

} // namespace Korvane
