// Threads, events and semaphores of the runtime, on the C++ standard library:
// the basic thread with its loop, the processing, repeat and periodic threads,
// the hook that receives exceptions no caller can take, and the processor
// affinity of a thread.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "System.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Exceptions that leave a thread loop or a queued job

// Receives an exception raised where no caller can catch it (a thread loop, a
// main-thread job). Without a hook the exception goes to the display (the
// application's error display, set while its loop runs), without either its
// message is written to the standard error.
using TExceptionHook = TProc<std::exception_ptr>;
void SetExceptionHook(const TExceptionHook& AHook);
void SetExceptionDisplay(const TExceptionHook& ADisplay);
void ReportException(std::exception_ptr AError);

// ---------------------------------------------------------------------------
// Events and semaphores

enum TEventResetMode : uint8_t { rmAutoReset, rmManualReset };

struct IEvent : IInterface {
  KV_GUID(IEvent, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A10}")
  virtual void Signal() = 0;
  virtual void Reset() = 0;
  // Waits until signalled or AMilliseconds passed (-1: no limit); true when
  // signalled. An auto-reset event lets one waiter through per signal.
  virtual bool WaitFor(int32_t AMilliseconds = -1) = 0;
};

// A signal stays set until a wait takes it (auto reset) or Reset (manual).
class TEvent : public TInterfacedObject, public IEvent {
  KV_CLASS(TEvent, TInterfacedObject, IEvent)
public:
  explicit TEvent(TEventResetMode AResetMode = rmAutoReset, bool AInitialState = false)
      : FManual(AResetMode == rmManualReset), FSignalled(AInitialState) {}
  void Signal() override;
  void Reset() override;
  bool WaitFor(int32_t AMilliseconds = -1) override;
  bool IsSignalled();

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FManual;
  bool FSignalled;
};

struct ISemaphore : IInterface {
  KV_GUID(ISemaphore, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A11}")
  // Adds one count; false (nothing added) when the count is at its maximum.
  virtual bool Release() = 0;
  // Takes one count, waiting up to AMilliseconds (-1: no limit); true when taken.
  virtual bool WaitFor(int32_t AMilliseconds = -1) = 0;
};

class TSemaphore : public TInterfacedObject, public ISemaphore {
  KV_CLASS(TSemaphore, TInterfacedObject, ISemaphore)
public:
  TSemaphore(int32_t AInitialCount, int32_t AMaximumCount);
  bool Release() override;
  bool WaitFor(int32_t AMilliseconds = -1) override;
  int32_t Count();

private:
  std::mutex FMutex;
  std::condition_variable FCond;
  int32_t FCount;
  int32_t FMaximum;
};

namespace detail {
// Waits on ACond until APred holds or AMilliseconds passed (-1: no limit).
template <class P>
bool WaitMs(std::condition_variable& ACond, std::unique_lock<std::mutex>& ALock, int32_t AMilliseconds, P APred) {
  if (AMilliseconds < 0) {
    ACond.wait(ALock, APred);
    return true;
  }
  return ACond.wait_for(ALock, std::chrono::milliseconds(AMilliseconds), APred);
}
} // namespace detail

// ---------------------------------------------------------------------------
// Threads

// The platform's seven priority levels. On Linux they map to nice values
// 19, 10, 5, 0, -5, -10, -15 where the process may set them.
enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

struct IThread : IInterface {
  KV_GUID(IThread, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A12}")
  virtual void Terminate() = 0;
  virtual bool IsTerminated() = 0;
  virtual TObject* GetInstance() = 0;
  // Waits until the thread's loop has ended; false at once when called on
  // the thread itself (a thread never waits for itself).
  virtual bool WaitFor() = 0;
  virtual TThreadPriority GetPriority() = 0;
  virtual void SetPriority(TThreadPriority APriority) = 0;
};

// A thread that starts when its object is complete and repeats ExecuteLoop
// until terminated. While it runs, the thread holds a reference to its own
// object. Releasing the last other reference terminates the thread, waits for
// it and frees the object; when that happens on the thread itself, the loop
// ends and the object frees itself on its thread afterwards.
class TBasicThread : public TInterfacedObject, public IThread {
  KV_CLASS_CUSTOM_IINTERFACE(TBasicThread, TInterfacedObject, IThread)
public:
  // The thread's name is the class name.
  explicit TBasicThread(TObject* AOwner = nullptr);
  explicit TBasicThread(const String& AName);
  TBasicThread(TObject* AOwner, const String& AName);
  ~TBasicThread() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return inherited::_AddRef(); }
  int32_t _Release() override;

  void Terminate() override;
  bool IsTerminated() override { return FTerminated.load(std::memory_order_acquire); }
  TObject* GetInstance() override { return this; }
  bool WaitFor() override;
  TThreadPriority GetPriority() override { return FPriority.load(std::memory_order_relaxed); }
  void SetPriority(TThreadPriority APriority) override;

  const String& Name() const { return FName; }
  TObject* Owner() const { return FOwner; }
  // True on the thread this object runs.
  bool IsCurrentThread() const;
  // The thread this object runs (known once the object is complete).
  std::thread::id ThreadId() const { return FThreadId.load(std::memory_order_acquire); }
  bool IsFinished();
  // When set, releasing the last other reference leaves the thread running
  // until it is terminated; it then frees itself.
  void SetFreeOnTerminate(bool AValue);

