// Edits, spin edits and drop-down combo boxes driven by xdotool (and xclip)
// in the virtual X server of InputTests.cpp's main: the text and value the
// control shows and the events the program hears after the user's typing,
// pasting, stepping and leaving.
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Samples.Spin.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A shown form with the keyboard and an edit after the control under test
// in Tab order (leaving by Tab ends an edit).
class EditInput : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBounds(60, 40, 400, 200);
    Next = TEdit::Create(Form);
    Next->SetBounds(10, 120, 100, 22);
    Next->SetParent(Form);
    ShowFocused(Form);
  }
  void TearDown() override {
    Form->Free();
    Application->DrainMessages();
  }
  void Focus(TWinControl* AControl) {
    AControl->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return AControl->Focused(); }));
  }
  // The keys, then Tab to the next edit; what was told is in by then.
  void TypeAndLeave(const std::string& AKeys) {
    ASSERT_TRUE(Xdotool("key --delay 20 " + AKeys + " Tab"));
    ASSERT_TRUE(PumpUntil([&] { return Next->Focused(); }));
    Application->DrainMessages();
  }
  TForm* Form = nullptr;
  TEdit* Next = nullptr;
  std::vector<std::string> Told;
};

// A read-only edit keeps its text against every way the user edits it:
// pasting (Ctrl+V, Shift+Insert, the middle button), cutting (Ctrl+X,
// Shift+Delete), deleting and undoing; OnChange never comes. The user's own
// edit after a change made by the program undoes to the program's text, and
// Ctrl+Z undoes nothing of the program's own change.
TEST_F(EditInput, AReadOnlyEditKeepsItsTextAndUndoStopsAtTheProgramsChange) {
  auto* edit = TEdit::Create(Form);
  edit->SetBounds(10, 10, 250, 22);
  edit->SetParent(Form);
  edit->SetText("fixed text");
  edit->SetReadOnly(true);
  struct TChanges {
    TEdit* Edit;
    std::vector<std::string>* Told;
    void On(TObject*) { Told->push_back(Edit->Text()); }
  } changes{edit, &Told};
  edit->OnChange = TNotifyEvent(&changes, &TChanges::On);
  ASSERT_EQ(std::system("printf 'pasted' | xclip -selection clipboard -i"), 0);
  ASSERT_EQ(std::system("printf 'primary' | xclip -selection primary -i"), 0);
  ASSERT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->text() == "pasted"; }));
  Focus(edit);
  const std::string middle = "mousemove --sync " + At(edit->ClientToScreen({5, 5})) + " mousemove --sync " +
                             At(edit->ClientToScreen({edit->Width() - 10, edit->Height() / 2})) + " click 2";
  // After each gesture the focus goes to the next edit and back: all of
  // the gesture was handled by then.
  struct TEnters {
    int N = 0;
    void On(TObject*) { ++N; }
  } enters;
  Next->OnEnter = TNotifyEvent(&enters, &TEnters::On);
  for (const std::string& gesture :
       {std::string("key ctrl+a ctrl+v"), std::string("key End shift+Insert"), std::string("key ctrl+a ctrl+x"),
        std::string("key ctrl+a shift+Delete"), std::string("key Home Delete BackSpace End BackSpace"),
        std::string("key ctrl+z"), middle}) {
    SCOPED_TRACE(gesture);
    const int entered = enters.N;
    ASSERT_TRUE(Xdotool(gesture + " key --delay 20 shift+Tab Tab"));
    ASSERT_TRUE(PumpUntil([&] { return enters.N > entered && edit->Focused(); }));
    Application->DrainMessages();
    EXPECT_EQ(edit->Text(), "fixed text");
    EXPECT_EQ(Told, std::vector<std::string>{}) << "nothing changed";
  }

  edit->SetReadOnly(false);
  ASSERT_TRUE(Xdotool("key --delay 20 End a b"));
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "fixed textab"; }));
  Told.clear();
  edit->SetText("by the program");
  EXPECT_EQ(Told, std::vector<std::string>{"by the program"});
  ASSERT_TRUE(Xdotool("key ctrl+z End q"));
  ASSERT_TRUE(PumpUntil([&] { return edit->Text() == "by the programq"; })) << edit->Text();
  ASSERT_TRUE(Xdotool("key ctrl+z"));
  EXPECT_TRUE(PumpUntil([&] { return edit->Text() == "by the program"; })) << edit->Text();
  ASSERT_TRUE(Xdotool("key ctrl+z"));
  TypeAndLeave("");
  EXPECT_EQ(edit->Text(), "by the program") << "the program's change is not undone";
  EXPECT_EQ(Told, (std::vector<std::string>{"by the program", "by the programq", "by the program"}));
}

