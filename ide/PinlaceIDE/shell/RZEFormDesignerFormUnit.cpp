/*
 * Lets the user edit a live form with the mouse. Each control on the form gets a hook that takes
 * its mouse messages away and sends them to the form in form coordinates, so the form's MouseDown,
 * MouseMove and MouseUp see the gestures in one place. MouseDown picks one gesture (create,
 * resize, move or band), MouseMove previews it, and MouseUp carries it out or CancelGesture undoes
 * it. Selected controls are marked by frames drawn in glow windows; UpdateSelection rebuilds them
 * from the designer's selection. Frames and hooks hold plain pointers to controls, so Notification
 * must drop them when a control is removed.
 */
#include "RZEFormDesignerFormUnit.h"

#include <algorithm>
#include <cstdlib>

#include "ComponentToolbarUnit.h"
#include "KVGlowWindow.h"
#include "Korvane.MainThread.h"
#include "RZEResizeOverlayWindow.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZPinBindingManager.h"
#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TComponentMsgHookObject)
KV_CLASS_IMPL(TFormDesignerControlFrame)
KV_CLASS_IMPL(TFormDesignerControlSingleFrame)
KV_CLASS_IMPL(TFormDesignerControlMultiFrame)
KV_CLASS_IMPL(TFormDesignerForm)

namespace {

constexpr int32_t HandleSize = 7;
// The form's sizing border: the last pixels of its client area at the right
// and the bottom (a parented window of the layer has no frame of its own).
constexpr int32_t SizeBorder = 4;

// Half open on both axes: a box at 10 covers pixels 10 to 16.
bool InBox(const TPoint& P, int32_t ALeft, int32_t ATop) {
  return ALeft <= P.X && P.X < ALeft + HandleSize && ATop <= P.Y && P.Y < ATop + HandleSize;
}

enum THandle { hLeft, hRight, hTop, hBottom, hTopLeft, hBottomLeft, hTopRight, hBottomRight };

// The hit box of a handle in the form's client coordinates.
TPoint HandleBox(THandle AHandle, const TRect& B) {
  // For bounds with left 10, top 20, width 100 and height 50, the right handle's box starts at
  // (109, 42), the bottom one's at (57, 69) and the left one's at (10, 45). Boxes on the right and
  // bottom start on the control's last pixel and so reach 6 pixels outside it.
  const int32_t L = B.Left, T = B.Top, W = B.Width(), H = B.Height();
  switch (AHandle) {
  case hRight: return {L + W - 1, T + H / 2 - 3};
  case hBottom: return {L + W / 2 - 3, T + H - 1};
  case hBottomRight: return {L + W - 1, T + H - 1};
  case hLeft: return {L, T + H / 2};
  case hTop: return {L + W / 2 - 3, T};
  case hTopLeft: return {L, T};
  case hTopRight: return {L + W - 1, T};
  case hBottomLeft: return {L, T + H - 1};
  }
  return {};
}

TCursor HandleCursor(THandle AHandle) {
  switch (AHandle) {
  case hLeft:
  case hRight: return crSizeWE;
  case hTop:
  case hBottom: return crSizeNS;
  case hTopLeft:
  case hBottomRight: return crSizeNWSE;
  case hTopRight:
  case hBottomLeft: return crSizeNESW;
  }
  return crDefault;
}

// The new bounds of a control whose handle is dragged to P (edges at the pointer, never below 1 pixel).
TRect Resized(THandle AHandle, const TRect& B, const TPoint& P) {
  int32_t left = B.Left, top = B.Top, width = B.Width(), height = B.Height();
  const int32_t right = B.Right, bottom = B.Bottom;
  const bool west = AHandle == hLeft || AHandle == hTopLeft || AHandle == hBottomLeft;
  const bool east = AHandle == hRight || AHandle == hBottomRight || AHandle == hTopRight;
  const bool north = AHandle == hTop || AHandle == hTopLeft || AHandle == hTopRight;
  const bool south = AHandle == hBottom || AHandle == hBottomRight || AHandle == hBottomLeft;
  // Right and bottom edges are exclusive and land on the pointer: with left 10, a pointer at 60
  // gives width 50, and one at 5 gives the minimum of 1.
  if (east) width = std::max(1, P.X - left);
  // The opposite edge stays fixed, so left is computed from the limited width. With right at 110,
  // a pointer at 150 gives width 1 and left 109; the control stops there instead of being pushed
  // along.
  if (west) {
    width = std::max(1, right - P.X);
    left = right - width;
  }
  if (south) height = std::max(1, P.Y - top);
  if (north) {
    height = std::max(1, bottom - P.Y);
    top = bottom - height;
  }
  return {left, top, left + width, top + height};
}

// Needed because a band dragged up or to the left has its right or bottom edge before its left or
// top.
TRect Normalized(const TRect& R) {
  return {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
          std::max(R.Top, R.Bottom)};
}

// The macros read signed 16-bit values, which keeps the negative coordinates that occur with a
// captured mouse or a screen left of the main one.
TPoint MessagePoint(const TMessage& M) { return {GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}; }

} // namespace

// ---------------------------------------------------------------------------
// The hook of a control on the form

TComponentMsgHookObject::TComponentMsgHookObject(TControl* AComponent, TFormDesignerForm* AForm)
    : FComponentMsgProc(AComponent->WindowProc()), FComponent(AComponent), FForm(AForm) {
  // The control's previous procedure is saved by the initialiser before this line replaces it; it
  // is needed for forwarding and for putting back.
  FComponent->SetWindowProc(TWndMethod(this, &TComponentMsgHookObject::ComponentHookWndProc));
}

// Writes to the control, so FComponent has to be null or still alive at this point.
TComponentMsgHookObject::~TComponentMsgHookObject() {
  if (FComponent) FComponent->SetWindowProc(FComponentMsgProc);
}

void TComponentMsgHookObject::ComponentHookWndProc(TMessage& M) {
  // Passes the message to the procedure that was in place before the hook. Going through the
  // control's current WindowProc would come straight back here.
  auto own = [&] {
    if (FComponentMsgProc) FComponentMsgProc(M);
    else if (FComponent) FComponent->WndProc(M);
  };
  switch (M.Msg) {
  case WM_MOVE:
    own();
    return;
  // The control never sees the focus message, and the form is left with no active control, so it
  // doesn't behave as if it were in use.
  case WM_SETFOCUS:
    FForm->SetActiveControl(nullptr);
    return;
  // The form chooses the cursor, since handles and sizing edges are known only there.
  case WM_SETCURSOR:
    FForm->Dispatch(M);
    return;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP: {
    // The form expects its own client coordinates: a press at (5, 6) in a control placed at (40,
    // 30) arrives as (45, 36). The change is made on a copy, and only the result goes back into
    // the caller's message.
    const TPoint p = FComponent->ClientToParent(MessagePoint(M), FForm);
    TMessage m = M;
    m.LParam = PointToLParam(p.X, p.Y);
    FForm->Dispatch(m);
    M.Result = m.Result;
    return;
  }
  // Dropped for both control and form, so the second press of a double click neither triggers the
  // control nor starts a gesture.
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDBLCLK:
    return;
  default:
    own();
  }
}

// ---------------------------------------------------------------------------
// Frames

TFormDesignerControlFrame::TFormDesignerControlFrame(TControl* AControl, TFormDesignerForm* AForm)
    : FControl(AControl), FGlowBitmap(TBitmap::Create()), FForm(AForm) {
  // Placed and sized by the first UpdateGlow, to the part of the form it shows on.
  FGlowBitmap->SetPixelFormat(pf32bit);
  // Starts with an empty size. Shape changes reported by the window go to UpdateGlowShape, which
  // queues a redraw instead of drawing inside the callback.
  FGlowWindow =
      Ref<IKVGlowWindow>(TKVGlowWindow::Create(FForm->Handle(), TPoint{FControl->Left(), FControl->Top()}, TSize{0, 0},
                                               TKVGlowWindowChange([this](HWND) { UpdateGlowShape(); })));
}

// UpdateGlow calls the virtual RenderOverlay, which a base constructor could not route to the
// derived frame; hence the first drawing happens here.
void TFormDesignerControlFrame::AfterConstruction() {
  TInterfacedObject::AfterConstruction();
  // Drawn once the frame's own kind is known.
  FGlowWindow->Show();
  UpdateGlow();
}

TFormDesignerControlFrame::~TFormDesignerControlFrame() {
  // No queued redraw runs on a freed frame.
  ProcessMainThreadExecuteQueue(this);
  RemoveMainThreadExecute(this);
  // The window goes before the bitmap, because the bitmap is what it was last given to show.
  if (FGlowWindow) FGlowWindow->Hide();
  FGlowWindow = nullptr;
  FreeObject(FGlowBitmap);
}

// True while the control is being destroyed or, for a windowed control, while its handle is.
// Reading bounds or drawing is pointless then, and both update methods return early.
bool TFormDesignerControlFrame::Destroying() const {
  if (FControl->ComponentState().Contains(csDestroying)) return true;
  auto* win = dynamic_cast<TWinControl*>(FControl);
  return win && win->ControlState().Contains(csDestroyingHandle);
}

// The redraw is queued under this frame as its key, which is how the destructor can find and
// remove it.
void TFormDesignerControlFrame::UpdateGlowShape() {
  if (Destroying() || !FControl->Parent()) return;
  MainThreadExecute(this, true, TProc<>([this] { UpdateGlow(); }), true);
}

// The frame is the control plus 3 pixels around it, moved by the offset of a
// move in progress. Its window and picture cover only the part of it on the
// visible part of the form: a control far larger than the form (its size
// read so from a file) costs no more than the form itself.
void TFormDesignerControlFrame::UpdateGlow() {
  if (Destroying() || !FGlowWindow) return;
  // The form's own frame (the form selected with controls) is around its
  // client area, wherever the form sits in its parent, and a move leaves it.
  const bool form = FControl == FForm;
  // During a move the controls keep their bounds until the release; only the frames are shifted by
  // the offset.
  const TPoint offset = !form && FForm->InComponentMove() ? FForm->LastMoveOffset() : TPoint{0, 0};
  const TRect b = form ? FForm->ClientRect() : FControl->BoundsRect();
  // In 64 bits: the bounds of a huge control plus the margin overflow 32.
  const int64_t left = int64_t(b.Left) + offset.X - 3, top = int64_t(b.Top) + offset.Y - 3;
  // The extra 7 is 3 pixels before the control and 4 after it. A control of width 100 at left 10
  // gives a frame from 7 to 114, 107 pixels wide, just enough for a 7-pixel handle that starts at
  // 99 within the frame.
  const int64_t right = left + b.Width() + 7, bottom = top + b.Height() + 7;
  // The visible part of the form in its client coordinates (its client area when hidden).
  TRect shown = FForm->ClientRect();
  // Asked only of an existing handle, so that measuring doesn't create the window. The region
  // comes in screen coordinates and is shifted to client ones; if the call fails, the client area
  // set above stays in use.
  if (FForm->HandleAllocated()) {
    HRGN visible = CreateRectRgn(0, 0, 0, 0);
    if (GetVisibleRgn(FForm->Handle(), visible, true) != RGN_ERROR) {
      const TPoint origin = FForm->ClientToScreen({0, 0});
      OffsetRgn(visible, -origin.X, -origin.Y);
      GetRgnBox(visible, &shown);
    }
    DeleteObject(visible);
  }
  // Clamping in 64 bits makes the narrowing safe from overflow. With a visible width of 523, a
  // control of width 2000 at left -50 has a frame from -53 to 1954, which becomes left 0 and width
  // 523.
  const int32_t l = int32_t(std::clamp<int64_t>(left, shown.Left, shown.Right));
  const int32_t t = int32_t(std::clamp<int64_t>(top, shown.Top, shown.Bottom));
  const int32_t w = int32_t(std::clamp<int64_t>(right, shown.Left, shown.Right)) - l;
  const int32_t h = int32_t(std::clamp<int64_t>(bottom, shown.Top, shown.Bottom)) - t;
  if (w <= 0 || h <= 0) {
    // Nothing of it shows.
    FGlowWindow->SetBitmap(nullptr, TPoint{l, t}, TSize{0, 0});
    return;
  }
  FGlowBitmap->SetSize(w, h);
  {
    CXGraphics g(FGlowBitmap->Canvas()->Graphics());
    g->ResetTransform();
    g->ResetClip();
    // The bitmap is reused from one drawing to the next, so old pixels would show through wherever
    // the overlay draws nothing.
    g->Clear(0x00000000);
    // The overlay draws from the frame's own top-left corner.
    g->TranslateTransform(float(left - l), float(top - t));
    RenderOverlay(g);
    g->ResetTransform();
    // Finishes pending drawing before the bitmap is handed to the window.
    g->Flush();
  }
  FGlowWindow->SetBounds(l, t, w, h);
  FGlowWindow->SetBitmap(FGlowBitmap, TPoint{l, t}, TSize{w, h});
}

namespace {

// Draws in frame coordinates, where the control starts at (3, 3). The outline sits on half pixels
// so that a pen of width 1 covers whole ones: for width 100 it runs from 3.5 to 102.5, that is
// over pixels 3 to 102.
void RenderFrame(const CXGraphics& G, const TControl* AControl) {
  const float w = float(AControl->Width()), h = float(AControl->Height());
  TCXSolidBrush fill(0x640000FF);
  G->FillRectangle(fill, 3.0f, 3.0f, w, h);
  TCXPen outline(0xFFFF0000, 1.0f);
  outline.SetDashStyle(DashStyleDot);
  G->DrawRectangle(outline, 3.5f, 3.5f, w - 1, h - 1);
}

} // namespace

void TFormDesignerControlMultiFrame::RenderOverlay(const CXGraphics& G) { RenderFrame(G, FControl); }

