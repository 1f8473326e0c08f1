/*
 * Places the buttons, finds the one under a point and paints one. The hit test asks the same
 * rectangle function for its bounds, so picture and mouse agree while callers pass one width and
 * count to both.
 */
#include "WYDisplayToolbar.h"

namespace Korvane {

TRect WYToolbarButtonRect(int32_t AWidth, int32_t ACount, int32_t AIndex) {
  // At width 200 with three buttons the left edges are 142, 160 and 178; the last button ends at
  // 194.
  const int32_t left = AWidth - 4 - (ACount - AIndex) * 18;
  return TRect{left, 2, left + 16, 18};
}

int32_t WYToolbarButtonAt(int32_t AWidth, int32_t ACount, int32_t X, int32_t Y) {
  for (int32_t i = 0; i < ACount; ++i) {
    const TRect r = WYToolbarButtonRect(AWidth, ACount, i);
    // Right and bottom are exclusive, so a point in the 2-pixel gap between buttons answers -1.
    if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return i;
  }
  return -1;
}

void WYDrawToolbarButton(const CXGraphics& AGraphics, const TRect& b, TWYToolbarGlyph AGlyph, bool ALit,
                         bool AEnabled) {
  // Hold: two bars; zoom reset: a frame; setup: three lines.
  auto edge = New<TCXPen>(0xFF404040);
  AGraphics->FillRectangle(*New<TCXSolidBrush>(ALit ? 0xFFFFE080u : 0xFFE8E8E8u), float(b.Left), float(b.Top), 16, 16);
  AGraphics->DrawRectangle(*edge, float(b.Left), float(b.Top), 15, 15);
  auto ink = New<TCXSolidBrush>(AEnabled ? 0xFF202020u : 0xFFA0A0A0u);
  switch (AGlyph) {
    case tgHold:
      AGraphics->FillRectangle(*ink, float(b.Left + 4), float(b.Top + 4), 3, 8);
      AGraphics->FillRectangle(*ink, float(b.Left + 9), float(b.Top + 4), 3, 8);
      break;
    case tgZoomReset:
      AGraphics->DrawRectangle(*New<TCXPen>(0xFF202020u), float(b.Left + 4), float(b.Top + 4), 7, 7);
      break;
    case tgSetup:
      for (int32_t l = 0; l < 3; ++l) AGraphics->FillRectangle(*ink, float(b.Left + 4), float(b.Top + 4 + 3 * l), 8, 1);
      break;
  }
}

} // namespace Korvane
