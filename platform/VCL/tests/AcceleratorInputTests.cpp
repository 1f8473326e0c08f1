// Alt+letter accelerators, pressed with xdotool in the virtual X server of
// InputTests.cpp's main: the form gives the letter to the first control in
// Tab order whose caption marks it, and the main menu's and the tabs' own
// come first.
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

class TClicks {
public:
  std::map<TObject*, int> Count;
  void OnClick(TObject* ASender) { ++Count[ASender]; }
  int Of(TObject* AControl) const {
    const auto it = Count.find(AControl);
    return it == Count.end() ? 0 : it->second;
  }
};

// A form of one column of controls, in Tab order as made; each click counted.
class TAcceleratorForm {
public:
  TAcceleratorForm() {
    Form = TForm::Create(nullptr);
    Form->SetBounds(60, 40, 420, 700);
    Form->SetCaption("Accelerators");
  }
  ~TAcceleratorForm() {
    Form->Free();
    Application->DrainMessages();
  }
  template <class T> T* Add(const char* ACaption, int32_t AHeight = 22) {
    T* c = T::Create(Form);
    c->SetBounds(10, FTop, 200, AHeight);
    FTop += AHeight + 4;
    c->SetCaption(ACaption);
    c->OnClick = TNotifyEvent(&Clicks, &TClicks::OnClick);
    c->SetParent(Form);
    return c;
  }
  // Focuses AFrom, types AKeys and then Alt+M, which clicks AMark (the form's
  // last button, "&Mark"): once that click is counted, the keys before it
  // have all been handled.
  void TypeThenMark(TWinControl* AFrom, const std::string& AKeys, TButton* AMark) {
    AFrom->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return AFrom->Focused(); }));
    ASSERT_TRUE(Xdotool("key " + AKeys + " alt+m"));
    ASSERT_TRUE(PumpUntil([&] { return Clicks.Of(AMark) == 1; }));
    Application->DrainMessages();
  }
  // An edit at (ALeft, ATop) of AParent (the form when nil), 150 x 22.
  TEdit* EditAt(int32_t ALeft, int32_t ATop, TWinControl* AParent = nullptr) {
    TEdit* e = TEdit::Create(Form);
    e->SetBounds(ALeft, ATop, 150, 22);
    e->SetParent(AParent ? AParent : Form);
    return e;
  }
  TEdit* AddEdit() { return EditAt(220, FTop - 26); }
  TForm* Form;
  TClicks Clicks;

private:
  int32_t FTop = 10;
};

