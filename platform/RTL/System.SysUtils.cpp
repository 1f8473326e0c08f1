/*
 * Turns numbers, currency amounts and picture or argument formats into text, parses text back into
 * numbers, and compares, edits and re-encodes UTF-8 strings. Float output starts from decimal
 * digits (TFloatDigits), which RoundDigits cuts half away from zero before the layout functions
 * place separators, signs and exponents. Parsing goes through ParseFloat and ParseInteger, which
 * report failure as false and leave the result alone; the StrTo functions turn that into an
 * EConvertError or a default. Overloads that take no settings read the shared FormatSettings()
 * object, so changing it changes their results.
 */
#include "System.SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Korvane {

// Holds the default member values of TFormatSettings, built once on the first call and const from
// then on.
const TFormatSettings& TFormatSettings::Invariant() {
  static const TFormatSettings invariant;
  return invariant;
}

// A changeable object that starts as a copy of the invariant settings. As a function-local static
// it is built on first use, so code that runs before main can format numbers too.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::Invariant();
  return settings;
}

namespace {
// Bytes outside "a" to "z", those of multi-byte UTF-8 characters included, pass through unchanged,
// so folding keeps a text's length and byte positions.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
} // namespace

int32_t CompareStr(const String& S1, const String& S2) {
  // string::compare may return any magnitude; callers get exactly -1, 0 or 1.
  int c = S1.compare(S2);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Folding to upper case decides where the characters between "Z" and "a" sort: "_" comes after
// both "A" and "a". When one text is the start of the other, the shorter one is less.
int32_t CompareText(const String& S1, const String& S2) {
  size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    // As unsigned char, UTF-8 bytes from 0x80 up sort after ASCII even where char is signed.
    auto a = static_cast<unsigned char>(AsciiUpper(S1[i]));
    auto b = static_cast<unsigned char>(AsciiUpper(S2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return S1.size() == S2.size() ? 0 : (S1.size() < S2.size() ? -1 : 1);
}

bool SameStr(const String& S1, const String& S2) { return S1 == S2; }
// Folding never changes the length, so texts of different size are unequal without a walk over
// their bytes.
bool SameText(const String& S1, const String& S2) { return S1.size() == S2.size() && CompareText(S1, S2) == 0; }

String UpperCase(const String& S) {
  String r(S);
  std::transform(r.begin(), r.end(), r.begin(), AsciiUpper);
  return r;
}

String LowerCase(const String& S) {
  String r(S);
  std::transform(r.begin(), r.end(), r.begin(), AsciiLower);
  return r;
}

namespace {
// Control characters count as blanks along with the space. The unsigned cast keeps UTF-8 bytes,
// negative in a signed char, from being trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
} // namespace

String TrimLeft(const String& S) {
  size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  return S.substr(i);
}

String TrimRight(const String& S) {
  size_t n = S.size();
  while (n > 0 && IsBlank(S[n - 1])) --n;
  return S.substr(0, n);
}

String Trim(const String& S) { return TrimRight(TrimLeft(S)); }

String IntToStr(int64_t AValue) { return std::to_string(AValue); }
String UIntToStr(uint64_t AValue) { return std::to_string(AValue); }

// ---------------------------------------------------------------------------
// Float text

namespace {

// The cap on significant digits, well below the forty that FloatDigits fetches, so rounding seldom
// needs a second expansion.
constexpr int32_t kMaxPrecision = 18;

// A float as decimal digits: |value| = 0.Digits * 10^Exponent. Digits has no
// trailing zeros and is empty for zero.
struct TFloatDigits {
  bool Negative = false;
  // The place of the decimal point relative to the first digit: 123.5 is "1235" with 3, and 0.0625
  // is "625" with -1.
  int32_t Exponent = 0;
  String Digits;
  // The source value, from which RoundDigits can expand the digits again. Digits built without a
  // double leave it 0 and rely on Exact being true.
  double Value = 0;
  bool Exact = true; // Digits are the whole expansion, not a rounded prefix
  bool IsZero() const { return Digits.empty(); }
};

// The decimal digits of a finite double, correctly rounded to ASignificant
// digits (a double's exact expansion has at most 767).
TFloatDigits DecimalDigits(double AValue, int32_t ASignificant) {
  TFloatDigits d;
  d.Negative = std::signbit(AValue);
  d.Value = AValue;
  // For -0.0 Negative is already set here; the layout functions test IsZero so that no "-0"
  // appears.
  if (AValue == 0) return d;
  // Room for 767 digits, the point and the exponent.
  char buf[800];
  // Scientific form puts one digit before the point, hence a precision of ASignificant - 1.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(AValue), std::chars_format::scientific, ASignificant - 1);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = sci.find('e');
  d.Digits.reserve(e);
  d.Digits += sci[0];
  // Index 1 holds the point, which is skipped; a lone digit has no point, and then e is 1.
  if (e > 1) d.Digits.append(sci.substr(2, e - 2));
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  int32_t exponent = 0;
  const char* p = sci.data() + e + 1;
  // from_chars accepts a minus sign but no plus sign.
  if (*p == '+') ++p;
  std::from_chars(p, sci.data() + sci.size(), exponent);
  // Scientific form has one digit before the point, this form none: 1.235e+02 becomes 0.1235 *
  // 10^3.
  d.Exponent = exponent + 1;
  // A shorter request counts as inexact even when the value ended earlier, which costs no more
  // than a needless second expansion.
  d.Exact = ASignificant >= 767;
  return d;
}

// The digits of a finite double: forty significant ones, which decide every
// rounding to at most kMaxPrecision digits except a trailing 5 (RoundDigits
// then asks for the whole expansion).
TFloatDigits FloatDigits(double AValue) { return DecimalDigits(AValue, 40); }

// Keeps AKeep significant digits (none or fewer when AKeep <= 0), rounding
// half away from zero. A value that rounds to zero becomes zero, exponent
// included, so no decimal places are shown for its vanished digits.
void RoundDigits(TFloatDigits& D, int32_t AKeep) {
  // Nothing to cut. Places past the stored digits are later read as zeros by DigitAt.
  if (AKeep >= static_cast<int32_t>(D.Digits.size())) return;
  // The value is below a tenth of the last place shown and cannot round up: 0.0004 at two decimals
  // has exponent -3, so AKeep is -1.
  if (AKeep < 0) {
    D.Digits.clear();
    D.Exponent = 0;
    return;
  }
  // A 5 ending the rounded prefix may stand for an exact half, or for a value
  // just above or below it: only the whole expansion tells.
  if (!D.Exact && AKeep + 1 == static_cast<int32_t>(D.Digits.size()) && D.Digits.back() == '5') {
    D = DecimalDigits(D.Value, 767);
    if (AKeep >= static_cast<int32_t>(D.Digits.size())) return;
  }
  // With AKeep 0 the first digit alone decides: at no decimals 0.5 becomes 1 and 0.25 becomes 0.
  // The stored double counts, not its short text: 2.675 is really 2.67499999..., so two decimals
  // give 2.67.
  const bool up = D.Digits[static_cast<size_t>(AKeep)] >= '5';
  D.Digits.resize(static_cast<size_t>(AKeep));
  if (up) {
    size_t i = D.Digits.size();
    while (i > 0 && D.Digits[i - 1] == '9') --i;
    // Either no digit was kept or the kept ones were all nines: 999.96 cut to three digits becomes
    // "1" with exponent 4, which is 1000.
    if (i == 0) {
      D.Digits = "1";
      ++D.Exponent;
    } else {
      // The nines would turn into trailing zeros, which are not stored, so they are cut and the
      // digit before them goes up: "1299" becomes "13".
      D.Digits.resize(i);
      ++D.Digits[i - 1];
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
  if (D.Digits.empty()) D.Exponent = 0;
}

// The value rounded to ADecimals places, but to no more than kMaxPrecision
// significant digits.
TFloatDigits FixedDigits(double AValue, int32_t ADecimals) {
  TFloatDigits d = FloatDigits(AValue);
  // Adding the exponent turns decimal places into significant digits: 1234.5 at two places keeps 4
  // + 2, while 0.0625 keeps -1 + 2 = 1 and gives 0.06.
  RoundDigits(d, std::min(kMaxPrecision, d.Exponent + ADecimals));
  return d;
}

// Positions outside the stored digits, negative ones included, read as zero, so callers can run
// over leading and trailing places: "1" with exponent 3 comes out as 100.
char DigitAt(const TFloatDigits& D, int32_t AIndex) {
  return AIndex >= 0 && AIndex < static_cast<int32_t>(D.Digits.size()) ? D.Digits[static_cast<size_t>(AIndex)] : '0';
}

// Callers test isfinite first, so a value that is not a NaN here is an infinity.
String SpecialText(double AValue) {
  if (std::isnan(AValue)) return "NAN";
  return AValue > 0 ? "INF" : "-INF";
}

void AppendExponent(String& AText, int32_t AExponent, bool AAlwaysSign, int32_t AMinDigits) {
  if (AExponent < 0) AText += '-';
  else if (AAlwaysSign) AText += '+';
  // Widened before the negation, which would overflow for the lowest int32_t.
  const String digits = std::to_string(AExponent < 0 ? -static_cast<int64_t>(AExponent) : AExponent);
  if (static_cast<int32_t>(digits.size()) < AMinDigits) AText.append(static_cast<size_t>(AMinDigits) - digits.size(), '0');
  AText += digits;
}

int32_t ClampPrecision(int32_t APrecision) { return std::clamp(APrecision, 1, kMaxPrecision); }

String GeneralText(double AValue, int32_t APrecision, int32_t AMinExpDigits, const TFormatSettings& AS) {
  if (!std::isfinite(AValue)) return SpecialText(AValue);
  APrecision = ClampPrecision(APrecision);
  TFloatDigits d = FloatDigits(AValue);
  RoundDigits(d, APrecision);
  // Tested after rounding; a zero has no digits for the code below and shows no sign.
  if (d.IsZero()) return "0";
  const auto n = static_cast<int32_t>(d.Digits.size());
  String text = d.Negative ? "-" : "";
  // At precision 15, 1E14 has exponent 15 and prints in full, while 1E15 switches to "1E15". Below
  // one, 0.0001 prints in full and 0.00001 becomes "1E-5".
  if (d.Exponent > APrecision || d.Exponent < -3) {
    text += d.Digits[0];
    if (n > 1) (text += AS.DecimalSeparator).append(d.Digits, 1);
    text += 'E';
    AppendExponent(text, d.Exponent - 1, false, std::clamp(AMinExpDigits, 0, 4));
  } else if (d.Exponent <= 0) {
    (text += '0') += AS.DecimalSeparator;
    text.append(static_cast<size_t>(-d.Exponent), '0');
    text += d.Digits;
  } else {
    // Runs to the longer of the digits and the integer places, so 100 gets its zeros and 12.5 its
    // decimal. The separator goes in only when a digit follows it.
    for (int32_t i = 0; i < std::max(n, d.Exponent); ++i) {
      if (i == d.Exponent) text += AS.DecimalSeparator;
      text += DigitAt(d, i);
    }
  }
  return text;
}

String ExponentText(double AValue, int32_t APrecision, int32_t AMinExpDigits, const TFormatSettings& AS) {
  if (!std::isfinite(AValue)) return SpecialText(AValue);
  APrecision = ClampPrecision(APrecision);
  TFloatDigits d = FloatDigits(AValue);
  RoundDigits(d, APrecision);
  String text = d.Negative && !d.IsZero() ? "-" : "";
  text += DigitAt(d, 0);
  if (APrecision > 1) text += AS.DecimalSeparator;
  // Zeros fill the mantissa up to APrecision digits: 1234.5 at precision 6 with three exponent
  // digits is "1.23450E+003".
  for (int32_t i = 1; i < APrecision; ++i) text += DigitAt(d, i);
  text += 'E';
  AppendExponent(text, d.IsZero() ? 0 : d.Exponent - 1, true, std::clamp(AMinExpDigits, 0, 4));
  return text;
}

// Integer digits of D grouped with the thousands separator when one is given.
void AppendIntegerPart(String& AText, const TFloatDigits& D, char AThousands) {
  if (D.Exponent <= 0 || D.IsZero()) {
    AText += '0';
    return;
  }
  for (int32_t i = 0; i < D.Exponent; ++i) {
    // D.Exponent - i is the number of integer digits still to come: in 1234567 it is 6 before the
    // "2" and 3 before the "5", giving 1,234,567.
    if (AThousands && i > 0 && (D.Exponent - i) % 3 == 0) AText += AThousands;
    AText += DigitAt(D, i);
  }
}

// Rounded digits in fixed notation with ADecimals places, without the sign.
String DigitsText(const TFloatDigits& D, int32_t ADecimals, bool AThousands, const TFormatSettings& AS) {
  String text;
  // A zero character as separator switches the grouping off.
  AppendIntegerPart(text, D, AThousands ? AS.ThousandSeparator : '\0');
  if (ADecimals > 0) {
    text += AS.DecimalSeparator;
    // Index D.Exponent is the first decimal. For 0.0625 with exponent -1 the loop starts at index
    // -1, which DigitAt reads as the zero after the point.
    for (int32_t i = 0; i < ADecimals; ++i) text += DigitAt(D, D.Exponent + i);
  }
  return text;
}

// Fixed notation without the sign; ANegative tells whether a sign is due.
// Falls back to general format when the integer digits exceed APrecision.
String UnsignedFixedText(double AValue, int32_t APrecision, int32_t ADecimals, bool AThousands,
                         const TFormatSettings& AS, bool& ANegative) {
  APrecision = ClampPrecision(APrecision);
  ADecimals = std::clamp(ADecimals, 0, kMaxPrecision);
  TFloatDigits d = FloatDigits(AValue);
  // A value with too many integer digits is left unrounded here, since GeneralText below starts
  // again from AValue.
  if (d.Exponent <= APrecision) RoundDigits(d, std::min(APrecision, d.Exponent + ADecimals));
  // Also when rounding carried into one more integer digit (999.96 at precision 3).
  if (d.Exponent > APrecision) {
    // GeneralText writes a minus itself; reporting false keeps the caller from adding a second
    // one.
    ANegative = false;
    return GeneralText(AValue, APrecision, 0, AS);
  }
  // A value that rounds to zero loses its sign, so -0.001 at two decimals is "0.00".
  ANegative = d.Negative && !d.IsZero();
  return DigitsText(d, ADecimals, AThousands, AS);
}

String FixedText(double AValue, int32_t APrecision, int32_t ADecimals, bool AThousands, const TFormatSettings& AS) {
  if (!std::isfinite(AValue)) return SpecialText(AValue);
  bool negative = false;
  String text = UnsignedFixedText(AValue, APrecision, ADecimals, AThousands, AS, negative);
  return negative ? "-" + text : text;
}

// An amount N (its digits and separators, no sign) with the currency string
// where the settings place it.
String PlacedCurrency(const String& n, bool negative, const TFormatSettings& AS) {
  const String& c = AS.CurrencyString;
  if (!negative) {
    switch (AS.CurrencyFormat) {
    case 1: return n + c;
    case 2: return c + " " + n;
    case 3: return n + " " + c;
    default: return c + n;
    }
  }
  // Settings outside 1 to 15, 0 included, take the last form: an amount of -5 with "$" becomes
  // "($5)".
  switch (AS.NegCurrFormat) {
  case 1: return "-" + c + n;
  case 2: return c + "-" + n;
  case 3: return c + n + "-";
  case 4: return "(" + n + c + ")";
  case 5: return "-" + n + c;
  case 6: return n + "-" + c;
  case 7: return n + c + "-";
  case 8: return "-" + n + " " + c;
  case 9: return "-" + c + " " + n;
  case 10: return n + " " + c + "-";
  case 11: return c + " " + n + "-";
  case 12: return c + " -" + n;
  case 13: return n + "- " + c;
  case 14: return "(" + c + " " + n + ")";
  case 15: return "(" + n + " " + c + ")";
  default: return "(" + c + n + ")";
  }
}

String CurrencyText(double AValue, int32_t APrecision, int32_t ADecimals, const TFormatSettings& AS) {
  if (!std::isfinite(AValue)) return SpecialText(AValue);
  bool negative = false;
  const String n = UnsignedFixedText(AValue, APrecision, ADecimals, true, AS, negative);
  return PlacedCurrency(n, negative, AS);
}

} // namespace

String FloatToStrF(double AValue, TFloatFormat AFormat, int32_t APrecision, int32_t ADigits,
                   const TFormatSettings& ASettings) {
  // ADigits changes its role with the format: the least number of exponent digits for ffExponent
  // and the general format, the number of decimals for the other three.
  switch (AFormat) {
  case ffExponent: return ExponentText(AValue, APrecision, ADigits, ASettings);
  case ffFixed: return FixedText(AValue, APrecision, ADigits, false, ASettings);
  case ffNumber: return FixedText(AValue, APrecision, ADigits, true, ASettings);
  case ffCurrency: return CurrencyText(AValue, APrecision, ADigits, ASettings);
  default: return GeneralText(AValue, APrecision, ADigits, ASettings);
  }
}

String FloatToStrF(double AValue, TFloatFormat AFormat, int32_t APrecision, int32_t ADigits) {
  return FloatToStrF(AValue, AFormat, APrecision, ADigits, FormatSettings());
}

// Works in integers throughout, so no binary fraction enters: 12345 units are 1.2345.
String CurrencyToStr(int64_t AUnits, int32_t ADigits, const TFormatSettings& ASettings) {
  ADigits = std::clamp(ADigits, 0, kMaxPrecision);
  // The ten-thousandths rounded to the decimals kept, half away from zero.
  const int32_t kept = std::min(ADigits, 4);
  uint64_t scale = 1;
  // Two decimals kept leave two to drop, so scale becomes 100; with four kept it stays 1 and
  // nothing is rounded.
  for (int32_t i = kept; i < 4; ++i) scale *= 10;
  // Negated as unsigned, so the lowest Int64 keeps its magnitude.
  const uint64_t magnitude = AUnits < 0 ? 0 - static_cast<uint64_t>(AUnits) : static_cast<uint64_t>(AUnits);
  // With scale 100, 12345 gives 123 and a rest of 45, which rounds down; a rest of 50 would round
  // up.
  const uint64_t rounded = magnitude / scale + (magnitude % scale * 2 >= scale ? 1 : 0);
  TFloatDigits d;
  if (rounded != 0) {
    d.Digits = std::to_string(rounded);
    // The digits count units of the last kept place: "123" with two decimals gets exponent 3 - 2 =
    // 1 and reads 1.23.
    d.Exponent = static_cast<int32_t>(d.Digits.size()) - kept;
    while (d.Digits.back() == '0') d.Digits.pop_back();
  }
  // Decimals beyond the four that AUnits holds are filled with zeros, and an amount rounded to
  // zero shows no sign.
  return PlacedCurrency(DigitsText(d, ADigits, true, ASettings), AUnits < 0 && rounded != 0, ASettings);
}
String CurrencyToStr(int64_t AUnits, int32_t ADigits) { return CurrencyToStr(AUnits, ADigits, FormatSettings()); }

// Fifteen significant digits hide the binary remainder of most decimal fractions: 0.1 + 0.2 prints
// as 0.3.
String FloatToStr(double AValue, const TFormatSettings& ASettings) { return GeneralText(AValue, 15, 0, ASettings); }
String FloatToStr(double AValue) { return FloatToStr(AValue, FormatSettings()); }

// ---------------------------------------------------------------------------
// FormatFloat

namespace {

// What one section of a picture format asks for.
struct TPicture {
  // A view into the caller's format, which must outlive the picture.
  std::string_view Text;
  int32_t IntPlaces = 0;    // "0" and "#" before the decimal point
  int32_t IntForced = 0;    // of those, from the first "0" on
  int32_t DecPlaces = 0;    // "0" and "#" after the decimal point
  int32_t DecForced = 0;    // up to and including the last "0" there
  bool Thousands = false;
  bool Scientific = false;

  // Counts the places in a first pass, so that Digits knows where to round before Render writes.
  // "#,##0.00" gives IntPlaces 4, IntForced 1, DecPlaces 2, DecForced 2 and Thousands.
  explicit TPicture(std::string_view AText) : Text(AText) {
    bool point = false;
    for (size_t i = 0; i < AText.size(); ++i) {
      const char c = AText[i];
      if (c == '"' || c == '\'') {
        const size_t close = AText.find(c, i + 1);
        // An unclosed quote runs to the end of the section.
        i = close == std::string_view::npos ? AText.size() : close;
      } else if (c == '0' || c == '#') {
        if (point) {
          ++DecPlaces;
          if (c == '0') DecForced = DecPlaces;
        } else {
          ++IntPlaces;
          if (c == '0' && IntForced == 0) IntForced = 1;
          else if (IntForced > 0) ++IntForced;
        }
      } else if (c == '.') {
        point = true;
      } else if (c == ',') {
        Thousands = true;
      } else if (IsExponent(AText, i)) {
        Scientific = true;
        // Zeros after the exponent sign belong to the exponent and must not be counted as places.
        break;
      }
    }
  }

  // An "E" without a sign after it is literal text.
  static bool IsExponent(std::string_view AText, size_t APos) {
    return (AText[APos] == 'E' || AText[APos] == 'e') && APos + 1 < AText.size() &&
           (AText[APos + 1] == '+' || AText[APos + 1] == '-');
  }

  // The value's digits as this section shows them.
  TFloatDigits Digits(double AValue) const {
    if (!Scientific) return FixedDigits(AValue, DecPlaces);
    TFloatDigits d = FloatDigits(AValue);
    // A scientific section keeps as many significant digits as it has places, so "0.00E+00" keeps
    // three.
    RoundDigits(d, std::clamp(IntPlaces + DecPlaces, 1, kMaxPrecision));
    return d;
  }

  // Walks the section a second time, putting digits at the places and copying literals. It writes
  // no sign for the value; FormatFloat adds that. For 1234.5 in "#,##0.00" the digits are "12345"
  // with exponent 4, so intDigits is 4, decDigits is 2 and the text is 1,234.50.
  String Render(const TFloatDigits& ADigits, const TFormatSettings& AS) const {
    TFloatDigits d = ADigits;
    int32_t exponent = 0;
    if (Scientific && !d.IsZero()) {
      // Puts the point after IntPlaces digits: 1234.5 in "0.00E+00" is "123" with exponent 4, so
      // the mantissa reads 1.23 and the exponent shown is 3.
      exponent = d.Exponent - IntPlaces;
      d.Exponent = IntPlaces;
    }
    // The value's own integer digits or the forced zeros, whichever are more. For 0.5 in "#.##"
    // both are 0, and the text is ".5".
    const int32_t intDigits = std::max({d.IsZero() ? 0 : d.Exponent, IntForced, 0});
    // The decimals left after rounding, raised to the forced ones: 1.25 in "0.0##" shows two.
    const int32_t decDigits = std::max(DecForced, std::max(0, static_cast<int32_t>(d.Digits.size()) - d.Exponent));
    String out;
    int32_t place = IntPlaces; // integer places still to come
    int32_t decimal = 0;       // decimal places written
    bool pointSeen = false;
    bool intWritten = false;
    // Integer digit at position p (0 = units), with a thousands separator after it.
    const auto putInt = [&](int32_t p) {
      // A position above the value's digits gives a negative index and so a "0", which is how
      // "0000" shows 12 as 0012.
      out += DigitAt(d, d.Exponent - 1 - p);
      if (Thousands && p > 0 && p % 3 == 0) out += AS.ThousandSeparator;
    };
    // All integer digits at once, where the picture has no integer place.
    const auto putWholeInt = [&] {
      if (intWritten) return;
      intWritten = true;
      for (int32_t p = intDigits - 1; p >= 0; --p) putInt(p);
    };
    for (size_t i = 0; i < Text.size(); ++i) {
      const char c = Text[i];
      if (c == '"' || c == '\'') {
        const size_t close = Text.find(c, i + 1);
        const size_t end = close == std::string_view::npos ? Text.size() : close;
        out.append(Text.substr(i + 1, end - i - 1));
        i = end;
      } else if ((c == '0' || c == '#') && !pointSeen) {
        // From here on place is this placeholder's own position, 0 for the units.
        --place;
        if (!intWritten) { // the first place takes every digit above the places
          intWritten = true;
          for (int32_t p = intDigits - 1; p > place; --p) putInt(p);
        }
        // A placeholder above the digits to be shown writes nothing, so 12 in "#,##0" has no
        // leading zeros or separator.
        if (place < intDigits) putInt(place);
      } else if (c == '0' || c == '#') {
        putWholeInt();
        if (decimal < decDigits) out += DigitAt(d, d.Exponent + decimal);
        ++decimal;
      } else if (c == '.' && !pointSeen) {
        putWholeInt();
        pointSeen = true;
        // No separator when no decimal follows it: 3 in "#.##" is "3".
        if (decDigits > 0 && DecPlaces > 0) out += AS.DecimalSeparator;
      } else if (c == ',') {
        // thousands separators are placed with the digits
      } else if (Scientific && IsExponent(Text, i)) {
        putWholeInt();
        out += c;
        const bool alwaysSign = Text[i + 1] == '+';
        size_t j = i + 2;
        int32_t minDigits = 0;
        for (; j < Text.size() && Text[j] == '0' && minDigits < 4; ++j) ++minDigits;
        AppendExponent(out, exponent, alwaysSign, minDigits);
        // Stops on the last character read, because the loop adds one to i.
        i = j - 1;
      } else {
        out += c;
      }
    }
    // A section with neither an integer place nor a point gets the integer digits after its
    // literals.
    putWholeInt();
    return out;
  }
};

// The sections of a picture format, split at ";" outside quotes.
std::vector<std::string_view> PictureSections(std::string_view AFormat) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < AFormat.size(); ++i) {
    const char c = AFormat[i];
    if (c == '"' || c == '\'') {
      const size_t close = AFormat.find(c, i + 1);
      i = close == std::string_view::npos ? AFormat.size() : close;
    } else if (c == ';') {
      sections.push_back(AFormat.substr(start, i - start));
      start = i + 1;
      if (sections.size() == 2) break; // a third section runs to the end
    }
  }
  // A trailing ";" leaves start at the end of the text and yields an empty last section.
  sections.push_back(AFormat.substr(std::min(start, AFormat.size())));
  return sections;
}

} // namespace

String FormatFloat(const String& AFormat, double AValue, const TFormatSettings& ASettings) {
  if (!std::isfinite(AValue)) return SpecialText(AValue);
  if (AFormat.empty()) return FloatToStr(AValue, ASettings);
  const std::vector<std::string_view> sections = PictureSections(AFormat);
  const TPicture positive(sections[0]);
  // The first section's rounding decides whether the value counts as zero: 0.001 in "0.00;;none"
  // rounds to zero and shows "none".
  const TFloatDigits digits = positive.Digits(AValue);
  if (!positive.Scientific && digits.Exponent > kMaxPrecision) return GeneralText(AValue, 15, 0, ASettings);
  if (digits.IsZero() && sections.size() > 2 && !sections[2].empty())
    return TPicture(sections[2]).Render(TFloatDigits{}, ASettings);
  // A negative section brings its own marks, so -5 in "0;(0)" is "(5)". When it is empty, the
  // first section is used with a minus in front.
  if (digits.Negative && !digits.IsZero() && sections.size() > 1 && !sections[1].empty()) {
    const TPicture negative(sections[1]);
    return negative.Render(negative.Digits(AValue), ASettings);
  }
  const String text = positive.Render(digits, ASettings);
  return digits.Negative && !digits.IsZero() ? "-" + text : text;
}

String FormatFloat(const String& AFormat, double AValue) { return FormatFloat(AFormat, AValue, FormatSettings()); }

// ---------------------------------------------------------------------------
// Format

namespace {

[[noreturn]] void RaiseInvalidFormat(const String& AFormat) {
  throw EConvertError("Format '" + AFormat + "' invalid or incompatible with argument");
}
[[noreturn]] void RaiseMissingArgument(const String& AFormat) {
  throw EConvertError("No argument for format '" + AFormat + "'");
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts the bytes that start a code point, so that column widths fit text with multi-byte
// characters: "é" has length 1.
size_t CodePointCount(std::string_view S) {
  return static_cast<size_t>(std::count_if(S.begin(), S.end(), [](char c) { return !IsContinuationByte(c); }));
}

// The first ACount code points of S.
std::string_view CodePointPrefix(std::string_view S, size_t ACount) {
  // Stops where the code point after the last wanted one starts, so a multi-byte character is kept
  // or dropped whole. A shorter S comes back complete.
  size_t i = 0;
  for (; i < S.size(); ++i)
    if (!IsContinuationByte(S[i]) && ACount-- == 0) break;
  return S.substr(0, i);
}

String HexText(uint64_t AValue) {
  // Sixteen hexadecimal digits hold any 64-bit value.
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, AValue, 16);
  String text(buf, res.ptr);
  std::transform(text.begin(), text.end(), text.begin(), AsciiUpper);
  return text;
}

String ZeroPadded(String ADigits, int32_t AMinDigits) {
  if (AMinDigits > static_cast<int32_t>(ADigits.size())) ADigits.insert(0, static_cast<size_t>(AMinDigits) - ADigits.size(), '0');
  return ADigits;
}

// Expands one format text whose specifiers read %[index:][-][width][.precision]type. Run copies
// the literal text, Specifier parses and pads, and Convert picks the conversion by type letter. It
// keeps references to the format, the arguments and the settings, so it must not outlive them;
// Format builds one and runs it at once.
class TFormatter {
public:
  TFormatter(const String& AFormat, std::span<const TVarRec> AArgs, const TFormatSettings& ASettings)
      : FFormat(AFormat), FArgs(AArgs), FSettings(ASettings) {}

  String Run() {
    const size_t n = FFormat.size();
    while (FPos < n) {
      const size_t pct = FFormat.find('%', FPos);
      if (pct == String::npos) {
        FOut.append(FFormat, FPos);
        break;
      }
      FOut.append(FFormat, FPos, pct - FPos);
      FPos = pct + 1;
      // "%%" is a literal percent sign and takes no argument.
      if (FPos < n && FFormat[FPos] == '%') {
        FOut += '%';
        ++FPos;
      } else {
        Specifier();
      }
    }
    // The result is moved out and FPos stays at the end, so an object serves for a single Run.
    return std::move(FOut);
  }

private:
  // Marks an absent number, which differs from a given 0: "%f" shows two decimals, "%.0f" none.
  static constexpr int32_t kNone = -1;

  // The zero character at the end fits none of the tests in Number and Specifier, so they need no
  // bounds check of their own.
  char Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : '\0'; }

  // Digits or "*" (an integer argument); kNone when neither stands here.
  int32_t Number() {
    if (Peek() == '*') {
      // "*" uses up an argument before the one to be converted: "%*d" with 5 and 42 pads 42 to
      // five columns.
      ++FPos;
      const TVarRec& arg = NextArg();
      if ((arg.Kind != TVarRec::vtInteger && arg.Kind != TVarRec::vtInt64) || arg.VInteger < INT32_MIN ||
          arg.VInteger > INT32_MAX)
        RaiseInvalidFormat(FFormat);
      // A negative width or precision from an argument counts as 0.
      return std::max(static_cast<int32_t>(arg.VInteger), 0);
    }
    if (Peek() < '0' || Peek() > '9') return kNone;
    int64_t v = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + (FFormat[FPos++] - '0');
      // Tested after each digit, so v cannot come near the limit of int64_t.
      if (v > INT32_MAX) RaiseInvalidFormat(FFormat);
    }
    return static_cast<int32_t>(v);
  }

  const TVarRec& NextArg() {
    if (FArgIndex >= FArgs.size()) RaiseMissingArgument(FFormat);
    return FArgs[FArgIndex++];
  }

  void Specifier() {
    // This number is an index or a width; the ":" after it decides which.
    int32_t width = Number();
    if (Peek() == ':') {
      if (width == kNone) RaiseInvalidFormat(FFormat);
      // Indexes start at 0, and later specifiers go on from here: after "%1:s" a plain "%s" takes
      // argument 2.
      FArgIndex = static_cast<size_t>(width);
      ++FPos;
      width = kNone;
    }
    bool left = false;
    if (width == kNone && Peek() == '-') {
      left = true;
      ++FPos;
    }
    if (width == kNone) width = Number();
    int32_t precision = kNone;
    if (Peek() == '.') {
      ++FPos;
      precision = Number();
      // A point without digits means precision 0, not the type's default.
      if (precision == kNone) precision = 0;
    }
    const char type = AsciiUpper(Peek());
    if (FPos >= FFormat.size()) RaiseInvalidFormat(FFormat);
    ++FPos;
    const String text = Convert(type, NextArg(), precision);
    const size_t length = CodePointCount(text);
    const size_t pad = width > static_cast<int32_t>(length) ? static_cast<size_t>(width) - length : 0;
    if (!left) FOut.append(pad, ' ');
    FOut += text;
    if (left) FOut.append(pad, ' ');
  }

  String Convert(char AType, const TVarRec& AArg, int32_t APrecision) {
    switch (AType) {
    case 'D':
    case 'U':
    case 'X': return IntegerText(AType, AArg, APrecision);
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M': return FloatText(AType, AArg, APrecision);
    case 'P':
      if (AArg.Kind != TVarRec::vtPointer) RaiseInvalidFormat(FFormat);
      return ZeroPadded(HexText(reinterpret_cast<uintptr_t>(AArg.VPointer)), std::max<int32_t>(APrecision, 16));
    case 'S': return StringText(AArg, APrecision);
    default: RaiseInvalidFormat(FFormat);
    }
  }

  String IntegerText(char AType, const TVarRec& AArg, int32_t APrecision) {
    bool negative = false;
    uint64_t magnitude = 0;
    switch (AArg.Kind) {
    case TVarRec::vtInteger:
      if (AType == 'D' && AArg.VInteger < 0) {
        negative = true;
        magnitude = static_cast<uint64_t>(-AArg.VInteger);
      } else {
        // For the unsigned types a negative 32-bit argument is read by its 32 bits: -1 gives
        // 4294967295 with "%u" and FFFFFFFF with "%x", not sixteen digits.
        magnitude = static_cast<uint32_t>(AArg.VInteger);
      }
      break;
    case TVarRec::vtInt64:
      if (AType == 'D' && AArg.VInteger < 0) {
        negative = true;
        // Negated as unsigned, because the lowest Int64 has no positive counterpart.
        magnitude = 0 - static_cast<uint64_t>(AArg.VInteger);
      } else {
        magnitude = static_cast<uint64_t>(AArg.VInteger);
      }
      break;
    // Taken as unsigned for all three types, so "%d" prints values above Int64's range without a
    // minus.
    case TVarRec::vtUInt64: magnitude = static_cast<uint64_t>(AArg.VInteger); break;
    default: RaiseInvalidFormat(FFormat);
    }
    // The precision is the least number of digits, and the sign comes on top: "%.5d" with -42
    // gives -00042.
    const String digits = ZeroPadded(AType == 'X' ? HexText(magnitude) : std::to_string(magnitude), APrecision);
    return negative ? "-" + digits : digits;
  }

  String FloatText(char AType, const TVarRec& AArg, int32_t APrecision) {
    // Integer arguments are not converted for the float types; they raise EConvertError.
    if (AArg.Kind != TVarRec::vtExtended) RaiseInvalidFormat(FFormat);
    const double v = AArg.VExtended;
    const auto given = [&](int32_t ADefault) { return APrecision == kNone ? ADefault : std::min(APrecision, kMaxPrecision); };
    // The precision counts significant digits for "E" and "G" and decimals for the others. The
    // fixed forms change to general format above 18 integer digits.
    switch (AType) {
    case 'E': return ExponentText(v, given(15), 3, FSettings);
    case 'F': return FixedText(v, kMaxPrecision, given(2), false, FSettings);
    case 'G': return GeneralText(v, given(15), 0, FSettings);
    case 'N': return FixedText(v, kMaxPrecision, given(2), true, FSettings);
    default: return CurrencyText(v, kMaxPrecision, given(FSettings.CurrencyDecimals), FSettings);
    }
  }

  String StringText(const TVarRec& AArg, int32_t APrecision) {
    String text;
    switch (AArg.Kind) {
    case TVarRec::vtString: text = AArg.VString; break;
    case TVarRec::vtChar: { // an 8-bit character, as the platform's AnsiChar
      const char c = static_cast<char>(AArg.VInteger);
      // A byte from 0x80 up would be malformed UTF-8 on its own, so it is converted: 0x80 becomes
      // the three bytes of the euro sign.
      text = FromWin1252(std::string_view(&c, 1));
      break;
    }
    case TVarRec::vtWideChar: AppendUTF8(text, static_cast<char32_t>(AArg.VInteger)); break;
    default: RaiseInvalidFormat(FFormat);
    }
    // Precision counts characters, not bytes: "%.1s" of "éa" keeps both bytes of "é".
    if (APrecision != kNone) text.resize(CodePointPrefix(text, static_cast<size_t>(APrecision)).size());
    return text;
  }

  const String& FFormat;
  std::span<const TVarRec> FArgs;
  const TFormatSettings& FSettings;
  size_t FPos = 0;
  size_t FArgIndex = 0;
  String FOut;
};

} // namespace

String Format(const String& AFormat, std::span<const TVarRec> AArgs, const TFormatSettings& ASettings) {
  return TFormatter(AFormat, AArgs, ASettings).Run();
}

String Format(const String& AFormat, std::initializer_list<TVarRec> AArgs, const TFormatSettings& ASettings) {
  return Format(AFormat, std::span<const TVarRec>(AArgs.begin(), AArgs.size()), ASettings);
}

String Format(const String& AFormat, std::initializer_list<TVarRec> AArgs) {
  return Format(AFormat, AArgs, FormatSettings());
}

} // namespace Korvane

namespace Korvane {

// ---------------------------------------------------------------------------
// Text to numbers

namespace {

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return S;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes surrounding blanks, one sign, digits with the settings' decimal separator and an exponent,
// or INF and NAN in any case. Thousands separators make it fail. AValue is written on success
// alone.
bool ParseFloat(const String& S, double& AValue, const TFormatSettings& AS) {
  const std::string_view t = TrimBlanks(S);
  size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) ++i;
  const String rest(t.substr(i));
  if (SameText(rest, "INF")) {
    AValue = negative ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (SameText(rest, "NAN")) {
    AValue = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // Rewritten with "." as the separator for from_chars; Magnitude counts the
  // decimal places of the first non-zero digit (for telling overflow from underflow).
  String canonical = negative ? "-" : "";
  // 123 gives 3, 0.5 gives 0 and 0.001 gives -2. The exponent is added later, so 1e400 ends at 401
  // and 1e-400 at -399.
  int64_t magnitude = 0;
  bool nonZero = false;
  size_t digits = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
    canonical += t[i];
    nonZero = nonZero || t[i] != '0';
    if (nonZero) ++magnitude;
  }
  if (i < t.size() && t[i] == AS.DecimalSeparator) {
    canonical += '.';
    for (++i; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
      canonical += t[i];
      if (!nonZero && t[i] == '0') --magnitude;
      nonZero = nonZero || t[i] != '0';
    }
  }
  // A sign or separator alone is no number, but digits on one side of the separator are enough.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    canonical += 'e';
    ++i;
    const bool expNegative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) canonical += t[i++];
    int64_t exponent = 0;
    const size_t start = i;
    for (; i < t.size() && IsDigit(t[i]); ++i) {
      canonical += t[i];
      // Capped so that a very long exponent cannot overflow; only its sign and rough size matter
      // for magnitude, and from_chars gets the full digits.
      exponent = std::min<int64_t>(exponent * 10 + (t[i] - '0'), 1'000'000'000);
    }
    if (i == start) return false;
    magnitude += expNegative ? -exponent : exponent;
  }
  if (i != t.size()) return false;
  double v = 0;
  const auto res = std::from_chars(canonical.data(), canonical.data() + canonical.size(), v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false; // too large for a double
    v = negative ? -0.0 : 0.0;       // too small: zero
  } else if (res.ec != std::errc() || res.ptr != canonical.data() + canonical.size()) {
    return false;
  }
  AValue = v;
  return true;
}

[[noreturn]] void RaiseNotFloat(const String& S) { throw EConvertError("'" + S + "' is not a valid floating point value"); }
[[noreturn]] void RaiseNotInteger(const String& S) { throw EConvertError("'" + S + "' is not a valid integer value"); }

// Decimal within [AMin, AMax], or hexadecimal of up to AHexBits bits read as
// the two's complement of that width.
bool ParseInteger(const String& S, int64_t AMin, int64_t AMax, int32_t AHexBits, int64_t& AValue) {
  std::string_view t = S;
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && (t[0] == '$' || t[0] == 'x' || t[0] == 'X')) {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  // Refuses a bare prefix and a second sign, as in "--5" or "$-5".
  if (t.empty() || t[0] == '+' || t[0] == '-') return false;
  uint64_t magnitude = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  // The whole text must be used up, so a trailing blank fails although leading ones are skipped. A
  // number beyond 64 bits fails here too.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  int64_t v = 0;
  if (base == 16) {
    // With 32 bits, $FFFFFFFF is accepted and reads as -1, while $100000000 is refused.
    if (AHexBits < 64 && magnitude >> AHexBits) return false;
    const uint64_t bits = negative ? 0 - magnitude : magnitude;
    v = AHexBits < 64 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(bits))) : static_cast<int64_t>(bits);
  } else if (negative) {
    // The unsigned negation gives the magnitude of the lowest value: 2147483648 for Int32, one
    // more than its positive limit.
    if (magnitude > 0 - static_cast<uint64_t>(AMin)) return false;
    v = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(AMax)) return false;
    v = static_cast<int64_t>(magnitude);
  }
  AValue = v;
  return true;
}

} // namespace

