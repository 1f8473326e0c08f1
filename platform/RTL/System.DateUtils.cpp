/*
 * Converts TDateTime values to and from calendar fields, Unix and file times, local time and text,
 * and steps or compares them, at a resolution of one millisecond. DateTimeToTimeStamp is the
 * common way in: it rounds a value to a day number (day 1 = 0001-01-01) and the milliseconds of
 * that day, from which date, time and text are derived. Stepping and zone shifts run on a linear
 * count of milliseconds built from that pair and come back through FromMSecs, which checks the
 * range. Formatting interprets a format string over a record of parts; parsing reads numbers in
 * the order the short date format gives.
 */
#include "System.DateUtils.h"

#include <time.h>

#include "System.TypInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TDateTime)
KV_TYPE_ALIAS_IMPL(TDate)
KV_TYPE_ALIAS_IMPL(TTime)

namespace {

// Row 0 holds common years and row 1 leap years, so the bool from IsLeapYear serves directly as
// the first index.
constexpr uint16_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr int32_t kMaxDay = 3652059;                 // 9999-12-31
constexpr int64_t kMSecsPerDay = MSecsPerDay;
constexpr int64_t kMinMSecs = kMSecsPerDay;           // 0001-01-01 00:00:00.000
// The last valid day is included whole: the limit is one millisecond before day kMaxDay + 1 would
// begin.
constexpr int64_t kMaxMSecs = (kMaxDay + 1) * kMSecsPerDay - 1;
constexpr int64_t kUnixEpochMSecs = int64_t{DateDelta + UnixDateDelta} * kMSecsPerDay;
constexpr int64_t kFileTimeEpochMSecs = int64_t{584389} * kMSecsPerDay; // 1601-01-01

[[noreturn]] void RaiseDateEncode() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void RaiseTimeEncode() { throw EConvertError("Invalid argument to time encode"); }
[[noreturn]] void RaiseInvalidDateTime(TDateTime AValue) {
  throw EConvertError("'" + FloatToStr(AValue, TFormatSettings::Invariant()) + "' is not a valid date and time");
}

// Day number (day 1 = 0001-01-01) of a valid date.
int32_t DayNumber(int32_t AYear, int32_t AMonth, int32_t ADay) {
  const uint16_t* days = kMonthDays[IsLeapYear(static_cast<uint16_t>(AYear))];
  // Adds the lengths of the months before AMonth, turning the day of the month into the day of the
  // year. AMonth must already be 1 to 12, or the table is read out of bounds.
  for (int32_t m = 1; m < AMonth; ++m) ADay += days[m - 1];
  int32_t y = AYear - 1;
  // Whole years before this one, plus their leap days, plus the day of the year. For 1970-01-01, y
  // = 1969 gives 718685 + 492 - 19 + 4 + 1 = 719163.
  return y * 365 + y / 4 - y / 100 + y / 400 + ADay;
}

// Inverse of DayNumber. It peels off 400-year, 100-year, 4-year and single-year blocks from a
// zero-based day count, then walks the months with what is left. ADayNumber must be at least 1.
void DayToDate(int32_t ADayNumber, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay) {
  int32_t t = ADayNumber - 1;
  int32_t y = (t / 146097) * 400;
  t %= 146097;
  int32_t c = t / 36524;
  t %= 36524;
  // The fourth century of a cycle is one day longer than 36524, so its last day divides out as a
  // fifth century. Day 146097 gives t = 146096 and c = 4; putting 36524 days back into century 3
  // leads to 0400-12-31 instead of a date in year 401.
  if (c == 4) { // the last day of a 400-year cycle
    c = 3;
    t += 36524;
  }
  y += c * 100 + (t / 1461) * 4;
  t %= 1461;
  int32_t n = t / 365;
  t %= 365;
  // The same correction for the 366th day: t = 1460 within a 4-year block gives n = 4, which must
  // become year 3 of the block with t = 365, that is December 31.
  if (n == 4) { // the last day of a leap year
    n = 3;
    t += 365;
  }
  y += n + 1;
  const uint16_t* days = kMonthDays[IsLeapYear(static_cast<uint16_t>(y))];
  int32_t m = 0;
  while (t >= days[m]) t -= days[m++];
  AYear = static_cast<uint16_t>(y);
  AMonth = static_cast<uint16_t>(m + 1);
  ADay = static_cast<uint16_t>(t + 1);
}

// The platform's composition of a date and a time of day (the rule before day 0).
TDateTime Compose(TDateTime ADate, TDateTime ATime) { return ADate < 0 ? ADate - ATime : ADate + ATime; }

// The linear millisecond scale: day number * ms per day + ms of the day.
int64_t ToMSecs(TDateTime AValue) {
  // Differences and sums have to be taken on this scale, because TDateTime itself does not run in
  // time order before day 0: -1.25 is 06:00 of day -1, later than -1.0, which is its midnight.
  TTimeStamp ts = DateTimeToTimeStamp(AValue);
  return int64_t{ts.Date} * kMSecsPerDay + ts.Time;
}

TDateTime FromMSecs(int64_t AMSecs) {
  // The check comes before the split, so the quotient and remainder below are never negative and
  // the day number fits in 32 bits.
  if (AMSecs < kMinMSecs || AMSecs > kMaxMSecs) RaiseDateEncode();
  return TimeStampToDateTime(
      {static_cast<int32_t>(AMSecs % kMSecsPerDay), static_cast<int32_t>(AMSecs / kMSecsPerDay)});
}

// Division rounding toward negative infinity for either sign. C++ truncates toward zero, so -1 /
// 1000 is 0; the remainder is non-zero and the signs differ, so 1 is subtracted, giving -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds east of UTC of the local zone at a Unix time.
int64_t LocalOffset(int64_t AUnixSeconds) {
  time_t t = static_cast<time_t>(AUnixSeconds);
  tm parts{};
  // If the C library cannot break the time down, the zone offset counts as zero and local time
  // equals UTC.
  if (!localtime_r(&t, &parts)) return 0;
  return parts.tm_gmtoff;
}

int64_t UTCToLocalMSecs(int64_t AMSecs) {
  // Floored seconds keep an instant before 1970 in the second it belongs to, so the offset is
  // looked up for the right moment. The milliseconds of AMSecs pass through unchanged.
  return AMSecs + LocalOffset(FloorDiv(AMSecs - kUnixEpochMSecs, 1000)) * 1000;
}

int64_t LocalToUTCMSecs(int64_t AMSecs) {
  // The offsets a day before and after; at most one clock change lies between.
  int64_t local = FloorDiv(AMSecs - kUnixEpochMSecs, 1000);
  // The local reading is used as if it were a Unix time. That is off by the zone offset, but a
  // full day to each side leaves enough room to land before and after a nearby clock change.
  int64_t before = LocalOffset(local - SecsPerDay);
  int64_t after = LocalOffset(local + SecsPerDay);
  // A local time that exists only with the later offset takes it; a skipped or
  // repeated one takes the earlier offset.
  if (before != after && LocalOffset(local - before) != before && LocalOffset(local - after) == after)
    return AMSecs - after * 1000;
  // Example with offsets of 1 h before and 2 h after a change that skips 02:00 to 03:00: 02:30
  // fits neither offset, so the earlier one is used and the result is 01:30 UTC. 03:30 fits only
  // the later one and was already returned above, also as 01:30 UTC.
  return AMSecs - before * 1000;
}

int64_t CheckedMul(int64_t a, int64_t b) {
  int64_t r = 0;
  // An overflowing product is reported as the same EConvertError as a date out of range, rather
  // than wrapping to a plausible value.
  if (__builtin_mul_overflow(a, b, &r)) RaiseDateEncode();
  return r;
}

// Shared by the Inc functions: ACount steps of AUnit milliseconds, either of which way ACount's
// sign points. Working on the linear scale lets a step cross day 0, where the sign of the time
// fraction flips. Product and sum are checked for overflow first, then FromMSecs checks the
// calendar range.
TDateTime IncMSecs(TDateTime AValue, int64_t ACount, int64_t AUnit) {
  int64_t r = 0;
  if (__builtin_add_overflow(ToMSecs(AValue), CheckedMul(ACount, AUnit), &r)) RaiseDateEncode();
  return FromMSecs(r);
}

// ---------------------------------------------------------------------------
// Formatting

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares ASCII letters without regard to case. APos must not exceed the text's length, since the
// subtraction is unsigned. An empty prefix counts as no match, so an empty AM or PM string in the
// settings does not match at every position.
bool StartsWithText(std::string_view AText, size_t APos, std::string_view APrefix) {
  if (APrefix.empty() || AText.size() - APos < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (Lower(AText[APos + i]) != Lower(APrefix[i])) return false;
  return true;
}

// APos must stand on the opening quote, and that same character closes the text, so a double quote
// may appear inside single quotes. An unclosed quote runs to the end of the format.
size_t SkipQuoted(std::string_view AFormat, size_t APos) {
  size_t end = AFormat.find(AFormat[APos], APos + 1);
  return end == std::string_view::npos ? AFormat.size() : end + 1;
}

// Whether the format shows the hour on a 12-hour clock.
bool HasAmPm(std::string_view AFormat) {
  // The whole format is searched ahead of time because the hour usually comes before its marker,
  // as in "h:nn am/pm". Quoted text is skipped so that its letters do not switch the clock.
  for (size_t i = 0; i < AFormat.size();) {
    char c = AFormat[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(AFormat, i);
      continue;
    }
    if (StartsWithText(AFormat, i, "am/pm") || StartsWithText(AFormat, i, "a/p") || StartsWithText(AFormat, i, "ampm"))
      return true;
    ++i;
  }
  return false;
}

// The broken-down value that TDateFormatter reads. FormatDateTime fills it from a single time
// stamp, so the fields belong to the same rounded moment.
struct TParts {
  uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
  uint16_t DayOfWeek; // 1 = Sunday
  // True when the time of day is exactly zero after rounding; the 'c' specifier then leaves the
  // time out.
  bool Midnight;
};

// Interprets a format string and collects the output in FOut. It keeps references to the parts and
// settings, so both must outlive it.
class TDateFormatter {
public:
  TDateFormatter(const TParts& AParts, const TFormatSettings& ASettings) : FParts(AParts), FSettings(ASettings) {}

  // Specifiers that stand for a settings format call this method again with ADepth + 1, adding to
  // the same output. Each call has its own 12-hour flag and last specifier, so a nested format is
  // judged by its own text alone.
  void Append(std::string_view AFormat, int ADepth = 0) {
    if (ADepth > 3) return; // a settings format that names itself
    const bool twelveHours = HasAmPm(AFormat);
    char last = 0; // the last date or time specifier
    for (size_t i = 0; i < AFormat.size();) {
      const char c = AFormat[i];
      const char lc = Lower(c);
      if (c == '\'' || c == '"') {
        // Quoted text up to the matching quote (or the end).
        size_t close = AFormat.find(c, i + 1);
        if (close == std::string_view::npos) close = AFormat.size();
        FOut.append(AFormat.substr(i + 1, close - (i + 1)));
        i = close + 1;
        continue;
      }
      if (lc == 'a') {
        i += AmPm(AFormat, i);
        continue;
      }
      size_t n = 1;
      // A run of the same letter forms one specifier whose length picks the style, regardless of
      // case. Other characters keep n = 1 and are handled one at a time.
      if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's' || lc == 'z' || lc == 't')
        while (i + n < AFormat.size() && Lower(AFormat[i + n]) == lc) ++n;
      switch (lc) {
        case 'd':
          if (n <= 2) Number(FParts.Day, n);
          else if (n == 3) FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1u];
          else if (n == 4) FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1u];
          else if (n == 5) Append(FSettings.ShortDateFormat, ADepth + 1);
          else Append(FSettings.LongDateFormat, ADepth + 1);
          break;
        case 'm':
          // A short 'm' means minutes only when the last specifier was the hour. Separators do not
          // change last, so "yyyy-mm-dd hh:mm" prints the month first and the minutes second.
          if (n <= 2 && last == 'h') Number(FParts.Minute, n);
          else if (n <= 2) Number(FParts.Month, n);
          else if (n == 3) FOut += FSettings.ShortMonthNames[FParts.Month - 1u];
          else FOut += FSettings.LongMonthNames[FParts.Month - 1u];
          break;
        case 'y':
          // One or two letters print the year within its century, padded to two digits: 2005
          // becomes "05". Longer runs print at least four digits.
          if (n <= 2) Number(FParts.Year % 100, 2);
          else Number(FParts.Year, 4);
          break;
        case 'h': {
          uint16_t hour = FParts.Hour;
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          if (twelveHours) hour = hour % 12 == 0 ? 12 : hour % 12;
          Number(hour, n);
          break;
        }
        case 'n': Number(FParts.Minute, n); break;
        case 's': Number(FParts.Second, n); break;
        // Fewer than three letters print the milliseconds unpadded: 7 gives "7" with 'z' and "007"
        // with 'zzz'.
        case 'z': Number(FParts.MSec, n >= 3 ? 3 : 1); break;
        case 't': Append(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, ADepth + 1); break;
        case 'c':
          Append(FSettings.ShortDateFormat, ADepth + 1);
          if (!FParts.Midnight) {
            FOut += ' ';
            Append(FSettings.LongTimeFormat, ADepth + 1);
          }
          break;
        case '/': FOut += FSettings.DateSeparator; break;
        case ':': FOut += FSettings.TimeSeparator; break;
        default: FOut.append(n, c); break;
      }
      if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's' || lc == 'z') last = lc;
      i += n;
    }
  }

  // A mutable reference, so that FormatDateTime can move the finished text out instead of copying
  // it.
  String& Text() { return FOut; }

private:
  void Number(uint32_t AValue, size_t AMinDigits) {
    String digits = std::to_string(AValue);
    if (digits.size() < AMinDigits) FOut.append(AMinDigits - digits.size(), '0');
    FOut += digits;
  }

  // The am/pm marker at APos; answers the characters it took.
  size_t AmPm(std::string_view AFormat, size_t APos) {
    const bool am = FParts.Hour < 12;
    if (StartsWithText(AFormat, APos, "am/pm")) {
      // The marker is copied from the format itself and so keeps its letter case: "AM/PM" gives
      // "AM" or "PM", "am/pm" gives "am" or "pm". The "ampm" form below takes the strings from the
      // settings instead.
      FOut.append(AFormat.substr(am ? APos : APos + 3, 2));
      return 5;
    }
    if (StartsWithText(AFormat, APos, "a/p")) {
      FOut += AFormat[am ? APos : APos + 2];
      return 3;
    }
    if (StartsWithText(AFormat, APos, "ampm")) {
      FOut += am ? FSettings.TimeAMString : FSettings.TimePMString;
      return 4;
    }
    // An 'a' that starts no marker is ordinary text and is copied as it stands.
    FOut += AFormat[APos];
    return 1;
  }

  const TParts& FParts;
  const TFormatSettings& FSettings;
  String FOut;
};

