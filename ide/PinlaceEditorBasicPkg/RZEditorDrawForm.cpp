/*
 * Hosts one diagram graph on a borderless window: mouse, keys, drags and menu commands are passed
 * to the graph, and its picture is painted through an off-screen bitmap. LinkToGraph and DoUnlink
 * set and clear FGraph, and the other methods have to cope with it being null. PrepareMenu and the
 * component methods record what was hit in the Hit fields; the click handlers of the menus read
 * those fields later, so they are valid just for the graph that is linked. Undoable edits such as
 * cut, paste and delete go through StepGraph, which may be a different graph from the one shown.
 */
#include "RZEditorDrawForm.h"

#include <cmath>

#include "Korvane.Pinlace.Clipboard.h"
#include "RZEDragComponent.h"
#include "RZEditorComponent.h"
#include "RZEditorGraph.h"
#include "RZEditorUndo.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

KV_CLASS_IMPL(TRZDrawForm)

const char* const RZEClipboardProduct = "Pinlace Studio - Graphical Programming";

namespace {
// Marks the clipboard items so that the constructor can find them. Component editor items use the
// same Tag property for their command index, but they are added after the constructor's loop has
// run, so an equal number does no harm.
constexpr int64_t CommonTag = 222;
constexpr uint16_t VK_Esc = 27, VK_Del = 46;
// Runs AProc and shows what the graph reported meanwhile (items skipped, a
// paste not completed, no undo snapshot taken) in one message box, at once:
// the graph's own listener is put back after.
void Reporting(IRZEGraph* AGraph, const TProc<>& AProc) {
  // The text is gathered while AProc runs and the box opens after it has finished, so several
  // reports give one box and an empty text gives none.
  const String report = GRZECollectReports(AGraph, AProc);
  if (!report.empty()) MessageBox(0, report, "", MB_OK);
}
} // namespace

// The bitmap has no owner component and is freed in the destructor. The menus and the timer are
// created with this form as owner, which frees them.
TRZDrawForm::TRZDrawForm(TComponent* AOwner) : TForm(AOwner), FDrawBmp(TBitmap::Create()) {
  SetBorderStyle(bsNone);
  SetKeyPreview(true);
  SetTabStop(true);
  FDrawBmp->SetPixelFormat(pf24bit);
  PopupMenu1 = TPopupMenu::Create(this);
  PopupMenu1->SetAutoPopup(false);
  PopupMenu1->OnPopup = TNotifyEvent(this, &TRZDrawForm::PopupMenuPopup);
  DropDowmMenu = TPopupMenu::Create(this);
  RefreshSizeTimer = TTimer::Create(this);
  RefreshSizeTimer->SetEnabled(false);
  // The timer serves to run the shrink from the message loop shortly after the change, outside the
  // call that changed the size.
  RefreshSizeTimer->SetInterval(1);
  RefreshSizeTimer->SetOnTimer(TNotifyEvent(this, &TRZDrawForm::RefreshSizeTimerTimer));

  // The order of these calls is the order in the menu. ComponentEditorSeparatorItem has to stay
  // first of the fixed items, because PrepareMenu deletes everything above it as commands of the
  // previous component.
  ComponentEditorSeparatorItem = AddItem("-", -1, 0, false, nullptr);
  DisconnectPinItem = AddItem("Disconnect pin", 8, 0, false, &TRZDrawForm::DisconnectPinClick);
  CancelConnectionItem = AddItem("Cancel connection", 8, VK_Esc, false, &TRZDrawForm::CancelConnectionClick);
  LinkSeparatorItem = AddItem("-", -1, 0, false, nullptr);
  DisconnectLinkItem = AddItem("Disconnect link", 8, 0, false, &TRZDrawForm::DisconnectLinkClick);
  PinListSeparatorItem = AddItem("-", -1, 0, false, nullptr);
  DisconnectPinListItem = AddItem("Disconnect All Pins", 8, 0, false, &TRZDrawForm::DisconnectPinListClick);
  CommonActionsSeparatorItem = AddItem("-", -1, 0, true, nullptr);
  Showgrid1 = AddItem("&Grid", 5, scCtrl + 'G', true, &TRZDrawForm::ShowGridClick);
  SelectAll1 = AddItem("Select &All", 3, scCtrl + 'A', true, &TRZDrawForm::SelectAllClick);
  Arr1 = AddItem("Arrange Filters", 4, 0, true, &TRZDrawForm::ArrangeClick);
  N1 = AddItem("-", -1, 0, false, nullptr);
  CutItem = AddItem("Cut", 0, scCtrl + 'X', false, &TRZDrawForm::CutClick);
  CopyItem = AddItem("Copy", 1, scCtrl + 'C', false, &TRZDrawForm::CopyClick);
  PasteItem = AddItem("Paste", 2, scCtrl + 'V', false, &TRZDrawForm::PasteClick);
  SeparatorItem = AddItem("-", -1, 0, false, nullptr);
  DeleteObjectItem = AddItem("Delete Selected", 7, VK_Del, true, &TRZDrawForm::DeleteClick);
  for (TMenuItem* item : {CutItem, CopyItem, PasteItem, SeparatorItem}) item->SetTag(CommonTag);
  // The clipboard commands and their separator are laid out hidden and shown here.
  for (int32_t i = 0; i < PopupMenu1->Items()->Count(); ++i)
    if (PopupMenu1->Items()->Items(i)->Tag() == CommonTag) PopupMenu1->Items()->Items(i)->SetVisible(true);
}

