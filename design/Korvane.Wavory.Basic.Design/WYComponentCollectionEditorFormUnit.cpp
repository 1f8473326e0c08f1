/*
 * Shows a "count Items" row for a component-list property in the object inspector and edits that
 * list in one shared window. Execute hands the designer and the first selected object's list to
 * SetItems, which watches the components, fills the palette tree and then the rows. A row's Data
 * holds the item interface, and commands change row and list together under FUpdating, then tell
 * the designer of the selection and the modification. FInAddComponent keeps SetItems from
 * replacing the list while a command is talking to the designer. When the list's owner or a
 * watched component is freed elsewhere, Notification empties and hides the window.
 */
#include "WYComponentCollectionEditorFormUnit.h"

#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"

#include <algorithm>

#include <QChar>

#include "Korvane.MainThread.h"
#include "Korvane.Resources.h"
#include "System.Modules.h"
#include "System.PackageInfo.h"
#include "Vcl.Controls.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TWYChannelsPropertyEditor)
KV_CLASS_IMPL(TWYComponentCollectionEditorForm)

namespace {

// The one shared window, or null. The destructor sets it back to null, so a later request makes a
// new window instead of using a dangling pointer.
TWYComponentCollectionEditorForm* GEditor = nullptr;

// Null both for an empty value and for an object that is not a TWYComponentItems; callers treat
// null as an empty list.
TWYComponentItems* AsItems(const TValue& AValue) {
  return AValue.IsEmpty() ? nullptr : dynamic_cast<TWYComponentItems*>(AValue.AsObject());
}

// Data is an untyped pointer cast straight back, so whoever sets it must store an
// IWYComponentItem*. A TComponent* stored there would compile and then be misread, since the two
// base pointers may differ.
IWYComponentItem* ItemOf(TListItem* ARow) { return ARow ? static_cast<IWYComponentItem*>(ARow->Data()) : nullptr; }

// The class's name without its leading "T".
String NameBase(TClass AClass) {
  // "TFoo" gives "Foo", while "Foo" and a lone "T" come back unchanged, so a non-empty name never
  // becomes empty.
  String name = AClass->ClassName();
  return name.size() > 1 && name[0] == 'T' ? name.substr(1) : name;
}

// Moves AItem to position ATo of its list by steps to the neighbour, so the
// items between shift by one (the item's SetIndex exchanges two items).
void MoveItem(IWYComponentItem* AItem, int32_t ATo) {
  if (!AItem) return;
  // With items A,B,C,D,E, moving E from 4 to 1 sets the index to 3, 2 and 1 and leaves A,E,B,C,D;
  // a single exchange would have left A,E,C,D,B. An item with a negative index is not moved at
  // all.
  for (int32_t at = AItem->GetIndex(); at >= 0 && at != ATo;) {
    const int32_t step = at < ATo ? at + 1 : at - 1;
    AItem->SetIndex(step);
    // A step the item did not take ends the walk, because the next step is counted from the
    // position just reached.
    if (AItem->GetIndex() != step) break;
    at = step;
  }
}

// Unicode's classes, whatever the process locale: a name may be typed in any
// script.
bool IsLetter(char32_t C) { return QChar::isLetter(C); }
// Wider than the decimal digits: Qt counts letter-like and other numbers, such as Roman numeral
// characters, as numbers too.
bool IsLetterOrDigit(char32_t C) { return QChar::isLetterOrNumber(C); }

// A group node and a class without an icon of its own.
void DrawClassImages(TImageList* AList) {
  for (int kind = 0; kind < 2; ++kind) {
    TBitmap bmp(16, 16);
    bmp.SetPixelFormat(pf24bit);
    TCanvas* c = bmp.Canvas();
    // The background colour doubles as the mask colour for AddMasked, so what lies outside the
    // rectangle becomes transparent. It is one step off pure white on purpose of the mask: the
    // white inside of the class icon does not match it and stays opaque.
    c->Brush()->SetColor(TColor(0x00FEFEFE));
    c->FillRect(TRect{0, 0, 16, 16});
    c->Pen()->SetColor(clGray);
    c->Brush()->SetColor(kind == 0 ? TColor(0x0060C0F0) : clWhite);
    c->Rectangle(kind == 0 ? 1 : 3, 3, kind == 0 ? 15 : 13, 13);
    AList->AddMasked(&bmp, TColor(0x00FEFEFE));
  }
}

} // namespace

// Whole characters are kept or dropped: a byte of one taken alone left
// broken text in the box.
String CleanComponentNameText(const String& ATyped) {
  String clean;
  for (size_t i = 0; i < ATyped.size();) {
    const size_t at = i;
    const char32_t c = NextUTF8(ATyped, i);
    // The first character kept must be a letter, the later ones may be numbers as well. "1a-b2"
    // gives "ab2": the 1 is dropped while the result is still empty, the dash is dropped anywhere,
    // and the 2 stays.
    if (clean.empty() ? IsLetter(c) : IsLetterOrDigit(c)) clean.append(ATyped, at, i - at);
  }
  return clean;
}

// Gives null when no window exists, for callers that must not cause one to be created.
TWYComponentCollectionEditorForm* ComponentCollectionEditorIfAny() { return GEditor; }

// Made at the first request and owned by Application, so callers must not free it.
TWYComponentCollectionEditorForm* ComponentCollectionEditor() {
  if (!GEditor) GEditor = TWYComponentCollectionEditorForm::Create(Application);
  return GEditor;
}

// ---------------------------------------------------------------------------
// TWYChannelsPropertyEditor

std::vector<String> TWYChannelsPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  // Asking for the row's text already creates the window, hidden; its result is not needed here.
  ComponentCollectionEditor();
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TWYComponentItems* items = AsItems(v);
    const int32_t n = items ? items->GetCount() : 0;
    // A missing list counts as 0, so the texts run "0 Items", "1 Item", "2 Items". There is one
    // text per instance value, in the same order.
    result.push_back(n == 1 ? String("1 Item") : IntToStr(n) + " Items");
  }
  return result;
}

