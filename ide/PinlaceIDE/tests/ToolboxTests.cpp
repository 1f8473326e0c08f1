// The toolbox on the main window over the IDE's load list, offscreen: what it
// lists at start, the filter, the keys, the double click and the pick that a
// press on the canvas creates.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QImage>

#include "ComponentToolbarUnit.h"
#include "ImageHint.h"
#include "RZEPreviewHintGenerator.h"
#include "RZEditorGraph.h"
#include "System.Win.Registry.h"
#include "ToolboxSetupFormUnit.h"
#include "GoldenImageTestSupport.h"
#include "Inspector.ScrollBox.h"
#include "Korvane.Attributes.h"
#include "Korvane.TypeInfo.h"
#include "MainFormUnit.h"
#include "PLPackages.h"
#include "RZEditorDesigner.h"
#include "ShellTestSupport.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Windows.h"

namespace Korvane {
namespace {

struct TShown {
  IBasicComponentItem* Item;
  int Depth;
};

// The items the toolbox shows, depth first.
std::vector<TShown> Shown(TFilteredComponentItems& ALevel, int ADepth = 0) {
  std::vector<TShown> out;
  for (const Ref<IBasicComponentItem>& item : ALevel.GetFilteredItems()) {
    out.push_back({item.Get(), ADepth});
    if (auto* category = dynamic_cast<TComponentCategoryItem*>(item.Get()))
      if (category->GetIsExpanded()) {
        std::vector<TShown> inner = Shown(category->GetItems(), ADepth + 1);
        out.insert(out.end(), inner.begin(), inner.end());
      }
  }
  return out;
}

// Every item of the tree, shown or not.
void ForAll(TFilteredComponentItems& ALevel, const std::function<void(IBasicComponentItem*)>& AProc) {
  for (const Ref<IBasicComponentItem>& item : ALevel.GetAllItems()) {
    AProc(item.Get());
    if (auto* category = dynamic_cast<TComponentCategoryItem*>(item.Get())) ForAll(category->GetItems(), AProc);
  }
}

struct Toolbox : ::testing::Test {
  TSettingsHome Home;
  TScriptedDialogs Dialogs;
  TMainForm* Form = nullptr;
  TComponentToolbarForm* Box = nullptr;
  TComponentToolbarHost* Host = nullptr;

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    Application->DrainMessages();
    Box = Form->ComponentToolbarForm();
    ASSERT_NE(Box, nullptr);
    Host = Box->Host();
  }
  void TearDown() override {
    if (Form) Form->Free();
    Application->DrainMessages();
  }
  void Type(const String& AText) {
    Box->FilterEdit->SetText(AText);
    Application->DrainMessages();
  }
  TComponentItem* Tile(const String& AName) {
    for (const TShown& s : Shown(Host->Items()))
      if (auto* tile = dynamic_cast<TComponentItem*>(s.Item); tile && tile->GetName() == AName) return tile;
    return nullptr;
  }
  TComponentCategoryItem* Category(const String& ACaption) {
    for (const TShown& s : Shown(Host->Items()))
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(s.Item); c && c->GetCaption() == ACaption) return c;
    return nullptr;
  }
  void Key(uint16_t AKey) {
    Host->Perform(WM_KEYDOWN, AKey, 0);
    Host->Perform(WM_KEYUP, AKey, 0);
    Application->DrainMessages();
  }
  std::vector<String> ShownNames() {
    std::vector<String> out;
    for (const TShown& s : Shown(Host->Items())) out.push_back(s.Item->GetName());
    return out;
  }
};

TEST_F(Toolbox, StartsWithTheLibrariesRootsCollapsedAndItsButtonsAsLaidOut) {
  EXPECT_TRUE(Box->OnlyCompatibleSpeedButton->Down());
  EXPECT_FALSE(Box->HideSuggestedMenuItem->Checked());
  EXPECT_TRUE(Box->SortSuggestedMenuItem->Checked());
  EXPECT_FALSE(Box->AutoCollapseSpeedButton->Down());
  EXPECT_FALSE(Box->FilterSpeedButton->Enabled());
  EXPECT_EQ(Box->SelectedItem(), nullptr);
  std::vector<String> roots;
  for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems()) {
    auto* category = dynamic_cast<TComponentCategoryItem*>(item.Get());
    ASSERT_NE(category, nullptr) << item->GetCaption();
    EXPECT_FALSE(category->GetIsExpanded()) << item->GetCaption();
    EXPECT_EQ(item->GetCurrentSize(), (TSize{40, 40}));
    roots.push_back(item->GetCaption());
  }
  std::string all;
  for (const String& r : roots) all += r + ";";
  for (const char* root : {"WavoryGenerators", "WavoryFilters", "Pulsary", "Boolvane", "Kinemo"})
    EXPECT_NE(std::find(roots.begin(), roots.end(), String(root)), roots.end()) << root << " not in " << all;
  // The text library's one component is made by code: its category stays away.
  EXPECT_EQ(std::find(roots.begin(), roots.end(), String("Wordery")), roots.end()) << all;
  // Collapsed tiles on 44-pixel cells from (4, 4).
  for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems()) {
    const TPoint p = item->GetPosition();
    EXPECT_EQ((p.X - 4) % 44, 0);
    EXPECT_EQ((p.Y - 4) % 44, 0);
  }
  // No class made by code has a tile; every registered component has one.
  size_t tiles = 0;
  ForAll(Host->Items(), [&](IBasicComponentItem* AItem) {
    if (auto* tile = dynamic_cast<TComponentItem*>(AItem)) {
      ++tiles;
      EXPECT_EQ(GetClassAttribute<CodeComponent>(tile->GetComponentClass(), true), nullptr) << tile->GetName();
    }
  });
  // Every category shows a picture, collapsed or expanded: its package's, or
  // its first item's where the package gives none.
  ForAll(Host->Items(), [&](IBasicComponentItem* AItem) {
    if (auto* category = dynamic_cast<TComponentCategoryItem*>(AItem)) {
      EXPECT_TRUE(category->GetBitmap()) << category->GetCaption();
    }
  });
  size_t offered = 0;
  for (TClass c : GetRegisteredComponents())
    if (!GetClassAttribute<CodeComponent>(c, true)) ++offered;
  EXPECT_EQ(tiles, offered);
}

// The bar is laid out before the window is parented and sized: its buttons,
// anchored to the right, stay inside it and each shows a picture.
TEST_F(Toolbox, TheFilterBarsButtonsLieInsideItsPanelRightOfTheEditWithTheirPictures) {
  TPanel* bar = Box->FilterPanel;
  EXPECT_EQ(Box->Width(), Form->TollboxPanel->ClientWidth());
  EXPECT_EQ(bar->Width(), Box->ClientWidth());
  EXPECT_GT(Box->FilterEdit->Width(), 60);
  for (TSpeedButton* b : {Box->FilterSpeedButton, Box->OnlyCompatibleSpeedButton, Box->UndoListButton,
                          Box->AutoCollapseSpeedButton, Box->ExpandSpeedButton, Box->CollapseSpeedButton,
                          Box->SetupButton}) {
    SCOPED_TRACE(b->Hint());
    EXPECT_GE(b->Left(), Box->FilterEdit->Left() + Box->FilterEdit->Width());
    EXPECT_LE(b->Left() + b->Width(), bar->ClientWidth());
    EXPECT_FALSE(b->Glyph()->Empty());
  }
  // Widening the toolbox keeps them at the right edge.
  Form->TollboxPanel->SetWidth(400);
  Application->DrainMessages();
  EXPECT_EQ(Box->SetupButton->Left() + Box->SetupButton->Width(), bar->ClientWidth() - 2);
}

TEST_F(Toolbox, TheFilterKeepsTheMatchingTilesAndTheCategoriesAboveThem) {
  const struct {
    const char* Text;
    const char* Kept;   // a tile that stays
    const char* Gone;   // a tile that goes
  } cases[] = {{"low pass", "LowPass", "SignalGen"},
               {"sig gen", "SignalGen", "LowPass"},
               {"gen sig", "SignalGen", "LowPass"},
               {"gen gen", nullptr, "SignalGen"}};
  for (const auto& c : cases) {
    Type(c.Text);
    EXPECT_TRUE(Box->FilterSpeedButton->Enabled()) << c.Text;
    if (c.Kept) {
      EXPECT_NE(Tile(c.Kept), nullptr) << c.Text;
    }
    EXPECT_EQ(Tile(c.Gone), nullptr) << c.Text;
    // What shows: matching tiles, and categories that hold one.
    Ref<IMatches> words(TWordsMatch::Create(c.Text));
    for (const TShown& s : Shown(Host->Items())) {
      if (auto* category = dynamic_cast<TComponentCategoryItem*>(s.Item)) {
        EXPECT_TRUE(category->GetIsExpanded()) << c.Text << ": " << s.Item->GetCaption();
        EXPECT_FALSE(category->GetItems().GetFilteredItems().empty()) << c.Text << ": " << s.Item->GetCaption();
      } else {
        EXPECT_TRUE(words->Matches(s.Item->GetCaption())) << c.Text << ": " << s.Item->GetCaption();
      }
    }
  }
  // Esc in the filter clears it.
  uint16_t esc = VK_ESCAPE;
  Box->FilterEdit->OnKeyDown(Box->FilterEdit, esc, TShiftState());
  Application->DrainMessages();
  EXPECT_EQ(Box->FilterEdit->Text(), "");
  EXPECT_FALSE(Box->FilterSpeedButton->Enabled());
}