// ---------------------------------------------------------------------------
// Parsing

class TDateScanner {
public:
  // Keeps a reference to the text, which must outlive the scanner. The reading methods skip blanks
  // first and move the position on; after a failed read, a caller that wants to go on has to
  // restore it with SetPos.
  explicit TDateScanner(const String& AText) : FText(AText) {}

  void SkipBlanks() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= ' ') ++FPos;
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  // Up to nine digits; ADigits tells how many were read.
  bool Number(int32_t& AValue, int32_t& ADigits) {
    SkipBlanks();
    AValue = 0;
    ADigits = 0;
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
      // Nine digits at most keep the value below 1,000,000,000, which fits in 32 bits. A tenth
      // digit makes the read fail.
      if (++ADigits > 9) return false;
      AValue = AValue * 10 + (FText[FPos++] - '0');
    }
    return ADigits > 0;
  }
  bool Char(char AChar) {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == AChar) {
      ++FPos;
      return true;
    }
    return false;
  }
  bool Text(const String& AWord) {
    SkipBlanks();
    if (!StartsWithText(FText, FPos, AWord)) return false;
    FPos += AWord.size();
    return true;
  }
  size_t Pos() const { return FPos; }
  void SetPos(size_t APos) { FPos = APos; }

private:
  const String& FText;
  size_t FPos = 0;
};

// The order of day, month and year in a date format: three of 'd', 'm', 'y'.
std::array<char, 3> DateOrder(std::string_view AFormat) {
  std::array<char, 3> order{};
  size_t n = 0;
  for (size_t i = 0; i < AFormat.size() && n < 3;) {
    char c = AFormat[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(AFormat, i);
      continue;
    }
    char lc = Lower(c);
    // Only the first appearance of each letter counts, so "dd/mm/yyyy" yields d, m, y. A format
    // lacking one of the three falls back to month, day, year.
    if ((lc == 'd' || lc == 'm' || lc == 'y') && std::find(order.begin(), order.begin() + n, lc) == order.begin() + n)
      order[n++] = lc;
    ++i;
  }
  if (n < 3) return {'m', 'd', 'y'};
  return order;
}

bool ScanDate(TDateScanner& AScan, const TFormatSettings& ASettings, TDateTime& AValue) {
  int32_t values[3] = {}, digits[3] = {};
  if (!AScan.Number(values[0], digits[0]) || !AScan.Char(ASettings.DateSeparator) ||
      !AScan.Number(values[1], digits[1]))
    return false;
  // A third number is optional. If the separator is not followed by one, the position returns to
  // just after the second number, leaving the rest for the caller to read or reject.
  size_t afterTwo = AScan.Pos();
  int32_t count = 2;
  if (AScan.Char(ASettings.DateSeparator) && AScan.Number(values[2], digits[2])) count = 3;
  else AScan.SetPos(afterTwo);

  uint16_t currentYear, m, d;
  DecodeDate(Date(), currentYear, m, d);
  int32_t year = currentYear, month = 0, day = 0, yearDigits = 4;
  size_t k = 0;
  for (char part : DateOrder(ASettings.ShortDateFormat)) {
    // Skipping the year without advancing k keeps the two numbers matched to month and day: with
    // the order d, m, y, "5/6" is day 5 of month 6.
    if (part == 'y' && count == 2) continue; // no year written: this year
    if (part == 'y') {
      year = values[k];
      yearDigits = digits[k];
    }
    if (part == 'm') month = values[k];
    if (part == 'd') day = values[k];
    ++k;
  }
  // Only years written with one or two digits are moved; "0024" stays year 24. If the current year
  // is 2024, the window runs from 1974 to 2073, so 73 becomes 2073 and 74 becomes 2074, then 1974.
  if (yearDigits <= 2) {
    // Within 50 years of the current one.
    year += currentYear / 100 * 100;
    if (year < currentYear - 50) year += 100;
    else if (year > currentYear + 49) year -= 100;
  }
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  return TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day), AValue);
}

