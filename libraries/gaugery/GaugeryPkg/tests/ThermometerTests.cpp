// The thermometer: the value's share, the liquid at Min and Max, the scale's
// positions and labels, the range bands, the guards of a scale without
// enough ticks and of a tube wider than its bulb, the golden, and values set
// on other threads while it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRThermometer.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "Korvane.Sanitizers.h"
#include "ShownPartTestSupport.h"

namespace Korvane::Testing {
namespace {

std::vector<uint32_t> Render(TKRBasicThermometer* AThermometer) {
  const int32_t W = AThermometer->Width(), H = AThermometer->Height();
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF000000);
  AThermometer->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}
uint32_t Red(const std::vector<uint32_t>& APixels, int32_t W, float X, float Y) {
  return (APixels[size_t(int32_t(Y)) * W + int32_t(X)] >> 16) & 0xFF;
}

TEST(Thermometer, ValuePercentAndItsEnds) {
  TOwned<TKRThermometer> t;
  EXPECT_EQ(t->Width(), 80);
  EXPECT_EQ(t->Height(), 200);
  EXPECT_EQ(t->ValuePercent(50), 0.5);
  EXPECT_EQ(t->ValuePercent(-1), 0);
  EXPECT_EQ(t->ValuePercent(101), 1);
  t->SetMax(0);
  EXPECT_EQ(t->ValuePercent(0), 0) << "Min = Max";
  EXPECT_EQ(t->ValuePercent(1), 1);
  // A range wider than the largest double: its values still have their shares.
  t->SetMin(-1e308);
  t->SetMax(1e308);
  EXPECT_EQ(t->ValuePercent(0), 0.5);
  EXPECT_EQ(t->ValuePercent(5e307), 0.75);
}

TEST(Thermometer, LiquidAtMinAndMax) {
  // Red of the tube's middle, the bulb's centre and the cap's centre: the
  // liquid (0xFF0000) against the empty glass (0x800000), both shaded white alike.
  struct Case {
    const char* Name;
    double Min, Max, Value;
    bool ShowEmpty, TubeFull, BulbFull, CapFull;
  };
  const Case cases[] = {
      {"at Min", 0, 100, 0, false, false, true, false},
      {"at Min, shown empty", 0, 100, 0, true, false, false, false},
      {"at Max", 0, 100, 100, true, true, true, true},
      {"Min = Max never fills the cap", 50, 50, 50, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TKRThermometerLayer> t;
    t->Border()->SetStyle(bvsNone);
    t->Indicator()->Reservoir()->SetShowEmpty(c.ShowEmpty);
    t->SetMax(c.Max);
    t->SetMin(c.Min);
    t->SetValue(c.Value);
    const auto pixels = Render(t.Object);
    const TCXRectF tube = t->IndicatorRect(), bulb = t->BulbRect(), cap = t->TopRect();
    const uint32_t tubeRed = Red(pixels, 80, tube.X + tube.Width / 2, tube.Y + tube.Height / 2);
    const uint32_t bulbRed = Red(pixels, 80, bulb.X + bulb.Width / 2, bulb.Y + bulb.Height * 0.75f);
    const uint32_t capRed = Red(pixels, 80, cap.X + cap.Width / 2, cap.Y + cap.Height / 2);
    EXPECT_EQ(tubeRed > 230, c.TubeFull) << tubeRed;
    EXPECT_EQ(bulbRed > 200, c.BulbFull) << bulbRed;
    EXPECT_EQ(capRed > 200, c.CapFull) << capRed;
  }
}

TEST(ThermometerScale, PositionsLabelsAndTheGuard) {
  TOwned<TKRThermometer> t;
  auto ticks = t->ScaleTicks(100, 50);
  ASSERT_EQ(ticks.size(), 51u);
  int majors = 0;
  for (size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_NEAR(ticks[i].Y, 100 - 50.0 * double(i) / 50, 1e-4) << i;
    EXPECT_EQ(ticks[i].Major, i % 5 == 0) << i;
    if (ticks[i].Major) {
      EXPECT_EQ(ticks[i].Label, t->Scale()->Precision()->TickText(majors * 10.0, 0, 100));
      ++majors;
    } else {
      EXPECT_EQ(ticks[i].Label, "") << "minor labels are off by default";
    }
  }
  EXPECT_EQ(majors, 11);
  EXPECT_EQ(ticks.front().Label, t->Scale()->Precision()->TickText(0, 0, 100));
  EXPECT_EQ(ticks.back().Label, t->Scale()->Precision()->TickText(100, 0, 100));
  // Majors hidden: every position a minor tick, the top one labelled with Max.
  t->Scale()->MajorTicks()->SetVisible(false);
  t->Scale()->MinorTicks()->Labels()->SetVisible(true);
  ticks = t->ScaleTicks(100, 50);
  ASSERT_EQ(ticks.size(), 51u);
  EXPECT_FALSE(ticks.back().Major);
  EXPECT_EQ(ticks.back().Label, t->Scale()->Precision()->TickText(100, 0, 100));
  // One major tick (or none): no scale, and the paint ends.
  for (uint32_t n : {1u, 0u}) {
    t->Scale()->MajorTicks()->SetCount(n);
    EXPECT_TRUE(t->ScaleTicks(100, 50).empty()) << n;
    Render(t.Object);
  }
}

TEST(ThermometerRanges, BandsStackUpAndTheLastIsCut) {
  TOwned<TKRThermometer> t;
  t->Ranges()->Ranges()->Add()->SetRange(0.5f);
  t->Ranges()->Ranges()->Add()->SetRange(0.7f);
  const auto bands = t->RangeBands(10, 100);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_FLOAT_EQ(bands[0].Y, 60);
  EXPECT_FLOAT_EQ(bands[0].Height, 50);
  EXPECT_FLOAT_EQ(bands[1].Y, 10);
  EXPECT_FLOAT_EQ(bands[1].Height, 50) << "cut at the top of the tube";
}

TEST(Thermometer, ATubeWiderThanItsBulbDrawsWithoutNaN) {
  TOwned<TKRThermometer> t;
  t->Indicator()->Width()->SetValue(0.4f);
  t->SetValue(50);
  Render(t.Object);
  const TCXRectF tube = t->IndicatorRect();
  EXPECT_TRUE(std::isfinite(tube.Height) && std::isfinite(tube.Y)) << tube.Height;
  EXPECT_FLOAT_EQ(tube.Height, 200 - 2 * 4.0f - 0.4f * 80 / 2 - 0.25f * 80 / 2) << "junction height 0";
}

TEST(Thermometer, CacheSurvivesValueChangesNotResizing) {
  TOwned<TKRThermometerLayer> t;
  Render(t.Object);
  const CXBitmap first = t->BackgroundBitmap();
  ASSERT_TRUE(first);
  t->SetValue(40);
  Render(t.Object);
  EXPECT_EQ(t->BackgroundBitmap().Get(), first.Get());
  t->SetBounds(0, 0, 100, 200);
  EXPECT_FALSE(t->BackgroundBitmap());
}

// The static picture holds what the target shows: seen through windows a
// thermometer draws the pixels of its whole rendering; one typed taller
// than a bitmap (which drew nothing: its picture was refused) draws its
// glass and scale, and one of 15,000 x 15,000 (900 MB of picture) costs
// the window it is seen through.
TEST(Thermometer, ItsPictureHoldsWhatTheTargetShows) {
  {
    TOwned<TKRThermometerLayer> t;
    t->SetBounds(0, 0, 100, 400);
    t->Ranges()->Ranges()->Add()->SetRange(0.5f);
    t->SetValue(65);
    ExpectWindowsShowTheWholesPixels(t.Object, {{10, 300, 60, 50}, {0, 0, 100, 30}, {0, 0, 100, 400}});
  }
  {
    TOwned<TKRThermometerLayer> t;
    t->SetBounds(0, 0, 100, 40000);
    // The bulb at the foot and the tube at the middle.
    EXPECT_GT(DrawnPixels(RenderShown(t.Object, 100, 40000, 0, 40000 - 100, 100, 100)), 2000);
    EXPECT_GT(DrawnPixels(RenderShown(t.Object, 100, 40000, 0, 20000, 100, 100)), 1000);
  }
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TOwned<TKRThermometerLayer> t;
  const int64_t growth = HugeRenderGrowthMiB(t.Object, 15000, 15000);
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 100);
}

TEST(ThermometerGolden, BevelAndRanges) {
  TOwned<TKRThermometer> t;
  t->SetBounds(0, 0, 100, 260);
  t->SetColor(0xFFFFFFFF);
  t->Ranges()->Ranges()->Add()->SetRange(0.5f);
  t->Ranges()->Ranges()->Add()->SetRange(0.3f);
  t->SetValue(65);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(t.Object)), "thermometer"));
  // Compared on the glass, which is opaque: around it the control's picture has the form's white behind it.
  const TCXRectF tube = t->IndicatorRect(), bulb = t->BulbRect();
  ExpectFormsAgree(t.Object, [&](int32_t x, int32_t y) {
    return (x >= tube.X + 1 && x < tube.X + tube.Width - 1 && y >= tube.Y + 2 && y < tube.Y + tube.Height) ||
           std::hypot(x + 0.5 - (bulb.X + bulb.Width / 2), y + 0.5 - (bulb.Y + bulb.Height / 2)) < bulb.Width / 2 - 1;
  });
}

TEST(Thermometer, FourThreadsSetValuesAndRangeWhileItPaints) {
  TOwned<TKRThermometerLayer> t;
#if defined(KV_TSAN) || defined(KV_ASAN)
  const int sets = 3000;
#else
  const int sets = 100000;
#endif
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int k = 0; k < 4; ++k)
    workers.emplace_back([&, k] {
      for (int i = 0; i < sets && std::chrono::steady_clock::now() < deadline; ++i) {
        switch ((i + k) % 3) {
        case 0: t->SetValue(double((i * 7 + k * 13) % 101)); break;
        case 1: t->SetMin(double(i % 10)); break;
        default: t->SetMax(double(100 + i % 10)); break;
        }
      }
      --running;
    });
  std::vector<uint32_t> pixels(80 * 200);
  int frames = 0;
  while (running > 0) {
    t->IntRender(0, 0, 80, 200, pixels.data(), 80, 200);
    ProcessMainThreadExecuteQueueAll();
    ++frames;
  }
  for (auto& w : workers) w.join();
  EXPECT_GT(frames, 0);
}

TEST(ThermometerForms, ElementDefaultsAndRegistration) {
  TOwned<TKRThermometerElement> element;
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.15f);
  EXPECT_FLOAT_EQ(element->Size()->Height(), 0.3f);
  EXPECT_FLOAT_EQ(element->Position()->X(), 0.5f);
  element->SetMinMaxValue(10, 20, 15);
  EXPECT_EQ(element->Min(), 10);
  EXPECT_EQ(element->Max(), 20);
  EXPECT_EQ(element->Value(), 15);
  TOwned<TKRExternalThermometerMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.8f);
  KRThermometer::RegisterPkg();
  const auto gauges = KVGetRegisteredComponentElements(TKVGaugeComponentElements::ClassInfo(), "Gauges");
  EXPECT_NE(std::find(gauges.begin(), gauges.end(), TKRThermometerElement::ClassInfo()), gauges.end());
  EXPECT_EQ(GetClass("TKRExternalThermometerMatrixElement"), TKRExternalThermometerMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing
