// The segment readout: the digit count and the cells of a value (bases,
// precision, leading zeros, dashes), the range and the pin, the sign, the
// element forms in their hosts, the golden, storing, and values set on other
// threads while it paints.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "JsonTestSupport.h"
#include "KRSegmentGauge.h"
#include "KRSegmentText.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "Korvane.Sanitizers.h"

namespace Korvane::Testing {
namespace {

// The cells left to right: a blank as a space, the point after its cell.
std::string Shown(const std::vector<TKRSegmentGaugeCell>& ACells) {
  std::string s;
  for (const TKRSegmentGaugeCell& c : ACells) {
    s += c.Blank ? ' ' : char(c.Symbol);
    // The point belongs to the cell it follows and takes no cell of its own, so a string can be
    // longer than the cell count: "100.00" is five cells and six characters.
    if (c.Point) s += '.';
  }
  return s;
}

TEST(SegmentReadout, ValuesAsCells) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    double Value;
    uint32_t Digits, Base;
    bool Fixed;
    uint32_t Precision;
    bool LeadingZero;
    const char* Shown;
  };
  // Dashes fill every cell when the value can't be shown: 99.996 at two fixed decimals becomes
  // 100.00, five digits for four cells. Without fixed precision the decimals take what the integer
  // digits leave, so 0.5 in four cells is 0.500. With too many integer digits the leading ones are
  // kept, rounded: 123456 gives 1235 without a point, while 99995 carries to 10000 and shows 1000.
  // The 1e25 row expects the digits of the double nearest to 1e27, the value times 100, which is
  // why they don't end in zeros.
  const Case cases[] = {
      {"defaults, 0", 0, 5, 10, true, 2, false, "  0.00"},
      {"defaults, 100", 100, 5, 10, true, 2, false, "100.00"},
      {"fits", 99.99, 4, 10, true, 2, false, "99.99"},
      {"does not fit", 100, 4, 10, true, 2, false, "----"},
      {"automatic 0.5", 0.5, 4, 10, false, 2, false, "0.500"},
      {"automatic 0.05", 0.05, 4, 10, false, 2, false, "0.050"},
      {"automatic 12.5", 12.5, 4, 10, false, 2, false, "12.50"},
      {"automatic, more integer digits", 123456, 4, 10, false, 2, false, "1235"},
      {"automatic at a power of the base", 1000, 4, 10, false, 2, false, "1000."},
      // A rounding that carries into one more integer digit gives up a decimal (it showed dashes).
      {"automatic, rounded up to 10", 9.9996, 4, 10, false, 2, false, "10.00"},
      {"automatic, rounded up to 100", 99.9996, 4, 10, false, 2, false, "100.0"},
      {"automatic, rounded up to 1000", 999.96, 4, 10, false, 2, false, "1000."},
      {"automatic, more integer digits rounded up", 99995, 4, 10, false, 2, false, "1000"},
      {"automatic base 16, rounded up", 255.99, 3, 16, false, 0, false, "100."},
      {"fixed, rounded up past the digits", 99.996, 4, 10, true, 2, false, "----"},
      {"leading zeros", 1.5, 5, 10, true, 2, true, "001.50"},
      {"base 16", 255, 4, 16, true, 0, false, "  FF."},
      {"base 2", 5, 4, 2, true, 0, false, " 101."},
      {"negative shows its magnitude", -7.25, 4, 10, true, 2, false, " 7.25"},
      {"half to even", 0.125, 3, 10, true, 2, false, "0.12"},
      {"too large", 1e12, 5, 10, true, 2, false, "-----"},
      {"beyond 64 bits", 1e25, 30, 10, true, 2, false, "  10000000000000001507265085.44"},
      {"NaN", nan, 4, 10, true, 2, false, "----"},
      {"infinity", -inf, 4, 10, false, 2, false, "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Shown(KRSegmentGaugeCells(c.Value, c.Digits, c.Base, c.Fixed, c.Precision, c.LeadingZero)), c.Shown);
  }
}

// The count is the integer digits of the end with the larger magnitude, plus the decimals when the
// precision is fixed. A minus takes no cell: -1000 to 10 without fixed decimals needs 4.
TEST(SegmentReadout, DigitCountFollowsTheRangeCountedExactly) {
  struct Case {
    double Min, Max;
    uint32_t Base;
    bool AutoSize, Fixed;
    uint32_t Expected;
  };
  // Powers of the base are the edges: 999 has three digits and 1000 four, 255 in base 16 has two
  // and 256 three. With two fixed decimals those become 5 and 6 for the decimal pair. The range to
  // 1e300 stops at the limit of 30, and with AutoSize off the 4 passed in the call comes back
  // whatever the range.
  const Case cases[] = {
      {0, 100, 10, true, true, 5},   {0, 999, 10, true, true, 5},  {0, 1000, 10, true, true, 6},
      {-1000, 10, 10, true, false, 4}, {0, 0, 10, true, true, 3},  {0, 0.5, 10, true, false, 1},
      {0, 255, 16, true, false, 2},  {0, 256, 16, true, false, 3}, {0, 1e300, 10, true, true, 30},
      {0, 100, 10, false, true, 4},
      // An end that its rounding shows with one more integer digit (Max itself showed dashes).
      {0, 99.999, 10, true, true, 5}, {-99.996, 0, 10, true, true, 5}, {0, 99.994, 10, true, true, 4},
      {0, 99.6, 10, true, false, 3},  {0, 99.4, 10, true, false, 2},   {0, 255.9, 16, true, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KRSegmentGaugeDigitCount(c.Min, c.Max, c.Base, c.AutoSize, 4, c.Fixed, 2), c.Expected)
        << c.Min << " " << c.Max << " base " << c.Base;
  // So a gauge sized by its range shows its Max.
  EXPECT_EQ(Shown(KRSegmentGaugeCells(99.999, KRSegmentGaugeDigitCount(0, 99.999, 10, true, 4, true, 2), 10, true, 2,
                                      false)),
            "100.00");
}

TEST(SegmentGauge, DefaultsBoundsAndThePinsRangeBeforeTheClamp) {
  TOwned<TKRSegmentGauge> gauge;
  EXPECT_EQ(gauge->Width(), 108);
  EXPECT_EQ(gauge->Height(), 40);
  EXPECT_EQ(gauge->Precision()->NumberDigits(), 2u);
  EXPECT_TRUE(gauge->Precision()->FixedPrecision());
  // The setters bring a number out of bounds to the nearest bound instead of refusing it: digits
  // to 1 to 30, the base to 2 to 16.
  gauge->Digits()->SetNumberDigits(0);
  EXPECT_EQ(gauge->Digits()->NumberDigits(), 1u);
  gauge->Digits()->SetNumberDigits(31);
  EXPECT_EQ(gauge->Digits()->NumberDigits(), 30u);
  gauge->Digits()->SetBase(1);
  EXPECT_EQ(gauge->Digits()->Base(), 2u);
  gauge->Digits()->SetBase(17);
  EXPECT_EQ(gauge->Digits()->Base(), 16u);
  gauge->Digits()->SetBase(10);
  gauge->SetValue(150);
  EXPECT_EQ(gauge->Value(), 100);
  gauge->SetMin(10);
  EXPECT_EQ(gauge->Value(), 100) << "no re-clamp";
  // The event carries a value together with its range. The new Max has to be in place before the
  // value is clamped, or 500 would be cut to the old Max of 100.
  gauge->OnSetValueEvent(nullptr, 500, 0, 1000, true, false);
  EXPECT_EQ(gauge->Min(), 0);
  EXPECT_EQ(gauge->Max(), 1000);
  EXPECT_EQ(gauge->Value(), 500);
  // The layout follows the range: 1000 has four digits.
  std::vector<uint32_t> pixels(108 * 40);
  gauge->IntRender(0, 0, 108, 40, pixels.data(), 108, 40);
  // Four integer digits and the two fixed decimals.
  EXPECT_EQ(gauge->NumberDigits(), 6u);
}

TEST(SegmentGauge, StoredRulesOfThePinDrivenForm) {
  TOwned<TKRSegmentGauge> gauge;
  const auto stored = [&] {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(gauge.Object, writer.Get());
    // The filter yields null for a property that was not written, so the first check says that a
    // fresh gauge stores none of the three. The array lists Max before Min.
    return Jq(writer->Element()->ToJson(true), "[.Value, .Max, .Min]");
  };
  EXPECT_EQ(stored(), "[null,null,null]");
  gauge->SetMin(-5);
  gauge->SetMax(50);
  gauge->SetValue(12.5);
  EXPECT_EQ(stored(), "[12.5,50,-5]");
}

// The green of the sign area (the left 0.6 of a cell) in a picture.
double SignGreen(TKRSegmentGauge* AGauge, double AValue) {
  AGauge->SetValue(AValue);
  const int32_t W = AGauge->Width(), H = AGauge->Height();
  std::vector<uint32_t> pixels(size_t(W) * H, 0);
  // The paint comes before the digit count is read below, so that the count belongs to the range
  // just painted.
  AGauge->IntRender(0, 0, W, H, pixels.data(), W, H);
  double green = 0;
  // The sign takes 0.6 of a cell beside the digits, so a cell is (W - 1) / (digits + 0.6) wide. At
  // the default width of 108 with 5 digits that is 107 / 5.6, about 19.1 pixels, and the sum
  // covers the 11 columns from 0 to 10.
  const int32_t right = int32_t((W - 1) / (AGauge->NumberDigits() + 0.6) * 0.6);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < right; ++x) green += (pixels[size_t(y) * W + x] >> 8) & 0xFF;
  return green;
}

TEST(SegmentGauge, SignLitByTheValuesSignOnly) {
  TOwned<TKRSegmentGauge> gauge;
  // The range must reach below 0, or the clamp would turn -5 into a value without a minus.
  gauge->SetMin(-100);
  gauge->Sign()->SetShowPlus(true);
  // A glow could spread light from other segments into the columns that are summed.
  gauge->Segments()->SetShowGlow(false);
  // The picture at 0 is the baseline: unlit segments and the face may hold some green too, so the
  // checks compare sums instead of expecting 0.
  const double zero = SignGreen(gauge.Object, 0), minus = SignGreen(gauge.Object, -5),
               plus = SignGreen(gauge.Object, 5);
  EXPECT_GT(minus, zero * 1.5);
  EXPECT_GT(plus, minus) << "the plus has more area";
  gauge->Sign()->SetVisible(false);
  // The digits can't cause a difference here: 5.00 and 0.00 both leave the first two of five cells
  // blank, and the summed columns lie within the first.
  EXPECT_EQ(SignGreen(gauge.Object, -5), SignGreen(gauge.Object, 0)) << "no sign, no difference";
}

TEST(SegmentGaugeForms, ElementsFollowTheirHostAtFullExtents) {
  // A text element in a readout host of side s: twice as large and as far off as in a text host.
  const int32_t s = 200;
  TOwned<TKRSegmentGauge> host;
  host->SetBounds(0, 0, s, s);
  host->SetColor(0xFF000000);
  // With its unlit segments clear and its sign hidden, the host adds no red of its own and doesn't
  // cover the element.
  host->Segments()->InactiveColor()->SetAutoColor(false);
  host->Segments()->InactiveColor()->SetColor(0x00000000);
  host->Sign()->SetVisible(false);
  host->Segments()->SetEnabled(false); // all unlit, in the clear inactive colour
  auto* text = TKRExternalSegmentTextElement::Create(host.Object);
  // Face and unlit segments are both red, so the red area is the element's whole box whatever its
  // text.
  text->SetColor(0xFFFF0000);
  text->Segments()->InactiveColor()->SetAutoColor(false);
  text->Segments()->InactiveColor()->SetColor(0xFFFF0000);
  text->Size()->SetWidth(0.3f);
  text->Size()->SetHeight(0.1f);
  text->Position()->SetY(0.25f);
  host->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(text));
  std::vector<uint32_t> pixels(size_t(s) * s, 0xFF000000);
  host->IntRender(0, 0, s, s, pixels.data(), s, s);
  const TRedArea a = RedArea(pixels, s, s);
  // A width of 0.3 gives 120 of the 200 pixels and a height of 0.1 gives 40: the sizes count
  // against half the side, twice over.
  EXPECT_NEAR(a.Width, 0.6 * s, 0.6);
  EXPECT_NEAR(a.Height, 0.2 * s, 0.6);
  // 99.5 + 0.5 + 50 puts the centre at 150.
  EXPECT_NEAR(a.Y, (s - 1) / 2.0 + 0.5 + s / 4.0, 0.6) << "Position 0.25 of the full side";
  // At its default Position (0.5) the element's centre sits s / 2 below the
  // host's centre, twice as far as in a text host: on the bottom edge, its
  // upper half shown.
  text->Position()->SetY(0.5f);
  std::fill(pixels.begin(), pixels.end(), 0xFF000000);
  host->IntRender(0, 0, s, s, pixels.data(), s, s);
  const TRedArea d = RedArea(pixels, s, s);
  // The box is still 120 wide, but its 40 rows would run from 180 to 220. The buffer ends at 200,
  // so 20 rows remain, centred on 190.
  EXPECT_NEAR(d.Width, 0.6 * s, 0.6);
  EXPECT_NEAR(d.Height, 0.1 * s, 1.1);
  EXPECT_NEAR(d.Y, s - 0.05 * s, 1.1);

