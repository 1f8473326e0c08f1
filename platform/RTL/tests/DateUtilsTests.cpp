/*
 * Checks date encoding, decoding, stepping, time zone conversion, formatting and parsing against
 * fixed expected results. A TDateTime is a day count whose fraction is the time of day, and many
 * cases sit on both sides of day zero because the fraction changes direction there. One table of
 * dates drives both the calendar test near the top and the text round trip at the end. Encode
 * turns parts into a value, Decode goes back, and Text makes the parts comparable and printable.
 * Formatting and parsing tests pass their own settings, except for one block that changes the
 * process-wide settings and then puts them back.
 */
#include <gtest/gtest.h>

#include "System.DateUtils.h"
#include "RtlTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

using namespace Korvane;

namespace {

// The field order matches the argument order of EncodeDateTime, so the brace-initialised rows read
// like a date. The parts may be out of range: the tests for invalid input fill them with values
// such as hour 24.
struct TParts {
  uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
};

// Expected values from Python's datetime: the serial value by the platform's
// rule (day count from 1899-12-30, the time of day subtracted before it),
// date.toordinal() (the time stamp's day), the milliseconds of the day,
// isoweekday() and the Unix seconds truncated toward zero.
struct TDateCase {
  TParts Parts;
  // The whole part is the signed day and the size of the fraction is the time. -1.25 is day -1
  // plus a quarter day, so 1899-12-29 06:00, not 18:00 on the day before.
  double Serial;
  // Day 1 is 0001-01-01, so this is the whole part of Serial plus 693594: 25569 + 693594 = 719163
  // for 1970-01-01.
  int32_t Ordinal;
  // Counts forward from midnight on both sides of day zero: -1.25 has 21600000, which is six
  // hours.
  int32_t MSecOfDay;
  // Monday is 1 and Sunday is 7.
  uint16_t IsoWeekday;
  // Truncation shows before 1970: 1969-12-31 23:59:59.500 is half a second before the epoch and
  // gives 0, not -1.
  int64_t Unix;
};

// The rows cover both sides of day zero, the first and last supported days, 1900 without a leap
// day, and the last day of 1600 and 2000, where a 400-year cycle ends. Gregorian rules are applied
// to early years too, as in the 1066 row.
const TDateCase kDates[] = {
    {{1899, 12, 30, 0, 0, 0, 0}, 0.0, 693594, 0, 6, -2209161600},
    {{1899, 12, 31, 0, 0, 0, 0}, 1.0, 693595, 0, 7, -2209075200},
    {{1899, 12, 29, 6, 0, 0, 0}, -1.25, 693593, 21600000, 5, -2209226400},
    {{1899, 12, 30, 6, 0, 0, 0}, 0.25, 693594, 21600000, 6, -2209140000},
    {{1900, 1, 1, 0, 0, 0, 0}, 2.0, 693596, 0, 1, -2208988800},
    {{1900, 2, 28, 0, 0, 0, 0}, 60.0, 693654, 0, 3, -2203977600},
    {{1900, 3, 1, 0, 0, 0, 0}, 61.0, 693655, 0, 4, -2203891200},
    {{1970, 1, 1, 0, 0, 0, 0}, 25569.0, 719163, 0, 4, 0},
    {{1969, 12, 31, 23, 59, 59, 500}, 25568.99999421296, 719162, 86399500, 3, 0},
    {{2000, 2, 29, 12, 34, 56, 789}, 36585.5242683912, 730179, 45296789, 2, 951827696},
    {{2024, 12, 31, 23, 59, 59, 999}, 45657.999999988424, 739251, 86399999, 2, 1735689599},
    {{1, 1, 1, 0, 0, 0, 0}, -693593.0, 1, 0, 1, -62135596800},
    {{1, 1, 1, 12, 0, 0, 0}, -693593.5, 1, 43200000, 1, -62135553600},
    {{9999, 12, 31, 23, 59, 59, 999}, 2958465.9999999884, 3652059, 86399999, 5, 253402300799},
    {{1600, 2, 29, 18, 0, 0, 0}, -109512.75, 584082, 64800000, 2, -11670933600},
    {{1752, 9, 14, 0, 0, 0, 1}, -53797.000000011576, 639797, 1, 4, -6857222399},
    {{1066, 10, 14, 9, 30, 0, 0}, -304324.3958333333, 389270, 34200000, 7, -28502721000},
    {{2038, 1, 19, 3, 14, 8, 0}, 50424.13481481482, 744018, 11648000, 2, 2147483648},
    {{2000, 12, 31, 23, 0, 0, 0}, 36891.958333333336, 730485, 82800000, 7, 978303600},
    {{1600, 12, 31, 0, 0, 0, 0}, -109206.0, 584388, 0, 7, -11644560000},
    {{2001, 1, 1, 0, 0, 0, 0}, 36892.0, 730486, 0, 1, 978307200},
};

TDateTime Encode(const TParts& p) {
  return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
}

TParts Decode(TDateTime v) {
  TParts p{};
  DecodeDateTime(v, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
  return p;
}

// TParts has no equality operator, so tests compare these texts, and a failure then prints a
// readable date. The buffer holds any input: seven numbers of up to five digits, six separators
// and the terminator need 42 bytes.
std::string Text(const TParts& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second, p.MSec);
  return buf;
}

TEST(DateUtils, EncodeAndDecodeAgreeWithPythonsCalendar) {
  for (const TDateCase& c : kDates) {
    SCOPED_TRACE(Text(c.Parts));
    const TDateTime v = Encode(c.Parts);
    // Exact equality of doubles, not nearness: the encoder must arrive at the very value the
    // table's literal stands for.
    EXPECT_EQ(v, c.Serial);
    // Decodes the table's value rather than v, so that matching errors in encoder and decoder
    // cannot cancel out.
    EXPECT_EQ(Text(Decode(c.Serial)), Text(c.Parts));
    const TTimeStamp ts = DateTimeToTimeStamp(c.Serial);
    EXPECT_EQ(ts.Date, c.Ordinal);
    EXPECT_EQ(ts.Time, c.MSecOfDay);
    EXPECT_EQ(TimeStampToDateTime(ts), c.Serial);
    EXPECT_EQ(DayOfTheWeek(c.Serial), c.IsoWeekday);
    // DayOfWeek starts at Sunday = 1, so ISO Sunday 7 becomes 7 % 7 + 1 = 1 and ISO Monday 1
    // becomes 2.
    EXPECT_EQ(DayOfWeek(c.Serial), c.IsoWeekday % 7 + 1);
    EXPECT_EQ(DateTimeToUnix(c.Serial), c.Unix);
    // Unix seconds have dropped the milliseconds, so only rows without them can be rebuilt from
    // the seconds.
    if (c.Parts.MSec == 0) {
      EXPECT_EQ(UnixToDateTime(c.Unix), c.Serial);
    }
  }
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, DateDelta);
}

TEST(DateUtils, DecodingRoundsToTheMillisecond) {
  // One millisecond as a fraction of a day, the unit of TDateTime.
  const double ms = 1.0 / MSecsPerDay;
  EXPECT_EQ(DateTimeToTimeStamp(0.4 * ms).Time, 0);
  EXPECT_EQ(DateTimeToTimeStamp(0.6 * ms).Time, 1);
  // Just short of midnight rounds into the next day; before day 0 the rule
  // makes the fraction count forward from the day's start.
  EXPECT_EQ(Text(Decode(1 - 0.2 * ms)), "1899-12-31 00:00:00.000");
  // In milliseconds the value is about -172799999.8, which rounds to -172800000, exactly day -2.
  // Splitting off day -1 first and rounding its fraction up would end at 1899-12-30 instead.
  EXPECT_EQ(Text(Decode(-2 + 0.2 * ms)), "1899-12-28 00:00:00.000");
  EXPECT_EQ(Text(Decode(-1.5)), "1899-12-29 12:00:00.000");
}

TEST(DateUtils, InvalidPartsRaiseTheEncodeErrors) {
  struct TYMD {
    uint16_t Year, Month, Day;
  };
  // Each row breaks one limit: February 29 in a common year and in 1900, a year below 1 or above
  // 9999, a month of 0 or 13, a day of 0, and a 31st in a 30-day month.
  const TYMD badDates[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                           {2000, 0, 1},  {2000, 13, 1}, {2000, 1, 0}, {2000, 4, 31}};
  for (const TYMD& p : badDates) {
    SCOPED_TRACE(Text({p.Year, p.Month, p.Day, 0, 0, 0, 0}));
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(p.Year, p.Month, p.Day); }), "Invalid argument to date encode");
    // 7 is a marker. A failing Try function has to leave its output argument as it was, so a
    // caller can preload a default; the parser tests below use the same check.
    TDateTime untouched = 7;
    EXPECT_FALSE(TryEncodeDate(p.Year, p.Month, p.Day, untouched));
    EXPECT_EQ(untouched, 7);
  }
  const TParts badTimes[] = {{0, 0, 0, 24, 0, 0, 0}, {0, 0, 0, 0, 60, 0, 0}, {0, 0, 0, 0, 0, 60, 0},
                             {0, 0, 0, 0, 0, 0, 1000}};
  for (const TParts& p : badTimes) {
    SCOPED_TRACE(Text(p));
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(p.Hour, p.Minute, p.Second, p.MSec); }),
              "Invalid argument to time encode");
    // The date given here is valid, so the time is the sole cause of failure and its message must
    // come through.
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDateTime(2000, 1, 1, p.Hour, p.Minute, p.Second, p.MSec); }),
              "Invalid argument to time encode");
  }
  // The last millisecond of a day still encodes to less than 1.
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
}

