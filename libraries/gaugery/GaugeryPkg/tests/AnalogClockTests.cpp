// The analog clock: time to angles, the animation of discrete hands on a
// hand-driven clock, the time sources with and without a connected pin,
// values kept within the dates (every clock form with a Value), the face
// (marks, labels, ranges, the centre offset, the cap), the element forms'
// places, the goldens and the forms agreeing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>
#include <atomic>

#include "CanvexaTestSupport.h"
#include "ClockTestSupport.h"
#include "ShownPartTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "KRAnalogClock.h"
#include "KRSegmentClock.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "OwnedTestSupport.h"

namespace Korvane::Testing {
namespace {

// A day fraction, as TDateTime holds it: 6:00 gives 0.25, 12:00 gives 0.5. The casts only narrow,
// so callers pass fields that are already in range. TClockWithHand below has its own At for
// points, which hides this one inside that class.
TDateTime At(int h, int m, int s, int ms = 0) { return EncodeTime(uint16_t(h), uint16_t(m), uint16_t(s), uint16_t(ms)); }

// A fixed local time zone and a hand-driven time that is also the clocks'
// system time (2026-03-02 plus the time of day given).
class AnalogClock : public testing::Test {
protected:
  // The old zone is copied into a string before setenv, because the pointer getenv returns may no
  // longer be valid after it. The flag tells a TZ that was unset from one set to an empty string,
  // so TearDown can restore either.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) FOldZone = old, FHadZone = true;
    setenv("TZ", "UTC0", 1);
    // The C library takes a changed TZ into account for certain only after tzset, so each setenv
    // in these tests is paired with one.
    tzset();
    SetDefaultTimeSource(FTime);
  }
  void TearDown() override {
    // Work still queued for the main thread runs while the hand-driven time is in place; only then
    // are the time source and the zone put back.
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
    if (FHadZone) setenv("TZ", FOldZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Days since 1970 become whole milliseconds first and nanoseconds after that. Rounding at the
  // millisecond removes the error of the double, and the last factor is multiplied as an integer,
  // so it is exact. The time of day alone, 9:41:07.250, is 34,867,250 ms.
  static int64_t Start() {
    const TDateTime day = EncodeDate(2026, 3, 2) + At(9, 41, 7, 250);
    return int64_t(std::llround((day - UnixDateDelta) * double(MSecsPerDay))) * 1000000;
  }
  // Time moves in steps of 10 ms with the main thread's queue run after each, so timers and
  // animations see many small steps and not one jump. A length that is no multiple of 10 is
  // rounded up: 25 moves the time by 30 ms.
  void Advance(int64_t AMs) {
    for (int64_t i = 0; i < AMs; i += 10) {
      FTime->AdvanceMs(10);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  // gtest builds a new fixture for each test, so every test starts at 09:41:07.250, however far an
  // earlier one moved the time.
  Ref<TManualTimeSource> FTime = Ref<TManualTimeSource>(TManualTimeSource::Create(Start()));
  std::string FOldZone;
  bool FHadZone = false;
};

// A time shown with the hands there (loading makes them jump).
void Show(TKRExternalAnalogClock* AClock, TDateTime ATime) {
  // The order matters: the source is tsValue before the value arrives, and Loaded comes last so
  // that the hands jump to that value and do not start to animate towards it.
  AClock->SetTimeSource(tsValue);
  AClock->SetValue(ATime);
  AClock->Loaded();
}

// Degrees on the screen, clockwise, with 270 at 12 o'clock. Targets fills this by position, so the
// order seconds, hours, minutes must stay the same in both.
struct TAngles {
  float S, H, M;
};
// Reads where the hands are going, not where they stand, so the result does not depend on how far
// an animation has come.
TAngles Targets(TKRBasicAnalogClock* AClock) {
  return {AClock->Hands()->Seconds()->GetTargetAngle(), AClock->Hands()->Hours()->GetTargetAngle(),
          AClock->Hands()->Minutes()->GetTargetAngle()};
}

TEST_F(AnalogClock, TimesGiveTheHandAngles) {
  struct Case {
    TDateTime Time;
    bool SecondsDiscrete;
    float S, H, M;
  };
  // For 15:30:45.500 the discrete second hand drops the half second: 270 + 45 x 6 = 540, which is
  // 180. The hour hand counts hours and minutes but no seconds: 270 + 3.5 x 30 = 375, so 15. The
  // minute hand counts seconds too: 270 + 30.75 x 6 = 454.5, so 94.5. An angle of exactly 360
  // stays 360 and does not become 0, as 3 o'clock shows.
  for (const Case& c : {Case{At(3, 0, 0), true, 270, 360, 270}, Case{At(15, 30, 45, 500), true, 180, 15, 94.5f},
                        Case{At(12, 0, 30, 250), false, 91.5f, 270, 273}, Case{At(0, 0, 0), true, 270, 270, 270},
                        Case{At(23, 59, 59, 999), false, 269.994f, 269.5f, 269.9f}}) {
    SCOPED_TRACE(testing::Message() << "time " << c.Time);
    TOwned<TKRAnalogClock> clock;
    clock->Hands()->Seconds()->SetDiscrete(c.SecondsDiscrete);
    clock->SetTimeSource(tsValue);
    clock->SetValue(c.Time);
    const TAngles a = Targets(clock.Object);
    EXPECT_NEAR(a.S, c.S, 2e-3);
    EXPECT_NEAR(a.H, c.H, 2e-3);
    EXPECT_NEAR(a.M, c.M, 2e-3);
    EXPECT_FLOAT_EQ(clock->Hands()->Minutes()->GetCurrentAngle(), a.M) << "a sweeping hand never animates";
    EXPECT_FLOAT_EQ(clock->Hands()->Hours()->GetCurrentAngle(), a.H) << "a sweeping hand never animates";
  }
  // The minute hand has no millisecond part.
  TOwned<TKRAnalogClock> clock;
  clock->SetTimeSource(tsValue);
  // The two values lie 800 ms apart. Were milliseconds counted, the minute hand would differ by
  // 0.08 degrees, far more than the float comparison allows.
  clock->SetValue(At(12, 0, 30, 100));
  const float minutes = Targets(clock.Object).M;
  clock->SetValue(At(12, 0, 30, 900));
  EXPECT_FLOAT_EQ(Targets(clock.Object).M, minutes);
}

// The face and its glass hold what the target shows: seen through windows
// a clock draws the pixels of its whole face; one of 15,000 x 15,000
// costs the window it is seen through, and one past 32,767 pixels (which
// drew no face: refused) draws its face.
TEST_F(AnalogClock, ItsFaceHoldsWhatTheTargetShows) {
  {
    TOwned<TKRAnalogClockLayer> clock;
    clock->SetBounds(0, 0, 300, 300);
    Show(clock.Object, 0.3);
    // The hands, drawn anew each paint, smooth their edges at the window's
    // place differently: the face is compared.
    for (TKRClockHand* hand : {static_cast<TKRClockHand*>(clock->Hands()->Seconds()), clock->Hands()->Hours(),
                               clock->Hands()->Minutes()})
      hand->SetVisible(false);
    ExpectWindowsShowTheWholesPixels(clock.Object, {{200, 120, 70, 60}, {0, 0, 150, 40}, {0, 0, 300, 300}});
  }
  {
    TOwned<TKRAnalogClockLayer> clock;
    clock->SetBounds(0, 0, 40000, 40000);
    Show(clock.Object, 0.3);
    // The window is 100 x 100 at the right edge, halfway down. A round face of this size reaches
    // about 2,000 pixels above and below the middle there, so a drawn face fills nearly all 10,000
    // pixels, well over the 2,000 asked for.
    EXPECT_GT(DrawnPixels(RenderShown(clock.Object, 40000, 40000, 40000 - 100, 20000, 100, 100)), 2000);
  }
  // The skip returns from the test here, after the two pixel checks above have run; only the
  // memory check is left out.
  if (!MemoryCapRuns) GTEST_SKIP() << "a forked child under ThreadSanitizer";
  TOwned<TKRAnalogClockLayer> clock;
  Show(clock.Object, 0.3);
  // A full buffer of 15,000 x 15,000 pixels at 4 bytes each would take about 858 MiB. Growth under
  // 100 MiB therefore shows that no such buffer was filled.
  const int64_t growth = HugeRenderGrowthMiB(clock.Object, 15000, 15000);
  EXPECT_GE(growth, 0);
  EXPECT_LT(growth, 100);
}

TEST_F(AnalogClock, SizesAndDefaults) {
  TOwned<TKRAnalogClock> clock;
  EXPECT_EQ(clock->Width(), 160);
  EXPECT_EQ(clock->Height(), 160);
  EXPECT_EQ(clock->TimeSource(), tsAuto);
  EXPECT_EQ(clock->Color(), 0xFFD3D3D3u);
  // Four minor marks lie between neighbouring hours, so the dial has 12 x (4 + 1) = 60 marks, one
  // a minute.
  EXPECT_EQ(clock->Scale()->MajorTicks()->Count(), 12u);
  EXPECT_EQ(clock->Scale()->MinorTicks()->Count(), 4u);
  EXPECT_TRUE(clock->Hands()->Seconds()->Discrete());
  EXPECT_FALSE(clock->Hands()->Minutes()->Discrete());
  EXPECT_EQ(clock->Hands()->Seconds()->Color(), 0xFF008000u);
  // The width is raised to 5 while the height is kept as given: the lower limit applies to each
  // side by itself and the clock is not forced square.
  clock->SetBounds(0, 0, 3, 200);
  EXPECT_EQ(clock->Width(), 5);
  EXPECT_EQ(clock->Height(), 200);
}

TEST_F(AnalogClock, DiscreteHandsAnimateFromMarkToMark) {
  TOwned<TKRAnalogClock> clock;
  TKRSecondsClockHand* seconds = clock->Hands()->Seconds();
  seconds->Animation()->SetEnabled(true);
  clock->Hands()->Minutes()->Animation()->SetEnabled(true);
  clock->SetTimeSource(tsValue);
  // Set before Loaded has been called, a value starts an animation; the call below then ends it by
  // putting the hand at its target, 270 + 5 x 6 = 300.
  clock->SetValue(At(10, 10, 5));
  EXPECT_TRUE(clock->Animating());
  // The first display after loading jumps.
  clock->Loaded();
  EXPECT_FLOAT_EQ(seconds->GetCurrentAngle(), 300);
  EXPECT_FALSE(clock->Animating());
  // A later second animates there.
  clock->SetValue(At(10, 10, 6));
  EXPECT_TRUE(clock->Animating());
  EXPECT_FLOAT_EQ(seconds->GetCurrentAngle(), 300);
  EXPECT_FLOAT_EQ(seconds->GetTargetAngle(), 306);
  // Bounded at 600 rounds, 6 seconds of the hand-driven time, so an animation that does not end
  // fails the next check and does not hang the test.
  for (int i = 0; i < 600 && clock->Animating(); ++i) Advance(10);
  EXPECT_FALSE(clock->Animating());
  EXPECT_NEAR(seconds->GetCurrentAngle(), 306, 0.1);
  // The sweeping minute hand, animation on, follows at once.
  EXPECT_FLOAT_EQ(clock->Hands()->Minutes()->GetCurrentAngle(), clock->Hands()->Minutes()->GetTargetAngle());

  // At design time every change jumps.
  std::optional<TComponentCreationScope> state(std::in_place, TComponentState{csDesigning});
  // The component state applies to what is created while the scope lives. The scope is held in an
  // optional so that it can end right after this clock is made; otherwise later components would
  // be at design time too.
  TOwned<TKRAnalogClock> designed;
  state.reset();
  ASSERT_TRUE(designed->ComponentState().Contains(csDesigning));
  designed->Hands()->Seconds()->Animation()->SetEnabled(true);
  designed->SetTimeSource(tsValue);
  designed->SetValue(At(1, 2, 3));
  designed->SetValue(At(1, 2, 4));
  EXPECT_FALSE(designed->Animating());
  // Second 4 is 270 + 4 x 6 = 294, reached without any time passing.
  EXPECT_FLOAT_EQ(designed->Hands()->Seconds()->GetCurrentAngle(), 294);
}

TEST_F(AnalogClock, DestroyedWhileEveryHandAnimates) {
  for (int round = 0; round < 3; ++round) {
    // Created without TOwned because the clock must be freed in the middle of the animation, with
    // the test still running after it.
    TKRAnalogClock* clock = TKRAnalogClock::Create(nullptr);
    TKRClockHands* hands = clock->Hands();
    for (TKRClockHand* hand : {static_cast<TKRClockHand*>(hands->Seconds()), hands->Hours(), hands->Minutes()}) {
      hand->Animation()->SetEnabled(true);
      // Only discrete hands animate, so the hour and minute hands, which sweep by default, are
      // made discrete as well.
      hand->SetDiscrete(true);
    }
    clock->SetTimeSource(tsValue);
    clock->SetValue(At(1, 1, 1));
    // The two times differ in hour, minute and second, so all three hands have a way to go; the
    // second hand, for one, goes from 276 to 282. The 20 ms that follow leave the clock freed with
    // the animation begun.
    clock->SetValue(At(2, 2, 2));
    ASSERT_TRUE(clock->Animating());
    Advance(20);
    clock->Free();
    // Ticks after it went call nothing of it.
    Advance(100);
  }
}

TEST_F(AnalogClock, ElementsReceiveTheTimeShown) {
  TOwned<TKRAnalogClock> clock;
  TKRAnalogClockElement* element = TKRAnalogClockElement::Create(clock.Object);
  // The cast picks the interface by which the list takes the element. As a clock element it is
  // handed the host's time; the pin-driven element further down is added as a draw element and has
  // a time of its own.
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(element));
  clock->SetTimeSource(tsValue);
  for (TDateTime t : {At(4, 5, 6), At(7, 8, 9), At(23, 0, 1)}) {
    clock->SetValue(t);
    EXPECT_DOUBLE_EQ(element->GetCurrentValue(), t);
    EXPECT_NEAR(element->Hands()->Hours()->GetTargetAngle(), Targets(clock.Object).H, 1e-3);
  }
  // The system time, with each recomputation of the timer.
  clock->SetTimeSource(tsAuto);
  Advance(2000);
  // Allowed to differ by a little over one second, since the element holds the time of the host's
  // last recomputation, while KRCurrentTime is read now.
  EXPECT_NEAR((element->GetCurrentValue() - KRCurrentTime()) * SecsPerDay, 0, 1.01);
}

// Which time is shown, with and without a connected pin; the timer runs
// exactly while the system time is.
TEST_F(AnalogClock, TimeSources) {
  const TDateTime system = Frac(KRCurrentTime());
  ASSERT_NEAR(system * SecsPerDay, (9 * 3600 + 41 * 60 + 7.25), 1e-3);
  struct Case {
    TKRTimeSource Source;
    bool Connected;
    // True whenever the stored value is shown, also for tsValue with no pin connected. In all six
    // cases the timer is expected to be the opposite of this.
    bool ShowsPin;
    bool Timer;
  };
  for (const Case& c : {Case{tsAuto, false, false, true}, Case{tsAuto, true, true, false},
                        Case{tsCurrentTime, true, false, true}, Case{tsCurrentTime, false, false, true},
                        Case{tsValue, false, true, false}, Case{tsValue, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << "source " << int(c.Source) << " connected " << c.Connected);
    TOwned<TKRAnalogClock> clock;
    Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
    clock->SetTimeSource(c.Source);
    if (c.Connected) {
      ASSERT_TRUE(source->Connect(clock->InputPin()));
      source->SetValue(At(10, 10, 0));
    } else clock->SetValue(At(10, 10, 0));
    // Also holds where the system time is what the clock shows: the source chooses what is
    // displayed and does not stop a value from being stored.
    EXPECT_DOUBLE_EQ(clock->Value(), At(10, 10, 0)) << "the value is stored";
    EXPECT_EQ(clock->TimerEnabled(), c.Timer);
    Advance(60);
    const TDateTime shown = clock->GetCurrentValue();
    if (c.ShowsPin) EXPECT_DOUBLE_EQ(shown, At(10, 10, 0));
    else EXPECT_NEAR(Frac(shown) * SecsPerDay, Frac(KRCurrentTime()) * SecsPerDay, 1e-3);
    // The minute hand moves 0.1 degree a second, so 0.2 leaves room for a recomputation up to two
    // seconds old and still tells 10:10 from 9:41.
    EXPECT_NEAR(Targets(clock.Object).M, KRClockAngles(shown, true, false, false).Minutes, 0.2);
    // A time later: a pin value or the system time, within one timer period.
    if (c.Connected) source->SetValue(At(11, 11, 0));
    Advance(1000);
    if (c.ShowsPin && c.Connected) {
      EXPECT_NEAR(Targets(clock.Object).H, KRClockAngles(At(11, 11, 0), true, false, false).Hours, 1e-3);
    }
    if (!c.ShowsPin) {
      EXPECT_NEAR(Targets(clock.Object).S, KRClockAngles(KRCurrentTime(), true, false, false).Seconds, 1e-3);
    }
    if (c.Source == tsValue && !c.Connected) {
      // Ten minutes past is 270 + 10 x 6 = 330; with no pin and no timer, the second of
      // hand-driven time that passed must not move it.
      EXPECT_NEAR(Targets(clock.Object).M, 330, 1e-3) << "stays at 10:10";
    }
  }
}

// tsValue, then tsAuto with the pin connected: each new pin value is shown
// at once; the pin parting brings the system time and the timer back.
TEST_F(AnalogClock, BackToAutoWithAConnectedPinNeverFreezes) {
  TOwned<TKRAnalogClock> clock;
  Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(clock->InputPin()));
  // Both changes of source come after the pin is connected. The clock must find the connection
  // again on its way back to tsAuto, as nothing connects anew to tell it.
  clock->SetTimeSource(tsValue);
  clock->SetTimeSource(tsAuto);
  EXPECT_FALSE(clock->TimerEnabled());
  for (TDateTime t : {At(1, 0, 0), At(2, 30, 0), At(8, 15, 0)}) {
    source->SetValue(t);
    // No time is advanced between the send and the check, so the new angle has to come from the
    // pin value itself and not from a timer.
    EXPECT_NEAR(Targets(clock.Object).H, KRClockAngles(t, true, false, false).Hours, 1e-3);
  }
  source->Disconnect();
  EXPECT_TRUE(clock->TimerEnabled());
  Advance(100);
  EXPECT_NEAR(Targets(clock.Object).S, KRClockAngles(KRCurrentTime(), true, false, false).Seconds, 1e-3);
}

// A value outside the dates (huge, infinite, a day of year 1 or 10000 after
// the zone's shift) is kept at the edge day's last millisecond, NaN leaves
// the value as it was: through the setter and the pin of every form with a
// Value, shown without raising, saved and reopened in zones west and east of
// UTC; an older classic stream holding one loads at the edge.
String Stamp(TDateTime AValue) {
  // Times are compared as text down to the millisecond, so differences far below that, such as a
  // double may gain when written and read back, do not matter, and a failure prints a readable
  // date.
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", y, mo, d, h, mi, s, ms);
  return text;
}

// T needs a Value, a TimeSource and an input pin, and must be able to load from JSON and from a
// classic stream. ASource varies because the value must be kept alike whether or not it is the one
// shown.
template <class T> void KeepsValuesInTheDates(TKRTimeSource ASource) {
  const TDateTime before = EncodeDate(2026, 3, 2) + At(10, 10, 0);
  // Both edges lie a day inside years 1 and 9999, which leaves room for a zone's shift. In a zone
  // 12 hours behind UTC the last one is 9999-12-31 11:59:59.999 in UTC; in one 14 hours ahead the
  // first is 0001-01-02 09:59:59.999. Both are still dates.
  const String first = "0001-01-02 23:59:59.999", last = "9999-12-30 23:59:59.999";
  struct Case {
    double Value;
    String Kept; // empty: the value before
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 1e7 days reach far past year 9999, and the infinities go to the same edges. Noon on 9999-12-31
  // is a real date but later than the last one kept, so it moves back as well. An ordinary date
  // must pass through unchanged.
  for (const Case& c : {Case{1e7, last}, Case{-1e7, first}, Case{inf, last}, Case{-inf, first},
                        Case{EncodeDate(9999, 12, 31) + At(12, 0, 0), last},
                        Case{EncodeDate(1, 1, 1) - At(12, 0, 0), first},
                        Case{EncodeDate(2026, 3, 2) + At(1, 2, 3), "2026-03-02 01:02:03.000"},
                        Case{std::nan(""), String()}}) {
    for (const bool pin : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.Value << (pin ? " on the pin" : " set"));
      TOwned<T> clock;
      clock->SetTimeSource(ASource);
      Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
      if (pin) {
        ASSERT_TRUE(source->Connect(clock->InputPin()));
      }
      // One way in for both routes, so the ordinary value and the one under test arrive by the
      // same route and the same expectations serve for both.
      const auto set = [&](TDateTime AValue) {
        if (pin) source->SetValue(AValue);
        else clock->SetValue(AValue);
      };
      set(before);
      EXPECT_NO_THROW(set(c.Value));
      const String kept = c.Kept.empty() ? Stamp(before) : c.Kept;
      EXPECT_EQ(Stamp(clock->Value()), kept);
      for (const char* zone : {"UTC0", "W+12", "E-14"}) {
        SCOPED_TRACE(zone);
        // POSIX zone strings count westward: W+12 is 12 hours behind UTC and E-14 is 14 hours
        // ahead. Saving and reopening both happen within the same zone, so the shift must cancel
        // out.
        setenv("TZ", zone, 1);
        tzset();
        String json;
        ASSERT_NO_THROW(json = TJsonSerialize::ToJson(clock.Object)->ToJson(false));
        TOwned<T> copy;
        TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
        EXPECT_EQ(Stamp(copy->Value()), kept);
      }
      // Back to the fixture's zone before the next case, which would otherwise begin in the last
      // zone of the list.
      setenv("TZ", "UTC0", 1);
      tzset();
    }
  }
  TBytesStream* stream = TBytesStream::Create();
  // The stream is written as object text and converted, with the class name taken from T, so the
  // huge value gets in by the reader and not through a setter called here.
  ObjectTextToBinary(String("object C: ") + T::ClassInfo()->ClassName() + "\n  Value = 10000000.0\nend\n", stream);
  // The conversion leaves the stream at its end; the reader has to start from the beginning.
  stream->SetPosition(0);
  TOwned<T> old;
  TReader* reader = TReader::Create(stream);
  reader->ReadRootComponent(old.Object);
  reader->Free();
  stream->Free();
  EXPECT_EQ(Stamp(old->Value()), last);
}

TEST_F(AnalogClock, AValueOutsideTheDatesIsKeptAtTheirEdgesAndSaves) {
  KeepsValuesInTheDates<TKRAnalogClock>(tsValue);
  KeepsValuesInTheDates<TKRAnalogClock>(tsAuto);
  KeepsValuesInTheDates<TKRExternalAnalogClock>(tsValue);
  KeepsValuesInTheDates<TKRSegmentClock>(tsValue);
  KeepsValuesInTheDates<TKRExternalClockHandElement>(tsValue);
  // The hand the user turns: its Value as kept goes out on its state pin.
  TOwned<TKRExternalClockControlHandElement> hand;
  // Tested apart from the template because this form gives its value out on a state pin. The sink
  // must receive the value as kept, not the 1e7 that was passed in.
  Ref<TRZDateTimeSinkPin> sink = TRZDateTimeSinkPin::Create(nullptr, nullptr);
  ASSERT_TRUE(hand->StatePin()->Connect(sink.Get()));
  hand->SetValue(1e7);
  EXPECT_EQ(Stamp(hand->Value()), "9999-12-30 23:59:59.999");
  EXPECT_EQ(Stamp(sink->GetValue()), "9999-12-30 23:59:59.999");
  hand->SetValue(std::nan(""));
  EXPECT_EQ(Stamp(hand->Value()), "9999-12-30 23:59:59.999");
  String json;
  ASSERT_NO_THROW(json = TJsonSerialize::ToJson(hand.Object)->ToJson(false));
  TOwned<TKRExternalClockControlHandElement> copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  EXPECT_EQ(Stamp(copy->Value()), "9999-12-30 23:59:59.999");
}

// ---------------------------------------------------------------------------
// The face

// The clock alone in red marks on white: hands, labels, ranges, glass and
// frame off; what is left is the marks (and the cap, hidden too).
void MarksOnly(TKRAnalogClock* AClock) {
  AClock->SetColor(0xFFFFFFFF);
  AClock->Glass()->SetVisible(false);
  AClock->Border()->BevelOuter()->SetStyle(bvsNone);
  AClock->Border()->BevelInner()->SetStyle(bvsNone);
  AClock->Ranges()->SetVisible(false);
  AClock->Scale()->MajorTicks()->Labels()->SetVisible(false);
  AClock->Scale()->MajorTicks()->Brush()->SetColor(0xFFFF0000);
  AClock->Scale()->MinorTicks()->Brush()->SetColor(0xFFFF0000);
  for (TKRClockHand* hand : {static_cast<TKRClockHand*>(AClock->Hands()->Seconds()), AClock->Hands()->Hours(),
                             AClock->Hands()->Minutes()})
    hand->SetVisible(false);
  // Colour 0 has an alpha of zero, so the cap is made transparent and not black.
  AClock->Center()->Top()->SetColor(0);
  AClock->Center()->Bottom()->SetColor(0);
  AClock->Center()->Shadow()->SetVisible(false);
}

std::vector<uint32_t> Pixels(TJQBasicControl* AControl) {
  const int32_t W = AControl->Width(), H = AControl->Height();
  // Starts as opaque black, so a pixel the control leaves undrawn can be told from the white face
  // and from red. Pixels are ARGB, row by row with no padding.
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF000000);
  AControl->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}

// The limits leave room for smoothed edges. White fails on its green part; blue is not looked at,
// so a magenta pixel would count as red.
bool Red(uint32_t APixel) { return ((APixel >> 16) & 0xFF) > 180 && ((APixel >> 8) & 0xFF) < 120; }

// Whether the pixel at angle AAngle (degrees on the screen) and radius ARadius from (cx, cy) is red.
bool RedAt(const std::vector<uint32_t>& APixels, int32_t W, double cx, double cy, double AAngle, double ARadius) {
  // Screen y grows downwards, so angles run clockwise and -90 is 12 o'clock. The index is not
  // checked against the buffer: the radius must keep the point inside the control.
  const double a = AAngle * 3.14159265358979323846 / 180;
  const int32_t x = int32_t(std::floor(cx + ARadius * std::cos(a))), y = int32_t(std::floor(cy + ARadius * std::sin(a)));
  return Red(APixels[size_t(y) * W + x]);
}

TEST_F(AnalogClock, MarksFollowTheTickCounts) {
  struct Case {
    uint32_t Major, Minor;
    bool MajorVisible;
  };
  for (const Case& c : {Case{12, 4, true}, Case{4, 4, true}, Case{12, 4, false}, Case{0, 4, true}}) {
    SCOPED_TRACE(testing::Message() << c.Major << " x " << c.Minor << " majors shown " << c.MajorVisible);
    TOwned<TKRAnalogClock> clock;
    clock->SetBounds(0, 0, 300, 300);
    MarksOnly(clock.Object);
    clock->Border()->Width()->SetValue(0);
    clock->Scale()->MajorTicks()->SetCount(c.Major);
    clock->Scale()->MajorTicks()->SetVisible(c.MajorVisible);
    // Marks as long as the majors, to be found at one radius.
    clock->Scale()->MinorTicks()->Length()->SetValue(0.05f);
    clock->Scale()->MinorTicks()->Thickness()->SetValue(0.01f);
    const std::vector<uint32_t> p = Pixels(clock.Object);
    // R = 149.5 - 0, Rs = 0.9 R; probe at Rs - 2.
    const double cx = 299.0 / 2, cy = 299.0 / 2, probe = 0.9 * (299.0 / 2) - 2;
    if (c.Major == 0) {
      // Minor marks only divide the space between hours, so with no hours the four minor ones must
      // vanish too, and the angle step below is not computed with a zero count.
      EXPECT_EQ(std::count_if(p.begin(), p.end(), Red), 0) << "no marks without hours";
      continue;
    }
    const double step = 360.0 / (c.Major * (c.Minor + 1));
    // With 12 and 4 the step is 6 degrees, with 4 and 4 it is 18. When the major marks are hidden,
    // red is still expected at all 60 places: a minor mark stands where the hour mark would be.
    for (uint32_t k = 0; k < c.Major * (c.Minor + 1); ++k) {
      const double a = -90 + k * step;
      EXPECT_TRUE(RedAt(p, 300, cx, cy, a, probe)) << "a mark at " << a;
      // Halfway between marks 6 degrees apart is about 7 pixels from either at this radius, far
      // enough that a mark's smoothed edge does not reach the probe.
      EXPECT_FALSE(RedAt(p, 300, cx, cy, a + step / 2, probe)) << "none at " << a + step / 2;
    }
  }
}

TEST_F(AnalogClock, RangesRunClockwiseFromTwelveAndAreCut) {
  TOwned<TKRAnalogClock> clock;
  clock->SetBounds(0, 0, 300, 300);
  MarksOnly(clock.Object);
  clock->Scale()->MajorTicks()->SetVisible(false);
  clock->Scale()->MinorTicks()->SetVisible(false);
  clock->Border()->Width()->SetValue(0);
  clock->Ranges()->SetVisible(true);
  clock->Ranges()->SetColor(0xFF0000FF);
  clock->Ranges()->Width()->SetValue(0.05f);
  TKRAnalogGaugeRange* first = clock->Ranges()->Ranges()->Add();
  // Ranges are in hours: 3 takes the quarter from 12 to 3 o'clock, -90 to 0 on the screen. The
  // second asks for all 12 and is expected on the remaining 270 degrees only, leaving the first
  // visible.
  first->SetRange(3);
  first->SetColor(0xFFFF0000);
  TKRAnalogGaugeRange* second = clock->Ranges()->Ranges()->Add();
  second->SetRange(12);
  second->SetColor(0xFF00FF00);
  const std::vector<uint32_t> p = Pixels(clock.Object);
  // The band's middle: e / 2 with e = 0.95 x 2R - bw / 2.
  const double R = 299.0 / 2, bw = 2 * 0.05 * R, mid = (0.95 * 2 * R - bw / 2) / 2;
  auto at = [&](double AAngle) {
    const double a = AAngle * 3.14159265358979323846 / 180;
    return p[size_t(std::floor(R + mid * std::sin(a))) * 300 + size_t(std::floor(R + mid * std::cos(a)))];
  };
  // Probes stay at least 10 degrees from where two colours meet, so smoothing at the borders
  // cannot decide the result.
  for (double a : {-80.0, -45.0, -10.0}) EXPECT_TRUE(Red(at(a))) << "12 to 3 o'clock: the first, at " << a;
  for (double a : {10.0, 90.0, 180.0, 260.0}) {
    const uint32_t c = at(a);
    EXPECT_TRUE(((c >> 8) & 0xFF) > 180 && ((c >> 16) & 0xFF) < 100) << "the rest of the dial: the second, at " << a;
  }
}

TEST_F(AnalogClock, CentreOffsetMovesEverythingAlike) {
  auto draw = [](float AX, float AY) {
    TOwned<TKRAnalogClock> clock;
    clock->SetBounds(0, 0, 200, 200);
    clock->Glass()->SetVisible(false);
    clock->Border()->BevelOuter()->SetStyle(bvsNone);
    clock->Border()->BevelInner()->SetStyle(bvsNone);
    clock->Border()->Width()->SetValue(0);
    // A range is added so that the ranges are among the parts that must move along with the hands
    // and marks.
    clock->Ranges()->Ranges()->Add()->SetRange(2);
    clock->SetTimeSource(tsValue);
    clock->SetValue(At(4, 40, 20));
    clock->Center()->Position()->SetX(AX);
    clock->Center()->Position()->SetY(AY);
    return Pixels(clock.Object);
  };
  const std::vector<uint32_t> still = draw(0, 0), moved = draw(0.1f, 0.05f);
  // 0.1 and 0.05 of S = 200: 20 and 10 pixels; compared well inside the face.
  int64_t bad = 0, n = 0;
  for (int y = 40; y < 150; ++y)
    for (int x = 40; x < 150; ++x) {
      // Within 70 pixels of the middle both pictures lie well inside the face, and the shifted
      // index, at most 169 across and 159 down, stays in the buffer. One pixel in a hundred may
      // differ, for edges smoothed differently.
      if (std::hypot(x - 100.0, y - 100.0) > 70) continue;
      ++n;
      if (CanvexaTest::ColorDistance(still[size_t(y) * 200 + x], moved[size_t(y + 10) * 200 + x + 20]) > 24) ++bad;
    }
  EXPECT_LE(bad, n / 100);
}

// The cap whenever no glass layer holds it: with the glass hidden, with and
// without bevels; with the glass shown inside its overlay.
TEST_F(AnalogClock, TheCentreCapIsAlwaysDrawn) {
  for (int glass = 0; glass < 2; ++glass)
    for (int bevel = 0; bevel < 2; ++bevel) {
      SCOPED_TRACE(testing::Message() << "glass " << glass << " bevel " << bevel);
      TOwned<TKRAnalogClock> clock;
      clock->SetColor(0xFFFFFFFF);
      for (TKRClockHand* hand : {static_cast<TKRClockHand*>(clock->Hands()->Seconds()), clock->Hands()->Hours(),
                                 clock->Hands()->Minutes()})
        hand->SetVisible(false);
      clock->Glass()->SetVisible(glass == 1);
      if (!bevel) {
        clock->Border()->BevelOuter()->SetStyle(bvsNone);
        clock->Border()->BevelInner()->SetStyle(bvsNone);
      } else clock->Border()->BevelOuter()->SetStyle(bvsRaised);
      clock->Center()->Top()->SetColor(0xFFFF0000);
      // Both parts of the cap are red, so the probe succeeds whichever of them covers the centre.
      clock->Center()->Bottom()->SetColor(0xFFFF0000);
      const std::vector<uint32_t> p = Pixels(clock.Object);
      // The clock is 160 wide, so its centre falls at 79.5, between pixels; pixel 79 touches it.
      EXPECT_TRUE(Red(p[size_t(79) * 160 + 79])) << std::hex << p[size_t(79) * 160 + 79];
    }
}

TEST_F(AnalogClock, FacesOfTheFiveShapesMatchTheirGolden) {
  const int C = 110, W = C * 5, H = C * 4;
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  // A sheet of cells 110 wide with 100-pixel clocks, one shape to a column. Rows 0 and 1 have
  // bevels, rows 2 and 3 none; rows 0 and 2 have the glass. Changing the order or the cell size
  // changes the golden.
  for (int shape = 0; shape < 5; ++shape)
    for (int row = 0; row < 4; ++row) {
      TOwned<TKRAnalogClock> clock;
      clock->SetBounds(0, 0, 100, 100);
      clock->Border()->SetShape(TJQBorderShape(shape));
      clock->Border()->CornerSize()->SetValue(0.2f);
      if (row >= 2) {
        clock->Border()->BevelOuter()->SetStyle(bvsNone);
        clock->Border()->BevelInner()->SetStyle(bvsNone);
      } else {
        clock->Border()->BevelOuter()->SetStyle(bvsRaised);
        clock->Border()->BevelInner()->SetStyle(bvsLowered);
      }
      clock->Glass()->SetVisible(row == 0 || row == 2);
      Show(clock.Object, At(10, 8, 37));
      clock->IntRender(shape * C + 5, row * C + 5, 100, 100, pixels.data(), W, H);
    }
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(W, H, pixels), "analog-clock-faces"));
}

TEST_F(AnalogClock, ALargeClockWithRangesAndAnElementMatchesItsGolden) {
  TOwned<TKRAnalogClock> clock;
  clock->SetBounds(0, 0, 240, 240);
  clock->Ranges()->Ranges()->Add()->SetRange(3);
  clock->Ranges()->Ranges()->Add()->SetRange(1.5f);
  TKRAnalogClockElement* element = TKRAnalogClockElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(element));
  element->SetColor(0xFFFFF8DC);
  element->Border()->SetShape(bshEllipse);
  Show(clock.Object, At(7, 22, 48));
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(240, 240, Pixels(clock.Object)), "analog-clock-240"));
  ExpectFormsAgree(clock.Object);
}

// ---------------------------------------------------------------------------
// Element forms

// A red face with nothing on it.
void RedFace(TKRBasicAnalogClock* AClock) {
  AClock->SetColor(0xFFFF0000);
  AClock->Glass()->SetVisible(false);
  AClock->Border()->BevelOuter()->SetStyle(bvsNone);
  AClock->Border()->BevelInner()->SetStyle(bvsNone);
  AClock->Border()->Width()->SetValue(0);
  AClock->Ranges()->SetVisible(false);
  AClock->Scale()->MajorTicks()->SetVisible(false);
  AClock->Scale()->MinorTicks()->SetVisible(false);
  AClock->Scale()->MajorTicks()->Labels()->SetVisible(false);
  for (TKRClockHand* hand : {static_cast<TKRClockHand*>(AClock->Hands()->Seconds()), AClock->Hands()->Hours(),
                             AClock->Hands()->Minutes()})
    hand->SetVisible(false);
  AClock->Center()->Top()->SetColor(0);
  AClock->Center()->Bottom()->SetColor(0);
  AClock->Center()->Shadow()->SetVisible(false);
}

TEST_F(AnalogClock, AClockElementSitsBelowTheHostsCentre) {
  for (float offset : {0.0f, 0.1f}) {
    SCOPED_TRACE(testing::Message() << "host centre offset " << offset);
    TOwned<TKRAnalogClock> clock;
    MarksOnly(clock.Object);
    // The host is black and unmarked, so the only red in the picture is the element and its area
    // can be measured.
    clock->SetColor(0xFF000000);
    clock->Scale()->MajorTicks()->SetVisible(false);
    clock->Scale()->MinorTicks()->SetVisible(false);
    // F = 10 of 160: R = 70.
    clock->Border()->Width()->SetValue(10.0f / 160);
    clock->Center()->Position()->SetX(offset);
    TKRAnalogClockElement* element = TKRAnalogClockElement::Create(clock.Object);
    clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(element));
    RedFace(element);
    const TRedArea a = RedArea(Pixels(clock.Object), 160, 160);
    EXPECT_NEAR(a.Width, 42, 1.5);
    EXPECT_NEAR(a.Height, 42, 1.5);
    EXPECT_NEAR(a.X, 159.0 / 2, 1);
    // The element is 0.6 of the face's radius across, 0.6 x 70 = 42, and its middle is as far
    // below the host's. The expected place is the same for both offsets, as the element does not
    // follow the host's shifted centre.
    EXPECT_NEAR(a.Y - 159.0 / 2, 42, 1);
  }
}