protected:
  // One round of the thread's work; repeated until terminated.
  virtual void ExecuteLoop() {}
  // The whole run: ExecuteLoop until terminated. A thread that runs once overrides it.
  virtual void IntExecute();

private:
  void ThreadMain();
  void ApplyPriority();

  TObject* FOwner = nullptr;
  String FName;
  std::thread FThread;
  std::atomic<std::thread::id> FThreadId{};
  std::atomic<int32_t> FTid{0};
  std::atomic<bool> FTerminated{false};
  std::atomic<TThreadPriority> FPriority{tpNormal};
  std::mutex FMutex;
  std::condition_variable FFinishedCond;
  bool FFinished = false;
  bool FSelfHeld = false;      // the thread's reference to its own object
  bool FTakeover = false;      // the last other holder waits and frees the object
  bool FFreeOnTerminate = false;
};

// A queue of procedures run one after another on one thread.
struct IProcessingThread : IThread {
  KV_GUID(IProcessingThread, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A13}")
  // Queues AProc and returns at once; false when the thread is terminated.
  virtual bool Process(const TProc<>& AProc) = 0;
  // Runs AProc on the thread and waits for it; an exception it raises reaches
  // the caller. On the thread itself AProc runs at once. False when the
  // thread ended before AProc ran.
  virtual bool ProcessBlocking(const TProc<>& AProc) = 0;
  // Drops what is queued and not started.
  virtual void Clear() = 0;
};

class TProcessingThread : public TBasicThread, public IProcessingThread {
  KV_CLASS_CUSTOM_IINTERFACE(TProcessingThread, TBasicThread, TVia<IThread, IProcessingThread>, IProcessingThread)
public:
  // AStartProc, when given, runs on the thread before the first queued
  // procedure. When it raises, the exception is reported and the thread ends
  // as if terminated: it takes no more work.
  explicit TProcessingThread(TObject* AOwner, const String& AName = "", const TProc<>& AStartProc = nullptr);
  explicit TProcessingThread(const String& AName, const TProc<>& AStartProc = nullptr)
      : TProcessingThread(nullptr, AName, AStartProc) {}

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return inherited::_AddRef(); }
  int32_t _Release() override { return inherited::_Release(); }
  void Terminate() override;
  bool IsTerminated() override { return inherited::IsTerminated(); }
  TObject* GetInstance() override { return this; }
  bool WaitFor() override { return inherited::WaitFor(); }
  TThreadPriority GetPriority() override { return inherited::GetPriority(); }
  void SetPriority(TThreadPriority APriority) override { inherited::SetPriority(APriority); }

  bool Process(const TProc<>& AProc) override;
  bool ProcessBlocking(const TProc<>& AProc) override;
  void Clear() override;
  // Queued procedures not yet started.
  size_t Pending();

protected:
  void IntExecute() override;

private:
  TProc<> FStartProc;
  std::mutex FQueueMutex;
  std::condition_variable FQueueCond;
  std::deque<TProc<>> FQueue;
};

// Runs AStep (nil: nothing) as a thread's step: an exception it raises is
// reported (ReportException) and goes no further, so the step that raised is
// lost alone and the thread goes on. The repeat and periodic threads run
// their step so: the next round runs it again.
void RunThreadStep(const TProc<>& AStep);

// Runs its step over and over until terminated.
class TRepeatThread : public TBasicThread {
  KV_CLASS(TRepeatThread, TBasicThread)
public:
  TRepeatThread(TObject* AOwner, const String& AName, const TProc<>& AStep)
      : TBasicThread(AOwner, AName), FStep(AStep) {}
  TRepeatThread(const String& AName, const TProc<>& AStep) : TRepeatThread(nullptr, AName, AStep) {}

protected:
  void ExecuteLoop() override;

private:
  TProc<> FStep;
};

// Runs its step once per interval (the first time one interval after the
// start) until terminated; a slow step delays the next one.
class TPeriodicThread : public TBasicThread {
  KV_CLASS(TPeriodicThread, TBasicThread)
public:
  TPeriodicThread(TObject* AOwner, const String& AName, int32_t AIntervalMs, const TProc<>& AStep);
  TPeriodicThread(const String& AName, int32_t AIntervalMs, const TProc<>& AStep)
      : TPeriodicThread(nullptr, AName, AIntervalMs, AStep) {}
  void Terminate() override;

protected:
  void ExecuteLoop() override;

private:
  int32_t FInterval;
  TProc<> FStep;
  Ref<TEvent> FWake;
};

// ---------------------------------------------------------------------------
// Processor affinity

// The calling thread's handle, for SetThreadAffinityMask.
using TThreadHandle = pthread_t;
inline TThreadHandle GetCurrentThread() { return pthread_self(); }
// Restricts AThread to the processors whose bits AMask sets (bit 0: the first
// processor; at most 64). Answers the mask it had before, 0 when refused (no
// such processor allowed, or an empty mask).
uint64_t SetThreadAffinityMask(TThreadHandle AThread, uint64_t AMask);

} // namespace Korvane
