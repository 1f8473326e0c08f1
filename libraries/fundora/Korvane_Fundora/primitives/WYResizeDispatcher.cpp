/*
 * Expands the shared dispatcher-unit macro over the resize entry list, with GetIPPIProcAddress as
 * lookup.
 */
#include "WYResizeDispatcher.h"

#include "KVIPPILoader.h"
#include "KVPrimitives.h"

namespace Korvane {

namespace WYResizeDispatcher {

KV_IPP_DISPATCHER_UNIT(WY_RESIZE_ENTRIES, KVIPPILoader, &GetIPPIProcAddress)

} // namespace WYResizeDispatcher

} // namespace Korvane