TEST_F(AnalogClock, AMatrixLayerTakesItsShareOfTheSmallerSide) {
  TOwned<TKRExternalAnalogClockMatrixLayer> layer;
  RedFace(layer.Object);
  std::vector<uint32_t> buffer(32 * 16, 0);
  layer->Render(buffer.data(), 32, 16);
  // Left and top start at the far sides, so a buffer left empty fails the checks for 0. Right and
  // bottom are one past the last drawn pixel, which makes them a width and a height when the
  // picture starts at 0.
  int32_t right = 0, bottom = 0, left = 32, top = 16;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      if (buffer[size_t(y) * 32 + x] >> 24) {
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        left = std::min(left, x), top = std::min(top, y);
      }
  // 9.6 x 9.6 rounded: 10 x 10 at (0, 0).
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  EXPECT_LE(right, 10);
  EXPECT_LE(bottom, 10);
  EXPECT_GE(right, 8);
  EXPECT_GE(bottom, 8);
}

TEST_F(AnalogClock, RemovingAPinDrivenElementDisconnectsItsPin) {
  TOwned<TKRAnalogClock> clock;
  TKRExternalAnalogClockElement* element = TKRExternalAnalogClockElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(element->InputPin()));
  source->SetValue(At(5, 0, 0));
  EXPECT_DOUBLE_EQ(element->GetCurrentValue(), At(5, 0, 0));
  // With false the element outlives its removal from the list: its pin is read on the next line
  // and it is freed by hand after that.
  clock->Elements()->Clear(false);
  EXPECT_FALSE(element->InputPin()->IsConnected());
  element->Free();
}

