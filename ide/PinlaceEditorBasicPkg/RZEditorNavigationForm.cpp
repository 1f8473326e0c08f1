/*
 * Paints a scaled-down picture of the linked graph into an off-screen bitmap, adds the main view's
 * visible rectangle and copies the result to the window. Mouse handling works backwards through
 * the same scale, turning pane pixels into canvas pixels for MoveTo. The form registers with both
 * the graph and the main view, and either can ask it to repaint, so both registrations are undone
 * before destruction.
 */
#include "RZEditorNavigationForm.h"

#include <cmath>

namespace Korvane {

KV_CLASS_IMPL(TRZEditorNavigationForm)

TCXRectF ScaleRectF(const TCXRectF& ARect, float AFactor) {
  return {ARect.X * AFactor, ARect.Y * AFactor, ARect.Width * AFactor, ARect.Height * AFactor};
}

TRZEditorNavigationForm::TRZEditorNavigationForm(TComponent* AOwner) : TForm(AOwner), FDrawBmp(TBitmap::Create()) {
  SetBorderStyle(bsNone);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  FDrawBmp->SetPixelFormat(pf24bit);
}

TRZEditorNavigationForm::~TRZEditorNavigationForm() { FreeObject(FDrawBmp); }

// The main view holds a handler that points at this form, so it is cleared here, before the object
// goes away.
void TRZEditorNavigationForm::BeforeDestruction() {
  DoUnlink();
  if (FMainViewForm) FMainViewForm->SetInvalidate(nullptr);
  FMainViewForm = nullptr;
  TForm::BeforeDestruction();
}

void TRZEditorNavigationForm::DoUnlink() {
  if (!FGraph) return;
  // The local reference keeps the graph alive through the call, and FGraph is cleared first so
  // that a nested DoUnlink finds nothing to do.
  Ref<IRZEGraph> graph = FGraph;
  FGraph = nullptr;
  try {
    graph->Unlink(Ref<IDefignerForm>(static_cast<IDefignerForm*>(this)));
  } catch (...) {
  }
}

void TRZEditorNavigationForm::LinkToGraph(const Ref<IRZEGraph>& AGraph) {
  if (FGraph.Get() == AGraph.Get()) return;
  DoUnlink();
  FGraph = AGraph;
  if (FGraph) FGraph->Link(Ref<IDefignerForm>(static_cast<IDefignerForm*>(this)), false);
  TForm::Invalidate();
}

void TRZEditorNavigationForm::UnlinkFromGraph() {
  DoUnlink();
  TForm::Invalidate();
}

// True only if AGraph is the graph shown here; null matches a pane that has none.
bool TRZEditorNavigationForm::RemoveGraph(const Ref<IRZEGraph>& AGraph) {
  if (FGraph.Get() != AGraph.Get()) return false;
  DoUnlink();
  TForm::Invalidate();
  return true;
}

void TRZEditorNavigationForm::SetMainViewForm(const Ref<IRZEditorDesignForm>& AForm) {
  if (FMainViewForm.Get() == AForm.Get()) return;
  // The old view loses its handler before the new one gets it, so only the current view can
  // trigger repaints.
  if (FMainViewForm) FMainViewForm->SetInvalidate(nullptr);
  FMainViewForm = AForm;
  if (FMainViewForm) FMainViewForm->SetInvalidate(TNotifyEvent(this, &TRZEditorNavigationForm::DoMainViewInvalidate));
  TForm::Invalidate();
}

// A client area of 201 x 101 and a drawing of 1000 x 1000 give min(100/1000, 200/1000) = 0.1. An
// empty drawing gives 0, which callers must not divide by.
float TRZEditorNavigationForm::Scale() {
  if (!FGraph) return 0;
  const TSize s = FGraph->GetDrawingSize();
  if (s.cx <= 0 || s.cy <= 0) return 0;
  return std::min(float(ClientHeight() - 1) / float(s.cy), float(ClientWidth() - 1) / float(s.cx));
}

// Needs both a graph and a main view; the callers check. At zoom 2 and scale 0.1 the factor is
// 0.05, so a view at X 400 with width 800 is marked at X 20 with width 40.
TCXRectF TRZEditorNavigationForm::MarkRect() {
  const float zoom = FGraph->GetZoom();
  return ScaleRectF(FMainViewForm->GetRect(), zoom > 0 ? Scale() / zoom : 0);
}

void TRZEditorNavigationForm::WMEraseBkgnd(TMessage& M) {
  if (FGraph) {
    // Reports the background as erased, since Paint covers the whole client area; erasing first
    // would flicker.
    M.Result = 1;
    return;
  }
  TForm::WMEraseBkgnd(M);
}

void TRZEditorNavigationForm::Resize() {
  TForm::Resize();
  TForm::Invalidate();
}

void TRZEditorNavigationForm::Paint() {
  if (!FGraph) {
    TForm::Paint();
    return;
  }
  try {
    FDrawBmp->SetSize(ClientWidth(), ClientHeight());
    FDrawBmp->Canvas()->SetFont(Font());
    FGraph->BeginDraw(false, true);
    const float s = Scale();
    const TSize size = FGraph->GetDrawingSize();
    CXGraphics g(FDrawBmp->Canvas()->Graphics());
    g->ResetTransform();
    g->Clear(0xFFD3D3D3);
    g->ScaleTransform(s, s);
    const bool drawn = FGraph->Draw(g, {0, 0, size.cx, size.cy}, false, false, true, false, true);
    if (drawn && FMainViewForm) {
      const float zoom = FGraph->GetZoom();
      // The graphics object already scales by s, so the view is divided by zoom only, giving
      // diagram units.
      const TCXRectF r = ScaleRectF(FMainViewForm->GetRect(), zoom > 0 ? 1.0f / zoom : 0);
      TCXSolidBrush fill(0x1E00FF00);
      g->FillRectangle(fill, r);
      CXPen pen(TCXPen::Create(0xFF008000, 1.0f));
      g->DrawRectangle(*pen, r.X, r.Y, r.Width, r.Height);
    }
    g->ResetTransform();
    g->Flush();
    // An incomplete drawing is not shown; the window is invalidated to try again.
    if (drawn) Canvas()->Draw(0, 0, FDrawBmp);
    else TForm::Invalidate();
  } catch (...) {
  }
}

void TRZEditorNavigationForm::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !FGraph || !FMainViewForm) return;
  FMouseDownRect = FMainViewForm->GetRect();
  const TCXRectF r = MarkRect();
  if (X > r.X && Y > r.Y && X < r.X + r.Width && Y < r.Y + r.Height) {
    FMouseDownPoint = {X, Y};
    FMouseIsDown = true;
  }
}

void TRZEditorNavigationForm::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseUp(AButton, AShift, X, Y);
  if (AButton == mbLeft) FMouseIsDown = false;
}

void TRZEditorNavigationForm::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseMove(AShift, X, Y);
  TCursor cursor = crDefault;
  if (FGraph && FMainViewForm) {
    const float s = Scale();
    const float zoom = FGraph->GetZoom();
    if (FMouseIsDown && s > 0) {
      cursor = crSizeAll;
      // Measured from the press point, not from the previous move, so rounding does not add up. At
      // zoom 2 and scale 0.1, 5 pane pixels scroll the view by 100 canvas pixels.
      const double dx = std::lround(zoom * (X - FMouseDownPoint.X) / s);
      const double dy = std::lround(zoom * (Y - FMouseDownPoint.Y) / s);
      FMainViewForm->MoveTo(int32_t(std::lround(FMouseDownRect.X + dx)), int32_t(std::lround(FMouseDownRect.Y + dy)));
      TForm::Invalidate();
    } else {
      const TCXRectF r = MarkRect();
      if (X > r.X && Y > r.Y && X < r.X + r.Width && Y < r.Y + r.Height) cursor = crSizeAll;
    }
  }
  if (Cursor() != cursor) SetCursor(cursor);
}

} // namespace Korvane
