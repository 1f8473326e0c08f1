/*
 * Puts the host component's registration into the package's table of Register routines.
 */
#include "PinlaceStudioRegister.h"

#include "PinlaceStudioHost.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_REGISTER(PinlaceStudioRegister::Register)
void PinlaceStudioRegister::Register() { PinlaceStudioHost::RegisterPkg(); }

} // namespace Korvane
