// The widgets: a sample form with each kind against its golden image, the
// owner-drawn list laid out from measured heights, memo scrolling, track
// bar ranges and parts, timers.
#include <QListWidget>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "System.SysUtils.h"
#include "GoldenImageTestSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Variable heights: item i is 14 + 6 * (i % 3) pixels high.
struct TOwnerDraw {
  int32_t Measured = 0;
  void Measure(TWinControl*, int32_t AIndex, int32_t& AHeight) {
    ++Measured;
    AHeight = 14 + 6 * (AIndex % 3);
  }
  void Draw(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState) {
    TCanvas* c = static_cast<TListBox*>(AControl)->Canvas();
    c->Brush()->SetColor(AIndex % 2 ? clCream : clMoneyGreen);
    c->FillRect({ARect.Left + 2, ARect.Top + 1, ARect.Left + 12, ARect.Bottom - 1});
    c->Brush()->SetStyle(bsClear);
    c->TextOut(ARect.Left + 16, ARect.Top + 1, static_cast<TListBox*>(AControl)->Items()->Strings(AIndex));
  }
};

TForm* SampleWidgetForm(TOwnerDraw& AOwnerDraw, TButton*& AButton) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 420, 300);
  form->Font()->SetName("DejaVu Sans");
  form->Font()->SetHeight(-11);
  auto place = [form](TControl* C, int X, int Y, int W, int H) {
    C->SetBounds(X, Y, W, H);
    C->SetParent(form);
  };
  auto* panel = TPanel::Create(form);
  panel->SetCaption("Panel");
  place(panel, 8, 8, 120, 40);
  auto* label = TLabel::Create(form);
  label->SetCaption("Label");
  place(label, 140, 8, 60, 14);
  auto* edit = TEdit::Create(form);
  edit->SetText("Edit");
  place(edit, 140, 26, 120, 22);
  auto* button = TButton::Create(form);
  button->SetCaption("Button");
  button->SetDefault(true);
  place(button, 270, 24, 75, 25);
  AButton = button;
  auto* check = TCheckBox::Create(form);
  check->SetCaption("Check");
  check->SetChecked(true);
  place(check, 8, 56, 100, 20);
  auto* combo = TComboBox::Create(form);
  combo->SetStyle(csDropDownList);
  combo->Items()->Add("Combo");
  combo->Items()->Add("Other");
  combo->SetItemIndex(0);
  place(combo, 140, 56, 120, 22);
  auto* progress = TProgressBar::Create(form);
  progress->SetPosition(40);
  place(progress, 270, 58, 140, 16);
  auto* memo = TMemo::Create(form);
  memo->Lines()->Add("Memo line 1");
  memo->Lines()->Add("Memo line 2");
  place(memo, 8, 86, 130, 70);
  auto* list = TListBox::Create(form);
  list->OnMeasureItem = TMeasureItemEvent(&AOwnerDraw, &TOwnerDraw::Measure);
  list->OnDrawItem = TDrawItemEvent(&AOwnerDraw, &TOwnerDraw::Draw);
  list->SetStyle(lbOwnerDrawVariable);
  for (int i = 0; i < 5; ++i) list->Items()->Add("Item " + IntToStr(i));
  place(list, 146, 86, 120, 110);
  auto* track = TTrackBar::Create(form);
  track->SetMax(10);
  track->SetPosition(3);
  place(track, 274, 86, 140, 40);
  auto* group = TGroupBox::Create(form);
  group->SetCaption("Group");
  place(group, 8, 200, 200, 90);
  auto* inner = TCheckBox::Create(form);
  inner->SetCaption("Inside");
  inner->SetBounds(10, 24, 100, 20);
  inner->SetParent(group);
  return form;
}

