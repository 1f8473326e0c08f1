// The linear gauge: rail geometry, ranges and scale on the face, the value
// shown with and without animation, its hands and hand elements, the mouse,
// its forms and the failures it survives.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "KRInstrumentFace.h"
#include "KRLinearGauge.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.Attributes.h"
#include "OwnedTestSupport.h"
#include "Vcl.Graphics.h"
#include "Korvane.Sanitizers.h"
#include "MemoryCapTestSupport.h"
#include "ShownPartTestSupport.h"

namespace Korvane::Testing {
namespace {

// The gauge's mouse handlers, reached from the test.
class TMouseLinearGauge : public TKRLinearGauge {
  KV_CLASS_INLINE(TMouseLinearGauge, TKRLinearGauge)
public:
  using TKRLinearGauge::TKRLinearGauge;
  using TKRBasicLinearGauge::MouseDown;
  using TKRBasicLinearGauge::MouseMove;
  using TKRBasicLinearGauge::MouseUp;
};

std::vector<uint32_t> Render(TKRBasicLinearGauge* AGauge) {
  const int32_t W = AGauge->Width(), H = AGauge->Height();
  std::vector<uint32_t> pixels(size_t(W) * H, 0);
  AGauge->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}

// A plain face: no shading, glass, bevels or hand shadow.
void Plain(TKRBasicLinearGauge* AGauge) {
  AGauge->SetCurved(false);
  AGauge->Glass()->SetVisible(false);
  AGauge->Border()->BevelOuter()->SetStyle(bvsNone);
  AGauge->Border()->BevelInner()->SetStyle(bvsNone);
  AGauge->Hand()->Shadow()->SetVisible(false);
  AGauge->Hand()->Animation()->SetEnabled(false);
}

class LinearGauge : public testing::Test {
protected:
  void SetUp() override { SetDefaultTimeSource(FTime); }
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
  }
  void Advance(int64_t AMs) {
    for (int64_t i = 0; i < AMs; i += 10) {
      FTime->AdvanceMs(10);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

TEST_F(LinearGauge, RailTravelLiesFivePercentInsideTheBorderAndMovesWithThePosition) {
  struct Case {
    bool Reversed;
    float PositionY;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{false, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << "reversed " << c.Reversed << " position " << c.PositionY);
    TOwned<TKRLinearGauge> gauge;
    EXPECT_EQ(gauge->Width(), 60);
    EXPECT_EQ(gauge->Height(), 250);
    gauge->Scale()->SetReversed(c.Reversed);
    gauge->Rail()->Position()->SetY(c.PositionY);
    TCXMatrix apply;
    const TKRLinearFace face = gauge->CalcMouseParams(apply);
    const TKRLinearRail r = KRLinearRail(gauge->Rail(), face);
    const float T = r.T, Hi = r.Hi;
    // 59 x 249 less the border (its line and two bevels of 0.05) on each side.
    EXPECT_NEAR(T, KRFaceLengths(gauge->Border(), 59, 249).T, 1e-4);
    EXPECT_NEAR(T, (gauge->Border()->Width()->Value() + 0.1f) * 59, 1e-4);
    EXPECT_NEAR(Hi, 249 - 2 * T, 1e-4);
    EXPECT_NEAR(r.Y0 - T, 0.05f * Hi + c.PositionY * Hi, 1e-3) << "the top end";
    EXPECT_NEAR(T + Hi - (r.Y0 + r.L), 0.05f * Hi - c.PositionY * Hi, 1e-3) << "the bottom end";
    TKROptionalLinearGaugeHand* hand = gauge->Hand();
    const float bottom = r.Y0 + r.L, top = r.Y0 - 0.5f;
    EXPECT_NEAR(hand->Origin(0, face, gauge->Rail(), gauge->Scale()).Y, c.Reversed ? top : bottom, 1e-3) << "Min";
    EXPECT_NEAR(hand->Origin(1, face, gauge->Rail(), gauge->Scale()).Y, c.Reversed ? bottom : top, 1e-3) << "Max";
    EXPECT_NEAR(hand->Origin(0, face, gauge->Rail(), gauge->Scale()).X, 0.1f * r.Wi + T, 1e-4);
  }
}

// The colour in the middle of the range bar at the share AShare of the travel
// from its bottom end.
uint32_t RangePixel(TKRBasicLinearGauge* AGauge, const std::vector<uint32_t>& APixels, float AShare) {
  TCXMatrix apply;
  const TKRLinearRail r = KRLinearRail(AGauge->Rail(), AGauge->CalcMouseParams(apply));
  const int x = int(std::lround(0.2f * r.Wi + r.T));
  const int y = int(std::floor(r.Y0 + r.L - AShare * r.L));
  return APixels[size_t(y) * AGauge->Width() + x];
}

TEST_F(LinearGauge, RangesStackFromMinAndTheOnePastTheEndIsCut) {
  const TAlphaColor colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (bool reversed : {false, true}) {
    for (float y : {0.0f, 0.04f}) {
      SCOPED_TRACE(testing::Message() << "reversed " << reversed << " rail Y " << y);
      TOwned<TKRLinearGauge> gauge;
      gauge->SetBounds(0, 0, 120, 500);
      Plain(gauge.Object);
      gauge->Hand()->SetVisible(false);
      gauge->Rail()->Position()->SetY(y);
      for (int i = 0; i < 3; ++i) {
        TKRAnalogGaugeRange* range = gauge->Ranges()->Ranges()->Add();
        range->SetRange(i == 2 ? 0.5f : 0.3f);
        range->SetColor(colors[i]);
      }
      gauge->Scale()->SetReversed(reversed);
      const std::vector<uint32_t> pixels = Render(gauge.Object);
      // From Min: 0.3, 0.3, then the third cut at the far end (0.4 left).
      auto at = [&](float AShare) { return RangePixel(gauge.Object, pixels, reversed ? 1 - AShare : AShare); };
      EXPECT_EQ(at(0.15f), colors[0]);
      EXPECT_EQ(at(0.45f), colors[1]);
      EXPECT_EQ(at(0.8f), colors[2]);
      EXPECT_EQ(at(0.99f), colors[2]);
      EXPECT_NE(at(1.02f), colors[2]) << "nothing past the travel";
      EXPECT_NE(at(-0.02f), colors[0]);
    }
  }
}

TEST_F(LinearGauge, MajorTicksHiddenGiveAMinorTickAtEveryPositionAndMaxOnTop) {
  std::vector<String> texts;
  const TCXTextMeasurer previous = SetCXTextMeasurer([&](const TCXFont&, const String& AText) {
    texts.push_back(AText);
    return TCXSizeF{float(AText.size()) * 5, 8};
  });
  TOwned<TKRLinearGauge> gauge;
  gauge->SetBounds(0, 0, 120, 500);
  gauge->Scale()->MajorTicks()->SetCount(3);
  gauge->Scale()->MinorTicks()->SetCount(1);
  gauge->Scale()->MajorTicks()->SetVisible(false);
  gauge->Scale()->MinorTicks()->Labels()->SetVisible(true);
  Render(gauge.Object);
  SetCXTextMeasurer(previous);
  std::vector<std::string> labels;
    // Each text is measured more than once, and the line height with "Ag".
  for (const String& t : texts)
    if (t != "Ag" && (labels.empty() || labels.back() != t)) labels.push_back(t);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "25", "50", "75", "100"}));
}

// Fewer than two major ticks: no scale and no labels, the rest of the gauge
// drawn (no endless loop on the count less one).
TEST_F(LinearGauge, FewerThanTwoMajorTicksDrawNoScaleButTheRest) {
  // One first: without the guard it draws a labelled tick (no hang before the failure shows).
  for (uint32_t count : {1u, 2u, 0u}) {
    SCOPED_TRACE(count);
    std::vector<String> texts;
    const TCXTextMeasurer previous = SetCXTextMeasurer([&](const TCXFont&, const String& AText) {
      texts.push_back(AText);
      return TCXSizeF{10, 8};
    });
    TOwned<TKRLinearGauge> gauge;
    gauge->SetBounds(0, 0, 120, 500);
    Plain(gauge.Object);
    gauge->Scale()->MajorTicks()->SetCount(count);
    gauge->Scale()->MajorTicks()->Brush()->SetColor(0xFF0000FF);
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    SetCXTextMeasurer(previous);
    TCXMatrix apply;
    const TKRLinearRail r = KRLinearRail(gauge->Rail(), gauge->CalcMouseParams(apply));
    // The Max tick, half way along it.
    const int tx = int(0.375f * r.Wi + r.T), ty = int(std::lround(r.Y0));
    EXPECT_EQ(pixels[size_t(ty) * 120 + tx] == 0xFF0000FF, count == 2);
    EXPECT_EQ(texts.empty(), count < 2);
    const int rx = int(0.1f * r.Wi + r.T), ry = int(r.Y0 + r.L / 3);
    EXPECT_EQ(pixels[size_t(ry) * 120 + rx], 0xFF3C3C3Cu) << "the rail is drawn";
  }
}

TEST_F(LinearGauge, FirstValueJumpsLaterOnesSlideOnTheClock) {
  TOwned<TKRLinearGauge> gauge;
  gauge->SetValue(50);
  EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentValue(), 0.5f);
  EXPECT_FALSE(gauge->Animating());
  gauge->SetValue(100);
  EXPECT_FLOAT_EQ(gauge->Hand()->GetTargetValue(), 1);
  EXPECT_TRUE(gauge->Animating());
  Advance(100);
  EXPECT_GT(gauge->Hand()->GetCurrentValue(), 0.5f);
  Advance(20000);
  EXPECT_FALSE(gauge->Animating());
  EXPECT_NEAR(gauge->Hand()->GetCurrentValue(), 1, 1e-4);
  // Min = Max: the Min end.
  gauge->Hand()->Animation()->SetEnabled(false);
  // A range wider than the largest double: its values still have their places.
  gauge->SetMin(-1e308);
  gauge->SetMax(1e308);
  for (const double v : {0.0, 1e308, -5e307}) {
    gauge->SetValue(v);
    EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentValue(), float(v / 1e308 / 2 + 0.5)) << v;
  }
  gauge->SetMin(40);
  gauge->SetMax(40);
  EXPECT_EQ(gauge->Hand()->GetCurrentValue(), 0);
  Render(gauge.Object);
}