  // A readout element shows its host's value with its own digits.
  TOwned<TKRSegmentGauge> gauge;
  auto* element = TKRSegmentGaugeElement::Create(gauge.Object);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(static_cast<TKRBasicSegmentGaugeElement*>(element)));
  // With AutoSize on, the count would come from the range instead of the 3 set next.
  element->Digits()->SetAutoSize(false);
  element->Digits()->SetNumberDigits(3);
  element->Digits()->SetBase(16);
  gauge->SetValue(42);
  // The value was set on the gauge alone; the element reads it, and the range, from its host.
  EXPECT_EQ(element->Value(), 42);
  EXPECT_EQ(element->Max(), 100);
  std::vector<uint32_t> small(108 * 40);
  gauge->IntRender(0, 0, 108, 40, small.data(), 108, 40);
  EXPECT_EQ(element->NumberDigits(), 3u) << "drawn through AnalogDraw with its own digits";
  // The host keeps its own layout, three integer digits for 100 and two decimals, although the
  // element on it uses 3.
  EXPECT_EQ(gauge->NumberDigits(), 5u);

  TOwned<TKRExternalSegmentGaugeMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.3f);
  TOwned<TKRExternalSegmentGaugeElement> external;
  EXPECT_FLOAT_EQ(external->Size()->Height(), 0.15f);
  EXPECT_FLOAT_EQ(external->Position()->Y(), 0.5f);
}

