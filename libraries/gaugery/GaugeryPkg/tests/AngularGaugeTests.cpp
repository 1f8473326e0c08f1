// The round dial gauge: value to angle, the value shown with and without
// animation on a hand-driven clock, its drawing (ranges, cap, ticks) and
// its size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KVCanvasImpl.h"
#include "Korvane.Json.h"
#include "Korvane.Controls.h"
#include "OwnedTestSupport.h"
#include "Vcl.Graphics.h"
#include "KRAngularGauge.h"
#include "KRInstrumentFace.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "RZValuePins.h"
#include "Korvane.Sanitizers.h"
#include "ShownPartTestSupport.h"

namespace Korvane::Testing {
namespace {

std::vector<uint32_t> Render(TKRBasicAngularGauge* AGauge) {
  const int32_t W = AGauge->Width(), H = AGauge->Height();
  std::vector<uint32_t> pixels(size_t(W) * H, 0);
  AGauge->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}

TEST(AngularGaugeScale, ValueToAngle) {
  struct Case {
    double Value, Min, Max;
    bool Reversed;
    float MinAngle, MaxAngle, Angle;
  };
  for (const Case& c : {Case{0, 0, 100, false, 315, 225, 135}, Case{50, 0, 100, false, 315, 225, 270},
                        Case{100, 0, 100, false, 315, 225, 405}, Case{150, 0, 100, false, 315, 225, 405},
                        Case{0, 0, 100, true, 315, 225, 405}, Case{100, 0, 100, true, 315, 225, 135},
                        Case{50, 0, 100, false, 90, 90, 450}, Case{7, 5, 5, false, 315, 225, 135},
                        // Ranges wide enough to overflow on the way (the hand stood still).
                        Case{0, -1e307, 1e307, false, 315, 225, 270}, Case{0, -1e308, 1e308, false, 315, 225, 270},
                        Case{1e308, -1e308, 1e308, false, 315, 225, 405},
                        Case{5e307, -1e308, 1e308, true, 315, 225, 202.5f}}) {
    SCOPED_TRACE(testing::Message() << c.Value << " in " << c.Min << ".." << c.Max << " angles " << c.MinAngle
                                    << ", " << c.MaxAngle);
    TOwned<TKRAngularGauge> gauge;
    TKRAngularGaugeScale* scale = gauge->Scale();
    scale->SetReversed(c.Reversed);
    scale->SetMinAngle(c.MinAngle);
    scale->SetMaxAngle(c.MaxAngle);
    EXPECT_FLOAT_EQ(scale->ValueToAngle(c.Value, c.Min, c.Max), c.Angle);
  }
  TOwned<TKRAngularGauge> gauge;
  EXPECT_FLOAT_EQ(gauge->Scale()->Sweep(), 270);
  EXPECT_FALSE(gauge->Hand()->GetIsFullCircle());
  gauge->Scale()->SetMinAngle(90);
  gauge->Scale()->SetMaxAngle(450);
  EXPECT_FLOAT_EQ(gauge->Scale()->Sweep(), 360);
  EXPECT_TRUE(gauge->Hand()->GetIsFullCircle());
}

// The gauge makes its border an ellipse kept square with a lowered inner
// bevel, where the border's properties declare a rectangle, no keeping square
// and a raised bevel: each set back to what it declares reads back so.
TEST(AngularGaugeScale, BorderValuesSetToTheirDeclaredDefaultsReadBackFromTheDocumentForm) {
  TOwned<TKRAngularGauge> gauge;
  gauge->Border()->BevelInner()->SetStyle(bvsRaised);
  gauge->Border()->SetKeepSquare(false);
  gauge->Border()->SetShape(bshRectangle);
  const String json = TJsonSerialize::ToJson(gauge.Object)->ToJson(false);
  TOwned<TKRAngularGauge> copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  EXPECT_EQ(copy->Border()->BevelInner()->Style(), bvsRaised);
  EXPECT_FALSE(copy->Border()->KeepSquare());
  EXPECT_EQ(copy->Border()->Shape(), bshRectangle);
}

// The scale's label fonts are made smaller than a font's own size of 1; a
// label set back to 1 must be stored, or it reopens at the scale's size.
TEST(AngularGaugeScale, LabelFontSizesReadBackFromTheDocumentForm) {
  for (const float size : {1.0f, 0.5f}) {
    SCOPED_TRACE(size);
    TOwned<TKRAngularGauge> gauge;
    gauge->Scale()->MajorTicks()->Labels()->Font()->SetSize(size);
    gauge->Scale()->MinorTicks()->Labels()->Font()->SetSize(size);
    const String json = TJsonSerialize::ToJson(gauge.Object)->ToJson(false);
    TOwned<TKRAngularGauge> copy;
    TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
    EXPECT_FLOAT_EQ(copy->Scale()->MajorTicks()->Labels()->Font()->Size(), size);
    EXPECT_FLOAT_EQ(copy->Scale()->MinorTicks()->Labels()->Font()->Size(), size);
  }
  TOwned<TKRAngularGauge> untouched;
  const String json = TJsonSerialize::ToJson(untouched.Object)->ToJson(false);
  TOwned<TKRAngularGauge> copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  EXPECT_FLOAT_EQ(copy->Scale()->MajorTicks()->Labels()->Font()->Size(), 0.1f);
  EXPECT_FLOAT_EQ(copy->Scale()->MinorTicks()->Labels()->Font()->Size(), 0.065f);
}

class AngularGauge : public testing::Test {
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

TEST_F(AngularGauge, FirstValueJumpsLaterOnesSwingOnTheClock) {
  TOwned<TKRAngularGauge> gauge;
  gauge->SetValue(50);
  EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 270);
  EXPECT_FALSE(gauge->Animating());
  gauge->SetValue(100);
  EXPECT_FLOAT_EQ(gauge->Hand()->GetTargetAngle(), 405);
  EXPECT_TRUE(gauge->Animating());
  EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 270);
  Advance(100);
  const float moving = gauge->Hand()->GetCurrentAngle();
  EXPECT_GT(moving, 270);
  Advance(20000);
  EXPECT_FALSE(gauge->Animating());
  EXPECT_NEAR(gauge->Hand()->GetCurrentAngle(), 405, 1e-3);
  // Without animation every value jumps.
  gauge->Hand()->Animation()->SetEnabled(false);
  gauge->SetValue(0);
  EXPECT_FALSE(gauge->Animating());
  EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 135);
}

