// The waterfall engine's data side: the row store with its hold, index space
// and running extremes, and the level view's colour mapping, against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "System.SysUtils.h"
#include "WYDisplayLevelView.h"
#include "WYWaterfallBuffers.h"

namespace Korvane {
namespace {

Ref<IWYRealBuffer> Row(std::vector<double> AValues) {
  return Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}
double First(const Ref<IWYRealBuffer>& ABuffer) { return ABuffer->Read()[0]; }

std::vector<double> Firsts(const TWYWaterfallBuffers::TRows& ARows) {
  std::vector<double> result;
  for (const auto& row : ARows) result.push_back(First(row));
  return result;
}

// What the numpy reference prints; a failing script fails the test.
String RunReference(const String& AArguments) {
  const String command = "/usr/bin/python3 " KV_FIXTURES "/waterfall_reference.py " + AArguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  String out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << ":\n" << out;
  return out;
}

String TempPath(const char* AName) { return String(::testing::TempDir()) + AName + std::to_string(getpid()); }

// Rows of random length (an empty one now and then) and scale, now and then
// a not-a-number or infinite sample (a dB spectrum's empty bin, a failed
// division) or one at the double range's end, through a store of history 10
// and of history 1: the running extremes after every row equal numpy's over
// the same sliding window of the finite samples, so one such sample neither
// empties the level range for good nor widens it to an infinite one.
TEST(WaterfallBuffers, RunningExtremesFollowASlidingWindow) {
  std::mt19937 random(65);
  const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308, -1e308};
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 1000; ++i) {
    std::vector<double> row(random() % 17);
    const double scale = std::pow(10.0, double(random() % 7) - 3);
    for (double& v : row) v = random() % 23 == 0 ? odd[random() % 5] : std::normal_distribution<double>(0, scale)(random);
    if (i % 50 == 7) row.assign(1 + random() % 3, odd[random() % 3]);  // no finite sample at all
    rows.push_back(row);
  }
  const String path = TempPath("waterfall_rows");
  {
    std::ofstream out(path);
    out.precision(17);
    for (const auto& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << row[i];
      out << "\n";
    }
  }
  for (uint32_t history : {10u, 1u, 3u}) {
    SCOPED_TRACE(history);
    std::istringstream expected(RunReference("sliding " + path + " " + std::to_string(history)));
    TWYWaterfallBuffers store;
    for (size_t i = 0; i < rows.size(); ++i) {
      store.AddDraw(Row(rows[i]), history);
      double high = 0, low = 0;
      ASSERT_TRUE(expected >> high >> low) << "row " << i;
      ASSERT_EQ(store.Maximum, high) << "row " << i;
      ASSERT_EQ(store.Minimum, low) << "row " << i;
      ASSERT_EQ(store.DrawCount(), std::min<uint32_t>(uint32_t(i + 1), history));
      ASSERT_EQ(store.MaxQueue.Count(), store.DrawCount());
    }
    EXPECT_EQ(store.NewRowCount, 1000);
  }
  std::remove(path.c_str());
}

// History 10: the eleventh row removes the first; the maximum falls back only
// when the removed row held it, and the range change is reported.
TEST(WaterfallBuffers, EleventhRowRemovesTheFirst) {
  TWYWaterfallBuffers store;
  EXPECT_TRUE(store.AddDraw(Row({1, 9}), 10));
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(store.AddDraw(Row({1, 2}), 10));
  EXPECT_TRUE(store.AddDraw(Row({3, 4}), 10));  // the 9 leaves
  EXPECT_EQ(store.DrawCount(), 10u);
  EXPECT_EQ(First(store.Draw().front()), 1);
  EXPECT_EQ(store.Maximum, 4);
  EXPECT_EQ(store.Minimum, 1);
  EXPECT_FALSE(store.AddDraw(Row({2, 3}), 10));  // a row without an extreme leaves
  EXPECT_EQ(store.Maximum, 4);
}