TEST_F(AnalogClock, RegistersItsFormsInTheirCategories) {
  // The category lookups find the forms only after they are registered, so this comes first.
  KRAnalogClock::RegisterPkg();
  const auto has = [](TClass AList, const String& ACategory, TClass AClass) {
    const std::vector<TClass> classes = KVGetRegisteredComponentElements(AList, ACategory);
    return std::find(classes.begin(), classes.end(), AClass) != classes.end();
  };
  EXPECT_TRUE(has(TKVClockComponentElements::ClassInfo(), "Clocks", TKRAnalogClockElement::ClassInfo()));
  EXPECT_TRUE(has(TKVComponentElements::ClassInfo(), "Clocks", TKRExternalAnalogClockElement::ClassInfo()));
  EXPECT_TRUE(has(TKVMatrixComponentElements::ClassInfo(), "Clocks", TKRExternalAnalogClockMatrixLayer::ClassInfo()));
  EXPECT_NE(FindClass("TKRExternalAnalogClockMatrixElement"), nullptr);
}

// ---------------------------------------------------------------------------
// Hand elements

TEST_F(AnalogClock, AHandElementTurnsOnceInTwelveHours) {
  TOwned<TKRAnalogClock> clock;
  auto* hand = TKRExternalClockHandElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(hand));
  hand->SetTimeSource(tsValue);
  EXPECT_FALSE(hand->TimerEnabled());
  for (auto [t, angle] : {std::pair{At(3, 0, 0), 360.0f}, std::pair{At(15, 0, 0), 360.0f},
                          std::pair{At(6, 30, 0), 105.0f}, std::pair{At(0, 0, 0), 270.0f}}) {
    hand->SetValue(t);
    EXPECT_FLOAT_EQ(hand->Hand()->GetTargetAngle(), angle) << t;
  }
  // The host's time does not replace its own.
  clock->SetTimeSource(tsValue);
  clock->SetValue(At(9, 0, 0));
  // Still at the hand's own last value, 0:00. Had the host's 9:00 been taken over, the angle would
  // be 180.
  EXPECT_FLOAT_EQ(hand->Hand()->GetTargetAngle(), 270);
}