void TFormDesignerControlSingleFrame::RenderOverlay(const CXGraphics& G) {
  RenderFrame(G, FControl);
  const int32_t w = FControl->Width(), h = FControl->Height();
  TCXSolidBrush red(0xFFFF0000);
  // With the 3-pixel margin, an ellipse 7 wide at 0 is centred on the control's first pixel, and
  // one at w - 1 on its last. For width 100 the handles start at 0, 50 and 99.
  for (int32_t x : {0, w / 2, w - 1})
    for (int32_t y : {0, h / 2, h - 1}) {
      if (x == w / 2 && y == h / 2) continue;
      G->FillEllipse(red, float(x), float(y), 7.0f, 7.0f);
    }
}

bool TFormDesignerControlSingleFrame::GetMouseCursor(const TPoint& P, TCursor& ACursor) {
  const TRect b = FControl->BoundsRect();
  for (THandle h : {hLeft, hRight, hTop, hBottom, hTopLeft, hBottomLeft, hTopRight, hBottomRight}) {
    const TPoint box = HandleBox(h, b);
    if (InBox(P, box.X, box.Y)) {
      ACursor = HandleCursor(h);
      return true;
    }
  }
  return TFormDesignerControlFrame::GetMouseCursor(P, ACursor);
}

bool TFormDesignerControlSingleFrame::GetStartMove(const TPoint& P, TProc<TPoint>& AMoveProc) {
  const TRect b = FControl->BoundsRect();
  // The first box that holds the point wins. On a 4 x 4 control at (10, 10), the point (13, 13)
  // lies in the boxes of both the right and the left handle, and the right one is taken.
  for (THandle h : {hRight, hBottom, hBottomRight, hLeft, hTop, hTopLeft, hTopRight, hBottomLeft}) {
    const TPoint box = HandleBox(h, b);
    if (!InBox(P, box.X, box.Y)) continue;
    // Each call works from the control's present bounds and the absolute pointer position, so
    // nothing adds up between calls; the edge opposite the handle stays put. The closure holds the
    // frame by plain pointer and must not outlive it.
    AMoveProc = TProc<TPoint>([this, h](TPoint APointer) {
      FControl->SetBoundsRect(Resized(h, FControl->BoundsRect(), APointer));
      UpdateGlow();
    });
    return true;
  }
  return TFormDesignerControlFrame::GetStartMove(P, AMoveProc);
}

// ---------------------------------------------------------------------------
// The form

TFormDesignerForm::TFormDesignerForm(TComponent* AComponent, const Ref<IDesigner>& ADesigner,
                                     TEditorDesigner* AEditorDesigner, TQMABasicComponentImages* AComponentImages,
                                     TCustomImageList* AUndoImageList, TComponentToolbarForm* AComponentToolbarForm,
                                     const TProc<>& AOnDestroy)
    : TForm(AComponent), FComponentToolbarForm(AComponentToolbarForm), FDesigner(ADesigner),
      FEditorDesigner(AEditorDesigner) {
  // 1. The graph's component-created callback: a control read onto the form is parented and hooked.
  const TProc<TComponent*> created([this](TComponent* AComponent) {
    // Components that are not controls are left alone: they have no parent window and no messages
    // to hook.
    if (auto* control = dynamic_cast<TControl*>(AComponent)) {
      control->SetParent(this);
      AddComponentHook(control);
    }
  });
  // The form's stored look.
  SetClientSize(523, 360);
  SetCaption("FormDesignerForm");
  SetColor(clBtnFace);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  // 3., 4.
  GridStep = 8;
  // One tile of the grid: all pixels clear but the first. Paint repeats it from the client origin,
  // giving dots at 0, 8, 16 and so on.
  FGridBmp = CXBitmap(TCXBitmap::Create(GridStep, GridStep));
  for (int32_t y = 0; y < GridStep; ++y)
    for (int32_t x = 0; x < GridStep; ++x) FGridBmp->SetPixel(x, y, 0x00000000);
  FGridBmp->SetPixel(0, 0, 0xFF000000);
  // 5.
  TRZPinBindingManager::Create(this);
  // 6. The unit's edits are steps of the root diagram, which stores the
  // units and whose lists Undo and Redo walk: the unit takes none of its own.
  FGraph = Ref<IRZEGraph>(TRZEGraph::Create("Form1", this, Ref<IRZEDesignerInterface>(FEditorDesigner),
                                            AComponentImages, AUndoImageList, true, false, AOnDestroy, created));
  // 7., 8., 9.
  if (FEditorDesigner) FEditorDesigner->SetRootComponent(this);
  // Registered by plain interface on the form, so BeforeDestruction has to take it out again.
  if (FDesigner) FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  if (auto* graph = dynamic_cast<TRZEGraph*>(FGraph.Get())) graph->GetProxiesList()->GetComponentProxy(this, true);
}

TFormDesignerForm::~TFormDesignerForm() = default;

// Unregisters first, so no selection change can rebuild frames during teardown. The frames point
// to the form and its controls and are released while these are still whole.
void TFormDesignerForm::BeforeDestruction() {
  if (FDesigner) FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  FControlFrames.clear();
  FSelectOverlayWindow = nullptr;
  TForm::BeforeDestruction();
}

// Called both from the graph's callback and from MouseUp, hence the check. A second hook on a
// control would save the first hook as the control's own procedure.
void TFormDesignerForm::AddComponentHook(TControl* AControl) {
  for (const Ref<TComponentMsgHookObject>& h : FComponentHooks)
    if (h->Component() == AControl) return;
  FComponentHooks.push_back(Ref<TComponentMsgHookObject>(TComponentMsgHookObject::Create(AControl, this)));
}

Ref<IArrayList<TRect>> TFormDesignerForm::GetObjectRectangles() {
  Ref<IArrayList<TRect>> out(TArrayList<TRect>::Create());
  out->Add(BoundsRect());
  return out;
}

// FInHitTest makes WndProc give the raw hit code and skip OnUpdateMouse; a handler of that event
// which calls this method would otherwise recurse without end.
bool TFormDesignerForm::GetShowMousePos() {
  FInHitTest = true;
  const TPoint p = Mouse->CursorPos();
  const LRESULT code = Perform(WM_NCHITTEST, 0, PointToLParam(p.X, p.Y));
  FInHitTest = false;
  return code != HTRIGHT && code != HTBOTTOM && code != HTBOTTOMRIGHT;
}

TObjectList TFormDesignerForm::Selection() const { return FDesigner ? FDesigner->GetSelection() : TObjectList{}; }

void TFormDesignerForm::Select(const TObjectList& AList) {
  if (FDesigner) FDesigner->SetSelection(AList);
  if (FGraph) FGraph->RefreshSelection();
}

// Discards all frames and builds new ones. Two buttons and a component that isn't a control give
// two frames without handles; a single button gives one with handles; the form selected alone
// gives none. Without a window handle no frame can be made, as its glow window needs one.
void TFormDesignerForm::UpdateSelection() {
  std::vector<TControl*> controls;
  for (TObject* o : Selection())
    if (auto* c = dynamic_cast<TControl*>(o)) controls.push_back(c);
  FControlFrames.clear();
  if (controls.empty() || !HandleAllocated()) return;
  if (controls.size() == 1) {
    if (controls[0] != this)
      FControlFrames.push_back(
          Ref<IFormDesignerControlFrame>(TFormDesignerControlSingleFrame::Create(controls[0], this)));
    return;
  }
  for (TControl* c : controls)
    FControlFrames.push_back(Ref<IFormDesignerControlFrame>(TFormDesignerControlMultiFrame::Create(c, this)));
}

void TFormDesignerForm::Paint() {
  TForm::Paint();
  // Done once, at the first paint. Until then FSelectOverlayWindow is null, which its users check.
  if (!FPainted) {
    FPainted = true;
    if (!FGraph || FGraph->GetMode() == dmDesign) SetDesigning(true, true);
    FSelectOverlayWindow = Ref<IRZEResizeOverlayWindow>(TRZEResizeOverlayWindow::Create(this, nullptr));
  }
  CXGraphics g(Canvas()->Graphics());
  TCXTextureBrush grid(CXImage(FGridBmp.Get()));
  g->FillRectangle(grid, 0.0f, 0.0f, float(ClientWidth()), float(ClientHeight()));
  g->Flush();
}

void TFormDesignerForm::Resize() {
  TForm::Resize();
  if (OnDesignResize) OnDesignResize();
}

LRESULT TFormDesignerForm::EdgeHitTest(const TPoint& P) const {
  // Points outside count as client, so a captured pointer beyond the form is not taken for an
  // edge. In a client area of 523 x 360 the right border starts at X 519 and the bottom one at Y
  // 356; (520, 358) is the corner.
  if (P.X < 0 || P.Y < 0 || P.X >= ClientWidth() || P.Y >= ClientHeight()) return HTCLIENT;
  const bool right = P.X >= ClientWidth() - SizeBorder, bottom = P.Y >= ClientHeight() - SizeBorder;
  return right && bottom ? HTBOTTOMRIGHT : right ? HTRIGHT : bottom ? HTBOTTOM : HTCLIENT;
}

// The form's own edges come before the handles of frames, the same precedence that MouseDown gives
// them.
void TFormDesignerForm::SelectCursor(const TPoint& APoint) {
  switch (EdgeHitTest(APoint)) {
  case HTRIGHT: Screen->SetCursor(crSizeWE); return;
  case HTBOTTOM: Screen->SetCursor(crSizeNS); return;
  case HTBOTTOMRIGHT: Screen->SetCursor(crSizeNWSE); return;
  default: break;
  }
  for (const Ref<IFormDesignerControlFrame>& f : FControlFrames) {
    TCursor cursor = crDefault;
    if (f->GetMouseCursor(APoint, cursor)) {
      Screen->SetCursor(cursor);
      return;
    }
  }
  Screen->SetCursor(crDefault);
}

void TFormDesignerForm::EndCapture() {
  if (MouseCapture()) SetMouseCapture(false);
}

void TFormDesignerForm::ShowBand() {
  if (!FSelectOverlayWindow) return;
  // FMouseRect keeps the press as its first corner, so it may be reversed: a press at (50, 50)
  // dragged to (20, 30) is stored as {50, 50, 21, 31} and shown as {21, 31, 50, 50}, in screen
  // coordinates.
  const TRect r = Normalized(FMouseRect);
  const TPoint s = ClientToScreen({r.Left, r.Top});
  FSelectOverlayWindow->Show(s.X, s.Y, r.Width(), r.Height());
}

// The capture is lost before the release (another window took the mouse,
// the form hid): the gesture ends as if never made. A band or a creation
// selects and makes nothing, a move moves nothing and its frames go back, a
// resize puts the bounds it started from back; nothing is modified.
void TFormDesignerForm::CancelGesture() {
  if (FInComponentsSelect || FInComponentCreationSelect) {
    FInComponentsSelect = FInComponentCreationSelect = false;
    if (FSelectOverlayWindow) FSelectOverlayWindow->Hide();
  }
  const bool moving = FInComponentMove;
  FInComponentMove = false;
  FLastMoveOffset = {0, 0};
  // A set FMoveProc marks a resize in progress. The members are cleared before the bounds go back,
  // so code run by that change finds no gesture active, and the offset is zero before the frames
  // are redrawn.
  TControl* resized = FMoveProc ? FResizeControl : nullptr;
  FMoveProc = nullptr;
  FResizeControl = nullptr;
  if (resized && resized->BoundsRect() != FResizeStartBounds) resized->SetBoundsRect(FResizeStartBounds);
  if (moving || resized)
    for (const Ref<IFormDesignerControlFrame>& f : FControlFrames) f->UpdateGlow();
}

void TFormDesignerForm::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  // A press starts a gesture of its own (one whose release never came
  // leaves nothing behind).
  FMoveProc = nullptr;
  FInComponentMove = false;
  FLastMouseDownPoint = {X, Y};
  FMouseRect = {X, Y, X + 1, Y + 1};
  FFormIsSelected = false;
  FResizeControl = nullptr;
  // With a component chosen in the toolbar, a press anywhere starts a creation, even on a control,
  // a handle or the form's edge.
  if (FComponentToolbarForm && FComponentToolbarForm->IsComponentSelected()) {
    FInComponentCreationSelect = true;
    SetMouseCapture(true);
    ShowBand();
    return;
  }
  // The right and bottom edges size the form.
  if (const LRESULT edge = EdgeHitTest({X, Y}); edge != HTCLIENT) {
    FResizeControl = this;
    FResizeStartBounds = BoundsRect();
    // The pixel under the pointer becomes the last one of the client area, hence the + 1: a
    // pointer at X 522 gives width 523. Each single edge leaves the other dimension as it is.
    FMoveProc = TProc<TPoint>([this, edge](TPoint P) {
      SetClientSize(edge == HTBOTTOM ? ClientWidth() : std::max(1, P.X + 1),
                    edge == HTRIGHT ? ClientHeight() : std::max(1, P.Y + 1));
    });
    SetMouseCapture(true);
    return;
  }
  // Takes the first frame with a handle under the press and saves the control's bounds, which
  // CancelGesture restores and MouseUp compares against.
  auto startResize = [&]() {
    for (const Ref<IFormDesignerControlFrame>& f : FControlFrames) {
      TProc<TPoint> proc;
      if (f->GetStartMove({X, Y}, proc)) {
        FMoveProc = proc;
        FResizeControl = f->GetControl();
        FResizeStartBounds = FResizeControl->BoundsRect();
        return true;
      }
    }
    return false;
  };
  if (TControl* hit = ControlAtPos({X, Y}, true, true)) {
    TObjectList sel = Selection();
    const auto at = std::find(sel.begin(), sel.end(), static_cast<TObject*>(hit));
    // A plain press on a control already selected leaves the selection alone, so a group can be
    // dragged by one of its members.
    if (at != sel.end()) {
      if (AShift.Contains(ssShift)) {
        // Taken out of the selection: the press moves and sizes nothing (the
        // rest of the selection stays where it is).
        sel.erase(at);
        Select(sel);
        return;
      }
    } else {
      if (AShift.Contains(ssShift)) sel.push_back(hit);
      else sel = {hit};
      Select(sel);
    }
    // Sizing is tried first; a press on a control that hits no handle begins a move.
    if (!startResize()) {
      FInComponentMove = true;
      FLastMoveOffset = {0, 0};
    }
    return;
  }
  // Handles reach outside their control, where no control is found under the pointer, so they are
  // tried again before a band begins.
  if (startResize()) return;
  // The band: the form holds the pointer until the release or a capture loss.
  SetMouseCapture(true);
  FFormIsSelected = true;
  FInComponentsSelect = true;
  FMouseRect = {X, Y, X + 1, Y + 1};
}

