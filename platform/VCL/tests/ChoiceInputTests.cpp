// List and combo boxes and track bars driven by xdotool in the virtual X
// server of InputTests.cpp's main: the item index, the text, the selection
// and the position read as the widget shows them after the user's keys and
// the program's changes.
#include <QComboBox>
#include <QListWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

class TListClicks {
public:
  int Count = 0;
  void On(TObject*) { ++Count; }
};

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

// An editable combo box with items of the same text: each move the user
// makes with the arrows is told once (OnChange) with the item moved to as
// ItemIndex, also a move between two items of one text (no text changes)
// and one onto a later item whose text an earlier one has too.
TEST_F(ChoiceInput, AComboBoxMoveToAnItemOfARepeatedTextIsToldWithThatItem) {
  TComboBox* box = Add<TComboBox>(10, 22);
  box->Items()->SetText("alpha\nalpha\nbeta\nalpha\n");
  box->SetItemIndex(0);
  std::vector<int32_t> told;
  struct TChanges {
    TComboBox* Box;
    std::vector<int32_t>* Told;
    void On(TObject*) { Told->push_back(Box->ItemIndex()); }
  } changes{box, &told};
  box->OnChange = TNotifyEvent(&changes, &TChanges::On);
  ShowFocused();
  box->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return box->Focused(); }));
  for (const int32_t expected : {1, 2, 3}) {
    ASSERT_TRUE(Xdotool("key Down"));
    ASSERT_TRUE(PumpUntil([&] { return told.size() >= size_t(expected); })) << "the move to " << expected;
    EXPECT_EQ(box->ItemIndex(), expected);
  }
  Application->ProcessMessages();
  EXPECT_EQ(told, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(box->Text(), "alpha");
}

// A click on the check of an item other than the chosen one chooses that
// item before OnClickCheck runs, so a handler reading ItemIndex reads the
// item whose check changed.
TEST_F(ChoiceInput, AClickOnAnItemsCheckChoosesThatItemBeforeOnClickCheck) {
  auto* list = Add<TCheckListBox>(10, 120);
  for (const char* s : {"Left", "Right", "Centre"}) list->Items()->Add(s);
  list->SetItemIndex(1);
  std::vector<std::pair<int32_t, bool>> told;
  struct TChecks {
    TCheckListBox* List;
    std::vector<std::pair<int32_t, bool>>* Told;
    void On(TObject*) { Told->emplace_back(List->ItemIndex(), List->Checked(List->ItemIndex())); }
  } checks{list, &told};
  list->OnClickCheck = TNotifyEvent(&checks, &TChecks::On);
  ShowFocused();
  auto* shown = static_cast<QListWidget*>(list->Inner());
  // The check box sits at the item's left; the pointer comes from outside
  // the list each time, so two clicks are no double click.
  const auto clickCheck = [&](int32_t AIndex) {
    const QRect item = shown->visualItemRect(shown->item(AIndex));
    const QPoint at = shown->viewport()->mapToGlobal(QPoint(item.left() + 8, item.center().y()));
    const TPoint away = Form->ClientToScreen({300, 250});
    return Xdotool("mousemove --sync " + std::to_string(away.X) + " " + std::to_string(away.Y) + " mousemove --sync " +
                   std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
  };
  ASSERT_TRUE(clickCheck(2));
  ASSERT_TRUE(PumpUntil([&] { return told.size() == 1; }));
  ASSERT_TRUE(clickCheck(0));
  ASSERT_TRUE(PumpUntil([&] { return told.size() == 2; }));
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, bool>>{{2, true}, {0, true}}));
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_FALSE(list->Checked(1));
}

