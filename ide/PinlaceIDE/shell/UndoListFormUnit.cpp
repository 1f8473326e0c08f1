/*
 * Shows the undo steps as a tree, newest first, and lets the user pick how far back to go. The
 * constructor gathers neighbouring steps of one kind into groups; moving the pointer then selects
 * a node, which highlights and counts the steps down to it and shows a snapshot as a hint. A
 * click, a key or a press outside ends in CloseSelection, which hides the window, reports the
 * choice once and releases the window. FSteps keeps the steps alive, because the nodes hold bare
 * pointers to them.
 */
#include "UndoListFormUnit.h"

#include "ImageHint.h"
#include "System.SysUtils.h"
#include "Vcl.Graphics.h"
#include "Vcl.ImgList.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TUndoListForm)

namespace {
// Indexed by the low seven bits of a step's kind, so the order of the entries matters.
const char* const GroupNames[] = {
    "%d Components Created", "%d Components Moved",    "%d Components Resized", "%d Components Deleted",
    "%d Components Cut",     "%d Components Pasted",   "%d Arranged",           "%d Connected",
    "%d Disconnected",       "%d Modifications",       "%d Bindings Added",     "%d Bindings Removed"};
} // namespace

// Kind 0x82 masks to 2 and gives "%d Components Resized"; kind 12 lies past the table and gives
// "%d Steps". The sign test is needed because a negative kind such as -128 would mask to 0.
String TUndoListForm::GroupCaption(int32_t AKind) {
  const int32_t index = AKind & 0x7F;
  // Only the kinds the table holds; any other is counted in plain steps.
  if (AKind >= 0 && index < int32_t(std::size(GroupNames))) return GroupNames[index];
  return "%d Steps";
}

TUndoListForm::TUndoListForm(TComponent* AOwner, const Ref<IRZEUndoItemsList>& AList, TImageHint* AHintWindow,
                             TCloseFunc AOnClose)
    : TForm(AOwner), FHintWindow(AHintWindow), FUndoList(AList), FOnClose(std::move(AOnClose)) {
  SetBorderStyle(bsNone);
  SetNoActivate(true);
  SetKeyPreview(true);
  SetBounds(0, 0, 193, 245);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  ImageList = TCustomImageList::Create(this);
  InfoPanel = TPanel::Create(this);
  InfoPanel->SetParent(this);
  InfoPanel->SetHeight(15);
  InfoPanel->SetAlign(alBottom);
  InfoPanel->SetBevelOuter(bvNone);
  TreeView = TTreeView::Create(this);
  TreeView->SetParent(this);
  TreeView->SetAlign(alClient);
  TreeView->SetReadOnly(true);
  TreeView->SetHideSelection(false);
  TreeView->SetIndent(19);
  TreeView->SetImages(ImageList);
  TreeView->OnChange = TTVChangedEvent(this, &TUndoListForm::TreeChange);
  TreeView->OnCustomDrawItem = TTVCustomDrawItemEvent(this, &TUndoListForm::TreeCustomDrawItem);
  TreeView->OnMouseMove = TMouseMoveEvent(this, &TUndoListForm::TreeMouseMoveEvent);
  TreeView->OnMouseDown = TMouseEvent(this, &TUndoListForm::TreeMouseDownEvent);
  TreeView->OnMouseLeave = TNotifyEvent(this, &TUndoListForm::TreeMouseLeaveEvent);
  OnPressOutside = TNotifyEvent(this, &TUndoListForm::PressOutside);

  // Runs of one kind, from the newest step down.
  TreeView->Items()->BeginUpdate();
  try {
    std::vector<Ref<IRZEUndoStorageItem>> run;
    const int32_t count = FUndoList ? FUndoList->GetCount() : 0;
    FSteps.reserve(size_t(count));
    // Steps stored as move, move, delete come out as one delete node, then a group of two moves. A
    // null step is skipped without ending the run.
    for (int32_t i = count - 1; i >= 0; --i) {
      Ref<IRZEUndoStorageItem> step = FUndoList->GetItem(i);
      if (!step) continue;
      if (!run.empty() && run.back()->GetKind() != step->GetKind()) {
        AddRun(run);
        run.clear();
      }
      run.push_back(step);
    }
    if (!run.empty()) AddRun(run);
  } catch (...) {
    TreeView->Items()->EndUpdate();
    throw;
  }
  TreeView->Items()->EndUpdate();
  if (TTreeNode* first = TreeView->Items()->GetFirstNode()) first->MakeVisible();
  UpdateInfo();
}

