/*
 * Offers the item classes that a collection accepts as a filtered tree, from which they are added,
 * inserted or dragged. SetCollection builds records in FNodes, and RefreshTreeView makes tree
 * nodes from them, again whenever the filter text changes. Nodes carry bare pointers to records,
 * so the records must outlive the nodes; expanded and selected states pass through the records
 * from one set of nodes to the next. Selection changes end in UpdateState, which calls the host's
 * callback before setting the buttons. Add and Insert change the collection directly, then report
 * the new index through FOnItemAdded.
 */
#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"

#include "Korvane.MainThread.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TNodeData)
KV_CLASS_IMPL(TTreeViewNodeData)
KV_CLASS_IMPL(TKVDragPersistentCollectionType)
KV_CLASS_IMPL(TKVPersistentCollectionEditorSourceFrame)

namespace {
// The colour key of the palette's icons.
constexpr TColor PaletteMaskColor = TColor(0x00FEFEFE);

// The pointer is borrowed: FNodes holds the reference that keeps the record alive. A null node
// gives null, so callers can pass Selected() or GetNodeAt() unchecked.
ITreeViewNodeData* RecordOf(TTreeNode* ANode) {
  return ANode ? static_cast<ITreeViewNodeData*>(ANode->Data()) : nullptr;
}
} // namespace

// Appends three pictures in the order EnableStateImage numbers them: 0 an empty box, 1 a ticked
// box, 2 a grey ticked box. The numbers match only when AList is empty beforehand. The area
// outside the box keeps the colour key and so becomes transparent.
void AddEnableStateImages(TImageList* AList) {
  for (int kind = 0; kind < 3; ++kind) {
    TBitmap bmp(16, 16);
    bmp.SetPixelFormat(pf24bit);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(PaletteMaskColor);
    c->FillRect(TRect{0, 0, 16, 16});
    c->Pen()->SetColor(kind == 2 ? clGray : clBlack);
    c->Brush()->SetColor(kind == 2 ? clSilver : clWhite);
    c->Rectangle(2, 2, 14, 14);
    if (kind != 0) {
      c->MoveTo(4, 8);
      c->LineTo(7, 11);
      c->LineTo(12, 4);
    }
    AList->AddMasked(&bmp, PaletteMaskColor);
  }
}

