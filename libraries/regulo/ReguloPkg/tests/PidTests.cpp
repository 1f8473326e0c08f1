// The PID controller: the worked cases, freezing, set-point changes and the
// unclamped range; a 1000-step loop over a first-order plant against a numpy
// reference (fixtures/pid_reference.py), also with NaN and infinite
// measurements and set points between its own; Process from three threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <thread>

#include "MZPidController.h"
#include "ReguloTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

// What reaches a ranged input: "value [min, max]" per delivery.
struct TRangedLog {
  TRangedLog() {
    Pin = TRZRealAndRangedSinkPin::Create(nullptr, nullptr,
                                          [this](TRZBasicPin*, double AValue, double AMin, double AMax, bool, bool) {
                                            std::ostringstream s;
                                            s << AValue << " [" << AMin << ", " << AMax << "]";
                                            Lines.push_back(s.str());
                                          });
  }
  Ref<TRZRealAndRangedSinkPin> Pin;
  std::vector<std::string> Lines;
};

struct TPidRig {
  TPidRig() {
    EXPECT_TRUE(Pid->OutputPin()->Connect(Log.Pin.Get()));
    EXPECT_TRUE(Input->Connect(Pid->InputPin()));
    EXPECT_TRUE(Clock->Connect(Pid->ClockPin()));
  }
  TOwned<TMZPidController> Pid{TMZPidController::Create(nullptr)};
  TRangedLog Log;
  Ref<TRZRealSourcePin> Input{TRZRealSourcePin::Create(nullptr)};
  Ref<TRZClockSourcePin> Clock{TRZClockSourcePin::Create(nullptr)};
};

TEST(PidController, WorkedCases) {
  const struct {
    TMZPidMode Mode;
    double Kp, Ki, Kd, Target;
    std::vector<double> Inputs;
    std::vector<double> Outputs;
  } rows[] = {
      {pmIdeal, 0.3, 0, 0, 10, {4}, {1.8}},
      {pmIdeal, 1, 0.5, 0.1, 1, {0, 0}, {1.6, 2.0}},
      {pmStandard, 2, 4, 0.5, 1, {0}, {3.5}},
      // No integral term where the divisor is 0 (not inf or NaN): 2 * (1 + 0.5 * 1), then 2 * (1 + 0).
      {pmStandard, 2, 0, 0.5, 1, {0, 0}, {3.0, 2.0}},
  };
  for (const auto& r : rows) {
    TPidRig rig;
    rig.Pid->SetMode(r.Mode);
    rig.Pid->SetProportinal(r.Kp);
    rig.Pid->SetIntegral(r.Ki);
    rig.Pid->SetDerivative(r.Kd);
    rig.Pid->SetEnabled(false); // a Target change then takes no step
    rig.Pid->SetTarget(r.Target);
    rig.Pid->SetEnabled(true);
    std::vector<double> out;
    for (double x : r.Inputs) out.push_back(rig.Pid->Process(x));
    ASSERT_EQ(out.size(), r.Outputs.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], r.Outputs[i], 1e-12) << r.Kp << " step " << i;
  }
  TPidRig rig;
  rig.Pid->SetEnabled(false);
  rig.Pid->SetTarget(10);
  rig.Pid->SetEnabled(true);
  rig.Log.Lines.clear();
  rig.Input->Send(4);
  EXPECT_EQ(rig.Log.Lines, std::vector<std::string>{"1.8 [-100, 100]"});
}

TEST(PidController, FreezesWhileDisabledRecomputesOnATargetAndSendsOutOfRangeResults) {
  TPidRig rig;
  rig.Pid->SetProportinal(1);
  rig.Input->Send(0);       // e = 0
  rig.Pid->SetTarget(500);  // recomputed at once with the last value: 500, beyond Max
  EXPECT_EQ(rig.Log.Lines, (std::vector<std::string>{"0 [-100, 100]", "500 [-100, 100]"}));
  rig.Pid->SetEnabled(false);
  rig.Input->Send(7);
  EXPECT_EQ(rig.Log.Lines.back(), "500 [-100, 100]") << "frozen: the last result again";
  const size_t sent = rig.Log.Lines.size();
  rig.Clock->Clock();
  EXPECT_EQ(rig.Log.Lines.size(), sent) << "a clock while disabled sends nothing";
  rig.Pid->SetMin(-1000);
  rig.Pid->SetEnabled(true);
  EXPECT_EQ(rig.Log.Lines.size(), sent) << "setters send nothing";
  rig.Clock->Clock();
  EXPECT_EQ(rig.Log.Lines.back(), "500 [-1000, 100]") << "the last measured value is still 0";
  rig.Pid->SetTarget(-200);
  EXPECT_EQ(rig.Log.Lines.back(), "-200 [-1000, 100]");
}