void TFormDesignerForm::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseMove(AShift, X, Y);
  if (FMoveProc) {
    FMoveProc({X, Y});
  } else if (FInComponentCreationSelect || FInComponentsSelect) {
    // The inner max keeps the upper limit at 0 or more for an empty client area; std::clamp is
    // undefined when the limits are reversed. At width 523, X stays within 0 to 522 and the band
    // ends at 523 at most.
    const int32_t x = std::clamp(X, 0, std::max(0, ClientWidth() - 1));
    const int32_t y = std::clamp(Y, 0, std::max(0, ClientHeight() - 1));
    FMouseRect.Right = x + 1;
    FMouseRect.Bottom = y + 1;
    ShowBand();
  } else if (FInComponentMove) {
    // Measured from the press, not added up from move to move.
    FLastMoveOffset = {X - FLastMouseDownPoint.X, Y - FLastMouseDownPoint.Y};
    for (const Ref<IFormDesignerControlFrame>& f : FControlFrames) f->UpdateGlow();
  } else {
    SelectCursor({X, Y});
  }
  if (OnUpdateMouse) OnUpdateMouse();
}

void TFormDesignerForm::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseUp(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  EndCapture();
  if (FMoveProc) {
    // Applied once more at the release point, which may differ from the last move seen. The
    // designer is told of a change only if the bounds really differ from those at the press.
    FMoveProc({X, Y});
    FMoveProc = nullptr;
    if (FResizeControl && FResizeControl->BoundsRect() != FResizeStartBounds && FDesigner) FDesigner->Modified();
    FResizeControl = nullptr;
  }
  if (FInComponentCreationSelect) {
    FInComponentCreationSelect = false;
    if (FSelectOverlayWindow) FSelectOverlayWindow->Hide();
    // The control takes the band's rectangle: a release past the client area
    // counts where the band stopped.
    X = std::clamp(X, 0, std::max(0, ClientWidth() - 1));
    Y = std::clamp(Y, 0, std::max(0, ClientHeight() - 1));
    Ref<IClassTypeInfo> type;
    if (FComponentToolbarForm && FEditorDesigner && FComponentToolbarForm->GetComponentClass(type)) {
      const bool running = FGraph && FGraph->GetMode() != dmDesign;
      if (TComponent* component = FEditorDesigner->CreateComponent(type, running)) {
        auto* control = dynamic_cast<TControl*>(component);
        if (control) control->SetParent(this);
        // Outside design mode nothing is being read from a file, so Loaded is called by hand,
        // after the parent is set.
        if (running) component->Loaded();
        // Packs the release point with X in the low word and Y in the high word: (40, 30) becomes
        // 40 + 30 * 65536 = 1966120.
        component->SetDesignInfo(int32_t(uint32_t(uint16_t(X)) | (uint32_t(uint16_t(Y)) << 16)));
        if (control) {
          const TPoint p = FLastMouseDownPoint;
          int32_t width = control->Width(), height = control->Height();
          // A drag of more than 2 pixels on either axis sets the size; less counts as a click and
          // keeps the control's own. From (40, 30) to (139, 79) gives 100 x 50; to (42, 32) keeps
          // the default.
          if (std::abs(p.X - X) > 2 || std::abs(p.Y - Y) > 2) {
            width = std::abs(p.X - X) + 1;
            height = std::abs(p.Y - Y) + 1;
          }
          control->SetBounds(std::min(p.X, X), std::min(p.Y, Y), width, height);
          AddComponentHook(control);
          Select({control});
        }
      }
      SetActiveControl(nullptr);
      Invalidate();
      // Holding Ctrl at the release keeps the toolbar's choice, so the next press creates another
      // of the same type.
      if (!AShift.Contains(ssCtrl)) FComponentToolbarForm->ClearSelection();
    }
  }
  if (FInComponentsSelect) {
    FInComponentsSelect = false;
    if (FSelectOverlayWindow) FSelectOverlayWindow->Hide();
    const TRect r = Normalized(FMouseRect);
    TObjectList inside;
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      const TRect b = c->BoundsRect();
      // Strict on all four sides: a control that only touches the band's edge, or sticks out of
      // it, is not selected. An empty result, as from a plain click on the background, selects the
      // form itself.
      if (r.Left < b.Left && r.Top < b.Top && b.Right < r.Right && b.Bottom < r.Bottom) inside.push_back(c);
    }
    if (inside.empty()) inside.push_back(this);
    Select(inside);
  }
  if (FInComponentMove) {
    // Cleared before the controls move: UpdateGlow adds the offset while a move is in progress,
    // and the frames would otherwise be shifted twice.
    FInComponentMove = false;
    MoveSelectedComponents({X - FLastMouseDownPoint.X, Y - FLastMouseDownPoint.Y});
  }
}