// The stored information of the property decides where there is some; otherwise a missing or empty
// list is the default.
std::vector<bool> TWYChannelsPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  const std::vector<TIsDefaultByStrored> stored = GetIsDefaultsByStored(AObjects);
  const std::vector<TValue> values = GetInstanceValues(AObjects);
  std::vector<bool> result;
  for (size_t i = 0; i < values.size(); ++i) {
    // The stored results are matched to the values by index, and the size test covers a shorter
    // list of them.
    if (i < stored.size() && stored[i].HasStored) {
      result.push_back(stored[i].IsDefault);
      continue;
    }
    TWYComponentItems* items = AsItems(values[i]);
    result.push_back(!items || items->GetCount() == 0);
  }
  return result;
}

void TWYChannelsPropertyEditor::Activate() {
  TSinglePropertyEditor::Activate();
  ComponentCollectionEditor();
}

void TWYChannelsPropertyEditor::Execute(const Ref<IInterface>&) {
  // With several objects selected, the window edits the list of the first one. With no value it
  // gets null and opens without rows or palette.
  TWYComponentCollectionEditorForm* form = ComponentCollectionEditor();
  const std::vector<TValue> values = GetInstanceValues();
  // The list is set before Show because FormShow fills the palette from the list held at that
  // moment.
  form->SetItems(GetDesigner(), values.empty() ? nullptr : AsItems(values.front()));
  form->Show();
}

// ---------------------------------------------------------------------------
// The window

TWYComponentCollectionEditorForm::TWYComponentCollectionEditorForm(TComponent* AOwner) : TForm(AOwner) {
  using F = TWYComponentCollectionEditorForm;
  SetCaption("Components editor");
  SetBounds(100, 100, 463, 258);
  SetClientSize(463, 258);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
  Constraints()->SetMinWidth(300);
  Constraints()->SetMinHeight(237);
  OnShow = TNotifyEvent(this, &F::FormShow);

  ClassesImageList = TImageList::Create(this);
  // These two drawings must enter the list first: image 0 is used for group nodes and image 1 for
  // classes without their own icon, and FillPalette keeps just these two when it clears the rest.
  DrawClassImages(ClassesImageList);
  StateImageList = TImageList::Create(this);
  AddEnableStateImages(StateImageList);

  ActionList = TActionList::Create(this);
  // Builds an action of this window with its execute and update handlers; a shortcut of 0 means
  // none is set.
  auto action = [this](const char* ACaption, TShortCut AShortCut, void (F::*AExecute)(TObject*),
                       void (F::*AUpdate)(TObject*)) {
    TAction* a = TAction::Create(this);
    a->SetActionList(ActionList);
    a->SetCaption(ACaption);
    if (AShortCut) a->SetShortCut(AShortCut);
    a->OnExecute = TNotifyEvent(this, AExecute);
    a->OnUpdate = TNotifyEvent(this, AUpdate);
    return a;
  };
  // Add is created before the others because its update handler also refreshes the window state
  // and counts on being reached first.
  AddAction = action("&Add", 0, &F::AddActionExecute, &F::AddActionUpdate);
  InsertAction = action("&Insert", 0, &F::InsertActionExecute, &F::InsertActionUpdate);
  DeleteAction = action("&Delete", 0, &F::DeleteActionExecute, &F::DeleteActionUpdate);
  UpAction = action("&Up", ShortCut(VK_UP, {ssCtrl}), &F::UpActionExecute, &F::UpActionUpdate);
  DownAction = action("Do&wn", ShortCut(VK_DOWN, {ssCtrl}), &F::DownActionExecute, &F::DownActionUpdate);

  // Builds a popup menu from actions; a null entry becomes a separator line.
  auto menu = [this](std::initializer_list<TAction*> AActions) {
    TPopupMenu* m = TPopupMenu::Create(this);
    for (TAction* a : AActions) {
      auto* item = TMenuItem::Create(m);
      if (a)
        item->SetAction(a);
      else
        item->SetCaption("-");
      m->Items()->Add(item);
    }
    return m;
  };
  ListPopupMenu = menu({AddAction, InsertAction, DeleteAction, nullptr, DownAction, UpAction});
  TreePopupMenu = menu({AddAction, InsertAction});

  // The palette column on the right.
  PalettePanel = TPanel::Create(this);
  PalettePanel->SetParent(this);
  PalettePanel->SetWidth(150);
  PalettePanel->SetAlign(alRight);
  PalettePanel->SetBevelOuter(bvNone);
  PalettePanel->SetCaption("");
  HeaderPanel = TPanel::Create(this);
  HeaderPanel->SetParent(PalettePanel);
  HeaderPanel->SetHeight(17);
  HeaderPanel->SetAlign(alTop);
  HeaderPanel->SetBevelOuter(bvNone);
  HeaderPanel->SetCaption("Type");
  NamePanel = TPanel::Create(this);
  NamePanel->SetParent(PalettePanel);
  NamePanel->SetHeight(42);
  NamePanel->SetAlign(alBottom);
  NamePanel->SetBevelOuter(bvNone);
  NamePanel->SetCaption("");
  NameLabel = TLabel::Create(this);
  NameLabel->SetParent(NamePanel);
  NameLabel->SetBounds(2, 2, 80, 13);
  NameLabel->SetCaption("&Rename as :");
  NameEdit = TEdit::Create(this);
  NameEdit->SetParent(NamePanel);
  NameEdit->SetBounds(2, 17, 146, 21);
  NameEdit->SetText("");
  // The key filter refuses single characters, and the change handler cleans whatever arrives
  // another way, such as pasted text.
  NameEdit->OnKeyPress = TKeyPressEvent(this, &F::NameEditKeyPress);
  NameEdit->OnChange = TNotifyEvent(this, &F::NameEditChange);
  NameLabel->SetFocusControl(NameEdit);
  TreeView = TTreeView::Create(this);
  TreeView->SetParent(PalettePanel);
  TreeView->SetAlign(alClient);
  TreeView->SetReadOnly(true);
  TreeView->SetIndent(19);
  TreeView->SetHideSelection(false);
  TreeView->SetImages(ClassesImageList);
  TreeView->SetPopupMenu(TreePopupMenu);
  // A double click calls the handler directly and so bypasses the action's enabled state;
  // AddActionExecute checks its conditions itself for this reason.
  TreeView->OnDblClick = TNotifyEvent(this, &F::AddActionExecute);
  TreeView->OnMouseDown = TMouseEvent(this, &F::TreeMouseDown);
  TreeView->OnMouseMove = TMouseMoveEvent(this, &F::ControlMouseMove);
  TreeView->OnMouseUp = TMouseEvent(this, &F::ControlMouseUp);
  TreeView->OnDragOver = TDragOverEvent(this, &F::TreeDragOver);
  TreeView->OnDragDrop = TDragDropEvent(this, &F::TreeDragDrop);

  Splitter = TSplitter::Create(this);
  Splitter->SetParent(this);
  Splitter->SetAlign(alRight);

  // The button column.
  ButtonPanel = TPanel::Create(this);
  ButtonPanel->SetParent(this);
  ButtonPanel->SetWidth(79);
  ButtonPanel->SetAlign(alRight);
  ButtonPanel->SetBevelOuter(bvNone);
  ButtonPanel->SetCaption("");
  // The lambda below takes this by reference and advances it, so the five buttons stand at 8, 40,
  // 72, 104 and 136.
  int32_t y = 8;
  auto button = [&](TAction* AAction) {
    auto* b = TButton::Create(this);
    b->SetParent(ButtonPanel);
    b->SetBounds(7, y, 65, 25);
    b->SetAction(AAction);
    y += 32;
    return b;
  };
  AddButton = button(AddAction);
  InsertButton = button(InsertAction);
  DeleteButton = button(DeleteAction);
  UpButton = button(UpAction);
  DownButton = button(DownAction);
  CloseButton = TButton::Create(this);
  CloseButton->SetParent(ButtonPanel);
  // The top is 225 in a client height of 258, which leaves 8 below the 25 high button; the bottom
  // anchor keeps that gap when the window is resized.
  CloseButton->SetBounds(7, 258 - 33, 65, 25);
  CloseButton->SetAnchors({akLeft, akBottom});
  CloseButton->SetCaption("OK");
  // Enter and Esc both press this button and hide the window. Both roles are taken away while a
  // row's name is edited, so that the keys reach the edit box.
  CloseButton->SetDefault(true);
  CloseButton->SetCancel(true);
  CloseButton->SetModalResult(mrOk);
  CloseButton->OnClick = TNotifyEvent(this, &F::CloseButtonClick);

  ListView = TListView::Create(this);
  ListView->SetParent(this);
  ListView->SetAlign(alClient);
  ListView->SetViewStyle(vsReport);
  ListView->SetRowSelect(true);
  ListView->SetHideSelection(false);
  ListView->SetColumnClick(false);
  ListView->SetSmallImages(ClassesImageList);
  ListView->SetStateImages(StateImageList);
  ListView->SetPopupMenu(ListPopupMenu);
  TListColumn* name = ListView->Columns()->Add();
  name->SetCaption("Name");
  name->SetAutoSize(true);
  TListColumn* type = ListView->Columns()->Add();
  type->SetCaption("Type");
  type->SetWidth(130);
  // Selecting a row from code raises this event as well, which is why code that rebuilds or moves
  // rows sets FUpdating around it.
  ListView->OnSelectItem = TLVSelectItemEvent(this, &F::ListViewSelectItem);
  ListView->OnEnter = TNotifyEvent(this, &F::ListViewEnter);
  ListView->OnEditing = TLVEditingEvent(this, &F::ListViewEditing);
  ListView->OnEdited = TLVEditedEvent(this, &F::ListViewEdited);
  ListView->OnKeyDown = TKeyEvent(this, &F::ListViewKeyDown);
  ListView->OnMouseDown = TMouseEvent(this, &F::ListViewMouseDown);
  ListView->OnMouseMove = TMouseMoveEvent(this, &F::ControlMouseMove);
  ListView->OnMouseUp = TMouseEvent(this, &F::ControlMouseUp);
  ListView->OnDragOver = TDragOverEvent(this, &F::ListViewDragOver);
  ListView->OnDragDrop = TDragDropEvent(this, &F::ListViewDragDrop);
}

