// Entry variables of the resize-about-a-centre primitives, bound through the
// image, colour and vision libraries.
#pragma once

#include "KVIPPBinding.h"

// clang-format off
#define WY_RESIZE_ENTRIES(E) \
  E(IppStatus, ippiResizeCenter_8u_C3R, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation)) \
  E(IppStatus, ippiResizeCenter_8u_C1R, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation)) \
  E(IppStatus, ippiResizeCenter_16u_C1R, (const Ipp16u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp16u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation)) \
  E(IppStatus, ippiResizeCenter_8u_C4R, (const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation))
// clang-format on

namespace Korvane {

namespace WYResizeDispatcher {
// The list macro takes another macro as E and applies it to each row's return type, name and
// parenthesised parameter list. The unit in the .cpp is expanded from the same rows, so a row
// added to the list reaches both the declarations and that unit.
WY_RESIZE_ENTRIES(KV_IPP_DECLARE_ENTRY)

void Initialize();
void BindEntries(TKVIPPLookup ALookup);
// The count travels through the reference argument because the returned pointer carries no length;
// walking the table needs both.
const TKVIPPEntry* Entries(size_t& ACount);
} // namespace WYResizeDispatcher

using namespace WYResizeDispatcher;

} // namespace Korvane
