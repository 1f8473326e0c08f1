// The alpha-colour channel: 0xAARRGGBB values, interpolated per red, green,
// blue and alpha (NRRealAnimationChannel.h); start values opaque black.
#pragma once

#include "NRRealAnimationChannel.h"

namespace Korvane {

inline constexpr TAlphaColor AlphaColorStartValue = 0xFF000000u;
KV_NR_INTERPOLATED_TYPE(AlphaColor, TNRAlphaColorKind, TRZAlphaColorSourcePin)

} // namespace Korvane
