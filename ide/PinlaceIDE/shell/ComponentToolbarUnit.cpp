/*
 * Runs the toolbox window: the form builds a filter bar over a scroll box, and the host control
 * inside it draws a tree of categories and tiles and turns input into selection, expansion and
 * drags. The bar's controls hold the settings themselves; the filter object reads them on demand,
 * so a click handler mainly drops the host's caches. That marks the layout stale until the next
 * paint or an explicit UpdatePositions. The selection is reached through one pointer to the level
 * holding it, and each level stores its own item and cell. The bar has to be built before the
 * host, because the filter dereferences its controls.
 */
#include "ComponentToolbarUnit.h"

#include <algorithm>

#include <QApplication>
#include <QStyle>

#include "ImageHint.h"
#include "Inspector.ScrollBox.h"
#include "Korvane.Design.Components.h"
#include "MainFormGlyphs.h"
#include "RZEDragComponent.h"
#include "System.Win.Registry.h"
#include "ToolboxSetupFormUnit.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TComponentToolbarFilter)
KV_CLASS_IMPL(TComponentToolbarHost)
KV_CLASS_IMPL(TComponentToolbarForm)

namespace {

// Asked of the current Qt style on each call, so the reserved width follows a change of style.
int32_t VerticalBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// The filter bar's colour: FFFAF0E6 as a TColor (BGR).
constexpr TColor FilterPanelColor = TColor(0xE6F0FA);

} // namespace

// ---------------------------------------------------------------------------
// Filter

String TComponentToolbarFilter::GetFilter() { return FOwner->FilterEdit->Text(); }
// The getters keep no copy of a setting, so a caller sees a button's new state at once. FOwner is
// a raw pointer: the form has to outlive whatever still calls the filter.
bool TComponentToolbarFilter::GetAutoCollapse() { return FOwner->AutoCollapseSpeedButton->Down(); }
bool TComponentToolbarFilter::GetSuggestComponents() { return FOwner->OnlyCompatibleSpeedButton->Down(); }
bool TComponentToolbarFilter::GetFilterSuggested() { return FOwner->HideSuggestedMenuItem->Checked(); }
bool TComponentToolbarFilter::GetSortSuggested() { return FOwner->SortSuggestedMenuItem->Checked(); }
// Null when the form was given no designer, and also while the form's constructor populates the
// host, because FDesigner is assigned after that.
IDesigner* TComponentToolbarFilter::GetDesigner() { return FOwner->Designer(); }

// ---------------------------------------------------------------------------
// Host

TComponentToolbarHost::TComponentToolbarHost(TComponent* AOwner, const Ref<IComponentToolbarFilter>& AFilter,
                                             TImageHint* AHintWindow,
                                             const Ref<IRZEPreviewHintGenerator>& AHintGenerator,
                                             bool ADisplayComponentName, std::function<void()> AOnSelectionChanged)
    : TCustomControl(AOwner), FHintGenerator(AHintGenerator), FItems(this), FFilter(AFilter),
      FHintWindow(AHintWindow), FDisplayComponentName(ADisplayComponentName),
      FOnSelectionChanged(std::move(AOnSelectionChanged)) {
  SetTabStop(true);
  SetColor(clWhite);
  ToolboxApplyHintSettings(FHintWindow);
}

// The highlight and level pointers are raw pointers into the tree under FItems. They are cleared
// before the members are destroyed, so a call back into the host during that teardown finds no
// selection and no highlight.
TComponentToolbarHost::~TComponentToolbarHost() {
  FHighlightedItem = FNewHighlightedItem = nullptr;
  FSelectedItemsLevel = nullptr;
}

// The flag makes a second call a no-op, so categories registered after the first call are not
// picked up by calling this again.
void TComponentToolbarHost::Populate() {
  if (FPopulated) return;
  FPopulated = true;
  // The lambda holds a raw this, so a category must not call it once the host is gone.
  TGetHost self = [this]() -> IComponentHost* { return this; };
  for (const Ref<IClassCategory>& category : GetRegisteredComponentCategories())
    FItems.Add(Ref<IBasicComponentItem>(TComponentCategoryItem::Create(this, self, category)));
  FPositionsValid = false;
  Invalidate();
}

TScrollingWinControl* TComponentToolbarHost::ScrollParent() const { return dynamic_cast<TScrollingWinControl*>(Parent()); }

