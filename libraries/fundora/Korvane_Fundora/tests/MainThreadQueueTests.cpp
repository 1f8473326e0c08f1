// The main-thread value queue: how each synchronize type delivers, the owner
// lock around deliveries, back-pressure that does not deadlock a producer
// holding that lock, values dropped by Clear, and Close waiting for the
// producers inside Add. The test's thread is the main thread.
#include "WYClockGen.h"
#include "HangGuardTestSupport.h"
#include "MainThreadTestSupport.h"
#include "WaitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

using namespace Korvane;

namespace {

using TIntQueue = TWYMainThreadQueue<int32_t>;

struct Collector {
  std::vector<int32_t> Got;
  std::vector<std::thread::id> Threads;
  TProc<int32_t> Callback() {
    return TProc<int32_t>([this](int32_t AValue) {
      Got.push_back(AValue);
      Threads.push_back(std::this_thread::get_id());
    });
  }
};

std::vector<int32_t> Sequence(int32_t ACount) {
  std::vector<int32_t> v(static_cast<size_t>(ACount));
  for (int32_t i = 0; i < ACount; ++i) v[size_t(i)] = i;
  return v;
}

TEST(MainThreadQueue, EachSynchronizeTypeDelivers) {
  struct Case {
    TWYSynchronizeType Type;
    std::vector<int32_t> Delivered;
    bool OnProducerThread;
  };
  const Case cases[] = {
      {stNone, Sequence(5), true},
      {stSingleBuffer, {0}, false},
      {stQueue, Sequence(5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.Type));
    Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
    Ref<TIntQueue> q = TIntQueue::Create(lock);
    q->SetSynchronizeType(c.Type);
    Collector got;
    std::thread::id producerId;
    std::thread producer([&] {
      producerId = std::this_thread::get_id();
      for (int32_t i = 0; i < 5; ++i) q->Add(i, got.Callback());
    });
    producer.join();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(got.Got, c.Delivered);
    for (std::thread::id id : got.Threads)
      EXPECT_EQ(id, c.OnProducerThread ? producerId : std::this_thread::get_id());
    EXPECT_EQ(q->WaitingCount(), 0u);
  }
}

TEST(MainThreadQueue, DeliveryHoldsTheOwnerWriteLock) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<TIntQueue> q = TIntQueue::Create(lock);
  q->SetSynchronizeType(stQueue);
  std::vector<bool> held;
  std::thread producer([&] {
    q->Add(1, TProc<int32_t>([&](int32_t) { held.push_back(lock->GetAccess()->HeldByCurrentThread()); }));
  });
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(held, std::vector<bool>{true});
}

// A component adds its results under its own lock; with every slot taken the
// producer must let the deliveries, which need that lock, go on.
TEST(MainThreadQueue, ProducerHoldingTheOwnerLockWaitsWithoutDeadlock) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<TIntQueue> q = TIntQueue::Create(lock);
  q->SetSynchronizeType(stQueue);
  Collector got;
  const int32_t total = WYMainThreadPendingDeliveries + 50;
  std::atomic<int32_t> added{0};
  std::atomic<bool> heldAfter{false};
  std::thread producer([&] {
    Ref<ILockSection> hold = lock->WriteLock();
    for (int32_t i = 0; i < total; ++i) {
      q->Add(i, got.Callback());
      added.fetch_add(1);
    }
    heldAfter = lock->GetAccess()->HeldByCurrentThread();
  });
  ASSERT_TRUE(KVWaitUntil([&] { return added.load() == total; }, [] { ProcessMainThreadExecuteQueueAll(); }))
      << "producer stuck at " << added.load();
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(got.Got, Sequence(total)) << "nothing lost, nothing reordered";
  EXPECT_TRUE(heldAfter.load()) << "the producer has its hold back after waiting";
}

