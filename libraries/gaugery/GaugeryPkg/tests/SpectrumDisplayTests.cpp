// The spectrum display: buffers on the pin mapped onto the bars, the peaks
// and the refresh on a hand-driven clock, the values by index, the strips
// of the colour groups, the paint (scale, mirror, bounds), the element and
// matrix forms, the golden, the stored colour groups and the registration.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRSpectrumDisplay.h"
#include "Korvane.Json.h"
#include "KVGDIPlus3D.h"
#include "MainThreadTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "OwnedTestSupport.h"
#include "RZTypes.h"
#include "System.SysUtils.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYStreamOperations.h"

namespace Korvane::Testing {
namespace {
using CanvexaTest::New;

// A display that counts the repaints it asks for.
class TCountingSpectrum : public TKRSpectrumDisplay {
  KV_CLASS_INLINE(TCountingSpectrum, TKRSpectrumDisplay)
public:
  using TKRSpectrumDisplay::TKRSpectrumDisplay;
  void Invalidate() override {
    ++Repaints;
    TKRSpectrumDisplay::Invalidate();
  }
  std::atomic<int> Repaints{0};
};

// The timers on a hand-driven clock, and a display fed through a source pin.
class Spectrum : public testing::Test {
protected:
  void SetUp() override {
    SetDefaultTimeSource(FTime);
    FDisplay = TCountingSpectrum::Create(nullptr);
    FSource = TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(FSource->Connect(FDisplay->InputPin()));
  }
  void TearDown() override {
    FSource->Disconnect();
    FDisplay->Free();
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
  }
  void Step(int64_t AMs) {
    FTime->AdvanceMs(AMs);
    ProcessMainThreadExecuteQueueAll();
  }
  void Send(const std::vector<double>& AValues) {
    Ref<IWYData> data = Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))).As<IWYData>();
    FSource->Notify(TRZSuppliedBufferOperation::Create(data));
  }
  void Range(double AMin, double AMax) {
    FSource->Notify(TRZTypedSuppliedRangeOperation<double>::Create(AMin, AMin, AMax));
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
  TCountingSpectrum* FDisplay = nullptr;
  Ref<TWYRZRealSourcePin> FSource;
};

std::vector<double> Ramp(size_t N) {
  std::vector<double> v(N);
  for (size_t i = 0; i < N; ++i) v[i] = double(i) * 3 + 1;
  return v;
}

