// The data types of the signal and image primitive library as it publishes
// them: element types, status codes, the rounding, comparison, hint, axis and
// alpha enumerations, image sizes and rectangles, and the opaque state and
// set-up records of the stateful primitives. Every entry variable of
// the dispatcher units is declared with these types.
#pragma once

#include <cstdint>

namespace Korvane {

using Ipp8u = uint8_t;
using Ipp8s = int8_t;
using Ipp16u = uint16_t;
using Ipp16s = int16_t;
using Ipp32u = uint32_t;
using Ipp32s = int32_t;
using Ipp64u = uint64_t;
using Ipp64s = int64_t;
using Ipp32f = float;
using Ipp64f = double;

struct Ipp16sc { Ipp16s re, im; };
struct Ipp32sc { Ipp32s re, im; };
struct Ipp32fc { Ipp32f re, im; };
struct Ipp64fc { Ipp64f re, im; };

using PIpp8u = Ipp8u*;
using PIpp16s = Ipp16s*;
using PIpp16u = Ipp16u*;
using PIpp32s = Ipp32s*;
using PIpp32u = Ipp32u*;
using PIpp32f = Ipp32f*;
using PIpp64f = Ipp64f*;
using PIpp64s = Ipp64s*;
using PIpp64u = Ipp64u*;
using PIpp32fc = Ipp32fc*;
using PIpp64fc = Ipp64fc*;

// Status: 0 is success, negative values are errors (nothing was computed),
// positive values are warnings (the result was computed).
using IppStatus = int32_t;
constexpr IppStatus ippStsNotSupportedModeErr = -9999;
constexpr IppStatus ippStsResizeFactorErr = -23;
constexpr IppStatus ippStsInterpolationErr = -22;
constexpr IppStatus ippStsFftFlagErr = -16;
constexpr IppStatus ippStsFftOrderErr = -15;
constexpr IppStatus ippStsStepErr = -14;
constexpr IppStatus ippStsDivByZeroErr = -10;
constexpr IppStatus ippStsMemAllocErr = -9;
constexpr IppStatus ippStsNullPtrErr = -8;
constexpr IppStatus ippStsSizeErr = -6;
constexpr IppStatus ippStsBadArgErr = -5;
constexpr IppStatus ippStsNoErr = 0;
constexpr IppStatus ippStsNoOperation = 1;
constexpr IppStatus ippStsDivByZero = 6;

enum IppRoundMode : int32_t { ippRndZero = 0, ippRndNear = 1, ippRndFinancial = 2 };
enum IppCmpOp : int32_t { ippCmpLess = 0, ippCmpLessEq = 1, ippCmpEq = 2, ippCmpGreaterEq = 3, ippCmpGreater = 4 };
enum IppHintAlgorithm : int32_t { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 };
enum IppiAxis : int32_t { ippAxsHorizontal = 0, ippAxsVertical = 1, ippAxsBoth = 2 };
enum IppiAlphaType : int32_t {
  ippAlphaOver = 0, ippAlphaIn, ippAlphaOut, ippAlphaATop, ippAlphaXor, ippAlphaPlus,
  ippAlphaOverPremul, ippAlphaInPremul, ippAlphaOutPremul, ippAlphaATopPremul, ippAlphaXorPremul, ippAlphaPlusPremul
};
enum IppWinType : int32_t { ippWinBartlett = 0, ippWinBlackman, ippWinHamming, ippWinHann, ippWinRect };

// Normalisation flags of the FFT set-up records.
constexpr int32_t IPP_FFT_DIV_FWD_BY_N = 1;
constexpr int32_t IPP_FFT_DIV_INV_BY_N = 2;
constexpr int32_t IPP_FFT_DIV_BY_SQRTN = 4;
constexpr int32_t IPP_FFT_NODIV_BY_ANY = 8;

// Interpolation codes of the resize primitives.
constexpr int32_t IPPI_INTER_NN = 1;
constexpr int32_t IPPI_INTER_LINEAR = 2;
constexpr int32_t IPPI_INTER_CUBIC = 4;
constexpr int32_t IPPI_INTER_SUPER = 8;
constexpr int32_t IPPI_INTER_LANCZOS = 16;

struct IppiSize { int32_t width, height; };
struct IppiPoint { int32_t x, y; };
struct IppiRect { int32_t x, y, width, height; };

struct IppLibraryVersion {
  int32_t major, minor, majorBuild, build;
  char targetCpu[4];
  const char* Name;
  const char* Version;
  const char* BuildDate;
};

// Opaque records: what they hold belongs to whichever implementation made
// them (the library's own, or our portable one).
struct IppsFFTSpec_C_64fc;
struct IppsFFTSpec_R_64f;
struct IppsFFTSpec_C_32fc;
struct IppsFFTSpec_R_32f;
struct IppsDFTSpec_C_64fc;
struct IppsDFTSpec_R_64f;
struct IppsFIRState_64f;
struct IppsFIRState_32f;
struct IppsIIRState_64f;
struct IppsIIRState_32f;

} // namespace Korvane
