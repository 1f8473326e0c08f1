/*
 * Keeps one atomic usage count for the whole process, so raises and drops from several threads
 * lose nothing.
 */
#include "IdStack.h"

#include <atomic>

#include "System.PackageInfo.h"

namespace Korvane {

namespace {
std::atomic<int32_t> GUsage{0};
}

void TIdStack::IncUsage() { ++GUsage; }
void TIdStack::DecUsage() { --GUsage; }
int32_t TIdStack::Usage() { return GUsage.load(); }

KV_REGISTER_PKG(IdStack::RegisterPkg)
void IdStack::RegisterPkg() {}

} // namespace Korvane