TWYComponentCollectionEditorForm::~TWYComponentCollectionEditorForm() {
  // ListViewEdited may have left a queued call that captured this window; it must go before the
  // window does.
  RemoveMainThreadExecute(this);
  // Unregisters directly instead of through Listen, which would erase from the vector while it is
  // being walked.
  for (auto c = FListened.rbegin(); c != FListened.rend(); ++c) (*c)->RemoveFreeNotification(this);
  FListened.clear();
  FListenedSet.clear();
  if (GEditor == this) GEditor = nullptr;
}

// Registers or unregisters for a component's free notification, at most once per component. The
// set answers whether it is watched and the vector keeps the order; both must change together. A
// null component, a second "on" and an "off" for an unwatched one do nothing.
void TWYComponentCollectionEditorForm::Listen(TComponent* AComponent, bool AOn) {
  if (!AComponent) return;
  if (AOn && FListenedSet.insert(AComponent).second) {
    AComponent->FreeNotification(this);
    FListened.push_back(AComponent);
  } else if (!AOn && FListenedSet.erase(AComponent)) {
    AComponent->RemoveFreeNotification(this);
    // The search runs from the back because watching is mostly undone in reverse order. A reverse
    // iterator's base lies one element further on, hence the step back to the element found.
    FListened.erase(std::find(FListened.rbegin(), FListened.rend(), AComponent).base() - 1);
  }
}

void TWYComponentCollectionEditorForm::ListenToNone() {
  // Counting down keeps the remaining indexes valid, since Listen erases the element it is given,
  // here the last one.
  for (size_t i = FListened.size(); i-- > 0;) Listen(FListened[i], false);
}

void TWYComponentCollectionEditorForm::ListenToList(bool AOn) {
  if (!FItems) return;
  // Left in the reverse of the order listened in.
  if (AOn) Listen(FCurrentOwner, true);
  // Switching off runs the indexes backwards: for three items 2, 1, 0, then the owner, which was
  // the first to be watched.
  const int32_t count = FItems->GetCount();
  for (int32_t k = 0; k < count; ++k)
    if (IWYComponentItem* item = FItems->GetItem(AOn ? k : count - 1 - k)) Listen(item->GetComponentInstance(), AOn);
  if (!AOn) Listen(FCurrentOwner, false);
}

