// List and tree views: items and nodes against what their windows show,
// selection and focus with their events, update brackets, sorting, hit
// tests, caption editing, input handed to the control, custom drawing, and
// a sample form against its golden picture.
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Casts without a check, so AControl has to be a control whose inner widget really is an item
// view. The tests pass list views and tree views here; another hosted control would give undefined
// behaviour.
QAbstractItemView* ViewOf(TQtHostedControl* AControl) { return static_cast<QAbstractItemView*>(AControl->Inner()); }

// Mouse input on a view at (X, Y) of the control's client area.
void ViewMouse(TQtHostedControl* AControl, QEvent::Type AType, int X, int Y, Qt::MouseButton AButton = Qt::LeftButton,
               Qt::KeyboardModifiers AMods = Qt::NoModifier) {
  // An item view handles mouse input on its viewport, which may start below a header. A point in
  // the control's client area is therefore mapped from the control's widget to the viewport before
  // it is sent.
  QWidget* vp = ViewOf(AControl)->viewport();
  const QPointF local = vp->mapFrom(AControl->Widget(), QPoint(X, Y));
  // On release the buttons argument is empty, because Qt's buttons state on a release no longer
  // holds the button that caused it. For a press it holds that button.
  QMouseEvent ev(AType, local, vp->mapToGlobal(local), AButton,
                 AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton), AMods);
  // sendEvent delivers at once and returns after the handlers ran, so a test can read the log or
  // the selection right after the call without turning the message loop.
  QApplication::sendEvent(vp, &ev);
}

void ViewClick(TQtHostedControl* AControl, int X, int Y, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
  ViewMouse(AControl, QEvent::MouseButtonPress, X, Y, Qt::LeftButton, AMods);
  ViewMouse(AControl, QEvent::MouseButtonRelease, X, Y, Qt::LeftButton, AMods);
}

void ViewKey(TQtHostedControl* AControl, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
             const QString& AText = QString()) {
  // While a caption is edited the focus is on the editor, a child of the view, and keys such as
  // Return have to reach it. isAncestorOf is false for the view itself, so with the focus on the
  // view, elsewhere or nowhere the key goes to the view.
  QWidget* target = QApplication::focusWidget() && ViewOf(AControl)->isAncestorOf(QApplication::focusWidget())
                        ? QApplication::focusWidget()
                        : ViewOf(AControl);
  QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
  QApplication::sendEvent(target, &release);
}

// Halves are cut by integer division: edges 10 and 21 give 15. That is exact enough for a click,
// as long as the rectangle is not empty.
TPoint Centre(const TRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }
// Used on display rectangles before a click is aimed at them: a point taken from an empty
// rectangle would land on some other place and the test would fail for a misleading reason.
bool Empty(const TRect& R) { return R.Width() <= 0 || R.Height() <= 0; }

// Records the view events in order.
struct TViewLog {
  // One list shared by the handlers, so the order between different events can be compared. Tests
  // clear it between phases; without that the lines of the earlier phase stay in front.
  std::vector<String> Lines;
  void Change(TObject*, TListItem* AItem, TItemChange AChange) {
    // Only state changes are logged. The caption changes made while a list is filled would
    // otherwise put lines in front of those a test expects.
    if (AChange == ctState) Lines.push_back("change " + AItem->Caption());
  }
  void Select(TObject*, TListItem* AItem, bool ASelected) {
    Lines.push_back(String(ASelected ? "select " : "unselect ") + AItem->Caption());
  }
  void Column(TObject*, TListColumn* AColumn) { Lines.push_back("column " + AColumn->Caption()); }
  void KeyDown(TObject*, uint16_t& AKey, TShiftState AShift) {
    // Ctrl+Up is logged and swallowed: setting AKey to 0 tells the control that the key was used,
    // so the view does not move. Other keys pass through unlogged and unchanged.
    if (AKey == VK_UP && AShift.Contains(ssCtrl)) {
      Lines.push_back("ctrl+up");
      AKey = 0;
    }
  }
  void MouseDown(TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
    Lines.push_back("down " + IntToStr(X) + "," + IntToStr(Y));
  }
  // An item captioned "fixed" refuses its edit; other captions allow it. The answer depends on the
  // caption at the moment the edit is asked for.
  void Editing(TObject*, TListItem* AItem, bool& AAllow) { AAllow = AItem->Caption() != "fixed"; }
  // Changing AText shows that the text the handler leaves behind is what the item gets, not what
  // was typed: "renamed" ends up as "<renamed>".
  void Edited(TObject*, TListItem*, String& AText) { AText = "<" + AText + ">"; }
  // The node can be null when nothing is selected any more, which is logged as "node nil". The
  // expand and collapse handlers below take a node for granted.
  void NodeChange(TObject*, TTreeNode* ANode) { Lines.push_back("node " + (ANode ? ANode->Text() : String("nil"))); }
  void Expanded(TObject*, TTreeNode* ANode) { Lines.push_back("expanded " + ANode->Text()); }
  void Collapsed(TObject*, TTreeNode* ANode) { Lines.push_back("collapsed " + ANode->Text()); }
  // Descending by the number in the second column.
  void Compare(TObject*, TListItem* A, TListItem* B, int32_t, int32_t& ACompare) {
    // A positive result puts A after B. With "0" for A and "4" for B the result is 4, so the
    // larger number comes first. Every compared item needs a first sub-item that reads as an
    // integer, which is why the tests that sort this way fill that column.
    ACompare = StrToInt(B->SubItems()->Strings(0)) - StrToInt(A->SubItems()->Strings(0));
  }
};

// Builds the five-row list that the list tests start from. AParent serves as owner and as parent;
// with null the list has neither, gets no window, and the caller has to free it. ALog must outlive
// the events of the list, since the handlers keep its address.
TListView* ReportView(TWinControl* AParent, TViewLog& ALog) {
  auto* lv = TListView::Create(AParent);
  lv->SetBounds(10, 10, 280, 200);
  lv->SetViewStyle(vsReport);
  lv->SetParent(AParent);
  auto* name = lv->Columns()->Add();
  name->SetCaption("Name");
  name->SetWidth(120);
  auto* size = lv->Columns()->Add();
  size->SetCaption("Size");
  // Only the second column sizes itself, so the first keeps its 120 pixels and the second takes
  // what is left of the view.
  size->SetAutoSize(true);
  lv->OnChange = TLVChangeEvent(&ALog, &TViewLog::Change);
  lv->OnSelectItem = TLVSelectItemEvent(&ALog, &TViewLog::Select);
  const char* names[] = {"alpha", "Beta", "gamma", "delta", "Epsilon"};
  for (int i = 0; i < 5; ++i) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption(names[i]);
    // Gives the rows the sizes 0, 2, 4, 1, 3: for row 3, 21 % 5 is 1. The values are distinct and
    // not in row order, so sorting by them has one possible result and visibly moves rows.
    it->SubItems()->Add(IntToStr(i * 7 % 5));
  }
  return lv;
}

