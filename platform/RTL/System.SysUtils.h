// The platform's text, number and format-settings helpers.
//
// Text is UTF-8 (String). Positions and counts (Pos, LastDelimiter, the 1-based
// helpers of System.StrUtils) are in bytes, which are characters for ASCII;
// Format's width and precision count characters (code points). Case-insensitive
// comparisons fold ASCII letters only.
//
// Float text follows the platform: decimal digits are taken from the exact
// binary value and rounded half away from zero (Format('%.0f', 2.5) is "3"),
// at most 18 significant digits; NaN and infinities read "NAN", "INF", "-INF";
// a result that rounds to zero carries no minus sign.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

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
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)"
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  // English names; index 0 is Sunday and January.
  std::array<String, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<String, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::array<String, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<String, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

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

using TStringDynArray = std::vector<String>;

// ---------------------------------------------------------------------------
// Format

// One argument of Format (the platform's array of const). Built implicitly
// from the argument: 8- to 32-bit integers are vtInteger (the platform's 32-bit
// Integer), wider ones vtInt64 (signed) or vtUInt64 (unsigned); floats and
// doubles vtExtended; char vtChar (an 8-bit character, Windows-1252 above
// 0x7F); char16_t vtWideChar; bool vtBoolean (which no specifier accepts);
// String, string_view and C strings vtString (the text is referenced, not
// copied: an argument lives as long as the call); any other pointer vtPointer.
struct TVarRec {
  enum TKind : uint8_t { vtInteger, vtBoolean, vtChar, vtExtended, vtString, vtPointer, vtWideChar, vtInt64, vtUInt64 };

  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>)
  TVarRec(T AValue) noexcept : Kind(IntegerKind<T>()), VInteger(static_cast<int64_t>(AValue)) {}
  template <class T>
    requires(std::is_enum_v<T>)
  TVarRec(T AValue) noexcept : TVarRec(static_cast<std::underlying_type_t<T>>(AValue)) {}
  TVarRec(bool AValue) noexcept : Kind(vtBoolean), VInteger(AValue) {}
  TVarRec(char AValue) noexcept : Kind(vtChar), VInteger(static_cast<unsigned char>(AValue)) {}
  TVarRec(char16_t AValue) noexcept : Kind(vtWideChar), VInteger(AValue) {}
  TVarRec(double AValue) noexcept : Kind(vtExtended), VExtended(AValue) {}
  TVarRec(float AValue) noexcept : Kind(vtExtended), VExtended(AValue) {}
  TVarRec(long double AValue) noexcept : Kind(vtExtended), VExtended(static_cast<double>(AValue)) {}
  TVarRec(std::string_view AValue) noexcept : Kind(vtString), VString(AValue) {}
  TVarRec(const String& AValue) noexcept : Kind(vtString), VString(AValue) {}
  TVarRec(const char* AValue) noexcept : Kind(vtString), VString(AValue ? AValue : "") {}
  TVarRec(char* AValue) noexcept : TVarRec(static_cast<const char*>(AValue)) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>)
  TVarRec(T* AValue) noexcept : Kind(vtPointer), VPointer(const_cast<void*>(static_cast<const volatile void*>(AValue))) {}
  TVarRec(std::nullptr_t) noexcept : Kind(vtPointer), VPointer(nullptr) {}

  // A Cardinal becomes vtInt64 and so keeps its value.
  template <class T> static constexpr TKind IntegerKind() {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) return vtInteger;
    else if constexpr (std::is_signed_v<T> || sizeof(T) == 4) return vtInt64;
    else return vtUInt64;
  }

  TKind Kind;
  union {
    int64_t VInteger;
    double VExtended;
    void* VPointer;
  };
  std::string_view VString;
};

// The platform's Format. A specifier is
//   "%" [index ":"] ["-"] [width] ["." precision] type
// where index, width and precision are digits or "*" (taken from the next
// argument, which must be an integer); "%%" is a percent sign. The type
// letters (either case):
//   d  integer in decimal; precision = minimum digits, padded with zeros
//   u  the same, a negative 32-bit Integer read as unsigned (-1 gives 4294967295)
//   x  upper-case hexadecimal of the 32-bit or 64-bit pattern, no prefix;
//      precision = minimum digits ("%0.4x" of 255 is "00FF")
//   e  d.ddd...E+ddd with precision (default 15) significant digits
//   f  fixed with precision (default 2) decimals
//   g  general: precision (default 15) significant digits, as FloatToStr
//   n  like f with thousands separators
//   m  money: currency string and formats of the settings, precision
//      defaulting to CurrencyDecimals
//   p  pointer: 16 upper-case hexadecimal digits
//   s  string or character; precision = maximum characters
// For the float types a precision above 18 counts as 18.
// The width pads with spaces on the left, or on the right after "-". An index
// picks the argument; the ones after it follow on from there. A bad specifier or
// an argument the type does not take raises EConvertError "Format '%s' invalid
// or incompatible with argument", a missing argument "No argument for format
// '%s'" (with the whole format text).
String Format(const String& AFormat, std::initializer_list<TVarRec> AArgs);
String Format(const String& AFormat, std::initializer_list<TVarRec> AArgs, const TFormatSettings& ASettings);
String Format(const String& AFormat, std::span<const TVarRec> AArgs, const TFormatSettings& ASettings);

// ---------------------------------------------------------------------------
// Numbers as text

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format, 15 significant digits: "0.1", "1E15", "-1.5E-7". A float
// (single) goes through its double: 0.3f gives "0.300000011920929".
String FloatToStr(double AValue);
String FloatToStr(double AValue, const TFormatSettings& ASettings);
// APrecision: significant digits (1..18). ADigits: ffGeneral and ffExponent
// the minimum exponent digits (0..4); ffFixed, ffNumber and ffCurrency the
// decimals (0..18). ffGeneral is fixed notation while the integer digits fit
// in APrecision and the value is at least 0.0001, scientific otherwise
// ("1.5E-7", no "+"); ffExponent always writes the exponent's sign; ffFixed,
// ffNumber and ffCurrency fall back to ffGeneral when the integer digits, once
// rounded to APrecision digits, do not fit in it (999.96 at precision 3 is "1E3").
String FloatToStrF(double AValue, TFloatFormat AFormat, int32_t APrecision, int32_t ADigits);
String FloatToStrF(double AValue, TFloatFormat AFormat, int32_t APrecision, int32_t ADigits,
                   const TFormatSettings& ASettings);
// A Currency amount counted in ten-thousandths (exact over the whole Int64
// range, where a double keeps only about fifteen digits) as FloatToStrF's
// ffCurrency gives it with ADigits decimals (0..18): rounded half away from
// zero, thousands separators, the currency string and sign placed by the
// settings.
String CurrencyToStr(int64_t AUnits, int32_t ADigits);
String CurrencyToStr(int64_t AUnits, int32_t ADigits, const TFormatSettings& ASettings);
// The platform's picture format: up to three sections separated by ";"
// (positive; negative; zero). In a section: "0" a digit or zero, "#" a digit
// if there is one, "." the decimal separator, "," (anywhere before the
// decimal point) thousands separators, "E+" "E-" "e+" "e-" followed by up to
// four "0" scientific notation (the sign always, or only when negative),
// 'text' and "text" copied as they stand, anything else copied. An empty
// format is FloatToStr; the minus sign comes first unless the negative
// section is given.
String FormatFloat(const String& AFormat, double AValue);
String FormatFloat(const String& AFormat, double AValue, const TFormatSettings& ASettings);

// Text to float: blanks around the number, an optional sign, digits with the
// settings' decimal separator (no thousands separators), an optional exponent;
// also "INF", "-INF" and "NAN". Out of range is a failure; below the smallest
// double reads as zero. The single (float) forms round the double to the
// nearest single: text just above the largest single that rounds to it (its
// shortest text "3.4028235E38") reads as the largest single; only text that
// rounds to infinity is out of range. StrToFloat raises EConvertError "'%s'
// is not a valid floating point value".
bool TryStrToFloat(const String& S, double& AValue);
bool TryStrToFloat(const String& S, double& AValue, const TFormatSettings& ASettings);
bool TryStrToFloat(const String& S, float& AValue);
bool TryStrToFloat(const String& S, float& AValue, const TFormatSettings& ASettings);
// Whether AValue stays finite rounded to the nearest single, as the single
// forms read it (NaN and the infinities answer true: they stay themselves).
bool SingleInRange(double AValue);
double StrToFloat(const String& S);
double StrToFloat(const String& S, const TFormatSettings& ASettings);
double StrToFloatDef(const String& S, double ADefault);
double StrToFloatDef(const String& S, double ADefault, const TFormatSettings& ASettings);

// Text to integer: leading blanks, an optional sign, then decimal digits or
// "$", "0x", "x" and hexadecimal digits. Decimal must lie in the type's range;
// hexadecimal may use all its bits ("$FFFFFFFF" is -1 as a 32-bit Integer).
// StrToInt and StrToInt64 raise EConvertError "'%s' is not a valid integer value".
bool TryStrToInt(const String& S, int32_t& AValue);
bool TryStrToInt64(const String& S, int64_t& AValue);
int32_t StrToInt(const String& S);
int64_t StrToInt64(const String& S);
int32_t StrToIntDef(const String& S, int32_t ADefault);
int64_t StrToInt64Def(const String& S, int64_t ADefault);

// Upper-case hexadecimal of the value's bits (a negative 32-bit value gives
// eight digits), at least ADigits long.
String IntToHex(uint64_t AValue, int32_t ADigits);
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
String IntToHex(T AValue, int32_t ADigits = static_cast<int32_t>(2 * sizeof(T))) {
  return IntToHex(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(AValue)), ADigits);
}

// "-1"/"0", or "True"/"False" with AUseBoolStrs.
String BoolToStr(bool AValue, bool AUseBoolStrs = false);
// "True"/"False" (any case) or a number (non-zero is true); StrToBool raises
// EConvertError "'%s' is not a valid boolean value".
bool TryStrToBool(const String& S, bool& AValue);
bool StrToBool(const String& S);
bool StrToBoolDef(const String& S, bool ADefault);

// ---------------------------------------------------------------------------
// Strings

// 1-based byte position of ASubStr in S from AOffset on; 0 when absent (or
// when ASubStr is empty or AOffset is outside S).
int32_t Pos(const String& ASubStr, const String& S, int32_t AOffset = 1);

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag, 2>;
// Replaces the first (or with rfReplaceAll every) occurrence of AOldPattern;
// an empty pattern changes nothing.
String StringReplace(const String& S, const String& AOldPattern, const String& ANewPattern, TReplaceFlags AFlags);

// 'text' with every quote doubled; AnsiQuotedStr with another quote character.
String QuotedStr(const String& S);
String AnsiQuotedStr(const String& S, char AQuote);
// The text between a leading and its closing quote, doubled quotes read as one;
// S itself when it is not quoted that way.
String AnsiDequotedStr(const String& S, char AQuote);

String StringOfChar(char ACh, int32_t ACount);
// A letter or "_", then letters, digits and "_" (ASCII); with AAllowDots,
// such names separated by single dots.
bool IsValidIdent(const String& AIdent, bool AAllowDots = false);
// 1-based byte position of the last character of S that is one of
// ADelimiters; 0 when there is none.
int32_t LastDelimiter(const String& ADelimiters, const String& S);

// ---------------------------------------------------------------------------
// Encodings

// UTF-8 to UTF-16 and back. An invalid UTF-8 sequence or a lone surrogate
// becomes U+FFFD, never an error.
std::u16string ToUTF16(std::string_view S);
String FromUTF16(std::u16string_view S);
// Windows-1252 ("ANSI") text, only where a format insists on 8-bit text: a
// character without a code there becomes "?".
std::string ToWin1252(std::string_view S);
String FromWin1252(std::string_view ABytes);

// The next code point of UTF-8 text at AIndex (advanced past it); an invalid
// sequence gives U+FFFD and advances one byte.
char32_t NextUTF8(std::string_view S, size_t& AIndex);
// Appends ACode as UTF-8 (a surrogate or a code above U+10FFFF as U+FFFD).
void AppendUTF8(String& AText, char32_t ACode);

} // namespace Korvane