TEST_F(LinearGauge, ValueLoadedFromAFileAndValuesAtDesignTimeShowAtOnce) {
  for (bool designing : {false, true}) {
    SCOPED_TRACE(designing);
    TKRLinearGauge* gauge;
    {
      TComponentCreationScope state(designing ? TComponentState{csLoading, csDesigning} : TComponentState{csLoading});
      gauge = TKRLinearGauge::Create(nullptr);
    }
    gauge->SetValue(80);
    gauge->Loaded();
    EXPECT_FALSE(gauge->Animating());
    EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentValue(), 0.8f);
    gauge->SetValue(20);
    EXPECT_EQ(gauge->Animating(), !designing);
    gauge->Free();
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST_F(LinearGauge, TinySizesBecomeFive) {
  TOwned<TKRLinearGauge> gauge;
  gauge->SetBounds(0, 0, 2, 2);
  EXPECT_EQ(gauge->Width(), 5);
  EXPECT_EQ(gauge->Height(), 5);
  Render(gauge.Object);
}

// The first row of the red hand (its facets lighten it), from the top, in column AX.
int HandRow(const std::vector<uint32_t>& APixels, int W, int AX) {
  for (size_t y = 0; y < APixels.size() / W; ++y) {
    const uint32_t p = APixels[y * W + AX];
    if (((p >> 16) & 0xFF) >= 250 && ((p >> 8) & 0xFF) < 200) return int(y);
  }
  return -1;
}

TEST_F(LinearGauge, HandOutsideTheRangeStopsAtTheNearerEnd) {
  struct Case {
    double Value;
    bool Reversed;
    bool AtTop;
  };
  for (const Case& c : {Case{-50, false, false}, Case{150, false, true}, Case{0, true, true}, Case{100, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.Value << " reversed " << c.Reversed);
    TOwned<TKRLinearGauge> gauge;
    gauge->SetBounds(0, 0, 120, 500);
    Plain(gauge.Object);
    gauge->Scale()->SetReversed(c.Reversed);
    gauge->Hand()->TipLength()->SetValue(0);
    gauge->Hand()->TailIndentSize()->SetValue(0);
    // Past Min..Max: the hand's own share, unclamped by the gauge.
    gauge->Hand()->SetValue(float(c.Value / 100));
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    TCXMatrix apply;
    const TKRLinearFace face = gauge->CalcMouseParams(apply);
    const TKRLinearRail r = KRLinearRail(gauge->Rail(), face);
    const float w = 0.03f * r.Hi;
    const int x = int(0.1f * r.Wi + r.T + 0.15f * r.Wi);
    const float expected = (c.AtTop ? r.Y0 - 0.5f : r.Y0 + r.L) - w / 2;
    EXPECT_NEAR(HandRow(pixels, 120, x), expected, 1.5);
  }
}

TEST_F(LinearGauge, ShadowFallsTowardsTheSameScreenCornerWhenTurned) {
  // The darkening right of and below the hand, against left of and above it.
  for (float angle : {0.0f, 90.0f}) {
    SCOPED_TRACE(angle);
    TOwned<TKRLinearGauge> gauge;
    const bool turned = angle == 90;
    gauge->SetBounds(0, 0, turned ? 500 : 120, turned ? 120 : 500);
    Plain(gauge.Object);
    gauge->Hand()->Shadow()->SetVisible(true);
    gauge->Rotation()->SetAngle(angle);
    gauge->SetColor(0xFFFFFFFF);
    gauge->Scale()->MajorTicks()->SetVisible(false);
    gauge->Scale()->MinorTicks()->SetVisible(false);
    gauge->Scale()->MajorTicks()->Labels()->SetVisible(false);
    gauge->Ranges()->SetVisible(false);
    gauge->SetValue(50);
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    const int W = gauge->Width(), H = gauge->Height();
    // The hand's red box on the screen.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (pixels[size_t(y) * W + x] == 0xFFFF0000) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x),
                                                     y1 = std::max(y1, y);
    ASSERT_GE(x1, 0);
    auto dark = [&](int x, int y) { return 255 - int(pixels[size_t(y) * W + x] & 0xFF); };
    const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Below and right of the box edges, against above and left.
    if (turned) {
      EXPECT_GT(dark(x1 + 2, cy), dark(x0 - 2, cy) + 20) << "right";
    } else {
      EXPECT_GT(dark(cx, y1 + 2), dark(cx, y0 - 2) + 20) << "below";
    }
  }
}

// A hand whose shadow would be larger than a bitmap (its sizes typed huge, or
// a border so wide that the face turns inside out) draws without the shadow.
TEST_F(LinearGauge, AShadowLargerThanABitmapShowsNone) {
  struct Case {
    const char* Name;
    std::function<void(TKRLinearGauge*)> Set;
  } cases[] = {
      {"border width 1e10", [](TKRLinearGauge* g) { g->Border()->Width()->SetValue(1e10f); }},
      {"hand width 1e9", [](TKRLinearGauge* g) { g->Hand()->Width()->SetValue(1e9f); }},
      {"hand length 1e4", [](TKRLinearGauge* g) { g->Hand()->Length()->SetValue(1e4f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TKRLinearGauge> gauge;
    Plain(gauge.Object);
    gauge->Hand()->Shadow()->SetVisible(true);
    gauge->SetValue(50);
    c.Set(gauge.Object);
    std::vector<uint32_t> pixels;
    EXPECT_NO_THROW(pixels = Render(gauge.Object));
  }
}

// A hand typed far longer than the face (or a border so wide that the face
// turns inside out) fills only what of its shadow the target shows: the
// paint takes megabytes, not the gigabyte of the whole shadow, and the
// shadow still darkens the face beside the hand.
TEST_F(LinearGauge, AHandReachingFarPastTheFaceCachesOnlyTheShadowThatShows) {
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child that starts threads cannot run under TSan";
  struct Case {
    const char* Name;
    std::function<void(TKRLinearGauge*)> Set;
  } cases[] = {
      {"hand length -720", [](TKRLinearGauge* g) { g->Hand()->Length()->SetValue(-720); }},
      {"border width -720", [](TKRLinearGauge* g) { g->Border()->Width()->SetValue(-720); }},
      {"hand 300 long, 16 wide", [](TKRLinearGauge* g) {
         g->Hand()->Length()->SetValue(300);
         g->Hand()->Width()->SetValue(16);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t growth = PeakGrowthMiB(size_t(1600) << 20, [&] {
      TOwned<TKRLinearGauge> gauge;
      Plain(gauge.Object);
      gauge->Hand()->Shadow()->SetVisible(true);
      gauge->SetValue(50);
      c.Set(gauge.Object);
      Render(gauge.Object);
      gauge->SetValue(20);
      Render(gauge.Object);
    });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100);
  }
  // A hand reaching past the face's edge: the shadow beside it as before.
  TOwned<TKRLinearGauge> gauge;
  gauge->SetBounds(0, 0, 120, 500);
  Plain(gauge.Object);
  gauge->SetColor(0xFFFFFFFF);
  gauge->Scale()->MajorTicks()->SetVisible(false);
  gauge->Scale()->MinorTicks()->SetVisible(false);
  gauge->Scale()->MajorTicks()->Labels()->SetVisible(false);
  gauge->Ranges()->SetVisible(false);
  gauge->SetValue(50);
  gauge->Hand()->Length()->SetValue(40);
  std::vector<uint32_t> without = Render(gauge.Object);
  gauge->Hand()->Shadow()->SetVisible(true);
  std::vector<uint32_t> with = Render(gauge.Object);
  const int W = gauge->Width(), H = gauge->Height();
  // The hand: red, shaded by its facets towards pink.
  auto hand = [](uint32_t P) { return (P >> 16 & 0xFF) > 200 && (P >> 8 & 0xFF) < 200 && (P & 0xFF) < 200; };
  int y1 = -1, cx = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (hand(with[size_t(y) * W + x])) y1 = std::max(y1, y), cx = x;
  ASSERT_GE(y1, 0);
  EXPECT_GT(int(without[size_t(y1 + 2) * W + cx] & 0xFF) - int(with[size_t(y1 + 2) * W + cx] & 0xFF), 20);
  // The hand moved along the rail: the shadow follows it.
  gauge->SetValue(20);
  with = Render(gauge.Object);
  int y2 = -1;
  for (int y = 0; y < H; ++y)
    if (hand(with[size_t(y) * W + cx])) y2 = std::max(y2, y);
  ASSERT_GT(y2, y1);
  EXPECT_LT(int(with[size_t(y2 + 2) * W + cx] & 0xFF), 235);
}

// A control hand on a 60 x 250 gauge (Min 20, Max 120), drawn once.
struct TControlHand {
  TOwned<TMouseLinearGauge> Gauge;
  TKRExternalLinearGaugeControlHandElement* Hand = TKRExternalLinearGaugeControlHandElement::Create(Gauge.Object);
  TControlHand() {
    Gauge->SetMax(120);
    Gauge->SetMin(20);
    Hand->Hand()->Animation()->SetEnabled(false);
    Gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(Hand));
    Hand->SetValue(20);
    Render(Gauge.Object);
  }
  // Where the hand of share AShare lies, in control pixels (a little along it).
  TPointF At(float AShare) {
    TCXMatrix apply;
    const TKRLinearFace face = Gauge->CalcMouseParams(apply);
    TPointF p = Hand->Hand()->Origin(AShare, face, Gauge->Rail(), Gauge->Scale());
    p.X += 0.1f * face.RadiusX * 2;
    apply.TransformPoints(&p, 1);
    return p;
  }
  TKRLinearRail Rail() {
    TCXMatrix apply;
    return KRLinearRail(Gauge->Rail(), Gauge->CalcMouseParams(apply));
  }
};

// The face and its glass hold what the target shows, straight, turned by a
// quarter (the face turned once into a picture of its own) and by 30
// degrees: seen through windows a gauge draws the pixels of its whole face;
// one of 15,000 x 15,000 costs the window it is seen through, and one past
// 32,767 pixels (which drew no face: refused) draws its face.
TEST_F(LinearGauge, ItsFaceHoldsWhatTheTargetShows) {
  for (const float angle : {0.0f, 90.0f, 30.0f}) {
    SCOPED_TRACE(angle);
    TOwned<TKRLinearGaugeLayer> gauge;
    gauge->SetBounds(0, 0, 300, 300);
    gauge->Rotation()->SetAngle(angle);
    gauge->Hand()->SetVisible(false); // drawn anew each paint, it is not what is cached
    // A face turned by 30 degrees is resampled as it is drawn: the filter's
    // rounding moves with the picture's origin, by two levels at most.
    ExpectWindowsShowTheWholesPixels(gauge.Object, {{150, 120, 70, 60}, {0, 0, 150, 40}, {0, 0, 300, 300}},
                                     angle == 30 ? 2 : 1);
  }
  {
    TOwned<TKRLinearGaugeLayer> gauge;
    gauge->SetBounds(0, 0, 40000, 40000);
    EXPECT_GT(DrawnPixels(RenderShown(gauge.Object, 40000, 40000, 20000, 20000, 100, 100)), 2000);
  }
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  for (const float angle : {0.0f, 90.0f}) {
    SCOPED_TRACE(angle);
    TOwned<TKRLinearGaugeLayer> gauge;
    gauge->Rotation()->SetAngle(angle);
    const int64_t growth = HugeRenderGrowthMiB(gauge.Object, 15000, 15000);
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 100);
  }
}

TEST_F(LinearGauge, HitTestBeforeTheFirstDrawMissesAndSelectedWithoutFocusShowsColor) {
  TOwned<TKRLinearGauge> gauge;
  auto* control = TKRExternalLinearGaugeControlHandElement::Create(gauge.Object);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(control));
  TCXMatrix apply;
  const TKRLinearFace face = gauge->CalcMouseParams(apply);
  TPointF p = control->Hand()->Origin(0, face, gauge->Rail(), gauge->Scale());
  p.X += 3;
  EXPECT_FALSE(control->Hand()->HitTest(p.X, p.Y, face, 0, apply, gauge->Rail(), gauge->Scale()));
  Render(gauge.Object);
  EXPECT_TRUE(control->Hand()->HitTest(p.X, p.Y, face, 0, apply, gauge->Rail(), gauge->Scale()));
  control->Hand()->SetSelected(true);
  EXPECT_FALSE(gauge->Focused());
  EXPECT_EQ(control->Hand()->GetColor(), control->Hand()->Color());
}

TEST_F(LinearGauge, DraggingTheSelectedHandRunsFromMinToMaxExactlyAtTheEnds) {
  TControlHand h;
  const TKRLinearRail r = h.Rail();
  const TPointF start = h.At(0);
  // Unselected: a drag changes nothing.
  h.Gauge->MouseMove({ssLeft}, int(start.X), int(start.Y) - 50);
  EXPECT_EQ(h.Hand->Value(), 20);
  h.Gauge->MouseDown(mbLeft, {ssLeft}, int(start.X), int(std::lround(start.Y)));
  ASSERT_TRUE(h.Hand->Hand()->Selected());
  std::vector<double> values;
  for (int y = int(std::lround(start.Y)); y >= int(r.Y0) - 5; y -= 7) {
    h.Gauge->MouseMove({ssLeft}, int(start.X), y);
    values.push_back(h.Hand->Value());
  }
  h.Gauge->MouseMove({ssLeft}, int(start.X), int(r.Y0) - 20);
  EXPECT_EQ(h.Hand->Value(), 120);
  h.Gauge->MouseMove({ssLeft}, int(start.X), int(r.Y0 + r.L) + 20);
  EXPECT_EQ(h.Hand->Value(), 20);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i], values[i - 1]);
  h.Gauge->MouseUp(mbLeft, {}, int(start.X), int(r.Y0));
  h.Gauge->MouseMove({ssLeft}, int(start.X), int(r.Y0));
  EXPECT_EQ(h.Hand->Value(), 20) << "the button is up";
  // Halfway along a range wider than the largest double: about 0 (it went to Max).
  h.Gauge->SetMin(-1e308);
  h.Gauge->SetMax(1e308);
  h.Hand->SetValue(-1e308);
  Render(h.Gauge.Object);
  h.Gauge->MouseDown(mbLeft, {ssLeft}, int(start.X), int(std::lround(start.Y)));
  const TPointF middle = h.At(0.5f);
  h.Gauge->MouseMove({ssLeft}, int(middle.X), int(std::lround(middle.Y)));
  EXPECT_NEAR(h.Hand->Value() / 1e308, 0, 0.02);
}

TEST_F(LinearGauge, APressSelectsOnlyTheTopmostOfTwoOverlappingHands) {
  TControlHand h;
  auto* upper = TKRExternalLinearGaugeControlHandElement::Create(h.Gauge.Object);
  upper->Hand()->Animation()->SetEnabled(false);
  h.Gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(upper));
  upper->SetValue(20);
  h.Hand->Hand()->SetSelected(true);
  Render(h.Gauge.Object);
  const TPointF p = h.At(0);
  h.Gauge->MouseDown(mbLeft, {ssLeft}, int(p.X), int(std::lround(p.Y)));
  EXPECT_TRUE(upper->Hand()->Selected());
  EXPECT_FALSE(h.Hand->Hand()->Selected());
}

