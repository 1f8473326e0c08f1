// The pictures of the main window's tool buttons: 16 x 16, drawn from the
// widget style's standard icons where it has one, else drawn here.
#pragma once

#include <cstdint>

namespace Korvane {

class TBitmap;

enum class TMainFormGlyph : uint8_t {
  New, Open, Save, Rulers, Grid, Undo, Redo, ListArrow, ZoomIn, ZoomOut, ZoomOff, Arrange, Delete, Debug, Run, Stop
};

// Fills ABitmap (pf32bit, straight alpha) with the picture.
void MainFormDrawGlyph(TBitmap* ABitmap, TMainFormGlyph AGlyph);

} // namespace Korvane
