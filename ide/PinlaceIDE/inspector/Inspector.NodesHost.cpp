/*
 * Hosts the rows of an object inspector in one control that grows to the height of its content and
 * scrolls inside a parent scroll box. The model's selection callback rebuilds the row list,
 * reusing rows where it can; the current view filters that list, and painting, hit testing and key
 * moves work on the cached filtered result. Code that changes the rows or their expansion must
 * drop that cache or update the height before positions are read again. Activating a row brings up
 * the shared in-place edit and its buttons, which are placed from the row's rectangle. A name
 * search borrows the keyboard focus from the edit while it runs.
 */
#include "Inspector.NodesHost.h"

#include "Inspector.Buttons.h"

#include <algorithm>

#include "Vcl.Clipbrd.h"
#include "Vcl.Forms.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TInspectorNodesHost)

namespace {

// Maps each shift state item to the bit of its ordinal, so items 0 and 2 together give 1 | 4 = 5.
TDesignShiftState DesignShift(TShiftState AShift) {
  TDesignShiftState result = 0;
  for (int i = 0; i < 16; ++i)
    if (AShift.Contains(TShiftStateItem(i))) result |= 1u << i;
  return result;
}

// Any button other than right or middle is reported as the left one.
TDesignMouseButton DesignButton(TMouseButton AButton) {
  switch (AButton) {
  case mbRight: return dmbRight;
  case mbMiddle: return dmbMiddle;
  default: return dmbLeft;
  }
}

String UpperName(const Ref<IInspectorNode>& ANode) { return UpperCase(ANode->GetName()); }

} // namespace

TInspectorNodesHost::TInspectorNodesHost(TComponent* AOwner, TFunc<bool> AGetLargeFont, TPopupMenu* AMenu,
                                         Ref<IPaintObjects> APaintObjects, Ref<IDesigner> ADesigner,
                                         Ref<IInspectorFilter> AFilter, TBindingModes ABindingModes,
                                         TProc<> AOnSelectionChange, TProc<> AOnInspectorItemChange)
    : TCustomControl(AOwner), FPaintObjects(std::move(APaintObjects)), FOnSelectionChange(std::move(AOnSelectionChange)),
      FGetLargeFont(std::move(AGetLargeFont)), FOnInspectorItemChange(std::move(AOnInspectorItemChange)) {
  // 1., 2.
  SetPopupMenu(AMenu);
  FSelectEditorPopupMenu = TPopupMenu::Create(this);
  FNodes = TInspectorNodes::Create();
  FViews = CreateInspectorViews(AFilter, this);
  // 3.
  TControlStyle style = ControlStyle();
  style.Include(csCaptureMouse);
  style.Include(csDoubleClicks);
  SetControlStyle(style);
  SetParentColor(false);
  SetColor(clBtnFace);
  SetTabStop(true);
  SetBounds(0, 0, 10, 10);
  SetAlign(alTop);
  SetParentShowHint(false);
  SetShowHint(true);
  // 4.
  FCacheBitmap = TCXBitmap::Create(20, 20);
  // FGraphics is a plain pointer that owns nothing. Between paints it refers to this small
  // bitmap's graphics, and Paint points it at the canvas for the length of one paint.
  FBitmapGraphics = std::make_unique<TCXGraphics>(FCacheBitmap);
  FBitmapGraphics->SetSmoothingMode(SmoothingModeHighSpeed);
  FGraphics = FBitmapGraphics.get();
  // 5.
  FInspector = std::make_unique<TObjectInspector>(
      ADesigner, [this] { DoSelectionChanged(); },
      [this] {
        // A changed value needs a repaint and has to reach the open edit as well. The FDestroying
        // test keeps this callback away from the edit while BeforeDestruction takes things apart.
        Invalidate();
        if (FInplaceEdit && !FDestroying) FInplaceEdit->ValueChangedElsewhere();
      },
      [this] { DoSelectionChanged(); },
      ABindingModes);
  FInplaceEdit = Inspector::TInplaceEdit::Create(this, this, this, FGetLargeFont && FGetLargeFont());
}

TInspectorNodesHost::~TInspectorNodesHost() = default;