TEST_F(LinearGauge, WheelNotchesMoveAPercentAndStopAtTheLimits) {
  TControlHand h;
  TKVHitTestGeometry g;
  g.Min = 20, g.Max = 120;
  EXPECT_FALSE(h.Hand->MouseWheel({}, 1, 0, 0, g)) << "unselected";
  h.Hand->MouseDown(mbLeft, {}, 0, 0, g);
  for (int i = 0; i < 10; ++i) h.Hand->MouseWheel({}, 1, 0, 0, g);
  EXPECT_NEAR(h.Hand->Value(), 30, 1e-9);
  h.Hand->SetValue(119.5);
  for (int i = 0; i < 3; ++i) h.Hand->MouseWheel({}, 1, 0, 0, g);
  EXPECT_EQ(h.Hand->Value(), 120);
  h.Hand->SetValue(20.5);
  h.Hand->MouseWheel({}, -1, 0, 0, g);
  EXPECT_EQ(h.Hand->Value(), 20);
  // A percent of a range wider than the largest double (a notch went to an end).
  g.Min = -1e308, g.Max = 1e308;
  h.Hand->SetValue(0);
  h.Hand->MouseWheel({}, 1, 0, 0, g);
  EXPECT_DOUBLE_EQ(h.Hand->Value(), 2e306);
}

