// Common controls hosted on Qt widgets: the track bar [QSlider] and the
// progress bar [QProgressBar].
//
// TTrackBar: Min, Max up to 2147483647, Position, Frequency of ticks (also
// the step of Page Up and Page Down, however early it was set), LineSize (1:
// the step of the arrow keys, three of them a turn of the wheel, at most a
// page), TickMarks on either or both sides, ThumbLength; ChannelRect and
// ThumbRect answer the groove's and the thumb's rectangles in client
// coordinates as the style lays them out. OnChange when the position changes.
// Disabled while the user presses it, the press ends there: the thumb
// follows no pointer once the track bar is enabled again.
//
// TProgressBar: Min, Max and Position kept as the track bar keeps them: a
// Min above Max raises Max to it, a Max below Min lowers Min to it, and
// Position stays between them (moved in when they change).
//
// List view [QTreeView over a model of ours] (report style; the other
// styles show as a plain list): Items with Caption, SubItems, ImageIndex
// (SmallImages), StateIndex (StateImages), Data; Columns with Caption, Width
// and AutoSize (an auto-sized column takes the width the others leave).
// Selected and focused are separate (Selected/SetSelected, ItemFocused);
// each change of an item's selection gives OnChange (ctState) and
// OnSelectItem, whether the user or the program made it; an item deleted
// takes its selection and focus with it (the window shows no other item
// chosen in its place). Many rows selected one by one reach the window
// whole, before its next input or at the next turn of the loop, so their
// cost grows with their count (the items and the events are told at
// once). Items.BeginUpdate
// and EndUpdate hold every change back from the window until the last
// EndUpdate (the window keeps its row count meanwhile). SortType stText or
// stBoth keeps the items sorted (OnCompare when assigned, else the captions
// without letter case); AlphaSort and CustomSort sort once, keeping each
// item's selection and focus. GetHitTestInfoAt answers where a point lies
// (state icon, icon and label of an item, each with htOnItem; htNowhere,
// htAbove, htBelow, htToLeft, htToRight); GetItemAt the item of the row under
// a point. In-place caption editing (F2, a click on the selected item, or
// EditCaption) unless ReadOnly: OnEditing may refuse, OnEdited may change
// the text before it becomes the caption, or delete the item (the text then
// goes to none); Esc cancels, and so does the
// deletion of the item being edited (no OnEdited). Enter and Esc in the
// editor are the edit's, not the form's default and cancel buttons'.
//
// Tree view [QTreeView over a model of ours]: Items.Add/AddChild (and the
// Object forms with Data), nodes with Text, Data, ImageIndex, SelectedIndex,
// Expanded, Selected, the tree walks (GetFirstChild, GetNextSibling,
// GetNext), Level, AbsoluteIndex, DisplayRect (the text's rectangle when
// TextOnly), MakeVisible. In-place text editing as the list view's (F2,
// EditText): the deletion of the node being edited, or of one above it,
// cancels it. OnChange when the selected node changes (also by
// the program), OnExpanded and OnCollapsed. Items.BeginUpdate/EndUpdate:
// while an update runs the window shows no nodes and asks nothing of them;
// EndUpdate shows the tree with the nodes' expanded and selected states.
// Custom drawing: OnCustomDraw and OnAdvancedCustomDraw (cdPrePaint) draw on
// Canvas before the nodes; a DefaultDraw of false leaves the nodes out. Per
// node, OnCustomDrawItem and OnAdvancedCustomDrawItem (cdPrePaint) may set
// Canvas's font and brush, which the default drawing of the node's text
// and image uses, or turn that drawing off; then cdPostPaint draws over the
// node on the same canvas (the node's row in client coordinates).
// SortType stText keeps each node's children sorted (OnCompare or the texts
// without letter case). Hit tests as the list view's, plus htOnIndent and
// htOnButton left of a node and htOnRight right of its text.
//
// Page control and tab control: a row of tabs [QTabBar] above a display
// area, drawn in the button face. A TTabSheet joins a page control through
// SetPageControl (made and freed at run time as the program likes); the
// active sheet alone is shown, filling the display area. Freeing or
// removing the active sheet makes the next sheet (else the previous one)
// active. The user's choice of a tab asks OnChanging (which may refuse) and
// then, the page or tab index changed, runs OnChange; a change made by the
// program runs neither. With no tab chosen (TabIndex -1, no active page, or
// the active page's tab hidden) the row shows none chosen and a click on
// any tab is a choice. Ctrl+Tab chooses the next tab and Ctrl+Shift+Tab
// the previous one, wrapping, as the user's click does, while the focus is
// on the control or inside it (the innermost such control takes the key).
// TTabControl holds its tab captions in Tabs, its
// controls in the display area below them; a tab inserted or deleted before
// the chosen one leaves that one chosen (TabIndex follows it). MultiLine is
// kept; tabs show in one row.
//
// Month calendar [QCalendarWidget]: Date (a TDateTime's day), MinDate and
// MaxDate (0: none); mouse and keys reach the control first (OnClick,
// OnDblClick, OnKeyPress; the click before the calendar moves to the day). MinimumRect answers the
// smallest rectangle that shows a whole month; HitTest(X, Y) the part under
// a point as the platform's MCHT_* codes (a day of the month, the days'
// header, the title and its two buttons, nowhere).
//
// Keys reaching these views are handed to the control first (OnKeyDown,
// OnKeyPress; a key the control swallows, set to 0, goes no further); the
// mouse goes to the view first, then to the control (a press has selected
// the item before OnMouseDown runs and DragMode dmAutomatic starts a drag).
//
// TStatusBar (drawn by the layer; bottom-aligned, 19 high): Panels side by
// side from the left, each Width pixels wide except the last, which reaches
// the right edge; each in a lowered bevel with its Text 3 pixels in, clipped
// to the panel. SimplePanel shows SimpleText across the whole bar instead.
// PanelRect answers a panel's rectangle. TUpDown (drawn by the layer): two
// arrow buttons, up (or right) and down; a click on one steps Position by
// Increment within Min..Max (Wrap: round to the other end), after
// OnChanging allowed it, then OnClick with the button. With an Associate
// (an edit), the up-down sits against its right edge and its text shows
// Position; a click first reads the edit's number back (text that is no
// number keeps Position).
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "Vcl.ImgList.h"
#include "Vcl.StdCtrls.h"

