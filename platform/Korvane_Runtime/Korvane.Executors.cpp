#include "Korvane.Executors.h"

#include <algorithm>

#include "Korvane.MainThread.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// TExecution

KV_CLASS_IMPL(TExecution)

TExecution::~TExecution() {
  // Nobody waited: the failure would go with the handle.
  if (FReport) ReportException(FError);
}

bool TExecution::Run() {
  TProc<> step;
  {
    std::lock_guard guard(FMutex);
    if (FClaimed) return false;
    FClaimed = true;
    FRunner = std::this_thread::get_id();
    step = std::move(FStep);
  }
  std::exception_ptr error;
  try {
    step();
  } catch (...) {
    error = std::current_exception();
  }
  Finish(error, true);
  return true;
}

void TExecution::Drop() {
  {
    std::lock_guard guard(FMutex);
    if (FClaimed) return;
    FClaimed = true;
    FStep = nullptr;
  }
  Finish(std::make_exception_ptr(EAbort("Execution dropped: its executor was destroyed")), false);
}

void TExecution::Finish(std::exception_ptr AError, bool AReport) {
  {
    std::lock_guard guard(FMutex);
    FError = AError;
    FReport = AReport && AError;
    FDone = true;
  }
  FCond.notify_all();
}

void TExecution::WaitFor() {
  Run(); // takes the step over when nobody has started it
  std::unique_lock lock(FMutex);
  // Published, so the step does not wait for the main thread meanwhile.
  const detail::TMainThreadAwaitsThread awaited(FDone ? std::thread::id() : FRunner);
  FCond.wait(lock, [this] { return FDone; });
  if (!FError) return;
  FReport = false; // the waiter has it
  std::exception_ptr error = FError;
  lock.unlock();
  std::rethrow_exception(error);
}

bool TExecution::IsDone() {
  std::lock_guard guard(FMutex);
  return FDone;
}

// ---------------------------------------------------------------------------
// TDirectExecutor

KV_CLASS_IMPL(TDirectExecutor)

Ref<IExecution> TDirectExecutor::Execute(const TProc<>& AStep) {
  Ref<TExecution> execution = TExecution::Create(AStep);
  execution->Run();
  return execution;
}

// ---------------------------------------------------------------------------
// Thread pool

class TPoolWorker : public TBasicThread {
  KV_CLASS_INLINE(TPoolWorker, TBasicThread)
public:
  TPoolWorker(TThreadPoolExecutor* APool, const String& AName) : TBasicThread(APool->FOwner, AName), FPool(APool) {}

protected:
  void ExecuteLoop() override {
    std::vector<Ref<TExecution>> steps = FPool->Take(this);
    if (steps.empty()) {
      Terminate();
      return;
    }
    for (auto& step : steps) step->Run();
  }

private:
  TThreadPoolExecutor* FPool;
};

KV_CLASS_IMPL(TThreadPoolExecutor)
KV_CLASS_IMPL(TThreadExecutor)

TThreadPoolExecutor::TThreadPoolExecutor(TObject* AOwner, TThreadPriority APriority, int32_t ACount,
                                         int32_t AGroupSize)
    : TThreadPoolExecutor(AOwner, APriority, ACount, AGroupSize, nullptr) {}

TThreadPoolExecutor::TThreadPoolExecutor(TObject* AOwner, TThreadPriority APriority, int32_t ACount,
                                         int32_t AGroupSize, const TProc<int32_t>& ABeforeThread)
    : FOwner(AOwner), FGroupSize(std::max(AGroupSize, 1)), FPriority(APriority), FBeforeThread(ABeforeThread) {
  if (ACount <= 0) ACount = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  try {
    SetThreadCount(ACount);
  } catch (...) {
    // The threads made before the one refused wait on this pool, which goes
    // with the exception: they end first.
    Shutdown();
    throw;
  }
}

void TThreadPoolExecutor::BeforeDestruction() {
  Shutdown();
  inherited::BeforeDestruction();
}

