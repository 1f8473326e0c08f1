// Clocks: the payout of clock generators driven tick by tick from a
// hand-driven time source, the master clock's life, generators stopping
// themselves, the clock threads and the main-thread buffer queue.
#include "BufferTestSupport.h"
#include "FundoraTestSupport.h"

#include "ReportTestSupport.h"
#include "WYClockGen.h"
#include "WaitTestSupport.h"

#include <limits>
#include <thread>

namespace Korvane::FundoraTest {
namespace {

class Clocks : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(TSMediaMasterClock::Running()) << "a generator of another test is still alive";
    TSMediaMasterClock::SetTimeSource(FTime);
  }
  void TearDown() override { TSMediaMasterClock::SetTimeSource(nullptr); }

  // The master clock's tick.
  void Tick() { FTime->AdvanceMs(1); }

  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

// Counts the calls of a generator and lets the test wait for them.
struct CallCounter {
  std::atomic<int32_t> Calls{0};
  Ref<TSemaphore> Signal{TSemaphore::Create(0, 1000000)};
  TProc<> Proc() {
    return [this] {
      Calls.fetch_add(1);
      Signal->Release();
    };
  }
  void WaitForCalls(int32_t ACount) {
    for (int32_t i = 0; i < ACount; ++i) ASSERT_TRUE(Signal->WaitFor(kGuardMs));
  }
};

TEST_F(Clocks, GeneratorPaysOutOneCallPerWholeIntervalElapsed) {
  struct Case {
    int64_t Interval;
    std::vector<uint64_t> PerTick; // calls paid out by ticks 1, 2, 3, ...
  };
  const Case cases[] = {
      {10000, {0, 1, 1, 1, 1, 1}},
      {2500, {3, 4, 4, 4, 4}},
      // An accumulator of exactly 15000 does not pay out: calls on ticks 2, 4, 5, 7, 8, 10, 11.
      {15000, {0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1}},
      {20000, {0, 0, 1, 0, 1, 0}},
      {3000, {3, 3, 3, 4, 3, 3, 4, 3}},
  };
  for (const Case& c : cases) {
    CallCounter counter;
    Ref<TWYClockGen> gen(TWYClockGen::Create(String("TestClock"), c.Interval, counter.Proc()));
    uint64_t total = 0;
    for (size_t tick = 0; tick < c.PerTick.size(); ++tick) {
      Tick();
      total += c.PerTick[tick];
      EXPECT_EQ(gen->PaidOut(), total) << "interval " << c.Interval << ", tick " << tick + 1;
    }
    counter.WaitForCalls(int32_t(total));
    gen = nullptr; // terminates the thread and waits for it
    EXPECT_EQ(counter.Calls.load(), int32_t(total)) << "interval " << c.Interval << ": every owed call runs once";
  }
}

// Over a long run the payout keeps to the elapsed time: after N ticks of
// 10000 units exactly the whole intervals past the held one are paid, at any
// interval from far below a tick to far above the run.
TEST_F(Clocks, GeneratorPayoutDoesNotDriftOverALongRun) {
  const struct {
    int64_t Interval;
    int64_t Ticks;
  } cases[] = {{3000, 10000}, {7, 300}, {9999, 10000}, {10001, 10000}, {1, 30}, {333333, 10000},
               {std::numeric_limits<int64_t>::max(), 1000}};
  for (const auto& c : cases) {
    Ref<TWYClockGen> gen(TWYClockGen::Create(String("LongRun"), c.Interval, TProc<>([] {})));
    for (int64_t t = 0; t < c.Ticks; ++t) Tick();
    // The accumulator pays while it holds more than one interval.
    const int64_t elapsed = c.Ticks * 10000;
    const uint64_t owed = elapsed <= c.Interval ? 0 : uint64_t((elapsed + c.Interval - 1) / c.Interval - 1);
    EXPECT_EQ(gen->PaidOut(), owed) << "interval " << c.Interval;
    gen = nullptr;
  }
}

TEST_F(Clocks, MasterClockRunsExactlyWhileGeneratorsExist) {
  CallCounter counter;
  Ref<TWYClockGen> first(TWYClockGen::Create((TObject*)nullptr, 10000, counter.Proc()));
  ASSERT_TRUE(TSMediaMasterClock::Running());
  const uint32_t timer = TSMediaMasterClock::TimerID();
  Ref<TWYClockGen> second(TWYClockGen::Create(String("Second"), 5000, counter.Proc()));
  EXPECT_EQ(TSMediaMasterClock::TimerID(), timer) << "one timer serves every generator";
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 2);
  Tick();
  Tick();
  EXPECT_EQ(first->PaidOut(), 1u);
  EXPECT_EQ(second->PaidOut(), 3u);
  first = nullptr;
  EXPECT_TRUE(TSMediaMasterClock::Running());
  Tick();
  EXPECT_EQ(second->PaidOut(), 5u);
  second = nullptr;
  EXPECT_FALSE(TSMediaMasterClock::Running());
  EXPECT_EQ(TSMediaMasterClock::TimerID(), 0u);
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);

  Ref<TWYClockGen> again(TWYClockGen::Create(String("Again"), 10000, counter.Proc()));
  EXPECT_TRUE(TSMediaMasterClock::Running());
  EXPECT_NE(TSMediaMasterClock::TimerID(), timer) << "a new timer starts";
  Tick();
  Tick();
  EXPECT_EQ(again->PaidOut(), 1u) << "the new generator starts from an empty accumulator";
  again = nullptr;
}