TRZDrawForm::~TRZDrawForm() { FreeObject(FDrawBmp); }

// Unlinks while the object is still complete, since the graph is handed this form's interface in
// Unlink. The destructor would be too late for that.
void TRZDrawForm::BeforeDestruction() {
  DoUnlink();
  TForm::BeforeDestruction();
}

// Appends an item to PopupMenu1. An image of -1 or a shortcut of 0 means none, the caption "-"
// gives a separator line, and a null AClick leaves the item without a handler.
TMenuItem* TRZDrawForm::AddItem(const String& ACaption, int32_t AImage, TShortCut AShortCut, bool AVisible,
                                void (TRZDrawForm::*AClick)(TObject*)) {
  TMenuItem* item = TMenuItem::Create(this);
  item->SetCaption(ACaption);
  item->SetImageIndex(AImage);
  item->SetShortCut(AShortCut);
  item->SetVisible(AVisible);
  if (AClick) item->OnClick = TNotifyEvent(this, AClick);
  PopupMenu1->Items()->Add(item);
  return item;
}

// Null when there is no graph or the graph has no updater. The result is a bare pointer that holds
// no reference, so callers fetch it for each action instead of storing it.
IRZEDesignerInterface* TRZDrawForm::Designer() const {
  if (!FGraph || !FGraph->GetUpdater()) return nullptr;
  return FGraph->GetUpdater()->GetDesigner().Get();
}

// ---------------------------------------------------------------------------
// Linking

void TRZDrawForm::LinkToGraph(const Ref<IRZEGraph>& AGraph) {
  // Linking the graph that is already shown, or null when none is shown, does nothing, so the hit
  // fields and the grid setting survive a repeated call.
  if (FGraph.Get() == AGraph.Get()) return;
  try {
    DoUnlink();
    TForm::Invalidate();
    FGraph = AGraph;
    if (!FGraph) return;
    FGraph->Link(Ref<IDefignerForm>(static_cast<IDefignerForm*>(this)), true);
    // The grid setting kept in the form is applied to the new graph, so a choice made before any
    // graph was linked takes effect here.
    FGraph->SetShowGrid(FShowGrid);
    DrawingResize();
  } catch (...) {
  }
}

void TRZDrawForm::DoUnlink() {
  if (!FGraph) return;
  // The local reference keeps the graph alive until Unlink returns. FGraph is cleared first, so if
  // Unlink calls back into the form, it finds no graph and a nested DoUnlink returns at once.
  Ref<IRZEGraph> graph = FGraph;
  FGraph = nullptr;
  // These are plain pointers to objects of the old graph and would dangle once it goes. With null
  // in them, a late menu click does nothing.
  HitProxiItem = nullptr;
  HitProxiSubItem = nullptr;
  HitPinPoint = nullptr;
  HitLink = nullptr;
  try {
    graph->Unlink(Ref<IDefignerForm>(static_cast<IDefignerForm*>(this)));
  } catch (...) {
  }
}

void TRZDrawForm::UnlinkFromGraph() {
  DoUnlink();
  TForm::Invalidate();
}

// Returns true just when AGraph is the graph shown here and has been unlinked; null or another
// graph leaves the form as it is.
bool TRZDrawForm::RemoveGraph(const Ref<IRZEGraph>& AGraph) {
  if (!AGraph || FGraph.Get() != AGraph.Get()) return false;
  UnlinkFromGraph();
  return true;
}

void TRZDrawForm::RefreshSelection() {
  try {
    if (FGraph) FGraph->RefreshSelection();
  } catch (...) {
  }
  // Calls the base version on purpose of a plain repaint: the form's own Invalidate would also
  // refresh the box sizes.
  TForm::Invalidate();
}

// Hides the base method and refreshes the box sizes before asking for a repaint. Code here that
// needs the repaint alone names TForm::Invalidate explicitly.
void TRZDrawForm::Invalidate() {
  try {
    if (FGraph) FGraph->RefreshSizes();
  } catch (...) {
  }
  TForm::Invalidate();
}

void TRZDrawForm::ParentChanged(TWinControl* AOld) {
  TForm::ParentChanged(AOld);
  // Reading Handle creates the window if it does not exist yet, so it is read just when there is a
  // parent; otherwise the request gets 0.
  FRequest.SetWindow(Parent() ? Handle() : 0);
}

void TRZDrawForm::WndProc(TMessage& M) {
  if (M.Msg == WMU_RequestInvalidate) {
    // As every invalidation of the canvas: the boxes' sizes first (their
    // previews' windows follow the boxes there).
    Invalidate();
    return;
  }
  TForm::WndProc(M);
}

// ---------------------------------------------------------------------------
// Geometry

TSize TRZDrawForm::DrawingSize() {
  // Without a graph the size is 1 by 1, so the sums in DrawingResize still work with a positive
  // size.
  if (!FGraph) return {1, 1};
  const TSize s = FGraph->GetDrawingSize();
  const float z = FGraph->GetZoom();
  // The zoomed size is rounded to the nearest pixel, halves away from zero: a width of 333 at zoom
  // 1.5 is 499.5 and gives 500.
  return {int32_t(std::lround(s.cx * z)), int32_t(std::lround(s.cy * z))};
}

bool TRZDrawForm::OverRectObject() { return FGraph && FGraph->GetOverRectObject(); }
TRect TRZDrawForm::OverRectObjectRect() { return FGraph ? FGraph->GetOverRectObjectRect() : TRect{}; }

void TRZDrawForm::DrawingResize() {
  // The flag stops a nested call while the bounds are being set, for example one that arrives
  // through WMMove. Without a parent there is no visible area to measure against.
  if (!Parent() || FInResize) return;
  FInResize = true;
  try {
    const TSize ds = DrawingSize();
    // The canvas reaches at least to the parent's right edge, and further if the drawing needs it.
    // With a client width of 800 and Left at -100, a drawing 500 wide gives max(900, 502) = 900,
    // and one 1500 wide gives 1502.
    const int32_t w = std::max(Parent()->ClientWidth() - Left(), ds.cx + 2);
    const int32_t h = std::max(Parent()->ClientHeight() - Top(), ds.cy + 2);
    // A changed drawing size arms the timer even if w and h come out the same;
    // RefreshSizeTimerTimer then sets the exact bounds.
    if (ds.cx != FOldDrawingSize.cx || ds.cy != FOldDrawingSize.cy) RefreshSizeTimer->SetEnabled(true);
    FOldDrawingSize = ds;
    if (w != FNewSize.cx || h != FNewSize.cy) {
      FNewSize = {w, h};
      // Grows at once; shrinking waits for the timer.
      SetBounds(Left(), Top(), std::max(Width(), w), std::max(Height(), h));
      // Tells a Paint in progress that the window was resized under it, so that its picture is not
      // copied to the screen.
      FSizeChanged = true;
    }
  } catch (...) {
    // The flag has to be cleared before the exception goes on, or every later call would return at
    // once and the canvas would keep its size for good.
    FInResize = false;
    throw;
  }
  FInResize = false;
}

void TRZDrawForm::RefreshSizeTimerTimer(TObject*) {
  // DrawingResize brings FNewSize up to date and may arm the timer again, so the timer is switched
  // off after it. In the other order a changed drawing would cause a second tick.
  DrawingResize();
  RefreshSizeTimer->SetEnabled(false);
  if (!Parent()) return;
  SetBounds(Left(), Top(), FNewSize.cx, FNewSize.cy);
  const TSize ds = DrawingSize();
  if (ds.cy + 2 < Parent()->ClientHeight() - Top()) SetHeight(std::max(Parent()->ClientHeight(), ds.cy + 2));
  if (ds.cx + 2 < Parent()->ClientWidth() - Left()) SetWidth(std::max(Parent()->ClientWidth(), ds.cx + 2));
}

// Left and Top enter into the wanted size, so a scrolled canvas has to be measured again.
void TRZDrawForm::WMMove(TMessage& M) {
  TForm::WMMove(M);
  DrawingResize();
}

void TRZDrawForm::Print(bool SomePages, int32_t FromPage, int32_t ToPage) {
  try {
    if (FGraph) FGraph->Print(SomePages, FromPage, ToPage);
  } catch (...) {
  }
}