// Reserves room for a vertical scroll bar before it shows. With a bar 17 wide and a client width
// of 262, no bar gives 262 - 10 - 17 = 235; once the bar shows, the client width is 245 and 245 -
// 10 is again 235. Without this the bar's appearance would change the layout, which could in turn
// remove the bar.
int32_t TComponentToolbarHost::LayoutWidth() const {
  TWinControl* parent = Parent();
  if (!parent) return Width();
  int32_t width = parent->ClientWidth() - 10;
  TScrollingWinControl* box = ScrollParent();
  if (!box || !box->VertScrollBar()->IsScrollBarVisible()) width -= VerticalBarWidth();
  return width;
}

// With a parent this is one pixel less than LayoutWidth, so the two formulas have to change
// together.
int32_t TComponentToolbarHost::GetMaxWidth() {
  TWinControl* parent = Parent();
  if (!parent) return Width() - 11;
  int32_t width = parent->ClientWidth() - 11;
  TScrollingWinControl* box = ScrollParent();
  if (!box || !box->VertScrollBar()->IsScrollBarVisible()) width -= VerticalBarWidth();
  return width;
}

// Lays out the top level, then sizes the host to the furthest right and bottom edge its shown
// items reach. When the subset is empty both stay 0 and the host shrinks to nothing.
void TComponentToolbarHost::UpdatePositions() {
  FItems.UpdatePositions(TPoint{4, 4}, LayoutWidth(), FCanReorder);
  int32_t right = 0, bottom = 0;
  for (const Ref<IBasicComponentItem>& item : FItems.GetFilteredItems()) {
    const TPoint p = item->GetPosition();
    const TSize s = item->GetCurrentSize();
    right = std::max(right, p.X + s.cx);
    bottom = std::max(bottom, p.Y + s.cy);
  }
  // Set before SetBounds, so that a paint caused by the resize does not start another layout.
  FPositionsValid = true;
  if (right != Width() || bottom != Height()) SetBounds(Left(), Top(), right, bottom);
  Invalidate();
}

// Compares the parent's outer width, not its client width, so a scroll bar coming or going does
// not count as a change. FOldWidth starts at -1, which lets the first call through.
void TComponentToolbarHost::TryUpdatePositions() {
  TWinControl* parent = Parent();
  const int32_t width = parent ? parent->Width() : Width();
  if (width == FOldWidth) return;
  // Stored before the layout: UpdatePositions may resize the host, and the WMSize that follows
  // comes back here and has to find the width unchanged.
  FOldWidth = width;
  UpdatePositions();
}

// Only marks the layout stale. PaintItems rebuilds it later; a caller that needs positions at once
// calls UpdatePositions itself.
void TComponentToolbarHost::InvalidateCaches() {
  FItems.InvalidateCaches();
  FPositionsValid = false;
  Invalidate();
}

void TComponentToolbarHost::Expand() {
  FItems.Expand();
  UpdatePositions();
}

void TComponentToolbarHost::Collapse() {
  FItems.Collapse();
  UpdatePositions();
}

// Folds without laying out again, unlike Collapse, so the caller has to follow with
// UpdatePositions. The answer is true in all cases.
bool TComponentToolbarHost::CollapseAllExcept(IBasicComponentItem* AItem) {
  FItems.CollapseAllExcept(AItem);
  return true;
}

IBasicComponentItem* TComponentToolbarHost::GetSelectedItem() const {
  return FSelectedItemsLevel ? FSelectedItemsLevel->GetSelectedItem() : nullptr;
}

// The flag is set after the handler has run, and DoExit reads it later to take the selection up a
// level. It stays set until ClearWasDblClick or KeepSelectionShown resets it.
void TComponentToolbarHost::DoubleClick() {
  if (OnComponentDoubleClick) OnComponentDoubleClick(this);
  FWasDblClick = true;
}

void TComponentToolbarHost::DoSelectionChanged() {
  if (FOnSelectionChanged) FOnSelectionChanged();
}

void TComponentToolbarHost::MoveUpLevelNode() {
  if (IBasicComponentItem* item = GetSelectedItem()) item->MoveUpLevelNode();
}

void TComponentToolbarHost::MoveDownLevelNode() {
  if (IBasicComponentItem* item = GetSelectedItem()) item->MoveDownLevelNode();
}

// Works upwards by recursion: the item must be in its own level's subset, then its category must
// be expanded and pass the same test, until the host's top level is reached. A null item, or one
// without a container, is not shown.
bool TComponentToolbarHost::IsShown(IBasicComponentItem* AItem) {
  auto* item = dynamic_cast<TBasicComponentItem*>(AItem);
  IComponentHost* host = item ? item->GetContainer() : nullptr;
  if (!host) return false;
  const std::vector<Ref<IBasicComponentItem>>& shown = host->GetHostItems()->GetFilteredItems();
  if (std::none_of(shown.begin(), shown.end(), [&](const Ref<IBasicComponentItem>& I) { return I.Get() == AItem; }))
    return false;
  if (host == static_cast<IComponentHost*>(this)) return true;
  auto* category = dynamic_cast<TComponentCategoryItem*>(host);
  return category && category->GetIsExpanded() && IsShown(category);
}

