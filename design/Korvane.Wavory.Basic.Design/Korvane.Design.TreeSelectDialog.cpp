/*
 * Shows a modal dialog for picking one value from a tree of categories. SetList turns the values
 * into reference-counted entries, and RefreshTreeView builds tree nodes from them, either nested
 * or as a flat list, through the current filter. Nodes are thrown away on each rebuild, so
 * expansion and selection are carried over in the entries. Call SetList first, then Execute, then
 * GetSelection once Execute has returned true. FAutoSelected separates a node the tree picked from
 * one the user picked, and FRebuilding marks changes that a rebuild makes itself.
 */
#include "Korvane.Design.TreeSelectDialog.h"

#include <algorithm>

#include "Korvane.Attributes.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.Interfaces.h"
#include "System.SysUtils.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TKorvaneTreeSelectDialogForm)

namespace {

// The flat buttons' pictures (see EditorSupport::DrawGlyphRows; the clear
// button's is the shared cross): a flat button without one is invisible.

// Expand Items: a box with a plus.
const char* const ExpandGlyph[16] = {
    "................", "................", "..kkkkkkkkkkk...", "..kWWWWWWWWWk...",
    "..kWWWWkWWWWk...", "..kWWWWkWWWWk...", "..kWWWWkWWWWk...", "..kWkkkkkkkWk...",
    "..kWWWWkWWWWk...", "..kWWWWkWWWWk...", "..kWWWWkWWWWk...", "..kWWWWWWWWWk...",
    "..kkkkkkkkkkk...", "................", "................", "................"};

// Collapse Items: a box with a minus.
const char* const CollapseGlyph[16] = {
    "................", "................", "..kkkkkkkkkkk...", "..kWWWWWWWWWk...",
    "..kWWWWWWWWWk...", "..kWWWWWWWWWk...", "..kWWWWWWWWWk...", "..kWkkkkkkkWk...",
    "..kWWWWWWWWWk...", "..kWWWWWWWWWk...", "..kWWWWWWWWWk...", "..kWWWWWWWWWk...",
    "..kkkkkkkkkkk...", "................", "................", "................"};

// Categorized: a category over its entries.
const char* const CategorizedGlyph[16] = {
    "................", ".BBBB...........", ".BBBB.kkkkkkkk..", ".BBBB...........",
    "..k.............", "..k..GGG........", "..kkkGGG.kkkkk..", "..k..GGG........",
    "..k.............", "..k..GGG........", "..kkkGGG.kkkkk..", ".....GGG........",
    "................", "................", "................", "................"};

} // namespace

