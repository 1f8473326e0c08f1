// The components editor over a test display's layer list on Qt's offscreen
// platform: the row's text, the palette's groups, the names made for new
// sub-components, the name box, deletes, moves, drops and the window
// emptying itself when what it shows goes.
#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "KVDrawLayers.h"
#include "Korvane.MainThread.h"
#include "PackageTestSupport.h"
#include "System.Modules.h"
#include "Vcl.Dialogs.h"
#include "WYComponentCollectionEditorFormUnit.h"
#include "WYCustomControlItem.h"

namespace Korvane::DesignTest {

// A list class of its own, so the registrations below serve only these tests.
class TWYTestLayers : public TKVDrawLayers {
  KV_CLASS(TWYTestLayers, TKVDrawLayers)
public:
  using TKVDrawLayers::TKVDrawLayers;
};
KV_CLASS_IMPL(TWYTestLayers)

#define WY_TEST_LAYER(Name)                                                                                          \
  class Name : public TKVDrawLayer {                                                                                 \
    KV_CLASS(Name, TKVDrawLayer)                                                                                     \
  public:                                                                                                            \
    using TKVDrawLayer::TKVDrawLayer;                                                                                \
  };                                                                                                                 \
  KV_CLASS_IMPL(Name)
WY_TEST_LAYER(TWYTestLayer)
WY_TEST_LAYER(TWYTestOtherLayer)
WY_TEST_LAYER(TWYTestThirdLayer)
#undef WY_TEST_LAYER

class TWYTestDisplay : public TComponent {
  KV_CLASS(TWYTestDisplay, TComponent)
public:
  explicit TWYTestDisplay(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FLayers(TWYTestLayers::Create(this)) {}
  ~TWYTestDisplay() override { FreeObject(FLayers); }
  TWYTestLayers* FLayers;
};
KV_CLASS_IMPL(TWYTestDisplay)
KV_PUBLISHED(TWYTestDisplay) { Published.Property("Layers", &TWYTestDisplay::FLayers); }

// Names as the IDE's designer does (base + the first free number) and
// records the bases it was given.
class TWYNamingDesigner : public TDTDesigner {
  KV_CLASS_INLINE(TWYNamingDesigner, TDTDesigner)
public:
  explicit TWYNamingDesigner(TComponent* ARoot) : TDTDesigner(ARoot), FRootComponent(ARoot) {}
  String UniqueName(const String& ABase) override {
    Bases.push_back(ABase);
    for (int32_t n = 1;; ++n)
      if (!FRootComponent->FindComponent(ABase + IntToStr(n))) return ABase + IntToStr(n);
  }
  std::vector<String> Bases;

private:
  TComponent* FRootComponent;
};

class TComponentsEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    static const bool registered = [] {
      WYRegisterCollectionComponent({TWYTestLayers::ClassInfo()}, TWYTestLayer::ClassInfo(), "Shapes");
      WYRegisterCollectionComponent({TWYTestLayers::ClassInfo()}, TWYTestOtherLayer::ClassInfo(), "Texts");
      WYRegisterCollectionComponent({TWYTestLayers::ClassInfo()}, TWYTestThirdLayer::ClassInfo(), "Shapes");
      return true;
    }();
    (void)registered;
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FRoot->SetName("Root");
    FDisplay = TWYTestDisplay::Create(FRoot);
    FDisplay->SetName("Display");
    FDesigner = Ref<TWYNamingDesigner>(TWYNamingDesigner::Create(FRoot));
    FForm = ComponentCollectionEditor();
    FForm->NameEdit->SetText("");
    FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
  }
  void TearDown() override {
    FForm->SetItems(nullptr, nullptr);
    FForm->Hide();
    FDesigner->SetSelection(TObjectList());
    FreeObject(FRoot);
    ProcessMainThreadExecuteQueueAll();
  }
  void Pick(const String& AClassName) {
    TTreeView* tree = FForm->TreeView;
    for (int32_t i = 0; i < tree->Items()->Count(); ++i)
      if (tree->Items()->Item(i)->Text() == AClassName) tree->SetSelected(tree->Items()->Item(i));
  }
  TComponent* Add(const String& AClassName) {
    Pick(AClassName);
    FForm->AddActionExecute(nullptr);
    const int32_t n = FDisplay->FLayers->GetCount();
    return n ? FDisplay->FLayers->TWYComponentItems::GetItem(n - 1)->GetComponentInstance() : nullptr;
  }
  // The list's names in order, and the rows' captions.
  String ListNames() {
    String text;
    for (int32_t i = 0; i < FDisplay->FLayers->GetCount(); ++i)
      text += (text.empty() ? "" : " ") + FDisplay->FLayers->TWYComponentItems::GetItem(i)->GetComponentInstance()->Name();
    return text;
  }
  String RowNames() {
    String text;
    TListItems* rows = FForm->ListView->Items();
    for (int32_t i = 0; i < rows->Count(); ++i) text += (text.empty() ? "" : " ") + rows->Item(i)->Caption();
    return text;
  }
  void Fill(int32_t ACount) {
    for (int32_t i = 0; i < ACount; ++i) Add("TWYTestLayer");
  }
  int32_t SelectedRow() { return FForm->ListView->Selected() ? FForm->ListView->Selected()->Index() : -1; }
  void SelectRow(int32_t ARow) { FForm->ListView->SetSelected(FForm->ListView->Items()->Item(ARow)); }

  TComponent* FRoot = nullptr;
  TWYTestDisplay* FDisplay = nullptr;
  Ref<TWYNamingDesigner> FDesigner;
  TWYComponentCollectionEditorForm* FForm = nullptr;
};

TEST_F(TComponentsEditorTest, TheRowCountsItemsAndThePaletteGroupsTheRegisteredClasses) {
  Ref<IPropertyEditor> row = CreateMemberEditor(TWYChannelsPropertyEditor::ClassInfo(), FDisplay, nullptr,
                                                Ref<IDesigner>(FDesigner.Get()), nullptr, "Layers")
                                 .Query<IPropertyEditor>();
  ASSERT_TRUE(row);
  for (int32_t n : {0, 1, 2}) {
    SCOPED_TRACE(n);
    if (n > 0) Add("TWYTestLayer");
    EXPECT_EQ(row->GetDisplayValue(), n == 1 ? String("1 Item") : IntToStr(n) + " Items");
    EXPECT_EQ(row->GetIsDefaults(), std::vector<bool>{n == 0});
  }
  EXPECT_EQ(FForm->Caption(), "Components editor : Display");
  TTreeNodes* nodes = FForm->TreeView->Items();
  String tree;
  for (TTreeNode* g = nodes->GetFirstNode(); g; g = g->GetNextSibling()) {
    tree += g->Text() + "[";
    for (TTreeNode* c = g->GetFirstChild(); c; c = c->GetNextSibling()) tree += c->Text() + ",";
    tree += "]";
  }
  EXPECT_EQ(tree, "Shapes[TWYTestLayer,TWYTestThirdLayer,]Texts[TWYTestOtherLayer,]");
  EXPECT_EQ(nodes->GetFirstNode()->ImageIndex(), 0);
  EXPECT_EQ(nodes->GetFirstNode()->GetFirstChild()->ImageIndex(), 1) << "no icon resource: the default image";
  // The dialog button shows the window on the list.
  FForm->SetItems(nullptr, nullptr);
  EXPECT_EQ(FForm->Caption(), "Components editor");
  row.Query<IPropertyEditorDialog>()->Execute(nullptr);
  EXPECT_EQ(FForm->Items(), FDisplay->FLayers);
  EXPECT_TRUE(FForm->Visible());
}

TEST_F(TComponentsEditorTest, AClassIconIsTheBitmapOfALoadedModuleKeyedByItsBottomLeftPixel) {
  // The test package holds the bitmap "TWYTESTLAYER16": red inside a magenta border.
  HMODULE package = LoadPackage(TestPackagePath("DesignTestPackage.so"));
  ASSERT_NE(package, HMODULE(0));
  FForm->SetItems(nullptr, nullptr);
  FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
  Add("TWYTestLayer");
  Add("TWYTestOtherLayer");
  TTreeNode* shapes = FForm->TreeView->Items()->GetFirstNode();
  const int32_t icon = shapes->GetFirstChild()->ImageIndex();
  EXPECT_EQ(icon, 2);
  EXPECT_EQ(shapes->GetFirstChild()->GetNextSibling()->ImageIndex(), 1) << "no bitmap: the default image";
  EXPECT_EQ(FForm->ListView->Items()->Item(0)->ImageIndex(), icon);
  EXPECT_EQ(FForm->ListView->Items()->Item(1)->ImageIndex(), 1);
  CXImage image = FForm->ClassesImageList->Image(icon);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetPixel(0, 15) >> 24, 0u) << "the key colour is clear";
  EXPECT_EQ(image->GetPixel(8, 8), TAlphaColor(0xFFFF0000));
  // Without the package the default image again.
  FForm->SetItems(nullptr, nullptr);
  UnloadPackage(package);
  FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
  EXPECT_EQ(FForm->TreeView->Items()->GetFirstNode()->GetFirstChild()->ImageIndex(), 1);
  EXPECT_EQ(FForm->ClassesImageList->Count(), 2);
}

TEST_F(TComponentsEditorTest, NewSubComponentsAreNamedFromTheClassWithoutItsTOrFromTheNameBoxAsTyped) {
  const struct {
    const char* Box;
    const char* Name;
  } cases[] = {{"", "WYTestLayer1"}, {"", "WYTestLayer2"}, {"Test", "Test1"}, {"Main", "Main1"}, {"TTest", "TTest1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FForm->NameEdit->SetText(c.Box);
    TComponent* made = Add("TWYTestLayer");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Name(), c.Name);
    EXPECT_EQ(made->Owner(), FRoot);
    EXPECT_TRUE(made->ComponentState().Contains(csDesigning));
    EXPECT_EQ(FDesigner->Bases.back(), String(*c.Box ? c.Box : "WYTestLayer"));
  }
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(FDesigner->GetSelection(), TObjectList{FDisplay->FLayers->TWYComponentItems::GetItem(4)->GetComponentInstance()});
}

