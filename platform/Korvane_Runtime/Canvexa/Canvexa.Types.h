// Canvexa's value records, enumerations, colour helpers and the 2D matrix.
// The enumerations keep GDI+'s names and ordinals: diagrams store them.
#pragma once

#include <cstdint>
#include <vector>

#include "System.SysUtils.Exceptions.h"
#include "System.Types.h"

namespace Korvane {

using TAlphaColor = uint32_t; // 0xAARRGGBB, straight alpha
KV_TYPE_ALIAS(TAlphaColor)

// Raised where GDI+ answers InvalidParameter (and the other failure statuses).
KV_EXCEPTION(ECXException, Exception, "Invalid parameter")

struct TCXRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  friend constexpr bool operator==(const TCXRect&, const TCXRect&) = default;
};
struct TCXRectF {
  float X = 0, Y = 0, Width = 0, Height = 0;
  friend constexpr bool operator==(const TCXRectF&, const TCXRectF&) = default;
};
struct TCXSize {
  int32_t Width = 0, Height = 0;
  friend constexpr bool operator==(const TCXSize&, const TCXSize&) = default;
};
struct TCXSizeF {
  float Width = 0, Height = 0;
  friend constexpr bool operator==(const TCXSizeF&, const TCXSizeF&) = default;
};

// A blend: at each position (0..1 along the gradient) the share of the end colour.
struct TCXBlend {
  std::vector<float> Factors;
  std::vector<float> Positions;
};
struct TCXInterpolationColor {
  TAlphaColor Color = 0;
  float Position = 0;
};

enum TCXHatchStyle : uint8_t {
  HatchStyleHorizontal, HatchStyleVertical, HatchStyleForwardDiagonal, HatchStyleBackwardDiagonal,
  HatchStyleCross, HatchStyleDiagonalCross, HatchStyle05Percent, HatchStyle10Percent, HatchStyle20Percent,
  HatchStyle25Percent, HatchStyle30Percent, HatchStyle40Percent, HatchStyle50Percent, HatchStyle60Percent,
  HatchStyle70Percent, HatchStyle75Percent, HatchStyle80Percent, HatchStyle90Percent,
  HatchStyleLightDownwardDiagonal, HatchStyleLightUpwardDiagonal, HatchStyleDarkDownwardDiagonal,
  HatchStyleDarkUpwardDiagonal, HatchStyleWideDownwardDiagonal, HatchStyleWideUpwardDiagonal,
  HatchStyleLightVertical, HatchStyleLightHorizontal, HatchStyleNarrowVertical, HatchStyleNarrowHorizontal,
  HatchStyleDarkVertical, HatchStyleDarkHorizontal, HatchStyleDashedDownwardDiagonal,
  HatchStyleDashedUpwardDiagonal, HatchStyleDashedHorizontal, HatchStyleDashedVertical, HatchStyleSmallConfetti,
  HatchStyleLargeConfetti, HatchStyleZigZag, HatchStyleWave, HatchStyleDiagonalBrick, HatchStyleHorizontalBrick,
  HatchStyleWeave, HatchStylePlaid, HatchStyleDivot, HatchStyleDottedGrid, HatchStyleDottedDiamond,
  HatchStyleShingle, HatchStyleTrellis, HatchStyleSphere, HatchStyleSmallGrid, HatchStyleSmallCheckerBoard,
  HatchStyleLargeCheckerBoard, HatchStyleOutlinedDiamond, HatchStyleSolidDiamond
};
constexpr int CXHatchStyleCount = 53;

