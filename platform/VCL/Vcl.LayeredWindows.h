// Window shapes and layered windows, docking of forms (GUI thread).
//
// SetWindowRgn makes the region the window's shape (QWidget::setMask): the
// window shows and takes clicks only inside it; the call takes the region
// handle over (it is deleted), 0 removes the shape.
//
// TLayeredWindow: a frameless, translucent top-level window that shows a
// 32-bit bitmap (straight alpha, as TBitmap's pf32bit) at a screen position,
// stays on top, never takes the activation or the focus, and lets every
// click through to what lies below. Its fully transparent pixels are no part
// of the window (its shape), so what lies below shows there also where the
// window system blends nothing. SetFormAlpha makes a whole form
// translucent (255: opaque).
//
// Docking: DockForm re-parents a form into a control, borderless and
// client-aligned, remembering its floating bounds and border style;
// FloatForm makes it a top-level tool window again with those bounds. Its
// controls and their values stay as they are both ways. DockFormIntoNative
// puts a form, borderless and filling it, into a native window of another
// owner given by its window-system id (a plug-in's or another toolkit's;
// NativeWindowOf gives a control's own, for handing to such an owner);
// FloatForm brings it back the same way. The native window must outlive the
// docking.
#pragma once

#include "Vcl.Forms.h"

class QWidget;

namespace Korvane {

bool SetWindowRgn(HWND AWnd, HRGN ARegion, bool ARedraw);

class TLayeredWindow : public TObject {
  KV_CLASS(TLayeredWindow, TObject)
public:
  TLayeredWindow();
  ~TLayeredWindow() override;
  // Copies the bitmap's pixels (pf32bit; pf24bit counts as opaque) and
  // places the window's top-left corner at the screen point.
  void SetBitmap(TBitmap* ABitmap, TPoint APosition);
  void SetPosition(TPoint APosition);
  TPoint Position() const { return FPosition; }
  void Show();
  void Hide();
  bool Visible() const;
  // Layer use: the window.
  QWidget* Widget() const { return FWidget; }

private:
  QWidget* FWidget;
  TPoint FPosition;
};

void SetFormAlpha(TCustomForm* AForm, uint8_t AAlpha);

void DockForm(TCustomForm* AForm, TWinControl* AHost);
void FloatForm(TCustomForm* AForm);
bool IsFormDocked(const TCustomForm* AForm);
uintptr_t NativeWindowOf(TWinControl* AControl);
void DockFormIntoNative(TCustomForm* AForm, uintptr_t ANativeWindow);

} // namespace Korvane