TEST_F(Spectrum, BuffersMapOntoTheBarsByNearestSample) {
  struct Case {
    const char* Name;
    bool AutoSize;
    uint32_t Count;
    size_t N;
    size_t Bars;
  };
  const Case cases[] = {{"defaults: one bar per value", true, 63, 512, 512},
                        {"63 bars of 512", false, 63, 512, 63},
                        {"63 bars of 10 repeat", false, 63, 10, 63},
                        {"more bars than the longest row", true, 63, 5000, TKRSpectrumDisplay::KMaxBars},
                        {"one value", false, 7, 1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FDisplay->Bars()->Count()->SetAutoSize(c.AutoSize);
    FDisplay->Bars()->Count()->SetCount(c.Count);
    const std::vector<double> in = Ramp(c.N);
    Send(in);
    const std::vector<double> bars = FDisplay->BarValues();
    ASSERT_EQ(bars.size(), c.Bars);
    ASSERT_EQ(FDisplay->BarCount(), c.Bars);
    for (size_t i = 0; i < c.Bars; ++i) {
      // Round half to even (nearbyint in the default rounding mode).
      const size_t index = std::min(c.N - 1, size_t(std::nearbyint(double(i) * double(c.N) / double(c.Bars))));
      ASSERT_EQ(bars[i], in[index]) << "bar " << i;
    }
  }
  // A half lands on the even index: 3 values on 2 bars give indexes 0 and Round(1.5) = 2.
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(2);
  Send({10, 20, 30});
  EXPECT_EQ(FDisplay->BarValues(), (std::vector<double>{10, 30}));
  // 5 values on 2 bars: Round(2.5) = 2.
  Send({10, 20, 30, 40, 50});
  EXPECT_EQ(FDisplay->BarValues(), (std::vector<double>{10, 30}));
}

TEST_F(Spectrum, EmptyBuffersShowEmptyOrNoBars) {
  FDisplay->Bars()->Count()->SetAutoSize(false);
  Send({});
  EXPECT_EQ(FDisplay->BarValues(), std::vector<double>(63, 0.0));
  FDisplay->Bars()->Count()->SetAutoSize(true);
  Send({});
  EXPECT_EQ(FDisplay->BarCount(), 0u);
  // No bars, and a one-value buffer with ExcludeDC: a paint draws the background only.
  FDisplay->SetBounds(0, 0, 200, 100);
  FDisplay->Bars()->Blocks()->SetEnabled(false);
  FDisplay->SetColor(0xFF000000);
  for (const std::vector<double>& buffer : {std::vector<double>{}, std::vector<double>{900}}) {
    Send(buffer);
    const CXImage image = CXImage(KVPaintControlToImage(FDisplay));
    for (int32_t x = 0; x < 200; x += 7) ASSERT_EQ(image->GetPixel(x, 60) & 0xFFFFFF, 0u) << x;
  }
}

TEST_F(Spectrum, PeaksHoldThenFallEveryDroppingInterval) {
  ASSERT_EQ(FDisplay->PeakTimerInterval(), 20u);
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(3);
  Send({0, 10, 3});
  EXPECT_EQ(FDisplay->PeakCountdowns(), (std::vector<int32_t>{520, 520, 520}));
  Send({0, 5, -20});
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 10, 3}));
  // Held for 500 ms, the first step at 520 ms, then one every 20 ms.
  for (int t = 20; t < 520; t += 20) Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 10, 3}));
  Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 9, 2}));
  Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 8, 1}));
  for (int k = 0; k < 10; ++k) Step(20);
  // Met its bar; the negative bar's peak stays at 0.
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 5, 0}));
  // A rising value restarts the hold.
  Send({0, 7, -20});
  EXPECT_EQ(FDisplay->PeakCountdowns()[1], 520);
  EXPECT_EQ(FDisplay->PeakValues()[1], 7);
  // Reset: every peak falls to its bar.
  FDisplay->Bars()->Peaks()->Reset();
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{0, 7, -20}));

  // Dropping off: the peaks stay.
  FDisplay->Bars()->Peaks()->SetDropping(false);
  Send({0, 50, 0});
  Send({0, 1, 0});
  for (int k = 0; k < 40; ++k) Step(20);
  EXPECT_EQ(FDisplay->PeakValues()[1], 50);
}

// A sample that is infinite raises its peak to infinity, from where no step
// brings it down: once held, it falls to its bar (not below 0) at its first
// step, and a later value above it holds it again.
TEST_F(Spectrum, AnInfinitePeakFallsToItsBar) {
  const double inf = std::numeric_limits<double>::infinity();
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(3);
  Send({inf, 10, inf});
  Send({4, 5, -inf});
  for (int t = 20; t < 520; t += 20) Step(20);
  EXPECT_EQ(FDisplay->PeakValues()[0], inf) << "held as long as any peak";
  Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{4, 9, 0}));
  for (int k = 0; k < 10; ++k) Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{4, 5, 0}));
  // A new value above it holds it again.
  Send({6, 5, -inf});
  EXPECT_EQ(FDisplay->PeakValues()[0], 6);

  // A step that is no number lets a peak fall to its bar, where it took NaN
  // and was neither drawn nor raised again.
  FDisplay->Bars()->Peaks()->SetDroppingStep(std::nan(""));
  Send({3, 5, -inf});
  for (int t = 0; t < 520; t += 20) Step(20);
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{3, 5, 0}));
  Send({4, 5, -inf});
  EXPECT_EQ(FDisplay->PeakValues()[0], 4);
}

