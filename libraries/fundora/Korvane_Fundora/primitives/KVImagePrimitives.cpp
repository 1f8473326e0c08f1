// Our portable image primitives. Images are rows of pixels AStep bytes
// apart; a region (ROI) of zero or negative width or height is
// ippStsSizeErr and changes nothing.
#include "KVPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Korvane::KVPrimitives {

namespace {

template <typename T>
T* Row(T* p, int Step, int y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + static_cast<ptrdiff_t>(Step) * y);
}

bool BadRoi(IppiSize r) { return r.width <= 0 || r.height <= 0; }

IppStatus CopyRows(const void* pSrc, int srcStep, void* pDst, int dstStep, int RowBytes, int Height) {
  for (int y = 0; y < Height; ++y)
    std::memmove(Row(static_cast<uint8_t*>(pDst), dstStep, y), Row(static_cast<const uint8_t*>(pSrc), srcStep, y),
                 static_cast<size_t>(RowBytes));
  return ippStsNoErr;
}

// Pixel (x, y) of the destination comes from source pixel (sx, sy) of the
// mirror about the axis: horizontal axis reverses the rows, vertical axis
// the columns, both axes both.
template <int C>
IppStatus Mirror(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiAxis flip) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (BadRoi(roi)) return ippStsSizeErr;
  if (flip < ippAxsHorizontal || flip > ippAxsBoth) return ippStsBadArgErr;
  const bool FlipRows = flip != ippAxsVertical;
  const bool FlipCols = flip != ippAxsHorizontal;
  const int W = roi.width, H = roi.height;
  if (pSrc == pDst) {
    // In place: swap pixel pairs; rows are visited up to the middle.
    std::vector<Ipp8u> Tmp(static_cast<size_t>(W) * C);
    const int Rows = FlipRows ? (H + 1) / 2 : H;
    for (int y = 0; y < Rows; ++y) {
      Ipp8u* a = Row(pDst, dstStep, y);
      Ipp8u* b = Row(pDst, dstStep, FlipRows ? H - 1 - y : y);
      if (a == b) {
        if (FlipCols)
          for (int x = 0; x < W / 2; ++x)
            for (int c = 0; c < C; ++c) std::swap(a[x * C + c], a[(W - 1 - x) * C + c]);
        continue;
      }
      std::memcpy(Tmp.data(), a, Tmp.size());
      for (int x = 0; x < W; ++x) {
        const int sx = FlipCols ? W - 1 - x : x;
        for (int c = 0; c < C; ++c) a[x * C + c] = b[sx * C + c];
      }
      for (int x = 0; x < W; ++x) {
        const int sx = FlipCols ? W - 1 - x : x;
        for (int c = 0; c < C; ++c) b[x * C + c] = Tmp[static_cast<size_t>(sx * C + c)];
      }
    }
    return ippStsNoErr;
  }
  for (int y = 0; y < H; ++y) {
    const Ipp8u* s = Row(pSrc, srcStep, FlipRows ? H - 1 - y : y);
    Ipp8u* d = Row(pDst, dstStep, y);
    if (!FlipCols) {
      std::memcpy(d, s, static_cast<size_t>(W) * C);
      continue;
    }
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < C; ++c) d[x * C + c] = s[(W - 1 - x) * C + c];
  }
  return ippStsNoErr;
}

inline int Div255(int v) { return (v + 127) / 255; }  // v / 255 rounded to nearest, v >= 0

} // namespace

IppStatus ippiMirror_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize, IppiAxis flip) {
  return Mirror<3>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roiSize, flip);
}
IppStatus ippiMirror_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAxis flip) {
  return Mirror<3>(pSrc, srcStep, pDst, dstStep, roiSize, flip);
}
IppStatus ippiMirror_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, IppiAxis flip) {
  return Mirror<4>(pSrc, srcStep, pDst, dstStep, roiSize, flip);
}

// Copies the region row by row.
IppStatus ippiCopy_32s_C1R(const Ipp32s* pSrc, int srcStep, Ipp32s* pDst, int dstStep, IppiSize roiSize) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (BadRoi(roiSize)) return ippStsSizeErr;
  return CopyRows(pSrc, srcStep, pDst, dstStep, roiSize.width * 4, roiSize.height);
}
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (BadRoi(roiSize)) return ippStsSizeErr;
  return CopyRows(pSrc, srcStep, pDst, dstStep, roiSize.width * 4, roiSize.height);
}