void TFormDesignerForm::MoveSelectedComponents(const TPoint& AOffset) {
  bool moved = false;
  for (const Ref<IFormDesignerControlFrame>& f : FControlFrames) {
    TControl* c = f->GetControl();
    // The form can be among the selected but is never moved. A click without movement has offset
    // (0, 0) and so reports no modification.
    if (c != this && (AOffset.X != 0 || AOffset.Y != 0)) {
      c->SetBounds(c->Left() + AOffset.X, c->Top() + AOffset.Y, c->Width(), c->Height());
      moved = true;
    }
    f->UpdateGlow();
  }
  // Only a change of bounds is a modification.
  if (moved && FDesigner) FDesigner->Modified();
}

void TFormDesignerForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TForm::Notification(AComponent, AOperation);
  // Forget comes before the erase because the hook's destructor writes to the control it holds,
  // and that control is going away. Frames of the control are dropped for the same reason, and
  // with them any resize in progress, whose closure may point to such a frame.
  if (AOperation == opRemove && AComponent != this) {
    for (auto it = FComponentHooks.begin(); it != FComponentHooks.end(); ++it)
      if ((*it)->Component() == AComponent) {
        (*it)->Forget();
        FComponentHooks.erase(it);
        break;
      }
    std::erase_if(FControlFrames, [AComponent](const Ref<IFormDesignerControlFrame>& f) {
      return f->GetControl() == AComponent;
    });
    if (FResizeControl == AComponent) {
      FResizeControl = nullptr;
      FMoveProc = nullptr;
    }
  }
  // The form itself is not reported to the editor designer; other components are, with a flag on
  // insertion that tells whether the form is still loading.
  if (!FEditorDesigner || AComponent == this) return;
  if (AOperation == opInsert)
    FEditorDesigner->ComponentAdded(AComponent, ComponentState().Contains(csLoading));
  else if (AOperation == opRemove)
    FEditorDesigner->ComponentRemoved(AComponent);
}

void TFormDesignerForm::WndProc(TMessage& M) {
  switch (M.Msg) {
  case WM_NCHITTEST:
    TForm::WndProc(M);
    // The message carries screen coordinates. Only a plain client hit is refined; other codes from
    // the base class stay as they are.
    if (M.Result == HTCLIENT) M.Result = EdgeHitTest(ScreenToClient(MessagePoint(M)));
    // Turns off caption, buttons and the left and top borders, leaving right, bottom and their
    // corner as the places to size the form. A query from GetShowMousePos skips this.
    if (!FInHitTest) {
      switch (M.Result) {
      case HTCAPTION:
      case HTSYSMENU:
      case HTMENU:
      case HTMINBUTTON:
      case HTMAXBUTTON:
      case HTCLOSE:
      case HTHELP:
      case HTLEFT:
      case HTTOP:
      case HTTOPLEFT:
      case HTBOTTOMLEFT: M.Result = HTNOWHERE; break;
      default: break;
      }
      if (OnUpdateMouse) OnUpdateMouse();
    }
    return;
  case WM_SETCURSOR: {
    TForm::WndProc(M);
    SelectCursor(ScreenToClient(Mouse->CursorPos()));
    // A result of 1 tells Windows the cursor has been set, so it isn't replaced by further
    // processing.
    M.Result = 1;
    return;
  }
  case CM_MOUSELEAVE:
    TForm::WndProc(M);
    if (OnUpdateMouse) OnUpdateMouse();
    return;
  // Ends the gesture after the base class has done its own part, restoring what the gesture had
  // changed.
  case CM_CANCELMODE:
    TForm::WndProc(M);
    CancelGesture();
    return;
  default: TForm::WndProc(M);
  }
}

} // namespace Korvane