// Before the children (the edit, the buttons) go: the rows, the model and the buttons.
void TInspectorNodesHost::BeforeDestruction() {
  // Set first, because the teardown below can fire the inspector's callbacks; DoSelectionChanged
  // returns at once when it sees this flag.
  FDestroying = true;
  FreeBindingAndResetButtons();
  // Every view keeps its own active row, so all of them have to let go, not just the current one,
  // before the rows are dropped.
  for (int32_t v = 0; v < FViews->GetCount(); ++v) FViews->GetItem(v)->SetActiveNode(nullptr);
  FHighlightedNode = nullptr;
  FSelectEditorNode = nullptr;
  FFilteredNodes = nullptr;
  // An empty list replaces the rows rather than null, so code that still loops over FNodes finds
  // zero rows instead of a null reference. The rows go before the inspector whose members they
  // show.
  FNodes = TInspectorNodes::Create();
  FInspector.reset();
  FreeInplaceEditorButtons();
  if (FInplaceEdit) FInplaceEdit->Deactivate();
  FInplaceEdit = nullptr;
  TCustomControl::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Rows

Ref<IInspectorNodes> TInspectorNodesHost::GetNodes() {
  // Filtered on first use and kept until InvalidateCaches clears it. A change to FNodes or to the
  // view index that skips InvalidateCaches would leave callers with the old rows.
  if (!FFilteredNodes) FFilteredNodes = GetCurrentView()->FilterNodes(FNodes, true);
  return FFilteredNodes;
}

// Clears the caches inside the rows as well as the filtered list; the next GetNodes call filters
// afresh.
void TInspectorNodesHost::InvalidateCaches() {
  for (int32_t i = 0; i < FNodes->GetCount(); ++i) FNodes->GetItem(i)->InvalidateCaches();
  FFilteredNodes = nullptr;
}

// Adds up the top-level rows only, since GetTotalHeight already includes expanded sub-rows.
// SetBounds is skipped when nothing changed, which avoids a needless resize.
void TInspectorNodesHost::UpdateHeight() {
  Ref<IInspectorNodes> nodes = GetNodes();
  int32_t height = 0;
  for (int32_t i = 0; i < nodes->GetCount(); ++i) height += nodes->GetItem(i)->GetTotalHeight();
  if (height != Height()) SetBounds(Left(), Top(), Width(), height);
}

// Visits the rows in display order, parent before children, and passes each one its top in pixels.
// With rows 16 high, an expanded A holding A1 and followed by B gives A at 0, A1 at 16 and B at
// 32. Collapsed children are not visited.
void TInspectorNodesHost::WalkVisible(const std::function<bool(const Ref<IInspectorNode>&, int32_t)>& AVisit) {
  int32_t top = 0;
  std::function<bool(const Ref<IInspectorNodes>&)> walk = [&](const Ref<IInspectorNodes>& AList) {
    for (int32_t i = 0; i < AList->GetCount(); ++i) {
      Ref<IInspectorNode> node = AList->GetItem(i);
      // A false from the visitor ends the whole walk, not just this level: each recursive call
      // passes it up to its caller.
      if (!AVisit(node, top)) return false;
      top += node->GetHeight();
      if (node->GetIsExpanded())
        if (Ref<IInspectorNodes> subs = node->GetSubNodes(true))
          if (!walk(subs)) return false;
    }
    return true;
  };
  walk(GetNodes());
}

std::vector<Ref<IInspectorNode>> TInspectorNodesHost::VisibleRows() {
  std::vector<Ref<IInspectorNode>> rows;
  WalkVisible([&](const Ref<IInspectorNode>& ANode, int32_t) {
    rows.push_back(ANode);
    return true;
  });
  return rows;
}

// Finds the row by walking the visible rows and comparing references, so the cost grows with the
// number of rows above it.
int32_t TInspectorNodesHost::GetNodeTop(const Ref<IInspectorNode>& ANode) {
  int32_t result = 0;
  bool found = false;
  WalkVisible([&](const Ref<IInspectorNode>& ARow, int32_t ATop) {
    result = ATop + ARow->GetHeight();
    if (ARow == ANode) {
      result = ATop;
      found = true;
      return false;
    }
    return true;
  });
  // A row that is not on show, for example under a collapsed parent or filtered out, yields the
  // bottom edge of the list. Callers get no sign that it was missing.
  return found ? result : [this] {
    int32_t total = 0;
    Ref<IInspectorNodes> nodes = GetNodes();
    for (int32_t i = 0; i < nodes->GetCount(); ++i) total += nodes->GetItem(i)->GetTotalHeight();
    return total;
  }();
}

// Returns null when AY lies above the first row or below the last one, and then leaves *ATop
// untouched, so callers should initialise it. ATop may be null.
Ref<IInspectorNode> TInspectorNodesHost::RowAt(int32_t AY, int32_t* ATop) {
  Ref<IInspectorNode> found;
  WalkVisible([&](const Ref<IInspectorNode>& ARow, int32_t ATopOf) {
    // The bottom edge is exclusive: with rows 16 high, y = 15 hits the first row and y = 16 the
    // second, so neighbouring rows never both match.
    if (AY >= ATopOf && AY < ATopOf + ARow->GetHeight()) {
      found = ARow;
      if (ATop) *ATop = ATopOf;
      return false;
    }
    return true;
  });
  return found;
}

// Rounds the measured height down and adds one pixel, with 16 as the floor: 17.4 becomes 18, while
// 14.2 becomes 15 and is raised to 16. Without paint objects or a font the answer is 16.
int32_t TInspectorNodesHost::GetFontHeight() {
  int32_t height = 16;
  if (FPaintObjects)
    if (Ref<TCXFont> font = FPaintObjects->GetFont())
      height = int32_t(CXMeasureText(*font, "Zg").Height) + 1;
  return std::max(height, 16);
}

// Accepts null, so callers can pass an old or new highlighted row without testing it. The bands
// collect until the next Paint clears them.
void TInspectorNodesHost::InvalidateNode(const Ref<IInspectorNode>& ANode) {
  if (!ANode) return;
  const int32_t height = ANode->GetTotalHeight();
  // The same member can be shown by more than one row, so a band is recorded for every visible row
  // with this member. Rows without a member are located by identity instead.
  if (Ref<IInspectorMember> member = ANode->GetMember()) {
    WalkVisible([&](const Ref<IInspectorNode>& ARow, int32_t ATop) {
      if (ARow->GetMember() == member) FInvalidatedBands.push_back({0, ATop, Width(), ATop + height});
      return true;
    });
  } else {
    const int32_t top = GetNodeTop(ANode);
    FInvalidatedBands.push_back({0, top, Width(), top + height});
  }
  Invalidate();
}

// Rebuilds the rows for the inspector's current members. Rows that can take over a new member are
// kept, the rest are replaced, and expansion and activation are carried over by member path. The
// edit is closed first because it may belong to a row that is about to go.
void TInspectorNodesHost::DoSelectionChanged() {
  if (FDestroying) return;
  // 1.
  if (FInplaceEdit) FInplaceEdit->Deactivate();
  // 2.
  Ref<IInspectorNodes> fresh = TInspectorNodes::Create();
  const Ref<IInspectorMembers>& members = FInspector->Members();
  for (int32_t i = 0; i < members->GetCount(); ++i) {
    const Ref<IInspectorMember>& member = members->GetItem(i);
    Ref<IInspectorNode> reused;
    // A row that accepts the member is moved out of FNodes, so it cannot be taken twice. After the
    // outer loop FNodes holds just the rows nobody reused, and those become the old list below.
    for (int32_t k = 0; k < FNodes->GetCount(); ++k)
      if (FNodes->GetItem(k)->TryReassign(member)) {
        reused = FNodes->GetItem(k);
        FNodes->Delete(k);
        break;
      }
    fresh->Add(reused ? reused
                      : CreateInspectorNode(this, [this] { return GetFontHeight(); }, nullptr, member));
  }
  // 3.
  Ref<IInspectorView> view = GetCurrentView();
  Ref<IInspectorNode> active = view->GetActiveNode();
  // Saved before the views lose their active rows, because AssignState needs the path later to
  // carry the activation over.
  FLastActiveNodePath = active ? active->GetFullMemberPath() : String();
  // 4.
  Ref<IInspectorNodes> old = FNodes;
  // Searches a list and its sub-rows for the row held in active. That variable is captured by
  // reference, and the loop over the views sets it anew before each search.
  std::function<bool(const Ref<IInspectorNodes>&)> holdsActive = [&](const Ref<IInspectorNodes>& AList) {
    if (!AList) return false;
    for (int32_t i = 0; i < AList->GetCount(); ++i) {
      const Ref<IInspectorNode>& node = AList->GetItem(i);
      if (node == active || holdsActive(node->GetInstance()->BuiltSubNodes())) return true;
    }
    return false;
  };
  // Each view whose active row is among the discarded ones must forget it, or it would go on
  // pointing at a row no longer in the list. Reused rows stay active.
  for (int32_t v = 0; v < FViews->GetCount(); ++v) {
    Ref<IInspectorView> each = FViews->GetItem(v);
    Ref<IInspectorNode> itsActive = each->GetActiveNode();
    if (!itsActive) continue;
    active = itsActive;
    if (holdsActive(old)) {
      // Only the current view's row can have the edit on it, so only that row is deactivated, with
      // the edit hidden beforehand.
      if (each == view) {
        if (FInplaceEdit) FInplaceEdit->SetVisible(false);
        itsActive->Deactivate();
      }
      each->SetActiveNode(nullptr);
    }
  }
  if (FHighlightedNode && holdsActive(old)) FHighlightedNode = nullptr;
  // 5.
  FNodes = fresh;
  // The filtered list was built from the previous rows, so it is dropped before anything reads the
  // new ones.
  InvalidateCaches();
  // 6.
  for (int32_t i = 0; i < FNodes->GetCount(); ++i)
    for (int32_t k = 0; k < old->GetCount(); ++k)
      if (FNodes->GetItem(i)->GetFullMemberPath() == old->GetItem(k)->GetFullMemberPath())
        FNodes->GetItem(i)->AssignState(old->GetItem(k), FLastActiveNodePath);
  // 7.
  InvalidateCaches();
  // Runs after the state has been copied, since rows expanded by AssignState add to the height.
  UpdateHeight();
  // 8.
  if (!GetCurrentView()->GetActiveNode()) {
    Ref<IInspectorNodes> nodes = GetNodes();
    // Passing Focused() means a change of selection does not pull the keyboard focus into the
    // inspector when the user is working elsewhere.
    if (nodes->GetCount() > 0) nodes->GetItem(0)->Activate(Focused());
  }
  // 9.
  FHighlightedNode = nullptr;
  // The rows may have moved under a mouse that stayed still, so the last position is tested again.
  // CMMouseLeave stores -1 there, which means the pointer is outside.
  if (FHitTest.X >= 0) FindHighlightedNode(FHitTest);
  Invalidate();
  if (FOnSelectionChange) FOnSelectionChange();
}

void TInspectorNodesHost::ActivateFirstNode() {
  Ref<IInspectorNodes> nodes = GetNodes();
  if (nodes->GetCount() > 0) nodes->GetItem(0)->Activate(true);
}

// An index that is out of range or already current is ignored. The active row is deactivated while
// FViewIndex still names the old view; after the switch GetCurrentView would return the other
// view's row. The new view resumes its own active row, or its first row if it has none.
void TInspectorNodesHost::SetViewIndex(int32_t AValue) {
  if (AValue == FViewIndex || AValue < 0 || AValue >= FViews->GetCount()) return;
  if (Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode()) active->Deactivate();
  FViewIndex = AValue;
  InvalidateCaches();
  UpdateHeight();
  Invalidate();
  if (Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode())
    active->Activate(true);
  else
    ActivateFirstNode();
}

// The common way to change the active row. Null and the row already active do nothing, so key
// handlers can pass the result of GetPrevNode or GetNextNode directly.
void TInspectorNodesHost::MoveToNode(const Ref<IInspectorNode>& ANode) {
  Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode();
  if (!ANode || ANode == active) return;
  FSearchString.clear();
  // A typed value is written while the old row is still active; after Activate the edit would
  // serve the new row.
  if (active && FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->SetEditorValue(true, false);
  if (active) InvalidateNode(active);
  InvalidateNode(ANode);
  ANode->Activate(true);
}

// ---------------------------------------------------------------------------
// Painting and layout

void TInspectorNodesHost::Paint() {
  FInvalidatedBands.clear();
  TCXGraphics* graphics = Canvas()->Graphics();
  if (!graphics) return;
  FGraphics = graphics;
  Ref<IInspectorNodes> nodes = GetNodes();
  Ref<IInspectorView> view = GetCurrentView();
  int32_t top = 0, total = 0;
  for (int32_t i = 0; i < nodes->GetCount(); ++i) {
    Ref<IInspectorNode> node = nodes->GetItem(i);
    // Nothing else in this loop changes top, so advancing it is left to the row's Paint; total is
    // summed separately from the row heights.
    node->Paint(*graphics, 32, view, top, Width());
    total += node->GetTotalHeight();
    node->UpdateInplaceRect();
  }
  graphics->ResetTransform();
  // Below the last row: the grid's own colour.
  if (total < Height()) {
    Ref<TCXBrush> brush = TCXSolidBrush::Create(ColorToAlphaColor(Color()));
    graphics->FillRectangle(*brush, TCXRectF{0, float(total), float(Width()), float(Height() - total)});
  }
  // The canvas graphics is valid for this paint only, so FGraphics goes back to the bitmap before
  // SetBounds can trigger a resize.
  FGraphics = FBitmapGraphics.get();
  if (total != Height()) SetBounds(Left(), Top(), Width(), total);
}

void TInspectorNodesHost::Resize() {
  TCustomControl::Resize();
  UpdateLoc();
}

// Moves the edit and the rows' in-place rectangles to match the current width; called after a
// resize and while the column divider is dragged.
void TInspectorNodesHost::UpdateLoc() {
  if (FInplaceEdit) FInplaceEdit->UpdateLoc();
  Invalidate();
  Ref<IInspectorNodes> nodes = GetNodes();
  for (int32_t i = 0; i < nodes->GetCount(); ++i) nodes->GetItem(i)->UpdateInplaceRect();
}

void TInspectorNodesHost::UpdateFonts() {
  if (FInplaceEdit) FInplaceEdit->UpdateFont(FGetLargeFont && FGetLargeFont());
}

TScrollBox* TInspectorNodesHost::ScrollBox() const { return dynamic_cast<TScrollBox*>(Parent()); }

// Without a scroll box as parent, the control's own height serves as the page size.
int32_t TInspectorNodesHost::GetScrollClientHeight() {
  if (TScrollBox* box = ScrollBox()) return box->ClientHeight();
  return Height();
}

void TInspectorNodesHost::ScrollTo(int32_t ATop) {
  if (TScrollBox* box = ScrollBox()) box->VertScrollBar()->SetPosition(std::max(0, ATop));
}

// ---------------------------------------------------------------------------
// Buttons and the in-place edit

void TInspectorNodesHost::FreeInplaceEditorButtons() {
  std::vector<TInplaceButton*> buttons;
  // The list is emptied before the buttons are freed, so code that runs during Free does not find
  // half-destroyed buttons in it.
  buttons.swap(FInplaceEditorButtons);
  for (TInplaceButton* b : buttons) b->Free();
  FInPopup = false;
}

void TInspectorNodesHost::CreateBindingButton(const Ref<IInspectorNode>& ANode) {
  if (FBindingButton) FreeAndNil(FBindingButton);
  FBindingButton = TInplaceBindingButton::Create(this, ANode, Ref<IMemberEditor>());
}

void TInspectorNodesHost::CreateResetButton(const Ref<IInspectorNode>& ANode) {
  if (FResetButton) FreeAndNil(FResetButton);
  FResetButton = TResetButton::Create(this, ANode, Ref<IMemberEditor>());
}

void TInspectorNodesHost::FreeBindingAndResetButtons() {
  if (FBindingButton) FreeAndNil(FBindingButton);
  if (FResetButton) FreeAndNil(FResetButton);
}

// Adds one button for each registered interface that the editor supports. It appends to the
// existing list, so buttons of an earlier editor have to be freed separately.
void TInspectorNodesHost::CreateEditorButtons(const Ref<IInspectorNode>& ANode, const Ref<IMemberEditor>& AEditor) {
  if (!AEditor) return;
  for (const TEditorButtonAssociationItem& item : GetEditorButtonTypes()) {
    void* p = nullptr;
    if (AEditor->QueryInterface(item.InterfaceID, &p) != S_OK || !p) continue;
    // The query only asks whether the interface is supported. Its reference is released at once,
    // and the button receives AEditor itself.
    static_cast<IInterface*>(p)->_Release();
    TObject* made = item.ButtonClass->CreateInstance<TInspectorNodesHost*, Ref<IInspectorNode>, Ref<IMemberEditor>>(
        this, ANode, AEditor);
    if (auto* button = dynamic_cast<TInplaceButton*>(made))
      FInplaceEditorButtons.push_back(button);
    else if (made)
      made->Free();
  }
}

// Lays the visible editor buttons from the right edge inwards, highest priority first. For an edit
// rectangle at X = 100 with width 80 and two buttons 16 wide, the first lands at 164 and the
// second at 148. Hidden buttons take no room.
void TInspectorNodesHost::ArrangeButtons(const Ref<IInspectorNode>& ANode, const TCXRect& AEditRect) {
  std::vector<TInplaceButton*> left = FInplaceEditorButtons;
  int32_t right = AEditRect.X + AEditRect.Width;
  while (!left.empty()) {
    auto best = left.begin();
    // The strict comparison keeps list order among equal priorities, so the button created first
    // ends up further right.
    for (auto it = left.begin(); it != left.end(); ++it)
      if ((*it)->GetPriority() > (*best)->GetPriority()) best = it;
    TInplaceButton* button = *best;
    const bool visible = button->GetVisible();
    button->SetVisible(visible);
    if (visible) {
      right -= button->Width();
      button->SetBounds(right, AEditRect.Y, button->Width(), button->Height());
    }
    left.erase(best);
  }
  if (!ANode) return;
  const TCXRect row = ANode->GetNodeRect();
  int32_t edge = row.X;
  if (FBindingButton) {
    // These two sit at the left end of the row. With row.X = 0 the binding button goes to -1 and
    // the reset button to 15; without a binding button the reset button moves up to -1.
    FBindingButton->SetBounds(edge - 1, AEditRect.Y, FBindingButton->Width(), FBindingButton->Height());
    edge += 16;
  }
  if (FResetButton) FResetButton->SetBounds(edge - 1, AEditRect.Y, FResetButton->Width(), FResetButton->Height());
}

// Counts by the visible flag that ArrangeButtons sets, so the width is current only once the
// buttons have been arranged.
int32_t TInspectorNodesHost::GetVisibleEditorButtonsWidth() {
  int32_t width = 0;
  for (TInplaceButton* b : FInplaceEditorButtons)
    if (b->Visible()) width += b->Width();
  return width;
}

void TInspectorNodesHost::SetResetButtonVisible(bool AVisible) {
  if (FResetButton) FResetButton->SetVisible(AVisible);
}

// Covers the grid and its buttons but not the in-place edit, which GetIsActive reports.
bool TInspectorNodesHost::GetFocusOnGridOrButtons() {
  if (Focused()) return true;
  for (TInplaceButton* b : FInplaceEditorButtons)
    if (b->Focused()) return true;
  return (FBindingButton && FBindingButton->Focused()) || (FResetButton && FResetButton->Focused());
}

void TInspectorNodesHost::ActivateInplaceEdit(const Ref<IInspectorNode>& ANode, const Ref<IPropertyEditor>& AEditor,
                                              bool ASetFocus) {
  if (FInplaceEdit) FInplaceEdit->Activate(ANode.Query<IPropertyInspectorNode>(), AEditor, ASetFocus);
}

void TInspectorNodesHost::DeactivateInplaceEdit() {
  if (FInplaceEdit) FInplaceEdit->Deactivate();
}

void TInspectorNodesHost::PopulateEditor(bool ASetFocus) {
  if (FInplaceEdit) FInplaceEdit->PopulateEditor(ASetFocus, false);
}

bool TInspectorNodesHost::GetIsActive() { return FInplaceEdit && FInplaceEdit->Focused(); }

void TInspectorNodesHost::CopyPropertyName() {
  if (Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode()) Clipboard()->SetAsText(active->GetName());
}

void TInspectorNodesHost::SetFocus() {
  if (TCustomForm* form = GetParentForm(this); form && !form->Visible()) return;
  if (CanFocus()) TCustomControl::SetFocus();
}

void TInspectorNodesHost::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  // Focus that arrives at the grid is handed on to a visible edit. The name search needs the focus
  // on the grid itself, hence the exception.
  if (!FInNameSearch && FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->SetFocus();
}

void TInspectorNodesHost::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  // The search depends on keyboard input and a caret in this window, so it ends when the focus
  // leaves.
  if (FInNameSearch) {
    StopNameSearch();
    if (Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode()) InvalidateNode(active);
  }
}

void TInspectorNodesHost::WMGetDlgCode(TMessage& M) {
  TCustomControl::WMGetDlgCode(M);
  // Asks Windows to deliver the arrow keys and Tab here instead of using them for dialog
  // navigation; KeyDown needs both.
  M.Result |= DLGC_WANTARROWS | DLGC_WANTTAB;
}

// ---------------------------------------------------------------------------
// Editor choice

void TInspectorNodesHost::DoSelectEditor(const Ref<IInspectorNode>& ANode) {
  FSelectEditorPopupMenu->Items()->Clear();
  FSelectEditorNode = ANode;
  Ref<IMemberEditors> editors = ANode->GetEditors();
  const int32_t count = editors ? editors->GetCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* item = TMenuItem::Create(FSelectEditorPopupMenu);
    item->SetCaption(editors->GetItem(i)->GetEditorName());
    // The tag carries the editor index to DoSelectEditorClick, which has no other link from the
    // menu item to the editor.
    item->SetTag(i);
    item->SetChecked(i == ANode->GetEditorIndex());
    item->OnClick = TNotifyEvent(this, &TInspectorNodesHost::DoSelectEditorClick);
    FSelectEditorPopupMenu->Items()->Add(item);
  }
  const TPoint at = ClientToScreen(TPoint{0, FHighlightedNodeTop + ANode->GetHeight()});
  FSelectEditorPopupMenu->Popup(at.X, at.Y);
}