void TWYComponentCollectionEditorForm::SetItems(const Ref<IDesigner>& ADesigner, TWYComponentItems* AItems) {
  // The designer may react to a selection or a deletion made by this window by setting a list
  // again; while a command is in that stretch the call is ignored.
  if (FInAddComponent > 0) return;
  if (AItems && AItems == FItems) {
    // Shown again: sub-components may have joined or left the list
    // elsewhere (a list owner set in the inspector, a paste), so the rows
    // and the components watched are those of the list as it is now.
    TComponent* selected = RowComponent(ListView->Selected());
    // Releases by what was recorded rather than by the list, since components that have left the
    // list can no longer be found through it.
    ListenToNone();
    FDesigner = ADesigner;
    ListenToList(true);
    FillRows();
    // The row chosen before stays chosen while its component is still listed.
    TListItems* rows = ListView->Items();
    for (int32_t i = 0; selected && i < rows->Count(); ++i)
      if (RowComponent(rows->Item(i)) == selected) {
        // Keeps the restored selection from being sent to the designer as if the user had clicked
        // the row.
        FUpdating = true;
        ListView->SetSelected(rows->Item(i));
        ListView->SetItemFocused(rows->Item(i));
        rows->Item(i)->MakeVisible(false);
        FUpdating = false;
        break;
      }
    return;
  }
  if (FItems) {
    // Must come before FItems and FCurrentOwner are replaced, because ListenToList reads both to
    // find what to release.
    ListenToList(false);
    SetCaption("Components editor");
  }
  FItems = AItems;
  FDesigner = ADesigner;
  FCurrentOwner = AItems ? AItems->Owner() : nullptr;
  if (FItems) {
    ListenToList(true);
    SetCaption("Components editor : " + (FCurrentOwner ? FCurrentOwner->Name() : String()));
  }
  // The palette goes first: rows look up their icons in the tree's nodes, and with the old tree
  // they would get the fallback or an outdated image index.
  FillPalette();
  FillRows();
}

// Lets go of list, owner and designer and empties the rows. After this the commands do nothing, as
// they need either a list or a selected row.
void TWYComponentCollectionEditorForm::ClearPoint() {
  if (FItems) ListenToList(false);
  // Releases what the list walk did not reach: components that left the list, or all of them when
  // Notification has already set FItems to null.
  ListenToNone();
  FCurrentOwner = nullptr;
  FItems = nullptr;
  FDesigner = nullptr;
  FUpdating = true;
  ListView->Items()->Clear();
  FUpdating = false;
  SetCaption("Components editor");
}

void TWYComponentCollectionEditorForm::Notification(TComponent* AComponent, TOperation AOperation) {
  TForm::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // Only the owner and the shown sub-components are listened to; a going
  // component is compared, never asked anything.
  const bool listened = FListenedSet.erase(AComponent) > 0;
  if (listened) FListened.erase(std::find(FListened.rbegin(), FListened.rend(), AComponent).base() - 1);
  if (!FItems || !listened) return;
  if (AComponent == FCurrentOwner) {
    // With the list forgotten, ClearPoint skips its walk over the items of an owner that is going
    // away.
    FItems = nullptr;
    FDesigner = nullptr;
  }
  ClearPoint();
  Hide();
}

// Reads the registry again at each show, so the tree offers the classes registered by then.
void TWYComponentCollectionEditorForm::FormShow(TObject*) { FillPalette(); }

// The window is hidden, not freed, and keeps its list; Execute shows the same window again.
void TWYComponentCollectionEditorForm::CloseButtonClick(TObject*) { Hide(); }

// ---------------------------------------------------------------------------
// Palette and rows

void TWYComponentCollectionEditorForm::FillPalette() {
  // Builds a two-level tree, groups above classes, from the classes registered for the list's own
  // class. With no list the tree stays empty.
  TTreeNodes* nodes = TreeView->Items();
  nodes->BeginUpdate();
  nodes->Clear();
  while (ClassesImageList->Count() > 2) ClassesImageList->Delete(ClassesImageList->Count() - 1);
  if (FItems) {
    const TClass listClass = FItems->ClassType();
    const int32_t count = WYGetRegisteredCollectionComponentCount(listClass);
    for (int32_t i = 0; i < count; ++i) {
      const String group = WYGetRegisteredCollectionComponentGroupName(listClass, i);
      const TClass cls = WYGetRegisteredCollectionComponent(listClass, i);
      if (!cls) continue;
      TTreeNode* root = nullptr;
      // An existing group node is reused, so registrations of one group share a node even when
      // those of another group lie between them.
      for (TTreeNode* n = nodes->GetFirstNode(); n && !root; n = n->GetNextSibling())
        if (n->Text() == group) root = n;
      if (!root) {
        root = nodes->Add(nullptr, group);
        root->SetImageIndex(0);
        root->SetSelectedIndex(0);
      }
      // The child's Data carries the class reference, which SelectedClass casts back. Group nodes
      // carry none.
      TTreeNode* node = nodes->AddChildObject(root, cls->ClassName(), const_cast<void*>(static_cast<const void*>(cls)));
      // The icon's resource name is the class name in upper case plus "16", so TFoo looks for
      // "TFOO16".
      FResourceName = UpperCase(cls->ClassName()) + "16";
      // Index 1, the drawn class icon, stays in use unless a bitmap is found below.
      FResourceIndex = 1;
      CXBitmap found;
      // Returning true goes on to the next module and false stops, so the first module that has
      // the bitmap supplies it.
      EnumModules([&](HMODULE AModule) {
        CXBitmap bitmap;
        if (!GetBMPResImageByName(AModule, FResourceName, bitmap) || !bitmap) return true;
        found = bitmap;
        return false;
      });
      if (found) {
        TBitmap bmp;
        bmp.AssignCXImage(*found);
        bmp.SetSize(16, 16);
        bmp.SetPixelFormat(pf24bit);
        FResourceIndex = ClassesImageList->AddMasked(&bmp, clDefault);
      }
      node->SetImageIndex(FResourceIndex);
      node->SetSelectedIndex(FResourceIndex);
    }
  }
  nodes->EndUpdate();
}