// A value or range that is no number, from the wire, leaves the hand where it
// was (it took a NaN angle for good: every later value swung from NaN, never
// arriving, the animation running on); the next sound value swings to its angle.
TEST_F(AngularGauge, AValueOrRangeThatIsNoNumberLeavesTheHandWhereItWas) {
  struct TCase {
    const char* Name;
    double Value, Min, Max;
  } cases[] = {
      {"NaN value", NAN, 0, 100},
      {"NaN minimum", 50, NAN, 100},
      {"NaN maximum", 50, 0, NAN},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TKRAngularGauge> gauge;
    Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
    ASSERT_TRUE(source->Connect(gauge->InputPin()));
    source->SubmitValueRange(50, 0, 100);
    ASSERT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 270);
    source->SubmitValueRange(c.Value, c.Min, c.Max);
    Advance(200);
    EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 270);
    EXPECT_FALSE(gauge->Animating());
    source->SubmitValueRange(100, 0, 100);
    Advance(20000);
    EXPECT_NEAR(gauge->Hand()->GetCurrentAngle(), 405, 1e-3);
    EXPECT_FALSE(gauge->Animating());
  }
}

TEST_F(AngularGauge, ValueLoadedFromAFileShowsWithoutAnimation) {
  TKRAngularGauge* gauge;
  {
    TComponentCreationScope loading(TComponentState{csLoading});
    gauge = TKRAngularGauge::Create(nullptr);
  }
  gauge->SetValue(80);
  gauge->Loaded();
  EXPECT_FALSE(gauge->Animating());
  EXPECT_FLOAT_EQ(gauge->Hand()->GetCurrentAngle(), 135 + 270 * 0.8f);
  gauge->Free();
}

// The face and its glass hold what the target shows: seen through windows
// a gauge draws the pixels of its whole rendering; one of 15,000 x 15,000
// (three pictures of 900 MB) costs the window it is seen through, and one
// past 32,767 pixels (which drew no face: refused) draws its face.
TEST_F(AngularGauge, ItsFaceHoldsWhatTheTargetShows) {
  {
    TOwned<TKRAngularGaugeLayer> gauge;
    gauge->SetBounds(0, 0, 300, 300);
    gauge->SetValue(30);
    Render(gauge.Object);
    ExpectWindowsShowTheWholesPixels(gauge.Object, {{200, 120, 70, 60}, {0, 0, 150, 40}, {0, 0, 300, 300}});
  }
  {
    TOwned<TKRAngularGaugeLayer> gauge;
    gauge->SetBounds(0, 0, 40000, 40000);
    // The face's edge at the middle of its right side.
    EXPECT_GT(DrawnPixels(RenderShown(gauge.Object, 40000, 40000, 40000 - 100, 20000, 100, 100)), 2000);
  }
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TOwned<TKRAngularGaugeLayer> gauge;
  const int64_t growth = HugeRenderGrowthMiB(gauge.Object, 15000, 15000);
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 100);
}

TEST_F(AngularGauge, TinySizesBecomeFive) {
  TOwned<TKRAngularGauge> gauge;
  EXPECT_EQ(gauge->Width(), 160);
  EXPECT_EQ(gauge->Height(), 160);
  gauge->SetBounds(0, 0, 3, 3);
  EXPECT_EQ(gauge->Width(), 5);
  EXPECT_EQ(gauge->Height(), 5);
  Render(gauge.Object);
}

