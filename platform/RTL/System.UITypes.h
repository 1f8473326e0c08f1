// User-interface value types shared by drawing and input code that does not
// depend on a user-interface framework.
#pragma once

#include <cstdint>

namespace Korvane {

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// A platform colour: 0x00BBGGRR, or a system colour with the high byte set.
using TColor = int32_t;

} // namespace Korvane
