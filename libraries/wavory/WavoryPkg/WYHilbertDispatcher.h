// The analytic-signal entries of the signal package, bound as WYDispatcher's
// are (each looked up on its own, our built-in when the library lacks it,
// once per process).
//
// The built-in analytic signal is single precision in and out (computed in
// double inside): the real part is the input, the imaginary part its Hilbert
// transform, as the spectrum of the input with the negative frequencies
// removed and the positive ones doubled (bin 0 and, for an even length, bin
// len / 2 kept once). The state fixes the length; a block of another
// length is the caller's error.
#pragma once

#include "KVIPPBinding.h"

namespace Korvane {

struct IppsHilbertSpec_32f32fc;

// clang-format off
#define WY_HILBERT_ENTRIES(E) \
  E(IppStatus, ippsHilbert_32f32fc, (const Ipp32f* pSrc, Ipp32fc* pDst, IppsHilbertSpec_32f32fc* pSpec)) \
  E(IppStatus, ippsHilbertInitAlloc_32f32fc, (IppsHilbertSpec_32f32fc** pSpec, int length, IppHintAlgorithm hint)) \
  E(IppStatus, ippsHilbertFree_32f32fc, (IppsHilbertSpec_32f32fc* pSpec))
// clang-format on

namespace WYHilbertDispatcher {
WY_HILBERT_ENTRIES(KV_IPP_DECLARE_ENTRY)

void Initialize();
void BindEntries(TKVIPPLookup ALookup);
const TKVIPPEntry* Entries(size_t& ACount);
} // namespace WYHilbertDispatcher

using namespace WYHilbertDispatcher;

namespace KVPrimitives {
WY_HILBERT_ENTRIES(KV_IPP_DECLARE_PORTABLE)
} // namespace KVPrimitives

} // namespace Korvane
