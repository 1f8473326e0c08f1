// The interpolating periods on their own: linear and cubic-spline values per
// value type, the spline's knots and segments, its range, and the cases that
// would divide by zero or overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KinemoTestSupport.h"
#include "Korvane.Json.h"
#include "NRTimeLine.h"

namespace Korvane::Testing {
namespace {

template <class P> TOwned<P> Period(typename P::TValueType AValue) {
  TOwned<P> period(P::Create());
  period->SetValue(AValue);
  return period;
}

template <class P> void AddPoint(P* APeriod, double AInterval, typename P::TValueType AValue) {
  auto* point = APeriod->Points()->Add();
  point->SetInterval(AInterval);
  point->SetValue(AValue);
}

TEST(LinearPeriod, ValuesPerType) {
  EXPECT_DOUBLE_EQ(Period<TNRTimeLineRealLinearPeriod>(10)->GetValueAt(0.25, 0), 2.5);
  EXPECT_FLOAT_EQ(Period<TNRTimeLineSingleLinearPeriod>(10)->GetValueAt(0.25, 2), 4.0f);
  EXPECT_DOUBLE_EQ(Period<TNRTimeLineDateTimeLinearPeriod>(46000)->GetValueAt(0.5, 45000), 45500);
  const struct {
    int32_t P, V;
    double F;
    int32_t Expected;
  } integers[] = {
      {0, 5, 0.5, 2},   // 2.5 rounds to the even 2
      {0, 7, 0.5, 4},   // 3.5 rounds to the even 4
      {0, -5, 0.5, -2}, // -2.5 to -2
      {10, 0, 0.26, 7}, // 7.4
      // V - P does not fit 32 bits: formed wider, no wrap.
      {-2000000000, 2000000000, 0.5, 0},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 1.0, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : integers)
    EXPECT_EQ(Period<TNRTimeLineIntegerLinearPeriod>(c.V)->GetValueAt(c.F, c.P), c.Expected) << c.P << " " << c.V;
}

TEST(LinearPeriod, ColoursKeepTheirLayout) {
  // TColor is 0x00BBGGRR: the built colour keeps that layout with a high byte of 0.
  const struct {
    TColor P, V;
    double F;
    TColor Expected;
  } colours[] = {
      {0x000000, 0xFFFFFF, 0.5, 0x808080}, // 127.5 rounds to 128 in each component
      {0x0000FF, 0x0000FF, 0.5, 0x0000FF}, // pure red stays red
      {0x0000FF, 0xFF0000, 0.5, 0x800080}, // red to blue
      {0x000010, 0x000020, 0.25, 0x000014},
      // A system colour is resolved through the one system-colour table first.
      {TColor(0xFF00000F), TColor(0xFF00000F), 0.0, SysColorRGB(15)},
  };
  for (const auto& c : colours)
    EXPECT_EQ(Period<TNRTimeLineColorLinearPeriod>(c.V)->GetValueAt(c.F, c.P), c.Expected) << std::hex << c.P;
  EXPECT_NE(SysColorRGB(15), 0) << "the system-colour table answers";
  EXPECT_EQ(Period<TNRTimeLineAlphaColorLinearPeriod>(0xFFFFFFFF)->GetValueAt(0.5, 0xFF000000), 0xFF808080u);
  EXPECT_EQ(Period<TNRTimeLineAlphaColorLinearPeriod>(0x00FF0000)->GetValueAt(0.5, 0xFF0000FF), 0x80800080u);
}

TEST(LinearPeriod, RangeIsItsValue) {
  auto period = Period<TNRTimeLineRealLinearPeriod>(10);
  EXPECT_EQ(period->GetMinMaxValue(-5), std::make_pair(10.0, 10.0));
  EXPECT_EQ(period->GetEndValue(-5), 10.0);
}

TEST(SplinePeriod, WithoutPoints) {
  auto straight = Period<TNRTimeLineRealCubicSplinePeriod>(1);
  auto eased = Period<TNRTimeLineRealCubicSplinePeriod>(1);
  eased->SetTension(0);
  for (double f : {0.0, 0.1, 0.25, 0.5, 0.8, 0.99}) {
    EXPECT_NEAR(straight->GetValueAt(f, 0), f, 1e-6) << f;
    EXPECT_NEAR(eased->GetValueAt(f, 0), 3 * f * f - 2 * f * f * f, 1e-6) << f;
  }
  EXPECT_DOUBLE_EQ(eased->GetValueAt(0.5, 0), 0.5);
  EXPECT_DOUBLE_EQ(eased->GetValueAt(0.25, 0), 0.15625);
  // Tension is never stored below 0.
  eased->SetTension(-3);
  EXPECT_EQ(eased->Tension(), 0);
}

// A Tension that is no number, set or read from a document, is stored as 0
// (as one below 0 is): the curve eases in and out, where it was no number
// (black for a colour). References from numpy: P + (V - P) (3f^2 - 2f^3).
TEST(SplinePeriod, ATensionThatIsNoNumberIsStoredAs0) {
  const double nan = std::nan("");
  auto real = Period<TNRTimeLineRealCubicSplinePeriod>(10);
  real->SetTension(nan);
  EXPECT_EQ(real->Tension(), 0);
  EXPECT_DOUBLE_EQ(real->GetValueAt(0.25, 0), 1.5625);
  auto integer = Period<TNRTimeLineIntegerCubicSplinePeriod>(100);
  integer->SetTension(nan);
  EXPECT_EQ(integer->GetValueAt(0.25, 0), 16); // 15.625
  auto colour = Period<TNRTimeLineColorCubicSplinePeriod>(0xFFFFFF);
  colour->SetTension(nan);
  EXPECT_EQ(colour->GetValueAt(0.25, 0), 0x282828); // 39.84 in each component

  auto line = Make<TNRTimeLine>();
  TJsonSerialize::FromJson(
      TJson::Parse("{\"TNRTimeLine\":{\"Channels\":{\"*\":[{\"TNRTimeLineRealChannel\":{\"Periods\":{\"*\":["
                   "{\"TNRTimeLineRealCubicSplinePeriod\":{\"Value\":10,\"Tension\":\"NaN\"}}]}}}]}}}")
          .Get(),
      line.get());
  auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->GetItem(0));
  auto* stored = static_cast<TNRTimeLineRealCubicSplinePeriod*>(channel->Periods()->GetItem(0));
  EXPECT_EQ(stored->Tension(), 0);
  EXPECT_DOUBLE_EQ(stored->GetValueAt(0.25, 0), 1.5625);
}

// A point's Interval that is no number, set or read from a document, is
// stored as 0 (as one below 0 is): the curve still runs through the points,
// where every fraction gave the period's Value at once.
TEST(SplinePeriod, APointIntervalThatIsNoNumberIsStoredAs0) {
  auto zero = Period<TNRTimeLineRealCubicSplinePeriod>(10);
  AddPoint(zero.get(), 0, 4);
  AddPoint(zero.get(), 0.5, 20);
  auto set = Period<TNRTimeLineRealCubicSplinePeriod>(10);
  AddPoint(set.get(), std::nan(""), 4);
  AddPoint(set.get(), 0.5, 20);
  EXPECT_EQ(set->Points()->GetItem(0)->Interval(), 0);

  auto line = Make<TNRTimeLine>();
  TJsonSerialize::FromJson(
      TJson::Parse("{\"TNRTimeLine\":{\"Channels\":{\"*\":[{\"TNRTimeLineRealChannel\":{\"Periods\":{\"*\":["
                   "{\"TNRTimeLineRealCubicSplinePeriod\":{\"Value\":10,\"Points\":["
                   "{\"TNRTimeLineRealCubicSplinePoint\":{\"Interval\":\"NaN\",\"Value\":4}},"
                   "{\"TNRTimeLineRealCubicSplinePoint\":{\"Value\":20}}]}}]}}}]}}}")
          .Get(),
      line.get());
  auto* channel = static_cast<TNRTimeLineRealChannel*>(line->Channels()->GetItem(0));
  auto* stored = static_cast<TNRTimeLineRealCubicSplinePeriod*>(channel->Periods()->GetItem(0));
  ASSERT_EQ(stored->Points()->Count(), 2);
  EXPECT_EQ(stored->Points()->GetItem(0)->Interval(), 0);
  for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    EXPECT_EQ(set->GetValueAt(f, 0), zero->GetValueAt(f, 0)) << f;
    EXPECT_EQ(stored->GetValueAt(f, 0), zero->GetValueAt(f, 0)) << f;
  }
  EXPECT_NEAR(zero->GetValueAt(0.5, 0), 20, 1e-12);
}