// Climbs from the selected item to the first category that IsShown accepts. For a tile in B,
// itself inside a collapsed A, B fails and A passes, so A takes the selection. The climb ends with
// up null when the container is the host rather than a category.
void TComponentToolbarHost::KeepSelectionShown() {
  IBasicComponentItem* selected = GetSelectedItem();
  if (!selected || IsShown(selected)) return;
  TComponentCategoryItem* up = nullptr;
  for (IBasicComponentItem* item = selected;;) {
    auto* basic = dynamic_cast<TBasicComponentItem*>(item);
    up = dynamic_cast<TComponentCategoryItem*>(basic ? basic->GetContainer() : nullptr);
    if (!up || IsShown(up)) break;
    item = up;
  }
  // The old item is repainted while it is still known as the selected one; after the hand-over
  // nothing here refers to it.
  selected->Invalidate();
  if (!up) {
    // Nothing above shows: no selection (each level keeps its own).
    FSelectedItemsLevel = nullptr;
    FWasDblClick = false;
    DoSelectionChanged();
    return;
  }
  // As a category's Select, without scrolling the view.
  TFilteredComponentItems* level = up->GetContainer()->GetHostItems();
  // The level gets its item and cell before FSelectedItemsLevel moves to it, because
  // GetSelectedItem reads through that pointer and the callback may ask for the selection.
  level->SetSelectedItem(up);
  level->SetSelectedItemPos(up->GetGridPosition());
  if (FSelectedItemsLevel != level) {
    FSelectedItemsLevel = level;
    DoSelectionChanged();
  }
  up->Invalidate();
}

// Scrolls by the least amount that brings the item in. With a view 200 high at position 0, an item
// at 190 of height 24 ends at 214, so the position becomes 14. The top edge is tested first, so an
// item starting above the view is aligned to its top.
void TComponentToolbarHost::ScrollItemToView(int32_t ATop, int32_t AHeight) {
  TScrollingWinControl* box = ScrollParent();
  if (!box) return;
  TControlScrollBar* bar = box->VertScrollBar();
  const int32_t position = bar->Position();
  const int32_t client = box->ClientHeight();
  if (ATop < position) bar->SetPosition(ATop);
  else if (ATop + AHeight > position + client) bar->SetPosition(ATop + AHeight - client);
}

// Moves the selection within the current level. FSelectedItemsLevel must not be null; the
// arrow-key methods ensure that by going through SelectedOrEnd first. APos may be any cell the
// item covers, not just its first, and the next arrow move starts from it.
void TComponentToolbarHost::Choose(IBasicComponentItem* ANew, const TPoint& APos) {
  TFilteredComponentItems* level = FSelectedItemsLevel;
  if (IBasicComponentItem* old = level->GetSelectedItem()) old->Invalidate();
  level->SetSelectedItem(ANew);
  level->SetSelectedItemPos(APos);
  ANew->Invalidate();
  ANew->ScrollToView();
}

namespace {

// With nothing selected: the first (or last) top-level item.
bool SelectEnd(TComponentToolbarHost* AHost, bool AFirst) {
  // An empty top level leaves the selection untouched and still answers true.
  const std::vector<Ref<IBasicComponentItem>>& items = AHost->Items().GetFilteredItems();
  if (items.empty()) return true;
  IBasicComponentItem* item = AFirst ? items.front().Get() : items.back().Get();
  AHost->SetSelectedItemsLevel(&AHost->Items());
  AHost->Items().SetSelectedItem(item);
  AHost->Items().SetSelectedItemPos(item->GetGridPosition());
  item->Invalidate();
  item->ScrollToView();
  return true;
}

// The selected item; with none, the first (or last) top-level item is
// selected and the move ends there (nullptr).
IBasicComponentItem* SelectedOrEnd(TComponentToolbarHost* AHost, bool AFirst) {
  if (IBasicComponentItem* s = AHost->GetSelectedItem()) return s;
  SelectEnd(AHost, AFirst);
  return nullptr;
}

// Null stands for an empty cell and for one outside the grid alike, which lets the callers' scans
// run off an edge without checks of their own.
IBasicComponentItem* Cell(TPositionGrid& AGrid, int32_t AColumn, int32_t ARow) {
  if (ARow < 0 || ARow >= int32_t(AGrid.Grid.size()) || AColumn < 0 || AColumn >= AGrid.Width) return nullptr;
  return AGrid.Grid[size_t(ARow)][size_t(AColumn)];
}

} // namespace

// Scans right and then down from the entered cell and takes the first item not yet passed. Take
// rows "A B C" and "A D E", with A two rows high: from C the scan reaches row 1, skips A and picks
// D. From E nothing is left, so the selection stays; it does not wrap round.
void TComponentToolbarHost::MoveToNextNode() {
  IBasicComponentItem* s = SelectedOrEnd(this, true);
  if (!s) return;
  TFilteredComponentItems* level = FSelectedItemsLevel;
  TPositionGrid& grid = level->GetItemsGrid();
  const TPoint p = level->GetSelectedItemPos();
  const std::vector<Ref<IBasicComponentItem>>& items = level->GetFilteredItems();
  IBasicComponentItem* first = items.empty() ? nullptr : items.front().Get();
  // First row under the selected item. Rows it still covers are scanned from the entered column,
  // rows from here on from column 0.
  const int32_t below = s->GetGridPosition().Y + s->GetGridSize().cy;
  // Items that also lie in P's row at or left of P's column.
  auto behind = [&](IBasicComponentItem* AItem) {
    for (int32_t c = 0; c <= p.X; ++c)
      if (Cell(grid, c, p.Y) == AItem) return true;
    return false;
  };
  for (int32_t row = p.Y; row < int32_t(grid.Grid.size()); ++row)
    for (int32_t column = row >= below ? 0 : p.X; column < grid.Width; ++column) {
      IBasicComponentItem* n = Cell(grid, column, row);
      // A tall item shows up again in lower rows. Without the first and behind tests the scan
      // would step back to an item it had already passed.
      if (!n || n == s || n == first || behind(n)) continue;
      Choose(n, TPoint{column, row});
      return;
    }
}

// Mirror of MoveToNextNode: leftwards from the entered cell, then up, starting at the last column
// in rows above the item. In a grid of three columns with single-cell items, the one at column 0
// of row 1 leads to the one at column 2 of row 0. The new item is entered at its own first cell,
// not at the cell that was hit.
void TComponentToolbarHost::MoveToPrevNode() {
  IBasicComponentItem* s = SelectedOrEnd(this, false);
  if (!s) return;
  TFilteredComponentItems* level = FSelectedItemsLevel;
  TPositionGrid& grid = level->GetItemsGrid();
  const TPoint p = level->GetSelectedItemPos();
  const int32_t top = s->GetGridPosition().Y;
  for (int32_t row = p.Y; row >= 0; --row)
    for (int32_t column = row >= top ? p.X : grid.Width - 1; column >= 0; --column) {
      IBasicComponentItem* n = Cell(grid, column, row);
      if (!n || n == s) continue;
      Choose(n, n->GetGridPosition());
      return;
    }
  // Reached when nothing precedes the item. Its cell goes back to its first one, so the next arrow
  // key starts from there.
  level->SetSelectedItemPos(s->GetGridPosition());
}

// Up and down: the columns the selected item covers in its row, walked from
// the selected position (AStep -1 leftwards and up, 1 rightwards and down);
// the first other item met in a column is taken.
void TComponentToolbarHost::MoveInColumns(int32_t AStep) {
  IBasicComponentItem* s = SelectedOrEnd(this, AStep > 0);
  if (!s) return;
  TPositionGrid& grid = FSelectedItemsLevel->GetItemsGrid();
  const TPoint p = FSelectedItemsLevel->GetSelectedItemPos();
  const int32_t rows = int32_t(grid.Grid.size());
  // Only columns on the AStep side of the entered cell are tried: an item covering columns 0 to 2
  // and entered at 1 looks down columns 1 and 2, not 0. The loop ends where the row's cell is no
  // longer the selected item, which includes the grid's edge.
  for (int32_t column = p.X; Cell(grid, column, p.Y) == s; column += AStep)
    for (int32_t row = p.Y; row >= 0 && row < rows; row += AStep) {
      IBasicComponentItem* n = Cell(grid, column, row);
      if (!n || n == s) continue;
      // The hit cell is kept rather than the item's first cell, so passing down through a wide
      // item carries on in the same column.
      Choose(n, TPoint{column, row});
      return;
    }
}

void TComponentToolbarHost::MoveToUpNode() { MoveInColumns(-1); }

void TComponentToolbarHost::MoveToDownNode() { MoveInColumns(1); }

