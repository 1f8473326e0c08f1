// Transactions and the delay timer: private copies of request and response;
// the one-shot delay restarted by Reset and cancelled by Clear (on a time
// source driven by hand); Clear and destruction waiting for a procedure that
// runs, nothing after; the timed-out transaction held while it fires, and
// freed once when its last holders let go from several threads as it fires.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "MZModbus.h"
#include "ReguloTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

using namespace std::chrono_literals;

// Waits up to five seconds for APred.
template <class P> bool WaitFor(P APred) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!APred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ModbusTransaction, KeepsPrivateCopies) {
  Ref<IWYBlockBuffer> request = Block(Hex("01 03 00 00 00 01"));
  Ref<IMZModbusTransacion> transaction(TMZModbusTransacion::Create(request.As<IWYDataBuffer>()));
  EXPECT_FALSE(transaction->GetResponseBuffer());
  request->Write()[0] = 9;
  EXPECT_EQ(ToHex(transaction->GetRequestBuffer()), "01 03 00 00 00 01");
  Ref<IWYBlockBuffer> response = Block(Hex("01 03 02 00 2A"));
  transaction->SetResponseBuffer(response.As<IWYDataBuffer>());
  response->Write()[4] = 0;
  EXPECT_EQ(ToHex(transaction->GetResponseBuffer()), "01 03 02 00 2A");
}

TEST(DelayTimer, ResetRestartsAndClearCancels) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  std::atomic<int> runs{0};
  std::atomic<bool> onWorker{false};
  const std::thread::id main = std::this_thread::get_id();
  Ref<IKVDelayTimer> timer(TKVDelayTimer::Create(
      [&] {
        ++runs;
        onWorker = std::this_thread::get_id() != main;
      },
      time));
  timer->Reset(100);
  time->AdvanceMs(50);
  timer->Reset(100);
  time->AdvanceMs(99);
  EXPECT_EQ(runs, 0) << "the second Reset restarts the delay";
  time->AdvanceMs(1);
  EXPECT_EQ(runs, 1) << "once, 150 ms after the first Reset";
  EXPECT_TRUE(onWorker);
  time->AdvanceMs(500);
  EXPECT_EQ(runs, 1) << "one shot";

  timer->Reset(100);
  time->AdvanceMs(50);
  timer->Clear();
  time->AdvanceMs(200);
  EXPECT_EQ(runs, 1) << "cleared";
  timer->Reset(10);
  time->AdvanceMs(10);
  EXPECT_EQ(runs, 2) << "usable after Clear";
}

// Clear while the procedure runs waits for it; a timer released meanwhile
// goes only once the procedure has returned; nothing runs after.
TEST(DelayTimer, ClearAndDestructionWaitForARunningProcedure) {
  for (const bool destroy : {false, true}) {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    auto token = std::make_shared<int>(0); // held by the procedure, so by the timer
    Ref<IKVDelayTimer> timer(TKVDelayTimer::Create([&, released, token] {
      if (++runs == 1) {
        entered.set_value();
        released.wait_for(5s);
      }
      finished = true;
    }));
    timer->Reset(0);
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
    if (destroy) {
      timer = nullptr;
      EXPECT_GT(token.use_count(), 1) << "the timer went while its procedure ran";
      release.set_value();
      EXPECT_TRUE(WaitFor([&] { return token.use_count() == 1; })) << "the timer was not freed after its procedure";
      EXPECT_TRUE(finished);
      continue;
    }
    std::atomic<bool> returned{false};
    std::atomic<int64_t> stopperId{0};
    std::thread stopper([&] {
      stopperId = KVThreadId();
      timer->Clear();
      returned = true;
    });
    // The stopper either waits inside Clear (its only futex: the procedure
    // holds none of the timer's locks) or gets past it.
    EXPECT_TRUE(WaitFor([&] { return returned || KVSleepsOnFutex(stopperId); }));
    EXPECT_FALSE(returned) << "Clear returned while the procedure ran";
    release.set_value();
    stopper.join();
    EXPECT_TRUE(finished);
    timer->Reset(0);
    EXPECT_TRUE(WaitFor([&] { return runs == 2; }));
  }
}

