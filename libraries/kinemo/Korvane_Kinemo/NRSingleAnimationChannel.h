// The single-precision channel: values are 32-bit floats, interpolated in
// extended precision (NRRealAnimationChannel.h).
#pragma once

#include "NRRealAnimationChannel.h"

namespace Korvane {

inline constexpr float SingleStartValue = 0;
KV_NR_INTERPOLATED_TYPE(Single, TNRFloatKind<float>, TRZFloatSourcePin)

} // namespace Korvane