// Pin values reach a pin-driven hand at once whenever it does not show the
// system time; with the system time its timer runs.
TEST_F(AnalogClock, APinDrivenHandShowsItsPin) {
  TOwned<TKRAnalogClock> clock;
  auto* hand = TKRExternalClockHandElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(hand));
  EXPECT_TRUE(hand->TimerEnabled());
  Advance(100);
  EXPECT_NEAR(hand->Hand()->GetTargetAngle(), KRTwelveHourAngle(KRCurrentTime()), 1e-3);
  Ref<TRZDateTimeSourcePin> source = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(hand->InputPin()));
  EXPECT_FALSE(hand->TimerEnabled());
  hand->SetTimeSource(tsValue);
  // Switched away and back with the pin connected: the pin values below must still arrive at once,
  // with no time advanced.
  hand->SetTimeSource(tsAuto);
  for (TDateTime t : {At(2, 0, 0), At(4, 30, 0)}) {
    source->SetValue(t);
    EXPECT_FLOAT_EQ(hand->Hand()->GetTargetAngle(), KRTwelveHourAngle(t));
  }
  hand->SetTimeSource(tsCurrentTime);
  EXPECT_TRUE(hand->TimerEnabled());
  // The last value from the pin is kept although the hand now shows the system time.
  EXPECT_DOUBLE_EQ(hand->Value(), At(4, 30, 0));
  EXPECT_NEAR(hand->Hand()->GetTargetAngle(), KRTwelveHourAngle(KRCurrentTime()), 1e-3);
  clock->Elements()->Clear(false);
  EXPECT_FALSE(hand->InputPin()->IsConnected()) << "taken out of its list, the pin parts";
  hand->Free();
}