class QTabBar;

namespace Korvane {

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };

class TTrackBar : public TQtHostedControl {
  KV_CLASS(TTrackBar, TQtHostedControl)
public:
  explicit TTrackBar(TComponent* AOwner = nullptr);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue);
  int32_t Frequency() const { return FFrequency; }
  void SetFrequency(int32_t AValue);
  int32_t LineSize() const { return FLineSize; }
  void SetLineSize(int32_t AValue);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark AValue);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle AValue);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation AValue);
  int32_t ThumbLength() const { return FThumbLength; }
  void SetThumbLength(int32_t AValue) { FThumbLength = AValue; }
  TRect ChannelRect() const;
  TRect ThumbRect() const;
  TNotifyEvent OnChange;

protected:
  QWidget* CreateInner(QWidget* AParent) override;

private:
  void Apply();
  int32_t FMin = 0, FMax = 10, FPosition = 0, FFrequency = 1, FLineSize = 1, FThumbLength = 20;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  TTrackBarOrientation FOrientation = trHorizontal;
};

class TProgressBar : public TQtHostedControl {
  KV_CLASS(TProgressBar, TQtHostedControl)
public:
  explicit TProgressBar(TComponent* AOwner = nullptr);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue) { FPosition = std::clamp(AValue, FMin, FMax); Apply(); }

protected:
  QWidget* CreateInner(QWidget* AParent) override;

private:
  void Apply();
  int32_t FMin = 0, FMax = 100, FPosition = 0;
};

// ---------------------------------------------------------------------------
// List view and tree view (Vcl.ComCtrls.Views.cpp)

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange : uint8_t { ctText, ctImage, ctState };
enum TSortType : uint8_t { stNone, stData, stText, stBoth };
enum THitTest : uint8_t {
  htAbove, htBelow, htNowhere, htOnItem, htOnButton, htOnIcon, htOnIndent, htOnLabel, htOnRight, htOnStateIcon,
  htToLeft, htToRight
};
using THitTests = TSet<THitTest, 16>;
enum TDisplayCode : uint8_t { drBounds, drIcon, drLabel, drSelectBounds };
enum TCustomDrawStage : uint8_t { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateItem : uint8_t {
  cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot, cdsMarked, cdsIndeterminate
};
using TCustomDrawState = TSet<TCustomDrawStateItem, 16>;

class TListView;
class TListItems;
class TTreeView;
class TTreeNodes;
namespace VCLDetail {
class TListViewModel;
class TTreeViewModel;
} // namespace VCLDetail

// A column of the report view; the columns are a collection of the view, so
// they are stored with it.
class TListColumn : public TCollectionItem {
  KV_CLASS(TListColumn, TCollectionItem)
public:
  explicit TListColumn(TCollection* ACollection = nullptr) : TCollectionItem(ACollection) {}
  String Caption() const { return FCaption; }
  void SetCaption(const String& AValue);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  // An image of the view's SmallImages shown in the header (-1: none).
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);
  // The caption.
  String GetDisplayName() const override;
  void Assign(TPersistent* ASource) override;
  // Layer use: the width the user dragged the header to.
  void SetWidthQuiet(int32_t AValue) { FWidth = AValue; }

private:
  String FCaption;
  int32_t FWidth = 50;
  bool FAutoSize = false;
  TAlignment FAlignment = taLeftJustify;
  int32_t FImageIndex = -1;
};