void TInspectorNodesHost::DoSelectEditorClick(TObject* ASender) {
  auto* item = dynamic_cast<TMenuItem*>(ASender);
  Ref<IInspectorNode> node = GetCurrentView()->GetActiveNode();
  if (!node) node = FSelectEditorNode;
  // Picking the editor already in use changes nothing and does not activate the row again.
  if (!item || !node || int32_t(item->Tag()) == node->GetEditorIndex()) return;
  node->SetEditorIndex(int32_t(item->Tag()));
  node->Activate(true);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Mouse

void TInspectorNodesHost::FindHighlightedNode(TPoint APos) {
  // Cleared first, so a miss leaves no highlighted row. On a hit the row's HighlightTest has to
  // set the field, as nothing here does.
  FHighlightedNode = nullptr;
  Ref<IInspectorNodes> nodes = GetNodes();
  Ref<IInspectorView> view = GetCurrentView();
  int32_t top = 0;
  for (int32_t i = 0; i < nodes->GetCount(); ++i) {
    // The running top stops at the hit row's top.
    if (nodes->GetItem(i)->HighlightTest(top, view, APos)) {
      FHighlightedNodeTop = top;
      return;
    }
  }
}

void TInspectorNodesHost::HitTest(TPoint APos) {
  FHitTest = APos;
  Ref<IInspectorNode> old = FHighlightedNode;
  FindHighlightedNode(APos);
  if (old != FHighlightedNode) {
    InvalidateNode(old);
    InvalidateNode(FHighlightedNode);
  }
}

// A left press either starts a divider drag or tracking, depending on whether it lands on the
// column line. A press on the divider does not change the active row.
void TInspectorNodesHost::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (AShift.Contains(ssDouble)) {
    DblClick();
  } else {
    if (AButton == mbLeft) {
      int32_t top = 0;
      Ref<IInspectorNode> row = RowAt(Y, &top);
      if (row && row->VertLineHit(X, Y - top)) {
        FDividerHit = true;
      } else {
        FTracking = true;
        // Kept at 1 or more, because the message time can be zero or negative once the system tick
        // count wraps.
        if (FInplaceEdit) FInplaceEdit->FClickTime = std::max<int32_t>(1, GetMessageTime());
      }
    }
    if (FInNameSearch) StopNameSearch();
    HitTest({X, Y});
    if (!FDividerHit && FHighlightedNode) {
      // A local reference is used because activating the row can change FHighlightedNode before
      // the row gets its mouse call.
      Ref<IInspectorNode> row = FHighlightedNode;
      const int32_t top = GetNodeTop(row);
      MoveToNode(row);
      // Rows receive Y relative to their own top: a click at 50 on a row starting at 32 arrives as
      // 18.
      row->MouseDown(DesignButton(AButton), DesignShift(AShift), X, Y - top);
    }
  }
  TCustomControl::MouseDown(AButton, AShift, X, Y);
}

