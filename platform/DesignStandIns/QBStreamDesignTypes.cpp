/*
 * Hands the colour and thickness of one stream's wires to the stream colour table when Register
 * runs.
 */
#include "QBStreamDesignTypes.h"

#include "QBBinaryStreamID.h"
#include "RZStreamColors.h"
#include "System.PackageInfo.h"

namespace Korvane::QBStreamDesignTypes {

KV_REGISTER(QBStreamDesignTypes::Register)
void Register() { RZRegisterStreamColorThickness(QBBinaryStreamID, TColor(0x00008000), 1.0f); }

} // namespace Korvane::QBStreamDesignTypes
