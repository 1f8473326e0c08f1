// Dates and times: the platform's TDateTime (days since 1899-12-30 as a
// double, the time of day as the fraction), encoding and decoding, calendar
// facts, the current time, conversions to Unix time, std::chrono, UTC and
// local time, time stamps, FILETIME, stepping, and text (FormatDateTime, the
// To-text and parse functions).
//
// Before 1899-12-30 the platform's rule holds: the integer part counts the
// day (negative) and the time of day is the absolute value of the fraction,
// so -1.25 is 1899-12-29 06:00. Every decoding goes through the time stamp
// (milliseconds rounded half to even), and the stepping and span functions
// count on a linear millisecond scale built from it, so they are right on
// both sides of day 0.
//
// Decodable values lie from 0001-01-01 to 9999-12-31 23:59:59.999; anything
// else (NaN, infinities, huge values) raises EConvertError "'%s' is not a
// valid date and time" instead of producing garbage.
//
// Local time is the process's time zone (TZ); after changing TZ call tzset().
// Day and month names come from the format settings.
#pragma once

#include <chrono>

#include "System.SysUtils.h"

namespace Korvane {

using TDateTime = double;
using TDate = TDateTime;
using TTime = TDateTime;
// Each has type information of its own (editors tell them apart).
KV_TYPE_ALIAS(TDateTime)
KV_TYPE_ALIAS(TDate)
KV_TYPE_ALIAS(TTime)

constexpr int32_t HoursPerDay = 24;
constexpr int32_t MinsPerDay = HoursPerDay * 60;
constexpr int32_t SecsPerDay = MinsPerDay * 60;
constexpr int32_t MSecsPerDay = SecsPerDay * 1000;
// Day number (day 1 = 0001-01-01) of 1899-12-30, TDateTime 0.
constexpr int32_t DateDelta = 693594;
// TDateTime of 1970-01-01.
constexpr int32_t UnixDateDelta = 25569;

// The platform's time stamp: milliseconds since midnight and the day number
// (day 1 = 0001-01-01).
struct TTimeStamp {
  int32_t Time;
  int32_t Date;
  bool operator==(const TTimeStamp&) const = default;
};

// Encoding raises EConvertError "Invalid argument to date encode" / "Invalid
// argument to time encode"; the Try forms answer false and leave the result.
TDateTime EncodeDate(uint16_t AYear, uint16_t AMonth, uint16_t ADay);
bool TryEncodeDate(uint16_t AYear, uint16_t AMonth, uint16_t ADay, TDateTime& ADate);
TDateTime EncodeTime(uint16_t AHour, uint16_t AMin, uint16_t ASec, uint16_t AMSec);
bool TryEncodeTime(uint16_t AHour, uint16_t AMin, uint16_t ASec, uint16_t AMSec, TDateTime& ATime);
TDateTime EncodeDateTime(uint16_t AYear, uint16_t AMonth, uint16_t ADay, uint16_t AHour, uint16_t AMinute,
                         uint16_t ASecond, uint16_t AMilliSecond);
void DecodeDate(TDateTime ADate, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay);
void DecodeTime(TDateTime ATime, uint16_t& AHour, uint16_t& AMin, uint16_t& ASec, uint16_t& AMSec);
void DecodeDateTime(TDateTime AValue, uint16_t& AYear, uint16_t& AMonth, uint16_t& ADay, uint16_t& AHour,
                    uint16_t& AMinute, uint16_t& ASecond, uint16_t& AMilliSecond);

bool IsLeapYear(uint16_t AYear);
// Raises ERangeError for a month outside 1..12.
uint16_t DaysInAMonth(uint16_t AYear, uint16_t AMonth);
uint16_t DaysInAYear(uint16_t AYear);
// 1 = Sunday .. 7 = Saturday.
uint16_t DayOfWeek(TDateTime ADateTime);
// ISO: 1 = Monday .. 7 = Sunday.
uint16_t DayOfTheWeek(TDateTime AValue);

// The current local date and time, date and time of day (millisecond resolution).
TDateTime Now();
TDateTime Date();
TDateTime Time();
TDateTime NowUTC();

// Seconds since 1970-01-01 UTC, truncated toward zero; AValue is taken as UTC.
int64_t DateTimeToUnix(TDateTime AValue);
TDateTime UnixToDateTime(int64_t AValue);
// A UTC TDateTime and a system-clock instant (milliseconds; earlier ones floor).
std::chrono::system_clock::time_point DateTimeToTimePoint(TDateTime AValue);
TDateTime TimePointToDateTime(std::chrono::system_clock::time_point AValue);
// Between the process's local time and UTC. A local time that a clock change
// skips or repeats takes the offset in force just before the change.
TDateTime LocalToUTC(TDateTime AValue);
TDateTime UTCToLocal(TDateTime AValue);

TTimeStamp DateTimeToTimeStamp(TDateTime ADateTime);
// Raises EConvertError "'%d.%d' is not a valid timestamp" (date, time) for a
// day outside 0001-01-01..9999-12-31 or a time outside the day.
TDateTime TimeStampToDateTime(const TTimeStamp& ATimeStamp);
// UTC 100-ns ticks since 1601-01-01 to a local TDateTime.
TDateTime FileTimeToDateTime(uint64_t AFileTime);

// Replace one part and keep the others; an impossible result (Feb 29 in a
// common year) raises EConvertError.
TDateTime RecodeYear(TDateTime AValue, uint16_t AYear);
TDateTime RecodeMonth(TDateTime AValue, uint16_t AMonth);
TDateTime RecodeDay(TDateTime AValue, uint16_t ADay);
TDateTime RecodeHour(TDateTime AValue, uint16_t AHour);
TDateTime RecodeMinute(TDateTime AValue, uint16_t AMinute);
TDateTime RecodeSecond(TDateTime AValue, uint16_t ASecond);
TDateTime RecodeMilliSecond(TDateTime AValue, uint16_t AMilliSecond);

// Step by whole units; a result outside 0001..9999 raises EConvertError.
TDateTime IncDay(TDateTime AValue, int64_t ANumberOfDays = 1);
TDateTime IncHour(TDateTime AValue, int64_t ANumberOfHours = 1);
TDateTime IncMinute(TDateTime AValue, int64_t ANumberOfMinutes = 1);
TDateTime IncSecond(TDateTime AValue, int64_t ANumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime AValue, int64_t ANumberOfMilliSeconds = 1);
// Whole units between two values, never negative.
int64_t MilliSecondsBetween(TDateTime ANow, TDateTime AThen);
int64_t SecondsBetween(TDateTime ANow, TDateTime AThen);

// Pattern letters (case does not matter except in am/pm):
//   d dd ddd dddd ddddd dddddd  day, 2 digits, short and long day name,
//                               short and long date format
//   m mm mmm mmmm               month, 2 digits, short and long month name;
//                               m and mm right after an h or hh are minutes
//   yy yyyy                     year in 2 and 4 digits
//   h hh n nn s ss z zzz        hour, minute, second, millisecond (hh, nn, ss
//                               2 digits, zzz 3 digits)
//   am/pm a/p ampm              12-hour clock with the text written there or
//                               the settings' AM and PM texts
//   t tt                        short and long time format
//   c                           short date, then long time unless midnight
//   / :                         date and time separator
//   'text' "text"               copied as it stands; anything else is copied too
String FormatDateTime(const String& AFormat, TDateTime ADateTime);
String FormatDateTime(const String& AFormat, TDateTime ADateTime, const TFormatSettings& ASettings);
String DateToStr(TDateTime ADate);
String DateToStr(TDateTime ADate, const TFormatSettings& ASettings);
String TimeToStr(TDateTime ATime);
String TimeToStr(TDateTime ATime, const TFormatSettings& ASettings);
String DateTimeToStr(TDateTime ADateTime);
String DateTimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings);

// Parsing. A date is two or three numbers with the date separator, in the
// order of d, m and y in ShortDateFormat; without a year the current year is
// taken, a one- or two-digit year lies within 50 years of the current one. A
// time is h:mm[:ss[.zzz]] with an optional AM/PM text (the settings' or
// "AM"/"PM", any case), or an hour with that text. A date and time is a date,
// optionally followed by a time, or a time alone.
bool TryStrToDate(const String& S, TDateTime& AValue);
bool TryStrToDate(const String& S, TDateTime& AValue, const TFormatSettings& ASettings);
bool TryStrToTime(const String& S, TDateTime& AValue);
bool TryStrToTime(const String& S, TDateTime& AValue, const TFormatSettings& ASettings);
bool TryStrToDateTime(const String& S, TDateTime& AValue);
bool TryStrToDateTime(const String& S, TDateTime& AValue, const TFormatSettings& ASettings);
// Raise EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const String& S);
TDateTime StrToDate(const String& S, const TFormatSettings& ASettings);
TDateTime StrToTime(const String& S);
TDateTime StrToTime(const String& S, const TFormatSettings& ASettings);
TDateTime StrToDateTime(const String& S);
TDateTime StrToDateTime(const String& S, const TFormatSettings& ASettings);

} // namespace Korvane
