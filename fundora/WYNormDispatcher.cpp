/*
 * Fills a table of norm primitives with IPP addresses when the program loads: a static constant
 * runs Initialize, which starts the loader before it looks up the entries. The once_flag lets
 * later calls return without binding again.
 */
#include "WYNormDispatcher.h"

#include "KVIPPSLoader.h"
#include "KVPrimitives.h"

#include <mutex>

namespace Korvane {

namespace WYNormDispatcher {

WY_NORM_ENTRIES(KV_IPP_DEFINE_ENTRY)

namespace {
const TKVIPPEntry Table[] = {WY_NORM_ENTRIES(KV_IPP_TABLE_ENTRY)};
} // namespace

void BindEntries(TKVIPPLookup ALookup) { KVBindIPPEntries(Table, std::size(Table), ALookup); }

const TKVIPPEntry* Entries(size_t& ACount) {
  ACount = std::size(Table);
  return Table;
}

void Initialize() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    KVIPPSLoader::Initialize();
    BindEntries(&GetIPPSProcAddress);
  });
}

namespace {
const bool Initialized = (Initialize(), true);
} // namespace

} // namespace WYNormDispatcher

} // namespace Korvane