TEST(DateUtils, ValuesOutsideTheCalendarRaiseInsteadOfDecodingGarbage) {
  // NaN compares false with every number, so a range check must be phrased to reject it. -693594
  // and 2958466 lie one day outside the calendar on either side. -1e18 would fit a 64-bit day
  // count, but its milliseconds would not.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, -693594.0, 2958466.0, -1e18};
  for (double v : bad) {
    SCOPED_TRACE(v);
    EXPECT_THROW(DateTimeToTimeStamp(v), EConvertError);
    EXPECT_THROW(FormatDateTime("c", v), EConvertError);
    EXPECT_THROW(DayOfWeek(v), EConvertError);
  }
  EXPECT_EQ(ConvertErrorOf([] { DateTimeToTimeStamp(1e300); }), "'1E300' is not a valid date and time");

  // The time comes first and the date second. The rows are a negative time, a time of a full day,
  // day 0 below the first ordinal 1, and 3652060, one past the ordinal of 9999-12-31.
  const TTimeStamp badStamps[] = {{-1, 1}, {MSecsPerDay, 1}, {0, 0}, {0, 3652060}};
  for (const TTimeStamp& ts : badStamps) EXPECT_THROW(TimeStampToDateTime(ts), EConvertError);
  // The message writes the date before the time, so time 5 on date 0 reads 0.5.
  EXPECT_EQ(ConvertErrorOf([] { TimeStampToDateTime({5, 0}); }), "'0.5' is not a valid timestamp");
}

TEST(DateUtils, CalendarFacts) {
  // 1900 and 2100 divide by 100 but not by 400 and are common years; 1600 and 2000 divide by 400
  // and are leap years.
  const std::pair<uint16_t, bool> leap[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true},
                                            {2100, false}, {1600, true}, {4, true},      {1, false}};
  for (auto [year, isLeap] : leap) {
    EXPECT_EQ(IsLeapYear(year), isLeap) << year;
    EXPECT_EQ(DaysInAYear(year), isLeap ? 366 : 365) << year;
    EXPECT_EQ(DaysInAMonth(year, 2), isLeap ? 29 : 28) << year;
  }
  EXPECT_EQ(DaysInAMonth(2023, 4), 30);
  EXPECT_EQ(DaysInAMonth(2023, 12), 31);
  // A bad month is expected to raise ERangeError here, whereas the encoders are expected to raise
  // EConvertError.
  EXPECT_THROW(DaysInAMonth(2023, 0), ERangeError);
  EXPECT_THROW(DaysInAMonth(2023, 13), ERangeError);
}

