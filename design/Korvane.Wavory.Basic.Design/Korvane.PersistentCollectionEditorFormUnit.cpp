/*
 * Runs windows that each list the items of one collection and keep rows, collection and designer
 * selection in step. A command typically changes the collection, refreshes the rows through
 * UpdateView, publishes the selected items through SetSelection and reports the change with
 * ModifiedInBracket. FInUpdate guards all of this: while it is above zero, designer notices and
 * list events caused by the window's own work are dropped or put off. ItemOf maps a row to an item
 * by index alone, so the order of refresh and selection steps matters after a move. GOpenForms
 * holds the open windows, and a destruction adapter ends a window whose collection or owner goes.
 */
#include "Korvane.PersistentCollectionEditorFormUnit.h"

#include <algorithm>
#include <unordered_map>

#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.NamedItems.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TKVDragPersistentCollectionItem)
KV_CLASS_IMPL(TKVPersistentCollectionEditorForm)

namespace {

// Made when the unit is initialised, released when it is finalised.
std::vector<TKVPersistentCollectionEditorForm*>* GOpenForms = new std::vector<TKVPersistentCollectionEditorForm*>();
struct TOpenFormsRelease {
  ~TOpenFormsRelease() {
    delete GOpenForms;
    // Null tells later callers that the list is gone: OpenPersistentCollectionEditors then returns
    // an empty list and BeforeDestruction skips its erase.
    GOpenForms = nullptr;
  }
} GOpenFormsRelease;

// The toolbar's pictures of Add, Insert and Replace (16 x 16; "." is the
// colour key clFuchsia, "k" black, "G" green, "B" blue, "W" white).
const char* const AddGlyph[16] = {
    "................", "................", "......kkkk......", "......kGGk......", "......kGGk......",
    "......kGGk......", "..kkkkkGGkkkkk..", "..kGGGGGGGGGGk..", "..kGGGGGGGGGGk..", "..kkkkkGGkkkkk..",
    "......kGGk......", "......kGGk......", "......kGGk......", "......kkkk......", "................",
    "................"};
const char* const InsertGlyph[16] = {
    "................", ".kkkkkkkkkkkkkk.", ".kWWWWWWWWWWWWk.", ".kkkkkkkkkkkkkk.", "....kkk.........",
    "....kGk.........", "..kkkGkkk.......", "..kGGGGGk.......", "..kkkGkkk.......", "....kGk.........",
    "....kkk.........", ".kkkkkkkkkkkkkk.", ".kWWWWWWWWWWWWk.", ".kkkkkkkkkkkkkk.", "................",
    "................"};
const char* const ReplaceGlyph[16] = {
    "................", "................", "..........k.....", "..........kk....", "..kkkkkkkkkBk...",
    "..kBBBBBBBBBBk..", "..kkkkkkkkkBk...", "..........kk....", "....kk..........", "...kGk..........",
    "..kGkkkkkkkkkk..", ".kGGGGGGGGGGGk..", "..kGkkkkkkkkkk..", "...kGk..........", "....kk..........",
    "................"};

// Row selections changed many at a time reach the list's view as one
// selection when the bracket ends: told row by row, the view's work grows
// with the square of the rows selected.
struct TRowsUpdate {
  explicit TRowsUpdate(TListItems* AItems) : Items(AItems) { Items->BeginUpdate(); }
  ~TRowsUpdate() { Items->EndUpdate(); }
  // A copy would call EndUpdate a second time for a single BeginUpdate, so copying is ruled out.
  TRowsUpdate(const TRowsUpdate&) = delete;
  TRowsUpdate& operator=(const TRowsUpdate&) = delete;
  TListItems* Items;
};

// The one-object document of an item ({"<class>": {...}}) as one of class
// AClass, so that the values whose names both classes publish carry over.
Ref<IJsonElement> AsClass(const Ref<IJsonElement>& ADocument, TClass AClass) {
  // A document that is not an object with exactly one member comes back as it is. Otherwise the
  // member's value goes under the new class name in a fresh object: {"TOne": {"X": 1}} for a class
  // named TTwo becomes {"TTwo": {"X": 1}}.
  if (!ADocument || ADocument->Kind() != jkObject || ADocument->Count() != 1) return ADocument;
  Ref<IJsonElement> renamed = TJson::NewObject();
  renamed->AddMember(AClass->ClassName(), ADocument->Item(0).Get());
  return renamed;
}

} // namespace

const std::vector<TKVPersistentCollectionEditorForm*>& OpenPersistentCollectionEditors() {
  // While the list exists the result refers to the live one, which changes as windows open and go.
  // A caller that closes windows in a loop must copy it first, as ClosePersistentCollectionEditors
  // does.
  static const std::vector<TKVPersistentCollectionEditorForm*> none;
  return GOpenForms ? *GOpenForms : none;
}

void ClosePersistentCollectionEditors() {
  if (!GOpenForms) return;
  // The loop walks a copy because a window takes itself out of GOpenForms as it is destroyed,
  // which would upset a loop over the list itself.
  for (TKVPersistentCollectionEditorForm* form : std::vector<TKVPersistentCollectionEditorForm*>(*GOpenForms))
    form->CloseForGood();
}

Ref<IKVPersistentCollectionEditorForm> ShowPersistentCollectionEditor(const Ref<IDesigner>& ADesigner,
                                                                      const Ref<IInterface>& AOwner,
                                                                      TObject* APropOwner,
                                                                      TPersistentCollection* ACollection,
                                                                      const String& APropertyName) {
  TObject* owner = APropOwner;
  // Without a property owner, the first object selected in the designer takes its place. With
  // nothing selected, or no designer, no window is made and the result is null.
  if (!owner) {
    const TObjectList selection = ADesigner ? ADesigner->GetSelection() : TObjectList();
    if (selection.empty()) return nullptr;
    owner = selection.front();
  }
  // Owner, collection and property name (letter case ignored) must all match for an open window to
  // be reused; two properties of one owner therefore get separate windows.
  for (TKVPersistentCollectionEditorForm* form : OpenPersistentCollectionEditors())
    if (form->PropOwner() == owner && form->Collection() == ACollection &&
        SameText(form->CollectionPropertyName(), APropertyName)) {
      form->Show();
      form->BringToFront();
      return Ref<IKVPersistentCollectionEditorForm>(static_cast<IKVPersistentCollectionEditorForm*>(form));
    }
  auto* form = TKVPersistentCollectionEditorForm::Create(ADesigner, AOwner, owner, ACollection, APropertyName);
  form->Show();
  return Ref<IKVPersistentCollectionEditorForm>(static_cast<IKVPersistentCollectionEditorForm*>(form));
}

// ---------------------------------------------------------------------------
// Construction

TKVPersistentCollectionEditorForm::TKVPersistentCollectionEditorForm(Ref<IDesigner> ADesigner, Ref<IInterface> AOwner,
                                                                     TObject* APropOwner,
                                                                     TPersistentCollection* ACollection,
                                                                     String ACollectionPropertyName)
    : TForm(Application), FOwner(std::move(AOwner)) {
  using F = TKVPersistentCollectionEditorForm;
  SetBorderStyle(bsSizeToolWin);
  SetClientSize(456, 306);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  OnClose = TCloseEvent(this, &F::FormClose);

  StateImageList = TImageList::Create(this);
  AddEnableStateImages(StateImageList);

  SourceFrame = TKVPersistentCollectionEditorSourceFrame::Create(this);
  SourceFrame->SetParent(this);
  SourceFrame->SetWidth(232);
  SourceFrame->SetAlign(alRight);
  // The frame's own Add and Insert buttons are hidden because this window's toolbar has buttons
  // bound to the same two actions.
  SourceFrame->AddButton->SetVisible(false);
  SourceFrame->InsertButton->SetVisible(false);
  SourceFrame->FilterEdit->SetBounds(55, SourceFrame->FilterEdit->Top(), 152, SourceFrame->FilterEdit->Height());

  Splitter = TSplitter::Create(this);
  Splitter->SetParent(this);
  Splitter->SetAlign(alRight);

  ActionList = TActionList::Create(this);
  // Ties an action to a pair of this class's handlers: one runs the command, the other decides
  // whether it is enabled. A null hint or a shortcut of 0 is left unset.
  auto action = [this](const char* ACaption, const char* AHint, TShortCut AShortCut, void (F::*AExecute)(TObject*),
                       void (F::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(ActionList);
    a->SetCaption(ACaption);
    if (AHint) a->SetHint(AHint);
    if (AShortCut) a->SetShortCut(AShortCut);
    a->OnExecute = TNotifyEvent(this, AExecute);
    a->OnUpdate = TNotifyEvent(this, AUpdate);
    return a;
  };
  ReplaceAction = action("Replace", "Replace Selected Items", 0, &F::ReplaceActionExecute, &F::ReplaceActionUpdate);
  DeleteCmd = action("&Delete", "Delete Selected Items", ShortCut(VK_DELETE, {}), &F::DeleteCmdExecute,
                     &F::DeleteCmdUpdate);
  MoveUpCmd = action("Move &Up", "Move Selected Up", ShortCut(VK_UP, {ssCtrl}), &F::MoveUpCmdExecute,
                     &F::MoveUpCmdUpdate);
  MoveDownCmd = action("Move Dow&n", "Move Selected Down", ShortCut(VK_DOWN, {ssCtrl}), &F::MoveDownCmdExecute,
                       &F::MoveDownCmdUpdate);
  SelectAllCmd = action("&Select All", "Select All Items", 0, &F::SelectAllCmdExecute, &F::SelectAllCmdUpdate);
  CopyTypeNameAction =
      action("Copy &Type Name", nullptr, 0, &F::CopyTypeNameActionExecute, &F::CopyTypeNameActionUpdate);

  ToolbarPanel = TPanel::Create(this);
  ToolbarPanel->SetParent(this);
  ToolbarPanel->SetHeight(25);
  ToolbarPanel->SetAlign(alTop);
  ToolbarPanel->SetBevelOuter(bvNone);
  ToolbarPanel->SetCaption("");
  int32_t x = 2;
  // Places the buttons from left to right, 21 wide and 23 apart: with x starting at 2, the six
  // stand at 2, 25, 48, 71, 94 and 117. The action is set before hint and caption so that texts
  // given here replace those the action brings.
  auto button = [&](TAction* AAction, const char* AHint, const char* AText, void (F::*AClick)(TObject*)) {
    auto* b = TSpeedButton::Create(this);
    b->SetParent(ToolbarPanel);
    b->SetBounds(x, 2, 21, 21);
    b->SetFlat(true);
    b->SetShowHint(true);
    if (AAction) b->SetAction(AAction);
    if (AHint) b->SetHint(AHint);
    b->SetCaption(AText);
    if (AClick) b->OnClick = TNotifyEvent(this, AClick);
    x += 23;
    return b;
  };
  AddButton = button(SourceFrame->AddCmd, nullptr, "", nullptr);
  InsertButton = button(SourceFrame->InsertCmd, nullptr, "", nullptr);
  ReplaceButton = button(ReplaceAction, nullptr, "", nullptr);
  EditorSupport::DrawGlyphRows(AddButton->Glyph(), AddGlyph);
  EditorSupport::DrawGlyphRows(InsertButton->Glyph(), InsertGlyph);
  EditorSupport::DrawGlyphRows(ReplaceButton->Glyph(), ReplaceGlyph);
  // Delete, Up and Down carry no action, so no update handler enables them; UpdateState does it.
  // The three buttons before them follow their actions.
  DeleteButton = button(nullptr, "Delete Selected Items", "x", &F::DeleteCmdExecute);
  DeleteButton->SetEnabled(false);
  UpButton = button(nullptr, "Move Selected Up", "^", &F::MoveUpCmdExecute);
  DownButton = button(nullptr, "Move Selected Down", "v", &F::MoveDownCmdExecute);

  PopupMenu = TPopupMenu::Create(this);
  // Each null in the list becomes a separator, which a menu item shows when its caption is a
  // single dash.
  for (TAction* a : {SourceFrame->AddCmd, SourceFrame->InsertCmd, ReplaceAction, DeleteCmd,
                     static_cast<TAction*>(nullptr), MoveUpCmd, MoveDownCmd, static_cast<TAction*>(nullptr),
                     CopyTypeNameAction, static_cast<TAction*>(nullptr), SelectAllCmd}) {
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
  ListView->SetMultiSelect(true);
  ListView->SetRowSelect(true);
  // The selected rows stay marked when the focus moves to the palette, where the class for Replace
  // is picked.
  ListView->SetHideSelection(false);
  ListView->SetColumnClick(false);
  // Rows and palette share one image list, so the image numbers in IconsDictionary fit both.
  ListView->SetSmallImages(SourceFrame->ClassesImageList);
  ListView->SetPopupMenu(PopupMenu);
  TListColumn* nameColumn = ListView->Columns()->Add();
  nameColumn->SetCaption("Name");
  nameColumn->SetAutoSize(true);
  TListColumn* typeColumn = ListView->Columns()->Add();
  typeColumn->SetCaption("Type");
  typeColumn->SetWidth(130);
  ListView->OnChange = TLVChangeEvent(this, &F::ListViewChange);
  ListView->OnSelectItem = TLVSelectItemEvent(this, &F::ListViewSelectItem);
  ListView->OnEditing = TLVEditingEvent(this, &F::ListViewEditing);
  ListView->OnEdited = TLVEditedEvent(this, &F::ListViewEdited);
  ListView->OnKeyDown = TKeyEvent(this, &F::ListViewKeyDown);
  ListView->OnMouseDown = TMouseEvent(this, &F::ListViewMouseDown);
  ListView->OnMouseMove = TMouseMoveEvent(this, &F::ListViewMouseMove);
  ListView->OnMouseUp = TMouseEvent(this, &F::ListViewMouseUp);
  ListView->OnStartDrag = TStartDragEvent(this, &F::ListViewStartDrag);
  ListView->OnDragOver = TDragOverEvent(this, &F::ListViewDragOver);
  ListView->OnDragDrop = TDragDropEvent(this, &F::ListViewDragDrop);

  UpdateTimer = TTimer::Create(this);
  UpdateTimer->SetInterval(100);
  UpdateTimer->OnTimer = TNotifyEvent(this, &F::UpdateTimerTimer);
  UpdateTimer->SetEnabled(true);

  // CreateEx.
  SourceFrame->SetEnableDrag(true);
  FDesigner = std::move(ADesigner);
  FPropOwner = APropOwner;
  FCollection = ACollection;
  FCollectionPropertyName = std::move(ACollectionPropertyName);
  // The shortcuts are kept here because they are set to 0 on the actions while a name is edited,
  // and must be put back afterwards.
  FDeleteShortcut = DeleteCmd->ShortCut();
  FInsertShortcut = SourceFrame->InsertCmd->ShortCut();
  // A button may take its caption from its action, so the captions are cleared to leave the
  // picture alone. Delete, Up and Down have no action and keep their one-letter texts.
  for (TComponent* c : {static_cast<TComponent*>(this), static_cast<TComponent*>(SourceFrame)})
    for (int32_t i = 0; i < c->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(c->Components(i)); b && b->Action()) b->SetCaption("");
  SetCaption(FCollectionPropertyName);
  // Through a counted adapter: the runtime's list may still hold it when the
  // window frees itself while it is told of its collection's end.
  FDestructionAdapter = Ref<IPersistentDestructionNotify>(
      TPersistentDestructionAdapter::Create([this](TPersistent* AItem) { PersistentDestroyed(AItem); }));
  RegisterPersistentDestroy(FDestructionAdapter);
  SourceFrame->SetCollection(
      FCollection,
      [this](int32_t AIndex) {
        // A negative index shows nothing. Otherwise the rows are refreshed first, since a row for
        // AIndex may not exist before that. Focusing and selecting it happens inside a bracket, so
        // ListViewChange posts nothing, and the single SetSelection at the end tells the designer.
        if (AIndex < 0) return;
        UpdateView(false);
        ModifiedInBracket();
        TListItems* items = ListView->Items();
        if (AIndex < items->Count()) {
          BeginUpdate();
          TListItem* row = items->Item(AIndex);
          ListView->SetItemFocused(row);
          ListView->SetSelected(row);
          row->MakeVisible(false);
          EndUpdate();
        }
        SetSelection();
      },
      [this] { return ListView->ItemFocused() ? ListView->ItemFocused()->Index() : -1; },
      [this](TPersistentCollection*, TClass) { FDragFrom = SourceFrame->ClassesTreeView; }, [this] { UpdateState(); },
      [this](TClass AClass) { return FCollection && FCollection->CanAdd(AClass); });
  SourceFrame->ClassesTreeView->OnDragOver = TDragOverEvent(this, &F::TreeDragOver);
  SourceFrame->ClassesTreeView->OnDragDrop = TDragDropEvent(this, &F::TreeDragDrop);
  // The first fill needs FCollection set, and it comes before the window is listed or listens, so
  // no designer notice reaches a window without its rows.
  UpdateView(false);

  // After construction.
  GOpenForms->push_back(this);
  // FListed and FListening record which registrations took place, so that each is undone once:
  // Forget may already have stopped the listening when BeforeDestruction runs.
  FListed = true;
  if (FDesigner) {
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
    FListening = true;
  }
}

void TKVPersistentCollectionEditorForm::BeforeDestruction() {
  if (FListening && FDesigner)
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  FListening = false;
  if (FListed && GOpenForms) std::erase(*GOpenForms, this);
  FListed = false;
  TForm::BeforeDestruction();
}

TKVPersistentCollectionEditorForm::~TKVPersistentCollectionEditorForm() {
  // Both calls drop callbacks that captured this window: the adapter's, and those passed to
  // MainThreadExecute by PersistentDestroyed and ListViewEdited. Left in place, they could run on
  // a destroyed window.
  UnregisterPersistentDestroy(FDestructionAdapter);
  RemoveMainThreadExecute(this);
}

// ---------------------------------------------------------------------------
// Closing

void TKVPersistentCollectionEditorForm::FormClose(TObject*, TCloseAction& AAction) {
  // An ordinary close leaves the owner of the property selected in place of the items listed here.
  // After Forget the owner is null, so the designer's selection is left alone.
  if (FPropOwner && FDesigner) FDesigner->SetSelection(TObjectList{FPropOwner});
  AAction = caFree;
}

void TKVPersistentCollectionEditorForm::Forget() {
  // Nothing it edits may become the selection once it goes.
  FPropOwner = nullptr;
  // With the collection null, ItemOf returns null and the commands and refreshes return early, so
  // a late event finds nothing to work on.
  FCollection = nullptr;
  SourceFrame->ForgetCollection();
  FSelectedList.clear();
  // Raised with no matching EndUpdate: the window is on its way out, and designer notices and list
  // changes are to be ignored for the rest of its life.
  ++FInUpdate;
  if (FListening && FDesigner) {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
    FListening = false;
  }
  // The rows go last, because removing them can raise list events, which by now find FInUpdate
  // above zero and the collection gone.
  ListView->Items()->Clear();
}

void TKVPersistentCollectionEditorForm::CloseForGood() {
  // Forget has to come before Close: FormClose would otherwise hand FPropOwner, which may be in
  // the middle of its destruction, to the designer as the new selection.
  Forget();
  Close();
}

void TKVPersistentCollectionEditorForm::PersistentDestroyed(TPersistent* AItem) {
  // Anything other than this window's collection or property owner is passed over.
  if (!AItem || (AItem != FCollection && static_cast<TObject*>(AItem) != FPropOwner)) return;
  // Visual controls belong to the main thread, so Forget, which clears the rows and calls the
  // frame, cannot run here. Just the two pointers are dropped at once, and the rest is handed
  // over.
  if (!IsMainThread()) {
    // Freed on another thread: forget it there, close on the main thread.
    FCollection = nullptr;
    FPropOwner = nullptr;
    MainThreadExecute(this, true, [this] { CloseForGood(); });
    return;
  }
  if (AItem == FCollection) {
    // The collection went: the window goes at once.
    Forget();
    // Free destroys the window, so no member may be touched after it.
    Free();
    return;
  }
  CloseForGood();
}

void TKVPersistentCollectionEditorForm::ItemDeleted(TPersistent* AItem) {
  // Only the property owner matters here; the end of the collection itself arrives through
  // PersistentDestroyed.
  if (AItem && AItem == FPropOwner) CloseForGood();
}

void TKVPersistentCollectionEditorForm::DesignerClosing() {
  // Raised without an EndUpdate so that notices sent while the window closes are ignored. Unlike
  // CloseForGood this keeps FPropOwner, so FormClose still selects it in the designer.
  ++FInUpdate;
  Close();
}

// ---------------------------------------------------------------------------
// Rows

void TKVPersistentCollectionEditorForm::EndUpdate() {
  // Brackets nest, so the guard holds until the outermost one ends. UpdateState runs at each end
  // because ListViewSelectItem leaves it out while a bracket is open.
  --FInUpdate;
  UpdateState();
}

void TKVPersistentCollectionEditorForm::ModifiedInBracket() {
  if (!FDesigner) return;
  // Modified can come back to this window as ItemModified; the bracket makes it ignore the echo of
  // its own change. The count must also fall when Modified throws, or the window would stay deaf
  // to the designer from then on.
  BeginUpdate();
  try {
    FDesigner->Modified();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TLockPersistent* TKVPersistentCollectionEditorForm::ItemOf(int32_t ARow) const {
  // With 3 items, rows 0 to 2 give an item, while -1 and 3 give null. That covers rows still shown
  // for items that have already left the collection.
  return FCollection && ARow >= 0 && ARow < FCollection->GetCount() ? FCollection->GetItem(ARow) : nullptr;
}

void TKVPersistentCollectionEditorForm::UpdateItem(TListItem* AItem, int32_t AIndex) {
  const int32_t state = EnableStateImage(ItemOf(AIndex), AItem->StateIndex());
  if (AItem->StateIndex() != state) AItem->SetStateIndex(state);
}

void TKVPersistentCollectionEditorForm::SelectRemembered() {
  TListItems* items = ListView->Items();
  // Past a few remembered items their places are looked up in one map of the
  // collection: a search of the collection for each would cost the product of
  // the two counts (every row selected, moved or refreshed).
  std::unordered_map<const TLockPersistent*, int32_t> places;
  // Up to 8 remembered items are searched for one by one, which saves building the map for the
  // common small selection.
  if (FSelectedList.size() > 8) {
    places.reserve(size_t(FCollection->GetCount()));
    // try_emplace keeps the first place of an item that occurs twice, the same answer a search
    // from the start gives.
    for (int32_t i = 0; i < FCollection->GetCount(); ++i) places.try_emplace(FCollection->GetItem(i), i);
  }
  const auto placeOf = [&](const TLockPersistent* AItem) {
    // The map is empty for a short selection and also for an empty collection; in both cases the
    // collection is asked directly.
    if (places.empty()) return FCollection->IndexOf(AItem);
    const auto at = places.find(AItem);
    return at == places.end() ? -1 : at->second;
  };
  // Running from the end lets null entries be erased without shifting those still to be visited.
  // An item that is no longer in the collection stays remembered but selects no row.
  for (size_t k = FSelectedList.size(); k-- > 0;) {
    const int32_t index = FSelectedList[k] ? placeOf(FSelectedList[k]) : -1;
    if (!FSelectedList[k]) {
      FSelectedList.erase(FSelectedList.begin() + ptrdiff_t(k));
      continue;
    }
    if (index >= 0 && index < items->Count()) items->Item(index)->SetSelected(true);
  }
}

// Rebuilds the rows only when their number, a name or a class name differs; otherwise just the
// state images are refreshed, so the rows stay in place. To preserve the selection, the selected
// and focused rows are first turned into item pointers, then found again by the items' new places.
// Because that first step goes through ItemOf, a caller that has moved items must mark the right
// rows before calling this.
void TKVPersistentCollectionEditorForm::UpdateView(bool APreserveSelection) {
  if (!FCollection) return;
  BeginUpdate();
  try {
    TListItems* items = ListView->Items();
    FSelectedList.clear();
    TLockPersistent* focused = nullptr;
    if (APreserveSelection) {
      if (TListItem* f = ListView->ItemFocused()) focused = ItemOf(f->Index());
      for (int32_t i = 0; i < items->Count(); ++i)
        if (items->Item(i)->Selected())
          if (TLockPersistent* item = ItemOf(i)) FSelectedList.push_back(item);
    }
    const int32_t count = FCollection->GetCount();
    std::vector<std::pair<String, String>> pairs;
    pairs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) pairs.emplace_back(FCollection->GetName(i), FCollection->GetItem(i)->ClassName());
    // An empty collection takes the rebuild path too, which clears leftover rows and, as no item
    // supports IEnableItem, removes the state images.
    bool differ = pairs.empty() || int32_t(pairs.size()) != items->Count();
    for (int32_t i = 0; !differ && i < items->Count(); ++i) {
      TListItem* row = items->Item(i);
      differ = row->Caption() != pairs[size_t(i)].first || row->SubItems()->Count() < 1 ||
               row->SubItems()->Strings(0) != pairs[size_t(i)].second;
    }
    if (differ) {
      items->BeginUpdate();
      try {
        items->Clear();
        bool anyEnable = false;
        const auto& icons = SourceFrame->IconsDictionary();
        for (int32_t i = 0; i < count; ++i) {
          TListItem* row = items->Add();
          row->SetCaption(pairs[size_t(i)].first);
          row->SubItems()->Add(pairs[size_t(i)].second);
          TLockPersistent* item = FCollection->GetItem(i);
          const auto icon = icons.find(item->ClassType());
          // A class the palette does not offer shows its default (empty) image.
          row->SetImageIndex(icon != icons.end() ? icon->second : -1);
          UpdateItem(row, i);
          Ref<IEnableItem> enable;
          // One item that supports IEnableItem is enough to give the list its state images, so the
          // others are not asked once it is found.
          if (!anyEnable && Supports(static_cast<TObject*>(item), enable)) anyEnable = true;
        }
        ListView->SetStateImages(anyEnable ? StateImageList : nullptr);
      } catch (...) {
        items->EndUpdate();
        throw;
      }
      items->EndUpdate();
    } else {
      for (int32_t i = 0; i < items->Count(); ++i) UpdateItem(items->Item(i), i);
    }
    if (APreserveSelection && (!FSelectedList.empty() || focused)) {
      TRowsUpdate rows(items);
      SelectRemembered();
      if (focused)
        if (const int32_t index = FCollection->IndexOf(focused); index >= 0 && index < items->Count())
          ListView->SetItemFocused(items->Item(index));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TKVPersistentCollectionEditorForm::ChangeEnable(TListItem* AItem) {
  // Only state images 0 and 1 can be toggled; a row with any other index is left alone, as is an
  // item without IEnableItem.
  if (!AItem || (AItem->StateIndex() != 0 && AItem->StateIndex() != 1)) return;
  Ref<IEnableItem> enable;
  TLockPersistent* item = ItemOf(AItem->Index());
  if (!item || !Supports(static_cast<TObject*>(item), enable)) return;
  enable->SetIsEnabled(!enable->IsEnabled());
  // Outside the bracket: the window refreshes itself through ItemModified.
  if (FDesigner) FDesigner->Modified();
  // Without a designer no notice comes to refresh the row, so its image is brought up to date here
  // as well.
  UpdateItem(AItem, AItem->Index());
}

void TKVPersistentCollectionEditorForm::SetSelection() {
  if (!FCollection || !FDesigner) return;
  try {
    // The selected items are remembered as pointers as well as sent to the designer. GetSelection
    // later uses them to find the rows again after items have moved.
    FSelectedList.clear();
    TObjectList list;
    TListItems* items = ListView->Items();
    for (int32_t i = 0; i < items->Count(); ++i)
      if (items->Item(i)->Selected())
        if (TLockPersistent* item = ItemOf(i)) {
          list.push_back(item);
          FSelectedList.push_back(item);
        }
    // With no row selected, the collection itself is selected in the designer.
    if (list.empty()) list.push_back(FCollection);
    BeginUpdate();
    try {
      FDesigner->SetSelection(list);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  } catch (Exception& e) {
    // This also runs from a posted message, where no caller could deal with an exception, so a
    // failure is shown here and the window closes.
    Application->ShowException(e);
    Close();
  }
}

// Clears the row selection, then marks the rows of the items in FSelectedList at their present
// places. The designer's selection only decides whether marking happens at all: its first object
// must be the owner, the collection or one of its items.
void TKVPersistentCollectionEditorForm::GetSelection() {
  if (!FCollection || !FDesigner) return;
  BeginUpdate();
  if (ListView->SelCount() > 0) {
    TRowsUpdate rows(ListView->Items());
    ListView->ClearSelection();
  }
  EndUpdate();
  const TObjectList selection = FDesigner->GetSelection();
  // A selection larger than the collection cannot consist of its items alone: with 2 items and 3
  // objects selected, the rows stay unmarked.
  if (selection.empty() || int32_t(selection.size()) > FCollection->GetCount()) return;
  TObject* first = selection.front();
  const bool ours = first == FPropOwner || first == FCollection ||
                    (dynamic_cast<TLockPersistent*>(first) &&
                     FCollection->IndexOf(static_cast<TLockPersistent*>(first)) >= 0);
  if (!ours) return;
  // Too few rows for the selection means the list is behind the collection, so it is refreshed
  // before places are turned into rows.
  if (ListView->Items()->Count() < int32_t(selection.size())) UpdateView(true);
  BeginUpdate();
  if (!FSelectedList.empty()) {
    TRowsUpdate rows(ListView->Items());
    SelectRemembered();
    if (TListItem* s = ListView->Selected()) ListView->SetItemFocused(s);
  }
  EndUpdate();
}

void TKVPersistentCollectionEditorForm::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == UM_PERSISTENT_COLLECTION_UPDATE) {
    // While a bracket is open the message goes back into the queue, so the selection is not
    // published in the middle of a change but once the bracket has ended.
    if (FInUpdate > 0) {
      PostMessage(Handle(), UM_PERSISTENT_COLLECTION_UPDATE, AMessage.WParam, AMessage.LParam);
      return;
    }
    SetSelection();
    if (ListView->CanFocus()) ListView->SetFocus();
    return;
  }
  TForm::WndProc(AMessage);
}

// ---------------------------------------------------------------------------
// Designer notifications

void TKVPersistentCollectionEditorForm::SelectionChanged() {
  // Notices caused by the window's own commands arrive inside a bracket and are dropped here;
  // handled, they would change the rows a command is still reading.
  if (FInUpdate > 0 || !FCollection) return;
  UpdateView(false);
  GetSelection();
}

void TKVPersistentCollectionEditorForm::ItemModified() {
  if (FInUpdate > 0 || !FCollection) return;
  UpdateView(true);
}

// ---------------------------------------------------------------------------
// State and commands

void TKVPersistentCollectionEditorForm::UpdateState() {
  TListItems* items = ListView->Items();
  const bool any = ListView->SelCount() > 0;
  DeleteButton->SetEnabled(any);
  // The first row alone decides: with rows 0 and 2 selected Up is disabled, although row 2 still
  // has room above it. Down looks at the last row in the same way.
  UpButton->SetEnabled(any && items->Count() > 0 && !items->Item(0)->Selected());
  DownButton->SetEnabled(any && items->Count() > 0 && !items->Item(items->Count() - 1)->Selected());
  UpdateEditActions();
}

void TKVPersistentCollectionEditorForm::UpdateEditActions() {
  // While a row's name is edited, the keys of these shortcuts belong to the text, so both are
  // withdrawn and come back when the edit is over.
  const bool editing = Editing();
  DeleteCmd->SetShortCut(editing ? 0 : FDeleteShortcut);
  SourceFrame->InsertCmd->SetShortCut(editing ? 0 : FInsertShortcut);
}

void TKVPersistentCollectionEditorForm::UpdateTimerTimer(TObject*) {
  UpdateEditActions();
  // The timer stops itself once no edit runs, and ListViewEditing starts it again. Thanks to it
  // the shortcuts return even when an edit ends without a call of ListViewEdited.
  if (!Editing()) UpdateTimer->SetEnabled(false);
}

void TKVPersistentCollectionEditorForm::ReplaceActionUpdate(TObject*) {
  Ref<INodeData> node = SourceFrame->SelectedNodeData();
  const TClass c = node ? node->GetClass() : nullptr;
  // At least one selected item must be of another class, because ReplaceActionExecute skips items
  // that already have the chosen one. The scan stops at the first such item.
  bool other = false;
  TListItems* items = ListView->Items();
  for (int32_t i = 0; c && !other && i < items->Count(); ++i)
    if (items->Item(i)->Selected())
      if (TLockPersistent* item = ItemOf(i)) other = item->ClassType() != c;
  ReplaceAction->SetEnabled(c && FCollection && ListView->SelCount() > 0 && FCollection->CanAdd(c) && other);
}

void TKVPersistentCollectionEditorForm::DeleteCmdUpdate(TObject*) {
  UpdateEditActions();
  // The Delete key in the palette's filter box edits its text: the rows stay.
  DeleteCmd->SetEnabled(ListView->SelCount() > 0 && !Editing() && !SourceFrame->FilterEdit->Focused());
}

void TKVPersistentCollectionEditorForm::MoveUpCmdUpdate(TObject*) {
  TListItems* items = ListView->Items();
  MoveUpCmd->SetEnabled(ListView->SelCount() > 0 && !Editing() && items->Count() > 0 && !items->Item(0)->Selected());
}

void TKVPersistentCollectionEditorForm::MoveDownCmdUpdate(TObject*) {
  TListItems* items = ListView->Items();
  MoveDownCmd->SetEnabled(ListView->SelCount() > 0 && !Editing() && items->Count() > 0 &&
                          !items->Item(items->Count() - 1)->Selected());
}

void TKVPersistentCollectionEditorForm::SelectAllCmdUpdate(TObject*) {
  SelectAllCmd->SetEnabled(ListView->Items()->Count() > 0);
}

void TKVPersistentCollectionEditorForm::CopyTypeNameActionUpdate(TObject*) {
  UpdateEditActions();
  CopyTypeNameAction->SetEnabled(ListView->SelCount() > 0);
}

void TKVPersistentCollectionEditorForm::DeleteCmdExecute(TObject*) {
  if (!FCollection) return;
  // The designer lets go of the items before they are destroyed. Without the bracket its notice
  // would reach SelectionChanged, which clears the row selection this command is about to read.
  BeginUpdate();
  if (FDesigner) FDesigner->SetSelection(TObjectList());
  EndUpdate();
  TListItems* items = ListView->Items();
  int32_t first = ListView->Selected() ? ListView->Selected()->Index() : -1;
  const int32_t selected = ListView->SelCount();
  if (selected == FCollection->GetCount() && selected > 0) {
    FCollection->Clear();
  } else if (selected > 0) {
    // Runs from the end so that a deletion does not shift the places still to come, since the rows
    // are refreshed only after the loop. With rows 1 and 3 selected, item 3 goes first and item 1
    // is still at place 1.
    for (int32_t i = std::min(items->Count(), FCollection->GetCount()); i-- > 0;)
      if (items->Item(i)->Selected()) FCollection->Delete(i);
  }
  UpdateView(false);
  // The selection passes to the row now standing where the first deleted one was, or to the last
  // row. Deleting rows 3 and 4 of 5 leaves 3 rows, so min(3, 2) selects row 2; an empty list gives
  // -1 and selects nothing.
  first = std::min(first, items->Count() - 1);
  if (first >= 0) {
    BeginUpdate();
    ListView->SetSelected(items->Item(first));
    ListView->SetItemFocused(items->Item(first));
    EndUpdate();
  }
  SetSelection();
  ModifiedInBracket();
}

void TKVPersistentCollectionEditorForm::ReplaceActionExecute(TObject*) {
  Ref<INodeData> node = SourceFrame->SelectedNodeData();
  const TClass c = node ? node->GetClass() : nullptr;
  if (!FCollection || !c) return;
  // As in DeleteCmdExecute, the old items leave the designer's selection before they go, and the
  // bracket keeps the selected rows readable for the loop.
  BeginUpdate();
  if (FDesigner) FDesigner->SetSelection(TObjectList());
  EndUpdate();
  TListItems* items = ListView->Items();
  String failure;
  for (int32_t i = std::min(items->Count(), FCollection->GetCount()); i-- > 0;) {
    if (!items->Item(i)->Selected()) continue;
    TLockPersistent* old = FCollection->GetItem(i);
    if (old->ClassType() == c) continue;
    // The new item is made and filled before the old one goes, so a failure loses nothing.
    TLockPersistent* made = nullptr;
    // A name unique in the collection passes to the new item: the old one
    // gives it up while both are held, and takes it back on a failure.
    auto* named = dynamic_cast<TNamedPersistentItem*>(old);
    const String name = named ? named->Name() : String();
    try {
      // The values are taken while the old item still has its name, so the document can carry that
      // name to the new item.
      Ref<IJsonElement> json = TJsonSerialize::ToJson(old, TSerializeOptions{Events}, nullptr);
      // The new item at i pushes the old one to i + 1, and removing the old one closes the gap.
      // The other items keep their places, so the row indexes stay right through the loop.
      made = FCollection->Insert(i, c);
      // When no item is made the loop ends without a message; items replaced before this one stay
      // replaced.
      if (!made) break;
      if (named) named->SetName("");
      TJsonSerialize::FromJson(AsClass(json, c).Get(), made);
    } catch (Exception& e) {
      failure = e.Message();
      // The new item goes before the old one takes its name back, because it may already hold that
      // name. Rows further down that were replaced earlier keep their new items, and the rows
      // above are left as they were.
      if (made) FCollection->Remove(made);
      if (named) named->SetName(name);
      break;
    }
    FCollection->Remove(old);
  }
  // The replacements stand at the places of the old items, so the rows still marked as selected
  // now lead to the new ones.
  UpdateView(true);
  SetSelection();
  ModifiedInBracket();
  // The message comes last, when rows, selection and designer already agree, because a dialog
  // handles further events while it is open.
  if (!failure.empty()) MessageDlg("Can't replace the item: " + failure, mtError, {mbOK});
}

void TKVPersistentCollectionEditorForm::MoveUpCmdExecute(TObject*) {
  if (!FCollection) return;
  TListItems* items = ListView->Items();
  const int32_t selected = ListView->SelCount();
  // With every row selected there is no other item to move past, so the command ends without
  // reporting a change.
  if (selected == 0 || selected == items->Count()) return;
  // The target is one place above the first selected row. In A B C D E with C and E selected, t
  // starts at 1: C moves from 2 to 1, giving A C B D E, then E moves from 4 to 2, giving A C E B
  // D.
  int32_t t = ListView->Selected()->Index();
  if (t > 0) --t;
  // The selected items gather from t on; each is moved, not exchanged, so
  // the items between keep their order (a block moves by one place).
  for (int32_t i = 0; i < items->Count() && i < FCollection->GetCount(); ++i)
    if (items->Item(i)->Selected()) {
      // A move up shifts only the places from t to i, so the rows further down, still to be
      // visited, keep matching their items.
      if (i != t) FCollection->MoveTo(i, t);
      ++t;
    }
  // The rows still show the old order here. GetSelection marks the new places of the items in
  // FSelectedList, and only then can UpdateView read the right items from the selected rows; in
  // the other order the selection would stay on the old places.
  BeginUpdate();
  GetSelection();
  UpdateView(true);
  if (FDesigner) FDesigner->Modified();
  EndUpdate();
}

void TKVPersistentCollectionEditorForm::MoveDownCmdExecute(TObject*) {
  if (!FCollection) return;
  TListItems* items = ListView->Items();
  const int32_t selected = ListView->SelCount();
  if (selected == 0 || selected == items->Count()) return;
  int32_t last = -1;
  for (int32_t i = 0; i < items->Count(); ++i)
    if (items->Item(i)->Selected()) last = i;
  // The target is one place below the last selected row, or that row itself at the end of the
  // list. In A B C D E with A and C selected, t starts at 3: C moves first, giving A B D C E, then
  // A, giving B D A C E.
  int32_t t = last < items->Count() - 1 ? last + 1 : last;
  // As Move Up: the selected items gather down to t, the others keep their order.
  for (int32_t i = std::min(items->Count(), FCollection->GetCount()); i-- > 0;)
    if (items->Item(i)->Selected()) {
      // MoveTo puts an item before the one at the given place, so landing at t on the way down
      // takes t + 1. For the last place that equals the count, which means the end.
      if (i != t) FCollection->MoveTo(i, t + 1);
      --t;
    }
  GetSelection();
  UpdateView(true);
  ModifiedInBracket();
}

void TKVPersistentCollectionEditorForm::SelectAllCmdExecute(TObject*) {
  // Two brackets are needed: FInUpdate keeps the row changes from being published one by one, and
  // the list's own bracket lets the view take them as one selection. SetSelection then tells the
  // designer once.
  BeginUpdate();
  ListView->Items()->BeginUpdate();
  ListView->SelectAll();
  ListView->Items()->EndUpdate();
  EndUpdate();
  SetSelection();
}

void TKVPersistentCollectionEditorForm::CopyTypeNameActionExecute(TObject*) {
  TListItem* row = ListView->Selected();
  // The first column after the name holds the class name. With several rows selected, the first
  // one is copied.
  if (row && row->SubItems()->Count() > 0) Clipboard()->SetAsText(row->SubItems()->Strings(0));
}

// ---------------------------------------------------------------------------
// List events

void TKVPersistentCollectionEditorForm::ListViewChange(TObject*, TListItem*, TItemChange AChange) {
  // Only a change of row state, such as selection or focus, matters here. Without a window handle
  // nothing is posted, since asking for Handle would create the window.
  if (AChange != ctState || FInUpdate > 0 || !HandleAllocated()) return;
  // Posted and not called directly, because one click can change several rows: the row left and
  // the row taken each raise this event, and a message already waiting serves both.
  PostMessageUnlessWaiting(Handle(), UM_PERSISTENT_COLLECTION_UPDATE, 0, 0);
}

void TKVPersistentCollectionEditorForm::ListViewSelectItem(TObject*, TListItem*, bool) {
  // Inside the bracket its end updates the state once (per row it would count every row's selection).
  if (FInUpdate <= 0) UpdateState();
}

void TKVPersistentCollectionEditorForm::ListViewEditing(TObject*, TListItem* AItem, bool& AAllowEdit) {
  // Dragging and the two shortcuts are switched off even if the edit is then refused. In that case
  // the timer brings back the shortcuts, and the next left press in ListViewMouseDown brings back
  // dragging.
  SourceFrame->SetEnableDrag(false);
  SourceFrame->SetPrepareForDragFlag(false);
  DeleteCmd->SetShortCut(0);
  SourceFrame->InsertCmd->SetShortCut(0);
  UpdateTimer->SetEnabled(true);
  Ref<INamableItem> namable;
  TLockPersistent* item = AItem ? ItemOf(AItem->Index()) : nullptr;
  // A row can be renamed only if its item supports INamableItem.
  AAllowEdit = item && Supports(static_cast<TObject*>(item), namable);
}

void TKVPersistentCollectionEditorForm::ListViewEdited(TObject*, TListItem* AItem, String& AText) {
  if (!FCollection || !AItem) return;
  const int32_t index = AItem->Index();
  if (index < 0 || index >= FCollection->GetCount()) return;
  // An edit that leaves a named item's name as it is changes nothing: no
  // rename, no modification (no undo step) for the designer. (The row of an
  // item without a name shows its class name; that text taken is a rename.)
  auto* named = dynamic_cast<TNamedPersistentItem*>(ItemOf(index));
  const bool renamed = !named || named->Name() != AText;
  try {
    if (renamed) FCollection->SetName(index, AText);
  } catch (Exception&) {
    SourceFrame->SetPrepareForDragFlag(false);
    if (FDragFrom && DragObjectInProgress()) CancelDrag();
    MessageDlg("Can't rename to : " + AText, mtError, {mbOK});
  }
  // The name is read back from the collection, so after a refused rename the row shows the old
  // name again, not the typed text.
  AText = FCollection ? FCollection->GetName(index) : AText;
  AItem->SetCaption(AText);
  SourceFrame->SetPrepareForDragFlag(false);
  // Modified can lead to ItemModified and a rebuild of the rows, so it is not called inside the
  // handler, where the list is still using AItem. An exception from it is swallowed so that
  // dragging is enabled again in either case.
  MainThreadExecute(this, true, [this, renamed] {
    try {
      if (renamed && FDesigner) FDesigner->Modified();
    } catch (Exception&) {
    }
    SourceFrame->SetEnableDrag(true);
  });
  DeleteCmd->SetShortCut(FDeleteShortcut);
  SourceFrame->InsertCmd->SetShortCut(FInsertShortcut);
}

void TKVPersistentCollectionEditorForm::ListViewKeyDown(TObject*, uint16_t& AKey, TShiftState AShift) {
  if (AKey == VK_SPACE && !Editing() && AShift.IsEmpty()) {
    ChangeEnable(ListView->Selected());
    // A key of 0 counts as handled, so the list does not act on the space bar itself.
    AKey = 0;
  }
}

void TKVPersistentCollectionEditorForm::ListViewMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X,
                                                          int32_t Y) {
  if (AButton != mbLeft) return;
  // Dragging is off after an edit has begun, so the first left press only switches it on again. It
  // takes a second press to toggle a state image or prepare a drag.
  if (!SourceFrame->EnableDrag()) {
    SourceFrame->SetEnableDrag(true);
    return;
  }
  const THitTests hit = ListView->GetHitTestInfoAt(X, Y);
  TListItem* row = ListView->GetItemAt(X, Y);
  if (hit.Contains(htOnStateIcon)) {
    ChangeEnable(row);
    return;
  }
  if (row && (hit.Contains(htOnItem) || hit.Contains(htOnIcon) || hit.Contains(htOnLabel))) {
    // The press merely prepares a drag; ListViewMouseMove starts it from the point kept here, and
    // releasing the button calls it off.
    SourceFrame->SetPrepareForDragFlag(true);
    FMouseDownPoint = TPoint{X, Y};
  }
}

void TKVPersistentCollectionEditorForm::ListViewMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  if (!SourceFrame->PrepareForDragFlag()) return;
  const int32_t threshold = Mouse->DragThreshold();
  // The pointer must go beyond the threshold in one direction: with a threshold of 5, a shift of 5
  // is still a click and 6 starts the drag.
  if (std::abs(X - FMouseDownPoint.X) <= threshold && std::abs(Y - FMouseDownPoint.Y) <= threshold) return;
  // The flag is cleared before the drag begins, so later mouse moves do not start another one.
  SourceFrame->SetPrepareForDragFlag(false);
  FDragFrom = ListView;
  ListView->BeginDrag(true, 0);
}

void TKVPersistentCollectionEditorForm::ListViewMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t,
                                                        int32_t) {
  if (AButton == mbLeft) SourceFrame->SetPrepareForDragFlag(false);
}

void TKVPersistentCollectionEditorForm::ListViewStartDrag(TObject*, TDragObject*& ADragObject) {
  // The class of the drag object tells the drop handlers what is coming: an item from a list, or a
  // class from the palette.
  ADragObject = TKVDragPersistentCollectionItem::Create(ListView);
}

void TKVPersistentCollectionEditorForm::ListViewDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState,
                                                         bool& AAccept) {
  AAccept = dynamic_cast<TKVDragPersistentCollectionType*>(ASource) ||
            dynamic_cast<TKVDragPersistentCollectionItem*>(ASource);
}

void TKVPersistentCollectionEditorForm::ListViewDragDrop(TObject*, TObject* ASource, int32_t X, int32_t Y) {
  TListItem* row = ListView->GetItemAt(X, Y);
  // Below the last row there is no row to name, so the row count stands for the end of the list.
  // The cast result serves as a yes or no: it is non-null only for a drag from the palette.
  DropAt(row ? row->Index() : ListView->Items()->Count(), dynamic_cast<TKVDragPersistentCollectionType*>(ASource));
}

void TKVPersistentCollectionEditorForm::DropAt(int32_t AIndex, bool AFromPalette) {
  SourceFrame->SetPrepareForDragFlag(false);
  if (!FCollection) return;
  int32_t target = AIndex;
  TListItems* items = ListView->Items();
  if (AFromPalette) {
    // Insert and Add tell the designer themselves: the new item moves nowhere.
    FDragFrom = nullptr;
    if (target < items->Count()) {
      // The frame was given a function that reports the focused row, so focusing the row under the
      // pointer is what sets the place for Insert.
      ListView->SetItemFocused(items->Item(target));
      SourceFrame->Insert();
    } else {
      SourceFrame->Add();
    }
    return;
  }
  FDragFrom = nullptr;
  // The items are collected as pointers before anything moves, because row indexes stop matching
  // the collection after the first move.
  std::vector<TLockPersistent*> moving;
  for (int32_t i = 0; i < items->Count(); ++i)
    if (items->Item(i)->Selected())
      if (TLockPersistent* item = ItemOf(i)) moving.push_back(item);
  // The order before the drop: rows dropped where they stand (on themselves,
  // or a lone row on the one below it) move nothing and modify nothing.
  std::vector<TLockPersistent*> before;
  for (int32_t i = 0; i < FCollection->GetCount(); ++i) before.push_back(FCollection->GetItem(i));
  for (TLockPersistent* item : moving) {
    const int32_t i = FCollection->IndexOf(item);
    if (i < 0) continue;
    // MoveTo puts the item before the one at the target (the count: at the end).
    if (i != target) FCollection->MoveTo(i, std::min(target, FCollection->GetCount()));
    // An item brought up from below pushes the target item down by one, so the target steps on to
    // keep the order: C and D dropped on B in A B C D E give A C D B E. An item coming from above
    // leaves the index as it is: A and B dropped on D give C A B D E.
    if (i > target && target < FCollection->GetCount()) ++target;
  }
  bool moved = int32_t(before.size()) != FCollection->GetCount();
  for (int32_t i = 0; !moved && i < FCollection->GetCount(); ++i) moved = before[size_t(i)] != FCollection->GetItem(i);
  // As after Move Up and Move Down, the rows are marked by item first, so that UpdateView
  // remembers the moved items and not those now at the old places.
  GetSelection();
  UpdateView(true);
  if (moved) ModifiedInBracket();
}

void TKVPersistentCollectionEditorForm::TreeDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState,
                                                     bool& AAccept) {
  // The palette takes rows of a list but not its own classes, and a drop there deletes the
  // selected rows.
  AAccept = dynamic_cast<TKVDragPersistentCollectionItem*>(ASource) && ListView->SelCount() > 0;
}

void TKVPersistentCollectionEditorForm::TreeDragDrop(TObject*, TObject*, int32_t, int32_t) {
  SourceFrame->SetPrepareForDragFlag(false);
  FDragFrom = nullptr;
  // Runs the same path as the Delete command, so the items leave the designer's selection before
  // they are destroyed and the change is reported.
  DeleteCmdExecute(this);
}

} // namespace Korvane