void TRZDrawForm::ArrangeFilters() {
  try {
    if (!FGraph) return;
    IRZEGraph* step = StepGraph();
    // Counted before the arrangement and compared at the end: if the number of steps is the same,
    // the step graph is not marked as modified.
    const int32_t steps = step->GetUndoList()->GetCount();
    FGraph->ArrangeFilters(true);
    if (step == FGraph.Get()) return;
    // A form unit takes no steps of its own: the arrangement is a step of
    // the step graph, which stores the unit, and an edit of it.
    step->TryAddUndo(TRZEUndoKind::Arrange, "Arrange");
    if (step->GetUndoList()->GetCount() != steps) step->SetModified();
  } catch (...) {
  }
}

bool TRZDrawForm::GetShowGrid() {
  // Without a graph the form's own flag answers; with one, the graph's setting decides, and a
  // failing call counts as no grid.
  if (!FGraph) return FShowGrid;
  try {
    return FGraph->GetShowGrid();
  } catch (...) {
    return false;
  }
}

void TRZDrawForm::SetShowGrid(bool AValue) {
  if (AValue == GetShowGrid()) return;
  FShowGrid = AValue;
  try {
    if (FGraph) {
      FGraph->SetShowGrid(AValue);
      // Read back from the graph, so that the form remembers the setting the graph really holds,
      // not the one asked for.
      FShowGrid = FGraph->GetShowGrid();
    }
  } catch (...) {
  }
  TForm::Invalidate();
}

// ---------------------------------------------------------------------------
// Painting

void TRZDrawForm::Paint() {
  // Stands before the test for a graph, so the ruler handler is called for an empty canvas as
  // well.
  if (OnRulerPaint) OnRulerPaint(this);
  if (!FGraph || !Parent()) {
    TForm::Paint();
    return;
  }
  try {
    FSizeChanged = false;
    const int32_t pw = Parent()->ClientWidth(), ph = Parent()->ClientHeight();
    // The bitmap covers the parent's client area, not the whole canvas, so its size does not grow
    // with the drawing.
    FDrawBmp->SetSize(pw, ph);
    FDrawBmp->Canvas()->SetFont(Font());
    FGraph->BeginDraw(true, true);
    CXGraphics g(FDrawBmp->Canvas()->Graphics());
    g->ResetTransform();
    TCXSolidBrush grey(0xFFD3D3D3);
    g->FillRectangle(grey, 0.0f, 0.0f, float(pw + 2), float(ph + 2));
    g->TranslateTransform(float(Left()), float(Top()));
    // The visible part in canvas coordinates. With Left -100, Top -50 and a parent of 800 by 600
    // it is (100, 50) to (900, 650); the transform above shifts canvas point (100, 50) to bitmap
    // point (0, 0), and the bitmap is later drawn at (100, 50) of the canvas.
    const TRect visible{-Left(), -Top(), pw - Left(), ph - Top()};
    const bool drawn = FGraph->Draw(g, visible, true, true, true, true, true);
    g->ResetTransform();
    // Pending drawing has to reach the bitmap before the bitmap is copied to the window.
    g->Flush();
    // If Draw reports false, or drawing changed the window's size, the picture no longer fits and
    // a new paint is requested in its place.
    if (drawn && !FSizeChanged) Canvas()->Draw(-Left(), -Top(), FDrawBmp);
    else TForm::Invalidate();
  } catch (...) {
  }
}

void TRZDrawForm::WMEraseBkgnd(TMessage& M) {
  if (FGraph) {
    // Reports the background as erased. Paint fills the visible part itself, and an erase before
    // it would flicker.
    M.Result = 1;
    return;
  }
  TForm::WMEraseBkgnd(M);
}

// ---------------------------------------------------------------------------
// Pointer and keys

void TRZDrawForm::FocusMainFrame() {
  if (MainFrame && MainFrame->CanFocus()) MainFrame->SetFocus();
}

void TRZDrawForm::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseDown(AButton, AShift, X, Y);
  FocusMainFrame();
  // DblClick receives no coordinates and takes the position from this field.
  FHitTestPosition = {X, Y};
  if (OnEditorMouseDown) {
    bool handled = false;
    OnEditorMouseDown(this, int32_t(AButton), 0, X, Y, handled);
    if (handled) return;
  }
  if (AButton == mbRight) {
    // The second press of a double click carries ssDouble and is kept from the graph, because
    // DblClick deals with it.
    ShowMenu(X, Y);
  } else if (AButton == mbLeft && !AShift.Contains(ssDouble)) {
    try {
      if (FGraph) FGraph->MouseDown(X, Y, AShift.Contains(ssShift), true);
    } catch (...) {
    }
    FocusMainFrame();
  }
}

void TRZDrawForm::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseUp(AButton, AShift, X, Y);
  if (OnEditorMouseUp) {
    bool handled = false;
    OnEditorMouseUp(this, int32_t(AButton), 0, X, Y, handled);
    if (handled) return;
  }
  if (AButton != mbLeft) return;
  // The part of the canvas its parent shows, as Paint draws it: a release
  // outside it (the pointer held past the edge) is over no pin of the canvas.
  const bool inView = !Parent() || (X >= -Left() && Y >= -Top() && X < Parent()->ClientWidth() - Left() &&
                                    Y < Parent()->ClientHeight() - Top());
  try {
    // Just TRZEGraph takes the in-view flag; any other graph gets the plain release.
    if (auto* graph = dynamic_cast<TRZEGraph*>(FGraph.Get())) graph->MouseUp(X, Y, AShift.Contains(ssShift), inView);
    else if (FGraph) FGraph->MouseUp(X, Y, AShift.Contains(ssShift));
  } catch (...) {
  }
}

void TRZDrawForm::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TForm::MouseMove(AShift, X, Y);
  String text;
  try {
    if (FGraph) text = FGraph->MouseMove(X, Y);
  } catch (...) {
  }
  // The event is raised on each move, with an empty text if there is no graph or its call failed.
  if (OnDrawMouseMove) OnDrawMouseMove(this, X, Y, text);
}

void TRZDrawForm::DblClick() {
  TForm::DblClick();
  if (!FGraph) return;
  try {
    const TPoint pos = FHitTestPosition;
    TRZEPinProxyPoint* pin = FGraph->PinHitTest(FGraph->RecalculateZoomPoint(pos));
    // While a connection is being drawn, a double click counts just on the connection's main
    // point. There it goes on, cancels the connection through Escape and opens the pin editor.
    if (FGraph->InConnecting() && pin != FGraph->GetConnectingPoints()->GetMainPoint()) return;
    if (pin) {
      HitProxiItem = nullptr;
      FGraph->Escape();
      if (IRZEDesignerInterface* d = Designer()) d->EditPin(pin);
      return;
    }
    // Tested after the pin branch, so in execute mode a double click can still edit a pin but
    // opens no component editor.
    if (FGraph->GetMode() == dmExecute) return;
    TRZEObject* object = nullptr;
    TRZEObject* element = nullptr;
    FGraph->HitTest(pos, object, element);
    if (auto* box = dynamic_cast<TRZEComponent*>(object)) ComponentEditor(box);
  } catch (...) {
  }
}


void TRZDrawForm::CMMouseEnter(TMessage& M) {
  TForm::CMMouseEnter(M);
  try {
    if (FGraph) FGraph->SetMouseInForm(true);
  } catch (...) {
  }
  TForm::Invalidate();
}

void TRZDrawForm::CMMouseLeave(TMessage& M) {
  if (OnDrawMouseLeave) OnDrawMouseLeave(this);
  TForm::CMMouseLeave(M);
  try {
    if (FGraph) {
      FGraph->SetMouseInForm(false);
      FGraph->MouseLeave();
    }
  } catch (...) {
  }
  TForm::Invalidate();
}