// A reset while a sample is no number leaves that bar no peak: its peak took
// NaN, which no later value passed (the marker stood at the top for good).
TEST_F(Spectrum, AResetOverASampleThatIsNoNumberLeavesThePeakToTheNextValues) {
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(3);
  Send({4, std::nan(""), 6});
  FDisplay->Bars()->Peaks()->Reset();
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{4, 0, 6}));
  Send({4, 7, 6});
  EXPECT_EQ(FDisplay->PeakValues(), (std::vector<double>{4, 7, 6}));
  Send({4, 2, 6});
  for (int t = 20; t <= 520; t += 20) Step(20);
  EXPECT_EQ(FDisplay->PeakValues()[1], 6) << "held, then falling by its steps";
}

TEST_F(Spectrum, PeakTimerAtTheCommonDivisorAtLeastOneMs) {
  struct Case {
    uint32_t Live, Dropping, Interval;
  };
  const Case cases[] = {{500, 20, 20}, {510, 20, 10}, {300, 45, 15}, {0, 0, 1}, {0, 30, 30}, {7, 0, 7}};
  for (const Case& c : cases) {
    FDisplay->Bars()->Peaks()->SetLiveInterval(c.Live);
    FDisplay->Bars()->Peaks()->SetDroppingInterval(c.Dropping);
    EXPECT_EQ(FDisplay->PeakTimerInterval(), c.Interval) << c.Live << " " << c.Dropping;
  }
  // 510 and 20 on a 10 ms tick: the first step still at 530 ms, then every 20 ms.
  FDisplay->Bars()->Peaks()->SetLiveInterval(510);
  FDisplay->Bars()->Peaks()->SetDroppingInterval(20);
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(1);
  Send({10});
  Send({0});
  for (int t = 10; t < 530; t += 10) Step(10);
  EXPECT_EQ(FDisplay->PeakValues()[0], 10);
  Step(10);
  EXPECT_EQ(FDisplay->PeakValues()[0], 9);
  Step(10);
  EXPECT_EQ(FDisplay->PeakValues()[0], 9);
  Step(10);
  EXPECT_EQ(FDisplay->PeakValues()[0], 8);
}

TEST_F(Spectrum, RepaintsOnTheRefreshTickOnlyWhenUpdatedButTheFirstBufferAtOnce) {
  Step(100);
  ProcessMainThreadExecuteQueueAll();
  FSource->Notify(TRZStartOperation::Create());
  const int afterStart = FDisplay->Repaints;
  Send(Ramp(64));
  EXPECT_EQ(FDisplay->Repaints, afterStart + 1) << "the first buffer shows at once";
  Send(Ramp(64));
  Send(Ramp(64));
  EXPECT_EQ(FDisplay->Repaints, afterStart + 1) << "later ones wait for the refresh";
  Step(100);
  EXPECT_EQ(FDisplay->Repaints, afterStart + 2);
  // Dropping off and nothing new: no repaint.
  FDisplay->Bars()->Peaks()->SetDropping(false);
  Step(100);
  const int quiet = FDisplay->Repaints;
  Step(100);
  Step(100);
  EXPECT_EQ(FDisplay->Repaints, quiet);
}

