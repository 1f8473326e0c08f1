// The segment clock: the cells of a time in 24- and 12-hour mode, the timer
// interval by the millisecond digits, the separator points' places and
// their stored form, the time sources with a connected pin, the matrix layer
// cut at the matrix's edge and composited over its pixels, and its golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "CanvexaTestSupport.h"
#include "ClockTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRSegmentClock.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "OwnedTestSupport.h"

namespace Korvane::Testing {
namespace {

// A bare time of day with no date part. The casts narrow to 16 bits, so a negative or oversized
// argument would wrap instead of failing here.
TDateTime T(int h, int m, int s, int ms = 0) { return EncodeTime(uint16_t(h), uint16_t(m), uint16_t(s), uint16_t(ms)); }

// Joins the cells in the order they are returned, so one string compare checks both the symbols
// and how many there are. A blanked leading digit counts as a space.
std::string Text(const std::vector<TKRSegmentClockCell>& ACells) {
  std::string s;
  for (const TKRSegmentClockCell& c : ACells) s += char(c.Symbol);
  return s;
}

TEST(SegmentClock, CellsOfATime) {
  struct Case {
    TDateTime Time;
    bool Mode24, LeadingZero, Milli;
    uint32_t Digits;
    std::string Cells;
    bool Pm;
  };
  // Hour 0 reads as 12 without pm, hour 12 stays 12 with pm, and 23 becomes 11. Shorter
  // millisecond forms are cut, not rounded: 654 with one digit gives 6, where rounding would give
  // 7. Without a leading zero the hour's first cell stays in place as a space, so the cell count
  // does not change.
  for (const Case& c : {Case{T(13, 5, 9), true, true, false, 3, "130509", true},
                        Case{T(0, 30, 0), false, true, false, 3, "123000", false},
                        Case{T(12, 0, 0), false, true, false, 3, "120000", true},
                        Case{T(23, 59, 0), false, true, false, 3, "115900", true},
                        Case{T(7, 8, 9, 654), true, false, true, 3, " 70809654", false},
                        Case{T(7, 8, 9, 654), true, true, true, 2, "07080965", false},
                        Case{T(7, 8, 9, 654), true, true, true, 1, "0708096", false}}) {
    SCOPED_TRACE(c.Cells);
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails
    // the case.
    bool pm = !c.Pm;
    const std::vector<TKRSegmentClockCell> cells =
        KRSegmentClockCells(c.Time, true, c.Mode24, c.LeadingZero, true, true, c.Milli, c.Digits, &pm);
    EXPECT_EQ(Text(cells), c.Cells);
    EXPECT_EQ(pm, c.Pm);
  }
  // Columns count from the right inside each section.
  const std::vector<TKRSegmentClockCell> cells = KRSegmentClockCells(T(1, 2, 3, 456), true, true, true, true, true, true, 3);
  std::vector<uint32_t> columns;
  for (const TKRSegmentClockCell& c : cells) columns.push_back(c.Column);
  // Two digits per section give 1, 0, and three millisecond digits give 2, 1, 0. The count starts
  // again in each section and does not run across the whole clock.
  EXPECT_EQ(columns, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0, 2, 1, 0}));
}

// The layout a window paint runs (not as an element).
void Paint(TKRBasicSegmentClock* AClock) { AClock->Init(float(AClock->Width()), float(AClock->Height()), false); }

TEST(SegmentClock, TimerIntervalFollowsTheMillisecondDigits) {
  TOwned<TKRSegmentClock> clock;
  Paint(clock.Object);
  EXPECT_EQ(clock->NumberDigits(), 6u);
  EXPECT_EQ(clock->Interval(), 50u);
  clock->Sections()->Milliseconds()->SetVisible(true);
  // The interval follows the last digit shown: 1 for thousandths, 10 for hundredths. With tenths
  // it is 50, the same as without milliseconds. The layout is run again after each change, before
  // the clock's own values are read.
  for (auto [digits, interval] : {std::pair{3u, 1u}, std::pair{2u, 10u}, std::pair{1u, 50u}}) {
    clock->Sections()->Milliseconds()->SetNumberDigits(digits);
    Paint(clock.Object);
    EXPECT_EQ(clock->NumberDigits(), 6 + digits);
    EXPECT_EQ(clock->Interval(), interval) << digits;
  }
  // The count was 1 before this, so reading 3 shows that 7 is limited to the maximum and not
  // ignored.
  clock->Sections()->Milliseconds()->SetNumberDigits(7);
  EXPECT_EQ(clock->Sections()->Milliseconds()->NumberDigits(), 3u);
  // The digit count is still 3, which would give an interval of 1 if the section were visible.
  // Going back to 50 shows that a hidden section has no say.
  clock->Sections()->Milliseconds()->SetVisible(false);
  Paint(clock.Object);
  EXPECT_EQ(clock->Interval(), 50u);
  // The optional lets the scope end before the layout runs. The interval of 500 must therefore
  // come from the state the clock took on while it was constructed.
  std::optional<TComponentCreationScope> state(std::in_place, TComponentState{csDesigning});
  TOwned<TKRSegmentClock> designed;
  state.reset();
  Paint(designed.Object);
  EXPECT_EQ(designed->Interval(), 500u);
}

