#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Korvane.Executors.h"
#include "Korvane.MainThread.h"
#include "Korvane.Sanitizers.h"
#include "Korvane.Threads.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"

using namespace Korvane;

namespace {

// A thread that counts its rounds, one round per signal, and reports its end.
class TCountingThread : public TBasicThread {
  KV_CLASS_INLINE(TCountingThread, TBasicThread)
public:
  TCountingThread(const Ref<TEvent>& ADestroyed, const TProc<TCountingThread*>& ARound = nullptr)
      : TBasicThread(String("Counting.ThreadWithALongName")), FDestroyed(ADestroyed), FRound(ARound) {}
  ~TCountingThread() override {
    if (FDestroyed) FDestroyed->Signal();
  }
  void Terminate() override {
    inherited::Terminate();
    Go->Signal();
  }
  Ref<TEvent> Go = TEvent::Create();
  std::atomic<int32_t> Rounds{0};
  std::atomic<bool> SelfWaitAnswered{true};

protected:
  void ExecuteLoop() override {
    Go->WaitFor();
    if (IsTerminated()) return;
    SelfWaitAnswered = WaitFor();
    ++Rounds;
    if (FRound) FRound(this);
  }

private:
  Ref<TEvent> FDestroyed;
  TProc<TCountingThread*> FRound;
};

} // namespace

TEST(BasicThread, RunsItsLoopUntilTerminatedAndIsWaitedFor) {
  Ref<TEvent> destroyed = TEvent::Create(rmManualReset);
  Ref<TEvent> roundDone = TEvent::Create();
  Ref<TCountingThread> thread = TCountingThread::Create(destroyed, [&](TCountingThread*) { roundDone->Signal(); });
  EXPECT_EQ(thread->Name(), "Counting.ThreadWithALongName");
  for (int32_t i = 0; i < 3; ++i) {
    thread->Go->Signal();
    ASSERT_TRUE(roundDone->WaitFor(kKVWaitMs));
  }
  EXPECT_EQ(thread->Rounds.load(), 3);
  EXPECT_FALSE(thread->SelfWaitAnswered.load()); // it did not wait for itself
  thread->SetPriority(tpLower);
  EXPECT_EQ(thread->GetPriority(), tpLower);
  thread->Terminate();
  EXPECT_TRUE(thread->WaitFor());
  EXPECT_TRUE(thread->IsFinished());
  EXPECT_FALSE(destroyed->IsSignalled());
  thread = nullptr;
  EXPECT_TRUE(destroyed->IsSignalled());
}

TEST(BasicThread, ReleasingTheLastReferenceTerminatesAndWaits) {
  Ref<TEvent> destroyed = TEvent::Create(rmManualReset);
  Ref<IThread> thread = TCountingThread::Create(destroyed);
  TBasicThread* object = static_cast<TBasicThread*>(thread->GetInstance());
  EXPECT_FALSE(object->IsFinished());
  thread = nullptr; // terminates the waiting loop and joins it
  EXPECT_TRUE(destroyed->IsSignalled());
}

TEST(BasicThread, ReleasingTheLastReferenceOnItsOwnThreadFreesItAfterTheLoop) {
  Ref<TEvent> destroyed = TEvent::Create(rmManualReset);
  Ref<TCountingThread> holder;
  std::mutex m;
  holder = TCountingThread::Create(destroyed, [&](TCountingThread*) {
    std::lock_guard guard(m);
    holder = nullptr; // the last reference goes on the thread itself
  });
  {
    std::lock_guard guard(m);
    holder->Go->Signal();
  }
  ASSERT_TRUE(destroyed->WaitFor(kKVWaitMs));
}

TEST(BasicThread, FreeOnTerminateKeepsTheThreadUntilItsLoopEnds) {
  Ref<TEvent> destroyed = TEvent::Create(rmManualReset);
  Ref<TCountingThread> thread = TCountingThread::Create(destroyed);
  thread->SetFreeOnTerminate(true);
  TCountingThread* raw = thread.Get();
  thread = nullptr; // the thread's own reference keeps it
  EXPECT_FALSE(destroyed->IsSignalled());
  raw->Terminate();
  ASSERT_TRUE(destroyed->WaitFor(kKVWaitMs));
}

