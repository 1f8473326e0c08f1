// The mass and drag followers on the shared animation clock (driven by hand),
// fed from a real output; the cases that would divide by zero or never end;
// an input thread racing the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "KinemoTestSupport.h"
#include "NRDrag.h"
#include "NRMass.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {

class Follower : public AnimationTest {
protected:
  template <class F> void Join(F* AFollower) {
    ASSERT_TRUE(FInput->Connect(AFollower->InputPin()));
    ASSERT_TRUE(AFollower->OutputPin()->Connect(FOutput.Pin.Get()));
    AFollower->SetOnStop(TNotifyEvent(&FEvents, &TEvents::Stopped));
  }
  Ref<TRZRealSourcePin> FInput{TRZRealSourcePin::Create(nullptr, nullptr)};
  TRecorder<TRZRealSinkPin, double> FOutput;
  TEvents FEvents;
};

TEST_F(Follower, DragCoversATenthWhileTheDistanceIsLarge) {
  auto drag = Make<TNRDrag>();
  Join(drag.get());
  FInput->Send(100);
  EXPECT_TRUE(drag->Subscribed());
  Tick(4);
  const auto first = FOutput.Snapshot();
  ASSERT_EQ(first.size(), 4u);
  const double expected[] = {10, 19, 27.1, 34.39};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(first[i], expected[i], 1e-9) << i;
  // A tenth of the rest while the rest is at least sqrt(200) (19 steps), then
  // the rest at once; the step after finds nothing left and ends stepping.
  Tick(30);
  const auto all = FOutput.Snapshot();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_LT(100 - all[18], std::sqrt(200.0));
  EXPECT_GE(100 - all[17], std::sqrt(200.0));
  EXPECT_EQ(all.back(), 100);
  EXPECT_FALSE(drag->Subscribed());
  EXPECT_EQ(FEvents.Stops, 1);

  auto free = Make<TNRDrag>();
  free->SetDrag(0);
  Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
  ASSERT_TRUE(input->Connect(free->InputPin()));
  input->Send(1000);
  Tick();
  EXPECT_EQ(free->OutputPin()->GetValue(), 1000);
}

// An input that ends the stepping (here a value that is no number) arrives on
// another thread, which holds the follower's lock, while the clock waits for
// that lock to step it: ending the subscription does not wait for that step.
TEST_F(Follower, AnInputEndingTheSteppingWhileTheClockWaitsToStepBothGoOn) {
  auto drag = Make<TNRDrag>();
  const std::thread::id main = std::this_thread::get_id();
  const int64_t mainId = KVThreadId();
  std::atomic<bool> held{false};
  FOutput.OnValue = [&](const double& AValue) {
    if (!std::isnan(AValue) || std::this_thread::get_id() == main) return;
    // Sent under the follower's lock: keep it until the clock's step waits for it.
    held = true;
    EXPECT_TRUE(KVWaitUntil([&] { return KVSleepsOnFutex(mainId); }));
  };
  Join(drag.get());
  FInput->Send(100);
  ASSERT_TRUE(drag->Subscribed());
  THangGuard guard("an input ending the stepping while the clock waits to step");
  std::thread input([&] { FInput->Send(std::numeric_limits<double>::quiet_NaN()); });
  ASSERT_TRUE(KVWaitUntil([&] { return held.load(); }));
  Tick();
  input.join();
  EXPECT_FALSE(drag->Subscribed());
  EXPECT_EQ(FEvents.Stops, 1);
}

TEST_F(Follower, MassAccumulatesItsPull) {
  auto mass = Make<TNRMass>();
  Join(mass.get());
  FInput->Send(1);
  Tick(2);
  const auto values = FOutput.Snapshot();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 0.013, 1e-12);
  EXPECT_NEAR(values[1], 0.035831, 1e-12);

  // A first pull below 1e-7 jumps to the target at once.
  auto heavy = Make<TNRMass>();
  heavy->SetMass(1e9);
  Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
  ASSERT_TRUE(input->Connect(heavy->InputPin()));
  input->Send(1);
  Tick();
  EXPECT_EQ(heavy->OutputPin()->GetValue(), 1);
  EXPECT_FALSE(heavy->Subscribed());
}