// The colour on the band's middle circle at AAngle (degrees, clockwise on the screen).
uint32_t BandPixel(TKRBasicAngularGauge* AGauge, const std::vector<uint32_t>& APixels, float AAngle) {
  const float S = float(AGauge->Width() - 1);
  const TKRFaceLengths L = KRFaceLengths(AGauge->Border(), S, S);
  const float R = S / 2 - L.T;
  const float bw = 2 * AGauge->Ranges()->Width()->Get(R);
  const float radius = (AGauge->Ranges()->Size()->Get(2 * R) - bw / 2) / 2;
  const float c = (S - 1) / 2;
  const int x = int(std::lround(c + radius * std::cos(AAngle * M_PI / 180)));
  const int y = int(std::lround(c + radius * std::sin(AAngle * M_PI / 180)));
  return APixels[size_t(y) * AGauge->Width() + x];
}

TEST_F(AngularGauge, RangesFollowOneAnotherAndTheLastIsCut) {
  TOwned<TKRAngularGauge> gauge;
  gauge->SetBounds(0, 0, 301, 301);
  gauge->Glass()->SetVisible(false);
  for (float r : {0.3f, 0.3f, 0.6f}) gauge->Ranges()->Ranges()->Add()->SetRange(r);
  const std::vector<uint32_t> pixels = Render(gauge.Object);
  EXPECT_EQ(BandPixel(gauge.Object, pixels, 135 + 270 * 0.15f), 0xFF00FF00u);
  EXPECT_EQ(BandPixel(gauge.Object, pixels, 135 + 270 * 0.45f), 0xFFFFFF00u);
  EXPECT_EQ(BandPixel(gauge.Object, pixels, 135 + 270 * 0.97f), 0xFFFF0000u);
  // Nothing beyond the scale's end: the gap at the bottom keeps the face colour.
  EXPECT_EQ(BandPixel(gauge.Object, pixels, 90), 0xFFD3D3D3u);
  gauge->Scale()->SetReversed(true);
  const std::vector<uint32_t> reversed = Render(gauge.Object);
  EXPECT_EQ(BandPixel(gauge.Object, reversed, 405 - 270 * 0.15f), 0xFF00FF00u);
  EXPECT_EQ(BandPixel(gauge.Object, reversed, 405 - 270 * 0.97f), 0xFFFF0000u);
}

TEST_F(AngularGauge, CapSitsOnThePivotAndShowsWhateverTheGlassAndBevels) {
  struct Case {
    bool Glass, Bevels;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "glass " << c.Glass << " bevels " << c.Bevels);
    TOwned<TKRAngularGauge> gauge;
    gauge->SetBounds(0, 0, 201, 201);
    gauge->Glass()->SetVisible(c.Glass);
    if (!c.Bevels) {
      gauge->Border()->BevelOuter()->SetStyle(bvsNone);
      gauge->Border()->BevelInner()->SetStyle(bvsNone);
    }
    gauge->Center()->Position()->SetX(0.1f);
    gauge->Center()->Position()->SetY(-0.05f);
    // Only the cap's top item, without shadow, hand hidden.
    gauge->Center()->Shadow()->SetVisible(false);
    gauge->Center()->Bottom()->SetColor(0);
    gauge->Hand()->SetVisible(false);
    gauge->Scale()->MajorTicks()->Labels()->SetVisible(false);
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    // The pivot: (200 / 2, 200 / 2) moved by (0.1, -0.05) x 201.
    const float px = 100 + 0.1f * 201, py = 100 - 0.05f * 201;
    double sx = 0, sy = 0, n = 0;
    for (int y = int(py) - 20; y <= int(py) + 20; ++y)
      for (int x = int(px) - 20; x <= int(px) + 20; ++x) {
        const uint32_t p = pixels[size_t(y) * 201 + x];
        if ((p & 0xFF) > (p >> 16 & 0xFF) + 12) sx += x, sy += y, ++n; // slate, not the grey face
      }
    ASSERT_GT(n, 100) << "the cap is drawn";
    // The gloss over the cap shifts the colours a little.
    const double tolerance = c.Glass ? 1.5 : 0.6;
    EXPECT_NEAR(sx / n, px, tolerance);
    EXPECT_NEAR(sy / n, py, tolerance);
  }
}

TEST_F(AngularGauge, FewerThanTwoMajorTicksDrawTheRestOfTheGauge) {
  for (uint32_t count : {0u, 1u, 2u}) {
    SCOPED_TRACE(count);
    TOwned<TKRAngularGauge> gauge;
    gauge->Scale()->MajorTicks()->SetCount(count);
    gauge->Scale()->MinorTicks()->Labels()->SetVisible(true);
    gauge->SetValue(30);
    const std::vector<uint32_t> pixels = Render(gauge.Object);
    EXPECT_EQ(pixels[80 * 160 + 80] >> 24, 255u) << "the cap and face are drawn";
  }
}

