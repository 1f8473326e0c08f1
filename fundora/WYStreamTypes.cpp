/*
 * Turns a scale's tick values into label text, in fixed notation with decimals derived from the
 * axis range or in exponent notation, trimmed at both ends.
 */
#include "WYStreamTypes.h"

#include "System.SysUtils.h"

#include <algorithm>
#include <cmath>

namespace Korvane {

int32_t WYGetDecimalPoints(double AMin, double AMax, int32_t APrecision, bool ASignificantOnly) {
  if (ASignificantOnly) return APrecision;
  if (APrecision <= 0) return 0;
  const double Range = std::fabs(AMax - AMin);
  int32_t D = 0;
  // The truncated logarithm plus 1 counts integer digits: precision 4 with range 250 gives 4 - 3 =
  // 1 decimal.
  if (Range != 0.0) D = APrecision - (static_cast<int32_t>(std::trunc(std::log10(Range))) + 1);
  // Ranges below 1 get one more: 0.5 gives 4 - 1 + 1 = 4. A zero range skips the logarithm and
  // ends at 1.
  if (Range < 1.0) ++D;
  return std::max(D, 0);
}

String WYReduceExponentPrecision(String AValue, int32_t FPrecision) {
  const int32_t E = Pos("E", AValue);
  const int32_t S = Pos(String(1, FormatSettings().DecimalSeparator), AValue);
  if (E > 0 && S > 0 && FPrecision < E - S) {
    // 1-based: delete E - S - FPrecision - 1 characters from S + FPrecision + 1.
    const int32_t From = std::max(S + FPrecision + 1, S + 1);
    // With precision 2, "12.3456E5" has S = 3 and E = 8, so From = 6 and Count = 2 leave
    // "12.34E5".
    const int32_t Count = E - From;
    if (Count > 0) AValue.erase(static_cast<size_t>(From - 1), static_cast<size_t>(Count));
  }
  for (size_t p = AValue.find("E0"); p != String::npos; p = AValue.find("E0")) AValue.erase(p + 1, 1);
  return AValue;
}

String WYGetScaleTickText(double AValue, double AMin, double AMax, bool AFixedPrecision, uint32_t ANumDigits,
                          bool AIsScientific) {
  String Text;
  if (!AIsScientific) {
    const int32_t Decimals = WYGetDecimalPoints(AMin, AMax, static_cast<int32_t>(ANumDigits), AFixedPrecision);
    Text = Trim(Format("%." + IntToStr(Decimals) + "f", {AValue}));
  } else if (AFixedPrecision) {
    Text = Trim(Format("%." + IntToStr(static_cast<int64_t>(ANumDigits)) + "e", {AValue}));
  } else {
    Text = Trim(Format("%e", {AValue}));
  }
  if (AFixedPrecision && !AIsScientific && Pos("E", Text) > 0)
    Text = WYReduceExponentPrecision(Text, static_cast<int32_t>(ANumDigits));
  return Text;
}

} // namespace Korvane
