/*
 * Supplies an empty registration hook; the socket wrappers are inline in the header.
 */
#include "IdWinsock2.h"

#include "System.PackageInfo.h"

namespace Korvane {

KV_REGISTER_PKG(IdWinsock2Unit::RegisterPkg)
void IdWinsock2Unit::RegisterPkg() {}

} // namespace Korvane
