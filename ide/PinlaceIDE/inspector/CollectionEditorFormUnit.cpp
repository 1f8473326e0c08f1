/*
 * Keeps the rows of a tool window, one collection and the designer's selection in step. A row
 * change posts UM_COLLECTION_UPDATE, which WndProc turns into SetSelection; the commands change
 * the collection themselves, refill the rows through UpdateView and report to the designer. The
 * designer calls back through SelectionChanged, ItemModified, ItemDeleted and DesignerClosing.
 * FInUpdate stops the two directions from feeding each other: while it is above zero, row changes
 * post nothing and the first two callbacks return at once. Row i is taken to stand for item i, and
 * FSelectedIDList carries the selection by item ID across changes of order.
 */
#include "CollectionEditorFormUnit.h"

#include <algorithm>
#include <cstdlib>

#include "Inspector.CollectionEditors.h"
#include "RZPropertyChangeScope.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TCollectionEditorForm)

namespace {

// The list is a local static, so it is built on the first call and is ready even for code that
// runs during static initialization. The constructor adds a window and the destructor takes it
// out.
std::vector<TCollectionEditorForm*>& OpenForms() {
  static std::vector<TCollectionEditorForm*> forms;
  return forms;
}

// The collection property editor opens this window.
const bool GOpenerInstalled = [] {
  // Runs during static initialization, so the opener is in place without a call from elsewhere.
  // The interface that ShowCollectionEditor returns is dropped, as the opener answers nothing.
  CollectionEditorOpener() = [](const Ref<IDesigner>& ADesigner, TObject* AOwner, TCollection* ACollection,
                                const String& AName) { ShowCollectionEditor(ADesigner, AOwner, ACollection, AName); };
  return true;
}();

// Whether AObject is AOwner or stands on AOwner's chain of owners.
bool OnOwnerChain(TObject* AOwner, TObject* AObject) {
  // The walk begins with AOwner itself and ends at the first object that is no TPersistent or has
  // no owner. A null AObject is never found, since the loop stops before it would compare null.
  for (TObject* o = AOwner; o;) {
    if (o == AObject) return true;
    auto* p = dynamic_cast<TPersistent*>(o);
    o = p ? p->GetOwner() : nullptr;
  }
  return false;
}

// Whether AItems stand at AFirst, AFirst + 1...: a move of them there changes nothing.
bool StandFrom(const std::vector<TCollectionItem*>& AItems, int32_t AFirst) {
  // AFirst goes up by one per item, so a gap counts as a difference: items at 2 and 3 stand from
  // 2, items at 0 and 2 do not stand from 0. An empty list answers true.
  for (TCollectionItem* item : AItems)
    if (item->Index() != AFirst++) return false;
  return true;
}

} // namespace

const std::vector<TCollectionEditorForm*>& OpenCollectionEditors() { return OpenForms(); }

void CloseCollectionEditors() {
  // Goes over a copy, because a window that is destroyed erases itself from OpenForms and would
  // invalidate the iterator of a loop over the list itself.
  for (TCollectionEditorForm* form : std::vector<TCollectionEditorForm*>(OpenForms())) form->CloseForGood();
}

Ref<ICollectionEditorForm> ShowCollectionEditorClass(const Ref<IDesigner>& ADesigner,
                                                     TCollectionEditorFormClass AClass, TObject* APropOwner,
                                                     TCollection* ACollection, const String& APropertyName) {
  // Owner and collection are compared by address. A window that went through CloseForGood holds
  // null for both, so while it waits to be freed it is not taken for the window of a live owner.
  for (TCollectionEditorForm* form : OpenForms())
    if (form->PropOwner() == APropOwner && form->Collection() == ACollection &&
        SameText(form->CollectionPropertyName(), APropertyName)) {
      // A window that is shown again starts as if it had pushed nothing, so closing it without
      // touching a row leaves the designer's selection alone.
      form->ForgetPushedSelection();
      form->Show();
      form->BringToFront();
      return Ref<ICollectionEditorForm>(static_cast<ICollectionEditorForm*>(form));
    }
  // Builds through the class reference, so AClass may be a descendant with the same four
  // constructor arguments. An object that is no TCollectionEditorForm gives a null answer.
  TObject* made = AClass->CreateInstance<Ref<IDesigner>, TObject*, TCollection*, String>(ADesigner, APropOwner,
                                                                                         ACollection, APropertyName);
  auto* form = dynamic_cast<TCollectionEditorForm*>(made);
  if (!form) return nullptr;
  form->ForgetPushedSelection();
  form->Show();
  return Ref<ICollectionEditorForm>(static_cast<ICollectionEditorForm*>(form));
}

