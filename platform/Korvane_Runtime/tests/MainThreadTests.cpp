#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Korvane.Executors.h"
#include "Korvane.MainThread.h"
#include "MainThreadTestSupport.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"

using namespace Korvane;

TEST(MainThreadQueue, JobsFromOtherThreadsRunInOrderOnTheDrainingThread) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<int32_t> wakeUps{0};
  SetMainThreadWakeUp([&] { ++wakeUps; });
  std::vector<int32_t> order;
  std::vector<std::thread::id> where;
  std::thread([&] {
    for (int32_t i = 0; i < 5; ++i) MainThreadExecute(nullptr, false, [&, i] {
      order.push_back(i);
      where.push_back(std::this_thread::get_id());
    });
  }).join();
  SetMainThreadWakeUp(nullptr);
  EXPECT_EQ(wakeUps.load(), 5);
  EXPECT_TRUE(order.empty()); // nothing runs before the drain
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 5u);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  for (auto id : where) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainThreadQueue, FlagsChooseBetweenRunningAtOnceQueueingAndCoalescing) {
  String log;
  int32_t owner = 0;
  MainThreadExecute(&owner, false, [&] { log += "a"; }); // on the main thread: at once
  EXPECT_EQ(log, "a");
  MainThreadExecute(&owner, true, [&] { log += "b"; }); // always queued
  EXPECT_EQ(log, "a");
  MainThreadExecute(&owner, true, [&] { log += "c"; }, true); // replaces "b"
  MainThreadExecute(nullptr, true, [&] { log += "d"; }, true); // another owner stays
  MainThreadExecute(&owner, true, [&] { log += "e"; }, true); // replaces "c"
  EXPECT_EQ(MainThreadExecutePending(), 2u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(log, "ade");
}

TEST(MainThreadQueue, ACoalescedJobRunAtOnceDropsTheOwnersQueuedOnes) {
  String log;
  int32_t owner = 0;
  MainThreadExecute(&owner, true, [&] { log += "old"; });
  MainThreadExecute(nullptr, true, [&] { log += "+other"; });
  MainThreadExecute(&owner, false, [&] { log += "new"; }, true); // on the main thread: at once
  EXPECT_EQ(MainThreadExecutePending(), 1u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(log, "new+other"); // the older job does not run after the newest
}

TEST(MainThreadQueue, JobsOfAFreedOwnerAreDroppedAndOthersKept) {
  String log;
  Ref<IMainThreadExecute> executor = TMainThreadExecute::Create();
  Ref<IMainThreadExecute> other = TMainThreadExecute::Create();
  std::thread([&] {
    executor->Execute(true, [&] { log += "x"; }, false);
    other->Execute(true, [&] { log += "o"; }, false);
    executor->Execute(true, [&] { log += "x"; }, false);
  }).join();
  executor = nullptr;
  EXPECT_EQ(MainThreadExecutePending(), 1u);
  other->Execute(true, [&] { log += "p"; }, false);
  other->Clear();
  other->Execute(true, [&] { log += "q"; }, false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(log, "q");

  // An owner that goes away removes its jobs; a job may run those of an owner early.
  int32_t owner = 0;
  MainThreadExecute(&owner, true, [&] { log += "1"; });
  MainThreadExecute(nullptr, true, [&] {
    log += "2";
    ProcessMainThreadExecuteQueue(&owner);
  });
  MainThreadExecute(&owner, true, [&] { log += "3"; });
  RemoveMainThreadExecute(&owner);
  MainThreadExecute(&owner, true, [&] { log += "4"; });
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(log, "q24");
}

TEST(MainThreadQueue, JobsQueuedDuringADrainWaitForTheNextOne) {
  int32_t runs = 0;
  TProc<> again;
  again = [&] {
    if (++runs < 3) MainThreadExecute(nullptr, true, again);
  };
  MainThreadExecute(nullptr, true, again);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(runs, 3);
  again = nullptr;
  // Also when the job drops queued ones: their places do not go to new jobs.
  String log;
  int32_t owner = 0;
  MainThreadExecute(nullptr, true, [&] {
    log += "a";
    RemoveMainThreadExecute(&owner);
    MainThreadExecute(nullptr, true, [&] { log += "c"; });
  });
  MainThreadExecute(&owner, true, [&] { log += "b"; });
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(log, "a");
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(log, "ac");
}

TEST(MainThreadQueue, ExceptionsOfJobsReachTheHookAndTheQueueGoesOn) {
  TReportScope hook;
  int32_t after = 0;
  MainThreadExecute(nullptr, true, [] { throw EInvalidOperation("job failed"); });
  MainThreadExecute(nullptr, true, [&] { ++after; });
  MainThreadExecute(nullptr, false, [] { throw EAbort("at once"); });
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 2u);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(hook.Messages(), (std::vector<String>{"at once", "job failed"}));
}

TEST(MainThreadQueue, SynchronizeWaitsForTheMainThreadAndRunsAtOnceOnIt) {
  std::vector<int32_t> order;
  MainThreadSynchronize([&] { order.push_back(1); }); // never waits for its own queue
  std::atomic<bool> done{false};
  std::thread worker([&] {
    MainThreadSynchronize([&] { order.push_back(2); });
    EXPECT_THROW(MainThreadSynchronize([] { throw EAbort("sync"); }), EAbort);
    done = true;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return done.load(); }, [] { ProcessMainThreadExecuteQueueAll(); }))
      << "the worker's synchronised calls never ended";
  worker.join();
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2}));
}