bool TryStrToFloat(const String& S, double& AValue, const TFormatSettings& ASettings) {
  return ParseFloat(S, AValue, ASettings);
}
bool TryStrToFloat(const String& S, double& AValue) { return ParseFloat(S, AValue, FormatSettings()); }

bool SingleInRange(double AValue) {
  // Halfway between the largest single and 2^128. A double above the largest
  // single but below this rounds to that single (its shortest text
  // "3.4028235E38" and FloatToStr's "3.40282346638529E38" are such doubles);
  // from here on it rounds to infinity.
  constexpr double kSingleOverflow = 0x1.ffffffp+127;
  // NaN and the infinities pass, since a single has them too.
  return !std::isfinite(AValue) || std::fabs(AValue) < kSingleOverflow;
}

bool TryStrToFloat(const String& S, float& AValue, const TFormatSettings& ASettings) {
  double v = 0;
  // Without the range test a finite text such as "1E39" would turn into an infinity.
  if (!ParseFloat(S, v, ASettings) || !SingleInRange(v)) return false;
  AValue = static_cast<float>(v);
  return true;
}
bool TryStrToFloat(const String& S, float& AValue) { return TryStrToFloat(S, AValue, FormatSettings()); }

double StrToFloat(const String& S, const TFormatSettings& ASettings) {
  double v = 0;
  if (!ParseFloat(S, v, ASettings)) RaiseNotFloat(S);
  return v;
}
double StrToFloat(const String& S) { return StrToFloat(S, FormatSettings()); }

