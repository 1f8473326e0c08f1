// Page and tab controls driven by xdotool in the virtual X server of
// InputTests.cpp's main: the tab the row shows chosen and the user's click
// on a tab while the control has none chosen.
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
    ASSERT_TRUE(Xdotool("mousemove --sync 0 0")); // no tab under the pointer, none lit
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
    const TRect r = control->TabRect(0);
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(control->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) +
                        " click 1"));
    EXPECT_TRUE(PumpUntil([&] { return log.Changed > 0; }, 2)) << "the click chose the tab";
    EXPECT_EQ(log.Changing, 1);
    EXPECT_EQ(log.Changed, 1);
    if (tabs) EXPECT_EQ(tabs->TabIndex(), 0);
    else EXPECT_EQ(pages->ActivePage(), sheet[0]);
    form->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
