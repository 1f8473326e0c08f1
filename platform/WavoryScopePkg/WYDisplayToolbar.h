// The toolbar the plots of this package show at their top right edge while
// the mouse is over them: square buttons of 16 pixels, 18 apart, the last 4
// pixels from the right edge, 2 from the top. Buttons are counted from the
// left; WYToolbarButtonAt answers the one under a point or -1.
#pragma once

#include "Canvexa.h"
#include "System.Types.h"

namespace Korvane {

enum TWYToolbarGlyph : uint8_t { tgHold, tgZoomReset, tgSetup };

TRect WYToolbarButtonRect(int32_t AWidth, int32_t ACount, int32_t AIndex);
int32_t WYToolbarButtonAt(int32_t AWidth, int32_t ACount, int32_t X, int32_t Y);
// One button: its face (light yellow while lit), frame and glyph (grey while disabled).
void WYDrawToolbarButton(const CXGraphics& AGraphics, const TRect& ARect, TWYToolbarGlyph AGlyph, bool ALit,
                         bool AEnabled);

} // namespace Korvane