TUndoListForm::~TUndoListForm() = default;

// Returns the icon's index in ImageList, or -1 for a step without one. The temporary bitmap is
// freed on both paths.
int32_t TUndoListForm::AddIcon(IRZEUndoStorageItem* AStep) {
  CXBitmap icon = AStep->GetIconBitmap();
  if (!icon) return -1;
  TBitmap* b = TBitmap::Create();
  int32_t index = -1;
  try {
    b->AssignCXImage(*icon);
    index = ImageList->Add(b, nullptr);
  } catch (...) {
    b->Free();
    throw;
  }
  b->Free();
  return index;
}

// ARun must hold at least one step. A single step becomes a top-level node of its own; a longer
// run gets a group node with the steps as children, newest first.
void TUndoListForm::AddRun(const std::vector<Ref<IRZEUndoStorageItem>>& ARun) {
  TTreeNodes* nodes = TreeView->Items();
  auto addStep = [&](TTreeNode* AParent, const Ref<IRZEUndoStorageItem>& AStep) {
    FSteps.push_back(AStep);
    TTreeNode* node = AParent ? nodes->AddChildObject(AParent, AStep->GetCaption(), AStep.Get())
                              : nodes->AddObject(nullptr, AStep->GetCaption(), AStep.Get());
    const int32_t image = AddIcon(AStep.Get());
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
    return node;
  };
  if (ARun.size() == 1) {
    addStep(nullptr, ARun.front());
    return;
  }
  const String caption = Format(GroupCaption(int32_t(ARun.front()->GetKind())), {int32_t(ARun.size())});
  // A group node carries no data pointer, which is how StepOf and UpdateInfo tell it from a step.
  TTreeNode* group = nodes->Add(nullptr, caption);
  for (const Ref<IRZEUndoStorageItem>& step : ARun) addStep(group, step);
  const int32_t image = group->GetFirstChild()->ImageIndex();
  group->SetImageIndex(image);
  group->SetSelectedIndex(image);
  group->Expand(false);
}

IRZEUndoStorageItem* TUndoListForm::StepOf(TTreeNode* ANode) {
  return ANode ? static_cast<IRZEUndoStorageItem*>(ANode->Data()) : nullptr;
}

// A group stands for its last child, the oldest step of the run, so that choosing the group covers
// all of it.
Ref<IRZEUndoStorageItem> TUndoListForm::GetSelectedItem() const {
  TTreeNode* node = TreeView->Selected();
  if (!node) return nullptr;
  if (node->HasChildren()) node = node->GetLastChild();
  return Ref<IRZEUndoStorageItem>(StepOf(node));
}

// Tells which other nodes the selection covers. Take a step S above a group G with children a and
// b. Selecting a covers S but not G; selecting b, the last child, covers S, G and a; selecting G
// covers S, a and b. The selected node itself gives false, as the tree marks it on its own.
bool TUndoListForm::IsHighlighted(TTreeNode* ANode) const {
  TTreeNode* selected = TreeView->Selected();
  if (!selected || !ANode || ANode == selected) return false;
  if (ANode->Parent() == selected) return true;
  if (ANode->AbsoluteIndex() >= selected->AbsoluteIndex()) return false;
  // Its own group only when the whole group is covered.
  if (ANode == selected->Parent()) return selected == ANode->GetLastChild();
  return true;
}

void TUndoListForm::UpdateInfo() {
  int32_t count = 0;
  if (TTreeNode* selected = TreeView->Selected()) {
    // The walk counts step nodes down to the selected one. A selected group stops it before its
    // children, so their number is added afterwards: one step above a group of two gives 1 + 2 =
    // 3. A single top-level step has no children and adds 0.
    for (TTreeNode* n = TreeView->Items()->GetFirstNode(); n; n = n->GetNext()) {
      if (n->Data()) ++count;
      if (n == selected) break;
    }
    if (!selected->Parent()) count += selected->Count();
  }
  InfoPanel->SetCaption(IntToStr(count) + " Items selected");
}

void TUndoListForm::TreeChange(TObject*, TTreeNode*) {
  // A new selection changes the highlight of other rows too, so the whole tree is redrawn.
  TreeView->Invalidate();
  UpdateInfo();
}

void TUndoListForm::TreeCustomDrawItem(TTreeView* ASender, TTreeNode* ANode, TCustomDrawState, bool& ADefaultDraw) {
  ADefaultDraw = true;
  if (!IsHighlighted(ANode)) return;
  ASender->Canvas()->Brush()->SetColor(clHighlight);
  ASender->Canvas()->Font()->SetColor(clHighlightText);
}

void TUndoListForm::TreeMouseMove(int32_t X, int32_t Y) {
  TTreeNode* node = TreeView->GetNodeAt(X, Y);
  // The selection follows the pointer, and empty space below the nodes clears it.
  if (node != TreeView->Selected()) TreeView->SetSelected(node);
  const TPoint p{X, Y};
  // A repeated report of the same position must not show the hint again.
  if (p.X == FLastMousePos.X && p.Y == FLastMousePos.Y) return;
  FLastMousePos = p;
  if (!node) {
    if (FHintWindow) FHintWindow->HideHint();
    return;
  }
  if (node->HasChildren()) node = node->GetLastChild();
  IRZEUndoStorageItem* step = StepOf(node);
  CXBitmap snapshot = step ? step->GetSnapshotBitmap() : nullptr;
  if (FHintWindow) {
    if (snapshot)
      FHintWindow->ShowHint(TreeView->ClientToScreen(p), "", CXImage(snapshot));
    else
      FHintWindow->HideHint();
  }
}

void TUndoListForm::TreeMouseDown(int32_t X, int32_t Y) {
  // A press on the expand button only opens or closes the group and does not choose it.
  if (TreeView->GetHitTestInfoAt(X, Y).Contains(htOnButton)) return;
  TreeView->SetSelected(TreeView->GetNodeAt(X, Y));
  if (TreeView->Selected()) CloseSelection(true);
}

void TUndoListForm::TreeMouseLeave() {
  if (FHintWindow) FHintWindow->HideHint();
  // A position outside the tree, so the next move inside counts as new even at the old spot.
  FLastMousePos = TPoint{-100, -100};
}

// A handled key is set to 0 to consume it. Return without a selection is left as it is, and the
// window stays open.
void TUndoListForm::ListKeyDown(uint16_t& AKey) {
  if (FClosing) return;
  if (AKey == VK_ESCAPE) {
    AKey = 0;
    CloseSelection(false);
  } else if (AKey == VK_RETURN && TreeView->Selected()) {
    AKey = 0;
    CloseSelection(true);
  }
}

void TUndoListForm::TreeMouseMoveEvent(TObject*, TShiftState, int32_t X, int32_t Y) { TreeMouseMove(X, Y); }

void TUndoListForm::TreeMouseDownEvent(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y) {
  if (AButton == mbLeft) TreeMouseDown(X, Y);
}

void TUndoListForm::TreeMouseLeaveEvent(TObject*) { TreeMouseLeave(); }

void TUndoListForm::PressOutside(TObject*) {
  if (!FClosing) CloseSelection(false);
}

void TUndoListForm::CloseSelection(bool AConfirm) {
  if (FClosing) return;
  // Set before anything else, so a press or key arriving during the hiding or the callback cannot
  // close a second time.
  FClosing = true;
  FCloseConfirm = AConfirm;
  if (FHintWindow) FHintWindow->HideHint();
  Hide();
  // The callback reads the choice before the window goes.
  TCloseFunc onClose = std::move(FOnClose);
  // A moved-from function has no defined content, so it is emptied explicitly.
  FOnClose = nullptr;
  // Releases the window even when the callback throws. Release rather than Free, since this can
  // run inside one of the window's own event handlers, which still has to return.
  struct TFree {
    TUndoListForm* F;
    ~TFree() { F->Release(); }
  } free{this};
  if (onClose) onClose(FCloseConfirm);
}

} // namespace Korvane