// The labels of the scale are the values of their ticks, also on a range
// far from 0 or of many digits (the values were summed in single precision,
// so a scale of 100000000 .. 100000100 read 100000000, 100000008, ...).
TEST_F(AngularGauge, TickLabelsAreTheirValuesAlsoFarFromZero) {
  struct Case {
    double Min, Max;
    uint32_t Majors, Minors;
    std::vector<std::string> Labels;
  };
  const Case cases[] = {
      {1e8, 1e8 + 100, 6, 0, {"100000000", "100000020", "100000040", "100000060", "100000080", "100000100"}},
      // Minor labels too (they read 16777218.5, 16777220, 16777222.5, 16777224).
      {16777216, 16777226, 3, 1, {"16777216", "16777218.5", "16777221", "16777223.5", "16777226"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Min);
    std::vector<String> texts;
    const TCXTextMeasurer previous = SetCXTextMeasurer([&](const TCXFont&, const String& AText) {
      texts.push_back(AText);
      return TCXSizeF{float(AText.size()) * 5, 8};
    });
    TOwned<TKRAngularGauge> gauge;
    gauge->SetBounds(0, 0, 400, 400);
    gauge->SetMin(c.Min);
    gauge->SetMax(c.Max);
    gauge->Scale()->MajorTicks()->SetCount(c.Majors);
    gauge->Scale()->MinorTicks()->SetCount(c.Minors);
    gauge->Scale()->MinorTicks()->Labels()->SetVisible(true);
    Render(gauge.Object);
    SetCXTextMeasurer(previous);
    std::vector<std::string> labels;
    for (const String& t : texts)
      if (t != "Ag" && std::find(labels.begin(), labels.end(), t) == labels.end()) labels.push_back(t);
    std::sort(labels.begin(), labels.end(), [](const std::string& A, const std::string& B) {
      return std::stod(A) < std::stod(B);
    });
    EXPECT_EQ(labels, c.Labels);
  }
}

// A stored tick count is bounded as a set one is: a file cannot make the
// scale loop for ever; the most ticks of both sets still paint.
TEST_F(AngularGauge, TickCountsAreBoundedAlsoFromAFile) {
  TOwned<TKRAngularGauge> gauge;
  gauge->Scale()->MinorTicks()->SetCount(500);
  EXPECT_EQ(gauge->Scale()->MinorTicks()->Count(), TKRInstrumentTicks::KMaxCount);
  gauge->Scale()->MinorTicks()->SetCount(7);
  EXPECT_EQ(gauge->Scale()->MinorTicks()->Count(), 7u);

  TOwned<TKRAngularGauge> read;
  TSerialize::DeserializeProperties(
      read.Object,
      TJson::CreateReader(
          TJson::Parse(R"({"Scale": {"MajorTicks": {"Count": 4294967295}, "MinorTicks": {"Count": 4294967295}}})")
              .Get())
          .Get());
  EXPECT_EQ(read->Scale()->MajorTicks()->Count(), TKRInstrumentTicks::KMaxCount);
  EXPECT_EQ(read->Scale()->MinorTicks()->Count(), TKRInstrumentTicks::KMaxCount);
  read->SetValue(30);
  const std::vector<uint32_t> pixels = Render(read.Object);
  EXPECT_EQ(pixels[80 * 160 + 80] >> 24, 255u) << "the cap and face are drawn";
}

// Three ranges, a control hand at 30 and a maximum hand that held 90.
void AddHands(TKRAngularGauge* AGauge) {
  auto* control = TKRExternalGaugeControlHandElement::Create(AGauge);
  control->Hand()->Animation()->SetEnabled(false);
  AGauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(control));
  control->SetValue(30);
  auto* maximum = TKRGaugeMinMaxHandElement::Create(AGauge);
  maximum->Hand()->Animation()->SetEnabled(false);
  maximum->Hand()->SetColor(0xFF008000);
  AGauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(maximum));
  AGauge->SetValue(90);
}

TEST_F(AngularGauge, ThreeRangesDrawnAsAControlMatchTheirGolden) {
  TOwned<TKRAngularGauge> gauge;
  gauge->SetBounds(0, 0, 300, 300);
  for (float r : {0.3f, 0.3f, 0.6f}) gauge->Ranges()->Ranges()->Add()->SetRange(r);
  gauge->Hand()->Animation()->SetEnabled(false);
  AddHands(gauge.Object);
  gauge->SetValue(65);
  const std::vector<uint32_t> pixels = Render(gauge.Object);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(300, 300, pixels), "angular-gauge-300"));
}