void TInspectorNodesHost::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  if (FDividerHit) {
    int32_t top = 0;
    if (Ref<IInspectorNode> row = RowAt(Y, &top))
      if (row->SizeColumn(X)) UpdateLoc();
  } else {
    HitTest({X, Y});
    // Dragging with the left button held moves the activation along with the pointer from row to
    // row.
    if (FTracking && AShift.Contains(ssLeft) && FHighlightedNode) {
      Ref<IInspectorNode> row = FHighlightedNode;
      MoveToNode(row);
      row->MouseMove(DesignShift(AShift), X, Y - GetNodeTop(row));
    }
  }
  TCustomControl::MouseMove(AShift, X, Y);
}

void TInspectorNodesHost::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (AButton == mbLeft) {
    // Both flags are cleared before the test below, so it holds back the row's MouseUp only when
    // another button is released during a divider drag.
    FDividerHit = false;
    FTracking = false;
  }
  if (!FDividerHit) {
    HitTest({X, Y});
    if (Ref<IInspectorNode> row = FHighlightedNode)
      row->MouseUp(DesignButton(AButton), DesignShift(AShift), X, Y - GetNodeTop(row));
  }
  TCustomControl::MouseUp(AButton, AShift, X, Y);
}

bool TInspectorNodesHost::DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos) {
  if (FInPopup) return TCustomControl::DoMouseWheel(AShift, AWheelDelta, AMousePos);
  if (TScrollBox* box = ScrollBox()) {
    TControlScrollBar* bar = box->VertScrollBar();
    // One wheel notch is 120 units and scrolls 16 pixels, so a delta of 240 moves up 32. Finer
    // steps below one notch count as a full notch in their direction: -40 scrolls down 16.
    const int32_t notches = AWheelDelta / 120 != 0 ? AWheelDelta / 120 : (AWheelDelta > 0 ? 1 : -1);
    bar->SetPosition(std::max(0, bar->Position() - notches * 16));
  }
  return true;
}