TEST_F(LinearGauge, StatePinValueReachesOnChangeAndIsNotSentBack) {
  TControlHand h;
  std::vector<double> sent;
  struct TListener {
    std::vector<double> Values;
    void Changed(TObject*, double AValue, double, double) { Values.push_back(AValue); }
  } listenerObject;
  std::vector<double>& changes = listenerObject.Values;
  h.Hand->SetOnChange(TWYRealRangedNotifyEvent(&listenerObject, &TListener::Changed));
  Ref<TRZRealAndRangedSinkPin> listener = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&sent](TRZBasicPin*, double AValue, double, double, bool, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(h.Hand->StatePin()->Connect(listener.Get()));
  sent.clear();
  h.Hand->SetValue(40);
  h.Hand->SetValue(40);
  EXPECT_EQ(sent, (std::vector<double>{40, 40})) << "every write, changed or not";
  EXPECT_EQ(changes, (std::vector<double>{40, 40}));
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(h.Hand->StatePin()));
  sent.clear();
  changes.clear();
  source->SubmitValueRange(70, 0, 100);
  EXPECT_EQ(h.Hand->Value(), 70);
  EXPECT_TRUE(sent.empty()) << "a pin value is not sent back";
  EXPECT_EQ(changes, std::vector<double>{70});
  source->Disconnect();
  listener->Disconnect();
}

