#include "System.Variants.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace Korvane {

// The exceptions of System.Variants.h.
KV_EXCEPTION_IMPL(EVariantError)
KV_EXCEPTION_IMPL(EVariantTypeCastError)
KV_EXCEPTION_IMPL(EVariantOverflowError)

namespace {

constexpr double CurrencyScale = 10000.0;

bool IsIntegerType(TVarType T) noexcept {
  switch (T) {
  case varSmallint:
  case varInteger:
  case varShortInt:
  case varByte:
  case varWord:
  case varLongWord:
  case varInt64:
  case varUInt64:
    return true;
  default:
    return false;
  }
}

bool IsFloatType(TVarType T) noexcept { return T == varSingle || T == varDouble || T == varDate; }
bool IsStringType(TVarType T) noexcept { return T == varOleStr || T == varString || T == varUString; }

// The range of an integer type code.
void IntegerRange(TVarType T, int64_t& AMin, uint64_t& AMax) noexcept {
  switch (T) {
  case varShortInt: AMin = INT8_MIN, AMax = INT8_MAX; break;
  case varByte: AMin = 0, AMax = UINT8_MAX; break;
  case varSmallint: AMin = INT16_MIN, AMax = INT16_MAX; break;
  case varWord: AMin = 0, AMax = UINT16_MAX; break;
  case varInteger: AMin = INT32_MIN, AMax = INT32_MAX; break;
  case varLongWord: AMin = 0, AMax = UINT32_MAX; break;
  case varUInt64: AMin = 0, AMax = UINT64_MAX; break;
  default: AMin = INT64_MIN, AMax = INT64_MAX; break;
  }
}

[[noreturn]] void CastError(TVarType AFrom, TVarType ATo) {
  throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(AFrom) + ") into type (" +
                              VarTypeAsText(ATo) + ")");
}

// Unsigned decimal or hexadecimal ("$", "0x", "x") text (blanks around it, an
// optional "+") of the whole UInt64 range; hexadecimal may use all 64 bits.
bool ParseUnsigned(const String& AText, uint64_t& AValue) {
  std::string_view t = AText;
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int base = 10;
  if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2), base = 16;
  else if (t.starts_with('$') || t.starts_with('x') || t.starts_with('X')) t.remove_prefix(1), base = 16;
  if (t.empty() || t.front() == '+' || t.front() == '-') return false;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), AValue, base);
  return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

// Plain decimal text (blanks around it, a sign, digits with the settings'
// decimal separator, no exponent) read exactly as a count of 10^-ADecimals,
// rounded half to even: a double would round the digits of a large Int64,
// UInt64 or Currency away. Overflow is beyond UInt64's range; ReadScaledInt64
// narrows to Int64. The integer and Currency conversions of text take them.
enum class TDecimalRead { NotDecimal, Overflow, Ok };

TDecimalRead ReadScaledDecimal(const String& AText, size_t ADecimals, bool& ANegative, uint64_t& AMagnitude) {
  std::string_view t = AText;
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  const bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  const char separator = FormatSettings().DecimalSeparator;
  String whole, fraction;
  bool point = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') (point ? fraction : whole) += c;
    else if (c == separator && !point) point = true;
    else return TDecimalRead::NotDecimal;
  }
  if (whole.empty() && fraction.empty()) return TDecimalRead::NotDecimal;
  String kept = fraction.substr(0, std::min(fraction.size(), ADecimals));
  kept.append(ADecimals - kept.size(), '0');
  uint64_t units = 0;
  for (char c : whole + kept) {
    const auto digit = static_cast<uint64_t>(c - '0');
    if (units > (UINT64_MAX - digit) / 10) return TDecimalRead::Overflow;
    units = units * 10 + digit;
  }
  if (fraction.size() > ADecimals) {
    const char first = fraction[ADecimals];
    const bool beyondHalf = fraction.find_first_not_of('0', ADecimals + 1) != String::npos;
    if (first > '5' || (first == '5' && (beyondHalf || units % 2 == 1))) {
      if (units == UINT64_MAX) return TDecimalRead::Overflow;
      ++units;
    }
  }
  ANegative = negative;
  AMagnitude = units;
  return TDecimalRead::Ok;
}

TDecimalRead ReadScaledInt64(const String& AText, size_t ADecimals, int64_t& AUnits) {
  bool negative = false;
  uint64_t units = 0;
  const TDecimalRead read = ReadScaledDecimal(AText, ADecimals, negative, units);
  if (read != TDecimalRead::Ok) return read;
  constexpr uint64_t kLimit = uint64_t{1} << 63; // the magnitude of INT64_MIN
  if (units > (negative ? kLimit : kLimit - 1)) return TDecimalRead::Overflow;
  AUnits = negative ? static_cast<int64_t>(0 - units) : static_cast<int64_t>(units);
  return TDecimalRead::Ok;
}