void TInspectorNodesHost::CMMouseLeave(TMessage& M) {
  TCustomControl::CMMouseLeave(M);
  Ref<IInspectorNode> old = FHighlightedNode;
  FHighlightedNode = nullptr;
  FHitTest = {-1, -1};
  InvalidateNode(old);
}

void TInspectorNodesHost::CMCancelMode(TMessage& M) {
  TCustomControl::CMCancelMode(M);
  FTracking = false;
}

void TInspectorNodesHost::WMCancelMode(TMessage& M) {
  TCustomControl::WMCancelMode(M);
  FTracking = false;
}

// ---------------------------------------------------------------------------
// Keyboard

void TInspectorNodesHost::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TCustomControl::KeyDown(AKey, AShift);
  // Tab is the name search's, so Shift+Tab is the way out: the focus goes to
  // the control before the grid (with both Tabs taken it could never leave
  // the grid by keys).
  if (AKey == VK_TAB && AShift.Contains(ssShift) && !AShift.Contains(ssCtrl) && !AShift.Contains(ssAlt)) {
    if (FInNameSearch) StopNameSearch();
    if (TCustomForm* form = GetParentForm(this)) form->SelectNext(this, false, true);
    AKey = 0;
    return;
  }
  Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode();
  if (!active || AKey == 0) return;
  const bool alt = AShift.Contains(ssAlt), ctrl = AShift.Contains(ssCtrl);
  uint16_t key = AKey;
  if (alt && key == VK_DOWN) {
    // Loops over a copy because dropping down can create or free buttons. The first button that
    // accepts ends the search; if none does, the key falls through and moves down a row.
    for (TInplaceButton* b : std::vector<TInplaceButton*>(FAllInplaceButtons))
      if (b->DropDown(true)) {
        AKey = 0;
        return;
      }
  } else if (alt && key == VK_LEFT) {
    if (active->GetIsExpanded()) {
      active->SetIsExpanded(false);
      UpdateHeight();
      Invalidate();
      AKey = 0;
      return;
    }
    // With nothing to collapse, Alt+Left acts as Up; likewise Alt+Right acts as Down when there is
    // nothing to expand.
    key = VK_UP;
  } else if (alt && key == VK_RIGHT) {
    if (active->GetCanExpand() && !active->GetIsExpanded()) {
      active->SetIsExpanded(true);
      UpdateHeight();
      Invalidate();
      AKey = 0;
      return;
    }
    key = VK_DOWN;
  }
  switch (key) {
  case VK_BACK:
  case VK_LEFT:
    if (!FSearchString.empty()) {
      FSearchString.pop_back();
      PositionCaret(active);
    }
    break;
  case VK_TAB:
    if (FInNameSearch)
      StopNameSearch();
    else
      StartNameSearch();
    AKey = 0;
    break;
  case VK_ESCAPE:
    if (FInNameSearch) {
      FSearchString.clear();
      PositionCaret(active);
    }
    break;
  case VK_PRIOR:
  case VK_NEXT: {
    // One row less than the visible height, so a row of the old page stays in view. With a client
    // height of 160 and rows of 16, page starts at 144 and the loop takes nine steps, or fewer at
    // the end of the list.
    int32_t page = GetScrollClientHeight() - active->GetHeight();
    Ref<IInspectorNode> at = active;
    while (page > 0) {
      Ref<IInspectorNode> step = key == VK_NEXT ? at->GetNextNode(true) : at->GetPrevNode();
      if (!step || step == at) break;
      at = step;
      page -= at->GetHeight();
    }
    MoveToNode(at);
    break;
  }
  case VK_END:
    if (ctrl) {
      Ref<IInspectorNodes> nodes = GetNodes();
      if (nodes->GetCount() == 0) break;
      Ref<IInspectorNode> at = nodes->GetItem(nodes->GetCount() - 1);
      // The last visible row is the last child of the last expanded row, so the loop descends
      // until it meets a row that is collapsed or has no children.
      for (;;) {
        if (!at->GetIsExpandable() || !at->GetIsExpanded()) break;
        Ref<IInspectorNodes> subs = at->GetSubNodes(true);
        if (!subs || subs->GetCount() == 0) break;
        at = subs->GetItem(subs->GetCount() - 1);
      }
      MoveToNode(at);
    } else if (FInNameSearch) {
      FSearchString = active->GetName();
      PositionCaret(active);
    }
    break;
  case VK_HOME:
    if (ctrl) {
      Ref<IInspectorNodes> nodes = GetNodes();
      if (nodes->GetCount() > 0) MoveToNode(nodes->GetItem(0));
    } else if (FInNameSearch) {
      FSearchString.clear();
      PositionCaret(active);
    }
    break;
  case VK_UP: MoveToNode(active->GetPrevNode()); break;
  case VK_DOWN: MoveToNode(active->GetNextNode(true)); break;
  case VK_RIGHT:
    if (FInNameSearch) {
      const String name = active->GetName();
      if (FSearchString.size() < name.size()) {
        // Takes one more letter from the active row's name, as if it had been typed: with "CA" on
        // "Caption" the search becomes "CAP".
        FSearchString = UpperCase(name.substr(0, FSearchString.size() + 1));
        PositionCaret(active);
      }
    }
    break;
  default: break;
  }
}