void TThreadPoolExecutor::Shutdown() {
  std::vector<Ref<IThread>> workers;
  std::deque<Ref<TExecution>> dropped;
  {
    std::lock_guard guard(FMutex);
    FClosing = true;
    workers.swap(FWorkers);
    dropped.swap(FQueue);
  }
  FCond.notify_all();
  for (auto& step : dropped) step->Drop();
  for (auto& worker : workers) worker->WaitFor();
  workers.clear();
  // Workers retired by SetThreadCount hold no reference to the pool, but
  // they must have left Take before the pool goes. A retired worker whose
  // step let the pool go is the one here: it ends after that step instead,
  // without coming back.
  std::unique_lock lock(FMutex);
  std::erase_if(FRetiring, [](TPoolWorker* AWorker) {
    if (!AWorker->IsCurrentThread()) return false;
    AWorker->Terminate();
    return true;
  });
  FCond.wait(lock, [this] { return FRetiring.empty(); });
}

Ref<IExecution> TThreadPoolExecutor::Execute(const TProc<>& AStep) {
  Ref<TExecution> execution = TExecution::Create(AStep);
  {
    std::lock_guard guard(FMutex);
    if (FClosing) {
      execution->Drop();
      return execution;
    }
    FQueue.push_back(execution);
  }
  FCond.notify_one();
  return execution;
}

std::vector<Ref<TExecution>> TThreadPoolExecutor::Take(TPoolWorker* AWorker) {
  std::unique_lock lock(FMutex);
  auto retiring = [&] { return std::find(FRetiring.begin(), FRetiring.end(), AWorker) != FRetiring.end(); };
  FCond.wait(lock, [&] { return FClosing || retiring() || !FQueue.empty(); });
  std::vector<Ref<TExecution>> steps;
  if (retiring()) {
    FRetiring.erase(std::find(FRetiring.begin(), FRetiring.end(), AWorker));
    FCond.notify_all();
    return steps;
  }
  if (FClosing) return steps;
  while (!FQueue.empty() && steps.size() < static_cast<size_t>(FGroupSize)) {
    steps.push_back(std::move(FQueue.front()));
    FQueue.pop_front();
  }
  return steps;
}

void TThreadPoolExecutor::SetThreadCount(int32_t ACount) {
  ACount = std::max(ACount, 1);
  std::vector<Ref<IThread>> removed;
  {
    std::lock_guard guard(FMutex);
    if (FClosing) return;
    while (static_cast<int32_t>(FWorkers.size()) < ACount) {
      if (FBeforeThread) FBeforeThread(static_cast<int32_t>(FWorkers.size()));
      Ref<IThread> worker = TPoolWorker::Create(this, "Pool" + std::to_string(FWorkers.size()));
      worker->SetPriority(FPriority);
      FWorkers.push_back(worker);
    }
    while (static_cast<int32_t>(FWorkers.size()) > ACount) {
      removed.push_back(FWorkers.back());
      FRetiring.push_back(static_cast<TPoolWorker*>(removed.back()->GetInstance()));
      FWorkers.pop_back();
    }
  }
  FCond.notify_all();
  // Retired workers finish their current steps; they end on their own.
  for (auto& worker : removed) static_cast<TBasicThread*>(worker->GetInstance())->SetFreeOnTerminate(true);
}

int32_t TThreadPoolExecutor::GetThreadCount() {
  std::lock_guard guard(FMutex);
  return static_cast<int32_t>(FWorkers.size());
}

void TThreadPoolExecutor::SetPriority(TThreadPriority APriority) {
  std::lock_guard guard(FMutex);
  FPriority = APriority;
  for (auto& worker : FWorkers) worker->SetPriority(APriority);
}

// ---------------------------------------------------------------------------
// TExecutionTask

void TExecutionTask::WaitFor() {
  // The waiter takes each failure from its step, so one not raised here is
  // reported, or nobody would hear of it.
  std::vector<std::exception_ptr> failures;
  for (auto& execution : FExecutions) {
    try {
      execution->WaitFor();
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      if (std::find(failures.begin(), failures.end(), error) == failures.end()) failures.push_back(error);
    }
  }
  if (failures.empty()) return;
  for (size_t i = 1; i < failures.size(); ++i) ReportException(failures[i]);
  std::rethrow_exception(failures.front());
}

} // namespace Korvane
