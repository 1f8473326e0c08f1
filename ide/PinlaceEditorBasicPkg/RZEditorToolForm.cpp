/*
 * Builds the frame around a diagram's drawing form: two rulers, a scroll box holding the drawing
 * and a two-panel status bar. Scroll messages, resizes and wheel scrolling end in ScrollBoxResize,
 * which passes them to one notification hook. Mouse moves reported by the drawing form update
 * shared pointer state and invalidate both rulers, whose paint methods draw into kept bitmaps from
 * RZERulerTicks, the graph's zoom and the drawing form's position. Switching to another graph goes
 * through SetGraphInfo, which hands the scroll position back to the outgoing notifier before it
 * links the new graph.
 */
#include "RZEditorToolForm.h"

#include <cmath>

namespace Korvane {

KV_CLASS_IMPL(TRZEditorScrollBox)
KV_CLASS_IMPL(TRZEditorToolForm)
KV_CLASS_IMPL(TRZEBasicNotifier)

void TRZEditorScrollBox::WMHScroll(TMessage& M) {
  // The inherited handler runs first, so the hook below sees the scroll bar already moved.
  TScrollBox::WMHScroll(M);
  // The low word of WParam is the scroll code. SB_ENDSCROLL just marks the end of a scroll action,
  // so it raises no further notification.
  if (LOWORD(M.WParam) != SB_ENDSCROLL && FHScrollEvent) FHScrollEvent(this);
}

void TRZEditorScrollBox::WMVScroll(TMessage& M) {
  TScrollBox::WMVScroll(M);
  if (LOWORD(M.WParam) != SB_ENDSCROLL && FVScrollEvent) FVScrollEvent(this);
}

// Ticks stand 16 drawing units apart, scaled by the zoom, and are counted from the drawing's
// origin. ACanvasOffset is the drawing's position in the scroll box, negative once scrolled. With
// offset -40 and zoom 1, the remainder -8 puts the first tick 8 pixels before the strip and the
// quotient numbers it 2, since unit 32 lies at -40 + 32. That first tick may fall outside the
// strip, so the caller has to cover or clip it.
std::vector<TRZERulerTick> RZERulerTicks(int32_t ACanvasOffset, float AZoom, int32_t AStripStart, int32_t AStripEnd) {
  // A zoom of 0, which Zoom answers without a graph, counts as 1.
  const double step = AZoom > 0 ? double(AZoom) * 16.0 : 16.0;
  const int32_t gi = std::max<int32_t>(1, int32_t(std::lround(step)));
  const int32_t first = AStripStart + ACanvasOffset % gi;
  int32_t number = -(ACanvasOffset / gi);
  std::vector<TRZERulerTick> ticks;
  for (int32_t k = 0;; ++k, ++number) {
    // Each position is rounded from the unrounded step, so rounding errors do not add up: at zoom
    // 1.1 from 0 the ticks fall at 0, 18, 35 and 53.
    const int32_t pos = int32_t(std::lround(first + k * step));
    if (pos >= AStripEnd) break;
    // The length also carries the rank of the tick: 7 for multiples of ten, 5 for other multiples
    // of five, 3 for the rest. The paint methods write a number where they find 7.
    const int32_t length = number % 10 == 0 ? 7 : number % 5 == 0 ? 5 : 3;
    ticks.push_back({pos, number, length});
  }
  return ticks;
}

// Takes unscaled drawing units, so the colour does not depend on the zoom: an edge at 48 lies on
// the 16-unit grid and is blue, one at 50 is red.
TColor RZERulerEdgeColor(int32_t AUnits) { return AUnits % 16 == 0 ? clBlue : clRed; }

namespace {
TFont* RulerFont(TBitmap* ABitmap, int32_t AOrientation) {
  TFont* font = ABitmap->Canvas()->Font();
  font->SetName("Arial");
  // 7 points at 96 dots per inch; the integer division gives -9, and a negative height measures
  // the characters without their internal leading.
  font->SetHeight(-(7 * 96 / 72));
  font->SetOrientation(AOrientation);
  return font;
}
} // namespace

TRZEditorToolForm::TRZEditorToolForm(TComponent* AOwner)
    : TForm(AOwner), FTopRulerBmp(TBitmap::Create()), FLeftRulerBmp(TBitmap::Create()) {
  // The form owns the controls made here, while the two bitmaps have no owner and are freed in the
  // destructor.
  SetBorderStyle(bsNone);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  StatusBar = TStatusBar::Create(this);
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  StatusBar->Panels()->Add()->SetWidth(70);
  StatusBar->Panels()->Add()->SetWidth(40);
  RulerTopPaintBox = TPaintBox::Create(this);
  RulerTopPaintBox->SetParent(this);
  RulerTopPaintBox->SetHeight(24);
  RulerTopPaintBox->SetAlign(alTop);
  RulerTopPaintBox->OnPaint = TNotifyEvent(this, &TRZEditorToolForm::PaintTopRuler);
  RulerLeftPaintBox = TPaintBox::Create(this);
  RulerLeftPaintBox->SetParent(this);
  RulerLeftPaintBox->SetWidth(25);
  RulerLeftPaintBox->SetAlign(alLeft);
  RulerLeftPaintBox->OnPaint = TNotifyEvent(this, &TRZEditorToolForm::PaintLeftRuler);

  FScrollBox = TRZEditorScrollBox::Create(this);
  FScrollBox->SetParent(this);
  FScrollBox->SetAlign(alClient);
  FScrollBox->SetColor(clSilver);
  FScrollBox->HorzScrollBar()->SetTracking(true);
  FScrollBox->VertScrollBar()->SetTracking(true);
  FScrollBox->HorzScrollBar()->SetIncrement(16);
  FScrollBox->VertScrollBar()->SetIncrement(16);
  FScrollBox->OnResize = TNotifyEvent(this, &TRZEditorToolForm::ScrollBoxResize);
  FScrollBox->FHScrollEvent = TNotifyEvent(this, &TRZEditorToolForm::ScrollBoxResize);
  FScrollBox->FVScrollEvent = TNotifyEvent(this, &TRZEditorToolForm::ScrollBoxResize);

  FTopRulerBmp->SetPixelFormat(pf24bit);
  FLeftRulerBmp->SetPixelFormat(pf24bit);
  // Orientation is in tenths of a degree, so 900 turns the left ruler's numbers upright along the
  // strip. The fonts are set once, and painting relies on the bitmaps keeping them.
  RulerFont(FLeftRulerBmp, 900);
  RulerFont(FTopRulerBmp, 0);

  DrawForm = TRZDrawForm::Create(this);
  DrawForm->MainFrame = this;
  DrawForm->SetBounds(0, 0, 10, 10);
  DrawForm->SetParent(FScrollBox);
  DrawForm->SetVisible(true);
  DrawForm->OnDrawMouseMove = [this](TObject* S, int32_t X, int32_t Y, const String& T) { DrawMouseMove(S, X, Y, T); };
  DrawForm->OnDrawMouseLeave = TNotifyEvent(this, &TRZEditorToolForm::DrawMouseLeave);
  DrawForm->OnRulerPaint = TNotifyEvent(this, &TRZEditorToolForm::DrawFormRulerPaint);
  DrawForm->OnResize = TNotifyEvent(this, &TRZEditorToolForm::ScrollBoxResize);
}

TRZEditorToolForm::~TRZEditorToolForm() {
  FreeObject(FTopRulerBmp);
  FreeObject(FLeftRulerBmp);
}

// Answers 0 when no graph is linked; the ruler code reads that as an unscaled drawing.
float TRZEditorToolForm::Zoom() const {
  const Ref<IRZEGraph>& g = DrawForm->GetGraph();
  return g ? g->GetZoom() : 0.0f;
}

TCXRectF TRZEditorToolForm::GetRect() {
  // The drawing form moves to negative positions as the box scrolls, so the negated position is
  // the visible corner. The last two values are the visible width and height, not the far edges: a
  // form at -40, -100 in an 800 by 600 client area gives 40, 100, 800, 600.
  return {float(-DrawForm->Left()), float(-DrawForm->Top()), float(FScrollBox->ClientWidth()),
          float(FScrollBox->ClientHeight())};
}

void TRZEditorToolForm::MoveTo(int32_t X, int32_t Y) {
  FScrollBox->HorzScrollBar()->SetPosition(X);
  FScrollBox->VertScrollBar()->SetPosition(Y);
  // The scroll hooks fire from scroll messages, so a position set in code is notified by hand.
  ScrollBoxResize(this);
}

void TRZEditorToolForm::SetShowRulers(bool AValue) {
  // An unchanged value returns early and spares the drawing a resize.
  if (AValue == ShowRulers()) return;
  RulerTopPaintBox->SetVisible(AValue);
  RulerLeftPaintBox->SetVisible(AValue);
  DrawForm->DrawingResize();
}

void TRZEditorToolForm::SetGraphInfo(const TRZEGraphViewInfo& AInfo) {
  // This must come first: the scroll bars still hold the outgoing graph's position, which the next
  // step sets to zero, and FNotifier still belongs to that graph.
  if (FNotifier) {
    TRZEViewInfo info;
    info.ScrollPos = {FScrollBox->HorzScrollBar()->Position(), FScrollBox->VertScrollBar()->Position()};
    FNotifier->SetViewInfo(info);
  }
  FGraph = AInfo.Graph;
  // A failure to position the scroll bars is swallowed here and after linking, so it cannot stop
  // the switch halfway. An exception from LinkToGraph does propagate.
  try {
    FScrollBox->HorzScrollBar()->SetPosition(0);
    FScrollBox->VertScrollBar()->SetPosition(0);
  } catch (...) {
  }
  FNotifier = AInfo.Notifier;
  DrawForm->LinkToGraph(AInfo.Graph);
  try {
    // The stored position is applied after linking, so it acts on the new graph's drawing.
    FScrollBox->HorzScrollBar()->SetPosition(AInfo.ViewInfo.ScrollPos.X);
    FScrollBox->VertScrollBar()->SetPosition(AInfo.ViewInfo.ScrollPos.Y);
  } catch (...) {
  }
  ScrollBoxResize(this);
}

void TRZEditorToolForm::ScrollBoxResize(TObject*) {
  if (FInvaidateNotify) FInvaidateNotify(this);
}

void TRZEditorToolForm::Resize() {
  TForm::Resize();
  // A resize can arrive before the drawing form exists, for instance while the constructor is
  // still building the controls.
  if (DrawForm) DrawForm->DrawingResize();
}

void TRZEditorToolForm::DrawMouseMove(TObject*, int32_t X, int32_t Y, const String& AText) {
  FMouseIsIn = true;
  // Kept in the drawing form's own pixels; the rulers add the form's position when they paint. The
  // value stays after the mouse leaves, and FMouseIsIn decides whether it is drawn.
  FMousePos = {X, Y};
  StatusBar->Panels()->Items(0)->SetText(IntToStr(X) + ":" + IntToStr(Y));
  StatusBar->Panels()->Items(1)->SetText(AText);
  RulerTopPaintBox->Invalidate();
  RulerLeftPaintBox->Invalidate();
}

void TRZEditorToolForm::DrawMouseLeave(TObject*) {
  FMouseIsIn = false;
  StatusBar->Panels()->Items(0)->SetText("");
  StatusBar->Panels()->Items(1)->SetText("");
  RulerTopPaintBox->Invalidate();
  RulerLeftPaintBox->Invalidate();
}

void TRZEditorToolForm::DrawFormRulerPaint(TObject*) {
  // SetShowRulers switches both rulers together, so the left one's visibility stands for both.
  if (!RulerLeftPaintBox->Visible()) return;
  RulerTopPaintBox->Invalidate();
  RulerLeftPaintBox->Invalidate();
}

void TRZEditorToolForm::CMMouseEnter(TMessage& M) {
  TForm::CMMouseEnter(M);
  if (const Ref<IRZEGraph>& g = DrawForm->GetGraph()) g->SetMouseInForm(true);
  Invalidate();
}

void TRZEditorToolForm::CMMouseLeave(TMessage& M) {
  DrawMouseLeave(this);
  TForm::CMMouseLeave(M);
  if (const Ref<IRZEGraph>& g = DrawForm->GetGraph()) g->SetMouseInForm(false);
  Invalidate();
}

void TRZEditorToolForm::WMGetDlgCode(TMessage& M) {
  TForm::WMGetDlgCode(M);
  // Asks Windows to deliver the arrow keys to this window instead of using them for dialog
  // navigation; the inherited flags are kept.
  M.Result |= DLGC_WANTARROWS;
}

void TRZEditorToolForm::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TForm::KeyDown(AKey, AShift);
  DrawForm->DoKeyDown(AKey);
}

void TRZEditorToolForm::KeyPress(char16_t& AKey) {
  TForm::KeyPress(AKey);
  DrawForm->DoKeyPress(AKey);
}

bool TRZEditorToolForm::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  if (HandleWheel(AShift, AWheelDelta)) return true;
  return TForm::DoMouseWheel(AShift, AWheelDelta, AMousePos);
}

// Answers true when the wheel was used here; on false, DoMouseWheel passes it to the inherited
// handling. Only the sign of the delta counts, so a delta of 240 moves one step just as 120 does.
bool TRZEditorToolForm::HandleWheel(TShiftState AShift, int32_t AWheelDelta) {
  if (AWheelDelta == 0) return false;
  const bool down = AWheelDelta < 0;
  // Ctrl is tested before the exact combinations below, so Ctrl together with Shift zooms too. The
  // wheel counts as used even when no graph is linked.
  if (AShift.Contains(ssCtrl)) {
    if (const Ref<IRZEGraph>& g = DrawForm->GetGraph()) {
      g->SetZoom(g->GetZoom() + (down ? -0.1f : 0.1f));
      DrawForm->Invalidate();
    }
    if (OnZoomChange) OnZoomChange(this);
    return true;
  }
  // The intersection drops other state flags, so they cannot spoil the exact comparisons below.
  // Alt or a held mouse button remains in the set and leads to false.
  const TShiftState relevant = AShift * TShiftState{ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle};
  TControlScrollBar* bar = nullptr;
  int32_t delta = 0;
  if (relevant == TShiftState{ssShift}) {
    bar = FScrollBox->HorzScrollBar();
    delta = down ? -bar->Increment() : bar->Increment();
  } else if (relevant == TShiftState{}) {
    bar = FScrollBox->VertScrollBar();
    delta = down ? bar->Increment() : -bar->Increment();
  } else {
    return false;
  }
  bar->SetPosition(bar->Position() + delta);
  ScrollBoxResize(this);
  return true;
}

