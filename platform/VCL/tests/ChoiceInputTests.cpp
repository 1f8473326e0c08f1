// List and combo boxes driven by xdotool in the virtual X server of
// InputTests.cpp's main: the item index, the text and the selection read as
// the widget shows them after the user's keys and the program's changes.
#include <QComboBox>
#include <QListWidget>
#include <QWindow>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A shown form with the keyboard; freed with what it owns.
class ChoiceInput : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBounds(60, 40, 400, 300);
  }
  void TearDown() override {
    Form->Free();
    Application->DrainMessages();
  }
  void ShowFocused() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->isActiveWindow(); }));
  }
  template <class T> T* Add(int32_t ATop, int32_t AHeight) {
    T* c = T::Create(Form);
    c->SetBounds(10, ATop, 200, AHeight);
    c->SetParent(Form);
    return c;
  }
  TForm* Form = nullptr;
};

// A list-style combo box's Text is the item it shows: after the program
// renames, deletes or clears the items the user picked from, Text reads the
// item at ItemIndex as the items now stand (empty for none), as the box
// shows it.
TEST_F(ChoiceInput, AListComboBoxsTextIsTheItemItShowsAfterItsItemsChange) {
  TComboBox* box = Add<TComboBox>(10, 22);
  box->SetStyle(csDropDownList);
  ShowFocused();
  auto* shown = static_cast<QComboBox*>(box->Inner());
  struct TCase {
    const char* Name;
    void (*Change)(TStrings*);
    const char* Text;
  };
  const TCase cases[] = {
      {"the picked item renamed", [](TStrings* S) { S->SetStrings(2, "date"); }, "date"},
      {"an item before it deleted (the index keeps its place)", [](TStrings* S) { S->Delete(0); }, "elder"},
      {"the items cleared", [](TStrings* S) { S->Clear(); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    box->Items()->SetText("apple\nbanana\ncherry\nelder\n");
    box->SetItemIndex(0);
    box->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return box->Focused(); }));
    // The user picks "cherry": Down twice from "apple".
    ASSERT_TRUE(Xdotool("key Down Down"));
    ASSERT_TRUE(PumpUntil([&] { return box->ItemIndex() == 2; }));
    ASSERT_EQ(box->Text(), "cherry");
    c.Change(box->Items());
    EXPECT_EQ(box->Text(), c.Text);
    EXPECT_EQ(box->Text(), shown->currentText().toStdString()) << "the text shown";
  }
}

} // namespace
} // namespace Korvane
