// List and tree views driven by xdotool in the virtual X server of
// InputTests.cpp's main: the selection the view reports against the one its
// window shows after the user's keys and the program's changes, and an edit
// open while the program deletes its item.
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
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
    ASSERT_NO_FATAL_FAILURE(ShowFocused(form));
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


// The captions OnEdited was given, item and text.
struct TEditsSeen {
  std::vector<std::string> Seen;
  void ListEdited(TObject*, TListItem* AItem, String& AText) { Seen.push_back(AItem->Caption() + "->" + AText); }
  void TreeEdited(TObject*, TTreeNode* ANode, String& AText) { Seen.push_back(ANode->Text() + "->" + AText); }
};

std::vector<std::string> Captions(TListView* AView) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < AView->Items()->Count(); ++i) out.push_back(AView->Items()->Item(i)->Caption());
  return out;
}

// Every node's text in tree order, each child after "-".
std::vector<std::string> Texts(TTreeView* AView) {
  std::vector<std::string> out;
  for (TTreeNode* n = AView->Items()->GetFirstNode(); n; n = n->GetNext())
    out.push_back((n->Parent() ? "-" : "") + n->Text());
  return out;
}

// The user edits an item's text (F2, typing) and the program deletes the
// item, or a parent's children with it, before Enter or Esc. The edit ends
// as Esc ends it: OnEdited is not run and no item takes the typed text.
// The window's move to the next row committed the edit first, handing
// OnEdited the item being deleted and renaming it; kept sorted, the rename
// moved it, and the deletion then took its neighbour out of the list and
// freed the item still in it (a crash at the next walk).
TEST(ViewInput, DeletingTheItemWhoseTextIsEditedEndsTheEditAsEscDoes) {
  struct TCase {
    const char* Name;
    bool Tree, Sorted, Children;
    std::vector<std::string> Left;
  };
  const TCase cases[] = {
      {"list view", false, false, false, {"two", "three", "four"}},
      {"sorted list view", false, true, false, {"four", "three", "two"}},
      {"tree view", true, false, false, {"beta", "gamma"}},
      {"sorted tree view", true, true, false, {"beta", "gamma"}},
      {"tree view, the parent's children deleted", true, false, true, {"alpha", "beta", "gamma"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(60, 40, 400, 300);
    TEditsSeen edits;
    TListView* list = nullptr;
    TTreeView* tree = nullptr;
    TWinControl* view = nullptr;
    if (c.Tree) {
      tree = TTreeView::Create(form);
      if (c.Sorted) tree->SetSortType(stText);
      TTreeNode* alpha = tree->Items()->Add(nullptr, "alpha");
      tree->Items()->AddChild(alpha, "a1");
      tree->Items()->Add(nullptr, "beta");
      tree->Items()->Add(nullptr, "gamma");
      alpha->SetExpanded(true);
      tree->OnEdited = TTVEditedEvent(&edits, &TEditsSeen::TreeEdited);
      view = tree;
    } else {
      list = TListView::Create(form);
      list->SetViewStyle(vsReport);
      list->Columns()->Add()->SetCaption("Name");
      if (c.Sorted) list->SetSortType(stText);
      for (const char* s : {"one", "two", "three", "four"}) list->Items()->Add()->SetCaption(s);
      list->OnEdited = TLVEditedEvent(&edits, &TEditsSeen::ListEdited);
      view = list;
    }
    view->SetBounds(10, 10, 300, 250);
    view->SetParent(form);
    ASSERT_NO_FATAL_FAILURE(ShowFocused(form));
    view->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
    // The user chooses the item: "one" (the list's second when sorted),
    // the tree's "alpha", or its child "a1".
    ASSERT_TRUE(Xdotool("key End"));
    ASSERT_TRUE(Xdotool("key Home"));
    const int downs = c.Children || (list && c.Sorted) ? 1 : 0;
    for (int i = 0; i < downs; ++i) ASSERT_TRUE(Xdotool("key Down"));
    const std::string chosen = tree ? (c.Children ? "a1" : "alpha") : "one";
    ASSERT_TRUE(PumpUntil([&] {
      if (tree) return tree->Selected() && tree->Selected()->Text() == chosen;
      return list->Selected() && list->Selected()->Caption() == chosen;
    }));
    ASSERT_TRUE(Xdotool("key F2"));
    ASSERT_TRUE(PumpUntil([&] { return tree ? tree->IsEditing() : list->IsEditing(); }));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Xdotool("key ctrl+a"));
    ASSERT_TRUE(Xdotool("type zz"));
    ASSERT_TRUE(PumpUntil([&] { return editor->text() == "zz"; }));
    if (list) list->Selected()->Delete();
    else if (c.Children) tree->Selected()->Parent()->DeleteChildren();
    else tree->Selected()->Delete();
    Application->DrainMessages();
    EXPECT_EQ(edits.Seen, std::vector<std::string>{});
    EXPECT_FALSE(tree ? tree->IsEditing() : list->IsEditing());
    EXPECT_EQ(tree ? Texts(tree) : Captions(list), c.Left);
    EXPECT_TRUE(view->Focused()) << "the focus goes back to the view";
    form->Free();
    Application->DrainMessages();
  }
}

// A form's default and cancel buttons, counting their clicks.
struct TButtonClicks {
  int Ok = 0, Cancel = 0;
  void OnOk(TObject*) { ++Ok; }
  void OnCancel(TObject*) { ++Cancel; }
};

// In a form with a default (OK) and a cancel button, the user edits an
// item's text (F2, typing) and presses Enter or Esc: the key ends the edit
// (Enter applies the text, Esc drops it) and clicks no button; with no edit
// open the same key is the button's again. The form took both keys as its
// buttons' (OK or Cancel ran, a modal form would have closed) and the edit
// stayed open.
TEST(ViewInput, EnterAndEscInTheTextEditorEndTheEditNotTheForm) {
  struct TCase {
    const char* Name;
    bool Tree;
    const char* Key;
    const char* Text;
  };
  const TCase cases[] = {{"list view, Enter", false, "Return", "zz"},
                         {"list view, Esc", false, "Escape", "one"},
                         {"tree view, Enter", true, "Return", "zz"},
                         {"tree view, Esc", true, "Escape", "one"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TButtonClicks clicks;
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(60, 40, 400, 340);
    TListView* list = nullptr;
    TTreeView* tree = nullptr;
    TWinControl* view = nullptr;
    if (c.Tree) {
      tree = TTreeView::Create(form);
      for (const char* s : {"one", "two", "three"}) tree->Items()->Add(nullptr, s);
      view = tree;
    } else {
      list = TListView::Create(form);
      list->SetViewStyle(vsReport);
      list->Columns()->Add()->SetCaption("Name");
      for (const char* s : {"one", "two", "three"}) list->Items()->Add()->SetCaption(s);
      view = list;
    }
    view->SetBounds(10, 10, 300, 220);
    view->SetParent(form);
    TButton* ok = TButton::Create(form);
    ok->SetBounds(10, 250, 75, 25);
    ok->SetDefault(true);
    ok->OnClick = TNotifyEvent(&clicks, &TButtonClicks::OnOk);
    ok->SetParent(form);
    TButton* cancel = TButton::Create(form);
    cancel->SetBounds(100, 250, 75, 25);
    cancel->SetCancel(true);
    cancel->OnClick = TNotifyEvent(&clicks, &TButtonClicks::OnCancel);
    cancel->SetParent(form);
    auto editing = [&] { return tree ? tree->IsEditing() : list->IsEditing(); };
    auto first = [&] { return std::string(tree ? tree->Items()->GetFirstNode()->Text() : list->Items()->Item(0)->Caption()); };
    ASSERT_NO_FATAL_FAILURE(ShowFocused(form));
    view->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
    ASSERT_TRUE(Xdotool("key End"));
    ASSERT_TRUE(Xdotool("key Home"));
    ASSERT_TRUE(PumpUntil([&] {
      return tree ? tree->Selected() == tree->Items()->GetFirstNode() : list->Selected() == list->Items()->Item(0);
    }));
    ASSERT_TRUE(Xdotool("key F2"));
    ASSERT_TRUE(PumpUntil(editing));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Xdotool("key ctrl+a"));
    ASSERT_TRUE(Xdotool("type zz"));
    ASSERT_TRUE(PumpUntil([&] { return editor->text() == "zz"; }));
    ASSERT_TRUE(Xdotool(std::string("key ") + c.Key));
    EXPECT_TRUE(PumpUntil([&] { return !editing(); })) << "the key ended the edit";
    Application->DrainMessages();
    EXPECT_EQ(first(), c.Text);
    EXPECT_EQ(clicks.Ok + clicks.Cancel, 0) << "no button clicked";
    // No edit open: the key is the form's button's.
    if (!editing()) {
      ASSERT_TRUE(PumpUntil([&] { return view->Focused(); }));
      ASSERT_TRUE(Xdotool(std::string("key ") + c.Key));
      EXPECT_TRUE(PumpUntil([&] { return clicks.Ok + clicks.Cancel > 0; }));
      EXPECT_EQ(std::string(c.Key) == "Return" ? clicks.Ok : clicks.Cancel, 1);
    }
    form->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
