#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Korvane.Timers.h"
#include "ReportTestSupport.h"
#include "WaitTestSupport.h"

using namespace Korvane;

namespace {
constexpr int64_t Ms = 1000000;
}

TEST(PeriodicTimer, DeliversExactlyTheDrivenTicksAndSkipsMissedOnes) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  std::atomic<int32_t> ticks{0};
  std::thread::id tickThread;
  Ref<TPeriodicTimer> timer = TPeriodicTimer::Create(1 * Ms, [&] {
    tickThread = std::this_thread::get_id();
    ++ticks;
  }, time);
  struct TStep {
    int64_t Advance;
    int32_t Expected; // ticks so far
  };
  const TStep steps[] = {
      {Ms / 2, 0}, {Ms / 2, 1}, {Ms, 2},     {Ms, 3},
      {5 * Ms, 4},          // a late wake-up: one tick, the missed ones are not made up
      {Ms - 1, 4}, {1, 5},  // the phase is kept after the skip
      {0, 5},
  };
  for (const TStep& step : steps) {
    time->Advance(step.Advance);
    EXPECT_EQ(ticks.load(), step.Expected) << "at " << time->Now();
  }
  EXPECT_NE(tickThread, std::this_thread::get_id());
  EXPECT_EQ(timer->Ticks(), 5u);
  timer = nullptr;
  time->Advance(10 * Ms); // nobody sleeps on it any more: returns at once
  EXPECT_EQ(ticks.load(), 5);
}

TEST(PeriodicTimer, NextDeadlineKeepsThePhase) {
  struct TCase {
    int64_t Deadline, Period, Now, Next;
  };
  const TCase cases[] = {{10, 10, 10, 20}, {10, 10, 19, 20}, {10, 10, 20, 30}, {10, 10, 57, 60}, {10, 3, 10, 13}};
  for (const TCase& c : cases) EXPECT_EQ(NextDeadline(c.Deadline, c.Period, c.Now), c.Next) << c.Now;
}

TEST(MultimediaTimer, OneShotEventFiresOnceAndKillingIsSafeFromItsOwnCallback) {
  Ref<TEvent> fired = TEvent::Create();
  uint32_t id = timeSetEvent(1, 0, [&] { fired->Signal(); }, TIME_ONESHOT);
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(fired->WaitFor(kKVWaitMs));
  EXPECT_TRUE(timeKillEvent(id));
  EXPECT_FALSE(timeKillEvent(id));

  // A periodic callback that kills its own timer does not wait for itself.
  struct TState {
    std::mutex Mutex;
    uint32_t Self = 0;
    Ref<TEvent> Killed = TEvent::Create();
    Ref<TEvent> Gone = TEvent::Create();
    ~TState() { Gone->Signal(); }
  };
  auto state = std::make_shared<TState>();
  Ref<TEvent> killed = state->Killed, gone = state->Gone;
  {
    std::lock_guard setup(state->Mutex);
    state->Self = timeSetEvent(1, 0, [state] {
      std::lock_guard guard(state->Mutex);
      if (uint32_t own = std::exchange(state->Self, 0)) {
        EXPECT_TRUE(timeKillEvent(own));
        state->Killed->Signal();
      }
    }, TIME_PERIODIC);
  }
  state = nullptr;
  ASSERT_TRUE(killed->WaitFor(kKVWaitMs));
  ASSERT_TRUE(gone->WaitFor(kKVWaitMs)); // the timer, and its callback, are gone
}

TEST(RelaxedTimer, TicksRunOnTheMainThreadAndDueTicksDoNotPileUp) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  int32_t ticks = 0;
  Ref<IRelaxedTimer> timer = TRelaxedTimer::Create(100, [&] {
    EXPECT_TRUE(IsMainThread());
    ++ticks;
  }, true, scheduler);
  time->AdvanceMs(99);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  time->AdvanceMs(1);
  time->AdvanceMs(100);
  time->AdvanceMs(100); // three ticks fell due, one is queued
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(ticks, 1);

  // Disabled: nothing; enabled again: a full interval from now.
  timer->SetEnabled(false);
  time->AdvanceMs(500);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  timer->SetEnabled(true);
  time->AdvanceMs(50);
  timer->Reset();
  time->AdvanceMs(99);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  time->AdvanceMs(1);
  timer->SetInterval(0); // the tick already queued is still delivered
  time->AdvanceMs(1000);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(ticks, 2);

  // A tick queued when the timer goes is dropped with it.
  timer->SetInterval(10);
  time->AdvanceMs(10);
  EXPECT_EQ(MainThreadExecutePending(), 1u);
  timer = nullptr;
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  EXPECT_EQ(ticks, 2);

  // Created disabled.
  Ref<IRelaxedTimer> idle = TRelaxedTimer::Create(10, [&] { ++ticks; }, false, scheduler);
  time->AdvanceMs(100);
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  EXPECT_FALSE(idle->GetEnabled());
}