// The producer also holds a lock of the component up its send (the clock's);
// the main thread waits for that lock, or for the producer's end, and so frees
// no slot: the producer stops waiting and its value goes in over the bound.
TEST(MainThreadQueue, ProducerDoesNotWaitForAMainThreadThatWaitsForIt) {
  enum TMainWaits { mwLock, mwStop, mwThreadEnd };
  for (TMainWaits waits : {mwLock, mwStop, mwThreadEnd}) {
    SCOPED_TRACE(int(waits));
    Ref<IChangeNotifyLock> upstream = TChangeNotifyLock::Create();
    Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
    q->SetSynchronizeType(stQueue);
    Collector got;
    const int32_t total = WYMainThreadPendingDeliveries + 1;
    std::atomic<int32_t> added{0};
    std::atomic<bool> go{false};
    Ref<TProcessingThread> producer(TProcessingThread::Create(String("Producer")));
    producer->Process([&] {
      Ref<ILockSection> hold = upstream->WriteLock();
      go = true;
      for (int32_t i = 0; i < total; ++i) {
        q->Add(i, got.Callback());
        added.fetch_add(1);
      }
    });
    ASSERT_TRUE(KVWaitUntil([&] { return go.load() && added.load() == total - 1; }));
    EXPECT_TRUE(KVMainThreadStepEnds([&] {
      switch (waits) {
      case mwLock: upstream->WriteLock(); break;
      case mwStop: upstream->StopLock(); break;
      case mwThreadEnd:
        producer->Terminate();
        producer->WaitFor();
        break;
      }
    })) << "the main thread waits for a producer that waits for it";
    ASSERT_TRUE(KVWaitUntil([&] { return added.load() == total; }, [] { ProcessMainThreadExecuteQueueAll(); }));
    producer->Terminate();
    producer->WaitFor();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(got.Got, Sequence(total)) << "nothing lost, nothing reordered";
  }
}

TEST(MainThreadQueue, MainThreadNeverBlocksOnItself) {
  Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
  q->SetSynchronizeType(stQueue);
  Collector got;
  const int32_t total = 2 * WYMainThreadPendingDeliveries + 7;
  for (int32_t i = 0; i < total; ++i) q->Add(i, got.Callback());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(got.Got, Sequence(total));
}

TEST(MainThreadQueue, SettingReportsOnlyRealChanges) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  int changes = 0;
  lock->AddChangeNotification(TProc<>([&] { ++changes; }));
  Ref<TIntQueue> q = TIntQueue::Create(lock);
  EXPECT_EQ(q->GetSynchronizeType(), stNone);
  q->SetSynchronizeType(stQueue);
  q->SetSynchronizeType(stQueue);
  EXPECT_EQ(changes, 1);
  q->SetSynchronizeType(stSingleBuffer);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(q->GetSynchronizeType(), stSingleBuffer);
}

TEST(MainThreadQueue, ClearDropsWaitingValuesAndGivesTheSlotsBack) {
  Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
  q->SetSynchronizeType(stQueue);
  Collector got;
  std::thread first([&] {
    for (int32_t i = 0; i < WYMainThreadPendingDeliveries; ++i) q->Add(i, got.Callback());
  });
  first.join();
  q->Clear();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(got.Got.empty());
  // Every slot came back: a whole second round goes through without waiting.
  std::atomic<bool> done{false};
  std::thread second([&] {
    for (int32_t i = 0; i < WYMainThreadPendingDeliveries; ++i) q->Add(i, got.Callback());
    done = true;
  });
  const bool finished = KVWaitUntil([&] { return done.load(); });
  if (!finished) ProcessMainThreadExecuteQueueAll();
  second.join();
  EXPECT_TRUE(finished);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(got.Got, Sequence(WYMainThreadPendingDeliveries));
}

TEST(MainThreadQueue, PendingDeliveriesGoWithTheQueue) {
  Collector got;
  {
    Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
    q->SetSynchronizeType(stQueue);
    std::thread producer([&] { q->Add(7, got.Callback()); });
    producer.join();
  }
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(got.Got.empty());
}

// A delivery's callback that lets go of the last hold on the queue (its
// owner freed from the handler): the delivery touches the freed queue no more
// (AddressSanitizer sees it), and the values after it go with the queue.
TEST(MainThreadQueue, ACallbackThatFreesTheQueueEndsItsDelivery) {
  std::vector<int32_t> got;
  Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
  q->SetSynchronizeType(stQueue);
  const TProc<int32_t> freeing([&](int32_t AValue) {
    got.push_back(AValue);
    q = nullptr;
  });
  std::thread producer([&] {
    for (int32_t i = 0; i < 3; ++i) q->Add(i, freeing);
  });
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(got, std::vector<int32_t>{0});
}