TEST(SegmentClock, NewPointsSitAThirdApart) {
  TOwned<TKRSegmentClock> clock;
  TKRSegmentPoints* points = clock->Sections()->Minutes()->Separator()->Points();
  EXPECT_EQ(points->Count(), 0);
  std::vector<float> tops;
  for (int i = 0; i < 4; ++i) tops.push_back(points->Add()->Offset()->Top()->Value());
  ASSERT_EQ(tops.size(), 4u);
  EXPECT_NEAR(tops[0], 0.33, 1e-6);
  EXPECT_NEAR(tops[1], 0.66, 1e-6);
  EXPECT_NEAR(tops[2], 0.99, 1e-6);
  // A fourth step would reach 1.32, past the full height, so the places start over at 0.33.
  EXPECT_NEAR(tops[3], 0.33, 1e-6);
}

// Stored points name their item class, which reading finds by name.
TEST(SegmentClock, SeparatorPointsReadBackFromTheDocumentForm) {
  TOwned<TKRSegmentClock> clock;
  TKRSegmentPoints* points = clock->Sections()->Minutes()->Separator()->Points();
  points->Add();
  // A second point starts at 0.66, so reading back 0.5 proves the value came from the stored form
  // and not from the default.
  points->Add()->Offset()->Top()->SetValue(0.5f);
  const String json = TJsonSerialize::ToJson(clock.Object)->ToJson(false);
  TOwned<TKRSegmentClock> copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  TKRSegmentPoints* read = copy->Sections()->Minutes()->Separator()->Points();
  // Stops the test here on a wrong count, since the next line indexes item 1 and casts it
  // unchecked.
  ASSERT_EQ(read->Count(), 2);
  EXPECT_FLOAT_EQ(static_cast<TKRSegmentPoint*>(read->Items(1))->Offset()->Top()->Value(), 0.5f);
}

// Runs each test in UTC with a hand-driven clock as the default time source. Both settings are
// process-wide, so TearDown has to undo them. The start time is rounded to whole milliseconds
// before scaling, because a day fraction held in a double is seldom exact.
class SegmentClockTime : public testing::Test {
protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer getenv returned. The
    // flag tells an unset TZ from an empty one.
    if (const char* old = std::getenv("TZ")) FOldZone = old, FHadZone = true;
    setenv("TZ", "UTC0", 1);
    tzset();
    SetDefaultTimeSource(FTime);
  }
  // Queued calls run first, while the manual time source is still the default. FTime itself
  // outlives this method, as members are destroyed after it.
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
    if (FHadZone) setenv("TZ", FOldZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Moves time in steps of 10 ms and runs the main thread queue after each, so queued work sees
  // time pass gradually. An amount that is no multiple of 10 is rounded up: 25 moves 30.
  void Advance(int64_t AMs) {
    for (int64_t i = 0; i < AMs; i += 10) {
      FTime->AdvanceMs(10);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  // 2026-03-02 13:05:09 UTC.
  Ref<TManualTimeSource> FTime = Ref<TManualTimeSource>(TManualTimeSource::Create(
      int64_t(std::llround((EncodeDate(2026, 3, 2) + T(13, 5, 9) - UnixDateDelta) * double(MSecsPerDay))) * 1000000));
  std::string FOldZone;
  bool FHadZone = false;
};

TEST_F(SegmentClockTime, ShowsTheSystemTimeOrItsPin) {
  TOwned<TKRSegmentClock> clock;
  EXPECT_TRUE(clock->TimerEnabled());
  EXPECT_EQ(Text(KRSegmentClockCells(clock->GetCurrentValue(), true, true, true, true, true, false, 3)), "130509");
  Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(clock->InputPin()));
  EXPECT_FALSE(clock->TimerEnabled());
  // Leaves tsAuto and returns to it, so the values below also show that the connected pin is
  // picked up again.
  clock->SetTimeSource(tsValue);
  clock->SetTimeSource(tsAuto);
  for (TDateTime t : {T(1, 2, 3), T(4, 5, 6)}) {
    source->SetValue(t);
    EXPECT_DOUBLE_EQ(clock->GetCurrentValue(), t) << "each pin value at once";
  }
  // The pin is still connected, but an explicit tsCurrentTime overrides it and the timer runs
  // again.
  clock->SetTimeSource(tsCurrentTime);
  EXPECT_TRUE(clock->TimerEnabled());
  Advance(1000);
  // Frac drops the date. One second after 13:05:09 is second 47110 of the day, with 20 ms allowed
  // either way.
  EXPECT_NEAR(Frac(clock->GetCurrentValue()) * SecsPerDay, 13 * 3600 + 5 * 60 + 10, 0.02);
}

TEST_F(SegmentClockTime, ElementsGetTheTimeShown) {
  TOwned<TKRSegmentClock> clock;
  auto* element = TKRSegmentClockElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(element));
  clock->SetTimeSource(tsValue);
  clock->SetValue(T(8, 9, 10));
  EXPECT_DOUBLE_EQ(element->GetCurrentValue(), T(8, 9, 10));
}