TEST_F(LinearGauge, MinMaxHandStartsAtItsFirstValueAndSurvivesEqualLimits) {
  TOwned<TKRLinearGauge> gauge;
  auto* minimum = TKRLinearGaugeMinMaxHandElement::Create(gauge.Object);
  minimum->Hand()->Animation()->SetEnabled(false);
  minimum->SetMode(gmmMin);
  gauge->SetValue(60);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(minimum));
  EXPECT_NEAR(minimum->Tracked(), 0.6, 1e-9) << "not the bottom of the scale";
  gauge->SetValue(80);
  EXPECT_NEAR(minimum->Tracked(), 0.6, 1e-9);
  gauge->SetValue(30);
  EXPECT_NEAR(minimum->Tracked(), 0.3, 1e-9);
  // Min = Max on the host: the Min end, never NaN.
  gauge->SetMax(0);
  EXPECT_EQ(minimum->Tracked(), 0);
  EXPECT_EQ(minimum->Hand()->GetCurrentValue(), 0);
  Render(gauge.Object);
}

// A value that is no number (a sensor's first reading, say) is passed over:
// tracked, no later share would pass it and the hand would never move again.
TEST_F(LinearGauge, MinMaxHandPassesOverAValueThatIsNoNumber) {
  struct Case {
    TKRGaugeMinMaxMode Mode;
    std::vector<double> Values;
    double Tracked;
  } cases[] = {{gmmMax, {NAN, 30, 70, 50}, 0.7}, {gmmMin, {NAN, 60, 20, 40}, 0.2}, {gmmMax, {30, NAN, 20}, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Values));
    TOwned<TKRLinearGauge> gauge;
    auto* hand = TKRLinearGaugeMinMaxHandElement::Create(gauge.Object);
    hand->Hand()->Animation()->SetEnabled(false);
    hand->SetMode(c.Mode);
    gauge->SetValue(c.Values[0]); // the first value the hand meets
    gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
    for (size_t i = 1; i < c.Values.size(); ++i) gauge->SetValue(c.Values[i]);
    EXPECT_NEAR(hand->Tracked(), c.Tracked, 1e-9);
    EXPECT_NEAR(hand->Hand()->GetCurrentValue(), c.Tracked, 1e-6);
  }
}