bool ScanTime(TDateScanner& AScan, const TFormatSettings& ASettings, TDateTime& AValue) {
  int32_t hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
  if (!AScan.Number(hour, digits)) return false;
  bool hasMinutes = false;
  if (AScan.Char(ASettings.TimeSeparator)) {
    if (!AScan.Number(minute, digits)) return false;
    hasMinutes = true;
    if (AScan.Char(ASettings.TimeSeparator)) {
      if (!AScan.Number(second, digits)) return false;
      if (AScan.Char(ASettings.DecimalSeparator) || AScan.Char('.')) {
        // A fraction of the second: up to three digits.
        if (!AScan.Number(msec, digits) || digits > 3) return false;
        // The digits are a decimal fraction, so they are scaled by how many were written: ".5" is
        // 500 ms, ".05" is 50 ms and ".005" is 5 ms.
        msec *= digits == 1 ? 100 : digits == 2 ? 10 : 1;
      }
    }
  }
  int half = -1; // 0 = AM, 1 = PM
  if (AScan.Text(ASettings.TimeAMString) || AScan.Text("AM")) half = 0;
  else if (AScan.Text(ASettings.TimePMString) || AScan.Text("PM")) half = 1;
  // A bare number is not accepted as a time; it needs either minutes or an AM/PM marker, as in
  // "10:00" or "10 PM".
  if (half < 0 && !hasMinutes) return false;
  if (half >= 0) {
    if (hour > 12) return false;
    // 12 is the zero hour of each half: 12 AM becomes 0, while 12 PM becomes 0 and then 12. A
    // marker after an hour above 12 was refused just before.
    if (hour == 12) hour = 0;
    if (half == 1) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  return TryEncodeTime(static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
                       static_cast<uint16_t>(msec), AValue);
}

} // namespace

// ---------------------------------------------------------------------------
// Encoding and decoding

bool TryEncodeDate(uint16_t AYear, uint16_t AMonth, uint16_t ADay, TDateTime& ADate) {
  // The month is tested before DaysInAMonth is called, because that function throws for a bad
  // month and this one must answer false. ADate is left untouched on failure.
  if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > DaysInAMonth(AYear, AMonth))
    return false;
  ADate = DayNumber(AYear, AMonth, ADay) - DateDelta;
  return true;
}

TDateTime EncodeDate(uint16_t AYear, uint16_t AMonth, uint16_t ADay) {
  TDateTime result = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, result)) RaiseDateEncode();
  return result;
}

bool TryEncodeTime(uint16_t AHour, uint16_t AMin, uint16_t ASec, uint16_t AMSec, TDateTime& ATime) {
  if (AHour >= 24 || AMin >= 60 || ASec >= 60 || AMSec >= 1000) return false;
  // The result is a fraction of a day from 0 up to, but not including, 1: 06:00 is 21600000 /
  // 86400000 = 0.25.
  ATime = (AHour * 3600000.0 + AMin * 60000.0 + ASec * 1000.0 + AMSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(uint16_t AHour, uint16_t AMin, uint16_t ASec, uint16_t AMSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(AHour, AMin, ASec, AMSec, result)) RaiseTimeEncode();
  return result;
}

TDateTime EncodeDateTime(uint16_t AYear, uint16_t AMonth, uint16_t ADay, uint16_t AHour, uint16_t AMinute,
                         uint16_t ASecond, uint16_t AMilliSecond) {
  // Before day 0 the time has to be subtracted from the date: day -1 at 06:00 is -1 - 0.25 =
  // -1.25. Compose handles this, so a plain addition must not replace it.
  return Compose(EncodeDate(AYear, AMonth, ADay), EncodeTime(AHour, AMinute, ASecond, AMilliSecond));
}

void DecodeDate(TDateTime ADate, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay) {
  DayToDate(DateTimeToTimeStamp(ADate).Date, AYear, AMonth, ADay);
}

void DecodeTime(TDateTime ATime, uint16_t& AHour, uint16_t& AMin, uint16_t& ASec, uint16_t& AMSec) {
  // Goes through the same rounding as DecodeDate. A value less than half a millisecond before
  // midnight therefore reads as 00:00 here and as the following day there, so the two stay
  // consistent.
  int32_t ms = DateTimeToTimeStamp(ATime).Time;
  AHour = static_cast<uint16_t>(ms / 3600000);
  AMin = static_cast<uint16_t>(ms / 60000 % 60);
  ASec = static_cast<uint16_t>(ms / 1000 % 60);
  AMSec = static_cast<uint16_t>(ms % 1000);
}

void DecodeDateTime(TDateTime AValue, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay, uint16_t& AHour,
                    uint16_t& AMinute, uint16_t& ASecond, uint16_t& AMilliSecond) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMinute, ASecond, AMilliSecond);
}

