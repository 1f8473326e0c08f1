// Choosing controls and dialogs: the check list box's states, the month
// calendar's date, range and hit test, and the item file dialogs through
// the scripted dialog service.
#include <QApplication>
#include <QCalendarWidget>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// States reach the list by three routes: from code before its window exists, from code afterwards,
// and through the Qt item, which stands for the user. Only the last may raise OnClickCheck, so the
// count goes from 0 to 1 at the item's own change and is still 1 after SetState, RecreateWnd and
// CheckAll.
TEST_F(FormTest, ACheckListBoxKeepsItsStatesAndTellsOnlyTheUsersToggles) {
  TNotifyCounter clicks;
  auto* list = TCheckListBox::Create(Form);
  list->SetBounds(10, 10, 150, 120);
  list->OnClickCheck = TNotifyEvent(&clicks, &TNotifyCounter::Hit);
  for (const char* s : {"Left", "Right", "Centre"}) list->Items()->Add(s);
  list->SetChecked(1, true);
  list->SetParent(Form);
  Application->DrainMessages();
  auto* w = static_cast<QListWidget*>(list->Inner());
  EXPECT_EQ(w->item(1)->checkState(), Qt::Checked) << "a state set before the window shows in it";
  EXPECT_EQ(w->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(clicks.N, 0);
  // The user's toggle.
  w->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(list->Checked(2));
  EXPECT_EQ(clicks.N, 1);
  // Greyed only when allowed.
  list->SetState(0, cbGrayed);
  // With AllowGrayed off, asking for grey leaves the item reading cbUnchecked, as before. The same
  // call takes effect once AllowGrayed is on.
  EXPECT_EQ(list->State(0), cbUnchecked);
  list->SetAllowGrayed(true);
  list->SetState(0, cbGrayed);
  EXPECT_EQ(w->item(0)->checkState(), Qt::PartiallyChecked);
  list->SetItemEnabled(1, false);
  EXPECT_FALSE(w->item(1)->flags() & Qt::ItemIsEnabled);
  // More items and a new window keep the states.
  list->Items()->Add("Extra");
  list->RecreateWnd();
  Application->DrainMessages();
  // The inner widget is fetched again, since a pointer taken before RecreateWnd may refer to a
  // widget that is gone.
  w = static_cast<QListWidget*>(list->Inner());
  EXPECT_EQ(w->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(w->item(3)->checkState(), Qt::Unchecked);
  // The disabled item must be disabled in both places, the list's own record and the flags of the
  // new Qt item.
  EXPECT_FALSE(list->ItemEnabled(1) || (w->item(1)->flags() & Qt::ItemIsEnabled));
  // Item 0 comes in greyed and item 3 unchecked, and both must end up checked.
  list->CheckAll(cbChecked, true, false);
  EXPECT_TRUE(list->Checked(0) && list->Checked(3));
  EXPECT_TRUE(list->Checked(1)) << "disabled and left as it was";
  EXPECT_EQ(clicks.N, 1);
  // Four items give the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_THROW(list->Checked(4), EListError);
}

struct TCalendarLog {
  std::vector<String> Lines;
  void DblClick(TObject*) { Lines.push_back("dblclick"); }
  void KeyPress(TObject*, char16_t& AKey) {
    Lines.push_back("key " + IntToStr(int(AKey)));
    // AKey is a reference, so setting it to 0 tells the caller that Enter was used up here.
    if (AKey == 13) AKey = 0;
  }
};

TEST_F(FormTest, AMonthCalendarKeepsItsDayInItsRangeAndAnswersHitTests) {
  TCalendarLog log;
  auto* cal = TMonthCalendar::Create(Form);
  // 2021-03-31 is day 44286 of the stored form.
  cal->SetDate(44286.75);
  // The fraction .75 is a time of day, 18:00; the calendar keeps whole days and drops it.
  EXPECT_EQ(cal->Date(), 44286);
  const TRect min = cal->MinimumRect();
  EXPECT_GT(min.Width(), 100);
  EXPECT_GT(min.Height(), 80);
  cal->SetBounds(0, 0, min.Right, min.Bottom);
  cal->OnDblClick = TNotifyEvent(&log, &TCalendarLog::DblClick);
  cal->OnKeyPress = TKeyPressEvent(&log, &TCalendarLog::KeyPress);
  cal->SetParent(Form);
  Application->DrainMessages();
  auto* c = static_cast<QCalendarWidget*>(cal->Inner());
  EXPECT_EQ(c->selectedDate(), QDate(2021, 3, 31));
  // The new minimum lies four days after the current date, so the date is moved up to it, and the
  // Qt calendar's selection must follow.
  cal->SetMinDate(44290);
  EXPECT_EQ(cal->Date(), 44290);
  EXPECT_EQ(c->selectedDate(), QDate(2021, 4, 4));
  // A minimum of 0 opens the days before 44290 again, so the limit does not affect the clicks
  // below.
  cal->SetMinDate(0);

  // The grid and the month buttons are reached by the object names Qt gives them inside
  // QCalendarWidget. If the grid is not found the test stops here, before the pointer is used.
  auto* table = c->findChild<QTableView*>("qt_calendar_calendarview");
  ASSERT_NE(table, nullptr);
  // Takes a point in a child widget's coordinates and maps it to the control's own, which HitTest
  // expects.
  auto at = [&](QWidget* AWidget, QPoint APoint) {
    const QPoint p = AWidget->mapTo(cal->Widget(), APoint);
    return cal->HitTest(p.x(), p.y());
  };
  // Row 0 of the model holds the weekday names and the rows below it hold days. Both cells are in
  // column 3, so only the row makes the two hit test answers differ.
  const QRect day = table->visualRect(table->model()->index(3, 3));
  const QRect head = table->visualRect(table->model()->index(0, 3));
  EXPECT_EQ(at(table->viewport(), day.center()), MCHT_CALENDARDATE);
  EXPECT_EQ(at(table->viewport(), head.center()), MCHT_CALENDARDAY);
  EXPECT_EQ(at(c->findChild<QToolButton*>("qt_calendar_prevmonth"), {3, 3}), MCHT_TITLEBTNPREV);
  EXPECT_EQ(at(c->findChild<QToolButton*>("qt_calendar_nextmonth"), {3, 3}), MCHT_TITLEBTNNEXT);
  EXPECT_EQ(cal->HitTest(-5, -5), MCHT_NOWHERE);

  // A double click on a day reaches OnDblClick after the day is chosen;
  // Enter goes to OnKeyPress, which may keep it from the calendar.
  const QPoint p = day.center();
  // Qt delivers a double click as press, release, then the double click event, so the first two
  // are sent here. The buttons argument is the state after the event: left held on the press, none
  // on the release.
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, p, table->viewport()->mapToGlobal(p), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &e);
  }
  QMouseEvent dbl(QEvent::MouseButtonDblClick, p, table->viewport()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(table->viewport(), &dbl);
  const QDate chosen = table->model()->index(3, 3).data(Qt::DisplayRole).isValid() ? c->selectedDate() : QDate();
  // Day 0 is 30 December 1899, so the days from there to the chosen date are the number Date must
  // return.
  EXPECT_EQ(cal->Date(), double(QDate(1899, 12, 30).daysTo(chosen)));
  // The key goes to the grid inside the calendar, not to the calendar itself. Its text "\r" is
  // character 13, hence "key 13" in the log.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(table, &enter);
  EXPECT_EQ(log.Lines, (std::vector<String>{"dblclick", "key 13"}));
}

// Logs the dialog's events in the order they arrive. Dialog must be set before Execute, because Ok
// and Type read from it; Refuse is the number of choices still to be turned down.
struct TFileDialogLog {
  std::vector<String> Lines;
  int32_t Refuse = 0;
  TCustomFileDialog* Dialog = nullptr;
  void Execute(TObject*) { Lines.push_back("execute"); }
  void Ok(TObject*, bool& ACanClose) {
    Lines.push_back("ok " + Dialog->FileName());
    if (Refuse > 0) {
      --Refuse;
      ACanClose = false;
    }
  }
  // Reads the index from the dialog during the event, so the log shows that it already has its new
  // value by then.
  void Type(TObject*) { Lines.push_back("type " + IntToStr(int(Dialog->FileTypeIndex()))); }
  void Folder(TObject*) { Lines.push_back("folder"); }
  void Selection(TObject*) { Lines.push_back("selection"); }
};

// Answers are queued before Execute and used up in order, and the script keeps a request for each
// time the dialog was asked. The test checks both what the dialog asked for and what it made of
// the answer.
TEST(DialogService, TheItemFileDialogsAskFromTheirFileTypesAndPassOkClick) {
  TScriptedDialogs script;
  TFileDialogLog log;
  auto* open = TFileOpenDialog::Create(nullptr);
  log.Dialog = open;
  open->SetTitle("Open a picture");
  open->SetDefaultFolder("/data");
  open->SetDefaultExtension("png");
  open->SetOkButtonLabel("Take");
  open->SetOptions({fdoFileMustExist, fdoAllowMultiSelect});
  for (auto [name, mask] : {std::pair{"PNG", "*.png"}, std::pair{"All", "*.*"}}) {
    TFileTypeItem* t = open->FileTypes()->Add();
    t->SetDisplayName(name);
    t->SetFileMask(mask);
  }
  open->OnExecute = TNotifyEvent(&log, &TFileDialogLog::Execute);
  open->OnFileOkClick = TFileDialogCloseEvent(&log, &TFileDialogLog::Ok);
  open->OnTypeChange = TNotifyEvent(&log, &TFileDialogLog::Type);
  open->OnFolderChange = TNotifyEvent(&log, &TFileDialogLog::Folder);
  open->OnSelectionChange = TNotifyEvent(&log, &TFileDialogLog::Selection);

  // A refused choice keeps the dialog open: the next answer is asked for.
  log.Refuse = 1;
  script.Answer(dkOpen, TDialogAnswer::File("/data/a.bmp"));
  TDialogAnswer second = TDialogAnswer::Files({"/pics/b.png", "/pics/c.png"});
  // File types count from 1 in the order they were added, so 2 picks "All".
  second.FilterIndex = 2;
  script.Answer(dkOpen, second);
  ASSERT_TRUE(open->Execute());
  // With several files chosen, FileName is the first of them.
  EXPECT_EQ(open->FileName(), "/pics/b.png");
  EXPECT_EQ(open->Files()->Count(), 2);
  EXPECT_EQ(open->FileTypeIndex(), 2u);
  // Each "ok" line already carries the new name, so FileName is set before OnFileOkClick runs. The
  // type, folder and selection events come once, after the accepted choice, and none follows the
  // refused one.
  EXPECT_EQ(log.Lines, (std::vector<String>{"execute", "ok /data/a.bmp", "ok /pics/b.png", "type 2", "folder", "selection"}));
  const auto requests = script.Requests();
  // One Execute made two requests, one per answer. The assertion also guards the indexing below.
  ASSERT_EQ(requests.size(), 2u);
  const TDialogRequest& r = requests[0];
  EXPECT_EQ(r.Kind, dkOpen);
  EXPECT_EQ(r.Caption, "Open a picture");
  // Names and masks are joined in pairs with bars, in the order the types were added.
  EXPECT_EQ(r.Filter, "PNG|*.png|All|*.*");
  EXPECT_EQ(r.FilterIndex, 1);
  EXPECT_EQ(r.InitialDir, "/data");
  EXPECT_EQ(r.DefaultExt, "png");
  EXPECT_EQ(r.OkButtonLabel, "Take");
  EXPECT_TRUE(r.OpenOptions.Contains(ofFileMustExist) && r.OpenOptions.Contains(ofAllowMultiSelect));
  EXPECT_EQ(requests[1].FileName, "/data/a.bmp") << "asked again as the user left it";

  // Cancelled: false, the name stays.
  log.Lines.clear();
  script.Answer(dkOpen, TDialogAnswer::Cancel());
  EXPECT_FALSE(open->Execute());
  EXPECT_EQ(open->FileName(), "/pics/b.png");
  // A cancelled dialog raises OnExecute and nothing else.
  EXPECT_EQ(log.Lines, (std::vector<String>{"execute"}));
  // Made without an owner, so the test has to free it.
  open->Free();

  auto* save = TFileSaveDialog::Create(nullptr);
  save->SetOptions({fdoOverWritePrompt});
  save->SetFileName("out.txt");
  script.Answer(dkSave, TDialogAnswer::File("/tmp/out.txt"));
  EXPECT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName(), "/tmp/out.txt");
  // The request carries the name set beforehand, while FileName now holds the answer.
  EXPECT_EQ(script.Requests().back().FileName, "out.txt");
  EXPECT_TRUE(script.Requests().back().OpenOptions.Contains(ofOverwritePrompt));
  // An unexpected kind is refused at once.
  script.Answer(dkOpen, TDialogAnswer::File("/x"));
  EXPECT_THROW(save->Execute(), EDialogScriptError);
  save->Free();
}

} // namespace
} // namespace Korvane