// A Currency's text: its exact value, with up to four decimals.
String CurrencyText(int64_t AUnits) {
  const uint64_t magnitude = AUnits < 0 ? 0 - static_cast<uint64_t>(AUnits) : static_cast<uint64_t>(AUnits);
  String text = (AUnits < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  String decimals = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) (text += FormatSettings().DecimalSeparator) += decimals;
  return text;
}

// Floats to integers round half to even; NaN and out-of-range overflow.
int64_t RoundToInt64(double AValue) {
  const double r = std::nearbyint(AValue);
  if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) throw EVariantOverflowError();
  return static_cast<int64_t>(r);
}

uint64_t RoundToUInt64(double AValue) {
  const double r = std::nearbyint(AValue);
  if (!(r >= 0 && r < 18446744073709551616.0)) throw EVariantOverflowError();
  return static_cast<uint64_t>(r);
}

// Number text to UInt64 over its whole range: decimal and hexadecimal
// integers, plain decimals exactly, exponent text as the Double it reads.
// False for other text (names, dates, negative hexadecimal), which AsInt64
// reads.
bool UnsignedOfText(const String& AText, uint64_t& AValue) {
  if (ParseUnsigned(AText, AValue)) return true;
  bool negative = false;
  const TDecimalRead read = ReadScaledDecimal(AText, 0, negative, AValue);
  if (read == TDecimalRead::Overflow || (read == TDecimalRead::Ok && negative && AValue != 0))
    throw EVariantOverflowError();
  if (read == TDecimalRead::Ok) return true;
  double d = 0;
  if (!TryStrToFloat(AText, d)) return false;
  AValue = RoundToUInt64(d);
  return true;
}

} // namespace

Variant Variant::Null() noexcept {
  Variant v;
  v.FType = varNull;
  return v;
}

Variant Variant::FromDate(TDateTime AValue) noexcept {
  Variant v(AValue);
  v.FType = varDate;
  return v;
}

Variant Variant::FromCurrency(double AValue) {
  Variant v;
  v.FType = varCurrency;
  v.FData.I = RoundToInt64(AValue * CurrencyScale);
  return v;
}

Variant Variant::FromCurrencyUnits(int64_t AUnits) noexcept {
  Variant v;
  v.FType = varCurrency;
  v.FData.I = AUnits;
  return v;
}

int64_t Variant::CurrencyUnits() const { return AsType(varCurrency).FData.I; }

bool Variant::IsNumeric() const noexcept {
  return IsIntegerType(FType) || IsFloatType(FType) || FType == varCurrency || FType == varBoolean;
}

double Variant::AsDouble() const {
  if (FType == varEmpty) return 0;
  if (FType == varUInt64) return static_cast<double>(FData.U);
  if (IsIntegerType(FType)) return static_cast<double>(FData.I);
  if (IsFloatType(FType)) return FData.D;
  if (FType == varCurrency) return static_cast<double>(FData.I) / CurrencyScale;
  if (FType == varBoolean) return FData.B ? -1 : 0;
  if (IsStringType(FType)) {
    double d = 0;
    if (TryStrToFloat(FText, d)) return d;
    TDateTime dt = 0;
    if (TryStrToDateTime(FText, dt)) return dt;
    CastError(FType, varDouble);
  }
  CastError(FType, varDouble);
}

int64_t Variant::AsInt64() const {
  if (FType == varEmpty) return 0;
  if (FType == varUInt64) {
    if (FData.U > static_cast<uint64_t>(INT64_MAX)) throw EVariantOverflowError();
    return static_cast<int64_t>(FData.U);
  }
  if (IsIntegerType(FType)) return FData.I;
  if (FType == varBoolean) return FData.B ? -1 : 0;
  if (FType == varCurrency) { // ten-thousandths to units, half to even
    int64_t whole = FData.I / 10000;
    const int64_t rest = FData.I % 10000;
    if (std::abs(rest) > 5000 || (std::abs(rest) == 5000 && whole % 2 != 0)) whole += rest < 0 ? -1 : 1;
    return whole;
  }
  if (IsStringType(FType)) {
    int64_t i = 0;
    if (TryStrToInt64(FText, i)) return i;
    const TDecimalRead read = ReadScaledInt64(FText, 0, i);
    if (read == TDecimalRead::Ok) return i;
    if (read == TDecimalRead::Overflow) throw EVariantOverflowError();
    // "True"/"False" by name; any other number text is read as a float below
    // (TryStrToBool would make every non-zero number True, -1).
    if (SameText(FText, "True")) return -1;
    if (SameText(FText, "False")) return 0;
  }
  if (FType == varNull) CastError(FType, varInt64);
  return RoundToInt64(AsDouble());
}

uint64_t Variant::AsUInt64() const { return AsType(varUInt64).FData.U; }

bool Variant::AsBoolean() const {
  if (FType == varEmpty) return false;
  if (FType == varBoolean) return FData.B;
  if (FType == varNull) CastError(FType, varBoolean);
  if (IsStringType(FType)) {
    bool b = false;
    if (TryStrToBool(FText, b)) return b;
    CastError(FType, varBoolean);
  }
  if (FType == varUInt64) return FData.U != 0;
  if (IsIntegerType(FType) || FType == varCurrency) return FData.I != 0;
  return AsDouble() != 0;
}

String Variant::ToString() const {
  switch (FType) {
  case varEmpty:
  case varNull:
    return String();
  case varBoolean:
    return FData.B ? "True" : "False";
  case varUInt64:
    return std::to_string(FData.U);
  case varSingle:
    return FloatToStr(static_cast<float>(FData.D));
  case varDouble:
    return FloatToStr(FData.D);
  case varCurrency:
    return CurrencyText(FData.I);
  case varDate:
    return DateTimeToStr(FData.D);
  default:
    if (IsIntegerType(FType)) return IntToStr(FData.I);
    return FText;
  }
}

// The conversions to a number, date or Boolean reach the source's value
// through AsDouble and its kin: a cast error names the type asked for.
Variant Variant::AsType(TVarType AType) const {
  AType &= varTypeMask;
  try {
    return ConvertedTo(AType);
  } catch (const EVariantTypeCastError&) {
    CastError(FType, AType);
  }
}

Variant Variant::ConvertedTo(TVarType AType) const {
  if (AType == FType) return *this;
  if (AType == varEmpty) return Variant();
  if (AType == varNull) return Null();
  if (FType == varNull) CastError(FType, AType);
  if (IsStringType(AType)) {
    Variant v(ToString());
    v.FType = AType;
    return v;
  }
  Variant v;
  v.FType = AType;
  if (AType == varBoolean) {
    v.FData.B = AsBoolean();
  } else if (IsIntegerType(AType)) {
    int64_t low = 0;
    uint64_t high = 0;
    IntegerRange(AType, low, high);
    if (AType == varUInt64 && FType != varEmpty && !IsStringType(FType) && !IsIntegerType(FType)) {
      v.FData.U = RoundToUInt64(AsDouble());
    } else if (AType == varUInt64 && FType == varUInt64) {
      v.FData.U = FData.U;
    } else if (AType == varUInt64 && IsStringType(FType) && UnsignedOfText(FText, v.FData.U)) {
      // number text of the whole unsigned range, beyond Int64's
    } else {
      const int64_t i = AsInt64();
      if (i < low || (i >= 0 && static_cast<uint64_t>(i) > high)) throw EVariantOverflowError();
      v.FData.I = i;
    }
  } else if (AType == varSingle) {
    // Rounded to the nearest single as TryStrToFloat does: only what rounds to
    // infinity overflows.
    const double d = AsDouble();
    if (!SingleInRange(d)) throw EVariantOverflowError();
    v.FData.D = static_cast<float>(d);
  } else if (AType == varDouble) {
    v.FData.D = AsDouble();
  } else if (AType == varDate) {
    // Only a date its text can show: the years 1 to 9999.
    v.FData.D = AsDouble();
    try {
      DateTimeToTimeStamp(v.FData.D);
    } catch (const EConvertError&) {
      throw EVariantOverflowError();
    }
  } else if (AType == varCurrency) {
    if (IsStringType(FType)) {
      const TDecimalRead read = ReadScaledInt64(FText, 4, v.FData.I);
      if (read == TDecimalRead::Ok) return v;
      if (read == TDecimalRead::Overflow) throw EVariantOverflowError();
    } else if (IsIntegerType(FType) || FType == varBoolean) {
      if (__builtin_mul_overflow(AsInt64(), int64_t{10000}, &v.FData.I)) throw EVariantOverflowError();
      return v;
    }
    return FromCurrency(AsDouble());
  } else {
    CastError(FType, AType);
  }
  return v;
}

bool operator==(const Variant& A, const Variant& B) noexcept {
  if (A.FType != B.FType) return false;
  switch (A.FType) {
  case varEmpty:
  case varNull:
    return true;
  case varBoolean:
    return A.FData.B == B.FData.B;
  case varSingle:
  case varDouble:
  case varDate:
    return A.FData.D == B.FData.D;
  default:
    return IsStringType(A.FType) ? A.FText == B.FText : A.FData.I == B.FData.I;
  }
}

String VarTypeAsText(TVarType AType) {
  static const char* const Names[] = {"Empty",   "Null",    "Smallint", "Integer", "Single",   "Double", "Currency",
                                      "Date",    "OleStr",  "Dispatch", "Error",   "Boolean",  "Variant", "Unknown",
                                      "Decimal", "",        "ShortInt", "Byte",    "Word",     "LongWord", "Int64",
                                      "UInt64"};
  const TVarType code = AType & varTypeMask;
  if (code < std::size(Names) && Names[code][0]) return Names[code];
  if (code == varString) return "AnsiString";
  if (code == varUString) return "UnicodeString";
  return "Unknown";
}

} // namespace Korvane