// A spin edit's typed text out of its bounds, empty or a minus alone never
// becomes its value: leaving it shows the last value it took, and each
// value it took was told once (OnChange) as it showed it; the arrows and
// Page Up stop at the bounds.
TEST_F(EditInput, ASpinEditTellsOnlyTheValuesItTakesAndShowsItsValueWhenLeft) {
  struct TCase {
    const char* Name;
    int32_t Min, Max, Value;
    const char* Keys;
    int32_t After;
    std::vector<std::string> Told;
  };
  const TCase cases[] = {
      {"over the maximum", 10, 100, 50, "ctrl+a 1 5 0", 15, {"change 15"}},
      {"under the minimum", 10, 100, 50, "ctrl+a 5", 50, {}},
      {"empty", 10, 100, 50, "ctrl+a BackSpace", 50, {}},
      {"a minus alone", -10, 100, 50, "ctrl+a minus", 50, {}},
      {"a minus alone, unbounded", 0, 0, 50, "ctrl+a minus", 50, {}},
      {"letters", 10, 100, 50, "ctrl+a a b", 50, {}},
      {"Up at the maximum", 10, 100, 100, "Up Up", 100, {}},
      {"Down at the minimum", 10, 100, 10, "Down", 10, {}},
      {"typed, then Up to the maximum", 10, 100, 50, "ctrl+a 9 9 9 Up", 100, {"change 99", "change 100"}},
      {"Page Up past the maximum", 10, 100, 95, "Prior", 100, {"change 100"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* spin = TSpinEdit::Create(Form);
    spin->SetBounds(10, 10, 120, 24);
    spin->SetMinValue(c.Min);
    spin->SetMaxValue(c.Max);
    spin->SetValue(c.Value);
    spin->SetParent(Form);
    struct TSpinLog {
      TSpinEdit* Spin;
      std::vector<std::string>* Told;
      void Change(TObject*) { Told->push_back("change " + std::to_string(Spin->Value())); }
    } log{spin, &Told};
    Told.clear();
    spin->OnChange = TNotifyEvent(&log, &TSpinLog::Change);
    Focus(spin);
    TypeAndLeave(c.Keys);
    EXPECT_EQ(spin->Value(), c.After);
    EXPECT_EQ(static_cast<QWidget*>(spin->Inner())->property("text").toString().toStdString(),
              std::to_string(c.After))
        << "as it shows it";
    EXPECT_EQ(Told, c.Told);
    spin->Free();
  }
}

// A combo box dropped down by F4 or Alt+Down keeps Enter and Esc: Esc
// closes the list with the choice as it was and presses no Cancel button,
// Enter picks the item moved to, told once, and presses no default button.
TEST_F(EditInput, ADroppedDownComboBoxKeepsEnterAndEscFromTheFormsButtons) {
  auto* cancel = TButton::Create(Form);
  cancel->SetBounds(200, 120, 75, 25);
  cancel->SetParent(Form);
  cancel->SetCancel(true);
  auto* ok = TButton::Create(Form);
  ok->SetBounds(200, 150, 75, 25);
  ok->SetParent(Form);
  ok->SetDefault(true);
  for (TComboBoxStyle style : {csDropDownList, csDropDown})
    for (const char* open : {"F4", "alt+Down"})
      for (const char* close : {"Escape", "Return"}) {
        SCOPED_TRACE(std::string(style == csDropDown ? "editable, " : "list, ") + open + ", " + close);
        auto* box = TComboBox::Create(Form);
        box->SetBounds(10, 10, 120, 24);
        box->SetStyle(style);
        box->Items()->SetText("apple\nbanana\ncherry\n");
        box->SetItemIndex(0);
        box->SetParent(Form);
        struct TBoxLog {
          TComboBox* Box;
          std::vector<std::string>* Told;
          void Change(TObject*) { Told->push_back("change " + std::to_string(Box->ItemIndex()) + " " + Box->Text()); }
          void Cancel(TObject*) { Told->push_back("cancel"); }
          void Ok(TObject*) { Told->push_back("ok"); }
        } log{box, &Told};
        Told.clear();
        box->OnChange = TNotifyEvent(&log, &TBoxLog::Change);
        cancel->OnClick = TNotifyEvent(&log, &TBoxLog::Cancel);
        ok->OnClick = TNotifyEvent(&log, &TBoxLog::Ok);
        Focus(box);
        auto* shown = static_cast<QComboBox*>(box->Inner());
        ASSERT_TRUE(Xdotool(std::string("key ") + open));
        ASSERT_TRUE(PumpUntil([&] { return shown->view()->isVisible(); }));
        ASSERT_TRUE(Xdotool("key Down"));
        ASSERT_TRUE(PumpUntil([&] { return shown->view()->currentIndex().row() == 1; }));
        ASSERT_TRUE(Xdotool(std::string("key ") + close));
        ASSERT_TRUE(PumpUntil([&] { return !shown->view()->isVisible(); }));
        Application->DrainMessages();
        const bool picked = std::string(close) == "Return";
        EXPECT_EQ(box->ItemIndex(), picked ? 1 : 0);
        EXPECT_EQ(box->Text(), picked ? "banana" : "apple");
        EXPECT_EQ(Told, picked ? std::vector<std::string>{"change 1 banana"} : std::vector<std::string>{});
        box->Free();
      }
}

} // namespace
} // namespace Korvane
