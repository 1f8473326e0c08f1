/*
 * Expands the shared dispatcher-unit macro over the norm entry list, with GetIPPSProcAddress as
 * lookup.
 */
#include "WYNormDispatcher.h"

#include "KVIPPSLoader.h"
#include "KVPrimitives.h"

namespace Korvane {

namespace WYNormDispatcher {

KV_IPP_DISPATCHER_UNIT(WY_NORM_ENTRIES, KVIPPSLoader, &GetIPPSProcAddress)

} // namespace WYNormDispatcher

} // namespace Korvane
