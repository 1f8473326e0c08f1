/*
 * Expands the shared dispatcher-unit macro over the scope entry list, with GetIPPSProcAddress as
 * lookup.
 */
#include "WYScopeDispatcher.h"

#include "KVIPPSLoader.h"
#include "KVPrimitives.h"

namespace Korvane {

namespace WYScopeDispatcher {

KV_IPP_DISPATCHER_UNIT(WY_SCOPE_ENTRIES, KVIPPSLoader, &GetIPPSProcAddress)

} // namespace WYScopeDispatcher

} // namespace Korvane
