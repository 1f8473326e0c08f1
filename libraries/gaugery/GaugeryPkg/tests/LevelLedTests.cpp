// The level LED: its colour in the three modes, the disabled LED, the
// range handling, the element's values from its host, its shapes as a
// golden, and values set on other threads while it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "KRLevelLed.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "Korvane.Sanitizers.h"

namespace Korvane::Testing {
namespace {

// Sets stops, range and value, and compares the colour the LED reports with worked values; other
// tests paint it into plain pixel buffers. The colour follows the value's share of Min..Max, by
// one rule without stops, another for a single stop and a third for several. A hosted element and
// a matrix layer are checked for the values and the room they take. Near the end four threads call
// the setters while the main thread paints and runs its queue.
void SetColors(TKRBasicLevelLed* ALed, std::initializer_list<TAlphaColor> AColors) {
  ALed->Colors()->Clear();
  for (TAlphaColor c : AColors) static_cast<TKVGPColorItem*>(ALed->Colors()->Add())->SetColor(c);
}

TEST(LevelLed, LevelColourInItsThreeModes) {
  TOwned<TKRLevelLed> led;
  struct Case {
    std::vector<TAlphaColor> Stops;
    double Min, Max, Value;
    TAlphaColor Expected;
  };
  // Without stops a built-in scale applies, transparent at Min. A single stop fades in from
  // nothing: half of 0xFFFF0000 is 0x80800000. Several stops are spread evenly: with three, 75 of
  // 100 is 1.5 spans, halfway from yellow to red, so green is 0x7F.
  const Case cases[] = {
      {{}, 0, 100, 0, 0x00000000},
      {{}, 0, 100, 10, 0x8D00008D},
      {{}, 0, 100, 25, 0xFF0060FF},
      {{}, 0, 100, 50, 0xFF00FF3F},
      {{}, 0, 100, 75, 0xFFFFDF00},
      {{}, 0, 100, 90, 0xFFFF0C00},
      {{}, 0, 100, 100, 0xFFFF0080},
      {{0xFFFF0000}, 0, 100, 50, 0x80800000},
      {{0xFF00FF00, 0xFFFF0000}, 0, 100, 50, 0xFF807F00},
      {{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000}, 0, 100, 75, 0xFFFF7F00},
      {{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000}, 0, 100, 100, 0xFFFF0000},
      {{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000}, -50, 50, 0, 0xFFFFFF00},
      // Min = Max: a range of 1 from Min.
      {{}, 20, 20, 20, 0x00000000},
      // A range wider than the largest double.
      {{0xFF00FF00, 0xFFFF0000}, -1e308, 1e308, 0, 0xFF807F00},
      {{0xFF00FF00, 0xFFFF0000}, -1e308, 1e308, 1e308, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    // One LED serves every case, so stops, range and value are set anew, the value last, once its
    // range stands.
    led->Colors()->Clear();
    for (TAlphaColor s : c.Stops) static_cast<TKVGPColorItem*>(led->Colors()->Add())->SetColor(s);
    led->SetMin(c.Min);
    led->SetMax(c.Max);
    led->SetValue(c.Value);
    char name[64];
    std::snprintf(name, sizeof name, "%zu stops, %g in %g..%g", c.Stops.size(), c.Value, c.Min, c.Max);
    // The range is passed in here and taken from the LED below; both must agree. For -1e308..1e308
    // a plain Max - Min overflows to infinity, yet 0 must still land in the middle.
    EXPECT_EQ(led->ValueToColor(c.Value, c.Min, c.Max), c.Expected) << name;
    EXPECT_EQ(led->GetCurrentColor(), c.Expected) << name;
  }
  // Outside the range (Min raised past Value): the lowest level; the value stays.
  SetColors(led.Object, {0xFF00FF00, 0xFFFF0000});
  led->SetMin(0);
  led->SetMax(100);
  led->SetValue(30);
  // (30 - 60) / 40 is negative, so the level is held at 0, the first stop.
  led->SetMin(60);
  EXPECT_EQ(led->Value(), 30);
  EXPECT_EQ(led->GetCurrentColor(), 0xFF00FF00u);
  // NaN compares false with both ends, so limits tested by comparison alone would let it through.
  EXPECT_EQ(led->ValueToColor(std::nan(""), 0, 100), 0xFF00FF00u);
}

TEST(LevelLed, DisabledShowsTheInactiveColourUnlit) {
  TOwned<TKRLevelLed> led;
  led->SetValue(80);
  EXPECT_TRUE(led->GetIsOn());
  led->SetEnabled(false);
  EXPECT_FALSE(led->GetIsOn());
  EXPECT_EQ(led->GetCurrentColor(), led->InactiveColor());
  EXPECT_EQ(led->InactiveColor(), 0xFF808080u);
}

TEST(LevelLed, NewColoursFollowThePalette) {
  TOwned<TKRLevelLed> led;
  std::vector<TAlphaColor> chosen;
  // The palette holds seven colours; the eighth item starts again at the first.
  for (int i = 0; i < 8; ++i) chosen.push_back(static_cast<TKVGPColorItem*>(led->Colors()->Add())->Color());
  EXPECT_EQ(chosen, (std::vector<TAlphaColor>{0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFFFFFF00, 0xFF00FFFF,
                                              0xFFFF00FF, 0xFF00FF00}));
}

TEST(LevelLed, PinRangeSetsMinAndMaxBeforeTheValueIsClamped) {
  TOwned<TKRLevelLed> led;
  // Clamped to the starting range of 0..100 first, 150 would end as 100.
  led->OnSetValueEvent(nullptr, 150, 100, 200, true, false);
  EXPECT_EQ(led->Min(), 100);
  EXPECT_EQ(led->Max(), 200);
  EXPECT_EQ(led->Value(), 150);
  // With the flag false the 0..0 passed along is ignored, and 500 stops at the 200 set above.
  led->OnSetValueEvent(nullptr, 500, 0, 0, false, false);
  EXPECT_EQ(led->Value(), 200);
}

TEST(LevelLed, ElementTakesItsHostsValuesWithoutARepaint) {
  TOwned<TKRLevelLed> host;
  TKRLevelLedElement* element = TKRLevelLedElement::Create(host.Object);
  host->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.1f);
  EXPECT_FLOAT_EQ(element->Position()->Y(), 0.5f);
  host->SetValue(50);
  // Nothing is rendered between the host's SetValue and these checks, so the element cannot wait
  // for a paint to take the values.
  EXPECT_EQ(element->Min(), 0);
  EXPECT_EQ(element->Max(), 100);
  EXPECT_EQ(element->Value(), 50);
  EXPECT_EQ(element->GetCurrentColor(), host->GetCurrentColor());

  TOwned<TKRExternalLevelLedMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  layer->SetVisible(false);
  layer->SetValue(100);
  std::vector<uint32_t> matrix(32 * 16, 0);
  layer->Render(matrix.data(), 32, 16);
  int32_t right = 0, bottom = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      if (matrix[size_t(y) * 32 + x] >> 24) right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
  // The shorter side sets the size: 0.3 x 16 = 4.8, so 5 both ways, where 0.3 x 32 would give 10
  // across.
  EXPECT_EQ(right, 5) << "0.3 of 16, rounded; rendered though not Visible";
  EXPECT_EQ(bottom, 5);
}

// The five shapes (columns) at 0, 30, 60 and 100 of the range (rows), the
// inactive colour under a translucent level.
TEST(LevelLed, ShapesMatchTheirGolden) {
  const int C = 44, W = C * 5, H = C * 4;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  for (int shape = 0; shape < 5; ++shape)
    for (int row = 0; row < 4; ++row) {
      TOwned<TKRLevelLedLayer> led;
      led->SetBounds(0, 0, 40, 40);
      led->Border()->SetShape(TJQBorderShape(shape));
      led->SetShowGlow(false);
      led->SetValue(double(std::vector<int>{0, 30, 60, 100}[row]));
      led->IntRender(shape * C + 2, row * C + 2, 40, 40, pixels.data(), W, H);
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "level-led-shapes"));
}

TEST(LevelLed, FourThreadsSetValuesAndRangeWhileItPaints) {
  TOwned<TKRLevelLedLayer> led;
  led->SetBounds(0, 0, 30, 30);
#if defined(KV_TSAN) || defined(KV_ASAN)
  const int sets = 3000;
#else
  const int sets = 100000;
#endif
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < sets && std::chrono::steady_clock::now() < deadline; ++i) {
        // Adding t makes the threads start on different setters: at i = 0, threads 0 and 3 set the
        // value, 1 sets Min and 2 sets Max. Min stays in 0..9 and Max in 100..109, so they never
        // cross.
        switch ((i + t) % 3) {
        case 0: led->SetValue(double((i * 7 + t * 13) % 101)); break;
        case 1: led->SetMin(double(i % 10)); break;
        default: led->SetMax(double(100 + i % 10)); break;
        }
      }
      // This is a worker's last step, so the main loop goes on painting while any of them still
      // sets values.
      --running;
    });
  std::vector<uint32_t> pixels(30 * 30);
  int frames = 0;
  while (running > 0) {
    led->IntRender(0, 0, 30, 30, pixels.data(), 30, 30);
    ProcessMainThreadExecuteQueueAll();
    ++frames;
  }
  for (auto& w : workers) w.join();
  // Runs whatever was queued after the last frame while the LED still exists.
  ProcessMainThreadExecuteQueueAll();
  EXPECT_GT(frames, 0);
}

TEST(LevelLedRegistration, ClassesUnderIndicators) {
  KRLevelLed::RegisterPkg();
  // Looks in the Indicators group of one base class; the three forms are each filed under a
  // different one.
  auto has = [](TClass AList, TClass AClass) {
    const auto v = KVGetRegisteredComponentElements(AList, "Indicators");
    return std::find(v.begin(), v.end(), AClass) != v.end();
  };
  EXPECT_TRUE(has(TKVGaugeComponentElements::ClassInfo(), TKRLevelLedElement::ClassInfo()));
  EXPECT_TRUE(has(TKVComponentElements::ClassInfo(), TKRExternalLevelLedElement::ClassInfo()));
  EXPECT_TRUE(has(TKVMatrixComponentElements::ClassInfo(), TKRExternalLevelLedMatrixLayer::ClassInfo()));
  EXPECT_EQ(GetClass("TKRExternalLevelLedMatrixElement"), TKRExternalLevelLedMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing
