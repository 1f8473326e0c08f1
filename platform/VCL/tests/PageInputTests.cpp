// Page and tab controls driven by xdotool in the virtual X server of
// InputTests.cpp's main: the tab the row shows chosen, the user's click on a
// tab while the control has none chosen, and the tab the user chose while
// the program inserts and deletes others.
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QWindow>

#include <string>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

struct TTabLog {
  int Changing = 0, Changed = 0;
  void OnChanging(TObject*, bool&) { ++Changing; }
  void OnChange(TObject*) { ++Changed; }
};

// The pointer moved to APoint. xdotool's mousemove --sync waits until the
// pointer moves, so it is not asked to move where the pointer already is.
bool PointTo(TPoint APoint) {
  return QCursor::pos() == QPoint(APoint.X, APoint.Y) || Xdotool("mousemove --sync " + At(APoint));
}

// The middle of a tab, on the screen.
TPoint TabMiddle(TCustomTabControl* AControl, int32_t AIndex) {
  const TRect r = AControl->TabRect(AIndex);
  return AControl->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
}

// A click on a tab, the pointer coming from outside the window.
bool ClickTab(TCustomTabControl* AControl, int32_t AIndex) {
  const TPoint at = TabMiddle(AControl, AIndex);
  return PointTo({0, 0}) && PointTo(at) && Xdotool("click 1");
}

// The first tab as the row paints it.
QImage FirstTab(TCustomTabControl* AControl) {
  auto* bar = AControl->Widget()->findChild<QTabBar*>();
  return bar->grab(bar->tabRect(0)).toImage();
}

// With no tab chosen (TabIndex -1, no active page, or the active page's tab
// hidden) the row shows none chosen, and the user's click on the first tab
// chooses it: OnChanging and OnChange run and the first tab's index or page
// is the control's. The row showed the first tab chosen, since Qt's row
// always holds a current tab, and a click there was no change to Qt: the
// control stayed without a tab and no event ran.
TEST(PageInput, AClickOnATabChoosesItWhileNoTabIsChosen) {
  enum TKind { kTabs, kNoPage, kHiddenTab };
  struct TCase {
    const char* Name;
    TKind Kind;
  };
  const TCase cases[] = {{"tab control, TabIndex -1", kTabs},
                         {"page control, no active page", kNoPage},
                         {"page control, the active page's tab hidden", kHiddenTab}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(60, 40, 460, 340);
    TTabLog log;
    TTabControl* tabs = nullptr;
    TPageControl* pages = nullptr;
    TTabSheet* sheet[3] = {};
    TCustomTabControl* control = nullptr;
    if (c.Kind == kTabs) {
      tabs = TTabControl::Create(form);
      for (const char* s : {"First", "Second", "Third"}) tabs->Tabs()->Add(s);
      control = tabs;
    } else {
      pages = TPageControl::Create(form);
      for (int i = 0; i < 3; ++i) {
        sheet[i] = TTabSheet::Create(form);
        sheet[i]->SetCaption(i == 0 ? "First" : i == 1 ? "Second" : "Third");
        sheet[i]->SetPageControl(pages);
      }
      if (c.Kind == kHiddenTab) sheet[1]->SetTabVisible(false);
      control = pages;
    }
    control->SetBounds(10, 10, 400, 280);
    control->SetParent(form);
    control->OnChanging = TTabChangingEvent(&log, &TTabLog::OnChanging);
    control->OnChange = TNotifyEvent(&log, &TTabLog::OnChange);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(PointTo({0, 0})); // no tab under the pointer, none lit
    Application->DrainMessages();

    // The first tab not chosen, the last one chosen: how it looks unchosen.
    if (tabs) tabs->SetTabIndex(2);
    else pages->SetActivePage(sheet[2]);
    Application->DrainMessages();
    const QImage unchosen = FirstTab(control);
    // No tab chosen.
    if (tabs) tabs->SetTabIndex(-1);
    else if (c.Kind == kNoPage) pages->SetActivePageIndex(-1);
    else pages->SetActivePage(sheet[1]);
    Application->DrainMessages();
    EXPECT_TRUE(FirstTab(control) == unchosen) << "the row shows no tab chosen";

    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
    ASSERT_TRUE(ClickTab(control, 0));
    EXPECT_TRUE(PumpUntil([&] { return log.Changed > 0; }, 2)) << "the click chose the tab";
    EXPECT_EQ(log.Changing, 1);
    EXPECT_EQ(log.Changed, 1);
    if (tabs) EXPECT_EQ(tabs->TabIndex(), 0);
    else EXPECT_EQ(pages->ActivePage(), sheet[0]);
    form->Free();
    Application->DrainMessages();
  }
}


// The caption of the tab the row shows chosen.
std::string ShownTab(TCustomTabControl* AControl) {
  auto* bar = AControl->Widget()->findChild<QTabBar*>();
  return bar->tabText(bar->currentIndex()).toStdString();
}

// The user chooses a tab (Ctrl+Tab twice); the program then inserts or deletes another tab
// before or after it. The chosen tab stays chosen (TabIndex follows it) and
// the row shows it, with no OnChange. TabIndex kept its number, so a tab
// deleted before it moved the choice to the next tab (and one inserted
// before it to the previous), the row showing another tab than the user's.
TEST(PageInput, TheChosenTabStaysChosenWhenTheProgramInsertsOrDeletesOthers) {
  struct TCase {
    const char* Name;
    bool Insert;
    int32_t At;
    int32_t Index;
  };
  const TCase cases[] = {{"one deleted before it", false, 0, 1},
                         {"one deleted after it", false, 3, 2},
                         {"one inserted before it", true, 0, 3},
                         {"one inserted at its place", true, 2, 3},
                         {"one inserted after it", true, 3, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(60, 40, 460, 340);
    TTabLog log;
    TTabControl* tabs = TTabControl::Create(form);
    for (const char* s : {"First", "Second", "Third", "Fourth"}) tabs->Tabs()->Add(s);
    tabs->SetBounds(10, 10, 400, 280);
    tabs->SetParent(form);
    tabs->OnChange = TNotifyEvent(&log, &TTabLog::OnChange);
    ASSERT_NO_FATAL_FAILURE(ShowFocused(form));
    tabs->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return tabs->Focused(); }));
    ASSERT_TRUE(Xdotool("key ctrl+Tab ctrl+Tab"));
    ASSERT_TRUE(PumpUntil([&] { return tabs->TabIndex() == 2; }));
    log = {};
    if (c.Insert) tabs->Tabs()->Insert(c.At, "New");
    else tabs->Tabs()->Delete(c.At);
    Application->DrainMessages();
    EXPECT_EQ(tabs->TabIndex(), c.Index);
    EXPECT_EQ(tabs->Tabs()->Strings(tabs->TabIndex()), "Third");
    EXPECT_EQ(ShownTab(tabs), "Third");
    EXPECT_EQ(log.Changed, 0);
    form->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
