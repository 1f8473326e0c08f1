// The image rectangle record of the primitive library (TGZImageRect).
#pragma once

#include "System.Types.h"
#include "IPPPTypes.h"

namespace Korvane {

struct TGZImageRect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;

  TGZImageRect() = default;
  TGZImageRect(int32_t AX, int32_t AY, int32_t AWidth, int32_t AHeight)
    : X(AX), Y(AY), Width(AWidth), Height(AHeight) {}
  // X = left, Y = top, Width = right - left, Height = bottom - top.
  explicit TGZImageRect(const TRect& ARect);
  // Origin 0, 0 and the size's width and height.
  explicit TGZImageRect(const TSize& ASize);

  operator IppiRect() const { return IppiRect{X, Y, Width, Height}; }
};
using PIppiRect = TGZImageRect*;

static_assert(sizeof(TGZImageRect) == sizeof(IppiRect));

} // namespace Korvane