TEST_F(Clocks, GeneratorReleasedFromItsOwnCallbackEndsWithoutWaitingForItself) {
  Ref<TWYClockGen> holder;
  Ref<TEvent> called(TEvent::Create());
  std::atomic<int32_t> calls{0};
  holder = TWYClockGen::Create(String("SelfStop"), 2500, TProc<TBasicThread*>([&](TBasicThread* AThread) {
                                 EXPECT_EQ(AThread, static_cast<TBasicThread*>(holder.Get()));
                                 if (calls.fetch_add(1) == 0) {
                                   holder = nullptr;
                                   called->Signal();
                                 }
                               }));
  Tick(); // three calls owed; the first releases the generator
  ASSERT_TRUE(called->WaitFor(kGuardMs));
  // The generator frees itself on its own thread, which unregisters it and
  // stops the master clock.
  ASSERT_TRUE(KVWaitUntil([] { return TSMediaMasterClock::LiveClockGenerators() == 0; }))
      << "the released generator never unregistered";
  EXPECT_FALSE(TSMediaMasterClock::Running());
  EXPECT_EQ(calls.load(), 1) << "a terminated generator makes no further calls";
}

// An event that raises on its second call, in either form (with or without
// the thread): that call's failure is reported once and the generator goes on
// paying out (it ended the thread, and the generator, still registered and
// ticked, called nothing more).
TEST_F(Clocks, AnEventThatRaisesIsReportedAndTheGeneratorGoesOn) {
  for (const bool withThread : {false, true}) {
    SCOPED_TRACE(withThread ? "with the thread" : "without the thread");
    TReportScope reports;
    CallCounter counter;
    const TProc<> counted = counter.Proc();
    const auto raising = [&counter, counted] {
      counted();
      if (counter.Calls.load() == 2) throw EWYException("The event failed");
    };
    Ref<TWYClockGen> gen =
        withThread ? Ref<TWYClockGen>(TWYClockGen::Create(String("Raising"), 2500,
                                                           TProc<TBasicThread*>([raising](TBasicThread*) { raising(); })))
                   : Ref<TWYClockGen>(TWYClockGen::Create(String("Raising"), 2500, TProc<>(raising)));
    Tick(); // three calls, the second raises
    counter.WaitForCalls(3);
    Tick(); // four more
    counter.WaitForCalls(4);
    EXPECT_EQ(counter.Calls.load(), 7);
    EXPECT_FALSE(gen->IsFinished());
    gen = nullptr;
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The event failed"});
  }
}

