// The scroll box that holds the inspector's grid (and the toolbox's tiles):
// a descendant getting the focus never moves the scroll position, so
// focusing the grid or its in-place edit leaves the rows where the user
// scrolled them; ScrollInView on request still scrolls. Made client-aligned,
// its vertical bar moving 16 pixels a line and following the thumb while
// dragged.
//
// Main thread only.
#pragma once

#include "Vcl.Forms.h"

namespace Korvane {

class TInspectorScrollBox : public TScrollBox {
  KV_CLASS(TInspectorScrollBox, TScrollBox)
public:
  explicit TInspectorScrollBox(TComponent* AOwner = nullptr);
  void AutoScrollInView(TControl* AControl) override;
};

} // namespace Korvane