TEST_F(LinearGauge, HandElementUsesItsOwnRangeWhenEnabled) {
  TOwned<TKRLinearGauge> gauge;
  auto* hand = TKRExternalLinearGaugeHandElement::Create(gauge.Object);
  hand->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  hand->SetValue(25);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentValue(), 0.25f);
  hand->Range()->SetMin(0);
  hand->Range()->SetMax(50);
  hand->Range()->SetEnabled(true);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentValue(), 0.5f);
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(hand->InputPin()));
  source->SubmitValueRange(30, 20, 40);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentValue(), 0.5f);
  source->Disconnect();
}

// On a range far from 0 the hand element stands where its value lies; its
// value went through single precision first, so 1000000005 of 1000000000 ..
// 1000000010 (a float steps by 64 there) stood at the Min end.
TEST_F(LinearGauge, HandElementStandsAtItsValueOnARangeFarFromZero) {
  TOwned<TKRLinearGauge> gauge;
  auto* hand = TKRExternalLinearGaugeHandElement::Create(gauge.Object);
  hand->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  hand->Range()->SetMin(1e9);
  hand->Range()->SetMax(1e9 + 10);
  hand->Range()->SetEnabled(true);
  for (double share : {0.5, 0.3, 1.0}) {
    hand->SetValue(1e9 + 10 * share);
    EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentValue(), float(share));
  }
}

TEST_F(LinearGauge, DestroyingTheGaugeDestroysElementsOfAnotherOwner) {
  TOwned<TComponent> form;
  TKRLinearGauge* gauge = TKRLinearGauge::Create(nullptr);
  auto* hand = TKRExternalLinearGaugeControlHandElement::Create(form.Object);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  EXPECT_EQ(form->ComponentCount(), 1);
  gauge->Free();
  EXPECT_EQ(form->ComponentCount(), 0) << "the hand went with the gauge";
}

TEST_F(LinearGauge, DesignTimeMovesReachNoElement) {
  TMouseLinearGauge* gauge;
  {
    TComponentCreationScope state(TComponentState{csDesigning});
    gauge = TMouseLinearGauge::Create(nullptr);
  }
  auto* hand = TKRExternalLinearGaugeControlHandElement::Create(gauge);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  Render(gauge);
  TCXMatrix apply;
  const TKRLinearFace face = gauge->CalcMouseParams(apply);
  TPointF p = hand->Hand()->Origin(0, face, gauge->Rail(), gauge->Scale());
  p.X += 3;
  apply.TransformPoints(&p, 1);
  gauge->MouseDown(mbLeft, {ssLeft}, int(p.X), int(std::lround(p.Y)));
  gauge->MouseMove({ssLeft}, int(p.X), int(std::lround(p.Y)));
  EXPECT_FALSE(hand->Hand()->Selected());
  EXPECT_FALSE(hand->Hand()->MouseOver());
  gauge->Free();
}

} // namespace
} // namespace Korvane::Testing

#include "KVCanvasImpl.h"
#include "Korvane.Controls.h"

namespace Korvane::Testing {
namespace {

// Three ranges, a control hand at 30 and a maximum hand that held 90, the
// gauge's own hand at 65; glass on.
void Dress(TKRBasicLinearGauge* AGauge) {
  for (float r : {0.3f, 0.3f, 0.6f}) AGauge->Ranges()->Ranges()->Add()->SetRange(r);
  AGauge->Hand()->Animation()->SetEnabled(false);
  AGauge->Caption()->SetText("bar");
  auto* control = TKRExternalLinearGaugeControlHandElement::Create(AGauge);
  control->Hand()->Animation()->SetEnabled(false);
  AGauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(control));
  control->SetValue(30);
  auto* maximum = TKRLinearGaugeMinMaxHandElement::Create(AGauge);
  maximum->Hand()->Animation()->SetEnabled(false);
  maximum->Hand()->SetColor(0xFF008000);
  AGauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(maximum));
  AGauge->SetValue(90);
  AGauge->SetValue(65);
}