TEST(DateUtils, RecodeReplacesOnePartAndKeepsTheRule) {
  // A leap day with differing time parts, so that replacing the wrong part would show in the text.
  const TDateTime v = EncodeDateTime(2000, 2, 29, 13, 4, 5, 7);
  EXPECT_EQ(Text(Decode(RecodeYear(v, 2004))), "2004-02-29 13:04:05.007");
  EXPECT_EQ(Text(Decode(RecodeMonth(v, 3))), "2000-03-29 13:04:05.007");
  EXPECT_EQ(Text(Decode(RecodeDay(v, 1))), "2000-02-01 13:04:05.007");
  EXPECT_EQ(Text(Decode(RecodeHour(v, 0))), "2000-02-29 00:04:05.007");
  EXPECT_EQ(Text(Decode(RecodeMinute(v, 59))), "2000-02-29 13:59:05.007");
  EXPECT_EQ(Text(Decode(RecodeSecond(v, 0))), "2000-02-29 13:04:00.007");
  EXPECT_EQ(Text(Decode(RecodeMilliSecond(v, 999))), "2000-02-29 13:04:05.999");
  // 2001 has no February 29. The day is not moved to the 28th; the call raises.
  EXPECT_THROW(RecodeYear(v, 2001), EConvertError);
  EXPECT_THROW(RecodeMonth(v, 13), EConvertError);
  EXPECT_THROW(RecodeHour(v, 24), EConvertError);
  // Before day 0 the time is subtracted.
  EXPECT_EQ(RecodeHour(-1.25, 18), -1.75);
  // Day zero belongs to 1899 but its time is added, not subtracted, so recoding the same year must
  // return 0.25 unchanged.
  EXPECT_EQ(RecodeYear(0.25, 1899), 0.25);
}

TEST(DateUtils, SteppingAndSpansCountAcrossDayZero) {
  // Plain arithmetic would give -0.75 (1899-12-30 18:00) and a span of 1.5 days.
  EXPECT_EQ(IncDay(0.25, -1), -1.25);
  EXPECT_EQ(IncDay(-1.25, 1), 0.25);
  EXPECT_EQ(MilliSecondsBetween(-1.25, 0.25), int64_t{MSecsPerDay});
  // The arguments are in reverse order and the span is still positive.
  EXPECT_EQ(SecondsBetween(0.25, -1.25), int64_t{SecsPerDay});

  // 06:00 on 1899-12-29 plus 20 hours is 02:00 the next day, which crosses from a negative value
  // to a positive one.
  EXPECT_EQ(IncHour(-1.25, 20), EncodeDateTime(1899, 12, 30, 2, 0, 0, 0));
  EXPECT_EQ(IncMinute(-1.25, 24 * 60), 0.25);
  EXPECT_EQ(IncSecond(EncodeDateTime(1969, 12, 31, 23, 59, 59, 0)), 25569.0);
  // The default step of one carries from the milliseconds through every part up to the year.
  EXPECT_EQ(IncMilliSecond(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)), EncodeDate(2025, 1, 1));
  // 366 days lead to the same date a year later because February 29, 2024 lies in between.
  EXPECT_EQ(IncDay(EncodeDate(2024, 2, 28), 366), EncodeDate(2025, 2, 28));
  const TDateTime t = EncodeDateTime(2000, 1, 1, 0, 0, 0, 0);
  // Whole seconds are counted, so 1999 ms is 1 and not 2.
  EXPECT_EQ(SecondsBetween(t, IncMilliSecond(t, 1999)), 1);
  EXPECT_EQ(MilliSecondsBetween(t, IncMilliSecond(t, 1999)), 1999);

  EXPECT_THROW(IncDay(EncodeDate(9999, 12, 31)), EConvertError);
  EXPECT_THROW(IncMilliSecond(EncodeDate(1, 1, 1), -1), EConvertError);
  // A step this large must raise rather than wrap round when it is scaled or added.
  EXPECT_THROW(IncDay(0, std::numeric_limits<int64_t>::max()), EConvertError);
  EXPECT_THROW(UnixToDateTime(std::numeric_limits<int64_t>::min()), EConvertError);
}

TEST(DateUtils, SystemClockTimePoints) {
  using namespace std::chrono;
  const TDateTime v = EncodeDateTime(2000, 2, 29, 12, 34, 56, 789);
  const system_clock::time_point tp = sys_days{year{2000} / 2 / 29} + 12h + 34min + 56s + 789ms;
  EXPECT_EQ(DateTimeToTimePoint(v), tp);
  EXPECT_EQ(TimePointToDateTime(tp), v);
  // Instants before 1970 floor to the millisecond before.
  EXPECT_EQ(TimePointToDateTime(system_clock::time_point{} - 1ns), EncodeDateTime(1969, 12, 31, 23, 59, 59, 999));
  // 1899 is still within reach of a 64-bit nanosecond count, which covers about 292 years on each
  // side of 1970.
  EXPECT_EQ(DateTimeToTimePoint(-1.25), sys_days{year{1899} / 12 / 29} + 6h);
  // The clock's nanosecond count spans fewer years than TDateTime.
  EXPECT_THROW(DateTimeToTimePoint(EncodeDate(1, 1, 1)), EConvertError);
}

// The fixed local times below hold for a zone one hour ahead of UTC in winter and two in summer,
// so tests that rely on them must use this fixture, not plain TEST.
class DateUtilsZone : public TFixedZoneTest {};

TEST_F(DateUtilsZone, LocalAndUTC) {
  struct TCase {
    TParts UTC, Local;
  };
  // Local times from Python's time.localtime under the same TZ.
  const TCase cases[] = {
      {{2024, 1, 15, 12, 0, 0, 0}, {2024, 1, 15, 13, 0, 0, 0}},
      {{2024, 7, 15, 12, 0, 0, 250}, {2024, 7, 15, 14, 0, 0, 250}},
      {{2024, 3, 31, 10, 0, 0, 0}, {2024, 3, 31, 12, 0, 0, 0}},
      {{2024, 3, 30, 23, 30, 0, 0}, {2024, 3, 31, 0, 30, 0, 0}},
      {{1899, 12, 29, 23, 30, 0, 0}, {1899, 12, 30, 0, 30, 0, 0}},
      {{1601, 1, 1, 0, 0, 0, 0}, {1601, 1, 1, 1, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Text(c.UTC));
    // The 1899 row crosses day zero: 23:30 on December 29 is about -1.979, and an hour later is
    // about 0.021. Adding 1/24 to the raw value would give 22:30 on the 29th.
    EXPECT_EQ(Text(Decode(UTCToLocal(Encode(c.UTC)))), Text(c.Local));
    EXPECT_EQ(Text(Decode(LocalToUTC(Encode(c.Local)))), Text(c.UTC));
  }
  // A skipped local time (02:30 on the spring day) and a repeated one (02:30 on
  // the autumn day) take the offset in force before the change.
  EXPECT_EQ(Text(Decode(LocalToUTC(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0)))), "2024-03-31 01:30:00.000");
  // Summer time, two hours ahead, is still in force at the first 02:30, which gives 00:30 UTC; the
  // second would be 01:30 UTC.
  EXPECT_EQ(Text(Decode(LocalToUTC(EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)))), "2024-10-27 00:30:00.000");
}

// File times count 100-nanosecond ticks from 1601-01-01 UTC. The extra 9999 ticks are just under a
// millisecond and must be cut off, not rounded up to .124.
TEST_F(DateUtilsZone, FileTimesAreUTCTicksShownLocally) {
  // 2024-07-15 12:00:00.123 UTC (summer, UTC+2).
  EXPECT_EQ(Text(Decode(FileTimeToDateTime(133655184001230000ull + 9999))), "2024-07-15 14:00:00.123");
  EXPECT_EQ(Text(Decode(FileTimeToDateTime(0))), "1601-01-01 01:00:00.000");
  EXPECT_THROW(FileTimeToDateTime(std::numeric_limits<uint64_t>::max()), EConvertError);
}

// The readings are taken in a fixed order, so each value can be bounded by those before and after
// it. Moving a call would break the comparisons.
TEST_F(DateUtilsZone, TheClockReadsLocalAndUTCTime) {
  // The bounds from the clock NowUTC reads: std::time follows a coarser clock,
  // which can still show the last second when the fine one has passed it.
  auto seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t{ts.tv_sec};
  };
  const int64_t before = seconds();
  const TDateTime utc1 = NowUTC();
  const TDateTime now = Now();
  const TDateTime today = Date();
  const TDateTime time = Time();
  const TDateTime utc2 = NowUTC();
  const int64_t after = seconds();
  EXPECT_GE(DateTimeToUnix(utc1), before);
  EXPECT_LE(DateTimeToUnix(utc2), after);
  EXPECT_LE(UTCToLocal(utc1), now);
  EXPECT_LE(now, UTCToLocal(utc2));
  const TDateTime later = UTCToLocal(utc2);
  // Midnight may pass between the calls to Now and Date, so either day is accepted. Floor gives
  // the day here because present-day values are positive.
  EXPECT_TRUE(today == std::floor(now) || today == std::floor(later));
  // Time may have wrapped to zero at midnight, so it is checked for its range and not against now.
  EXPECT_GE(time, 0.0);
  EXPECT_LT(time, 1.0);
}