// AKeep comes back for a null item or one without IEnableItem, so the caller decides what such a
// row shows. -1 means the item supports the interface but has no enable state. The CanDisable test
// comes before IsEnabled, so an item that cannot be switched off gives 2 even if it reports itself
// disabled.
int32_t EnableStateImage(TObject* AItem, int32_t AKeep) {
  Ref<IEnableItem> enable;
  if (!AItem || !Supports(AItem, enable)) return AKeep;
  if (!enable->GetHasEnable()) return -1;
  return !enable->GetCanDisable() ? 2 : enable->IsEnabled() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// TKVDragPersistentCollectionType

TKVDragPersistentCollectionType::TKVDragPersistentCollectionType(TControl* AControl,
                                                                 TPersistentCollection* ACollection, TClass AClass,
                                                                 TIcon* AIcon)
    : TDragControlObject(AControl), FDragImage(TDragImageList::Create(static_cast<TComponent*>(nullptr))),
      FCollection(ACollection), FPersistentClass(AClass) {
  // AddIcon answers -1 on failure; the drag then goes on without a picture. On success the icon is
  // image 0 of the new list, with its hot spot at the top left corner.
  if (AIcon && FDragImage->AddIcon(AIcon) >= 0) FDragImage->SetDragImage(0, 0, 0);
}

// The image list was created without an owner, so nothing else frees it.
TKVDragPersistentCollectionType::~TKVDragPersistentCollectionType() { FreeObject(FDragImage); }

// ---------------------------------------------------------------------------
// The frame

TKVPersistentCollectionEditorSourceFrame::TKVPersistentCollectionEditorSourceFrame(TComponent* AOwner)
    : TFrame(AOwner) {
  using F = TKVPersistentCollectionEditorSourceFrame;
  SetBounds(0, 0, 236, 385);

  ClassesImageList = TImageList::Create(this);
  ActionList = TActionList::Create(this);
  // Shared setup of the two actions. They start disabled and stay so until their OnUpdate handler
  // finds a collection and a class that can be added. A shortcut of 0 means none.
  auto action = [this](const char* ACaption, const char* AHint, int32_t AImage, TShortCut AShortCut,
                       void (F::*AExecute)(TObject*), void (F::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(ActionList);
    a->SetCaption(ACaption);
    a->SetHint(AHint);
    a->SetImageIndex(AImage);
    if (AShortCut) a->SetShortCut(AShortCut);
    a->OnExecute = TNotifyEvent(this, AExecute);
    a->OnUpdate = TNotifyEvent(this, AUpdate);
    a->SetEnabled(false);
    return a;
  };
  AddCmd = action("&Add", "Add New Item", 0, ShortCut(VK_INSERT, {}), &F::AddCmdExecute, &F::AddCmdUpdate);
  InsertCmd = action("&Insert", "Insert New Item", 1, 0, &F::InsertCmdExecute, &F::InsertCmdUpdate);

  TreePopupMenu = TPopupMenu::Create(this);
  for (TAction* a : {AddCmd, InsertCmd}) {
    auto* item = TMenuItem::Create(TreePopupMenu);
    item->SetAction(a);
    TreePopupMenu->Items()->Add(item);
  }

  TopPanel = TPanel::Create(this);
  TopPanel->SetParent(this);
  TopPanel->SetBounds(0, 0, 236, 25);
  TopPanel->SetAlign(alTop);
  TopPanel->SetBevelOuter(bvNone);
  TopPanel->SetCaption("");
  auto button = [this](int32_t X, const char* AHint, const char* AText, void (F::*AClick)(TObject*)) {
    auto* b = TSpeedButton::Create(this);
    b->SetParent(TopPanel);
    b->SetBounds(X, 2, 21, 21);
    b->SetFlat(true);
    b->SetShowHint(true);
    b->SetHint(AHint);
    b->SetCaption(AText);
    if (AClick) b->OnClick = TNotifyEvent(this, AClick);
    return b;
  };
  ExpandButton = button(6, "Expand Items", "+", &F::ExpandButtonClick);
  CollapseButton = button(28, "Collapse Items", "-", &F::CollapseButtonClick);
  // The speed buttons call the execute handlers directly and are not linked to the actions, so the
  // actions' enabled state does not reach them; UpdateState sets it.
  AddButton = button(55, "Add New Item", "A", &F::AddCmdExecute);
  AddButton->SetEnabled(false);
  InsertButton = button(77, "Insert New Item", "I", &F::InsertCmdExecute);
  InsertButton->SetEnabled(false);
  FilterSpeedButton = button(211, "Filter", "x", &F::FilterSpeedButtonClick);
  FilterSpeedButton->SetAnchors({akTop, akRight});
  FilterSpeedButton->SetEnabled(false);
  FilterEdit = TEdit::Create(this);
  FilterEdit->SetParent(TopPanel);
  FilterEdit->SetBounds(104, 2, 105, 21);
  FilterEdit->SetAnchors({akLeft, akTop, akRight});
  FilterEdit->OnChange = TNotifyEvent(this, &F::FilterEditChange);
  FilterEdit->OnKeyDown = TKeyEvent(this, &F::FilterEditKeyDown);

  ClassesTreeView = TTreeView::Create(this);
  ClassesTreeView->SetParent(this);
  ClassesTreeView->SetAlign(alClient);
  ClassesTreeView->SetReadOnly(true);
  ClassesTreeView->SetIndent(19);
  // Keeps the chosen class visible while the focus is in the filter box or elsewhere in the
  // window.
  ClassesTreeView->SetHideSelection(false);
  ClassesTreeView->SetImages(ClassesImageList);
  ClassesTreeView->SetPopupMenu(TreePopupMenu);
  ClassesTreeView->OnChange = TTVChangedEvent(this, &F::TreeChange);
  ClassesTreeView->OnExpanded = TTVExpandedEvent(this, &F::TreeExpanded);
  ClassesTreeView->OnCollapsed = TTVExpandedEvent(this, &F::TreeCollapsed);
  ClassesTreeView->OnDblClick = TNotifyEvent(this, &F::TreeDblClick);
  ClassesTreeView->OnMouseDown = TMouseEvent(this, &F::TreeMouseDown);
  ClassesTreeView->OnMouseMove = TMouseMoveEvent(this, &F::TreeMouseMove);
  ClassesTreeView->OnMouseUp = TMouseEvent(this, &F::TreeMouseUp);
  ClassesTreeView->OnStartDrag = TStartDragEvent(this, &F::TreeStartDrag);

  QueueEnableDrag();
}

TKVPersistentCollectionEditorSourceFrame::~TKVPersistentCollectionEditorSourceFrame() {
  // The call queued by QueueEnableDrag captures this frame; left in the queue, it could run after
  // the frame is freed.
  RemoveMainThreadExecute(this);
}

// Leaves the switching on of drags to a main thread call, registered under this frame so that the
// destructor can withdraw it.
void TKVPersistentCollectionEditorSourceFrame::QueueEnableDrag() {
  MainThreadExecute(this, true, [this] { FEnableDrag = true; });
}

// The callbacks are stored first because filling the tree already runs UpdateState, which uses
// them. ACollection may be null: the palette is then empty.
void TKVPersistentCollectionEditorSourceFrame::SetCollection(TPersistentCollection* ACollection,
                                                             TItemAddedProc AOnItemAdded,
                                                             TGetInsertIndexFunc AGetInsertIndex,
                                                             TStartDragProc AOnStartDrag, TProc<> AUpdateState,
                                                             TCanAddFunc AOnCanAdd) {
  FOnItemAdded = std::move(AOnItemAdded);
  FGetInsertIndex = std::move(AGetInsertIndex);
  FOnStartDrag = std::move(AOnStartDrag);
  FUpdateState = std::move(AUpdateState);
  FOnCanAdd = std::move(AOnCanAdd);
  TTreeNodes* nodes = ClassesTreeView->Items();
  nodes->BeginUpdate();
  try {
    // The nodes go before the records they point to; the other way round, an event raised while
    // the tree is cleared could read a freed record.
    nodes->Clear();
    FIconsDictionary.clear();
    FNodes.clear();
    FCollection = ACollection;
    PopulateCategories();
  } catch (...) {
    nodes->EndUpdate();
    throw;
  }
  nodes->EndUpdate();
  // FRefreshing is off by now, so TreeExpanded stores this expansion in the records and it
  // survives a later filter change.
  if (TTreeNode* first = nodes->GetFirstNode()) first->Expand(true);
  UpdateState();
}

// Scales the image to 16 by 16 over the colour key, and whatever stays in that colour becomes
// transparent. A null image gives a fully transparent icon that still takes an index.
int32_t TKVPersistentCollectionEditorSourceFrame::AddIcon(const Ref<TCXImage>& AImage) {
  TBitmap work(16, 16);
  work.SetPixelFormat(pf32bit);
  work.Canvas()->Brush()->SetColor(PaletteMaskColor);
  work.Canvas()->FillRect(TRect{0, 0, 16, 16});
  if (AImage) {
    TBitmap source;
    source.AssignCXImage(*AImage);
    work.Canvas()->StretchDraw(TRect{0, 0, 16, 16}, &source);
  }
  work.SetPixelFormat(pf24bit);
  return ClassesImageList->AddMasked(&work, PaletteMaskColor);
}

Ref<ITreeViewNodeData> TKVPersistentCollectionEditorSourceFrame::MakeRecord(const String& ACaption,
                                                                            const Ref<TCXImage>& AImage,
                                                                            TClass AClass) {
  const int32_t image = AddIcon(AImage);
  // The first record of a class decides its icon here: if a class is listed in two categories with
  // images 4 and 9, the dictionary keeps 4, while each record shows its own. Categories have no
  // class and are left out.
  if (AClass && !FIconsDictionary.contains(AClass)) FIconsDictionary[AClass] = image;
  return Ref<ITreeViewNodeData>(TTreeViewNodeData::Create(ACaption, Ref<INodeData>(TNodeData::Create(AClass, image))));
}

// Puts the compatible classes of a category before its subcategories, depth first. A subcategory
// is added only once its own children are known, so one without a usable class at any depth leaves
// no record. FCollection must not be null here.
void TKVPersistentCollectionEditorSourceFrame::FillCategory(const Ref<IClassCategory>& ACategory,
                                                            std::vector<Ref<ITreeViewNodeData>>& AInto) {
  for (const Ref<IPersistentCollectionClassEntry>& entry : GetPersistentCollectionCategoriesClasses(ACategory))
    if (entry->GetClass() && FCollection->IsCompatible(entry->GetClass()))
      AInto.push_back(MakeRecord(entry->GetCaption(), entry->GetImage(), entry->GetClass()));
  for (const Ref<IClassCategory>& sub : GetPersistentCollectionSubCategories(ACategory)) {
    Ref<ITreeViewNodeData> record = MakeRecord(sub->GetName(), sub->GetImage(), nullptr);
    FillCategory(sub, record->GetChildren());
    if (!record->GetChildren().empty()) AInto.push_back(record);
  }
}

// Appends to FNodes, so the caller must empty it first. The contents of a nameless category go to
// the top level rather than under a blank node.
void TKVPersistentCollectionEditorSourceFrame::PopulateCategories() {
  if (FCollection)
    for (const Ref<IClassCategory>& category : GetRegisteredPersistentCollectionTypes(FCollection->ClassType())) {
      if (category->GetName().empty()) {
        FillCategory(category, FNodes);
        continue;
      }
      Ref<ITreeViewNodeData> record = MakeRecord(category->GetName(), category->GetImage(), nullptr);
      FillCategory(category, record->GetChildren());
      if (!record->GetChildren().empty()) FNodes.push_back(record);
    }
  RefreshTreeView();
}

// Rebuilds the nodes from FNodes. Since that destroys the selected node, its record is marked
// first and the walk selects the node newly made for it.
void TKVPersistentCollectionEditorSourceFrame::RefreshTreeView() {
  if (ITreeViewNodeData* selected = RecordOf(ClassesTreeView->Selected())) selected->SetSelected(true);
  Ref<IMatches> filter;
  if (!FilterEdit->Text().empty()) {
    try {
      filter = Ref<IMatches>(TWordsMatch::Create(FilterEdit->Text()));
    } catch (Exception&) {
      // Filter text that TWordsMatch rejects counts as no filter, so the full tree shows instead
      // of an error while the user types.
      filter = nullptr;
    }
  }
  TTreeNode* firstMatch = nullptr;
  TTreeNode* toSelect = nullptr;
  TTreeNodes* nodes = ClassesTreeView->Items();
  // Expanding and selecting nodes here must not write back into the records.
  FRefreshing = true;
  std::vector<TTreeNode*> toExpand;
  // Adds nodes for the records and answers whether it kept one. Only classes are matched against
  // the filter; a category stays if something beneath it does, whatever its own caption.
  std::function<bool(TTreeNode*, const std::vector<Ref<ITreeViewNodeData>>&)> walk =
      [&](TTreeNode* AParent, const std::vector<Ref<ITreeViewNodeData>>& ARecords) {
        bool any = false;
        for (const Ref<ITreeViewNodeData>& record : ARecords) {
          const bool selected = record->GetSelected();
          // Cleared before the filter test, so a selected class that is filtered out loses its
          // mark and is not selected again when the filter is removed.
          record->SetSelected(false);
          const bool leaf = record->GetChildren().empty();
          if (leaf && filter && !filter->Matches(record->GetCaption())) continue;
          TTreeNode* node = nodes->AddChildObject(AParent, record->GetCaption(), record.Get());
          const int32_t image = record->GetData() ? record->GetData()->GetImageIndex() : -1;
          node->SetImageIndex(image);
          node->SetSelectedIndex(image);
          if (!leaf && !walk(node, record->GetChildren())) {
            // The category's node had to exist first as the parent of its children. With two
            // classes and no match, the inner walk answers false and the node goes. Nothing
            // beneath it was kept, so toExpand, toSelect and firstMatch cannot point into it.
            node->Delete();
            continue;
          }
          any = true;
          if (leaf && filter && !firstMatch) firstMatch = node;
          if (record->GetExpanded()) toExpand.push_back(node);
          if (selected) toSelect = node;
        }
        return any;
      };
  nodes->BeginUpdate();
  try {
    nodes->Clear();
    walk(nullptr, FNodes);
    // Opens one level per node, so a subcategory the user had closed stays closed inside an open
    // parent.
    for (TTreeNode* node : toExpand) node->Expand(false);
    if (toSelect) ClassesTreeView->SetSelected(toSelect);
  } catch (...) {
    nodes->EndUpdate();
    FRefreshing = false;
    throw;
  }
  nodes->EndUpdate();
  FRefreshing = false;
  ClassesTreeView->SetEnabled(true);
  ClassesTreeView->SetColor(clWindow);
  if (TTreeNode* selected = ClassesTreeView->Selected())
    selected->MakeVisible();
  else if (firstMatch) {
    // Reached only with a filter and no surviving selection; Add then works on the first match
    // without a click in the tree.
    ClassesTreeView->SetSelected(firstMatch);
    firstMatch->MakeVisible();
  }
  UpdateState();
}

// Null both when nothing is selected and when the selected node is a category.
TClass TKVPersistentCollectionEditorSourceFrame::SelectedClass() const {
  Ref<INodeData> data = SelectedNodeData();
  return data ? data->GetClass() : nullptr;
}

Ref<INodeData> TKVPersistentCollectionEditorSourceFrame::SelectedNodeData() const {
  ITreeViewNodeData* record = RecordOf(ClassesTreeView->Selected());
  return record ? record->GetData() : nullptr;
}

// The host's callback runs first, so the insert index is asked for after the host has updated
// itself. A negative index means there is no place to insert.
void TKVPersistentCollectionEditorSourceFrame::UpdateState() {
  if (FUpdateState) FUpdateState();
  const TClass c = SelectedClass();
  AddButton->SetEnabled(c != nullptr);
  InsertButton->SetEnabled(c != nullptr && InsertIndex() >= 0);
}

void TKVPersistentCollectionEditorSourceFrame::Add() {
  const TClass c = SelectedClass();
  if (!c || !FCollection) return;
  if (!FCollection->Add(c)) return;
  // The new item is the last: with three items before, the count is now 4 and index 3 is reported.
  // A refused Add returns earlier and reports nothing.
  if (FOnItemAdded) FOnItemAdded(FCollection->GetCount() - 1);
}

void TKVPersistentCollectionEditorSourceFrame::Insert() {
  const TClass c = SelectedClass();
  // Read once before the collection changes, so the insertion and the report use the same index
  // even if the host's focused row moves meanwhile.
  const int32_t index = InsertIndex();
  if (!c || !FCollection || index < 0) return;
  if (!FCollection->Insert(index, c)) return;
  if (FOnItemAdded) FOnItemAdded(index);
}

void TKVPersistentCollectionEditorSourceFrame::AddCmdUpdate(TObject*) {
  AddCmd->SetEnabled(FCollection && CanAdd(SelectedClass()));
}

void TKVPersistentCollectionEditorSourceFrame::InsertCmdUpdate(TObject*) {
  InsertCmd->SetEnabled(FCollection && InsertIndex() >= 0 && CanAdd(SelectedClass()));
}

void TKVPersistentCollectionEditorSourceFrame::ExpandButtonClick(TObject*) {
  // Walks the top-level nodes; Expand(true) takes in the levels below. TreeExpanded records the
  // result, so it outlasts a filter change.
  for (TTreeNode* root = ClassesTreeView->Items()->GetFirstNode(); root; root = root->GetNextSibling())
    root->Expand(true);
}

void TKVPersistentCollectionEditorSourceFrame::CollapseButtonClick(TObject*) {
  for (TTreeNode* root = ClassesTreeView->Items()->GetFirstNode(); root; root = root->GetNextSibling())
    root->Collapse(true);
}

void TKVPersistentCollectionEditorSourceFrame::FilterEditChange(TObject*) {
  FilterSpeedButton->SetEnabled(!FilterEdit->Text().empty());
  RefreshTreeView();
}

void TKVPersistentCollectionEditorSourceFrame::FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState) {
  if (AKey != VK_ESCAPE) return;
  // Swallows Escape so that the edit box does not process it further.
  AKey = 0;
  FilterSpeedButtonClick(FilterSpeedButton);
}

void TKVPersistentCollectionEditorSourceFrame::FilterSpeedButtonClick(TObject*) {
  // Clearing the text raises OnChange, so FilterEditChange rebuilds the tree and disables the
  // button. The focus moves only if the box can take it, since SetFocus raises an exception on a
  // hidden or disabled control.
  FilterEdit->SetText("");
  if (FilterEdit->CanFocus()) FilterEdit->SetFocus();
}

void TKVPersistentCollectionEditorSourceFrame::TreeChange(TObject*, TTreeNode*) { UpdateState(); }

void TKVPersistentCollectionEditorSourceFrame::TreeExpanded(TObject*, TTreeNode* ANode) {
  // Expansions made by RefreshTreeView itself are not recorded; the user's own are.
  if (ITreeViewNodeData* record = RecordOf(ANode); record && !FRefreshing) record->SetExpanded(true);
}

void TKVPersistentCollectionEditorSourceFrame::TreeCollapsed(TObject*, TTreeNode* ANode) {
  if (ITreeViewNodeData* record = RecordOf(ANode); record && !FRefreshing) record->SetExpanded(false);
}

// The second press of a double click reaches TreeMouseDown after this event. With FEnableDrag off,
// that press arms no drag, so a small movement after adding does not start one. The queued call
// turns drags on again if no press follows.
void TKVPersistentCollectionEditorSourceFrame::TreeDblClick(TObject*) {
  FPrepareForDragFlag = false;
  FEnableDrag = false;
  Add();
  QueueEnableDrag();
}

void TKVPersistentCollectionEditorSourceFrame::TreeMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X,
                                                             int32_t Y) {
  if (AButton != mbLeft) return;
  if (!FEnableDrag) {
    // Only this one press is skipped; the next may arm a drag.
    FEnableDrag = true;
    return;
  }
  ITreeViewNodeData* record = RecordOf(ClassesTreeView->GetNodeAt(X, Y));
  if (!record || !record->GetData()) return;
  FPrepareForDragFlag = true;
  FMouseDownPoint = TPoint{X, Y};
}

void TKVPersistentCollectionEditorSourceFrame::TreeMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  if (!FPrepareForDragFlag) return;
  const int32_t threshold = Mouse->DragThreshold();
  // Either axis alone can start the drag, but it must exceed the threshold. With a threshold of 5
  // and a press at (10, 10), moving to (15, 6) does nothing, while (16, 10) starts it.
  if (std::abs(X - FMouseDownPoint.X) <= threshold && std::abs(Y - FMouseDownPoint.Y) <= threshold) return;
  // Disarmed before BeginDrag so that later moves of the same press do not start a second drag.
  FPrepareForDragFlag = false;
  if (!ClassesTreeView->Selected()) return;
  // An immediate drag raises OnStartDrag inside this call, so TreeStartDrag has built the drag
  // object before the host's callback runs.
  ClassesTreeView->BeginDrag(true, 0);
  if (FOnStartDrag) FOnStartDrag(FCollection, SelectedClass());
}

// A release before the threshold is passed was a plain click; without this, a later move with no
// button down would start a drag.
void TKVPersistentCollectionEditorSourceFrame::TreeMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t,
                                                           int32_t) {
  if (AButton == mbLeft) FPrepareForDragFlag = false;
}

// With no selected node ADragObject stays untouched. An image index outside the list leaves the
// icon empty, and a dragged category carries a null class, which drop targets must expect.
void TKVPersistentCollectionEditorSourceFrame::TreeStartDrag(TObject*, TDragObject*& ADragObject) {
  TTreeNode* node = ClassesTreeView->Selected();
  if (!node) return;
  TIcon icon;
  if (node->ImageIndex() >= 0 && node->ImageIndex() < ClassesImageList->Count())
    ClassesImageList->GetIcon(node->ImageIndex(), &icon);
  ADragObject = TKVDragPersistentCollectionType::Create(ClassesTreeView, FCollection, SelectedClass(), &icon);
}

} // namespace Korvane