void TComponentToolbarHost::PaintItems(TCXGraphics& AGraphics) {
  // Picks up the layout that InvalidateCaches left stale, so positions are valid before an item is
  // drawn.
  if (!FPositionsValid) UpdatePositions();
  AGraphics.SetSmoothingMode(SmoothingModeHighQuality);
  const TCXMatrix base = AGraphics.GetTransform();
  for (const Ref<IBasicComponentItem>& item : FItems.GetFilteredItems()) {
    // Each item starts from a copy of the base transform; translating one shared matrix would add
    // up the offsets. The base is put back at the end for whatever is drawn next.
    TCXMatrix m = base;
    const TPoint p = item->GetPosition();
    m.Translate(float(p.X), float(p.Y));
    AGraphics.SetTransform(m);
    item->Paint(AGraphics);
  }
  AGraphics.SetTransform(base);
}

void TComponentToolbarHost::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
  PaintItems(*Canvas()->Graphics());
}

void TComponentToolbarHost::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (TWinControl* parent = Parent())
    if (parent->CanFocus()) parent->SetFocus();
  // The host asks for the focus after its parent, so that it ends up with it and the keys arrive
  // in KeyDown here.
  if (CanFocus()) SetFocus();
  for (const Ref<IBasicComponentItem>& item : FItems.GetFilteredItems())
    if (item->MouseDown(AButton, AShift, X, Y)) break;
}

void TComponentToolbarHost::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(AButton, AShift, X, Y);
  // Copied: a release may lay the level out again.
  const std::vector<Ref<IBasicComponentItem>> items = FItems.GetFilteredItems();
  for (const Ref<IBasicComponentItem>& item : items)
    if (item->MouseUp(AButton, AShift, X, Y)) break;
}

// Records the pointer even for a nested call, then leaves if a move is already being handled. The
// guard object resets the flag on every way out, exceptions included.
void TComponentToolbarHost::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(AShift, X, Y);
  FLastMovePos = TPoint{X, Y};
  if (FInMouseMove) return;
  FInMouseMove = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FInMouseMove};
  // Highlight and cursor.
  FNewHighlightedItem = nullptr;
  bool hit = false;
  for (const Ref<IBasicComponentItem>& item : FItems.GetFilteredItems())
    if (item->CaptionHitTest(TPoint{X, Y}, true)) {
      hit = true;
      break;
    }
  SetCursor(hit ? crHandPoint : crDefault);
  if (FNewHighlightedItem != FHighlightedItem) {
    if (FHighlightedItem) FHighlightedItem->Invalidate();
    if (FNewHighlightedItem) FNewHighlightedItem->Invalidate();
    FHighlightedItem = FNewHighlightedItem;
  }
  // Same pattern for the hint: an item that deals with it calls SetHintProcessed during its
  // MouseMove, otherwise the hint is hidden below.
  FHintProcesssed = false;
  // Copied, because handling the move may start a drag or change the level while the loop runs.
  const std::vector<Ref<IBasicComponentItem>> items = FItems.GetFilteredItems();
  for (const Ref<IBasicComponentItem>& item : items)
    if (item->MouseMove(AShift, X, Y)) break;
  if (!FHintProcesssed && FHintWindow) FHintWindow->HideHint();
}

void TComponentToolbarHost::ShowItemHint(const TPoint& AClient, const String& AText, const CXImage& AImage) {
  if (FHintWindow) FHintWindow->ShowHint(ClientToScreen(AClient), AText, AImage);
}

void TComponentToolbarHost::CMMouseLeave(TMessage& M) {
  TCustomControl::CMMouseLeave(M);
  if (FHighlightedItem) FHighlightedItem->Invalidate();
  FHighlightedItem = nullptr;
  FLastMousePos = TPoint{-100, -100};
  if (FHintWindow) FHintWindow->HideHint();
}

// One line per full 120 units of wheel delta, and at least one: 240 scrolls two lines, 40 scrolls
// one. A negative delta scrolls down. The message goes to the parent, since the scroll box owns
// the bar.
bool TComponentToolbarHost::DoMouseWheel(TShiftState, int32_t AWheelDelta, TPoint) {
  if (TWinControl* parent = Parent()) {
    const int32_t notches = std::max(1, std::abs(AWheelDelta) / 120);
    for (int32_t i = 0; i < notches; ++i) parent->Perform(WM_VSCROLL, AWheelDelta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
  }
  return true;
}

// The base class comes first and may consume the key by zeroing it, then the selected item, then
// the host's own navigation. A key the switch does not know leaves with AKey unchanged; those
// handled here are zeroed so that nobody acts on them again.
void TComponentToolbarHost::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  if (AKey == 0) return;
  IBasicComponentItem* selected = GetSelectedItem();
  if (selected && selected->KeyDown(AKey, AShift)) return;
  switch (AKey) {
  case VK_RETURN: MoveDownLevelNode(); break;
  case VK_ESCAPE: MoveUpLevelNode(); break;
  case VK_SPACE:
    if (selected) selected->ExpandCollapse();
    break;
  case VK_LEFT: MoveToPrevNode(); break;
  case VK_UP: MoveToUpNode(); break;
  case VK_RIGHT: MoveToNextNode(); break;
  case VK_DOWN: MoveToDownNode(); break;
  default: return;
  }
  AKey = 0;
}

void TComponentToolbarHost::KeyUp(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyUp(AKey, AShift);
  if (IBasicComponentItem* selected = GetSelectedItem()) selected->KeyUp(AKey, AShift);
}

void TComponentToolbarHost::DoExit() {
  TCustomControl::DoExit();
  if (FWasDblClick) MoveUpLevelNode();
}

// Claims the arrow keys, which dialog-style focus navigation would otherwise use to move between
// controls.
void TComponentToolbarHost::WMGetDlgCode(TMessage& M) { M.Result = DLGC_WANTARROWS; }

void TComponentToolbarHost::WMSize(TMessage& M) {
  TCustomControl::WMSize(M);
  TryUpdatePositions();
}

// FDragItem has to be set first: BeginDrag(true) starts the drag immediately, and DoStartDrag
// reads the item to build the drag object.
void TComponentToolbarHost::StartItemDrag(TComponentItem* AItem) {
  FDragItem = AItem;
  BeginDrag(true);
}

void TComponentToolbarHost::DoStartDrag(TDragObject*& ADragObject) {
  TCustomControl::DoStartDrag(ADragObject);
  if (FDragItem) ADragObject = new TRZEDragComponent(this, FDragItem->GetComponentTypeInfo(), FDragItem->GetDragBitmap());
  FDragObject = ADragObject;
}

// ATarget is null when the drag ended on no target; the tile then stays selected. The drag
// pointers are cleared first, so DragItem and DragObject already answer null while the selection
// moves and the base class runs.
void TComponentToolbarHost::DoEndDrag(TObject* ATarget, int32_t X, int32_t Y) {
  FDragItem = nullptr;
  FDragObject = nullptr;
  if (ATarget) MoveUpLevelNode();
  TCustomControl::DoEndDrag(ATarget, X, Y);
}

// ---------------------------------------------------------------------------
// Window

TComponentToolbarForm::TComponentToolbarForm(TComponent* AOwner, TImageHint* AHintWindow,
                                             const Ref<IRZEPreviewHintGenerator>& AHintGenerator,
                                             const Ref<IDesigner>& ADesigner, bool ADisplayComponentName,
                                             std::function<void()> AOnSelectionChanged)
    : TForm(AOwner) {
  SetCaption("ComponentToolbarForm");
  SetBorderStyle(bsNone);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  // Comes before the host is created, because the filter handed to the host reads the controls
  // made here.
  BuildLayout();
  FilterPanel->SetParentColor(false);
  FilterPanel->SetColor(FilterPanelColor);
  FScrollBox = TInspectorScrollBox::Create(this);
  FScrollBox->SetParent(this);
  FScrollBox->HorzScrollBar()->SetIncrement(16);
  FScrollBox->HorzScrollBar()->SetTracking(true);
  FScrollBox->SetAlign(alClient);
  Ref<IComponentToolbarFilter> filter(TComponentToolbarFilter::Create(this));
  FHost = TComponentToolbarHost::Create(this, filter, AHintWindow, AHintGenerator, ADisplayComponentName,
                                        std::move(AOnSelectionChanged));
  FHost->SetParent(FScrollBox);
  FHost->SetBounds(0, 0, 10, 10);
  FHost->Populate();
  FDesigner = ADesigner;
  if (FDesigner) {
    // The callback holds a raw this and uses FHost, so it is registered only after the host exists
    // and is removed again in the destructor.
    FSelectionChange = Ref<ISelectionChangeNotifier>(TSelectionChangeNotifier::Create(TProc<>([this] { DoSelectionChange(); })));
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(FSelectionChange.Get())));
  }
  // Assigned last, because FormResize dereferences FHost.
  OnResize = TNotifyEvent(this, &TComponentToolbarForm::FormResize);
}

// Takes the notifier off the designer; otherwise the designer could still call DoSelectionChange
// on a destroyed form.
TComponentToolbarForm::~TComponentToolbarForm() {
  if (FDesigner && FSelectionChange)
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(FSelectionChange.Get())));
}

