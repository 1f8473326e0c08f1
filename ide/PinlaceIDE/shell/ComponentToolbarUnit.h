// The toolbox window: a filter bar ("Filter", "Recommend" with its "Hide" and
// "Sort" menu, "Auto Hide", "Expand All", "Collapse All", the options
// button) over a scroll box holding the host control that lays out, paints
// and routes input to the item tree of ComponentToolbarItems.h.
//
// Rules kept here:
// - At start "Recommend" is down, "Hide" unchecked, "Sort" checked, "Auto
//   Hide" up, the filter empty and "Filter" disabled; every category is
//   collapsed and nothing is selected. Changing the filter text, clicking
//   "Recommend", "Hide" or "Sort", and (while "Recommend" is down) a change
//   of the designer's selection drop every level's subset and lay out again.
//   Esc in the filter clears it.
// - Layout: the top level at (4, 4), as wide as the scroll box's client
//   width less 10 and less the width of a vertical scroll bar while none
//   shows (so a bar appearing changes nothing); laid out again only when that
//   width changes, and after every invalidation, selection by mouse and
//   expansion. The host is as large as its items reach.
// - Selection: one level at a time holds it; each level keeps its own
//   selected item and the cell it was entered at. Keys: the selected item's
//   first (a tile: Enter and Space press it, their release is a double
//   click); then Enter goes down a level, Esc up one (a top-level item stays
//   selected), Space expands or collapses, the arrows move over the level's
//   cells; with nothing selected Right and Down select the first top-level
//   item, Left and Up the last, and Enter, Esc and Space do nothing.
// - A press and release on a tile selects it; released away from it, it
//   does not; a second press of a double click on the selected tile (or
//   Enter or Space) runs OnComponentDoubleClick. Moving a pressed tile more
//   than 5 pixels on either axis starts a drag of a TRZEDragComponent; a drag
//   ending on a target gives the selection back to the tile's category.
//   Losing the focus after a double click does the same.
// - GetComponentClass answers the selected tile's class (false for a
//   category or nothing).
// - A selection the toolbox stops showing (left out by a filter text, by
//   "Hide", or folded away by "Collapse All") goes up to the nearest category
//   still shown, or to nothing: a tile no longer shown is not picked, so a
//   press on the canvas or a form does not make it.
//
// Main thread only.
#pragma once

#include "ComponentToolbarItems.h"
#include "Korvane.Design.Base.h"
#include "Vcl.Buttons.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TImageHint;
class TInspectorScrollBox;
class TComponentToolbarForm;

struct IComponentToolbarFilter : IInterface {
  KV_GUID(IComponentToolbarFilter, "{BC36A3FD-7106-492C-BF3C-0036BC79F00E}")
  virtual String GetFilter() = 0;
  virtual bool GetAutoCollapse() = 0;
  virtual bool GetSuggestComponents() = 0;
  virtual bool GetFilterSuggested() = 0;
  virtual bool GetSortSuggested() = 0;
  virtual IDesigner* GetDesigner() = 0;
};

// A picture of a component of a class (nil: none).
struct IRZEPreviewHintGenerator : IInterface {
  KV_GUID(IRZEPreviewHintGenerator, "{7D0C6EFC-C211-4A3E-B117-66FFCBA9626D}")
  virtual CXBitmap GetBitmap(const Ref<IClassTypeInfo>& AComponentTypeInfo) = 0;
};

class TComponentToolbarFilter : public TInterfacedObject, public IComponentToolbarFilter {
  KV_CLASS(TComponentToolbarFilter, TInterfacedObject, IComponentToolbarFilter)
public:
  explicit TComponentToolbarFilter(TComponentToolbarForm* AOwner) : FOwner(AOwner) {}
  String GetFilter() override;
  bool GetAutoCollapse() override;
  bool GetSuggestComponents() override;
  bool GetFilterSuggested() override;
  bool GetSortSuggested() override;
  IDesigner* GetDesigner() override;

private:
  TComponentToolbarForm* FOwner;
};

