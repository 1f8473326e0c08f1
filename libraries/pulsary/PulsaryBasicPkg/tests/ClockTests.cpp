// The clock generator in its four modes and read from a stored diagram, the
// counter and the frequency meter, on hand-driven time.
#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>

#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "MainThreadTestSupport.h"
#include "PXClockGen.h"
#include "PXEvents.h"
#include "PXMeasurement.h"
#include "PXStopWatch.h"
#include "PulsaryTestSupport.h"
#include "QBFlipFlops.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

struct TCounterEvents {
  std::vector<int64_t> Results;
  void Result(TObject*, int64_t AValue) { Results.push_back(AValue); }
};

using PreciseClock = TimedTest;

TEST_F(PreciseClock, CounterAndMeterFollowTheMasterClock) {
  auto clock = Make<TPXClockGen>();
  auto counter = Make<TPXCounter>();
  auto meter = Make<TPXFrequencyMeter>();
  meter->Averaging()->SetEnabled(false);
  TRecorder<TRZInt64SinkPin, int64_t> counts;
  TRecorder<TRZRealSinkPin, double> rates;
  ASSERT_TRUE(clock->OutputPin()->Connect(counter->ClockInputPin()));
  ASSERT_TRUE(clock->OutputPin()->Connect(meter->ClockInputPin()));
  ASSERT_TRUE(counter->OutputPin()->Connect(counts.Pin.Get()));
  ASSERT_TRUE(meter->OutputPin()->Connect(rates.Pin.Get()));
  clock->SetRate(100);
  clock->Start();
  // A 100 000-unit period pays on master ticks 11, 21, ... 1001; the clock
  // thread is let catch up after each step (the guard only stops a hang).
  for (int32_t t = 1; t <= 1001; ++t) {
    Step(1);
    const size_t paid = t >= 11 ? size_t(t - 1) / 10 : 0;
    ASSERT_TRUE(KVWaitUntil([&] { return counts.Size() >= paid; })) << "tick " << t;
  }
  ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 1; }));
  std::vector<int64_t> expected;
  for (int64_t i = 1; i <= 100; ++i) expected.push_back(i);
  EXPECT_EQ(counts.Snapshot(), expected);
  EXPECT_EQ(counter->Count(), 100);
  EXPECT_NEAR(rates.Snapshot().front(), 100.0, 1.0);
  clock->Stop();
}

TEST_F(PreciseClock, SingleBufferDropsEventsButNotPinValuesAndAQueueHoldsTheProducer) {
  // A stalled main loop: OnResult sees fewer values than the pin.
  {
    TCounterEvents events;
    auto clock = Make<TPXClockGen>();
    auto counter = Make<TPXCounter>();
    counter->SetOnResult(TKVInt64Notify(&events, &TCounterEvents::Result));
    TRecorder<TRZInt64SinkPin, int64_t> counts;
    ASSERT_TRUE(clock->OutputPin()->Connect(counter->ClockInputPin()));
    ASSERT_TRUE(counter->OutputPin()->Connect(counts.Pin.Get()));
    clock->SetRate(1000);
    clock->Start();
    Step(51, false);
    ASSERT_TRUE(KVWaitUntil([&] { return counts.Size() >= 50; }));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(counts.Size(), 50u);
    ASSERT_EQ(events.Results.size(), 1u);
    EXPECT_EQ(events.Results[0], 1);
    clock->Stop();
  }
  // stQueue: the 601st value waits for a free slot, holding the ticking
  // thread, and goes on once the main loop drains.
  {
    TCounterEvents events;
    auto clock = Make<TPXClockGen>();
    auto counter = Make<TPXCounter>();
    counter->SetSynchronizeType(stQueue);
    counter->SetOnResult(TKVInt64Notify(&events, &TCounterEvents::Result));
    TRecorder<TRZInt64SinkPin, int64_t> counts;
    std::atomic<int64_t> ticker{0}; // the kernel's id of the thread that ticks
    Ref<TRZClockMultiSinkPin> tickerPin = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) {
      if (!ticker.load()) ticker = KVThreadId();
    });
    ASSERT_TRUE(clock->OutputPin()->Connect(tickerPin.Get()));
    ASSERT_TRUE(clock->OutputPin()->Connect(counter->ClockInputPin()));
    ASSERT_TRUE(counter->OutputPin()->Connect(counts.Pin.Get()));
    clock->SetRate(1000);
    clock->Start();
    Step(602, false);
    ASSERT_TRUE(KVWaitUntil([&] { return counter->Count() == 601; }));
    // Held in the 601st delivery: the ticking thread sleeps in its wait for a
    // slot (or has sent on), and its count never reached the pin.
    ASSERT_TRUE(KVWaitUntil([&] { return counts.Size() > 600 || KVSleepsOnFutex(ticker.load()); }));
    EXPECT_EQ(counts.Size(), 600u);
    ASSERT_TRUE(KVWaitUntil([&] { return counts.Size() == 601; }, [] { ProcessMainThreadExecuteQueueAll(); }));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(events.Results.size(), 601u);
    EXPECT_EQ(events.Results.back(), 601);
    clock->Stop();
  }
}

// The main thread stops the clock while its tick waits for a slot of a full
// main-thread queue: the stop waits for the tick, so the tick may not wait for
// the main thread. The stop ends at once and nothing queued is lost.
TEST_F(PreciseClock, StopFromTheMainThreadIntoAFullQueueEnds) {
  TCounterEvents events;
  auto clock = Make<TPXClockGen>();
  auto counter = Make<TPXCounter>();
  counter->SetSynchronizeType(stQueue);
  counter->SetOnResult(TKVInt64Notify(&events, &TCounterEvents::Result));
  ASSERT_TRUE(clock->OutputPin()->Connect(counter->ClockInputPin()));
  clock->SetRate(1000);
  clock->Start();
  Step(602, false);
  ASSERT_TRUE(KVWaitUntil([&] { return counter->Count() == 601; })) << "the 601st tick reaches the counter";
  EXPECT_TRUE(KVMainThreadStepEnds([&] { clock->Stop(); })) << "the stop waits for a tick that waits for it";
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(events.Results.size(), 601u);
  EXPECT_EQ(events.Results.back(), 601);
}

// A running precise clock given a rate far below one tick a second makes its
// tick source with the longest period, and ticks no more.
struct TTickCount {
  std::atomic<int32_t> Ticks{0};
  void Clock(TObject*) { ++Ticks; }
};

