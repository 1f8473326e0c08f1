// Executors: where a step runs (inline, on one thread, on a pool of threads),
// with a handle per step to wait for it and a task that waits for several.
#pragma once

#include <vector>

#include "Korvane.Threads.h"

namespace Korvane {

// One step handed to an executor. A step that fails raises to whoever waits
// for it (WaitFor), to that waiter only; a failure nobody waited for goes to
// the exception hook (ReportException) when the last handle to the step goes,
// so a step started without waiting loses no failure. A step dropped unrun
// reports nothing.
struct IExecution : IInterface {
  KV_GUID(IExecution, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A30}")
  // Waits until the step has run and raises what it raised. A step that has
  // not started yet runs on the waiting thread instead, so a thread of the
  // executor that waits for a step of its own never waits for itself.
  virtual void WaitFor() = 0;
  virtual bool IsDone() = 0;
};

struct IExecutor : IInterface {
  KV_GUID(IExecutor, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A31}")
  virtual Ref<IExecution> Execute(const TProc<>& AStep) = 0;
};

struct IThreadPoolExecutor : IExecutor {
  KV_GUID(IThreadPoolExecutor, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A32}")
  virtual void SetThreadCount(int32_t ACount) = 0;
  virtual int32_t GetThreadCount() = 0;
  virtual void SetPriority(TThreadPriority APriority) = 0;
};

// A step with its result; shared by the executor and whoever waits.
class TExecution : public TInterfacedObject, public IExecution {
  KV_CLASS(TExecution, TInterfacedObject, IExecution)
public:
  explicit TExecution(const TProc<>& AStep) : FStep(AStep) {}
  ~TExecution() override;
  void WaitFor() override;
  bool IsDone() override;
  // Runs the step unless another thread has taken it; false when it had.
  bool Run();
  // Ends the step unrun (its executor went): waiters get EAbort.
  void Drop();

private:
  // AReport: the failure goes to the exception hook unless a waiter takes it.
  void Finish(std::exception_ptr AError, bool AReport);

  std::mutex FMutex;
  std::condition_variable FCond;
  TProc<> FStep;
  bool FClaimed = false;
  std::thread::id FRunner; // the thread that took the step
  bool FDone = false;
  std::exception_ptr FError;
  bool FReport = false; // FError still owed to the exception hook
};

// Runs each step at once on the calling thread.
class TDirectExecutor : public TInterfacedObject, public IExecutor {
  KV_CLASS(TDirectExecutor, TInterfacedObject, IExecutor)
public:
  Ref<IExecution> Execute(const TProc<>& AStep) override;
};

class TPoolWorker;

// Steps run in hand-over order on ACount threads (at least one) that share
// one queue. Steps not started when the executor goes are dropped.
class TThreadPoolExecutor : public TInterfacedObject, public IThreadPoolExecutor {
  KV_CLASS(TThreadPoolExecutor, TInterfacedObject, TVia<IExecutor, IThreadPoolExecutor>, IThreadPoolExecutor)
public:
  explicit TThreadPoolExecutor(TObject* AOwner = nullptr, TThreadPriority APriority = tpNormal,
                               int32_t ACount = 0, int32_t AGroupSize = 1);
  void BeforeDestruction() override;

  Ref<IExecution> Execute(const TProc<>& AStep) override;
  void SetThreadCount(int32_t ACount) override;
  int32_t GetThreadCount() override;
  void SetPriority(TThreadPriority APriority) override;
  // Steps handed over each time a worker takes from the queue.
  int32_t GroupSize() const { return FGroupSize; }

protected:
  // ABeforeThread runs before each thread is made, with its number; one that
  // raises stands for a thread the system refuses (tests).
  TThreadPoolExecutor(TObject* AOwner, TThreadPriority APriority, int32_t ACount, int32_t AGroupSize,
                      const TProc<int32_t>& ABeforeThread);

private:
  friend class TPoolWorker;
  // Drops what waits and ends every worker, for good.
  void Shutdown();
  // The next steps for a worker; empty when it should end.
  std::vector<Ref<TExecution>> Take(TPoolWorker* AWorker);

  TObject* FOwner;
  int32_t FGroupSize;
  TThreadPriority FPriority;
  std::mutex FMutex;
  std::condition_variable FCond;
  std::deque<Ref<TExecution>> FQueue;
  std::vector<Ref<IThread>> FWorkers;
  std::vector<TPoolWorker*> FRetiring;
  bool FClosing = false;
  TProc<int32_t> FBeforeThread;
};

// A pool of one thread: steps run one after another, in order.
class TThreadExecutor : public TThreadPoolExecutor {
  KV_CLASS(TThreadExecutor, TThreadPoolExecutor)
public:
  explicit TThreadExecutor(TObject* AOwner = nullptr) : TThreadPoolExecutor(AOwner, tpNormal, 1) {}
};

// Several executions waited for together.
class TExecutionTask {
public:
  void Add(const Ref<IExecution>& AExecution) { FExecutions.push_back(AExecution); }
  // Waits for every execution, then raises the first failure among them; each
  // other failure goes to the exception hook (ReportException), once, so no
  // failure is lost. An execution added twice counts once.
  void WaitFor();
  size_t Count() const { return FExecutions.size(); }

private:
  std::vector<Ref<IExecution>> FExecutions;
};

} // namespace Korvane
