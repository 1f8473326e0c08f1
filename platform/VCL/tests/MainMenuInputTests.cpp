// A form's main menu as its menu bar, driven by xdotool in the virtual X
// server of InputTests.cpp's main: Alt+F opens "&File", a click on an item
// runs its action, a disabled action greys its item, and the aligned
// controls start below the bar; a raising short-cut or click shows its
// message and the program goes on.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Menus.h"

namespace Korvane {
namespace {

using namespace VCLTest;

class TRuns {
public:
  int Open = 0;
  void OnOpen(TObject*) { ++Open; }
};

// How often each item or action ran, by sender.
struct TRunsBySender {
  std::map<TObject*, int> Runs;
  void On(TObject* ASender) { ++Runs[ASender]; }
  // A new item of AMenu under AParent whose clicks are counted.
  TMenuItem* Add(TMenu* AMenu, TMenuItem* AParent, const char* ACaption, const char* AShortCut = "") {
    auto* item = TMenuItem::Create(AMenu);
    item->SetCaption(ACaption);
    item->SetShortCut(TextToShortCut(AShortCut));
    item->OnClick = TNotifyEvent(this, &TRunsBySender::On);
    AParent->Add(item);
    return item;
  }
};

// A form with a main menu and an action list whose runs are counted; freed
// with what it owns.
struct TCountedMenuForm {
  TForm* Form = TForm::Create(nullptr);
  TMainMenu* Menu = TMainMenu::Create(Form);
  TActionList* Actions = TActionList::Create(Form);
  TRunsBySender Counter;
  TCountedMenuForm() { Form->SetBounds(80, 80, 360, 220); }
  ~TCountedMenuForm() {
    Form->Free();
    Application->DrainMessages();
  }
};

TEST(MainMenuInput, AltFOpensFileAClickRunsTheActionAndADisabledActionGreysItsItem) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(80, 80, 360, 220);
  form->SetCaption("Main menu");
  auto* actions = TActionList::Create(form);
  TRuns runs;
  auto* open = TAction::Create(form);
  open->SetActionList(actions);
  open->SetCaption("&Open...");
  open->SetShortCut(TextToShortCut("Ctrl+O"));
  open->OnExecute = TNotifyEvent(&runs, &TRuns::OnOpen);
  auto* save = TAction::Create(form);
  save->SetActionList(actions);
  save->SetCaption("&Save");
  save->SetEnabled(false);
  auto* menu = TMainMenu::Create(form);
  auto add = [&](TMenuItem* AParent, const char* ACaption, TBasicAction* AAction = nullptr) {
    auto* item = TMenuItem::Create(menu);
    item->SetCaption(ACaption);
    item->SetAction(AAction);
    AParent->Add(item);
    return item;
  };
  TMenuItem* file = add(menu->Items(), "&File");
  add(file, "", open);
  add(file, "", save);
  add(file, "-");
  add(file, "E&xit");
  TMenuItem* edit = add(menu->Items(), "&Edit");
  add(edit, "&Undo")->SetShortCut(TextToShortCut("Ctrl+Z"));
  auto* panel = TPanel::Create(form);
  panel->SetAlign(alClient);
  panel->SetCaption("client");
  panel->SetParent(form);
  form->SetMenu(menu);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  auto* bar = form->Widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 360, bar->sizeHint().height())) << "the bar spans the window's top";
  EXPECT_EQ(panel->Top(), bar->height()) << "the aligned controls start below the bar";
  EXPECT_EQ(panel->Height(), 220 - bar->height());
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[0]->text(), "&File");
  // What the bar looks like (docs/main-menu.png is this picture).
  EXPECT_TRUE(form->Widget()->grab().save(QString::fromStdString(::testing::TempDir() + "main-menu.png")));

  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));
  QMenu* fileMenu = bar->actions()[0]->menu();
  ASSERT_TRUE(Xdotool("key alt+f"));
  ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); })) << "Alt+F opens File";
  const QList<QAction*> entries = fileMenu->actions();
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0]->text(), "&Open...\tCtrl+O");
  EXPECT_TRUE(entries[0]->isEnabled());
  EXPECT_FALSE(entries[1]->isEnabled()) << "the disabled action greys its item";
  EXPECT_TRUE(entries[2]->isSeparator());
  const QPoint at = fileMenu->mapToGlobal(fileMenu->actionGeometry(entries[0]).center());
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1"));
  EXPECT_TRUE(PumpUntil([&] { return runs.Open == 1; })) << "the click runs the item's action";
  EXPECT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));

  // Short-cuts work as before; the action enabled again shows its item enabled.
  ASSERT_TRUE(Xdotool("key ctrl+o"));
  EXPECT_TRUE(PumpUntil([&] { return runs.Open == 2; }));
  save->SetEnabled(true);
  ASSERT_TRUE(Xdotool("key alt+f"));
  ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); }));
  EXPECT_TRUE(fileMenu->actions()[1]->isEnabled());
  ASSERT_TRUE(Xdotool("key Escape"));
  EXPECT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));

  // The menu freed leaves the form without a bar.
  menu->Free();
  Application->DrainMessages();
  EXPECT_EQ(panel->Top(), 0);
  form->Free();
  Application->DrainMessages();
}

