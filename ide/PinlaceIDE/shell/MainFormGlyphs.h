// The pictures of the main window's tool buttons and of the toolbox's filter
// bar: 16 x 16 (the list arrow 7 x 16), drawn from the widget style's
// standard icons where it has one, else drawn here.
#pragma once

#include <cstdint>

namespace Korvane {

class TBitmap;

enum class TMainFormGlyph : uint8_t {
  New, Open, Save, Rulers, Grid, Undo, Redo, ListArrow, ZoomIn, ZoomOut, ZoomOff, Arrange, Delete, Debug, Run, Stop,
  // The toolbox's filter bar.
  Filter, Recommend, AutoHide, ExpandAll, CollapseAll, Options
};

// Fills ABitmap (pf32bit, straight alpha) with the picture.
void MainFormDrawGlyph(TBitmap* ABitmap, TMainFormGlyph AGlyph);

} // namespace Korvane
