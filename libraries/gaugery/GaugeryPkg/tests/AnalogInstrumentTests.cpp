// The value-and-range base and its stored rules, the scale ranges' colours
// and the centre cap.
#include <gtest/gtest.h>

#include <vector>

#include "JsonTestSupport.h"
#include "KRAnalogInstrument.h"
#include "Korvane.MainThread.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "OwnedTestSupport.h"

namespace Korvane::Testing {
namespace {

// Counts what a change asks of the control.
class TCountingInstrument : public TKRMinMaxInstrument {
  KV_CLASS_INLINE(TCountingInstrument, TKRMinMaxInstrument)
public:
  using TKRMinMaxInstrument::TKRMinMaxInstrument;
  // Counts and then forwards, so the base still does its own invalidation and the instrument
  // behaves as it would without the counters.
  void InvalidateRange() override {
    ++Ranges;
    inherited::InvalidateRange();
  }
  void InvalidateValue() override {
    ++Values;
    inherited::InvalidateValue();
  }
  int Ranges = 0, Values = 0;
};

TEST(MinMaxInstrument, SetValueClampsIntoTheRange) {
  struct Case {
    double Min, Max, Value, Stored;
  };
  // The last two cases cross the ends, Min 10 above Max 5, and pin down the order of the tests:
  // Max is checked first and a hit ends the clamp. So 7 exceeds 5 and becomes 5, while 3 passes
  // Max, falls below Min and becomes 10.
  for (const Case& c : {Case{0, 100, 150, 100}, Case{0, 100, -5, 0}, Case{0, 100, 42, 42}, Case{10, 5, 7, 5},
                        Case{10, 5, 3, 10}}) {
    SCOPED_TRACE(testing::Message() << c.Min << ".." << c.Max << " <- " << c.Value);
    TOwned<TKRMinMaxInstrument> gauge;
    // Both ends go in before the value, because SetValue clamps against the range in force at that
    // moment.
    gauge->SetMin(c.Min);
    gauge->SetMax(c.Max);
    gauge->SetValue(c.Value);
    EXPECT_EQ(gauge->Value(), c.Stored);
    // Neither end clamps Value again.
    gauge->SetMax(c.Stored - 1000);
    // For a stored 42 the ends are now Max -958 and Min 1042. Value lies outside both and still
    // reads 42.
    gauge->SetMin(c.Stored + 1000);
    EXPECT_EQ(gauge->Value(), c.Stored);
  }
}

TEST(MinMaxInstrument, LoadingKeepsTheValueUntilLoaded) {
  TKRMinMaxInstrument* gauge;
  {
    // The scope covers only the creation, so the instrument is born with csLoading set and keeps
    // it until Loaded is called.
    TComponentCreationScope loading(TComponentState{csLoading});
    gauge = TKRMinMaxInstrument::Create(nullptr);
  }
  ASSERT_TRUE(gauge->ComponentState().Contains(csLoading));
  // The default Max is 100, yet 150 is held as given while loading. Loaded then applies the clamp
  // that SetValue skipped.
  gauge->SetValue(150);
  EXPECT_EQ(gauge->Value(), 150);
  gauge->Loaded();
  EXPECT_EQ(gauge->Value(), 100);
  gauge->Free();
  ProcessMainThreadExecuteQueueAll();
}

TEST(MinMaxInstrument, ChangesRepaintWhatTheyChangeAndSameValuesNothing) {
  TOwned<TCountingInstrument> gauge;
  int notified = 0;
  // The callback writes to a local that is destroyed before the gauge, so the handle is kept to
  // unregister it at the end of the test.
  const TProc<> handle = gauge->GetLock()->AddChangeNotification([&notified] { ++notified; });
  gauge->SetValue(30);
  EXPECT_EQ(gauge->Values, 1);
  EXPECT_EQ(gauge->Ranges, 0) << "a value change keeps the cached face";
  gauge->SetMax(50);
  EXPECT_EQ(gauge->Ranges, 1);
  // A snapshot, since only the absence of further notifications matters below, not how many the
  // two changes raised.
  const int notifications = notified;
  EXPECT_GT(notifications, 0);
  // Each of these three calls repeats the current state; 0 is the default Min.
  gauge->SetValue(30);
  gauge->SetMax(50);
  gauge->SetMin(0);
  EXPECT_EQ(gauge->Values, 1);
  EXPECT_EQ(gauge->Ranges, 1);
  EXPECT_EQ(notified, notifications);
  gauge->GetLock()->RemoveChangeNotification(handle);
}

TEST(MinMaxInstrument, PinValueWithARangeSetsMinThenMaxThenValue) {
  TOwned<TKRMinMaxInstrument> gauge;
  std::vector<std::vector<double>> seen;
  TKRMinMaxInstrument* g = gauge.Object;
  const TProc<> handle = gauge->GetLock()->AddChangeNotification(
      [&seen, g] { seen.push_back({g->Min(), g->Max(), g->Value()}); });
  // Starting from 0..100 at 0, each step notifies once. Value stays 0 below the new Min of 20
  // until its own turn, when 150 is clamped to the new Max of 120. Setting the value first would
  // have clamped it to the old Max of 100.
  gauge->OnSetValueEvent(nullptr, 150, 20, 120, true, false);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{20, 100, 0}, {20, 120, 0}, {20, 120, 120}}));
  seen.clear();
  // With the range flag false, the ends 0 and 1 are ignored, so 10 is raised to the existing Min
  // of 20 and a single notification follows.
  gauge->OnSetValueEvent(nullptr, 10, 0, 1, false, false);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{20, 120, 20}}));
  gauge->GetLock()->RemoveChangeNotification(handle);

  // The same through a wire.
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(gauge->InputPin()));
  // The old range is 20..120, so -7 survives only because the new ends are in place before the
  // value is clamped.
  source->SubmitValueRange(-7, -10, 10);
  EXPECT_EQ(gauge->Min(), -10);
  EXPECT_EQ(gauge->Max(), 10);
  EXPECT_EQ(gauge->Value(), -7);
  source->Disconnect();
}