TEST(SegmentGaugeGolden, ReadoutWithSign) {
  TOwned<TKRSegmentGauge> gauge;
  gauge->SetBounds(0, 0, 216, 60);
  gauge->SetColor(0xFF101010);
  gauge->SetMin(-100);
  gauge->Sign()->SetShowPlus(true);
  // Five cells for the range of -100 to 100 show this as a blank, then 12.34, with the minus in
  // the sign area.
  gauge->SetValue(-12.34);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(gauge.Object)), "segment-readout"));
  ExpectFormsAgree(gauge.Object);
}

TEST(SegmentGauge, FourThreadsSetValuesAndRangeWhileItPaints) {
  TOwned<TKRSegmentGaugeLayer> gauge;
#if defined(KV_TSAN) || defined(KV_ASAN)
  // Sanitizers slow each call down a great deal, so fewer rounds keep the test short.
  const int sets = 3000;
#else
  const int sets = 100000;
#endif
  // The deadline ends the workers' loops on a slow machine; fewer sets than planned are no
  // failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // It starts at 4 rather than being counted up by the threads, so the paint loop below can't see
  // 0 before they have begun.
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < sets && std::chrono::steady_clock::now() < deadline; ++i) {
        // The offset by t makes the threads call different setters at the same count, so values
        // and both ends of the range change against each other.
        switch ((i + t) % 3) {
        // Values run from -1000 to 1000, often outside the range. Min stays within -999 to 0 and
        // Max within 10 to 100009, so the ends never cross in whatever order the threads set them.
        case 0: gauge->SetValue(double((i * 7 + t * 13) % 2001) - 1000); break;
        case 1: gauge->SetMin(-double(i % 1000)); break;
        default: gauge->SetMax(double(10 + i % 100000)); break;
        }
      }
      --running;
    });
  std::vector<uint32_t> pixels(108 * 40);
  int frames = 0;
  while (running > 0) {
    gauge->IntRender(0, 0, 108, 40, pixels.data(), 108, 40);
    // The queue is drained between frames because this thread is busy painting and nothing else
    // here runs calls queued for it.
    ProcessMainThreadExecuteQueueAll();
    ++frames;
  }
  // A count of 0 says only that the loops are over; a std::thread destroyed without a join would
  // end the program.
  for (auto& w : workers) w.join();
  // The last value depends on how the threads interleave, so none is checked. The test is that
  // painting and setting run through together.
  EXPECT_GT(frames, 0);
}

TEST(SegmentGaugeRegistration, ClassesUnderGaugesAndIndicators) {
  // The lookups below need the registration to have run first.
  KRSegmentGauge::RegisterPkg();
  auto has = [](TClass AList, const char* ACategory, TClass AClass) {
    const auto v = KVGetRegisteredComponentElements(AList, ACategory);
    return std::find(v.begin(), v.end(), AClass) != v.end();
  };
  // The element that shows its host's value goes in the list for gauges, while the external one,
  // with a value of its own, goes in the general list.
  EXPECT_TRUE(has(TKVGaugeComponentElements::ClassInfo(), "Gauges", TKRSegmentGaugeElement::ClassInfo()));
  EXPECT_TRUE(has(TKVComponentElements::ClassInfo(), "Gauges", TKRExternalSegmentGaugeElement::ClassInfo()));
  EXPECT_TRUE(
      has(TKVMatrixComponentElements::ClassInfo(), "Indicators", TKRExternalSegmentGaugeMatrixLayer::ClassInfo()));
  // This class is looked up by its name alone, the way a reader finds a stored class.
  EXPECT_EQ(GetClass("TKRExternalSegmentGaugeMatrixElement"), TKRExternalSegmentGaugeMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing
