// Entry variable of the complex L2 norm, bound through the signal library.
#pragma once

#include "KVIPPBinding.h"

// clang-format off
#define WY_NORM_ENTRIES(E) \
  E(IppStatus, ippsNorm_L2_64fc64f, (const Ipp64fc* pSrc, int len, Ipp64f* pNorm))
// clang-format on

namespace Korvane {

namespace WYNormDispatcher {
WY_NORM_ENTRIES(KV_IPP_DECLARE_ENTRY)

void Initialize();
void BindEntries(TKVIPPLookup ALookup);
const TKVIPPEntry* Entries(size_t& ACount);
} // namespace WYNormDispatcher

using namespace WYNormDispatcher;

} // namespace Korvane