// ---------------------------------------------------------------------------
// Rulers

void TRZEditorToolForm::PaintTopRuler(TObject*) {
  TPaintBox* box = RulerTopPaintBox;
  TBitmap* bmp = FTopRulerBmp;
  // Everything is drawn into the bitmap and copied to the paint box in one go at the end, which
  // avoids flicker. The bitmap follows the box's size on each paint.
  bmp->SetSize(box->Width(), box->Height());
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect({0, 0, bmp->Width(), bmp->Height()});
  // The top ruler also spans the left ruler's column, so its strip starts after that width to line
  // up with the scroll box.
  const int32_t left = RulerLeftPaintBox->Visible() ? RulerLeftPaintBox->Width() : 0;
  const TRect strip{left, 2, left + FScrollBox->ClientWidth(), bmp->Height() - 2};
  c->Brush()->SetColor(clWhite);
  c->FillRect(strip);
  const float zoom = Zoom();
  // The canvas keeps its pen between paints, and the pointer line leaves it blue or red, so the
  // tick pen is set anew.
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetStyle(psSolid);
  // The mouse position is already in zoomed pixels and is only shifted: strip start 25, mouse 140
  // and form at -40 give 125.
  int32_t pointer = strip.Left + FMousePos.X + DrawForm->Left();
  bool onTick = false;
  // A clear brush lets the numbers be written without filling the background behind them.
  c->Brush()->SetStyle(bsClear);
  for (const TRZERulerTick& t : RZERulerTicks(DrawForm->Left(), zoom, strip.Left, strip.Right)) {
    c->MoveTo(t.Pos, strip.Bottom - t.Length);
    c->LineTo(t.Pos, strip.Bottom);
    if (t.Length == 7) {
      const String text = IntToStr(t.Number);
      c->TextOut(t.Pos - c->TextWidth(text) / 2, strip.Bottom - 7 - c->TextHeight(text), text);
    }
    if (t.Pos == pointer) onTick = true;
  }
  c->Brush()->SetStyle(bsSolid);
  if (FMouseIsIn) {
    const float z = zoom > 0 ? zoom : 1.0f;
    if (DrawForm->OverRectObject()) {
      const TRect r = DrawForm->OverRectObjectRect();
      c->Pen()->SetStyle(psDot);
      for (int32_t edge : {r.Left, r.Right}) {
        // Object edges are in drawing units and need scaling, unlike the mouse position: edge 48
        // at zoom 1.5, with the form at -40 and the strip at 25, lands at 25 + 72 - 40 = 57.
        const int32_t x = strip.Left + int32_t(std::lround(edge * z)) + DrawForm->Left();
        c->Pen()->SetColor(RZERulerEdgeColor(edge));
        c->MoveTo(x, strip.Top);
        c->LineTo(x, strip.Bottom);
      }
    }
    c->Pen()->SetStyle(psSolid);
    // Blue shows that the pointer stands exactly on a tick's pixel, red that it does not.
    c->Pen()->SetColor(onTick ? clBlue : clRed);
    c->MoveTo(pointer, strip.Top);
    c->LineTo(pointer, strip.Bottom);
  }
  // The margins are filled after the ticks because a first tick or a centred number can reach past
  // the strip's ends; filling earlier would leave those parts visible.
  c->Brush()->SetColor(Color());
  c->FillRect({0, 0, strip.Left, bmp->Height()});
  c->FillRect({strip.Right, 0, bmp->Width(), bmp->Height()});
  c->Brush()->SetColor(clGray);
  c->FillRect({1, 2, strip.Left - 2, bmp->Height() - 2});
  c->FillRect({strip.Right + 2, 2, bmp->Width(), bmp->Height() - 2});
  box->Canvas()->Draw(0, 0, bmp);
}