class TListColumns : public TOwnedCollection {
  KV_CLASS(TListColumns, TOwnedCollection)
public:
  explicit TListColumns(TListView* AOwner);
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Items(int32_t AIndex) const { return static_cast<TListColumn*>(TCollection::Items(AIndex)); }
  TListColumn* operator[](int32_t AIndex) const { return Items(AIndex); }
  int32_t IndexOf(const TListColumn* AColumn) const { return AColumn && AColumn->Collection() == this ? AColumn->Index() : -1; }
  TListView* Owner() const { return FView; }

protected:
  void Update(TCollectionItem* AItem) override;

private:
  TListView* FView;
};

class TListItem : public TPersistent {
  KV_CLASS(TListItem, TPersistent)
public:
  explicit TListItem(TListItems* AOwner);
  ~TListItem() override;
  TListItems* Owner() const { return FOwner; }
  TListView* ListView() const;
  String Caption() const { return FCaption; }
  void SetCaption(const String& AValue);
  // Texts of the columns after the first; changes show at once.
  TStrings* SubItems() const { return FSubItems; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);
  int32_t StateIndex() const { return FStateIndex; }
  void SetStateIndex(int32_t AValue);
  void* Data() const { return FData; }
  void SetData(void* AValue) { FData = AValue; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool AValue);
  bool Focused() const;
  void SetFocused(bool AValue);
  int32_t Index() const;
  // Client coordinates of the view; empty while the item is not shown.
  TRect DisplayRect(TDisplayCode ACode) const;
  void MakeVisible(bool APartialOK);
  // Opens the caption editor; false when the view is read-only or refuses.
  bool EditCaption();
  void CancelEdit();
  void Delete();

  // Layer use.
  void SubItemsChanged();
  bool FSelected = false;

private:
  friend class TListItems;
  TListItems* FOwner;
  // The item's place when last numbered (TListItems::IndexOf checks it).
  mutable int32_t FIndexHint = -1;
  String FCaption;
  TStrings* FSubItems;
  int32_t FImageIndex = -1;
  int32_t FStateIndex = -1;
  void* FData = nullptr;
};

class TListItems : public TPersistent {
  KV_CLASS(TListItems, TPersistent)
public:
  explicit TListItems(TListView* AOwner) : FOwner(AOwner) {}
  ~TListItems() override;
  TListView* Owner() const { return FOwner; }
  TListItem* Add();
  TListItem* Insert(int32_t AIndex);
  // A new item at AIndex (-1: at the end) standing for AItem's values.
  TListItem* AddItem(TListItem* AItem, int32_t AIndex = -1);
  void Delete(int32_t AIndex);
  void Clear();
  int32_t Count() const { return int32_t(FItems.size()); }
  TListItem* Item(int32_t AIndex) const;
  TListItem* operator[](int32_t AIndex) const { return Item(AIndex); }
  int32_t IndexOf(const TListItem* AItem) const;
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

private:
  friend class TListView;
  friend class TListItem;
  TListView* FOwner;
  std::vector<TListItem*> FItems;
  int32_t FUpdateCount = 0;
};

using TLVChangeEvent = TMethodPointer<void(TObject*, TListItem*, TItemChange)>;
using TLVSelectItemEvent = TMethodPointer<void(TObject*, TListItem*, bool)>;
using TLVColumnClickEvent = TMethodPointer<void(TObject*, TListColumn*)>;
using TLVCompareEvent = TMethodPointer<void(TObject*, TListItem*, TListItem*, int32_t, int32_t&)>;
using TLVEditingEvent = TMethodPointer<void(TObject*, TListItem*, bool&)>;
using TLVEditedEvent = TMethodPointer<void(TObject*, TListItem*, String&)>;
// A sort callback: below zero when the first item comes first.
using TLVCompare = int32_t (*)(TListItem*, TListItem*, intptr_t);

class TListView : public TQtHostedControl {
  KV_CLASS(TListView, TQtHostedControl)
public:
  explicit TListView(TComponent* AOwner = nullptr);
  ~TListView() override;
  TListItems* Items() const { return FItems; }
  TListColumns* Columns() const { return FColumns; }
  void SetColumns(TListColumns* AValue);
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle AValue);
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool AValue);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool AValue);
  bool GridLines() const { return FGridLines; }
  void SetGridLines(bool AValue);
  bool ColumnClick() const { return FColumnClick; }
  void SetColumnClick(bool AValue);
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType AValue);
  TCustomImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* AValue);
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* AValue);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* AValue);

  // The first selected item (nil when none); setting selects only AItem.
  TListItem* Selected() const;
  void SetSelected(TListItem* AItem);
  int32_t SelCount() const;
  void ClearSelection();
  void SelectAll();
  TListItem* ItemFocused() const { return FFocused; }
  void SetItemFocused(TListItem* AItem);
  TListItem* GetItemAt(int32_t X, int32_t Y) const;
  THitTests GetHitTestInfoAt(int32_t X, int32_t Y) const;
  // The first item from AStartIndex (after it unless AInclusive) whose
  // caption equals AValue, or begins with it when APartial, letter case
  // ignored; AWrap goes on from the top.
  TListItem* FindCaption(int32_t AStartIndex, const String& AValue, bool APartial, bool AInclusive,
                         bool AWrap) const;
  TListItem* FindData(int32_t AStartIndex, void* AValue, bool AInclusive, bool AWrap) const;
  bool AlphaSort();
  bool CustomSort(TLVCompare ASortProc, intptr_t AParam);
  bool IsEditing() const;
  TListItem* TopItem() const;
  int32_t VisibleRowCount() const;

  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;

  // Layer use.
  void ItemsInserted(int32_t AFirst, int32_t ACount);
  void ItemsRemoving(int32_t AFirst, int32_t ACount);
  void ItemsRemoved();
  void ItemChanged(TListItem* AItem, TItemChange AChange);
  void ItemsReset();
  void ColumnsChanged();
  void SetItemSelected(TListItem* AItem, bool AValue, bool AFromView);
  void ItemFocusedFromView(TListItem* AItem) { FFocused = AItem; }
  void ItemGoing(TListItem* AItem);
  int32_t CompareItems(TListItem* A, TListItem* B) const;
  void PaintCell(void* APainter, int32_t ARow, int32_t AColumn, const TRect& ARect, bool AViewFocused);
  bool Syncing() const { return FSyncing > 0; }
  int32_t ShownCount() const { return FShownCount; }

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  bool InnerTakesMouseFirst() const override { return true; }
  void CreateWnd() override;
  void InnerGoing() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Enter and Esc while the in-place editor is open are the edit's.
  void WMGetDlgCode(TMessage& M) override;

private:
  void Sort(const std::function<int32_t(TListItem*, TListItem*)>& ACompare);
  void PushSelection();
  void ApplyView();
  bool Updating() const { return FItems->FUpdateCount > 0; }
  TListItems* FItems;
  TListColumns* FColumns;
  VCLDetail::TListViewModel* FModel = nullptr;
  TViewStyle FViewStyle = vsIcon;
  bool FShowColumnHeaders = true, FMultiSelect = false, FRowSelect = false, FReadOnly = false;
  bool FHideSelection = true, FGridLines = false, FColumnClick = true;
  TSortType FSortType = stNone;
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  TListItem* FFocused = nullptr;
  // The selected items, counted as they change (a handler of every row's
  // selection may ask it for each row).
  int32_t FSelCount = 0;
  int32_t FShownCount = 0;
  int32_t FSyncing = 0;
  bool FSortPending = false;
  bool FCurrentRemoved = false;
  // The window's selection: the ranges it holds (as told to it), and whether
  // the items' selection still has to be handed to it.
  static constexpr int32_t KDirectSelectionRanges = 32;
  int32_t FViewRanges = 0;
  bool FSelectionPending = false;
};

class TTreeNode : public TPersistent {
  KV_CLASS(TTreeNode, TPersistent)
public:
  TTreeNode(TTreeNodes* AOwner, TTreeNode* AParent);
  ~TTreeNode() override;
  TTreeNodes* Owner() const { return FOwner; }
  TTreeView* TreeView() const;
  String Text() const { return FText; }
  void SetText(const String& AValue);
  void* Data() const { return FData; }
  void SetData(void* AValue) { FData = AValue; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);
  int32_t SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int32_t AValue);
  TTreeNode* Parent() const { return FParent; }
  int32_t Count() const { return int32_t(FChildren.size()); }
  TTreeNode* Item(int32_t AIndex) const;
  bool HasChildren() const { return !FChildren.empty(); }
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front(); }
  TTreeNode* GetLastChild() const { return FChildren.empty() ? nullptr : FChildren.back(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // The next node in tree order (children first), nil after the last.
  TTreeNode* GetNext() const;
  int32_t Index() const;
  int32_t AbsoluteIndex() const;
  int32_t Level() const;
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool AValue);
  void Expand(bool ARecurse);
  void Collapse(bool ARecurse);
  bool Selected() const;
  void SetSelected(bool AValue);
  bool Focused() const { return Selected(); }
  // Whether every parent is expanded.
  bool IsVisible() const;
  // Client coordinates of the view: the node's row, or only its text.
  TRect DisplayRect(bool ATextOnly) const;
  void MakeVisible();
  bool EditText();
  void Delete();
  void DeleteChildren();

  // Layer use.
  std::vector<TTreeNode*> FChildren;
  TTreeNode* FParent;
  int32_t FIndex = 0;  // among its siblings
  bool FExpanded = false;

private:
  friend class TTreeNodes;
  TTreeNodes* FOwner;
  String FText;
  void* FData = nullptr;
  int32_t FImageIndex = -1, FSelectedIndex = -1;
};

class TTreeNodes : public TPersistent {
  KV_CLASS(TTreeNodes, TPersistent)
public:
  explicit TTreeNodes(TTreeView* AOwner) : FOwner(AOwner) {}
  ~TTreeNodes() override;
  TTreeView* Owner() const { return FOwner; }
  // A new last sibling of ASibling (a new root when ASibling is nil).
  TTreeNode* Add(TTreeNode* ASibling, const String& AText);
  TTreeNode* AddObject(TTreeNode* ASibling, const String& AText, void* AData);
  // A new first sibling of ASibling.
  TTreeNode* AddFirst(TTreeNode* ASibling, const String& AText);
  // A new node before ASibling.
  TTreeNode* Insert(TTreeNode* ASibling, const String& AText);
  // A new last child of AParent (a root when nil).
  TTreeNode* AddChild(TTreeNode* AParent, const String& AText);
  TTreeNode* AddChildObject(TTreeNode* AParent, const String& AText, void* AData);
  TTreeNode* AddChildFirst(TTreeNode* AParent, const String& AText);
  void Delete(TTreeNode* ANode);
  void Clear();
  // Every node, roots and children.
  int32_t Count() const { return FCount; }
  // The node at an absolute index (tree order).
  TTreeNode* Item(int32_t AIndex) const;
  TTreeNode* operator[](int32_t AIndex) const { return Item(AIndex); }
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front(); }
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // Layer use.
  std::vector<TTreeNode*>& SiblingsOf(TTreeNode* AParent) { return AParent ? AParent->FChildren : FRoots; }
  std::vector<TTreeNode*> FRoots;

private:
  friend class TTreeNode;
  TTreeNode* InsertAt(TTreeNode* AParent, size_t AIndex, const String& AText, void* AData);
  TTreeView* FOwner;
  int32_t FCount = 0;
  int32_t FUpdateCount = 0;
};

using TTVChangedEvent = TMethodPointer<void(TObject*, TTreeNode*)>;
using TTVExpandedEvent = TMethodPointer<void(TObject*, TTreeNode*)>;
using TTVCompareEvent = TMethodPointer<void(TObject*, TTreeNode*, TTreeNode*, int32_t, int32_t&)>;
using TTVEditingEvent = TMethodPointer<void(TObject*, TTreeNode*, bool&)>;
using TTVEditedEvent = TMethodPointer<void(TObject*, TTreeNode*, String&)>;
using TTVCustomDrawEvent = TMethodPointer<void(TTreeView*, const TRect&, bool&)>;
using TTVCustomDrawItemEvent = TMethodPointer<void(TTreeView*, TTreeNode*, TCustomDrawState, bool&)>;
using TTVAdvancedCustomDrawEvent = TMethodPointer<void(TTreeView*, const TRect&, TCustomDrawStage, bool&)>;
using TTVAdvancedCustomDrawItemEvent =
    TMethodPointer<void(TTreeView*, TTreeNode*, TCustomDrawState, TCustomDrawStage, bool&, bool&)>;

class TTreeView : public TQtHostedControl {
  KV_CLASS(TTreeView, TQtHostedControl)
public:
  explicit TTreeView(TComponent* AOwner = nullptr);
  ~TTreeView() override;
  TTreeNodes* Items() const { return FItems; }
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  int32_t Indent() const { return FIndent; }
  void SetIndent(int32_t AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool AValue);
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool AValue);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool AValue);
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType AValue);
  TTreeNode* Selected() const { return FSelected; }
  void SetSelected(TTreeNode* ANode);
  TTreeNode* GetNodeAt(int32_t X, int32_t Y) const;
  THitTests GetHitTestInfoAt(int32_t X, int32_t Y) const;
  void FullExpand();
  void FullCollapse();
  bool AlphaSort(bool ARecurse = true);
  bool IsEditing() const;
  TTreeNode* TopItem() const;
  // The canvas the custom-draw events draw on (valid inside them).
  TCanvas* Canvas() const { return FCanvas; }

  TTVChangedEvent OnChange;
  TTVExpandedEvent OnExpanded, OnCollapsed;
  TTVCompareEvent OnCompare;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVCustomDrawEvent OnCustomDraw;
  TTVCustomDrawItemEvent OnCustomDrawItem;
  TTVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
  TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;

  // Layer use.
  void NodeInserting(TTreeNode* AParent, int32_t AIndex);
  void NodeInserted(TTreeNode* ANode);
  void NodeRemoving(TTreeNode* ANode);
  void NodeRemoved();
  // After a deletion: the node the window moved to becomes the selected one.
  void NodesDeleted();
  void NodeChanged(TTreeNode* ANode);
  void NodeExpandedChanged(TTreeNode* ANode);
  void NodeGoing(TTreeNode* ANode);
  void SelectedFromView(TTreeNode* ANode);
  void ExpandedFromView(TTreeNode* ANode, bool AExpanded);
  void ItemsReset();
  void SortChildren(TTreeNode* AParent, bool ARecurse);
  int32_t CompareNodes(TTreeNode* A, TTreeNode* B) const;
  // Paints a node's item (its row right of the indent) into the painter.
  void PaintNode(void* APainter, TTreeNode* ANode, const TRect& ARect, bool AViewFocused);
  // Whole-control custom draw before the nodes; false: leave them out.
  bool PaintBackground(void* APainter, const TRect& ARect);
  int32_t RowHeight() const;
  bool Syncing() const { return FSyncing > 0; }
  bool Updating() const { return FItems->UpdateCount() > 0; }

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  bool InnerTakesMouseFirst() const override { return true; }
  void CreateWnd() override;
  void InnerGoing() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // Enter and Esc while the in-place editor is open are the edit's.
  void WMGetDlgCode(TMessage& M) override;

private:
  friend class TTreeNode;
  TRect LabelRect(TTreeNode* ANode, const TRect& AItemRect);
  void PushState();
  TTreeNodes* FItems;
  VCLDetail::TTreeViewModel* FModel = nullptr;
  TCustomImageList* FImages = nullptr;
  int32_t FIndent = 19;
  bool FReadOnly = false, FHideSelection = true, FShowRoot = true, FRowSelect = false;
  TSortType FSortType = stNone;
  TTreeNode* FSelected = nullptr;
  TCanvas* FCanvas = nullptr;
  int32_t FSyncing = 0;
};

// ---------------------------------------------------------------------------
// Page control and tab control (Vcl.ComCtrls.Pages.cpp)

using TTabChangingEvent = TMethodPointer<void(TObject*, bool&)>;

class TCustomTabControl : public TCustomControl {
  KV_CLASS(TCustomTabControl, TCustomControl)
public:
  explicit TCustomTabControl(TComponent* AOwner = nullptr);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool AValue) { FMultiLine = AValue; }
  // The area below the tabs, in client coordinates.
  TRect DisplayRect() const;
  // The tab under a point (-1: none) and a tab's rectangle.
  int32_t IndexOfTabAt(int32_t X, int32_t Y) const;
  TRect TabRect(int32_t AIndex) const;
  int32_t TabHeight() const;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  // Layer use: the user clicked tab AIndex (false: the change was refused).
  bool UserSelects(int32_t AIndex);