// Captions as text (left) and as outlined paths (right): the main one 0.7
// below the centre, an extra one turned above it; an empty extra draws nothing.
TEST_F(AngularGauge, CaptionsAsTextAndAsOutlinesMatchTheirGolden) {
  const int C = 200, W = 2 * C;
  std::vector<uint32_t> pixels(size_t(W) * C, 0xFF202020);
  for (int outlined = 0; outlined < 2; ++outlined) {
    TOwned<TKRAngularGauge> gauge;
    gauge->SetBounds(0, 0, C, C);
    gauge->Hand()->Animation()->SetEnabled(false);
    gauge->SetValue(30);
    TJQCaption* caption = gauge->Caption();
    caption->SetText("Volts");
    caption->Font()->Brush()->SetColor(0xFF102080);
    TJQCaptionItem* extra = caption->Captions()->Add();
    extra->SetText("x10");
    extra->Position()->SetY(-0.35f);
    extra->SetAngle(-20);
    extra->Font()->SetSize(0.18f);
    extra->Font()->Brush()->SetColor(0xFFA01010);
    caption->Captions()->Add(); // empty
    for (TJQControlFont* font : {caption->Font(), extra->Font()}) {
      font->Pen()->SetEnabled(outlined == 1);
      font->Pen()->Brush()->SetColor(0xFF000000);
    }
    gauge->IntRender(outlined * C, 0, C, C, pixels.data(), W, C);
  }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, C, pixels), "angular-gauge-captions"));
}