// The incoming list keeps the newest rows up to the history length and hands
// over copies that share the sender's block.
TEST(WaterfallBuffers, IncomingListIsBoundedAndShares) {
  TWYWaterfallBuffers store;
  Ref<IWYRealBuffer> sent = Row({7});
  for (double v : {1.0, 2.0, 3.0, 4.0}) store.AddIncoming(Row({v}), 3);
  store.AddIncoming(sent, 3);
  const auto rows = store.TakeIncoming();
  EXPECT_EQ(Firsts(rows), (std::vector<double>{3, 4, 7}));
  EXPECT_EQ(store.IncomingCount(), 0u);
  EXPECT_NE(rows.back().Get(), sent.Get());
  EXPECT_EQ(rows.back()->Read(), sent->Read());
}

// One index space for SetRow and Rows: draw rows, then hold rows. A held
// hold row gets a replacement that Rows shows at once and the release
// applies to that row only.
TEST(WaterfallBuffers, SetRowChangesTheRowRowsAnswers) {
  struct TCase {
    const char* Name;
    bool Held;
    uint32_t Index;
    std::vector<double> Rows;     // Rows() after SetRow(Index, 99)
    std::vector<double> Drawn;    // draw list after the release
  };
  const TCase cases[] = {
      {"draw row, held", true, 1, {1, 99, 3, 10, 20}, {1, 99, 3, 10, 20}},
      {"first hold row, held", true, 3, {1, 2, 3, 99, 20}, {1, 2, 3, 99, 20}},
      {"last hold row, held", true, 4, {1, 2, 3, 10, 99}, {1, 2, 3, 10, 99}},
      {"hold row, released", false, 4, {1, 2, 3, 10, 99}, {1, 2, 3, 10, 99}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWYWaterfallBuffers store;
    for (double v : {1.0, 2.0, 3.0}) store.AddDraw(Row({v}), 10);
    for (double v : {10.0, 20.0}) store.AddHold(Row({v}), 10);
    store.SetRow(c.Index, Row({99}), c.Held);
    EXPECT_EQ(Firsts(store.Rows()), c.Rows);
    EXPECT_EQ(store.Rows().size(), 5u);
    EXPECT_TRUE(store.ReleaseHold([&](const Ref<IWYRealBuffer>& ARow) { store.AddDraw(ARow, 10); }));
    EXPECT_EQ(Firsts(store.DrawRows()), c.Drawn);
    EXPECT_EQ(store.HoldCount(), 0u);
  }
}

// A draw row set anew moves the running extremes both ways, and they stay
// right when rows leave the draw list later; a hold row's does not count.
TEST(WaterfallBuffers, SetRowOnADrawRowMovesTheExtremes) {
  TWYWaterfallBuffers store;
  for (double v : {1.0, 2.0, 3.0}) store.AddDraw(Row({v, -v}), 3);
  store.AddHold(Row({50, -50}), 3);
  struct TStep {
    uint32_t Index;
    std::vector<double> Values;
    bool Changed;
    double Maximum, Minimum;
  };
  for (const TStep& c : {TStep{1, {10, -1}, true, 10, -3}, TStep{1, {2, -2}, true, 3, -3},
                         TStep{2, {0.5, -0.5}, true, 2, -2}, TStep{0, {1.5, -1}, false, 2, -2},
                         TStep{3, {90, -90}, false, 2, -2}}) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(store.SetRow(c.Index, Row(c.Values), false), c.Changed);
    EXPECT_EQ(store.Maximum, c.Maximum);
    EXPECT_EQ(store.Minimum, c.Minimum);
  }
  // The rows now hold (1.5, -1), (2, -2), (0.5, -0.5): the oldest two leave in turn.
  store.AddDraw(Row({1, -1}), 3);
  EXPECT_EQ(store.Maximum, 2);
  EXPECT_EQ(store.Minimum, -2);
  store.AddDraw(Row({0.25, -0.25}), 3);
  EXPECT_EQ(store.Maximum, 1);
  EXPECT_EQ(store.Minimum, -1);
}

// Past the end: the range error with the index, nothing stored.
TEST(WaterfallBuffers, SetRowPastTheEndRaises) {
  for (bool held : {false, true}) {
    TWYWaterfallBuffers store;
    store.AddDraw(Row({1}), 10);
    store.AddHold(Row({2}), 10);
    try {
      store.SetRow(2, Row({99}), held);
      ADD_FAILURE() << "no error";
    } catch (const ERangeError& e) {
      EXPECT_STREQ(e.what(), "Index out of range = 2");
    }
    EXPECT_EQ(Firsts(store.Rows()), (std::vector<double>{1, 2}));
    store.ReleaseHold([&](const Ref<IWYRealBuffer>& ARow) { store.AddDraw(ARow, 10); });
    EXPECT_EQ(Firsts(store.DrawRows()), (std::vector<double>{1, 2}));
  }
}