TEST_F(FormTest, AListViewShowsItsItemsAndReportsSelectionWhoeverMakesIt) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  Application->DrainMessages();
  QAbstractItemView* v = ViewOf(lv);
  ASSERT_EQ(v->model()->rowCount(), 5);
  EXPECT_EQ(v->model()->columnCount(), 2);
  EXPECT_EQ(v->model()->index(1, 0).data().toString(), "Beta");
  // Row 3 is "delta", whose sub-item is 3 * 7 % 5 = 1. Column 1 of the window is sub-item 0 of the
  // item, as column 0 shows the caption.
  EXPECT_EQ(v->model()->index(3, 1).data().toString(), "1");
  EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), "Size");
  // The auto-sized column takes the rest of the width.
  auto* h = static_cast<QTreeView*>(v)->header();
  EXPECT_EQ(h->sectionSize(0), 120);
  EXPECT_EQ(h->sectionSize(0) + h->sectionSize(1), v->viewport()->width());

  // By program: single selection moves.
  lv->Items()->Item(1)->SetSelected(true);
  // Without multi-select, selecting delta first takes the selection from Beta. That is why the log
  // has Beta's unselect pair before delta's select pair.
  lv->Items()->Item(3)->SetSelected(true);
  EXPECT_EQ(log.Lines, (std::vector<String>{"change Beta", "select Beta", "change Beta", "unselect Beta", "change delta",
                                            "select delta"}))
      << "the order of the platform: OnChange, then OnSelectItem";
  EXPECT_TRUE(v->selectionModel()->isRowSelected(3, {}));
  EXPECT_FALSE(v->selectionModel()->isRowSelected(1, {}));
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(3));
  EXPECT_EQ(lv->SelCount(), 1);
  log.Lines.clear();

  // By the user: a click on the caption of item 0.
  const TRect label = lv->Items()->Item(0)->DisplayRect(drLabel);
  ASSERT_FALSE(Empty(label));
  // Aims just inside the left edge of the caption. Without row select the space right of a short
  // caption belongs to no item, so the middle of the cell would not do.
  ViewClick(lv, label.Left + 3, Centre(label).Y);
  EXPECT_EQ(log.Lines, (std::vector<String>{"change delta", "unselect delta", "change alpha", "select alpha"}));
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(0));
  EXPECT_EQ(lv->ItemFocused(), lv->Items()->Item(0));

  // Focus and selection are apart: focusing another item selects nothing.
  log.Lines.clear();
  // Moves only the focus. The window's current index has to follow to row 4 while alpha stays
  // selected, and no handler is told, since the log takes only state changes of the selection
  // here.
  lv->Items()->Item(4)->SetFocused(true);
  EXPECT_EQ(lv->ItemFocused(), lv->Items()->Item(4));
  EXPECT_TRUE(lv->Items()->Item(0)->Selected());
  EXPECT_FALSE(lv->Items()->Item(4)->Selected());
  EXPECT_EQ(v->currentIndex().row(), 4);
  EXPECT_TRUE(log.Lines.empty());

  // Multi-select with Ctrl+click; deleting a selected item leaves the rest.
  lv->SetMultiSelect(true);
  const TRect third = lv->Items()->Item(2)->DisplayRect(drLabel);
  ViewClick(lv, third.Left + 3, Centre(third).Y, Qt::ControlModifier);
  EXPECT_EQ(lv->SelCount(), 2);
  // Alpha and gamma are selected at this point. Deleting alpha moves gamma from row 2 to row 1,
  // and the window's selection has to move with it rather than stay at the old row number.
  lv->Items()->Delete(0);
  EXPECT_EQ(lv->SelCount(), 1);
  EXPECT_EQ(lv->Selected()->Caption(), "gamma");
  EXPECT_EQ(v->model()->rowCount(), 4);
  EXPECT_TRUE(v->selectionModel()->isRowSelected(1, {}));
  lv->SelectAll();
  EXPECT_EQ(lv->SelCount(), 4);
  lv->ClearSelection();
  EXPECT_EQ(lv->SelCount(), 0);
  EXPECT_TRUE(v->selectionModel()->selectedRows().isEmpty());
}

// Rows the program selects or clears one by one reach the window whole: Qt's
// selection model spent its count of ranges on each row, so 5,000 scattered
// rows took seconds. Every row is still told to the handlers as it changes,
// the window shows the items' selection at the next turn of the loop, and
// input that comes first finds it there (a Ctrl+click on a selected row
// clears that row; made on a stale window it selected it again).
// Each item's Index is its place, and a change of one row reaches that
// row of the window, through inserts at either end and in the middle,
// deletes and a sort.
TEST_F(FormTest, AListItemsIndexIsItsPlaceThroughInsertsDeletesAndASort) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  lv->Items()->Clear();
  for (int i = 0; i < 20; ++i) lv->Items()->Add()->SetCaption("r" + IntToStr(100 + i));
  QAbstractItemView* v = ViewOf(lv);
  // Run after every step below. It first compares each item's Index with its place, then changes
  // every third caption and reads it back from the same row of the window. An ASSERT inside a
  // lambda returns from the lambda only, so a failed step does not end the test.
  const auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    TListItems* items = lv->Items();
    for (int32_t i = 0; i < items->Count(); ++i) ASSERT_EQ(items->Item(i)->Index(), i);
    // A caption changed through the item shows in its own row.
    for (int32_t i = 0; i < items->Count(); i += 3) {
      // Changed through the item and not through a row number, so the item has to work out its own
      // row. If its stored place were stale, the new text would be announced for another row.
      items->Item(i)->SetCaption(items->Item(i)->Caption() + "*");
      EXPECT_EQ(v->model()->index(i, 0).data().toString().toStdString(), items->Item(i)->Caption());
    }
  };
  check("added");
  // From 20 rows the three inserts make 23: one at the front, one in the middle, one at the end.
  // The three deletes below bring it back to 20, each moving the rows behind it up by one.
  lv->Items()->Insert(0)->SetCaption("r000");
  lv->Items()->Insert(7)->SetCaption("r107a");
  lv->Items()->Add()->SetCaption("r999");
  check("inserted");
  lv->Items()->Delete(3);
  lv->Items()->Item(10)->Delete();
  lv->Items()->Delete(0);
  check("deleted");
  lv->AlphaSort();
  check("sorted");
  // A real item that belongs to another list. A lookup that trusted the item's own Index would
  // answer 0 here, as it is the first item of its list; the owner has to be compared too.
  TListItem* stranger = TListView::Create(Form)->Items()->Add();
  EXPECT_EQ(lv->Items()->IndexOf(stranger), -1);
  EXPECT_EQ(lv->Items()->IndexOf(nullptr), -1);
}

// Counts how often the window's selection model reports a change while 200 scattered rows are
// selected or cleared one by one. The items and their handlers must be up to date at once; the
// window may lag until the loop turns or input arrives.
TEST_F(FormTest, AListViewHandsRowsSelectedOneByOneToTheWindowWhole) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  lv->SetMultiSelect(true);
  lv->Items()->BeginUpdate();
  lv->Items()->Clear();
  for (int i = 0; i < 400; ++i) lv->Items()->Add()->SetCaption("n" + IntToStr(i));
  lv->Items()->EndUpdate();
  Application->DrainMessages();
  QAbstractItemView* v = ViewOf(lv);
  int told = 0;
  // Connected after the list was filled and drained, so the changes caused by filling are not
  // counted. The count is set back to 0 before the rows are cleared later.
  QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++told; });
  const auto shown = [&] {
    std::vector<int> rows;
    for (const QModelIndex& i : v->selectionModel()->selectedRows()) rows.push_back(i.row());
    // selectedRows follows the order of the selection's ranges, not of the rows, so the rows are
    // sorted before they are compared with the ascending list.
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  std::vector<int> odd;
  for (int i = 1; i < 400; i += 2) odd.push_back(i);

  // From the bottom up, so the rows the window shows are among the late ones.
  log.Lines.clear();
  for (int i = 399; i > 0; i -= 2) lv->Items()->Item(i)->SetSelected(true);
  // 200 odd rows with two lines each, OnChange and then OnSelectItem. Row 399 comes first and row
  // 1 last, so the last line, number 399 counted from 0, is "select n1".
  ASSERT_EQ(log.Lines.size(), 400u);
  EXPECT_EQ(log.Lines[0], "change n399");
  EXPECT_EQ(log.Lines[1], "select n399");
  EXPECT_EQ(log.Lines[399], "select n1");
  EXPECT_EQ(lv->SelCount(), 200);
  Application->DrainMessages();
  EXPECT_EQ(shown(), odd);
  // A bound and not an exact number: 200 rows told one by one would give about 200 signals, while
  // the bound leaves room for a few batches.
  EXPECT_LE(told, 40) << "the window was told row by row";

  // A Ctrl+click on row 1 before the loop turned.
  lv->ClearSelection();
  // No DrainMessages follows, so the window has not yet been handed these rows when the click
  // arrives. The click has to bring the window up to date first, or it would toggle row 1 from the
  // wrong state.
  for (int i = 399; i > 0; i -= 2) lv->Items()->Item(i)->SetSelected(true);
  const TRect second = lv->Items()->Item(1)->DisplayRect(drLabel);
  ASSERT_FALSE(Empty(second));
  ViewClick(lv, second.Left + 3, Centre(second).Y, Qt::ControlModifier);
  EXPECT_FALSE(lv->Items()->Item(1)->Selected());
  EXPECT_EQ(lv->SelCount(), 199);
  // Row 1 is the first entry of the expected rows. Taking it out leaves the 199 rows from 3 to
  // 399, and the window must show them without another turn of the loop.
  odd.erase(odd.begin());
  EXPECT_EQ(shown(), odd);

  // Cleared one by one.
  told = 0;
  for (int i = 0; i < 400; ++i) lv->Items()->Item(i)->SetSelected(false);
  EXPECT_EQ(lv->SelCount(), 0);
  Application->DrainMessages();
  EXPECT_TRUE(shown().empty());
  EXPECT_LE(told, 40) << "the window was told row by row";
}

// SelCount is kept as the selection changes (a handler of each row's
// selection that asked it walked every row: a user's Shift+click over 10,000
// rows of the persistent collection window took their square); it follows
// every way an item is selected or leaves the selection, with a window or
// without one.
TEST_F(FormTest, AListViewCountsItsSelectionThroughEveryChange) {
  for (bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "with a window" : "without a window");
    TViewLog log;
    // With a null parent the list has no window, so the count has to come from the items alone.
    // The same steps run in both rounds and must give the same numbers.
    TListView* lv = ReportView(windowed ? static_cast<TWinControl*>(Form) : nullptr, log);
    lv->SetMultiSelect(true);
    if (windowed) Application->DrainMessages();
    // Counts the selection by asking every item, as an independent check on the count that the
    // list keeps.
    const auto walked = [&] {
      int32_t n = 0;
      for (int32_t i = 0; i < lv->Items()->Count(); ++i) n += lv->Items()->Item(i)->Selected() ? 1 : 0;
      return n;
    };
    // The steps run in order on one list and build on each other. Selecting 0, 2 and 4 gives 3;
    // unselecting 0 leaves 2; deleting gamma leaves Epsilon, 1; deleting alpha changes nothing. A
    // step moved or added changes the counts expected after it.
    const struct {
      const char* Step;
      std::function<void()> Run;
      int32_t Count;
    } steps[] = {
        {"three selected", [&] { for (int i : {0, 2, 4}) lv->Items()->Item(i)->SetSelected(true); }, 3},
        {"one selected again", [&] { lv->Items()->Item(2)->SetSelected(true); }, 3},
        {"one unselected", [&] { lv->Items()->Item(0)->SetSelected(false); }, 2},
        {"a selected item deleted", [&] { lv->Items()->Delete(2); }, 1},
        {"an unselected item deleted", [&] { lv->Items()->Delete(0); }, 1},
        {"all selected", [&] { lv->SelectAll(); }, 3},
        {"an item added", [&] { lv->Items()->Add()->SetCaption("new"); }, 3},
        {"single selection", [&] { lv->SetMultiSelect(false); }, 1},
        {"another chosen", [&] { lv->SetSelected(lv->Items()->Item(3)); }, 1},
        {"one deleted inside an update", [&] {
           // Four items are all selected here, and one of them is deleted while updates are held.
           // The count must be 3 once the bracket closes, with nothing counted twice when the
           // window is filled again.
           lv->SetMultiSelect(true);
           lv->SelectAll();
           lv->Items()->BeginUpdate();
           lv->Items()->Delete(1);
           lv->Items()->EndUpdate();
         }, 3},
        {"cleared", [&] { lv->Items()->Clear(); }, 0},
        {"filled again", [&] { for (int i = 0; i < 3; ++i) lv->Items()->Add()->SetCaption("n" + IntToStr(i)); }, 0},
    };
    for (const auto& c : steps) {
      SCOPED_TRACE(c.Step);
      c.Run();
      EXPECT_EQ(lv->SelCount(), c.Count);
      EXPECT_EQ(lv->SelCount(), walked());
    }
    if (windowed) {
      // The user's click on the first row and Shift+click on the last, then
      // a Ctrl+click taking the middle one out.
      const TRect first = lv->Items()->Item(0)->DisplayRect(drLabel);
      ViewClick(lv, first.Left + 3, Centre(first).Y);
      EXPECT_EQ(lv->SelCount(), 1);
      const TRect last = lv->Items()->Item(2)->DisplayRect(drLabel);
      ViewClick(lv, last.Left + 3, Centre(last).Y, Qt::ShiftModifier);
      EXPECT_EQ(lv->SelCount(), 3);
      const TRect middle = lv->Items()->Item(1)->DisplayRect(drLabel);
      ViewClick(lv, middle.Left + 3, Centre(middle).Y, Qt::ControlModifier);
      EXPECT_EQ(lv->SelCount(), 2);
      EXPECT_EQ(lv->SelCount(), walked());
    }
    // Freed inside the loop because the handlers point to this round's log, and because the round
    // without a window has no owner to free the list.
    lv->Free();
  }
}

