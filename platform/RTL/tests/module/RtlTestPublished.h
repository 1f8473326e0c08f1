// Shared between the registry tests and the package they load: the package
// publishes an enumeration of this name, so the tests can ask for its type
// attributes before, while and after the package is loaded.
#pragma once

#include <cstdint>

namespace Korvane::RtlTestPublished {
enum TModuleMode : uint8_t { mmOff, mmOn };
} // namespace Korvane::RtlTestPublished