// A clock that is not shown, with one control hand whose sent values are kept. Mouse calls go
// straight to the element list, so no window or focus is involved. The sink's callback holds this
// object's address, so the object must stay where it was made.
class TClockWithHand {
public:
  TClockWithHand() {
    Clock->Border()->SetShape(bshEllipse);
    Hand = TKRExternalClockControlHandElement::Create(Clock.Object);
    // Without animation the hand stands at its new value right after SetValue, where the tests
    // then press it.
    Hand->Hand()->Animation()->SetEnabled(false);
    Clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(Hand));
    Sink = TRZDateTimeSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const double& AValue, bool) {
      Sent.push_back(AValue);
    });
    EXPECT_TRUE(Hand->StatePin()->Connect(Sink.Get()));
    // Anything sent while connecting is dropped, so the tests count only what their own actions
    // send.
    Sent.clear();
  }
  // A point at radius ARadius and angle AAngle (degrees on the screen) from where the hands turn.
  TPointF At(double AAngle, double ARadius) {
    // Built from the clock's live geometry, so it follows the size and the centre offset. A clock
    // 160 wide turns its hands about 79.5; angle 0 is 3 o'clock and 90 is 6 o'clock.
    const TKVHitTestGeometry g = Clock->MouseGeometry();
    const double a = AAngle * 3.14159265358979323846 / 180;
    return {float((g.Width - 1) / 2 + g.CenterX + ARadius * std::cos(a)),
            float((g.Height - 1) / 2 + g.CenterY + ARadius * std::sin(a))};
  }
  // Press, one move with the button held, release. The press has to land on the hand, since only a
  // selected hand follows the move.
  void Drag(TPointF AFrom, TPointF ATo) {
    const TKVHitTestGeometry g = Clock->MouseGeometry();
    Clock->Elements()->MouseDown(mbLeft, {}, AFrom.X, AFrom.Y, g);
    Clock->Elements()->MouseMove({ssLeft}, ATo.X, ATo.Y, g);
    Clock->Elements()->MouseUp(mbLeft, {}, ATo.X, ATo.Y, g);
  }
  TOwned<TKRAnalogClock> Clock;
  TKRExternalClockControlHandElement* Hand;
  Ref<TRZDateTimeSinkPin> Sink;
  std::vector<double> Sent;
};