TEST_F(Spectrum, RangeScalesUntilStopThenMaxValue) {
  FDisplay->SetBounds(0, 0, 200, 300);
  FDisplay->Bars()->Count()->SetAutoSize(false);
  FDisplay->Bars()->Count()->SetCount(2);
  FDisplay->SetExcludeDC(false);
  FDisplay->Bars()->Blocks()->SetEnabled(false);
  FDisplay->Bars()->Offset()->SetX(0);
  FDisplay->Bars()->Offset()->SetY(0);
  FDisplay->Bars()->Height()->SetValue(1);
  FDisplay->Bars()->Peaks()->SetColor(0xFF00FF00);
  FDisplay->Bars()->Peaks()->SetDroppingColor(0xFF00FF00);
  FDisplay->Bars()->SetBackColor(0xFF000000);
  // The green height of bar 0's column.
  const auto filled = [&] {
    const CXImage image = CXImage(KVPaintControlToImage(FDisplay));
    int rows = 0;
    for (int32_t y = 0; y < 300; ++y) rows += ((image->GetPixel(50, y) >> 8) & 0xFF) > 128;
    return rows;
  };
  Range(0, 500);
  EXPECT_EQ(FDisplay->RangeMax(), 500);
  Send({250, 250});
  EXPECT_NEAR(filled(), 150, 3);
  FSource->Notify(TRZStopOperation::Create());
  EXPECT_EQ(FDisplay->RangeMax(), -1);
  FDisplay->Bars()->Peaks()->Reset();
  EXPECT_NEAR(filled(), 75, 3);
  // A scale maximum of 0 or less draws no bar.
  FDisplay->Bars()->Max()->SetValue(0);
  EXPECT_EQ(filled(), 0);
  FDisplay->Bars()->Max()->SetValue(-10);
  EXPECT_EQ(filled(), 0);
}

TEST_F(Spectrum, ValuesByIndexAndCount) {
  EXPECT_EQ(FDisplay->Values()->Count(), 63u);
  TKRSpectrumDisplay* fresh = TKRSpectrumDisplay::Create(nullptr);
  EXPECT_THROW(fresh->Values()->Item(0), ERangeError);
  fresh->Values()->SetCount(5);
  EXPECT_EQ(fresh->Values()->Count(), 5u);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(fresh->Values()->Item(i), 0.0);
  fresh->Values()->SetItem(2, 400);
  EXPECT_EQ(fresh->Values()->Item(2), 400);
  EXPECT_EQ(fresh->BarValues(), (std::vector<double>{0, 0, 400, 0, 0}));
  // From Count on, and below 0: a range error, nothing changed.
  for (int32_t bad : {5, 6, -1, 1000}) {
    try {
      fresh->Values()->SetItem(bad, 1);
      ADD_FAILURE() << bad;
    } catch (const ERangeError& E) {
      EXPECT_EQ(E.Message(), Format("Index out of range = %u", {bad}));
    }
    EXPECT_THROW(fresh->Values()->Item(bad), ERangeError);
  }
  EXPECT_EQ(fresh->Values()->Count(), 5u);
  EXPECT_EQ(fresh->BarValues(), (std::vector<double>{0, 0, 400, 0, 0}));
  fresh->Values()->SetCount(3);
  EXPECT_EQ(fresh->BarValues(), (std::vector<double>{0, 0, 400}));
  fresh->Free();
  ProcessMainThreadExecuteQueueAll();
}

// ---------------------------------------------------------------------------
// Strips

TAlphaColor StripAt(const CXBitmap& AStrip, double AFraction) {
  const int32_t h = AStrip->GetHeight() - 1;
  return AStrip->GetPixel(0, std::clamp(int32_t(std::lround(h * (1 - AFraction))), 0, h - 1));
}

int ChannelGap(TAlphaColor A, TAlphaColor B) {
  int gap = 0;
  for (int s = 0; s < 32; s += 8) gap = std::max(gap, std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)));
  return gap;
}

