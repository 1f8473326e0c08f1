#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Korvane.MainThread.h"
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