Ref<ICollectionEditorForm> ShowCollectionEditor(const Ref<IDesigner>& ADesigner, TObject* APropOwner,
                                                TCollection* ACollection, const String& APropertyName) {
  TObject* owner = APropOwner;
  if (!owner) {
    // A null designer counts as an empty root selection, so a null owner without a designer also
    // ends in a null answer.
    const TObjectList roots = ADesigner ? ADesigner->GetRootSelection() : TObjectList();
    if (roots.empty()) return nullptr;
    owner = roots.front();
  }
  return ShowCollectionEditorClass(ADesigner, TCollectionEditorForm::ClassInfo(), owner, ACollection, APropertyName);
}

// ---------------------------------------------------------------------------
// The window

TCollectionEditorForm::TCollectionEditorForm(Ref<IDesigner> ADesigner, TObject* APropOwner, TCollection* ACollection,
                                             String ACollectionPropertyName)
    : TForm(Application), FDesigner(std::move(ADesigner)), FPropOwner(APropOwner), FCollection(ACollection),
      FCollectionPropertyName(std::move(ACollectionPropertyName)) {
  SetBorderStyle(bsSizeToolWin);
  SetBorderIcons({biSystemMenu});
  SetClientSize(149, 182);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  OnClose = TCloseEvent(this, &TCollectionEditorForm::FormClose);

  ActionList1 = TActionList::Create(this);
  // Makes one command. A zero AShortCut leaves the action without a key, and a null AUpdate leaves
  // its enabled state untouched, as for Add.
  auto action = [this](const char* ACaption, const char* AHint, int32_t AImage, TShortCut AShortCut,
                       void (TCollectionEditorForm::*AExecute)(TObject*),
                       void (TCollectionEditorForm::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(ActionList1);
    a->SetCaption(ACaption);
    a->SetHint(AHint);
    a->SetImageIndex(AImage);
    if (AShortCut) a->SetShortCut(AShortCut);
    a->OnExecute = TNotifyEvent(this, AExecute);
    if (AUpdate) a->OnUpdate = TNotifyEvent(this, AUpdate);
    return a;
  };
  using F = TCollectionEditorForm;
  AddCmd = action("&Add", "Add New Item", 0, ShortCut(VK_INSERT, {}), &F::AddCmdExecute, nullptr);
  DeleteCmd = action("&Delete", "Delete Selected Items", 1, ShortCut(VK_DELETE, {}), &F::DeleteCmdExecute,
                     &F::DeleteCmdUpdate);
  MoveUpCmd = action("Move &Up", "Move Selected Up", 2, ShortCut(VK_UP, {ssCtrl}), &F::MoveUpCmdExecute,
                     &F::MoveUpCmdUpdate);
  MoveDownCmd = action("Move Dow&n", "Move Selected Down", 3, ShortCut(VK_DOWN, {ssCtrl}), &F::MoveDownCmdExecute,
                       &F::MoveDownCmdUpdate);
  SelectAllCmd = action("&Select All", "Select All Items", 4, 0, &F::SelectAllCmdExecute, &F::SelectAllCmdUpdate);

  ToolbarPanel = TPanel::Create(this);
  ToolbarPanel->SetParent(this);
  ToolbarPanel->SetBounds(0, 0, 149, 25);
  ToolbarPanel->SetAlign(alTop);
  ToolbarPanel->SetBevelOuter(bvNone);
  ToolbarPanel->SetCaption("");
  int32_t x = 1;
  // Places the buttons side by side: x starts at 1 and grows by the width of 23, which gives 1,
  // 24, 47 and 70. The buttons call the execute handlers directly and are not tied to the actions,
  // so UpdateState has to enable them separately.
  auto button = [&](const char* AHint, void (TCollectionEditorForm::*AClick)(TObject*)) {
    auto* b = TSpeedButton::Create(this);
    b->SetParent(ToolbarPanel);
    b->SetBounds(x, 1, 23, 23);
    b->SetFlat(true);
    b->SetShowHint(true);
    b->SetHint(AHint);
    b->OnClick = TNotifyEvent(this, AClick);
    x += 23;
    return b;
  };
  AddButton = button("Add New Item", &F::AddCmdExecute);
  DeleteButton = button("Delete Selected Items", &F::DeleteCmdExecute);
  UpButton = button("Move Selected Up", &F::MoveUpCmdExecute);
  DownButton = button("Move Selected Down", &F::MoveDownCmdExecute);
  const char* glyphs[] = {"+", "x", "^", "v"};
  for (int i = 0; i < 4; ++i) (std::array<TSpeedButton*, 4>{AddButton, DeleteButton, UpButton, DownButton})[size_t(i)]->SetCaption(glyphs[i]);

  PopupMenu = TPopupMenu::Create(this);
  // A null entry stands for a separator line.
  for (TAction* a : {AddCmd, DeleteCmd, static_cast<TAction*>(nullptr), MoveUpCmd, MoveDownCmd,
                     static_cast<TAction*>(nullptr), SelectAllCmd}) {
    auto* item = TMenuItem::Create(PopupMenu);
    if (a)
      item->SetAction(a);
    else
      item->SetCaption("-");
    PopupMenu->Items()->Add(item);
  }

  ListView = TListView::Create(this);
  ListView->SetParent(this);
  ListView->SetAlign(alClient);
  ListView->SetViewStyle(vsReport);
  ListView->SetShowColumnHeaders(false);
  ListView->SetMultiSelect(true);
  ListView->SetRowSelect(true);
  ListView->SetReadOnly(true);
  // The selected rows stay marked while the focus is in another window, such as the designer.
  ListView->SetHideSelection(false);
  ListView->SetColumnClick(false);
  ListView->SetPopupMenu(PopupMenu);
  // OnChange leads to the posted push to the designer; OnSelectItem only refreshes the buttons,
  // without waiting for that message.
  ListView->OnChange = TLVChangeEvent(this, &F::ListViewChange);
  ListView->OnSelectItem = TLVSelectItemEvent(this, &F::ListViewSelectItem);
  ListView->OnKeyDown = TKeyEvent(this, &F::ListViewKeyDown);
  ListView->OnMouseDown = TMouseEvent(this, &F::ListViewMouseDown);
  ListView->OnMouseMove = TMouseMoveEvent(this, &F::ListViewMouseMove);
  ListView->OnMouseUp = TMouseEvent(this, &F::ListViewMouseUp);
  ListView->OnDragOver = TDragOverEvent(this, &F::ListViewDragOver);
  ListView->OnDragDrop = TDragDropEvent(this, &F::ListViewDragDrop);

  SetCaption(FCollectionPropertyName);
  // FormCreate.
  OpenForms().push_back(this);
  if (FDesigner) {
    // From here on the designer can call back into this window. FRegistered records that, so the
    // registration is removed once, by CloseForGood or by the destructor.
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
    FRegistered = true;
  }
  UpdateView(false);
  // UpdateView leaves early when the collection is null and then never reaches EndUpdate, so the
  // buttons get their first state here.
  UpdateState();
}

TCollectionEditorForm::~TCollectionEditorForm() {
  // FormDestroy.
  if (FRegistered && FDesigner)
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  std::erase(OpenForms(), this);
}

void TCollectionEditorForm::FormClose(TObject*, TCloseAction& AAction) {
  if (FSelectionChanged && FPropOwner && FDesigner) {
    // The raised count makes SelectionChanged ignore the designer's answer to this call. It is
    // lowered by hand, not by EndUpdate, as the buttons of a closing window need no refresh.
    BeginUpdate();
    FDesigner->SetSelection(TObjectList{FPropOwner});
    --FInUpdate;
  }
  AAction = caFree;
}

void TCollectionEditorForm::CloseForGood() {
  // Nothing it edits may become the selection once it goes.
  FPropOwner = nullptr;
  FCollection = nullptr;
  FSelectionChanged = false;
  // No EndUpdate follows: the count stays raised for the rest of the window's life, so clearing
  // the rows below posts no push and late designer callbacks are ignored.
  BeginUpdate();
  // Unregisters now instead of leaving it to the destructor, so the designer stops calling a
  // window that has forgotten its collection. Clearing the flag keeps the destructor from doing it
  // again.
  if (FRegistered && FDesigner) {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
    FRegistered = false;
  }
  ListView->Items()->Clear();
  Close();
}

// Pairs with BeginUpdate. Calls may nest, and the buttons are refreshed at each level, not just
// the outermost.
void TCollectionEditorForm::EndUpdate() {
  --FInUpdate;
  UpdateState();
}

// The buttons follow the same rules as the update handlers of the actions further down; a change
// to one has to be made to the other.
void TCollectionEditorForm::UpdateState() {
  TListItems* items = ListView->Items();
  const bool any = ListView->SelCount() > 0;
  DeleteButton->SetEnabled(any);
  UpButton->SetEnabled(any && items->Count() > 0 && !items->Item(0)->Selected());
  DownButton->SetEnabled(any && items->Count() > 0 && !items->Item(items->Count() - 1)->Selected());
}

// AItem must be a valid index and FCollection not null. As the caption begins with the index, two
// items with equal names still have different captions.
String TCollectionEditorForm::GetItemName(int32_t AItem) {
  TCollectionItem* item = FCollection->Items(AItem);
  return Format("%d - %s", {TVarRec(AItem), TVarRec(item->DisplayName())});
}

// Refills the rows from the collection if their captions differ. With APreserveSelection, the
// selected and focused rows are first noted as item IDs and found again afterwards. Rows are
// matched to items by position while noting them, so after a reorder the row selection must
// already be at the new places. Without it, FSelectedIDList is left empty.
void TCollectionEditorForm::UpdateView(bool APreserveSelection) {
  if (!FCollection) return;
  BeginUpdate();
  try {
    TListItems* items = ListView->Items();
    FSelectedIDList.clear();
    int32_t focusedID = -1;
    if (APreserveSelection) {
      if (TListItem* f = ListView->ItemFocused(); f && f->Index() < FCollection->Count())
        focusedID = FCollection->Items(f->Index())->ID();
      for (int32_t i = 0; i < items->Count() && i < FCollection->Count(); ++i)
        if (items->Item(i)->Selected()) FSelectedIDList.push_back(FCollection->Items(i)->ID());
    }
    std::vector<String> rows;
    for (int32_t i = 0; i < FCollection->Count(); ++i) rows.push_back(GetItemName(i));
    // Equal rows are left alone, which also keeps the list from scrolling back. An empty
    // collection always counts as different, so old rows are cleared and the column is made.
    bool differ = rows.empty() || int32_t(rows.size()) != items->Count();
    for (int32_t i = 0; !differ && i < items->Count(); ++i) differ = items->Item(i)->Caption() != rows[size_t(i)];
    if (differ) {
      // The report view needs a column to show rows in; it is added once, at the first fill.
      if (ListView->Columns()->Count() == 0) ListView->Columns()->Add()->SetAutoSize(true);
      items->BeginUpdate();
      items->Clear();
      for (const String& row : rows) items->Add()->SetCaption(row);
      items->EndUpdate();
    }
    if (APreserveSelection) {
      // Runs backwards so that an erase does not shift the entries still to be visited. An ID
      // whose item is gone, or that has no row, is dropped from the list.
      for (size_t k = FSelectedIDList.size(); k-- > 0;) {
        TCollectionItem* item = FCollection->FindItemID(FSelectedIDList[k]);
        if (item && item->Index() < items->Count())
          items->Item(item->Index())->SetSelected(true);
        else
          FSelectedIDList.erase(FSelectedIDList.begin() + ptrdiff_t(k));
      }
      if (focusedID >= 0)
        if (TCollectionItem* item = FCollection->FindItemID(focusedID); item && item->Index() < items->Count())
          ListView->SetItemFocused(items->Item(item->Index()));
    }
  } catch (...) {
    // Without this the count would stay raised after an exception, and row changes would no longer
    // reach the designer.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The items come in row order, so front is the topmost and back the lowest; the move and delete
// commands rely on that. Both counts bound the loop, since the collection may have changed since
// the rows were filled.
std::vector<TCollectionItem*> TCollectionEditorForm::SelectedItems() {
  std::vector<TCollectionItem*> selected;
  if (!FCollection) return selected;
  TListItems* items = ListView->Items();
  for (int32_t i = 0; i < items->Count() && i < FCollection->Count(); ++i)
    if (items->Item(i)->Selected()) selected.push_back(FCollection->Items(i));
  return selected;
}

// Pushes the selected rows to the designer and notes their IDs for GetSelection. With no row
// selected, the collection itself becomes the selection.
void TCollectionEditorForm::SetSelection() {
  if (!FCollection || !FDesigner) return;
  try {
    const std::vector<TCollectionItem*> selected = SelectedItems();
    TObjectList list;
    FSelectedIDList.clear();
    if (selected.empty()) list.push_back(FCollection);
    for (TCollectionItem* item : selected) {
      list.push_back(item);
      FSelectedIDList.push_back(item->ID());
    }
    BeginUpdate();
    FSelectionChanged = true;
    FDesigner->SetSelection(list);
    EndUpdate();
  } catch (Exception& e) {
    // An exception from the designer skips the EndUpdate above, so the count is reset here before
    // the error is shown and the window closes.
    FInUpdate = 0;
    Application->ShowException(e);
    Close();
  }
}

// Marks the rows again from FSelectedIDList, which holds IDs and so finds items that have moved.
// The designer's selection only decides whether to do it: its first object must be the owner, the
// collection or one of its items, and it may not hold more objects than the collection has items.
// Otherwise the rows stay unselected.
void TCollectionEditorForm::GetSelection() {
  if (!FCollection || !FDesigner) return;
  BeginUpdate();
  ListView->ClearSelection();
  EndUpdate();
  const TObjectList selection = FDesigner->GetSelection();
  if (selection.empty() || int32_t(selection.size()) > FCollection->Count()) return;
  TObject* first = selection.front();
  auto* firstItem = dynamic_cast<TCollectionItem*>(first);
  if (first != FPropOwner && first != FCollection && !(firstItem && firstItem->Collection() == FCollection)) return;
  if (ListView->Items()->Count() < int32_t(selection.size())) UpdateView(true);
  BeginUpdate();
  TListItems* items = ListView->Items();
  for (size_t k = FSelectedIDList.size(); k-- > 0;) {
    TCollectionItem* item = FCollection->FindItemID(FSelectedIDList[k]);
    if (item && item->Index() < items->Count())
      items->Item(item->Index())->SetSelected(true);
    else
      FSelectedIDList.erase(FSelectedIDList.begin() + ptrdiff_t(k));
  }
  if (TListItem* s = ListView->Selected()) ListView->SetItemFocused(s);
  EndUpdate();
}

void TCollectionEditorForm::ListViewChange(TObject*, TListItem*, TItemChange AChange) {
  // Only state changes (selection, focus) count, and none made by the window's own updates.
  // Without a handle there is no window to post to, and asking for Handle would create one.
  if (AChange != ctState || FInUpdate > 0 || !HandleAllocated()) return;
  PostMessageUnlessWaiting(Handle(), UM_COLLECTION_UPDATE, 0, 0);
}

void TCollectionEditorForm::ListViewSelectItem(TObject*, TListItem*, bool) { UpdateState(); }

void TCollectionEditorForm::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == UM_COLLECTION_UPDATE) {
    if (FInUpdate > 0) {
      // The push came in the middle of an update, when the rows may be half filled; it is posted
      // again and tried later.
      PostMessage(Handle(), UM_COLLECTION_UPDATE, AMessage.WParam, AMessage.LParam);
    } else if (AMessage.WParam == 0) {
      SetSelection();
    }
    return;
  }
  TForm::WndProc(AMessage);
}

// ---------------------------------------------------------------------------
// Designer notifications

void TCollectionEditorForm::SelectionChanged() {
  // A push from this window raises the count first, so its own echo ends here.
  if (FInUpdate > 0 || !FCollection) return;
  UpdateView(false);
  GetSelection();
}

void TCollectionEditorForm::ItemModified() {
  // A modification made elsewhere may have changed a display name or the number of items. Those
  // reported by this window come with the count raised, as it has refilled its rows already.
  if (FInUpdate > 0 || !FCollection) return;
  UpdateView(true);
}

void TCollectionEditorForm::ItemDeleted(TPersistent* AItem) {
  // AItem is compared by address only, but the owners on the chain are read, so they must still be
  // alive when this is called. Once CloseForGood has cleared FPropOwner, further deletions do
  // nothing.
  if (FPropOwner && OnOwnerChain(FPropOwner, AItem)) CloseForGood();
}

void TCollectionEditorForm::DesignerClosing() { CloseForGood(); }

// ---------------------------------------------------------------------------
// Commands

void TCollectionEditorForm::Modify() {
  if (!FDesigner) return;
  BeginUpdate();
  FDesigner->Modified();
  EndUpdate();
}

void TCollectionEditorForm::AddCmdExecute(TObject*) {
  if (!FCollection) return;
  FCollection->BeginUpdate();
  FCollection->Add();
  UpdateView(false);
  FCollection->EndUpdate();
  Modify();
  TListItems* items = ListView->Items();
  if (items->Count() == 0) return;
  // Selecting the new row under a raised count posts no message; SetSelection below pushes it
  // directly instead.
  BeginUpdate();
  TListItem* last = items->Item(items->Count() - 1);
  ListView->SetItemFocused(last);
  last->MakeVisible(false);
  ListView->SetSelected(last);
  EndUpdate();
  SetSelection();
}

void TCollectionEditorForm::DeleteCmdExecute(TObject*) {
  if (!FCollection) return;
  const std::vector<TCollectionItem*> selected = SelectedItems();
  if (selected.empty()) return;
  FCollection->BeginUpdate();
  FSelectionChanged = true;
  BeginUpdate();
  // Empties the designer's selection before the items are freed, so it does not hold on to objects
  // that are about to go.
  if (FDesigner) FDesigner->SetSelection(TObjectList());
  EndUpdate();
  // Read before the items are freed, as the pointers in selected are dead afterwards.
  int32_t first = selected.front()->Index();
  {
    // One edit to the property-change observers, as a property write is: the
    // wires the items' pins part as they go are one undo step of a diagram.
    const TPropertyChangeScope edit;
    if (int32_t(selected.size()) == FCollection->Count())
      FCollection->Clear();
    else
      for (auto it = selected.rbegin(); it != selected.rend(); ++it) FreeObject(*it);
    UpdateView(false);
    FCollection->EndUpdate();
  }
  TListItems* items = ListView->Items();
  // Selects the row that took the place of the topmost deleted one. Deleting rows 1 and 3 of five
  // leaves first at 1, now the former row 2. Deleting row 4 of five gives 3, the new last row.
  // After deleting all, first is -1, no row is selected, and SetSelection pushes the collection.
  if (first >= items->Count()) first = items->Count() - 1;
  if (first >= 0 && first < items->Count()) {
    BeginUpdate();
    ListView->SetSelected(items->Item(first));
    ListView->SetItemFocused(items->Item(first));
    EndUpdate();
  }
  SetSelection();
  Modify();
}

void TCollectionEditorForm::MoveUpCmdExecute(TObject*) {
  if (!FCollection) return;
  const std::vector<TCollectionItem*> selected = SelectedItems();
  if (selected.empty() || int32_t(selected.size()) == FCollection->Count()) return;
  // The block goes to one place above its topmost item, and gaps in it close. With C and E
  // selected in A B C D E F, target is 1: C goes to 1 and E to 2, giving A C E B D F.
  int32_t target = std::max(0, selected.front()->Index() - 1);
  // A block already at the top (Ctrl+Up on the first row) stays, and the diagram is not modified.
  if (StandFrom(selected, target)) return;
  FCollection->BeginUpdate();
  // From the top down: each item moves up to a place below those already set, so it does not shift
  // them.
  for (TCollectionItem* item : selected) item->SetIndex(target++);
  FCollection->EndUpdate();
  BeginUpdate();
  // Must come before UpdateView(true), which reads the selected rows by position. The rows are
  // still marked at the old places, and it would note the items that now stand there; GetSelection
  // first marks the new places by ID.
  GetSelection();
  UpdateView(true);
  if (FDesigner) FDesigner->Modified();
  EndUpdate();
}

void TCollectionEditorForm::MoveDownCmdExecute(TObject*) {
  if (!FCollection) return;
  const std::vector<TCollectionItem*> selected = SelectedItems();
  if (selected.empty() || int32_t(selected.size()) == FCollection->Count()) return;
  const int32_t last = selected.back()->Index();
  // The lowest item goes down one place, or stays when it is already last. With B and D selected
  // in A B C D E F, target is 4: D goes to 4 and B to 3, giving A C E B D F.
  int32_t target = last < FCollection->Count() - 1 ? last + 1 : last;
  // The start of the block is counted back from its end: two items that end at 5 start at 4.
  if (StandFrom(selected, target - int32_t(selected.size()) + 1)) return;
  FCollection->BeginUpdate();
  // From the bottom up, for the mirrored reason: an item that moves down shifts only those above
  // the places already set.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) (*it)->SetIndex(target--);
  FCollection->EndUpdate();
  GetSelection();
  UpdateView(true);
  Modify();
}

void TCollectionEditorForm::SelectAllCmdExecute(TObject*) {
  // The raised count keeps the change of each row from posting a message; one direct push follows.
  // The list's own BeginUpdate holds back repainting.
  BeginUpdate();
  ListView->Items()->BeginUpdate();
  ListView->SelectAll();
  ListView->Items()->EndUpdate();
  EndUpdate();
  SetSelection();
}

void TCollectionEditorForm::DeleteCmdUpdate(TObject*) { DeleteCmd->SetEnabled(ListView->SelCount() > 0); }

void TCollectionEditorForm::MoveUpCmdUpdate(TObject*) {
  TListItems* items = ListView->Items();
  MoveUpCmd->SetEnabled(ListView->SelCount() > 0 && items->Count() > 0 && !items->Item(0)->Selected());
}

void TCollectionEditorForm::MoveDownCmdUpdate(TObject*) {
  TListItems* items = ListView->Items();
  MoveDownCmd->SetEnabled(ListView->SelCount() > 0 && items->Count() > 0 &&
                          !items->Item(items->Count() - 1)->Selected());
}

void TCollectionEditorForm::SelectAllCmdUpdate(TObject*) { SelectAllCmd->SetEnabled(ListView->Items()->Count() > 0); }

void TCollectionEditorForm::ListViewKeyDown(TObject*, uint16_t& AKey, TShiftState AShift) {
  if (!AShift.Contains(ssCtrl)) return;
  if (AKey == VK_UP) {
    MoveUpCmdExecute(this);
    // A cleared key is not handled further, so the list does not also move its focus. This holds
    // even when the move changed nothing.
    AKey = 0;
  } else if (AKey == VK_DOWN) {
    MoveDownCmdExecute(this);
    AKey = 0;
  }
}

void TCollectionEditorForm::ListViewMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y) {
  // The press has selected its row: a move past the threshold drags the selection.
  if (AButton != mbLeft) return;
  TListItem* row = ListView->GetItemAt(X, Y);
  // Set anew on each left press, so a press beside the rows clears what an earlier one left.
  FDragPending = row && row->Selected();
  FMouseDownPoint = TPoint{X, Y};
}

void TCollectionEditorForm::ListViewMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  if (!FDragPending) return;
  const int32_t threshold = Mouse->DragThreshold();
  // Passing the threshold in one direction is enough. With a threshold of 5, a shift of 5 in both
  // does not start a drag, a shift of 6 in one does.
  if (std::abs(X - FMouseDownPoint.X) <= threshold && std::abs(Y - FMouseDownPoint.Y) <= threshold) return;
  // Cleared before the drag begins, so later mouse moves do not start a second one.
  FDragPending = false;
  ListView->BeginDrag(true, 0);
}

void TCollectionEditorForm::ListViewMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t, int32_t) {
  if (AButton == mbLeft) FDragPending = false;
}

void TCollectionEditorForm::ListViewDragOver(TObject*, TObject* ASource, int32_t X, int32_t Y, TDragState,
                                             bool& AAccept) {
  TListItem* item = ListView->GetItemAt(X, Y);
  // Only rows of this very list are taken, not those of another collection's window. A selected
  // row is no target, as it is part of what is dragged.
  AAccept = ASource == ListView && item && !item->Selected();
}

void TCollectionEditorForm::ListViewDragDrop(TObject*, TObject*, int32_t X, int32_t Y) {
  if (TListItem* item = ListView->GetItemAt(X, Y)) DropSelectionAt(item->Index());
}

void TCollectionEditorForm::DropSelectionAt(int32_t AIndex) {
  if (!FCollection) return;
  const std::vector<TCollectionItem*> selected = SelectedItems();
  int32_t p = AIndex;
  FCollection->BeginUpdate();
  // Each item is put at p, and its index is read afresh because earlier moves may have shifted it.
  // Items from below push the target row down, so p advances: E and F dropped on row 1 of A B C D
  // E F give A E F B C D. Items from above let the rows close up behind them, so p stays: A and B
  // dropped on row 3 give C D A B E F.
  for (TCollectionItem* item : selected) {
    const int32_t j = item->Index();
    item->SetIndex(p);
    if (j > p && p < FCollection->Count()) ++p;
  }
  FCollection->EndUpdate();
  // As in the move commands, the rows are marked by ID before UpdateView(true) reads them by
  // position.
  GetSelection();
  UpdateView(true);
  Modify();
}

} // namespace Korvane