// Rendered into pixels, a square gauge lays its face on the thread's kept
// layer in source copy, without clearing it: whatever another picture of
// the size left there (a gauge of other colours and shape, one drawn on a
// background, which is cleared for) shows nowhere.
TEST_F(AngularGauge, RenderedAfterOtherPicturesOfItsSizeAGaugeIsTheSameAsRenderedFirst) {
  const int C = 120;
  auto configure = [](TKRAngularGauge* AGauge, int AKind) {
    AGauge->SetBounds(0, 0, C, C);
    AGauge->Hand()->Animation()->SetEnabled(false);
    AGauge->SetValue(20 + 30 * AKind);
    if (AKind == 1) {
      AGauge->SetColor(0x80FF00FF);
      AGauge->Glass()->SetVisible(false);
      AGauge->Border()->SetShape(bshDiamond);
    }
    if (AKind == 2) {
      AGauge->Background()->SetVisible(true);
      AGauge->Border()->SetKeepSquare(false);
    }
  };
  auto render = [&](int AKind, bool AOnNewThread) {
    TOwned<TKRAngularGauge> gauge;
    configure(gauge.Object, AKind);
    std::vector<uint32_t> pixels(size_t(C) * C, 0x40102030);
    auto draw = [&] { gauge->IntRender(0, 0, C, C, pixels.data(), C, C); };
    // A thread's first render starts from a new layer.
    if (AOnNewThread) std::thread(draw).join();
    else draw();
    return pixels;
  };
  std::vector<uint32_t> first[3];
  for (int kind = 0; kind < 3; ++kind) first[kind] = render(kind, true);
  for (int before = 0; before < 3; ++before)
    for (int kind = 0; kind < 3; ++kind) {
      render(before, false);
      EXPECT_EQ(render(kind, false), first[kind]) << kind << " after " << before;
    }
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

TEST_F(AngularGauge, FourThreadsSetValuesWhileTheHandAnimatesAndTheGaugePaints) {
  TOwned<TKRAngularGauge> gauge;
  gauge->SetValue(1);
#if defined(KV_TSAN)
  const int sets = 2000; // TSan runs each set some hundred times slower
#else
  const int sets = 100000;
#endif
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < sets; ++i) gauge->SetValue(double((i * 7 + t * 13) % 101));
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
  // The last value wins and the hand gets there.
  const double last = gauge->Value();
  Advance(20000);
  EXPECT_FALSE(gauge->Animating());
  EXPECT_NEAR(gauge->Hand()->GetCurrentAngle(), gauge->Scale()->ValueToAngle(last, 0, 100), 1e-3);
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

// The five shapes (columns) with bevels and glass (rows: both; bevels only;
// glass only; neither), on dark grey; a round-cornered one of 0.2.
TEST_F(AngularGauge, FacesOfTheFiveShapesMatchTheirGolden) {
  const int C = 110, W = C * 5, H = C * 4;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  for (int shape = 0; shape < 5; ++shape)
    for (int row = 0; row < 4; ++row) {
      TOwned<TKRAngularGauge> gauge;
      gauge->SetBounds(0, 0, 100, 100);
      gauge->Border()->SetShape(TJQBorderShape(shape));
      gauge->Border()->CornerSize()->SetValue(0.2f);
      if (row == 2 || row == 3) {
        gauge->Border()->BevelOuter()->SetStyle(bvsNone);
        gauge->Border()->BevelInner()->SetStyle(bvsNone);
      }
      gauge->Glass()->SetVisible(row == 0 || row == 2);
      gauge->SetValue(70);
      gauge->IntRender(shape * C + 5, row * C + 5, 100, 100, pixels.data(), W, H);
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "angular-gauge-faces"));
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

// A 300 x 300 gauge with three ranges drawn as a control, as a layer and into
// pixels: the three agree inside the dial.
TEST_F(AngularGauge, ControlLayerAndPixelsAgree) {
  TOwned<TKRAngularGauge> gauge;
  gauge->SetBounds(0, 0, 300, 300);
  for (float r : {0.3f, 0.3f, 0.6f}) gauge->Ranges()->Ranges()->Add()->SetRange(r);
  gauge->Hand()->Animation()->SetEnabled(false);
  AddHands(gauge.Object);
  gauge->SetValue(65);
  ExpectFormsAgree(gauge.Object, [](int32_t x, int32_t y) { return std::hypot(x - 149.5, y - 149.5) <= 140; });
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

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

TEST_F(AngularGauge, ElementIsAThirdOfTheDialBelowItsCentreAndMirrorsTheHost) {
  TOwned<TKRAngularGauge> gauge;
  gauge->Glass()->SetVisible(false);
  auto* element = TKRAngularGaugeElement::Create(gauge.Object);
  element->Border()->BevelOuter()->SetStyle(bvsNone);
  element->Border()->BevelInner()->SetStyle(bvsNone);
  element->Border()->Width()->SetValue(0);
  element->SetColor(0xFF0000FF);
  element->Glass()->SetVisible(false);
  // Only its face: no band, ticks or labels.
  element->Ranges()->SetVisible(false);
  element->Scale()->MajorTicks()->SetVisible(false);
  element->Scale()->MajorTicks()->Labels()->SetVisible(false);
  element->Scale()->MinorTicks()->SetVisible(false);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  gauge->SetMax(200);
  gauge->SetValue(120);
  EXPECT_EQ(element->Max(), 200);
  EXPECT_EQ(element->Value(), 120);
  const std::vector<uint32_t> pixels = Render(gauge.Object);
  const TKRFaceLengths L = KRFaceLengths(gauge->Border(), 160, 160);
  const float R = 80 - L.T;
  const TRect box = BoxOf(pixels, 160, 0xFF0000FF);
  // The face is one pixel less than its box; its anti-aliased rim is not of exactly that colour.
  EXPECT_NEAR(box.Right - box.Left, 0.3f * 2 * R - 1, 2.5);
  EXPECT_NEAR((box.Top + box.Bottom) / 2.0, 79.5 + 0.6 * R, 1.5);
  EXPECT_NEAR((box.Left + box.Right) / 2.0, 79.5, 1.5);
}

TEST_F(AngularGauge, MatrixLayerIsSixTenthsOfTheSmallerSide) {
  TOwned<TKRExternalAngularGaugeMatrixLayer> layer;
  layer->Glass()->SetVisible(false);
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  std::vector<uint32_t> pixels(32 * 16, 0);
  layer->Render(pixels.data(), 32, 16);
  const TRect box{0, 0, 0, 0};
  int32_t right = 0, bottom = 0;
  for (int32_t i = 0; i < 32 * 16; ++i)
    if (pixels[i] >> 24) right = std::max(right, i % 32 + 1), bottom = std::max(bottom, i / 32 + 1);
  EXPECT_LE(right, 10);
  EXPECT_LE(bottom, 10);
  EXPECT_GE(right, 8);
  EXPECT_NE(pixels[4 * 32 + 4] >> 24, 0u);
  (void)box;
}

// The window control: no tab stop, a hidden background that fills the box
// behind the dial once shown, and the component editor's entry for its elements.
TEST_F(AngularGauge, WindowControlHasABackgroundNoTabStopAndAnElementsEntry) {
  TOwned<TKRAngularGauge> gauge;
  EXPECT_FALSE(gauge->TabStop());
  EXPECT_FALSE(gauge->Background()->Visible());
  const auto corner = [&] { return Render(gauge.Object)[2 * 160 + 2]; };
  EXPECT_EQ(corner() >> 24, 0u) << "outside the round face nothing is drawn";
  gauge->Background()->Brush()->SetColor(0xFF336699);
  gauge->Background()->SetVisible(true);
  EXPECT_EQ(corner(), 0xFF336699u);

  EXPECT_NE(GetClassAttribute(ClassOf<TKRAngularGauge>(), ClassOf<ComponentEditorEntriesDesignAttribute>(), true),
            nullptr);
  const TPublishedProperty* elements = FindPublishedProperty(ClassOf<TKRAngularGauge>(), "Elements");
  ASSERT_NE(elements, nullptr);
  auto* entry = elements->GetAttribute<ComponentEditorEntryDesignAttribute>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Caption(), "Add E&lements ...");
  EXPECT_FALSE(entry->First());
  for (const char* name : {"Background", "TabStop", "Caption"})
    EXPECT_NE(FindPublishedProperty(ClassOf<TKRAngularGauge>(), name), nullptr) << name;
}

TEST_F(AngularGauge, RemovingAnExternalElementDisconnectsItsPin) {
  TOwned<TKRAngularGauge> gauge;
  auto* element = TKRExternalAngularGaugeElement::Create(gauge.Object);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(element->InputPin()));
  source->SubmitValueRange(5, 0, 10);
  EXPECT_EQ(element->Value(), 5);
  EXPECT_EQ(gauge->Value(), 0) << "its values are its own";
  gauge->Elements()->RemoveItem(static_cast<IKVDrawComponentElement*>(element));
  EXPECT_FALSE(element->InputPin()->IsConnected());
  EXPECT_FALSE(source->IsConnected());
}

