// The glow window: a layered window (TLayeredWindow, Vcl.LayeredWindows.h)
// that shows a picture around a control, beyond the control's own
// rectangle, on the window the control sits on.
//
// TKVGlowWindow(parent handle, position, size, callback) places itself at
// the position (the parent window's client coordinates) with the size, hidden
// and empty. SetBounds moves and sizes it; SetBitmap(bitmap, position, size)
// shows the bitmap's pixels (pf32bit straight alpha; pf24bit opaque) from its
// top-left corner in a window of the size at the position: what the bitmap
// does not cover is transparent, what lies beyond the size is cut off. Show
// and Hide; GetVisible answers whether it is asked to show.
//
// It follows the parent window: when the parent, one of its ancestors or the
// top-level form moves or resizes, the glow keeps its place on the parent's
// client area and the callback is told (with GetHandle) so the owner can
// draw it again; while the top-level form is hidden or minimized, or the
// parent or an ancestor is hidden in it, the glow is hidden too and comes
// back with it (the callback told). A parent window that goes hides the glow
// for good, and the callback is told nothing more.
// GetHandle answers the parent window's handle (the glow is a top-level
// window of the layer with no handle of its own). Clicks pass through the
// glow to whatever lies below; it never takes the activation.
//
// GUI thread only.
#pragma once

#include "Vcl.LayeredWindows.h"

namespace Korvane {

struct IKVGlowWindow : IInterface {
  KV_GUID(IKVGlowWindow, "{3E5C1B7A-92D4-4F60-8A1E-6B7C2D9E4F03}")
  virtual void SetBounds(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) = 0;
  virtual void SetBitmap(TBitmap* ABitmap, TPoint APosition, TSize ASize) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool GetVisible() = 0;
  virtual HWND GetHandle() = 0;
};

using TKVGlowWindowChange = TProc<HWND>;

class TKVGlowWindow : public TInterfacedObject, public IKVGlowWindow {
  KV_CLASS(TKVGlowWindow, TInterfacedObject, IKVGlowWindow)
public:
  TKVGlowWindow(HWND AParent, TPoint APosition, TSize ASize, const TKVGlowWindowChange& AOnChange = nullptr);
  ~TKVGlowWindow() override;

  void SetBounds(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) override;
  void SetBitmap(TBitmap* ABitmap, TPoint APosition, TSize ASize) override;
  void Show() override;
  void Hide() override;
  bool GetVisible() override { return FWanted; }
  HWND GetHandle() override { return FParent; }

  // Test and layer use: the layered window, its screen rectangle.
  TLayeredWindow* Layer() const { return FLayer; }
  TRect ScreenRect() const;

private:
  friend class TKVGlowWatcher;
  // The parent, an ancestor or the form moved, resized, showed or hid.
  void ParentChanged(bool AFormShown);
  void ParentGone();
  void FireChange();
  void Place();
  void Apply();

  HWND FParent;
  TPoint FPosition;
  TSize FSize;
  TKVGlowWindowChange FOnChange;
  TLayeredWindow* FLayer;
  class TKVGlowWatcher* FWatcher;
  TBitmap* FPicture; // what the layer shows, FSize
  bool FWanted = false;
  bool FGone = false;
  bool FChangePending = false;
};

} // namespace Korvane
