/*
 * Converts edge-based rectangles and plain sizes to origin-and-extent form.
 */
#include "GZImageDefs.h"

namespace Korvane {

TGZImageRect::TGZImageRect(const TRect& ARect)
  : X(ARect.Left), Y(ARect.Top), Width(ARect.Width()), Height(ARect.Height()) {}

// X and Y keep their in-class initialisers.
TGZImageRect::TGZImageRect(const TSize& ASize) : Width(ASize.cx), Height(ASize.cy) {}

} // namespace Korvane
