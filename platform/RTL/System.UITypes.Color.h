// The platform colour type alone, for declarations that pass a colour without
// the user-interface types; System.UITypes.h includes it and adds the colour's
// type information and the other user-interface value types.
#pragma once

#include <cstdint>

namespace Korvane {

// A platform colour: 0x00BBGGRR, or a system colour with the high byte set.
using TColor = int32_t;

} // namespace Korvane
