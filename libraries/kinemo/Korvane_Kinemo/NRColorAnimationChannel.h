// The colour channel: TColor values (0x00BBGGRR; system colours resolved
// first), interpolated per red, green and blue (NRRealAnimationChannel.h).
#pragma once

#include "NRRealAnimationChannel.h"

namespace Korvane {

inline constexpr TColor ColorStartValue = 0;
KV_NR_INTERPOLATED_TYPE(Color, TNRColorKind, TRZColorSourcePin)

} // namespace Korvane