// Returns a copy, so a test can change fields without affecting other tests.
TFormatSettings Invariant() { return TFormatSettings::Invariant(); }

TEST(DateUtilsFormat, PatternLetters) {
  const TDateTime v = EncodeDateTime(2000, 2, 29, 13, 4, 5, 7); // a Tuesday
  // An m after an hour means minutes, otherwise the month, while n means minutes in either place.
  // An AM/PM marker turns the hour to the 12-hour clock even though it comes after it, so the
  // formatter must know of it before writing the hour. Quoted text and unknown letters are copied,
  // and a missing closing quote ends with the pattern.
  const std::pair<const char*, const char*> cases[] = {
      {"d/m/yy", "29/2/00"},
      {"dd/mm/yyyy", "29/02/2000"},
      {"DD/MM/YYYY", "29/02/2000"},
      {"yyyy-mm-dd", "2000-02-29"},
      {"ddd dddd", "Tue Tuesday"},
      {"mmm mmmm", "Feb February"},
      {"ddddd", "2/29/2000"},
      {"dddddd", "Tuesday, February 29, 2000"},
      {"h:m", "13:4"},
      {"hh:mm:ss.zzz", "13:04:05.007"},
      {"h:n:s.z", "13:4:5.7"},
      {"hh mm", "13 04"},
      {"hh:nn am/pm", "01:04 pm"},
      {"h AM/PM", "1 PM"},
      {"h a/p", "1 p"},
      {"h ampm", "1 PM"},
      {"t", "1:04 PM"},
      {"tt", "1:04:05 PM"},
      {"c", "2/29/2000 1:04:05 PM"},
      {"'day' d \"of\" mmmm", "day 29 of February"},
      {"'hh:mm' hh", "hh:mm 13"},
      {"'unterminated", "unterminated"},
      {"", ""},
      {"[x] e", "[x] e"},
  };
  for (auto [format, expected] : cases) EXPECT_EQ(FormatDateTime(format, v, Invariant()), expected) << format;

  TFormatSettings fs = Invariant();
  // The / and : in a pattern stand for the separators in the settings and are not printed as
  // written.
  fs.DateSeparator = '.';
  fs.TimeSeparator = '-';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v, fs), "29.02.2000 13-04");
  // Both name lists start at index 0, with Sunday and January, so 2 is Tuesday and 1 is February.
  fs.ShortDayNames[2] = "Di";
  fs.LongMonthNames[1] = "Februar";
  EXPECT_EQ(FormatDateTime("ddd d. mmmm", v, fs), "Di 29. Februar"); // names from the settings
  fs.ShortDateFormat = "ddddd"; // names itself: stops instead of recursing forever
  // The date is at midnight, so no time is added and the text stays empty.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2000, 1, 1), fs), "");
}