void TComponentToolbarForm::BuildLayout() {
  // The bar's buttons are anchored to its right edge from the positions set
  // here: the form takes the width they are set for first, so that they move
  // with the panel when the form is parented and sized.
  const int32_t width = 262;
  SetClientWidth(width);
  FilterPanel = TPanel::Create(this);
  FilterPanel->SetParent(this);
  FilterPanel->SetBevelOuter(bvNone);
  FilterPanel->SetCaption("");
  FilterPanel->SetHeight(27);
  FilterPanel->SetAlign(alTop);
  FilterPanel->SetWidth(width);
  struct TButtonSpec {
    TSpeedButton** Button;
    int32_t Width;
    const char* Hint;
    TMainFormGlyph Glyph;
  };
  int32_t right = width - 2;
  using G = TMainFormGlyph;
  TButtonSpec specs[] = {{&SetupButton, 21, "Toolbox Options", G::Options},
                         {&CollapseSpeedButton, 21, "Collapse All", G::CollapseAll},
                         {&ExpandSpeedButton, 21, "Expand All", G::ExpandAll},
                         {&AutoCollapseSpeedButton, 21, "Auto Hide", G::AutoHide},
                         {&UndoListButton, 8, "", G::ListArrow},
                         {&OnlyCompatibleSpeedButton, 21, "Recommend", G::Recommend},
                         {&FilterSpeedButton, 21, "Filter", G::Filter}};
  // Places the buttons from right to left, so the first entry is the rightmost. From 260, the
  // lefts come out as 239, 218, 197, 176, 168, 147 and 126. The edit then spans 3 to 124, which
  // leaves a gap of 2 before the "Filter" button. Changing a width in the table shifts all entries
  // after it and the edit's width.
  for (TButtonSpec& spec : specs) {
    auto* b = TSpeedButton::Create(this);
    b->SetParent(FilterPanel);
    right -= spec.Width;
    b->SetBounds(right, 3, spec.Width, 21);
    b->SetAnchors(TAnchors{akTop, akRight});
    b->SetFlat(true);
    b->SetHint(spec.Hint);
    b->SetShowHint(true);
    TBitmap* glyph = TBitmap::Create();
    MainFormDrawGlyph(glyph, spec.Glyph);
    b->SetGlyph(glyph);
    glyph->Free();
    *spec.Button = b;
  }
  FilterEdit = TEdit::Create(this);
  FilterEdit->SetParent(FilterPanel);
  FilterEdit->SetBounds(3, 3, right - 5, 21);
  FilterEdit->SetAnchors(TAnchors{akLeft, akTop, akRight});
  FilterEdit->OnChange = TNotifyEvent(this, &TComponentToolbarForm::FilterEditChange);
  FilterEdit->OnKeyDown = TKeyEvent(this, &TComponentToolbarForm::FilterEditKeyDown);
  FilterSpeedButton->SetEnabled(false);
  FilterSpeedButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::FilterClick);
  // A non-zero group index together with AllowAllUp makes a speed button stay down and toggle.
  // "Auto Hide" uses another index, so the two do not release each other.
  OnlyCompatibleSpeedButton->SetGroupIndex(6);
  OnlyCompatibleSpeedButton->SetAllowAllUp(true);
  // Set before OnClick is assigned: FHost is still null here, and SuggestClick uses it.
  OnlyCompatibleSpeedButton->SetDown(true);
  OnlyCompatibleSpeedButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::SuggestClick);
  AutoCollapseSpeedButton->SetGroupIndex(5);
  AutoCollapseSpeedButton->SetAllowAllUp(true);
  AutoCollapseSpeedButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::AutoCollapseClick);
  ExpandSpeedButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::ExpandClick);
  CollapseSpeedButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::CollapseClick);
  UndoListButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::UndoListClick);
  SetupButton->OnClick = TNotifyEvent(this, &TComponentToolbarForm::SetupClick);
  SuggestPopupMenu = TPopupMenu::Create(this);
  HideSuggestedMenuItem = TMenuItem::Create(this);
  HideSuggestedMenuItem->SetCaption("Hide");
  // AutoCheck flips the mark before OnClick runs, so SuggestClick already works with the new
  // state.
  HideSuggestedMenuItem->SetAutoCheck(true);
  HideSuggestedMenuItem->SetGroupIndex(15);
  HideSuggestedMenuItem->OnClick = TNotifyEvent(this, &TComponentToolbarForm::SuggestClick);
  SortSuggestedMenuItem = TMenuItem::Create(this);
  SortSuggestedMenuItem->SetCaption("Sort");
  SortSuggestedMenuItem->SetAutoCheck(true);
  SortSuggestedMenuItem->SetGroupIndex(16);
  SortSuggestedMenuItem->SetChecked(true);
  SortSuggestedMenuItem->OnClick = TNotifyEvent(this, &TComponentToolbarForm::SuggestClick);
  SuggestPopupMenu->Items()->Add(HideSuggestedMenuItem);
  SuggestPopupMenu->Items()->Add(SortSuggestedMenuItem);
}