void TRZDrawForm::WMNCHitTest(TMessage& M) {
  TForm::WMNCHitTest(M);
  // The message carries screen coordinates. The macros keep the sign, which matters on a monitor
  // to the left of or above the primary one, where they are negative.
  FHitTestPosition = ScreenToClient({GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
}

void TRZDrawForm::WMSetCursor(TMessage& M) {
  TCursor id = 0;
  if (FGraph && LOWORD(M.LParam) == HTCLIENT) {
    FHitTestPosition = ScreenToClient(Mouse->CursorPos());
    try {
      id = FGraph->SetCursor(FHitTestPosition);
    } catch (...) {
    }
  }
  // The cursor is stored before the inherited handler runs, since that handler puts the stored
  // cursor on the screen. An id of 0, the default cursor, remains when the pointer is outside the
  // client area or the graph call fails.
  if (Cursor() != id) TForm::SetCursor(id);
  TForm::WMSetCursor(M);
}

void TRZDrawForm::WMGetDlgCode(TMessage& M) {
  TForm::WMGetDlgCode(M);
  // Without this flag, dialog key handling would use the arrows to move the focus and DoKeyDown
  // would not see them.
  M.Result |= DLGC_WANTARROWS;
}

void TRZDrawForm::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TForm::KeyDown(AKey, AShift);
  DoKeyDown(AKey);
}

void TRZDrawForm::KeyPress(char16_t& AKey) {
  TForm::KeyPress(AKey);
  DoKeyPress(AKey);
}

void TRZDrawForm::DoKeyDown(uint16_t& AKey) {
  if (!FGraph) return;
  try {
    // The codes 37 to 40 are the left, up, right and down arrow keys. The key is not cleared, so
    // it stays visible to whoever handles it next.
    switch (AKey) {
    case 37: FGraph->LeftKey(); break;
    case 38: FGraph->UpKey(); break;
    case 39: FGraph->RightKey(); break;
    case 40: FGraph->DownKey(); break;
    default: break;
    }
  } catch (...) {
  }
}

void TRZDrawForm::DoKeyPress(char16_t& AKey) {
  if (AKey != 27 || !FGraph) return;
  try {
    FGraph->Escape();
  } catch (...) {
  }
  // Zero marks the Esc character as used, even if Escape failed. Without a graph the key is left
  // as it was.
  AKey = 0;
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TRZDrawForm::AcceptsDrag(TObject* ASource) const { return dynamic_cast<TRZEDragComponent*>(ASource) != nullptr; }

void TRZDrawForm::DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) {
  TForm::DragOver(ASource, X, Y, AState, AAccept);
  // Replaces whatever the inherited handler decided: a TRZEDragComponent is accepted, anything
  // else refused.
  AAccept = AcceptsDrag(ASource);
}

void TRZDrawForm::DragDrop(TObject* ASource, int32_t X, int32_t Y) {
  auto* drag = dynamic_cast<TRZEDragComponent*>(ASource);
  if (!drag || !FGraph) return;
  const TPoint p = FGraph->RecalculateZoomPoint({X, Y});
  // In a running diagram the component is made as a loaded one, as the
  // toolbox's double click and pick-and-press make it: made plainly it would
  // wait for a start that never comes (a generator).
  const bool running = FGraph->GetMode() != dmDesign;
  TComponent* made = FGraph->CreateComponentAt(drag->ComponentTypeInfo(), p.X, p.Y, running);
  if (made && running) made->Loaded();
}

// ---------------------------------------------------------------------------
// Menus

void TRZDrawForm::ComponentEditor(TRZEComponent* AComponent) {
  HitProxiItem = AComponent;
  try {
    if (IRZEDesignerInterface* d = Designer(); d && AComponent) d->ComponentEditorExecute(AComponent->GetComponent());
  } catch (...) {
  }
}

void TRZDrawForm::ComponentMenu(TRZEComponent* AComponent, const TPoint& APoint) {
  // Has to be set before PopulateMenuItems, which takes the component from this field, as
  // ComponentEditorClick does when a command is chosen.
  HitProxiItem = AComponent;
  DropDowmMenu->Items()->Clear();
  try {
    PopulateMenuItems(DropDowmMenu->Items(), 0, false);
  } catch (...) {
  }
  const TPoint at = ClientToScreen(APoint);
  DropDowmMenu->Popup(at.X, at.Y);
}

void TRZDrawForm::PopulateMenuItems(TMenuItem* AParent, int32_t AInsertIndex, bool AInsert) {
  auto* box = dynamic_cast<TRZEComponent*>(HitProxiItem);
  IRZEDesignerInterface* d = Designer();
  if (!box || !d) return;
  Ref<IComponentEditorMenuItems> items = d->ComponentEditorGetMenuItems(box->GetComponent());
  if (!items) return;
  // The index moves on with each inserted command but not for the line. With AInsertIndex 0 and
  // commands A and B, the line goes in at 0, then A at 0 and B at 1, which leaves A, B, line.
  int32_t index = AInsertIndex;
  auto place = [&](TMenuItem* AItem) {
    if (AInsert) AParent->Insert(index++, AItem);
    else AParent->Add(AItem);
  };
  if (AInsert && items->GetCount() > 0) {
    TMenuItem* line = TMenuItem::Create(this);
    line->SetCaption("-");
    AParent->Insert(index, line);
  }
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    Ref<IComponentEditorMenuItem> command = items->GetItem(i);
    TMenuItem* item = TMenuItem::Create(this);
    item->SetCaption(command ? command->GetText() : String());
    Ref<IComponentEditorOptionalMenuItem> optional;
    if (command && Supports(command, optional)) item->SetEnabled(optional->GetEnabled());
    // The tag is the command's position in the editor's list, and ComponentEditorClick uses it to
    // find the command again.
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TRZDrawForm::ComponentEditorClick);
    place(item);
  }
}

void TRZDrawForm::ComponentEditorClick(TObject* ASender) {
  try {
    auto* item = dynamic_cast<TMenuItem*>(ASender);
    auto* box = dynamic_cast<TRZEComponent*>(HitProxiItem);
    IRZEDesignerInterface* d = Designer();
    if (!item || !box || !d) return;
    // The list is fetched anew at the click and may differ from the one the menu was built from,
    // so the index is checked against the present count.
    Ref<IComponentEditorMenuItems> items = d->ComponentEditorGetMenuItems(box->GetComponent());
    if (items && item->Tag() >= 0 && item->Tag() < items->GetCount())
      if (Ref<IComponentEditorMenuItem> command = items->GetItem(int32_t(item->Tag()))) command->Execute();
  } catch (...) {
  }
}