// What a saved instrument holds of Value, Min and Max.
std::string SavedRange(TKRMinMaxInstrument* AGauge) {
  Ref<IWriter> writer = TJson::CreateWriter();
  TSerialize::SerializeProperties(AGauge, writer.Get());
  const String json = writer->Element()->ToJson(true);
  ExpectJqAccepts(json);
  // jq yields null for a key that is absent, so null in the expected text stands for a property
  // that was not saved.
  return Jq(json, "{Value, Min, Max}");
}

TEST(MinMaxInstrument, StoredRulesInTheSavedFile) {
  struct Case {
    const char* Name;
    bool Connect, WithRange;
    const char* Saved;
  };
  // Defaults are not saved. A connected pin keeps Value out of the file, and once the source has
  // also sent a range, Min and Max stay out too.
  for (const Case& c : {Case{"new", false, false, R"({"Value":null,"Min":null,"Max":null})"},
                        Case{"set", false, false, R"({"Value":5,"Min":-3,"Max":50})"},
                        Case{"wired", true, false, R"({"Value":null,"Min":-3,"Max":50})"},
                        Case{"ranged", true, true, R"({"Value":null,"Min":null,"Max":null})"}}) {
    SCOPED_TRACE(c.Name);
    TOwned<TKRMinMaxInstrument> gauge;
    gauge->SetName("Gauge1");
    Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
    if (std::string(c.Name) != "new") {
      gauge->SetMin(-3);
      gauge->SetMax(50);
      gauge->SetValue(5);
    }
    if (c.Connect) {
      ASSERT_TRUE(source->Connect(gauge->InputPin()));
    }
    // Sends the same numbers that were set by hand, so what drops out of the file does so because
    // of the source and not because a value changed.
    if (c.WithRange) source->SubmitValueRange(5, -3, 50);
    EXPECT_EQ(SavedRange(gauge.Object), c.Saved);
    source->Disconnect();
  }
}