// Every pixel of the region := the four bytes of value.
IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize) {
  if (!value || !pDst) return ippStsNullPtrErr;
  if (BadRoi(roiSize)) return ippStsSizeErr;
  for (int y = 0; y < roiSize.height; ++y) {
    Ipp8u* d = Row(pDst, dstStep, y);
    for (int x = 0; x < roiSize.width; ++x)
      for (int c = 0; c < 4; ++c) d[4 * x + c] = value[c];
  }
  return ippStsNoErr;
}

// Alpha composition of two 4-channel images with their alpha channels
// (byte 3; α = a/255), A = first source, B = second source:
//   Over  αA·A + (1 − αA)·αB·B, alpha αA + (1 − αA)·αB
//   In    αA·A·αB,               alpha αA·αB
//   Out   αA·A·(1 − αB),         alpha αA·(1 − αB)
//   ATop  αA·A·αB + (1 − αA)·αB·B, alpha αB
//   Xor   αA·A·(1 − αB) + (1 − αA)·αB·B, alpha αA(1 − αB) + (1 − αA)αB
//   Plus  αA·A + αB·B (saturated), alpha αA + αB (saturated)
// The Premul forms take the colours as already multiplied by their alpha
// (A in place of αA·A). Results are rounded to nearest.
IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst, int dstStep,
                                IppiSize roiSize, IppiAlphaType alphaType) {
  if (!pSrc1 || !pSrc2 || !pDst) return ippStsNullPtrErr;
  if (BadRoi(roiSize)) return ippStsSizeErr;
  if (alphaType < ippAlphaOver || alphaType > ippAlphaPlusPremul) return ippStsBadArgErr;
  const bool Premul = alphaType >= ippAlphaOverPremul;
  const int Op = Premul ? alphaType - ippAlphaOverPremul : alphaType;
  for (int y = 0; y < roiSize.height; ++y) {
    const Ipp8u* a = Row(pSrc1, src1Step, y);
    const Ipp8u* b = Row(pSrc2, src2Step, y);
    Ipp8u* d = Row(pDst, dstStep, y);
    for (int x = 0; x < roiSize.width; ++x) {
      const int aA = a[4 * x + 3], aB = b[4 * x + 3];
      // Factors of the (alpha-multiplied) colours A' and B', × 255.
      int fA = 255, fB = 0;
      switch (Op) {
        case ippAlphaOver: fB = 255 - aA; break;
        case ippAlphaIn: fA = aB; break;
        case ippAlphaOut: fA = 255 - aB; break;
        case ippAlphaATop: fA = aB; fB = 255 - aA; break;
        case ippAlphaXor: fA = 255 - aB; fB = 255 - aA; break;
        default: fB = 255; break;  // Plus
      }
      for (int c = 0; c < 3; ++c) {
        const int A = a[4 * x + c], B = b[4 * x + c];
        const int v = Premul ? Div255(A * fA + B * fB) : (A * aA * fA + B * aB * fB + 32512) / 65025;
        d[4 * x + c] = static_cast<Ipp8u>(std::min(v, 255));
      }
      const int Alpha = aA * fA + aB * fB;
      d[4 * x + 3] = static_cast<Ipp8u>(std::min(Div255(Alpha), 255));
    }
  }
  return ippStsNoErr;
}

// Per channel c, pixel value v with pLevels[c][k] <= v < pLevels[c][k + 1]
// becomes pValues[c][k] + (v − L_k)·(V_(k+1) − V_k) / (L_(k+1) − L_k)
// (integer arithmetic, truncated toward zero) saturated to 0…255; values
// below the first level or at or above the last stay unchanged.
// nLevels below 2 is ippStsBadArgErr.
IppStatus ippiLUT_Linear_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, const Ipp32s* pValues[4],
                                const Ipp32s* pLevels[4], int nLevels[4]) {
  if (!pSrc || !pDst || !pValues || !pLevels || !nLevels) return ippStsNullPtrErr;
  if (BadRoi(roiSize)) return ippStsSizeErr;
  Ipp8u Table[4][256];
  for (int c = 0; c < 4; ++c) {
    if (!pValues[c] || !pLevels[c]) return ippStsNullPtrErr;
    if (nLevels[c] < 2) return ippStsBadArgErr;
    for (int v = 0; v < 256; ++v) {
      int Out = v;
      for (int k = 0; k + 1 < nLevels[c]; ++k) {
        const int64_t L0 = pLevels[c][k], L1 = pLevels[c][k + 1];
        if (v >= L0 && v < L1) {
          const int64_t V0 = pValues[c][k], V1 = pValues[c][k + 1];
          const int64_t r = V0 + (v - L0) * (V1 - V0) / (L1 - L0);
          Out = static_cast<int>(std::clamp<int64_t>(r, 0, 255));
          break;
        }
      }
      Table[c][v] = static_cast<Ipp8u>(Out);
    }
  }
  for (int y = 0; y < roiSize.height; ++y) {
    const Ipp8u* s = Row(pSrc, srcStep, y);
    Ipp8u* d = Row(pDst, dstStep, y);
    for (int x = 0; x < roiSize.width; ++x)
      for (int c = 0; c < 4; ++c) d[4 * x + c] = Table[c][s[4 * x + c]];
  }
  return ippStsNoErr;
}

namespace {
// One row's sum of |a − b| (Square: of (a − b)²) or its largest |a − b|, kept
// in 32 bits a chunk at a time (255² × 32768 < 2³²) so that the loop
// vectorises (the plain sum as the sum-of-absolute-differences instruction),
// then added up in 64.
constexpr int DiffChunk = 32768;
template <bool Square>
uint64_t RowDiffSum(const Ipp8u* a, const Ipp8u* b, int n) {
  uint64_t Total = 0;
  for (int x0 = 0; x0 < n; x0 += DiffChunk) {
    const int End = std::min(n, x0 + DiffChunk);
    uint32_t Sum = 0;
    for (int x = x0; x < End; ++x) {
      const int d = int(a[x]) - int(b[x]);
      Sum += static_cast<uint32_t>(Square ? d * d : std::abs(d));
    }
    Total += Sum;
  }
  return Total;
}
uint64_t RowDiffMax(const Ipp8u* a, const Ipp8u* b, int n) {
  uint32_t Max = 0;
  for (int x = 0; x < n; ++x) Max = std::max(Max, static_cast<uint32_t>(std::abs(int(a[x]) - int(b[x]))));
  return Max;
}

template <typename FRow, typename FJoin>
IppStatus NormDiff8u(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roi, Ipp64f* pValue,
                     FRow RowValue, FJoin Join) {
  if (!pSrc1 || !pSrc2 || !pValue) return ippStsNullPtrErr;
  if (BadRoi(roi)) return ippStsSizeErr;
  uint64_t Total = 0;
  for (int y = 0; y < roi.height; ++y)
    Total = Join(Total, RowValue(Row(pSrc1, src1Step, y), Row(pSrc2, src2Step, y), roi.width));
  *pValue = static_cast<double>(Total);
  return ippStsNoErr;
}
constexpr auto Plus = [](uint64_t a, uint64_t b) { return a + b; };
constexpr auto Larger = [](uint64_t a, uint64_t b) { return std::max(a, b); };
constexpr auto L1Row = [](const Ipp8u* a, const Ipp8u* b, int n) { return RowDiffSum<false>(a, b, n); };
constexpr auto L2Row = [](const Ipp8u* a, const Ipp8u* b, int n) { return RowDiffSum<true>(a, b, n); };
constexpr auto InfRow = [](const Ipp8u* a, const Ipp8u* b, int n) { return RowDiffMax(a, b, n); };
} // namespace

// Σ |a − b|, √Σ (a − b)², max |a − b| over the region.
IppStatus ippiNormDiff_L1_8u_C1R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue) {
  return NormDiff8u(pSrc1, src1Step, pSrc2, src2Step, roiSize, pValue, L1Row, Plus);
}
IppStatus ippiNormDiff_L2_8u_C1R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue) {
  IppStatus s = NormDiff8u(pSrc1, src1Step, pSrc2, src2Step, roiSize, pValue, L2Row, Plus);
  if (s == ippStsNoErr) *pValue = std::sqrt(*pValue);
  return s;
}
IppStatus ippiNormDiff_Inf_8u_C1R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, IppiSize roiSize, Ipp64f* pValue) {
  return NormDiff8u(pSrc1, src1Step, pSrc2, src2Step, roiSize, pValue, InfRow, Larger);
}