// A Tension beyond the single range (up to infinity) is taken as the largest
// single: the curve passes its knots and stays a number, where it was no
// number everywhere (a colour black). References from numpy with that tension.
TEST(SplinePeriod, ATensionPastTheSingleRangeKeepsTheCurveANumber) {
  for (double tension : {1e39, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(tension);
    auto real = Period<TNRTimeLineRealCubicSplinePeriod>(10);
    real->SetTension(tension);
    EXPECT_EQ(real->GetValueAt(0, 0), 0);
    EXPECT_DOUBLE_EQ(real->GetValueAt(0.25, 0), 3.190146999736208e+38);
    EXPECT_EQ(real->GetValueAt(1, 0), 10);
    const auto range = real->GetMinMaxValue(0);
    EXPECT_TRUE(std::isfinite(range.first) && std::isfinite(range.second));
    AddPoint(real.get(), 0.5, 7);
    EXPECT_EQ(real->GetValueAt(0.5, 0), 7);

    auto colour = Period<TNRTimeLineColorCubicSplinePeriod>(0xFFFFFF);
    colour->SetTension(tension);
    EXPECT_EQ(colour->GetValueAt(0, 0x102030), 0x102030);
    EXPECT_EQ(colour->GetValueAt(0.25, 0), 0xFFFFFF); // far above 255 in each component
    EXPECT_EQ(colour->GetValueAt(0.75, 0), 0);        // far below 0
  }
}

TEST(SplinePeriod, PointsSplitWhatRemains) {
  auto one = Period<TNRTimeLineRealCubicSplinePeriod>(0);
  AddPoint(one.get(), 0.5, 10);
  EXPECT_DOUBLE_EQ(one->GetValueAt(0.5, 0), 10);
  // The first segment (knots 0, 0, 10, 0) half-way.
  EXPECT_DOUBLE_EQ(one->GetValueAt(0.25, 0), double(CalcCubicSpline(0, 0, 10, 0, 1, 0.5f)));

  auto two = Period<TNRTimeLineRealCubicSplinePeriod>(0);
  AddPoint(two.get(), 0.5, 10);
  AddPoint(two.get(), 0.5, 20);
  EXPECT_DOUBLE_EQ(two->GetValueAt(0.5, 0), 10);
  EXPECT_DOUBLE_EQ(two->GetValueAt(0.75, 0), 20);
  // The last segment covers 0.75 to 1: knots 10, 20, 0, 0 at s = 0.5.
  EXPECT_DOUBLE_EQ(two->GetValueAt(0.875, 0), double(CalcCubicSpline(10, 20, 0, 0, 1, 0.5f)));
  // A point's Interval stays within 0..1.
  two->Points()->GetItem(0)->SetInterval(1.5);
  EXPECT_EQ(two->Points()->GetItem(0)->Interval(), 1);
}

TEST(SplinePeriod, ZeroLengthSegmentsTakeTheirEndKnot) {
  // A first point of Interval 0: at fraction 0 its segment has length 0.
  auto first = Period<TNRTimeLineRealCubicSplinePeriod>(10);
  AddPoint(first.get(), 0, 7);
  EXPECT_EQ(first->GetValueAt(0, 0), 7);
  // A point of Interval 1 leaves nothing for the last segment.
  auto last = Period<TNRTimeLineRealCubicSplinePeriod>(10);
  AddPoint(last.get(), 1, 7);
  EXPECT_EQ(last->GetValueAt(1, 0), 7);
  EXPECT_EQ(last->GetValueAt(1.5, 0), 10);
  auto range = last->GetMinMaxValue(0);
  EXPECT_TRUE(std::isfinite(range.first) && std::isfinite(range.second));
}

TEST(SplinePeriod, OvershootIsClampedForColoursOnly) {
  // P = 0, a point at the middle, V = the point's value, Tension 2: the last
  // segment starts steeply upwards and passes above V (1.25 V at its middle).
  auto real = Period<TNRTimeLineRealCubicSplinePeriod>(255);
  real->SetTension(2);
  AddPoint(real.get(), 0.5, 255);
  EXPECT_NEAR(real->GetValueAt(0.75, 0), 318.75, 1e-4);
  auto range = real->GetMinMaxValue(0);
  EXPECT_EQ(range.first, 0);
  EXPECT_GT(range.second, 318);

  auto integer = Period<TNRTimeLineIntegerCubicSplinePeriod>(100);
  integer->SetTension(2);
  AddPoint(integer.get(), 0.5, 100);
  EXPECT_EQ(integer->GetValueAt(0.75, 0), 125);

  auto colour = Period<TNRTimeLineColorCubicSplinePeriod>(0xFFFFFF);
  colour->SetTension(2);
  AddPoint(colour.get(), 0.5, 0xFFFFFF);
  EXPECT_EQ(colour->GetValueAt(0.75, 0), 0xFFFFFF);
  EXPECT_EQ(colour->GetMinMaxValue(0), std::make_pair(TColor(0), TColor(0xFFFFFF)));

  auto alpha = Period<TNRTimeLineAlphaColorCubicSplinePeriod>(0xFFFFFFFF);
  alpha->SetTension(2);
  AddPoint(alpha.get(), 0.5, 0xFFFFFFFF);
  EXPECT_EQ(alpha->GetValueAt(0.75, 0xFF000000), 0xFFFFFFFFu);
}

TEST(ValuePeriod, HoldsThenSteps) {
  auto period = Period<TNRTimeLineRealValuePeriod>(5);
  EXPECT_EQ(period->GetValueAt(0.99, 2), 2);
  EXPECT_EQ(period->GetValueAt(1, 2), 5);
  EXPECT_EQ(TOwned<TNRTimeLineAlphaColorValuePeriod>(TNRTimeLineAlphaColorValuePeriod::Create())->Value(),
            0xFF000000u);
  // Interval is never stored below 0.
  period->SetInterval(-1);
  EXPECT_EQ(period->Interval(), 0);
}

} // namespace
} // namespace Korvane::Testing