// A Mass of 0 or below, or not finite, a target that is not finite, and a
// step that would leave the finite numbers make the output jump to the
// target on the first step: no division by zero, no infinite output, no
// endless drag loop.
TEST_F(Follower, UnusableSettingsAndTargetsJump) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Name;
    double Mass;
    double Target;
  } masses[] = {{"Mass 0", 0, 1}, {"Mass -2", -2, 1}, {"Mass NaN", std::nan(""), 1}, {"Mass inf", inf, 1},
                {"target inf", 100, inf}, {"target -inf", 100, -inf},
                {"a Mass so small the pull overflows", 1e-300, 1e10}};
  for (const auto& c : masses) {
    auto mass = Make<TNRMass>();
    mass->SetMass(c.Mass);
    Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(input->Connect(mass->InputPin()));
    input->Send(c.Target);
    Tick(1);
    EXPECT_EQ(mass->OutputPin()->GetValue(), c.Target) << c.Name;
    EXPECT_FALSE(mass->Subscribed()) << c.Name;
  }
  for (double target : {inf, -inf}) {
    auto drag = Make<TNRDrag>();
    Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(input->Connect(drag->InputPin()));
    input->Send(target);
    Tick(2);
    EXPECT_EQ(drag->OutputPin()->GetValue(), target);
  }
  // A Drag out of all proportion still lets the step end.
  auto drag = Make<TNRDrag>();
  drag->SetDrag(inf);
  Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
  ASSERT_TRUE(input->Connect(drag->InputPin()));
  input->Send(1e300);
  Tick(2);
  EXPECT_EQ(drag->OutputPin()->GetValue(), 1e300);
}

TEST_F(Follower, ConnectingOrDisabledSetsAtOnce) {
  auto drag = Make<TNRDrag>();
  // A state output replays its value to a newly joined input: that value arrives by connection.
  Ref<TRZRealStatePin> state(TRZRealStatePin::Create(nullptr, nullptr));
  state->SetValue(50);
  ASSERT_TRUE(state->Connect(drag->InputPin()));
  EXPECT_EQ(drag->OutputPin()->GetValue(), 50);
  EXPECT_FALSE(drag->Subscribed());
  drag->SetEnabled(false);
  state->SetValue(80);
  EXPECT_EQ(drag->OutputPin()->GetValue(), 80);
  EXPECT_FALSE(drag->Subscribed());
  drag->SetEnabled(true);
  state->SetValue(90);
  EXPECT_TRUE(drag->Subscribed());
  // Disabling while stepping: to the target, OnStop once.
  TEvents events;
  drag->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
  drag->SetEnabled(false);
  EXPECT_EQ(drag->OutputPin()->GetValue(), 90);
  EXPECT_EQ(events.Stops, 1);
}

// A follower's OnStop frees it: as the clock's step reaches the target, as it
// is disabled while stepping, or as a value that is no number makes it jump.
// The handler's call is the last the follower makes: the disabling went on to
// end the subscription of the freed follower under its freed lock (ASan).
TEST_F(Follower, AnOnStopHandlerMayFreeItsOwnFollower) {
  enum TEnd { eTarget, eDisable, eNoNumber };
  for (bool useMass : {true, false})
    for (TEnd end : {eTarget, eDisable, eNoNumber}) {
      SCOPED_TRACE(String(useMass ? "mass" : "drag") + ", ended by " +
                   (end == eTarget ? "the target" : end == eDisable ? "disabling" : "no number"));
      TKVFreeOnce<TNRBasicForceAnimation> handler;
      TNRBasicForceAnimation* follower;
      if (useMass) {
        auto* mass = TNRMass::Create(nullptr);
        mass->SetMass(5); // settles within a few hundred steps
        mass->SetDampening(0.1);
        follower = mass;
      } else
        follower = TNRDrag::Create(nullptr);
      handler.Owned = follower;
      Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
      TRecorder<TRZRealSinkPin, double> output;
      ASSERT_TRUE(input->Connect(follower->InputPin()));
      ASSERT_TRUE(follower->OutputPin()->Connect(output.Pin.Get()));
      follower->SetOnStop(TNotifyEvent(&handler, &TKVFreeOnce<TNRBasicForceAnimation>::Notify));
      input->Send(100);
      Tick(2);
      ASSERT_NE(handler.Owned.load(), nullptr) << "still stepping";
      if (end == eDisable) follower->SetEnabled(false);
      if (end == eNoNumber) input->Send(std::numeric_limits<double>::quiet_NaN());
      for (int32_t i = 0; i < 5000 && handler.Owned; ++i) Tick();
      TOwned<TNRBasicForceAnimation> left(handler.Owned.load()); // when its handler never ran
      EXPECT_EQ(handler.Owned.load(), nullptr) << "freed by its handler";
      EXPECT_EQ(handler.Calls.load(), 1);
      EXPECT_FALSE(input->IsConnected());
      EXPECT_EQ(TAnimationClock::Default()->Count(), 0) << "no step of the freed follower stays subscribed";
    }
}