TKorvaneTreeSelectDialogForm::TKorvaneTreeSelectDialogForm(TComponent* AOwner) : TForm(AOwner) {
  SetClientWidth(352);
  SetClientHeight(348);
  SetPosition(poOwnerFormCenter);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
  ImageList1 = TImageList::Create(this);

  FilterPanel = TPanel::Create(this);
  FilterPanel->SetParent(this);
  FilterPanel->SetAlign(alTop);
  FilterPanel->SetHeight(33);
  FilterPanel->SetBevelOuter(bvNone);
  // The glyph parameter is a reference to an array of exactly 16 rows, so a picture with another
  // number of rows does not compile.
  auto speedButton = [&](int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, const char* AHint,
                         void (TKorvaneTreeSelectDialogForm::*AClick)(TObject*), const char* const (&AGlyph)[16]) {
    TSpeedButton* b = TSpeedButton::Create(this);
    b->SetParent(FilterPanel);
    b->SetBounds(ALeft, ATop, AWidth, AHeight);
    b->SetFlat(true);
    EditorSupport::DrawGlyphRows(b->Glyph(), AGlyph);
    b->SetHint(AHint);
    b->SetShowHint(true);
    b->OnClick = TNotifyEvent(this, AClick);
    return b;
  };
  CategorizedSpeedButton =
      speedButton(5, 5, 23, 22, "Categorized", &TKorvaneTreeSelectDialogForm::CategorizedSpeedButtonClick,
                  CategorizedGlyph);
  // The order matters: a speed button stays down only with a non-zero group index, so the index is
  // set before SetDown. AllowAllUp lets the single button of the group be released again, which
  // makes it a toggle.
  CategorizedSpeedButton->SetGroupIndex(55);
  CategorizedSpeedButton->SetAllowAllUp(true);
  CategorizedSpeedButton->SetDown(true);
  ExpandButton =
      speedButton(34, 6, 21, 21, "Expand Items", &TKorvaneTreeSelectDialogForm::ExpandButtonClick, ExpandGlyph);
  CollapseButton =
      speedButton(56, 6, 21, 21, "Collapse Items", &TKorvaneTreeSelectDialogForm::CollapseButtonClick, CollapseGlyph);
  FilterEdit = TEdit::Create(this);
  FilterEdit->SetParent(FilterPanel);
  FilterEdit->SetBounds(112, 6, 209, 21);
  FilterEdit->SetAnchors(TAnchors{akLeft, akTop, akRight});
  FilterEdit->OnChange = TNotifyEvent(this, &TKorvaneTreeSelectDialogForm::FilterEditChange);
  FilterEdit->OnKeyDown = TKeyEvent(this, &TKorvaneTreeSelectDialogForm::FilterEditKeyDown);
  FilterLabel = TLabel::Create(this);
  FilterLabel->SetParent(FilterPanel);
  FilterLabel->SetBounds(80, 9, 28, 13);
  FilterLabel->SetAutoSize(true);
  FilterLabel->SetCaption("&Filter:");
  FilterLabel->SetFocusControl(FilterEdit);
  // The label sizes itself to its text: where the font in use sets it wider
  // than its place, the edit starts right of it (its right edge stays).
  const int32_t editLeft = std::max(FilterEdit->Left(), FilterLabel->Left() + FilterLabel->Width() + 4);
  // With a label 28 wide, 80 + 28 + 4 = 112 and the edit stays put. With one 40 wide the edit
  // starts at 124 and its width becomes 112 + 209 - 124 = 197, so the right edge is 321 both
  // times.
  FilterEdit->SetBounds(editLeft, FilterEdit->Top(), FilterEdit->Left() + FilterEdit->Width() - editLeft,
                        FilterEdit->Height());
  FilterSpeedButton =
      speedButton(325, 5, 23, 23, "Clear", &TKorvaneTreeSelectDialogForm::FilterSpeedButtonClick,
                  EditorSupport::CrossGlyphRows);
  FilterSpeedButton->SetAnchors(TAnchors{akTop, akRight});
  FilterSpeedButton->SetEnabled(false);

  BottomPanel = TPanel::Create(this);
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetHeight(41);
  BottomPanel->SetBevelOuter(bvNone);
  ButtonsPanel = TPanel::Create(this);
  ButtonsPanel->SetParent(BottomPanel);
  ButtonsPanel->SetAlign(alRight);
  ButtonsPanel->SetWidth(185);
  ButtonsPanel->SetBevelOuter(bvNone);
  OKButton = TBitBtn::Create(this);
  OKButton->SetParent(ButtonsPanel);
  OKButton->SetBounds(8, 8, 75, 25);
  // The kind also sets the button's modal result to mrOk, which Execute tests for.
  OKButton->SetKind(bkOK);
  CancelButton = TBitBtn::Create(this);
  CancelButton->SetParent(ButtonsPanel);
  CancelButton->SetBounds(96, 8, 75, 25);
  CancelButton->SetKind(bkCancel);

  TreeView = TTreeView::Create(this);
  TreeView->SetParent(this);
  TreeView->SetAlign(alClient);
  TreeView->SetHideSelection(false);
  TreeView->SetReadOnly(true);
  // No picture is put into the list here; TreeViewAdvancedCustomDrawItem paints each entry's own
  // image beside the text.
  TreeView->SetImages(ImageList1);
  TreeView->SetIndent(19);
  TreeView->OnAdvancedCustomDrawItem =
      TTVAdvancedCustomDrawItemEvent(this, &TKorvaneTreeSelectDialogForm::TreeViewAdvancedCustomDrawItem);
  TreeView->OnChange = TTVChangedEvent(this, &TKorvaneTreeSelectDialogForm::TreeViewChange);
  TreeView->OnDblClick = TNotifyEvent(this, &TKorvaneTreeSelectDialogForm::TreeViewDblClick);
  TreeView->OnMouseDown = TMouseEvent(this, &TKorvaneTreeSelectDialogForm::TreeViewMouseDown);
}

