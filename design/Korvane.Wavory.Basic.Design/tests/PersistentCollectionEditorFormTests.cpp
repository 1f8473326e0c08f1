// The palette frame and the persistent collection editor window on Qt's
// offscreen platform: the palette's categories and filter, the rows and
// their marks, the selection both ways, the commands, Replace keeping the
// old item when the new class refuses its values, and the closing rules.
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CollectionTestClasses.h"
#include "DesignTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "Korvane.PersistentCollectionEditors.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.Dialogs.h"

namespace Korvane::DesignTest {

namespace {

// The tree as text: "Caption" per node, children in brackets, "-" before a collapsed parent.
String TreeText(TTreeNode* AFirst) {
  String text;
  for (TTreeNode* n = AFirst; n; n = n->GetNextSibling()) {
    if (!text.empty()) text += " ";
    if (n->HasChildren() && !n->Expanded()) text += "-";
    text += n->Text();
    if (n->HasChildren()) text += "[" + TreeText(n->GetFirstChild()) + "]";
  }
  return text;
}

TTreeNode* NodeOf(TTreeView* ATree, const String& AText) {
  for (int32_t i = 0; i < ATree->Items()->Count(); ++i)
    if (ATree->Items()->Item(i)->Text() == AText) return ATree->Items()->Item(i);
  return nullptr;
}

} // namespace

class TPaletteFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterCollectionTestClasses();
    FHost = TForm::Create(static_cast<TComponent*>(nullptr));
    FFrame = TKVPersistentCollectionEditorSourceFrame::Create(FHost);
    FFrame->SetParent(FHost);
    FItems = TPCCollection::Create();
    FOthers = TPCOtherCollection::Create();
    Bind(FItems);
  }
  void TearDown() override {
    FreeObject(FHost);
    FreeObject(FItems);
    FreeObject(FOthers);
  }
  void Bind(TPersistentCollection* ACollection) {
    FFrame->SetCollection(
        ACollection, [this](int32_t AIndex) { FAdded.push_back(AIndex); }, [this] { return FInsertIndex; }, nullptr,
        [this] { ++FStates; }, [](TClass) { return true; });
  }
  String Tree() { return TreeText(FFrame->ClassesTreeView->Items()->GetFirstNode()); }
  String Selected() {
    TTreeNode* n = FFrame->ClassesTreeView->Selected();
    return n ? n->Text() : String("(none)");
  }

  TForm* FHost = nullptr;
  TKVPersistentCollectionEditorSourceFrame* FFrame = nullptr;
  TPCCollection* FItems = nullptr;
  TPCOtherCollection* FOthers = nullptr;
  std::vector<int32_t> FAdded;
  int32_t FInsertIndex = -1;
  int FStates = 0;
};