TEST(DateUtilsFormat, ClockHoursAndTheDefaultTexts) {
  const TFormatSettings fs = Invariant();
  // On the 12-hour clock hour 0 is written as 12, and so is noon; the marker alone tells them
  // apart.
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(0, 30, 0, 0), fs), "12:30 AM");
  EXPECT_EQ(FormatDateTime("h:nn AMPM", EncodeTime(12, 30, 0, 0), fs), "12:30 PM");
  EXPECT_EQ(FormatDateTime("h:nn", EncodeTime(0, 30, 0, 0), fs), "0:30");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25, fs), "1899-12-29 06:00");

  EXPECT_EQ(DateToStr(EncodeDate(2024, 1, 5), fs), "1/5/2024");
  // The 600 ms are dropped, not rounded up to 3:04:06.
  EXPECT_EQ(TimeToStr(EncodeTime(15, 4, 5, 600), fs), "3:04:05 PM");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 5, 15, 4, 5, 0), fs), "1/5/2024 3:04:05 PM");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 5), fs), "1/5/2024"); // midnight shows no time
  // Zero is a real date and is not shown as blank.
  EXPECT_EQ(DateTimeToStr(0, fs), "12/30/1899");
  // The pattern used for logged values: short date, long time and milliseconds.
  EXPECT_EQ(FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat + ".zzz",
                           EncodeDateTime(2024, 1, 5, 15, 4, 5, 60), fs),
            "1/5/2024 3:04:05 PM.060");

  // The overloads without settings use the process-wide ones.
  TFormatSettings saved = FormatSettings();
  FormatSettings().ShortDateFormat = "yyyy/mm/dd";
  // This replaces the / of the pattern above, so the text gets hyphens.
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(DateToStr(EncodeDate(2024, 1, 5)), "2024-01-05");
  EXPECT_EQ(StrToDate("2024-1-5"), EncodeDate(2024, 1, 5));
  // The settings are shared by the whole process, so leaving them changed would alter later calls
  // that pass none.
  FormatSettings() = saved;
}

TEST(DateUtilsParse, Dates) {
  const TFormatSettings us = Invariant();
  TFormatSettings de = Invariant();
  // The pattern sets the order of day, month and year; the separator is a setting of its own.
  de.ShortDateFormat = "dd.mm.yyyy";
  de.DateSeparator = '.';
  TFormatSettings iso = Invariant();
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = '-';

  EXPECT_EQ(StrToDate("2/29/2000", us), EncodeDate(2000, 2, 29));
  EXPECT_EQ(StrToDate("  02/29/2000 ", us), EncodeDate(2000, 2, 29));
  EXPECT_EQ(StrToDate("12/29/1899", us), -1.0);
  EXPECT_EQ(StrToDate("29.02.2000", de), EncodeDate(2000, 2, 29));
  EXPECT_EQ(StrToDate("2000-02-29", iso), EncodeDate(2000, 2, 29));
  // Year 1 written with four digits is taken as it stands and not moved near the present.
  EXPECT_EQ(StrToDate("0001-01-01", iso), EncodeDate(1, 1, 1));

  // Without a year: this year. A two-digit year: within 50 years of this one.
  uint16_t y, m, d;
  DecodeDate(Date(), y, m, d);
  EXPECT_EQ(StrToDate("1/15", us), EncodeDate(y, 1, 15));
  EXPECT_EQ(StrToDate("1/15/" + std::to_string(y % 100), us), EncodeDate(y, 1, 15));
  EXPECT_EQ(StrToDate("1/15/" + std::to_string((y + 49) % 100), us), EncodeDate(static_cast<uint16_t>(y + 49), 1, 15));
  // The window runs from 50 years back to 49 ahead, so each two-digit year has one meaning. If
  // this year were 2024, 73 would be 2073 and 74 would be 1974.
  EXPECT_EQ(StrToDate("1/15/" + std::to_string((y + 50) % 100), us), EncodeDate(static_cast<uint16_t>(y - 50), 1, 15));

  // A month of 13 is not swapped with the day to make it fit, a year alone is not a date, and
  // trailing text or a time is refused. The ten-digit number must fail rather than overflow into a
  // valid part.
  const char* bad[] = {"", "   ", "2/30/2000", "13/1/2000", "2/29/1900", "1/2/3/4", "1//2000", "2/29/2000x",
                       "abc", "1/2/10000", "1/0/2000", "2000", "1-2-2000", "1/2/2000 1:00", "9999999999/1/1"};
  for (const char* s : bad) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryStrToDate(s, untouched, us)) << s;
    EXPECT_EQ(untouched, 7) << s;
  }
  TDateTime v = 0;
  EXPECT_FALSE(TryStrToDate("2/29/2000", v, de)) << "the order follows the settings";
  EXPECT_EQ(ConvertErrorOf([&] { StrToDate("2/30/2000", us); }), "'2/30/2000' is not a valid date");
}