TEST(Widgets, ASampleFormWithEachKindMatchesItsGolden) {
  TOwnerDraw ownerDraw;
  TButton* focus = nullptr;
  TForm* form = SampleWidgetForm(ownerDraw, focus);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  // The focus on the button, which draws none: no blinking caret in the picture.
  focus->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return focus->Focused(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-widgets.png"));
}

TEST_F(FormTest, AnOwnerDrawnListLaysOutFromTheHeightsMeasuredBeforeLayout) {
  TOwnerDraw ownerDraw;
  auto* list = TListBox::Create(Form);
  list->SetBounds(10, 10, 150, 200);
  list->SetParent(Form);
  list->OnMeasureItem = TMeasureItemEvent(&ownerDraw, &TOwnerDraw::Measure);
  list->OnDrawItem = TDrawItemEvent(&ownerDraw, &TOwnerDraw::Draw);
  list->SetStyle(lbOwnerDrawVariable);
  for (int i = 0; i < 7; ++i) list->Items()->Add("Item " + IntToStr(i));
  // Every item measured already, without a paint or a layout pass between.
  EXPECT_GE(ownerDraw.Measured, 7);
  int32_t top = list->ItemRect(0).Top;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const TRect r = list->ItemRect(i);
    EXPECT_EQ(r.Top, top);
    EXPECT_EQ(r.Height(), 14 + 6 * (i % 3));
    EXPECT_EQ(list->ItemHeightOf(i), 14 + 6 * (i % 3));
    top = r.Bottom;
  }
  // A fixed style goes back to ItemHeight.
  list->SetItemHeight(18);
  list->SetStyle(lbOwnerDrawFixed);
  EXPECT_EQ(list->ItemRect(3).Height(), 18);
  list->SetMultiSelect(true);
  list->SetSelected(1, true);
  list->SetSelected(4, true);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_TRUE(list->Selected(4));
  EXPECT_THROW(list->Selected(7), EListError);
}

// A multi-select list box keeps rows apart selected when it shows its items
// again (a row added) and when its window is made again, and a row added and
// selected inside the items' BeginUpdate is selected once they are shown.
TEST_F(FormTest, AListBoxKeepsRowsApartSelectedThroughItsItemsShownAgainAndAnUpdate) {
  auto* list = TListBox::Create(Form);
  list->SetBounds(10, 10, 150, 200);
  list->SetParent(Form);
  list->SetMultiSelect(true);
  for (int i = 0; i < 40; ++i) list->Items()->Add("Item " + IntToStr(i));
  std::vector<int32_t> expected{1, 3, 4, 5, 10, 11, 20, 39};
  for (int32_t i : expected) list->SetSelected(i, true);
  auto* widget = static_cast<QListWidget*>(list->Widget());
  const auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    std::vector<int32_t> marked, shown;
    for (int32_t i = 0; i < list->Items()->Count(); ++i)
      if (list->Selected(i)) marked.push_back(i);
    widget = static_cast<QListWidget*>(list->Widget());
    ASSERT_NE(widget, nullptr);
    for (const QModelIndex& i : widget->selectionModel()->selectedIndexes()) shown.push_back(i.row());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(list->SelCount(), int32_t(expected.size()));
  };
  check("selected");
  list->Items()->Add("Item 40");
  check("a row added");
  list->Items()->BeginUpdate();
  list->Items()->Add("Item 41");
  list->Items()->Add("Item 42");
  list->SetSelected(42, true);
  list->SetSelected(2, true);
  EXPECT_TRUE(list->Selected(42));
  EXPECT_FALSE(list->Selected(41));
  list->Items()->EndUpdate();
  expected = {1, 2, 3, 4, 5, 10, 11, 20, 39, 42};
  check("rows added and selected in an update");
  list->SetParent(nullptr);
  list->SetParent(Form);
  check("the window made again");
}

// Rows a program selects and clears one by one in a multi-select list box
// reach its window whole once it holds more than a few ranges (row by row
// they cost their square): Selected and SelCount answer at once, the window
// shows them by the next turn of the loop, told a few times only, and a row
// added meanwhile keeps them.
TEST_F(FormTest, AListBoxHandsRowsSelectedOneByOneToTheWindowWhole) {
  auto* list = TListBox::Create(Form);
  list->SetBounds(10, 10, 150, 200);
  list->SetParent(Form);
  list->SetMultiSelect(true);
  list->Items()->BeginUpdate();
  for (int i = 0; i < 400; ++i) list->Items()->Add("n" + IntToStr(i));
  list->Items()->EndUpdate();
  Application->DrainMessages();
  auto* shown = static_cast<QListWidget*>(list->Widget());
  int told = 0;
  QObject::connect(shown->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++told; });
  std::vector<int32_t> expected;
  const auto check = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    std::vector<int32_t> marked, rows;
    for (int32_t i = 0; i < list->Items()->Count(); ++i)
      if (list->Selected(i)) marked.push_back(i);
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(list->SelCount(), int32_t(expected.size()));
    Application->DrainMessages();
    for (const QModelIndex& i : shown->selectionModel()->selectedIndexes()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected) << "as the window shows them";
  };
  for (int32_t i = 0; i < 400; i += 3) {
    list->SetSelected(i, true);
    expected.push_back(i);
  }
  check("every third row selected");
  EXPECT_LE(told, 40) << "the window was told row by row";
  told = 0;
  std::vector<int32_t> kept;
  for (int32_t i : expected)
    if (i % 2 == 0) list->SetSelected(i, false);
    else kept.push_back(i);
  expected = kept;
  check("every other of them cleared");
  EXPECT_LE(told, 8) << "the window was told row by row";
  list->SetSelected(1, true);
  list->Items()->Add("last");
  expected.insert(expected.begin(), 1);
  check("one more selected and a row added before the window had them");
}