TEST_F(Clocks, GeneratorArgumentsAreChecked) {
  struct Case {
    std::function<void()> Make;
    int32_t Line;
  };
  const Case cases[] = {
      {[] { TWYClockGen::Create((TObject*)nullptr, 10000, TProc<>()); }, 202},
      {[] { TWYClockGen::Create(String("N"), 10000, TProc<>()); }, 214},
      {[] { TWYClockGen::Create((TObject*)nullptr, 10000, TProc<TBasicThread*>()); }, 226},
      {[] { TWYClockGen::Create(String("N"), 10000, TProc<TBasicThread*>()); }, 233},
      {[] { TWYClockGen::Create(String("N"), 0, TProc<>([] {})); }, 241},
      {[] { TWYClockGen::Create(String("N"), -5, TProc<>([] {})); }, 241},
  };
  for (const Case& c : cases) {
    try {
      c.Make();
      ADD_FAILURE() << "line " << c.Line << ": no assertion";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.UnitName(), "WYClockGen");
      EXPECT_EQ(e.Line(), c.Line);
    }
  }
  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0) << "a refused generator is not counted";
  EXPECT_FALSE(TSMediaMasterClock::Running());
}

TEST(ClockThreads, RunTheirProcedurePerClockAndStopWhenReleased) {
  CallCounter counter;
  {
    Ref<IWYClockThread> thread(TWYClockThread::Create((TObject*)nullptr, counter.Proc()));
    EXPECT_EQ(thread->GetPriority(), tpHighest);
    for (int i = 0; i < 5; ++i) thread->Clock();
    counter.WaitForCalls(5);
    EXPECT_EQ(counter.Calls.load(), 5) << "each clock counts";
  }
  CallCounter events;
  {
    Ref<IWYEventClockThread> thread(TWYEventClockThreadImpl::Create((TObject*)nullptr, events.Proc()));
    EXPECT_EQ(thread->GetPriority(), tpHighest);
    thread->Clock();
    events.WaitForCalls(1);
    thread->Clock();
    events.WaitForCalls(1);
    // Releasing it while it waits for a clock must not hang.
  }
  EXPECT_EQ(events.Calls.load(), 2);
}

// A procedure that raises on its second run, on either clock thread: that
// run's failure is reported once and the thread goes on running it per Clock
// (it ended the thread, and later clocks ran nothing).
TEST(ClockThreads, AProcedureThatRaisesIsReportedAndTheThreadGoesOn) {
  struct TRaising {
    std::atomic<int32_t> Calls{0};
    Ref<TSemaphore> Signal{TSemaphore::Create(0, 1000)};
    TProc<> Proc() {
      return [this] {
        const int32_t call = ++Calls;
        Signal->Release();
        if (call == 2) throw EWYException("The clock failed");
      };
    }
    bool WaitForCall() { return Signal->WaitFor(kGuardMs); }
  };
  const auto check = [](IThread& AThread, TRaising& ARaising, const TProc<>& AClock) {
    TReportScope reports;
    for (int32_t i = 0; i < 4; ++i) {
      AClock();
      ASSERT_TRUE(ARaising.WaitForCall()) << "run " << i + 1;
    }
    EXPECT_EQ(ARaising.Calls.load(), 4);
    EXPECT_FALSE(AThread.IsTerminated());
    // The report comes before the third run.
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The clock failed"});
  };
  {
    SCOPED_TRACE("counting");
    TRaising raising;
    Ref<IWYClockThread> thread(TWYClockThread::Create((TObject*)nullptr, raising.Proc()));
    check(*thread, raising, [&] { thread->Clock(); });
  }
  {
    SCOPED_TRACE("event");
    TRaising raising;
    Ref<IWYEventClockThread> thread(TWYEventClockThreadImpl::Create((TObject*)nullptr, raising.Proc()));
    check(*thread, raising, [&] { thread->Clock(); });
  }
}

