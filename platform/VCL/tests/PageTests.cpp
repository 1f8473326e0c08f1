// Page and tab controls: sheets made and freed at run time, the active
// sheet shown alone in the display area, the user's tab choice asked and
// told, and a sample against its golden picture.
#include <QApplication>
#include <QTabBar>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Runs page and tab controls inside the process: clicks are synthetic mouse events sent to the
// QTabBar inside the control's widget, and the control's state is then checked against what that
// bar shows. BarOf finds the bar, and the click and caption helpers work through it, while
// TPageLog keeps the change events in the order they came. The fixture tests share the Form, which
// owns the controls they create. The last test builds a form of its own and compares its picture
// with a stored one.
QTabBar* BarOf(TWinControl* AControl) { return AControl->Widget()->findChild<QTabBar*>(); }

// AIndex counts the tabs in the bar, so a hidden page has no number here. sendEvent delivers
// before it returns, so the callers check the page and the log straight after the click.
void ClickTab(TCustomTabControl* AControl, int32_t AIndex) {
  QTabBar* bar = BarOf(AControl);
  const QPoint at = bar->tabRect(AIndex).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  // On a release Qt's buttons argument holds what is still down, hence NoButton here against
  // LeftButton in the press.
  QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &release);
}

std::vector<String> Tabs(TWinControl* AControl) {
  std::vector<String> r;
  QTabBar* bar = BarOf(AControl);
  for (int i = 0; i < bar->count(); ++i) r.push_back(bar->tabText(i).toStdString());
  return r;
}

// Allow is the answer given to the next OnChanging. Pages must be set before OnChange can run,
// since Change reads the active page through it; the caption logged is therefore that of the page
// active when the event arrives.
struct TPageLog {
  std::vector<String> Lines;
  bool Allow = true;
  TPageControl* Pages = nullptr;
  void Changing(TObject*, bool& AAllow) {
    AAllow = Allow;
    Lines.push_back("changing");
  }
  void Change(TObject*) { Lines.push_back("change " + (Pages->ActivePage() ? Pages->ActivePage()->Caption() : "nil")); }
};

TEST_F(FormTest, TabSheetsMadeAndFreedAtRunTimeKeepOneActiveSheetShown) {
  auto* pc = TPageControl::Create(Form);
  pc->SetBounds(10, 10, 280, 200);
  pc->SetParent(Form);
  std::vector<TTabSheet*> sheets;
  for (const char* c : {"One", "Two", "Three"}) {
    auto* s = TTabSheet::Create(Form);
    s->SetCaption(c);
    s->SetPageControl(pc);
    sheets.push_back(s);
  }
  Application->DrainMessages();
  EXPECT_EQ(pc->PageCount(), 3);
  EXPECT_EQ(pc->ActivePage(), sheets[0]) << "the first sheet becomes active";
  EXPECT_EQ(Tabs(pc), (std::vector<String>{"One", "Two", "Three"}));
  EXPECT_EQ(sheets[0]->BoundsRect(), pc->DisplayRect()) << "the active sheet fills the display area";
  EXPECT_TRUE(sheets[0]->Visible());
  EXPECT_FALSE(sheets[1]->Visible());

  // A control on a sheet goes with it.
  auto* edit = TEdit::Create(Form);
  edit->SetText("kept");
  edit->SetParent(sheets[1]);
  pc->SetActivePageIndex(1);
  EXPECT_TRUE(edit->Showing());
  EXPECT_FALSE(sheets[0]->Visible());
  EXPECT_EQ(BarOf(pc)->currentIndex(), 1);

  // A hidden tab: tab indexes count only the shown ones.
  sheets[0]->SetTabVisible(false);
  EXPECT_EQ(Tabs(pc), (std::vector<String>{"Two", "Three"}));
  // With One hidden, Two and Three are tabs 0 and 1, so the third sheet has tab index 1 and the
  // active sheet, Two, is tab 0.
  EXPECT_EQ(sheets[2]->TabIndex(), 1);
  EXPECT_EQ(sheets[0]->TabIndex(), -1);
  EXPECT_EQ(pc->TabIndex(), 0);
  sheets[0]->SetTabVisible(true);
  // The vector keeps the order of creation while the pages are now Three, One, Two. The active
  // sheets[1] is thus the last page, which the wrap-around check below needs.
  sheets[2]->SetPageIndex(0);
  EXPECT_EQ(Tabs(pc), (std::vector<String>{"Three", "One", "Two"}));
  sheets[2]->SetCaption("Third");
  EXPECT_EQ(Tabs(pc)[0], "Third");

  // Freeing the active sheet makes the next one active; the last one left
  // leaves none.
  sheets[1]->Free();
  EXPECT_EQ(pc->PageCount(), 2);
  EXPECT_EQ(pc->ActivePage(), sheets[2]) << "after the last page the search wraps to the first";
  EXPECT_TRUE(sheets[2]->Visible());
  // Taking a sheet off its page control doesn't free it: it loses its parent but lives on, and is
  // put back further down.
  sheets[2]->SetPageControl(nullptr);
  EXPECT_EQ(pc->ActivePage(), sheets[0]);
  EXPECT_EQ(sheets[2]->Parent(), nullptr);
  sheets[0]->Free();
  EXPECT_EQ(pc->ActivePage(), nullptr);
  EXPECT_TRUE(Tabs(pc).empty());
  // A page control freed takes its sheets along (a parent frees its children).
  sheets[2]->SetPageControl(pc);
  // Counted once the sheet is back on the page control, so the expected drop of two is the page
  // control and that one sheet.
  const int32_t before = Form->ComponentCount();
  pc->Free();
  EXPECT_EQ(Form->ComponentCount(), before - 2) << "the sheet went with its page control";
}