void TRZDrawForm::PrepareMenu(int32_t X, int32_t Y) {
  CommonActionsSeparatorItem->SetVisible(true);
  DeleteObjectItem->SetVisible(true);
  PinListSeparatorItem->SetVisible(false);
  DisconnectPinListItem->SetVisible(false);
  if (!FGraph) return;
  // PasteClick reads this point back, so a paste from the menu lands where the menu was opened.
  FGraph->SetMouseDownPoint({X, Y});
  // The loop below counts down so that a deletion does not shift the indexes still to come: with
  // the separator at 3, items 2, 1 and 0 go.
  TMenuItem* root = PopupMenu1->Items();
  // The component editor's commands of the previous menu go.
  for (int32_t i = root->IndexOf(ComponentEditorSeparatorItem) - 1; i >= 0; --i) root->Delete(i);
  ComponentEditorSeparatorItem->SetVisible(false);
  if (FGraph->InConnecting()) {
    CancelConnectionItem->SetVisible(true);
    DisconnectPinItem->SetVisible(false);
    LinkSeparatorItem->SetVisible(false);
    DisconnectLinkItem->SetVisible(false);
  } else {
    CancelConnectionItem->SetVisible(false);
    const TPoint p = FGraph->RecalculateZoomPoint({X, Y});
    HitPinPoint = FGraph->PinHitTest(p);
    DisconnectPinItem->SetVisible(HitPinPoint != nullptr);
    DisconnectPinItem->SetEnabled(HitPinPoint && HitPinPoint->IsConnected());
    HitLink = nullptr;
    HitProxiSubItem = nullptr;
    if (HitPinPoint) {
      // A hit on a pin counts as a hit on its owner, so the owner's commands appear in the menu as
      // well.
      HitProxiItem = HitPinPoint->GetOwner();
    } else {
      HitProxiItem = nullptr;
      FGraph->ProxiHitTest(p, HitProxiItem, HitProxiSubItem);
      if (auto* side = dynamic_cast<TRZEPinListProxySide*>(HitProxiSubItem)) {
        PinListSeparatorItem->SetVisible(true);
        DisconnectPinListItem->SetVisible(true);
        // Stays false if the graph is not a TRZEGraph or the list has no runtime list; the item is
        // then shown but disabled. The loop ends at the first connected pin.
        bool any = false;
        if (auto* graph = dynamic_cast<TRZEGraph*>(FGraph.Get()))
          if (TRZBasicPinList* list = side->GetPinList()->GetRuntimePinList())
            for (int32_t i = 0; i < list->GetCount() && !any; ++i)
              if (TRZEPinProxyPoint* point = graph->GetPinPointFromObject(list->GetPin(i)))
                any = point->IsConnected();
        PinListSeparatorItem->SetEnabled(any);
        DisconnectPinListItem->SetEnabled(any);
      }
    }
    if (HitProxiItem) {
      ComponentEditorSeparatorItem->SetVisible(true);
      if (dynamic_cast<TRZEComponent*>(HitProxiItem)) PopulateMenuItems(root, 0, true);
    } else {
      // A link is looked for just when no item lies under the point, so an item takes precedence
      // over a link running beneath it.
      HitLink = FGraph->LinkHitTest(p);
    }
    LinkSeparatorItem->SetVisible(HitLink != nullptr);
    DisconnectLinkItem->SetVisible(HitLink != nullptr);
  }
  // Brings the item states up to date even before the menu opens. Popup raises the same handler
  // again, which works out the states from scratch, so a second run does no harm.
  PopupMenuPopup(PopupMenu1);
}

void TRZDrawForm::ShowMenu(int32_t X, int32_t Y) {
  PrepareMenu(X, Y);
  // PrepareMenu has by then reset a few items, but without a graph no menu is opened.
  if (!FGraph) return;
  const TPoint at = ClientToScreen({X, Y});
  PopupMenu1->Popup(at.X, at.Y);
}

void TRZDrawForm::PopupMenuPopup(TObject*) {
  SeparatorItem->SetVisible(CancelConnectionItem->Visible());
  const bool running = FGraph && FGraph->GetMode() == dmExecute;
  IRZEDesignerInterface* d = Designer();
  Ref<IStringArrayList> names = d ? d->GetSelectionStrings() : nullptr;
  Ref<IObjectArrayList> selected = d ? d->GetSelectedComponents() : nullptr;
  // Delete depends on the names of the selection, copy and cut on the selected components, so the
  // two can be enabled independently.
  DeleteObjectItem->SetEnabled(!running && names && names->GetCount() > 0);
  CommonActionsSeparatorItem->SetEnabled(!running);
  // Has to be set before CutItem, which takes over its state.
  CopyItem->SetEnabled(selected && selected->GetCount() > 0);
  // No cut or paste while the diagram runs without debugging: the clipboard refuses there.
  CutItem->SetEnabled(CopyItem->Enabled() && !running);
  PasteItem->SetEnabled(FGraph && !running && TPinlaceClipboatd::CanPaste());
}