void TRZEditorToolForm::PaintLeftRuler(TObject*) {
  TPaintBox* box = RulerLeftPaintBox;
  TBitmap* bmp = FLeftRulerBmp;
  bmp->SetSize(box->Width(), box->Height());
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect({0, 0, bmp->Width(), bmp->Height()});
  // The strip starts at 0, so ticks above it fall off the bitmap and only the part below the
  // client height needs covering later.
  const TRect strip{1, 0, bmp->Width() - 2, FScrollBox->ClientHeight()};
  c->Brush()->SetColor(clWhite);
  c->FillRect(strip);
  const float zoom = Zoom();
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetStyle(psSolid);
  int32_t pointer = strip.Top + FMousePos.Y + DrawForm->Top();
  bool onTick = false;
  c->Brush()->SetStyle(bsClear);
  for (const TRZERulerTick& t : RZERulerTicks(DrawForm->Top(), zoom, strip.Top, strip.Bottom)) {
    c->MoveTo(strip.Right - t.Length, t.Pos);
    c->LineTo(strip.Right, t.Pos);
    if (t.Length == 7) {
      // Written upwards (the font turned by 90 degrees), centred on the tick.
      const String text = IntToStr(t.Number);
      // Turned text runs upwards from its starting point, so it starts half its width below the
      // tick: a 10-pixel number at 80 runs from 85 to 75.
      c->TextOut(strip.Right - 7 - c->TextHeight(text), t.Pos + c->TextWidth(text) / 2, text);
    }
    if (t.Pos == pointer) onTick = true;
  }
  c->Brush()->SetStyle(bsSolid);
  if (FMouseIsIn) {
    const float z = zoom > 0 ? zoom : 1.0f;
    if (DrawForm->OverRectObject()) {
      const TRect r = DrawForm->OverRectObjectRect();
      c->Pen()->SetStyle(psDot);
      for (int32_t edge : {r.Top, r.Bottom}) {
        const int32_t y = strip.Top + int32_t(std::lround(edge * z)) + DrawForm->Top();
        c->Pen()->SetColor(RZERulerEdgeColor(edge));
        c->MoveTo(strip.Left, y);
        c->LineTo(strip.Right, y);
      }
    }
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(onTick ? clBlue : clRed);
    c->MoveTo(strip.Left, pointer);
    c->LineTo(strip.Right, pointer);
  }
  c->Brush()->SetColor(Color());
  c->FillRect({0, strip.Bottom, bmp->Width(), bmp->Height()});
  c->Brush()->SetColor(clGray);
  c->FillRect({1, strip.Bottom + 2, bmp->Width() - 2, bmp->Height()});
  box->Canvas()->Draw(0, 0, bmp);
}

} // namespace Korvane