protected:
  virtual int32_t TabCount() const = 0;
  virtual String TabCaption(int32_t AIndex) const = 0;
  virtual int32_t TabImage(int32_t) const { return -1; }
  virtual int32_t CurrentTab() const = 0;
  virtual void SetCurrentTab(int32_t AIndex) = 0;
  virtual bool CanChange();
  virtual void Change();
  // The tabs changed: the bar shows them again.
  void TabsChanged();
  void AdjustClientRect(TRect& ARect) const override;
  void Paint() override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Resize() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // CM_DIALOGKEY: Ctrl+Tab and Ctrl+Shift+Tab while the focus is on it or
  // inside.
  void Dispatch(TMessage& M) override;

private:
  TCustomImageList* FImages = nullptr;
  bool FMultiLine = false;
  QTabBar* FBar = nullptr;
  int32_t FSyncing = 0;
};

class TPageControl;

class TTabSheet : public TCustomControl {
  KV_CLASS(TTabSheet, TCustomControl)
public:
  explicit TTabSheet(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* AValue);
  int32_t PageIndex() const;
  void SetPageIndex(int32_t AValue);
  // The sheet's place among the shown tabs (-1 when its tab is hidden).
  int32_t TabIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool AValue);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);

  // Layer use.
  TPageControl* FPageControl = nullptr;

protected:
  void CMTextChanged(TMessage& M) override;

private:
  bool FTabVisible = true;
  int32_t FImageIndex = -1;
};

class TPageControl : public TCustomTabControl {
  KV_CLASS(TPageControl, TCustomTabControl)
public:
  explicit TPageControl(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  int32_t PageCount() const { return int32_t(FPages.size()); }
  TTabSheet* Pages(int32_t AIndex) const;
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* AValue);
  int32_t ActivePageIndex() const;
  void SetActivePageIndex(int32_t AValue);
  // The shown tab of the active page (-1: none).
  int32_t TabIndex() const { return CurrentTab(); }
  // The next (or previous) page with a shown tab after ACurrent, wrapping.
  TTabSheet* FindNextPage(TTabSheet* ACurrent, bool AGoForward, bool ACheckTabVisible) const;
  void SelectNextPage(bool AGoForward, bool ACheckTabVisible = true);

  // Layer use (TTabSheet).
  void InsertPage(TTabSheet* APage);
  void RemovePage(TTabSheet* APage);
  void MovePage(TTabSheet* APage, int32_t AIndex);
  void PageChanged() { TabsChanged(); }

protected:
  int32_t TabCount() const override;
  String TabCaption(int32_t AIndex) const override;
  int32_t TabImage(int32_t AIndex) const override;
  int32_t CurrentTab() const override;
  void SetCurrentTab(int32_t AIndex) override;

private:
  TTabSheet* TabPage(int32_t AIndex) const;
  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
};

class TTabControl : public TCustomTabControl {
  KV_CLASS(TTabControl, TCustomTabControl)
public:
  explicit TTabControl(TComponent* AOwner = nullptr);
  ~TTabControl() override;
  TStrings* Tabs() const { return FTabs; }
  int32_t TabIndex() const { return FTabIndex; }
  void SetTabIndex(int32_t AValue);

protected:
  int32_t TabCount() const override;
  String TabCaption(int32_t AIndex) const override;
  int32_t CurrentTab() const override { return FTabIndex; }
  void SetCurrentTab(int32_t AIndex) override { SetTabIndex(AIndex); }

private:
  TStrings* FTabs;
  int32_t FTabIndex = -1;
};

// ---------------------------------------------------------------------------
// Month calendar (Vcl.ComCtrls.Views.cpp)

enum : uint32_t {
  MCHT_NOWHERE = 0x00000000, MCHT_TITLE = 0x00010000, MCHT_CALENDAR = 0x00020000, MCHT_TODAYLINK = 0x00030000,
  MCHT_TITLEBK = MCHT_TITLE, MCHT_TITLEMONTH = MCHT_TITLE | 0x0001, MCHT_TITLEYEAR = MCHT_TITLE | 0x0002,
  MCHT_TITLEBTNNEXT = 0x01000000 | MCHT_TITLE | 0x0003, MCHT_TITLEBTNPREV = 0x02000000 | MCHT_TITLE | 0x0003,
  MCHT_CALENDARBK = MCHT_CALENDAR, MCHT_CALENDARDATE = MCHT_CALENDAR | 0x0001,
  MCHT_CALENDARDAY = MCHT_CALENDAR | 0x0002, MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 0x0003
};