TEST_F(TComponentsEditorTest, TheNameBoxKeepsLettersAndDigitsBeginningWithALetter) {
  const struct {
    const char* Typed;
    const char* Kept;
  } cases[] = {{"1a-b_c", "abc"}, {"__x9", "x9"}, {"123", ""}, {"Ab 1", "Ab1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    FForm->NameEdit->SetText(c.Typed); // as pasted
    EXPECT_EQ(FForm->NameEdit->Text(), c.Kept);
  }
  char16_t key = u'-';
  FForm->NameEdit->OnKeyPress(FForm->NameEdit, key);
  EXPECT_EQ(key, 0);
  key = u'q';
  FForm->NameEdit->OnKeyPress(FForm->NameEdit, key);
  EXPECT_EQ(key, u'q');
}

// Letters of any script stay whole in the box; a character that is no
// letter or digit goes whole (a byte of a character taken alone left text
// that was no UTF-8, shown as replacement marks).
TEST_F(TComponentsEditorTest, TheNameBoxKeepsOrDropsWholeCharactersOfAnyScript) {
  const struct {
    const char* Typed;
    const char* Kept;
  } cases[] = {{"Gr\u00F6\u00DFe", "Gr\u00F6\u00DFe"},
               {"\u0416\u0443\u043A-2", "\u0416\u0443\u043A2"},
               {"\u4E2D\u6587\u540D", "\u4E2D\u6587\u540D"},
               {"\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
               {"1\u00E9t\u00E9", "\u00E9t\u00E9"},
               {"a\U0001F600b", "ab"},
               {"\u20AC\u4E2D", "\u4E2D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    FForm->NameEdit->SetText(c.Typed); // as pasted
    EXPECT_EQ(FForm->NameEdit->Text(), c.Kept);
    EXPECT_EQ(CleanComponentNameText(c.Typed), c.Kept);
  }
  char16_t key = u'\u0436';
  FForm->NameEdit->OnKeyPress(FForm->NameEdit, key);
  EXPECT_EQ(key, u'\u0436');
  key = u'\u20AC';
  FForm->NameEdit->OnKeyPress(FForm->NameEdit, key);
  EXPECT_EQ(key, 0);
}

TEST_F(TComponentsEditorTest, DeleteSelectsTheNextRowBelowElseAboveAndTheDesignerFreesTheComponent) {
  Fill(3);
  EXPECT_EQ(ListNames(), "WYTestLayer1 WYTestLayer2 WYTestLayer3");
  SelectRow(1);
  FForm->DeleteActionExecute(nullptr);
  EXPECT_EQ(ListNames(), "WYTestLayer1 WYTestLayer3");
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_FALSE(FRoot->FindComponent("WYTestLayer2"));
  FForm->DeleteActionExecute(nullptr); // the last row: the new last is selected
  EXPECT_EQ(RowNames(), "WYTestLayer1");
  EXPECT_EQ(SelectedRow(), 0);
  FForm->DeleteActionExecute(nullptr); // the only row: none
  EXPECT_EQ(SelectedRow(), -1);
  EXPECT_EQ(FDisplay->FLayers->GetCount(), 0);
  EXPECT_EQ(FForm->Items(), FDisplay->FLayers);
}

TEST_F(TComponentsEditorTest, MovesAndDropsKeepRowsAndListInStepAndADropOnItselfChangesNothing) {
  Fill(4);
  SelectRow(1);
  FForm->UpActionExecute(nullptr);
  EXPECT_EQ(ListNames(), "WYTestLayer2 WYTestLayer1 WYTestLayer3 WYTestLayer4");
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(SelectedRow(), 0);
  FForm->DownActionExecute(nullptr);
  FForm->DownActionExecute(nullptr);
  EXPECT_EQ(ListNames(), "WYTestLayer1 WYTestLayer3 WYTestLayer2 WYTestLayer4");
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(SelectedRow(), 2);
  // Up is disabled on the first row, Down on the last.
  SelectRow(0);
  FForm->UpdateActions();
  EXPECT_FALSE(FForm->UpAction->Enabled());
  EXPECT_TRUE(FForm->DownAction->Enabled());
  // A drop on itself, then below all rows.
  SelectRow(2);
  FForm->DropRowAt(2);
  EXPECT_EQ(ListNames(), "WYTestLayer1 WYTestLayer3 WYTestLayer2 WYTestLayer4");
  EXPECT_EQ(RowNames(), ListNames());
  FForm->DropRowAt(0);
  EXPECT_EQ(RowNames(), "WYTestLayer2 WYTestLayer1 WYTestLayer3 WYTestLayer4");
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(SelectedRow(), 0);
  // Insert goes before the selected row; the others keep their order.
  SelectRow(1);
  Pick("TWYTestOtherLayer");
  FForm->InsertActionExecute(nullptr);
  EXPECT_EQ(ListNames(), "WYTestLayer2 WYTestOtherLayer1 WYTestLayer1 WYTestLayer3 WYTestLayer4");
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(SelectedRow(), 1);
}

// A row dropped elsewhere changes the list as Up and Down do, so the designer
// hears of it as of them (its undo step and the unsaved mark); a drop that
// moves nothing tells nothing.
TEST_F(TComponentsEditorTest, ARowDroppedElsewhereTellsTheDesignerAsAMoveDoes) {
  Fill(3);
  Ref<TDTRecorder> recorder(TDTRecorder::Create());
  FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
  const struct {
    int32_t Row, Drop;
    const char* Names;
    int Told;
  } cases[] = {
      {0, 2, "WYTestLayer2 WYTestLayer1 WYTestLayer3", 1}, // before the third row
      {0, 3, "WYTestLayer1 WYTestLayer3 WYTestLayer2", 1}, // below all rows
      {1, 1, "WYTestLayer1 WYTestLayer3 WYTestLayer2", 0}, // on itself
      {2, 0, "WYTestLayer2 WYTestLayer1 WYTestLayer3", 1},
      {0, 1, "WYTestLayer2 WYTestLayer1 WYTestLayer3", 0}, // before the row below it: where it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Names);
    SelectRow(c.Row);
    const int before = recorder->Modified;
    FForm->DropRowAt(c.Drop);
    EXPECT_EQ(ListNames(), c.Names);
    EXPECT_EQ(RowNames(), ListNames());
    EXPECT_EQ(recorder->Modified - before, c.Told);
  }
  FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
}

// A layer that joined or left the list elsewhere (its list owner set in the
// inspector, a paste) is in the rows once the window is opened again on the
// list, and the moves then move the layers the rows show.
TEST_F(TComponentsEditorTest, OpenedAgainOnTheSameListTheRowsAreTheListAsItIsNow) {
  Fill(3);
  FForm->Show();
  auto* other = TWYTestDisplay::Create(FRoot);
  other->SetName("Other");
  // The second layer goes to another display, a new one joins this list.
  TComponent* second = FDisplay->FLayers->TWYComponentItems::GetItem(1)->GetComponentInstance();
  Ref<IWYComponentItem> item;
  ASSERT_TRUE(Supports(static_cast<TObject*>(second), item));
  item->SetList(other->FLayers);
  auto* joined = TWYTestLayer::Create(FRoot);
  joined->SetName("Joined");
  ASSERT_TRUE(Supports(static_cast<TObject*>(joined), item));
  item->SetList(FDisplay->FLayers);
  item = nullptr; // both layers are freed below
  ASSERT_EQ(ListNames(), "WYTestLayer1 WYTestLayer3 Joined");
  SelectRow(0);
  Ref<IPropertyEditor> row = CreateMemberEditor(TWYChannelsPropertyEditor::ClassInfo(), FDisplay, nullptr,
                                                Ref<IDesigner>(FDesigner.Get()), nullptr, "Layers")
                                 .Query<IPropertyEditor>();
  ASSERT_TRUE(row);
  row.Query<IPropertyEditorDialog>()->Execute(nullptr);
  EXPECT_EQ(RowNames(), ListNames());
  EXPECT_EQ(SelectedRow(), 0) << "the row chosen before";
  // The moves follow the rows.
  SelectRow(2);
  FForm->UpActionExecute(nullptr);
  EXPECT_EQ(ListNames(), "WYTestLayer1 Joined WYTestLayer3");
  EXPECT_EQ(RowNames(), ListNames());
  // The layer that left is no longer watched: freeing it leaves the window as it is.
  FreeObject(second);
  EXPECT_TRUE(FForm->Visible());
  EXPECT_EQ(FForm->Items(), FDisplay->FLayers);
  // The one that joined is: freeing it empties the window.
  FreeObject(joined);
  EXPECT_EQ(FForm->Items(), nullptr);
  FreeObject(other);
}

// A list of thousands opened: a row per layer in list order, the last one
// chosen and focused alone, the designer's selection left as it was; each
// layer watched, and none once the window shows another list or none.
TEST_F(TComponentsEditorTest, OpenedOnThousandsOfLayersTheLastRowIsChosenAndEachLayerIsWatchedWhileShown) {
  constexpr int32_t KLayers = 3000;
  FForm->SetItems(nullptr, nullptr);
  std::vector<TComponent*> layers;
  for (int32_t i = 0; i < KLayers; ++i) {
    auto* layer = TWYTestLayer::Create(FRoot);
    layer->SetName("Many" + IntToStr(i + 1));
    Ref<IWYComponentItem> item;
    ASSERT_TRUE(Supports(static_cast<TObject*>(layer), item));
    item->SetList(FDisplay->FLayers);
    layers.push_back(layer);
  }
  auto* other = TWYTestDisplay::Create(FRoot);
  other->SetName("Other");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "opened again after another list" : "opened");
    FDesigner->SetSelection(TObjectList{other});
    FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
    ASSERT_EQ(FForm->ListView->Items()->Count(), KLayers);
    EXPECT_EQ(RowNames(), ListNames());
    EXPECT_EQ(SelectedRow(), KLayers - 1);
    EXPECT_EQ(FForm->ListView->SelCount(), 1);
    EXPECT_EQ(FForm->ListView->ItemFocused(), FForm->ListView->Items()->Item(KLayers - 1));
    EXPECT_EQ(FDesigner->GetSelection(), TObjectList{other}) << "filling the rows chooses nothing in the designer";
    if (pass == 0) FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), other->FLayers);
  }
  // Shown elsewhere, a layer of this list freed changes nothing; shown here, one freed empties the window.
  FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), other->FLayers);
  FreeObject(layers[KLayers / 2]);
  EXPECT_EQ(FForm->Items(), other->FLayers);
  FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
  FForm->Show();
  FreeObject(layers[KLayers / 3]);
  EXPECT_EQ(FForm->Items(), nullptr);
  EXPECT_FALSE(FForm->Visible());
  FreeObject(layers[0]);
  EXPECT_EQ(FForm->ListView->Items()->Count(), 0);
  FDesigner->SetSelection(TObjectList());
}