class TComponentToolbarHost : public TCustomControl, public IComponentHost {
  KV_CLASS(TComponentToolbarHost, TCustomControl, IComponentHost)
public:
  TComponentToolbarHost(TComponent* AOwner, const Ref<IComponentToolbarFilter>& AFilter, TImageHint* AHintWindow,
                        const Ref<IRZEPreviewHintGenerator>& AHintGenerator, bool ADisplayComponentName,
                        std::function<void()> AOnSelectionChanged);
  ~TComponentToolbarHost() override;

  // Builds the tree from the component registry (once).
  void Populate();
  void UpdatePositions();
  void TryUpdatePositions();
  void InvalidateCaches();
  void Expand();
  void Collapse();
  bool CollapseAllExcept(IBasicComponentItem* AItem);
  IBasicComponentItem* GetSelectedItem() const;
  void DoubleClick();
  void DoSelectionChanged();
  void MoveUpLevelNode();
  void MoveDownLevelNode();
  void MoveToNextNode();
  void MoveToPrevNode();
  void MoveToUpNode();
  void MoveToDownNode();
  // Whether the item shows: in its level's subset, every category above it
  // expanded and shown.
  bool IsShown(IBasicComponentItem* AItem);
  // A selected item that no longer shows gives the selection to the nearest
  // category above it that shows (nothing when none does).
  void KeepSelectionShown();

  // IComponentHost
  TPoint GetAbsPosition() override { return TPoint{0, 0}; }
  int32_t GetMaxWidth() override;
  bool TryFixExpantion() override { return true; }
  TFilteredComponentItems* GetHostItems() override { return &FItems; }
  void Select() override {}

  TFilteredComponentItems& Items() { return FItems; }
  IComponentToolbarFilter* Filter() const { return FFilter.Get(); }
  // The level that holds the selection (nil: none).
  TFilteredComponentItems* SelectedItemsLevel() const { return FSelectedItemsLevel; }
  void SetSelectedItemsLevel(TFilteredComponentItems* ALevel) { FSelectedItemsLevel = ALevel; }
  IBasicComponentItem* HighlightedItem() const { return FHighlightedItem; }
  void SetHighlightedItem(IBasicComponentItem* A) { FHighlightedItem = A; }
  void SetNewHighlightedItem(IBasicComponentItem* A) { FNewHighlightedItem = A; }
  void ClearWasDblClick() { FWasDblClick = false; }
  bool WasDblClick() const { return FWasDblClick; }
  TComponentItem* DragItem() const { return FDragItem; }
  // The drag object while a tile's drag runs (nil otherwise).
  TDragObject* DragObject() const { return FDragObject; }
  // A tile starts its drag.
  void StartItemDrag(TComponentItem* AItem);
  TImageHint* HintWindow() const { return FHintWindow; }
  IRZEPreviewHintGenerator* HintGenerator() const { return FHintGenerator.Get(); }
  void SetHintGenerator(const Ref<IRZEPreviewHintGenerator>& A) { FHintGenerator = A; }
  bool DisplayComponentName() const { return FDisplayComponentName; }
  bool PositionsValid() const { return FPositionsValid; }
  // The scroll box the host lies in (nil: none).
  TScrollingWinControl* ScrollParent() const;
  // Scrolls so that the item (by its absolute top and height) shows.
  void ScrollItemToView(int32_t ATop, int32_t AHeight);
  // The hint: the point of the last one ((-100, -100): none), shown by an item.
  TPoint LastHintPos() const { return FLastMousePos; }
  void SetLastHintPos(const TPoint& A) { FLastMousePos = A; }
  void SetHintProcessed() { FHintProcesssed = true; }
  void ShowItemHint(const TPoint& AClient, const String& AText, const CXImage& AImage);
  // The pointer at the last move the host handled, in its client pixels.
  TPoint LastMovePos() const { return FLastMovePos; }
  // Draws the top level as Paint does.
  void PaintItems(TCXGraphics& AGraphics);

  TNotifyEvent OnComponentDoubleClick;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyUp(uint16_t& AKey, TShiftState AShift) override;
  void DoExit() override;
  void DoStartDrag(TDragObject*& ADragObject) override;
  void DoEndDrag(TObject* ATarget, int32_t X, int32_t Y) override;
  void WMGetDlgCode(TMessage& M) override;
  void WMSize(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;

private:
  // The width the top level is laid out at.
  int32_t LayoutWidth() const;
  void Choose(IBasicComponentItem* ANew, const TPoint& APos);
  void MoveInColumns(int32_t AStep);
  Ref<IRZEPreviewHintGenerator> FHintGenerator;
  TFilteredComponentItems FItems;
  IBasicComponentItem* FNewHighlightedItem = nullptr;
  IBasicComponentItem* FHighlightedItem = nullptr;
  TFilteredComponentItems* FSelectedItemsLevel = nullptr;
  bool FWasDblClick = false;
  bool FCanReorder = false;
  Ref<IComponentToolbarFilter> FFilter;
  TImageHint* FHintWindow;
  TPoint FLastMousePos{-100, -100};
  TPoint FLastMovePos{-100, -100};
  bool FInMouseMove = false;
  bool FHintProcesssed = false;
  bool FPositionsValid = false;
  TComponentItem* FDragItem = nullptr;
  TDragObject* FDragObject = nullptr;
  bool FDisplayComponentName;
  std::function<void()> FOnSelectionChanged;
  int32_t FOldWidth = -1;
  bool FPopulated = false;
};

class TComponentToolbarForm : public TForm {
  KV_CLASS(TComponentToolbarForm, TForm)
public:
  TComponentToolbarForm(TComponent* AOwner, TImageHint* AHintWindow,
                        const Ref<IRZEPreviewHintGenerator>& AHintGenerator, const Ref<IDesigner>& ADesigner,
                        bool ADisplayComponentName, std::function<void()> AOnSelectionChanged);
  ~TComponentToolbarForm() override;

  IBasicComponentItem* SelectedItem() const { return FHost ? FHost->GetSelectedItem() : nullptr; }
  // The selected tile's class (false and nil for a category or nothing).
  bool GetComponentClass(Ref<IClassTypeInfo>& AResult) const;
  bool IsComponentSelected() const;
  void ClearSelection();
  bool GetIsFocused() const;
  TNotifyEvent OnComponentDoubleClick() const { return FHost->OnComponentDoubleClick; }
  void SetOnComponentDoubleClick(TNotifyEvent AValue) { FHost->OnComponentDoubleClick = AValue; }
  TComponentToolbarHost* Host() const { return FHost; }
  TInspectorScrollBox* ScrollBox() const { return FScrollBox; }
  IDesigner* Designer() const { return FDesigner.Get(); }
  void DoSelectionChange();

  TPanel* FilterPanel;
  TEdit* FilterEdit;
  TSpeedButton *FilterSpeedButton, *OnlyCompatibleSpeedButton, *UndoListButton, *AutoCollapseSpeedButton,
      *ExpandSpeedButton, *CollapseSpeedButton, *SetupButton;
  TPopupMenu* SuggestPopupMenu;
  TMenuItem *HideSuggestedMenuItem, *SortSuggestedMenuItem;

private:
  void BuildLayout();
  void FilterEditChange(TObject*);
  void FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState);
  void FilterClick(TObject*);
  void SuggestClick(TObject*);
  void UndoListClick(TObject*);
  void AutoCollapseClick(TObject*);
  void ExpandClick(TObject*);
  void SetupClick(TObject*);
  void CollapseClick(TObject*);
  void FormResize(TObject*);
  TComponentToolbarHost* FHost = nullptr;
  TInspectorScrollBox* FScrollBox = nullptr;
  Ref<IDesigner> FDesigner;
  Ref<ISelectionChangeNotifier> FSelectionChange;
};

} // namespace Korvane