// Timers freed in any order (enough to close up the scheduler's list more
// than once) leave the others ticking, in the order they were made, and
// the freed ones silent; timers made afterwards tick after them.
TEST(RelaxedTimer, TimersFreedInAnyOrderLeaveTheOthersTickingInTheOrderMade) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  std::vector<int32_t> ticked;
  std::vector<Ref<IRelaxedTimer>> timers;
  const auto make = [&](int32_t AIndex) {
    timers.push_back(TRelaxedTimer::Create(10, [&ticked, AIndex] { ticked.push_back(AIndex); }, true, scheduler));
  };
  for (int32_t i = 0; i < 60; ++i) make(i);
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 60; ++i) {
    if (i % 3 == 0 || (i > 20 && i < 45) || i == 59) timers[size_t(i)] = nullptr;
    else expected.push_back(i);
  }
  make(60);
  expected.push_back(60);
  for (const int32_t round : {0, 1}) {
    SCOPED_TRACE(round);
    ticked.clear();
    time->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(ticked, expected);
    for (int32_t i = 1; i < 20; ++i) timers[size_t(i)] = nullptr; // closes the list up again
    std::erase_if(expected, [](int32_t AIndex) { return AIndex < 20; });
  }
}

// The scheduler is woken only for a deadline before its next look: a timer
// made, enabled or reset to fall due earlier ticks on time; one pushed later
// ticks at its own deadline, not the old one.
TEST(RelaxedTimer, ADeadlineBeforeTheSchedulersNextLookIsKept) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  std::vector<String> ticked;
  Ref<IRelaxedTimer> slow = TRelaxedTimer::Create(1000, [&] { ticked.push_back("slow"); }, true, scheduler);
  time->AdvanceMs(100);
  Ref<IRelaxedTimer> made = TRelaxedTimer::Create(10, [&] { ticked.push_back("made"); }, true, scheduler);
  Ref<IRelaxedTimer> enabled = TRelaxedTimer::Create(20, [&] { ticked.push_back("enabled"); }, false, scheduler);
  enabled->SetEnabled(true);
  time->AdvanceMs(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(ticked, (std::vector<String>{"made"}));
  made->SetEnabled(false);
  time->AdvanceMs(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(ticked, (std::vector<String>{"made", "enabled"}));
  // Reset just before it falls due: the tick comes a full interval later.
  ticked.clear();
  time->AdvanceMs(15);
  enabled->Reset();
  time->AdvanceMs(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(ticked.empty());
  time->AdvanceMs(10);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(ticked, (std::vector<String>{"enabled"}));
  enabled->SetEnabled(false);
  ticked.clear();
  time->AdvanceMs(1000);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(ticked, (std::vector<String>{"slow"}));
}

// Many timers of mixed intervals, enabled, disabled, reset, given new
// intervals, freed and made between steps of mixed sizes, with the queue
// drained or not: every tick comes as a walk over all timers in the order made
// gives it (the model below), so the due ones tick in the order they were
// made whatever their deadlines, a late step gives each one tick, and a tick
// still queued drops the next.
TEST(RelaxedTimer, MixedTimersTickAsAWalkOverEveryTimerInTheOrderMade) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  struct TModel {
    uint32_t Interval;
    bool Enabled;
    int64_t Deadline;
    bool Pending = false;
    bool Alive = true;
  };
  std::vector<TModel> model;
  std::vector<Ref<IRelaxedTimer>> timers;
  std::vector<int32_t> ticked, expected, queue; // queue: the model's ticks handed over, not run yet
  int64_t now = 0;                             // ms
  std::mt19937 random(20270103);
  const uint32_t intervals[] = {0, 1, 2, 3, 5, 7, 10, 25, 100};
  const int64_t steps[] = {0, 1, 1, 2, 3, 7, 20, 150};
  auto pick = [&](const auto& AChoices) { return AChoices[random() % std::size(AChoices)]; };
  auto make = [&] {
    const int32_t id = int32_t(model.size());
    const uint32_t interval = pick(intervals);
    const bool enabled = random() % 4 != 0;
    model.push_back({interval, enabled, now + interval});
    timers.push_back(TRelaxedTimer::Create(interval, [&ticked, id] { ticked.push_back(id); }, enabled, scheduler));
  };
  for (int32_t i = 0; i < 40; ++i) make();
  for (int32_t round = 0; round < 600; ++round) {
    for (uint32_t op = random() % 4; op > 0; --op) {
      const size_t i = random() % model.size();
      TModel& m = model[i];
      if (!m.Alive) continue;
      switch (random() % 6) {
      case 0: {
        const uint32_t v = pick(intervals);
        timers[i]->SetInterval(v);
        if (v != m.Interval) m.Interval = v, m.Deadline = now + v;
        break;
      }
      case 1: {
        const bool v = !m.Enabled || random() % 2 == 0;
        timers[i]->SetEnabled(v);
        if (v != m.Enabled) m.Enabled = v, m.Deadline = now + m.Interval;
        break;
      }
      case 2:
        timers[i]->Reset();
        m.Deadline = now + m.Interval;
        break;
      case 3:
        timers[i] = nullptr;
        m.Alive = false;
        std::erase(queue, int32_t(i));
        break;
      case 4: make(); break;
      default: break;
      }
    }
    const int64_t step = pick(steps);
    now += step;
    time->AdvanceMs(step);
    for (size_t i = 0; i < model.size(); ++i) {
      TModel& m = model[i];
      if (!m.Alive || !m.Enabled || m.Interval == 0 || m.Deadline > now) continue;
      m.Deadline = NextDeadline(m.Deadline, m.Interval, now);
      if (!std::exchange(m.Pending, true)) queue.push_back(int32_t(i));
    }
    if (random() % 2 == 0) {
      ProcessMainThreadExecuteQueueAll();
      for (int32_t id : queue) {
        model[size_t(id)].Pending = false;
        if (model[size_t(id)].Enabled) expected.push_back(id);
      }
      queue.clear();
    }
    ASSERT_EQ(ticked, expected) << "round " << round << " at " << now << " ms";
  }
  EXPECT_GT(ticked.size(), 1000u);
  timers.clear();
  ProcessMainThreadExecuteQueueAll();
}

// A timer changed inside its own tick (a new interval, Reset, disabled and
// enabled again), one freed inside its own tick and one freed inside
// another's keep the others ticking in the order made, each at its interval.
TEST(RelaxedTimer, TimersChangedOrFreedInsideTicksKeepTheOthersInOrder) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  std::vector<String> ticked;
  Ref<IRelaxedTimer> stretching, selfFreeing, killer, victim, steady;
  stretching = TRelaxedTimer::Create(10, [&] {
    ticked.push_back("stretching");
    stretching->SetInterval(stretching->GetInterval() * 2);
  }, true, scheduler);
  selfFreeing = TRelaxedTimer::Create(10, [&] {
    ticked.push_back("selfFreeing");
    selfFreeing = nullptr;
  }, true, scheduler);
  killer = TRelaxedTimer::Create(20, [&] {
    ticked.push_back("killer");
    victim = nullptr;
    killer->SetEnabled(false);
    killer->SetEnabled(true); // a full interval from now
  }, true, scheduler);
  victim = TRelaxedTimer::Create(20, [&] { ticked.push_back("victim"); }, true, scheduler);
  steady = TRelaxedTimer::Create(10, [&] {
    ticked.push_back("steady");
    steady->Reset();
  }, true, scheduler);
  using TList = std::vector<String>;
  struct TStep {
    int64_t Ms;
    TList Expected;
  };
  const TStep steps[] = {
      {10, {"stretching", "selfFreeing", "steady"}},
      {10, {"killer", "steady"}}, // the victim, due in the same round, went with the killer's tick
      {10, {"stretching", "steady"}},
      {10, {"killer", "steady"}},
      {10, {"steady"}},
      // A late step: the killer and the steady one were due at 60, the
      // stretching one (40 ms from 30) at 70; they tick in the order made.
      {20, {"stretching", "killer", "steady"}},
  };
  for (const TStep& step : steps) {
    ticked.clear();
    time->AdvanceMs(step.Ms);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(ticked, step.Expected) << "at " << time->Now() / Ms << " ms";
  }
  EXPECT_FALSE(selfFreeing);
  EXPECT_FALSE(victim);
  stretching = killer = steady = nullptr;
}