TEST_F(TComponentsEditorTest, RenameRefusalsAreReportedAndTheSpaceBarSwitchesALayer) {
  Fill(2);
  TListItem* row = FForm->ListView->Items()->Item(1);
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  String text = "WYTestLayer1"; // taken
  FForm->ListView->OnEdited(FForm->ListView, row, text);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Text, "Invalid name : WYTestLayer1");
  EXPECT_EQ(row->Caption(), "WYTestLayer2");
  text = " Front ";
  FForm->ListView->OnEdited(FForm->ListView, row, text);
  EXPECT_EQ(row->Caption(), "Front");
  EXPECT_EQ(ListNames(), "WYTestLayer1 Front");
  // Layers can be switched off: the mark follows.
  SelectRow(1);
  EXPECT_EQ(row->StateIndex(), 1);
  uint16_t key = VK_SPACE;
  FForm->ListView->OnKeyDown(FForm->ListView, key, {});
  EXPECT_EQ(row->StateIndex(), 0);
  EXPECT_FALSE(static_cast<TKVDrawLayer*>(FRoot->FindComponent("Front"))->Visible());
}

// An edit of a row's name that ends on the name the layer has (as typed, or
// with spaces around it) is no rename: the designer is not told, so the
// diagram is not marked modified and gets no undo step that changes nothing.
TEST_F(TComponentsEditorTest, ARenameToTheNameTheLayerHasTellsTheDesignerNothing) {
  Fill(2);
  Ref<TDTRecorder> recorder(TDTRecorder::Create());
  FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
  TListItem* row = FForm->ListView->Items()->Item(1);
  const struct {
    const char* Text;
    const char* Name;
    int Told;
  } cases[] = {
      {"WYTestLayer2", "WYTestLayer2", 0},
      {"  WYTestLayer2 ", "WYTestLayer2", 0},
      {"Front", "Front", 1},
      {"Front", "Front", 0},
      {"FRONT", "FRONT", 1}, // another case is another name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const int before = recorder->Modified;
    String text = c.Text;
    FForm->ListView->OnEdited(FForm->ListView, row, text);
    EXPECT_EQ(text, c.Name);
    EXPECT_EQ(row->Caption(), c.Name);
    EXPECT_EQ(ListNames(), String("WYTestLayer1 ") + c.Name);
    EXPECT_EQ(recorder->Modified - before, c.Told);
  }
  FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(recorder.Get()));
  ProcessMainThreadExecuteQueueAll();
}

TEST_F(TComponentsEditorTest, DestroyingAShownSubComponentOrTheOwnerElsewhereEmptiesAndHidesTheWindow) {
  for (bool owner : {false, true}) {
    SCOPED_TRACE(owner);
    FForm->SetItems(Ref<IDesigner>(FDesigner.Get()), FDisplay->FLayers);
    Fill(2);
    FForm->Show();
    ASSERT_EQ(FForm->ListView->Items()->Count(), FDisplay->FLayers->GetCount());
    if (owner) {
      FreeObject(FDisplay);
      FDisplay = TWYTestDisplay::Create(FRoot);
    } else {
      FreeObject(FDisplay->FLayers->TWYComponentItems::GetItem(0)->GetComponentInstance());
    }
    EXPECT_FALSE(FForm->Visible());
    EXPECT_EQ(FForm->ListView->Items()->Count(), 0);
    EXPECT_EQ(FForm->Items(), nullptr);
    EXPECT_EQ(FForm->Caption(), "Components editor");
  }
}

} // namespace Korvane::DesignTest

namespace Korvane::DesignTest {

// A window whose list holds control items (as an instrument's elements).
class TWYTestControlItems : public TWYComponentItems {
  KV_CLASS(TWYTestControlItems, TWYComponentItems)
public:
  using TWYComponentItems::TWYComponentItems;
};
KV_CLASS_IMPL(TWYTestControlItems)

class TWYTestControlElement : public TWYCustomControlItem {
  KV_CLASS(TWYTestControlElement, TWYCustomControlItem)
public:
  using TWYCustomControlItem::TWYCustomControlItem;
  TClass GetCollectionClass() const override { return TWYTestControlItems::ClassInfo(); }
};
KV_CLASS_IMPL(TWYTestControlElement)

class TWYTestWindowHost : public TKVCustomControl {
  KV_CLASS(TWYTestWindowHost, TKVCustomControl)
public:
  explicit TWYTestWindowHost(TComponent* AOwner = nullptr)
      : TKVCustomControl(AOwner), FElements(TWYTestControlItems::Create(this)) {}
  ~TWYTestWindowHost() override { FreeObject(FElements); }
  TWYTestControlItems* FElements;
};
KV_CLASS_IMPL(TWYTestWindowHost)
KV_PUBLISHED(TWYTestWindowHost) { Published.Property("Elements", &TWYTestWindowHost::FElements); }

// A control item the window adds stands in the list owner's window, as one
// read from a diagram stands (its parent component given as its parent):
// the two take the same parent, tab order and parent colour, so saving and
// opening it, pasting it or reading it again for an undo changes none of them.
TEST(TComponentsEditorWindowHost, AControlItemAddedStandsInTheListOwnersWindowAsAReadOneDoes) {
  static const bool registered = [] {
    WYRegisterCollectionComponent({TWYTestControlItems::ClassInfo()}, TWYTestControlElement::ClassInfo(), "Controls");
    return true;
  }();
  (void)registered;
  TComponent* root = TComponent::Create(static_cast<TComponent*>(nullptr));
  root->SetName("Root");
  auto* host = TWYTestWindowHost::Create(root);
  host->SetName("Host");
  host->SetColor(clRed);
  Ref<TWYNamingDesigner> designer(TWYNamingDesigner::Create(root));
  TWYComponentCollectionEditorForm* form = ComponentCollectionEditor();
  form->NameEdit->SetText("");
  form->SetItems(Ref<IDesigner>(designer.Get()), host->FElements);
  TTreeView* tree = form->TreeView;
  for (int32_t i = 0; i < tree->Items()->Count(); ++i)
    if (tree->Items()->Item(i)->Text() == "TWYTestControlElement") tree->SetSelected(tree->Items()->Item(i));
  form->AddActionExecute(nullptr);
  ASSERT_EQ(host->FElements->GetCount(), 1);
  auto* added = dynamic_cast<TWYTestControlElement*>(host->FElements->GetItem(0)->GetComponentInstance());
  ASSERT_NE(added, nullptr);
  // One as the diagram's reader makes it.
  auto* read = TWYTestControlElement::Create(root);
  read->SetName("Read1");
  read->SetParentColor(true);
  read->SetParentComponent(host);
  added->SetParentColor(true);
  EXPECT_EQ(read->Parent(), host);
  EXPECT_EQ(added->Parent(), read->Parent());
  EXPECT_EQ(added->TabOrder(), 0);
  EXPECT_EQ(read->TabOrder(), 1);
  EXPECT_EQ(added->Color(), clRed);
  EXPECT_EQ(added->Color(), read->Color());
  EXPECT_EQ(host->FElements->GetCount(), 2);
  form->SetItems(nullptr, nullptr);
  form->Hide();
  designer->SetSelection(TObjectList());
  FreeObject(root);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace Korvane::DesignTest