// A hosted widget shows its control's font, whether the control follows its
// parent's font or has one of its own, also after the parent's font changes;
// a check box fills its background with the control's colour, also after the
// colour changes.
TEST_F(FormTest, HostedWidgetsShowTheirControlsFontAndColour) {
  Form->Font()->SetName("DejaVu Sans");
  Form->Font()->SetHeight(-13);
  auto* follows = TEdit::Create(Form);
  follows->SetParent(Form);
  auto* own = TEdit::Create(Form);
  own->SetParent(Form);
  own->Font()->SetHeight(-17);
  own->Font()->SetStyle(TFontStyles{fsBold});
  auto* check = TCheckBox::Create(Form);
  check->SetParent(Form);
  check->SetColor(clRed);
  for (TWinControl* c : std::initializer_list<TWinControl*>{follows, own, check}) c->HandleNeeded();
  auto font = [](TQtHostedControl* C) { return C->Inner()->font(); };
  EXPECT_EQ(font(follows).family(), "DejaVu Sans");
  EXPECT_EQ(font(follows).pixelSize(), 13);
  EXPECT_FALSE(font(follows).bold());
  EXPECT_EQ(font(own).pixelSize(), 17);
  EXPECT_TRUE(font(own).bold());
  Form->Font()->SetHeight(-15);
  Form->Font()->SetName("DejaVu Serif");
  EXPECT_EQ(font(follows).family(), "DejaVu Serif");
  EXPECT_EQ(font(follows).pixelSize(), 15);
  EXPECT_EQ(font(own).family(), "DejaVu Sans");
  EXPECT_EQ(font(own).pixelSize(), 17);
  EXPECT_EQ(font(check).pixelSize(), 15);
  own->SetParentFont(true);
  EXPECT_EQ(font(own).pixelSize(), 15);
  EXPECT_FALSE(font(own).bold());
  EXPECT_EQ(check->Inner()->palette().color(QPalette::Window), QColor(255, 0, 0));
  check->SetColor(clBlue);
  EXPECT_EQ(check->Inner()->palette().color(QPalette::Window), QColor(0, 0, 255));
}

TEST_F(FormTest, AMemosTopLineIsReadAndSetWithoutARepaint) {
  auto* memo = TMemo::Create(Form);
  memo->SetBounds(10, 10, 200, 80);
  memo->SetParent(Form);
  memo->Lines()->BeginUpdate();
  for (int i = 0; i < 100; ++i) memo->Lines()->Add("line " + IntToStr(i));
  auto* editor = static_cast<QPlainTextEdit*>(memo->Inner());
  EXPECT_EQ(editor->blockCount(), 1) << "held back until EndUpdate";
  memo->Lines()->EndUpdate();
  EXPECT_EQ(editor->blockCount(), 100);
  Application->DrainMessages();
  memo->SetTopLine(40);
  EXPECT_EQ(memo->TopLine(), 40);
  memo->ScrollBy(-5);
  EXPECT_EQ(memo->TopLine(), 35);
  EXPECT_EQ(editor->cursorForPosition(QPoint(4, 4)).blockNumber(), 35);
  // A new window keeps the scroll position and the lines.
  memo->RecreateWnd();
  Application->DrainMessages();
  EXPECT_EQ(memo->Lines()->Count(), 100);
  EXPECT_EQ(memo->TopLine(), 35);
}