// The controls were created with the form as owner and are freed with it; the entries go when
// their last Ref does.
TKorvaneTreeSelectDialogForm::~TKorvaneTreeSelectDialogForm() = default;

// ---------------------------------------------------------------------------
// Entries

void TKorvaneTreeSelectDialogForm::SetList(const Ref<ICategorizedValueList>& AList) {
  FNodes.clear();
  FCategoryNodes.clear();
  for (int32_t i = 0; AList && i < AList->GetCount(); ++i) {
    const TCategorizedValue<String> v = AList->GetItem(i);
    // One entry is made per value and shared by all categories it stands under, so its selected
    // mark is common to all its nodes.
    TEntry entry(TTreeViewNodeData<TNodeData>::Create(v.Value, TNodeData{v.Value, v.Image}));
    if (v.Categories.empty()) {
      FNodes.push_back(entry);
      continue;
    }
    for (TClassCategoryClass c : v.Categories) {
      // The set holds the path of one descent only, so each category of the value starts with an
      // empty one.
      std::set<TClassCategoryClass> open;
      AddToCategory(c, entry, open);
    }
  }
}

// The categories AAttribute's attributes of ACategory name (inherited ones count).
template <class A> static std::vector<TClassCategoryClass> NamedCategories(TClassCategoryClass ACategory) {
  std::vector<TClassCategoryClass> out;
  // The cast relies on the lookup returning attributes of class A only. Null categories are
  // dropped, so callers get usable classes.
  for (TCustomAttribute* a : GetClassAttributes(ACategory, ClassOf<A>(), true))
    for (TClassCategoryClass c : static_cast<A*>(a)->Categories())
      if (c) out.push_back(c);
  return out;
}

// Puts AEntry under every entry of ACategory, creating those entries on first use. AEntry may be a
// value or a category's own entry, since the method calls itself to hang a new category under its
// parents. AOpen holds the categories on the current path.
void TKorvaneTreeSelectDialogForm::AddToCategory(TClassCategoryClass ACategory, const TEntry& AEntry,
                                                 std::set<TClassCategoryClass>& AOpen) {
  if (!ACategory || !AOpen.insert(ACategory).second) return;
  auto found = FCategoryNodes.find(ACategory);
  if (found == FCategoryNodes.end()) {
    String caption = ACategory->ClassName();
    if (auto* name = GetClassAttribute<NameAttribute>(ACategory, true)) caption = name->Name();
    const CXImage image = GetClassImage(ACategory);
    auto make = [&] { return TEntry(TTreeViewNodeData<TNodeData>::Create(caption, TNodeData{String(), image})); };
    std::vector<TEntry>& own = FCategoryNodes[ACategory];
    // One entry under each parent category; at the top level without any (or when each would loop).
    for (TClassCategoryClass parent : NamedCategories<CategoryAttribute>(ACategory)) {
      // Tested before the entry is made; otherwise a parent already on the path would leave an
      // entry in own that hangs nowhere in the tree.
      if (AOpen.count(parent)) continue;
      TEntry entry = make();
      own.push_back(entry);
      AddToCategory(parent, entry, AOpen);
    }
    // No usable parent was found, so the category becomes a root. Only roots go into FNodes; the
    // others are reached through their parents' children.
    if (own.empty()) {
      own.push_back(make());
      FNodes.push_back(own.back());
    }
    // The earlier search gave end(), so the new element has to be looked up. Recursive insertions
    // do not disturb own, as std::map keeps references to its elements valid.
    found = FCategoryNodes.find(ACategory);
  }
  for (const TEntry& category : found->second) category->GetChildren().push_back(AEntry);
  // Alternates take the same entry, not a copy, so a category entry placed here appears under
  // several parents with one shared expanded flag.
  for (TClassCategoryClass alternate : NamedCategories<AlternateCategoryAttribute>(ACategory))
    AddToCategory(alternate, AEntry, AOpen);
  // Leaving the path lets siblings use the category again. If X has parents P and Q, and both have
  // parent R, R is entered through P and then again through Q; without the erase Q would be
  // missing under R.
  AOpen.erase(ACategory);
}

// Sorts in place, level by level, so the entries keep this order for later rebuilds. The stable
// sort leaves captions that differ only in case in their previous order.
static void SortEntries(std::vector<TKorvaneTreeSelectDialogForm::TEntry>& AEntries) {
  std::stable_sort(AEntries.begin(), AEntries.end(), [](const auto& A, const auto& B) {
    return CompareText(A->GetCaption(), B->GetCaption()) < 0;
  });
  for (const auto& e : AEntries) SortEntries(e->GetChildren());
}

// ---------------------------------------------------------------------------
// The tree

TKorvaneTreeSelectDialogForm::TEntry TKorvaneTreeSelectDialogForm::EntryOf(TTreeNode* ANode) {
  // The pointer must be cast back to exactly the interface type that AddNode stored, because it
  // travels through an untyped pointer.
  return ANode ? TEntry(static_cast<ITreeViewNodeData<TNodeData>*>(ANode->Data())) : TEntry();
}

TTreeNode* TKorvaneTreeSelectDialogForm::AddNode(TTreeNode* AParent, const TEntry& AEntry) {
  // The node holds a bare pointer and no reference, so the entry has to stay alive in FNodes or
  // FCategoryNodes as long as the node is used.
  TTreeNode* node = TreeView->Items()->AddChildObject(AParent, AEntry->GetCaption(), AEntry.Get());
  node->SetSelectedIndex(node->ImageIndex());
  return node;
}

// Moves an entry's saved state to its new node. The selected mark is used up here, so of several
// nodes sharing an entry only the first is selected.
void TKorvaneTreeSelectDialogForm::KeepState(TTreeNode* ANode, const TEntry& AEntry) {
  if (AEntry->GetExpanded()) ANode->Expand(false);
  if (AEntry->GetSelected()) TreeView->SetSelected(ANode);
  AEntry->SetSelected(false);
}

// Adds the entries below AParent and returns whether any node remained. An entry without children
// is a value, because a category entry is made only when something is about to be put into it.
bool TKorvaneTreeSelectDialogForm::BuildCategorized(const std::vector<TEntry>& AEntries, TTreeNode* AParent) {
  bool any = false;
  for (const TEntry& e : AEntries) {
    if (e->GetChildren().empty()) {
      if (FMatcher && !FMatcher->Matches(e->GetCaption())) continue;
      TTreeNode* node = AddNode(AParent, e);
      if (FMatcher && !FFirstMatch) FFirstMatch = node;
      KeepState(node, e);
    } else {
      TTreeNode* node = AddNode(AParent, e);
      // The category node must exist before its children can be added, so it is created first and
      // deleted again if the filter leaves it empty. FFirstMatch cannot point into a deleted
      // branch, since a match makes the result true.
      if (!BuildCategorized(e->GetChildren(), node)) {
        node->Delete();
        e->SetSelected(false);
        continue;
      }
      // Comes after the children are built: a node without children cannot be expanded.
      KeepState(node, e);
    }
    any = true;
  }
  return any;
}

void TKorvaneTreeSelectDialogForm::BuildFlat(const std::vector<TEntry>& AEntries, std::set<String>& AShown) {
  for (const TEntry& e : AEntries) {
    if (!e->GetChildren().empty()) {
      BuildFlat(e->GetChildren(), AShown);
      continue;
    }
    if (FMatcher && !FMatcher->Matches(e->GetCaption())) continue;
    // Drops repeats, both the same entry met under a second category and different entries with
    // equal captions. The first one met gets the node.
    if (!AShown.insert(e->GetCaption()).second) continue;
    TTreeNode* node = AddNode(nullptr, e);
    if (FMatcher && !FFirstMatch) FFirstMatch = node;
    KeepState(node, e);
  }
}

static void ClearSelectedMarks(const std::vector<TKorvaneTreeSelectDialogForm::TEntry>& AEntries) {
  for (const auto& e : AEntries) {
    e->SetSelected(false);
    ClearSelectedMarks(e->GetChildren());
  }
}

// Saves the tree's state into the entries, rebuilds the nodes, then restores the state. The saving
// has to come before Clear, which destroys the nodes it is read from.
void TKorvaneTreeSelectDialogForm::RefreshTreeView() {
  ++FRebuilding;
  TTreeNodes* items = TreeView->Items();
  try {
    // The state of the tree as the user left it goes into the entries.
    if (TTreeNode* selected = TreeView->Selected(); selected && selected != FAutoSelected) {
      // Reached only for a selection the user made. Suppose A is chosen, a filter hides it and B
      // is selected automatically: the next rebuild skips this block, A keeps its mark, and A is
      // selected again when the filter goes.
      ClearSelectedMarks(FNodes);
      EntryOf(selected)->SetSelected(true);
    }
    // Covers only entries that have a node now. Categories missing from a flat or filtered tree
    // keep their earlier flag and reopen when they return.
    for (TTreeNode* node = items->GetFirstNode(); node; node = node->GetNext())
      EntryOf(node)->SetExpanded(node->Expanded());
    FMatcher = nullptr;
    // Both point to nodes that Clear is about to destroy.
    FFirstMatch = FAutoSelected = nullptr;
    items->BeginUpdate();
    try {
      items->Clear();
      if (!FilterEdit->Text().empty()) try {
          FMatcher = Ref<IMatches>(TWordsMatch::Create(FilterEdit->Text()));
        } catch (const Exception&) {
          FMatcher = nullptr;
        }
      if (CategorizedSpeedButton->Down()) {
        BuildCategorized(FNodes, nullptr);
      } else {
        std::set<String> shown;
        BuildFlat(FNodes, shown);
      }
    } catch (...) {
      // Balances BeginUpdate on the failure path too; otherwise the tree would stay locked against
      // repainting.
      items->EndUpdate();
      throw;
    }
    items->EndUpdate();
    TreeView->SetEnabled(true);
    TreeView->SetColor(clWindow);
    // A restored selection takes precedence; the first match is used only if KeepState selected
    // nothing.
    if (TTreeNode* selected = TreeView->Selected()) {
      selected->MakeVisible();
    } else if (FFirstMatch) {
      FAutoSelected = FFirstMatch;
      TreeView->SetSelected(FFirstMatch);
      FFirstMatch->MakeVisible();
    }
  } catch (...) {
    --FRebuilding;
    throw;
  }
  --FRebuilding;
  // Called directly so that the OK button fits the new tree even if no change event arrived, for
  // instance when nothing is selected.
  TreeViewChange(TreeView, TreeView->Selected());
}

bool TKorvaneTreeSelectDialogForm::Execute(const String& ACaption, const String& ASelectionName, bool ASort) {
  SetCaption(ACaption);
  FSort = ASort;
  if (ASort) SortEntries(FNodes);
  RefreshTreeView();
  if (!ASelectionName.empty()) {
    const String wanted = UpperCase(ASelectionName);
    for (TTreeNode* node = TreeView->Items()->GetFirstNode(); node; node = node->GetNext())
      if (!node->HasChildren() && UpperCase(node->Text()) == wanted) {
        // Cleared first because the wanted node may be the one already selected automatically. It
        // then counts as a real choice, and the next rebuild saves it.
        FAutoSelected = nullptr;
        TreeView->SetSelected(node);
        node->MakeVisible();
      }
  }
  TreeViewChange(TreeView, TreeView->Selected());
  return ShowModal() == mrOk;
}

String TKorvaneTreeSelectDialogForm::GetSelection() {
  // No selection and a selected category both give an empty text, which TreeViewDblClick relies
  // on.
  TEntry e = EntryOf(TreeView->Selected());
  return e ? e->GetData().Value : String();
}

// ---------------------------------------------------------------------------
// Handlers

void TKorvaneTreeSelectDialogForm::TreeViewAdvancedCustomDrawItem(TTreeView* ASender, TTreeNode* ANode,
                                                                  TCustomDrawState, TCustomDrawStage AStage,
                                                                  bool& APaintImages, bool&) {
  TCanvas* canvas = ASender->Canvas();
  canvas->Font()->SetColor(clWindowText);
  TEntry e = EntryOf(ANode);
  if (!e) return;
  // The bold style set in the earlier stage is reset here so that it does not carry over to the
  // next node.
  if (AStage == cdPostPaint) {
    canvas->Font()->SetStyle(TFontStyles{});
    APaintImages = false;
    CXImage image = e->GetData().Image;
    // An entry without an image falls back to the one registered for TObject.
    if (!image) image = GetClassImage(TObject::ClassInfo());
    if (!image) return;
    const TRect text = ANode->DisplayRect(true);
    TCXGraphics* g = canvas->Graphics();
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    g->SetPixelOffsetMode(PixelOffsetModeHighQuality);
    // The rectangle covers the text only, so with text starting at x = 40 the picture fills 24 to
    // 40.
    g->DrawImage(*image, TCXRectF{float(text.Left - 16), float(text.Top), 16, 16});
  } else if (!FDefaultName.empty()) {
    canvas->Font()->SetStyle(e->GetData().Value == FDefaultName ? TFontStyles{fsBold} : TFontStyles{});
  }
}

void TKorvaneTreeSelectDialogForm::TreeViewChange(TObject*, TTreeNode* ANode) {
  // Outside a rebuild, a move to another node is taken as the user's choice, so the tree's own
  // pick is forgotten.
  if (!FRebuilding && ANode != FAutoSelected) FAutoSelected = nullptr;
  OKButton->SetEnabled(ANode && !ANode->HasChildren());
}

void TKorvaneTreeSelectDialogForm::TreeViewMouseDown(TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
  // OnDblClick passes no coordinates, so the hit is recorded at the mouse press for
  // TreeViewDblClick to use.
  FLastClickOnNode = TreeView->GetHitTestInfoAt(X, Y).Contains(htOnItem);
}

void TKorvaneTreeSelectDialogForm::TreeViewDblClick(TObject*) {
  if (FLastClickOnNode && !GetSelection().empty()) SetModalResult(mrOk);
}

void TKorvaneTreeSelectDialogForm::FilterEditChange(TObject*) {
  FilterSpeedButton->SetEnabled(!FilterEdit->Text().empty());
  RefreshTreeView();
}

void TKorvaneTreeSelectDialogForm::FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState) {
  // Esc clears a filter and is used up (the dialog stays); with no filter it cancels the dialog.
  if (AKey != VK_ESCAPE || FilterEdit->Text().empty()) return;
  // The sender is ignored by the handler, so the key takes the same path as a click on the button.
  FilterSpeedButtonClick(FilterSpeedButton);
  AKey = 0;
}

void TKorvaneTreeSelectDialogForm::FilterSpeedButtonClick(TObject*) {
  // Changing the text fires FilterEditChange, which disables the button and rebuilds the tree, so
  // no refresh is needed here.
  FilterEdit->SetText("");
  // SetFocus raises an exception on a control that cannot take the focus, hence the test.
  if (FilterEdit->CanFocus()) FilterEdit->SetFocus();
}

void TKorvaneTreeSelectDialogForm::CategorizedSpeedButtonClick(TObject*) { RefreshTreeView(); }
void TKorvaneTreeSelectDialogForm::ExpandButtonClick(TObject*) { TreeView->FullExpand(); }
void TKorvaneTreeSelectDialogForm::CollapseButtonClick(TObject*) { TreeView->FullCollapse(); }

} // namespace Korvane