// A callback inside an Add on its own thread that closes the queue and lets
// go of it (an owner freed by its handler): at once under stNone, or a
// delivery that an Add on the main thread runs itself once every slot is
// taken. The Close does not wait for the Add it runs in (it waited for ever),
// the Add ends in the queue it holds (AddressSanitizer sees it), and nothing
// more is delivered.
TEST(MainThreadQueue, ACallbackInsideAnAddMayCloseAndFreeTheQueue) {
  for (TWYSynchronizeType type : {stNone, stQueue}) {
    SCOPED_TRACE(int(type));
    std::vector<int32_t> got;
    Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
    q->SetSynchronizeType(type);
    const TProc<int32_t> freeing([&](int32_t AValue) {
      got.push_back(AValue);
      if (!q) return;
      q->Close();
      q = nullptr;
    });
    const int32_t total = type == stNone ? 1 : WYMainThreadPendingDeliveries + 1;
    {
      const THangGuard guard("a Close inside the queue's own Add");
      for (int32_t i = 0; i < total && q; ++i) q->Add(i, freeing);
    }
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(got, std::vector<int32_t>{0});
  }
}

// Close waits until every producer has left Add: one calling the callback at
// once (stNone, held in it by a latch) and one that waited for a slot and has
// to take its hold on the owner lock back (held off by the test's hold). Close
// runs on its own thread; it must still be waiting while the producer is held.
TEST(MainThreadQueue, CloseWaitsForEveryProducerInsideAdd) {
  for (TWYSynchronizeType type : {stNone, stQueue}) {
    SCOPED_TRACE(int(type));
    Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
    Ref<TIntQueue> q = TIntQueue::Create(lock);
    q->SetSynchronizeType(type);
    const int32_t total = type == stNone ? 1 : WYMainThreadPendingDeliveries + 1;
    std::latch inCallback(1), leaveCallback(1);
    std::atomic<int32_t> added{0};
    std::atomic<int64_t> producerId{0};
    std::thread producer([&] {
      producerId = KVThreadId();
      Ref<ILockSection> hold = lock->WriteLock();
      for (int32_t i = 0; i < total; ++i) {
        q->Add(i, TProc<int32_t>([&](int32_t) {
          if (type != stNone) return;
          inCallback.count_down();
          leaveCallback.wait();
        }));
        added.fetch_add(1);
      }
    });
    Ref<ILockSection> mainHold;
    if (type == stNone) {
      inCallback.wait();
    } else {
      ASSERT_TRUE(KVWaitUntil([&] { return added.load() == total - 1 && KVSleepsOnFutex(producerId); }));
      mainHold = lock->WriteLock(); // the producer gave its hold up while it waits
    }
    std::atomic<bool> closed{false};
    std::atomic<int64_t> closerId{0};
    std::thread closer([&] {
      closerId = KVThreadId();
      q->Close();
      closed = true;
    });
    const bool closeWaits = KVWaitUntil([&] { return closerId.load() != 0 && KVSleepsOnFutex(closerId); });
    const bool closedEarly = closed.load();
    const int32_t addedWhileClosing = added.load();
    leaveCallback.count_down();
    mainHold = nullptr;
    closer.join();
    producer.join();
    EXPECT_TRUE(closeWaits && !closedEarly) << "Close returned with a producer inside Add";
    EXPECT_EQ(addedWhileClosing, total - 1);
    EXPECT_EQ(added.load(), total);
    ProcessMainThreadExecuteQueueAll();
  }
}

