#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "PinTestSupport.h"

namespace Korvane {
namespace pintest {

// Workers released together, one round at a time: every worker runs AWork for
// the round, then waits for the next. Bounded: a stuck round ends the test.
class TRounds {
public:
  template <class F> TRounds(int32_t AWorkers, int32_t ARounds, F AWork) {
    for (int32_t w = 0; w < AWorkers; ++w)
      FThreads.emplace_back([this, w, ARounds, AWork, AWorkers] {
        for (int32_t r = 0; r < ARounds; ++r) {
          while (FRound.load(std::memory_order_acquire) < r) std::this_thread::yield();
          AWork(w, r);
          if (FArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == AWorkers * (r + 1))
            FRound.store(r + 1, std::memory_order_release);
        }
      });
  }
  ~TRounds() {
    for (std::thread& t : FThreads) t.join();
  }

private:
  std::atomic<int32_t> FRound{0};
  std::atomic<int32_t> FArrived{0};
  std::vector<std::thread> FThreads;
};

// Several workers give a typed source (and a typed state pin) the same new
// value at once, round after round: the change is sent once, so the sink
// reports each value once and SetValue answers true on one worker only.
TEST(ValuePinThreads, ASameValueSetFromSeveralThreadsIsReportedOnce) {
  constexpr int32_t Workers = 4, Rounds = 3000;
  auto run = [&](auto ASource, const char* AWhat) {
    std::vector<std::atomic<int32_t>> reports(Rounds), answers(Rounds);
    Ref<TRZIntegerSinkPin> snk = TRZIntegerSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const int32_t& v, bool) {
      if (v >= 1 && v <= Rounds) reports[v - 1].fetch_add(1, std::memory_order_relaxed);
    });
    ASSERT_TRUE(ASource->Connect(snk.Get()));
    {
      TRounds rounds(Workers, Rounds, [&](int32_t, int32_t ARound) {
        if (ASource->SetValue(ARound + 1)) answers[ARound].fetch_add(1, std::memory_order_relaxed);
      });
    }
    int32_t doubled = 0, missed = 0;
    for (int32_t r = 0; r < Rounds; ++r) {
      doubled += reports[r].load() > 1;
      missed += reports[r].load() == 0;
      EXPECT_EQ(reports[r].load(), answers[r].load()) << AWhat << ": round " << r;
    }
    EXPECT_EQ(doubled, 0) << AWhat << ": values reported more than once";
    EXPECT_EQ(missed, 0) << AWhat << ": values never reported";
    EXPECT_EQ(ASource->GetValue(), Rounds) << AWhat;
    EXPECT_EQ(snk->GetValue(), Rounds) << AWhat;
  };
  run(Ref<TRZIntegerSourcePin>(TRZIntegerSourcePin::Create(nullptr)), "source");
  run(Ref<TRZIntegerStatePin>(TRZIntegerStatePin::Create(nullptr)), "state");
}

// A ranged state pin takes a new bound while values flow from a worker, and
// its two bounds from two threads at once: every change keeps the others.
// A bound set keeps the value the pin holds then (never an older one), and
// neither bound write undoes the other.
TEST(ValuePinThreads, ABoundSetWhileValuesFlowKeepsTheValueAndTheOtherBound) {
  constexpr int32_t Values = 20000;
  Ref<TRZIntAndRangedStatePin> state = TRZIntAndRangedStatePin::Create(nullptr);
  state->SubmitValueRange(0, 0, 100);
  std::atomic<bool> done{false};
  std::atomic<int32_t> reverted{0};
  std::thread worker([&] {
    for (int32_t v = 1; v <= Values; ++v) {
      if (state->GetValue() != v - 1) reverted.fetch_add(1, std::memory_order_relaxed);
      state->SetValue(v);
    }
    done.store(true, std::memory_order_release);
  });
  for (int32_t lo = 0; !done.load(std::memory_order_acquire); lo = (lo + 1) % 50) state->SetMin(lo);
  worker.join();
  EXPECT_EQ(reverted.load(), 0) << "a bound set put back a value the worker had replaced";
  EXPECT_EQ(state->GetValue(), Values);

  constexpr int32_t Rounds = 3000;
  std::atomic<int32_t> lost{0};
  state->SubmitValueRange(5, -1, 1000);
  {
    TRounds rounds(2, Rounds, [&](int32_t AWorker, int32_t ARound) {
      // Each worker finds its own bound of the round before, whatever the other wrote since.
      if (ARound > 0 && (AWorker == 0 ? state->GetMin() != ARound - 1 : state->GetMax() != 1000 + ARound - 1))
        lost.fetch_add(1, std::memory_order_relaxed);
      if (AWorker == 0) state->SetMin(ARound);
      else state->SetMax(1000 + ARound);
    });
  }
  EXPECT_EQ(lost.load(), 0) << "a bound written at the same time as the other was lost";
  EXPECT_EQ(state->GetMin(), Rounds - 1);
  EXPECT_EQ(state->GetMax(), 1000 + Rounds - 1);
  EXPECT_EQ(state->GetValue(), 5);
}