TEST(SegmentClock, AMatrixLayerAtANegativeXShowsItsInsidePart) {
  TOwned<TKRExternalSegmentClockMatrixLayer> layer;
  layer->SetTimeSource(tsValue);
  layer->SetValue(T(12, 34, 56));
  layer->SetColor(0xFF000000);
  const uint32_t blue = 0xFF0000FF;
  std::vector<uint32_t> buffer(64 * 16, blue);
  // A quarter of 64 columns puts the left edge at -16, so the right edge falls at 22.4. The probes
  // at columns 2 and 30 lie well clear of it on either side.
  layer->Position()->SetX(-0.25f);
  layer->Render(buffer.data(), 64, 16);
  // 0.6 x 64 = 38.4 wide from -16: columns 0..23 covered, the rest untouched.
  for (int y = 0; y < 4; ++y) {
    EXPECT_NE(buffer[size_t(y) * 64 + 2], blue) << "inside at row " << y;
    EXPECT_EQ(buffer[size_t(y) * 64 + 30], blue) << "beyond at row " << y;
  }
  EXPECT_EQ(buffer[size_t(10) * 64 + 2], blue) << "below its 0.3 x 16 = 4.8 rows";
  // Wholly outside: nothing.
  std::vector<uint32_t> untouched(64 * 16, blue);
  // Starts at column -128 and ends near -90, so no pixel of the matrix may change.
  layer->Position()->SetX(-2);
  layer->Render(untouched.data(), 64, 16);
  EXPECT_EQ(std::count(untouched.begin(), untouched.end(), blue), 64 * 16);
}

// A layer typed far larger than the matrix (wider or taller than any bitmap
// can be) draws its part inside the matrix, the face over every pixel there,
// and raises nothing into the matrix's paint, as does one past Cairo's
// coordinates (a million matrices wide; its face was left undrawn while a
// rectangle that large filled some other part of the picture).
TEST(SegmentClock, AMatrixLayerFarLargerThanTheMatrixDrawsItsInsidePart) {
  // On 64 x 100 pixels these sizes come to 64000 columns, 40000 rows and, in the last case, 64
  // million columns. The ordinary sizes, 0.6 and 0.3, give 38.4 columns and 30 rows, so both
  // probes lie inside the layer in every case.
  struct Case {
    const char* Name;
    float Width, Height;
    bool Drawn;
  } cases[] = {{"1000 matrices wide", 1000, 0.3f, true},
               {"400 matrices tall", 0.6f, 400, true},
               {"both", 1000, 1000, true},
               {"a million matrices wide", 1e6f, 0.3f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwned<TKRExternalSegmentClockMatrixLayer> layer;
    layer->SetTimeSource(tsValue);
    layer->SetValue(T(12, 34, 56));
    layer->SetColor(0xFF000000);
    layer->Size()->SetWidth(c.Width);
    layer->Size()->SetHeight(c.Height);
    const uint32_t blue = 0xFF0000FF;
    std::vector<uint32_t> buffer(64 * 100, blue);
    EXPECT_NO_THROW(layer->Render(buffer.data(), 64, 100));
    EXPECT_EQ(buffer[2] != blue, c.Drawn) << "the top left corner";
    EXPECT_EQ(buffer[size_t(3) * 64 + 20] != blue, c.Drawn) << "inside, along the top";
  }
}

TEST(SegmentClock, AClockWithAmPmAndDotsMatchesItsGolden) {
  TOwned<TKRSegmentClock> clock;
  clock->SetBounds(0, 0, 240, 60);
  clock->SetColor(0xFF101010);
  clock->Sections()->Hours()->SetMode24Hours(false);
  clock->Sections()->AmPm()->SetVisible(true);
  for (TKRDigitalClockSection* s : {clock->Sections()->Minutes(), clock->Sections()->Seconds()})
    for (int i = 0; i < 2; ++i) s->Separator()->Points()->Add();
  clock->SetTimeSource(tsValue);
  // A fixed value keeps the picture independent of the time of the run. In 12-hour mode it shows
  // 9:47:03 with the pm mark.
  clock->SetValue(T(21, 47, 3));
  std::vector<uint32_t> pixels(240 * 60, 0xFF000000);
  clock->IntRender(0, 0, 240, 60, pixels.data(), 240, 60);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(240, 60, pixels), "segment-clock-ampm"));
  ExpectFormsAgree(clock.Object);
}

TEST(SegmentClock, RegistersItsForms) {
  KRSegmentClock::RegisterPkg();
  const std::vector<TClass> clocks = KVGetRegisteredComponentElements(TKVClockComponentElements::ClassInfo(), "Clocks");
  // Searches for the class instead of comparing the whole list, so other entries registered under
  // the same category do not disturb the test.
  EXPECT_NE(std::find(clocks.begin(), clocks.end(), TKRSegmentClockElement::ClassInfo()), clocks.end());
  const std::vector<TClass> layers = KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Clocks");
  EXPECT_NE(std::find(layers.begin(), layers.end(), TKRExternalSegmentClockMatrixLayer::ClassInfo()), layers.end());
}

} // namespace
} // namespace Korvane::Testing