// Two clocks wired in a loop, each ticking the other's clock input (wires a
// user may draw): a tick of one clock's thread waits for the other's lock,
// held while the other's tick comes round into the first. The clock's own
// tick goes out with its lock given up, so that tick goes in and both go on
// (each waited for the other's lock for ever, the diagram frozen).
TEST_F(PreciseClock, ClocksTickingEachOtherInALoopBothGoOn) {
  auto a = Make<TPXClockGen>();
  auto b = Make<TPXClockGen>();
  TTickCounter fromA, fromB;
  ASSERT_TRUE(a->OutputPin()->Connect(b->ClockInputPin()));
  ASSERT_TRUE(b->OutputPin()->Connect(a->ClockInputPin()));
  ASSERT_TRUE(a->OutputPin()->Connect(fromA.Pin.Get()));
  ASSERT_TRUE(b->OutputPin()->Connect(fromB.Pin.Get()));
  a->SetRate(1000); // a tick per master tick, from the second on
  b->SetMode(tcmExternal);
  b->Start();
  a->Start();
  ASSERT_TRUE(KVMainThreadStepEnds([&] {
    // B's lock held as B's own tick holds it, while A's thread ticks into B.
    Ref<ILockSection> ticking = b->Lock()->WriteLock();
    Step(2, false);
    ASSERT_TRUE(KVWaitUntil([&] { return b->Lock()->GetAccess()->HasWaiters(); })) << "A's tick never came";
    b->Pump(); // round the loop into A
  })) << "the loop's ticks hang";
  ASSERT_TRUE(KVWaitUntil([&] { return fromA.Ticks.load() == 1 && fromB.Ticks.load() == 2; }))
      << "A ticked " << fromA.Ticks.load() << ", B " << fromB.Ticks.load();
  a->Stop();
  b->Stop();
}

// Relaying clocks in a loop of wires, each output ticking the next one's clock
// input (one wired to itself is the smallest loop): a pump of the first sends
// one tick round the loop, which ends where it comes round (it was relayed
// for ever, until the stack ran out).
TEST_F(PreciseClock, RelayingClocksInALoopTickOnceEach) {
  for (int32_t size : {1, 2}) {
    SCOPED_TRACE(size);
    std::vector<TOwned<TPXClockGen>> loop;
    std::vector<std::unique_ptr<TTickCounter>> out;
    for (int32_t i = 0; i < size; ++i) {
      loop.push_back(Make<TPXClockGen>());
      loop[i]->SetMode(tcmExternal);
      out.push_back(std::make_unique<TTickCounter>());
      ASSERT_TRUE(loop[i]->OutputPin()->Connect(out[i]->Pin.Get()));
    }
    for (int32_t i = 0; i < size; ++i) ASSERT_TRUE(loop[i]->OutputPin()->Connect(loop[(i + 1) % size]->ClockInputPin()));
    for (auto& c : loop) c->Start();
    loop[0]->Pump();
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(out[i]->Ticks.load(), 1) << "clock " << i;
    for (auto& c : loop) c->Stop();
  }
}

TEST_F(PreciseClock, ARateFarBelowOneHertzMakesTheLongestPeriod) {
  auto clock = Make<TPXClockGen>();
  TTickCount count;
  clock->SetOnClock(TNotifyEvent(&count, &TTickCount::Clock));
  clock->SetRate(100);
  clock->Start();
  ASSERT_NO_THROW(clock->SetRate(1e-13f));
  EXPECT_EQ(clock->Rate(), 1e-13f);
  Step(100);
  EXPECT_EQ(count.Ticks.load(), 0);
  clock->Stop();
}

// An OnClock handler that raises on its second tick, on the precise clock's
// thread and on the full-speed pump thread: that tick's failure is reported
// once and the clock goes on ticking (it ended the thread, and the clock,
// still enabled, ticked no more). Stopped and started, it ticks again.
TEST_F(PreciseClock, AnOnClockThatRaisesOnTheClocksThreadIsReportedAndTheClockGoesOn) {
  struct TRaising {
    std::atomic<int32_t> Ticks{0};
    void Clock(TObject*) {
      if (++Ticks == 2) throw EWYException("The handler failed");
    }
  };
  for (const TPXClockMode mode : {tcmPreciseTime, tcmFullSpeed}) {
    SCOPED_TRACE(int(mode));
    TReportScope reports;
    TRaising handler;
    auto clock = Make<TPXClockGen>();
    clock->SetRate(1000);
    clock->SetMode(mode);
    clock->SetOnClock(TNotifyEvent(&handler, &TRaising::Clock));
    clock->Start();
    const auto ticksReach = [&](int32_t ACount) {
      return KVWaitUntil([&] { return handler.Ticks.load() >= ACount; }, [&] { Step(1); });
    };
    ASSERT_TRUE(ticksReach(5)) << "ticks after the raise";
    clock->Stop();
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The handler failed"});
    const int32_t before = handler.Ticks.load();
    clock->Start();
    EXPECT_TRUE(ticksReach(before + 2)) << "started again";
    clock->Stop();
    EXPECT_EQ(reports.Messages().size(), 1u);
  }
}