// A replacement moves with its hold row when the oldest hold row leaves.
TEST(WaterfallBuffers, ReplacementFollowsItsHoldRow) {
  TWYWaterfallBuffers store;
  for (double v : {10.0, 20.0, 30.0}) store.AddHold(Row({v}), 3);
  store.SetRow(1, Row({99}), true);  // replaces 20
  store.AddHold(Row({40}), 3);       // 10 leaves
  EXPECT_EQ(Firsts(store.Rows()), (std::vector<double>{99, 30, 40}));
}

// A clear while held empties the hold rows at once and the drawn ones when
// the hold ends; rows held after it are kept.
TEST(WaterfallBuffers, ClearWhileHeldWaitsForTheRelease) {
  TWYWaterfallBuffers store;
  for (double v : {1.0, 2.0}) store.AddDraw(Row({v}), 10);
  store.AddHold(Row({10}), 10);
  store.AddIncoming(Row({11}), 10);
  store.Clear(true);
  EXPECT_TRUE(store.ClearPending);
  EXPECT_EQ(store.Rows().size(), 0u);
  EXPECT_EQ(store.IncomingCount(), 0u);
  store.AddHold(Row({-5}), 10);
  EXPECT_EQ(Firsts(store.Rows()), (std::vector<double>{-5}));
  store.ReleaseHold([&](const Ref<IWYRealBuffer>& ARow) { store.AddDraw(ARow, 10); });
  EXPECT_FALSE(store.ClearPending);
  EXPECT_EQ(Firsts(store.DrawRows()), (std::vector<double>{-5}));
  EXPECT_EQ(store.Maximum, -5);
  EXPECT_EQ(store.MaxQueue.Count(), 1u);
  store.Clear(false);
  EXPECT_EQ(store.DrawCount(), 0u);
  EXPECT_TRUE(store.MinQueue.Empty());
}

// ---------------------------------------------------------------------------
// Level view

struct TLevelView {
  Ref<IChangeNotifyLock> Lock = TChangeNotifyLock::Create();
  int32_t Changes = 0;
  TWYAxisDisplayLevelView* View =
      TWYAxisDisplayLevelView::Create(nullptr, Lock, [this] { ++Changes; }, nullptr, nullptr);
  ~TLevelView() { View->Free(); }
  void SetColors(const std::vector<TAlphaColor>& AColors) {
    View->Colors()->Clear();
    for (TAlphaColor c : AColors) View->Colors()->Add()->SetColor(c);
    View->RefreshCache();
  }
};

// Grey and colour-list mapping over values inside, at and outside the range,
// an empty range, a reversed one and lists of two to four colours, against numpy's
// interpolation; both byte orders.
TEST(LevelView, ColourMappingMatchesNumpy) {
  struct TCase {
    double Value, Max;
    std::vector<TAlphaColor> Colors;
  };
  const std::vector<std::vector<TAlphaColor>> lists = {
      {0xFF000000, 0xFFFFFFFF}, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000}, {0xFF102030, 0xFFF0E0D0, 0xFF00FF80, 0xFF7F7F7F}};
  std::vector<TCase> cases;
  for (const auto& list : lists)
    for (double value : {0.0, 0.1, 0.25, 1.0 / 3, 0.5, 0.77, 0.999, 1.0, 1.5, -0.2})
      for (double top : {1.0, 7.3, 0.0, -4.0}) cases.push_back({value * (top ? top : 1), top, list});
  const String path = TempPath("waterfall_colors");
  {
    std::ofstream out(path);
    out.precision(17);
    for (const TCase& c : cases) {
      out << c.Value << " " << c.Max;
      for (TAlphaColor color : c.Colors) out << " " << std::hex << color << std::dec;
      out << "\n";
    }
  }
  std::istringstream expected(RunReference("colors " + path));
  TLevelView level;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Value << " of " << c.Max << " over " << c.Colors.size());
    int gray = 0, r = 0, g = 0, b = 0;
    ASSERT_TRUE(expected >> gray >> r >> g >> b);
    level.SetColors(c.Colors);
    const TColor platform = RGB(r, g, b);
    EXPECT_EQ(level.View->CalcFromColors(float(c.Value), c.Max), platform);
    EXPECT_EQ(level.View->ValueToColor(c.Max, c.Value), platform);
    EXPECT_EQ(level.View->ValueToColorGBR(c.Value, c.Max), uint32_t(b | g << 8 | r << 16));
    EXPECT_EQ(level.View->GrayValueToColor(c.Value, c.Max), RGB(gray, gray, gray));
    level.View->SetGrayMode(true);
    EXPECT_EQ(level.View->ValueToColor(c.Max, c.Value), RGB(gray, gray, gray));
    level.View->SetGrayMode(false);
  }
  std::remove(path.c_str());
}