// Timers made, changed and freed on other threads while the scheduler runs
// rounds on the system clock and the main thread runs their ticks (TSan):
// every tick runs on a live timer and the survivors keep ticking.
TEST(RelaxedTimer, TimersMadeChangedAndFreedOnOtherThreadsWhileTheSchedulerRuns) {
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(SystemTimeSource());
  std::atomic<int32_t> ticks{0};
  Ref<IRelaxedTimer> survivor = TRelaxedTimer::Create(1, [&] { ticks.fetch_add(1); }, true, scheduler);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random{uint32_t(t)};
      std::vector<Ref<IRelaxedTimer>> own;
      for (int32_t r = 0; r < 400; ++r) {
        if (own.size() < 30) own.push_back(TRelaxedTimer::Create(1 + random() % 3, [&] { ticks.fetch_add(1); }, true, scheduler));
        Ref<IRelaxedTimer>& timer = own[random() % own.size()];
        switch (random() % 4) {
        case 0: timer->SetInterval(1 + random() % 3); break;
        case 1: timer->SetEnabled(random() % 2 == 0); break;
        case 2: timer->Reset(); break;
        default: timer = own.back(), own.pop_back(); break;
        }
        if (r % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  std::thread joiner([&] {
    for (auto& thread : threads) thread.join();
    done = true;
  });
  EXPECT_TRUE(KVWaitUntil([&] { return done.load(); }, [] { ProcessMainThreadExecuteQueueAll(); }));
  joiner.join();
  const int32_t before = ticks.load();
  EXPECT_TRUE(KVWaitUntil([&] { return ticks.load() > before + 2; }, [] { ProcessMainThreadExecuteQueueAll(); }));
  survivor = nullptr;
  ProcessMainThreadExecuteQueueAll();
}

TEST(AnimationClock, CallsSubscribersPerTickAndAllowsLeavingInsideACall) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  Ref<TAnimationClock> clock = TAnimationClock::Create(10, scheduler);
  String log;
  TProc<> a, b;
  a = clock->Add([&] { log += "a"; });
  b = clock->Add([&] {
    log += "b";
    if (log.size() >= 4) {
      EXPECT_TRUE(clock->Remove(b)); // leaves inside its own call
    }
  });
  EXPECT_EQ(clock->Count(), 2);
  for (int32_t i = 0; i < 3; ++i) {
    time->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
  }
  EXPECT_EQ(log, "ababa");
  EXPECT_FALSE(clock->Remove(b));
  EXPECT_TRUE(clock->Remove(a));
  EXPECT_EQ(clock->Count(), 0);
  time->AdvanceMs(10); // no subscriber: the clock is idle
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  a = nullptr;
  b = nullptr;
}

// A subscriber that raises at every tick: each failure is reported, and the
// subscribers after it still step at every tick (they stood still for good,
// every animation of the program behind one broken handler).
TEST(AnimationClock, ASubscriberThatRaisesIsReportedAndTheOthersStillStep) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<TTimerScheduler> scheduler = TTimerScheduler::Create(Ref<ITimeSource>(time));
  Ref<TAnimationClock> clock = TAnimationClock::Create(10, scheduler);
  TReportScope reports;
  String log;
  TProc<> a = clock->Add([&] { log += "a"; });
  TProc<> raising = clock->Add([&] {
    log += "r";
    throw EInvalidOperation("The step failed");
  });
  TProc<> b = clock->Add([&] { log += "b"; });
  for (int32_t i = 0; i < 3; ++i) {
    time->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
  }
  EXPECT_EQ(log, "arbarbarb");
  EXPECT_EQ(reports.Messages(), std::vector<std::string>(3, "The step failed"));
  EXPECT_EQ(clock->Count(), 3);
  for (const TProc<>& handle : {a, raising, b}) EXPECT_TRUE(clock->Remove(handle));
}