// Several threads join their sources to one single-source sink at once, round
// after round (and two sinks to a source that takes one): the sink ends with
// one source, the one-wire source with one sink, never both wires made.
TEST(ValuePinThreads, PinsThatTakeOneWireKeepOneWhenTwoThreadsJoinThemAtOnce) {
  constexpr int32_t Workers = 4, Rounds = 4000;
  Ref<TRZIntegerSinkPin> snk = TRZIntegerSinkPin::Create(nullptr);
  std::vector<Ref<TRZIntegerSourcePin>> src;
  std::vector<Ref<TRZIntegerSinkPin>> sinks;
  for (int32_t w = 0; w < Workers; ++w) {
    src.push_back(TRZIntegerSourcePin::Create(nullptr));
    sinks.push_back(TRZIntegerSinkPin::Create(nullptr));
  }
  Ref<TRZManagedDispatchSourcePin> one = TRZManagedDispatchSourcePin::Create(nullptr, nullptr, nullptr, true);
  one->AddType(IRZIntegerStream::IID);
  std::atomic<int32_t> overfull{0};
  {
    TRounds rounds(Workers, Rounds, [&](int32_t AWorker, int32_t ARound) {
      if (AWorker == 0 && ARound > 0) {
        overfull.fetch_add(snk->GetConnectedCount() > 1, std::memory_order_relaxed);
        overfull.fetch_add(one->GetConnectedCount() > 1, std::memory_order_relaxed);
      }
      if (ARound % 2 == 0) {
        src[AWorker]->Connect(snk.Get());
        one->Connect(sinks[AWorker].Get());
      } else {
        src[AWorker]->DisconnectFrom(snk.Get());
        one->DisconnectFrom(sinks[AWorker].Get());
      }
    });
  }
  EXPECT_EQ(overfull.load(), 0) << "a pin that takes one wire was left with two";
}

// A time-ranged state pin joined to another that holds a position gets the
// whole of it: value, range and time range, as a send of it would give.
TEST(ValuePins, ATimeRangedStateJoinedLaterGetsTheTimeRangeToo) {
  Ref<TRZInt64TimeRangedStatePin> player = TRZInt64TimeRangedStatePin::Create(nullptr);
  player->SubmitValueRange(40, 0, 100, 0.5, 2.5);
  std::vector<String> seen;
  Ref<TRZInt64TimeRangedStatePin> display = TRZInt64TimeRangedStatePin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, int64_t v, int64_t lo, int64_t hi, double tlo, double thi, bool, bool) {
        seen.push_back(Format("%d %d %d %g %g", {v, lo, hi, tlo, thi}));
      });
  ASSERT_TRUE(player->Connect(display.Get()));
  EXPECT_EQ(seen, (std::vector<String>{"40 0 100 0.5 2.5"}));
  EXPECT_EQ(display->GetValue(), 40);
  EXPECT_EQ(display->GetMax(), 100);
  EXPECT_EQ(display->GetTimeMin(), 0.5);
  EXPECT_EQ(display->GetTimeMax(), 2.5);

  // The other way round: the joining pin holds the position and gives it.
  Ref<TRZInt64TimeRangedStatePin> later = TRZInt64TimeRangedStatePin::Create(nullptr);
  later->SubmitValueRange(7, 1, 9, 3.0, 4.0);
  Ref<TRZInt64TimeRangedStatePin> empty = TRZInt64TimeRangedStatePin::Create(nullptr);
  ASSERT_TRUE(later->Connect(empty.Get()));
  EXPECT_EQ(empty->GetValue(), 7);
  EXPECT_EQ(empty->GetTimeMin(), 3.0);
  EXPECT_EQ(empty->GetTimeMax(), 4.0);
}