// Reset, Clear and destruction racing a firing procedure, round after round
// (bounded in time as well, for sanitizer builds on a loaded machine).
TEST(DelayTimer, RacingResetClearAndDestruction) {
  std::atomic<int> fired{0};
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  for (int round = 0; round < 1000 && std::chrono::steady_clock::now() < deadline; ++round) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    Ref<IKVDelayTimer> timer(TKVDelayTimer::Create([alive, &fired] {
      EXPECT_TRUE(alive->load()) << "ran after destruction";
      ++fired;
    }));
    timer->Reset(0);
    std::thread other([timer, round] {
      if (round % 2) timer->Reset(round % 3);
      timer->Clear();
    });
    if (round % 3 == 0) std::this_thread::yield();
    other.join();
    timer = nullptr;
    alive->store(false);
  }
  SUCCEED() << fired << " fired";
}

TEST(TimedoutTransaction, FiresOnceUnlessReleasedFirst) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  Ref<IMZModbusTransacion> inner(TMZModbusTransacion::Create(Block(Hex("01 03")).As<IWYDataBuffer>()));
  std::atomic<int> fired{0};
  Ref<IMZModbusTransacion> seen;
  {
    Ref<IMZModbusTimedoutTransacion> early(TMZModbusTimedoutTransacion::Create(
        inner, 1000, [&](const Ref<IMZModbusTimedoutTransacion>&) { ++fired; }, time));
    time->AdvanceMs(10);
  }
  time->AdvanceMs(2000);
  EXPECT_EQ(fired, 0) << "released after 10 ms";
  Ref<IMZModbusTimedoutTransacion> late(TMZModbusTimedoutTransacion::Create(
      inner, 100,
      [&](const Ref<IMZModbusTimedoutTransacion>& ASelf) {
        ++fired;
        seen = ASelf->GetTransacion();
      },
      time));
  time->AdvanceMs(99);
  EXPECT_EQ(fired, 0);
  time->AdvanceMs(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(seen.Get(), inner.Get());
  time->AdvanceMs(1000);
  EXPECT_EQ(fired, 1);
}

// The last outside reference goes while the time-out procedure runs: the
// worker's own reference keeps the object until the procedure returns.
TEST(TimedoutTransaction, ReleasedWhileFiring) {
  Ref<IMZModbusTransacion> inner(TMZModbusTransacion::Create(Block(Hex("01 03")).As<IWYDataBuffer>()));
  const int32_t held = static_cast<TMZModbusTransacion*>(inner.Get())->RefCount();
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> sawTransaction{false};
  Ref<IMZModbusTimedoutTransacion> wrapper(TMZModbusTimedoutTransacion::Create(
      inner, 0, [&, released](const Ref<IMZModbusTimedoutTransacion>& ASelf) {
        entered.set_value();
        released.wait_for(5s);
        sawTransaction = ASelf->GetTransacion().Get() == inner.Get();
      }));
  ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);
  wrapper = nullptr;
  release.set_value();
  EXPECT_TRUE(WaitFor([&] { return static_cast<TMZModbusTransacion*>(inner.Get())->RefCount() == held; }))
      << "the wrapper was not freed after its procedure";
  EXPECT_TRUE(sawTransaction);
}

// A time source driven by hand that tells when its worker first looks at a
// time past the start: the worker is then about to fire.
class TWatchedTimeSource : public TManualTimeSource {
  KV_CLASS_INLINE(TWatchedTimeSource, TManualTimeSource)
public:
  int64_t Now() override {
    const int64_t now = inherited::Now();
    if (now > 0) Due = true;
    return now;
  }
  std::atomic<bool> Due{false};
};

// The last holders let go from several threads at once just as the time-out
// fires, round after round. The procedure may take the object only while a
// holder still keeps it: what it keeps then stays valid, and the object goes
// once, after the last reference. Two releases that each found the other's
// reference before either decremented used to let the count reach zero with
// the object still open to the procedure, which then fired on an object
// being freed and kept a reference to freed memory (or freed it again).
TEST(TimedoutTransaction, LastReleasesRacingTheTimeOut) {
  constexpr int Holders = 6;
  Ref<IMZModbusTransacion> inner(TMZModbusTransacion::Create(Block(Hex("01 03")).As<IWYDataBuffer>()));
  auto* counted = static_cast<TMZModbusTransacion*>(inner.Get());
  const int32_t held = counted->RefCount();
  int fires = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s; // for sanitizer builds
  for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
    Ref<TWatchedTimeSource> time = TWatchedTimeSource::Create();
    std::mutex mutex;
    int fired = 0;
    Ref<IMZModbusTimedoutTransacion> kept;
    Ref<IMZModbusTimedoutTransacion> wrapper(TMZModbusTimedoutTransacion::Create(
        inner, 1,
        [&](const Ref<IMZModbusTimedoutTransacion>& ASelf) {
          std::lock_guard guard(mutex);
          ++fired;
          kept = ASelf;
        },
        Ref<ITimeSource>(time.Get())));
    std::vector<std::thread> holders;
    for (int i = 0; i < Holders; ++i)
      holders.emplace_back([&time, mine = wrapper, spin = (round * 7 + i * 13) % 200]() mutable {
        while (!time->Due.load()) {
        }
        for (int s = 0; s < spin; ++s) std::atomic_signal_fence(std::memory_order_seq_cst);
        mine = nullptr;
      });
    wrapper = nullptr;
    std::thread advance([time] { time->AdvanceMs(1); });
    for (auto& h : holders) h.join();
    advance.join();
    // Whoever freed the object waited for a firing under way: the procedure
    // is done, and what it kept keeps the object, or nothing fired.
    std::lock_guard guard(mutex);
    ASSERT_LE(fired, 1) << "round " << round;
    fires += fired;
    if (kept && counted->RefCount() != held + 1) {
      (void)new Ref<IMZModbusTimedoutTransacion>(std::move(kept)); // freed under it: never released
      FAIL() << "round " << round << ": the object went while the time-out procedure kept a reference";
    }
    kept = nullptr;
    ASSERT_EQ(counted->RefCount(), held) << "round " << round << ": not freed once";
  }
  EXPECT_GT(fires, 0) << "no round fired while the holders let go";
}