bool IsLeapYear(uint16_t AYear) { return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0); }

uint16_t DaysInAMonth(uint16_t AYear, uint16_t AMonth) {
  // Throws instead of answering 0, since the month is about to index the table.
  if (AMonth < 1 || AMonth > 12) throw ERangeError();
  return kMonthDays[IsLeapYear(AYear)][AMonth - 1];
}

uint16_t DaysInAYear(uint16_t AYear) { return IsLeapYear(AYear) ? 366 : 365; }

uint16_t DayOfWeek(TDateTime ADateTime) {
  // Numbers the days from Sunday = 1. Day 1 (0001-01-01) is a Monday: 1 % 7 + 1 = 2.
  return static_cast<uint16_t>(DateTimeToTimeStamp(ADateTime).Date % 7 + 1);
}

// Numbers the days from Monday = 1 to Sunday = 7, unlike DayOfWeek: day 1 gives 1 and day 7 gives
// 7.
uint16_t DayOfTheWeek(TDateTime AValue) { return static_cast<uint16_t>((DateTimeToTimeStamp(AValue).Date - 1) % 7 + 1); }

// ---------------------------------------------------------------------------
// The clock and time zones

TDateTime NowUTC() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromMSecs(kUnixEpochMSecs + int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FromMSecs(UTCToLocalMSecs(kUnixEpochMSecs + int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000));
}

// Date and Time each read the clock anew. Code that needs both parts of one moment should call Now
// once and split it, or midnight may fall between the two calls.
TDateTime Date() { return DateTimeToTimeStamp(Now()).Date - DateDelta; }

TDateTime Time() { return DateTimeToTimeStamp(Now()).Time / static_cast<double>(MSecsPerDay); }

int64_t DateTimeToUnix(TDateTime AValue) { return (ToMSecs(AValue) - kUnixEpochMSecs) / 1000; }

TDateTime UnixToDateTime(int64_t AValue) { return FromMSecs(kUnixEpochMSecs + CheckedMul(AValue, 1000)); }

std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime AValue) {
  using namespace std::chrono;
  const milliseconds ms(ToMSecs(AValue) - kUnixEpochMSecs);
  // The clock's own duration may span fewer years than TDateTime.
  if (ms > duration_cast<milliseconds>(system_clock::duration::max()) ||
      ms < duration_cast<milliseconds>(system_clock::duration::min()))
    RaiseInvalidDateTime(AValue);
  // The limits were compared in milliseconds before this cast, because a clock with a finer tick
  // could overflow in it. A 64-bit nanosecond count, for example, covers only about 292 years
  // either side of 1970.
  return system_clock::time_point(duration_cast<system_clock::duration>(ms));
}

TDateTime TimePointToDateTime(std::chrono::system_clock::time_point AValue) {
  using namespace std::chrono;
  // Rounds down rather than toward zero, so one microsecond before 1970 becomes -1 ms and not the
  // epoch itself.
  return FromMSecs(kUnixEpochMSecs + floor<milliseconds>(AValue.time_since_epoch()).count());
}

TDateTime LocalToUTC(TDateTime AValue) { return FromMSecs(LocalToUTCMSecs(ToMSecs(AValue))); }

TDateTime UTCToLocal(TDateTime AValue) { return FromMSecs(UTCToLocalMSecs(ToMSecs(AValue))); }

// ---------------------------------------------------------------------------
// Time stamps

