#include "WYTriggerDesignTypes.h"

#include "RZDesignTypes.h"
#include "System.PackageInfo.h"
#include "WYSnippetTrigger.h"

namespace Korvane::WYTriggerDesignTypes {

KV_REGISTER(WYTriggerDesignTypes::Register)
void Register() { RZRegisterStreamColorThickness(IRZWYTriggerDataStream::IID, TColor(0x000080FF), 1.0f); }

} // namespace Korvane::WYTriggerDesignTypes