// A display freed on the main thread while another thread keeps sending
// buffers into it (an instrument deleted from a running diagram): the free
// waits for a delivery under way and refuses later ones, so none runs in a
// display whose bars and buffers are going.
TEST(SpectrumFree, FreedWhileAnotherThreadSendsIntoIt) {
  std::vector<double> values(512);
  for (size_t i = 0; i < values.size(); ++i) values[i] = double(i % 97);
  const Ref<IWYData> data =
      Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(values.data(), uint32_t(values.size()))).As<IWYData>();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    TKRSpectrumDisplay* display = TKRSpectrumDisplay::Create(nullptr);
    Ref<TWYRZRealSourcePin> source = TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(source->Connect(display->InputPin()));
    std::atomic<bool> done{false};
    std::atomic<int64_t> sent{0};
    std::thread sender([&] {
      while (!done.load(std::memory_order_acquire)) {
        source->Notify(TRZSuppliedBufferOperation::Create(data));
        sent.fetch_add(1, std::memory_order_acq_rel);
      }
    });
    ASSERT_TRUE(KVWaitUntil([&] { return sent.load() >= 3; })) << "the stream flows";
    ASSERT_TRUE(KVMainThreadStepEnds([&] { display->Free(); })) << "the free hangs";
    const int64_t sentAtFree = sent.load();
    ASSERT_TRUE(KVWaitUntil([&] { return sent.load() >= sentAtFree + 20; })) << "the sender goes on";
    done = true;
    sender.join();
    EXPECT_FALSE(source->IsConnected());
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(SpectrumStrips, PlainBlocksGroupsAndBlends) {
  const float H = 200;
  // No groups, blocks: 2-pixel blocks every 3 pixels from the top.
  std::vector<CXBitmap> plain = KRSpectrumStrips({}, 0xFF00FF00, 4, H, true, 2, 3, false);
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_EQ(plain[0]->GetHeight(), 201);
  for (int32_t y = 0; y < 30; ++y)
    EXPECT_EQ(plain[3]->GetPixel(0, y), y % 3 < 2 ? 0xFF00FF00u : 0u) << y;

  // One group blue to red, equal ranges: blue at the bottom, red at the top, on every bar.
  const TKRSpectrumGroup blueRed{0xFF000000, false, {{0xFF0000FF, false, 1}, {0xFFFF0000, false, 1}}};
  std::vector<CXBitmap> ramp = KRSpectrumStrips({blueRed}, 0xFF00FF00, 8, H, false, 0, 0, false);
  for (const CXBitmap& strip : ramp) {
    EXPECT_LE(ChannelGap(StripAt(strip, 0.01), 0xFF0000FF), 8);
    EXPECT_LE(ChannelGap(StripAt(strip, 0.99), 0xFFFF0000), 8);
    EXPECT_LE(ChannelGap(StripAt(strip, 0.5), 0xFF800080), 10);
  }

  // Two one-colour groups over 64 bars: blue, then the blend at k / 32.
  for (bool discrete : {false, true}) {
    const std::vector<TKRSpectrumGroup> groups{{0xFF0000FF, discrete, {}}, {0xFFFF0000, false, {}}};
    std::vector<CXBitmap> bars = KRSpectrumStrips(groups, 0xFF00FF00, 64, H, false, 0, 0, false);
    for (uint32_t b = 0; b < 64; ++b) {
      const TAlphaColor expected =
          b < 32 ? 0xFF0000FF : discrete ? 0xFFFF0000 : KVInterpolateColorF(0xFF0000FF, 0xFFFF0000, (b - 32) / 32.0);
      EXPECT_LE(ChannelGap(StripAt(bars[b], 0.5), expected), 2) << "bar " << b << " discrete " << discrete;
    }
  }

  // Colours whose ranges sum to 0 share the bar equally; nothing fails.
  const TKRSpectrumGroup zero{0, false, {{0xFF0000FF, false, 0}, {0xFF00FF00, false, 0}, {0xFFFF0000, false, 0}}};
  std::vector<CXBitmap> shared = KRSpectrumStrips({zero}, 0xFF00FF00, 1, H, false, 0, 0, false);
  EXPECT_LE(ChannelGap(StripAt(shared[0], 0.5), 0xFF00FF00), 8);
  EXPECT_LE(ChannelGap(StripAt(shared[0], 0.01), 0xFF0000FF), 8);
}

// Blocks finer than a sixteenth of a pixel (a display's blocks typed tiny, or
// a small display) fill the strip whole, smoothed or not, where the fill went
// block by block (without end once the step was too small for the position to
// advance by).
TEST(SpectrumStrips, BlocksFinerThanASixteenthOfAPixelFillTheStrip) {
  for (bool smoothed : {false, true})
    for (float step : {1e-3f, 0.05f}) {
      SCOPED_TRACE(std::to_string(step) + (smoothed ? ", smoothed" : ""));
      const CXBitmap strip = KRSpectrumPlainStrip(0xFF00FF00, 50, true, step / 2, step, smoothed);
      for (int32_t y = 0; y < strip->GetHeight(); ++y) EXPECT_EQ(strip->GetPixel(0, y), 0xFF00FF00u) << y;
    }
}