class TMonthCalendar : public TQtHostedControl {
  KV_CLASS(TMonthCalendar, TQtHostedControl)
public:
  explicit TMonthCalendar(TComponent* AOwner = nullptr);
  double Date() const { return FDate; }
  void SetDate(double AValue);
  double MinDate() const { return FMinDate; }
  void SetMinDate(double AValue);
  double MaxDate() const { return FMaxDate; }
  void SetMaxDate(double AValue);
  TRect MinimumRect() const;
  uint32_t HitTest(int32_t X, int32_t Y) const;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  bool InnerTakesMouseFirst() const override { return true; }
  void InnerGoing() override;

private:
  void Apply();
  double FDate = 0, FMinDate = 0, FMaxDate = 0;
};

// ---------------------------------------------------------------------------
// Status bar and up-down.

class TStatusBar;

// A panel of the status bar; the panels are a collection of the bar, so they
// are stored with it.
class TStatusPanel : public TCollectionItem {
  KV_CLASS(TStatusPanel, TCollectionItem)
public:
  explicit TStatusPanel(TCollection* ACollection = nullptr) : TCollectionItem(ACollection) {}
  String Text() const { return FText; }
  void SetText(const String& AValue);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue);
  // The text.
  String GetDisplayName() const override;
  void Assign(TPersistent* ASource) override;

private:
  String FText;
  int32_t FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TOwnedCollection {
  KV_CLASS(TStatusPanels, TOwnedCollection)
public:
  explicit TStatusPanels(TStatusBar* AOwner);
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  // EListError "List index out of bounds (%d)" outside 0 .. Count - 1.
  TStatusPanel* Items(int32_t AIndex) const { return static_cast<TStatusPanel*>(TCollection::Items(AIndex)); }
  TStatusPanel* operator[](int32_t AIndex) const { return Items(AIndex); }

protected:
  void Update(TCollectionItem* AItem) override;

private:
  TStatusBar* FBar;
};

class TStatusBar : public TCustomControl {
  KV_CLASS(TStatusBar, TCustomControl)
public:
  explicit TStatusBar(TComponent* AOwner = nullptr);
  ~TStatusBar() override;
  TStatusPanels* Panels() const { return FPanels; }
  void SetPanels(TStatusPanels* AValue);
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool AValue) { FSimplePanel = AValue; Invalidate(); }
  String SimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& AValue) { FSimpleText = AValue; Invalidate(); }
  TRect PanelRect(int32_t AIndex) const;

protected:
  void Paint() override;

private:
  TStatusPanels* FPanels;
  bool FSimplePanel = false;
  String FSimpleText;
};

enum TUDBtnType : uint8_t { btNext, btPrev };
enum TUDOrientation : uint8_t { udHorizontal, udVertical };
using TUDClickEvent = TMethodPointer<void(TObject*, TUDBtnType)>;
using TUDChangingEvent = TMethodPointer<void(TObject*, bool&)>;

class TUpDown : public TCustomControl {
  KV_CLASS(TUpDown, TCustomControl)
public:
  explicit TUpDown(TComponent* AOwner = nullptr);
  ~TUpDown() override;
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue) { FMin = AValue; SetPosition(FPosition); }
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue) { FMax = AValue; SetPosition(FPosition); }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t AValue) { FIncrement = AValue; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool AValue) { FWrap = AValue; }
  TUDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation AValue) { FOrientation = AValue; Invalidate(); }
  TWinControl* Associate() const { return FAssociate; }
  void SetAssociate(TWinControl* AValue);
  // Steps as a click on the button does.
  void Step(TUDBtnType AButton);
  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void ShowInAssociate();
  void PlaceAtAssociate();
  int32_t FMin = 0, FMax = 100, FPosition = 0, FIncrement = 1;
  bool FWrap = false;
  TUDOrientation FOrientation = udVertical;
  TWinControl* FAssociate = nullptr;
  int32_t FPressed = -1; // the button held: btNext, btPrev, or -1
};

} // namespace Korvane
