// Our portable implementations of every bound primitive: one routine per
// entry, with the entry's name and signature, in namespace KVPrimitives.
// The dispatcher units bind an entry to these when no library provides it.
// What each routine computes is written beside its code.
#pragma once

#include "WYBasicDispatcher.h"
#include "WYNormDispatcher.h"
#include "WYResizeDispatcher.h"
#include "WYScopeDispatcher.h"

namespace Korvane::KVPrimitives {

WY_BASIC_SIGNAL_ENTRIES(KV_IPP_DECLARE_PORTABLE)
WY_BASIC_IMAGE_ENTRIES_1(KV_IPP_DECLARE_PORTABLE)
WY_BASIC_IMAGE_ENTRIES_2(KV_IPP_DECLARE_PORTABLE)
// ippsConvert_64f32f is declared through the basic list.
WY_SCOPE_ENTRIES(KV_IPP_DECLARE_PORTABLE)
WY_RESIZE_ENTRIES(KV_IPP_DECLARE_PORTABLE)
WY_NORM_ENTRIES(KV_IPP_DECLARE_PORTABLE)

// True when the processor has 256-bit vectors (AVX2): the hot loops then run
// their wide build, chosen once.
bool KVHasWideVectors();

// The FFTs' loops are built for AVX2 with FMA and for the baseline processor;
// the wide build runs when the processor has both. false makes the baseline
// build run, true the wide one again where the processor has it (tests check
// both builds on one machine this way; not while other threads transform).
// Answers whether the wide build runs now.
bool KVUseWideFFT(bool Wide);

// The forward and inverse scales of a transform of N points as an FFT flag
// (IPP_FFT_DIV_FWD_BY_N and its kin) asks; ippStsFftFlagErr (both 1) for
// any other flag. The FFTs and the transform of any length share it.
IppStatus KVTransformScales(int N, int Flag, double& AForward, double& AInverse);

// The transform of any length N >= 1, complex and CCS forms (CCS: N div 2 + 1
// bins, real and imaginary part each), scaled by the FFT's flags; O(N log N)
// at every length (KVDFTPrimitives.cpp).
IppStatus ippsDFTInitAlloc_C_64fc(IppsDFTSpec_C_64fc** ppDFTSpec, int length, int flag, IppHintAlgorithm hint);
IppStatus ippsDFTInitAlloc_R_64f(IppsDFTSpec_R_64f** ppDFTSpec, int length, int flag, IppHintAlgorithm hint);
IppStatus ippsDFTFree_C_64fc(IppsDFTSpec_C_64fc* pDFTSpec);
IppStatus ippsDFTFree_R_64f(IppsDFTSpec_R_64f* pDFTSpec);
IppStatus ippsDFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u* pBuffer);
IppStatus ippsDFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u* pBuffer);
IppStatus ippsDFTFwd_RToCCS_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u* pBuffer);
IppStatus ippsDFTInv_CCSToR_64f(const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u* pBuffer);

} // namespace Korvane::KVPrimitives
