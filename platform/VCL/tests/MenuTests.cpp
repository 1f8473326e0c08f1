// Menus and actions: short-cuts that come and go at run time, OnUpdate on
// idle, radio groups and auto-check, popup menus at a point and on a right
// click.
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// These tests drive menus, actions and popups with synthetic keys, clicks and message passes, then
// compare handler counts, captions and check marks with what is expected. The fixture adds one
// focusable control to the form of FormTest, and the short-cut test sends its keys there to see
// whether the form's menu and action list pick them up. Popup tests look at the QMenu behind the
// popup and pump messages, because showing the menu and running a click finish later. The freeing
// tests register a watcher with components and count the removals it is told of.
class Menus : public FormTest {
protected:
  // The base call has to come first because Form is used as owner and parent straight after it.
  // The closing drain works off what creating the control queued, so a test starts from a quiet
  // queue.
  void SetUp() override {
    FormTest::SetUp();
    Target = TCustomControl::Create(Form);
    Target->SetBounds(10, 10, 100, 100);
    Target->SetParent(Form);
    Target->SetTabStop(true);
    Application->DrainMessages();
  }
  // Drains after sending the key, so anything the key queued has run before the caller reads its
  // counters.
  void Key(int AKey, Qt::KeyboardModifiers AMods) {
    SendKey(Target, AKey, AMods);
    Application->DrainMessages();
  }
  TCustomControl* Target = nullptr;
};

