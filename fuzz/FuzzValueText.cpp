// Value texts as a user types them into a property's editor: the text is read
// as an integer, a float, a Boolean, a date and a time, and converted as a
// string variant to every simple type code (the variant type editor). A value
// that converts must show as a text that converts back to the same value (the
// integer types, Currency and Boolean exactly; a date or a float at least
// without an error), and the date and time read from a text must show as a
// text that reads again.
#include <cmath>
#include <cstdlib>

#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

using namespace Korvane;

namespace {

void CheckVariant(const Variant& AText, TVarType AType) {
  Variant value;
  try {
    value = AText.AsType(AType);
  } catch (const EVariantError&) {
    return;
  }
  if (value.VarType() != AType) std::abort();
  const String shown = value.ToString();
  const Variant back = Variant(shown).AsType(AType); // raises (and stops the fuzzer) when the shown text is refused
  const bool exact = AType != varSingle && AType != varDouble && AType != varDate;
  if (exact && !(back == value)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const String text(reinterpret_cast<const char*>(AData), ASize);
  int32_t i = 0;
  int64_t l = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  if (TryStrToInt(text, i) && StrToInt(IntToStr(i)) != i) std::abort();
  if (TryStrToInt64(text, l) && StrToInt64(IntToStr(l)) != l) std::abort();
  if (TryStrToFloat(text, d) && std::isfinite(d)) (void)StrToFloat(FloatToStr(d));
  if (TryStrToFloat(text, f) && !SingleInRange(f)) std::abort();
  (void)TryStrToBool(text, b);
  TDateTime t = 0;
  if (TryStrToDate(text, t)) (void)StrToDate(DateToStr(t));
  if (TryStrToTime(text, t)) (void)StrToTime(TimeToStr(t));
  if (TryStrToDateTime(text, t)) (void)StrToDateTime(DateTimeToStr(t));
  const Variant v(text);
  for (TVarType type : {varSmallint, varInteger, varSingle, varDouble, varCurrency, varDate, varBoolean, varShortInt,
                        varByte, varWord, varLongWord, varInt64, varUInt64})
    CheckVariant(v, type);
  return 0;
}