void TInspectorNodesHost::KeyPress(char16_t& AKey) {
  TCustomControl::KeyPress(AKey);
  if (!FInNameSearch) return;
  if (AKey >= 32) NameSearchKey(AKey);
  // During a search the key is used up even when nothing matches; control characters are dropped
  // without being searched.
  AKey = 0;
}

// Limits the search to rows on the active row's level. Under a category it takes the children of
// all categories, so a search can cross from one category to another.
std::vector<Ref<IInspectorNode>> TInspectorNodesHost::SearchRows(const Ref<IInspectorNode>& AActive) {
  std::vector<Ref<IInspectorNode>> rows;
  auto append = [&](const Ref<IInspectorNodes>& AList) {
    if (AList)
      for (int32_t i = 0; i < AList->GetCount(); ++i) rows.push_back(AList->GetItem(i));
  };
  Ref<IInspectorNode> parent = AActive->GetParentNode();
  if (!parent) {
    append(GetNodes());
  } else if (parent.Query<IInspectorCategoryNode>()) {
    Ref<IInspectorNodes> top = GetNodes();
    for (int32_t i = 0; i < top->GetCount(); ++i) append(top->GetItem(i)->GetSubNodes(true));
  } else {
    append(parent->GetSubNodes(true));
  }
  return rows;
}

// Looks for a row whose upper-case name starts with the search text plus the new key. Rows from
// the active one onwards win, then the search wraps to the first match before it. With Caption,
// Color and Cursor, Color active and "C" typed, a further "A" finds nothing from Color on and goes
// back to Caption. Without a match the key is ignored and the text stays as it was.
void TInspectorNodesHost::NameSearchKey(char16_t AKey) {
  Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode();
  if (!active) return;
  String typed;
  if (AKey < 0x80) typed.push_back(char(AKey));
  else return;
  const String candidate = FSearchString + UpperCase(typed);
  const std::vector<Ref<IInspectorNode>> rows = SearchRows(active);
  Ref<IInspectorNode> taken, before;
  bool passed = false;
  for (const Ref<IInspectorNode>& row : rows) {
    if (row == active) passed = true;
    if (UpperName(row).rfind(candidate, 0) != 0) continue;
    if (passed) {
      taken = row;
      break;
    }
    if (!before) before = row;
  }
  if (!taken) taken = before;
  if (!taken) return;
  if (taken != active) {
    InvalidateNode(active);
    taken->Activate(true);
  }
  FSearchString = candidate;
  PositionCaret(taken);
}

void TInspectorNodesHost::StartNameSearch() {
  if (FInNameSearch) return;
  // A typed value is written first, as Enter writes it: the search moves the
  // activation on and gives the edit its stored text back. Refused, the edit
  // keeps the focus (the message shown, the stored value back).
  if (FInplaceEdit && FInplaceEdit->Visible() && !FInplaceEdit->SetEditorValue(true, false)) return;
  // Set before the focus moves; otherwise WMSetFocus would pass the focus straight back to the
  // edit.
  FInNameSearch = true;
  FSearchString.clear();
  TCustomControl::SetFocus();
  int32_t height = 13;
  if (FPaintObjects)
    if (Ref<TCXFont> font = FPaintObjects->GetFont()) height = int32_t(CXMeasureText(*font, "A").Height);
  // Windows creates a caret hidden, so it is positioned first and shown last.
  CreateCaret(Handle(), 0, 1, height);
  if (Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode()) PositionCaret(active);
  ShowCaret(Handle());
}

void TInspectorNodesHost::StopNameSearch() {
  if (!FInNameSearch) return;
  // Cleared before the focus goes back to the edit, so the WMKillFocus this causes does not enter
  // here again.
  FInNameSearch = false;
  FSearchString.clear();
  DestroyCaret();
  Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode();
  if (active) InvalidateNode(active);
  if (FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->SetCaretFocus();
}

void TInspectorNodesHost::PositionCaret(const Ref<IInspectorNode>& ANode) {
  if (!ANode) return;
  const TCXRect rect = ANode->GetNameTextRect();
  float x = float(rect.X);
  if (FPaintObjects && !FSearchString.empty())
    if (Ref<TCXFont> font = FPaintObjects->GetFont())
      x += CXMeasureText(*font, (ANode->GetName() + "X").substr(0, FSearchString.size())).Width;
  SetCaretPos(int32_t(x), rect.Y);
  InvalidateNode(ANode);
}

} // namespace Korvane