// The main thread's wait for a thread is published with the thread's id, so
// the thread does not wait for work of the main thread meanwhile. A wait
// made right after the start, before the thread has run at all, is published
// for it too (else the thread's wait for the main thread never gives up:
// here it would end only at its own 5 s limit).
TEST(BasicThread, AWaitRightAfterTheStartIsSeenByTheThread) {
  ASSERT_TRUE(IsMainThread());
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> seen{false};
    Ref<IProcessingThread> thread(static_cast<IProcessingThread*>(TProcessingThread::Create("Starting", [&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!MainThreadWaitsForCallingThread() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      seen = MainThreadWaitsForCallingThread();
    })));
    thread->Terminate();
    EXPECT_TRUE(thread->WaitFor());
    ASSERT_TRUE(seen) << "the thread saw the main thread wait for it";
  }
  EXPECT_FALSE(MainThreadWaitsForCallingThread());
}

TEST(Event, AutoAndManualResetKeepSignalsUntilTaken) {
  Ref<TEvent> automatic = TEvent::Create();
  automatic->Signal(); // before anybody waits
  EXPECT_TRUE(automatic->WaitFor(0));
  EXPECT_FALSE(automatic->WaitFor(0)); // one wait per signal
  Ref<TEvent> manual = TEvent::Create(rmManualReset, true);
  EXPECT_TRUE(manual->WaitFor(0));
  EXPECT_TRUE(manual->WaitFor(0));
  manual->Reset();
  EXPECT_FALSE(manual->WaitFor(0));

  // Each signal releases one of two waiters; the event is set, not counted.
  std::atomic<int32_t> released{0};
  std::vector<std::thread> waiters;
  for (int32_t i = 0; i < 2; ++i) waiters.emplace_back([&] {
    automatic->WaitFor();
    ++released;
  });
  automatic->Signal();
  ASSERT_TRUE(KVWaitUntil([&] { return released.load() > 0; })) << "the first signal released no waiter";
  automatic->Signal();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_FALSE(automatic->WaitFor(0));
}

TEST(Semaphore, CountsBetweenZeroAndItsMaximum) {
  Ref<TSemaphore> semaphore = TSemaphore::Create(1, 2);
  EXPECT_TRUE(semaphore->WaitFor(0));
  EXPECT_FALSE(semaphore->WaitFor(0));
  EXPECT_TRUE(semaphore->Release());
  EXPECT_TRUE(semaphore->Release());
  EXPECT_FALSE(semaphore->Release()); // beyond the maximum: refused
  EXPECT_EQ(semaphore->Count(), 2);
  std::thread([&] {
    EXPECT_TRUE(semaphore->WaitFor());
    EXPECT_TRUE(semaphore->WaitFor());
  }).join();
  EXPECT_EQ(semaphore->Count(), 0);
  EXPECT_THROW(TSemaphore::Create(3, 2), EArgumentOutOfRangeException);
}

TEST(ProcessingThread, RunsQueuedProceduresInOrderAndBlockingOnesWait) {
  std::vector<int32_t> order;
  Ref<IProcessingThread> thread = TProcessingThread::Create("Socket.ProcessingThread", [&] { order.push_back(0); });
  for (int32_t i = 1; i <= 5; ++i) EXPECT_TRUE(thread->Process([&, i] { order.push_back(i); }));
  EXPECT_TRUE(thread->ProcessBlocking([&] {
    order.push_back(6);
    // On its own thread a blocking call runs at once instead of waiting for itself.
    EXPECT_TRUE(thread->ProcessBlocking([&] { order.push_back(7); }));
  }));
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_THROW(thread->ProcessBlocking([] { throw EAbort("failed"); }), EAbort);
  thread->Terminate();
  EXPECT_FALSE(thread->Process([] {}));
  EXPECT_FALSE(thread->ProcessBlocking([] { FAIL(); }));
}

TEST(ProcessingThread, ClearDropsWhatHasNotStarted) {
  Ref<TProcessingThread> thread = TProcessingThread::Create("Control");
  Ref<TEvent> started = TEvent::Create(), go = TEvent::Create();
  std::atomic<int32_t> ran{0};
  thread->Process([&] {
    started->Signal();
    go->WaitFor();
  });
  ASSERT_TRUE(started->WaitFor(kKVWaitMs));
  for (int32_t i = 0; i < 3; ++i) thread->Process([&] { ++ran; });
  EXPECT_EQ(thread->Pending(), 3u);
  thread->Clear();
  go->Signal();
  thread->ProcessBlocking([] {});
  EXPECT_EQ(ran.load(), 0);
}

