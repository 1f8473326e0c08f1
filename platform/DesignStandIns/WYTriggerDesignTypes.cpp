/*
 * Registers the trigger wires' look; TColor runs blue, green, red, so 0x000080FF is red FF, green
 * 80.
 */
#include "WYTriggerDesignTypes.h"

#include "RZStreamColors.h"
#include "System.PackageInfo.h"
#include "WYTriggerStreamID.h"

namespace Korvane::WYTriggerDesignTypes {

KV_REGISTER(WYTriggerDesignTypes::Register)
void Register() { RZRegisterStreamColorThickness(WYTriggerDataStreamID, TColor(0x000080FF), 1.0f); }

} // namespace Korvane::WYTriggerDesignTypes
