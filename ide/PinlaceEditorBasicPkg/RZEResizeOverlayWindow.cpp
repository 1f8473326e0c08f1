/*
 * Paints a translucent rectangle into one reused bitmap and hands it to a layered window at the
 * caller's position. Show does the sizing, painting and placing in that order.
 */
#include "RZEResizeOverlayWindow.h"

#include "Vcl.Graphics.h"
#include "Vcl.LayeredWindows.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEResizeOverlayWindow)

TRZEResizeOverlayWindow::TRZEResizeOverlayWindow(TWinControl* AOwner, TWinControl* AParent)
    : FBitmap(TBitmap::Create()), FHWnd(TLayeredWindow::Create()) {
  (void)AOwner;
  (void)AParent;
  FBitmap->SetPixelFormat(pf32bit);
  FHWnd->SetPosition({10, 10});
}

TRZEResizeOverlayWindow::~TRZEResizeOverlayWindow() {
  FreeObject(FHWnd);
  FreeObject(FBitmap);
}

void TRZEResizeOverlayWindow::Show(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) {
  if (AWidth <= 0 || AHeight <= 0) {
    FHWnd->Hide();
    return;
  }
  FBitmap->SetSize(AWidth, AHeight);
  {
    TCXGraphics* g = FBitmap->Canvas()->Graphics();
    g->Clear(0x64FF0000);
    CXPen pen(TCXPen::Create(0xFFFF0000, 1.0f));
    // The last column and row are width - 1 and height - 1: in a 100 wide bitmap the right edge
    // falls on column 99.
    g->DrawRectangle(*pen, 0.0f, 0.0f, float(AWidth - 1), float(AHeight - 1));
    g->Flush();
  }
  FHWnd->SetBitmap(FBitmap, {X, Y});
  FHWnd->Show();
}

void TRZEResizeOverlayWindow::Hide() { FHWnd->Hide(); }

} // namespace Korvane