// A clock (Rate 1000, in AMode) whose OnClock, at its third tick, starts
// AOther (a stop or a change) on another thread, waits until that thread
// holds the stop section, which waits for the tick thread to end, and then
// calls AInTick (a stop, a free) on the clock. Answers the handler once both
// threads have returned; nil when they wait for each other (the clock and the
// handler are then left to them). AStep drives the hand-driven time.
struct TRaceInTick {
  TPXClockGen* Clock = nullptr;
  void (*InTick)(TPXClockGen*) = nullptr;
  std::atomic<int32_t> Ticks{0};
  std::atomic<bool> Returned{false};
  Ref<TEvent> Go = TEvent::Create(rmManualReset);
  void Clock3(TObject*) {
    if (++Ticks != 3) return;
    Go->Signal();
    auto* lock = dynamic_cast<TBasicLockChangeNotifyLock*>(Clock->Lock()->GetInstance());
    EXPECT_TRUE(KVWaitUntil([&] { return !Clock->Lock()->WriteLock() && !lock->IsStopPending(); }));
    InTick(Clock);
    Returned = true;
  }
};
TRaceInTick* RaceInTick(TPXClockMode AMode, void (*AInTick)(TPXClockGen*), void (*AOther)(TPXClockGen*),
                        const std::function<void()>& AStep) {
  auto* handler = new TRaceInTick;
  TPXClockGen* clock = TPXClockGen::Create(nullptr);
  handler->Clock = clock;
  handler->InTick = AInTick;
  clock->SetRate(1000);
  clock->SetMode(AMode);
  clock->SetOnClock(TNotifyEvent(handler, &TRaceInTick::Clock3));
  clock->Start();
  auto other = std::make_shared<std::promise<void>>();
  std::future<void> otherDone = other->get_future();
  std::thread([clock, handler, other, AOther] {
    handler->Go->WaitFor();
    AOther(clock);
    other->set_value();
  }).detach();
  if (!KVWaitUntil([&] { return otherDone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, AStep))
    return nullptr;
  EXPECT_TRUE(KVWaitUntil([&] { return handler->Returned.load(); })) << "the handler returned";
  return handler;
}

// The other thread's part: a stop, or a change that rebuilds the tick source.
struct TOtherPart {
  const char* Name;
  void (*Apply)(TPXClockGen*);
};
constexpr TOtherPart OtherStop{"Stop", [](TPXClockGen* AClock) { AClock->Stop(); }};
constexpr TOtherPart OtherRate{"Rate", [](TPXClockGen* AClock) { AClock->SetRate(500); }};
constexpr TOtherPart OtherMode{"Mode", [](TPXClockGen* AClock) {
                                 AClock->SetMode(AClock->Mode() == tcmPreciseTime ? tcmFullSpeed : tcmPreciseTime);
                               }};

// RaceInTick in both modes against each of AOthers; ABody checks the handler
// once both threads have returned (it is freed after).
template <class F>
void EachRaceInTick(std::initializer_list<TOtherPart> AOthers, void (*AInTick)(TPXClockGen*),
                    const std::function<void()>& AStep, F&& ABody) {
  for (const TPXClockMode mode : {tcmPreciseTime, tcmFullSpeed})
    for (const TOtherPart& other : AOthers) {
      SCOPED_TRACE(std::to_string(int(mode)) + " " + other.Name);
      TRaceInTick* handler = RaceInTick(mode, AInTick, other.Apply, AStep);
      if (!handler) {
        ADD_FAILURE() << "the two threads wait for each other";
        return;
      }
      ABody(*handler);
      delete handler;
    }
}

// The clock a stop from its OnClock left (RaceInTick): stopped, no tick
// comes, and it starts again.
void StoppedAndStartsAgain(TRaceInTick& AHandler, const std::function<void(int32_t)>& AStep) {
  TPXClockGen* clock = AHandler.Clock;
  EXPECT_FALSE(clock->Enabled());
  const int32_t before = AHandler.Ticks.load();
  AStep(5);
  EXPECT_EQ(AHandler.Ticks.load(), before) << "stopped";
  clock->Start();
  EXPECT_TRUE(KVWaitUntil([&] { return AHandler.Ticks.load() > before + 1; }, [&] { AStep(1); }))
      << "started again";
  clock->Free();
}

// OnClock stops the clock on its own thread while another thread stops it
// too: the other thread holds the stop section and waits for the tick thread
// to end, and the handler's stop waited for that section, each for the
// other, for good. The handler's stop now leaves it to the other thread;
// both return, the clock is stopped, and it starts again.
TEST_F(PreciseClock, AnOnClockThatStopsTheClockWhileAnotherThreadStopsItDoesNotDeadlock) {
  EachRaceInTick({OtherStop}, [](TPXClockGen* AClock) { AClock->Stop(); }, [&] { Step(1); },
                 [&](TRaceInTick& AHandler) { StoppedAndStartsAgain(AHandler, [&](int32_t AMs) { Step(AMs); }); });
}

// OnClock stops the clock on its own thread while another thread rebuilds its
// tick source (a new Rate or Mode). The other thread holds the stop section
// and waits for the tick thread to end, so the handler's stop is refused; it
// was dropped, and the rebuild made a new tick source for a clock still
// enabled: it ticked on. The refused stop is now owed to that thread, whose
// release of the tick source ends the clock.
TEST_F(PreciseClock, AnOnClockThatStopsTheClockWhileAnotherThreadRebuildsItsTickSourceStopsIt) {
  EachRaceInTick({OtherRate, OtherMode}, [](TPXClockGen* AClock) { AClock->Stop(); }, [&] { Step(1); },
                 [&](TRaceInTick& AHandler) { StoppedAndStartsAgain(AHandler, [&](int32_t AMs) { Step(AMs); }); });
}

// OnClock frees the clock on its own thread while another thread stops it
// (or rebuilds its tick source). The other thread holds the stop section and
// waits for the tick thread to end, and the free waited for that section,
// each for the other, for good. The other thread now leaves the tick thread
// to end by itself; the free goes on once that thread's section is over, and
// the tick thread ends after it.
TEST_F(PreciseClock, AnOnClockThatFreesTheClockWhileAnotherThreadStopsItDoesNotDeadlock) {
  EachRaceInTick({OtherStop, OtherRate}, [](TPXClockGen* AClock) { AClock->Free(); }, [&] { Step(1); },
                 [&](TRaceInTick& AHandler) {
                   EXPECT_TRUE(KVWaitUntil([] { return TSMediaMasterClock::LiveClockGenerators() == 0; },
                                           [&] { Step(1); }))
                       << "the tick thread ended";
                   EXPECT_EQ(AHandler.Ticks.load(), 3) << "no tick after the free";
                 });
}

// OnClock, on the tick source's own thread, changes two properties that each
// rebuild the tick source (a new Rate twice, a new Mode and Rate): the second
// change ends the tick source the first one made. It waited for every tick
// under way to end, its own tick included, so the tick thread waited for
// itself for good (the clock ticked no more, and the next stop hung). Both
// changes now apply: the clock ticks on in the mode and at the rate set last,
// and stops.
TEST_F(PreciseClock, AnOnClockThatRebuildsTheTickSourceTwiceGoesOn) {
  struct TChanges {
    TPXClockGen* Clock = nullptr;
    std::function<void(TPXClockGen*)> Change;
    std::atomic<int32_t> Ticks{0};
    std::atomic<bool> Returned{false};
    void Tick(TObject*) {
      if (++Ticks != 3) return;
      Change(Clock);
      Returned = true;
    }
  };
  const struct {
    const char* Name;
    TPXClockMode From, To;
    float Rate;
    void (*Change)(TPXClockGen*);
  } cases[] = {
      {"precise, Rate twice", tcmPreciseTime, tcmPreciseTime, 250,
       [](TPXClockGen* AClock) {
         AClock->SetRate(500);
         AClock->SetRate(250);
       }},
      {"full speed, Rate twice", tcmFullSpeed, tcmFullSpeed, 250,
       [](TPXClockGen* AClock) {
         AClock->SetRate(500);
         AClock->SetRate(250);
       }},
      {"full speed to precise, then Rate", tcmFullSpeed, tcmPreciseTime, 500,
       [](TPXClockGen* AClock) {
         AClock->SetMode(tcmPreciseTime);
         AClock->SetRate(500);
       }},
      {"precise to full speed, then Rate", tcmPreciseTime, tcmFullSpeed, 500,
       [](TPXClockGen* AClock) {
         AClock->SetMode(tcmFullSpeed);
         AClock->SetRate(500);
       }},
      {"precise, stopped and started, then Rate", tcmPreciseTime, tcmPreciseTime, 500,
       [](TPXClockGen* AClock) {
         AClock->Stop();
         AClock->Start();
         AClock->SetRate(500);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Left to the two threads when they wait for each other.
    auto* handler = new TChanges;
    TPXClockGen* clock = TPXClockGen::Create(nullptr);
    handler->Clock = clock;
    handler->Change = c.Change;
    clock->SetRate(1000);
    clock->SetMode(c.From);
    clock->SetOnClock(TNotifyEvent(handler, &TChanges::Tick));
    clock->Start();
    if (!KVWaitUntil([&] { return handler->Returned.load(); }, [&] { Step(1); })) {
      ADD_FAILURE() << "the tick thread waits for itself after " << handler->Ticks.load() << " ticks";
      continue;
    }
    EXPECT_EQ(clock->Mode(), c.To);
    EXPECT_EQ(clock->Rate(), c.Rate);
    EXPECT_EQ(clock->PumpThread() != nullptr, c.To == tcmFullSpeed) << "the running tick source";
    const int32_t before = handler->Ticks.load();
    EXPECT_TRUE(KVWaitUntil([&] { return handler->Ticks.load() > before + 5; }, [&] { Step(1); })) << "ticks on";
    {
      const THangGuard guard("stopping a clock whose OnClock rebuilt its tick source twice");
      clock->Free();
    }
    delete handler;
  }
}

// The meter's OnResult, run on its internal clock's thread (stNone), raises
// at the second period: that period's failure is reported once and the meter
// goes on measuring (it ended the thread: no period closed any more).
TEST_F(PreciseClock, AMeterWhoseResultRaisesOnItsClocksThreadGoesOnMeasuring) {
  struct TRaising {
    std::atomic<int32_t> Results{0};
    void Result(TObject*, double) {
      if (++Results == 2) throw EWYException("The result failed");
    }
  } handler;
  TReportScope reports;
  auto clock = Make<TPXClockGen>();
  auto meter = Make<TPXFrequencyMeter>();
  meter->SetSynchronizeType(stNone);
  meter->SetOnResult(TWYRealNotifyEvent(&handler, &TRaising::Result));
  ASSERT_TRUE(clock->OutputPin()->Connect(meter->ClockInputPin()));
  clock->SetRate(100);
  clock->Start();
  EXPECT_TRUE(KVWaitUntil([&] { return handler.Results.load() >= 4; }, [&] { Step(10); })) << "periods after the raise";
  clock->Stop();
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The result failed"});
}

// The meter's OnResult, run on its internal clock's thread (stNone), frees
// the meter at the first period: that period is the last it reports, and
// the clock's thread ends with it.
TEST_F(PreciseClock, AMeterWhoseResultFreesItOnItsClocksThreadEndsIt) {
  TKVFreeOnce<TPXFrequencyMeter> handler;
  struct TResult {
    TKVFreeOnce<TPXFrequencyMeter>& Handler;
    void Result(TObject*, double) { Handler.Free(); }
  } result{handler};
  auto clock = Make<TPXClockGen>();
  TPXFrequencyMeter* meter = TPXFrequencyMeter::Create(nullptr);
  handler.Owned = meter;
  meter->SetSynchronizeType(stNone);
  meter->SetOnResult(TWYRealNotifyEvent(&result, &TResult::Result));
  TRecorder<TRZRealSinkPin, double> rates;
  ASSERT_TRUE(meter->OutputPin()->Connect(rates.Pin.Get()));
  ASSERT_TRUE(clock->OutputPin()->Connect(meter->ClockInputPin()));
  clock->SetRate(100);
  clock->Start();
  {
    const THangGuard guard("a frequency meter's OnResult frees it on its clock's thread");
    EXPECT_TRUE(KVWaitUntil([&] { return handler.Calls.load() >= 1; }, [&] { Step(10); }));
    EXPECT_TRUE(KVWaitUntil([] { return TSMediaMasterClock::LiveClockGenerators() == 1; }, [&] { Step(1); }))
        << "the meter's clock thread ended";
  }
  Step(3000);
  clock->Stop();
  EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
  EXPECT_EQ(handler.Calls.load(), 1);
  EXPECT_EQ(rates.Size(), 0u) << "nothing sent by the freed meter";
}

TEST_F(PreciseClock, TFlipFlopTogglesOncePerTick) {
  auto clock = Make<TPXClockGen>();
  auto flip = Make<TQBTFlipFlop>();
  std::mutex mutex;
  std::vector<int32_t> outs;
  Ref<TQBRZBinarySinkPin> probe = TQBRZBinarySinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) {
    std::lock_guard guard(mutex);
    outs.push_back(AValue->ToInteger());
  });
  ASSERT_TRUE(clock->OutputPin()->Connect(flip->ClockPin()));
  ASSERT_TRUE(flip->OutputPin()->Connect(probe.Get()));
  clock->SetRate(100);
  clock->Start();
  for (int32_t t = 1; t <= 101; ++t) {
    Step(1);
    const size_t paid = t >= 11 ? size_t(t - 1) / 10 : 0;
    ASSERT_TRUE(KVWaitUntil([&] {
      std::lock_guard guard(mutex);
      return outs.size() >= paid;
    }));
  }
  clock->Stop();
  std::lock_guard guard(mutex);
  EXPECT_EQ(outs, (std::vector<int32_t>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
}

// A Start while another thread stops the clock is refused by the lock: the
// clock stays stopped, and says so, rather than reading Enabled with no tick
// source made; a later Start runs it.
TEST_F(PreciseClock, AStartWhileAnotherThreadStopsItLeavesItStopped) {
  auto clock = Make<TPXClockGen>();
  TTickCount count;
  clock->SetOnClock(TNotifyEvent(&count, &TTickCount::Clock));
  clock->SetRate(1000);
  clock->Start();
  clock->Stop();
  std::atomic<bool> held{false}, release{false};
  std::thread stopper([&] {
    Ref<ILockSection> stop = clock->Lock()->StopLock();
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  clock->Start(); // refused: the stop section is held
  release = true;
  stopper.join();
  Step(50);
  EXPECT_FALSE(clock->Enabled());
  EXPECT_EQ(count.Ticks.load(), 0);
  clock->Start();
  EXPECT_TRUE(clock->Enabled());
  Step(50);
  EXPECT_TRUE(KVWaitUntil([&] { return count.Ticks.load() >= 40; }));
  clock->Stop();
}

// A receiver of AClock in a loop of wires back into the clock's input: at
// the first operation AIs picks out (queries aside) it sends a tick round
// the loop from another thread and waits for it with a time-out, as its own
// lock would; Seen counts those operations. It answers nothing.
struct TLoopReceiver {
  TLoopReceiver(TPXClockGen* AClock, bool (*AIs)(const Ref<IRZNotifyOperation>&)) {
    EXPECT_TRUE(Round->Connect(AClock->ClockInputPin()));
    Pin = TRZClockMultiSinkPin::Create(
        nullptr, nullptr, [](TRZBasicPin*) {},
        TRZNotifyEvent([this, AIs](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
          if (AState.Contains(nsQuery) || !AIs(AOperation) || Seen++) return TRZNotifyResult(false);
          Ticking = std::async(std::launch::async, [this] {
            Round->Clock(1);
            FTicked = true;
          });
          Ticking.wait_for(std::chrono::seconds(5));
          return TRZNotifyResult(false);
        }));
  }
  ~TLoopReceiver() {
    if (Ticking.valid()) Ticking.wait();
    Round->Disconnect();
    Pin->Disconnect();
  }
  // Whether the tick got in before the wait ran out.
  bool Ticked() const { return FTicked; }

  Ref<TRZClockSourcePin> Round{TRZClockSourcePin::Create(nullptr)};
  Ref<TRZClockMultiSinkPin> Pin;
  std::atomic<int32_t> Seen{0};
  std::future<void> Ticking;

private:
  std::atomic<bool> FTicked{false};
};

// A clock in a loop of wires (its ticks relayed by another clock back into its
// clock input) started, or its mode or its handler changed, while a tick comes
// round on another thread: the start-rate operation of its activation reaches
// a receiver whose lock that thread holds while its tick waits for this
// clock's lock. The start goes out with the lock given up, as the ticks do, so
// the tick gets in (the setter held the lock over the start, and the two
// threads waited for each other for ever). The receiver here waits for the
// tick with a time-out, as its lock would.
TEST_F(PreciseClock, ATickUpALoopOnAnotherThreadWhileTheActivationGoesDownIsTaken) {
  struct TCase {
    const char* Name;
    std::function<void(TPXClockGen*)> Prepare, Change;
  };
  TTickCount count;
  const TCase cases[] = {
      {"Start", [](TPXClockGen*) {}, [](TPXClockGen* AClock) { AClock->Start(); }},
      {"OnClock",
       [](TPXClockGen* AClock) {
         AClock->SetMode(tcmFullSpeed); // no receiver asks for ticks: not activated
         AClock->Start();
       },
       [&](TPXClockGen* AClock) { AClock->SetOnClock(TNotifyEvent(&count, &TTickCount::Clock)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto clock = Make<TPXClockGen>();
    TLoopReceiver receiver(clock.get(), RZIsOperation<TRZStartRateOperation>);
    c.Prepare(clock.get());
    ASSERT_TRUE(clock->OutputPin()->Connect(receiver.Pin.Get()));
    c.Change(clock.get());
    EXPECT_EQ(receiver.Seen.load(), 1);
    EXPECT_TRUE(receiver.Ticked()) << "the tick got in while the start went down";
    clock->Stop();
  }
}

// Wired to a clock that already runs (a diagram edited while it runs), a
// stopwatch on its ticks divides by the clock's rate, and a frequency meter
// measures: each is given the start-rate operation it missed. Without it the
// stopwatch took the ticks for seconds and the meter never made its period.
TEST_F(PreciseClock, ReceiversWiredToARunningClockTakeItsStart) {
  auto clock = Make<TPXClockGen>();
  clock->SetRate(50);
  clock->Start();
  // A 200 000-unit period pays on master ticks 21, 41, ...
  auto paid = [](int32_t ATick) { return ATick >= 21 ? (ATick - 1) / 20 : 0; };
  TTickCounter before;
  ASSERT_TRUE(clock->OutputPin()->Connect(before.Pin.Get()));
  int32_t t = 0;
  auto stepTo = [&](int32_t AEnd) {
    for (; t < AEnd;) {
      Step(1);
      ++t;
      ASSERT_TRUE(KVWaitUntil([&] { return before.Ticks.load() >= paid(t); })) << "tick " << t;
    }
  };
  stepTo(100);
  auto watch = Make<TPXStopWatch>();
  auto meter = Make<TPXFrequencyMeter>();
  meter->Averaging()->SetEnabled(false);
  TRecorder<TRZRealSinkPin, double> seconds, rates;
  ASSERT_TRUE(watch->OutputPin()->Connect(seconds.Pin.Get()));
  ASSERT_TRUE(meter->OutputPin()->Connect(rates.Pin.Get()));
  TTickCounter during;
  ASSERT_TRUE(clock->OutputPin()->Connect(during.Pin.Get()));
  ASSERT_TRUE(clock->OutputPin()->Connect(watch->ClockPin()));
  ASSERT_TRUE(clock->OutputPin()->Connect(meter->ClockInputPin()));
  watch->Start();
  // The meter's one-second period, made when it joined, closes on master tick
  // 1101. Its own thread closes it: time stands until it has, or the ticks of
  // the steps after it would count in (a slow machine).
  stepTo(1101);
  ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 1; })) << "the meter closed no period";
  stepTo(1200);
  watch->Stop();
  clock->Stop();
  ASSERT_GT(during.Ticks.load(), 40);
  ASSERT_FALSE(seconds.Snapshot().empty());
  EXPECT_EQ(seconds.Snapshot().back(), during.Ticks.load() / 50.0);
  EXPECT_NEAR(rates.Snapshot().front(), 50.0, 1.0); // the tick on the closing master tick may fall either side
}

TEST(ClockPeriods, RateIsKeptPositiveAndPeriodsAtLeastOne) {
  auto clock = Make<TPXClockGen>();
  struct TRate {
    float Set;
    float Stored;
  };
  for (const TRate& r : {TRate{0, 0.001f}, TRate{-5, 0.001f}, TRate{NAN, 0.001f}, TRate{INFINITY, 0.001f},
                         TRate{250, 250}}) {
    clock->SetRate(r.Set);
    EXPECT_EQ(clock->Rate(), r.Stored) << r.Set;
  }
  struct TPeriod {
    float Rate;
    int64_t Precise;
    uint32_t Relaxed;
  };
  // A rate far below one tick a second gives the longest period each timer
  // can hold, not one that wraps.
  constexpr int64_t kLongest = std::numeric_limits<int64_t>::max();
  for (const TPeriod& p : {TPeriod{100, 100000, 10}, TPeriod{30, 333333, 33}, TPeriod{3e7f, 1, 1},
                           TPeriod{5000, 2000, 1}, TPeriod{2000, 5000, 1}, TPeriod{400, 25000, 2},
                           TPeriod{0.001f, 10000000000, 1000000}, TPeriod{1e-13f, kLongest, 4294967295u},
                           TPeriod{1e-40f, kLongest, 4294967295u}}) {
    EXPECT_EQ(TPXClockGen::PrecisePeriod(p.Rate), p.Precise) << p.Rate;
    EXPECT_EQ(TPXClockGen::RelaxedInterval(p.Rate), p.Relaxed) << p.Rate;
  }
}

// ---------------------------------------------------------------------------
// A stored diagram

// Reads each stored item, in the order given, into its component (every one
// made beforehand, as loading), and tells each it is loaded once all are
// read, as the editor and the headless loader read a diagram.
void ReadAsADiagram(const std::vector<std::pair<TComponent*, String>>& AItems) {
  TGlobalLoadingScope loading; // the items' Loaded when it ends
  for (const auto& [component, text] : AItems)
    TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(), ClassOf<TComponent>(), component,
                            component->Owner());
}

template <class T> T* MakeLoading(TComponent* ARoot, const char* AName) {
  TComponentState state;
  state.Include(csLoading);
  TComponentCreationScope scope(state);
  T* component = T::Create(ARoot);
  component->SetName(AName);
  return component;
}

using StoredClock = TimedTest;

// A stored clock of 50 ticks a second drives a stopwatch on its ticks: the
// start-rate operation the stopwatch divides by carries the stored Rate,
// whichever item is read first, so the seconds are the ticks over 50 (not
// over the default 30 that reading Enabled before Rate used to start with).
TEST_F(StoredClock, StartsWithItsStoredRate) {
  const String clockText = R"({"TPXClockGen":{"Enabled":true,"OutputPin":{"Links":["Watch1.ClockPin"]},"Mode":"%s",)"
                           R"("Rate":50.0}})";
  const String watchText = R"({"TPXStopWatch":{"ClockSource":"csExternal"}})";
  for (const char* mode : {"tcmPreciseTime", "tcmRelaxedTime"})
    for (bool clockFirst : {true, false}) {
      SCOPED_TRACE(String(mode) + (clockFirst ? ", clock read first" : ", stopwatch read first"));
      TOwned<TComponent> root(TComponent::Create(nullptr));
      root->SetName("Form1");
      auto* clock = MakeLoading<TPXClockGen>(root.get(), "Clock1");
      auto* watch = MakeLoading<TPXStopWatch>(root.get(), "Watch1");
      String text = clockText;
      text.replace(text.find("%s"), 2, mode);
      std::vector<std::pair<TComponent*, String>> items{{clock, text}, {watch, watchText}};
      if (!clockFirst) std::swap(items[0], items[1]);
      ReadAsADiagram(items);
      ASSERT_TRUE(clock->OutputPin()->IsConnectedTo(watch->ClockPin()));
      TTickCounter ticks;
      ASSERT_TRUE(clock->OutputPin()->Connect(ticks.Pin.Get()));
      TRecorder<TRZRealSinkPin, double> seconds;
      ASSERT_TRUE(watch->OutputPin()->Connect(seconds.Pin.Get()));
      watch->Start();
      // A 200 000-unit period pays on master ticks 21, 41, ...; the relaxed
      // timer's 20 ms on 20, 40, ...
      const bool precise = String(mode) == "tcmPreciseTime";
      for (int32_t t = 1; t <= 1000; ++t) {
        Step(1);
        const int32_t paid = precise ? (t >= 21 ? (t - 1) / 20 : 0) : t / 20;
        ASSERT_TRUE(KVWaitUntil([&] { return ticks.Ticks.load() >= paid; })) << "tick " << t;
      }
      watch->Stop();
      clock->Stop();
      ASSERT_GT(ticks.Ticks.load(), 40);
      EXPECT_EQ(seconds.Snapshot().back(), ticks.Ticks.load() / 50.0);
    }
}

// ---------------------------------------------------------------------------
// Relaxed mode

struct TClockEvents {
  std::atomic<int32_t> Calls{0};
  std::atomic<int32_t> OffMain{0};
  void Clock(TObject*) {
    ++Calls;
    if (!IsMainThread()) ++OffMain;
  }
};

using RelaxedClock = TimedTest;

TEST_F(RelaxedClock, TicksOnTheMainThreadAtTheRate) {
  struct TCase {
    float Rate;
    int32_t TicksPerSecond;
  };
  for (const TCase& c : {TCase{10, 10}, TCase{5000, 1000}}) {
    TClockEvents events;
    TTickCounter ticks;
    auto clock = Make<TPXClockGen>();
    ASSERT_TRUE(clock->OutputPin()->Connect(ticks.Pin.Get()));
    clock->SetMode(tcmRelaxedTime);
    clock->SetRate(c.Rate);
    clock->SetOnClock(TNotifyEvent(&events, &TClockEvents::Clock));
    clock->Start();
    Step(1000);
    EXPECT_EQ(ticks.Ticks.load(), c.TicksPerSecond) << c.Rate;
    EXPECT_EQ(events.Calls.load(), c.TicksPerSecond) << c.Rate;
    EXPECT_EQ(events.OffMain.load(), 0);
    clock->Stop();
    Step(100);
    EXPECT_EQ(ticks.Ticks.load(), c.TicksPerSecond) << "stopped";
  }
}

// ---------------------------------------------------------------------------
// Full speed and external mode

// The system thread of this process named AName: its id and nice value.
bool FindThread(const char* AName, int32_t& ATid, int32_t& ANice) {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != AName) continue;
    ATid = std::atoi(e->d_name);
    errno = 0;
    ANice = getpriority(PRIO_PROCESS, id_t(ATid));
    found = true;
    break;
  }
  closedir(dir);
  return found;
}

TEST(FullSpeedClock, PumpThreadRunsOnlyWhileAReceiverNeedsTicks) {
  auto clock = Make<TPXClockGen>();
  auto counter = Make<TPXCounter>();
  clock->SetMode(tcmFullSpeed);
  clock->Start();
  int32_t tid = 0, nice = 0;
  EXPECT_FALSE(FindThread("PumpThread", tid, nice)) << "nobody asked for ticks";
  ASSERT_TRUE(clock->OutputPin()->Connect(counter->ClockInputPin()));
  clock->Stop();
  clock->Start(); // asks again
  ASSERT_TRUE(KVWaitUntil([&] { return FindThread("PumpThread", tid, nice); }));
  ASSERT_TRUE(KVWaitUntil([&] { return counter->Count() > 100; }));
  // A lower priority needs no privilege; it shows at once on the same thread.
  clock->SetPriority(tpLower);
  int32_t tid2 = 0, nice2 = 0;
  ASSERT_TRUE(FindThread("PumpThread", tid2, nice2));
  EXPECT_EQ(tid2, tid);
  EXPECT_EQ(nice2, 5);
  // A disabled receiver answers that it needs nothing.
  counter->SetEnabled(false);
  clock->Stop();
  clock->Start();
  ASSERT_TRUE(KVWaitUntil([&] { return !FindThread("PumpThread", tid, nice); }));
  clock->Stop();
}

// The clock query of a full-speed clock goes down as its start does, with the
// lock given up: a tick coming round a loop of wires into the clock on
// another thread while a receiver is asked gets in (Start held the lock over
// the query, and the two threads waited for each other for ever).
TEST(FullSpeedClock, ATickUpALoopOnAnotherThreadWhileTheQueryGoesDownIsTaken) {
  auto clock = Make<TPXClockGen>();
  clock->SetMode(tcmFullSpeed);
  TLoopReceiver receiver(clock.get(), RZIsOperation<TRZClockQueryOperation>); // needs nothing
  ASSERT_TRUE(clock->OutputPin()->Connect(receiver.Pin.Get()));
  clock->Start();
  EXPECT_GE(receiver.Seen.load(), 1);
  EXPECT_TRUE(receiver.Ticked()) << "the tick got in while the query went down";
  int32_t tid = 0, nice = 0;
  EXPECT_FALSE(FindThread("PumpThread", tid, nice)) << "nobody asked for ticks";
  clock->Stop();
}

// A receiver tells the clock itself when it is switched: the clock spins on
// while one receiver still needs ticks, stops without being started again
// when none does, and spins again when one is back.
TEST(FullSpeedClock, SwitchingItsReceiversStopsAndRestartsThePumpThread) {
  auto clock = Make<TPXClockGen>();
  auto first = Make<TPXCounter>();
  auto second = Make<TPXCounter>();
  clock->SetMode(tcmFullSpeed);
  ASSERT_TRUE(clock->OutputPin()->Connect(first->ClockInputPin()));
  ASSERT_TRUE(clock->OutputPin()->Connect(second->ClockInputPin()));
  clock->Start();
  int32_t tid = 0, nice = 0;
  ASSERT_TRUE(KVWaitUntil([&] { return FindThread("PumpThread", tid, nice); }));
  first->SetEnabled(false);
  int64_t count = second->Count();
  ASSERT_TRUE(KVWaitUntil([&] { return second->Count() > count + 100; })) << "the other one still needs ticks";
  second->SetEnabled(false);
  ASSERT_TRUE(KVWaitUntil([&] { return !FindThread("PumpThread", tid, nice); }));
  EXPECT_TRUE(clock->Enabled());
  count = first->Count();
  first->SetEnabled(true);
  ASSERT_TRUE(KVWaitUntil([&] { return FindThread("PumpThread", tid, nice); }));
  ASSERT_TRUE(KVWaitUntil([&] { return first->Count() > count + 100; }));
  clock->Stop();
}

// The stopwatch, counting a full-speed clock's ticks, says so too when it is
// stopped (Enabled False) and started again.
TEST(FullSpeedClock, AStopWatchStoppedAndStartedStopsAndRestartsThePumpThread) {
  auto clock = Make<TPXClockGen>();
  auto watch = Make<TPXStopWatch>();
  clock->SetMode(tcmFullSpeed);
  ASSERT_TRUE(clock->OutputPin()->Connect(watch->ClockPin()));
  clock->Start();
  int32_t tid = 0, nice = 0;
  ASSERT_TRUE(KVWaitUntil([&] { return FindThread("PumpThread", tid, nice); }));
  watch->SetEnabled(false);
  ASSERT_TRUE(KVWaitUntil([&] { return !FindThread("PumpThread", tid, nice); }));
  watch->SetEnabled(true);
  ASSERT_TRUE(KVWaitUntil([&] { return FindThread("PumpThread", tid, nice); }));
  clock->Stop();
}

// A receiver switched off by its own handler, on the clock's pump thread
// inside a tick, stops that thread without waiting for itself.
TEST(FullSpeedClock, AReceiverSwitchedOffInsideATickStopsThePumpThread) {
  struct TSelfStop {
    void Process(TObject* ASender, bool&) {
      if (++Ticks == 100) static_cast<TPXGenericFilter*>(ASender)->SetEnabled(false);
    }
    std::atomic<int32_t> Ticks{0};
  } handler;
  auto clock = Make<TPXClockGen>();
  auto filter = Make<TPXGenericFilter>();
  filter->SetOnProcessData(TPXProcessNotify(&handler, &TSelfStop::Process));
  clock->SetMode(tcmFullSpeed);
  ASSERT_TRUE(clock->OutputPin()->Connect(filter->ClockInputPin()));
  clock->Start();
  int32_t tid = 0, nice = 0;
  ASSERT_TRUE(KVWaitUntil([&] { return handler.Ticks.load() >= 100; }));
  ASSERT_TRUE(KVWaitUntil([&] { return !FindThread("PumpThread", tid, nice); }));
  EXPECT_FALSE(filter->Enabled());
  const int32_t ticks = handler.Ticks.load();
  filter->SetEnabled(true);
  ASSERT_TRUE(KVWaitUntil([&] { return handler.Ticks.load() > ticks; }));
  clock->Stop();
}

TEST(ExternalClock, OneOutputTickAndOneOnClockPerInputTick) {
  TClockEvents events;
  auto clock = Make<TPXClockGen>();
  clock->SetMode(tcmExternal);
  clock->SetOnClock(TNotifyEvent(&events, &TClockEvents::Clock));
  Ref<TRZClockSourcePin> input = TRZClockSourcePin::Create(nullptr, nullptr);
  TTickCounter output;
  ASSERT_TRUE(input->Connect(clock->ClockInputPin()));
  ASSERT_TRUE(clock->OutputPin()->Connect(output.Pin.Get()));
  clock->Start();
  for (int32_t i = 0; i < 5; ++i) input->Clock();
  clock->Pump();
  EXPECT_EQ(output.Ticks.load(), 6);
  EXPECT_EQ(events.Calls.load(), 6);
  clock->Stop();
  for (int32_t i = 0; i < 5; ++i) input->Clock();
  clock->Pump();
  EXPECT_EQ(output.Ticks.load(), 6);
  EXPECT_EQ(events.Calls.load(), 6);
}

// The thread of the one clock generator alive has run every call paid so far.
bool ClockThreadSettled() {
  int32_t tid = 0, nice = 0;
  return KVWaitUntil([&] { return FindThread("TWYClockGen", tid, nice) && KVSleepsOnFutex(tid); });
}

// A frequency meter (averaging off) on a clock source of the test's own.
struct TMeterRig {
  TMeterRig() {
    Meter->Averaging()->SetEnabled(false);
    EXPECT_TRUE(Ticks->Connect(Meter->ClockInputPin()));
    EXPECT_TRUE(Meter->OutputPin()->Connect(Rates.Pin.Get()));
  }
  TOwned<TPXFrequencyMeter> Meter = Make<TPXFrequencyMeter>();
  Ref<TRZClockSourcePin> Ticks = TRZClockSourcePin::Create(nullptr, nullptr);
  TRecorder<TRZRealSinkPin, double> Rates;
};

// A clock whose Rate changes while it runs goes on from its last tick, in
// either timed mode: the next comes one new period after it, at once when
// that is past. Each change made a new tick source that counted from nought,
// so a rate changed more often than its period (swept by a binding, a slider
// dragged) never ticked at all.
TEST_F(PreciseClock, ARateChangedWhileItRunsKeepsTheTimeSinceTheLastTick) {
  for (TPXClockMode mode : {tcmPreciseTime, tcmRelaxedTime}) {
    SCOPED_TRACE(mode == tcmPreciseTime ? "precise" : "relaxed");
    auto clock = Make<TPXClockGen>();
    TTickCounter ticks;
    ASSERT_TRUE(clock->OutputPin()->Connect(ticks.Pin.Get()));
    // Every tick paid so far has run (a relaxed one on the main thread, in the step).
    auto settled = [&] { return mode != tcmPreciseTime || ClockThreadSettled(); };
    // 1 a second, then 2 a second once 600 ms have passed: the tick is due at once.
    clock->SetMode(mode);
    clock->SetRate(1);
    clock->Start();
    Step(600);
    ASSERT_TRUE(settled());
    ASSERT_EQ(ticks.Ticks.load(), 0);
    clock->SetRate(2);
    Step(2);
    ASSERT_TRUE(KVWaitUntil([&] { return ticks.Ticks.load() == 1; })) << "no tick once the new period was past";
    Step(500);
    ASSERT_TRUE(KVWaitUntil([&] { return ticks.Ticks.load() == 2; }));
    // Swept between 10 and 10.5 a second every 50 ms, half its period, for
    // 2 s: about 20 ticks (none when every change started the count anew).
    ASSERT_TRUE(settled());
    const int32_t before = ticks.Ticks.load();
    for (int32_t i = 0; i < 40; ++i) {
      clock->SetRate(i % 2 ? 10.5f : 10.0f);
      Step(50);
      ASSERT_TRUE(settled());
    }
    const int32_t swept = ticks.Ticks.load() - before;
    EXPECT_GE(swept, 19);
    EXPECT_LE(swept, 21);
    clock->Stop();
  }
}

// A meter on the internal clock whose ticks came without a stream start (a
// thread event, a main-thread event and a watchdog send none), or that was
// enabled after the start, measures from its first tick counted: it used to
// make its period clock at the start only, and showed nothing, ever.
TEST_F(PreciseClock, AMeterTickedWithoutAStartStillMeasures) {
  struct TCase {
    const char* Name;
    bool StartWhileDisabled;
  };
  for (const TCase& c : {TCase{"no start", false}, TCase{"enabled after the start", true}}) {
    SCOPED_TRACE(c.Name);
    TMeterRig rig;
    TPXFrequencyMeter* meter = rig.Meter.get();
    Ref<TRZClockSourcePin>& ticks = rig.Ticks;
    TRecorder<TRZRealSinkPin, double>& rates = rig.Rates;
    if (c.StartWhileDisabled) {
      meter->SetEnabled(false);
      ticks->Notify(TRZStartOperation::Create());
      ticks->Clock(); // not counted
      meter->SetEnabled(true);
    }
    // 25 ticks, one every 40 ms from the first: the period clock made at
    // the first pays on master tick 1001 after it.
    for (int32_t i = 0; i < 25; ++i) {
      ticks->Clock();
      Step(40);
    }
    Step(2);
    ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 1; })) << "the meter closed no period";
    EXPECT_EQ(rates.Snapshot().front(), 25.0);
    // The next second, without ticks: 0.
    Step(1000);
    ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 2; }));
    EXPECT_EQ(rates.Snapshot()[1], 0.0);
  }
}