TEST(AcceleratorInput, AltAndALetterActsOnTheFirstShownEnabledControlWhoseCaptionMarksIt) {
  TAcceleratorForm f;
  TEdit* start = f.EditAt(220, 10);
  auto* add = f.Add<TButton>("&Add");
  auto* bold = f.Add<TCheckBox>("&Bold");
  auto* uno = f.Add<TRadioButton>("&Uno");
  uno->SetChecked(true);
  auto* second = f.Add<TRadioButton>("&Second");
  auto* name = f.Add<TLabel>("&Name:");
  TEdit* nameEdit = f.AddEdit();
  name->SetFocusControl(nameEdit);
  auto* go = f.Add<TButton>("&Go");
  go->SetEnabled(false);
  auto* get = f.Add<TButton>("&Get");
  auto* hide = f.Add<TButton>("&Hide");
  hide->SetVisible(false);
  auto* help = f.Add<TButton>("&Help");
  auto* tab = f.Add<TButton>("&&Tab");
  auto* tea = f.Add<TButton>("&Tea");
  auto* path = f.Add<TLabel>("&Path:");
  path->SetShowAccelChar(false);
  TEdit* pathEdit = f.AddEdit();
  path->SetFocusControl(pathEdit);
  auto* paste = f.Add<TButton>("&Paste");
  auto* load = f.Add<TSpeedButton>("&Load");
  auto* retry = f.Add<TBitBtn>("&Retry");
  auto* zoom = f.Add<TButton>("&zoom");
  auto* idle = f.Add<TLabel>("&Idle");
  TEdit* idleEdit = f.AddEdit();
  idle->SetFocusControl(idleEdit);
  idle->SetEnabled(false);
  // Made first, second in Tab order.
  auto* keep = f.Add<TButton>("&Keep");
  auto* kind = f.Add<TButton>("&Kind");
  kind->SetTabOrder(keep->TabOrder());
  auto* cut = f.Add<TButton>("&Cut");
  auto* color = f.Add<TCheckBox>("&Color");
  auto* options = f.Add<TGroupBox>("&Options", 40);
  TEdit* inside = f.EditAt(10, 15, options);
  auto* mark = f.Add<TButton>("&Mark");
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());

  struct TCase {
    const char* Name;
    const char* Keys;
    std::function<bool()> Done;
    TWinControl* From = nullptr; // the control with the focus (nil: the first edit)
  };
  const TCase cases[] = {
      {"a button is clicked", "alt+a", [&] { return f.Clicks.Of(add) == 1; }},
      {"a check box toggles and takes the focus", "alt+b", [&] { return bold->Checked() && bold->Focused(); }},
      {"a radio button is checked with the focus",
       "alt+s", [&] { return second->Checked() && !uno->Checked() && second->Focused(); }},
      {"a label focuses its FocusControl", "alt+n", [&] { return nameEdit->Focused(); }},
      {"a disabled button is passed over", "alt+g", [&] { return f.Clicks.Of(get) == 1 && f.Clicks.Of(go) == 0; }},
      {"an invisible button is passed over",
       "alt+h", [&] { return f.Clicks.Of(help) == 1 && f.Clicks.Of(hide) == 0; }},
      {"\"&&\" marks no accelerator", "alt+t", [&] { return f.Clicks.Of(tea) == 1 && f.Clicks.Of(tab) == 0; }},
      {"a label without ShowAccelChar takes none",
       "alt+p", [&] { return f.Clicks.Of(paste) == 1 && !pathEdit->Focused(); }},
      {"a speed button is clicked", "alt+l", [&] { return f.Clicks.Of(load) == 1; }},
      {"a bitmap button is clicked", "alt+r", [&] { return f.Clicks.Of(retry) == 1; }},
      {"the letter is compared without case", "alt+shift+z", [&] { return f.Clicks.Of(zoom) == 1; }},
      {"a disabled label takes none", "alt+i", [&] { return start->Focused() && !idleEdit->Focused(); }},
      {"a group box focuses the first control inside", "alt+o", [&] { return inside->Focused(); }},
      {"the first in Tab order takes it, not the first made",
       "alt+k", [&] { return f.Clicks.Of(kind) == 1 && f.Clicks.Of(keep) == 0; }},
      {"a check box after a button of the same letter stays as it is",
       "alt+c", [&] { return f.Clicks.Of(cut) == 1 && !color->Checked(); }},
      {"a letter typed into an edit goes to the edit",
       "a", [&] { return start->Text() == "a" && f.Clicks.Of(add) == 0; }},
      {"a letter typed on a focused button is an accelerator", "h", [&] { return f.Clicks.Of(help) == 1; }, add},
      {"a letter typed on a focused check box is an accelerator",
       "l", [&] { return f.Clicks.Of(load) == 1; }, bold},
      {"a letter typed on a focused radio button is an accelerator",
       "r", [&] { return f.Clicks.Of(retry) == 1; }, second},
      {"a letter of no accelerator on a focused button clicks nothing",
       "q", [&] { return f.Clicks.Count.size() == 1 && add->Focused(); }, add},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    f.Clicks.Count.clear();
    start->SetText("");
    TWinControl* from = c.From ? c.From : start;
    ASSERT_NO_FATAL_FAILURE(f.TypeThenMark(from, c.Keys, mark));
    EXPECT_TRUE(c.Done());
  }
}

