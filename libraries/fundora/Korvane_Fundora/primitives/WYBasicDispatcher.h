// The entry variables of the signal and image primitives that buffers,
// windows, filter design and most libraries call, their binding, and the
// routines of this unit that are always our own (Bessel, the Kaiser windows,
// the 32-bit integer division by a constant, the 64-bit integer conversions).
//
// Loading the package runs the unit initialisation once: the primitive
// libraries are loaded (KVIPPSLoader, KVIPPILoader), "KMP_AFFINITY" is set to
// "disabled", then every entry is bound in list order: the signal entries
// through GetIPPSProcAddress, the image entries through GetIPPIProcAddress.
// ippsSVD_64f_D2L has no portable form: it stays nullptr without a library,
// and callers check it first.
#pragma once

#include "KVIPPBinding.h"

// clang-format off
#define WY_BASIC_SIGNAL_ENTRIES(E) \
  E(IppStatus, ippsCartToPolar_32f, (const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32f* pDstMagn, Ipp32f* pDstPhase, int len)) \
  E(IppStatus, ippsPolarToCart_32f, (const Ipp32f* pSrcMagn, const Ipp32f* pSrcPhase, Ipp32f* pDstRe, Ipp32f* pDstIm, int len)) \
  E(IppStatus, ippsSub_32f_I, (const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)) \
  E(IppStatus, ippsMulC_32f_I, (Ipp32f val, Ipp32f* pSrcDst, int len)) \
  E(IppStatus, ippsMul_32f_I, (const Ipp32f* pSrc, Ipp32f* pSrcDst, int len)) \
  E(IppStatus, ippsConjCcs_64fc_I, (Ipp64fc* pSrcDst, int lenDst)) \
  E(IppStatus, ippsFFTFree_C_64fc, (IppsFFTSpec_C_64fc* pFFTSpec)) \
  E(IppStatus, ippsFFTFree_R_64f, (IppsFFTSpec_R_64f* pFFTSpec)) \
  E(IppStatus, ippsFFTFwd_RToCCS_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsFFTInitAlloc_C_64fc, (IppsFFTSpec_C_64fc** ppFFTSpec, int order, int flag, IppHintAlgorithm hint)) \
  E(IppStatus, ippsFFTInitAlloc_R_64f, (IppsFFTSpec_R_64f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint)) \
  E(IppStatus, ippsFFTInv_CCSToR_64f, (const Ipp64f* pSrc, Ipp64f* pDst, const IppsFFTSpec_R_64f* pFFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsFFTInv_CToC_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pFFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsFFTFwd_CToC_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pFFTSpec, Ipp8u* pBuffer)) \
  E(IppStatus, ippsWinBartlett_64fc_I, (Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsWinBlackman_64fc_I, (Ipp64fc* pSrcDst, int len, Ipp64f alpha)) \
  E(IppStatus, ippsWinHamming_64fc_I, (Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsWinHann_64fc_I, (Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsConv_64f, (const Ipp64f* pSrc1, int src1Len, const Ipp64f* pSrc2, int src2Len, Ipp64f* pDst)) \
  E(IppStatus, ippsNormDiff_L1_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm)) \
  E(IppStatus, ippsNormDiff_L2_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm)) \
  E(IppStatus, ippsNormDiff_Inf_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pNorm)) \
  E(IppStatus, ippsMean_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMean)) \
  E(IppStatus, ippsMean_32f, (const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm hint)) \
  E(IppStatus, ippsStdDev_64f, (const Ipp64f* pSrc, int len, Ipp64f* pStdDev)) \
  E(IppStatus, ippsMinIndx_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMin, int* pIndx)) \
  E(IppStatus, ippsMaxIndx_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMax, int* pIndx)) \
  E(IppStatus, ippsAutoCorr_NormA_64f, (const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen)) \
  E(IppStatus, ippsAutoCorr_NormB_64f, (const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen)) \
  E(IppStatus, ippsCrossCorr_64f, (const Ipp64f* pSrc1, int src1Len, const Ipp64f* pSrc2, int src2Len, Ipp64f* pDst, int dstLen, int lowLag)) \
  E(IppStatus, ippsNormalize_32f, (const Ipp32f* pSrc, Ipp32f* pDst, int len, Ipp32f vsub, Ipp32f vdiv)) \
  E(IppStatus, ippsNormalize_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f vsub, Ipp64f vdiv)) \
  E(IppStatus, ippsDotProd_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pDp)) \
  E(IppStatus, ippsThreshold_32f_I, (Ipp32f* pSrcDst, int len, Ipp32f level, IppCmpOp relOp)) \
  E(IppStatus, ippsThreshold_64f_I, (Ipp64f* pSrcDst, int len, Ipp64f level, IppCmpOp relOp)) \
  E(IppStatus, ippsThreshold_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f level, IppCmpOp relOp)) \
  E(IppStatus, ippsAbs_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsAbs_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSqr_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsSqr_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSqrt_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsSqrt_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsExp_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsExp_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsLn_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsLn_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsConvert_16s64f_Sfs, (const Ipp16s* pSrc, Ipp64f* pDst, int len, int scaleFactor)) \
  E(IppStatus, ippsAndC_32u_I, (Ipp32u val, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsOrC_32u_I, (Ipp32u val, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsOr_32u_I, (const Ipp32u* pSrc, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsXorC_32u_I, (Ipp32u val, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsXor_32u_I, (const Ipp32u* pSrc, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsAnd_32u_I, (const Ipp32u* pSrc, Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsDotProd_32s_Sfs, (const Ipp32s* pSrc1, const Ipp32s* pSrc2, int len, Ipp32s* pDp, int scaleFactor)) \
  E(IppStatus, ippsPowerSpectr_64fc, (const Ipp64fc* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsPhase_64fc, (const Ipp64fc* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsMagnitude_64fc, (const Ipp64fc* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSqr_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsSqrt_64fc_I, (Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsSqrt_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsSqr_64fc_I, (Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsAutoCorr_64fc, (const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen)) \
  E(IppStatus, ippsAutoCorr_NormA_64fc, (const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen)) \
  E(IppStatus, ippsAutoCorr_NormB_64fc, (const Ipp64fc* pSrc, int srcLen, Ipp64fc* pDst, int dstLen)) \
  E(IppStatus, ippsCrossCorr_64fc, (const Ipp64fc* pSrc1, int src1Len, const Ipp64fc* pSrc2, int src2Len, Ipp64fc* pDst, int dstLen, int lowLag)) \
  E(IppStatus, ippsThreshold_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len, Ipp64f level, IppCmpOp relOp)) \
  E(IppStatus, ippsThreshold_64fc_I, (Ipp64fc* pSrcDst, int len, Ipp64f level, IppCmpOp relOp)) \
  E(IppStatus, ippsDotProd_64fc, (const Ipp64fc* pSrc1, const Ipp64fc* pSrc2, int len, Ipp64fc* pDp)) \
  E(IppStatus, ippsNormalize_64fc, (const Ipp64fc* pSrc, Ipp64fc* pDst, int len, Ipp64fc vsub, Ipp64f vdiv)) \
  E(IppStatus, ippsDivC_64fc_I, (Ipp64fc val, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsMulC_64fc_I, (Ipp64fc val, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsSubC_64fc_I, (Ipp64fc val, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsAddC_64fc_I, (Ipp64fc val, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsRealToCplx_64f, (const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsRealToCplx_32f, (const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len)) \
  E(IppStatus, ippsSubC_32s_ISfs, (Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsAddC_32s_ISfs, (Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsAddC_32s_Sfs, (const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int scaleFactor)) \
  E(IppStatus, ippsAddC_64f, (const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSubC_64f, (const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSubC_64f_I, (Ipp64f val, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsMulC_64f, (const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsDivC_64f, (const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsAddC_64f_I, (Ipp64f val, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsAddC_64fc, (const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsAndC_32u, (const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len)) \
  E(IppStatus, ippsAdd_32s_ISfs, (const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsMulC_32s_ISfs, (Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsAdd_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsAdd_64f_I, (const Ipp64f* pSrc, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsAdd_64fc, (const Ipp64fc* pSrc1, const Ipp64fc* pSrc2, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsAdd_64fc_I, (const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsAdd_8u_ISfs, (const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsConvert_32f64f, (const Ipp32f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsCopy_32f, (const Ipp32f* pSrc, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsCopy_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsMove_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsCopy_8u, (const Ipp8u* pSrc, Ipp8u* pDst, int len)) \
  E(IppStatus, ippsDiv_32s_ISfs, (const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsDiv_64f_I, (const Ipp64f* pSrc, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsDiv_64fc_I, (const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsDivC_64f_I, (Ipp64f val, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsMax_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMax)) \
  E(IppStatus, ippsMin_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMin)) \
  E(IppStatus, ippsMinMax_64f, (const Ipp64f* pSrc, int len, Ipp64f* pMin, Ipp64f* pMax)) \
  E(IppStatus, ippsMul_32s_ISfs, (const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsMul_64f_I, (const Ipp64f* pSrc, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsMul_64f, (const Ipp64f* pSrc1, const Ipp64f* pSrc2, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsMul_32f, (const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsMul_64fc_I, (const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsMul_8u_ISfs, (const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsMulC_64f_I, (Ipp64f val, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsSet_32s, (Ipp32s val, Ipp32s* pDst, int len)) \
  E(IppStatus, ippsSet_64f, (Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSet_32f, (Ipp32f val, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsSet_64fc, (Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsSet_8u, (Ipp8u val, Ipp8u* pDst, int len)) \
  E(IppStatus, ippsSub_32s_ISfs, (const Ipp32s* pSrc, Ipp32s* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsSub_64f_I, (const Ipp64f* pSrc, Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsSub_64fc_I, (const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len)) \
  E(IppStatus, ippsSub_8u_ISfs, (const Ipp8u* pSrc, Ipp8u* pSrcDst, int len, int scaleFactor)) \
  E(IppStatus, ippsSum_64f, (const Ipp64f* pSrc, int len, Ipp64f* pSum)) \
  E(IppStatus, ippsVectorJaehne_64f, (Ipp64f* pDst, int len, Ipp64f magn)) \
  E(IppStatus, ippsWinBartlett_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsWinBartlett_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsWinBlackman_64f_I, (Ipp64f* pSrcDst, int len, Ipp64f alpha)) \
  E(IppStatus, ippsWinBlackman_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp64f alpha)) \
  E(IppStatus, ippsWinHamming_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsWinHamming_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsWinHann_64f_I, (Ipp64f* pSrcDst, int len)) \
  E(IppStatus, ippsWinHann_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsZero_16s, (Ipp16s* pDst, int len)) \
  E(IppStatus, ippsZero_32s, (Ipp32s* pDst, int len)) \
  E(IppStatus, ippsZero_64f, (Ipp64f* pDst, int len)) \
  E(IppStatus, ippsZero_32f, (Ipp32f* pDst, int len)) \
  E(IppStatus, ippsZero_64fc, (Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsZero_8u, (Ipp8u* pDst, int len)) \
  E(IppStatus, ippsSubC_32s_Sfs, (const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int scaleFactor)) \
  E(IppStatus, ippsSubC_64fc, (const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsSubCRev_32s_Sfs, (const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int scaleFactor)) \
  E(IppStatus, ippsSubCRev_64f, (const Ipp64f* pSrc, Ipp64f val, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsSubCRev_64fc, (const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsDivC_64fc, (const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsMulC_64fc, (const Ipp64fc* pSrc, Ipp64fc val, Ipp64fc* pDst, int len)) \
  E(IppStatus, ippsMulC_32s_Sfs, (const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int scaleFactor)) \
  E(IppStatus, ippsOrC_32u, (const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len)) \
  E(IppStatus, ippsXorC_32u, (const Ipp32u* pSrc, Ipp32u val, Ipp32u* pDst, int len)) \
  E(IppStatus, ippsLShiftC_32s, (const Ipp32s* pSrc, int val, Ipp32s* pDst, int len)) \
  E(IppStatus, ippsRShiftC_32s, (const Ipp32s* pSrc, int val, Ipp32s* pDst, int len)) \
  E(IppStatus, ippsLShiftC_32s_I, (int val, Ipp32s* pSrcDst, int len)) \
  E(IppStatus, ippsRShiftC_32s_I, (int val, Ipp32s* pSrcDst, int len)) \
  E(IppStatus, ippsConvert_64f32f, (const Ipp64f* pSrc, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsConvert_64f32s_Sfs, (const Ipp64f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor)) \
  E(IppStatus, ippsConvert_32s64f, (const Ipp32s* pSrc, Ipp64f* pDst, int len)) \
  E(IppStatus, ippsReal_64fc, (const Ipp64fc* pSrc, Ipp64f* pDstRe, int len)) \
  E(IppStatus, ippsImag_64fc, (const Ipp64fc* pSrc, Ipp64f* pDstIm, int len)) \
  E(IppStatus, ippsConvert_32f32s_Sfs, (const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor)) \
  E(IppStatus, ippsConvert_32s32f, (const Ipp32s* pSrc, Ipp32f* pDst, int len)) \
  E(IppStatus, ippsSwapBytes_16u, (const Ipp16u* pSrc, Ipp16u* pDst, int len)) \
  E(IppStatus, ippsSwapBytes_24u, (const Ipp8u* pSrc, Ipp8u* pDst, int len)) \
  E(IppStatus, ippsSwapBytes_32u, (const Ipp32u* pSrc, Ipp32u* pDst, int len)) \
  E(IppStatus, ippsSwapBytes_32u_I, (Ipp32u* pSrcDst, int len)) \
  E(IppStatus, ippsAutoCorr_64f, (const Ipp64f* pSrc, int srcLen, Ipp64f* pDst, int dstLen)) \
  E(IppStatus, ippsFIR_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int numIters, IppsFIRState_64f* pState)) \
  E(IppStatus, ippsFIRFree_64f, (IppsFIRState_64f* pState)) \
  E(IppStatus, ippsFIRInitAlloc_64f, (IppsFIRState_64f** ppState, const Ipp64f* pTaps, int tapsLen, const Ipp64f* pDlyLine)) \
  E(IppStatus, ippsIIR_64f, (const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState)) \
  E(IppStatus, ippsIIRFree_64f, (IppsIIRState_64f* pState)) \
  E(IppStatus, ippsIIRInitAlloc_64f, (IppsIIRState_64f** ppState, const Ipp64f* pTaps, int order, const Ipp64f* pDlyLine)) \
  E(IppStatus, ippsIIRInitAlloc_BiQuad_64f, (IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine)) \
  E(IppStatus, ippsRandUniform_Direct_16s, (Ipp16s* pDst, int len, Ipp16s low, Ipp16s high, unsigned int* pSeed)) \
  E(IppStatus, ippsRandUniform_Direct_64f, (Ipp64f* pDst, int len, Ipp64f low, Ipp64f high, unsigned int* pSeed)) \
  E(IppStatus, ippsPolarToCart_64f, (const Ipp64f* pSrcMagn, const Ipp64f* pSrcPhase, Ipp64f* pDstRe, Ipp64f* pDstIm, int len)) \
  E(IppStatus, ippsCartToPolar_64f, (const Ipp64f* pSrcRe, const Ipp64f* pSrcIm, Ipp64f* pDstMagn, Ipp64f* pDstPhase, int len))

// Looked up in the image, colour and vision libraries; the first nine come
// before ippsSVD_64f_D2L in the binding order, the last two after it.
#define WY_BASIC_IMAGE_ENTRIES_1(E) \
  E(IppStatus, ippiMirror_8u_C3IR, (Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip)) \
  E(IppStatus, ippiCopy_32s_C1R, (const Ipp32s* pSrc, int srcStep, Ipp32s* pDst, int dstStep, IppiSize roiSize)) \
  E(IppStatus, ippiAlphaComp_8u_AC4R, (const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAlphaType alphaType)) \
  E(IppStatus, ippiCopy_8u_C4R, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)) \
  E(IppStatus, ippiSet_8u_C4R, (const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize)) \
  E(IppStatus, ippiLUT_Linear_8u_C4R, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, const Ipp32s* pValues[4], const Ipp32s* pLevels[4], int nLevels[4])) \
  E(IppStatus, ippiNormDiff_L1_8u_C1R, (const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue)) \
  E(IppStatus, ippiNormDiff_L2_8u_C1R, (const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue)) \
  E(IppStatus, ippiNormDiff_Inf_8u_C1R, (const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue))

#define WY_BASIC_UNBOUND_ENTRIES(E) \
  E(IppStatus, ippsSVD_64f_D2L, (const Ipp64f** mSrc, Ipp64f** mDstU, int height, Ipp64f* mDstW, Ipp64f** mDstV, int width, int step, int nIter))

#define WY_BASIC_IMAGE_ENTRIES_2(E) \
  E(IppStatus, ippiMirror_8u_C4R, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAxis flip)) \
  E(IppStatus, ippiMirror_8u_C3R, (const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAxis flip))
// clang-format on

namespace Korvane {

namespace WYBasicDispatcher {
WY_BASIC_SIGNAL_ENTRIES(KV_IPP_DECLARE_ENTRY)
WY_BASIC_IMAGE_ENTRIES_1(KV_IPP_DECLARE_ENTRY)
WY_BASIC_UNBOUND_ENTRIES(KV_IPP_DECLARE_ENTRY)
WY_BASIC_IMAGE_ENTRIES_2(KV_IPP_DECLARE_ENTRY)

// Loads the libraries, sets KMP_AFFINITY and binds every entry, once per
// process (the unit initialisation; also run when the package loads).
void Initialize();
// Binds every entry again with the given look-ups (the first for the
// signal entries, the second for the image entries).
void BindEntries(TKVIPPLookup ASignalLookup, TKVIPPLookup AImageLookup);
// The entries of this unit in binding order.
const TKVIPPEntry* Entries(size_t& ACount);
} // namespace WYBasicDispatcher

using namespace WYBasicDispatcher;

// Routines that are always our own.

// 1 + sum over i = 1..9 of ((x / 2)^i / i!)^2: the modified Bessel function
// of order zero truncated after nine terms.
double Bessel(double x);
// Element n times Bessel(alpha * sqrt(h^2 - (n - h)^2)) / Bessel(alpha * h),
// h = (len - 1) / 2; len 0 touches nothing.
IppStatus ippsWinKaiser_64f_I(Ipp64f* pSrcDst, int len, Ipp32f alpha);
IppStatus ippsWinKaiser_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, Ipp32f alpha);
// Both parts of each complex element times the same Kaiser factor.
IppStatus ippsWinKaiser_64fc_I(Ipp64fc* pSrcDst, int len, Ipp32f alpha);
// Quotient by val, truncated toward zero; scaleFactor is accepted and not
// applied. A zero divisor changes nothing and answers ippStsDivByZeroErr;
// MIN / -1 gives MAX.
IppStatus ippsDivC_32s_ISfs(Ipp32s val, Ipp32s* pSrcDst, int len, int scaleFactor);
IppStatus ippsDivC_32s_Sfs(const Ipp32s* pSrc, Ipp32s val, Ipp32s* pDst, int len, int scaleFactor);
// Each value to the nearest double (ties to even).
IppStatus ippsConvert_64s64f(const Ipp64s* pSrc, Ipp64f* pDst, int len);
// Each unsigned value to the nearest double (ties to even), rounded once (a
// signed conversion plus 2^64 would round twice, one step low at times).
IppStatus ippsConvert_64u64f(const Ipp64u* pSrc, Ipp64f* pDst, int len);

// The 32-byte-aligned allocator of all buffer memory: nullptr for a size of 0
// or less or when the heap refuses; otherwise a 32-byte-aligned block of ASize
// bytes. The heap block's start is kept in the pointer-sized word just before
// the result (a full pointer: a 32-bit slot would truncate it on 64-bit).
void* _ippMalloc(int ASize);
// Frees a block from _ippMalloc; nullptr is ignored.
void _ippFree(void* APtr);
// The same allocator under the primitive library's own names, which the
// components call for their work memory.
inline void* ippMalloc(int ASize) { return _ippMalloc(ASize); }
inline void ippFree(void* APtr) { _ippFree(APtr); }

} // namespace Korvane
