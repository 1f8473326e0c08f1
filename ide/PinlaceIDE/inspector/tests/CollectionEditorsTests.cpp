// The collection, collection-item and string-list editors in the inspector
// window on Qt's offscreen platform: the counts shown, a typed count (and
// the texts that change nothing), the items listed in index order and edited
// as if selected, and the strings dialog writing only on OK.
#include <QTimer>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "CollectionEditorFormUnit.h"
#include "Inspector.CollectionEditors.h"
#include "InspectorWindowFixture.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "Korvane.MainThread.h"
#include "Korvane.Threading.h"
#include "Korvane.Types.h"
#include "SynEdit.h"
#include "WaitTestSupport.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

// How deep the property-change observers' edits stand (TITEditDepth hears
// them), and that depth as each item was freed.
namespace {
int32_t GEditDepth = 0, GEdits = 0;
std::vector<int32_t> GFreedAtDepth;
} // namespace

class TITEditDepth : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TITEditDepth, TInterfacedObject, IPropertyChangeNotify)
public:
  void BeginModify() override {
    if (GEditDepth++ == 0) ++GEdits;
  }
  void EndModify() override { --GEditDepth; }
};

class TITCollItem : public TCollectionItem {
  KV_CLASS(TITCollItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  ~TITCollItem() override { GFreedAtDepth.push_back(GEditDepth); }
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TITCollItem)
KV_PUBLISHED(TITCollItem) { Published.Property("Value", &TITCollItem::FValue).Default(0); }

class TITHolder : public TComponent {
  KV_CLASS(TITHolder, TComponent)
public:
  explicit TITHolder(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FCollection(TCollection::Create(TITCollItem::ClassInfo())), FLines(TStringList::Create()) {}
  ~TITHolder() override {
    FreeObject(FCollection);
    FreeObject(FLines);
  }
  TCollection* FCollection;
  TStrings* FLines;
};
KV_CLASS_IMPL(TITHolder)
KV_PUBLISHED(TITHolder) {
  Published.Property("Collection", &TITHolder::FCollection).Property("Lines", &TITHolder::FLines);
}

// A collection on a lock, as a running component keeps one: its worker reads
// the items under the component's lock.
class TITLockItem : public TLockCollectionItem {
  KV_CLASS(TITLockItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
};
KV_CLASS_IMPL(TITLockItem)
using TITLockItems = TTypedCollection<TITLockItem>;
class TITLockHolder : public TComponent {
  KV_CLASS(TITLockHolder, TComponent)
public:
  explicit TITLockHolder(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FLock(TChangeNotifyLock::Create()), FItems(TITLockItems::Create(this, FLock)) {}
  ~TITLockHolder() override { FreeObject(FItems); }
  Ref<IChangeNotifyLock> FLock;
  TITLockItems* FItems;
};
KV_CLASS_IMPL(TITLockHolder)
KV_PUBLISHED(TITLockHolder) { Published.Property("Items", &TITLockHolder::FItems); }

// A component whose members carry the holder's names with other types.
class TITStranger : public TComponent {
  KV_CLASS(TITStranger, TComponent)
public:
  using TComponent::TComponent;
  String FCollection = "many";
  int32_t FLines = 7;
};
KV_CLASS_IMPL(TITStranger)
KV_PUBLISHED(TITStranger) {
  Published.Property("Collection", &TITStranger::FCollection).Property("Lines", &TITStranger::FLines);
}

namespace {

class CollectionEditors : public TInspectorWindowFixture {
protected:
  void SetUp() override {
    TInspectorWindowFixture::SetUp();
    FHolder = TITHolder::Create(FRoot);
    FModifiedNotify = Ref<ISelectionChange>(TSelectionChangeNotifier::Create(nullptr, [this] { ++FModified; }));
    FDesigner->AddSelectionChangeNotify(FModifiedNotify);
    Choose({FHolder});
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(FModifiedNotify);
    TInspectorWindowFixture::TearDown();
  }
  Ref<IPropertyEditor> Editor(const String& ARow) {
    Ref<IInspectorNode> row = Row(ARow);
    EXPECT_TRUE(row) << ARow;
    return row ? row->GetMember()->GetEditor().Query<IPropertyEditor>() : nullptr;
  }
  void Fill(int32_t ACount) {
    FHolder->FCollection->Clear();
    for (int32_t i = 0; i < ACount; ++i) FHolder->FCollection->Add();
  }
  TITHolder* FHolder = nullptr;
  Ref<ISelectionChange> FModifiedNotify;
  int FModified = 0;
};

TEST_F(CollectionEditors, CollectionsCountItemsAndStringListsCountLines) {
  for (int32_t n : {0, 1, 2, 12}) {
    Fill(n);
    FHolder->FLines->Clear();
    for (int32_t i = 0; i < n; ++i) FHolder->FLines->Add("line");
    const String items = n == 1 ? String("1 Item") : IntToStr(n) + " Items";
    const String lines = n == 1 ? String("1 Line") : IntToStr(n) + " Lines";
    EXPECT_EQ(Editor("Collection")->GetDisplayValue(nullptr), items);
    EXPECT_EQ(Editor("Collection")->GetStringValues(nullptr), std::vector<String>{IntToStr(n)});
    EXPECT_EQ(Editor("Lines")->GetDisplayValue(nullptr), lines);
    EXPECT_EQ(Editor("Collection")->GetIsAllDefault(), n == 0);
    EXPECT_EQ(Editor("Lines")->GetIsAllDefault(), n == 0);
  }
  // Typed text never changes a string list.
  Editor("Lines")->SetStringValue("0");
  EXPECT_EQ(FHolder->FLines->Count(), 12);
  // Both rows have a dialog button; the collection row expands.
  EXPECT_TRUE(Editor("Collection").Query<IPropertyEditorDialog>());
  EXPECT_TRUE(Editor("Lines").Query<IPropertyEditorDialog>());
  EXPECT_TRUE(Row("Collection")->GetIsExpandable());
}

TEST_F(CollectionEditors, ATypedCountDeletesOrAddsItemsAndOtherTextsChangeNothing) {
  Fill(5);
  const struct {
    const char* Typed;
    int32_t Count;
    bool Modified;
  } cases[] = {
      {"3", 3, true},     {"-1", 3, false},        {"1000000000", 3, false}, {"10001", 3, false},
      {"three", 3, false}, {"3", 3, false},        {"5", 5, true},           {"0", 0, true},
      {"10000", 10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const int before = FModified;
    Editor("Collection")->SetStringValue(c.Typed);
    EXPECT_EQ(FHolder->FCollection->Count(), c.Count);
    EXPECT_EQ(FModified > before, c.Modified);
  }
}

// A typed count of a lock collection waits for the lock's write section: a
// worker holding the lock (a running component processing a block with the
// items) sees the old count until it lets go.
TEST_F(CollectionEditors, ATypedCountOfALockCollectionChangesItUnderItsLock) {
  auto* holder = TITLockHolder::Create(FRoot);
  Choose({holder});
  Ref<IPropertyEditor> editor = Editor("Items");
  ASSERT_TRUE(editor);
  std::atomic<bool> holding{false}, returned{false}, waited{false};
  std::atomic<int32_t> seen{-1};
  std::thread worker([&] {
    Ref<ILockSection> section = holder->FLock->WriteLock();
    holding = true;
    waited = KVWaitUntil([&] { return MainThreadWaitsForCallingThread() || returned.load(); }) && !returned.load();
    seen = holder->FItems->Count();
  });
  ASSERT_TRUE(KVWaitUntil([&] { return holding.load(); }));
  editor->SetStringValue("3");
  returned = true;
  worker.join();
  EXPECT_TRUE(waited.load()) << "the count changed while a worker held the collection's lock";
  EXPECT_EQ(seen.load(), 0);
  EXPECT_EQ(holder->FItems->Count(), 3);
  editor->SetStringValue("1");
  EXPECT_EQ(holder->FItems->Count(), 1);
}

TEST_F(CollectionEditors, ItemsAreListedInIndexOrderAndEditedAsIfSelected) {
  Fill(3);
  Editor("Collection")->SetStringValue("12");
  ASSERT_EQ(FHolder->FCollection->Count(), 12);
  Ref<IInspectorNode> collection = Row("Collection");
  collection->SetIsExpanded(true);
  Host()->UpdateHeight();
  std::vector<String> items;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetParentNode() == collection) items.push_back(row->GetName());
  ASSERT_EQ(items.size(), 12u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], "Item [" + IntToStr(int32_t(i)) + "]");
  // An item's own properties below it; a change reaches the diagram's designer.
  Ref<IInspectorNode> second = Row("Item [1]");
  ASSERT_TRUE(second);
  second->SetIsExpanded(true);
  Host()->UpdateHeight();
  Ref<IInspectorNode> value;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetParentNode() == second && row->GetName() == "Value") value = row;
  ASSERT_TRUE(value);
  const int before = FModified;
  value->GetMember()->GetEditor().Query<IPropertyEditor>()->SetStringValue("42");
  EXPECT_EQ(static_cast<TITCollItem*>(FHolder->FCollection->Items(1))->FValue, 42);
  EXPECT_EQ(static_cast<TITCollItem*>(FHolder->FCollection->Items(0))->FValue, 0);
  EXPECT_GT(FModified, before);
}

TEST_F(CollectionEditors, RowsLeftBehindByTheSelectionCountAndFillTheirOwnCollection) {
  Fill(2);
  FHolder->FLines->Add("line");
  Ref<IPropertyEditor> collection = Editor("Collection");
  Ref<IPropertyEditor> lines = Editor("Lines");
  TITStranger* stranger = TITStranger::Create(FRoot);
  // The selection moves on; the rows wait for the queued rebuild.
  FDesigner->SetSelection({stranger});
  try {
    EXPECT_EQ(collection->GetDisplayValue(nullptr), "2 Items");
    EXPECT_EQ(lines->GetDisplayValue(nullptr), "1 Line");
    EXPECT_FALSE(collection->GetIsAllDefault());
    collection->SetStringValue("3");
  } catch (const Exception& e) {
    ADD_FAILURE() << "raised: " << e.Message();
  }
  EXPECT_EQ(FHolder->FCollection->Count(), 3);
  EXPECT_EQ(stranger->FCollection, "many");
  EXPECT_EQ(stranger->FLines, 7);
  // The grid painted before the rebuild shows the rows it has.
  Host()->Repaint();
  Application->DrainMessages();
  Choose({FHolder});
  EXPECT_EQ(Editor("Collection")->GetDisplayValue(nullptr), "3 Items");
  FreeObject(stranger);
}

// The owner's collection open in the grid, its items' rows shown: the
// component goes (a deletion, the diagram reloaded for a run or an undo)
// while the grid's rebuild is still queued. Painted or asked before the
// rebuild, the item rows read nothing; they read the freed items (a use
// after free under the address sanitizer).
TEST_F(CollectionEditors, ItemRowsOfAFreedOwnerReadNothingBeforeTheRebuild) {
  Fill(3);
  Ref<IInspectorNode> collection = Row("Collection");
  ASSERT_TRUE(collection);
  collection->SetIsExpanded(true);
  Host()->UpdateHeight();
  Host()->Repaint();
  std::vector<Ref<IPropertyEditor>> items;
  for (const char* name : {"Item [0]", "Item [1]", "Item [2]"}) {
    Ref<IInspectorNode> row = Row(name);
    ASSERT_TRUE(row) << name;
    items.push_back(row->GetMember()->GetEditor().Query<IPropertyEditor>());
    ASSERT_TRUE(items.back());
  }
  FDesigner->SetSelection(TObjectList());
  FreeObject(FHolder);
  FHolder = nullptr;
  // The designer tells of the change (the editors drop what they kept).
  FDesigner->Modified();
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i]->GetDisplayValue(nullptr), "");
    EXPECT_TRUE(items[i]->GetIsAllDefault());
  }
  Host()->Repaint();
  Application->DrainMessages();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  EXPECT_TRUE(Host()->VisibleRows().empty());
}

