#include "RZEFormDesignerHostFormUnit.h"

#include <algorithm>
#include <cmath>

#include "RZEFormDesignerFormUnit.h"
#include "System.SysUtils.h"
#include "Vcl.Graphics.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEFormDesignScrollBox)
KV_CLASS_IMPL(TRZEFormDesignerHostForm)

void TRZEFormDesignScrollBox::WMHScroll(TMessage& M) {
  TScrollBox::WMHScroll(M);
  if (LOWORD(uintptr_t(M.WParam)) != SB_ENDSCROLL && OnHScroll) OnHScroll(this);
}

void TRZEFormDesignScrollBox::WMVScroll(TMessage& M) {
  TScrollBox::WMVScroll(M);
  if (LOWORD(uintptr_t(M.WParam)) != SB_ENDSCROLL && OnVScroll) OnVScroll(this);
}

namespace {

// The rulers' font: Arial 7 pt at the screen's vertical resolution.
void RulerFont(TFont* AFont, bool ARotated) {
  AFont->SetName("Arial");
  AFont->SetHeight(-int32_t(std::lround(7.0 * 96 / 72)));
  AFont->SetStyle({});
  AFont->SetColor(clBlack);
  AFont->SetOrientation(ARotated ? 900 : 0);
}

} // namespace

TRZEFormDesignerHostForm::TRZEFormDesignerHostForm(TComponent* AOwner, const Ref<IDesigner>& ADesigner,
                                                   TEditorDesigner* AEditorDesigner,
                                                   TQMABasicComponentImages* AComponentImages,
                                                   TCustomImageList* AUndoImageList,
                                                   TComponentToolbarForm* AComponentToolbarForm,
                                                   const TProc<>& AOnDestroy)
    : TForm(AOwner), FTopRulerBmp(TBitmap::Create()), FLeftRulerBmp(TBitmap::Create()) {
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 1162, 823);
  StatusBar = TStatusBar::Create(this);
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(19);
  for (int32_t w : {70, 40}) static_cast<TStatusPanel*>(StatusBar->Panels()->Add())->SetWidth(w);
  RulerTopPaintBox = TPaintBox::Create(this);
  RulerTopPaintBox->SetParent(this);
  RulerTopPaintBox->SetAlign(alTop);
  RulerTopPaintBox->SetHeight(24);
  RulerTopPaintBox->OnPaint = TNotifyEvent(this, &TRZEFormDesignerHostForm::RulerTopPaint);
  RulerTopPaintBox->OnMouseMove = TMouseMoveEvent(this, &TRZEFormDesignerHostForm::RulerMouseMove);
  RulerLeftPaintBox = TPaintBox::Create(this);
  RulerLeftPaintBox->SetParent(this);
  RulerLeftPaintBox->SetAlign(alLeft);
  RulerLeftPaintBox->SetWidth(25);
  RulerLeftPaintBox->OnPaint = TNotifyEvent(this, &TRZEFormDesignerHostForm::RulerLeftPaint);
  RulerLeftPaintBox->OnMouseMove = TMouseMoveEvent(this, &TRZEFormDesignerHostForm::RulerMouseMove);
  DesignScrollBox = TRZEFormDesignScrollBox::Create(this);
  DesignScrollBox->SetParent(this);
  DesignScrollBox->SetAlign(alClient);
  DesignScrollBox->SetAutoScroll(false);
  DesignScrollBox->HorzScrollBar()->SetTracking(true);
  DesignScrollBox->VertScrollBar()->SetTracking(true);
  DesignScrollBox->OnMouseMove = TMouseMoveEvent(this, &TRZEFormDesignerHostForm::RulerMouseMove);
  DesignScrollBox->OnMouseLeave = TNotifyEvent(this, &TRZEFormDesignerHostForm::DesignScrollBoxResize);
  DesignScrollBox->OnResize = TNotifyEvent(this, &TRZEFormDesignerHostForm::DesignScrollBoxResize);
  MouseInTimer = TTimer::Create(this);
  MouseInTimer->SetInterval(100);
  MouseInTimer->SetOnTimer(TNotifyEvent(this, &TRZEFormDesignerHostForm::MouseInTimerTimer));

  RulerFont(FTopRulerBmp->Canvas()->Font(), false);
  RulerFont(FLeftRulerBmp->Canvas()->Font(), true);
  // Unowned (it goes with the scroll box, its parent): the unit's components,
  // pins and stored wires find their diagram by the top of their owner chain,
  // which must be this form, not the window.
  FForm = TFormDesignerForm::Create(nullptr, ADesigner, AEditorDesigner, AComponentImages, AUndoImageList,
                                    AComponentToolbarForm, AOnDestroy);
  FForm->SetBorderStyle(bsNone);
  FForm->SetParent(DesignScrollBox);
  FForm->Show();
  FForm->OnDesignResize = TProc<>([this] {
    UpdateScollBox();
    UpdateMouseInfo();
  });
  FForm->OnUpdateMouse = TProc<>([this] { UpdateMouseInfo(); });
  DesignScrollBox->OnHScroll = TNotifyEvent(this, &TRZEFormDesignerHostForm::DesignScrollBoxResize);
  DesignScrollBox->OnVScroll = TNotifyEvent(this, &TRZEFormDesignerHostForm::DesignScrollBoxResize);
  UpdateScollBox();
}

void TRZEFormDesignerHostForm::BeforeDestruction() {
  if (FForm) {
    FForm->OnDesignResize = nullptr;
    FForm->OnUpdateMouse = nullptr;
    FForm = nullptr;
  }
  TForm::BeforeDestruction();
}

TRZEFormDesignerHostForm::~TRZEFormDesignerHostForm() {
  FreeObject(FTopRulerBmp);
  FreeObject(FLeftRulerBmp);
}

void TRZEFormDesignerHostForm::DoShow() {
  TForm::DoShow();
  DesignScrollBox->HorzScrollBar()->SetVisible(true);
  DesignScrollBox->VertScrollBar()->SetVisible(true);
}

void TRZEFormDesignerHostForm::UpdateScollBox() {
  if (!FForm) return;
  TControlScrollBar* h = DesignScrollBox->HorzScrollBar();
  TControlScrollBar* v = DesignScrollBox->VertScrollBar();
  h->SetRange(std::max(h->Position() + DesignScrollBox->Width() + 1, FForm->Width() + 100));
  v->SetRange(std::max(v->Position() + DesignScrollBox->Height() + 1, FForm->Height() + 100));
}

void TRZEFormDesignerHostForm::RepaintRulers() {
  if (!RulerLeftPaintBox->Visible()) return;
  RulerTopPaintBox->Invalidate();
  RulerLeftPaintBox->Invalidate();
}

void TRZEFormDesignerHostForm::DesignScrollBoxResize(TObject*) {
  UpdateScollBox();
  RepaintRulers();
}

void TRZEFormDesignerHostForm::UpdateMouseInfo() {
  UpdateMousePos();
  RepaintRulers();
}

void TRZEFormDesignerHostForm::RulerMouseMove(TObject*, TShiftState, int32_t, int32_t) { UpdateMouseInfo(); }

bool TRZEFormDesignerHostForm::PointerInScrollBox(TPoint& AClient) const {
  if (!DesignScrollBox->HandleAllocated()) return false;
  AClient = DesignScrollBox->ScreenToClient(Mouse->CursorPos());
  const TRect c = DesignScrollBox->ClientRect();
  return AClient.X >= c.Left && AClient.X < c.Right && AClient.Y >= c.Top && AClient.Y < c.Bottom;
}

void TRZEFormDesignerHostForm::UpdateMousePos() {
  TPoint p;
  MouseInTimer->SetEnabled(false);
  if (PointerInScrollBox(p)) {
    MouseInTimer->SetEnabled(true);
    StatusBar->Panels()->Items(0)->SetText(IntToStr(p.X) + ":" + IntToStr(p.Y));
  } else {
    StatusBar->Panels()->Items(0)->SetText("");
    StatusBar->Panels()->Items(1)->SetText("");
  }
}

void TRZEFormDesignerHostForm::MouseInTimerTimer(TObject*) {
  TPoint p;
  if (!PointerInScrollBox(p)) UpdateMouseInfo();
}

void TRZEFormDesignerHostForm::RulerTopPaint(TObject*) { PaintRuler(false); }
void TRZEFormDesignerHostForm::RulerLeftPaint(TObject*) { PaintRuler(true); }

// One routine for both rulers: the left one is the top one along y.
void TRZEFormDesignerHostForm::PaintRuler(bool ALeft) {
  if (!FForm) return;
  TPaintBox* box = ALeft ? RulerLeftPaintBox : RulerTopPaintBox;
  TBitmap* bmp = ALeft ? FLeftRulerBmp : FTopRulerBmp;
  TCanvas* c = bmp->Canvas();
  bmp->SetSize(box->ClientWidth(), box->ClientHeight());
  TRect r = box->ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  std::vector<TRect> corners;
  const TRect all = r;
  if (ALeft) {
    r.Bottom = r.Top + DesignScrollBox->ClientHeight();
    if (r.Bottom < all.Bottom) corners.push_back({all.Left, r.Bottom, all.Right, all.Bottom});
    r.Right -= 2;
    r.Left += 1;
  } else {
    r.Top += 2;
    r.Bottom -= 2;
    r.Left = RulerLeftPaintBox->Width();
    r.Right = r.Left + DesignScrollBox->ClientWidth();
    corners.push_back({all.Left, all.Top, r.Left, all.Bottom});
    if (r.Right < all.Right) corners.push_back({r.Right, all.Top, all.Right, all.Bottom});
  }
  c->Brush()->SetColor(clWhite);
  c->FillRect(r);

  // Ruler coordinates of a screen point along the ruler's axis.
  const TPoint rulerOrigin = box->ClientToScreen({0, 0});
  auto along = [&](const TPoint& AScreen) { return ALeft ? AScreen.Y - rulerOrigin.Y : AScreen.X - rulerOrigin.X; };
  const int32_t origin = along(FForm->ClientOrigin());
  const int32_t low = ALeft ? r.Top : r.Left, high = ALeft ? r.Bottom : r.Right;
  const int32_t step = std::max(1, FForm->GridStep);
  TPoint pointer;
  const bool inside = PointerInScrollBox(pointer);
  const int32_t at = along(Mouse->CursorPos());
  bool onTick = false;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetStyle(bsClear);
  int32_t i = int32_t(std::ceil(double(low - origin) / step));
  for (int32_t tick = origin + i * step; tick < high; ++i, tick += step) {
    const int32_t length = i % 10 == 0 ? 7 : i % 5 == 0 ? 5 : 3;
    if (ALeft) {
      c->MoveTo(r.Right - length, tick);
      c->LineTo(r.Right, tick);
    } else {
      c->MoveTo(tick, r.Bottom - length);
      c->LineTo(tick, r.Bottom);
    }
    if (i % 10 == 0) {
      const String label = IntToStr(i * step);
      const TSize s = c->TextExtent(label);
      if (ALeft) c->TextOut(r.Right - s.cy - 7, tick + s.cx / 2, label);
      else c->TextOut(tick - s.cx / 2, r.Bottom - s.cy - 7, label);
    }
    if (tick == at) onTick = true;
  }
  if (inside) {
    // The form's edges: its bounds in the scroll box, placed on the ruler.
    const int32_t shift = along(DesignScrollBox->ClientToScreen({0, 0}));
    auto line = [&](int32_t APos, TColor AColor, TPenStyle AStyle) {
      c->Pen()->SetColor(AColor);
      c->Pen()->SetStyle(AStyle);
      if (ALeft) {
        c->MoveTo(r.Left, APos);
        c->LineTo(r.Right, APos);
      } else {
        c->MoveTo(APos, r.Top);
        c->LineTo(APos, r.Bottom);
      }
    };
    const Ref<IArrayList<TRect>> rects = FForm->GetObjectRectangles();
    for (int32_t k = 0; k < rects->GetCount(); ++k) {
      const TRect b = rects->GetItem(k);
      for (int32_t edge : {ALeft ? b.Top : b.Left, ALeft ? b.Bottom : b.Right})
        line(edge + shift, edge % step == 0 ? clBlue : clRed, psDot);
    }
    if (FForm->GetShowMousePos()) line(at, onTick ? clBlue : clRed, psSolid);
  }
  c->Pen()->SetStyle(psSolid);
  c->Brush()->SetStyle(bsSolid);
  for (TRect k : corners) {
    c->Brush()->SetColor(Color());
    c->FillRect(k);
    k = {k.Left + 2, k.Top + 2, k.Right - 2, k.Bottom - 2};
    if (ALeft) {
      k.Left -= 1;
      k.Bottom += 2;
    } else if (k.Left < r.Left) {
      k.Left -= 1;
    } else {
      k.Right += 2;
    }
    c->Brush()->SetColor(clGray);
    c->FillRect(k);
  }
  box->Canvas()->Draw(0, 0, bmp);
}

} // namespace Korvane