// A colour list paints a value where it lies in its range at any magnitude:
// a range wider than a single holds (past 3.4e38: 1e39, 1e300) or finer than
// its smallest step (1e-40, 1e-300) gives the colours of the same places in
// a range of 1, which numpy checks above, in both byte orders and through
// the mapper the picture is painted with. The value went through a single
// first: one past 3.4e38 painted the top, one below 1e-45 the bottom.
TEST(LevelView, AColourListPaintsAValueWhereItLiesAtAnyMagnitude) {
  TLevelView level;
  level.SetColors({0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
  const TFunc<double, double, uint32_t> mapper = level.View->ColorMapper();
  for (double scale : {1e39, 1e300, 1e-40, 1e-300, -1e300})
    for (double place : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
      SCOPED_TRACE(testing::Message() << place << " of " << scale);
      const double value = place * scale;
      EXPECT_EQ(level.View->ValueToColor(scale, value), level.View->ValueToColor(1, place));
      EXPECT_EQ(level.View->ValueToColorGBR(value, scale), level.View->ValueToColorGBR(place, 1));
      EXPECT_EQ(mapper(value, scale), level.View->ValueToColorGBR(place, 1));
    }
}

// One colour or none: the single-colour mapping (the engine's grey); a change
// of the list or the grey mode is reported.
TEST(LevelView, ShortColourListsUseTheDefaultMapping) {
  TLevelView level;
  level.SetColors({0xFFFF0000});
  EXPECT_EQ(level.View->CachedColorCount(), 1u);
  EXPECT_EQ(level.View->ValueToColor(2, 1), RGB(128, 128, 128));
  level.SetColors({});
  EXPECT_EQ(level.View->ValueToColor(2, 2), RGB(255, 255, 255));
  const int32_t before = level.Changes;
  level.View->SetGrayMode(true);
  level.View->LevelAxis()->SetScaleMode(smLogarithmic);
  EXPECT_EQ(level.Changes, before + 2);
  EXPECT_TRUE(level.View->LevelAxis()->Logarithmic());
  level.View->MainViewScrolled(false);
  EXPECT_EQ(level.Changes, before + 2);
  level.View->MainViewScrolled(true);
  EXPECT_EQ(level.Changes, before + 3);
}

// The three scale modes over ranges that are ordinary, start at or below
// zero, lie wholly at or below zero, are empty, reversed (Max below Min) or
// already on decades, are wider than a double holds (a row with 1e308 and
// -1e308), and values inside,
// outside, at zero and below and at the double range's ends: the
// painted range, the offset and the grey it paints against numpy, read
// through the view's axis.
TEST(LevelView, ScaleModesMatchNumpy) {
  struct TCase {
    int Mode;
    double Min, Max, Value;
  };
  const std::vector<std::pair<double, double>> ranges = {{0, 10},   {-5, 5},     {1, 1000}, {0.3, 4500}, {0, 100},
                                                         {-1, 0},   {-8, -2},    {5, 5},    {1e-3, 1e3}, {10, 10},
                                                         {0.02, 0.7}, {-1e308, 1e308}, {-1.5e308, 1.7e308},
                                                         {10, 0},   {5, -5},     {1000, 1}, {1.7e308, -1.5e308}};
  std::vector<TCase> cases;
  for (int mode : {0, 1, 2})
    for (const auto& [low, high] : ranges)
      for (double value : {-2.0, 0.0, 0.5, 1.0, 3.0, 10.0, 99.0, 1000.0, 5000.0, 0.05, 1e308, -1e308})
        cases.push_back({mode, low, high, value});
  const String path = TempPath("waterfall_levels");
  {
    std::ofstream out(path);
    out.precision(17);
    for (const TCase& c : cases) out << c.Mode << " " << c.Min << " " << c.Max << " " << c.Value << "\n";
  }
  std::istringstream expected(RunReference("levels " + path));
  TLevelView level;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " " << c.Value << " in " << c.Min << ".." << c.Max);
    double low = 0, high = 0, offset = 0;
    int gray = 0;
    ASSERT_TRUE(expected >> low >> high >> offset >> gray);
    level.View->LevelAxis()->SetScaleMode(TWYDisplayScaleMode(c.Mode));
    level.View->LevelAxis()->SetMin(c.Min);
    level.View->LevelAxis()->SetMax(c.Max);
    const TWYLevelScale scale = level.View->LevelScale();
    EXPECT_EQ(scale.Logarithmic, c.Mode != 0);
    EXPECT_NEAR(scale.Low, low, 1e-12);
    EXPECT_NEAR(scale.High, high, 1e-12);
    EXPECT_NEAR(scale.Offset(c.Value), offset, 1e-12);
    EXPECT_EQ(level.View->GrayValueToColor(scale.Offset(c.Value), scale.Range()), RGB(gray, gray, gray));
    level.View->SetGrayMode(true);
    EXPECT_EQ(level.View->ValueToColor(scale.Range(), scale.Offset(c.Value)), RGB(gray, gray, gray));
    level.View->SetGrayMode(false);
  }
  std::remove(path.c_str());
}

