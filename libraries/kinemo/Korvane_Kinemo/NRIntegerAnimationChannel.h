// The integer channel: 32-bit signed values, interpolated values rounded to
// the nearest, ties to even (NRRealAnimationChannel.h).
#pragma once

#include "NRRealAnimationChannel.h"

namespace Korvane {

inline constexpr int32_t IntegerStartValue = 0;
KV_NR_INTERPOLATED_TYPE(Integer, TNRIntegerKind, TRZIntegerSourcePin)

} // namespace Korvane