TEST(ProcessingThread, AStartProcedureThatRaisesEndsTheThreadAndItTakesNoMoreWork) {
  TReportScope reports;
  Ref<IProcessingThread> thread = TProcessingThread::Create("Control", [] { throw EAbort("start failed"); });
  ASSERT_TRUE(thread->WaitFor());
  EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"start failed"}));
  EXPECT_TRUE(thread->IsTerminated());
  // Nothing runs the queue any more: work is refused, and a blocking call does not wait for it.
  ASSERT_FALSE(thread->Process([] { ADD_FAILURE(); }));
  EXPECT_FALSE(thread->ProcessBlocking([] { ADD_FAILURE(); }));
}

TEST(RepeatAndPeriodicThreads, RepeatTheirStepUntilTerminated) {
  std::atomic<int32_t> repeats{0}, periods{0};
  Ref<TEvent> enough = TEvent::Create(), periodic = TEvent::Create();
  Ref<TRepeatThread> repeat = TRepeatThread::Create("PumpThread", [&] {
    if (++repeats == 100) enough->Signal();
  });
  Ref<TPeriodicThread> poll = TPeriodicThread::Create("NDI Poll", 1, [&] {
    if (++periods == 3) periodic->Signal();
  });
  ASSERT_TRUE(enough->WaitFor(kKVWaitMs));
  ASSERT_TRUE(periodic->WaitFor(kKVWaitMs));
  repeat = nullptr;
  poll = nullptr;
  int32_t after = repeats;
  EXPECT_GE(after, 100);
  EXPECT_EQ(repeats.load(), after); // stopped for good
}

// A step that raises is reported and the thread goes on with the next one,
// as the clock threads and the periodic timer do: it ended the thread for
// good, and whatever the thread drove (a pump, a poll) stopped while its
// owner still held it as running.
TEST(RepeatAndPeriodicThreads, AStepThatRaisesIsReportedAndTheThreadGoesOn) {
  TReportScope reports;
  std::atomic<int32_t> repeats{0}, periods{0};
  Ref<TEvent> enough = TEvent::Create(), periodic = TEvent::Create();
  Ref<TRepeatThread> repeat = TRepeatThread::Create("PumpThread", [&] {
    const int32_t n = ++repeats;
    if (n == 2) throw Exception("The pump failed");
    if (n == 5) enough->Signal();
  });
  Ref<TPeriodicThread> poll = TPeriodicThread::Create("NDI Poll", 1, [&] {
    const int32_t n = ++periods;
    if (n == 2) throw Exception("The poll failed");
    if (n == 5) periodic->Signal();
  });
  EXPECT_TRUE(enough->WaitFor(kKVWaitMs)) << "repeats after the raise";
  EXPECT_TRUE(periodic->WaitFor(kKVWaitMs)) << "periods after the raise";
  repeat = nullptr;
  poll = nullptr;
  std::vector<std::string> messages = reports.Messages();
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"The poll failed", "The pump failed"}));
}

// Each kind of executor, made anew.
struct TExecutorCase {
  const char* Name;
  Ref<IExecutor> (*Make)();
};
const TExecutorCase ExecutorCases[] = {
    {"direct", [] { return Ref<IExecutor>(TDirectExecutor::Create()); }},
    {"thread", [] { return Ref<IExecutor>(TThreadExecutor::Create()); }},
    {"pool", [] { return Ref<IExecutor>(TThreadPoolExecutor::Create(nullptr, tpNormal, 3, 2)); }},
};

TEST(Executors, PoolRunsEveryStepAndTheTaskRaisesTheFirstFailure) {
  Ref<IThreadPoolExecutor> pool = TThreadPoolExecutor::Create(nullptr, tpNormal, 4, 2);
  EXPECT_EQ(pool->GetThreadCount(), 4);
  std::atomic<int32_t> sum{0};
  TExecutionTask task;
  for (int32_t i = 1; i <= 100; ++i) task.Add(pool->Execute([&, i] { sum += i; }));
  task.WaitFor();
  EXPECT_EQ(sum.load(), 5050);

  {
    TReportScope reports;
    TExecutionTask failing;
    failing.Add(pool->Execute([] {}));
    failing.Add(pool->Execute([] { throw EAbort("first"); }));
    failing.Add(pool->Execute([] { throw EInvalidOperation("second"); }));
    EXPECT_THROW(failing.WaitFor(), EAbort);
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"second"});
  }

  pool->SetThreadCount(1);
  EXPECT_EQ(pool->GetThreadCount(), 1);
  TExecutionTask again;
  for (int32_t i = 0; i < 10; ++i) again.Add(pool->Execute([&] { ++sum; }));
  again.WaitFor();
  EXPECT_EQ(sum.load(), 5060);
}