void TRZDrawForm::GuardedModified() {
  // Callers must have checked FGraph. Modified runs between BeginUndo and EndUndo, and EndUndo is
  // called on the failing path too, so that the pair stays balanced.
  FGraph->BeginUndo();
  try {
    if (IRZEDesignerInterface* d = Designer()) d->Modified();
  } catch (...) {
    FGraph->EndUndo();
    throw;
  }
  FGraph->EndUndo();
}

void TRZDrawForm::DisconnectPinClick(TObject*) {
  try {
    if (!FGraph || !HitPinPoint) return;
    HitPinPoint->Disconnect();
    GuardedModified();
  } catch (...) {
  }
}

void TRZDrawForm::DisconnectLinkClick(TObject*) {
  try {
    if (!FGraph || !HitLink) return;
    TRZELink* link = HitLink;
    // The field is cleared before the link is disconnected, so a later click cannot reach a link
    // that is gone.
    HitLink = nullptr;
    link->Disconnect();
    GuardedModified();
  } catch (...) {
  }
}

void TRZDrawForm::DisconnectPinListClick(TObject*) {
  try {
    auto* side = dynamic_cast<TRZEPinListProxySide*>(HitProxiSubItem);
    auto* graph = dynamic_cast<TRZEGraph*>(FGraph.Get());
    if (!side || !graph) return;
    TRZBasicPinList* list = side->GetPinList()->GetRuntimePinList();
    if (!list) return;
    // The points are collected first and disconnected afterwards, so the loop does not walk the
    // pin list while a disconnection may be changing it. Points of the list's other side are left
    // out.
    std::vector<TRZEPinProxyPoint*> points;
    for (int32_t i = 0; i < list->GetCount(); ++i)
      if (TRZEPinProxyPoint* point = graph->GetPinPointFromObject(list->GetPin(i)))
        if (point->GetPinListSide() == side) points.push_back(point);
    // The disconnections are handed over as one group, and GuardedModified follows once for all of
    // them, not once per pin.
    graph->DisconnectAsOne([&] {
      for (TRZEPinProxyPoint* point : points) point->Disconnect();
    });
    GuardedModified();
  } catch (...) {
  }
}

void TRZDrawForm::CancelConnectionClick(TObject*) {
  try {
    if (FGraph) FGraph->Escape();
  } catch (...) {
  }
}

void TRZDrawForm::ShowGridClick(TObject*) {
  try {
    if (FGraph) FGraph->SetShowGrid(!FGraph->GetShowGrid());
  } catch (...) {
  }
  TForm::Invalidate();
}

void TRZDrawForm::SelectAllClick(TObject*) {
  try {
    if (FGraph) FGraph->SelectAll();
  } catch (...) {
  }
}

void TRZDrawForm::ArrangeClick(TObject*) { ArrangeFilters(); }

void TRZDrawForm::CopyClick(TObject*) {
  if (FGraph) TPinlaceClipboatd::Copy(RZEClipboardProduct, FGraph->GetSelectionStorage());
}

void TRZDrawForm::CutClick(TObject*) {
  if (!FGraph) return;
  IRZEGraph* step = StepGraph();
  Reporting(step, [&] { TPinlaceClipboatd::Cut(RZEClipboardProduct, FGraph.Get(), Designer(), step); });
}

void TRZDrawForm::PasteClick(TObject*) {
  if (!FGraph) return;
  IRZEGraph* step = StepGraph();
  Reporting(step, [&] {
    // The stored point is in window coordinates and is converted with the zoom in force at the
    // time of the paste.
    TPinlaceClipboatd::PasteAt(FGraph.Get(), FGraph->RecalculateZoomPoint(FGraph->GetMouseDownPoint()), step);
  });
}

void TRZDrawForm::DeleteClick(TObject*) {
  IRZEDesignerInterface* d = Designer();
  if (!FGraph || !d) return;
  // A deletion that fails part way reads the step graph again, which may free this canvas.
  IRZEGraph* step = StepGraph();
  // The inner function holds copies of d and step's pointer and does not touch the form, and no
  // field is read after the call, so the deletion may outlive this canvas.
  Reporting(step, [&] { step->DeleteSelectionAsStep(TRZEUndoKind::Delete, "Delete", [d] { d->DeleteSelection(); }); });
}

} // namespace Korvane
