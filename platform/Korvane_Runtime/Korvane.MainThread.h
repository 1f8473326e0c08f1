// The main-thread queue: closures handed to the main (user-interface) thread
// from any thread. In the IDE the event loop drains it after a wake-up call;
// headless programs and tests drain it with ProcessMainThreadExecuteQueueAll.
#pragma once

#include <thread>

#include "Korvane.Threads.h"

namespace Korvane {

class TLockCore;

// The main thread is the one that loaded the runtime, unless SetMainThread
// named another.
std::thread::id MainThreadID();
bool IsMainThread();
// The calling thread becomes the main thread.
void SetMainThread();

// Whether the main thread is blocked waiting for the calling thread: for a
// lock the calling thread holds (its wait for a section, a stop or a restored
// hold), for the calling thread to end (TBasicThread::WaitFor), or for work
// running on it (a processing thread's blocking call, an executor's step). A thread
// about to wait for work only the main thread does asks this, and does not
// wait while it answers true: the two would wait for each other.
bool MainThreadWaitsForCallingThread();
// Waits for AWaitable (an event, a semaphore: WaitFor(milliseconds) answers
// whether it came) in rounds of 2 ms, and gives up once the main thread waits
// for the calling thread (above). True when it came.
template <class TWaitable> bool WaitForUnlessTheMainThreadWaits(TWaitable& AWaitable) {
  constexpr int32_t RoundMs = 2;
  while (!AWaitable.WaitFor(RoundMs))
    if (MainThreadWaitsForCallingThread()) return false;
  return true;
}
namespace detail {
// Published by those waits themselves, for their length (nullptr / an empty
// id: none); only main-thread waits publish.
void SetMainThreadAwaitedLock(const TLockCore* ACore);
void SetMainThreadAwaitedThread(std::thread::id AThread);
// Publishes, while it lives, a wait of the main thread (when it is the
// calling thread) for AThread: for its end or for work it runs (an empty
// id: nothing).
class TMainThreadAwaitsThread {
public:
  explicit TMainThreadAwaitsThread(std::thread::id AThread)
      : FPublished(AThread != std::thread::id() && IsMainThread()) {
    if (FPublished) SetMainThreadAwaitedThread(AThread);
  }
  ~TMainThreadAwaitsThread() {
    if (FPublished) SetMainThreadAwaitedThread(std::thread::id());
  }
  TMainThreadAwaitsThread(const TMainThreadAwaitsThread&) = delete;
  TMainThreadAwaitsThread& operator=(const TMainThreadAwaitsThread&) = delete;

private:
  bool FPublished;
};
} // namespace detail

// Queues AProc for the main thread on behalf of AOwner (may be nil) and
// returns at once; it never waits. AAlwaysQueue false runs AProc at once when
// called on the main thread. ACoalesce drops the owner's queued jobs that have
// not started, so only the newest one runs (also when it runs at once). Jobs run once each, in hand-over
// order; an exception a job raises goes to the exception hook.
void MainThreadExecute(const void* AOwner, bool AAlwaysQueue, const TProc<>& AProc, bool ACoalesce = false);
// Runs every job queued now, in order, on the calling thread; jobs queued
// meanwhile wait for the next call. Answers how many ran.
size_t ProcessMainThreadExecuteQueueAll();
// Runs the queued jobs of AOwner now, in order.
size_t ProcessMainThreadExecuteQueue(const void* AOwner);
// Drops the queued jobs of AOwner; called by an owner that goes away. Off
// the draining thread it also waits until a running job of AOwner has ended.
void RemoveMainThreadExecute(const void* AOwner);
// Jobs queued and not yet run.
size_t MainThreadExecutePending();
// Called after every hand-over, on the handing thread: how the event loop
// learns there is work. Nil: nobody is woken.
void SetMainThreadWakeUp(const TProc<>& AWakeUp);
// Runs AProc on the main thread and waits for it; an exception it raises
// reaches the caller. On the main thread (or inside a drain) it runs at once.
// While the main thread waits for the calling thread (above), an AProc not
// started yet is withdrawn unrun and EAbort raised: the two would wait for
// each other.
void MainThreadSynchronize(const TProc<>& AProc);

struct IMainThreadExecute : IInterface {
  KV_GUID(IMainThreadExecute, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A20}")
  // As MainThreadExecute with this executor as owner.
  virtual void Execute(bool AAlwaysQueue, const TProc<>& AProc, bool ACoalesce) = 0;
  // Drops what has not run.
  virtual void Clear() = 0;
};

// A per-object executor: its jobs are dropped when it goes.
class TMainThreadExecute : public TInterfacedObject, public IMainThreadExecute {
  KV_CLASS(TMainThreadExecute, TInterfacedObject, IMainThreadExecute)
public:
  void BeforeDestruction() override;
  void Execute(bool AAlwaysQueue, const TProc<>& AProc, bool ACoalesce) override;
  void Clear() override;
};

} // namespace Korvane