// The five border shapes, upright (top row) and turned by 90 degrees (below,
// one per row), on dark grey.
TEST_F(LinearGauge, GaugesOfTheFiveShapesUprightAndTurnedMatchTheirGolden) {
  const int V = 90, Hh = 270, W = 5 * V, H = Hh + 5 * V;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  for (int shape = 0; shape < 5; ++shape)
    for (bool turned : {false, true}) {
      TOwned<TKRLinearGauge> gauge;
      gauge->SetBounds(0, 0, turned ? 260 : 80, turned ? 80 : 260);
      gauge->Border()->SetShape(TJQBorderShape(shape));
      gauge->Rotation()->SetAngle(turned ? 90 : 0);
      Dress(gauge.Object);
      if (turned) gauge->IntRender(5, Hh + shape * V + 5, 260, 80, pixels.data(), W, H);
      else gauge->IntRender(shape * V + 5, 5, 80, 260, pixels.data(), W, H);
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "linear-gauge-shapes"));
}

// The same gauge drawn as a control, as a layer and into pixels, upright and
// turned: the three agree.
TEST_F(LinearGauge, ControlLayerAndPixelsAgree) {
  for (int shape = 0; shape < 5; ++shape)
  for (bool turned : {false, true}) {
    SCOPED_TRACE(testing::Message() << "shape " << shape << " turned " << turned);
    const int32_t w = turned ? 260 : 80, h = turned ? 80 : 260;
    TOwned<TKRLinearGauge> gauge;
    gauge->SetBounds(0, 0, w, h);
    gauge->Border()->SetShape(TJQBorderShape(shape));
    gauge->Rotation()->SetAngle(turned ? 90 : 0);
    Dress(gauge.Object);
    CXImage control = CXImage(KVPaintControlToImage(gauge.Object));
    CXImage layer;
    {
      TBitmap* bitmap = TBitmap::Create(w, h);
      bitmap->SetPixelFormat(pf32bit);
      bitmap->Canvas()->Brush()->SetColor(clBlack);
      bitmap->Canvas()->FillRect({0, 0, w, h});
      TKVCanvasImpl* canvas = TKVCanvasImpl::Create(bitmap->Canvas(), w, h);
      gauge->PaintToCanvas(canvas, 1, 1, true, false);
      canvas->Free();
      layer = bitmap->AsCXImage()->Clone();
      bitmap->Free();
    }
    std::vector<uint32_t> buffer(size_t(w) * h, 0xFF000000);
    gauge->IntRender(0, 0, w, h, buffer.data(), w, h);
    CXImage pixels = CXImage(TCXBitmap::FromARGB(w, h, buffer));
    const CXImage others[2] = {layer, pixels};
    // The control's picture keeps its alpha: laid over black as the others are.
    auto overBlack = [](uint32_t P) {
      const uint32_t a = P >> 24;
      auto c = [&](int AShift) { return (((P >> AShift) & 0xFF) * a + 127) / 255 << AShift; };
      return 0xFF000000u | c(16) | c(8) | c(0);
    };
    for (int k = 0; k < 2; ++k) {
      int64_t bad = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (CanvexaTest::ColorDistance(overBlack(control->GetPixel(x, y)), others[k]->GetPixel(x, y) | 0xFF000000u) >
              24)
            ++bad;
      EXPECT_LE(bad, int64_t(w) * h / 100) << (k ? "pixels" : "layer");
    }
  }
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

// The face's shading across the length: the brightest row lies where the
// middle stop of the set in use puts it.
TEST_F(LinearGauge, CurvedShadingUsesTheSecondStopSetWhenTurned) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    TOwned<TKRLinearGauge> gauge;
    gauge->SetBounds(0, 0, turned ? 400 : 100, turned ? 100 : 400);
    Plain(gauge.Object);
    gauge->SetCurved(true);
    gauge->Rotation()->SetAngle(turned ? 90 : 0);
    gauge->Rail()->SetVisible(false);
    gauge->Hand()->SetVisible(false);
    gauge->Ranges()->SetVisible(false);
    gauge->Scale()->MajorTicks()->SetVisible(false);
    gauge->Scale()->MinorTicks()->SetVisible(false);
    gauge->Scale()->MajorTicks()->Labels()->SetVisible(false);
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    // Along the face's length (down the upright face; rightwards on the turned one, its top on the left).
    int best = -1, bestLevel = -1;
    for (int i = 10; i < 390; ++i) {
      const uint32_t p = turned ? pixels[size_t(50) * 400 + i] : pixels[size_t(i) * 100 + 50];
      const int level = int(p & 0xFF);
      if (level > bestLevel) bestLevel = level, best = i;
    }
    // The face is 399 long: 0.45 of it, or 0.55 with the second set.
    EXPECT_NEAR(best, (turned ? 0.55 : 0.45) * 399, 6);
  }
}

TEST_F(LinearGauge, WindowControlIsSixtyByTwoHundredFiftyWithoutTabStop) {
  TOwned<TKRLinearGauge> gauge;
  EXPECT_EQ(gauge->Width(), 60);
  EXPECT_EQ(gauge->Height(), 250);
  EXPECT_FALSE(gauge->TabStop());
  EXPECT_FALSE(gauge->Background()->Visible());
  const TPublishedProperty* elements = FindPublishedProperty(ClassOf<TKRLinearGauge>(), "Elements");
  ASSERT_NE(elements, nullptr);
  auto* entry = elements->GetAttribute<ComponentEditorEntryDesignAttribute>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Caption(), "Add E&lements ...");
}

// The gauge's document, with jq's answer to AFilter.
std::string Stored(TKRLinearGauge* AGauge, const std::string& AFilter) {
  const String text = TJsonSerialize::ToJson(AGauge)->ToJson(false);
  return Jq(text, AFilter);
}

TEST_F(LinearGauge, PinSuppliedValueAndRangeStayOutOfTheFile) {
  TOwned<TKRLinearGauge> gauge;
  gauge->SetMin(10);
  gauge->SetMax(50);
  gauge->SetValue(20);
  EXPECT_EQ(Stored(gauge.Object, "[.Value, .Min, .Max]"), "[20,10,50]");
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(gauge->InputPin()));
  EXPECT_EQ(Stored(gauge.Object, "[has(\"Value\"), has(\"Min\"), has(\"Max\")]"), "[false,true,true]");
  source->SubmitValueRange(30, 0, 60);
  EXPECT_EQ(gauge->Max(), 60);
  EXPECT_EQ(Stored(gauge.Object, "[has(\"Value\"), has(\"Min\"), has(\"Max\")]"), "[false,false,false]");
  source->Disconnect();
}

