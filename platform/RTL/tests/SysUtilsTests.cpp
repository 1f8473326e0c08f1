/*
 * Checks number, text and encoding conversions in three ways: tables of fixed expected text,
 * random values compared with the C library's printf and strtod, and round trips through the
 * inverse function. Calls given explicit settings use those; calls without them read the
 * process-wide FormatSettings(), and a test that changes that record first opens a TSettingsScope.
 * The tables use EXPECT, so one bad row does not hide the rest, while the random loops use ASSERT
 * and stop at the first mismatch. The comparisons with printf assume the C locale's decimal point
 * is a dot.
 */
#include <gtest/gtest.h>

#include "System.SysUtils.h"
#include "RtlTestSupport.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace Korvane;

namespace {

// Runs a test body with the process-wide settings changed, restoring them after.
class TSettingsScope {
public:
  // Takes a copy of the whole record, so the scope must be declared before the first change to
  // FormatSettings().
  TSettingsScope() : FSaved(FormatSettings()) {}
  // Also runs when an ASSERT returns early or an exception unwinds the test, so later tests do not
  // inherit the changed separators.
  ~TSettingsScope() { FormatSettings() = FSaved; }

private:
  TFormatSettings FSaved;
};

// The arguments go straight to a C variadic call: their types must match the conversions in
// AFormat, and a String has to be passed as c_str(). Text beyond 127 characters would be cut off.
String Printf(const char* AFormat, auto... AArgs) {
  char buf[128];
  std::snprintf(buf, sizeof buf, AFormat, AArgs...);
  return buf;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// ---------------------------------------------------------------------------
// FloatToStr: general format, fifteen significant digits.

TEST(FloatToStr, GeneralFormatFacts) {
  // The rows sit on both sides of each switch to exponent form: 0.0001 stays fixed and 0.00001
  // becomes 1E-5; a fifteen-digit integer is written whole and 1e15 becomes 1E15.
  const std::pair<double, const char*> rows[] = {
      {0, "0"},
      {-0.0, "0"},
      {100, "100"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {static_cast<double>(0.3f), "0.300000011920929"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-1.5e-300, "-1.5E-300"},
      {9.9999999999999999e14, "1E15"}, // rounding carries into the exponent
      {0.1 + 0.2, "0.3"},
      {-589053710160486.5, "-589053710160487"}, // an exact half goes away from zero
      {kNaN, "NAN"},
      {kInf, "INF"},
      {-kInf, "-INF"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(FloatToStr(value), text) << text;
  EXPECT_EQ(FloatToStr(0.3f), "0.300000011920929"); // a single goes through its double
}

namespace {
// Whether v lies exactly halfway between two values of ADigits significant
// digits: there the platform rounds away from zero and printf to even.
bool IsExactHalf(double v, int ADigits = 15) {
  // v must be finite. "%.770e" writes at most 777 characters here: one digit, the point, 770
  // digits and an exponent of up to five characters.
  char e[800];
  // A double has at most 767 significant digits, so 771 of them show its exact value with nothing
  // rounded. Dropping the sign makes e[0] the first digit.
  std::snprintf(e, sizeof e, "%.770e", std::fabs(v)); // the whole expansion
  String digits(1, e[0]);
  digits.append(e + 2, 770);
  // Index ADigits is the first digit that rounding drops; a half needs a 5 there and only zeros
  // after it. For 2.5 to one digit the string is "2500...", so digits[1] is the 5 and the answer
  // is true.
  return digits[static_cast<size_t>(ADigits)] == '5' &&
         digits.find_first_not_of('0', static_cast<size_t>(ADigits) + 1) == String::npos;
}
} // namespace

// Against the C library: the text reads back as the value printf("%.15g") gives.
TEST(FloatToStr, AgreesWithPrintf) {
  // The fixed seed repeats the same engine output on each run, so a failure can be reproduced with
  // the same standard library.
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 5000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (IsExactHalf(v)) continue; // in the table of facts
    const String expected = Printf("%.15g", v);
    const String ours = FloatToStr(v);
    // The two texts differ in form, such as 1E15 against 1e+15, so their values are compared.
    // Within this range different fifteen-digit decimals read as different doubles, so equal
    // values mean equal digits.
    ASSERT_EQ(std::strtod(ours.c_str(), nullptr), std::strtod(expected.c_str(), nullptr)) << ours << " vs " << expected;
    // The longest general form has 22 characters: a sign, fifteen digits, the point, "E-" and
    // three exponent digits.
    ASSERT_LE(ours.size(), 22u) << ours;
  }
}

// Rounding to any number of digits, against the C library: the same as printf
// except on exact halves, which go away from zero (printf rounds them to even).
TEST(FloatToStr, RoundsLikePrintfExceptOnHalves) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-90, 90);
  std::uniform_int_distribution<int> digits(1, 18);
  // An odd numerator over a power of two has an expansion that ends in 5, so rounding it to one
  // digit fewer meets an exact half. 5/2 is 2.5, a half at one digit.
  std::uniform_int_distribution<int64_t> numerator(-(int64_t{1} << 40), int64_t{1} << 40);
  int halves = 0;
  for (int i = 0; i < 20000; ++i) {
    // Every other value is a short binary fraction, where exact halves are common.
    const double v = i % 2 ? mantissa(rng) * std::pow(10.0, exponent(rng))
                           : std::ldexp(static_cast<double>(numerator(rng)), -static_cast<int>(rng() % 30));
    if (v == 0) continue;
    const int n = digits(rng);
    const bool half = IsExactHalf(v, n);
    halves += half;
    // glibc's printf rounds in the current rounding mode: away from zero for a half.
    if (half) std::fesetround(v > 0 ? FE_UPWARD : FE_DOWNWARD);
    // %E counts only the digits after the point, while FloatToStrF's precision counts all
    // significant digits, hence n - 1. For 2.5 and n = 1 this is "%.0E", which gives 3E+00 when
    // rounding upward.
    const String expected = Printf("%.*E", n - 1, v);
    // Restored before the tested call, so FloatToStrF runs in the normal mode and a failing ASSERT
    // cannot leave the thread rounding in one direction.
    std::fesetround(FE_TONEAREST);
    ASSERT_EQ(FloatToStrF(v, ffExponent, n, 2, TFormatSettings::Invariant()), expected)
        << Printf("%.25g", v) << " to " << n << " digits";
  }
  EXPECT_GT(halves, 100); // the halves were really tried
}

TEST(FloatToStr, UsesTheDecimalSeparator) {
  TSettingsScope scope;
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(-2.5), "-2,5");
  EXPECT_EQ(FloatToStr(1.25e-7), "1,25E-7");
  TFormatSettings dot = TFormatSettings::Invariant();
  // The process-wide separator is still a comma here; the settings passed in win over it.
  EXPECT_EQ(FloatToStr(-2.5, dot), "-2.5");
}

TEST(FloatToStr, EveryFormat) {
  TFormatSettings fs = TFormatSettings::Invariant();
  struct TRow {
    double Value;
    TFloatFormat Format;
    // Precision is the number of significant digits. Digits depends on the format: for ffGeneral
    // and ffExponent it is the least number of exponent digits, for the others the number of
    // decimals. With Digits 3, ffExponent gives 1.235E+003; with Digits 2, ffFixed gives 1234.57.
    int32_t Precision, Digits;
    const char* Text;
  } const rows[] = {
      {1234.5678, ffGeneral, 15, 0, "1234.5678"},
      {1234.5678, ffGeneral, 3, 0, "1.23E3"},
      {1234.5678, ffGeneral, 3, 2, "1.23E03"},
      {0.5, ffGeneral, 1, 0, "0.5"},
      {1234.5678, ffExponent, 4, 0, "1.235E+3"},
      {1234.5678, ffExponent, 4, 3, "1.235E+003"},
      {-0.000123, ffExponent, 2, 2, "-1.2E-04"},
      {0, ffExponent, 3, 2, "0.00E+00"},
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {1234.5678, ffFixed, 15, 0, "1235"},
      {-0.001, ffFixed, 15, 2, "0.00"}, // rounds to zero: no sign
      {0.125, ffFixed, 15, 2, "0.13"},  // an exact half goes away from zero
      {-0.125, ffFixed, 15, 2, "-0.13"},
      {2.5, ffFixed, 15, 0, "3"},
      {1e20, ffFixed, 15, 2, "1E20"}, // more integer digits than the precision
      // ... once rounded to the precision (Python's '%.15g' is 1e+15, '%.3g' 1e+03)
      {999999999999999.9, ffFixed, 15, 2, "1E15"},
      {-999.96, ffNumber, 3, 1, "-1E3"},
      {9.5, ffFixed, 2, 0, "10"}, // still fits
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.999, ffNumber, 15, 2, "-1,000.00"},
      {123, ffNumber, 15, 0, "123"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
      {kNaN, ffFixed, 15, 2, "NAN"},
      {-kInf, ffCurrency, 15, 2, "-INF"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(FloatToStrF(r.Value, r.Format, r.Precision, r.Digits, fs), r.Text) << r.Text;
}

TEST(FloatToStr, CurrencyPlacements) {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.CurrencyString = "EUR";
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  // The index is the CurrencyFormat value: bit 0 puts the symbol after the amount and bit 1 adds a
  // space between them.
  const char* const positive[] = {"EUR1.234,50", "1.234,50EUR", "EUR 1.234,50", "1.234,50 EUR"};
  for (uint8_t f = 0; f < 4; ++f) {
    fs.CurrencyFormat = f;
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, fs), positive[f]);
  }
  // Indexed by NegCurrFormat, which alone decides the placement for a negative amount.
  // CurrencyFormat is still 3 from the loop above, symbol last, yet format 0 gives "(EUR1)".
  const char* const negative[] = {"(EUR1)",  "-EUR1",  "EUR-1",  "EUR1-",  "(1EUR)",   "-1EUR",   "1-EUR",   "1EUR-",
                                  "-1 EUR", "-EUR 1", "1 EUR-", "EUR 1-", "EUR -1", "1- EUR", "(EUR 1)", "(1 EUR)"};
  for (uint8_t f = 0; f < 16; ++f) {
    fs.NegCurrFormat = f;
    // The cast makes the message show a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 0, fs), negative[f]) << int(f);
  }
}

// A Currency amount in ten-thousandths is shown from its exact digits: the
// ones a double loses at the ends of the range, and the halves a double
// holds just below (0.015 is 0.01499999999999999944 as a double).
TEST(FloatToStr, CurrencyAmountsFromTheirExactDigits) {
  const struct {
    // The amount times 10000: 150 is 0.0150 and rounds to $0.02, while -49 is -0.0049 and rounds
    // to a zero without parentheses. INT64_MIN tests the lower end, where the magnitude does not
    // fit in int64_t and a plain negation would overflow.
    int64_t Units;
    // Decimals to show. Beyond the four that the amount holds, zeros are added: one unit with six
    // decimals is $0.000100.
    int32_t Digits;
    const char* Text;
  } rows[] = {
      {INT64_MAX, 2, "$922,337,203,685,477.58"},  {INT64_MIN, 2, "($922,337,203,685,477.58)"},
      {INT64_MAX, 4, "$922,337,203,685,477.5807"}, {INT64_MAX, 0, "$922,337,203,685,478"},
      {12345678901234567, 3, "$1,234,567,890,123.457"}, {150, 2, "$0.02"}, {-50, 2, "($0.01)"},
      {-49, 2, "$0.00"}, {15000, 0, "$2"}, {25000, 0, "$3"}, {1, 6, "$0.000100"}, {0, 2, "$0.00"},
      {10000000, 2, "$1,000.00"},
  };
  for (const auto& r : rows) EXPECT_EQ(CurrencyToStr(r.Units, r.Digits, TFormatSettings::Invariant()), r.Text) << r.Text;
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.CurrencyString = "EUR";
  fs.ThousandSeparator = '.';
  fs.DecimalSeparator = ',';
  // Placement 8 is the "-1 EUR" form in the table of CurrencyPlacements.
  fs.NegCurrFormat = 8;
  EXPECT_EQ(CurrencyToStr(INT64_MIN, 2, fs), "-922.337.203.685.477,58 EUR");
  // Elsewhere the same text as FloatToStrF gives the amount's double.
  std::mt19937_64 rng(17);
  // Up to 2^40 units, about 110 million in currency, the error of the double is far smaller than
  // one unit, so both routes round the same way unless the amount is an exact half.
  std::uniform_int_distribution<int64_t> units(-(int64_t{1} << 40), int64_t{1} << 40);
  for (int i = 0; i < 5000; ++i) {
    const int64_t u = units(rng);
    // With two decimals shown, the last two of the four are dropped, and 50 there is the half. The
    // remainder takes the sign of u, so -50 needs its own check.
    if (u % 100 == 50 || u % 100 == -50) continue; // an exact half: the double may lie on either side
    ASSERT_EQ(CurrencyToStr(u, 2, fs), FloatToStrF(static_cast<double>(u) / 10000, ffCurrency, 18, 2, fs)) << u;
  }
}

// ---------------------------------------------------------------------------
// Format

namespace {
struct TFormatRow {
  const char* Format;
  std::vector<TVarRec> Args;
  const char* Text;
};
// Passes the row's arguments as a span, because a list held in a table cannot be written as a
// braced list at the call. The error table below goes through here too.
String FormatRow(const TFormatRow& ARow, const TFormatSettings& ASettings) {
  return Format(ARow.Format, std::span<const TVarRec>(ARow.Args), ASettings);
}
} // namespace

TEST(Format, PlatformFacts) {
  // The type of the argument sets the width: -1 as a 32-bit integer gives eight Fs, whether
  // literal or named, and as int64_t sixteen.
  const int32_t minusOne = -1;
  // An index such as "1:" counts from zero and also moves the position for the specifiers after
  // it: in "%1:s %0:s %s" the last one follows argument 0 and takes argument 1, giving "b a b". An
  // asterisk uses up an argument of its own before the value. For strings the precision cuts first
  // and the width then pads, so "%8.3s" turns "abcdef" into five blanks and "abc".
  const TFormatRow rows[] = {
      {"%d", {-5}, "-5"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%X", {minusOne}, "FFFFFFFF"},
      {"%x", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%u", {int64_t{-1}}, "18446744073709551615"},
      {"%d", {UINT64_MAX}, "18446744073709551615"},
      {"%d", {uint32_t{4000000000u}}, "4000000000"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"%.2f", {3.14159}, "3.14"},
      {"%f", {3.14159}, "3.14"},
      {"%.0f", {2.5}, "3"},     // an exact half goes away from zero (printf: "2")
      {"%.1f", {0.25}, "0.3"},  // the same
      {"%.1f", {0.15}, "0.1"},  // the double lies below the half
      {"%.1f", {0.35}, "0.3"},  // and so does this one
      {"%.2f", {1.005}, "1.00"},
      {"%.2f", {-0.001}, "0.00"}, // no sign on a zero
      {"%.20f", {0.1}, "0.100000000000000006"}, // eighteen digits at most
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.00012345}, "-1.23E-004"},
      {"%g", {0.1}, "0.1"},
      {"%g", {1e15}, "1E15"},
      {"%.3g", {1234.5}, "1.23E3"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234.5}, "-1,235"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%.1m", {3.0}, "$3.0"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.3d", {-5}, "-005"},
      {"%0.4x", {255}, "00FF"},
      {"%8.8x", {0x1234}, "00001234"},
      {"%s%0.4x", {"$", 0x80FF}, "$80FF"},
      {"%s - %u - %x", {"a", 10, 10}, "a - 10 - A"},
      {"%8.3s|", {"abcdef"}, "     abc|"},
      {"%-4s|", {"ab"}, "ab  |"},
      {"%s", {'x'}, "x"},
      {"%s", {'\xe9'}, "\u00e9"}, // an 8-bit character is Windows-1252
      {"%s", {u'\u00e9'}, "\u00e9"},
      {"%3s|", {"\u00e9"}, "  \u00e9|"}, // width counts characters, not bytes
      {"%.1s", {"\u00e9t\u00e9"}, "\u00e9"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|%-*d|", {4, 7, 3, 8}, "   7|8  |"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"100%%", {}, "100%"},
      {"%D %S", {7, "x"}, "7 x"},
      {"no specifiers", {}, "no specifiers"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatRow(r, TFormatSettings::Invariant()), r.Text) << r.Format;
  // The initializer-list form as callers write it, with the process settings.
  EXPECT_EQ(Format("%s=%d", {String("n"), 3}), "n=3");
}

TEST(Format, Pointers) {
  int value = 0;
  // Sixteen digits assume 64-bit pointers. %llX requires an unsigned long long, hence the second
  // cast.
  const String expected = Printf("%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&value)));
  EXPECT_EQ(Format("%p", {&value}), expected);
  EXPECT_EQ(Format("%8.8p", {&value}), expected); // never fewer digits than a pointer has
  EXPECT_EQ(Format("%p", {nullptr}), "0000000000000000");
}

TEST(Format, TakesTheSettings) {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.CurrencyString = "\u20ac";
  fs.CurrencyFormat = 3;
  // One settings record serves all four specifiers: %f takes only the decimal comma, %n also
  // groups thousands, %m adds the symbol after a space as CurrencyFormat 3 asks, and %e uses the
  // comma in its mantissa.
  EXPECT_EQ(Format("%.2f %n %m %e", {1234.5, 1234.5, 1234.5, 1.5}, fs), "1234,50 1.234,50 1.234,50 \u20ac 1,50000000000000E+000");
  TSettingsScope scope;
  // Replaces the whole record, so the call below without settings must pick up the comma from
  // here.
  FormatSettings() = fs;
  EXPECT_EQ(Format("%g", {0.5}), "0,5");
}

// Where the platform agrees with printf: integers, fixed decimals, strings.
TEST(Format, AgreesWithPrintf) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> ints(INT32_MIN, INT32_MAX);
  // Below a million with at most four decimals a value needs ten digits or fewer, so the
  // platform's limit on digits does not come into play.
  std::uniform_real_distribution<double> reals(-1e6, 1e6);
  for (int i = 0; i < 2000; ++i) {
    const int32_t n = ints(rng);
    const double d = reals(rng);
    // An int32_t has at most ten digits, so "%.11d" adds at least one zero to each value.
    ASSERT_EQ(Format("%d|%12d|%-12d|%.11d", {n, n, n, n}), Printf("%d|%12d|%-12d|%.11d", n, n, n, n));
    // The platform writes uppercase digits for %x as well, so printf is given %X.
    ASSERT_EQ(Format("%u|%x|%.10X", {n, n, n}), Printf("%u|%X|%.10X", n, n, n));
    ASSERT_EQ(Format("%.2f|%10.4f|%-12.1f|%.0f", {d, d, d, d}), Printf("%.2f|%10.4f|%-12.1f|%.0f", d, d, d, d)) << d;
    // printf writes two exponent digits where the platform writes three.
    String e = Printf("%.9E", d);
    // Inserts the zero before the last two characters, so E+05 becomes E+005. This relies on
    // printf writing exactly two exponent digits, as it does for values of this size.
    e.insert(e.size() - 2, "0");
    // The platform's precision counts all significant digits, so ten here match the nine after the
    // point above.
    ASSERT_EQ(Format("%.10e", {d}), e);
  }
  const char* const texts[] = {"", "a", "hello", "a longer piece of text"};
  // The texts are ASCII, so printf's widths in bytes equal the platform's in characters.
  for (const char* s : texts) EXPECT_EQ(Format("[%8s][%-8s][%.3s]", {s, s, s}), Printf("[%8s][%-8s][%.3s]", s, s, s));
}

TEST(Format, BadFormatsAndArguments) {
  // There are two kinds of failure. Bad syntax or an argument of the wrong type gives the "invalid
  // or incompatible" message, and integers and reals do not stand in for each other. Running out
  // of arguments gives "No argument": "%2:d" asks for the third of two, and "%*d" already lacks
  // one for its width. Both messages quote the whole format, not just the specifier.
  const TFormatRow rows[] = {
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {7}, "Format '%s' invalid or incompatible with argument"},
      {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
      {"%d", {"7"}, "Format '%d' invalid or incompatible with argument"},
      {"%p", {7}, "Format '%p' invalid or incompatible with argument"},
      {"%x", {2.0}, "Format '%x' invalid or incompatible with argument"},
      {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"value %q", {1}, "Format 'value %q' invalid or incompatible with argument"},
      {"ends in %", {}, "Format 'ends in %' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%:d", {1}, "Format '%:d' invalid or incompatible with argument"},
      {"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%2:d", {1, 2}, "No argument for format '%2:d'"},
      {"%*d", {}, "No argument for format '%*d'"},
  };
  for (const auto& r : rows) EXPECT_EQ(ConvertErrorOf([&] { FormatRow(r, TFormatSettings::Invariant()); }), r.Text);
}

// ---------------------------------------------------------------------------
// FormatFloat

TEST(FormatFloat, PictureFormats) {
  const struct {
    // Up to three sections divided by semicolons: positive, negative, zero. The choice follows
    // rounding, so 0.01 under "0.0" is 0.0 and takes the zero section. A negative section supplies
    // its own sign, so -5 gives "(5.0)"; when that section is empty the first one is used and the
    // minus stays. A quoted semicolon is plain text.
    const char* Format;
    // A value too large for the picture, such as 1e25, and NaN ignore it and come out in general
    // format.
    double Value;
    const char* Text;
  } rows[] = {
      {"0.00", 3.14159, "3.14"},
      {"0.00", -3.14159, "-3.14"},
      {"0.00", 0.125, "0.13"},
      {"#.##", 0.5, ".5"},
      {"#.##", 2, "2"},
      {"0.##", 2.1, "2.1"},
      {"0.0#", 2, "2.0"},
      {"00000", 42, "00042"},
      {"#", 0, ""},
      {"0", 1234.5, "1235"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999, "999"},
      {"#,##0", -1000, "-1,000"},
      {".00", 12.5, "12.50"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"0.###E-0", 0.00012, "1.2E-4"},
      {"00.0e+000", 12345, "12.3e+003"},
      {"0.0E+0", 0, "0.0E+0"},
      {"'Total: '0.0", 5, "Total: 5.0"},
      {"\"x\"0;\"neg \"0", -5, "neg 5"},
      {"0.0;(0.0);'zero'", 5, "5.0"},
      {"0.0;(0.0);'zero'", -5, "(5.0)"},
      {"0.0;(0.0);'zero'", 0.01, "zero"}, // zero once rounded
      {"0.0;;'zero'", -5, "-5.0"},        // an empty section falls back to the first
      {"0.0 'a;b'", 1, "1.0 a;b"},
      {"", 0.1, "0.1"},
      {"0.00", kNaN, "NAN"},
      {"0", 1e25, "1E25"},
      // Rounded to zero (Python: Decimal(v).quantize(Decimal("0.01"), ROUND_HALF_UP)
      // is 0.00): "#" places show nothing, "0" places zeros.
      {"0.##", 0.001, "0"},
      {"#.##", 0.004, ""},
      {"0.0#", -0.001, "0.0"},
      {"#,##0.##", 1e-20, "0"},
      {"#.##", 5e-324, ""},
  };
  // Several rows share a format, so the message names the value too.
  for (const auto& r : rows)
    EXPECT_EQ(FormatFloat(r.Format, r.Value, TFormatSettings::Invariant()), r.Text) << r.Format << " " << r.Value;
}

TEST(FormatFloat, UsesTheSeparators) {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = ' ';
  // In the picture "," only asks for grouping and "." only marks the decimals; the characters
  // written come from the settings.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, fs), "1 234 567,50");
}

// ---------------------------------------------------------------------------
// Text to numbers

TEST(StrToFloat, AcceptsAndRejects) {
  // Blanks around the number are skipped, and a value too small for a double is accepted as zero.
  // Its counterpart 1e400, too large, is among the rejected texts below.
  const std::pair<const char*, double> good[] = {
      {"1.5", 1.5},   {"  -2.25 ", -2.25}, {"+3", 3},          {".5", 0.5},     {"5.", 5},
      {"1e3", 1000},  {"1.5E-3", 0.0015},  {"-0", -0.0},       {"1e-400", 0},   {"0.1", 0.1},
      {"00012", 12},  {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& [text, value] : good) {
    // No row expects 99, so a call that reports success without storing a value is caught.
    double v = 99;
    EXPECT_TRUE(TryStrToFloat(text, v, TFormatSettings::Invariant())) << text;
    EXPECT_EQ(v, value) << text;
  }
  const char* const bad[] = {"", " ", "abc", "1.5x", "1,5", "1e", "1e+", "--1", "+-1", ".", "1 2", "0x10", "1e400", "$10"};
  for (const char* text : bad) {
    double v = 99;
    EXPECT_FALSE(TryStrToFloat(text, v, TFormatSettings::Invariant())) << text;
    EXPECT_EQ(v, 99) << text; // untouched
    EXPECT_EQ(StrToFloatDef(text, -7, TFormatSettings::Invariant()), -7);
  }
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("1.5x"); }), "'1.5x' is not a valid floating point value");
  double v = 0;
  // The right side of && looks at v only after a successful read. NaN is not equal to itself, so
  // the next line has to use isnan.
  EXPECT_TRUE(TryStrToFloat("-INF", v) && v == -kInf);
  EXPECT_TRUE(TryStrToFloat("nan", v) && std::isnan(v));
  float f = 0;
  // 1e39 is an ordinary double but exceeds the largest single, about 3.4e38; the type of f selects
  // the overload that checks this.
  EXPECT_FALSE(TryStrToFloat("1e39", f));
  EXPECT_TRUE(TryStrToFloat("0.3", f) && f == 0.3f);
}

// The single forms round to the nearest single as Python's struct.pack('f')
// does (bit patterns from it): text above the largest single that rounds to
// it, such as that single's shortest text or FloatToStr's, reads as it.
TEST(StrToFloat, SingleRangeAsPythonRoundsIt) {
  const struct {
    const char* Text;
    // The limit is the midpoint between the largest single and 2^128. 3.402823567797336e38 lies
    // below it and is read as the largest single; 3.4028235677973366e38 becomes that midpoint as a
    // double and is refused. At the other end 7e-46 is less than half the smallest single, so it
    // is accepted as zero.
    std::optional<uint32_t> Bits; // nothing: out of range
  } rows[] = {
      {"3.4028235e38", 0x7F7FFFFF},         {"3.40282346638529E38", 0x7F7FFFFF},
      {"-3.4028235e38", 0xFF7FFFFF},        {"3.402823567797336e38", 0x7F7FFFFF},
      {"3.4028235677973366e38", {}},        {"1e39", {}},
      {"1e-45", 0x00000001},                {"7e-46", 0x00000000},
  };
  for (const auto& r : rows) {
    float f = 99;
    const bool ok = TryStrToFloat(r.Text, f, TFormatSettings::Invariant());
    EXPECT_EQ(ok, r.Bits.has_value()) << r.Text;
    if (ok && r.Bits) {
      // Comparing bits proves the exact single, down to its sign and last place.
      EXPECT_EQ(std::bit_cast<uint32_t>(f), *r.Bits) << r.Text;
    } else if (!ok) {
      EXPECT_EQ(f, 99) << r.Text; // untouched
    }
  }
  // The largest single's own text reads back.
  float back = 0;
  // Fifteen digits round the largest single up to 3.40282346638529E38, so reading must accept text
  // slightly above the maximum.
  EXPECT_TRUE(TryStrToFloat(FloatToStr(std::numeric_limits<float>::max()), back));
  EXPECT_EQ(back, std::numeric_limits<float>::max());
}

TEST(StrToFloat, DecimalSeparatorAndRoundTrip) {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,25", fs), 1.25);
  double v = 0;
  // With a comma as separator a point is an error; it is not skipped as grouping.
  EXPECT_FALSE(TryStrToFloat("1.25", v, fs));
  // FloatToStr's fifteen digits read back within their precision.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> reals(-1e12, 1e12);
  for (int i = 0; i < 500; ++i) {
    // Scales by 10^-20 to 10^19. The remainder is cast to int before the subtraction, since an
    // unsigned result would wrap around below zero.
    const double d = reals(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20);
    const double back = StrToFloat(FloatToStr(d, fs), fs);
    // Rounding to fifteen digits changes a value by at most 5e-15 of its size, so the tolerance
    // leaves a factor of two.
    ASSERT_NEAR(back, d, std::fabs(d) * 1e-14) << FloatToStr(d, fs);
  }
}

TEST(StrToInt, DecimalAndHexadecimal) {
  // Hexadecimal text is taken as a 32-bit pattern, so $80000000 is INT32_MIN and $FFFFFFFF is -1.
  // Decimal text has to lie within the signed range.
  const std::pair<const char*, int64_t> good32[] = {
      {"0", 0},           {"-17", -17},          {"+17", 17},          {"  42", 42},
      {"$FF", 255},       {"0x1f", 31},          {"x10", 16},          {"-$10", -16},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"$FFFFFFFF", -1}, {"$80000000", INT32_MIN},
  };
  for (const auto& [text, value] : good32) {
    EXPECT_EQ(StrToInt(text), value) << text;
    // Hexadecimal rows are left out because the same text can differ in 64 bits: $FFFFFFFF is -1
    // for StrToInt but 4294967295 for StrToInt64.
    if (String(text).find_first_of("$xX") == String::npos) {
      EXPECT_EQ(StrToInt64(text), value) << text;
    }
  }
  // Leading blanks are allowed but a trailing one is not, and a sign must come before the "$", not
  // after it.
  const char* const bad32[] = {"", "abc", "12 ", "1.5", "2147483648", "-2147483649", "$", "0x", "$100000000", "1e3", "--1",
                               "$-1"};
  for (const char* text : bad32) {
    int32_t v = 5;
    EXPECT_FALSE(TryStrToInt(text, v)) << text;
    EXPECT_EQ(v, 5);
    EXPECT_EQ(StrToIntDef(text, -3), -3);
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64Def("9223372036854775808", 1), 1);
  EXPECT_EQ(ConvertErrorOf([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
  EXPECT_EQ(ConvertErrorOf([] { StrToInt64(""); }), "'' is not a valid integer value");
}

TEST(SysUtils, HexAndBooleanText) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(255, 1), "FF");
  // The digit count is a minimum and never cuts: -1 keeps all eight digits. Without a count the
  // width follows the type, two digits for uint8_t and eight for unsigned.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(uint8_t{10}), "0A");
  EXPECT_EQ(IntToHex(0xABCDu), "0000ABCD");

  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  // Words match in any case, and a number is true unless it is zero, which is why "2" is accepted.
  const std::pair<const char*, bool> good[] = {{"True", true}, {"false", false}, {"TRUE", true}, {"0", false}, {"-1", true},
                                               {"2", true}};
  for (const auto& [text, value] : good) EXPECT_EQ(StrToBool(text), value) << text;
  EXPECT_EQ(ConvertErrorOf([] { StrToBool("yes"); }), "'yes' is not a valid boolean value");
  EXPECT_TRUE(StrToBoolDef("", true));
}

// ---------------------------------------------------------------------------
// Strings

TEST(SysUtils, SearchAndReplace) {
  // Positions count from one and 0 means not found. With a start of 6 the first "o", at 5, is
  // passed over and the one at 8 is found. An empty pattern or a start outside the text also gives
  // 0.
  EXPECT_EQ(Pos("lo", "hello world"), 4);
  EXPECT_EQ(Pos("o", "hello world", 6), 8);
  EXPECT_EQ(Pos("x", "hello"), 0);
  EXPECT_EQ(Pos("", "hello"), 0);
  EXPECT_EQ(Pos("h", "hello", 0), 0);
  EXPECT_EQ(Pos("h", "hello", 99), 0);

  const struct {
    const char* Text;
    const char* Old;
    const char* New;
    TReplaceFlags Flags;
    const char* Result;
  } rows[] = {
      {"a-b-c", "-", "+", {}, "a+b-c"},
      {"a-b-c", "-", "+", {rfReplaceAll}, "a+b+c"},
      {"Ab ab AB", "ab", "x", {rfReplaceAll}, "Ab x AB"},
      {"Ab ab AB", "ab", "x", {rfReplaceAll, rfIgnoreCase}, "x x x"},
      {"Ab ab AB", "ab", "x", {rfIgnoreCase}, "x ab AB"},
      {"aaa", "a", "aa", {rfReplaceAll}, "aaaaaa"}, // replacements are not searched again
      {"abc", "", "x", {rfReplaceAll}, "abc"},
      {"abc", "abc", "", {}, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(StringReplace(r.Text, r.Old, r.New, r.Flags), r.Result) << r.Text;

  // The first argument is a set of characters, not a string to find: the backslash at position 4
  // is the last character that belongs to it.
  EXPECT_EQ(LastDelimiter("/\\", "a/b\\c.txt"), 4);
  EXPECT_EQ(LastDelimiter(".", "abc"), 0);
  EXPECT_EQ(StringOfChar('-', 3), "---");
  EXPECT_EQ(StringOfChar('-', -1), "");
}

TEST(SysUtils, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  // Text that does not open with a quote, or never closes it, comes back whole, as "'abc" does.
  // Whatever follows the closing quote is dropped, so "'ab'c" gives "ab".
  const std::pair<const char*, const char*> rows[] = {
      {"'it''s'", "it's"}, {"'abc'", "abc"}, {"abc", "abc"},   {"'abc", "'abc"}, {"''", ""},
      {"'ab'c", "ab"},     {"''abc", "''abc"}, {"'ab''", "ab'"}, {"", ""},
  };
  for (const auto& [text, result] : rows) EXPECT_EQ(AnsiDequotedStr(text, '\''), result) << text;
  // Dequoting must undo QuotedStr even when the text itself starts, ends or consists of quotes.
  for (const char* s : {"", "x", "it's", "''", "a'b'c"}) EXPECT_EQ(AnsiDequotedStr(QuotedStr(s), '\''), s);
}

TEST(SysUtils, Identifiers) {
  const std::pair<const char*, bool> plain[] = {{"Button1", true}, {"_x", true},  {"1abc", false}, {"", false},
                                                {"a b", false},    {"a.b", false}, {"\u00e9", false}};
  for (const auto& [text, valid] : plain) EXPECT_EQ(IsValidIdent(text), valid) << text;
  // With the second argument true, each part between dots must be an identifier by itself, so an
  // empty part or one starting with a digit fails.
  const std::pair<const char*, bool> dotted[] = {{"a.b", true}, {"Unit.Name1", true}, {"a..b", false}, {"a.", false},
                                                 {".a", false}, {"a.1b", false}};
  for (const auto& [text, valid] : dotted) EXPECT_EQ(IsValidIdent(text, true), valid) << text;
}

// ---------------------------------------------------------------------------
// Encodings

TEST(Encodings, UTF16RoundTrip) {
  // The characters take one, two, three and four bytes in UTF-8, so each sequence length is
  // covered.
  const String text = "a\u00e9\u20ac\U0001F600z";
  const std::u16string wide = ToUTF16(text);
  EXPECT_EQ(wide, u"a\u00e9\u20ac\U0001F600z");
  EXPECT_EQ(wide.size(), 6u); // the emoji takes a surrogate pair
  EXPECT_EQ(FromUTF16(wide), text);
}

TEST(Encodings, InvalidInputBecomesReplacementCharacters) {
  // A sequence that can never be valid gives one replacement for each of its bytes, while a byte
  // that merely interrupts one is kept, as "(" is. The literal "\xff" "b" is split because a hex
  // escape would otherwise swallow the b.
  const std::pair<std::string, std::u16string> rows[] = {
      {"a\xff" "b", u"a\uFFFDb"},                   // a byte that starts nothing
      {"\xc3", u"\uFFFD"},                          // cut short at the end
      {"\xc3(", u"\uFFFD("},                        // continuation missing
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                // overlong "/"
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},      // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
  };
  for (const auto& [bytes, wide] : rows) EXPECT_EQ(ToUTF16(bytes), wide);
  EXPECT_EQ(FromUTF16(u"a\xD800" u"b"), "a\uFFFDb"); // a lone high surrogate
  EXPECT_EQ(FromUTF16(std::u16string(1, u'\xDC00')), "\uFFFD");
}

TEST(Encodings, Windows1252) {
  EXPECT_EQ(ToWin1252("caf\u00e9 \u20ac5 \u2013 \u0160"), "caf\xe9 \x80" "5 \x96 \x8a");
  // Each character without a code becomes a single "?", even the emoji with its four bytes.
  EXPECT_EQ(ToWin1252("\u4e2d \U0001F600"), "? ?"); // no code in the page
  // Byte 0x81 has no character in Windows-1252 and maps to the control code U+0081. Without such a
  // mapping for the unassigned bytes, the round trip below would lose them.
  EXPECT_EQ(FromWin1252("caf\xe9 \x80\x81\x9f"), "caf\u00e9 \u20ac\u0081\u0178");
  // Every byte survives the way through UTF-8 and back.
  std::string all;
  // Starts with a zero byte, so the conversions must go by the string's length and not stop at a
  // terminator.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(ToWin1252(FromWin1252(all)), all);
}
