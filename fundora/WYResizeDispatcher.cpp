/*
 * Does for the resize primitives what a load-time hook needs: building the table from one macro
 * list, starting the image-library loader, then binding each entry through its lookup. This runs
 * once, however often Initialize is called.
 */
#include "WYResizeDispatcher.h"

#include "KVIPPILoader.h"
#include "KVPrimitives.h"

#include <mutex>

namespace Korvane {

namespace WYResizeDispatcher {

WY_RESIZE_ENTRIES(KV_IPP_DEFINE_ENTRY)

namespace {
const TKVIPPEntry Table[] = {WY_RESIZE_ENTRIES(KV_IPP_TABLE_ENTRY)};
} // namespace

void BindEntries(TKVIPPLookup ALookup) { KVBindIPPEntries(Table, std::size(Table), ALookup); }

const TKVIPPEntry* Entries(size_t& ACount) {
  ACount = std::size(Table);
  return Table;
}

void Initialize() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    KVIPPILoader::Initialize();
    BindEntries(&GetIPPIProcAddress);
  });
}

namespace {
const bool Initialized = (Initialize(), true);
} // namespace

} // namespace WYResizeDispatcher

} // namespace Korvane
