// The GUID of the signal package's trigger stream ("WY Trigger Data",
// IRZWYTriggerDataStream in WYSnippetTrigger.h) alone, for units that name the
// stream without its pins and data (a design package registering its wire colour).
#pragma once

#include "System.GUID.h"

namespace Korvane {

inline constexpr TGUID WYTriggerDataStreamID{"{449D861E-3D0C-4816-B8DA-3C05865F88B4}"};

} // namespace Korvane