TEST(AngularGaugeRegistration, ClassesUnderGauges) {
  KRAngularGauge::RegisterPkg();
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVGaugeComponentElements::ClassInfo(), "Gauges"),
            std::vector<TClass>{TKRAngularGaugeElement::ClassInfo()});
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVComponentElements::ClassInfo(), "Gauges"),
            std::vector<TClass>{TKRExternalAngularGaugeElement::ClassInfo()});
  EXPECT_EQ(KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Gauges"),
            std::vector<TClass>{TKRExternalAngularGaugeMatrixLayer::ClassInfo()});
  EXPECT_EQ(GetClass("TKRExternalAngularGaugeMatrixElement"), TKRExternalAngularGaugeMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

TEST_F(AngularGauge, MinMaxHandsHoldTheirExtremeUntilTheReset) {
  struct Case {
    TKRGaugeMinMaxMode Mode;
    std::vector<double> Values;
    double Held, After;
  };
  for (const Case& c : {Case{gmmMax, {10, 80, 30}, 80, 30}, Case{gmmMin, {50, 20, 40}, 20, 40}}) {
    SCOPED_TRACE(c.Mode);
    TOwned<TKRAngularGauge> gauge;
    gauge->Hand()->Animation()->SetEnabled(false);
    auto* hand = TKRGaugeMinMaxHandElement::Create(gauge.Object);
    hand->SetMode(c.Mode);
    hand->Hand()->Animation()->SetEnabled(false);
    gauge->SetValue(c.Values[0]);
    gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(hand));
    for (size_t i = 1; i < c.Values.size(); ++i) {
      Advance(500);
      gauge->SetValue(c.Values[i]);
    }
    // 500 ms after the extreme arrived: 1000 to go.
    EXPECT_EQ(hand->HeldValue(), c.Held);
    EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), gauge->Scale()->ValueToAngle(c.Held, 0, 100));
    Advance(900);
    EXPECT_EQ(hand->HeldValue(), c.Held);
    Advance(200);
    EXPECT_EQ(hand->HeldValue(), c.After);
    EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), gauge->Scale()->ValueToAngle(c.After, 0, 100));
  }
}

// A value that is no number (a sensor's first reading, say) is passed over:
// held, no later value would pass it and the hand would never move again.
TEST_F(AngularGauge, MinMaxHandsPassOverAValueThatIsNoNumber) {
  struct Case {
    TKRGaugeMinMaxMode Mode;
    std::vector<double> Values;
    double Held;
  } cases[] = {{gmmMax, {NAN, 30, 70, 50}, 70}, {gmmMin, {NAN, 60, 20, 40}, 20}, {gmmMax, {30, NAN, 20}, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Values));
    TOwned<TKRAngularGauge> gauge;
    gauge->Hand()->Animation()->SetEnabled(false);
    auto* hand = TKRGaugeMinMaxHandElement::Create(gauge.Object);
    hand->SetMode(c.Mode);
    hand->Hand()->Animation()->SetEnabled(false);
    gauge->SetValue(c.Values[0]); // the first value the hand meets
    gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(hand));
    for (size_t i = 1; i < c.Values.size(); ++i) gauge->SetValue(c.Values[i]);
    EXPECT_EQ(hand->HeldValue(), c.Held);
    EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), gauge->Scale()->ValueToAngle(c.Held, 0, 100));
  }
}

TEST_F(AngularGauge, ExternalHandTakesItsOwnRangeOrTheGauges) {
  TOwned<TKRAngularGauge> gauge;
  auto* hand = TKRExternalGaugeHandElement::Create(gauge.Object);
  hand->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(hand));
  gauge->SetMax(200);
  hand->SetValue(100);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), 270) << "half of the gauge's 0..200";
  hand->Range()->SetEnabled(true);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), 405) << "the top of its own 0..100";
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(hand->InputPin()));
  source->SubmitValueRange(0, -10, 10);
  EXPECT_FLOAT_EQ(hand->Hand()->GetCurrentAngle(), 270);
  EXPECT_FALSE(FindPublishedProperty(hand->ClassType(), "Value")->IsStored(hand));
  gauge->Elements()->RemoveItem(static_cast<IKVDrawComponentElement*>(hand));
  EXPECT_FALSE(source->IsConnected());
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