// A short-cut pressed in a form runs the first item or action with it that
// is enabled and visible: one hidden or disabled before it (itself or
// through its parent) passes the key on, as when a menu keeps a variant of a
// command for each state and shows one at a time.
TEST(MainMenuInput, AShortCutPassesOverHiddenAndDisabledHoldersToTheUsableOne) {
  TCountedMenuForm f;
  TForm* form = f.Form;
  TMainMenu* menu = f.Menu;
  TActionList* actions = f.Actions;
  TRunsBySender& counter = f.Counter;
  std::map<TObject*, int>& runs = counter.Runs;
  auto add = [&](TMenuItem* AParent, const char* ACaption, const char* AShortCut) {
    return counter.Add(menu, AParent, ACaption, AShortCut);
  };
  auto addAction = [&](const char* AShortCut, bool AEnabled, bool AVisible) {
    auto* a = TAction::Create(form);
    a->SetActionList(actions);
    a->SetShortCut(TextToShortCut(AShortCut));
    a->SetEnabled(AEnabled);
    a->SetVisible(AVisible);
    a->OnExecute = TNotifyEvent(&counter, &TRunsBySender::On);
    return a;
  };
  TMenuItem* edit = add(menu->Items(), "&Edit", "");
  TMenuItem* hidden = add(edit, "Paste as text", "Ctrl+K");
  hidden->SetVisible(false);
  TMenuItem* shownK = add(edit, "Paste", "Ctrl+K");
  TMenuItem* disabled = add(edit, "Undo typing", "Ctrl+J");
  disabled->SetEnabled(false);
  TMenuItem* enabledJ = add(edit, "Undo", "Ctrl+J");
  TMenuItem* hiddenGroup = add(edit, "Old", "");
  hiddenGroup->SetVisible(false);
  TMenuItem* underHidden = add(hiddenGroup, "Old find", "Ctrl+G");
  TMenuItem* shownG = add(edit, "Find", "Ctrl+G");
  TAction* disabledAction = addAction("Ctrl+U", false, true);
  TAction* hiddenAction = addAction("Ctrl+U", true, false);
  TAction* usableAction = addAction("Ctrl+U", true, true);
  form->SetMenu(menu);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));

  struct TCase {
    const char* Keys;
    TObject* Runs;
    std::vector<TObject*> PassedOver;
  };
  const TCase cases[] = {
      {"ctrl+k", shownK, {hidden}},
      {"ctrl+j", enabledJ, {disabled}},
      {"ctrl+g", shownG, {underHidden}},
      {"ctrl+u", usableAction, {disabledAction, hiddenAction}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    ASSERT_TRUE(Xdotool(std::string("key ") + c.Keys));
    EXPECT_TRUE(PumpUntil([&] { return runs[c.Runs] == 1; })) << "the usable holder runs";
    for (TObject* o : c.PassedOver) EXPECT_EQ(runs[o], 0);
  }
}

// An item the program disables or hides while its menu is open (a timer,
// the state of a document changing) runs nothing when the user then clicks
// it or takes it with Enter, by itself, through an action or through the
// sub-menu holding it; a usable one beside it still runs.
TEST(MainMenuInput, AnItemDisabledOrHiddenWhileItsMenuIsOpenRunsNothingWhenChosen) {
  TCountedMenuForm f;
  std::map<TObject*, int>& runs = f.Counter.Runs;
  auto add = [&](TMenuItem* AParent, const char* ACaption) { return f.Counter.Add(f.Menu, AParent, ACaption); };
  TMenuItem* file = add(f.Menu->Items(), "&File");
  TMenuItem* remove = add(file, "&Delete");
  TMenuItem* purge = add(file, "&Purge");
  auto* save = TAction::Create(f.Form);
  save->SetActionList(f.Actions);
  save->SetCaption("&Save");
  save->OnExecute = TNotifyEvent(&f.Counter, &TRunsBySender::On);
  TMenuItem* saveItem = add(file, "");
  saveItem->OnClick = nullptr;
  saveItem->SetAction(save);
  TMenuItem* recent = add(file, "&Recent");
  TMenuItem* first = add(recent, "&First");
  TMenuItem* quit = add(file, "&Quit");
  f.Form->SetMenu(f.Menu);
  ShowFocused(f.Form);
  QMenu* fileMenu = f.Form->Widget()->findChild<QMenuBar*>()->actions()[0]->menu();

  struct TCase {
    const char* Name;
    std::function<void()> Change, Undo;
    int Entry;       // the File menu's entry the user takes
    bool Sub;        // then the first entry of its sub-menu
    bool Keys;       // by Enter rather than a click
    TObject* Target; // what would run
  };
  const TCase cases[] = {
      {"disabled, clicked", [&] { remove->SetEnabled(false); }, [&] { remove->SetEnabled(true); }, 0, false, false,
       remove},
      {"hidden, clicked", [&] { purge->SetVisible(false); }, [&] { purge->SetVisible(true); }, 1, false, false, purge},
      {"its action disabled, clicked", [&] { save->SetEnabled(false); }, [&] { save->SetEnabled(true); }, 2, false,
       false, save},
      {"disabled, Enter", [&] { remove->SetEnabled(false); }, [&] { remove->SetEnabled(true); }, 0, false, true,
       remove},
      {"its sub-menu disabled", [&] { recent->SetEnabled(false); }, [&] { recent->SetEnabled(true); }, 3, true, false,
       first},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    runs.clear();
    ASSERT_TRUE(Xdotool("key alt+f"));
    ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); }));
    c.Change();
    QAction* entry = fileMenu->actions()[c.Entry];
    if (c.Keys) {
      // (Opened by its key, the menu has its first entry active.)
      ASSERT_TRUE(PumpUntil([&] { return fileMenu->activeAction() == entry; }));
      ASSERT_TRUE(Xdotool("key Return"));
    } else {
      const QPoint at = fileMenu->mapToGlobal(fileMenu->actionGeometry(entry).center());
      ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                          (c.Sub ? "" : " click 1")));
      if (c.Sub) {
        QMenu* sub = entry->menu();
        ASSERT_TRUE(PumpUntil([&] { return sub->isVisible(); }));
        const QPoint in = sub->mapToGlobal(sub->actionGeometry(sub->actions()[0]).center());
        ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(in.x()) + " " + std::to_string(in.y()) + " click 1"));
      }
    }
    ASSERT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));
    Application->DrainMessages();
    EXPECT_EQ(runs[c.Target], 0) << "the item runs nothing";
    c.Undo();
    // The menu works on: Quit, usable all along, runs.
    ASSERT_TRUE(Xdotool("key alt+f"));
    ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); }));
    const QPoint at = fileMenu->mapToGlobal(fileMenu->actionGeometry(fileMenu->actions()[4]).center());
    ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1"));
    EXPECT_TRUE(PumpUntil([&] { return runs[quit] == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));
  }
}