TEST(DateUtilsParse, Times) {
  const TFormatSettings fs = Invariant();
  // Digits after the decimal separator are a fraction of a second: .5 is 500 ms and .007 is 7 ms.
  // 12 AM is hour 0 and 12 PM is noon.
  const std::pair<const char*, TDateTime> good[] = {
      {"1:04:05 PM", EncodeTime(13, 4, 5, 0)},
      {"1:04:05 pm", EncodeTime(13, 4, 5, 0)},
      {"13:04", EncodeTime(13, 4, 0, 0)},
      {" 13:04:05.007 ", EncodeTime(13, 4, 5, 7)},
      {"13:04:05.5", EncodeTime(13, 4, 5, 500)},
      {"13:04:05.25", EncodeTime(13, 4, 5, 250)},
      {"12:00 AM", 0.0},
      {"12:00 PM", 0.5},
      {"0:30 AM", EncodeTime(0, 30, 0, 0)},
      {"3 PM", EncodeTime(15, 0, 0, 0)},
      {"23:59:59.999", EncodeTime(23, 59, 59, 999)},
  };
  for (auto [text, expected] : good) EXPECT_EQ(StrToTime(text, fs), expected) << text;

  TFormatSettings dot = fs;
  dot.TimeSeparator = '.';
  dot.DecimalSeparator = ',';
  // These markers end in the character that also separates hours from minutes, so the parser must
  // not take that dot for a separator.
  dot.TimeAMString = "vorm.";
  dot.TimePMString = "nachm.";
  EXPECT_EQ(StrToTime("13.04.05,007", dot), EncodeTime(13, 4, 5, 7));
  EXPECT_EQ(StrToTime("1.04 nachm.", dot), EncodeTime(13, 4, 0, 0));

  // A lone hour needs a marker: 3 fails although 3 PM is accepted. An hour of 13 does not go with
  // PM, and a fraction may have at most three digits.
  const char* bad[] = {"", "3", "24:00", "13:00 PM", "12:60", "1:2:60", "1:2:3.4567", "1:", "1:2:", "1:2:3.",
                       "x1:00", "1:00 XM", "1:00:00 PM PM"};
  for (const char* s : bad) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryStrToTime(s, untouched, fs)) << s;
    EXPECT_EQ(untouched, 7) << s;
  }
  EXPECT_EQ(ConvertErrorOf([&] { StrToTime("25:00", fs); }), "'25:00' is not a valid time");
}

TEST(DateUtilsParse, DatesWithTimesAndRoundTrips) {
  const TFormatSettings fs = Invariant();
  EXPECT_EQ(StrToDateTime("2/29/2000 1:04:05 PM", fs), EncodeDateTime(2000, 2, 29, 13, 4, 5, 0));
  EXPECT_EQ(StrToDateTime("2/29/2000", fs), EncodeDate(2000, 2, 29));
  // A time without a date falls on day zero, so the result equals the plain time value.
  EXPECT_EQ(StrToDateTime("13:04", fs), EncodeTime(13, 4, 0, 0));
  EXPECT_EQ(StrToDateTime("12/29/1899 6:00 AM", fs), -1.25);
  // A valid date followed by a bad time fails as a whole; the date is not returned alone.
  for (const char* s : {"2/29/2000 25:00", "2/29/2000 1:00 x", "2/30/2000 1:00", "", "now"}) {
    TDateTime untouched = 7;
    EXPECT_FALSE(TryStrToDateTime(s, untouched, fs)) << s;
    EXPECT_EQ(untouched, 7) << s;
  }
  EXPECT_EQ(ConvertErrorOf([&] { StrToDateTime("x", fs); }), "'x' is not a valid date and time");

  // What the text functions write, the parsers read back (to the second).
  for (const TDateCase& c : kDates) {
    // The milliseconds are set to zero because the default text does not contain them.
    TDateTime v = EncodeDateTime(c.Parts.Year, c.Parts.Month, c.Parts.Day, c.Parts.Hour, c.Parts.Minute,
                                 c.Parts.Second, 0);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v, fs), fs), v) << DateTimeToStr(v, fs);
    // Trunc is right on both sides of day zero: -1.25 belongs to day -1, while floor would give
    // -2, the day before.
    EXPECT_EQ(StrToDate(DateToStr(v, fs), fs), std::trunc(v)) << DateToStr(v, fs);
  }
}

} // namespace
