// List views driven by xdotool in the virtual X server of InputTests.cpp's
// main: the selection the view reports against the one its window shows
// after the user's keys and the program's changes.
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWindow>

#include <string>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The rows the window shows selected.
std::vector<int> ShownRows(TListView* AView) {
  std::vector<int> rows;
  for (const QModelIndex& i : static_cast<QAbstractItemView*>(AView->Inner())->selectionModel()->selectedRows())
    rows.push_back(i.row());
  return rows;
}

// The user chose an item with the keys (and may be editing its caption);
// the program deletes it. No item is selected or focused then, and the
// window shows none chosen; the user's next Down chooses the item the
// window shows. Qt chose the next row in the window while the view had
// none selected, so what the user saw chosen was not Selected.
TEST(ViewInput, AListViewShowsNoItemChosenAfterTheProgramDeletesTheChosenOne) {
  struct TCase {
    const char* Name;
    bool Editing;
  };
  const TCase cases[] = {{"chosen", false}, {"its caption being edited", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(60, 40, 400, 300);
    TListView* list = TListView::Create(form);
    list->SetBounds(10, 10, 300, 250);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetCaption("Name");
    list->SetParent(form);
    for (const char* s : {"one", "two", "three", "four"}) list->Items()->Add()->SetCaption(s);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->Focused(); }));
    ASSERT_TRUE(Xdotool("key End"));
    ASSERT_TRUE(PumpUntil([&] { return list->Selected() == list->Items()->Item(3); }));
    ASSERT_TRUE(Xdotool("key Up"));
    ASSERT_TRUE(PumpUntil([&] { return list->Selected() == list->Items()->Item(2); }));
    if (c.Editing) {
      ASSERT_TRUE(Xdotool("key F2"));
      ASSERT_TRUE(PumpUntil([&] { return list->IsEditing(); }));
      ASSERT_TRUE(Xdotool("type X"));
    }
    list->Items()->Delete(2);
    Application->DrainMessages();
    EXPECT_EQ(list->Selected(), nullptr);
    EXPECT_EQ(list->ItemFocused(), nullptr);
    EXPECT_EQ(ShownRows(list), std::vector<int>{}) << "the window shows the rows the view reports";
    ASSERT_TRUE(Xdotool("key Down"));
    ASSERT_TRUE(PumpUntil([&] { return list->Selected() != nullptr; }));
    const int32_t chosen = list->Items()->IndexOf(list->Selected());
    EXPECT_EQ(ShownRows(list), std::vector<int>{chosen});
    EXPECT_EQ(list->ItemFocused(), list->Selected());
    form->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