struct TControlHand {
  TOwned<TKRAngularGauge> Gauge;
  TKRExternalGaugeControlHandElement* Hand = TKRExternalGaugeControlHandElement::Create(Gauge.Object);
  TControlHand() {
    Hand->Hand()->Animation()->SetEnabled(false);
    Gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(Hand));
  }
};

TEST_F(AngularGauge, ControlHandDraggedToAPointTakesItsValue) {
  struct Case {
    float X, Y;
    double Value;
  };
  // Default 160 x 160: the pivot at (79.5, 79.5), the scale from 135 to 405 degrees.
  for (const Case& c : {Case{79.5f, 10, 50}, Case{70, 150, 0}, Case{90, 150, 100}, Case{10, 79.5f, 100.0 / 6},
                        Case{150, 79.5f, 500.0 / 6}}) {
    SCOPED_TRACE(testing::Message() << "(" << c.X << ", " << c.Y << ")");
    TControlHand h;
    h.Hand->SetValue(30);
    h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
    h.Hand->MouseMove({}, c.X, c.Y, h.Gauge->MouseGeometry());
    EXPECT_NEAR(h.Hand->Value(), c.Value, 1e-6);
  }
  // On a range wider than the largest double too (every drag went to Max).
  for (const Case& c : {Case{79.5f, 10, 0}, Case{10, 79.5f, -1e308 / 1.5}, Case{150, 79.5f, 1e308 / 1.5}}) {
    SCOPED_TRACE(testing::Message() << "(" << c.X << ", " << c.Y << ") of -1e308 .. 1e308");
    TControlHand h;
    h.Gauge->SetMin(-1e308);
    h.Gauge->SetMax(1e308);
    h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
    h.Hand->MouseMove({}, c.X, c.Y, h.Gauge->MouseGeometry());
    EXPECT_NEAR(h.Hand->Value() / 1e308, c.Value / 1e308, 1e-9);
  }
  // Unselected, or with the button up, it ignores the drag.
  TControlHand h;
  h.Hand->MouseMove({}, 79.5f, 10, h.Gauge->MouseGeometry());
  EXPECT_EQ(h.Hand->Value(), 0);
  h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
  h.Hand->MouseUp(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
  h.Hand->MouseMove({}, 79.5f, 10, h.Gauge->MouseGeometry());
  EXPECT_EQ(h.Hand->Value(), 0);
}

TEST_F(AngularGauge, ControlHandWheelStepsAPercentAndStopsAtTheEnds) {
  TControlHand h;
  EXPECT_FALSE(h.Hand->MouseWheel({}, 120, 0, 0, h.Gauge->MouseGeometry())) << "unselected";
  EXPECT_EQ(h.Hand->Value(), 0);
  h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
  for (int i = 0; i < 10; ++i) h.Hand->MouseWheel({}, 120, 0, 0, h.Gauge->MouseGeometry());
  EXPECT_DOUBLE_EQ(h.Hand->Value(), 10);
  h.Hand->SetValue(99.5);
  for (int i = 0; i < 3; ++i) h.Hand->MouseWheel({}, 120, 0, 0, h.Gauge->MouseGeometry());
  EXPECT_EQ(h.Hand->Value(), 100);
  h.Hand->Unselect();
  h.Hand->MouseWheel({}, -120, 0, 0, h.Gauge->MouseGeometry());
  EXPECT_EQ(h.Hand->Value(), 100);
  // A percent of a range wider than the largest double (a notch went to an end).
  h.Gauge->SetMin(-1e308);
  h.Gauge->SetMax(1e308);
  h.Hand->SetValue(0);
  h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
  h.Hand->MouseWheel({}, -120, 0, 0, h.Gauge->MouseGeometry());
  EXPECT_DOUBLE_EQ(h.Hand->Value(), -2e306);
}

TEST_F(AngularGauge, ControlHandSendsUserValuesButNeverEchoesThePin) {
  TControlHand h;
  std::vector<double> sent;
  Ref<TRZRealAndRangedSinkPin> listener = TRZRealAndRangedSinkPin::Create(
      nullptr, nullptr, [&sent](TRZBasicPin*, double AValue, double, double, bool, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(h.Hand->StatePin()->Connect(listener.Get()));
  sent.clear();
  h.Hand->MouseDown(mbLeft, {}, 0, 0, h.Gauge->MouseGeometry());
  h.Hand->MouseMove({}, 79.5f, 10, h.Gauge->MouseGeometry());
  EXPECT_EQ(sent, std::vector<double>{50});
  Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(h.Hand->StatePin()));
  sent.clear();
  source->SubmitValueRange(70, 0, 100);
  EXPECT_EQ(h.Hand->Value(), 70);
  EXPECT_TRUE(sent.empty()) << "a pin value is not sent back";
  source->Disconnect();
  listener->Disconnect();
}

} // namespace
} // namespace Korvane::Testing