// ---------------------------------------------------------------------------
// Paint

void Feed(TKRSpectrumDisplay* ADisplay, size_t ABars) {
  ADisplay->Values()->SetCount(uint32_t(ABars));
  for (size_t i = 0; i < ABars; ++i)
    ADisplay->Values()->SetItem(int32_t(i), 1000 * (0.5 + 0.45 * std::sin(double(i) * 0.35)));
}

// Plain bars (no blocks, the first value shown), one per sample, each 100
// pixels wide, 100 high, on the default scale of 1000.
void PlainBars(TKRSpectrumDisplay* ADisplay, const std::vector<double>& ASamples) {
  const auto n = uint32_t(ASamples.size());
  ADisplay->SetBounds(0, 0, int32_t(100 * n), 100);
  ADisplay->SetExcludeDC(false);
  ADisplay->Bars()->Blocks()->SetEnabled(false);
  ADisplay->Bars()->Count()->SetAutoSize(false);
  ADisplay->Bars()->Count()->SetCount(n);
  ADisplay->Values()->SetCount(n);
  for (uint32_t i = 0; i < n; ++i) ADisplay->Values()->SetItem(int32_t(i), ASamples[i]);
}

// A pixel of a bar's lower half (the colour groups' green).
bool BarGreen(TAlphaColor AColor) { return ((AColor >> 8) & 0xFF) > 200 && ((AColor >> 16) & 0xFF) < 50; }

TEST(SpectrumPaint, MirrorPutsTheFirstBarAtTheRight) {
  TOwned<TKRSpectrumDisplay> d;
  PlainBars(d.Object, {1000, 0, 0});
  const auto green = [&](int32_t x) { return BarGreen(CXImage(KVPaintControlToImage(d.Object))->GetPixel(x, 50)); };
  EXPECT_TRUE(green(50));
  EXPECT_FALSE(green(250));
  d->SetMirror(true);
  EXPECT_FALSE(green(50));
  EXPECT_TRUE(green(250));
}

// A sample above the scale fills its bar, also one past single precision
// or infinite (drawn empty: the bar's rectangle was not finite); one that is
// no number leaves its bar empty.
TEST(SpectrumPaint, SamplesAboveTheScaleFillTheirBars) {
  TOwned<TKRSpectrumDisplay> d;
  const std::vector<double> samples{1000, 5000, 1e39, std::numeric_limits<double>::infinity(), std::nan("")};
  PlainBars(d.Object, samples);
  const CXImage image = CXImage(KVPaintControlToImage(d.Object));
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(samples[size_t(i)]);
    const TAlphaColor c = image->GetPixel(50 + 100 * i, 50);
    EXPECT_EQ(BarGreen(c), i < 4) << std::hex << c;
  }
}

// Bars taller than a bitmap (their height typed huge) draw none, also after
// bars of a usual height were drawn, and the paint raises nothing.
TEST(SpectrumPaint, BarsTallerThanABitmapDrawNone) {
  for (float height : {1e3f, 1e10f}) {
    SCOPED_TRACE(height);
    TOwned<TKRSpectrumDisplay> d;
    PlainBars(d.Object, {1000, 0, 0});
    const auto green = [&] {
      const CXImage image = CXImage(KVPaintControlToImage(d.Object));
      int32_t pixels = 0;
      for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 300; ++x) pixels += BarGreen(image->GetPixel(x, y));
      return pixels;
    };
    EXPECT_GT(green(), 0) << "the first bar at its usual height";
    d->Bars()->Height()->SetValue(height);
    int32_t shown = -1;
    EXPECT_NO_THROW(shown = green());
    EXPECT_EQ(shown, 0);
  }
}