TEST_F(FormTest, AListViewUpdateHoldsTheWindowBackAndSortsOnceKeepingSelectionAndFocus) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  lv->OnCompare = TLVCompareEvent(&log, &TViewLog::Compare);
  Application->DrainMessages();
  QAbstractItemView* v = ViewOf(lv);
  lv->Items()->Item(2)->SetSelected(true);  // gamma, "4"
  lv->Items()->Item(4)->SetFocused(true);   // Epsilon, "3"

  lv->Items()->BeginUpdate();
  // The bracket is nested on purpose: the first EndUpdate must leave the window at its old 5 rows,
  // and only the second one may fill it.
  lv->Items()->BeginUpdate();
  for (int i = 0; i < 200; ++i) {
    TListItem* it = lv->Items()->Add();
    it->SetCaption("n" + IntToStr(i));
    it->SubItems()->Add(IntToStr(-i));
  }
  // Removes alpha, which is neither selected nor focused. 5 rows plus 200 minus 1 make the 204
  // expected below.
  lv->Items()->Delete(0);
  // Set inside the bracket, so the order is made with the new rows present. OnCompare takes
  // precedence over the captions: by caption Beta would come first, by the handler it is gamma
  // with "4".
  lv->SetSortType(stText);
  lv->Items()->EndUpdate();
  EXPECT_EQ(v->model()->rowCount(), 5) << "held back until the last EndUpdate";
  lv->Items()->EndUpdate();
  ASSERT_EQ(v->model()->rowCount(), 204);
  // Sorted by the compare handler: descending second column.
  std::vector<String> top;
  for (int i = 0; i < 4; ++i) top.push_back(lv->Items()->Item(i)->Caption());
  EXPECT_EQ(top, (std::vector<String>{"gamma", "Epsilon", "Beta", "delta"}));
  // The added rows carry 0 down to -199, below the four remaining originals, so "n199" lands at
  // index 4 + 199 = 203.
  EXPECT_EQ(lv->Items()->Item(203)->Caption(), "n199");
  EXPECT_EQ(v->model()->index(0, 0).data().toString(), "gamma");
  EXPECT_TRUE(v->selectionModel()->isRowSelected(0, {})) << "the selection moved with its item";
  EXPECT_EQ(v->currentIndex().row(), 1) << "and the focus with its item";
  EXPECT_EQ(lv->ItemFocused()->Caption(), "Epsilon");

  // A sorted view places a new item by its caption once it has one.
  lv->OnCompare = nullptr;
  lv->SetSortType(stNone);
  // Multiplying by -1 turns the comparison round, which gives descending captions: "n99" is the
  // greatest as text, above "n199" and "n100". It sets up an order that the following stText must
  // really change.
  lv->CustomSort([](TListItem* A, TListItem* B, intptr_t ADir) { return int32_t(ADir) * CompareText(A->Caption(), B->Caption()); }, -1);
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), "n99");
  lv->SetSortType(stText);
  EXPECT_EQ(lv->Items()->Item(0)->Caption(), "Beta");
  TListItem* added = lv->Items()->Add();
  added->SetCaption("aardvark");
  // The item is added without a caption and moves when it gets one. "aardvark" before "Beta" also
  // shows that letter case is ignored, since by character code a capital B comes before a small a.
  EXPECT_EQ(lv->Items()->IndexOf(added), 0);
  EXPECT_EQ(v->model()->index(0, 0).data().toString(), "aardvark");
  EXPECT_TRUE(lv->Items()->Item(lv->Items()->IndexOf(lv->Selected()))->Caption() == "gamma");
}

TEST_F(FormTest, AListViewAnswersHitTestsFindsCaptionsAndHandsInputToTheControl) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  auto* state = TImageList::Create(Form);
  auto* small = TImageList::Create(Form);
  TBitmap* pic = TBitmap::Create(16, 16);
  state->AddMasked(pic, clNone);
  small->AddMasked(pic, clNone);
  pic->Free();
  lv->SetStateImages(state);
  lv->SetSmallImages(small);
  // Only item 1 gets both images, so its row has the three zones that the hit tests aim at, from
  // left to right: state icon, icon and caption.
  lv->Items()->Item(1)->SetStateIndex(0);
  lv->Items()->Item(1)->SetImageIndex(0);
  lv->OnKeyDown = TKeyEvent(&log, &TViewLog::KeyDown);
  lv->OnMouseDown = TMouseEvent(&log, &TViewLog::MouseDown);
  lv->OnColumnClick = TLVColumnClickEvent(&log, &TViewLog::Column);
  Application->DrainMessages();

  TListItem* item = lv->Items()->Item(1);
  const TRect bounds = item->DisplayRect(drBounds), icon = item->DisplayRect(drIcon), label = item->DisplayRect(drLabel);
  ASSERT_FALSE(Empty(bounds));
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_GE(label.Left, icon.Right);
  // Expected answer for one point: the hit test set and the item found there, null where the point
  // is on no item. Points outside the client area, negative or past its height, answer with the
  // side they lie on.
  struct Case {
    TPoint At;
    THitTests Want;
    TListItem* Item;
  } cases[] = {
      {{icon.Left - 8, Centre(bounds).Y}, {htOnStateIcon, htOnItem}, item},
      {Centre(icon), {htOnIcon, htOnItem}, item},
      {{label.Left + 2, Centre(label).Y}, {htOnLabel, htOnItem}, item},
      {{lv->ClientWidth() - 30, Centre(bounds).Y}, {htOnLabel, htOnItem}, item},  // the sub-item's cell
      {{20, lv->ClientHeight() - 20}, {htNowhere}, nullptr},                       // below the last row
      {{-5, 30}, {htToLeft}, nullptr},
      {{30, lv->ClientHeight() + 5}, {htBelow}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.At.X << "," << c.At.Y);
    EXPECT_EQ(lv->GetHitTestInfoAt(c.At.X, c.At.Y), c.Want);
    EXPECT_EQ(lv->GetItemAt(c.At.X, c.At.Y), c.Item);
  }
  // Past the caption of the first column: no item unless the row is selected whole.
  const TRect first = lv->Items()->Item(0)->DisplayRect(drLabel);
  // The same point is asked twice. Without row select the rest of the first column's cell is no
  // part of the item; with it the whole row counts as the caption.
  EXPECT_EQ(lv->GetHitTestInfoAt(first.Right + 20, Centre(first).Y), THitTests{htNowhere});
  lv->SetRowSelect(true);
  EXPECT_EQ(lv->GetHitTestInfoAt(first.Right + 20, Centre(first).Y), (THitTests{htOnLabel, htOnItem}));

  // Caption search: letter case ignored, from a start, wrapping.
  struct Find {
    int32_t Start;
    const char* Value;
    bool Partial, Inclusive, Wrap;
    int32_t Want;
  } finds[] = {{0, "beta", false, true, false, 1}, {0, "ALPHA", false, false, false, -1},
               {0, "ALPHA", false, false, true, 0}, {2, "e", true, true, false, 4},
               {0, "bet", false, true, true, -1}};
  for (const Find& f : finds) {
    SCOPED_TRACE(f.Value);
    TListItem* found = lv->FindCaption(f.Start, f.Value, f.Partial, f.Inclusive, f.Wrap);
    EXPECT_EQ(found ? found->Index() : -1, f.Want);
  }

  // Input reaches the control first; a swallowed key does not move the view.
  lv->Items()->Item(2)->SetSelected(true);
  lv->Items()->Item(2)->SetFocused(true);
  log.Lines.clear();
  // The handler sets the key to 0, so the current row stays 2. The plain Up sent next is not
  // swallowed and moves focus and selection to row 1, which gives the gamma and Beta lines in the
  // log.
  ViewKey(lv, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(ViewOf(lv)->currentIndex().row(), 2);
  ViewKey(lv, Qt::Key_Up);
  EXPECT_EQ(ViewOf(lv)->currentIndex().row(), 1) << "other keys are the view's own";
  // Beta is already selected by the Up key, so this press adds only the "down" line. The
  // coordinates logged are those of the control, not of the viewport.
  ViewMouse(lv, QEvent::MouseButtonPress, label.Left + 2, label.Top + 3);
  ViewMouse(lv, QEvent::MouseButtonRelease, label.Left + 2, label.Top + 3);
  auto* header = static_cast<QTreeView*>(ViewOf(lv))->header();
  // Emits the header's signal directly instead of clicking on it. With ColumnClick off, the second
  // emission must add no line, so "column Size" stays the last one.
  header->sectionClicked(1);
  lv->SetColumnClick(false);
  header->sectionClicked(0);
  EXPECT_EQ(log.Lines, (std::vector<String>{"ctrl+up", "change gamma", "unselect gamma", "change Beta", "select Beta",
                                            "down " + IntToStr(label.Left + 2) + "," + IntToStr(label.Top + 3),
                                            "column Size"}));
}