// ---------------------------------------------------------------------------
// Main-thread buffer queue (the test's thread is the main thread)

struct Receiver {
  std::vector<int64_t> Got;
  void OnBuffer(TObject*, const Ref<IWYData>& ABuffer) { Got.push_back(TagValue(ABuffer)); }
};

using QueuePtr = std::unique_ptr<TWYMainThreadBufferQueue, void (*)(TObject*)>;

QueuePtr MakeQueue(Receiver& AReceiver) {
  return QueuePtr(TWYMainThreadBufferQueue::Create(TWYBufferNotifyEvent(&AReceiver, &Receiver::OnBuffer)),
                  [](TObject* AObject) { AObject->Free(); });
}

std::vector<int64_t> Sequence(int64_t ACount) {
  std::vector<int64_t> v(static_cast<size_t>(ACount));
  for (int64_t i = 0; i < ACount; ++i) v[size_t(i)] = i;
  return v;
}

TEST(MainThreadBufferQueue, DeliversQueuedBuffersInOrderOrOnlyTheFirstOfABurst) {
  for (bool queue : {true, false}) {
    Receiver receiver;
    QueuePtr q = MakeQueue(receiver);
    std::thread producer([&] {
      for (int64_t i = 0; i < 5; ++i) q->AddBuffer(Tag(i), queue);
    });
    producer.join();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(receiver.Got, queue ? Sequence(5) : std::vector<int64_t>{0}) << "queue " << queue;
  }
}

TEST(MainThreadBufferQueue, ProducerWaitsWhileEveryDeliverySlotIsTaken) {
  Receiver receiver;
  QueuePtr q = MakeQueue(receiver);
  const int64_t total = WYMainThreadPendingDeliveries + 1;
  std::atomic<int64_t> added{0};
  std::thread producer([&] {
    for (int64_t i = 0; i < total; ++i) {
      q->AddBuffer(Tag(i), true);
      added.fetch_add(1);
    }
  });
  const bool filled = KVWaitUntil([&] { return added.load() >= WYMainThreadPendingDeliveries; });
  EXPECT_TRUE(filled) << "the producer stopped before every delivery slot was taken";
  EXPECT_EQ(MainThreadExecutePending(), size_t(WYMainThreadPendingDeliveries));
  EXPECT_EQ(added.load(), WYMainThreadPendingDeliveries) << "the 601st waits for a delivery";
  ProcessMainThreadExecuteQueueAll();
  producer.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(receiver.Got, Sequence(total));
}

// On the main thread a full queue delivers what is pending instead of
// waiting for the main thread itself.
TEST(MainThreadBufferQueue, MainThreadNeverBlocksOnItself) {
  Receiver receiver;
  QueuePtr q = MakeQueue(receiver);
  const int64_t total = 2 * WYMainThreadPendingDeliveries + 7;
  for (int64_t i = 0; i < total; ++i) q->AddBuffer(Tag(i), true);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(receiver.Got, Sequence(total)) << "nothing lost, nothing reordered";
}

TEST(MainThreadBufferQueue, ClearAndDestructionDropUndeliveredBuffers) {
  Receiver receiver;
  {
    QueuePtr q = MakeQueue(receiver);
    q->AddBuffer(Tag(1), true);
    q->AddBuffer(Tag(2), true);
    q->Clear();
    q->AddBuffer(Tag(3), true);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(receiver.Got, std::vector<int64_t>{3});
    // The cleared deliveries gave back their slots.
    for (int64_t i = 0; i < WYMainThreadPendingDeliveries; ++i) q->AddBuffer(Tag(i), false);
    EXPECT_EQ(MainThreadExecutePending(), size_t(WYMainThreadPendingDeliveries));
  }
  EXPECT_EQ(MainThreadExecutePending(), 0u) << "a queue that goes drops its deliveries";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(receiver.Got, std::vector<int64_t>{3});
}

} // namespace
} // namespace Korvane::FundoraTest