TEST_F(CollectionEditors, TheStringsDialogWritesOnlyOnOk) {
  FHolder->FLines->Add("one");
  FHolder->FLines->Add("two");
  FHolder->FLines->Add("three");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    const int before = FModified;
    QTimer::singleShot(0, [ok] {
      TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Existing();
      ASSERT_TRUE(form);
      EXPECT_EQ(form->Editor->Lines()->Count(), 3);
      form->Editor->SetText("alpha\nbeta");
      (ok ? form->OKButton : form->CancelButton)->Click();
    });
    Editor("Lines").Query<IPropertyEditorDialog>()->Execute(nullptr);
    EXPECT_EQ(FHolder->FLines->Count(), ok ? 2 : 3);
    EXPECT_EQ(FModified > before, ok);
  }
  EXPECT_EQ(Editor("Lines")->GetDisplayValue(nullptr), "2 Lines");
}

// OK on lines left as they were, or edited back to them, is no edit; a change
// of letter case or of an empty line at either end is one.
TEST_F(CollectionEditors, TheStringsDialogMarksAModificationOnlyWhenTheLinesChanged) {
  struct TCase {
    const char* Name;
    const char* Text;  // the editor's text at OK; null: as shown
    bool Changed;
  };
  const TCase cases[] = {
      {"no edit", nullptr, false},
      {"typed and taken back", "one\ntwo", false},
      {"a letter's case", "one\nTwo", true},
      {"an empty line at the end", "one\ntwo\n\n", true},
      {"an empty line at the start", "\none\ntwo", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FHolder->FLines->Clear();
    FHolder->FLines->Add("one");
    FHolder->FLines->Add("two");
    const int before = FModified;
    QTimer::singleShot(0, [&c] {
      TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Existing();
      ASSERT_TRUE(form);
      if (c.Text) {
        form->Editor->SetText("scratch");
        form->Editor->SetText(c.Text);
      }
      form->OKButton->Click();
    });
    Editor("Lines").Query<IPropertyEditorDialog>()->Execute(nullptr);
    EXPECT_EQ(FModified > before, c.Changed);
    const bool asBefore =
        FHolder->FLines->Count() == 2 && FHolder->FLines->Strings(0) == "one" && FHolder->FLines->Strings(1) == "two";
    EXPECT_EQ(asBefore, !c.Changed);
  }
}

} // namespace

// ---------------------------------------------------------------------------
// The collection editor window

namespace {

class CollectionEditorWindow : public CollectionEditors {
protected:
  void SetUp() override {
    CollectionEditors::SetUp();
    Fill(5);
  }
  void TearDown() override {
    CloseCollectionEditors();
    Application->DrainMessages();
    EXPECT_TRUE(OpenCollectionEditors().empty());
    CollectionEditors::TearDown();
  }
  TCollectionEditorForm* Open(const String& AName = "Collection") {
    Ref<ICollectionEditorForm> form = ShowCollectionEditor(FDesigner, FHolder, FHolder->FCollection, AName);
    EXPECT_TRUE(form);
    return OpenCollectionEditors().empty() ? nullptr : OpenCollectionEditors().back();
  }
  // Selects exactly the rows in the list, as a user would, and lets the push arrive.
  void SelectRows(TCollectionEditorForm* AForm, std::vector<int32_t> ARows) {
    TListItems* items = AForm->ListView->Items();
    for (int32_t i = 0; i < items->Count(); ++i)
      items->Item(i)->SetSelected(std::find(ARows.begin(), ARows.end(), i) != ARows.end());
    Application->DrainMessages();
  }
  // The original positions of the items, in collection order ("0 1 2 3 4" untouched).
  String Order() {
    String text;
    for (int32_t i = 0; i < FHolder->FCollection->Count(); ++i)
      text += (text.empty() ? "" : " ") + IntToStr(FIDs[FHolder->FCollection->Items(i)->ID()]);
    return text;
  }
  void NoteIDs() {
    FIDs.clear();
    for (int32_t i = 0; i < FHolder->FCollection->Count(); ++i) FIDs[FHolder->FCollection->Items(i)->ID()] = i;
  }
  std::map<int32_t, int32_t> FIDs;
};

TEST_F(CollectionEditorWindow, OneWindowPerPropertyWhateverTheLetterCaseWithIndexedRows) {
  // The collection row's dialog button opens it.
  Editor("Collection").Query<IPropertyEditorDialog>()->Execute(nullptr);
  ASSERT_EQ(OpenCollectionEditors().size(), 1u);
  TCollectionEditorForm* form = OpenCollectionEditors().front();
  EXPECT_EQ(form->Caption(), "Collection");
  EXPECT_EQ(form->Owner(), Application);
  EXPECT_EQ(Open("COLLECTION"), form);
  EXPECT_EQ(Open("collection"), form);
  EXPECT_EQ(OpenCollectionEditors().size(), 1u);
  ASSERT_EQ(form->ListView->Items()->Count(), 5);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(form->ListView->Items()->Item(i)->Caption(), IntToStr(i) + " - " + FHolder->FCollection->Items(i)->DisplayName());
  // Without an owner and with nothing selected nothing opens.
  FDesigner->SetSelection(TObjectList());
  EXPECT_FALSE(ShowCollectionEditor(FDesigner, nullptr, FHolder->FCollection, "Collection"));
}

TEST_F(CollectionEditorWindow, MovesGatherTheSelectionAsABlock) {
  const struct {
    std::vector<int32_t> Rows;
    bool Up;
    const char* Order;
  } cases[] = {
      {{2, 4}, true, "0 2 4 1 3"},   // to 1 and 2
      {{0, 2}, false, "1 3 0 2 4"},  // to 2 and 3
      {{0, 3}, true, "0 3 1 2 4"},   // the first stays first, the other joins it
      {{4}, false, "0 1 2 3 4"},     // the last stays last
      {{0, 1}, true, "0 1 2 3 4"},   // a block at the top stays
      {{3, 4}, false, "0 1 2 3 4"},  // a block at the bottom stays
  };
  TCollectionEditorForm* form = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Order);
    // The items about to go are no longer inspected.
    Choose({FHolder});
    Fill(5);
    NoteIDs();
    form->ItemModified();
    SelectRows(form, c.Rows);
    const int before = FModified;
    uint16_t key = c.Up ? VK_UP : VK_DOWN;
    form->ListViewKeyDown(form->ListView, key, TShiftState{ssCtrl});
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Order(), c.Order);
    // Only a move that changes the order modifies the diagram.
    EXPECT_EQ(FModified > before, String(c.Order) != "0 1 2 3 4");
    // The moved items stay selected.
    EXPECT_EQ(form->ListView->SelCount(), int32_t(c.Rows.size()));
  }
  // A drop of the selection on a row above puts it there in its order.
  Choose({FHolder});
  Fill(5);
  NoteIDs();
  form->ItemModified();
  SelectRows(form, {3, 4});
  form->DropSelectionAt(1);
  EXPECT_EQ(Order(), "0 3 4 1 2");
}

TEST_F(CollectionEditorWindow, AddAndDeleteKeepASelectionAndDeleteAllClearsInOneStep) {
  TCollectionEditorForm* form = Open();
  form->AddCmdExecute(nullptr);
  ASSERT_EQ(FHolder->FCollection->Count(), 6);
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FHolder->FCollection->Items(5)});
  EXPECT_TRUE(form->ListView->Items()->Item(5)->Selected());
  // Deleting the last item selects the new last one.
  SelectRows(form, {5});
  form->DeleteCmdExecute(nullptr);
  ASSERT_EQ(FHolder->FCollection->Count(), 5);
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FHolder->FCollection->Items(4)});
  // Everything selected: one clear, one modification.
  SelectRows(form, {0, 1, 2, 3, 4});
  const int before = FModified;
  form->DeleteCmdExecute(nullptr);
  EXPECT_EQ(FHolder->FCollection->Count(), 0);
  EXPECT_EQ(FModified, before + 1);
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FHolder->FCollection}) << "nothing selected: the collection";
  EXPECT_EQ(form->ListView->Items()->Count(), 0);
}

// A delete of some items, or of all (a clear), is one edit to the
// property-change observers, as a property write is: the wires that the
// items' pins part as they go are one undo step of a diagram.
TEST_F(CollectionEditorWindow, DeletingItemsIsOneEditToThePropertyChangeObservers) {
  TCollectionEditorForm* form = Open();
  Ref<IPropertyChangeNotify> observer(TITEditDepth::Create());
  RegisterPropertyChangeNotify(observer);
  for (const std::vector<int32_t>& rows : {std::vector<int32_t>{1, 3}, std::vector<int32_t>{0, 1, 2}}) {
    SelectRows(form, rows);
    GEdits = 0;
    GFreedAtDepth.clear();
    form->DeleteCmdExecute(nullptr);
    EXPECT_EQ(GFreedAtDepth, std::vector<int32_t>(rows.size(), 1)) << "each item freed within the edit";
    EXPECT_EQ(GEdits, 1);
    EXPECT_EQ(GEditDepth, 0);
  }
  EXPECT_EQ(FHolder->FCollection->Count(), 0);
  UnregisterPropertyChangeNotify(observer);
}

TEST_F(CollectionEditorWindow, ClosingGivesTheSelectionBackOnlyWhenTheWindowTookIt) {
  // Untouched: the selection stays.
  FDesigner->SetSelection(TObjectList{FFirst});
  TCollectionEditorForm* form = Open();
  form->Close();
  Application->DrainMessages();
  EXPECT_TRUE(OpenCollectionEditors().empty());
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FFirst});
  // Rows chosen: the items were inspected, the owner comes back.
  form = Open();
  SelectRows(form, {1, 2});
  EXPECT_EQ(FDesigner->GetSelection(), (TObjectList{FHolder->FCollection->Items(1), FHolder->FCollection->Items(2)}));
  form->Close();
  Application->DrainMessages();
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FHolder});
}

TEST_F(CollectionEditorWindow, TheWindowClosesWhenItsOwnerOrTheOwnersOwnerGoesOrTheDiagramIsReloaded) {
  // The owner, the owner's owner, a reload.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    TComponent* group = TComponent::Create(FRoot);
    TITHolder* holder = TITHolder::Create(group);
    holder->FCollection->Add();
    holder->FCollection->Add();
    ShowCollectionEditor(FDesigner, holder, holder->FCollection, "Collection");
    ASSERT_EQ(OpenCollectionEditors().size(), 1u);
    TCollectionEditorForm* form = OpenCollectionEditors().front();
    SelectRows(form, {1});
    ASSERT_TRUE(form->SelectionPushed());
    // What the diagram's designer tells its listeners before the component goes.
    if (way == 0) form->ItemDeleted(holder);
    if (way == 1) form->ItemDeleted(group);
    if (way == 2) CloseCollectionEditors();
    FDesigner->SetSelection(TObjectList());
    FreeObject(group);
    Application->DrainMessages();
    EXPECT_TRUE(OpenCollectionEditors().empty());
    EXPECT_TRUE(FDesigner->GetSelection().empty()) << "no freed object became the selection";
  }
}

} // namespace
