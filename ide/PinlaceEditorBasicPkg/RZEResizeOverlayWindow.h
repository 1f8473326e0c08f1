// The translucent red rectangle that shows the new size of a box's hosted
// preview while the user drags its edge or grip, without repainting the
// diagram.
//
// Rules kept here:
// - The window is a layered top-level window (TLayeredWindow): it never takes
//   the activation, the focus or a click, so the drag goes on in the canvas
//   below it. Hidden after creation.
// - Show places it at a screen rectangle and fills it with ARGB 64FF0000,
//   outlined opaque red (FFFF0000, width 1) from (0, 0) with width - 1 and
//   height - 1; a rectangle of no area hides it. Hide hides it.
// - The graph makes one when a canvas links as its primary surface and lets
//   it go when that canvas unlinks (a view that is not primary never gets
//   one). GUI thread only.
#pragma once

#include "RZEditorGraph.h"

namespace Korvane {

class TLayeredWindow;
class TBitmap;

class TRZEResizeOverlayWindow : public TInterfacedObject, public IRZEResizeOverlayWindow {
  KV_CLASS(TRZEResizeOverlayWindow, TInterfacedObject, IRZEResizeOverlayWindow)
public:
  // AOwner: the surface the overlay floats over; AParent is kept for the
  // callers' signature (the window is always top-level here).
  TRZEResizeOverlayWindow(TWinControl* AOwner, TWinControl* AParent);
  ~TRZEResizeOverlayWindow() override;
  void Show(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) override;
  void Hide() override;
  // Tests: the window (nil never) and its picture.
  TLayeredWindow* GetWindow() const { return FHWnd; }
  TBitmap* GetBitmap() const { return FBitmap; }

private:
  TBitmap* FBitmap;
  TLayeredWindow* FHWnd;
};

} // namespace Korvane