TEST(DefaultTimeSource, OneSwitchMovesTheSchedulerTheAnimationClockAndTheCounters) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create(5000 * Ms);
  SetDefaultTimeSource(Ref<ITimeSource>(time));
  struct TRestore {
    ~TRestore() { SetDefaultTimeSource(nullptr); }
  } restore;
  EXPECT_EQ(DefaultTimeSource().Get(), static_cast<ITimeSource*>(time.Get()));
  EXPECT_EQ(timeGetTime(), 5000u);
  int64_t count = 0, frequency = 0;
  EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, 1000000000);
  EXPECT_TRUE(QueryPerformanceCounter(&count));
  EXPECT_EQ(count, 5000 * Ms);

  // A relaxed timer made without a scheduler and the shared animation clock
  // both tick on the hand-driven time.
  int32_t ticks = 0, frames = 0;
  Ref<IRelaxedTimer> timer = TRelaxedTimer::Create(100, [&] { ++ticks; });
  TProc<> frame = TAnimationClock::Subscribe([&] { ++frames; });
  for (int32_t i = 0; i < 300; ++i) {
    time->AdvanceMs(1);
    ProcessMainThreadExecuteQueueAll();
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(timeGetTime(), 5300u);
  EXPECT_TRUE(TAnimationClock::Unsubscribe(frame));
  timer = nullptr;

  // Back on the system clock.
  SetDefaultTimeSource(nullptr);
  EXPECT_EQ(DefaultTimeSource().Get(), SystemTimeSource().Get());
}