TEST_F(FormTest, ListViewCaptionsAreEditedInPlaceUnlessRefused) {
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  lv->OnEditing = TLVEditingEvent(&log, &TViewLog::Editing);
  lv->OnEdited = TLVEditedEvent(&log, &TViewLog::Edited);
  lv->Items()->Item(4)->SetCaption("fixed");
  Form->SetActiveControl(lv);
  Application->DrainMessages();

  // The editor is found as the focused line edit. The cast gives null while the focus is on
  // another kind of widget, which is what the wait below relies on.
  auto editor = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
  struct Case {
    int32_t Item;
    bool Commit;
    const char* Want;
  } cases[] = {{0, true, "<renamed>"}, {1, false, "Beta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    TListItem* it = lv->Items()->Item(c.Item);
    ASSERT_TRUE(it->EditCaption());
    EXPECT_TRUE(lv->IsEditing());
    ASSERT_TRUE(PumpUntil([&] { return editor() != nullptr; }));
    editor()->setText("renamed");
    // Return goes through the editor, so OnEdited runs and wraps the text. CancelEdit drops
    // "renamed", and the caption stays "Beta" without the brackets, which shows that OnEdited
    // changed nothing.
    if (c.Commit) ViewKey(lv, Qt::Key_Return);
    else it->CancelEdit();
    ASSERT_TRUE(PumpUntil([&] { return !lv->IsEditing(); }));
    EXPECT_EQ(it->Caption(), c.Want);
  }
  EXPECT_FALSE(lv->Items()->Item(4)->EditCaption()) << "OnEditing refused";
  lv->SetReadOnly(true);
  EXPECT_FALSE(lv->Items()->Item(2)->EditCaption());
}

// ---------------------------------------------------------------------------

TTreeView* SampleTree(TWinControl* AParent) {
  auto* tv = TTreeView::Create(AParent);
  tv->SetBounds(10, 10, 200, 200);
  tv->SetParent(AParent);
  TTreeNodes* n = tv->Items();
  TTreeNode* a = n->Add(nullptr, "Animals");
  n->AddChild(a, "Cat");
  TTreeNode* dog = n->AddChild(a, "Dog");
  n->AddChild(dog, "Puppy");
  // Add takes a sibling, so Plants stands beside Animals at the top level, while AddChild above
  // takes the parent.
  TTreeNode* p = n->Add(a, "Plants");
  // The data is only a value to be compared later. It points to nothing and must not be followed.
  n->AddChildObject(p, "Fern", reinterpret_cast<void*>(42));
  return tv;
}

// OnEdited deleting the item whose edit ends ("an empty name removes the
// entry"): the edit takes the text to no item. The view set the text on the
// item after OnEdited returned, into the freed item.
struct TDeleteOnEmpty {
  void ListEdited(TObject*, TListItem* AItem, String& AText) {
    if (AText.empty()) AItem->Delete();
  }
  void TreeEdited(TObject*, TTreeNode* ANode, String& AText) {
    if (AText.empty()) ANode->Delete();
  }
};

TEST_F(FormTest, AnEditEndsWithoutTouchingTheItemOnEditedDeleted) {
  TDeleteOnEmpty handler;
  TViewLog log;
  TListView* lv = ReportView(Form, log);
  lv->OnEdited = TLVEditedEvent(&handler, &TDeleteOnEmpty::ListEdited);
  TTreeView* tv = SampleTree(Form);
  tv->SetLeft(300);
  tv->OnEdited = TTVEditedEvent(&handler, &TDeleteOnEmpty::TreeEdited);
  Application->DrainMessages();
  auto editor = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
  // Runs the same edit on both kinds of view. Left reads the remaining texts from the view afresh,
  // because the edited item no longer exists once the handler has deleted it.
  struct Case {
    const char* Name;
    TQtHostedControl* View;
    std::function<bool()> Edit, Editing;
    std::function<std::vector<String>()> Left;
    std::vector<String> Want;
  } cases[] = {
      {"list view", lv, [&] { return lv->Items()->Item(1)->EditCaption(); }, [&] { return lv->IsEditing(); },
       [&] {
         std::vector<String> out;
         for (int32_t i = 0; i < lv->Items()->Count(); ++i) out.push_back(lv->Items()->Item(i)->Caption());
         return out;
       },
       {"alpha", "gamma", "delta", "Epsilon"}},
      {"tree view", tv, [&] { return tv->Items()->Item(2)->EditText(); }, [&] { return tv->IsEditing(); },
       [&] {
         std::vector<String> out;
         for (TTreeNode* n = tv->Items()->GetFirstNode(); n; n = n->GetNext()) out.push_back(n->Text());
         return out;
       },
       {"Animals", "Cat", "Plants", "Fern"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form->SetActiveControl(static_cast<TWinControl*>(c.View));
    Application->DrainMessages();
    ASSERT_TRUE(c.Edit());
    ASSERT_TRUE(PumpUntil([&] { return editor() != nullptr; }));
    editor()->setText("");
    ViewKey(c.View, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !c.Editing(); }));
    EXPECT_EQ(c.Left(), c.Want);
  }
}

TEST_F(FormTest, ATreeViewKeepsItsNodesInTreeOrderAndShowsThem) {
  TTreeView* tv = SampleTree(Form);
  Application->DrainMessages();
  TTreeNodes* n = tv->Items();
  EXPECT_EQ(n->Count(), 6);
  std::vector<String> order;
  // GetNext walks in tree order, going into children before the next sibling, whether or not the
  // nodes are expanded. Each entry is text, level and absolute index.
  for (TTreeNode* x = n->GetFirstNode(); x; x = x->GetNext())
    order.push_back(x->Text() + ":" + IntToStr(x->Level()) + ":" + IntToStr(x->AbsoluteIndex()));
  EXPECT_EQ(order, (std::vector<String>{"Animals:0:0", "Cat:1:1", "Dog:1:2", "Puppy:2:3", "Plants:0:4", "Fern:1:5"}));
  EXPECT_EQ(n->Item(5)->Data(), reinterpret_cast<void*>(42));
  EXPECT_EQ(n->Item(2)->GetPrevSibling(), n->Item(1));
  EXPECT_EQ(n->Item(2)->GetNextSibling(), nullptr);

  QAbstractItemModel* m = ViewOf(tv)->model();
  ASSERT_EQ(m->rowCount(), 2);
  const QModelIndex animals = m->index(0, 0);
  EXPECT_EQ(m->rowCount(animals), 2);
  EXPECT_EQ(m->index(1, 0, animals).data().toString(), "Dog");
  EXPECT_EQ(m->parent(m->index(1, 0, animals)), animals);

  // Deleting a node takes its children; the window follows.
  n->Delete(n->Item(2));
  EXPECT_EQ(n->Count(), 4);
  EXPECT_EQ(m->rowCount(animals), 1);
  EXPECT_EQ(n->Item(2)->Text(), "Plants");
  // Index is the place among siblings and the number given to Item is the place in the whole tree:
  // Plants is node 2 of the tree but the second top-level node, so its Index is 1.
  EXPECT_EQ(n->Item(2)->Index(), 1);

  // Inside an update the window sees no nodes; afterwards the nodes with
  // their expanded and selected states.
  n->BeginUpdate();
  EXPECT_EQ(m->rowCount(), 0);
  for (int i = 0; i < 50; ++i) n->AddChild(n->Item(0), "Bird " + IntToStr(i));
  n->Item(0)->Expand(false);
  // Child 30 of Animals is "Bird 29", because Cat is child 0. Selection and expansion are set
  // while the window has no nodes, so they must be kept by the nodes and applied when the bracket
  // closes.
  tv->SetSelected(n->Item(0)->Item(30));
  n->EndUpdate();
  EXPECT_EQ(m->rowCount(m->index(0, 0)), 51);
  auto* qv = static_cast<QTreeView*>(ViewOf(tv));
  EXPECT_TRUE(qv->isExpanded(m->index(0, 0)));
  EXPECT_EQ(qv->currentIndex().data().toString(), "Bird 29");
  n->Clear();
  EXPECT_EQ(m->rowCount(), 0);
  EXPECT_EQ(tv->Selected(), nullptr);
  EXPECT_EQ(n->Count(), 0);
}

TEST_F(FormTest, ATreeViewReportsSelectionAndExpansionAndAnswersHitTests) {
  TViewLog log;
  TTreeView* tv = SampleTree(Form);
  tv->OnChange = TTVChangedEvent(&log, &TViewLog::NodeChange);
  tv->OnExpanded = TTVExpandedEvent(&log, &TViewLog::Expanded);
  tv->OnCollapsed = TTVExpandedEvent(&log, &TViewLog::Collapsed);
  Application->DrainMessages();
  TTreeNodes* n = tv->Items();
  TTreeNode* puppy = n->Item(3);

  // Selecting a hidden node shows it: its parents expand.
  tv->SetSelected(puppy);
  EXPECT_TRUE(puppy->IsVisible());
  // The parents open from the inside out, Dog before Animals, and the selection is reported after
  // both, when the node can be seen.
  EXPECT_EQ(log.Lines, (std::vector<String>{"expanded Dog", "expanded Animals", "node Puppy"}));
  log.Lines.clear();

  // A click on a node's text selects it.
  const TRect cat = n->Item(1)->DisplayRect(true);
  ASSERT_FALSE(Empty(cat));
  ViewClick(tv, cat.Left + 2, Centre(cat).Y);
  EXPECT_EQ(tv->Selected(), n->Item(1));
  // A click on Dog's button collapses it.
  const TRect dog = n->Item(2)->DisplayRect(true), dogRow = n->Item(2)->DisplayRect(false);
  EXPECT_EQ(dogRow.Top, dog.Top);
  EXPECT_LT(dogRow.Left, dog.Left);
  // The button stands in the indent column directly left of the text, so half an indent left of
  // the text hits its middle.
  const TPoint button{dog.Left - tv->Indent() / 2, Centre(dog).Y};
  EXPECT_EQ(tv->GetHitTestInfoAt(button.X, button.Y), THitTests{htOnButton});
  ViewClick(tv, button.X, button.Y);
  EXPECT_FALSE(n->Item(2)->Expanded());
  EXPECT_EQ(log.Lines, (std::vector<String>{"node Cat", "collapsed Dog"}));

  struct Case {
    TPoint At;
    THitTests Want;
    int32_t Node;
  } cases[] = {
      {{cat.Left + 2, Centre(cat).Y}, {htOnLabel, htOnItem}, 1},
      {{cat.Right + 10, Centre(cat).Y}, {htOnRight}, 1},
      {{cat.Left - tv->Indent() - 4, Centre(cat).Y}, {htOnIndent}, 1},
      {{20, tv->ClientHeight() - 10}, {htNowhere}, -1},
      {{20, -3}, {htAbove}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.At.X << "," << c.At.Y);
    EXPECT_EQ(tv->GetHitTestInfoAt(c.At.X, c.At.Y), c.Want);
    TTreeNode* at = tv->GetNodeAt(c.At.X, c.At.Y);
    if (c.Node < 0) {
      EXPECT_EQ(at, nullptr);
    } else if (c.Want.Contains(htOnItem)) {
      EXPECT_EQ(at, n->Item(c.Node));
    }
  }

  // Deleting the selected node selects the one the window moves to.
  log.Lines.clear();
  // Cat is the selected node. The test does not fix which neighbour takes over, only that there is
  // one, that it is reported exactly once, and that the report names it.
  n->Delete(n->Item(1));
  ASSERT_NE(tv->Selected(), nullptr);
  EXPECT_EQ(log.Lines.size(), 1u);
  EXPECT_EQ(log.Lines[0], "node " + tv->Selected()->Text());
}

TEST_F(FormTest, ASortedTreePlacesNodesByTextOrByTheCompareHandler) {
  auto* tv = TTreeView::Create(Form);
  tv->SetParent(Form);
  tv->SetSortType(stText);
  TTreeNodes* n = tv->Items();
  for (const char* t : {"pear", "Apple", "fig", "banana"}) n->Add(nullptr, t);
  std::vector<String> order;
  for (TTreeNode* x = n->GetFirstNode(); x; x = x->GetNextSibling()) order.push_back(x->Text());
  EXPECT_EQ(order, (std::vector<String>{"Apple", "banana", "fig", "pear"}));
  // Changing a text re-sorts at once: the former first node moves to the end, so Item(0)
  // afterwards is another node. The window and the sibling indexes have to show the new places.
  n->Item(0)->SetText("zucchini");
  EXPECT_EQ(n->Item(3)->Text(), "zucchini");
  EXPECT_EQ(ViewOf(tv)->model()->index(3, 0).data().toString(), "zucchini");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(n->Item(i)->Index(), i);
}

// Custom drawing as the design dialogs use it: highlight colours chosen in
// the pre-paint stage, an image drawn left of the text after painting, and
// a text on the empty tree.
struct TTreeDraw {
  TTreeNode* Marked = nullptr;
  int32_t PostPaints = 0;
  void Item(TTreeView* ATree, TTreeNode* ANode, TCustomDrawState, TCustomDrawStage AStage, bool& APaintImages, bool&) {
    TCanvas* c = ATree->Canvas();
    if (AStage == cdPrePaint) {
      // The colours are set on the canvas before the view draws the node, and the view uses them
      // for the text and its background. With Marked null no node matches.
      if (ANode == Marked) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
      }
      return;
    }
    ++PostPaints;
    APaintImages = false;
    const TRect r = ANode->DisplayRect(true);
    c->Brush()->SetColor(TColor(0x0000FF));
    // A square of 16 pixels ending where the text begins. The colour above is in the platform's
    // order with red in the lowest byte, so 0x0000FF is red.
    c->FillRect({r.Left - 16, r.Top, r.Left, r.Top + 16});
  }
  void Whole(TTreeView* ATree, const TRect& ARect, bool&) {
    // Draws only on a tree without nodes. The text is centred by halving the free space: a width
    // of 200 and a text of 80 start it at 60. The clear brush style keeps the text from filling a
    // box behind it.
    if (ATree->Items()->Count() > 0) return;
    TCanvas* c = ATree->Canvas();
    const String text = "Nothing here";
    c->Brush()->SetStyle(bsClear);
    c->TextOut((ARect.Width() - c->TextWidth(text)) / 2, (ARect.Height() - c->TextHeight(text)) / 2, text);
  }
};