TEST_F(FormTest, TheUsersTabChoiceIsAskedAndToldAndTheProgramsIsNot) {
  TPageLog log;
  auto* pc = TPageControl::Create(Form);
  log.Pages = pc;
  pc->SetBounds(10, 10, 280, 200);
  pc->SetParent(Form);
  for (const char* c : {"A", "B", "C"}) {
    auto* s = TTabSheet::Create(Form);
    s->SetCaption(c);
    s->SetPageControl(pc);
  }
  // Attached after the sheets are added, so the log starts with the first click.
  pc->OnChanging = TTabChangingEvent(&log, &TPageLog::Changing);
  pc->OnChange = TNotifyEvent(&log, &TPageLog::Change);
  Application->DrainMessages();
  ClickTab(pc, 2);
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  log.Allow = false;
  ClickTab(pc, 1);
  EXPECT_EQ(pc->ActivePageIndex(), 2) << "refused";
  EXPECT_EQ(BarOf(pc)->currentIndex(), 2) << "the bar snaps back";
  pc->SetActivePageIndex(0);
  // The first click gives "changing" and "change C", the refused one only "changing", and
  // SetActivePageIndex adds nothing even though Allow is still false.
  EXPECT_EQ(log.Lines, (std::vector<String>{"changing", "change C", "changing"}));
  log.Allow = true;
  // Going backwards from page 0 wraps to page 2, "C"; from page 2 it would have reached "B", so
  // this also shows that the program's choice took effect.
  pc->SelectNextPage(false);
  EXPECT_EQ(pc->ActivePage()->Caption(), "C");

  auto* tc = TTabControl::Create(Form);
  tc->SetBounds(10, 220, 280, 60);
  tc->SetParent(Form);
  tc->Tabs()->Add("First");
  tc->Tabs()->Add("Second");
  Application->DrainMessages();
  EXPECT_EQ(tc->TabIndex(), 0);
  EXPECT_EQ(Tabs(tc), (std::vector<String>{"First", "Second"}));
  ClickTab(tc, 1);
  EXPECT_EQ(tc->TabIndex(), 1);
  // The chosen tab is the one deleted, and the choice falls back to the tab that is left.
  tc->Tabs()->Delete(1);
  EXPECT_EQ(tc->TabIndex(), 0);
  EXPECT_GE(tc->IndexOfTabAt(tc->TabRect(0).Left + 3, tc->TabRect(0).Top + 3), 0);
}

TEST(Pages, ASamplePageControlMatchesItsGolden) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 300, 160);
  // A fixed font name and height keep the captions from following the form's default font, which
  // would change the picture.
  form->Font()->SetName("DejaVu Sans");
  form->Font()->SetHeight(-11);
  auto* pc = TPageControl::Create(form);
  pc->SetBounds(8, 8, 284, 144);
  pc->SetParent(form);
  for (const char* c : {"Preview", "Magnitude", "Phase"}) {
    auto* s = TTabSheet::Create(form);
    s->SetCaption(c);
    s->SetPageControl(pc);
  }
  // Must come before the label is given its parent, which is whatever page is active then.
  pc->SetActivePageIndex(1);
  auto* label = TLabel::Create(form);
  label->SetCaption("On the second sheet");
  label->SetBounds(10, 10, 150, 14);
  label->SetParent(pc->ActivePage());
  form->Show();
  // windowHandle is null until the widget has a native window, so it is tested before isExposed.
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-pages.png"));
}

} // namespace
} // namespace Korvane