// The user's Ctrl+click adds to the rows apart the program selected one by
// one just before (handed to the window whole, late): the list works from
// the program's selection, not from what it showed before.
TEST_F(ChoiceInput, ACtrlClickAddsToTheRowsTheProgramSelectedOneByOne) {
  TListBox* list = Add<TListBox>(10, 250);
  list->SetMultiSelect(true);
  list->Items()->BeginUpdate();
  for (int i = 0; i < 200; ++i) list->Items()->Add("item " + std::to_string(i));
  list->Items()->EndUpdate();
  ShowFocused();
  auto* shown = static_cast<QListWidget*>(list->Inner());
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 200; i += 2) {
    list->SetSelected(i, true);
    expected.push_back(i);
  }
  const QRect item = shown->visualItemRect(shown->item(3));
  ASSERT_TRUE(item.isValid());
  const QPoint at = shown->viewport()->mapToGlobal(item.center());
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                      " keydown ctrl click 1 keyup ctrl"));
  ASSERT_TRUE(PumpUntil([&] { return list->Selected(3); }));
  expected.insert(expected.begin() + 2, 3);
  std::vector<int32_t> selected, rows;
  for (int32_t i = 0; i < list->Items()->Count(); ++i)
    if (list->Selected(i)) selected.push_back(i);
  for (const QModelIndex& i : shown->selectionModel()->selectedIndexes()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(selected, expected);
  EXPECT_EQ(rows, expected) << "as the list shows them";
  EXPECT_EQ(list->SelCount(), 101);
}

// A multi-select list box keeps the items the user selected when the
// program adds, changes or deletes items after them.
TEST_F(ChoiceInput, AMultiSelectListKeepsTheUsersSelectionWhenItsItemsChange) {
  TListBox* list = Add<TListBox>(10, 200);
  list->SetMultiSelect(true);
  for (int i = 0; i < 6; ++i) list->Items()->Add("item " + std::to_string(i));
  ShowFocused();
  auto* shown = static_cast<QListWidget*>(list->Inner());
  struct TCase {
    const char* Name;
    void (*Change)(TStrings*);
  };
  const TCase cases[] = {
      {"an item added", [](TStrings* S) { S->Add("new"); }},
      {"an item after them renamed", [](TStrings* S) { S->SetStrings(4, "renamed"); }},
      {"an item after them deleted", [](TStrings* S) { S->Delete(5); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
    // Items 1 to 3: Home, Down, then Shift+Down twice.
    ASSERT_TRUE(Xdotool("key Home Down shift+Down shift+Down"));
    ASSERT_TRUE(PumpUntil([&] { return list->SelCount() == 3 && list->ItemIndex() == 3; }));
    c.Change(list->Items());
    EXPECT_EQ(list->SelCount(), 3);
    std::vector<bool> selected, widget;
    for (int32_t i = 0; i < list->Items()->Count(); ++i) {
      selected.push_back(list->Selected(i));
      widget.push_back(shown->item(i)->isSelected());
    }
    std::vector<bool> expected(size_t(list->Items()->Count()), false);
    expected[1] = expected[2] = expected[3] = true;
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(widget, expected) << "as the list shows them";
  }
}

// The items the user chose stay chosen, and their checks with them, when
// the program inserts or deletes items before them; deleting the chosen
// item leaves none chosen (never its neighbour); none of it is told as the
// user's move (OnClick).
TEST_F(ChoiceInput, AListsChoiceAndChecksFollowTheirItemsWhenOthersAreInsertedOrDeleted) {
  struct TCase {
    const char* Name;
    bool MultiSelect;
    void (*Change)(TStrings*);
    std::vector<String> Chosen; // the items chosen afterwards, as the list shows them
    String Current;             // the item at ItemIndex ("" for none)
  };
  // The user chooses "c" (single-select) or "b" to "d" (multi-select) with
  // the keys and checks "c" with Space.
  const TCase cases[] = {
      {"single, one before deleted", false, [](TStrings* S) { S->Delete(0); }, {"c"}, "c"},
      {"single, the chosen one deleted", false, [](TStrings* S) { S->Delete(2); }, {}, ""},
      {"single, one inserted before", false, [](TStrings* S) { S->Insert(1, "new"); }, {"c"}, "c"},
      {"single, in one update", false,
       [](TStrings* S) {
         S->BeginUpdate();
         S->Delete(0);
         S->Insert(0, "x");
         S->Insert(0, "y");
         S->EndUpdate();
       },
       {"c"}, "c"},
      {"multi, one before deleted", true, [](TStrings* S) { S->Delete(0); }, {"b", "c", "d"}, "d"},
      {"multi, one of them deleted", true, [](TStrings* S) { S->Delete(2); }, {"b", "d"}, "d"},
      {"multi, one inserted among them", true, [](TStrings* S) { S->Insert(2, "new"); }, {"b", "c", "d"}, "d"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* list = Add<TCheckListBox>(10, 200);
    list->SetMultiSelect(c.MultiSelect);
    for (const char* s : {"a", "b", "c", "d", "e", "f"}) list->Items()->Add(s);
    TListClicks clicks;
    ShowFocused();
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
    ASSERT_TRUE(Xdotool(c.MultiSelect ? "key Home Down shift+Down shift+Down" : "key Home Down Down"));
    ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == (c.MultiSelect ? 3 : 2); }));
    // Space checks the current item: make "c" current without moving the choice.
    if (c.MultiSelect) {
      ASSERT_TRUE(Xdotool("key ctrl+Up"));
    }
    ASSERT_TRUE(Xdotool("key space"));
    ASSERT_TRUE(PumpUntil([&] { return list->Checked(2); }));
    if (c.MultiSelect) {
      ASSERT_TRUE(Xdotool("key ctrl+Down"));
    }
    ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == (c.MultiSelect ? 3 : 2); }));
    list->OnClick = TNotifyEvent(&clicks, &TListClicks::On);
    c.Change(list->Items());
    Application->DrainMessages();
    auto* shown = static_cast<QListWidget*>(list->Inner());
    std::vector<String> chosen, rows, checked, checkShown;
    for (int32_t i = 0; i < list->Items()->Count(); ++i) {
      const String s = list->Items()->Strings(i);
      if (list->Selected(i)) chosen.push_back(s);
      if (shown->item(i)->isSelected()) rows.push_back(s);
      if (list->Checked(i)) checked.push_back(s);
      if (shown->item(i)->checkState() == Qt::Checked) checkShown.push_back(s);
    }
    const bool gone = std::find(c.Chosen.begin(), c.Chosen.end(), String("c")) == c.Chosen.end() &&
                      list->Items()->IndexOf("c") < 0;
    EXPECT_EQ(chosen, c.Chosen);
    EXPECT_EQ(rows, c.Chosen) << "as the list shows them";
    EXPECT_EQ(list->ItemIndex() < 0 ? String() : list->Items()->Strings(list->ItemIndex()), c.Current);
    EXPECT_EQ(checked, gone ? std::vector<String>{} : std::vector<String>{"c"});
    EXPECT_EQ(checkShown, checked) << "as the list shows them";
    EXPECT_EQ(clicks.Count, 0) << "the program's change is no move of the user's";
    list->Free();
  }
}