TEST_F(FormTest, TreeCustomDrawColoursNodesDrawsAfterThemAndOnTheEmptyTree) {
  TTreeDraw draw;
  TTreeView* tv = SampleTree(Form);
  tv->SetIndent(19);
  tv->OnAdvancedCustomDrawItem = TTVAdvancedCustomDrawItemEvent(&draw, &TTreeDraw::Item);
  tv->OnCustomDraw = TTVCustomDrawEvent(&draw, &TTreeDraw::Whole);
  tv->Items()->Item(0)->Expand(false);
  draw.Marked = tv->Items()->Item(1);
  Application->DrainMessages();
  QImage shot = tv->Widget()->grab().toImage();
  // With Animals expanded, four rows are visible: Animals, Cat, Dog and Plants. Only the lower
  // bound is fixed, since a repaint may call the handler again.
  EXPECT_GE(draw.PostPaints, 3);
  auto colourAt = [&](int X, int Y) { return QColor(shot.pixel(X, Y)); };
  const TRect cat = tv->Items()->Item(1)->DisplayRect(true), plants = tv->Items()->Item(4)->DisplayRect(true);
  EXPECT_EQ(colourAt(cat.Left - 8, cat.Top + 5), QColor(255, 0, 0)) << "post-paint square";
  const uint32_t hl = uint32_t(ColorToRGB(clHighlight));
  // ColorToRGB turns the system colour into a plain value with red in the low byte, then green,
  // then blue, which are taken apart here for QColor. The pixel is near the corner of the text
  // rectangle, away from most of the glyphs.
  EXPECT_EQ(colourAt(cat.Right - 2, cat.Top + 1), QColor(hl & 0xFF, (hl >> 8) & 0xFF, hl >> 16))
      << "pre-paint brush under the text";
  // Plants is not the marked node. Its white background shows that the brush set for Cat does not
  // carry over to later nodes.
  EXPECT_EQ(colourAt(plants.Right - 2, plants.Top + 1), QColor(255, 255, 255));

  tv->Items()->Clear();
  Application->DrainMessages();
  shot = tv->Widget()->grab().toImage();
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20) << "the empty tree's text";
}