TTimeStamp DateTimeToTimeStamp(TDateTime ADateTime) {
  // NaN, infinities and huge values are turned away before the conversion to an integer, which
  // would be undefined for them. The bound is only a coarse one; the exact day range is checked
  // after rounding.
  if (!std::isfinite(ADateTime) || std::fabs(ADateTime) > 4e6) RaiseInvalidDateTime(ADateTime);
  // Rounded to the millisecond; before day 0 the fraction counts forward in the day.
  const int64_t ms = static_cast<int64_t>(std::nearbyint(ADateTime * MSecsPerDay));
  // Division truncates toward zero, which suits the sign rule of TDateTime. For -1.25, ms is
  // -108000000: the day is DateDelta - 1 and the remainder, taken without its sign, is 21600000
  // ms, or 06:00.
  const int64_t day = DateDelta + ms / kMSecsPerDay;
  if (day < 1 || day > kMaxDay) RaiseInvalidDateTime(ADateTime);
  return {static_cast<int32_t>((ms < 0 ? -ms : ms) % kMSecsPerDay), static_cast<int32_t>(day)};
}

// Inverse of DateTimeToTimeStamp. A Time of a full day or more is refused rather than carried into
// the date.
TDateTime TimeStampToDateTime(const TTimeStamp& ATimeStamp) {
  if (ATimeStamp.Time < 0 || ATimeStamp.Time >= MSecsPerDay || ATimeStamp.Date < 1 || ATimeStamp.Date > kMaxDay)
    throw EConvertError("'" + std::to_string(ATimeStamp.Date) + "." + std::to_string(ATimeStamp.Time) +
                        "' is not a valid timestamp");
  return Compose(ATimeStamp.Date - DateDelta, ATimeStamp.Time / static_cast<double>(MSecsPerDay));
}

TDateTime FileTimeToDateTime(uint64_t AFileTime) {
  // File times count units of 100 nanoseconds from 1601-01-01 UTC, so 10000 of them make a
  // millisecond; the rest is dropped. The result is in local time.
  const uint64_t ms = AFileTime / 10000;
  if (ms > static_cast<uint64_t>(kMaxMSecs)) RaiseDateEncode();
  return FromMSecs(UTCToLocalMSecs(kFileTimeEpochMSecs + static_cast<int64_t>(ms)));
}

// ---------------------------------------------------------------------------
// Recoding, stepping and spans

namespace {
// Holds a value taken apart by Split, so that a Recode function can replace one field and let Join
// put it together again.
struct TAllParts {
  uint16_t Year, Month, Day, Hour, Minute, Second, MSec;
};
TAllParts Split(TDateTime AValue) {
  TAllParts p{};
  DecodeDateTime(AValue, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
  return p;
}
// Join encodes strictly. A replaced field that makes an impossible date raises EConvertError and
// is not clamped: January 31 recoded to month 2 fails, as does February 29 recoded to a common
// year.
TDateTime Join(const TAllParts& p) { return EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec); }
} // namespace

TDateTime RecodeYear(TDateTime AValue, uint16_t AYear) {
  TAllParts p = Split(AValue);
  p.Year = AYear;
  return Join(p);
}
TDateTime RecodeMonth(TDateTime AValue, uint16_t AMonth) {
  TAllParts p = Split(AValue);
  p.Month = AMonth;
  return Join(p);
}
TDateTime RecodeDay(TDateTime AValue, uint16_t ADay) {
  TAllParts p = Split(AValue);
  p.Day = ADay;
  return Join(p);
}
TDateTime RecodeHour(TDateTime AValue, uint16_t AHour) {
  TAllParts p = Split(AValue);
  p.Hour = AHour;
  return Join(p);
}
TDateTime RecodeMinute(TDateTime AValue, uint16_t AMinute) {
  TAllParts p = Split(AValue);
  p.Minute = AMinute;
  return Join(p);
}
TDateTime RecodeSecond(TDateTime AValue, uint16_t ASecond) {
  TAllParts p = Split(AValue);
  p.Second = ASecond;
  return Join(p);
}
TDateTime RecodeMilliSecond(TDateTime AValue, uint16_t AMilliSecond) {
  TAllParts p = Split(AValue);
  p.MSec = AMilliSecond;
  return Join(p);
}

// A day here is a fixed 24 hours. No time zone is consulted, so the time of day stays the same
// across a clock change.
TDateTime IncDay(TDateTime AValue, int64_t ANumberOfDays) { return IncMSecs(AValue, ANumberOfDays, kMSecsPerDay); }
TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours) { return IncMSecs(AValue, ANumberOfHours, 3600000); }
TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes) { return IncMSecs(AValue, ANumberOfMinutes, 60000); }
TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds) { return IncMSecs(AValue, ANumberOfSeconds, 1000); }
TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds) {
  return IncMSecs(AValue, ANumberOfMilliSeconds, 1);
}

// The order of the arguments does not matter. Both are put on the linear scale first, so spans
// that reach across day 0 come out right.
int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  int64_t d = ToMSecs(ANow) - ToMSecs(AThen);
  return d < 0 ? -d : d;
}

