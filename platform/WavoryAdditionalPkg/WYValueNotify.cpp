/*
 * Hands the package registration macro a routine that does nothing.
 */
#include "WYValueNotify.h"

#include "System.PackageInfo.h"

namespace Korvane {

KV_REGISTER_PKG(WYValueNotify::RegisterPkg)
void WYValueNotify::RegisterPkg() {}

} // namespace Korvane