// Each key the user presses on a list of thousands of items is told once
// (OnClick, and OnClickCheck for Space on a check list's item), and the
// handler reads the choice and the selection the list then shows: a
// multi-select list told the move before it selected, and a change of its
// selection that kept the item index (Ctrl+Space, Home onto the current row)
// was not told; Home on a list with no choice chose nothing, and Space then
// checked an unchosen item with ItemIndex -1.
TEST_F(ChoiceInput, EachKeyOnAListIsToldOnceWithTheChoiceAndSelectionItThenShows) {
  struct TStep {
    const char* Key;
    int32_t Index; // the item index after it
  };
  struct TCase {
    const char* Name;
    bool MultiSelect, CheckList;
    std::vector<TStep> Steps;
  };
  const TCase cases[] = {
      {"single", false, false, {{"Home", 0}, {"End", 4999}, {"Prior", -2}, {"Next", 4999}, {"Home", 0}, {"Next", -2}}},
      {"multi", true, false,
       {{"Home", 0}, {"shift+End", 4999}, {"ctrl+Home", 0}, {"ctrl+space", 0}, {"ctrl+Down", 1}, {"shift+Next", -2},
        {"Home", 0}}},
      {"check list, Space on the row Qt made current", false, true, {{"space", 0}, {"Down", 1}, {"space", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TListBox* list = c.CheckList ? TCheckListBox::Create(Form) : TListBox::Create(Form);
    list->SetBounds(10, 10, 200, 150);
    list->SetParent(Form);
    list->SetMultiSelect(c.MultiSelect);
    list->Items()->BeginUpdate();
    for (int i = 0; i < 5000; ++i) list->Items()->Add("item " + std::to_string(i));
    list->Items()->EndUpdate();
    struct TTold {
      TListBox* List;
      std::vector<std::string> Log;
      std::string Now() const {
        return std::to_string(List->ItemIndex()) + " sel " + std::to_string(List->SelCount());
      }
      void Click(TObject*) { Log.push_back("click " + Now()); }
      void Check(TObject*) {
        const int32_t i = List->ItemIndex();
        Log.push_back("check " + Now() + (i >= 0 && static_cast<TCheckListBox*>(List)->Checked(i) ? " on" : " off"));
      }
    } told{list, {}};
    ShowFocused();
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
    Application->DrainMessages();
    list->OnClick = TNotifyEvent(&told, &TTold::Click);
    if (c.CheckList) static_cast<TCheckListBox*>(list)->OnClickCheck = TNotifyEvent(&told, &TTold::Check);
    for (const TStep& step : c.Steps) {
      SCOPED_TRACE(step.Key);
      told.Log.clear();
      const bool space = c.CheckList && std::string(step.Key) == "space";
      // Space on the chosen item checks it without a move.
      const bool moves = !space || list->ItemIndex() != step.Index;
      ASSERT_TRUE(Xdotool(std::string("key ") + step.Key));
      EXPECT_TRUE(PumpUntil([&] { return told.Log.size() >= size_t(moves) + size_t(space); }))
          << ::testing::PrintToString(told.Log);
      Application->DrainMessages();
      if (step.Index >= 0) {
        EXPECT_EQ(list->ItemIndex(), step.Index);
      }
      std::vector<std::string> expected;
      if (moves) expected.push_back("click " + told.Now());
      if (space) expected.push_back("check " + told.Now() + " on");
      EXPECT_EQ(told.Log, expected) << "told once, with what the list then shows";
    }
    list->Free();
  }
}

// Tabbing into a list box with no item chosen chooses none: ItemIndex stays
// -1 and OnClick waits for the user's first move (Qt makes the first row
// current, unselected, as the list takes the focus).
TEST_F(ChoiceInput, TabbingIntoAListWithNoChoiceChoosesNothing) {
  TEdit* edit = Add<TEdit>(10, 22);
  TListBox* list = Add<TListBox>(40, 150);
  for (int i = 0; i < 5; ++i) list->Items()->Add("item " + std::to_string(i));
  TListClicks clicks;
  list->OnClick = TNotifyEvent(&clicks, &TListClicks::On);
  ShowFocused();
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  ASSERT_TRUE(Xdotool("key Tab"));
  ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
  Application->DrainMessages();
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(clicks.Count, 0);
  // The user's move chooses, and is told once.
  ASSERT_TRUE(Xdotool("key End"));
  ASSERT_TRUE(PumpUntil([&] { return list->ItemIndex() == 4; }));
  EXPECT_EQ(clicks.Count, 1);
  EXPECT_EQ(list->SelCount(), -1) << "a single-select list";
  EXPECT_TRUE(list->Selected(4));
}

// Page Up and Page Down step a track bar by its Frequency, the arrow keys
// by its LineSize, whether those were set before the track bar had a window
// (as a stored form sets them) or after.
TEST_F(ChoiceInput, ATrackBarsPageAndArrowKeysStepByItsFrequencyAndLineSizeSetEarlyOrLate) {
  TTrackBar* early = Add<TTrackBar>(10, 40);
  TTrackBar* late = Add<TTrackBar>(60, 40);
  for (TTrackBar* t : {early, late}) {
    t->SetMax(100);
    t->SetPosition(50);
  }
  early->SetFrequency(5);
  early->SetLineSize(3);
  ShowFocused();
  late->SetFrequency(4);
  late->SetLineSize(2);
  for (TTrackBar* t : {early, late}) {
    SCOPED_TRACE(t == early ? "set before the window" : "set after");
    for (const char* key : {"Prior", "Next", "Left", "Right"}) {
      SCOPED_TRACE(key);
      t->SetPosition(50);
      t->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return t->Focused(); }));
      ASSERT_TRUE(Xdotool(std::string("key ") + key));
      ASSERT_TRUE(PumpUntil([&] { return t->Position() != 50; }));
      EXPECT_EQ(std::abs(t->Position() - 50), key[0] == 'L' || key[0] == 'R' ? t->LineSize() : t->Frequency());
    }
  }
}

} // namespace
} // namespace Korvane