// A handler that raises, reached by its short-cut key or by a click on its
// menu item, has its message shown by the application's error display (the
// dialog service's message box) and the program goes on: raised through
// Qt's event filter or loop it ended the program.
TEST(MainMenuInput, ARaisingShortCutOrMenuClickShowsItsMessageAndTheProgramGoesOn) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(80, 80, 360, 220);
  form->SetCaption("Raising");
  struct TBroken {
    int Runs = 0;
    void Raise(TObject*) {
      ++Runs;
      throw Exception("The broken command failed");
    }
    void Count(TObject*) { ++Runs; }
  } broken, fine;
  auto* actions = TActionList::Create(form);
  auto* raising = TAction::Create(form);
  raising->SetActionList(actions);
  raising->SetShortCut(TextToShortCut("Ctrl+U"));
  raising->OnExecute = TNotifyEvent(&broken, &TBroken::Raise);
  auto* working = TAction::Create(form);
  working->SetActionList(actions);
  working->SetShortCut(TextToShortCut("Ctrl+O"));
  working->OnExecute = TNotifyEvent(&fine, &TBroken::Count);
  auto* menu = TMainMenu::Create(form);
  auto* file = TMenuItem::Create(menu);
  file->SetCaption("&File");
  menu->Items()->Add(file);
  auto* item = TMenuItem::Create(menu);
  item->SetCaption("&Broken");
  item->SetShortCut(TextToShortCut("Ctrl+K"));
  item->OnClick = TNotifyEvent(&broken, &TBroken::Raise);
  file->Add(item);
  form->SetMenu(menu);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->isActiveWindow(); }));

  TScriptedDialogs dialogs;
  auto shown = [&](size_t ACount) {
    return PumpUntil([&] { return dialogs.Requests().size() == ACount; });
  };
  for (int i = 0; i < 3; ++i) dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  for (const char* key : {"ctrl+k", "ctrl+u"}) {
    SCOPED_TRACE(key);
    const size_t before = dialogs.Requests().size();
    ASSERT_TRUE(Xdotool(std::string("key ") + key));
    ASSERT_TRUE(shown(before + 1)) << "no message shown";
    EXPECT_EQ(dialogs.Requests().back().Kind, dkMessage);
    EXPECT_NE(dialogs.Requests().back().Text.find("The broken command failed"), String::npos);
  }
  EXPECT_EQ(broken.Runs, 2);
  // A click on the item.
  auto* bar = form->Widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QMenu* fileMenu = bar->actions()[0]->menu();
  ASSERT_TRUE(Xdotool("key alt+f"));
  ASSERT_TRUE(PumpUntil([&] { return fileMenu->isVisible(); }));
  const QPoint at = fileMenu->mapToGlobal(fileMenu->actionGeometry(fileMenu->actions()[0]).center());
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1"));
  ASSERT_TRUE(shown(3)) << "the click's failure showed nothing";
  EXPECT_EQ(broken.Runs, 3);
  EXPECT_TRUE(PumpUntil([&] { return !fileMenu->isVisible(); }));
  // The program goes on: the next short-cut runs.
  ASSERT_TRUE(Xdotool("key ctrl+o"));
  EXPECT_TRUE(PumpUntil([&] { return fine.Runs == 1; }));
  form->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
