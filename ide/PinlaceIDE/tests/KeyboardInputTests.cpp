// The IDE's main window by keys alone, in a virtual X server under xdotool,
// states read from the live objects: Alt and a menu's underlined letter open
// that menu, and Escape gives the focus back to the control that had it; the
// About window opened by keys closes by Escape or Enter and the keys reach
// the canvas again. In the inspector's grid Tab starts and ends the name
// search, and Shift+Tab leaves the grid, the typed value written. The
// toolbox is searched and its tile placed by keys.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <string>

#include "InspectorInputSupport.h"
#include "RZEAboutFormUnit.h"
#include "ComponentToolbarUnit.h"
#include "ComponentToolbarItems.h"

namespace Korvane {
namespace {

struct KeyboardInput : TInspectorInputFixture {
  static QMenu* ShownMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  static QString Title(QMenu* AMenu) { return AMenu ? AMenu->title().remove(QChar('&')) : QString(); }
  void Keys(const std::string& AKeys) {
    Xdotool("xdotool windowfocus --sync " + std::to_string(FormWindow()) + " key --clearmodifiers " + AKeys);
  }
  // The canvas with the keyboard focus and SignalGen1 selected on it.
  void FocusTheCanvasOnABox() {
    ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "Name"));
    ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); })) << "the canvas has not the focus";
  }
  // Down on the canvas moves the selected box: one Move step.
  void ExpectTheCanvasTakesKeys() {
    const int32_t steps = UndoSteps();
    Xdotool("xdotool key --clearmodifiers Down");
    EXPECT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; }, 5)) << "Down reached no box";
  }
};

TEST_F(KeyboardInput, AltAndAMenusLetterOpensItAndEscapeGivesTheFocusBack) {
  ASSERT_NO_FATAL_FAILURE(FocusTheCanvasOnABox());
  QWidget* canvas = QApplication::focusWidget();
  const struct {
    const char* Keys;
    const char* Title;
  } cases[] = {{"alt+f", "File"}, {"alt+e", "Edit"}, {"alt+v", "View"}, {"alt+h", "Help"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    Keys(c.Keys);
    EXPECT_TRUE(PumpUntil([&] { return Title(ShownMenu()) == c.Title; }, 5))
        << "shown: " << Title(ShownMenu()).toStdString();
    // The first Escape closes the menu, the second leaves the bar.
    Xdotool("xdotool key Escape");
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    Xdotool("xdotool key Escape");
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == canvas; })) << "the focus did not come back";
  }
  ExpectTheCanvasTakesKeys();
}

TEST_F(KeyboardInput, AboutOpenedByKeysClosesByEscapeOrEnterAndTheKeysReachTheCanvasAgain) {
  ASSERT_NO_FATAL_FAILURE(FocusTheCanvasOnABox());
  QWidget* canvas = QApplication::focusWidget();
  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    TWhenShown step(
        [&] {
          auto* about = ShownForm<TRZEAboutForm>();
          return about && about->Widget()->isActiveWindow();
        },
        [&] { Xdotool(std::string("xdotool key --clearmodifiers ") + key); });
    // Help, then the A of "&About...".
    Keys("alt+h");
    ASSERT_TRUE(PumpUntil([&] { return Title(ShownMenu()) == "Help"; }, 5));
    Xdotool("xdotool key a");
    ASSERT_TRUE(PumpUntil([&] { return step.Ran() && !ShownForm<TRZEAboutForm>(); })) << "About did not show or close";
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == canvas; }, 5)) << "the focus went nowhere";
    EXPECT_EQ(FocusedWindow(), FormWindow());
    ExpectTheCanvasTakesKeys();
  }
}

TEST_F(KeyboardInput, ShiftTabLeavesTheInspectorGridWhereTabIsTheNameSearch) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "Name"));
  QWidget* grid = Host()->Widget();
  auto inGrid = [&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == grid || grid->isAncestorOf(focus));
  };
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Name"));
  ASSERT_TRUE(PumpUntil(inGrid)) << "the value's edit has not the focus";
  // Tab in the grid: the name search, the focus kept.
  Xdotool("xdotool key --clearmodifiers Tab");
  ASSERT_TRUE(PumpUntil([&] { return Host()->GetInNameSearch(); })) << "Tab started no name search";
  EXPECT_TRUE(inGrid());
  Xdotool("xdotool key --clearmodifiers Tab");
  ASSERT_TRUE(PumpUntil([&] { return !Host()->GetInNameSearch(); })) << "Tab ended no name search";
  EXPECT_TRUE(inGrid());
  // Shift+Tab, from the search and from a typed value: the control before
  // the grid (the filter above it) has the focus, a typed value is written.
  for (const char* from : {"the name search", "a typed value"}) {
    SCOPED_TRACE(from);
    ASSERT_NO_FATAL_FAILURE(ActivateValue("Name"));
    ASSERT_TRUE(PumpUntil(inGrid));
    if (from == std::string("the name search")) {
      Xdotool("xdotool key --clearmodifiers Tab");
      ASSERT_TRUE(PumpUntil([&] { return Host()->GetInNameSearch(); }));
    } else {
      Xdotool("xdotool key --clearmodifiers ctrl+a type Gen");
    }
    Xdotool("xdotool key --clearmodifiers shift+Tab");
    EXPECT_TRUE(PumpUntil([&] { return Inspector()->FilterEdit->Focused(); }, 5)) << "Shift+Tab kept the focus in the grid";
    EXPECT_FALSE(Host()->GetInNameSearch());
  }
  EXPECT_NE(Component("Gen"), nullptr) << "the typed name was not written";
  // Tab from the filter comes back into the grid.
  Xdotool("xdotool key --clearmodifiers Tab");
  EXPECT_TRUE(PumpUntil(inGrid)) << "Tab from the filter did not reach the grid";
}

// The toolbox by keys: the filter typed, Tab to the tiles, Down to the
// category, Enter into it (its tile chosen), Enter on the tile places the
// component as one step, which Ctrl+Z takes back.
TEST_F(KeyboardInput, TheToolboxIsSearchedAndItsTilePlacedByKeys) {
  TComponentToolbarForm* box = Form->ComponentToolbarForm();
  TComponentToolbarHost* host = box->Host();
  TComponent* root = Form->RootComponent();
  const int32_t count = root->ComponentCount();
  const int32_t steps = UndoSteps();
  auto chosen = [&] {
    IBasicComponentItem* item = host->GetSelectedItem();
    return item ? item->GetName() : String();
  };
  Xdotool(MoveTo(Middle(box->FilterEdit)) + " click 1 type --delay 50 signalgen");
  ASSERT_TRUE(PumpUntil([&] { return box->FilterEdit->Text() == "signalgen"; })) << "not typed";
  Xdotool("xdotool key --clearmodifiers Tab");
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == host->Widget(); })) << "Tab did not reach the tiles";
  Xdotool("xdotool key --clearmodifiers Down");
  ASSERT_TRUE(PumpUntil([&] { return chosen() == "WavoryGenerators"; })) << chosen();
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return chosen() == "SignalGen"; })) << chosen();
  EXPECT_EQ(root->ComponentCount(), count) << "entering the category placed something";
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == count + 1; })) << "Enter placed nothing";
  EXPECT_NE(root->FindComponent("SignalGen2"), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; })) << "not one step";
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  EXPECT_TRUE(PumpUntil([&] { return root->ComponentCount() == count; })) << "Ctrl+Z kept the placed component";
  EXPECT_EQ(root->FindComponent("SignalGen2"), nullptr);
}

} // namespace
} // namespace Korvane