TEST_F(Menus, AShortCutRemovedAndRestoredAtRunTimeFiresOnlyWhilePresent) {
  TNotifyCounter actionHits, itemHits;
  // Stands in for an action whose state depends on the program: each time it is asked to update,
  // it switches the action off.
  struct TDisabler {
    void Update(TObject* ASender) { static_cast<TAction*>(ASender)->SetEnabled(false); }
  } disabler;
  TActionList* list = TActionList::Create(Form);
  TAction* action = TAction::Create(Form);
  action->SetActionList(list);
  action->SetShortCut(TextToShortCut("Ctrl+Q"));
  action->OnExecute = actionHits.Event();
  TMainMenu* menu = TMainMenu::Create(Form);
  TMenuItem* file = TMenuItem::Create(Form);
  file->SetCaption("&File");
  menu->Items()->Add(file);
  TMenuItem* del = TMenuItem::Create(Form);
  del->SetCaption("Delete");
  del->SetShortCut(ShortCut(VK_DELETE, {}));
  del->OnClick = itemHits.Event();
  file->Add(del);

  // The rows run in order and build on each other. Actions and Items are running totals, not
  // counts per row: Ctrl+Q raises Actions to 1 in the first row, "action removed" still expects 1,
  // and "action restored" expects 2. A row inserted in the middle shifts the totals of the rows
  // after it.
  struct Step {
    const char* Name;
    std::function<void()> Change;
    int Key;
    Qt::KeyboardModifiers Mods;
    int32_t Actions, Items;
  } steps[] = {
      {"action present", [] {}, Qt::Key_Q, Qt::ControlModifier, 1, 0},
      {"plain Q is no short-cut", [] {}, Qt::Key_Q, Qt::NoModifier, 1, 0},
      {"action removed", [&] { action->SetShortCut(0); }, Qt::Key_Q, Qt::ControlModifier, 1, 0},
      {"action restored", [&] { action->SetShortCut(0x4051); }, Qt::Key_Q, Qt::ControlModifier, 2, 0},
      {"item present", [] {}, Qt::Key_Delete, Qt::NoModifier, 2, 1},
      {"item removed", [&] { del->SetShortCut(0); }, Qt::Key_Delete, Qt::NoModifier, 2, 1},
      {"item restored", [&] { del->SetShortCut(VK_DELETE); }, Qt::Key_Delete, Qt::NoModifier, 2, 2},
      {"item disabled", [&] { del->SetEnabled(false); }, Qt::Key_Delete, Qt::NoModifier, 2, 2},
      {"parent hidden", [&] { del->SetEnabled(true); file->SetVisible(false); }, Qt::Key_Delete, Qt::NoModifier,
       2, 2},
      {"action disabled by its update", [&] { action->OnUpdate = TNotifyEvent(&disabler, &TDisabler::Update); },
       Qt::Key_Q, Qt::ControlModifier, 2, 2},
      {"action enabled again", [&] { action->OnUpdate = nullptr; action->SetEnabled(true); }, Qt::Key_Q,
       Qt::ControlModifier, 3, 2},
      {"item shown again", [&] { file->SetVisible(true); }, Qt::Key_Delete, Qt::NoModifier, 3, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    // The change comes right before the key with no idle time between. For "action disabled by its
    // update" to stay at 2, OnUpdate therefore has to run as part of handling the short-cut,
    // before the action would execute.
    s.Change();
    Key(s.Key, s.Mods);
    EXPECT_EQ(actionHits.N, s.Actions);
    EXPECT_EQ(itemHits.N, s.Items);
  }
  // A short-cut of another form's list does nothing here.
  TForm* other = TForm::Create(nullptr);
  TActionList* otherList = TActionList::Create(other);
  // The list and the action belong to the other form, so freeing that form at the end takes both
  // along while otherHits still exists.
  TAction* otherAction = TAction::Create(other);
  TNotifyCounter otherHits;
  otherAction->SetActionList(otherList);
  otherAction->SetShortCut(ShortCut('W', {ssCtrl}));
  otherAction->OnExecute = otherHits.Event();
  Key(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(otherHits.N, 0);
  other->Free();
}

TEST_F(Menus, AnActionOnUpdateRunsWhenTheApplicationIsIdle) {
  struct TUpdater {
    int32_t N = 0;
    // Disabling the action here leaves a second trace besides the counter: the test can see that
    // the handler was given the action itself as sender.
    void Update(TObject* ASender) {
      ++N;
      static_cast<TAction*>(ASender)->SetEnabled(false);
    }
  } updater;
  TActionList* list = TActionList::Create(Form);
  TAction* action = TAction::Create(Form);
  action->SetActionList(list);
  action->OnUpdate = TNotifyEvent(&updater, &TUpdater::Update);
  Application->DrainMessages();
  EXPECT_EQ(updater.N, 0) << "draining is not idling";
  // The loop idles once nothing waits, then waits for the next event.
  for (int i = 0; i < 50 && updater.N == 0; ++i) {
    // HandleMessage may wait for an event, so a timer is started before each call to end that
    // wait. The loop gives up after 50 rounds instead of hanging when no update comes.
    QTimer::singleShot(5, [] {});
    Application->HandleMessage();
  }
  EXPECT_GT(updater.N, 0);
  EXPECT_FALSE(action->Enabled());
  // A hidden form's actions are left alone.
  const int32_t before = updater.N;
  // The counter was saved just before hiding. Five more rounds with timers give the loop chances
  // to idle, and none of them may raise it.
  Form->Hide();
  for (int i = 0; i < 5; ++i) {
    QTimer::singleShot(1, [] {});
    Application->HandleMessage();
  }
  EXPECT_EQ(updater.N, before);
}

TEST_F(Menus, RadioItemsAndActionsOfOneGroupExcludeEachOtherAndAutoCheckToggles) {
  TMenuItem* root = TMainMenu::Create(Form)->Items();
  TMenuItem* items[4];
  for (int i = 0; i < 4; ++i) {
    items[i] = TMenuItem::Create(Form);
    items[i]->SetCaption("Zoom " + IntToStr(i));
    // Items 0 and 1 are radio items of group 1 and item 2 is a radio item of group 2. Item 3
    // shares group 2 but is no radio item, so it toggles alone and leaves item 2 checked.
    items[i]->SetRadioItem(i < 3);
    items[i]->SetAutoCheck(true);
    items[i]->SetGroupIndex(i < 2 ? 1 : 2);
    root->Add(items[i]);
  }
  // Writes one digit per item in index order, so "0110" means that items 1 and 2 are checked.
  auto checks = [&] {
    String out;
    for (TMenuItem* i : items) out += i->Checked() ? '1' : '0';
    return out;
  };
  items[0]->Click();
  EXPECT_EQ(checks(), "1000");
  items[1]->Click();
  EXPECT_EQ(checks(), "0100");
  items[1]->Click();
  EXPECT_EQ(checks(), "0100") << "a checked radio item stays checked";
  items[2]->Click(); // another group
  EXPECT_EQ(checks(), "0110");
  items[3]->Click(); // plain auto-check toggles
  EXPECT_EQ(checks(), "0111");
  items[3]->Click();
  EXPECT_EQ(checks(), "0110");

  TActionList* list = TActionList::Create(Form);
  TAction* a = TAction::Create(Form);
  TAction* b = TAction::Create(Form);
  for (TAction* x : {a, b}) {
    x->SetActionList(list);
    // Actions have no radio flag set here: sharing the non-zero group 5 is enough for executing b
    // to uncheck a. Neither has an OnExecute handler, and the check marks change all the same.
    x->SetGroupIndex(5);
    x->SetAutoCheck(true);
  }
  a->Execute();
  EXPECT_TRUE(a->Checked());
  b->Execute();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  // An item linked to an action shows and drives the action.
  TMenuItem* linked = TMenuItem::Create(Form);
  linked->SetAction(a);
  a->SetCaption("Fit");
  EXPECT_EQ(linked->Caption(), "Fit");
  // A caption given to a linked item stays over the action's, also when the
  // action's changes; the item still shows and drives the action otherwise.
  TMenuItem* renamed = TMenuItem::Create(Form);
  renamed->SetAction(a);
  renamed->SetCaption("&Fit Page");
  a->SetCaption("Fit all");
  EXPECT_EQ(renamed->Caption(), "&Fit Page");
  EXPECT_EQ(linked->Caption(), "Fit all");
  // Linking to another action discards the item's own caption "&Fit Page". Without that, the item
  // would go on showing a text that was meant for the former action.
  renamed->SetAction(b);
  EXPECT_EQ(renamed->Caption(), b->Caption()) << "a new link shows its action's caption";
  renamed->SetAction(a);
  a->SetCaption("Fit");
  // Before this click b is the checked one. Clicking the linked item executes a, which unchecks b
  // through group 5 and shows the new state on both items linked to a.
  linked->Click();
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(linked->Checked());
  EXPECT_TRUE(renamed->Checked());
  EXPECT_FALSE(b->Checked());
  // The items outlive the action here, so its going has to clear their links, or they would keep a
  // dangling pointer.
  a->Free();
  EXPECT_EQ(linked->Action(), nullptr);
}

TEST_F(Menus, APopupMenuShowsItsItemsAtTheScreenPointAndRunsTheChosenOne) {
  TPopupMenu* popup = TPopupMenu::Create(Form);
  TNotifyCounter popped, chosen;
  popup->OnPopup = popped.Event();
  // The four captions give three entries in the QMenu: "-" turns into a separator and the item
  // made invisible below gets no entry at all. Indexes into Items() and into the QMenu's actions
  // therefore differ after a hidden item.
  const char* captions[] = {"Copy", "-", "Paste", "Hidden"};
  for (const char* c : captions) {
    TMenuItem* i = TMenuItem::Create(Form);
    i->SetCaption(c);
    popup->Items()->Add(i);
  }
  popup->Items()->Items(0)->SetShortCut(TextToShortCut("Ctrl+C"));
  popup->Items()->Items(2)->SetEnabled(false);
  popup->Items()->Items(3)->SetVisible(false);
  popup->Items()->Items(0)->OnClick = chosen.Event();

  popup->Popup(200, 150);
  // OnPopup has already run when Popup returns, whereas the menu's visibility is waited for below.
  EXPECT_EQ(popped.N, 1);
  auto* menu = static_cast<QMenu*>(popup->PopupWidget());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
  EXPECT_EQ(menu->pos(), QPoint(200, 150));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 3);
  // Qt shows the text after a tab in a menu entry as its short-cut column, so the short-cut is
  // part of the entry's text.
  EXPECT_EQ(actions[0]->text(), "Copy\tCtrl+C");
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[2]->isEnabled());
  // Triggering the entry only queues the item's click. The count stays 0 until messages are
  // pumped, which lets a handler free the menu without pulling it from under Qt.
  actions[0]->trigger();
  EXPECT_EQ(chosen.N, 0) << "the click runs once Qt has left the menu";
  EXPECT_TRUE(PumpUntil([&] { return chosen.N == 1; }));
  menu->close();
  Application->DrainMessages();
  // The widget lives only as long as the menu is shown: after closing and a drain the popup holds
  // none, and the next popup is recognised by the pointer being set again.
  EXPECT_EQ(popup->PopupWidget(), nullptr);

  // A right click on a control with a popup menu pops it up there.
  SetPopupMenu(Target, popup);
  EXPECT_EQ(GetPopupMenu(Target), popup);
  SendMouse(Target, QEvent::MouseButtonPress, 30, 40, Qt::RightButton);
  SendMouse(Target, QEvent::MouseButtonRelease, 30, 40, Qt::RightButton);
  ASSERT_TRUE(PumpUntil([&] { return popup->PopupWidget() != nullptr; }));
  EXPECT_EQ(popped.N, 2);
  EXPECT_EQ(popup->PopupComponent(), Target);
  // The point is kept in screen coordinates, so the client position 30,40 of the press is
  // converted before comparing.
  EXPECT_EQ(popup->PopupPoint(), Target->ClientToScreen({30, 40}));
  static_cast<QMenu*>(popup->PopupWidget())->close();
  // A left click does not.
  Click(Target, 30, 40);
  Application->DrainMessages();
  EXPECT_EQ(popped.N, 2);
  // The control going takes its link along.
  Target->Free();
  // The fixture's own pointer is cleared too, as the object behind it is gone.
  Target = nullptr;
  EXPECT_EQ(popup->PopupComponent(), nullptr);
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

using namespace VCLTest;

// Tells which components went.
class TGoneWatch : public TComponent {
  KV_CLASS_INLINE(TGoneWatch, TComponent)
public:
  using TComponent::TComponent;
  // The pointers belong to components that are being destroyed. They serve for comparing and
  // counting and must not be dereferenced.
  std::vector<TComponent*> Gone;
  void Watch(TComponent* A) { A->FreeNotification(this); }

protected:
  void Notification(TComponent* A, TOperation O) override {
    TComponent::Notification(A, O);
    // Notification also reports other operations, so the check keeps the list to removals.
    if (O == opRemove) Gone.push_back(A);
  }
};

// A popup item (or its action) whose click frees the menu, the control the
// menu belongs to or the whole form: the click comes once Qt has left the
// menu, and the shown menu goes only then (run under the sanitizers and
// valgrind for the heap).
class TFreeOnClick {
public:
  // Doubles as the signal that the click ran, since FreeAndNil leaves it null and the test waits
  // for that.
  TComponent* Victim = nullptr;
  void Click(TObject*) { FreeAndNil(Victim); }
};

TEST(PopupFreeing, AnItemWhoseClickFreesItsMenuItsControlOrItsFormLeavesTheHeapSound) {
  enum TVictim { vMenu, vControl, vForm, vFormByAction };
  for (int round = 0; round < 100; ++round)
    for (TVictim victim : {vMenu, vControl, vForm, vFormByAction}) {
      SCOPED_TRACE(int(victim));
      TGoneWatch* watch = TGoneWatch::Create(nullptr);
      TForm* form = TForm::Create(nullptr);
      form->SetBounds(10, 10, 200, 150);
      TPanel* panel = TPanel::Create(form);
      panel->SetParent(form);
      // The owner decides what takes the popup along. In the vControl case the panel owns it, so
      // freeing the panel frees the menu; otherwise the form owns it.
      TPopupMenu* popup = TPopupMenu::Create(victim == vControl ? static_cast<TComponent*>(panel) : form);
      auto* item = TMenuItem::Create(popup);
      item->SetCaption("Free");
      popup->Items()->Add(item);
      TFreeOnClick handler;
      handler.Victim = victim == vMenu ? static_cast<TComponent*>(popup) : victim == vControl ? static_cast<TComponent*>(panel) : form;
      if (victim == vFormByAction) {
        auto* list = TActionList::Create(form);
        auto* action = TAction::Create(form);
        action->SetActionList(list);
        action->SetCaption("Free");
        action->OnExecute = TNotifyEvent(&handler, &TFreeOnClick::Click);
        item->SetAction(action);
      } else
        item->OnClick = TNotifyEvent(&handler, &TFreeOnClick::Click);
      // In the vMenu case the victim is the popup, so both calls register the same component, and
      // it must still be reported just once.
      watch->Watch(handler.Victim);
      watch->Watch(popup);
      panel->SetPopupMenu(popup);
      form->Show();
      popup->Popup(40, 40);
      auto* menu = static_cast<QMenu*>(popup->PopupWidget());
      ASSERT_NE(menu, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
      // A click on the item as the window system hands it to the menu's window.
      ASSERT_TRUE(PumpUntil([&] { return menu->windowHandle() != nullptr; }));
      // The centre of the first entry in menu coordinates, which the event below needs both in
      // this form and as a global position.
      const QPointF at = menu->actionGeometry(menu->actions().at(0)).center();
      for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, menu->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // The event goes to the QWindow and not to the QMenu widget, so Qt's own delivery to the
        // menu is on the call stack while the entry is chosen. That is the situation in which
        // freeing the menu too early would do harm.
        QApplication::sendEvent(menu->windowHandle(), &e);
      }
      ASSERT_TRUE(PumpUntil([&] { return handler.Victim == nullptr; })) << "the click ran";
      Application->DrainMessages();
      EXPECT_EQ(std::count(watch->Gone.begin(), watch->Gone.end(), popup), 1) << "the menu went with what was freed";
      // In the two form cases the click has already freed the form and this pointer is dangling,
      // so only the other two cases free it here.
      if (victim != vForm && victim != vFormByAction) form->Free();
      Application->DrainMessages();
      // The watcher goes last because it has to be there to receive the removals of the components
      // it watches.
      watch->Free();
    }
}

// Freeing a parent frees every child it still holds, owned or not.
TEST(ParentFreeing, AParentTakesItsUnownedChildrenAlong) {
  TGoneWatch* watch = TGoneWatch::Create(nullptr);
  TForm* form = TForm::Create(nullptr);
  TPanel* panel = TPanel::Create(nullptr);
  panel->SetParent(form);
  TPanel* inner = TPanel::Create(nullptr);
  inner->SetParent(panel);
  // Owned by the form but a child of the panel, so two routes lead to its destruction. The
  // expected total of 3 also shows that it is reported once and not twice.
  TPanel* owned = TPanel::Create(form);
  owned->SetParent(panel);
  for (TComponent* c : {static_cast<TComponent*>(panel), static_cast<TComponent*>(inner), static_cast<TComponent*>(owned)})
    watch->Watch(c);
  form->Free();
  EXPECT_EQ(watch->Gone.size(), 3u) << "the unowned panel, its unowned child and the owned one all went";
  watch->Free();
}

} // namespace
} // namespace Korvane