TEST(AcceleratorInput, AltAndTheLetterOfAModalFormsButtonClosesItWithTheButtonsModalResult) {
  TAcceleratorForm f;
  TEdit* edit = f.EditAt(220, 10);
  auto* yes = f.Add<TButton>("&Yes");
  yes->SetModalResult(mrYes);
  auto* no = f.Add<TButton>("&No");
  no->SetModalResult(mrNo);
  // Once the modal form has the keyboard, Alt+Y; a form the key never closes
  // is closed with mrAbort after a bound, so the test fails instead of
  // waiting for ever.
  bool sent = false;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = f.Form->Widget();
    if (!sent && w && w->windowHandle() && w->windowHandle()->isExposed()) {
      if (!w->isActiveWindow()) {
        Xdotool("windowfocus --sync " + std::to_string(w->winId()));
        return;
      }
      edit->SetFocus();
      sent = Xdotool("key alt+y");
    }
    if (std::chrono::steady_clock::now() > bound) f.Form->SetModalResult(mrAbort);
  });
  poll.start();
  EXPECT_EQ(f.Form->ShowModal(), mrYes);
  poll.stop();
  EXPECT_EQ(f.Clicks.Of(yes), 1) << "the button's OnClick ran";
  EXPECT_EQ(f.Clicks.Of(no), 0);
}

// Enter clicks the button with the focus, or the Default one while the
// focus is on no button; Esc clicks the Cancel one wherever the focus is;
// Space clicks the button with the focus, once, and no other.
TEST(AcceleratorInput, EnterClicksTheFocusedButtonOrElseTheDefaultOneEscTheCancelOneAndSpaceTheFocusedOne) {
  TAcceleratorForm f;
  TEdit* edit = f.EditAt(220, 10);
  auto* ok = f.Add<TButton>("OK");
  ok->SetDefault(true);
  auto* other = f.Add<TButton>("Other");
  auto* cancel = f.Add<TButton>("Cancel");
  cancel->SetCancel(true);
  auto* mark = f.Add<TButton>("&Mark");
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());
  struct TCase {
    const char* Name;
    TWinControl* From;
    const char* Key;
    TButton* Clicked;
  } cases[] = {
      {"Enter in an edit clicks the Default button", edit, "Return", ok},
      {"Enter on another button clicks that one", other, "Return", other},
      {"Enter on the Cancel button clicks it", cancel, "Return", cancel},
      {"Enter on the Default button clicks it", ok, "Return", ok},
      {"Esc on another button clicks the Cancel one", other, "Escape", cancel},
      {"Esc in an edit clicks the Cancel one", edit, "Escape", cancel},
      {"Space on another button clicks that one", other, "space", other},
      {"Space on the Cancel button clicks it", cancel, "space", cancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    f.Clicks.Count.clear();
    ASSERT_NO_FATAL_FAILURE(f.TypeThenMark(c.From, c.Key, mark));
    EXPECT_EQ(f.Clicks.Of(c.Clicked), 1);
    EXPECT_EQ(f.Clicks.Count.size(), 2u) << "one button besides the mark";
  }
}

// The arrows on a focused radio button move the focus to the previous (Up,
// Left) or next (Down, Right) radio button of the same parent in Tab order,
// wrapping and passing over the disabled and hidden ones, and check it.
TEST(AcceleratorInput, TheArrowsOnARadioButtonFocusAndCheckTheNextOneOfItsGroup) {
  TAcceleratorForm f;
  auto* group = f.Add<TGroupBox>("Group", 150);
  auto radio = [&](const char* ACaption, int32_t ATop) {
    auto* r = TRadioButton::Create(f.Form);
    r->SetBounds(10, ATop, 150, 22);
    r->SetCaption(ACaption);
    r->OnClick = TNotifyEvent(&f.Clicks, &TClicks::OnClick);
    r->SetParent(group);
    return r;
  };
  TRadioButton* one = radio("One", 15);
  TRadioButton* off = radio("Off", 40);
  off->SetEnabled(false);
  TRadioButton* two = radio("Two", 65);
  TRadioButton* gone = radio("Gone", 90);
  gone->SetVisible(false);
  TRadioButton* three = radio("Three", 115);
  // Of the form, not of the group: never reached from inside it.
  auto* outside = f.Add<TRadioButton>("Outside");
  outside->SetChecked(true);
  auto* mark = f.Add<TButton>("&Mark");
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());
  struct TCase {
    const char* Name;
    TRadioButton* From;
    const char* Key;
    TRadioButton* To;
  } cases[] = {
      {"Down passes over the disabled one", one, "Down", two},
      {"Right passes over the hidden one", two, "Right", three},
      {"Down on the last wraps to the first", three, "Down", one},
      {"Up on the first wraps to the last", one, "Up", three},
      {"Left passes over the hidden one", three, "Left", two},
      {"Up passes over the disabled one", two, "Up", one},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.From->SetChecked(true);
    f.Clicks.Count.clear();
    ASSERT_NO_FATAL_FAILURE(f.TypeThenMark(c.From, c.Key, mark));
    EXPECT_TRUE(c.To->Focused());
    for (TRadioButton* r : {one, off, two, gone, three}) EXPECT_EQ(r->Checked(), r == c.To) << r->Caption();
    EXPECT_EQ(f.Clicks.Of(c.To), 1) << "its OnClick ran";
    EXPECT_TRUE(outside->Checked()) << "another group's button stays checked";
  }
}