TEST_F(TPaletteFrameTest, CategoriesLeaveOutIncompatibleClassesAndAnEmptyCaptionPutsClassesAtTheTop) {
  // "Stray" holds only a class the collection refuses; Picky has no category.
  EXPECT_EQ(Tree(), "Numbers[Real Whole[Integer]] -Switches[Switch] Picky");
  const auto& icons = FFrame->IconsDictionary();
  EXPECT_EQ(icons.size(), 4u);
  EXPECT_FALSE(icons.contains(TPCForeignItem::ClassInfo()));
  // One 16 x 16 image per node; a node without an icon is all mask colour, so clear.
  // (the dropped category "Stray" made one too).
  EXPECT_EQ(FFrame->ClassesImageList->Count(), 8);
  CXImage image = FFrame->ClassesImageList->Image(icons.at(TPCRealItem::ClassInfo()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetPixel(8, 8) >> 24, 0u);
  // Rebinding shows only the new collection's classes.
  Bind(FOthers);
  EXPECT_EQ(Tree(), "Others[Other]");
  EXPECT_EQ(FFrame->IconsDictionary().size(), 1u);
}

TEST_F(TPaletteFrameTest, TheFilterKeepsCategoriesWithAMatchSelectsTheFirstAndEscapeKeepsTheExpansion) {
  const struct {
    const char* Filter;
    const char* Tree;
    const char* Selected;
  } cases[] = {
      {"real", "Numbers[Real]", "Real"},
      {"TE IN", "Numbers[Whole[Integer]]", "Integer"},  // every word, any case, any order
      {"i", "Numbers[Whole[Integer]] -Switches[Switch] Picky", "Integer"},
      {"ii", "", "(none)"},                              // each word at a place of its own: "Picky" has one i
      {"zzz", "", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    FFrame->ClassesTreeView->SetSelected(nullptr);
    FFrame->FilterEdit->SetText(c.Filter);
    EXPECT_EQ(Tree(), c.Tree);
    EXPECT_EQ(Selected(), c.Selected);
    EXPECT_TRUE(FFrame->FilterSpeedButton->Enabled());
  }
  // Escape empties the box; categories keep the state the user gave them.
  FFrame->FilterEdit->SetText("");
  NodeOf(FFrame->ClassesTreeView, "Switches")->Expand(false);
  NodeOf(FFrame->ClassesTreeView, "Whole")->Collapse(false);
  FFrame->FilterEdit->SetText("switch");
  EXPECT_EQ(Tree(), "Switches[Switch]");
  uint16_t key = VK_ESCAPE;
  FFrame->FilterEdit->OnKeyDown(FFrame->FilterEdit, key, {});
  EXPECT_EQ(FFrame->FilterEdit->Text(), "");
  EXPECT_FALSE(FFrame->FilterSpeedButton->Enabled());
  EXPECT_EQ(Tree(), "Numbers[Real -Whole[Integer]] Switches[Switch] Picky");
}

TEST_F(TPaletteFrameTest, CommandsNeedAClassNodeAndInsertAnIndex) {
  TTreeView* tree = FFrame->ClassesTreeView;
  const struct {
    const char* Node;
    int32_t InsertIndex;
    bool Add, Insert;
  } cases[] = {
      {"Numbers", 0, false, false}, {"Real", -1, true, false}, {"Real", 0, true, true}, {"Switch", 1, true, true},
  };
  FItems->Add(TPCIntItem::ClassInfo());
  FItems->Add(TPCIntItem::ClassInfo());
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.Node) + " " + IntToStr(c.InsertIndex));
    FInsertIndex = c.InsertIndex;
    tree->SetSelected(NodeOf(tree, c.Node));
    FFrame->UpdateState(); // the host's insert index changed
    FFrame->AddCmd->Update();
    FFrame->InsertCmd->Update();
    EXPECT_EQ(FFrame->AddCmd->Enabled(), c.Add);
    EXPECT_EQ(FFrame->InsertCmd->Enabled(), c.Insert);
    EXPECT_EQ(FFrame->AddButton->Enabled(), c.Add);
    EXPECT_EQ(FFrame->InsertButton->Enabled(), c.Insert);
  }
  // Insert at 1, then Add at the end: the host hears each index.
  FAdded.clear();
  FFrame->InsertCmd->Execute();
  FFrame->AddCmd->Execute();
  EXPECT_EQ(FAdded, (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(FItems->GetCount(), 4);
  EXPECT_EQ(FItems->GetItem(1)->ClassType(), TPCSwitchItem::ClassInfo());
  EXPECT_EQ(FItems->GetItem(3)->ClassType(), TPCSwitchItem::ClassInfo());
  // A double-click adds too, with drags off until the queue runs.
  ProcessMainThreadExecuteQueueAll();
  ASSERT_TRUE(FFrame->EnableDrag());
  tree->OnDblClick(tree);
  EXPECT_EQ(FItems->GetCount(), 5);
  EXPECT_FALSE(FFrame->EnableDrag());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_TRUE(FFrame->EnableDrag());
}

// ---------------------------------------------------------------------------
// The window

class TPersistentCollectionWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterCollectionTestClasses();
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FOwner = TPCOwner::Create(FRoot);
    FOwner->SetName("Owner");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FDesigner->SetSelection({FOwner});
    for (const char* name : {"A", "B", "C", "D", "E"}) Item(TPCRealItem::ClassInfo(), name);
  }
  void TearDown() override {
    ClosePersistentCollectionEditors();
    Application->DrainMessages();
    EXPECT_TRUE(OpenPersistentCollectionEditors().empty());
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FDesigner->SetSelection(TObjectList());
    FreeObject(FRoot);
    ProcessMainThreadExecuteQueueAll();
  }
  TPCItem* Item(TClass AClass, const String& AName) {
    TPCItem* item = FOwner->Items()->Add(AClass);
    item->SetName(AName);
    return item;
  }
  TKVPersistentCollectionEditorForm* Open(const String& AName = "Items") {
    EXPECT_TRUE(ShowPersistentCollectionEditor(Ref<IDesigner>(FDesigner.Get()), nullptr, FOwner, FOwner->Items(), AName));
    return OpenPersistentCollectionEditors().empty() ? nullptr : OpenPersistentCollectionEditors().back();
  }
  // Selects exactly these rows, as a user would, and lets the push arrive.
  void SelectRows(TKVPersistentCollectionEditorForm* AForm, std::vector<int32_t> ARows) {
    TListItems* rows = AForm->ListView->Items();
    for (int32_t i = 0; i < rows->Count(); ++i)
      rows->Item(i)->SetSelected(std::find(ARows.begin(), ARows.end(), i) != ARows.end());
    Application->DrainMessages();
  }
  void PickClass(TKVPersistentCollectionEditorForm* AForm, const String& ACaption) {
    AForm->SourceFrame->FilterEdit->SetText("");
    AForm->SourceFrame->ClassesTreeView->SetSelected(NodeOf(AForm->SourceFrame->ClassesTreeView, ACaption));
  }
  // The names in collection order.
  String Names() {
    String text;
    for (int32_t i = 0; i < FOwner->Items()->GetCount(); ++i) text += FOwner->Items()->GetName(i);
    return text;
  }
  String Rows(TKVPersistentCollectionEditorForm* AForm) {
    String text;
    TListItems* rows = AForm->ListView->Items();
    for (int32_t i = 0; i < rows->Count(); ++i) text += rows->Item(i)->Caption();
    return text;
  }
  TObjectList Items(std::initializer_list<int32_t> AIndexes) {
    TObjectList list;
    for (int32_t i : AIndexes) list.push_back(FOwner->Items()->GetItem(i));
    return list;
  }

  TComponent* FRoot = nullptr;
  TPCOwner* FOwner = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

// Add and Insert enabled by a picked class, Replace by a selected row too:
// the toolbar's six buttons as drawn.
TEST_F(TPersistentCollectionWindowTest, TheToolbarShowsThePicturesOfAddInsertAndReplace) {
  TKVPersistentCollectionEditorForm* form = Open();
  ASSERT_NE(form, nullptr);
  for (TSpeedButton* b : {form->AddButton, form->InsertButton, form->ReplaceButton}) {
    EXPECT_EQ(b->Glyph()->Width(), 16);
    EXPECT_EQ(b->Caption(), "");
  }
  PickClass(form, "Integer");
  SelectRows(form, {1});
  for (TAction* a : {form->SourceFrame->AddCmd, form->SourceFrame->InsertCmd, form->ReplaceAction}) a->Update();
  form->UpdateTimer->OnTimer(form->UpdateTimer);
  Application->DrainMessages();
  for (TSpeedButton* b : {form->AddButton, form->InsertButton, form->ReplaceButton}) ASSERT_TRUE(b->Enabled());
  const TRect bar{0, 0, form->DownButton->Left() + form->DownButton->Width() + 2, form->ToolbarPanel->Height()};
  const QImage shot = static_cast<QWidget*>(form->ToolbarPanel->Widget())
                          ->grab(QRect(bar.Left, bar.Top, bar.Width(), bar.Height()))
                          .toImage();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "collection-window-toolbar.png"));
}