// A step started without waiting for it (its handle dropped at once, or kept
// and let go unwaited) that fails reaches the exception hook once, on every
// executor; a failure waited for (alone or in a task) reaches its waiter only;
// a step dropped unrun by its executor's end reports nothing.
TEST(Executors, AFailureNobodyWaitsForIsReportedOnceAndAWaitedOneOnlyToItsWaiter) {
  const std::vector<std::string> one{"lost step"};
  const auto failing = [] { throw EInvalidOperation("lost step"); };
  for (const TExecutorCase& c : ExecutorCases) {
    SCOPED_TRACE(c.Name);
    {
      SCOPED_TRACE("started without waiting");
      TReportScope reports;
      Ref<IExecutor> executor = c.Make();
      executor->Execute(failing);
      EXPECT_TRUE(KVWaitUntil([&] { return !reports.Messages().empty(); }));
      executor = nullptr;
      EXPECT_EQ(reports.Messages(), one);
    }
    {
      SCOPED_TRACE("kept and let go unwaited");
      TReportScope reports;
      Ref<IExecutor> executor = c.Make();
      Ref<IExecution> kept = executor->Execute(failing);
      EXPECT_TRUE(KVWaitUntil([&] { return kept->IsDone(); }));
      executor = nullptr;
      EXPECT_TRUE(reports.Messages().empty()) << "reported while a handle could still wait";
      kept = nullptr;
      EXPECT_EQ(reports.Messages(), one);
    }
    {
      SCOPED_TRACE("waited for");
      TReportScope reports;
      Ref<IExecutor> executor = c.Make();
      Ref<IExecution> waited = executor->Execute(failing);
      EXPECT_THROW(waited->WaitFor(), EInvalidOperation);
      EXPECT_THROW(waited->WaitFor(), EInvalidOperation) << "a second wait raises it again";
      waited = nullptr;
      TExecutionTask task;
      task.Add(executor->Execute(failing));
      EXPECT_THROW(task.WaitFor(), EInvalidOperation);
      task = TExecutionTask();
      executor = nullptr;
      EXPECT_TRUE(reports.Messages().empty());
    }
  }
  SCOPED_TRACE("dropped unrun");
  TReportScope reports;
  Ref<TEvent> started = TEvent::Create(), go = TEvent::Create();
  {
    Ref<IExecutor> single = TThreadExecutor::Create();
    single->Execute([&] {
      started->Signal();
      go->WaitFor(kKVWaitMs);
    });
    ASSERT_TRUE(started->WaitFor(kKVWaitMs));
    Ref<IExecution> dropped = single->Execute(failing);
    std::thread release([&] { single = nullptr; });
    // Dropped while the only worker still waits in the first step.
    EXPECT_TRUE(KVWaitUntil([&] { return dropped->IsDone(); }));
    go->Signal();
    release.join();
  }
  EXPECT_TRUE(reports.Messages().empty());
}

TEST(Executors, AStepWaitingForAQueuedStepOfItsOwnThreadDoesNotDeadlock) {
  Ref<IExecutor> single = TThreadExecutor::Create();
  std::vector<int32_t> order;
  single->Execute([&] {
          Ref<IExecution> inner = single->Execute([&] { order.push_back(2); });
          inner->WaitFor(); // runs it here: the only worker is this thread
          order.push_back(3);
        })
      ->WaitFor();
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3}));

  Ref<IExecutor> inline_ = TDirectExecutor::Create();
  Ref<IExecution> direct = inline_->Execute([&] { order.push_back(4); });
  EXPECT_TRUE(direct->IsDone());
  EXPECT_EQ(order.back(), 4);
}

namespace {
// Holds a pool for the steps that capture it; signals Gone once the pool it
// held has gone.
struct TPoolHolder {
  Ref<IExecutor> Pool;
  Ref<TEvent> Gone;
  ~TPoolHolder() {
    Pool = nullptr;
    if (Gone) Gone->Signal();
  }
};
} // namespace