TEST(AcceleratorInput, TheMainMenusAndTheTabsAcceleratorsComeBeforeAControlsAndEscClosesTheMenu) {
  TAcceleratorForm f;
  auto* menu = TMainMenu::Create(f.Form);
  auto add = [&](TMenuItem* AParent, const char* ACaption) {
    auto* item = TMenuItem::Create(menu);
    item->SetCaption(ACaption);
    AParent->Add(item);
    return item;
  };
  TMenuItem* file = add(menu->Items(), "&File");
  add(file, "&Open");
  TMenuItem* edit = add(menu->Items(), "&Edit");
  add(edit, "&Undo");
  f.Form->SetMenu(menu);
  TEdit* start = f.EditAt(220, 40);
  auto* fetch = f.Add<TButton>("&Fetch");
  fetch->SetTop(40);
  auto* go = f.Add<TButton>("&Go");
  go->SetTop(70);
  auto* tally = f.Add<TButton>("&Tally");
  tally->SetTop(100);
  auto* pages = TPageControl::Create(f.Form);
  pages->SetBounds(10, 140, 300, 150);
  pages->SetParent(f.Form);
  for (const char* caption : {"&One", "&Two"}) {
    auto* sheet = TTabSheet::Create(f.Form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  pages->SetActivePageIndex(0);
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());
  auto* bar = f.Form->Widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  QMenu* fileMenu = bar->actions()[0]->menu();
  QMenu* editMenu = bar->actions()[1]->menu();

  start->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return start->Focused(); }));
  ASSERT_TRUE(Xdotool("key alt+g"));
  ASSERT_TRUE(PumpUntil([&] { return f.Clicks.Of(go) == 1; })) << "a letter the menu lacks goes to the control";
  start->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return start->Focused(); }));
  ASSERT_TRUE(Xdotool("key alt+f"));
  ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); })) << "Alt+F opens File";
  EXPECT_EQ(f.Clicks.Of(fetch), 0) << "the menu's accelerator comes first";
  ASSERT_TRUE(Xdotool("key Escape Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));
  // From a button with the focus as well.
  go->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return go->Focused(); }));
  ASSERT_TRUE(Xdotool("key alt+e"));
  ASSERT_TRUE(PumpUntil([&] { return editMenu->isVisible(); })) << "Alt+E opens Edit";
  ASSERT_TRUE(Xdotool("key Escape Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !editMenu->isVisible(); }));
  // A tab's accelerator chooses it before a control of the same letter.
  start->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return start->Focused(); }));
  ASSERT_TRUE(Xdotool("key alt+t alt+g"));
  ASSERT_TRUE(PumpUntil([&] { return f.Clicks.Of(go) == 2; }));
  EXPECT_EQ(pages->ActivePageIndex(), 1) << "Alt+T chooses Two";
  EXPECT_EQ(f.Clicks.Of(tally), 0);
  // A plain letter typed into the edit stays the edit's.
  start->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return start->Focused(); }));
  ASSERT_TRUE(Xdotool("key f g"));
  EXPECT_TRUE(PumpUntil([&] { return start->Text() == "fg"; }));
  EXPECT_EQ(f.Clicks.Of(fetch), 0);
  EXPECT_EQ(f.Clicks.Of(go), 2);
}

