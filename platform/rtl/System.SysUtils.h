// The platform's text, number and format-settings helpers.
#pragma once

#include "System.h"

namespace Korvane {

// Locale settings the text conversions use: one process-wide object
// (FormatSettings()) plus explicit copies, e.g. TFormatSettings::Invariant().
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char ListSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  String ShortDateFormat = "M/d/yyyy";
  String LongDateFormat = "dddd, MMMM d, yyyy";
  String ShortTimeFormat = "h:mm AMPM";
  String LongTimeFormat = "h:mm:ss AMPM";
  String TimeAMString = "AM";
  String TimePMString = "PM";
  String CurrencyString = "$";
  uint8_t CurrencyFormat = 0;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;    // 0 "($1)" ... as the platform numbers them
  uint8_t CurrencyDecimals = 2;

  // The invariant ("en-US") settings, independent of the process locale.
  static const TFormatSettings& Invariant();
};

// The process-wide settings; initialised once from the invariant settings and
// overridable (tests set explicit values).
TFormatSettings& FormatSettings();

// Ordinal comparison (byte-wise on UTF-8); negative, zero or positive.
int32_t CompareStr(const String& S1, const String& S2);
// Comparison ignoring the case of ASCII letters.
int32_t CompareText(const String& S1, const String& S2);
bool SameStr(const String& S1, const String& S2);
bool SameText(const String& S1, const String& S2);
// ASCII case mapping; other bytes are left as they are.
String UpperCase(const String& S);
String LowerCase(const String& S);
// Removes leading and trailing spaces and control characters (bytes <= ' ').
String Trim(const String& S);
String TrimLeft(const String& S);
String TrimRight(const String& S);
String IntToStr(int64_t AValue);
String UIntToStr(uint64_t AValue);

} // namespace Korvane