TEST(SpectrumPaint, DesignModeShowsHalfBarsWithoutAPeakTimer) {
  TComponentState state;
  state.Include(csDesigning);
  TKRSpectrumDisplay* d = nullptr;
  {
    TComponentCreationScope scope(state);
    d = TKRSpectrumDisplay::Create(nullptr);
  }
  EXPECT_EQ(d->PeakTimerInterval(), 0u);
  d->SetBounds(0, 0, 200, 300);
  d->SetExcludeDC(false);
  d->Bars()->Count()->SetAutoSize(false);
  d->Bars()->Count()->SetCount(2);
  d->Bars()->Blocks()->SetEnabled(false);
  d->Bars()->Offset()->SetY(0);
  d->Bars()->Height()->SetValue(1);
  d->Bars()->SetBackColor(0xFF000000);
  d->Bars()->Peaks()->SetColor(0xFF00FF00);
  const CXImage image = CXImage(KVPaintControlToImage(d));
  int rows = 0;
  for (int32_t y = 0; y < 300; ++y) rows += ((image->GetPixel(50, y) >> 8) & 0xFF) > 128;
  EXPECT_NEAR(rows, 150, 3) << "every bar at half height, whatever its value (0 here)";
  d->Free();
  ProcessMainThreadExecuteQueueAll();
}

TEST(SpectrumForms, ElementPlacementAndMatrixLayer) {
  TOwned<TKRExternalSpectrumDisplayElement> element;
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.3f);
  EXPECT_FLOAT_EQ(element->Size()->Height(), 0.15f);
  EXPECT_FLOAT_EQ(element->Position()->Y(), 0.5f);
  TOwned<TKRExternalSpectrumDisplayMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Position()->X(), 0);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);

  // Red bars over a red background fill the element's whole box.
  for (TKRSpectrumDisplay* d : {static_cast<TKRSpectrumDisplay*>(element.Object),
                                static_cast<TKRSpectrumDisplay*>(layer.Object)}) {
    d->SetColor(0xFFFF0000);
    d->Bars()->SetBackColor(0xFFFF0000);
  }
  CXBitmap host = New<TCXBitmap>(400, 200);
  {
    CXGraphics g(New<TCXGraphics>(CXImage(host)));
    g->Clear(0xFF000000);
    element->Draw(g, false, 200, 100, 400, 200, 1, 1);
  }
  std::vector<uint32_t> pixels(400 * 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 400; ++x) pixels[size_t(y) * 400 + x] = host->GetPixel(x, y);
  const TRedArea area = RedArea(pixels, 400, 200);
  EXPECT_NEAR(area.Width, 120, 1.5);
  EXPECT_NEAR(area.Height, 30, 1.5);
  EXPECT_NEAR(area.X, 199.5, 0.75);
  EXPECT_NEAR(area.Y, 149.5, 0.75);

  std::vector<uint32_t> matrix(80 * 50, 0xFF000000);
  layer->Render(matrix.data(), 80, 50);
  const TRedArea m = RedArea(matrix, 80, 50);
  EXPECT_NEAR(m.Width, 48, 1);
  EXPECT_NEAR(m.Height, 30, 1);
  EXPECT_NEAR(m.X, 24, 0.75);
  EXPECT_NEAR(m.Y, 15, 0.75);

  // Invisible: nothing drawn or rendered.
  element->SetVisible(false);
  layer->SetVisible(false);
  {
    CXGraphics g(New<TCXGraphics>(CXImage(host)));
    g->Clear(0xFF000000);
    element->Draw(g, false, 200, 100, 400, 200, 1, 1);
  }
  EXPECT_EQ(host->GetPixel(200, 150), 0xFF000000u);
  std::vector<uint32_t> untouched(80 * 50, 0xFF000000);
  layer->Render(untouched.data(), 80, 50);
  EXPECT_EQ(untouched, std::vector<uint32_t>(80 * 50, 0xFF000000));
}