// Ctrl+Tab chooses the next tab and Ctrl+Shift+Tab the previous one, wrapping
// (a page with a hidden tab passed over), of the page or tab control that
// holds the focus, as the user's click on the tab does: OnChanging may
// refuse, OnChange follows; a control without the focus inside keeps its tab.
TEST(AcceleratorInput, CtrlTabAndCtrlShiftTabChooseTheNextAndThePreviousTabOfTheTabsHoldingTheFocus) {
  TAcceleratorForm f;
  TEdit* outside = f.EditAt(220, 10);
  auto* pages = TPageControl::Create(f.Form);
  pages->SetBounds(10, 40, 300, 120);
  pages->SetParent(f.Form);
  for (const char* caption : {"One", "Hidden", "Two", "Three"}) {
    auto* sheet = TTabSheet::Create(f.Form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  pages->Pages(1)->SetTabVisible(false);
  TEdit* onSheet = f.EditAt(10, 10, pages->Pages(0));
  auto* tabs = TTabControl::Create(f.Form);
  tabs->SetBounds(10, 170, 300, 120);
  tabs->SetParent(f.Form);
  for (const char* caption : {"A", "B", "C"}) tabs->Tabs()->Add(caption);
  tabs->SetTabIndex(0);
  TEdit* inTabs = f.EditAt(10, 40, tabs);
  auto* mark = f.Add<TButton>("&Mark");
  mark->SetTop(300);
  struct TLog {
    bool Refuse = false;
    int Changing = 0, Changed = 0;
    void OnChanging(TObject*, bool& AAllow) {
      ++Changing;
      AAllow = !Refuse;
    }
    void OnChange(TObject*) { ++Changed; }
  } log;
  for (TCustomTabControl* c : std::initializer_list<TCustomTabControl*>{pages, tabs}) {
    c->OnChanging = TTabChangingEvent(&log, &TLog::OnChanging);
    c->OnChange = TNotifyEvent(&log, &TLog::OnChange);
  }
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());
  struct TCase {
    const char* Name;
    TWinControl* From;
    int32_t Page, Tab; // shown before the keys
    const char* Keys;
    bool Refuse;
    int32_t NewPage, NewTab;
  } cases[] = {
      {"Ctrl+Tab on the page control passes over a hidden tab", pages, 0, 0, "ctrl+Tab", false, 2, 0},
      {"Ctrl+Tab on the last page wraps", pages, 3, 0, "ctrl+Tab", false, 0, 0},
      {"Ctrl+Shift+Tab on the first page wraps", pages, 0, 0, "ctrl+shift+Tab", false, 3, 0},
      {"Ctrl+Shift+Tab passes over a hidden tab", pages, 2, 0, "ctrl+shift+Tab", false, 0, 0},
      {"Ctrl+Tab in an edit on a page", onSheet, 0, 0, "ctrl+Tab", false, 2, 0},
      {"OnChanging refuses", pages, 0, 0, "ctrl+Tab", true, 0, 0},
      {"Ctrl+Tab in an edit on the tab control", inTabs, 0, 0, "ctrl+Tab", false, 0, 1},
      {"Ctrl+Shift+Tab on the tab control wraps", inTabs, 0, 0, "ctrl+shift+Tab", false, 0, 2},
      {"Ctrl+Tab with the focus outside changes neither", outside, 0, 0, "ctrl+Tab", false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    pages->SetActivePageIndex(c.Page);
    tabs->SetTabIndex(c.Tab);
    log = {};
    log.Refuse = c.Refuse;
    f.Clicks.Count.clear();
    ASSERT_NO_FATAL_FAILURE(f.TypeThenMark(c.From, c.Keys, mark));
    EXPECT_EQ(pages->ActivePageIndex(), c.NewPage);
    EXPECT_EQ(tabs->TabIndex(), c.NewTab);
    const bool moves = c.From != outside;
    EXPECT_EQ(log.Changing, moves ? 1 : 0);
    EXPECT_EQ(log.Changed, moves && !c.Refuse ? 1 : 0);
  }
}

// A speed button's accelerator acts as a click: in a group it goes down and
// puts the group's others up (up again itself only with AllowAllUp), Down
// changed before OnClick runs; another group and a disabled button stay.
TEST(AcceleratorInput, AGroupedSpeedButtonsAcceleratorPutsItDownAndTheGroupsOthersUp) {
  TAcceleratorForm f;
  TEdit* start = f.EditAt(220, 10);
  auto* left = f.Add<TSpeedButton>("&Left");
  auto* right = f.Add<TSpeedButton>("&Right");
  auto* off = f.Add<TSpeedButton>("&Off");
  auto* bold = f.Add<TSpeedButton>("&Bold");
  auto* italic = f.Add<TSpeedButton>("&Italic");
  for (TSpeedButton* b : {left, right, off}) b->SetGroupIndex(1);
  for (TSpeedButton* b : {bold, italic}) {
    b->SetGroupIndex(2);
    b->SetAllowAllUp(true);
  }
  off->SetEnabled(false);
  auto* mark = f.Add<TButton>("&Mark");
  // Down as OnClick sees it.
  std::map<TObject*, bool> downInClick;
  struct TSeen {
    std::map<TObject*, bool>* Down;
    TClicks* Clicks;
    void OnClick(TObject* ASender) {
      (*Down)[ASender] = static_cast<TSpeedButton*>(ASender)->Down();
      Clicks->OnClick(ASender);
    }
  } seen{&downInClick, &f.Clicks};
  for (TSpeedButton* b : {left, right, off, bold, italic}) b->OnClick = TNotifyEvent(&seen, &TSeen::OnClick);
  ShowFocused(f.Form);
  ASSERT_FALSE(HasFailure());
  struct TCase {
    const char* Name;
    std::vector<TSpeedButton*> DownBefore;
    const char* Keys;
    TSpeedButton* Clicked;
    std::vector<TSpeedButton*> DownAfter;
  } cases[] = {
      {"it goes down", {}, "alt+l", left, {left}},
      {"the group's other goes up", {left, bold}, "alt+r", right, {right, bold}},
      {"a down one stays down without AllowAllUp", {right}, "alt+r", right, {right}},
      {"a disabled one is passed over", {left}, "alt+o", nullptr, {left}},
      {"a down one goes up with AllowAllUp", {bold, left}, "alt+b", bold, {left}},
      {"AllowAllUp: the other goes up", {bold}, "alt+i", italic, {italic}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All up (group 1 keeps its last one down unless all may be up).
    for (TSpeedButton* b : {left, right, off}) {
      b->SetAllowAllUp(true);
      b->SetDown(false);
      b->SetAllowAllUp(false);
    }
    for (TSpeedButton* b : {bold, italic}) b->SetDown(false);
    for (TSpeedButton* b : c.DownBefore) b->SetDown(true);
    f.Clicks.Count.clear();
    downInClick.clear();
    ASSERT_NO_FATAL_FAILURE(f.TypeThenMark(start, c.Keys, mark));
    for (TSpeedButton* b : {left, right, off, bold, italic}) {
      const bool down = std::find(c.DownAfter.begin(), c.DownAfter.end(), b) != c.DownAfter.end();
      EXPECT_EQ(b->Down(), down) << b->Caption();
      EXPECT_EQ(f.Clicks.Of(b), b == c.Clicked ? 1 : 0) << b->Caption();
    }
    if (c.Clicked) {
      EXPECT_EQ(downInClick[c.Clicked], c.Clicked->Down()) << "Down changed before OnClick";
    }
    EXPECT_EQ(start->Text(), "") << "the letter typed nothing";
  }
}

} // namespace
} // namespace Korvane