// Finds the image through the palette node with this class name. Group nodes are passed over, so a
// group named like a class does not match; a class not in the palette gets image 1.
int32_t TWYComponentCollectionEditorForm::ClassImage(const String& AClassName) const {
  for (int32_t i = 0; i < TreeView->Items()->Count(); ++i) {
    TTreeNode* n = TreeView->Items()->Item(i);
    if (n->Parent() && n->Text() == AClassName) return n->ImageIndex();
  }
  return 1;
}

// Null for no row and for a row whose Data has been cleared.
TComponent* TWYComponentCollectionEditorForm::RowComponent(TListItem* AItem) const {
  IWYComponentItem* item = ItemOf(AItem);
  return item ? item->GetComponentInstance() : nullptr;
}

// Brings name and enable state up to date from the component. It writes only what differs, because
// the idle update calls it over and over for the selected row.
void TWYComponentCollectionEditorForm::UpdateRow(TListItem* AItem) {
  TComponent* c = RowComponent(AItem);
  if (!c) return;
  if (AItem->Caption() != c->Name()) AItem->SetCaption(c->Name());
  const int32_t state = EnableStateImage(c, AItem->StateIndex());
  if (AItem->StateIndex() != state) AItem->SetStateIndex(state);
}

// Makes a row without selecting it, before ABefore or at the end when that is null. The first
// sub-item holds the class name.
TListItem* TWYComponentCollectionEditorForm::MakeRow(IWYComponentItem* AItem, TListItem* ABefore) {
  TListItems* rows = ListView->Items();
  TListItem* row = ABefore ? rows->Insert(ABefore->Index()) : rows->Add();
  TComponent* c = AItem->GetComponentInstance();
  row->SetImageIndex(ClassImage(c->ClassName()));
  row->SetCaption(c->Name());
  row->SubItems()->Add(c->ClassName());
  // Set before UpdateRow, which reaches the component through Data. The row holds a plain pointer
  // and no reference, so it must be cleared or removed before the item dies.
  row->SetData(AItem);
  UpdateRow(row);
  return row;
}

// Also selects the new row, so callers set FUpdating first and report the selection themselves
// once the row is complete.
TListItem* TWYComponentCollectionEditorForm::AddRow(IWYComponentItem* AItem, TListItem* ABefore) {
  TListItem* row = MakeRow(AItem, ABefore);
  ListView->SetSelected(row);
  ListView->SetItemFocused(row);
  row->MakeVisible(false);
  return row;
}

void TWYComponentCollectionEditorForm::FillRows() {
  TListItems* rows = ListView->Items();
  // Clearing and selecting both raise selection events; with this set they do not reach the
  // designer.
  FUpdating = true;
  rows->BeginUpdate();
  rows->Clear();
  // Each row is made as AddRow makes it, but only the last one is chosen:
  // choosing each in turn let every row go of the one before it (a walk of
  // all rows per row).
  TListItem* last = nullptr;
  if (FItems)
    for (int32_t i = 0; i < FItems->GetCount(); ++i)
      if (IWYComponentItem* item = FItems->GetItem(i)) last = MakeRow(item, nullptr);
  if (last) {
    ListView->SetSelected(last);
    ListView->SetItemFocused(last);
  }
  rows->EndUpdate();
  FUpdating = false;
}

void TWYComponentCollectionEditorForm::UpdateActions() { ActionList->UpdateActions(); }

void TWYComponentCollectionEditorForm::UpdateWindowState() {
  if (TListItem* row = ListView->Selected()) UpdateRow(row);
  const bool editing = ListView->IsEditing();
  // During a name edit Enter and Esc belong to the edit box; with OK still default and cancel they
  // would hide the window instead.
  CloseButton->SetDefault(!editing);
  CloseButton->SetCancel(!editing);
}

// Null when nothing or a group node is selected, which disables Add and Insert.
TClass TWYComponentCollectionEditorForm::SelectedClass() const {
  TTreeNode* n = TreeView->Selected();
  return n && n->Parent() ? static_cast<TClass>(n->Data()) : nullptr;
}

void TWYComponentCollectionEditorForm::AddActionUpdate(TObject*) {
  // The first command the idle update reaches: the window's own state goes
  // with it (an edit ended by Esc tells nothing else that OK is the default
  // and cancel button again).
  UpdateWindowState();
  AddAction->SetEnabled(FItems && SelectedClass());
}
void TWYComponentCollectionEditorForm::InsertActionUpdate(TObject*) {
  InsertAction->SetEnabled(FItems && SelectedClass() && ListView->Selected());
}
void TWYComponentCollectionEditorForm::DeleteActionUpdate(TObject*) {
  DeleteAction->SetEnabled(FItems && ListView->Selected());
}
// Disabled while a name is edited, so that Ctrl+Up does not move the row under the open edit box.
void TWYComponentCollectionEditorForm::UpActionUpdate(TObject*) {
  TListItem* row = ListView->Selected();
  UpAction->SetEnabled(ListView->Items()->Count() > 1 && !ListView->IsEditing() && row && row->Index() > 0);
}
void TWYComponentCollectionEditorForm::DownActionUpdate(TObject*) {
  TListItem* row = ListView->Selected();
  DownAction->SetEnabled(ListView->Items()->Count() >= 2 && row && !ListView->IsEditing() &&
                         row->Index() < ListView->Items()->Count() - 1);
}

// ---------------------------------------------------------------------------
// Commands

TComponent* TWYComponentCollectionEditorForm::CreateSubComponent(TClass AClass) {
  // The new component gets the owner of the list's owner, making it a sibling of that owner and
  // not its child.
  TComponent* listOwner = FItems->Owner();
  TComponent* owner = listOwner ? listOwner->Owner() : nullptr;
  auto* c = static_cast<TComponent*>(AClass->CreateInstance<TComponent*>(owner));
  try {
    // Design state is set before the component is named, parented or put in the list, so these
    // steps already run as at design time.
    c->SetDesigning(true, true);
    // The designer takes the base as given: the class's name without its "T".
    if (FDesigner) c->SetName(FDesigner->UniqueName(NameBase(AClass)));
    if (auto* control = dynamic_cast<TControl*>(c)) {
      control->SetLeft(0);
      control->SetTop(0);
    }
    Ref<IWYComponentItem> item;
    // A registered class that does not implement the item interface fails here, before anything
    // has been added to the list.
    if (!Supports(static_cast<TObject*>(c), item)) throw EInvalidCast();
    item->SetList(FItems);
    // A control item stands in the list owner's window, as one read from a
    // diagram does (its parent component is given as its parent window):
    // else what it takes from its parent (ParentColor, ParentFont), its tab
    // order and its alignment changed when the diagram was saved and opened,
    // pasted, or an undo read it again.
    if (auto* control = dynamic_cast<TControl*>(c))
      if (auto* window = dynamic_cast<TWinControl*>(listOwner)) control->SetParent(window);
    // A name typed in the box replaces the one made from the class name. It too passes through
    // UniqueName, and without a designer it is not used.
    if (!NameEdit->Text().empty() && FDesigner) c->SetName(FDesigner->UniqueName(NameEdit->Text()));
  } catch (...) {
    // A component that failed at any step is freed before the exception goes on, so no half-made
    // one stays behind.
    FreeObject(c);
    throw;
  }
  // Watching starts after the last step that can fail in the block above; freeing a failed
  // component there does not make Notification close the window.
  Listen(c, true);
  return c;
}

void TWYComponentCollectionEditorForm::AddActionExecute(TObject*) {
  const TClass cls = SelectedClass();
  if (!cls || !FItems) return;
  // Held over creation and selection, and taken back on both the normal and the caught path; a
  // missed decrement would make SetItems ignore every later call.
  ++FInAddComponent;
  try {
    TComponent* c = CreateSubComponent(cls);
    Ref<IWYComponentItem> item;
    Supports(static_cast<TObject*>(c), item);
    FUpdating = true;
    AddRow(item.Get(), nullptr);
    FUpdating = false;
    // Has to follow the reset of FUpdating, since SelectionToDesigner returns at once while that
    // is set.
    SelectionToDesigner();
    if (FDesigner) FDesigner->Modified();
  } catch (Exception& e) {
    FUpdating = false;
    --FInAddComponent;
    Application->ShowException(e);
    return;
  }
  --FInAddComponent;
}

void TWYComponentCollectionEditorForm::InsertActionExecute(TObject*) {
  const TClass cls = SelectedClass();
  TListItem* before = ListView->Selected();
  if (!cls || !FItems || !before) return;
  try {
    // Read before the new row is inserted, which pushes this row down by one and leaves the new
    // one at this index.
    const int32_t index = before->Index();
    TComponent* c = CreateSubComponent(cls);
    Ref<IWYComponentItem> item;
    Supports(static_cast<TObject*>(c), item);
    FUpdating = true;
    TListItem* row = AddRow(item.Get(), before);
    // The row already stands in its place; this moves the item to the same index in the list, so
    // rows and list agree.
    MoveItem(item.Get(), index);
    ListView->SetItemFocused(row);
    FUpdating = false;
    SelectionToDesigner();
    if (FDesigner) FDesigner->Modified();
  } catch (Exception& e) {
    FUpdating = false;
    Application->ShowException(e);
  }
}

void TWYComponentCollectionEditorForm::DeleteActionExecute(TObject*) {
  TListItem* row = ListView->Selected();
  TComponent* c = RowComponent(row);
  if (!row || !c) return;
  // Stops watching before the component is freed; otherwise Notification would take the deletion
  // for an outside one, empty the window and hide it.
  Listen(c, false);
  ++FInAddComponent;
  // The designer lets go of the component before it is deleted, and the counter keeps its reaction
  // from setting another list.
  if (FDesigner) FDesigner->SetSelection(TObjectList());
  --FInAddComponent;
  row->SetData(nullptr);
  TListItems* rows = ListView->Items();
  // After the deletion the same index names the row below. Of three rows, deleting row 1 selects
  // the former row 2, and deleting row 2 selects row 1.
  const int32_t index = row->Index();
  FUpdating = true;
  rows->Delete(index);
  // The next row below, else the one above.
  TListItem* next = index < rows->Count() ? rows->Item(index) : index > 0 ? rows->Item(index - 1) : nullptr;
  if (next) {
    ListView->SetSelected(next);
    ListView->SetItemFocused(next);
    next->MakeVisible(false);
  }
  FUpdating = false;
  try {
    if (FDesigner)
      FDesigner->DeleteComponent(c);
    else
      FreeObject(c);
  } catch (Exception& e) {
    Application->ShowException(e);
  }
  // Sent after the deletion, when the designer can take the new selection. With no row left its
  // selection stays empty, as set above.
  if (next) SelectionToDesigner();
}

// Swaps the contents of two rows, not the row objects, then makes the list follow. Pointers to the
// rows stay valid but stand for the other item afterwards.
void TWYComponentCollectionEditorForm::ExchangeRows(TListItem* A, TListItem* B) {
  if (!A || !B || A == B) return;
  IWYComponentItem* a = ItemOf(A);
  IWYComponentItem* b = ItemOf(B);
  const int32_t indexA = A->Index(), indexB = B->Index();
  // Taken now because the selection is set anew at the end.
  const bool selectedA = A->Selected();
  FUpdating = true;
  ListView->Items()->BeginUpdate();
  const String caption = A->Caption(), type = A->SubItems()->Count() ? A->SubItems()->Strings(0) : String();
  const int32_t image = A->ImageIndex(), state = A->StateIndex();
  A->SetCaption(B->Caption());
  A->SubItems()->Clear();
  A->SubItems()->Add(B->SubItems()->Count() ? B->SubItems()->Strings(0) : String());
  A->SetImageIndex(B->ImageIndex());
  A->SetStateIndex(B->StateIndex());
  A->SetData(b);
  B->SetCaption(caption);
  B->SubItems()->Clear();
  B->SubItems()->Add(type);
  B->SetImageIndex(image);
  B->SetStateIndex(state);
  B->SetData(a);
  ListView->Items()->EndUpdate();
  // The list order follows the rows.
  if (b) b->SetIndex(indexA);
  // For neighbours the exchange above has already placed this item: moving row 2 up sets the other
  // item to index 2, which brings this one to 1. A second call is needed only if it is not there
  // yet.
  if (a && a->GetIndex() != indexB) a->SetIndex(indexB);
  // The selection follows the item, which now sits in the other row.
  TListItem* selected = selectedA ? B : A;
  ListView->SetSelected(selected);
  ListView->SetItemFocused(selected);
  selected->MakeVisible(false);
  FUpdating = false;
  if (FDesigner) FDesigner->Modified();
}

void TWYComponentCollectionEditorForm::UpActionExecute(TObject*) {
  TListItem* row = ListView->Selected();
  if (row && row->Index() > 0) ExchangeRows(row, ListView->Items()->Item(row->Index() - 1));
}

void TWYComponentCollectionEditorForm::DownActionExecute(TObject*) {
  TListItem* row = ListView->Selected();
  if (row && row->Index() < ListView->Items()->Count() - 1)
    ExchangeRows(row, ListView->Items()->Item(row->Index() + 1));
}

void TWYComponentCollectionEditorForm::ToggleEnable(TListItem* AItem) {
  // Rows showing another state image than 0 or 1 have nothing to switch, and neither does a
  // component without IEnableItem.
  if (!AItem || (AItem->StateIndex() != 0 && AItem->StateIndex() != 1)) return;
  Ref<IEnableItem> enable;
  TComponent* c = RowComponent(AItem);
  if (!c || !Supports(static_cast<TObject*>(c), enable)) return;
  enable->SetIsEnabled(!enable->IsEnabled());
  if (FDesigner) FDesigner->Modified();
  UpdateRow(AItem);
}

// Makes the selected row's component the designer's selection, or clears that selection when no
// row is chosen. Silent while rows are being changed by code.
void TWYComponentCollectionEditorForm::SelectionToDesigner() {
  if (FUpdating || !FDesigner) return;
  TComponent* c = RowComponent(ListView->Selected());
  // The designer may answer a new selection by calling back; the counter makes SetItems ignore
  // that, and the catch restores it before the exception goes on.
  ++FInAddComponent;
  try {
    FDesigner->SetSelection(c ? TObjectList{c} : TObjectList());
  } catch (...) {
    --FInAddComponent;
    throw;
  }
  --FInAddComponent;
}

// ---------------------------------------------------------------------------
// List, tree and name box events

void TWYComponentCollectionEditorForm::ListViewSelectItem(TObject*, TListItem*, bool) { SelectionToDesigner(); }

// Entering the list repeats its selection to the designer, where something else may have been
// selected in the meantime.
void TWYComponentCollectionEditorForm::ListViewEnter(TObject*) { SelectionToDesigner(); }

void TWYComponentCollectionEditorForm::ListViewEditing(TObject*, TListItem*, bool& AAllowEdit) {
  // A press that ends the edit must not begin a drag, so dragging is off until the edit is over.
  FEnableDrag = false;
  FPrepareForDragFlag = false;
  CloseButton->SetDefault(false);
  CloseButton->SetCancel(false);
  AAllowEdit = true;
}

void TWYComponentCollectionEditorForm::ListViewEdited(TObject*, TListItem* AItem, String& AText) {
  TComponent* c = RowComponent(AItem);
  // Kept apart because AText is overwritten below while the message still needs what was typed.
  const String typed = AText;
  if (c) {
    try {
      // An edit that leaves the name as it is changes nothing: no rename, no
      // modification (no undo step) for the designer.
      const String before = c->Name(), name = Trim(typed);
      if (name != before) {
        c->SetName(name);
        if (FDesigner && c->Name() != before) FDesigner->Modified();
      }
    } catch (Exception&) {
      FPrepareForDragFlag = false;
      // A drag in progress is cancelled before the message box opens and takes the mouse.
      if (DragObjectInProgress()) CancelDrag();
      MessageDlg("Invalid name : " + typed, mtError, {mbOK});
    }
    // The component has the last word on the text: after a refused name the row shows the old one
    // again.
    AText = c->Name();
    AItem->SetCaption(AText);
  }
  CloseButton->SetDefault(true);
  CloseButton->SetCancel(true);
  FPrepareForDragFlag = false;
  // Goes through MainThreadExecute instead of a plain assignment; a press arriving while the flag
  // is still off just turns it on again in the mouse-down handlers.
  MainThreadExecute(this, true, [this] { FEnableDrag = true; });
}

void TWYComponentCollectionEditorForm::ListViewKeyDown(TObject*, uint16_t& AKey, TShiftState AShift) {
  if (AKey == VK_SPACE && AShift.IsEmpty() && !ListView->IsEditing()) {
    ToggleEnable(ListView->Selected());
    // Uses up the key, so the list view does not act on Space as well.
    AKey = 0;
  }
}

void TWYComponentCollectionEditorForm::ListViewMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X,
                                                         int32_t Y) {
  if (AButton != mbLeft) return;
  // The first press after a name edit is spent on switching dragging back on and prepares no drag.
  if (!FEnableDrag) {
    FEnableDrag = true;
    return;
  }
  const THitTests hit = ListView->GetHitTestInfoAt(X, Y);
  TListItem* row = ListView->GetItemAt(X, Y);
  // A click on the state icon switches the component on or off and never prepares a drag.
  if (hit.Contains(htOnStateIcon)) {
    ToggleEnable(row);
    return;
  }
  if (row && (hit.Contains(htOnItem) || hit.Contains(htOnIcon) || hit.Contains(htOnLabel))) {
    // Nothing is dragged yet: ControlMouseMove begins the drag once the mouse has moved far enough
    // from this point.
    FPrepareForDragFlag = true;
    FMouseDownPoint = TPoint{X, Y};
  }
}

void TWYComponentCollectionEditorForm::TreeMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X,
                                                     int32_t Y) {
  if (AButton != mbLeft) return;
  if (!FEnableDrag) {
    FEnableDrag = true;
    return;
  }
  TTreeNode* node = TreeView->GetNodeAt(X, Y);
  // Group nodes stand for no class and cannot be dragged.
  if (node && node->Parent()) {
    FPrepareForDragFlag = true;
    FMouseDownPoint = TPoint{X, Y};
  }
}

void TWYComponentCollectionEditorForm::ControlMouseMove(TObject* ASender, TShiftState, int32_t X, int32_t Y) {
  if (!FPrepareForDragFlag) return;
  const int32_t threshold = Mouse->DragThreshold();
  // The distance must exceed the threshold in one direction: with a threshold of 5, a move by 5 is
  // still a click and one by 6 begins the drag.
  if (std::abs(X - FMouseDownPoint.X) <= threshold && std::abs(Y - FMouseDownPoint.Y) <= threshold) return;
  FPrepareForDragFlag = false;
  auto* control = dynamic_cast<TControl*>(ASender);
  if (!control) return;
  // Set before BeginDrag, because the drag handlers use it to tell a palette class from a list
  // row.
  FDragFrom = control;
  control->BeginDrag(true, 0);
}

void TWYComponentCollectionEditorForm::ControlMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t,
                                                      int32_t) {
  if (AButton == mbLeft) FPrepareForDragFlag = false;
}

void TWYComponentCollectionEditorForm::ListViewDragOver(TObject*, TObject*, int32_t, int32_t, TDragState,
                                                        bool& AAccept) {
  // Accepts anything; the drop handler sorts out the source and the position.
  AAccept = true;
}

void TWYComponentCollectionEditorForm::ListViewDragDrop(TObject*, TObject*, int32_t X, int32_t Y) {
  FPrepareForDragFlag = false;
  const bool fromPalette = FDragFrom == TreeView;
  // A class dropped from the palette is added at the end, wherever in the list it was dropped.
  if (fromPalette) AddActionExecute(this);
  FDragFrom = nullptr;
  if (fromPalette) return;
  TListItem* target = ListView->GetItemAt(X, Y);
  const THitTests hit = ListView->GetHitTestInfoAt(X, Y);
  if (target) {
    // A drop beside the item, icon, label and indent of a row moves nothing.
    if (!(hit.Contains(htOnItem) || hit.Contains(htOnIcon) || hit.Contains(htOnLabel) || hit.Contains(htOnIndent)))
      return;
    DropRowAt(target->Index());
  } else if (hit.Contains(htBelow) || hit.Contains(htNowhere)) {
    // Empty space means the end of the list, an index equal to the row count.
    DropRowAt(ListView->Items()->Count());
  }
}

// Moves the selected row before the row at AIndex, or to the end when AIndex equals the count, by
// copying it and deleting the original.
void TWYComponentCollectionEditorForm::DropRowAt(int32_t AIndex) {
  TListItem* selected = ListView->Selected();
  TListItems* rows = ListView->Items();
  if (!selected || AIndex == selected->Index() || AIndex < 0 || AIndex > rows->Count()) return;
  FUpdating = true;
  IWYComponentItem* moving = ItemOf(selected);
  // Remembered to tell a real move from none: row 0 dropped on row 1 lands before it, at 0 again,
  // and the designer is not told of a change.
  const int32_t from = moving ? moving->GetIndex() : -1;
  TListItem* row = AIndex < rows->Count() ? rows->Insert(AIndex) : rows->Add();
  row->SetCaption(selected->Caption());
  row->SubItems()->Assign(selected->SubItems());
  row->SetImageIndex(selected->ImageIndex());
  row->SetStateIndex(selected->StateIndex());
  row->SetData(selected->Data());
  // The copy now stands for the item; the old row gives it up before it is deleted.
  selected->SetData(nullptr);
  selected->Delete();
  ListView->SetSelected(row);
  ListView->SetItemFocused(row);
  // The index is read after the old row is gone. Dropping row 0 on row 2 inserts at 2, and the
  // deletion brings the new row to 1, which is the item's place in the list.
  MoveItem(ItemOf(row), row->Index());
  row->MakeVisible(false);
  FUpdating = false;
  // A changed order is an edit like Up and Down: the designer hears of it.
  if (FDesigner && moving && moving->GetIndex() != from) FDesigner->Modified();
}

void TWYComponentCollectionEditorForm::TreeDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState,
                                                    bool& AAccept) {
  // The tree takes rows dragged from the list and refuses its own classes.
  AAccept = FDragFrom == ListView && ASource && ListView->Selected();
}

void TWYComponentCollectionEditorForm::TreeDragDrop(TObject*, TObject*, int32_t, int32_t) {
  FPrepareForDragFlag = false;
  FDragFrom = nullptr;
  // Dropping a row on the palette deletes the selected component, just as the Delete command does.
  DeleteActionExecute(this);
}

// Control characters below 32, such as Backspace, pass so that editing works. A leading digit
// passes too and is removed by the change handler.
void TWYComponentCollectionEditorForm::NameEditKeyPress(TObject*, char16_t& AKey) {
  // Half of a character outside the basic plane passes: the cleaning after
  // the change judges the whole character.
  if (AKey >= 32 && !QChar::isSurrogate(AKey) && !IsLetterOrDigit(AKey)) AKey = 0;
}

void TWYComponentCollectionEditorForm::NameEditChange(TObject*) {
  // SetText below raises this event again; the flag ends that nested call.
  if (FInUpdateEdit) return;
  FInUpdateEdit = true;
  const String clean = CleanComponentNameText(NameEdit->Text());
  // Text that is already clean is not set again, which would disturb the caret while typing.
  if (clean != NameEdit->Text()) NameEdit->SetText(clean);
  FInUpdateEdit = false;
}

// ---------------------------------------------------------------------------

KV_REGISTER(ComponentCollectionEditors::Register)
void ComponentCollectionEditors::Register() {
  // No component class is given: the editor is tied to the property's type, TWYComponentItems*.
  RegisterPropertyEditor(TypeInfo<TWYComponentItems*>(), nullptr, "", TWYChannelsPropertyEditor::ClassInfo());
}

} // namespace Korvane