TEST(SpectrumGolden, GroupsBlocksAndPeaksMirroredAndTurned) {
  TOwned<TKRSpectrumDisplay> d;
  d->SetBounds(0, 0, 450, 280);
  d->SetColor(0xFF101010);
  d->Bars()->Count()->SetAutoSize(false);
  d->Bars()->Count()->SetCount(40);
  TKRSpectrumBarColorGroup* low = d->Bars()->ColorGroups()->Add();
  low->SetColor(0xFF00C000);
  TKRSpectrumBarColorGroup* high = d->Bars()->ColorGroups()->Add();
  high->Colors()->Add()->SetColor(0xFF00FF00);
  high->Colors()->Add()->SetColor(0xFFFFFF00);
  high->Colors()->Add()->SetColor(0xFFFF0000);
  Feed(d.Object, 40);
  for (int32_t i = 0; i < 40; i += 3) d->Values()->SetItem(i, d->Values()->Item(i) * 0.6);
  // Peaks that restart without a hold show the dropping colour.
  d->Bars()->Peaks()->SetLiveInterval(0);
  for (int32_t i = 1; i < 40; i += 4) {
    const double v = d->Values()->Item(i);
    d->Values()->SetItem(i, v * 1.15);
    d->Values()->SetItem(i, v * 0.8);
  }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(d.Object)), "spectrum-groups"));
  ExpectFormsAgree(d.Object);
  d->SetMirror(true);
  d->Rotation()->SetAngle(90);
  d->SetBounds(0, 0, 200, 320);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(d.Object)), "spectrum-mirrored-turned"));
  ExpectFormsAgree(d.Object);
}

// Pin threads feed buffers of changing sizes while the display paints and the
// bar count changes.
TEST(SpectrumThreads, FeedersWhileItPaints) {
  TOwned<TKRSpectrumDisplay> d;
  d->SetBounds(0, 0, 200, 100);
  std::vector<Ref<TWYRZRealSourcePin>> sources;
  for (int k = 0; k < 4; ++k) {
    sources.push_back(TWYRZRealSourcePin::Create(nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(sources.back()->Connect(d->InputPin()));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> feeders;
  for (int k = 0; k < 4; ++k)
    feeders.emplace_back([&, k] {
      for (int n = 0; n < 300 && !stop; ++n) {
        const std::vector<double> v = Ramp(size_t(1 + (n * 7 + k * 13) % 300));
        Ref<IWYData> data = Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(v.data(), uint32_t(v.size()))).As<IWYData>();
        sources[k]->Notify(TRZSuppliedBufferOperation::Create(data));
      }
    });
  for (int n = 0; n < 30; ++n) {
    d->Bars()->Count()->SetAutoSize(n % 2 == 0);
    d->Bars()->Count()->SetCount(uint32_t(10 + n));
    KVPaintControlToImage(d.Object);
  }
  stop = true;
  for (std::thread& t : feeders) t.join();
  for (auto& s : sources) s->Disconnect();
  EXPECT_LE(d->BarCount(), TKRSpectrumDisplay::KMaxBars);
}

// Stored colour groups name their item class, which reading finds by name.
TEST(SpectrumStored, ColourGroupsReadBackFromTheDocumentForm) {
  TOwned<TKRSpectrumDisplay> d;
  d->Bars()->ColorGroups()->Add();
  d->Bars()->ColorGroups()->Add()->SetColor(0xFF123456);
  const String json = TJsonSerialize::ToJson(d.Object)->ToJson(false);
  TOwned<TKRSpectrumDisplay> copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  ASSERT_EQ(copy->Bars()->ColorGroups()->Count(), 2);
  EXPECT_EQ(static_cast<TKRSpectrumBarColorGroup*>(copy->Bars()->ColorGroups()->Items(1))->Color(), 0xFF123456u);
}

TEST(SpectrumRegistration, FormsUnderDisplays) {
  KRSpectrumDisplay::RegisterPkg();
  EXPECT_EQ(GetClass("TKRExternalSpectrumDisplayMatrixElement"), TKRExternalSpectrumDisplayMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing
