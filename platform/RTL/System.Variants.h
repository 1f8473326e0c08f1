// Variant: a value whose type is chosen at run time, as property editors and
// published properties of variant type see it. A Variant holds nothing
// (Unassigned, type code varEmpty), Null, or one value of a simple type:
// small, 32-bit, 64-bit and unsigned integers, Single, Double, Currency (a
// fixed-point number with four decimals), a date (TDateTime), a Boolean or a
// string. Its type information has kind tkVariant and name "Variant".
//
// Type codes are the platform's (VarType): varEmpty 0, varNull 1,
// varSmallint 2, varInteger 3, varSingle 4, varDouble 5, varCurrency 6,
// varDate 7, varOleStr 8, varBoolean 11, varShortInt 16, varByte 17, varWord
// 18, varLongWord 19, varInt64 20, varUInt64 21, varString 256 and
// varUString 258; the flag bits above varTypeMask are never set here.
//
// Conversion (AsType / VarAsType) to code C, as the variant type editor uses it:
// - to varEmpty gives Unassigned, to varNull gives Null;
// - Unassigned converts to the empty value of C (0, False, "");
// - Null converts to nothing else: EVariantTypeCastError;
// - numbers, Booleans and dates convert among themselves (True is -1, any
//   non-zero number is True; floats to integers round half to even); a value
//   outside the range of an integer type C raises EVariantOverflowError, and
//   so does one that rounds to infinity as a Single (one just above the
//   largest single, such as that single's text, rounds to it); a date
//   outside the years 1 to 9999 (or not a number), which has no text, raises
//   EVariantOverflowError too;
// - strings convert to numbers, dates and Booleans by parsing ("True"/"False"
//   or a number) and raise EVariantTypeCastError when the text does not parse;
//   plain decimal text (no exponent) converts to the integer types and to
//   Currency exactly, so text beyond the type's range overflows however close
//   a double would round it (UInt64 takes its whole range, and hexadecimal
//   text with all 64 bits); integers and Currency convert to each other exactly;
// - everything converts to the string types through ToString.
// The cast error says "Could not convert variant of type (From) into type (To)",
// with the names VarTypeAsText gives.
//
// ToString: Unassigned and Null give "" (the editors show Null themselves),
// Booleans "True"/"False", numbers as FloatToStr/IntToStr give them (a
// Currency exactly: every digit, up to four decimals, none trailing), dates
// through DateTimeToStr. Two Variants are equal when they have one type code
// and equal values.
#pragma once

#include "System.DateUtils.h"
#include "System.TypInfo.h"

namespace Korvane {

using TVarType = uint16_t;

enum : TVarType {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varDispatch = 9,
  varError = 10,
  varBoolean = 11,
  varVariant = 12,
  varUnknown = 13,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varUInt64 = 21,
  varString = 256,
  varUString = 258,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000
};

KV_EXCEPTION(EVariantError, Exception, "Variant error")
KV_EXCEPTION(EVariantTypeCastError, EVariantError, "Invalid variant type conversion")
KV_EXCEPTION(EVariantOverflowError, EVariantError, "Arithmetic overflow occurred")

class Variant {
public:
  static constexpr TTypeKind KV_TypeKind = tkVariant;
  static constexpr const char* KV_TypeName = "Variant";

  Variant() noexcept = default; // Unassigned
  Variant(bool AValue) noexcept : FType(varBoolean) { FData.B = AValue; }
  Variant(int8_t AValue) noexcept : FType(varShortInt) { FData.I = AValue; }
  Variant(uint8_t AValue) noexcept : FType(varByte) { FData.I = AValue; }
  Variant(int16_t AValue) noexcept : FType(varSmallint) { FData.I = AValue; }
  Variant(uint16_t AValue) noexcept : FType(varWord) { FData.I = AValue; }
  Variant(int32_t AValue) noexcept : FType(varInteger) { FData.I = AValue; }
  Variant(uint32_t AValue) noexcept : FType(varLongWord) { FData.I = AValue; }
  Variant(int64_t AValue) noexcept : FType(varInt64) { FData.I = AValue; }
  Variant(uint64_t AValue) noexcept : FType(varUInt64) { FData.U = AValue; }
  Variant(float AValue) noexcept : FType(varSingle) { FData.D = AValue; }
  Variant(double AValue) noexcept : FType(varDouble) { FData.D = AValue; }
  Variant(String AValue) : FType(varUString), FText(std::move(AValue)) {}
  Variant(const char* AValue) : Variant(String(AValue ? AValue : "")) {}

  static Variant Null() noexcept;
  static Variant Unassigned() noexcept { return Variant(); }
  static Variant FromDate(TDateTime AValue) noexcept;
  // AValue rounded to four decimals; EVariantOverflowError beyond the range.
  static Variant FromCurrency(double AValue);
  // A Currency from its count of ten-thousandths, exact over the whole range.
  static Variant FromCurrencyUnits(int64_t AUnits) noexcept;

  TVarType VarType() const noexcept { return FType; }
  bool IsEmpty() const noexcept { return FType == varEmpty; }
  bool IsNull() const noexcept { return FType == varNull; }
  bool IsNumeric() const noexcept;

  // The value converted as the header says.
  int64_t AsInt64() const;
  // As AsType(varUInt64): the whole unsigned range, EVariantOverflowError below 0.
  uint64_t AsUInt64() const;
  // As AsType(varCurrency), counted in ten-thousandths (a Currency exactly).
  int64_t CurrencyUnits() const;
  double AsDouble() const;
  bool AsBoolean() const;
  String ToString() const;
  // The value converted to type code AType (see the header comment).
  Variant AsType(TVarType AType) const;

  friend bool operator==(const Variant& A, const Variant& B) noexcept;

private:
  Variant ConvertedTo(TVarType AType) const; // AsType without the masking and the error's naming

  TVarType FType = varEmpty;
  union {
    int64_t I; // integers; Currency scaled by 10000
    uint64_t U;
    double D; // Single, Double, Date
    bool B;
  } FData{};
  String FText;
};

inline TVarType VarType(const Variant& V) noexcept { return V.VarType(); }
inline bool VarIsNull(const Variant& V) noexcept { return V.IsNull(); }
inline bool VarIsEmpty(const Variant& V) noexcept { return V.IsEmpty(); }
inline Variant VarAsType(const Variant& V, TVarType AType) { return V.AsType(AType); }
inline String VarToStr(const Variant& V) { return V.ToString(); }
// "Integer", "String", "Null"...; "Unknown" for codes without a name.
String VarTypeAsText(TVarType AType);

} // namespace Korvane
