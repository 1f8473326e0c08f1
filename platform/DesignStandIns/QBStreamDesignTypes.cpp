#include "QBStreamDesignTypes.h"

#include "QBStreamTypes.h"
#include "RZDesignTypes.h"
#include "System.PackageInfo.h"

namespace Korvane::QBStreamDesignTypes {

KV_REGISTER(QBStreamDesignTypes::Register)
void Register() { RZRegisterStreamColorThickness(IRZQBBinaryStream::IID, TColor(0x00008000), 1.0f); }

} // namespace Korvane::QBStreamDesignTypes
