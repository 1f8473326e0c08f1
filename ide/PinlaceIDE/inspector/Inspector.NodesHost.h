// The property grid: the control, as tall as its visible rows, that sits in
// the inspector window's scroll box. It owns the member model, the rows made
// from it, the three views, the in-place edit and the active row's buttons.
//
// - Rebuild (the model repopulated): rows are reused where TryReassign takes
//   the new member, otherwise made anew from the registry; a new row with an
//   old row's full member path takes over its state (expansion, the active
//   row). The active row of a dropped row is deactivated first. Without an
//   active row afterwards the first shown row is activated. Then the window's
//   selection callback runs (its caption).
// - Layout: rows one under the other from 0; a row's top is the sum of the
//   heights of the rows shown above it. The control's height is the sum of
//   the shown rows' total heights, kept after every change of what shows.
// - Repainting a row invalidates the band of every shown row of the same
//   member (a member in two categories repaints both); the bands asked for
//   are kept for inspection until the next paint.
// - Buttons: the value-column buttons of the active row stand right to left
//   by falling priority (equal priorities in creation order) at the edit
//   rectangle's right; the binding button one pixel left of the row, the
//   reset button one pixel left of the row's left edge moved 16 pixels right
//   when a binding button stands.
// - Mouse: a press on a divider drags the column; otherwise the row under
//   the press becomes active (committing the edit of the previous one) and
//   gets the press; a held left button tracks the rows. The wheel scrolls 16
//   pixels a notch unless a drop-down is open.
// - Keyboard (also what the in-place edit hands on): Up, Down, Page Up/Down,
//   Ctrl+Home, Ctrl+End, Alt+Left/Right (collapse, expand), Alt+Down (the
//   first button that drops down, else Down) and Tab (the name search:
//   typed letters find the next row whose name starts with them, wrapping
//   to rows above; a letter matching nothing is dropped). Tab writes a
//   typed value first, as Enter does; refused, the search does not start.
//   Shift+Tab ends a search and gives the focus to the control before the
//   grid in Tab order.
//
// Main thread only.
#pragma once

#include "Inspector.InplaceEdit.h"
#include "Inspector.Views.h"
#include "Vcl.Menus.h"

namespace Korvane {

class TInspectorScrollBox;

class TInplaceButton;

class TInspectorNodesHost : public TCustomControl, public TInspectorNodesHostBase, public TInspectorEditHost {
  KV_CLASS(TInspectorNodesHost, TCustomControl)
public:
  TInspectorNodesHost(TComponent* AOwner, TFunc<bool> AGetLargeFont, TPopupMenu* AMenu,
                      Ref<IPaintObjects> APaintObjects, Ref<IDesigner> ADesigner, Ref<IInspectorFilter> AFilter,
                      TBindingModes ABindingModes, TProc<> AOnSelectionChange, TProc<> AOnInspectorItemChange);
  ~TInspectorNodesHost() override;
  void BeforeDestruction() override;

  int32_t ViewIndex() const { return FViewIndex; }
  void SetViewIndex(int32_t AValue);
  bool GetIsActive();
  void CopyPropertyName();
  // The filtered top-level rows (cached).
  Ref<IInspectorNodes> GetNodes();
  void InvalidateCaches();
  void UpdateLoc();
  void ActivateFirstNode();
  void UpdateFonts();
  void StartNameSearch();
  void StopNameSearch() override;
  // Moves the activation to ANode (committing the edit of the active row).
  void MoveToNode(const Ref<IInspectorNode>& ANode);
  // The shown row at AY in host co-ordinates and its top (nil when none).
  Ref<IInspectorNode> RowAt(int32_t AY, int32_t* ATop = nullptr);
  // Every shown row, top to bottom.
  std::vector<Ref<IInspectorNode>> VisibleRows();
  // Rebuilds the rows from the member model (its changed callback).
  void DoSelectionChanged();
  Inspector::TInplaceEdit* InplaceEdit() const noexcept { return FInplaceEdit; }
  TObjectInspector* ObjectInspector() const noexcept { return FInspector.get(); }
  TPopupMenu* SelectEditorPopupMenu() const noexcept { return FSelectEditorPopupMenu; }
  bool InPopup() const noexcept { return FInPopup; }
  void SetInPopup(bool AValue) { FInPopup = AValue; }
  // The value-column buttons of the active row, and the binding and reset buttons.
  const std::vector<TInplaceButton*>& EditorButtons() const noexcept { return FInplaceEditorButtons; }
  TInplaceButton* BindingButton() const noexcept { return FBindingButton; }
  TInplaceButton* ResetButton() const noexcept { return FResetButton; }
  // The bands (host co-ordinates) asked to repaint since the last paint.
  const std::vector<TRect>& InvalidatedBands() const noexcept { return FInvalidatedBands; }
  // The scroll box holding the grid (nil while it has none).
  TScrollBox* ScrollBox() const;
  // Every in-place button that exists (each adds and removes itself).
  std::vector<TInplaceButton*>& AllButtons() noexcept { return FAllInplaceButtons; }
  // The graphics rows and editors measure on (the canvas's while painting).
  TCXGraphics& MeasuringGraphics() { return *FGraphics; }

  // TInspectorNodesHostBase
  Ref<IInspectorView> GetCurrentView() override { return FViews->GetItem(FViewIndex); }
  int32_t GetViewIndex() override { return FViewIndex; }
  Ref<IInspectorNodes> GetTopNodes() override { return FNodes; }
  int32_t GetNodeTop(const Ref<IInspectorNode>& ANode) override;
  int32_t GetClientWidth() override { return Width(); }
  int32_t GetFontHeight() override;
  void InvalidateNode(const Ref<IInspectorNode>& ANode) override;
  void Invalidate() override { TCustomControl::Invalidate(); }
  void UpdateHeight() override;
  void SetFocus() override;
  bool GetFocused() override { return Focused(); }
  Ref<IInspectorNode> GetHighlightedNode() override { return FHighlightedNode; }
  void SetHighlightedNode(const Ref<IInspectorNode>& ANode) override { FHighlightedNode = ANode; }
  bool GetInNameSearch() override { return FInNameSearch; }
  String GetSearchString() override { return FSearchString; }
  void PositionCaret(const Ref<IInspectorNode>& ANode) override;
  int32_t GetScrollOffset() override { return Top(); }
  int32_t GetScrollClientHeight() override;
  void ScrollTo(int32_t ATop) override;
  void DoSelectEditor(const Ref<IInspectorNode>& ANode) override;
  void DoInspectorItemSelectionChanged() override {
    if (FOnInspectorItemChange) FOnInspectorItemChange();
  }
  Ref<IPaintObjects> GetPaintObjects() override { return FPaintObjects; }
  TControl* GetHostControl() override { return this; }
  void FreeInplaceEditorButtons() override;
  void CreateBindingButton(const Ref<IInspectorNode>& ANode) override;
  void CreateResetButton(const Ref<IInspectorNode>& ANode) override;
  void FreeBindingAndResetButtons() override;
  void CreateEditorButtons(const Ref<IInspectorNode>& ANode, const Ref<IMemberEditor>& AEditor) override;
  void ArrangeButtons(const Ref<IInspectorNode>& ANode, const TCXRect& AEditRect) override;
  void ActivateInplaceEdit(const Ref<IInspectorNode>& ANode, const Ref<IPropertyEditor>& AEditor,
                           bool ASetFocus) override;
  void DeactivateInplaceEdit() override;
  void PopulateEditor(bool ASetFocus) override;

  // TInspectorEditHost
  void EditKeyDown(uint16_t& AKey, TShiftState AShift) override { KeyDown(AKey, AShift); }
  int32_t GetVisibleEditorButtonsWidth() override;
  void SetResetButtonVisible(bool AVisible) override;
  bool GetFocusOnGridOrButtons() override;

  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void CMMouseLeave(TMessage& M) override;
  void CMCancelMode(TMessage& M) override;
  void WMCancelMode(TMessage& M) override;
  void WMGetDlgCode(TMessage& M) override;
  void WMSetFocus(TMessage& M) override;
  void WMKillFocus(TMessage& M) override;
  void WMEraseBkgnd(TMessage&) override {}

private:
  void FindHighlightedNode(TPoint APos);
  void HitTest(TPoint APos);
  void DoSelectEditorClick(TObject* ASender);
  // The rows the name search looks through for the active row.
  std::vector<Ref<IInspectorNode>> SearchRows(const Ref<IInspectorNode>& AActive);
  void NameSearchKey(char16_t AKey);
  void WalkVisible(const std::function<bool(const Ref<IInspectorNode>&, int32_t)>& AVisit);

  Ref<IInspectorViews> FViews;
  int32_t FViewIndex = 0;
  Ref<IInspectorNodes> FNodes;
  Ref<IInspectorNodes> FFilteredNodes;
  CXBitmap FCacheBitmap;
  std::unique_ptr<TCXGraphics> FBitmapGraphics;
  TCXGraphics* FGraphics = nullptr;
  Ref<IInspectorNode> FHighlightedNode;
  int32_t FHighlightedNodeTop = 0;
  TPoint FHitTest{-1, -1};
  std::unique_ptr<TObjectInspector> FInspector;
  Ref<IPaintObjects> FPaintObjects;
  TPopupMenu* FSelectEditorPopupMenu;
  Inspector::TInplaceEdit* FInplaceEdit = nullptr;
  std::vector<TInplaceButton*> FAllInplaceButtons;
  std::vector<TInplaceButton*> FInplaceEditorButtons;
  TInplaceButton* FBindingButton = nullptr;
  TInplaceButton* FResetButton = nullptr;
  Ref<IInspectorNode> FSelectEditorNode;
  bool FInPopup = false;
  bool FDestroying = false;
  bool FInNameSearch = false;
  String FSearchString;
  bool FDividerHit = false;
  bool FTracking = false;
  String FLastActiveNodePath;
  TProc<> FOnSelectionChange;
  TFunc<bool> FGetLargeFont;
  TProc<> FOnInspectorItemChange;
  std::vector<TRect> FInvalidatedBands;
};

} // namespace Korvane