// The last reference to a pool may go in one of its own steps (the step held
// it): the pool ends on that worker, the other workers are waited for, and
// the worker ends without touching the pool again.
TEST(Executors, APoolReleasedInItsOwnStepEndsThere) {
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Ref<TEvent> go = TEvent::Create(rmManualReset), gone = TEvent::Create(rmManualReset);
    std::atomic<int32_t> ran{0};
    {
      Ref<IExecutor> pool = TThreadPoolExecutor::Create(nullptr, tpNormal, threads, 2);
      auto holder = std::make_shared<TPoolHolder>();
      holder->Pool = pool;
      holder->Gone = gone;
      for (int i = 0; i < 20; ++i) pool->Execute([&] { ++ran; });
      pool->Execute([holder, go, &ran] {
        go->WaitFor();
        ++ran;
      });
      holder = nullptr;
      pool = nullptr;
    }
    go->Signal();
    ASSERT_TRUE(gone->WaitFor(kKVWaitMs)) << "the pool went with its step";
    EXPECT_EQ(ran.load(), 21);
  }
}

namespace {
// A pool that the system refuses its thread number ARefused.
class TRefusingPool : public TThreadPoolExecutor {
  KV_CLASS_INLINE(TRefusingPool, TThreadPoolExecutor)
public:
  TRefusingPool(int32_t ACount, const std::shared_ptr<std::atomic<int32_t>>& ARefused)
      : TThreadPoolExecutor(nullptr, tpNormal, ACount, 1, [ARefused](int32_t AThread) {
          if (AThread == ARefused->load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }) {}
};

// The threads of this process whose name begins with APrefix.
int32_t ThreadsNamed(const std::string& APrefix) {
  int32_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind(APrefix, 0) == 0) ++count;
  }
  return count;
}
} // namespace

// A worker retired by a smaller thread count finishes the step it runs; when
// that step held the last reference to the pool, the pool ends there and the
// worker after it: the pool waited for its retired workers to leave, this
// one too, and hung on it for good.
TEST(Executors, APoolReleasedInAStepOfAWorkerItRetiredEndsThere) {
  Ref<TEvent> go = TEvent::Create(rmManualReset), gone = TEvent::Create(rmManualReset);
  Ref<TEvent> keptDropped = TEvent::Create(rmManualReset);
  std::atomic<int32_t> started{0};
  Ref<IThreadPoolExecutor> pool(static_cast<IThreadPoolExecutor*>(TThreadPoolExecutor::Create(nullptr, tpNormal, 2, 1)));
  auto holder = std::make_shared<TPoolHolder>();
  holder->Pool = pool;
  holder->Gone = gone;
  // One step on each worker, both holding the pool; the step on the worker
  // the smaller count retires (the last one made) lets it go last.
  for (int32_t i = 0; i < 2; ++i)
    pool->Execute([holder, go, keptDropped, &started]() mutable {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      ++started;
      go->WaitFor();
      if (std::string(name) != "Pool1") {
        holder = nullptr;
        keptDropped->Signal();
      } else {
        keptDropped->WaitFor();
      }
    });
  holder = nullptr;
  ASSERT_TRUE(KVWaitUntil([&] { return started.load() == 2; })) << "a step on each worker";
  pool->SetThreadCount(1);
  pool = nullptr;
  go->Signal();
  ASSERT_TRUE(gone->WaitFor(kKVWaitMs)) << "the pool's last holder went";
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Pool") == 0; })) << "the pool went with the retired worker's step";
}

// A thread the system refuses while a pool is made: the creator gets the
// error, and the threads made before it end with the pool they wait on (the
// creation hung in their release, waiting for threads nobody woke). A pool
// grown later keeps the threads it got and goes on working.
TEST(Executors, APoolWhoseThreadIsRefusedEndsTheThreadsItHadMade) {
  ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("Pool") == 0; })) << "a pool of another test still runs";
  auto refused = std::make_shared<std::atomic<int32_t>>(3);
  {
    SCOPED_TRACE("refused while made");
    struct TOutcome {
      std::atomic<bool> Raised{false};
      Ref<TEvent> Done = TEvent::Create(rmManualReset);
    };
    auto outcome = std::make_shared<TOutcome>();
    // On its own thread: a creation that hangs fails the test instead of holding it.
    std::thread([outcome, refused] {
      try {
        Ref<IThreadPoolExecutor> pool(static_cast<IThreadPoolExecutor*>(TRefusingPool::Create(4, refused)));
      } catch (const std::system_error&) {
        outcome->Raised = true;
      }
      outcome->Done->Signal();
    }).detach();
    ASSERT_TRUE(outcome->Done->WaitFor(kKVWaitMs)) << "the failed creation returns";
    EXPECT_TRUE(outcome->Raised.load());
    EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Pool") == 0; })) << "the threads made first have ended";
  }
  SCOPED_TRACE("refused while grown");
  refused->store(-1);
  Ref<IThreadPoolExecutor> pool(static_cast<IThreadPoolExecutor*>(TRefusingPool::Create(2, refused)));
  refused->store(3);
  EXPECT_THROW(pool->SetThreadCount(5), std::system_error);
  EXPECT_EQ(pool->GetThreadCount(), 3);
  std::atomic<int32_t> ran{0};
  TExecutionTask task;
  for (int32_t i = 0; i < 30; ++i) task.Add(pool->Execute([&] { ++ran; }));
  task.WaitFor();
  EXPECT_EQ(ran.load(), 30);
  pool = nullptr;
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Pool") == 0; }));
}