// A value arrives at a value pin from a worker while the owner's lock is
// held, and a later one arrives meanwhile from the thread that holds it: the
// pin keeps the later one, and its handler shows that one last too (the
// worker's section, run last, shows what the pin holds then); each arrival is
// reported once. For each kind of pin that keeps a value and shows it.
TEST(ValuePinThreads, TheValueWrittenLastIsTheOneKeptAndShownLast) {
  Ref<IChangeNotifyLock> changeLock = TChangeNotifyLock::Create();
  const Ref<IBasicLock> lock(changeLock);
  double shown = 0;
  int32_t reports = 0;
  struct TCase {
    const char* What;
    Ref<TRZBasicPin> Source, Receiver;
    std::function<void(double)> Send;
    std::function<double()> Kept;
  };
  auto show = [&](TRZBasicPin*, const auto& v, bool) {
    shown = static_cast<double>(v);
    ++reports;
  };
  auto showRanged = [&](TRZBasicPin*, auto v, auto, auto, bool, bool) {
    shown = static_cast<double>(v);
    ++reports;
  };
  std::vector<TCase> cases;
  {
    Ref<TRZIntegerSourcePin> src = TRZIntegerSourcePin::Create(nullptr);
    Ref<TRZIntegerSinkPin> snk = TRZIntegerSinkPin::Create(nullptr, lock, show);
    cases.push_back({"sink", src, snk, [src](double v) { src->Send(int32_t(v)); }, [snk] { return snk->GetValue(); }});
  }
  {
    Ref<TRZIntegerSourcePin> src = TRZIntegerSourcePin::Create(nullptr);
    Ref<TRZIntegerStatePin> st = TRZIntegerStatePin::Create(nullptr, lock, show);
    cases.push_back({"state", src, st, [src](double v) { src->Send(int32_t(v)); }, [st] { return st->GetValue(); }});
  }
  {
    Ref<TRZRealRangedSourcePin> src = TRZRealRangedSourcePin::Create(nullptr);
    Ref<TRZRealAndRangedSinkPin> snk = TRZRealAndRangedSinkPin::Create(nullptr, lock, showRanged);
    cases.push_back({"ranged sink", src, snk, [src](double v) { src->SubmitValueRange(v, 0, 10); },
                     [snk] { return snk->GetValue(); }});
  }
  {
    Ref<TRZIntRangedSourcePin> src = TRZIntRangedSourcePin::Create(nullptr);
    Ref<TRZIntAndRangedStatePin> st = TRZIntAndRangedStatePin::Create(nullptr, lock, showRanged);
    cases.push_back({"ranged state", src, st, [src](double v) { src->SubmitValueRange(int32_t(v), 0, 10); },
                     [st] { return double(st->GetValue()); }});
  }
  {
    Ref<TRZInt64TimeRangedStatePin> src = TRZInt64TimeRangedStatePin::Create(nullptr);
    Ref<TRZInt64TimeRangedStatePin> st = TRZInt64TimeRangedStatePin::Create(
        nullptr, lock,
        [&](TRZBasicPin*, int64_t v, int64_t, int64_t, double, double, bool, bool) {
          shown = double(v);
          ++reports;
        });
    cases.push_back({"time-ranged state", src, st, [src](double v) { src->SubmitValueRange(int64_t(v), 0, 10, 0, 1); },
                     [st] { return double(st->GetValue()); }});
  }
  for (const TCase& c : cases) {
    ASSERT_TRUE(c.Source->Connect(c.Receiver.Get())) << c.What;
    reports = 0;
    std::thread worker;
    {
      TWriteHold hold{lock};
      ASSERT_TRUE(hold.Granted());
      worker = std::thread([&] { c.Send(1); });
      // The worker's value waits for the lock; this thread's goes in meanwhile.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!changeLock->GetAccess()->WriteCore()->HasWaiters() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      EXPECT_TRUE(changeLock->GetAccess()->WriteCore()->HasWaiters()) << c.What << ": the worker never reached the lock";
      c.Send(2);
    }
    worker.join();
    EXPECT_EQ(c.Kept(), 2) << c.What << ": the value written last is not the one kept";
    EXPECT_EQ(shown, 2) << c.What << ": the value written last is not the one shown last";
    EXPECT_EQ(reports, 2) << c.What << ": an arrival was not reported once";
  }
}

} // namespace pintest
} // namespace Korvane