TEST_F(TPersistentCollectionWindowTest, OneWindowPerOwnerCollectionAndNameAnyCaseOpenedByTheRow) {
  Ref<IMemberEditor> row = CreateMemberEditor(TPersistentCollectionPropertyEditor::ClassInfo(), nullptr, nullptr,
                                              Ref<IDesigner>(FDesigner.Get()), nullptr, "Items");
  row.Query<IPropertyEditorDialog>()->Execute(nullptr);
  ASSERT_EQ(OpenPersistentCollectionEditors().size(), 1u);
  TKVPersistentCollectionEditorForm* form = OpenPersistentCollectionEditors().front();
  EXPECT_EQ(form->Caption(), "Items");
  EXPECT_EQ(form->Owner(), Application);
  EXPECT_EQ(Open("ITEMS"), form);
  EXPECT_EQ(Open("items"), form);
  EXPECT_EQ(OpenPersistentCollectionEditors().size(), 1u);
  EXPECT_EQ(Rows(form), "ABCDE");
  EXPECT_EQ(form->ListView->Items()->Item(0)->SubItems()->Strings(0), "TPCRealItem");
  EXPECT_EQ(form->ListView->Items()->Item(0)->ImageIndex(),
            form->SourceFrame->IconsDictionary().at(TPCRealItem::ClassInfo()));
  // Without an owner and with nothing selected nothing opens.
  FDesigner->SetSelection(TObjectList());
  EXPECT_FALSE(ShowPersistentCollectionEditor(Ref<IDesigner>(FDesigner.Get()), nullptr, nullptr, FOwner->Items(),
                                              "Other"));
  EXPECT_EQ(OpenPersistentCollectionEditors().size(), 1u);
}

TEST_F(TPersistentCollectionWindowTest, EnableMarksOnlyWhereAnItemHasOneAndSpaceSwitchesIt) {
  TKVPersistentCollectionEditorForm* form = Open();
  EXPECT_EQ(form->ListView->StateImages(), nullptr);
  auto* fixed = static_cast<TPCSwitchItem*>(Item(TPCSwitchItem::ClassInfo(), "F"));
  fixed->CanDisable = false;
  auto* none = static_cast<TPCSwitchItem*>(Item(TPCSwitchItem::ClassInfo(), "G"));
  none->HasEnable = false;
  Item(TPCSwitchItem::ClassInfo(), "H")->SetName("H");
  form->ItemModified();
  EXPECT_EQ(form->ListView->StateImages(), form->StateImageList);
  TListItems* rows = form->ListView->Items();
  EXPECT_EQ(rows->Item(0)->StateIndex(), -1); // no IEnableItem
  EXPECT_EQ(rows->Item(5)->StateIndex(), 2);
  EXPECT_EQ(rows->Item(6)->StateIndex(), -1);
  EXPECT_EQ(rows->Item(7)->StateIndex(), 1);
  for (int32_t row : {7, 5}) {
    SCOPED_TRACE(row);
    SelectRows(form, {row});
    const int before = FRecorder->Modified;
    uint16_t key = VK_SPACE;
    form->ListView->OnKeyDown(form->ListView, key, {});
    const bool switchable = row == 7;
    EXPECT_EQ(rows->Item(row)->StateIndex(), switchable ? 0 : 2);
    EXPECT_EQ(FRecorder->Modified, before + (switchable ? 1 : 0));
  }
  EXPECT_FALSE(static_cast<TPCSwitchItem*>(FOwner->Items()->GetItem(7))->FEnabled);
}

TEST_F(TPersistentCollectionWindowTest, TheRowsSelectionIsTheDesignersAndASelectionElsewhereClearsIt) {
  TKVPersistentCollectionEditorForm* form = Open();
  SelectRows(form, {1, 3});
  EXPECT_EQ(FDesigner->GetSelection(), Items({1, 3}));
  SelectRows(form, {});
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FOwner->Items()});
  // The designer choosing items of the collection shows them.
  FDesigner->SetSelection(Items({2}));
  Application->DrainMessages();
  SelectRows(form, {2});
  EXPECT_EQ(form->ListView->SelCount(), 1);
  // A selection made elsewhere (the canvas) leaves no row selected.
  FDesigner->SetSelection(TObjectList{FRoot});
  Application->DrainMessages();
  EXPECT_EQ(form->ListView->SelCount(), 0);
}

