// The GUID of the logic library's stream type ("Logic Binary",
// IRZQBBinaryStream in QBStreamTypes.h) alone, for units that name the stream
// without its pins and data (a design package registering its wire colour).
#pragma once

#include "System.GUID.h"

namespace Korvane {

inline constexpr TGUID QBBinaryStreamID{"{61A4FC36-3F84-42D5-BB10-74D883214F90}"};

} // namespace Korvane
