// The round instruments' hand: its damped-spring animation, its drawing and
// hit test, and the auto-reset timer of a minimum or maximum hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KRAnalogInstrument.h"
#include "KRAngularGauge.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "OwnedTestSupport.h"

namespace Korvane::Testing {
namespace {

struct THand {
  TOwned<TKRMinMaxInstrument> Gauge;
  TKRAngularHand* Hand = TKRAngularHand::Create(nullptr, Gauge.Object);
  ~THand() { FreeObject(Hand); }
  TKRAngularHand* operator->() const { return Hand; }
};

TEST(HandAnimation, SpringOvershootsAndSettlesOnTheTarget) {
  THand hand;
  hand->SetTargetAngle(90);
  float highest = 0;
  int steps = 0;
  while (hand->PerformAnimation()) {
    highest = std::max(highest, hand->GetCurrentAngle());
    ASSERT_LT(++steps, 10000) << "the hand never settles";
  }
  EXPECT_GT(highest, 90.5f) << "a spring of 0.015 and 0.16 overshoots";
  EXPECT_EQ(hand->GetCurrentAngle(), 90);
  EXPECT_EQ(hand->GetSpeed(), 0);
  EXPECT_FALSE(hand->PerformAnimation());
}

TEST(HandAnimation, LimitsAndAZeroAccelerationNeverMoves) {
  THand hand;
  TKRHandAnimation* animation = hand->Animation();
  animation->SetAcceleration(3);
  animation->SetResistance(-1);
  EXPECT_EQ(animation->Acceleration(), 1);
  EXPECT_EQ(animation->Resistance(), 0);
  animation->SetAcceleration(0);
  hand->SetTargetAngle(90);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(hand->PerformAnimation());
  EXPECT_EQ(hand->GetCurrentAngle(), 0);
  hand->SetAngle(45);
  EXPECT_EQ(hand->GetCurrentAngle(), 45);
  EXPECT_EQ(hand->GetTargetAngle(), 45);
}

TEST(HandAnimation, FullCircleTakesTheShortWayRound) {
  THand hand;
  hand->SetAngle(350);
  hand->SetTargetAngle(10);
  // Unwrapped travel: the steps' signed sizes, each the short way.
  double travel = 0;
  float previous = 350;
  int steps = 0;
  while (hand->PerformAnimation()) {
    const float now = hand->GetCurrentAngle();
    travel += KVNormalizeSmallAngle(now - previous);
    previous = now;
    ASSERT_LT(++steps, 10000);
  }
  travel += KVNormalizeSmallAngle(hand->GetCurrentAngle() - previous);
  EXPECT_NEAR(travel, 20, 0.01);
  EXPECT_NEAR(hand->GetCurrentAngle(), 10, 1e-4);
}

// A hand drawn on opaque black at AAngle, 201 x 201, pivot at the centre.
CXBitmap DrawHand(TKRAngularHand* AHand, float AAngle, float AXCoeff = 1, float AYCoeff = 1, TCXMatrix* AAfter = nullptr,
                  TCXMatrix* ABefore = nullptr) {
  AHand->SetAngle(AAngle);
  CXBitmap bitmap = Ref<TCXBitmap>(TCXBitmap::Create(201, 201));
  CXGraphics graphics = Ref<TCXGraphics>(TCXGraphics::Create(CXImage(bitmap)));
  graphics->Clear(0xFF000000);
  graphics->TranslateTransform(3, 4);
  if (ABefore) *ABefore = graphics->GetTransform();
  AHand->Draw(graphics, 0, 0, 100, 100, 201, 201, 201, 201, AXCoeff, AYCoeff);
  if (AAfter) *AAfter = graphics->GetTransform();
  return bitmap;
}

uint8_t Green(TAlphaColor C) { return KVGetGreen(C); }

// A value from a pin thread can meet the stop of the instrument's
// destruction after AnimateTo has found the animator running: here the stop
// lands from inside the motion's Current, between that test and the
// subscription. The value jumps and nothing stays subscribed.
TEST(HandAnimator, AValueThatMeetsTheStopJumpsAndSubscribesNothing) {
  TKRHandAnimator* animator = nullptr;
  float shown = 0;
  bool stopInside = false;
  TKRHandMotion motion{[](float) {}, [&](float A) { shown = A; },
                       [&] {
                         if (stopInside) animator->Stop();
                         return shown;
                       },
                       [] { return true; }, [] { return true; }};
  TKRHandAnimator owned(motion, nullptr);
  animator = &owned;
  owned.AnimateTo(10, false);
  ASSERT_EQ(shown, 10) << "the first value jumps";
  stopInside = true;
  owned.AnimateTo(50, false);
  EXPECT_FALSE(owned.Animating());
  EXPECT_EQ(shown, 50);
}

TEST(HandDrawing, InvisibleDrawsNothingAndTheTransformComesBackExactly) {
  THand hand;
  hand->Shadow()->SetVisible(false);
  TCXMatrix before, after;
  // Coefficients other than 1 leave no scale behind either.
  CXBitmap drawn = DrawHand(hand.Hand, 30, 2, 0.5f, &after, &before);
  EXPECT_EQ(after, before);
  hand->SetVisible(false);
  CXBitmap hidden = DrawHand(hand.Hand, 30, 2, 0.5f, &after, &before);
  EXPECT_EQ(after, before);
  int painted = 0;
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 201; ++x) painted += hidden->GetPixel(x, y) != 0xFF000000;
  EXPECT_EQ(painted, 0);
}

TEST(HandDrawing, SideHighlightsSwapAtHalfATurn) {
  THand hand;
  hand->Shadow()->SetVisible(false);
  // Along the hand, 30 pixels from the pivot, 3 pixels either side of it
  // (translated by (3, 4) in the drawing).
  auto sides = [&](float AAngle) {
    CXBitmap b = DrawHand(hand.Hand, AAngle);
    const int cx = 103, cy = 104;
    if (AAngle == 0) return std::pair{Green(b->GetPixel(cx + 30, cy - 3)), Green(b->GetPixel(cx + 30, cy + 3))};
    return std::pair{Green(b->GetPixel(cx - 30, cy + 3)), Green(b->GetPixel(cx - 30, cy - 3))};
  };
  // (the left polygon, the right polygon): white over red raises green.
  const auto [left0, right0] = sides(0);
  const auto [left180, right180] = sides(180);
  EXPECT_GT(left0, right0 + 40);
  EXPECT_GT(right180, left180 + 40);
  // The white alphas: 0.625 and 0.25 of 170, plus 20, at 0 degrees; 0.375
  // and 0.75 at 180.
  EXPECT_NEAR(left0, 126, 2);
  EXPECT_NEAR(right0, 63, 2);
  EXPECT_NEAR(left180, 84, 2);
  EXPECT_NEAR(right180, 148, 2);
}

TEST(HandDrawing, TailOverlayOnlyWithAnIndent) {
  THand hand;
  hand->Shadow()->SetVisible(false);
  // The tail end at 40 pixels behind the pivot; the overlay covers 7 pixels of it.
  auto tail = [&] { return DrawHand(hand.Hand, 0)->GetPixel(103 - 37, 104); };
  const TAlphaColor with = tail();
  hand->TailIndentSize()->SetValue(0);
  const TAlphaColor without = tail();
  EXPECT_NE(with, without);
  // At 0 degrees a3 = 0.25 and a1 = 0.25: the overlay's alpha is 0.25 x 170 + 20.
  EXPECT_GT(Green(with), Green(without));
}

TEST(HandDrawing, HitTestFollowsTheTurnedOutline) {
  THand hand;
  struct Case {
    float Angle;
    int X, Y;
    bool Hit;
  };
  // 201 x 201: the pivot at (100, 100); length 78, tail 40.
  for (const Case& c : {Case{0, 170, 100, true}, Case{0, 100, 170, false}, Case{90, 100, 170, true},
                        Case{90, 170, 100, false}, Case{270, 100, 30, true}, Case{0, 65, 100, true},
                        Case{0, 185, 100, false}}) {
    SCOPED_TRACE(testing::Message() << c.Angle << " (" << c.X << ", " << c.Y << ")");
    hand->SetAngle(c.Angle);
    EXPECT_EQ(hand->HitTest(c.X, c.Y, 0, 0, 100, 100, 201, 201, 1, 1), c.Hit);
  }
}

class AutoReset : public testing::Test {
protected:
  void SetUp() override { SetDefaultTimeSource(FTime); }
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
  }
  void Advance(int64_t AMs) {
    FTime->AdvanceMs(AMs);
    ProcessMainThreadExecuteQueueAll();
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

TEST_F(AutoReset, ResetsEveryIntervalAndRestartsOnReset) {
  int resets = 0;
  TKRGaugeMinMaxAutoReset* reset = TKRGaugeMinMaxAutoReset::Create(nullptr, nullptr, [&resets] { ++resets; });
  EXPECT_EQ(reset->Interval(), 1500);
  EXPECT_TRUE(reset->Enabled());
  Advance(1499);
  EXPECT_EQ(resets, 0);
  Advance(1);
  EXPECT_EQ(resets, 1);
  Advance(1000);
  reset->Reset();
  Advance(1000);
  EXPECT_EQ(resets, 1) << "Reset starts the period again";
  Advance(500);
  EXPECT_EQ(resets, 2);
  reset->SetEnabled(false);
  Advance(3000);
  EXPECT_EQ(resets, 2);
  FreeObject(reset);
}

} // namespace
} // namespace Korvane::Testing