TEST_F(AnalogClock, AControlHandIsDraggedOverTwelveHours) {
  TClockWithHand c;
  c.Hand->SetValue(0.25); // 6 o'clock
  c.Sent.clear();
  const TPointF onHand = c.At(90, 30);
  ASSERT_TRUE(c.Hand->HitTest(onHand.X, onHand.Y, c.Clock->MouseGeometry()));
  // From 6 to 9 o'clock: 9 of 24 hours is 0.375. One value is expected on the pin for the whole
  // drag, so the press and the release add none.
  c.Drag(onHand, c.At(180, 40));
  EXPECT_NEAR(c.Hand->Value(), 0.375, 1e-9);
  ASSERT_EQ(c.Sent.size(), 1u);
  EXPECT_NEAR(c.Sent[0], At(9, 0, 0), 1e-9) << "09:00 on the state pin";
  EXPECT_TRUE(c.Hand->Hand()->Selected());
  // To exactly 12 o'clock: 0.
  c.Drag(c.At(180, 30), c.At(-90, 40));
  // 12 o'clock could be read as 0 or as 0.5; the range excludes its upper end, so it must be 0.
  EXPECT_NEAR(c.Hand->Value(), 0, 1e-9);
  // A move with the button held but the hand not selected changes nothing.
  c.Hand->Unselect();
  const TKVHitTestGeometry g = c.Clock->MouseGeometry();
  // Called on the hand itself, past the element list. Had the move been taken, the value would be
  // 0.125 for 3 o'clock.
  c.Hand->MouseMove({ssLeft}, c.At(0, 40).X, c.At(0, 40).Y, g);
  EXPECT_NEAR(c.Hand->Value(), 0, 1e-9);
}