// The box of the pixels of exactly AColor (left, top, right, bottom; exclusive).
TRect BoxOf(const std::vector<uint32_t>& APixels, int32_t W, uint32_t AColor) {
  TRect box{W, int32_t(APixels.size()) / W, -1, -1};
  for (size_t i = 0; i < APixels.size(); ++i)
    if (APixels[i] == AColor) {
      const int32_t x = int32_t(i % W), y = int32_t(i / W);
      box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
    }
  return box;
}

TEST_F(LinearGauge, ElementAtTheCentreOfSizeOneCoversTheHostsInnerFace) {
  TOwned<TKRLinearGauge> host;
  Plain(host.Object);
  host->SetBounds(0, 0, 120, 400);
  auto* element = TKRLinearGaugeElement::Create(host.Object);
  Plain(element);
  element->Border()->Width()->SetValue(0);
  element->SetColor(0xFF0000FF);
  element->SetCurved(false);
  element->Rail()->SetVisible(false);
  element->Hand()->SetVisible(false);
  element->Ranges()->SetVisible(false);
  element->Scale()->MajorTicks()->SetVisible(false);
  element->Scale()->MinorTicks()->SetVisible(false);
  element->Scale()->MajorTicks()->Labels()->SetVisible(false);
  element->Position()->SetX(0);
  element->Size()->SetWidth(1);
  element->Size()->SetHeight(1);
  EXPECT_FLOAT_EQ(TKRLinearGaugeElement::Create(host.Object)->Size()->Width(), 0.15f);
  host->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(static_cast<TKRBasicLinearGaugeElement*>(element)));
  host->SetMax(200);
  host->SetValue(120);
  EXPECT_EQ(element->Value(), 120) << "it mirrors its host";
  const std::vector<uint32_t> pixels = Render(host.Object);
  TCXMatrix apply;
  const TKRLinearFace face = host->CalcMouseParams(apply);
  const TRect box = BoxOf(pixels, 120, 0xFF0000FF);
  const float T = 2 * face.HalfBorder;
  EXPECT_NEAR(box.Left, T, 1.5);
  EXPECT_NEAR(box.Top, T, 1.5);
  EXPECT_NEAR(box.Right, T + 2 * face.RadiusX, 1.5);
  EXPECT_NEAR(box.Bottom, T + 2 * face.RadiusY, 1.5);
}

TEST_F(LinearGauge, MatrixLayerIsThirtyByEightyPercentAtTheTopLeft) {
  TOwned<TKRExternalLinearGaugeMatrixLayer> layer;
  Plain(layer.Object);
  layer->SetColor(0xFF0000FF);
  layer->Border()->Width()->SetValue(0);
  layer->SetCurved(false);
  std::vector<uint32_t> pixels(size_t(200) * 100, 0);
  layer->Render(pixels.data(), 200, 100);
  int32_t right = 0, bottom = 0, left = 200, top = 100;
  for (int32_t i = 0; i < 200 * 100; ++i)
    if (pixels[i] >> 24) {
      right = std::max(right, i % 200 + 1), bottom = std::max(bottom, i / 200 + 1);
      left = std::min(left, i % 200), top = std::min(top, i / 200);
    }
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  EXPECT_NEAR(right, 60, 1);
  EXPECT_NEAR(bottom, 80, 1);
}

TEST(LinearGaugeRegistration, HandsUnderHandsTheControlHandLast) {
  KRLinearGauge::RegisterPkg();
  const std::vector<TClass> hands =
      KVGetRegisteredComponentElements(TKVLinearAnalogComponentElements::ClassInfo(), "Hands");
  const std::vector<TClass> expected{TKRExternalLinearGaugeHandElement::ClassInfo(),
                                     TKRLinearGaugeMinMaxHandElement::ClassInfo(),
                                     TKRExternalLinearGaugeControlHandElement::ClassInfo()};
  ASSERT_GE(hands.size(), 3u);
  EXPECT_EQ(std::vector<TClass>(hands.end() - 3, hands.end()), expected);
  const std::vector<TClass> matrix =
      KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Gauges");
  EXPECT_NE(std::find(matrix.begin(), matrix.end(), TKRExternalLinearGaugeMatrixLayer::ClassInfo()), matrix.end());
}

// Four workers set the gauge's and a pin-driven hand's values while the main
// thread animates and paints; bounded so that it ends in seconds under TSan.
TEST_F(LinearGauge, FourThreadsSetValuesWhileItAnimatesAndPaints) {
  TOwned<TKRLinearGauge> gauge;
  auto* hand = TKRExternalLinearGaugeHandElement::Create(gauge.Object);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  gauge->SetValue(1);
#if defined(KV_TSAN) || defined(KV_ASAN)
  const int sets = 2000;
#else
  const int sets = 100000;
#endif
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < sets; ++i) {
        const double v = double((i * 7 + t * 13) % 101);
        if (t % 2) hand->SetValue(v);
        else gauge->SetValue(v);
      }
      --running;
    });
  int frames = 0;
  while (running > 0) {
    FTime->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
    Render(gauge.Object);
    ++frames;
  }
  for (auto& w : workers) w.join();
  EXPECT_GT(frames, 0);
  const double last = gauge->Value();
  Advance(20000);
  EXPECT_FALSE(gauge->Animating());
  EXPECT_NEAR(gauge->Hand()->GetCurrentValue(), last / 100, 1e-4);
  EXPECT_NEAR(hand->Hand()->GetCurrentValue(), hand->Value() / 100, 1e-4);
}

} // namespace
} // namespace Korvane::Testing
