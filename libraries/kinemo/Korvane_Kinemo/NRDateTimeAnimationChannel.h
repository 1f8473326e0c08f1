// The date-time, date and time channels: values are days as doubles,
// interpolated as reals (NRRealAnimationChannel.h).
#pragma once

#include "NRRealAnimationChannel.h"

namespace Korvane {

inline constexpr double DateTimeStartValue = 0;
inline constexpr double DateStartValue = 0;
inline constexpr double TimeStartValue = 0;
KV_NR_INTERPOLATED_TYPE(DateTime, TNRFloatKind<double>, TRZDateTimeSourcePin)
KV_NR_INTERPOLATED_TYPE(Date, TNRFloatKind<double>, TRZDateSourcePin)
KV_NR_INTERPOLATED_TYPE(Time, TNRFloatKind<double>, TRZTimeSourcePin)

} // namespace Korvane