TEST(MainThreadQueue, SynchronizeGivesUpWhenTheMainThreadWaitsForTheCallingThread) {
  // The thread waits for the main thread while the main thread waits for the
  // thread to end: the call is withdrawn unrun and raises, so both go on.
  TReportScope reports;
  Ref<TEvent> started = TEvent::Create();
  std::atomic<bool> ran{false}, aborted{false};
  // A start procedure that raises is reported and ends the thread.
  Ref<IProcessingThread> thread = TProcessingThread::Create("Synchronizing", [&] {
    started->Signal();
    try {
      MainThreadSynchronize([&] { ran = true; });
    } catch (const EAbort&) {
      aborted = true;
    }
    throw EAbort("ends the loop");
  });
  ASSERT_TRUE(started->WaitFor(kKVWaitMs));
  EXPECT_TRUE(thread->WaitFor());
  EXPECT_TRUE(aborted.load());
  EXPECT_EQ(MainThreadExecutePending(), 0u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"ends the loop"}));
}

// The main thread blocked on work of another thread (a processing thread's
// blocking call, an executor's step it waits for) while that work waits for
// the main thread: the synchronised call is withdrawn unrun and raises, as
// while the main thread waits for the thread to end. Both waited for good.
TEST(MainThreadQueue, SynchronizeGivesUpWhenTheMainThreadWaitsForTheCallingThreadsWork) {
  struct TCase {
    const char* Name;
    // Runs AWork on another thread and waits for it there; AWork has started
    // on that thread before the wait begins.
    void (*WaitForWork)(const TProc<>& AWork);
  };
  const TCase cases[] = {
      {"blocking call", [](const TProc<>& AWork) {
         Ref<IProcessingThread> thread = TProcessingThread::Create("Blocking");
         EXPECT_TRUE(thread->ProcessBlocking(AWork));
       }},
      {"executor step", [](const TProc<>& AWork) {
         Ref<IExecutor> executor = TThreadExecutor::Create();
         Ref<TEvent> started = TEvent::Create(rmManualReset);
         Ref<IExecution> step = executor->Execute([&] {
           started->Signal();
           AWork();
         });
         EXPECT_TRUE(started->WaitFor(kKVWaitMs));
         step->WaitFor();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::atomic<bool> ran{false}, aborted{false};
    EXPECT_TRUE(KVMainThreadStepEnds([&] {
      c.WaitForWork([&] {
        try {
          MainThreadSynchronize([&] { ran = true; });
        } catch (const EAbort&) {
          aborted = true;
        }
      });
    })) << "the main thread and the work waited for each other";
    EXPECT_TRUE(aborted.load());
    EXPECT_EQ(MainThreadExecutePending(), 0u);
    EXPECT_FALSE(ran.load());
  }
}

TEST(MainThreadQueue, RemovingAnOwnerOffTheMainThreadWaitsForItsRunningJob) {
  int32_t owner = 0;
  Ref<TEvent> removing = TEvent::Create();
  std::atomic<int32_t> step{0};
  int32_t jobEnded = -1, removeReturned = -1;
  std::thread remover;
  MainThreadExecute(&owner, true, [&] {
    remover = std::thread([&] {
      removing->Signal();
      RemoveMainThreadExecute(&owner); // the owner may go only after this returns
      removeReturned = step.fetch_add(1);
    });
    EXPECT_TRUE(removing->WaitFor(kKVWaitMs)) << "the remover never started";
    jobEnded = step.fetch_add(1);
  });
  ProcessMainThreadExecuteQueueAll();
  remover.join();
  EXPECT_LT(jobEnded, removeReturned);
}

namespace {
// What the queue should hold and run, kept by a plain list: each job is its id
// and owner, and may, when it runs, free an owner or hand over a further job
// (of id HandedOverId(its own)).
struct TModelJob {
  int32_t Id, Owner;
  int32_t Frees = -1;   // the owner this job frees when it runs
  int32_t HandsTo = -1; // the owner of the job this one hands over when it runs
  int64_t Serial = 0;   // hand-over order
};
int32_t HandedOverId(int32_t AId) { return 1000000 + AId; }

struct TQueueModel {
  std::deque<TModelJob> Jobs;
  std::vector<int32_t> Ran;
  int64_t NextSerial = 0;

  // Owner 0 stands for no owner: never coalesced, freeing it does nothing.
  void Add(TModelJob AJob, bool ACoalesce) {
    if (ACoalesce && AJob.Owner != 0) Free(AJob.Owner);
    AJob.Serial = NextSerial++;
    Jobs.push_back(AJob);
  }
  void Free(int32_t AOwner) {
    if (AOwner == 0) return;
    Jobs.erase(std::remove_if(Jobs.begin(), Jobs.end(), [&](const TModelJob& j) { return j.Owner == AOwner; }),
               Jobs.end());
  }
  void Run(const TModelJob& AJob) {
    Ran.push_back(AJob.Id);
    if (AJob.Frees >= 0) Free(AJob.Frees);
    if (AJob.HandsTo >= 0) Add({HandedOverId(AJob.Id), AJob.HandsTo}, false);
  }
  size_t RunAll() {
    // The jobs handed over by the jobs that run wait for the next drain.
    const int64_t end = NextSerial;
    size_t ran = 0;
    while (!Jobs.empty() && Jobs.front().Serial < end) {
      TModelJob job = Jobs.front();
      Jobs.pop_front();
      Run(job);
      ++ran;
    }
    return ran;
  }
  size_t RunOwner(int32_t AOwner) {
    size_t ran = 0;
    for (;;) {
      auto it = std::find_if(Jobs.begin(), Jobs.end(), [&](const TModelJob& j) { return j.Owner == AOwner; });
      if (it == Jobs.end()) return ran;
      TModelJob job = *it;
      Jobs.erase(it);
      Run(job);
      ++ran;
    }
  }
};
} // namespace

TEST(MainThreadQueue, ManyOwnersKeepTheOrderThroughRemovalsCoalescingAndRunsOfOneOwner) {
  // Random steps of many owners, checked after each against the plain list:
  // queued jobs, coalesced ones, owners freed (also by a running job), one
  // owner's jobs run alone, drains. Bursts of thousands of jobs drained to
  // none and queued again.
  constexpr int32_t Owners = 300;
  std::array<char, Owners> owners{};
  auto key = [&](int32_t AOwner) -> const void* { return AOwner == 0 ? nullptr : &owners[size_t(AOwner)]; };
  TQueueModel model;
  std::vector<int32_t> ran;
  std::function<void(const TModelJob&, bool)> add = [&](const TModelJob& AJob, bool ACoalesce) {
    MainThreadExecute(key(AJob.Owner), true, [&, AJob] {
      ran.push_back(AJob.Id);
      if (AJob.Frees >= 0) RemoveMainThreadExecute(key(AJob.Frees));
      if (AJob.HandsTo >= 0) add({HandedOverId(AJob.Id), AJob.HandsTo}, false);
    }, ACoalesce);
  };
  std::mt19937 random(20270104);
  auto below = [&](int32_t AEnd) { return std::uniform_int_distribution<int32_t>(0, AEnd - 1)(random); };
  // Whatever an assertion leaves queued runs while what it reads is alive.
  struct TDrain {
    ~TDrain() {
      while (MainThreadExecutePending() > 0) ProcessMainThreadExecuteQueueAll();
    }
  } drain;
  int32_t nextId = 0;
  for (int32_t round = 0; round < 6; ++round) {
    if (round % 2)
      for (int32_t i = 0; i < 3000; ++i) {
        TModelJob job{nextId++, below(Owners)};
        model.Add(job, false);
        add(job, false);
      }
    for (int32_t step = 0; step < 2000; ++step) {
      const int32_t what = below(100), owner = below(Owners);
      if (what < 70) {
        TModelJob job{nextId++, owner};
        if (what < 8) job.Frees = below(Owners);
        else if (what < 14) job.HandsTo = below(Owners);
        const bool coalesce = what >= 60;
        model.Add(job, coalesce);
        add(job, coalesce);
      } else if (what < 85) {
        model.Free(owner);
        RemoveMainThreadExecute(key(owner));
      } else if (what < 98) {
        const size_t count = ProcessMainThreadExecuteQueue(key(owner));
        ASSERT_EQ(count, model.RunOwner(owner)) << "step " << step;
      } else {
        const size_t count = ProcessMainThreadExecuteQueueAll();
        ASSERT_EQ(count, model.RunAll()) << "step " << step;
      }
      ASSERT_EQ(MainThreadExecutePending(), model.Jobs.size()) << "step " << step;
      ASSERT_EQ(ran, model.Ran) << "step " << step;
    }
    while (!model.Jobs.empty()) {
      const size_t count = ProcessMainThreadExecuteQueueAll();
      ASSERT_EQ(count, model.RunAll());
    }
    ASSERT_EQ(MainThreadExecutePending(), 0u);
    ASSERT_EQ(ran, model.Ran);
  }
}

TEST(MainThreadQueue, OwnersFreedWhileOtherThreadsHandOverKeepEachThreadsOrder) {
  // Threads hand over jobs of their own owners while the main thread drains;
  // once a thread has handed over all, half its owners are freed. Each
  // thread's jobs run in the order it handed them over; a kept owner runs all
  // of its jobs, a freed one those that ran before it was freed and no more.
  constexpr int32_t Threads = 4, OwnersEach = 40, Rounds = 150;
  struct TOwner {
    int32_t Ran = 0, RanWhenFreed = -1;
  };
  std::vector<TOwner> owners(size_t(Threads * OwnersEach));
  std::vector<std::vector<int32_t>> order(Threads); // hand-over index of each job run, per thread
  std::vector<std::atomic<bool>> done(Threads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int32_t r = 0; r < Rounds; ++r)
        for (int32_t o = 0; o < OwnersEach; ++o) {
          TOwner* owner = &owners[size_t(t * OwnersEach + o)];
          MainThreadExecute(owner, true, [&, t, owner, index = r * OwnersEach + o] {
            ++owner->Ran;
            order[size_t(t)].push_back(index);
          });
        }
      done[size_t(t)] = true;
    });
  std::vector<bool> freed(Threads, false);
  auto freeOwnersOfEndedThreads = [&] {
    for (int32_t t = 0; t < Threads; ++t)
      if (done[size_t(t)] && !freed[size_t(t)]) {
        freed[size_t(t)] = true;
        for (int32_t o = 1; o < OwnersEach; o += 2) {
          TOwner& owner = owners[size_t(t * OwnersEach + o)];
          RemoveMainThreadExecute(&owner);
          owner.RanWhenFreed = owner.Ran;
        }
      }
    return std::all_of(freed.begin(), freed.end(), [](bool f) { return f; });
  };
  const bool allFreed = KVWaitUntil(freeOwnersOfEndedThreads, [] { ProcessMainThreadExecuteQueueAll(); });
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(allFreed) << "the threads never ended their hand-over";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(MainThreadExecutePending(), 0u);
  for (int32_t t = 0; t < Threads; ++t) {
    EXPECT_TRUE(std::is_sorted(order[size_t(t)].begin(), order[size_t(t)].end())) << "thread " << t;
    EXPECT_EQ(std::adjacent_find(order[size_t(t)].begin(), order[size_t(t)].end()), order[size_t(t)].end());
    for (int32_t o = 0; o < OwnersEach; ++o) {
      const TOwner& owner = owners[size_t(t * OwnersEach + o)];
      if (o % 2)
        EXPECT_EQ(owner.Ran, owner.RanWhenFreed) << "thread " << t << ", owner " << o;
      else
        EXPECT_EQ(owner.Ran, Rounds) << "thread " << t << ", owner " << o;
    }
  }
}
