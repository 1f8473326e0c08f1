// The canvas window of the diagram view: a borderless form inside the view's
// scroll box, as large as the zoomed drawing, linked to one graph at a time
// as its primary surface.
//
// Rules kept here:
// - Painting draws only the visible part (the scroll box's client area)
//   into an off-screen bitmap: light grey (FFD3D3D3), the graph's pass with
//   all five flags, then the bitmap copied at (-Left, -Top). A pass the
//   graph ended early (False), or one during which the canvas had to grow,
//   copies nothing and asks for another paint. OnRulerPaint runs first.
// - Sizing: the canvas grows at once to the larger of the scroll box's
//   visible part and the zoomed drawing + 2; it shrinks only when the 1 ms
//   timer fires after the drawing size changed. A window move (scrolling)
//   sizes again.
// - Pointer: every press gives the focus to MainFrame; OnEditorMouseDown and
//   OnEditorMouseUp may take a press or release first. A right press opens
//   the context menu; a left press (not the second press of a double click,
//   which Qt delivers as its own press) and the left release go to the graph
//   with Continues = Shift. The cursor is the graph's SetCursor at the
//   pointer (0: the default). Arrow keys move the selection, Esc ends a wire.
// - Drops: only a TRZEDragComponent is accepted; the drop creates its class
//   at the drop point in diagram units (CreateComponentAt, not loading; in a
//   running diagram loading, then Loaded, so it runs as a double-clicked one).
// - Context menu, in order: the component editor's commands (then "-") before
//   ComponentEditorSeparatorItem, "Disconnect pin", "Cancel connection", "-",
//   "Disconnect link", "-", "Disconnect All Pins", "-", "&Grid", "Select &All",
//   "Arrange Filters", "-" (hidden), "Cut", "Copy", "Paste", "-", "Delete
//   Selected". Opening it (OnPopup) enables "Delete Selected" outside
//   dmExecute with a selected name, Copy and Cut with selected components,
//   Paste outside dmExecute with diagram data on the clipboard. What the
//   graph reports during the menu's Paste, Cut or Delete Selected is shown
//   in one message box. Their steps are the step graph's (SetStepGraph: a
//   form unit's canvas steps on the root diagram, which stores the unit and
//   whose lists Undo and Redo walk), else the linked graph's; so is the
//   step of Arrange Filters, which marks a step graph modified.
// - RequestInvalidate may come from any thread: it posts WMU_RequestInvalidate
//   ($8064) unless one waits (nothing without a parent), whose handler runs
//   Invalidate: the boxes' sizes refreshed (RefreshSizes), then the window
//   invalidated; every other operation is GUI-thread only.
// - The handlers of pointer, keys, double click, painting, linking, grid,
//   select all, arrange, cancel, the disconnect and component-editor
//   commands swallow what the graph, the designer or an editor raises; Cut,
//   Copy, Paste, Delete Selected, the drop and the menu's opening let it
//   through (Cut and Delete end the graph's update first).
#pragma once

#include "RZEditorRouting.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"

namespace Korvane {

using TDrawMouseMoveEvent = TProc<TObject*, int32_t, int32_t, const String&>;

// The product text that diagram data on the clipboard carries.
extern const char* const RZEClipboardProduct; // "Pinlace Studio - Graphical Programming"

class TRZDrawForm : public TForm, public IDefignerForm {
  KV_CLASS(TRZDrawForm, TForm, IDefignerForm)
public:
  explicit TRZDrawForm(TComponent* AOwner = nullptr);
  ~TRZDrawForm() override;
  void BeforeDestruction() override;

  // IDefignerForm
  void CalculateDrawingSize() override { DrawingResize(); }
  void ComponentEditor(TRZEComponent* AComponent) override;
  void ComponentMenu(TRZEComponent* AComponent, const TPoint& APoint) override;
  void Invalidate() override;
  void RequestInvalidate() override { FRequest.Request(); }
  TObject* GetSurface() override { return this; }
  void UnlinkFromGraph() override;

  void LinkToGraph(const Ref<IRZEGraph>& AGraph);
  bool RemoveGraph(const Ref<IRZEGraph>& AGraph);
  const Ref<IRZEGraph>& GetGraph() const { return FGraph; }
  // The graph that takes the steps of the menu's Cut, Paste and Delete
  // Selected, and hears what they report (nil: the linked graph).
  void SetStepGraph(const Ref<IRZEGraph>& AGraph) { FStepGraph = AGraph; }
  void DrawingResize();
  void Print(bool SomePages, int32_t FromPage, int32_t ToPage);
  void ArrangeFilters();
  void DoKeyDown(uint16_t& AKey);
  void DoKeyPress(char16_t& AKey);
  // Gives the keys to MainFrame, as every press on the canvas does.
  void FocusMainFrame();
  void RefreshSelection();