// A task raises its first failure to its waiter and hands every other one to
// the exception hook once (the waiter took them from their steps, so they
// were lost); a step added twice, or waited for again, is not reported twice.
TEST(Executors, ATaskRaisesItsFirstFailureAndReportsEveryOtherOnce) {
  for (const TExecutorCase& c : ExecutorCases) {
    SCOPED_TRACE(c.Name);
    TReportScope reports;
    Ref<IExecutor> executor = c.Make();
    std::atomic<int32_t> ran{0};
    TExecutionTask task;
    task.Add(executor->Execute([&] { ++ran; }));
    task.Add(executor->Execute([] { throw EAbort("first"); }));
    Ref<IExecution> second = executor->Execute([] { throw EInvalidOperation("second"); });
    task.Add(second);
    task.Add(executor->Execute([&] { ++ran; }));
    task.Add(second); // the same step again
    task.Add(executor->Execute([] { throw EAbort("third"); }));
    try {
      task.WaitFor();
      ADD_FAILURE() << "the task raised nothing";
    } catch (const EAbort& e) {
      EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"second", "third"}));
    second = nullptr;
    task = TExecutionTask();
    executor = nullptr;
    EXPECT_EQ(reports.Messages().size(), 2u) << "a failure the task reported is not reported again";
  }
}

TEST(Executors, StepsNotStartedWhenThePoolGoesAreDropped) {
  Ref<TEvent> started = TEvent::Create();
  std::atomic<IExecution*> second{nullptr};
  Ref<IExecution> queued;
  {
    Ref<IExecutor> single = TThreadExecutor::Create();
    single->Execute([&] {
      started->Signal();
      // Busy until the second step has been dropped by the executor's end.
      IExecution* s;
      EXPECT_TRUE(KVWaitUntil([&] { return (s = second.load()) && s->IsDone(); }))
          << "the queued step was never dropped";
    });
    ASSERT_TRUE(started->WaitFor(kKVWaitMs));
    queued = single->Execute([] { FAIL(); });
    second = queued.Get();
    single = nullptr;
  }
  EXPECT_TRUE(queued->IsDone());
  EXPECT_THROW(queued->WaitFor(), EAbort);
}

TEST(ThreadAffinity, MaskRestrictsTheThreadAndAnswersThePreviousOne) {
  std::atomic<uint64_t> previous{0}, refused{1};
  std::atomic<int32_t> cpu{-1};
  std::thread worker([&] {
    previous = SetThreadAffinityMask(GetCurrentThread(), 1);
    cpu = sched_getcpu();
    refused = SetThreadAffinityMask(GetCurrentThread(), 0);
  });
  worker.join();
  EXPECT_NE(previous.load() & 1u, 0u) << "processor 0 was allowed before";
  EXPECT_EQ(cpu.load(), 0);
  EXPECT_EQ(refused.load(), 0u);
}

// The sanitizer whose run-time library the program has (found by its start-up
// routine, whichever compiler built it) is the one Korvane.Sanitizers.h sees:
// code that must act otherwise under a sanitizer (kept memory, fences) takes
// that path.
TEST(Sanitizers, TheBuildsSanitizerIsSeen) {
#if defined(KV_ASAN)
  const bool asan = true;
#else
  const bool asan = false;
#endif
#if defined(KV_TSAN)
  const bool tsan = true;
#else
  const bool tsan = false;
#endif
  EXPECT_EQ(asan, dlsym(RTLD_DEFAULT, "__asan_init") != nullptr);
  EXPECT_EQ(tsan, dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr);
}
