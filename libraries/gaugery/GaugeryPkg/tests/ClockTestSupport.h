// Shared by the clock tests: the fractional part of a time (a day's share).
#pragma once

#include <cmath>

namespace Korvane::Testing {

inline double Frac(double A) { return A - std::floor(A); }

} // namespace Korvane::Testing