double StrToFloatDef(const String& S, double ADefault, const TFormatSettings& ASettings) {
  double v = 0;
  return ParseFloat(S, v, ASettings) ? v : ADefault;
}
double StrToFloatDef(const String& S, double ADefault) { return StrToFloatDef(S, ADefault, FormatSettings()); }

bool TryStrToInt(const String& S, int32_t& AValue) {
  int64_t v = 0;
  if (!ParseInteger(S, INT32_MIN, INT32_MAX, 32, v)) return false;
  // The limits and the 32 hexadecimal bits given above make v fit, so the cast loses nothing.
  AValue = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(const String& S, int64_t& AValue) { return ParseInteger(S, INT64_MIN, INT64_MAX, 64, AValue); }

int32_t StrToInt(const String& S) {
  int32_t v = 0;
  if (!TryStrToInt(S, v)) RaiseNotInteger(S);
  return v;
}

int64_t StrToInt64(const String& S) {
  int64_t v = 0;
  if (!TryStrToInt64(S, v)) RaiseNotInteger(S);
  return v;
}

int32_t StrToIntDef(const String& S, int32_t ADefault) {
  int32_t v = 0;
  return TryStrToInt(S, v) ? v : ADefault;
}

int64_t StrToInt64Def(const String& S, int64_t ADefault) {
  int64_t v = 0;
  return TryStrToInt64(S, v) ? v : ADefault;
}

// ADigits is a minimum: 255 with four digits is "00FF", and longer values are not cut.
String IntToHex(uint64_t AValue, int32_t ADigits) { return ZeroPadded(HexText(AValue), ADigits); }

String BoolToStr(bool AValue, bool AUseBoolStrs) {
  if (AUseBoolStrs) return AValue ? "True" : "False";
  // TryStrToBool reads both forms back, since it takes a non-zero number as true.
  return AValue ? "-1" : "0";
}

bool TryStrToBool(const String& S, bool& AValue) {
  // The names are tried first and must stand without blanks; then a number decides, so "-1" and
  // "2" are both true.
  if (SameText(S, "True")) AValue = true;
  else if (SameText(S, "False")) AValue = false;
  else if (double v = 0; TryStrToFloat(S, v)) AValue = v != 0;
  else return false;
  return true;
}

bool StrToBool(const String& S) {
  bool v = false;
  if (!TryStrToBool(S, v)) throw EConvertError("'" + S + "' is not a valid boolean value");
  return v;
}

bool StrToBoolDef(const String& S, bool ADefault) {
  bool v = false;
  return TryStrToBool(S, v) ? v : ADefault;
}

// ---------------------------------------------------------------------------
// Strings

int32_t Pos(const String& ASubStr, const String& S, int32_t AOffset) {
  // An empty pattern or an offset past the end gives 0, even where string::find would report a
  // position.
  if (ASubStr.empty() || AOffset < 1 || static_cast<size_t>(AOffset) > S.size()) return 0;
  const size_t found = S.find(ASubStr, static_cast<size_t>(AOffset) - 1);
  return found == String::npos ? 0 : static_cast<int32_t>(found) + 1;
}

String StringReplace(const String& S, const String& AOldPattern, const String& ANewPattern, TReplaceFlags AFlags) {
  // An empty pattern would match without moving pos on, and replacing all would not end.
  if (AOldPattern.empty()) return S;
  const bool ignoreCase = AFlags.Contains(rfIgnoreCase);
  // ASCII case folding keeps byte positions, so the folded copies index S.
  const String foldedText = ignoreCase ? UpperCase(S) : String();
  const String foldedPattern = ignoreCase ? UpperCase(AOldPattern) : String();
  const String& text = ignoreCase ? foldedText : S;
  const String& pattern = ignoreCase ? foldedPattern : AOldPattern;
  String out;
  size_t pos = 0;
  for (size_t found; (found = text.find(pattern, pos)) != String::npos;) {
    // Copied from S rather than the folded text, so the parts between matches keep their case.
    out.append(S, pos, found - pos);
    out += ANewPattern;
    // The search goes on after the match in the source, so inserted text is not searched again and
    // replacing "a" by "aa" ends.
    pos = found + pattern.size();
    if (!AFlags.Contains(rfReplaceAll)) break;
  }
  out.append(S, pos);
  return out;
}

String AnsiQuotedStr(const String& S, char AQuote) {
  String out;
  out.reserve(S.size() + 2);
  out += AQuote;
  for (char c : S) {
    // A quote inside the text is doubled, so that AnsiDequotedStr can tell it from the closing
    // one.
    if (c == AQuote) out += AQuote;
    out += c;
  }
  out += AQuote;
  return out;
}

String QuotedStr(const String& S) { return AnsiQuotedStr(S, '\''); }

String AnsiDequotedStr(const String& S, char AQuote) {
  if (S.empty() || S[0] != AQuote) return S;
  String inner;
  size_t i = 1;
  for (; i < S.size(); ++i) {
    if (S[i] != AQuote) {
      inner += S[i];
    } else if (i + 1 < S.size() && S[i + 1] == AQuote) {
      inner += AQuote;
      ++i;
    } else {
      ++i; // past the closing quote
      break;
    }
  }
  // Not quoted: the text runs out without ending in a quote, or nothing stands
  // between the quotes and more text follows.
  if ((inner.empty() || i == S.size()) && S.back() != AQuote) return S;
  // Text after the closing quote is dropped: 'ab'cd gives ab.
  return inner;
}

String StringOfChar(char ACh, int32_t ACount) { return String(static_cast<size_t>(std::max(ACount, 0)), ACh); }

bool IsValidIdent(const String& AIdent, bool AAllowDots) {
  const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // True where a part of the name must begin, so a digit is refused there; a dot sets it again. It
  // is still true at the end of "" and "a.", which therefore fail.
  bool start = true;
  for (char c : AIdent) {
    if (start) {
      if (!isAlpha(c)) return false;
      start = false;
    } else if (c == '.' && AAllowDots) {
      start = true;
    } else if (!isAlpha(c) && !IsDigit(c)) {
      return false;
    }
  }
  return !start;
}

int32_t LastDelimiter(const String& ADelimiters, const String& S) {
  // ADelimiters is a set of single bytes, not a text to be found as a whole.
  const size_t found = S.find_last_of(ADelimiters);
  return found == String::npos ? 0 : static_cast<int32_t>(found) + 1;
}

// ---------------------------------------------------------------------------
// Encodings

char32_t NextUTF8(std::string_view S, size_t& AIndex) {
  // AIndex must lie inside S. The high bits of the lead byte give the length: 0xC3 starts two
  // bytes, while a stray continuation byte gives 0 and counts as malformed.
  const auto b = static_cast<unsigned char>(S[AIndex]);
  const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
  bool valid = len != 0 && AIndex + len <= S.size();
  for (size_t k = 1; valid && k < len; ++k) {
    const auto cb = static_cast<unsigned char>(S[AIndex + k]);
    valid = (cb & 0xC0) == 0x80;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 = 0xE9,
    // "é".
    c = (c << 6) | (cb & 0x3Fu);
  }
  // Indexed by length: the least code point that needs so many bytes. A smaller one is an overlong
  // form, such as C0 80 for zero, and is refused.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (!valid || c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // One byte is skipped, not the announced length, so a valid character right after the bad byte
    // is still read and loops over S move on.
    ++AIndex;
    return 0xFFFD;
  }
  AIndex += len;
  return c;
}

void AppendUTF8(String& AText, char32_t ACode) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form, so the replacement character is
  // written instead.
  if (ACode > 0x10FFFF || (ACode >= 0xD800 && ACode <= 0xDFFF)) ACode = 0xFFFD;
  if (ACode < 0x80) {
    AText += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AText += static_cast<char>(0xC0 | (ACode >> 6));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AText += static_cast<char>(0xE0 | (ACode >> 12));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AText += static_cast<char>(0xF0 | (ACode >> 18));
    AText += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AText += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AText += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

std::u16string ToUTF16(std::string_view S) {
  std::u16string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const char32_t c = NextUTF8(S, i);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // The 20 bits left after subtracting 0x10000 are split into halves: U+1F600 leaves 0xF600,
      // which gives D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

String FromUTF16(std::u16string_view S) {
  String out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    char32_t c = S[i];
    // A high surrogate is joined with the low one after it, and the increment of i skips that
    // second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (S[++i] - 0xDC00);
    AppendUTF8(out, c); // a lone surrogate becomes U+FFFD
  }
  return out;
}

namespace {
// Windows-1252 bytes 0x80..0x9F; the five unassigned ones stand for the C1
// control of the same number, as the platform's conversion maps them.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

std::string ToWin1252(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const char32_t c = NextUTF8(S, i);
    // Windows-1252 and Unicode agree in these two ranges, so the code point is the byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    const auto* found = std::find(std::begin(kWin1252High), std::end(kWin1252High), c);
    // The table position plus 0x80 is the byte. A character that Windows-1252 lacks becomes "?",
    // so converting back does not restore it.
    out += found != std::end(kWin1252High) ? static_cast<char>(0x80 + (found - std::begin(kWin1252High))) : '?';
  }
  return out;
}

String FromWin1252(std::string_view ABytes) {
  String out;
  out.reserve(ABytes.size());
  for (char ch : ABytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Bytes outside 0x80 to 0x9F equal their code points. The result can outgrow ABytes, as bytes
    // from 0x80 up take two or three bytes in UTF-8.
    AppendUTF8(out, b >= 0x80 && b < 0xA0 ? kWin1252High[b - 0x80] : char32_t{b});
  }
  return out;
}

} // namespace Korvane