TEST_F(TPersistentCollectionWindowTest, AddInsertAndDeleteEachTellTheDesignerOnce) {
  TKVPersistentCollectionEditorForm* form = Open();
  PickClass(form, "Integer");
  int before = FRecorder->Modified;
  form->SourceFrame->AddCmd->Execute();
  EXPECT_EQ(FRecorder->Modified, before + 1);
  ASSERT_EQ(FOwner->Items()->GetCount(), 6);
  EXPECT_EQ(FDesigner->GetSelection(), Items({5}));
  EXPECT_TRUE(form->ListView->Items()->Item(5)->Selected());
  // Insert goes before the focused row.
  form->ListView->SetItemFocused(form->ListView->Items()->Item(1));
  before = FRecorder->Modified;
  form->SourceFrame->InsertCmd->Execute();
  EXPECT_EQ(FRecorder->Modified, before + 1);
  EXPECT_EQ(FOwner->Items()->GetItem(1)->ClassType(), TPCIntItem::ClassInfo());
  EXPECT_EQ(FDesigner->GetSelection(), Items({1}));
  // Deleting the last rows selects the new last row.
  SelectRows(form, {5, 6});
  before = FRecorder->Modified;
  form->DeleteCmdExecute(nullptr);
  EXPECT_EQ(FRecorder->Modified, before + 1);
  ASSERT_EQ(FOwner->Items()->GetCount(), 5);
  EXPECT_EQ(FDesigner->GetSelection(), Items({4}));
  // Everything selected: one Clear, and the collection becomes the selection.
  int removed = 0;
  FOwner->Items()->AddChangeNotify([&](TPersistentCollection*, TLockPersistent*, TLockPersistent*, TPeristentOperation AOp) {
    if (AOp == poRemoved) ++removed;
  });
  form->SelectAllCmdExecute(nullptr);
  before = FRecorder->Modified;
  form->DeleteCmdExecute(nullptr);
  EXPECT_EQ(FOwner->Items()->GetCount(), 0);
  EXPECT_EQ(FRecorder->Modified, before + 1);
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FOwner->Items()});
  EXPECT_EQ(form->ListView->Items()->Count(), 0);
}

TEST_F(TPersistentCollectionWindowTest, MovesWorkByExchangesAndNothingMovesWithEveryRowSelected) {
  const struct {
    std::vector<int32_t> Rows;
    bool Up;
    const char* Names;
  } cases[] = {
      {{2, 3}, true, "ACDBE"},  {{2, 3}, false, "ABECD"}, {{0, 1}, false, "CABDE"},
      {{0, 1, 2, 3, 4}, true, "ABCDE"}, {{0, 1, 2, 3, 4}, false, "ABCDE"},
  };
  TKVPersistentCollectionEditorForm* form = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Names);
    FOwner->Items()->Clear();
    for (const char* name : {"A", "B", "C", "D", "E"}) Item(TPCRealItem::ClassInfo(), name);
    form->ItemModified();
    SelectRows(form, c.Rows);
    if (c.Up)
      form->MoveUpCmdExecute(nullptr);
    else
      form->MoveDownCmdExecute(nullptr);
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(Rows(form), c.Names);
    EXPECT_EQ(form->ListView->SelCount(), int32_t(c.Rows.size()));
  }
  // Move Up is disabled with the first row selected.
  SelectRows(form, {0, 2});
  form->MoveUpCmd->Update();
  EXPECT_FALSE(form->MoveUpCmd->Enabled());
  form->MoveDownCmd->Update();
  EXPECT_TRUE(form->MoveDownCmd->Enabled());
}

// Rows apart move together beside the first (up) or the last (down) selected
// row; the rows not selected keep their order.
TEST_F(TPersistentCollectionWindowTest, RowsApartMoveTogetherAndTheRowsNotSelectedKeepTheirOrder) {
  const struct {
    std::vector<int32_t> Rows;
    bool Up;
    const char* Names;
  } cases[] = {
      {{1, 3}, true, "BDACEF"},     {{1, 3, 5}, true, "BDFACE"}, {{0, 2, 4}, true, "ACEBDF"},
      {{1, 3}, false, "ACEBDF"},    {{0, 2, 4}, false, "BDFACE"}, {{0, 3, 5}, false, "BCEADF"},
      {{2, 3, 5}, true, "ACDFBE"},
  };
  TKVPersistentCollectionEditorForm* form = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Names);
    FOwner->Items()->Clear();
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) Item(TPCRealItem::ClassInfo(), name);
    form->ItemModified();
    SelectRows(form, c.Rows);
    TObjectList selected;
    for (int32_t i : c.Rows) selected.push_back(FOwner->Items()->GetItem(i));
    if (c.Up)
      form->MoveUpCmdExecute(nullptr);
    else
      form->MoveDownCmdExecute(nullptr);
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(Rows(form), c.Names);
    // The moved items stay selected, here and in the designer.
    EXPECT_EQ(form->ListView->SelCount(), int32_t(c.Rows.size()));
    Application->DrainMessages();
    TObjectList now = FDesigner->GetSelection();
    std::sort(now.begin(), now.end());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(now, selected);
  }
}

// Many rows apart (more than the few whose places are searched one by one)
// move as a few do: together beside the first (up) or the last (down)
// selected row, the others in their order, every moved row still selected.
TEST_F(TPersistentCollectionWindowTest, ManyRowsApartMoveTogetherAndStaySelected) {
  constexpr int32_t KCount = 60;
  const std::vector<int32_t> picked{2, 7, 8, 13, 21, 22, 30, 34, 41, 47, 52, 57};
  TKVPersistentCollectionEditorForm* form = Open();
  for (bool up : {true, false}) {
    SCOPED_TRACE(up ? "up" : "down");
    FOwner->Items()->Clear();
    for (int32_t i = 0; i < KCount; ++i) Item(TPCRealItem::ClassInfo(), "N" + IntToStr(i) + ",");
    form->ItemModified();
    SelectRows(form, picked);
    std::vector<String> before, selected, others;
    for (int32_t i = 0; i < KCount; ++i) before.push_back(FOwner->Items()->GetName(i));
    // Up: the rows before the one above the first selected stay; down: the
    // rows after the one below the last selected stay.
    const int32_t t = up ? std::max(picked.front() - 1, 0) : std::min(picked.back() + 1, KCount - 1);
    String expected, head, tail;
    for (int32_t i = 0; i < KCount; ++i) {
      const bool isPicked = std::find(picked.begin(), picked.end(), i) != picked.end();
      if (isPicked) expected += before[size_t(i)];
      else if (up ? i < t : i > t) (up ? head : tail) += before[size_t(i)];
      else others.push_back(before[size_t(i)]);
    }
    String rest;
    for (const String& n : others) rest += n;
    expected = up ? head + expected + rest : rest + expected + tail;
    TObjectList items;
    for (int32_t i : picked) items.push_back(FOwner->Items()->GetItem(i));
    if (up) form->MoveUpCmdExecute(nullptr);
    else form->MoveDownCmdExecute(nullptr);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(Rows(form), expected);
    TObjectList rows;
    for (int32_t i = 0; i < KCount; ++i)
      if (form->ListView->Items()->Item(i)->Selected()) rows.push_back(FOwner->Items()->GetItem(i));
    std::sort(rows.begin(), rows.end());
    std::sort(items.begin(), items.end());
    EXPECT_EQ(rows, items);
    Application->DrainMessages();
    TObjectList now = FDesigner->GetSelection();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, items);
  }
}

// Commands over many selected rows hand the list's view the new selection
// whole, not row by row (whose cost grows with the square of the rows: 15 s
// for a move of 9,999 of 10,000 rows), and the view shows what the rows say.
TEST_F(TPersistentCollectionWindowTest, ACommandOverManySelectedRowsGivesTheViewItsSelectionWhole) {
  FOwner->Items()->Clear();
  for (int32_t i = 0; i < 300; ++i) Item(TPCRealItem::ClassInfo(), "N" + IntToStr(i));
  TKVPersistentCollectionEditorForm* form = Open();
  Application->DrainMessages();
  auto* view = static_cast<QAbstractItemView*>(form->ListView->Inner());
  ASSERT_TRUE(view && view->selectionModel());
  int told = 0;
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++told; });
  const auto shown = [&] {
    std::vector<int32_t> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  const auto selected = [&] {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < form->ListView->Items()->Count(); ++i)
      if (form->ListView->Items()->Item(i)->Selected()) rows.push_back(i);
    return rows;
  };
  form->SelectAllCmdExecute(nullptr);
  form->ListView->Items()->Item(299)->SetSelected(false);
  Application->DrainMessages();
  const struct {
    const char* Command;
    std::function<void()> Run;
  } commands[] = {
      {"Move Down", [&] { form->MoveDownCmdExecute(nullptr); }},
      {"Move Up", [&] { form->MoveUpCmdExecute(nullptr); }},
      {"drop below the rows", [&] { form->DropAt(300, false); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.Command);
    told = 0;
    c.Run();
    Application->DrainMessages();
    EXPECT_LE(told, 8) << "the view was told row by row";
    EXPECT_EQ(form->ListView->SelCount(), 299);
    EXPECT_EQ(shown(), selected());
  }
  EXPECT_EQ(FOwner->Items()->GetName(0), "N299") << "the last drop put the others after it";
}

TEST_F(TPersistentCollectionWindowTest, ReplaceCarriesSharedValuesAndKeepsTheOldItemWhenTheNewClassRefusesThem) {
  TKVPersistentCollectionEditorForm* form = Open();
  static_cast<TPCItem*>(FOwner->Items()->GetItem(1))->FValue = 7;
  static_cast<TPCItem*>(FOwner->Items()->GetItem(2))->FValue = -3;
  // A row already of the palette's class is left alone.
  Item(TPCIntItem::ClassInfo(), "F");
  form->ItemModified();
  TLockPersistent* kept = FOwner->Items()->GetItem(5);
  PickClass(form, "Integer");
  SelectRows(form, {1, 5});
  form->ReplaceAction->Update();
  EXPECT_TRUE(form->ReplaceAction->Enabled());
  const int before = FRecorder->Modified;
  form->ReplaceActionExecute(nullptr);
  EXPECT_EQ(FRecorder->Modified, before + 1);
  ASSERT_EQ(FOwner->Items()->GetCount(), 6);
  auto* replaced = static_cast<TPCItem*>(FOwner->Items()->GetItem(1));
  EXPECT_EQ(replaced->ClassType(), TPCIntItem::ClassInfo());
  EXPECT_EQ(replaced->FValue, 7);
  EXPECT_EQ(replaced->Name(), "B");
  EXPECT_EQ(FOwner->Items()->GetItem(5), kept);
  EXPECT_EQ(Rows(form), "ABCDEF");

  // Picky refuses the negative Value of C: C stays, the new item goes, one box says so.
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  TLockPersistent* c = FOwner->Items()->GetItem(2);
  PickClass(form, "Picky");
  SelectRows(form, {2});
  form->ReplaceActionExecute(nullptr);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_NE(dialogs.Requests()[0].Text.find("Picky takes no negative value"), String::npos);
  ASSERT_EQ(FOwner->Items()->GetCount(), 6);
  EXPECT_EQ(FOwner->Items()->GetItem(2), c);
  EXPECT_EQ(static_cast<TPCItem*>(c)->FValue, -3);
  EXPECT_EQ(Names(), "ABCDEF");
}

TEST_F(TPersistentCollectionWindowTest, RenameReportsARefusalAndShowsTheNameTheItemHas) {
  TKVPersistentCollectionEditorForm* form = Open();
  TListItem* row = form->ListView->Items()->Item(1);
  bool allow = false;
  form->ListView->OnEditing(form->ListView, row, allow);
  EXPECT_TRUE(allow);
  EXPECT_EQ(form->DeleteCmd->ShortCut(), 0) << "Delete belongs to the name box while it is open";
  String text = "Bee";
  form->ListView->OnEdited(form->ListView, row, text);
  EXPECT_EQ(Names(), "ABeeCDE");
  EXPECT_EQ(row->Caption(), "Bee");
  EXPECT_EQ(form->DeleteCmd->ShortCut(), ShortCut(VK_DELETE, {}));
  // A taken name is refused: the box names it, the row keeps the real name.
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  text = "c";
  form->ListView->OnEdited(form->ListView, row, text);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Text, "Can't rename to : c");
  EXPECT_EQ(row->Caption(), "Bee");
  // The designer hears of the rename later, on the main thread.
  const int before = FRecorder->Modified;
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FRecorder->Modified, before + 2);
}

// An edit that ends on the name the item has is no rename: the designer is
// not told (no modified diagram, no undo step that changes nothing). An
// item without a name is renamed by any text, its class name too.
TEST_F(TPersistentCollectionWindowTest, ARenameToTheNameTheItemHasTellsTheDesignerNothing) {
  Item(TPCRealItem::ClassInfo(), "");
  TKVPersistentCollectionEditorForm* form = Open();
  const struct {
    int32_t Row;
    const char* Text;
    const char* Names;
    int Told;
  } cases[] = {
      {1, "B", "ABCDE", 0},
      {1, "Bee", "ABeeCDE", 1},
      {1, "Bee", "ABeeCDE", 0},
      {5, "TPCRealItem", "ABeeCDETPCRealItem", 1},
      {5, "TPCRealItem", "ABeeCDETPCRealItem", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TListItem* row = form->ListView->Items()->Item(c.Row);
    String text = c.Text;
    form->ListView->OnEdited(form->ListView, row, text);
    const int before = FRecorder->Modified;
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(row->Caption(), c.Text);
    EXPECT_EQ(FRecorder->Modified - before, c.Told);
  }
}

TEST_F(TPersistentCollectionWindowTest, CopyTypeNamePutsTheSelectedRowsClassOnTheClipboard) {
  TKVPersistentCollectionEditorForm* form = Open();
  Item(TPCSwitchItem::ClassInfo(), "F");
  form->ItemModified();
  SelectRows(form, {5});
  form->CopyTypeNameActionExecute(nullptr);
  EXPECT_EQ(Clipboard()->AsText(), "TPCSwitchItem");
}

TEST_F(TPersistentCollectionWindowTest, ClosingRulesNeverLeaveAFreedObjectSelected) {
  // By the user: the owner becomes the selection.
  TKVPersistentCollectionEditorForm* form = Open();
  SelectRows(form, {1});
  form->Close();
  Application->DrainMessages();
  EXPECT_TRUE(OpenPersistentCollectionEditors().empty());
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FOwner});
  // The owner deleted: closed, the selection left alone.
  form = Open();
  FDesigner->SetSelection(TObjectList());
  form->ItemDeleted(FOwner);
  Application->DrainMessages();
  EXPECT_TRUE(OpenPersistentCollectionEditors().empty());
  EXPECT_TRUE(FDesigner->GetSelection().empty());
  // The diagram reloaded.
  Open();
  ClosePersistentCollectionEditors();
  Application->DrainMessages();
  EXPECT_TRUE(OpenPersistentCollectionEditors().empty());
  // The collection freed: the window goes at once.
  Open();
  FDesigner->SetSelection(TObjectList());
  FOwner->DropItems();
  EXPECT_TRUE(OpenPersistentCollectionEditors().empty());
  Application->DrainMessages();
}

} // namespace Korvane::DesignTest