TEST_F(AnalogClock, AControlHandTurnsWithTheWheelWithinTwelveHours) {
  TClockWithHand c;
  c.Hand->SetValue(0);
  c.Hand->Hand()->SetSelected(true);
  const TKVHitTestGeometry g = c.Clock->MouseGeometry();
  EXPECT_FALSE(TClockWithHand().Hand->MouseWheel({}, -1, 0, 0, g)) << "an unselected hand takes no wheel";
  // A notch is 30 seconds, 1/2880 of a day. Three back from 0 wrap below 12 o'clock to 0.5 -
  // 3/2880, which is 11:58:30 and so 115830 as digits.
  for (int i = 0; i < 3; ++i) c.Clock->Elements()->MouseWheel({}, -1, 10, 10, g);
  EXPECT_NEAR(c.Hand->Value(), 0.5 - 3.0 / 2880, 1e-12);
  uint16_t h, m, s, ms;
  DecodeTime(c.Hand->Value(), h, m, s, ms);
  EXPECT_EQ(h * 10000 + m * 100 + s, 115830);
  for (int i = 0; i < 4; ++i) c.Clock->Elements()->MouseWheel({}, 1, 10, 10, g);
  // Four forward from 11:58:30 cross 12 o'clock and leave half a minute: the half day is taken
  // off, not kept as 12:00:30. Each of the seven notches has sent one value.
  EXPECT_NEAR(c.Hand->Value(), 1.0 / 2880, 1e-12);
  EXPECT_EQ(c.Sent.size(), 7u);
}

// The selected colours only while the clock has the focus (headless: never).
TEST_F(AnalogClock, AControlHandsColours) {
  TClockWithHand c;
  TKRExternalControlClockHand* hand = c.Hand->Hand();
  EXPECT_EQ(hand->GetColor(), 0xFF0000FFu);
  hand->SetColor(0xFF112233);
  hand->SetSelected(true);
  EXPECT_EQ(hand->GetColor(), 0xFF112233u) << "selected, but the clock has no focus";
  c.Hand->MouseEnter(1, 1);
  // The colour under the mouse needs no focus, unlike the selected one: it shows here although the
  // clock has none.
  EXPECT_EQ(hand->GetColor(), 0xFFFFA500u);
  c.Hand->MouseLeave();
  EXPECT_EQ(hand->GetColor(), 0xFF112233u);
}

TEST_F(AnalogClock, HandElementsMatchTheirGolden) {
  TClockWithHand c;
  c.Clock->SetBounds(0, 0, 200, 200);
  auto* pinHand = TKRExternalClockHandElement::Create(c.Clock.Object);
  c.Clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(pinHand));
  pinHand->Hand()->SetColor(0xFFFF00FF);
  pinHand->Hand()->Animation()->SetEnabled(false);
  pinHand->SetTimeSource(tsValue);
  pinHand->SetValue(At(1, 30, 0));
  c.Hand->SetValue(At(8, 0, 0));
  // Only the clock gets this time; the two hand elements keep 1:30 and 8:00, so the golden shows
  // three separate times.
  Show(c.Clock.Object, At(4, 52, 10));
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(200, 200, Pixels(c.Clock.Object)), "analog-clock-hands"));
}

// Four threads send times to a clock and to a pin-driven hand while both
// animate and the main thread paints: bounded work, clean under the sanitizers.
TEST_F(AnalogClock, FourThreadsSendTimesWhileItAnimatesAndPaints) {
  TOwned<TKRAnalogClock> clock;
  for (TKRClockHand* hand : {static_cast<TKRClockHand*>(clock->Hands()->Seconds()), clock->Hands()->Hours(),
                             clock->Hands()->Minutes()}) {
    // Animated discrete hands are needed here: sweeping ones would follow at once, and no
    // animation would be running while the values come in.
    hand->Animation()->SetEnabled(true);
    hand->SetDiscrete(true);
  }
  auto* hand = TKRExternalClockHandElement::Create(clock.Object);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(hand));
  hand->SetTimeSource(tsValue);
  clock->SetTimeSource(tsValue);
  Ref<TRZDateTimeSourcePin> toClock = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  Ref<TRZDateTimeSourcePin> toHand = TRZDateTimeSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(toClock->Connect(clock->InputPin()));
  ASSERT_TRUE(toHand->Connect(hand->InputPin()));
  // Counted down by each worker as its last act, it lets the painting loop stop as soon as the
  // sending is over.
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 500; ++i) {
        const TDateTime t = At((w * 5 + i) % 24, i % 60, (i * 7) % 60);
        // Even workers send to the clock and odd ones to the hand, so each pin has two threads
        // writing at once.
        if (w % 2) toHand->SetValue(t);
        else toClock->SetValue(t);
      }
      --running;
    });
  std::vector<uint32_t> pixels(160 * 160);
  // The main thread paints, moves the time and runs its queue for as long as values arrive, but at
  // most 2,000 rounds, so the loop ends even if the workers are slow.
  for (int round = 0; round < 2000 && running > 0; ++round) {
    clock->IntRender(0, 0, 160, 160, pixels.data(), 160, 160);
    FTime->AdvanceMs(10);
    ProcessMainThreadExecuteQueueAll();
  }
  // The workers use locals of this test by reference and must be joined before it returns. A
  // thread destroyed unjoined ends the program, so no ASSERT, which returns early, may stand
  // between their start and this line.
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(running, 0);
  // Runs what the workers queued after the last round, while the clock and the hand still exist.
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::Testing
