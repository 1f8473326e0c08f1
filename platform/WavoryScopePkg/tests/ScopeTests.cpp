// The scope: channels and their pins, Y data and the kept-points bound (set
// anew while nothing arrives too), the axes' ranges in offset mode and around
// huge samples, hold, coalesced refreshes, the zoom inputs and their
// switches, the picture of two channels, and feeders on four threads while
// it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>

#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "Winapi.Windows.h"

namespace Korvane {
namespace {

using FundoraTest::MakeComponent;
using FundoraTest::MakeSource;

// Reaches the input handlers a user drives.
class TTestScope : public TWYScope {
  KV_CLASS(TTestScope, TWYScope)
public:
  using TWYScope::TWYScope;
  void Key(uint16_t AKey) { KeyDown(AKey, {}); }
  bool Wheel(int32_t ADelta, TPoint AClient) { return DoMouseWheel({}, ADelta, ClientToScreen(AClient)); }
  void Drag(TPoint AFrom, TPoint ATo) {
    MouseMove({}, AFrom.X, AFrom.Y);
    MouseDown(mbLeft, {}, AFrom.X, AFrom.Y);
    MouseMove({ssLeft}, ATo.X, ATo.Y);
    MouseUp(mbLeft, {}, ATo.X, ATo.Y);
  }
  void Press(TPoint AAt) {
    MouseMove({}, AAt.X, AAt.Y);
    MouseDown(mbLeft, {}, AAt.X, AAt.Y);
    MouseUp(mbLeft, {}, AAt.X, AAt.Y);
  }
};
KV_CLASS_IMPL(TTestScope)

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
using TScope = std::unique_ptr<TTestScope, TFreeObject>;

// A real output as the generators make theirs: the real stream first.
Ref<TWYRZRealSourcePin> RealSource(FundoraTest::TTestComponent* AOwner) {
  return Ref<TWYRZRealSourcePin>(TWYRZRealSourcePin::Create(AOwner, AOwner->BasicLock(), nullptr, AOwner->Event(), false));
}

TScope NewScope(int32_t AChannels) {
  TScope scope(TTestScope::Create(nullptr));
  for (int32_t i = 0; i < AChannels; ++i) scope->Channels()->Add();
  return scope;
}

Ref<IWYData> Reals(std::vector<double> AValues) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))).As<IWYData>();
}

void Render(TWYScope* AScope, std::vector<uint32_t>& APixels, int32_t W, int32_t H) {
  APixels.assign(size_t(W) * size_t(H), 0);
  AScope->IntRender(0, 0, W, H, APixels.data(), uint32_t(W), uint32_t(H));
}