TEST_F(Toolbox, SpacesOnlyShowEveryCategoryExpandedAndClearingRestoresEachOwnState) {
  TComponentCategoryItem* kinemo = Category("Kinemo");
  ASSERT_NE(kinemo, nullptr);
  kinemo->Expand();
  Host->UpdatePositions();
  const size_t before = Shown(Host->Items()).size();
  Type("   ");
  size_t categories = 0;
  for (const TShown& s : Shown(Host->Items()))
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(s.Item)) {
      ++categories;
      EXPECT_TRUE(c->GetIsExpanded()) << c->GetCaption();
    }
  EXPECT_GT(categories, 6u);
  Type("");
  EXPECT_EQ(Shown(Host->Items()).size(), before);
  for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems()) {
    auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get());
    EXPECT_EQ(c->GetIsExpanded(), c == kinemo) << c->GetCaption();
  }
}

TEST_F(Toolbox, KeysWalkTheLevelsAndDoNothingWithoutASelection) {
  Host->SetFocus();
  for (uint16_t key : {uint16_t(VK_RETURN), uint16_t(VK_ESCAPE), uint16_t(VK_SPACE)}) {
    Key(key);
    EXPECT_EQ(Box->SelectedItem(), nullptr) << key;
    for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems())
      EXPECT_FALSE(dynamic_cast<TComponentCategoryItem*>(item.Get())->GetIsExpanded()) << key;
  }
  Key(VK_RIGHT);
  IBasicComponentItem* first = Host->Items().GetFilteredItems().front().Get();
  EXPECT_EQ(Box->SelectedItem(), first);
  Key(VK_RIGHT);
  EXPECT_EQ(Box->SelectedItem(), Host->Items().GetFilteredItems().at(1).Get());
  Key(VK_LEFT);
  EXPECT_EQ(Box->SelectedItem(), first);
  // Esc on a top-level item keeps it; Enter goes into the category, Esc back up.
  Key(VK_ESCAPE);
  EXPECT_EQ(Box->SelectedItem(), first);
  Key(VK_RETURN);
  auto* category = dynamic_cast<TComponentCategoryItem*>(first);
  ASSERT_NE(category, nullptr);
  EXPECT_TRUE(category->GetIsExpanded());
  IBasicComponentItem* inner = Box->SelectedItem();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner, category->GetItems().GetFilteredItems().front().Get());
  Ref<IClassTypeInfo> type;
  EXPECT_EQ(Box->GetComponentClass(type), dynamic_cast<TComponentItem*>(inner) != nullptr);
  Key(VK_ESCAPE);
  EXPECT_EQ(Box->SelectedItem(), first);
  EXPECT_FALSE(Box->GetComponentClass(type));
  EXPECT_EQ(type, nullptr);
  // Space collapses the selected category again.
  Key(VK_SPACE);
  EXPECT_FALSE(category->GetIsExpanded());
}

// Up and Down walk the selected item's column of its level's grid and stay
// where the column has nothing further; with nothing selected Down takes the
// first top-level item, Up the last. The toolbox is narrowed by whole tiles
// until its top level's last row is short (how many categories the shipped
// packages bring decides how far).
TEST_F(Toolbox, UpAndDownWalkTheColumnAndStayWhereItHasNothingFurther) {
  Host->SetFocus();
  const std::vector<Ref<IBasicComponentItem>>& top = Host->Items().GetFilteredItems();
  auto at = [&](int32_t AColumn, int32_t ARow) -> IBasicComponentItem* {
    for (const Ref<IBasicComponentItem>& item : top)
      if (item->GetGridPosition() == TPoint{AColumn, ARow}) return item.Get();
    return nullptr;
  };
  ASSERT_NE(at(1, 0), nullptr);
  const int32_t pitch = at(1, 0)->GetPosition().X - at(0, 0)->GetPosition().X;
  for (int32_t i = 0; i < 3 && at(top.back()->GetGridPosition().X + 1, top.back()->GetGridPosition().Y - 1) == nullptr;
       ++i) {
    Form->TollboxPanel->SetWidth(Form->TollboxPanel->Width() - pitch);
    Application->DrainMessages();
  }
  auto shown = [&] { return Box->SelectedItem() ? Box->SelectedItem()->GetGridPosition() : TPoint{-1, -1}; };
  const TPoint last = top.back()->GetGridPosition();
  ASSERT_GE(last.Y, 2) << "three rows";
  ASSERT_EQ(at(last.X + 1, last.Y), nullptr) << "a short last row";
  ASSERT_NE(at(last.X + 1, last.Y - 1), nullptr);
  Key(VK_UP);
  EXPECT_EQ(Box->SelectedItem(), top.back().Get());
  for (int32_t row = last.Y - 1; row >= 0; --row) {
    Key(VK_UP);
    EXPECT_EQ(shown(), (TPoint{last.X, row}));
  }
  Key(VK_UP);
  EXPECT_EQ(shown(), (TPoint{last.X, 0})) << "nothing above the first row";
  for (int32_t row = 1; row <= last.Y; ++row) {
    Key(VK_DOWN);
    EXPECT_EQ(shown(), (TPoint{last.X, row}));
  }
  Key(VK_DOWN);
  EXPECT_EQ(shown(), last) << "nothing below the last";
  // One column right, one row up: below it the short row has nothing.
  Key(VK_UP);
  Key(VK_RIGHT);
  ASSERT_EQ(shown(), (TPoint{last.X + 1, last.Y - 1}));
  Key(VK_DOWN);
  EXPECT_EQ(shown(), (TPoint{last.X + 1, last.Y - 1}));
}

TEST_F(Toolbox, DownWithNothingSelectedTakesTheFirstTopLevelItem) {
  Host->SetFocus();
  Key(VK_DOWN);
  EXPECT_EQ(Box->SelectedItem(), Host->Items().GetFilteredItems().front().Get());
}

TEST_F(Toolbox, AutoHideKeepsOnlyThePathToTheExpandedCategory) {
  TComponentCategoryItem* kinemo = Category("Kinemo");
  TComponentCategoryItem* pulsary = Category("Pulsary");
  ASSERT_TRUE(kinemo && pulsary);
  pulsary->Expand();
  Box->AutoCollapseSpeedButton->SetDown(true);
  kinemo->ExpandCollapse();
  EXPECT_TRUE(kinemo->GetIsExpanded());
  EXPECT_FALSE(pulsary->GetIsExpanded());
  // "Expand All" releases "Auto Hide".
  Box->ExpandSpeedButton->OnClick(Box->ExpandSpeedButton);
  EXPECT_FALSE(Box->AutoCollapseSpeedButton->Down());
  EXPECT_TRUE(pulsary->GetIsExpanded());
}

// The tile a class's caption names, its category expanded and the tile selected by keys.
TComponentItem* PickTile(TComponentToolbarHost* AHost, const String& AName) {
  TComponentItem* found = nullptr;
  ForAll(AHost->Items(), [&](IBasicComponentItem* AItem) {
    if (auto* t = dynamic_cast<TComponentItem*>(AItem); t && t->GetName() == AName) found = t;
  });
  if (found) found->SelectSelf();
  return found;
}

TEST_F(Toolbox, ADoubleClickCreatesAndSelectsAComponentAlsoWhileTheDiagramRuns) {
  for (bool running : {false, true}) {
    if (running) {
      Form->Graph()->StartExecution(false);
      Application->DrainMessages();
    }
    TComponentItem* tile = PickTile(Host, "SignalGen");
    ASSERT_NE(tile, nullptr);
    TComponent* root = Form->RootComponent();
    const int32_t before = root->ComponentCount();
    Host->DoubleClick();
    Application->DrainMessages();
    ASSERT_EQ(root->ComponentCount(), before + 1) << running;
    TComponent* made = root->Components(root->ComponentCount() - 1);
    EXPECT_EQ(made->ClassName(), "TWYSignalGen");
    EXPECT_FALSE(made->ComponentState().Contains(csLoading)) << running;
    const TObjectList selection = Form->EditorDesigner()->GetSelection();
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.front(), made);
  }
  Form->Graph()->StopExecution();
  Application->DrainMessages();
}

TEST_F(Toolbox, APickedTileAndAPressOnTheCanvasCreateItThereAndCtrlKeepsThePick) {
  TComponentItem* tile = PickTile(Host, "SignalGen");
  ASSERT_NE(tile, nullptr);
  TComponent* root = Form->RootComponent();
  const int32_t before = root->ComponentCount();
  bool handled = false;
  Form->DesignerHostForm()->DoGraphMouseDown(nullptr, 0, 0, 120, 80, handled);
  EXPECT_TRUE(handled);
  ASSERT_EQ(root->ComponentCount(), before + 1);
  EXPECT_EQ(root->Components(before)->ClassName(), "TWYSignalGen");
  // The pick went up to the category.
  EXPECT_FALSE(Box->IsComponentSelected());
  handled = false;
  Form->DesignerHostForm()->DoGraphMouseDown(nullptr, 0, 0, 200, 80, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(root->ComponentCount(), before + 1);
  // With Ctrl the pick stays.
  PickTile(Host, "SignalGen");
  TShiftState ctrl;
  ctrl.Include(ssCtrl);
  Form->DesignerHostForm()->DoGraphMouseDown(nullptr, 0, int32_t(ctrl.ToInt()), 300, 80, handled);
  EXPECT_EQ(root->ComponentCount(), before + 2);
  EXPECT_TRUE(Box->IsComponentSelected());
}

TEST_F(Toolbox, WideningReflowsTheTilesAndAScrollBarAppearingDoesNot) {
  Host->UpdatePositions();
  auto rows = [&] {
    int32_t bottom = 0;
    for (const Ref<IBasicComponentItem>& item : Host->Items().GetFilteredItems())
      bottom = std::max(bottom, item->GetPosition().Y);
    return bottom;
  };
  const int32_t narrow = rows();
  Form->TollboxPanel->SetWidth(Form->TollboxPanel->Width() + 200);
  Application->DrainMessages();
  EXPECT_LT(rows(), narrow);
  // Expanding everything makes the vertical bar show; the row stays as wide.
  const int32_t cells = Host->Items().GetItemsGrid().Width;
  EXPECT_FALSE(Box->ScrollBox()->VertScrollBar()->IsScrollBarVisible());
  Box->ExpandSpeedButton->OnClick(Box->ExpandSpeedButton);
  Application->DrainMessages();
  EXPECT_TRUE(Box->ScrollBox()->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(Host->Items().GetItemsGrid().Width, cells);
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

// The host's items drawn over white, the size of the host.
CXBitmap Render(TComponentToolbarHost* AHost) {
  AHost->UpdatePositions();
  CXBitmap b(TCXBitmap::Create(std::max(1, AHost->Width()), std::max(1, AHost->Height())));
  CXGraphics g(TCXGraphics::Create(CXImage(b.Get())));
  TCXSolidBrush white(0xFFFFFFFF);
  g->FillRectangle(white, 0, 0, float(b->GetWidth()), float(b->GetHeight()));
  AHost->PaintItems(*g);
  g = CXGraphics();
  return b;
}

// How much of a tile's difference from white an image keeps against the fully opaque drawing.
double Opacity(const CXBitmap& AShown, const TPoint& AShownAt, const CXBitmap& AFull, const TPoint& AFullAt) {
  double shown = 0, full = 0;
  for (int32_t y = 0; y < 38; ++y)
    for (int32_t x = 0; x < 38; ++x) {
      const TAlphaColor s = AShown->GetPixel(AShownAt.X + x, AShownAt.Y + y);
      const TAlphaColor f = AFull->GetPixel(AFullAt.X + x, AFullAt.Y + y);
      for (int shift : {0, 8, 16}) {
        shown += 255 - ((s >> shift) & 0xFF);
        full += 255 - ((f >> shift) & 0xFF);
      }
    }
  return full > 0 ? shown / full : 0;
}

TComponentItem* FindTile(TComponentToolbarHost* AHost, const String& AName) {
  TComponentItem* found = nullptr;
  ForAll(AHost->Items(), [&](IBasicComponentItem* AItem) {
    if (auto* t = dynamic_cast<TComponentItem*>(AItem); t && t->GetName() == AName) found = t;
  });
  return found;
}

TEST_F(Toolbox, RecommendDimsWhatCannotTakeTheGeneratorsBuffersHidesAndSortsIt) {
  Box->ExpandSpeedButton->OnClick(Box->ExpandSpeedButton);
  // Nothing selected: nothing dims.
  Render(Host);
  ForAll(Host->Items(), [](IBasicComponentItem* AItem) { EXPECT_FALSE(AItem->GetIsDimmed()) << AItem->GetName(); });
  // A generator selected.
  ASSERT_NE(PickTile(Host, "SignalGen"), nullptr);
  Host->DoubleClick();
  Application->DrainMessages();
  CXBitmap shown = Render(Host);
  TComponentItem* lowPass = FindTile(Host, "LowPass");
  TComponentItem* clock = FindTile(Host, "ClockGen");
  TComponentItem* divide = FindTile(Host, "Divide");
  ASSERT_TRUE(lowPass && clock && divide);
  EXPECT_FALSE(lowPass->GetIsDimmed());
  EXPECT_TRUE(clock->GetIsDimmed());
  EXPECT_FALSE(clock->GetIsSecondary());
  // A divider takes the buffers on its second input only.
  EXPECT_TRUE(divide->GetIsDimmed());
  EXPECT_TRUE(divide->GetIsSecondary());
  const TPoint at[] = {lowPass->GetAbsPosition(), clock->GetAbsPosition(), divide->GetAbsPosition()};
  // The same tiles drawn without "Recommend": the dimmed one shows at 0.18.
  Box->OnlyCompatibleSpeedButton->SetDown(false);
  Box->OnlyCompatibleSpeedButton->OnClick(Box->OnlyCompatibleSpeedButton);
  CXBitmap full = Render(Host);
  EXPECT_NEAR(Opacity(shown, at[0], full, lowPass->GetAbsPosition()), 1.0, 0.01);
  EXPECT_NEAR(Opacity(shown, at[1], full, clock->GetAbsPosition()), 0.18, 0.02);
  EXPECT_NEAR(Opacity(shown, at[2], full, divide->GetAbsPosition()), 0.4, 0.02);
  Box->OnlyCompatibleSpeedButton->SetDown(true);
  Box->OnlyCompatibleSpeedButton->OnClick(Box->OnlyCompatibleSpeedButton);
  Render(Host);
  // "Sort": every level undimmed, then secondary, then dimmed.
  std::function<void(TFilteredComponentItems&)> sorted = [&](TFilteredComponentItems& ALevel) {
    int last = 0;
    for (const Ref<IBasicComponentItem>& i : ALevel.GetFilteredItems()) {
      const int rank = !i->GetIsDimmed() ? 0 : i->GetIsSecondary() ? 1 : 2;
      EXPECT_GE(rank, last) << i->GetName();
      last = rank;
      if (auto* c = dynamic_cast<TComponentCategoryItem*>(i.Get())) sorted(c->GetItems());
    }
  };
  sorted(Host->Items());
  // "Hide": the incompatible tiles go, and the categories left without one.
  Box->HideSuggestedMenuItem->SetChecked(true);
  Box->HideSuggestedMenuItem->OnClick(Box->HideSuggestedMenuItem);
  Render(Host);
  EXPECT_NE(Tile("LowPass"), nullptr);
  EXPECT_NE(Tile("Divide"), nullptr);
  EXPECT_EQ(Tile("ClockGen"), nullptr);
  EXPECT_EQ(Tile("SignalGen"), nullptr);
  EXPECT_EQ(Category("WavoryGenerators"), nullptr);
}

// "Hide" leaving the picked tile out gives the pick to a category still
// shown, or to nothing; a picked tile it keeps stays picked, also when the
// diagram's selection changes. (The hidden tile stayed picked.)
TEST_F(Toolbox, HideLeavingThePickedTileOutTakesThePickFromIt) {
  Box->ExpandSpeedButton->OnClick(Box->ExpandSpeedButton);
  // A generator selected in the diagram: a clock cannot take its buffers.
  ASSERT_NE(PickTile(Host, "SignalGen"), nullptr);
  Host->DoubleClick();
  Application->DrainMessages();
  Render(Host);
  const struct {
    const char* Tile;
    bool Kept;
  } cases[] = {{"ClockGen", false}, {"LowPass", true}};
  for (const auto& c : cases) {
    Box->HideSuggestedMenuItem->SetChecked(false);
    Box->HideSuggestedMenuItem->OnClick(Box->HideSuggestedMenuItem);
    Render(Host);
    TComponentItem* tile = PickTile(Host, c.Tile);
    ASSERT_NE(tile, nullptr) << c.Tile;
    ASSERT_TRUE(Host->IsShown(tile)) << c.Tile;
    Box->HideSuggestedMenuItem->SetChecked(true);
    Box->HideSuggestedMenuItem->OnClick(Box->HideSuggestedMenuItem);
    Render(Host);
    EXPECT_EQ(Host->IsShown(tile), c.Kept) << c.Tile;
    EXPECT_EQ(Box->IsComponentSelected(), c.Kept) << c.Tile;
    if (IBasicComponentItem* now = Box->SelectedItem()) {
      EXPECT_TRUE(Host->IsShown(now)) << c.Tile << ": " << now->GetName();
    }
    // The diagram's selection emptied: the kept pick stays.
    Form->EditorDesigner()->ClearSelection();
    Application->DrainMessages();
    EXPECT_EQ(Box->IsComponentSelected(), c.Kept) << c.Tile;
    ASSERT_NE(PickTile(Host, "SignalGen"), nullptr);
    Host->DoubleClick();
    Application->DrainMessages();
  }
}

TEST_F(Toolbox, TilesAndAnExpandedCategoryAsDrawn) {
  TComponentCategoryItem* generators = Category("WavoryGenerators");
  ASSERT_NE(generators, nullptr);
  generators->Expand();
  // Hovering the first tile, the category selected.
  TComponentItem* first = dynamic_cast<TComponentItem*>(generators->GetItems().GetFilteredItems().front().Get());
  ASSERT_NE(first, nullptr);
  generators->SelectSelf();
  Host->SetHighlightedItem(first);
  CXBitmap all = Render(Host);
  const TPoint p = generators->GetAbsPosition();
  const TSize s = generators->GetCurrentSize();
  QImage shot(s.cx + 1, s.cy + 1, QImage::Format_ARGB32);
  for (int32_t y = 0; y < shot.height(); ++y)
    for (int32_t x = 0; x < shot.width(); ++x) shot.setPixel(x, y, all->GetPixel(p.X - 1 + x, p.Y - 1 + y));
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "toolbox-generators.png", 60));
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

class TTestThing : public TComponent {
  KV_CLASS(TTestThing, TComponent)
public:
  using TComponent::TComponent;
};
// A component that fails while it is made.
class TTestFailing : public TComponent {
  KV_CLASS(TTestFailing, TComponent)
public:
  explicit TTestFailing(TComponent* AOwner) : TComponent(AOwner) { throw Exception("cannot be made"); }
};

} // namespace

KV_CLASS_IMPL(TTestThing)
KV_CLASS_IMPL(TTestFailing)
KV_PUBLISHED(TTestThing) { Published.Attr<NameAttribute>("Test Thing"); }

namespace {

void MoveOver(TComponentToolbarHost* AHost, TPoint AAt) {
  AHost->Perform(WM_MOUSEMOVE, 0, LPARAM((AAt.Y << 16) | (AAt.X & 0xFFFF)));
  Application->DrainMessages();
}

TEST_F(Toolbox, AHoveredTileShowsItsNameAndPreviewOnceWhileThePointerRests) {
  TComponentCategoryItem* generators = Category("WavoryGenerators");
  ASSERT_NE(generators, nullptr);
  generators->Expand();
  Host->UpdatePositions();
  TComponentItem* tile = Tile("SignalGen");
  ASSERT_NE(tile, nullptr);
  const TPoint at{tile->GetAbsPosition().X + 10, tile->GetAbsPosition().Y + 12};
  MoveOver(Host, at);
  TImageHint* hint = Form->HintWindow();
  ASSERT_NE(hint->HintWindow(), nullptr) << "no hint";
  // Caption and short name are equal: the name alone.
  EXPECT_EQ(hint->HintWindow()->Text(), "SignalGen");
  ASSERT_NE(hint->HintWindow()->Image(), nullptr) << "no preview";
  EXPECT_EQ(hint->HintWindow()->Image()->GetWidth(), 88);
  // Resting: not shown again; a new point shows it again.
  hint->HideHint();
  MoveOver(Host, at);
  EXPECT_EQ(hint->HintWindow(), nullptr);
  MoveOver(Host, TPoint{at.X + 1, at.Y});
  EXPECT_NE(hint->HintWindow(), nullptr);
  // Off every item the hint goes.
  MoveOver(Host, TPoint{Host->Width() - 1, Host->Height() - 1});
  EXPECT_EQ(hint->HintWindow(), nullptr);
}

TEST_F(Toolbox, ANamedClassShowsCaptionAndShortNameAndACollapsedCategoryAThirdOfItself) {
  TGetHost none = [] { return static_cast<IComponentHost*>(nullptr); };
  Ref<TComponentItem> thing(TComponentItem::Create(Host, none, TTestThing::ClassInfo()));
  EXPECT_EQ(thing->GetDisplayName(), "Test Thing (TestThing)");
  Ref<TComponentItem> plain(TComponentItem::Create(Host, none, ClassOf<TComponent>()));
  EXPECT_EQ(plain->GetDisplayName(), "Component");
  // A collapsed category's picture: 88 wide, a third of its expanded height.
  TComponentCategoryItem* generators = Category("WavoryGenerators");
  ASSERT_NE(generators, nullptr);
  const TSize full = generators->GetExpandedSizeForWidth(260);
  CXBitmap picture = generators->GetHintBitmap();
  EXPECT_EQ(picture->GetWidth(), 88);
  EXPECT_EQ(picture->GetHeight(), std::min(88, (full.cy + 4) / 3));
  MoveOver(Host, TPoint{generators->GetAbsPosition().X + 20, generators->GetAbsPosition().Y + 20});
  ASSERT_NE(Form->HintWindow()->HintWindow(), nullptr);
  EXPECT_EQ(Form->HintWindow()->HintWindow()->Text(), "WavoryGenerators");
}

TEST(ToolboxHintPicture, APreviewIsFittedInto88PixelsAndNeverEnlarged) {
  const struct {
    int32_t W, H, OutW, OutH;
  } cases[] = {{176, 100, 88, 50}, {40, 30, 88, 30}, {100, 200, 88, 88}};
  for (const auto& c : cases) {
    CXBitmap preview(TCXBitmap::Create(c.W, c.H));
    {
      CXGraphics g(TCXGraphics::Create(CXImage(preview.Get())));
      TCXSolidBrush red(0xFFFF0000);
      g->FillRectangle(red, 0, 0, float(c.W), float(c.H));
    }
    CXBitmap out = ComponentHintPicture(CXImage(preview.Get()));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetWidth(), c.OutW) << c.W << "x" << c.H;
    EXPECT_EQ(out->GetHeight(), c.OutH) << c.W << "x" << c.H;
  }
  // The small one is drawn unscaled at the left.
  CXBitmap small(TCXBitmap::Create(40, 30));
  {
    CXGraphics g(TCXGraphics::Create(CXImage(small.Get())));
    TCXSolidBrush red(0xFFFF0000);
    g->FillRectangle(red, 0, 0, 40, 30);
  }
  CXBitmap out = ComponentHintPicture(CXImage(small.Get()));
  EXPECT_EQ(out->GetPixel(39, 15), TAlphaColor(0xFFFF0000));
  EXPECT_EQ(KVGetAlpha(out->GetPixel(41, 15)), 0);
  EXPECT_EQ(ComponentHintPicture(CXImage()), nullptr);
}

TEST_F(Toolbox, TheGeneratorDrawsABoxAndLeavesItsDiagramEmptyAndInUpdateMode) {
  Ref<TRZEPreviewHintGenerator> generator(TRZEPreviewHintGenerator::Create(Form->ComponentImages()));
  EXPECT_EQ(generator->UpdateLevel(), 1);
  CXBitmap box = generator->GetBitmap(GetClassTypeInfo(GetClass("TWYSignalGen")));
  ASSERT_NE(box, nullptr);
  EXPECT_GT(box->GetWidth(), 7);
  EXPECT_GT(box->GetHeight(), 2);
  EXPECT_EQ(generator->UpdateLevel(), 1);
  EXPECT_EQ(generator->Graph()->GetProxiesList()->GetCountComponents(), 0);
  // Failing, and without pins: no picture, the diagram as before.
  for (TClass cls : {TTestFailing::ClassInfo(), TTestThing::ClassInfo()}) {
    EXPECT_EQ(generator->GetBitmap(GetClassTypeInfo(cls)), nullptr) << cls->ClassName();
    EXPECT_EQ(generator->UpdateLevel(), 1) << cls->ClassName();
    EXPECT_EQ(generator->Graph()->GetProxiesList()->GetCountComponents(), 0);
  }
  // A failing component's tile hint has no picture.
  TGetHost none = [] { return static_cast<IComponentHost*>(nullptr); };
  Ref<TComponentItem> failing(TComponentItem::Create(Host, none, TTestFailing::ClassInfo()));
  EXPECT_EQ(failing->GetHintBitmap(), nullptr);
}

TEST_F(Toolbox, TheOptionsWindowStoresTheIntervalInMillisecondsAndShowsItInSeconds) {
  TImageHint* hint = Form->HintWindow();
  int32_t shown = -1;
  ToolboxShowOptions(hint, Box->SetupButton, [&](TToolboxSetupForm* AForm) {
    shown = AForm->IntervalSpinEdit->Value();
    AForm->IntervalSpinEdit->SetValue(1);
    AForm->Close();
  });
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(hint->Interval(), 1000u);
  EXPECT_NE(Home.Settings().find("\"AutoHideInterval\"=dword:000003e8"), std::string::npos) << Home.Settings();
  ToolboxShowOptions(hint, Box->SetupButton, [&](TToolboxSetupForm* AForm) {
    shown = AForm->IntervalSpinEdit->Value();
    AForm->Close();
  });
  EXPECT_EQ(shown, 1);
  // A new toolbox reads the stored settings.
  hint->SetInterval(2000);
  ToolboxApplyHintSettings(hint);
  EXPECT_EQ(hint->Interval(), 1000u);
}

// A stored interval outside the seconds the options window offers (a
// hand-edited file, another version's value) comes back inside them: 0 and
// negative ones stopped the hide timer, so an auto-hiding hint stayed up.
TEST_F(Toolbox, AStoredIntervalOutsideTheWindowsSecondsLoadsInsideThem) {
  const struct {
    int32_t Stored;
    uint32_t Interval;
  } cases[] = {{0, 1000}, {-5, 1000}, {INT32_MIN, 1000}, {999, 1000}, {1000, 1000},
               {9000, 9000}, {60000, 60000}, {60001, 60000}, {INT32_MAX, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(PinlaceHintSettingsKey, true));
      reg.WriteBool("AutoHide", true);
      reg.WriteInteger("AutoHideInterval", c.Stored);
    }
    THintTestClock clock;
    TImageHint* hint = TImageHint::Create(nullptr);
    ToolboxApplyHintSettings(hint);
    EXPECT_EQ(hint->Interval(), c.Interval);
    // Shown, it fades once the interval is over and is gone 550 ms later.
    hint->ShowHint(TPoint{10, 10}, "Gen", nullptr);
    clock.Advance(c.Interval - 1);
    EXPECT_FALSE(hint->Fading());
    clock.Advance(1 + 550);
    EXPECT_EQ(hint->HintWindow(), nullptr);
    hint->Free();
  }
}

} // namespace
} // namespace Korvane