TEST_F(FormTest, ATrackBarTakesTheWholeIntegerRangeAndAnswersItsParts) {
  auto* track = TTrackBar::Create(Form);
  track->SetBounds(10, 10, 200, 40);
  track->SetParent(Form);
  track->SetMax(2147483647);
  track->SetPosition(2147483647);
  EXPECT_EQ(track->Position(), 2147483647);
  track->SetPosition(-5);
  EXPECT_EQ(track->Position(), 0);
  track->SetMax(100);
  struct Case {
    int32_t Position;
  } cases[] = {{0}, {50}, {100}};
  int32_t lastLeft = -1;
  for (const Case& c : cases) {
    track->SetPosition(c.Position);
    const TRect channel = track->ChannelRect(), thumb = track->ThumbRect();
    EXPECT_GT(channel.Width(), 150);
    EXPECT_GE(thumb.Left, channel.Left - 1);
    EXPECT_LE(thumb.Right, channel.Right + 1);
    EXPECT_GT(thumb.Left, lastLeft) << c.Position;
    lastLeft = thumb.Left;
  }
}

TEST_F(FormTest, ATimerTicksOnTheGUIThread) {
  struct TTicks {
    int32_t N = 0;
    bool OnGUI = true;
    void Tick(TObject*) {
      ++N;
      OnGUI = OnGUI && VCLDetail::IsGUIThread();
    }
  } ticks;
  auto* timer = TTimer::Create(Form);
  timer->SetInterval(1);
  timer->SetOnTimer(TNotifyEvent(&ticks, &TTicks::Tick));
  EXPECT_TRUE(PumpUntil([&] { return ticks.N >= 5; }, 2.0));
  EXPECT_TRUE(ticks.OnGUI);
  timer->SetEnabled(false);
  const int32_t stopped = ticks.N;
  // A timer of the same interval started now: by its third tick the first
  // would have ticked again had it still run.
  TTicks marks;
  auto* marker = TTimer::Create(Form);
  marker->SetInterval(1);
  marker->SetOnTimer(TNotifyEvent(&marks, &TTicks::Tick));
  EXPECT_TRUE(PumpUntil([&] { return marks.N >= 3; }, 2.0));
  EXPECT_EQ(ticks.N, stopped);
}

// An OnTimer that raises has its message shown by the application's error
// display (the dialog service's message box), and the timer ticks on:
// raised through Qt's event loop it ended the program.
TEST_F(FormTest, ARaisingTimerShowsItsMessageAndTicksOn) {
  struct TTicks {
    int32_t N = 0;
    void Tick(TObject*) {
      if (++N == 1) throw Exception("The tick failed");
    }
  } ticks;
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  auto* timer = TTimer::Create(Form);
  timer->SetInterval(1);
  timer->SetOnTimer(TNotifyEvent(&ticks, &TTicks::Tick));
  EXPECT_TRUE(PumpUntil([&] { return ticks.N >= 3; }, 5.0)) << "the timer stopped ticking";
  timer->SetEnabled(false);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, dkMessage);
  EXPECT_NE(dialogs.Requests()[0].Text.find("The tick failed"), String::npos) << dialogs.Requests()[0].Text;
}


// An interval past Qt's int range (2^31 ms and more) waits the longest span
// Qt's timers take (2^31 - 1 ms, about 24.8 days): cast to int it was
// negative, Qt refused the timer with a warning and the timer stopped.
TEST_F(FormTest, ATimerPastTheLongestIntervalWaitsTheLongestOne) {
  static std::vector<std::string>* warnings = nullptr;
  std::vector<std::string> seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& AText) {
    warnings->push_back(AText.toStdString());
  });
  auto* timer = TTimer::Create(Form);
  for (const uint32_t interval : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    timer->SetInterval(interval);
    EXPECT_TRUE(seen.empty()) << interval << ": " << seen.front();
    seen.clear();
  }
  qInstallMessageHandler(previous);
  warnings = nullptr;
  // Back to a short interval, it ticks.
  struct TTicks {
    int32_t N = 0;
    void Tick(TObject*) { ++N; }
  } ticks;
  timer->SetOnTimer(TNotifyEvent(&ticks, &TTicks::Tick));
  timer->SetInterval(1);
  EXPECT_TRUE(PumpUntil([&] { return ticks.N >= 2; }, 2.0));
  timer->SetEnabled(false);
}

} // namespace
} // namespace Korvane
