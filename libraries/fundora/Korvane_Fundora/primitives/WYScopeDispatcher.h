// Entry variables used by the scope and display code, bound through the
// signal library. ippsConvert_64f32f is a variable of its own here, separate
// from the one of WYBasicDispatcher (qualify it when both units are used).
#pragma once

#include "KVIPPBinding.h"

// clang-format off
#define WY_SCOPE_ENTRIES(E) \
  E(IppStatus, ippsConvert_64f32f, (const Ipp64f* pSrc, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsMove_8u, (const Ipp8u* pSrc, Ipp8u* pDst, int len)) \
  E(IppStatus, ippsSubCRev_32s_ISfs, (Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsSubCRev_64f_I, (Ipp64f val, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsSubCRev_32f_I, (Ipp32f val, Ipp32f* pSrcDst, int len)) \
  E(IppStatus, ippsThreshold_LT_32s_I, (Ipp32s* pSrcDst, int len, Ipp32s level)) \
  E(IppStatus, ippsThreshold_GT_32s_I, (Ipp32s* pSrcDst, int len, Ipp32s level))
// clang-format on

namespace Korvane {

namespace WYScopeDispatcher {
WY_SCOPE_ENTRIES(KV_IPP_DECLARE_ENTRY)

void Initialize();
void BindEntries(TKVIPPLookup ALookup);
const TKVIPPEntry* Entries(size_t& ACount);
} // namespace WYScopeDispatcher

using namespace WYScopeDispatcher;

} // namespace Korvane