// A receiver of a follower's output frees it (a form closed when the value
// arrives) as the clock's step makes the output jump to the target: a pull
// below its bound, a Mass of 0, a step that would overflow, a drag distance
// below its bound. The jump went on to end the subscription of the freed
// follower (ASan).
TEST_F(Follower, AReceiverMayFreeItsFollowerAsItJumps) {
  const struct {
    const char* Name;
    bool Mass;
    double Setting; // Mass, or Drag
    double Target;
  } cases[] = {{"mass, a pull below 1e-7", true, 1e9, 1},
               {"mass 0", true, 0, 1},
               {"mass, an overflowing pull", true, 1e-300, 1e300},
               {"drag, a distance below 1e-8", false, 0.001, 1e-9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKVFreeOnce<TNRBasicForceAnimation> handler;
    TNRBasicForceAnimation* follower;
    if (c.Mass) {
      auto* mass = TNRMass::Create(nullptr);
      mass->SetMass(c.Setting);
      follower = mass;
    } else {
      auto* drag = TNRDrag::Create(nullptr);
      drag->SetDrag(c.Setting);
      follower = drag;
    }
    handler.Owned = follower;
    TEvents events;
    follower->SetOnStop(TNotifyEvent(&events, &TEvents::Stopped));
    Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(input->Connect(follower->InputPin()));
    TRecorder<TRZRealSinkPin, double> output([&](const double& AValue) {
      if (AValue == c.Target) handler.Free();
    });
    ASSERT_TRUE(follower->OutputPin()->Connect(output.Pin.Get()));
    input->Send(c.Target);
    ASSERT_TRUE(follower->Subscribed());
    Tick(3);
    TOwned<TNRBasicForceAnimation> left(handler.Owned.load()); // when it never jumped
    EXPECT_EQ(handler.Owned.load(), nullptr) << "freed as it jumped";
    EXPECT_EQ(output.Snapshot(), std::vector<double>{c.Target});
    EXPECT_EQ(events.Stops, 1) << "once, as the free stops it";
    EXPECT_FALSE(input->IsConnected());
    EXPECT_EQ(TAnimationClock::Default()->Count(), 0) << "no step of the freed follower stays subscribed";
  }
}

// Inputs from another thread while the clock steps: the state is the
// component's, guarded by its lock (the thread sanitizer checks).
TEST_F(Follower, InputThreadAgainstTheClock) {
  for (bool useMass : {true, false}) {
    TOwned<TNRBasicForceAnimation> follower;
    if (useMass) {
      auto* mass = TNRMass::Create(nullptr);
      mass->SetMass(5); // settles within a few hundred steps
      mass->SetDampening(0.1);
      follower.reset(mass);
    } else
      follower.reset(TNRDrag::Create(nullptr));
    Ref<TRZRealSourcePin> input(TRZRealSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(input->Connect(follower->InputPin()));
    std::atomic<bool> done{false};
    std::thread producer([&] {
      for (int i = 1; i <= 2000; ++i) input->Send(i % 2 ? 1000.0 + i : -1000.0 - i);
      input->Send(5);
      done = true;
    });
    while (!done) Tick();
    producer.join();
    for (int i = 0; i < 2000 && follower->Subscribed(); ++i) Tick();
    EXPECT_FALSE(follower->Subscribed());
    EXPECT_NEAR(follower->OutputPin()->GetValue(), 5, 1e-6);
  }
}

} // namespace
} // namespace Korvane::Testing