TEST(Views, ASampleFormWithAListAndATreeMatchesItsGolden) {
  // Made without the fixture and without an owner, so the test frees it itself. Border, size, font
  // name and font height are set explicitly, because the result is compared as a picture.
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 440, 220);
  form->Font()->SetName("DejaVu Sans");
  form->Font()->SetHeight(-11);
  auto* images = TImageList::Create(form);
  for (TColor c : {TColor(0x2080E0), TColor(0x30A030), TColor(0xC04040)}) {
    TBitmap* b = TBitmap::Create(16, 16);
    b->Canvas()->Brush()->SetColor(clFuchsia);
    // The background has the same colour that AddMasked is given as the transparent one, so only
    // the disc drawn over it shows.
    b->Canvas()->FillRect({0, 0, 16, 16});
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->Ellipse(2, 2, 14, 14);
    images->AddMasked(b, clFuchsia);
    b->Free();
  }
  TViewLog log;
  TListView* lv = ReportView(form, log);
  lv->SetBounds(8, 8, 230, 200);
  lv->SetSmallImages(images);
  lv->SetGridLines(true);
  lv->SetRowSelect(true);
  // A view normally hides its selection while it lacks the focus, and only one of the two can have
  // it. Turning this off in both keeps both selections in the picture.
  lv->SetHideSelection(false);
  for (int i = 0; i < lv->Items()->Count(); ++i) lv->Items()->Item(i)->SetImageIndex(i % 3);
  lv->Items()->Item(2)->SetSelected(true);
  TTreeView* tv = SampleTree(form);
  tv->SetBounds(246, 8, 186, 200);
  tv->SetImages(images);
  tv->SetHideSelection(false);
  // Levels run from 0 to 2 and there are three images, so every node gets a valid index, with
  // Puppy alone using the last.
  for (TTreeNode* x = tv->Items()->GetFirstNode(); x; x = x->GetNext()) x->SetImageIndex(x->Level());
  tv->FullExpand();
  tv->SetSelected(tv->Items()->Item(2));
  form->Show();
  // The picture is taken only after the window is exposed and the messages are drained; before
  // that the layout may not be final.
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  // The picture is already held in shot, so the form can go before the comparison, and it is gone
  // while the log its handlers point to still exists.
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-views.png"));
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

using namespace VCLTest;

// The list's own drag object, freed by the layer when the drag ends.
class TRowsDragObject : public TDragControlObjectEx {
  KV_CLASS_INLINE(TRowsDragObject, TDragControlObjectEx)
public:
  using TDragControlObjectEx::TDragControlObjectEx;
  // Caption of the row being dragged, filled in when the drag starts and read when it drops.
  String Rows;
};

struct TDragLog {
  std::vector<String> Lines;
  TTreeView* Tree = nullptr;
  void Start(TObject* ASender, TDragObject*& AObject) {
    auto* lv = static_cast<TListView*>(ASender);
    auto* o = TRowsDragObject::Create(lv);
    // The selection is read at the start of the drag. The press has selected the row by then, so
    // it is the row under the mouse; with no selection the text is empty.
    o->Rows = lv->Selected() ? lv->Selected()->Caption() : String();
    AObject = o;
  }
  // Only nodes without children take the rows.
  void Over(TObject*, TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) {
    TTreeNode* n = Tree->GetNodeAt(X, Y);
    // The source is checked first, then the node, so HasChildren is never asked of a null node. A
    // drag that brings another kind of object is refused.
    AAccept = dynamic_cast<TRowsDragObject*>(ASource) && n && !n->HasChildren();
    if (AState != dsDragLeave) Lines.push_back("over " + (n ? n->Text() : String("nil")) + (AAccept ? " yes" : " no"));
  }
  void Drop(TObject*, TObject* ASource, int32_t X, int32_t Y) {
    // Relies on Over having accepted this source and this point: that makes the cast right and the
    // node under the mouse not null.
    Lines.push_back("drop " + static_cast<TRowsDragObject*>(ASource)->Rows + " on " + Tree->GetNodeAt(X, Y)->Text());
  }
};

TEST_F(FormTest, RowsDraggedFromAListViewDropOnTheTreeNodeThatAccepts) {
  TViewLog viewLog;
  TDragLog log;
  TListView* lv = ReportView(Form, viewLog);
  lv->SetBounds(5, 5, 150, 200);
  lv->SetDragMode(dmAutomatic);
  lv->OnStartDrag = TStartDragEvent(&log, &TDragLog::Start);
  TTreeView* tv = SampleTree(Form);
  tv->SetBounds(160, 5, 150, 200);
  tv->FullExpand();
  log.Tree = tv;
  tv->OnDragOver = TDragOverEvent(&log, &TDragLog::Over);
  tv->OnDragDrop = TDragDropEvent(&log, &TDragLog::Drop);
  Application->DrainMessages();

  // While a button is held, Qt sends mouse moves to the widget that was pressed, even with the
  // pointer elsewhere. So every event here goes to the list's viewport, and only its global
  // position lies over the tree.
  QWidget* pressed = ViewOf(lv)->viewport();
  auto send = [&](QEvent::Type AType, TControl* AAt, TPoint P, Qt::MouseButtons AButtons) {
    const TPoint g = AAt->ClientToScreen(P);
    const QPointF global(g.X, g.Y);
    // A move names no causing button and keeps the held one in the buttons state, while the
    // release names the left button and passes an empty state, as real input does.
    QMouseEvent ev(AType, pressed->mapFromGlobal(global), global,
                   AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons, Qt::NoModifier);
    QApplication::sendEvent(pressed, &ev);
  };
  const TRect row = lv->Items()->Item(1)->DisplayRect(drLabel);
  const TPoint from{row.Left + 3, row.Top + 3};
  send(QEvent::MouseButtonPress, lv, from, Qt::LeftButton);
  EXPECT_EQ(lv->Selected(), lv->Items()->Item(1)) << "the press selects as usual";
  const TRect animals = tv->Items()->Item(0)->DisplayRect(true), cat = tv->Items()->Item(1)->DisplayRect(true);
  // The first move stays over the list and goes far enough from the press to start the drag. The
  // list has no OnDragOver, so the log begins with the tree.
  send(QEvent::MouseMove, lv, {from.X + 10, from.Y + 10}, Qt::LeftButton);
  send(QEvent::MouseMove, tv, {animals.Left + 3, animals.Top + 3}, Qt::LeftButton);
  send(QEvent::MouseMove, tv, {cat.Left + 3, cat.Top + 3}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, tv, {cat.Left + 3, cat.Top + 3}, Qt::NoButton);
  // Animals has children and is refused, Cat has none and accepts. The release at the same point
  // as the last move drops without another "over" line.
  EXPECT_EQ(log.Lines, (std::vector<String>{"over Animals no", "over Cat yes", "drop Beta on Cat"}));
  EXPECT_FALSE(lv->Dragging());
}

} // namespace
} // namespace Korvane
