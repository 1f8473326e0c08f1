// The tick labels of plot and instrument scales.
#pragma once

#include "System.h"

namespace Korvane {

// The decimals of a fixed-point label: APrecision significant digits over the
// range |AMax - AMin| (one more below a range of 1), never below 0;
// APrecision itself when ASignificantOnly; 0 for a range that is not finite.
int32_t WYGetDecimalPoints(double AMin, double AMax, int32_t APrecision, bool ASignificantOnly);
// Keeps FPrecision digits between the decimal separator and the "E", then
// drops the leading zeros of an unsigned exponent.
String WYReduceExponentPrecision(String AValue, int32_t FPrecision);
// The label of one tick: fixed-point with WYGetDecimalPoints decimals, or
// scientific (with ANumDigits digits when AFixedPrecision).
String WYGetScaleTickText(double AValue, double AMin, double AMax, bool AFixedPrecision, uint32_t ANumDigits,
                          bool AIsScientific);

} // namespace Korvane