TEST(PidController, AThousandStepLoopEqualsTheNumpyReference) {
  const struct {
    TMZPidMode Mode;
    const char* Args;
    double Kp, Ki, Kd;
  } rows[] = {{pmIdeal, "ideal 0.8 0.05 0.2 3.0 1000", 0.8, 0.05, 0.2},
              {pmStandard, "standard 0.6 8 0.3 3.0 1000", 0.6, 8, 0.3},
              {pmStandard, "standard 0.6 0 0.3 3.0 1000", 0.6, 0, 0.3}};
  for (const auto& r : rows) {
    std::istringstream reference(RunCommand("/usr/bin/python3 " KV_FIXTURES "/pid_reference.py " + std::string(r.Args)));
    TOwned<TMZPidController> pid(TMZPidController::Create(nullptr));
    pid->SetMode(r.Mode);
    pid->SetProportinal(r.Kp);
    pid->SetIntegral(r.Ki);
    pid->SetDerivative(r.Kd);
    pid->SetEnabled(false);
    pid->SetTarget(3.0); // disabled: no step taken
    pid->SetEnabled(true);
    double x = 0;
    int steps = 0;
    for (std::string line; std::getline(reference, line); ++steps) {
      const double u = pid->Process(x);
      ASSERT_NEAR(u, std::stod(line), 1e-12) << r.Args << " step " << steps;
      x += 0.1 * (u - x);
    }
    EXPECT_EQ(steps, 1000) << "the reference ran (python3-numpy)";
  }
}

// A NaN or infinite measurement between the loop's own ones, or such a set
// point for a while, takes no step: it answers the last result again, and
// the loop goes on as the numpy reference without it (which a single such
// value once held at NaN or infinity for good, through the integral).
TEST(PidController, ANonFiniteMeasurementOrSetPointTakesNoStep) {
  const struct {
    bool SetPoint;
    double Glitch;
  } rows[] = {{false, std::nan("")}, {false, HUGE_VAL}, {false, -HUGE_VAL},
              {true, std::nan("")},  {true, HUGE_VAL},  {true, -HUGE_VAL}};
  for (const auto& r : rows) {
    std::istringstream reference(
        RunCommand("/usr/bin/python3 " KV_FIXTURES "/pid_reference.py ideal 0.8 0.05 0.2 3.0 1000"));
    TPidRig rig;
    rig.Pid->SetProportinal(0.8);
    rig.Pid->SetIntegral(0.05);
    rig.Pid->SetDerivative(0.2);
    rig.Pid->SetEnabled(false);
    rig.Pid->SetTarget(3.0);
    rig.Pid->SetEnabled(true);
    double x = 0, u = 0;
    int steps = 0;
    for (std::string line; std::getline(reference, line); ++steps) {
      if (steps % 97 == 5) {
        std::ostringstream last;
        last << u << " [-100, 100]";
        rig.Log.Lines.clear();
        if (r.SetPoint) {
          rig.Pid->SetTarget(r.Glitch);
          rig.Input->Send(x);
          rig.Pid->SetEnabled(false); // the set point put right takes no step
          rig.Pid->SetTarget(3.0);
          rig.Pid->SetEnabled(true);
        } else {
          rig.Input->Send(r.Glitch);
        }
        const std::vector<std::string> expected(r.SetPoint ? 3 : 1, last.str());
        ASSERT_EQ(rig.Log.Lines, expected) << r.SetPoint << " " << r.Glitch << " before step " << steps;
      }
      u = rig.Pid->Process(x);
      ASSERT_NEAR(u, std::stod(line), 1e-12) << r.SetPoint << " " << r.Glitch << " step " << steps;
      x += 0.1 * (u - x);
    }
    EXPECT_EQ(steps, 1000) << "the reference ran (python3-numpy)";
  }
}

// A set point far enough off for the integral's sum to overflow: that step is
// not taken and the sum stays finite, so the controller answers for the set
// point put right (the sum held at infinity for good, and the default Ki of 0
// times it made every later result NaN).
TEST(PidController, AnIntegralThatWouldOverflowTakesNoStep) {
  for (const double target : {DBL_MAX, -DBL_MAX}) {
    TPidRig rig; // Kp 0.3, Ki and Kd 0
    rig.Pid->SetEnabled(false);
    rig.Pid->SetTarget(target);
    rig.Pid->SetEnabled(true);
    const double first = rig.Pid->Process(0); // the sum is the set point itself
    EXPECT_DOUBLE_EQ(first, 0.3 * target);
    EXPECT_EQ(rig.Pid->Process(0), first) << target << ": the overflowing step answers the last result";
    rig.Pid->SetEnabled(false);
    rig.Pid->SetTarget(3);
    rig.Pid->SetEnabled(true);
    rig.Log.Lines.clear();
    rig.Input->Send(0);
    rig.Input->Send(1);
    EXPECT_EQ(rig.Log.Lines, (std::vector<std::string>{"0.9 [-100, 100]", "0.6 [-100, 100]"})) << target;
  }
}

TEST(PidController, ProcessFromThreeThreadsKeepsItsStateWhole) {
  TPidRig rig;
  rig.Pid->SetProportinal(0);
  rig.Pid->SetIntegral(1);
  rig.Pid->SetTarget(1); // each step adds exactly 1 to the integral while the measured value stays 0
  rig.Log.Lines.clear();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; ++i) rig.Input->Send(0);
  });
  threads.emplace_back([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; ++i) rig.Clock->Clock();
  });
  threads.emplace_back([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; ++i) rig.Pid->Process(0);
  });
  go = true;
  for (auto& t : threads) t.join();
  // 1 (the Target change) + 900 steps, none lost or torn.
  EXPECT_DOUBLE_EQ(rig.Pid->Process(0), 902.0);
}

} // namespace
} // namespace Korvane::ReguloTest