// ---------------------------------------------------------------------------
// Resize about a centre: destination pixel (x, y) shows the source point
// ((x − xCenter)/xFactor + xCenter, (y − yCenter)/yFactor + yCenter), in
// pixel coordinates of the source image, sampled with the interpolation:
// IPPI_INTER_NN nearest pixel; IPPI_INTER_LINEAR bilinear; IPPI_INTER_CUBIC
// Catmull-Rom bicubic; IPPI_INTER_SUPER the average of the source area a
// destination pixel covers (for reductions; otherwise as linear);
// IPPI_INTER_LANCZOS 3-lobed Lanczos. Neighbours outside the source region
// are replaced by the nearest pixel inside it; destination pixels whose
// source point lies outside the region are left unchanged. Results are
// rounded to nearest and saturated. Factors of 0 or below are
// ippStsResizeFactorErr; another interpolation code is ippStsInterpolationErr.

namespace {

double Cubic(double t) {  // Catmull-Rom kernel
  t = std::fabs(t);
  if (t < 1.0) return 1.5 * t * t * t - 2.5 * t * t + 1.0;
  if (t < 2.0) return -0.5 * t * t * t + 2.5 * t * t - 4.0 * t + 2.0;
  return 0.0;
}
double Lanczos3(double t) {
  t = std::fabs(t);
  if (t < 1e-12) return 1.0;
  if (t >= 3.0) return 0.0;
  const double pt = 3.14159265358979323846 * t;
  return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

// The area average's cells along one axis of the region Lo … Hi: the span
// [a, b) beyond an edge counts for the edge pixel (a neighbour outside is the
// nearest pixel inside), so the loops stay within the region however small
// the factor (a factor of 1e-10 made them run for ever).
int FirstCell(double a, int Lo, int Hi) { return static_cast<int>(std::clamp(std::floor(a), double(Lo), double(Hi))); }
int LastCell(double b, int Lo, int Hi) { return static_cast<int>(std::clamp(std::ceil(b) - 1.0, double(Lo), double(Hi))); }
double Cover(double a, double b, int i, int Lo, int Hi) {
  const double Inf = std::numeric_limits<double>::infinity();
  return std::min(b, i == Hi ? Inf : i + 1.0) - std::max(a, i == Lo ? -Inf : double(i));
}

template <typename T, int C>
IppStatus ResizeCenter(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, T* pDst, int dstStep, IppiSize dstRoiSize,
                       double xFactor, double yFactor, double xCenter, double yCenter, int interpolation) {
  if (!pSrc || !pDst) return ippStsNullPtrErr;
  if (BadRoi(srcSize) || BadRoi(dstRoiSize) || srcRoi.width <= 0 || srcRoi.height <= 0) return ippStsSizeErr;
  if (!(xFactor > 0.0) || !(yFactor > 0.0)) return ippStsResizeFactorErr;
  if (interpolation != IPPI_INTER_NN && interpolation != IPPI_INTER_LINEAR && interpolation != IPPI_INTER_CUBIC &&
      interpolation != IPPI_INTER_SUPER && interpolation != IPPI_INTER_LANCZOS)
    return ippStsInterpolationErr;
  // The region actually inside the image.
  const int X0 = std::max(0, srcRoi.x), Y0 = std::max(0, srcRoi.y);
  const int X1 = std::min(srcSize.width, srcRoi.x + srcRoi.width) - 1;
  const int Y1 = std::min(srcSize.height, srcRoi.y + srcRoi.height) - 1;
  if (X1 < X0 || Y1 < Y0) return ippStsNoErr;
  constexpr double Max = static_cast<double>(std::numeric_limits<T>::max());
  auto At = [&](int x, int y, int c) -> double {
    x = std::clamp(x, X0, X1);
    y = std::clamp(y, Y0, Y1);
    return Row(pSrc, srcStep, y)[x * C + c];
  };
  auto Store = [&](T* d, double v) { *d = static_cast<T>(std::clamp(std::floor(v + 0.5), 0.0, Max)); };
  const bool Super = interpolation == IPPI_INTER_SUPER && (xFactor < 1.0 || yFactor < 1.0);
  for (int y = 0; y < dstRoiSize.height; ++y) {
    const double sy = (y - yCenter) / yFactor + yCenter;
    T* d = Row(pDst, dstStep, y);
    for (int x = 0; x < dstRoiSize.width; ++x) {
      const double sx = (x - xCenter) / xFactor + xCenter;
      if (sx < X0 - 0.5 || sx > X1 + 0.5 || sy < Y0 - 0.5 || sy > Y1 + 0.5) continue;
      for (int c = 0; c < C; ++c) {
        double v;
        if (interpolation == IPPI_INTER_NN) {
          v = At(static_cast<int>(std::floor(sx + 0.5)), static_cast<int>(std::floor(sy + 0.5)), c);
        } else if (Super) {
          // The source rectangle that destination pixel x covers, averaged.
          const double ax = (x - 0.5 - xCenter) / xFactor + xCenter + 0.5, bx = ax + 1.0 / xFactor;
          const double ay = (y - 0.5 - yCenter) / yFactor + yCenter + 0.5, by = ay + 1.0 / yFactor;
          double Sum = 0.0, Weight = 0.0;
          for (int j = FirstCell(ay, Y0, Y1), jEnd = LastCell(by, Y0, Y1); j <= jEnd; ++j) {
            const double wy = Cover(ay, by, j, Y0, Y1) * yFactor;  // share of the span: no overflow
            if (wy <= 0) continue;
            for (int i = FirstCell(ax, X0, X1), iEnd = LastCell(bx, X0, X1); i <= iEnd; ++i) {
              const double wx = Cover(ax, bx, i, X0, X1) * xFactor;
              if (wx <= 0) continue;
              Sum += wx * wy * At(i, j, c);
              Weight += wx * wy;
            }
          }
          v = Weight > 0 ? Sum / Weight : At(static_cast<int>(sx), static_cast<int>(sy), c);
        } else if (interpolation == IPPI_INTER_LINEAR || interpolation == IPPI_INTER_SUPER) {
          const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
          const double fx = sx - ix, fy = sy - iy;
          v = (At(ix, iy, c) * (1 - fx) + At(ix + 1, iy, c) * fx) * (1 - fy) +
              (At(ix, iy + 1, c) * (1 - fx) + At(ix + 1, iy + 1, c) * fx) * fy;
        } else {
          const bool IsCubic = interpolation == IPPI_INTER_CUBIC;
          const int r = IsCubic ? 2 : 3;
          const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
          double Sum = 0.0, Weight = 0.0;
          for (int j = iy - r + 1; j <= iy + r; ++j) {
            const double wy = IsCubic ? Cubic(sy - j) : Lanczos3(sy - j);
            for (int i = ix - r + 1; i <= ix + r; ++i) {
              const double w = wy * (IsCubic ? Cubic(sx - i) : Lanczos3(sx - i));
              Sum += w * At(i, j, c);
              Weight += w;
            }
          }
          v = Weight != 0.0 ? Sum / Weight : 0.0;
        }
        Store(d + x * C + c, v);
      }
    }
  }
  return ippStsNoErr;
}

} // namespace

IppStatus ippiResizeCenter_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                  IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation) {
  return ResizeCenter<Ipp8u, 1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, xCenter, yCenter, interpolation);
}
IppStatus ippiResizeCenter_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                  IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation) {
  return ResizeCenter<Ipp8u, 3>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, xCenter, yCenter, interpolation);
}
IppStatus ippiResizeCenter_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                                  IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation) {
  return ResizeCenter<Ipp8u, 4>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, xCenter, yCenter, interpolation);
}
IppStatus ippiResizeCenter_16u_C1R(const Ipp16u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp16u* pDst, int dstStep,
                                   IppiSize dstRoiSize, double xFactor, double yFactor, double xCenter, double yCenter, int interpolation) {
  return ResizeCenter<Ipp16u, 1>(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, xCenter, yCenter, interpolation);
}

} // namespace Korvane::KVPrimitives