  bool GetShowGrid();
  void SetShowGrid(bool AValue);
  TSize DrawingSize();
  TPoint DrawingPos() const { return {0, 0}; }
  bool OverRectObject();
  TRect OverRectObjectRect();

  // The context menu as it would open at a client point (the items set up,
  // OnPopup run), without showing it; ShowMenu also shows it.
  void PrepareMenu(int32_t X, int32_t Y);
  void ShowMenu(int32_t X, int32_t Y);

  TWinControl* MainFrame = nullptr;
  TDrawMouseMoveEvent OnDrawMouseMove;
  TNotifyEvent OnDrawMouseLeave, OnRulerPaint;
  TDrawMouseEvent OnEditorMouseDown, OnEditorMouseUp;

  TPopupMenu* PopupMenu1;
  TPopupMenu* DropDowmMenu;
  TTimer* RefreshSizeTimer;
  TMenuItem *ComponentEditorSeparatorItem, *DisconnectPinItem, *CancelConnectionItem, *LinkSeparatorItem,
      *DisconnectLinkItem, *PinListSeparatorItem, *DisconnectPinListItem, *CommonActionsSeparatorItem, *Showgrid1,
      *SelectAll1, *Arr1, *N1, *CutItem, *CopyItem, *PasteItem, *SeparatorItem, *DeleteObjectItem;

  // What the last menu was opened for.
  TRZEBasicProxi* HitProxiItem = nullptr;
  TRZEHitTestObject* HitProxiSubItem = nullptr;
  TRZEPinProxyPoint* HitPinPoint = nullptr;
  TRZELink* HitLink = nullptr;

  // Commands (the menu items' handlers).
  void DisconnectPinClick(TObject* ASender);
  void DisconnectLinkClick(TObject* ASender);
  void DisconnectPinListClick(TObject* ASender);
  void CancelConnectionClick(TObject* ASender);
  void ShowGridClick(TObject* ASender);
  void SelectAllClick(TObject* ASender);
  void ArrangeClick(TObject* ASender);
  void CopyClick(TObject* ASender);
  void CutClick(TObject* ASender);
  void PasteClick(TObject* ASender);
  void DeleteClick(TObject* ASender);
  void ComponentEditorClick(TObject* ASender);
  void PopupMenuPopup(TObject* ASender);
  // The drop of a drag object at a client point (Accept: whether it is taken).
  bool AcceptsDrag(TObject* ASource) const;

protected:
  // The control's message handlers, beside the form's own key routines above.
  using TForm::DoKeyDown;
  using TForm::DoKeyPress;
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void DblClick() override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) override;
  void WndProc(TMessage& M) override;
  void WMNCHitTest(TMessage& M) override;
  void WMSetCursor(TMessage& M) override;
  void WMEraseBkgnd(TMessage& M) override;
  void WMMove(TMessage& M) override;
  void WMGetDlgCode(TMessage& M) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void ParentChanged(TWinControl* AOld) override;

public:
  void DragDrop(TObject* ASource, int32_t X, int32_t Y) override;

private:
  TMenuItem* AddItem(const String& ACaption, int32_t AImage, TShortCut AShortCut, bool AVisible,
                     void (TRZDrawForm::*AClick)(TObject*));
  void PopulateMenuItems(TMenuItem* AParent, int32_t AInsertIndex, bool AInsert);
  void RefreshSizeTimerTimer(TObject* ASender);
  void DoUnlink();
  IRZEDesignerInterface* Designer() const;
  IRZEGraph* StepGraph() const { return FStepGraph ? FStepGraph.Get() : FGraph.Get(); }
  void GuardedModified();

  Ref<IRZEGraph> FGraph;
  Ref<IRZEGraph> FStepGraph;
  bool FShowGrid = true;
  TBitmap* FDrawBmp;
  bool FSizeChanged = false;
  bool FInResize = false;
  TPoint FHitTestPosition;
  TSize FNewSize{0, 0};
  TSize FOldDrawingSize{0, 0};
  TRZERepaintRequest FRequest;
};

} // namespace Korvane