// Switched to stNone while values still wait for the main thread: a new value
// waits behind them (on the main thread) rather than overtaking them, and
// once none is left stNone calls at once on the producer's thread again.
TEST(MainThreadQueue, ASwitchToNoneLetsNoNewValueOvertakeTheWaitingOnes) {
  const struct {
    TWYSynchronizeType From;
    std::vector<int32_t> Delivered;
  } cases[] = {
      {stQueue, Sequence(7)},
      {stSingleBuffer, {0, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.From));
    Ref<TIntQueue> q = TIntQueue::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()));
    q->SetSynchronizeType(c.From);
    Collector got;
    std::thread before([&] {
      for (int32_t i = 0; i < 5; ++i) q->Add(i, got.Callback());
    });
    before.join();
    q->SetSynchronizeType(stNone);
    std::thread after([&] {
      q->Add(5, got.Callback());
      q->Add(6, got.Callback());
    });
    after.join();
    EXPECT_TRUE(got.Got.empty()) << "nothing delivered ahead of the waiting values";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(got.Got, c.Delivered);
    std::thread::id producerId;
    std::thread later([&] {
      producerId = std::this_thread::get_id();
      q->Add(7, got.Callback());
    });
    later.join();
    ASSERT_FALSE(got.Got.empty());
    EXPECT_EQ(got.Got.back(), 7) << "stNone again once nothing waits";
    EXPECT_EQ(got.Threads.back(), producerId);
  }
}

// A delivery that has taken its value and waits for the owner's write lock
// while the holder switches to stNone and adds a newer value: the newer one
// comes after it.
TEST(MainThreadQueue, AValueTakenByADeliveryIsNotOvertakenAfterASwitchToNone) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<TIntQueue> q = TIntQueue::Create(lock);
  q->SetSynchronizeType(stQueue);
  Collector got;
  std::mutex gotMutex;
  const TProc<int32_t> record([&](int32_t AValue) {
    std::lock_guard guard(gotMutex);
    got.Got.push_back(AValue);
  });
  std::thread first([&] { q->Add(1, record); });
  first.join();
  std::latch holding(1);
  std::thread holder([&] {
    Ref<ILockSection> hold = lock->WriteLock();
    holding.count_down();
    // The main thread's delivery takes the value, then waits for this hold.
    ASSERT_TRUE(KVWaitUntil([&] { return q->WaitingCount() == 0; }));
    q->SetSynchronizeType(stNone);
    q->Add(2, record);
  });
  holding.wait();
  ProcessMainThreadExecuteQueueAll();
  holder.join();
  ProcessMainThreadExecuteQueueAll();
  std::lock_guard guard(gotMutex);
  EXPECT_EQ(got.Got, (std::vector<int32_t>{1, 2}));
}

// A producer streams values while the main thread switches between every
// pair of synchronize types and delivers: whatever was dropped (stSingleBuffer),
// what the callback saw rises; a value sent under stNone after it all is the
// last seen.
TEST(MainThreadQueue, SwitchesWhileAProducerSendsNeverReorderTheValues) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<TIntQueue> q = TIntQueue::Create(lock);
  std::mutex gotMutex;
  std::vector<int32_t> got;
  const TProc<int32_t> record([&](int32_t AValue) {
    std::lock_guard guard(gotMutex);
    got.push_back(AValue);
  });
  constexpr int32_t Total = 20000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int32_t i = 0; i < Total; ++i) {
      // Under the owner's lock, as a component adds.
      Ref<ILockSection> hold = lock->WriteLock();
      q->Add(i, record);
    }
    done = true;
  });
  const TWYSynchronizeType types[] = {stNone, stQueue, stNone, stSingleBuffer, stQueue, stSingleBuffer};
  for (size_t round = 0; !done.load(); ++round) {
    q->SetSynchronizeType(types[round % std::size(types)]);
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  producer.join();
  q->SetSynchronizeType(stNone);
  // Values may still take every slot: the last one waits for a delivery to
  // free one, so the main thread goes on delivering until it is in.
  std::atomic<bool> lastIn{false};
  std::thread last([&] {
    q->Add(Total, record);
    lastIn = true;
  });
  const bool in = KVWaitUntil([&] { return lastIn.load(); }, [] { ProcessMainThreadExecuteQueueAll(); });
  if (!in) q->Close(); // lets it go, so the failure does not hang
  last.join();
  ASSERT_TRUE(in) << "the last value never found a slot";
  ProcessMainThreadExecuteQueueAll();
  std::lock_guard guard(gotMutex);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << "an older value after a newer one";
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a value seen twice";
  EXPECT_EQ(got.back(), Total);
}

} // namespace
