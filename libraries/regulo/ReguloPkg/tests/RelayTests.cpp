// The relay controller: the hysteresis band with strict thresholds, a zero
// and a negative band, and setters that send nothing.
#include <gtest/gtest.h>

#include "MZRelayController.h"
#include "ReguloTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

struct TRelayRig {
  TRelayRig() {
    Source = TRZRealSourcePin::Create(nullptr, nullptr);
    Output = TRZBoolSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const bool& AValue, bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(Source->Connect(Relay->InputPin()));
    EXPECT_TRUE(Relay->OutputPin()->Connect(Output.Get()));
  }
  std::vector<bool> Feed(std::initializer_list<double> AValues) {
    std::vector<bool> states;
    for (double v : AValues) states.push_back(Relay->Process(v));
    return states;
  }
  TOwned<TMZRelayController> Relay{TMZRelayController::Create(nullptr)};
  Ref<TRZRealSourcePin> Source;
  Ref<TRZBoolSinkPin> Output;
  std::vector<bool> Sent;
};

TEST(RelayController, HysteresisBands) {
  const struct {
    double Target, Hysteresis;
    std::vector<double> Inputs;
    std::vector<bool> States;
  } cases[] = {
      {0, 10, {4, 6, 0, -4, -6, 3}, {false, true, true, true, false, false}},
      {0, 10, {5, 5.0001, -5, -5.0001}, {false, true, true, false}}, // on the thresholds nothing changes
      {2, 0, {2, 2.5, 2, 1.5, 2}, {false, true, true, false, false}},
      {0, -10, {1, 2, -3, 7, 6, -7, -6}, {true, false, true, true, true, false, false}}, // flips between -5 and 5
  };
  for (const auto& c : cases) {
    TRelayRig rig;
    rig.Relay->SetTarget(c.Target);
    rig.Relay->SetHysteresis(c.Hysteresis);
    std::vector<bool> states;
    for (double v : c.Inputs) {
      rig.Source->Send(v);
      states.push_back(rig.Relay->OutputPin()->GetValue());
    }
    EXPECT_EQ(states, c.States) << "target " << c.Target << " hysteresis " << c.Hysteresis;
  }
}

TEST(RelayController, ProcessAnswersTheStateAndSettersSendNothing) {
  TRelayRig rig;
  EXPECT_EQ(rig.Relay->Target(), 0);
  EXPECT_EQ(rig.Relay->Hysteresis(), 10);
  EXPECT_EQ(rig.Feed({6, 4}), (std::vector<bool>{true, true}));
  const size_t sent = rig.Sent.size();
  rig.Relay->SetTarget(100);
  rig.Relay->SetHysteresis(1);
  EXPECT_EQ(rig.Sent.size(), sent);
  EXPECT_EQ(rig.Feed({99}), std::vector<bool>{false});
  ASSERT_FALSE(rig.Sent.empty());
  EXPECT_FALSE(rig.Sent.back());
}

} // namespace
} // namespace Korvane::ReguloTest