enum TCXWrapMode : uint8_t { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
enum TCXBrushType : uint8_t {
  BrushTypeSolidColor, BrushTypeHatchFill, BrushTypeTextureFill, BrushTypePathGradient, BrushTypeLinearGradient
};
enum TCXDashStyle : uint8_t {
  DashStyleSolid, DashStyleDash, DashStyleDot, DashStyleDashDot, DashStyleDashDotDot, DashStyleCustom
};
enum TCXPenAlignment : uint8_t { PenAlignmentCenter, PenAlignmentInset };
enum TCXLineJoin : uint8_t { LineJoinMiter, LineJoinBevel, LineJoinRound, LineJoinMiterClipped };
enum TCXFillMode : uint8_t { FillModeAlternate, FillModeWinding };
enum TCXMatrixOrder : uint8_t { MatrixOrderPrepend, MatrixOrderAppend };
enum TCXCombineMode : uint8_t {
  CombineModeReplace, CombineModeIntersect, CombineModeUnion, CombineModeXor, CombineModeExclude,
  CombineModeComplement
};
enum TCXLinearGradientMode : uint8_t {
  LinearGradientModeHorizontal, LinearGradientModeVertical, LinearGradientModeForwardDiagonal,
  LinearGradientModeBackwardDiagonal
};
enum TCXSmoothingMode : uint8_t {
  SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2, SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};
enum TCXTextRenderingHint : uint8_t {
  TextRenderingHintSystemDefault, TextRenderingHintSingleBitPerPixelGridFit, TextRenderingHintSingleBitPerPixel,
  TextRenderingHintAntiAliasGridFit, TextRenderingHintAntiAlias, TextRenderingHintClearTypeGridFit
};
enum TCXInterpolationMode : uint8_t {
  InterpolationModeDefault, InterpolationModeLowQuality, InterpolationModeHighQuality, InterpolationModeBilinear,
  InterpolationModeBicubic, InterpolationModeNearestNeighbor, InterpolationModeHighQualityBilinear,
  InterpolationModeHighQualityBicubic
};
enum TCXPixelOffsetMode : uint8_t {
  PixelOffsetModeDefault, PixelOffsetModeHighSpeed, PixelOffsetModeHighQuality, PixelOffsetModeNone,
  PixelOffsetModeHalf
};
enum TCXCompositingMode : uint8_t { CompositingModeSourceOver, CompositingModeSourceCopy };
enum TCXCompositingQuality : uint8_t {
  CompositingQualityDefault, CompositingQualityHighSpeed, CompositingQualityHighQuality,
  CompositingQualityGammaCorrected, CompositingQualityAssumeLinear
};
enum TCXStringAlignment : uint8_t { StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar };
enum TCXStringTrimming : uint8_t {
  StringTrimmingNone, StringTrimmingCharacter, StringTrimmingWord, StringTrimmingEllipsisCharacter,
  StringTrimmingEllipsisWord, StringTrimmingEllipsisPath
};
enum TCXUnit : uint8_t {
  UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter
};
// Font style bits, as GDI+ combines them.
enum : int32_t {
  FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4, FontStyleStrikeout = 8
};
// String format flags the callers use.
enum : int32_t {
  StringFormatFlagsMeasureTrailingSpaces = 0x0800, StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000, StringFormatFlagsNoClip = 0x4000
};

// Pixel formats (GDI+ values).
using TCXPixelFormat = int32_t;
constexpr TCXPixelFormat PixelFormat1bppIndexed = 0x00030101;
constexpr TCXPixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr TCXPixelFormat PixelFormat32bppARGB = 0x0026200A;

// Colour helpers.
constexpr TAlphaColor MakeARGBColor(uint8_t AAlpha, uint32_t ARGB) {
  return (uint32_t(AAlpha) << 24) | (ARGB & 0x00FFFFFF);
}
constexpr TAlphaColor KVMakeColor(uint8_t R, uint8_t G, uint8_t B) {
  return 0xFF000000u | (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
}
constexpr TAlphaColor KVMakeColor(uint8_t A, uint8_t R, uint8_t G, uint8_t B) {
  return (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
}
// The Windows COLORREF (0x00BBGGRR) of a colour; alpha is dropped.
constexpr uint32_t ARGBToColorRef(TAlphaColor C) {
  return uint32_t(C >> 16 & 0xFF) | (C & 0xFF00) | (uint32_t(C & 0xFF) << 16);
}
constexpr uint8_t KVGetAlpha(TAlphaColor C) { return uint8_t(C >> 24); }
constexpr uint8_t KVGetRed(TAlphaColor C) { return uint8_t(C >> 16); }
constexpr uint8_t KVGetGreen(TAlphaColor C) { return uint8_t(C >> 8); }
constexpr uint8_t KVGetBlue(TAlphaColor C) { return uint8_t(C); }

// An affine matrix in GDI+'s layout: x' = M11 x + M21 y + DX, y' = M12 x + M22 y + DY.
// "Prepend" applies the new operation before the existing ones (GDI+'s default).
class TCXMatrix {
public:
  TCXMatrix() = default;
  TCXMatrix(float AM11, float AM12, float AM21, float AM22, float ADX, float ADY)
      : M11(AM11), M12(AM12), M21(AM21), M22(AM22), DX(ADX), DY(ADY) {}
  // The matrix that maps ARect onto the parallelogram given by its three image points
  // (upper-left, upper-right, lower-left), as GDI+'s matrix constructor does.
  static TCXMatrix FromRectPoints(const TCXRectF& ARect, const TPointF APoints[3]);

  void Reset() { *this = TCXMatrix(); }
  void Multiply(const TCXMatrix& AMatrix, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void Translate(float AX, float AY, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void Scale(float AX, float AY, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void Rotate(float ADegrees, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void RotateAt(float ADegrees, TPointF ACenter, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  void Shear(float AX, float AY, TCXMatrixOrder AOrder = MatrixOrderPrepend);
  bool IsInvertible() const;
  void Invert(); // raises ECXException when singular
  bool IsIdentity() const;
  TPointF TransformPoint(TPointF APoint) const;
  void TransformPoints(TPointF* APoints, size_t ACount) const;
  TPointF TransformVector(TPointF AVector) const;

  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, DX = 0, DY = 0;
  friend bool operator==(const TCXMatrix&, const TCXMatrix&) = default;
};

} // namespace Korvane
