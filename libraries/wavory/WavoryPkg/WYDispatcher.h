// The signal package's own primitive entries, bound once when the package
// loads: each entry is looked up on its own, in the order of the list, among
// the exports of the signal library (GetIPPSProcAddress), and bound to our
// built-in routine of the same name and signature when the library lacks it.
// A second initialisation binds nothing. ippsAbs_64f falls back to the
// runtime's routine; qualify it (WYDispatcher::ippsAbs_64f) where the
// runtime's entry of that name is also visible.
//
// ippsSquare_Direct_64f has no library counterpart: it is always ours.
//
// What the built-ins compute (the published semantics of the library
// functions of the same names; statuses as the library's):
// - Tone: magn·cos(2π·rFreq·n + phase), phase relative to the cosine and
//   advanced by 2π·rFreq·len (kept in [0, 2π)); a relative frequency outside
//   [0, 0.5), a magnitude of 0 or less, or a phase outside [0, 2π) fails.
// - Triangle: a cosine-like triangle of the same phase (peak at phase 0),
//   falling over π + asym and rising over π − asym; asym in [−π, π).
// - Median: a centred window of maskSize samples (an even size uses one
//   less), the edge samples repeated beyond both ends.
// - Haar: low[k] = (x[2k] + x[2k+1]) / 2, high[k] = (x[2k] − x[2k+1]) / 2;
//   an odd length gives (len + 1) div 2 low values, the last one x[len − 1],
//   and len div 2 high values. The inverse undoes it.
// - DFT: the runtime's transform of any length (KVPrimitives.h): complex and
//   CCS forms (CCS: len div 2 + 1 bins, real and imaginary part each), the
//   FFT's scaling flags; lengths that are not powers of two go through
//   Bluestein's chirp on the runtime's FFT.
// - DCT: orthonormal type II forward, type III inverse.
// - Goertzel: Σ x[n]·e^(−j2π·freq·n) for a relative frequency in [0, 1).
// - Ramp: offset + slope·n, offset and slope given as singles.
// - Gaussian numbers: mean + stdDev·N(0, 1) from a 32-bit running seed
//   (Box–Muller on a permuted congruential sequence); the same seed gives the
//   same numbers, and the seed after a call continues the sequence.
// - Square (ours): magn where the cycle position x ≥ asym / 2 + 0.5, else
//   −magn, x = phase / 2π advancing by rFreq per sample (mod 1); each cycle
//   starts with its low part. Always succeeds.
#pragma once

#include "KVIPPBinding.h"
#include "WYBasicDispatcher.h"

namespace Korvane {

struct IppsDCTFwdSpec_64f;
struct IppsDCTInvSpec_64f;

// clang-format off
#define WY_DISPATCHER_ENTRIES(E) \
  E(IppStatus, ippsCartToPolar_64fc, (const Ipp64fc* pSrc, Ipp64f* pDstMagn, Ipp64f* pDstPhase, int len)) \
  E(IppStatus, ippsRandGauss_Direct_64f, (Ipp64f* pDst, int len, Ipp64f mean, Ipp64f stdDev, unsigned int* pSeed)) \
  E(IppStatus, ippsCplxToReal_64fc, (const Ipp64fc* pSrc, Ipp64f* pDstRe, Ipp64f* pDstIm, int len)) \
  E(IppStatus, ippsTone_Direct_64f, (Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase, IppHintAlgorithm hint)) \
  E(IppStatus, ippsTriangle_Direct_64f, (Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f asym, Ipp64f* pPhase)) \
  E(IppStatus, ippsThreshold_LTValGTVal_64f_I, (Ipp64f* pSrcDst, int len, Ipp64f levelLT, Ipp64f valueLT, Ipp64f levelGT, Ipp64f valueGT)) \
  E(IppStatus, ippsPolarToCart_64fc, (const Ipp64f* pSrcMagn, const Ipp64f* pSrcPhase, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsConj_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsConjFlip_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsWTHaarFwd_64f, (const Ipp64f* pSrc, int len, Ipp64f* pDstLow, Ipp64f* pDstHigh)) \
  E(IppStatus, ippsWTHaarInv_64f, (const Ipp64f* pSrcLow, const Ipp64f* pSrcHigh, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsFilterMedian_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len, int maskSize)) \
  E(IppStatus, ippsCopy_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsMove_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsDFTFwd_CToC_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsDFTFwd_RToCCS_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsDFTInitAlloc_C_64fc, (IppsDFTSpec_C_64fc** ppDFTSpec, int length, int flag, IppHintAlgorithm hint)) \
  E(IppStatus, ippsDFTInitAlloc_R_64f, (IppsDFTSpec_R_64f** ppDFTSpec, int length, int flag, IppHintAlgorithm hint)) \
  E(IppStatus, ippsDFTFree_C_64fc, (IppsDFTSpec_C_64fc* pDFTSpec)) \
  E(IppStatus, ippsDFTFree_R_64f, (IppsDFTSpec_R_64f* pDFTSpec)) \
  E(IppStatus, ippsDFTInv_CCSToR_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsDFTSpec_R_64f* pDFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsDFTInv_CToC_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsDFTSpec_C_64fc* pDFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsDCTFwdFree_64f, (IppsDCTFwdSpec_64f* pDCTSpec)) \
  E(IppStatus, ippsDCTFwdInitAlloc_64f, (IppsDCTFwdSpec_64f** ppDCTSpec, int len, IppHintAlgorithm hint)) \
  E(IppStatus, ippsDCTFwd_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsDCTFwdSpec_64f* pDCTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsDCTInvFree_64f, (IppsDCTInvSpec_64f* pDCTSpec)) \
  E(IppStatus, ippsDCTInvInitAlloc_64f, (IppsDCTInvSpec_64f** ppDCTSpec, int len, IppHintAlgorithm hint)) \
  E(IppStatus, ippsDCTInv_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsDCTInvSpec_64f* pDCTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsGoertz_64fc, (const Ipp64fc* pSrc, int len, Ipp64fc* pVal, Ipp64f freq)) \
  E(IppStatus, ippsAbs_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsVectorRamp_64f, (Ipp64f* pDst, int len, Ipp32f offset, Ipp32f slope))
// clang-format on

// Statuses of the tone and triangle generators and the Goertzel frequency.
constexpr IppStatus ippStsRelFreqErr = -36;
constexpr IppStatus ippStsTonePhaseErr = -44;
constexpr IppStatus ippStsToneFreqErr = -45;
constexpr IppStatus ippStsToneMagnErr = -46;
constexpr IppStatus ippStsTrnglAsymErr = -47;

namespace WYDispatcher {
WY_DISPATCHER_ENTRIES(KV_IPP_DECLARE_ENTRY)

// Binds every entry once per process (the unit's first initialisation).
void Initialize();
// Binds every entry again through ALookup (tests).
void BindEntries(TKVIPPLookup ALookup);
// The entries in binding order.
const TKVIPPEntry* Entries(size_t& ACount);

// The package's square-wave primitive (see above).
IppStatus ippsSquare_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f asym, Ipp64f* pPhase);
} // namespace WYDispatcher

using namespace WYDispatcher;

namespace KVPrimitives {
WY_DISPATCHER_ENTRIES(KV_IPP_DECLARE_PORTABLE)
} // namespace KVPrimitives

} // namespace Korvane