TEST(ScopeChannels, NamedChannelsOwnThePinsInOrderAndTakeRealAndIntegerBuffers) {
  TScope scope = NewScope(2);
  ASSERT_EQ(scope->InputPins()->GetCount(), 2);
  EXPECT_EQ(scope->Channels()->GetItem(0)->Name(), "Channel0");
  EXPECT_EQ(scope->Channels()->GetItem(1)->Name(), "Channel1");
  EXPECT_EQ(scope->InputPins()->IndexOfName("Channel0"), 0);
  EXPECT_EQ(scope->InputPins()->GetPin(0), static_cast<TRZBasicPin*>(scope->Channels()->GetItem(0)->InputPin()));
  EXPECT_EQ(scope->Channels()->Find("Channel1"), scope->Channels()->GetItem(1));

  auto owner = MakeComponent();
  auto real = RealSource(owner.get());
  auto integer = MakeSource<TWYRZIntegerSourcePin>(owner.get());
  ASSERT_TRUE(real->Connect(scope->Channels()->GetItem(0)->InputPin()));
  ASSERT_TRUE(integer->Connect(scope->Channels()->GetItem(1)->InputPin()));
  real->Notify(TRZStartRateOperation::Create(250.0));
  EXPECT_EQ(scope->SampleRate(), 250.0);
  real->SubmitBuffer(Reals({0.5, -1.5}));
  real->SubmitBuffer(Reals({1, 2, 3})); // a buffer replaces the data
  const int32_t ints[] = {7, -3};
  integer->SubmitBuffer(Ref<IWYIntegerBuffer>(TWYIntegerBuffer::CreateData(ints, 2)).As<IWYData>());
  EXPECT_EQ(scope->Channels()->GetItem(0)->YData(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(scope->Channels()->GetItem(1)->YData(), (std::vector<double>{7, -3}));
  real->Notify(TRZStartOperation::Create()); // a new stream empties the channel
  EXPECT_TRUE(scope->Channels()->GetItem(0)->YData().empty());
  real->Disconnect();
  integer->Disconnect();
  ProcessMainThreadExecuteQueueAll();
}

TEST(ScopeData, PointsAppendWithinTheBoundAndOffsetModeCountsFromTheOldestKept) {
  const struct {
    const char* Name;
    bool Offset;
    double X0, X1; // the X axis shown after 8 points with 5 kept, at rate 2
  } cases[] = {
      {"absolute", false, 1.5, 4},
      {"offset", true, 0, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScope scope = NewScope(1);
    TWYScopeChannel* channel = scope->Channels()->GetItem(0);
    scope->SetMaxPoints(5);
    scope->SetSampleRate(2);
    scope->XAxis()->SetOffsetMode(c.Offset);
    for (int i = 0; i < 8; ++i) channel->AddYPoint(i);
    EXPECT_EQ(channel->YData(), (std::vector<double>{3, 4, 5, 6, 7}));
    EXPECT_EQ(channel->Dropped(), 3u);
    scope->RefreshView();
    double x0, x1, y0, y1;
    scope->ShownRange(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x0, c.X0);
    EXPECT_DOUBLE_EQ(x1, c.X1);
    EXPECT_DOUBLE_EQ(y0, 3);
    EXPECT_DOUBLE_EQ(y1, 7);
    // Fixed axes: X to a maximum, Y from 0 to 1.1, whatever the data.
    scope->XAxis()->SetRange(0, 500);
    scope->YAxis()->SetRange(0, 1.1);
    scope->ShownRange(x0, x1, y0, y1);
    EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({0, 500, 0, 1.1}));
    const double more[] = {8, 9};
    channel->AddYData(more, 2);
    EXPECT_EQ(channel->YData(), (std::vector<double>{5, 6, 7, 8, 9}));
    channel->Clear();
    EXPECT_TRUE(channel->YData().empty());
    EXPECT_EQ(channel->Dropped(), 0u);
    ProcessMainThreadExecuteQueueAll();
  }
}

// Kept points and the dropped count against a plain model of the newest
// MaxPoints, through single points, blocks longer than the bound,
// replacements, clears and a bound lifted or set anew; the picture's copy
// and the X axis follow (offset mode off: the trace starts at the dropped).
TEST(ScopeData, KeptPointsAndTheDroppedCountFollowEveryStore) {
  TScope scope = NewScope(1);
  TWYScopeChannel* channel = scope->Channels()->GetItem(0);
  std::vector<double> model;
  uint64_t dropped = 0;
  uint32_t bound = 4;
  double next = 0;
  const auto keep = [&] {
    if (bound > 0 && model.size() > bound) {
      dropped += model.size() - bound;
      model.erase(model.begin(), model.end() - bound);
    }
  };
  const auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    EXPECT_EQ(channel->YData(), model);
    EXPECT_EQ(channel->Dropped(), dropped);
  };
  scope->SetMaxPoints(bound);
  for (int i = 0; i < 37; ++i) {
    channel->AddYPoint(next);
    model.push_back(next++);
    keep();
    check("point");
  }
  std::vector<double> block(11);
  for (double& v : block) v = next++;
  channel->AddYData(block.data(), 11);
  model.insert(model.end(), block.begin(), block.end());
  keep();
  check("block");
  scope->SetSampleRate(1);
  scope->RefreshView();
  double x0, x1, y0, y1;
  scope->ShownRange(x0, x1, y0, y1);
  EXPECT_EQ(x0, double(dropped));
  EXPECT_EQ(y0, model.front());
  EXPECT_EQ(y1, model.back());
  channel->SetYData(block.data(), 3);
  dropped += model.size();
  model.assign(block.begin(), block.begin() + 3);
  check("replaced");
  bound = 0;
  scope->SetMaxPoints(0);
  for (int i = 0; i < 9; ++i) {
    channel->AddYPoint(next);
    model.push_back(next++);
  }
  check("unbounded");
  bound = 2;
  scope->SetMaxPoints(2);
  channel->AddYPoint(next);
  model.push_back(next++);
  keep();
  check("bound set anew");
  channel->Clear();
  model.clear();
  dropped = 0;
  check("cleared");
  channel->AddYPoint(1);
  model.push_back(1);
  check("after the clear");
  ProcessMainThreadExecuteQueueAll();
}

// A bound lowered while nothing arrives (a stopped diagram, the buffer size
// changed in the inspector) keeps each channel's newest points at once and
// the picture follows; a bound raised or lifted keeps what is there. The
// older points stayed, kept and shown, until each channel's next point.
TEST(ScopeData, ALoweredBoundKeepsTheNewestPointsAtOnce) {
  TScope scope = NewScope(2);
  TWYScopeChannel* longer = scope->Channels()->GetItem(0);
  TWYScopeChannel* shorter = scope->Channels()->GetItem(1);
  scope->SetSampleRate(10);
  std::vector<double> values(1000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = double(i);
  longer->AddYData(values.data(), 1000);
  shorter->AddYData(values.data(), 40);
  ProcessMainThreadExecuteQueueAll();
  const uint32_t refreshes = scope->RefreshCount();
  scope->SetMaxPoints(100);
  EXPECT_EQ(longer->YData(), std::vector<double>(values.begin() + 900, values.end()));
  EXPECT_EQ(longer->Dropped(), 900u);
  EXPECT_EQ(shorter->YData(), std::vector<double>(values.begin(), values.begin() + 40));
  EXPECT_EQ(shorter->Dropped(), 0u);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_GT(scope->RefreshCount(), refreshes);
  shorter->SetVisible(false);
  ProcessMainThreadExecuteQueueAll();
  double x0, x1, y0, y1;
  scope->ShownRange(x0, x1, y0, y1);
  EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({90, 100, 900, 999}));
  for (uint32_t bound : {500u, 0u}) {
    scope->SetMaxPoints(bound);
    EXPECT_EQ(longer->YData().size(), 100u);
    EXPECT_EQ(longer->Dropped(), 900u);
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(ScopeData, HoldKeepsThePictureAndRefreshesAreCoalesced) {
  TScope scope = NewScope(1);
  TWYScopeChannel* channel = scope->Channels()->GetItem(0);
  ProcessMainThreadExecuteQueueAll();
  const size_t before = MainThreadExecutePending();
  std::thread feeder([&] {
    for (int i = 0; i < 50; ++i) channel->AddYPoint(i);
  });
  feeder.join();
  EXPECT_EQ(MainThreadExecutePending(), before + 1) << "one refresh for many changes";
  const uint32_t refreshes = scope->RefreshCount();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(scope->RefreshCount(), refreshes + 1);

  std::vector<uint32_t> shown, held, released;
  Render(scope.get(), shown, 200, 120);
  scope->SetHold(true);
  for (int i = 0; i < 50; ++i) channel->AddYPoint(i % 2 ? 100 : -100);
  ProcessMainThreadExecuteQueueAll();
  Render(scope.get(), held, 200, 120);
  EXPECT_EQ(held, shown) << "held: the picture stands";
  scope->SetHold(false);
  ProcessMainThreadExecuteQueueAll();
  Render(scope.get(), released, 200, 120);
  EXPECT_NE(released, shown);
}

TEST(ScopeZoom, EachInputZoomsOnlyWhileItsSwitchIsOn) {
  const struct {
    const char* Name;
    void (*Act)(TTestScope&);
    void (*SwitchOff)(TWYScopeZooming&);
  } cases[] = {
      {"wheel", [](TTestScope& s) { s.Wheel(120, {150, 80}); }, [](TWYScopeZooming& z) { z.SetWheel(false); }},
      {"mouse", [](TTestScope& s) { s.Drag({80, 50}, {160, 100}); }, [](TWYScopeZooming& z) { z.SetMouse(false); }},
      {"keyboard", [](TTestScope& s) { s.Key(VK_ADD); }, [](TWYScopeZooming& z) { z.SetKeyboard(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool on : {true, false}) {
      TScope scope = NewScope(1);
      scope->SetBounds(0, 0, 300, 200);
      for (int i = 0; i < 100; ++i) scope->Channels()->GetItem(0)->AddYPoint(std::sin(i / 10.0));
      scope->RefreshView();
      std::vector<uint32_t> pixels;
      Render(scope.get(), pixels, 300, 200);
      if (!on) c.SwitchOff(*scope->Zooming());
      double before[4], after[4];
      scope->ShownRange(before[0], before[1], before[2], before[3]);
      c.Act(*scope);
      scope->ShownRange(after[0], after[1], after[2], after[3]);
      EXPECT_EQ(scope->Zoomed(), on);
      if (on) EXPECT_LT(after[1] - after[0], before[1] - before[0]);
      else EXPECT_EQ(after[1] - after[0], before[1] - before[0]);
      // Escape, and the toolbar's reset button, show everything again.
      if (on) {
        scope->Key(VK_ESCAPE);
        EXPECT_FALSE(scope->Zoomed());
        scope->ZoomTo(1, 2, -1, 1);
        const TRect reset = scope->ToolbarButtonRect(1);
        scope->Press({reset.Left + 8, reset.Top + 8});
        EXPECT_FALSE(scope->Zoomed());
      }
      ProcessMainThreadExecuteQueueAll();
    }
  }
}

TEST(ScopeToolbar, HoldButtonAndTheToolbarSwitch) {
  TScope scope = NewScope(1);
  scope->SetBounds(0, 0, 300, 200);
  std::vector<uint32_t> pixels;
  Render(scope.get(), pixels, 300, 200);
  const TRect hold = scope->ToolbarButtonRect(0);
  scope->Press({hold.Left + 8, hold.Top + 8});
  EXPECT_TRUE(scope->Hold());
  scope->SetToolbarVisible(false);
  scope->Press({hold.Left + 8, hold.Top + 8});
  EXPECT_TRUE(scope->Hold()) << "no toolbar: the press is no button's";
  ProcessMainThreadExecuteQueueAll();
}

// Two channels (a sine and a square wave), title, axes, labels and legend shown.
TEST(ScopePaint, TwoChannelsGolden) {
  TScope scope = NewScope(2);
  scope->SetBounds(0, 0, 320, 200);
  scope->SetSampleRate(100);
  std::vector<double> sine(200), square(200);
  for (size_t i = 0; i < sine.size(); ++i) {
    sine[i] = std::sin(2 * M_PI * double(i) / 50);
    square[i] = (i / 25) % 2 ? 0.5 : -0.5;
  }
  scope->Channels()->GetItem(0)->SetYData(sine.data(), uint32_t(sine.size()));
  scope->Channels()->GetItem(1)->SetYData(square.data(), uint32_t(square.size()));
  scope->RefreshView();
  std::vector<uint32_t> pixels;
  Render(scope.get(), pixels, 320, 200);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(320, 200, pixels), "scope_two_channels"));

  // Everything hidden: the plot takes the whole control less its edge.
  scope->Title()->SetVisible(false);
  scope->XAxis()->SetVisible(false);
  scope->YAxis()->SetVisible(false);
  scope->XAxis()->AxisLabel()->SetVisible(false);
  scope->YAxis()->AxisLabel()->SetVisible(false);
  scope->SetLegendVisible(false);
  EXPECT_EQ(scope->PlotRect(), (TRect{6, 6, 314, 194}));
  ProcessMainThreadExecuteQueueAll();
}

// Samples far outside the shown range, under a fixed Y range and zoomed
// into a corner: the trace still paints (its points held at the pixel range
// the cursors use), a sample's pixel no longer converted out of the float
// range (UBSan float-cast-overflow); the in-range part stays drawn.
TEST(ScopePaint, SamplesFarOutsideTheShownRange) {
  for (const bool zoom : {false, true}) {
    SCOPED_TRACE(zoom ? "zoomed" : "fixed range");
    TScope scope = NewScope(1);
    scope->SetBounds(0, 0, 320, 200);
    scope->SetSampleRate(1);
    scope->YAxis()->SetAutoScale(false);
    scope->YAxis()->SetMin(0);
    scope->YAxis()->SetMax(1);
    std::vector<double> y = {0.5, 0.5, 1e100, -1e300, 0.5, 0.5, 1e300, 0.5};
    scope->Channels()->GetItem(0)->SetYData(y.data(), uint32_t(y.size()));
    scope->RefreshView();
    if (zoom) scope->ZoomTo(0, 1, 0.25, 0.75);
    std::vector<uint32_t> pixels;
    Render(scope.get(), pixels, 320, 200);
    const TRect r = scope->PlotRect();
    const int32_t mid = (r.Top + r.Bottom) / 2;
    int32_t lit = 0;  // the trace's pixels on the middle line, in the channel's colour
    const uint32_t colour = 0xFF000000u | (uint32_t(scope->Channels()->GetItem(0)->Color()) & 0xFFFFFF);
    for (int32_t x = r.Left + 1; x < r.Right - 1; ++x)
      if (pixels[size_t(mid) * 320 + size_t(x)] == colour) ++lit;
    EXPECT_GT(lit, 10);
  }
  ProcessMainThreadExecuteQueueAll();
}

// Samples near the ends of the double range under the automatic Y range, and
// constants too large for 1 around them to show: the range holds them all
// with room between its ends, positions within it, the keyboard zoom works on
// it, and the trace is drawn. The span of +-1e308 overflowed (every point of
// the trace NaN, the labels "nan"), the middle of two values near 1e308 too
// (no zoom), and a constant's range was empty (divided by 0).
TEST(ScopePaint, AutomaticRangeOfHugeSamplesStaysFiniteAndDrawn) {
  const struct {
    const char* Name;
    std::vector<double> Y;
  } cases[] = {
      {"both signs near 1e308", {0, 1e308, 0, -1e308, 0, 1e308, 0, -1e308}},
      {"the largest doubles", {-DBL_MAX, 0, DBL_MAX, 0, -DBL_MAX, 0, DBL_MAX, 0}},
      {"a constant of 1e17", std::vector<double>(8, 1e17)},
      {"a constant of 1e308", std::vector<double>(8, 1e308)},
      {"a constant of -1e308", std::vector<double>(8, -1e308)},
      {"one sign near 1e308", {1e308, 1.7e308, 1e308, 1.7e308, 1e308, 1.7e308, 1e308, 1.7e308}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScope scope = NewScope(1);
    scope->SetBounds(0, 0, 320, 200);
    scope->SetSampleRate(1);
    scope->Channels()->GetItem(0)->SetYData(c.Y.data(), uint32_t(c.Y.size()));
    scope->RefreshView();
    double y0, y1;
    scope->GetYZoomRange(y0, y1);
    EXPECT_TRUE(std::isfinite(y0) && std::isfinite(y1) && y1 > y0) << y0 << " " << y1;
    const auto [low, high] = std::minmax_element(c.Y.begin(), c.Y.end());
    EXPECT_TRUE(y0 <= *low && y1 >= *high) << "the whole trace is shown: " << y0 << " " << y1;
    const TRect r = scope->PlotRect();
    double x, y;
    scope->GetAxisValueAt((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, x, y);
    EXPECT_TRUE(y >= y0 && y <= y1) << y;
    std::vector<uint32_t> pixels;
    Render(scope.get(), pixels, 320, 200);
    int32_t lit = 0; // the trace's pixels inside the plot, in the channel's colour
    const uint32_t colour = 0xFF000000u | (uint32_t(scope->Channels()->GetItem(0)->Color()) & 0xFFFFFF);
    for (int32_t py = r.Top + 1; py < r.Bottom - 1; ++py)
      for (int32_t px = r.Left + 1; px < r.Right - 1; ++px)
        if (pixels[size_t(py) * 320 + size_t(px)] == colour) ++lit;
    EXPECT_GT(lit, 50);
    uint16_t plus = VK_ADD;
    scope->Key(plus);
    double z0, z1;
    scope->GetYZoomRange(z0, z1);
    EXPECT_TRUE(z0 > y0 && z1 < y1 && std::isfinite(z1 - z0)) << "zoomed in about the middle: " << z0 << " " << z1;
  }
  ProcessMainThreadExecuteQueueAll();
}

// Four threads feed 1024-sample buffers and points while the main thread
// refreshes, paints, holds and clears; bounded by a deadline.
TEST(ScopeThreads, FourWorkersFeedWhileItPaints) {
  TScope scope = NewScope(4);
  scope->SetMaxPoints(4096);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> sent{0};
  std::vector<std::thread> feeders;
  for (int32_t c = 0; c < 4; ++c)
    feeders.emplace_back([&, c] {
      auto owner = MakeComponent();
      auto source = RealSource(owner.get());
      source->Connect(scope->Channels()->GetItem(c)->InputPin());
      std::vector<double> values(1024);
      for (int32_t i = 0; !stop.load() && i < 400; ++i) {
        for (size_t s = 0; s < values.size(); ++s) values[s] = double((s + size_t(i)) % 97);
        if (c == 3) scope->Channels()->GetItem(c)->AddYData(values.data(), 64);
        else source->SubmitBuffer(Reals(values));
        ++sent;
      }
      source->Disconnect();
    });
  struct TJoin {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Stop = true;
      for (std::thread& t : Threads)
        if (t.joinable()) t.join();
    }
  } join{stop, feeders};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::vector<uint32_t> pixels;
  for (int32_t step = 0; std::chrono::steady_clock::now() < deadline && sent.load() < 1600; ++step) {
    ProcessMainThreadExecuteQueueAll();
    Render(scope.get(), pixels, 200, 120);
    if (step % 7 == 0) scope->SetHold(!scope->Hold());
    if (step % 11 == 0) scope->Channels()->GetItem(step % 4)->Clear();
  }
  stop = true;
  for (std::thread& t : feeders) t.join();
  scope->SetHold(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_GT(sent.load(), 0);
  for (int32_t c = 0; c < 4; ++c) EXPECT_LE(scope->Channels()->GetItem(c)->YData().size(), 4096u);
}

} // namespace
} // namespace Korvane