// Counts whole seconds only: a span of 1999 ms gives 1.
int64_t SecondsBetween(TDateTime ANow, TDateTime AThen) { return MilliSecondsBetween(ANow, AThen) / 1000; }

// ---------------------------------------------------------------------------
// Text

String FormatDateTime(const String& AFormat, TDateTime ADateTime, const TFormatSettings& ASettings) {
  // A single conversion supplies both date and time, so rounding up to midnight also moves the
  // printed date on.
  TTimeStamp ts = DateTimeToTimeStamp(ADateTime);
  TParts parts{};
  DayToDate(ts.Date, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<uint16_t>(ts.Time / 3600000);
  parts.Minute = static_cast<uint16_t>(ts.Time / 60000 % 60);
  parts.Second = static_cast<uint16_t>(ts.Time / 1000 % 60);
  parts.MSec = static_cast<uint16_t>(ts.Time % 1000);
  parts.DayOfWeek = static_cast<uint16_t>(ts.Date % 7 + 1);
  parts.Midnight = ts.Time == 0;
  TDateFormatter formatter(parts, ASettings);
  formatter.Append(AFormat);
  return std::move(formatter.Text());
}

String FormatDateTime(const String& AFormat, TDateTime ADateTime) {
  return FormatDateTime(AFormat, ADateTime, FormatSettings());
}

String DateToStr(TDateTime ADate, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.ShortDateFormat, ADate, ASettings);
}
String DateToStr(TDateTime ADate) { return DateToStr(ADate, FormatSettings()); }

String TimeToStr(TDateTime ATime, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.LongTimeFormat, ATime, ASettings);
}
String TimeToStr(TDateTime ATime) { return TimeToStr(ATime, FormatSettings()); }

String DateTimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings) {
  // The 'c' specifier prints the short date and the long time, but only the date when the time is
  // exactly midnight.
  return FormatDateTime("c", ADateTime, ASettings);
}
String DateTimeToStr(TDateTime ADateTime) { return DateTimeToStr(ADateTime, FormatSettings()); }

bool TryStrToDate(const String& S, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateScanner scan(S);
  TDateTime value = 0;
  // The text must be used up apart from trailing blanks. Scanning into a local value leaves the
  // caller's AValue unchanged on failure.
  if (!ScanDate(scan, ASettings, value) || !scan.AtEnd()) return false;
  AValue = value;
  return true;
}
bool TryStrToDate(const String& S, TDateTime& AValue) { return TryStrToDate(S, AValue, FormatSettings()); }

bool TryStrToTime(const String& S, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateScanner scan(S);
  TDateTime value = 0;
  if (!ScanTime(scan, ASettings, value) || !scan.AtEnd()) return false;
  AValue = value;
  return true;
}
bool TryStrToTime(const String& S, TDateTime& AValue) { return TryStrToTime(S, AValue, FormatSettings()); }

bool TryStrToDateTime(const String& S, TDateTime& AValue, const TFormatSettings& ASettings) {
  TDateScanner scan(S);
  TDateTime date = 0, time = 0;
  // Accepts a date alone or a date followed by a time; a date followed by anything else fails.
  if (ScanDate(scan, ASettings, date) && (scan.AtEnd() || (ScanTime(scan, ASettings, time) && scan.AtEnd()))) {
    AValue = Compose(date, time);
    return true;
  }
  // Starts over from the beginning of the text with a new scanner, so a time alone is accepted too
  // and yields just the fraction of a day.
  return TryStrToTime(S, AValue, ASettings);
}
bool TryStrToDateTime(const String& S, TDateTime& AValue) { return TryStrToDateTime(S, AValue, FormatSettings()); }

TDateTime StrToDate(const String& S, const TFormatSettings& ASettings) {
  TDateTime value = 0;
  if (!TryStrToDate(S, value, ASettings)) throw EConvertError("'" + S + "' is not a valid date");
  return value;
}
TDateTime StrToDate(const String& S) { return StrToDate(S, FormatSettings()); }

TDateTime StrToTime(const String& S, const TFormatSettings& ASettings) {
  TDateTime value = 0;
  if (!TryStrToTime(S, value, ASettings)) throw EConvertError("'" + S + "' is not a valid time");
  return value;
}
TDateTime StrToTime(const String& S) { return StrToTime(S, FormatSettings()); }

TDateTime StrToDateTime(const String& S, const TFormatSettings& ASettings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(S, value, ASettings)) throw EConvertError("'" + S + "' is not a valid date and time");
  return value;
}
TDateTime StrToDateTime(const String& S) { return StrToDateTime(S, FormatSettings()); }

} // namespace Korvane
