#include <gtest/gtest.h>

#include <atomic>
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

} // namespace pintest
} // namespace Korvane