// Tick texts over wide and narrow linear ranges and the logarithmic modes
// (where 0.004 in 0.001..1000 must not read "0"), against the reference.
TEST(LevelView, TickTextsMatchTheReference) {
  struct TCase {
    int Mode;
    double Min, Max, Value;
  };
  std::vector<TCase> cases;
  for (int mode : {0, 1, 2})
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{{0, 1000}, {1e-3, 1e3}, {0.2, 0.45}, {-5, 5}, {3, 3}})
      for (double value : {0.004, 0.5, 1.0, 2.345, 12.5, 999.0, 12345.0, -7.25, 0.0})
        cases.push_back({mode, low, high, value});
  const String path = TempPath("waterfall_ticks");
  {
    std::ofstream out(path);
    out.precision(17);
    for (const TCase& c : cases) out << c.Mode << " " << c.Min << " " << c.Max << " " << c.Value << "\n";
  }
  std::istringstream expected(RunReference("ticks " + path));
  TLevelView level;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " " << c.Value << " in " << c.Min << ".." << c.Max);
    std::string text;
    ASSERT_TRUE(expected >> text);
    level.View->LevelAxis()->SetScaleMode(TWYDisplayScaleMode(c.Mode));
    level.View->LevelAxis()->SetMin(c.Min);
    level.View->LevelAxis()->SetMax(c.Max);
    EXPECT_EQ(level.View->GetTickText(c.Value), String(text));
  }
  std::remove(path.c_str());
}

// The range functions given at creation (the automatic range) stand before
// the axis's fixed Min and Max.
TEST(LevelView, RangeFunctionsStandBeforeTheAxisRange) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  double low = 20, high = 3000;
  TWYAxisDisplayLevelView* view =
      TWYAxisDisplayLevelView::Create(nullptr, lock, nullptr, [&] { return low; }, [&] { return high; });
  view->LevelAxis()->SetScaleMode(smLogarithmicDecades);
  TWYLevelScale scale = view->LevelScale();
  EXPECT_EQ(scale.Low, 1);
  EXPECT_EQ(scale.High, 4);
  high = 0.5;
  scale = view->LevelScale();
  EXPECT_EQ(scale.Low, -1);
  EXPECT_EQ(scale.High, 0);
  view->Free();
}

TEST(LevelView, SwapRedBlue) {
  EXPECT_EQ(WYSwapRedBlue(0x00112233u), 0x00332211u);
  EXPECT_EQ(WYSwapRedBlue(0xAA0000FFu), 0xAAFF0000u);
}

TEST(LevelView, DefaultsAgreeWithTheDeclarations) { EXPECT_EQ(FindDefaultMismatches(), std::vector<String>()); }

} // namespace
} // namespace Korvane
