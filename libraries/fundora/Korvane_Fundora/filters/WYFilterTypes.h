// The enumerations the signal components share (window types, filter kinds,
// delay and coordinate modes and others), three small property groups, the
// helpers that turn enumeration values into texts and back, and the window
// calculator the Fourier components call before a transform.
#pragma once

#include "IPPPTypes.h"
#include "Korvane.Types.h"
#include "System.TypInfo.h"

#include <vector>

namespace Korvane {

enum TWYWindowType : uint8_t { wtRect, wtBartlett, wtBlackman, wtHamming, wtHanning, wtKaiser };
enum TWYIIRFilterType : uint8_t { iirBessel, iirButterworth, iirChebyshev };
enum TWYExtendedWindowType : uint8_t {
  xwtNone,
  xwtRect,
  xwtBartlett,
  xwtBlackman,
  xwtHamming,
  xwtHanning,
  xwtKaiser,
  xwtCosSum,
  xwtFlatTop,
  xwtWelch
};
enum TWYDelayMode : uint8_t { dmMilliseconds, dmSamples };
enum TWYCombFeed : uint8_t { cfForward, cfBack };
enum TWYFilterType : uint8_t { ftFIR, ftIIR, ftBiquadIIR };
enum TWYLevelDetectMode : uint8_t { dmAbove, dmAboveEqual, dmBelow, dmBelowEqual };
enum TWYFourierNormalization : uint8_t { fnNone, fnNormalize, fnNormalizeSqrt };
enum TWYDisplayMarkerShape : uint8_t {
  msPoint,
  msCircle,
  msSquare,
  msDiamond,
  msPlus,
  msCross,
  msStar,
  msTriangleUp,
  msTriangleDown,
  msTriangleLeft,
  msTriangleRight,
  msHLine,
  msVLine
};
enum TWYCoordinateMode : uint8_t {
  cmLeftTop,
  cmLeftBottom,
  cmLeftCenter,
  cmRightTop,
  cmRightBottom,
  cmRightCenter,
  cmTopCenter,
  cmBottomCenter,
  cmCenter
};

// The taps and the display response of a designed filter.
struct IWYFilterInfo : IInterface {
  KV_GUID(IWYFilterInfo, "{8E76CBFD-DA97-4963-A201-3CC987222806}")
  virtual std::vector<double> GetTaps() = 0;
  // Magnitude (power) and phase at the filter's display frequencies.
  virtual void GetResponse(std::vector<double>& AMagnitude, std::vector<double>& APhase) = 0;
};

using TWYTextEvent = TMethodPointer<void(TObject*, const String&)>;

class TWYOffset : public TLockPersistent {
  KV_CLASS(TWYOffset, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  int32_t CX() const { return FLock->GetAccess()->Getter(FCX); }
  int32_t CY() const { return FLock->GetAccess()->Getter(FCY); }
  void SetCX(int32_t AValue) { FLock->GetAccess()->Setter(FCX, AValue); }
  void SetCY(int32_t AValue) { FLock->GetAccess()->Setter(FCY, AValue); }

protected:
  int32_t FCX = 0;
  int32_t FCY = 0;
};

class TWYCoordinateOffset : public TWYOffset {
  KV_CLASS(TWYCoordinateOffset, TWYOffset)
public:
  using TWYOffset::TWYOffset;
  TWYCoordinateMode CoordinateMode() const { return FLock->GetAccess()->Getter(FCoordinateMode); }
  void SetCoordinateMode(TWYCoordinateMode AValue) { FLock->GetAccess()->Setter(FCoordinateMode, AValue); }

protected:
  TWYCoordinateMode FCoordinateMode = cmLeftTop;
};

class TWYDelayValue : public TLockPersistent {
  KV_CLASS(TWYDelayValue, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  int64_t Value() const { return FLock->GetAccess()->Getter(FValue); }
  TWYDelayMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  // A value below 0 is stored as 0.
  void SetValue(int64_t AValue) { FLock->GetAccess()->SetterMin(FValue, AValue, int64_t(0)); }
  void SetMode(TWYDelayMode AValue) { FLock->GetAccess()->Setter(FMode, AValue); }

protected:
  int64_t FValue = 100;
  TWYDelayMode FMode = dmMilliseconds;
};

// One entry per value of the enumeration, in order. ARemoveLowerCase drops the
// leading characters that are not upper-case letters (while 2 or more
// remain); AInsertSpaces puts a space before every later character that is
// not a lower-case letter ("ftFIR" gives "F I R").
std::vector<String> WYEnumTypeToStrings(const TTypeInfo* AType, bool ARemoveLowerCase, bool AInsertSpaces);
// The value's identifier unchanged ("wtHanning").
String WYEnumValueToString(const TTypeInfo* AType, int32_t AValue);
// The position of the identifier, or 0 when it is not one.
int32_t WYEnumIndexFromIdent(const TTypeInfo* AType, const String& AIdent);
// log2 of the size, rounded down, at least 1; 0 for a size of 0 or below.
int32_t WYGetOrderFromSize(int32_t ASize);

// The time-domain factors, the frequency-domain form and the gain of an
// analysis window of N = 2^Order points. The factors are N doubles, or N
// complex values when AIsComplex (both parts carry the window); the
// frequency-domain window is N complex values.
//
// Short windows: below 3 points (Order 0 or 1) every window type leaves the
// factors at 1 (a window of one or two points is flat; the symmetric window
// formulas divide by N - 1), except the cosine sum of two points, which is
// its periodic window as at any length (below 2K points its high terms fold
// onto the bins the transform of N samples gives them). A cosine sum with a
// K outside 4..11 has its window and bins all 0 and the gain 0.
class WYWindowCalculator {
public:
  static void CalculateWindowForMult(bool AIsComplex, TWYExtendedWindowType AWinType, int32_t ANumTerms, double Alpha,
                                     void* ATimeDomainWindowFactors, int32_t AOrder, double& AWindowGain,
                                     Ipp64fc* AFreqDomainWindow);
  // The same for a window of ALength points, any length (0 or less: nothing
  // is written); for a power of two identical to CalculateWindowForMult.
  static void CalculateWindowForLength(bool AIsComplex, TWYExtendedWindowType AWinType, int32_t ANumTerms,
                                       double Alpha, void* ATimeDomainWindowFactors, int32_t ALength,
                                       double& AWindowGain, Ipp64fc* AFreqDomainWindow);
  static void CalculateOldWindow(bool AIsComplex, TWYWindowType AWinType, double Alpha, void* ATimeDomainWindowFactors,
                                 int32_t AOrder, double& AWindowGain, Ipp64fc* AFreqDomainWindow);
};

} // namespace Korvane