TEST(GaugeRanges, NewRangesTakeTheLeastUsedPaletteColour) {
  TOwned<TKRMinMaxInstrument> gauge;
  TKRAnalogGaugeScaleRanges* scale = TKRAnalogGaugeScaleRanges::Create(nullptr, gauge.Object, 0.3f);
  TKRAnalogGaugeRanges* ranges = scale->Ranges();
  const std::span<const TAlphaColor> palette = TKRAnalogGaugeRanges::Palette();
  ASSERT_EQ(palette.size(), 12u);
  // While several colours are equally unused, the earliest in the palette wins, so item i gets
  // entry i.
  for (size_t i = 0; i < 12; ++i) {
    TKRAnalogGaugeRange* item = ranges->Add();
    EXPECT_EQ(item->Color(), palette[i]) << i;
    EXPECT_FLOAT_EQ(item->Range(), 0.3f);
  }
  // All twelve colours are now used once, and the tie goes to green again, which brings its count
  // to 2.
  EXPECT_EQ(ranges->Add()->Color(), 0xFF00FF00u);
  EXPECT_EQ(ranges->GetCountOfColor(0xFF00FF00), 2);
  ranges->Delete(1); // the yellow one
  EXPECT_EQ(ranges->GetCountOfColor(0xFFFFFF00), 0);
  EXPECT_EQ(ranges->GetNewColor(palette), 0xFFFFFF00u);
  EXPECT_EQ(ranges->Add()->Color(), 0xFFFFFF00u);
  FreeObject(scale);
}

TEST(GaugeRanges, ChangesInvalidateTheOwnersRange) {
  TOwned<TCountingInstrument> gauge;
  TKRAnalogGaugeScaleRanges* scale = TKRAnalogGaugeScaleRanges::Create(nullptr, gauge.Object, 0.3f);
  TKRAnalogGaugeRange* item = scale->Ranges()->Add();
  // Adding the item has already invalidated the range, so later checks compare with a fresh
  // snapshot instead of zero.
  int before = gauge->Ranges;
  EXPECT_GT(before, 0);
  item->SetRange(0.5f);
  EXPECT_GT(gauge->Ranges, before);
  before = gauge->Ranges;
  item->SetRange(0.5f);
  EXPECT_EQ(gauge->Ranges, before);
  scale->Ranges()->Delete(0);
  EXPECT_GT(gauge->Ranges, before);
  FreeObject(scale);
}

// The box's pixels after the centre cap drew into it.
std::vector<uint32_t> DrawCenter(TKRAnalogInstrumentCenter* ACenter, int32_t W, int32_t H) {
  CXBitmap bitmap = Ref<TCXBitmap>(TCXBitmap::Create(W, H));
  {
    // The graphics object lives only in this block, so it is gone before the bitmap's pixels are
    // read.
    CXGraphics graphics = Ref<TCXGraphics>(TCXGraphics::Create(CXImage(bitmap)));
    // Starts from alpha 0 everywhere, so a pixel with non-zero alpha afterwards was painted by the
    // cap.
    graphics->Clear(0);
    // Draw must leave the caller's transform as it found it, even when Position moves the cap.
    const TCXMatrix before = graphics->GetTransform();
    ACenter->Draw(graphics, float(W), float(H), float(std::min(W, H)), true);
    EXPECT_EQ(graphics->GetTransform(), before);
  }
  std::vector<uint32_t> pixels(size_t(W) * H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) pixels[size_t(y) * W + x] = bitmap->GetPixel(x, y);
  return pixels;
}

TEST(CenterCap, TransparentItemsDrawNothingNotEvenTheShadow) {
  TOwned<TKRMinMaxInstrument> gauge;
  TKRAnalogInstrumentCenter* center = TKRAnalogInstrumentCenter::Create(nullptr, gauge.Object);
  auto painted = [](const std::vector<uint32_t>& APixels) {
    return std::count_if(APixels.begin(), APixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
  };
  EXPECT_GT(painted(DrawCenter(center, 100, 100)), 0);
  // Only the alpha byte is zero; the colour bits remain, so it is transparency that suppresses the
  // drawing.
  center->Top()->SetColor(0x00708090);
  const auto bottomOnly = painted(DrawCenter(center, 100, 100));
  EXPECT_GT(bottomOnly, 0);
  center->Bottom()->SetColor(0x00808080);
  EXPECT_EQ(painted(DrawCenter(center, 100, 100)), 0);

  // The cap follows Position: at X 0.2 of 100 its middle lies 20 pixels right.
  center->Top()->SetColor(0xFF708090);
  center->Position()->SetX(0.2f);
  const std::vector<uint32_t> moved = DrawCenter(center, 100, 100);
  // Pixels are stored row by row, so this is x 70, y 50. The old middle at x 50 must be empty,
  // which also requires the cap to reach less than 20 pixels to its left.
  EXPECT_NE(moved[50 * 100 + 70] >> 24, 0u);
  EXPECT_EQ(moved[50 * 100 + 50] >> 24, 0u);
  FreeObject(center);
}

} // namespace
} // namespace Korvane::Testing