// A selected category fails the cast just as an empty selection does, so both give false. AResult
// is cleared first and never keeps the caller's old value.
bool TComponentToolbarForm::GetComponentClass(Ref<IClassTypeInfo>& AResult) const {
  AResult = nullptr;
  if (auto* tile = dynamic_cast<TComponentItem*>(SelectedItem())) AResult = tile->GetComponentTypeInfo();
  return AResult != nullptr;
}

bool TComponentToolbarForm::IsComponentSelected() const {
  Ref<IClassTypeInfo> type;
  return GetComponentClass(type);
}

// Hands the selection up a level rather than emptying it, and does nothing when no item is
// selected.
void TComponentToolbarForm::ClearSelection() { FHost->MoveUpLevelNode(); }

// The focus in the filter edit does not count here; only the form itself and the host are asked.
bool TComponentToolbarForm::GetIsFocused() const { return Focused() || FHost->Focused(); }

// Runs when the designer's selection changes. That matters only while "Recommend" is down, and the
// selected tile can drop out of view this way only with "Hide" checked.
void TComponentToolbarForm::DoSelectionChange() {
  if (!OnlyCompatibleSpeedButton->Down()) return;
  FHost->InvalidateCaches();
  if (HideSuggestedMenuItem->Checked()) FHost->KeepSelectionShown();
}

// The layout is rebuilt before KeepSelectionShown, because that stores the grid position of the
// category it falls back to, which has to come from the new layout.
void TComponentToolbarForm::FilterEditChange(TObject*) {
  FHost->InvalidateCaches();
  FHost->UpdatePositions();
  FHost->KeepSelectionShown();
  FilterSpeedButton->SetEnabled(!FilterEdit->Text().empty());
}

void TComponentToolbarForm::FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState) {
  if (AKey != VK_ESCAPE) return;
  // Calls the handler directly, so Esc also works while the button is disabled.
  FilterClick(FilterSpeedButton);
  AKey = 0;
}

// Emptying the edit raises its OnChange, and FilterEditChange then refreshes the tree and disables
// the button.
void TComponentToolbarForm::FilterClick(TObject*) {
  FilterEdit->SetText("");
  if (FilterEdit->CanFocus()) FilterEdit->SetFocus();
}

void TComponentToolbarForm::SuggestClick(TObject*) {
  FHost->InvalidateCaches();
  FHost->KeepSelectionShown();
}

void TComponentToolbarForm::UndoListClick(TObject*) {
  // The point under the button's lower left corner, in screen pixels as Popup needs, so the menu
  // drops down from the button.
  const TPoint p = UndoListButton->ClientToScreen(TPoint{0, UndoListButton->Height()});
  SuggestPopupMenu->Popup(p.X, p.Y);
}

// Acts only when the button goes down. If the selected item's TryFixExpantion answers true, a new
// layout is enough; with no selection or a false answer everything is folded, and Collapse does
// its own layout.
void TComponentToolbarForm::AutoCollapseClick(TObject*) {
  if (!AutoCollapseSpeedButton->Down()) return;
  IBasicComponentItem* selected = FHost->GetSelectedItem();
  if (selected && selected->TryFixExpantion()) FHost->UpdatePositions();
  else FHost->Collapse();
}

void TComponentToolbarForm::SetupClick(TObject*) { ToolboxShowOptions(FHost->HintWindow(), SetupButton); }

void TComponentToolbarForm::ExpandClick(TObject*) {
  // Released before expanding, so that GetAutoCollapse already answers false while the categories
  // open.
  AutoCollapseSpeedButton->SetDown(false);
  FHost->Expand();
}

// Folding hides a selected tile, so its selection passes to the nearest category still shown.
void TComponentToolbarForm::CollapseClick(TObject*) {
  FHost->Collapse();
  FHost->KeepSelectionShown();
}

// A resize in height alone costs nothing, since TryUpdatePositions looks only at the width.
void TComponentToolbarForm::FormResize(TObject*) { FHost->TryUpdatePositions(); }

} // namespace Korvane