// A time source whose first wake-up from the creating thread (the arming of
// the time-out) returns only once the time-out procedure has begun, and which
// tells when the worker's round with the firing is over (its next wait).
class THeldTimeSource : public TManualTimeSource {
  KV_CLASS_INLINE(THeldTimeSource, TManualTimeSource)
public:
  void Wake() override {
    inherited::Wake();
    if (std::this_thread::get_id() != Creator) return;
    std::unique_lock lock(Mutex);
    Changed.wait_for(lock, 10s, [&] { return Entered; });
  }
  void WaitUntil(int64_t ADeadline, uint64_t AWakeCount) override {
    {
      std::lock_guard lock(Mutex);
      if (Entered && !RoundOver) RoundOver = true;
      Changed.notify_all();
    }
    inherited::WaitUntil(ADeadline, AWakeCount);
  }
  // The procedure: begins, then holds until Go.
  void Fired() {
    std::unique_lock lock(Mutex);
    Entered = true;
    ++Fires;
    Changed.notify_all();
    Changed.wait_for(lock, 10s, [&] { return Go; });
  }
  bool Await(bool& AFlag) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, 10s, [&] { return AFlag; });
  }
  const std::thread::id Creator = std::this_thread::get_id();
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Entered = false, Go = false, RoundOver = false;
  int Fires = 0;
};

// A time-out of 0 fires at once; the object must not be freed between the
// end of its construction and its creator's first reference. It used to arm
// in the constructor: a firing that began before construction ended held the
// only counted reference once it had, and its release freed the object
// before the creator could take it.
TEST(TimedoutTransaction, AZeroTimeOutFiresOnlyOnceTheCreatorHoldsIt) {
  Ref<IMZModbusTransacion> inner(TMZModbusTransacion::Create(Block(Hex("01 03")).As<IWYDataBuffer>()));
  auto* counted = static_cast<TMZModbusTransacion*>(inner.Get());
  const int32_t held = counted->RefCount();
  Ref<THeldTimeSource> time = THeldTimeSource::Create();
  THeldTimeSource* t = time.Get();
  TMZModbusTimedoutTransacion* made = TMZModbusTimedoutTransacion::Create(
      inner, 0, [t](const Ref<IMZModbusTimedoutTransacion>&) { t->Fired(); }, Ref<ITimeSource>(t));
  bool early;
  {
    std::lock_guard lock(t->Mutex);
    early = t->Entered;
    t->Go = true;
    t->Changed.notify_all();
  }
  EXPECT_FALSE(early) << "fired before its creator held it";
  if (early) {
    ASSERT_TRUE(t->Await(t->RoundOver));
    ASSERT_EQ(counted->RefCount(), held + 1) << "freed before its creator took it";
  }
  Ref<IMZModbusTimedoutTransacion> wrapper(made);
  ASSERT_TRUE(t->Await(t->RoundOver));
  EXPECT_EQ(t->Fires, 1);
  EXPECT_EQ(counted->RefCount(), held + 1) << "kept by its creator";
  EXPECT_EQ(wrapper->GetTransacion().Get(), inner.Get());
  wrapper = nullptr;
  EXPECT_EQ(counted->RefCount(), held);
}

} // namespace
} // namespace Korvane::ReguloTest