// A meter switched to an external clock while it runs closes its periods on
// the external ticks only: its internal clock, still running, used to close
// one every second as well, so the readings mixed both periods. Switched
// back, the internal clock closes them again.
TEST_F(PreciseClock, AMeterSwitchedToAnExternalClockWhileItRunsClosesItsPeriodsOnly) {
  TMeterRig rig;
  TPXFrequencyMeter* meter = rig.Meter.get();
  Ref<TRZClockSourcePin>& ticks = rig.Ticks;
  TRecorder<TRZRealSinkPin, double>& rates = rig.Rates;
  ticks->Notify(TRZStartOperation::Create()); // the period clock pays on master ticks 1001, 2001, ...
  auto tick = [&](int32_t ACount) {
    for (int32_t i = 0; i < ACount; ++i) ticks->Clock();
  };
  tick(10);
  Step(1001);
  ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 1; }));
  meter->SetClockSource(csExternal);
  tick(7);
  Step(2000);
  ASSERT_TRUE(ClockThreadSettled()); // the periods paid so far are handled
  EXPECT_EQ(rates.Size(), 1u) << "the internal clock closed a period of an external meter";
  meter->Pump();
  meter->SetClockSource(csInternal);
  tick(4);
  Step(1000);
  ASSERT_TRUE(KVWaitUntil([&] { return rates.Size() >= 3; }));
  EXPECT_EQ(rates.Snapshot(), (std::vector<double>{10, 7, 4}));
}

TEST(FrequencyMeter, ExternalPeriodsAndAveraging) {
  auto meter = Make<TPXFrequencyMeter>();
  Ref<TRZClockSourcePin> ticks = TRZClockSourcePin::Create(nullptr, nullptr);
  Ref<TRZClockSourcePin> period = TRZClockSourcePin::Create(nullptr, nullptr);
  TRecorder<TRZRealSinkPin, double> rates;
  ASSERT_TRUE(ticks->Connect(meter->ClockInputPin()));
  ASSERT_TRUE(period->Connect(meter->ExternalClockPin()));
  ASSERT_TRUE(meter->OutputPin()->Connect(rates.Pin.Get()));
  meter->Averaging()->SetCount(2);
  ticks->Notify(TRZStartOperation::Create());
  for (int32_t n : {4, 2, 0}) {
    for (int32_t i = 0; i < n; ++i) ticks->Clock();
    period->Clock();
  }
  // Means of the last two periods: 4, (4 + 2) / 2, (2 + 0) / 2.
  EXPECT_EQ(rates.Snapshot(), (std::vector<double>{4, 3, 1}));
}

} // namespace
} // namespace Korvane::Testing
