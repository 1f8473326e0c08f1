// Real input into the controls that host a Qt widget, from xdotool in the
// virtual X server of InputTests.cpp's main: keys, clicks, the wheel and
// right clicks go through the control's message path (KeyPreview first),
// and a design-time WindowProc that keeps the mouse keeps it from the widget.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostedInputSupport.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Grids.h"
#include "Vcl.Samples.Spin.h"
#include "SynEdit.h"

namespace Korvane {
namespace {

using namespace VCLTest;

using TState = std::function<std::string(TQtHostedControl*)>;
std::function<std::string(TWinControl*)> St(TState AState) {
  return [AState](TWinControl* W) { return AState(static_cast<TQtHostedControl*>(W)); };
}
std::function<TPoint(TWinControl*)> At(int X, int Y) {
  return [X, Y](TWinControl* W) { return TPoint{X < 0 ? W->Width() + X : X, Y < 0 ? W->Height() / 2 : Y}; };
}

String LineText(TQtHostedControl* C) {
  if (auto* l = C->Inner()->findChild<QLineEdit*>()) return l->text().toStdString();
  if (auto* l = qobject_cast<QLineEdit*>(C->Inner())) return l->text().toStdString();
  return "";
}

TListBox* List(TForm* F, TListBox* L) {
  L->SetParent(F);
  L->Items()->Add("one");
  L->Items()->Add("two");
  L->Items()->Add("three");
  return L;
}

const std::vector<std::string> Keys = {
    "form keydown 65", "keydown 65", "form keypress 97", "keypress 97",  // a
    "form keydown 88",                                                      // x (zeroed by the form)
    "form keydown 90", "keydown 90", "form keypress 122",                    // z (its character zeroed)
    "form keydown 37", "keydown 37", "form keydown 39", "keydown 39",      // Left, Right
    "form keydown 36", "keydown 36", "form keydown 35", "keydown 35",      // Home, End
    "form keydown 13", "keydown 13", "form keypress 13", "keypress 13",  // Enter
    "form keydown 27", "keydown 27", "form keypress 27", "keypress 27"}; // Esc
// A check box is a button: Left moves the focus on to the helper edit,
// which gets the rest (the form sees them).
const std::vector<std::string> ButtonKeys = {
    "form keydown 65", "keydown 65", "form keypress 97", "keypress 97", "form keydown 88",
    "form keydown 90", "keydown 90", "form keypress 122", "form keydown 37", "keydown 37",
    "form keydown 39", "form keydown 36", "form keydown 35", "form keydown 13", "form keypress 13",
    "form keydown 27", "form keypress 27"};
// A list box's selection moved by the keys is a click (Home: to the first
// item, which a list with no choice has as its unchosen current row; End: to
// the last item).
std::vector<std::string> ListKeys() {
  std::vector<std::string> k = Keys;
  k.insert(std::find(k.begin(), k.end(), "keydown 36") + 1, "click");
  k.insert(std::find(k.begin(), k.end(), "keydown 35") + 1, "click");
  return k;
}
const std::vector<std::string> Click = {"down 0", "click", "up 0"};
const std::vector<std::string> DoubleClick = {"down 0", "click", "up 0", "dblclick", "down 0 double", "up 0"};

std::vector<THostedRow> Rows() {
  return {
      {"TEdit", [](TForm* F) { auto* c = TEdit::Create(F); c->SetParent(F); return c; }, Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) {
         auto* l = static_cast<QLineEdit*>(C->Inner());
         return l->text().toStdString() + "@" + std::to_string(l->cursorPosition());
       })},
      {"TMemo", [](TForm* F) { auto* c = TMemo::Create(F); c->SetParent(F); return c; }, Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) {
         auto* e = static_cast<QPlainTextEdit*>(C->Inner());
         return e->toPlainText().toStdString() + "@" + std::to_string(e->textCursor().position());
       })},
      {"TListBox", [](TForm* F) { return List(F, TListBox::Create(F)); }, ListKeys(), Click,
       {"down 0", "up 0", "down 0 double", "dblclick", "up 0"},
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TListBox*>(C)->ItemIndex()); }), At(30, 8)},
      {"TCheckListBox", [](TForm* F) { return List(F, TCheckListBox::Create(F)); }, ListKeys(), Click,
       {"down 0", "up 0", "down 0 double", "dblclick", "up 0"},
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TListBox*>(C)->ItemIndex()); }), At(40, 8)},
      {"TComboBox",
       [](TForm* F) {
         auto* c = TComboBox::Create(F);
         c->SetParent(F);
         c->Items()->Add("one");
         c->Items()->Add("two");
         return c;
       },
       Keys, {}, {}, St([](TQtHostedControl* C) { return std::to_string(static_cast<TComboBox*>(C)->ItemIndex()); })},
      {"TCheckBox",
       [](TForm* F) {
         auto* c = TCheckBox::Create(F);
         c->SetCaption("Check");
         c->SetParent(F);
         return c;
       },
       ButtonKeys, {"down 0", "click", "up 0"}, {"down 0", "click", "up 0", "down 0 double", "click", "up 0"},
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TCheckBox*>(C)->Checked()); }), At(8, -1)},
      {"TRadioButton",
       [](TForm* F) {
         auto* c = TRadioButton::Create(F);
         c->SetCaption("Radio");
         c->SetParent(F);
         return c;
       },
       Keys, {"down 0", "click", "up 0"}, {"down 0", "up 0", "down 0 double", "up 0"},
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TRadioButton*>(C)->Checked()); }), At(8, -1)},
      {"TTrackBar",
       [](TForm* F) {
         auto* c = TTrackBar::Create(F);
         c->SetParent(F);
         c->SetPosition(5);
         return c;
       },
       Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TTrackBar*>(C)->Position()); }), At(-30, -1)},
      {"TSpinEdit", [](TForm* F) { auto* c = TSpinEdit::Create(F); c->SetParent(F); return c; }, Keys, Click,
       DoubleClick,
       St([](TQtHostedControl* C) {
         auto* l = C->Inner()->findChild<QLineEdit*>();
         return LineText(C) + "@" + std::to_string(l->cursorPosition());
       }), At(20, -1)},
      {"TListView",
       [](TForm* F) {
         auto* c = TListView::Create(F);
         c->SetParent(F);
         c->SetViewStyle(vsList);
         for (const char* s : {"one", "two", "three"}) c->Items()->Add()->SetCaption(s);
         return c;
       },
       Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) {
         TListItem* i = static_cast<TListView*>(C)->Selected();
         return i ? i->Caption() : String("none");
       }), At(20, 8)},
      {"TTreeView",
       [](TForm* F) {
         auto* c = TTreeView::Create(F);
         c->SetParent(F);
         TTreeNode* root = c->Items()->Add(nullptr, "root");
         c->Items()->AddChild(root, "child");
         c->Items()->Add(root, "next");
         return c;
       },
       Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) {
         TTreeNode* n = static_cast<TTreeView*>(C)->Selected();
         return n ? n->Text() : String("none");
       }), At(40, 8)},
      {"TMonthCalendar",
       [](TForm* F) {
         auto* c = TMonthCalendar::Create(F);
         c->SetParent(F);
         c->SetDate(46000);
         return c;
       },
       Keys, Click, DoubleClick,
       St([](TQtHostedControl* C) { return std::to_string(static_cast<TMonthCalendar*>(C)->Date()); }), At(30, -20)},
      {"TSynEdit", [](TForm* F) { auto* c = TSynEdit::Create(F); c->SetParent(F); return c; }, Keys, Click,
       DoubleClick,
       [](TWinControl* W) {
         auto* e = static_cast<TSynEdit*>(W)->Editor();
         return e->toPlainText().toStdString() + "@" + std::to_string(e->textCursor().position());
       }},
  };
}

TEST(HostedInput, KeysClicksTheWheelAndRightClicksGoThroughTheMessagePathOfEachHostedControl) {
  for (const THostedRow& row : Rows()) {
    SCOPED_TRACE(row.Name);
    RunHostedRow(row);
  }
}

// A design-time window procedure that keeps every press from the control's
// widget still gets the rest of each gesture, as the platform gives it: the
// moves with the button held and the release, in order, at the places the
// pointer went; the focus stays where it was.
class TGestureProc {
public:
  explicit TGestureProc(TControl* AControl) : FControl(AControl), FOld(AControl->WindowProc()) {
    AControl->SetWindowProc(TWndMethod(this, &TGestureProc::Proc));
  }
  ~TGestureProc() { FControl->SetWindowProc(FOld); }
  std::vector<std::string> Log;

private:
  void Proc(TMessage& M) {
    switch (M.Msg) {
    case WM_LBUTTONDOWN: Log.push_back("down " + std::to_string(GET_X_LPARAM(M.LParam))); return;
    case WM_LBUTTONUP: Log.push_back("up " + std::to_string(GET_X_LPARAM(M.LParam))); return;
    case WM_MOUSEMOVE:
      if (M.WParam & MK_LBUTTON) Log.push_back("drag " + std::to_string(GET_X_LPARAM(M.LParam)));
      return;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK: return;
    default: FOld(M);
    }
  }
  TControl* FControl;
  TWndMethod FOld;
};

TEST(HostedInput, ADesignProcThatKeepsThePressGetsTheDragAndTheRelease) {

  struct TCase {
    const char* Name;
    std::function<TWinControl*(TForm*)> Make;
  };
  const TCase cases[] = {
      {"TEdit", [](TForm* F) -> TWinControl* { return TEdit::Create(F); }},
      {"TCheckBox", [](TForm* F) -> TWinControl* { return TCheckBox::Create(F); }},
      {"TMemo", [](TForm* F) -> TWinControl* { return TMemo::Create(F); }},
      {"TListBox",
       [](TForm* F) -> TWinControl* {
         auto* l = TListBox::Create(F);
         l->Items()->SetText("a\nb\nc\n");
         return l;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THostedForm f;
    TWinControl* control = c.Make(f.Form);
    control->SetParent(f.Form);
    control->SetBounds(20, 20, 200, 120);
    f.Control = control;
    f.Show();
    f.Helper->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return f.Helper->Focused(); }));
    TGestureProc design(control);
    // Where the widget shows now (the window may have been placed anew).
    const auto at = [&](int32_t X) {
      const QPoint g = control->Widget()->mapToGlobal(QPoint(X, 10));
      return std::to_string(g.x()) + " " + std::to_string(g.y());
    };
    ASSERT_TRUE(Xdotool("mousemove --sync " + at(40) + " mousedown 1 mousemove --sync " + at(60) + " mousemove --sync " + at(90) +
                        " mouseup 1"));
    ASSERT_TRUE(PumpUntil([&] { return !design.Log.empty() && design.Log.back().rfind("up", 0) == 0; }))
        << ::testing::PrintToString(design.Log);
    // (The window system may join the moves: one at the end at least.)
    ASSERT_GE(design.Log.size(), 3u) << ::testing::PrintToString(design.Log);
    EXPECT_EQ(design.Log.front(), "down 40");
    EXPECT_EQ(design.Log[design.Log.size() - 2], "drag 90") << ::testing::PrintToString(design.Log);
    EXPECT_EQ(design.Log.back(), "up 90");
    for (size_t i = 1; i + 1 < design.Log.size(); ++i) EXPECT_EQ(design.Log[i].rfind("drag", 0), 0u) << design.Log[i];
    EXPECT_TRUE(f.Helper->Focused()) << "the focus stayed where it was";
  }
}

// The grid's in-place editor hands its keys to the grid: KeyPreview sees
// each key once, the grid's OnKeyPress the characters and its OnKeyDown
// every key (Left inside the text moves the caret, not the cell).
// An editable combo box tells each change of its text the user makes with
// the item it is (or -1), never an item the user did not reach: a typed
// prefix the completer completes to an item's text tells that item alone
// (not -1 first), a text past every item tells -1, and a pasted or cleared
// text tells what it is.
TEST(HostedInput, AnEditableComboBoxTellsTheItemOfWhatIsTypedOrPastedAndNoneOnTheWay) {
  struct TCase {
    const char* Name;
    const char* Clipboard; // set by another X client before the keys, or nil
    std::string Keys;
    std::vector<std::string> Told; // "index text" as OnChange found them, repeats left out
  } cases[] = {
      {"typed to an item", nullptr, "key ctrl+a key --delay 30 g a m", {"2 gamma"}},
      {"typed past every item", nullptr, "key ctrl+a key --delay 30 b e t a q", {"1 beta", "-1 betaq"}},
      {"pasted an item's text", "gamma", "key ctrl+a ctrl+v", {"2 gamma"}},
      {"pasted a text of no item", "delta", "key ctrl+a ctrl+v", {"-1 delta"}},
      {"cleared", nullptr, "key ctrl+a BackSpace", {"-1 "}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THostedForm f;
    auto* combo = TComboBox::Create(f.Form);
    combo->SetBounds(20, 20, 145, 21);
    combo->SetParent(f.Form);
    for (const char* item : {"alpha", "beta", "gamma"}) combo->Items()->Add(item);
    combo->SetItemIndex(0);
    struct TTold {
      TComboBox* Combo;
      std::vector<std::string> Log;
      void Change(TObject*) {
        const std::string s = std::to_string(Combo->ItemIndex()) + " " + Combo->Text();
        if (Log.empty() || Log.back() != s) Log.push_back(s);
      }
    } told{combo, {}};
    combo->OnChange = TNotifyEvent(&told, &TTold::Change);
    f.Show();
    combo->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return combo->Focused(); }));
    if (c.Clipboard) {
      ASSERT_EQ(std::system(("printf %s " + std::string(c.Clipboard) + " | xclip -selection clipboard -i").c_str()), 0);
      ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::clipboard()->text() == c.Clipboard; }));
    }
    // F12 after the keys marks them all handled; what they left to tell after
    // their events is told then.
    f.Run(c.Keys);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(told.Log, c.Told);
  }
}

TEST(HostedInput, TheGridsEditorHandsItsKeysToTheGridWithKeyPreviewOnce) {
  THostedForm f;
  auto* grid = TStringGrid::Create(f.Form);
  grid->SetParent(f.Form);
  grid->SetBounds(10, 10, 300, 150);
  grid->SetOptions(grid->Options() + TGridOptions{goEditing});
  f.Watch(grid);
  f.Show();
  grid->SetFocus();
  grid->SetEditorMode(true);
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() && qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
  EXPECT_EQ(f.Type("a x z Left Down"),
            (std::vector<std::string>{"form keydown 65", "keydown 65", "form keypress 97", "keypress 97",
                                      "form keydown 88", "form keydown 90", "keydown 90", "form keypress 122",
                                      "form keydown 37", "keydown 37", "form keydown 40", "keydown 40", "click"}))
      << "the move to the next cell is a click";
  EXPECT_EQ(grid->Cells(1, 1), "a") << "the zeroed character typed nothing";
  EXPECT_EQ(grid->Col(), 1) << "Left inside the text moved the caret, not the cell";
}

// A form with three edits in TabOrder 2, 0, 1 tabs in that order (and back
// with Shift+Tab); a control answering DLGC_WANTTAB gets the Tab.
class TWantsTab : public TCustomControl {
  KV_CLASS_INLINE(TWantsTab, TCustomControl)
public:
  explicit TWantsTab(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  std::vector<uint16_t> Keys;

protected:
  void WMGetDlgCode(TMessage& M) override { M.Result = DLGC_WANTTAB; }
  void KeyDown(uint16_t& K, TShiftState S) override {
    Keys.push_back(K);
    TCustomControl::KeyDown(K, S);
  }
};

TEST(HostedInput, TabFollowsTabOrderAndAControlThatWantsTabGetsIt) {
  THostedForm f;
  f.Helper->SetTabStop(false);
  auto* panel = TPanel::Create(f.Form);
  panel->SetBounds(0, 0, 140, 120);
  panel->SetParent(f.Form);
  TEdit* e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = TEdit::Create(f.Form);
    e[i]->SetBounds(10, 10 + 30 * i, 100, 21);
    e[i]->SetParent(panel);
  }
  e[0]->SetTabOrder(2);
  e[1]->SetTabOrder(0);
  e[2]->SetTabOrder(1);
  EXPECT_EQ(e[0]->TabOrder(), 2);
  EXPECT_EQ(e[1]->TabOrder(), 0);
  EXPECT_EQ(e[2]->TabOrder(), 1);
  f.Show();
  e[1]->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return e[1]->Focused(); }));
  for (TEdit* next : {e[2], e[0], e[1]}) {
    ASSERT_TRUE(Xdotool("key Tab"));
    EXPECT_TRUE(PumpUntil([&] { return next->Focused(); })) << "to the edit of TabOrder " << next->TabOrder();
  }
  ASSERT_TRUE(Xdotool("key shift+Tab"));
  EXPECT_TRUE(PumpUntil([&] { return e[0]->Focused(); })) << "Shift+Tab goes back";

  auto* wants = TWantsTab::Create(f.Form);
  wants->SetBounds(150, 10, 50, 50);
  wants->SetParent(f.Form);
  wants->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wants->Focused(); }));
  ASSERT_TRUE(Xdotool("key Tab key F12"));
  ASSERT_TRUE(PumpUntil([&] { return !wants->Keys.empty() && wants->Keys.back() == VK_F12; }));
  EXPECT_EQ(wants->Keys, (std::vector<uint16_t>{VK_TAB, VK_F12}));
  EXPECT_TRUE(wants->Focused()) << "the Tab stayed with the control that wants it";
}

// Enter and Esc reach the focused control's key-down first (after the form's
// KeyPreview); only what it leaves, and does not want, clicks the form's
// Default or Cancel button. A memo without WantReturns leaves Enter to the
// form and types no new line even when no button takes it.
TEST(HostedInput, EnterAndEscReachTheFocusedControlBeforeTheDefaultAndCancelButtons) {
  struct Case {
    const char* Name;
    bool Memo;
    bool ZeroKey; // the control's OnKeyDown sets the key to 0
    const char* Key;
    std::vector<std::string> Clicks;
    TModalResult Result;
    int32_t MemoLines;
    bool WantReturns = true;
    bool Buttons = true;
  } cases[] = {
      {"Esc an edit keeps", false, true, "Escape", {}, mrNone, 0},
      {"Esc an edit leaves", false, false, "Escape", {"cancel"}, mrCancel, 0},
      {"Enter in an edit", false, false, "Return", {"ok"}, mrOk, 0},
      {"Enter in a memo", true, false, "a Return b", {}, mrNone, 2},
      {"Enter in a memo without WantReturns", true, false, "a Return b", {"ok"}, mrOk, 1, false},
      {"Esc in a memo without WantReturns", true, false, "a Escape b", {"cancel"}, mrCancel, 1, false},
      {"Enter in a memo without WantReturns nor buttons", true, false, "a Return b", {}, mrNone, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THostedForm f;
    std::vector<std::string> clicks;
    struct TClicks {
      std::vector<std::string>* Log;
      void Ok(TObject*) { Log->push_back("ok"); }
      void Cancel(TObject*) { Log->push_back("cancel"); }
      void Zero(TObject*, uint16_t& K, TShiftState) { K = 0; }
    } sink{&clicks};
    auto* ok = TButton::Create(f.Form);
    ok->SetBounds(10, 250, 75, 25);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->OnClick = TNotifyEvent(&sink, &TClicks::Ok);
    ok->SetParent(f.Form);
    auto* cancel = TButton::Create(f.Form);
    cancel->SetBounds(95, 250, 75, 25);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->OnClick = TNotifyEvent(&sink, &TClicks::Cancel);
    cancel->SetParent(f.Form);
    if (!c.Buttons) {
      ok->SetDefault(false);
      cancel->SetCancel(false);
    }
    TWinControl* control = nullptr;
    TMemo* memo = nullptr;
    if (c.Memo) {
      memo = TMemo::Create(f.Form);
      memo->SetWantReturns(c.WantReturns);
      control = memo;
    } else {
      control = TEdit::Create(f.Form);
    }
    control->SetBounds(10, 10, 200, c.Memo ? 80 : 21);
    control->SetParent(f.Form);
    f.Show();
    if (c.ZeroKey) control->OnKeyDown = TKeyEvent(&sink, &TClicks::Zero);
    control->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return control->Focused(); }));
    f.Run(std::string("key ") + c.Key);
    EXPECT_EQ(clicks, c.Clicks);
    EXPECT_EQ(f.Form->ModalResult(), c.Result);
    if (memo) {
      EXPECT_EQ(memo->Lines()->Count(), c.MemoLines) << "Enter made a new line";
    }
  }
}

// The arrows move the focus among the siblings of a control that does not
// want them (buttons, a check box), forward with Right and Down, wrapping,
// TabStop or not, never into another container; an edit keeps them.
TEST(HostedInput, ArrowsMoveTheFocusAmongSiblingsThatDoNotWantThem) {
  THostedForm f;
  auto* panel = TPanel::Create(f.Form);
  panel->SetBounds(0, 0, 280, 120);
  panel->SetParent(f.Form);
  auto* first = TButton::Create(f.Form);
  first->SetBounds(10, 10, 80, 25);
  first->SetParent(panel);
  auto* check = TCheckBox::Create(f.Form);
  check->SetBounds(100, 10, 80, 25);
  check->SetCaption("Check");
  check->SetParent(panel);
  auto* edit = TEdit::Create(f.Form);
  edit->SetBounds(10, 50, 100, 21);
  edit->SetText("abc");
  edit->SetParent(panel);
  auto* last = TButton::Create(f.Form);
  last->SetBounds(120, 50, 80, 25);
  last->SetTabStop(false);
  last->SetParent(panel);
  f.Show();
  first->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return first->Focused(); }));
  const struct {
    const char* Key;
    TWinControl* Before;
    TWinControl* After;
  } steps[] = {{"Right", first, check}, {"Down", check, edit}, {"Up", last, edit},
               {"Up", first, last},     {"Left", last, edit}, {"Right", last, first}};
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.Key) + " from " + s.Before->ClassName());
    if (!s.Before->Focused()) s.Before->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return s.Before->Focused(); }));
    ASSERT_TRUE(Xdotool(std::string("key ") + s.Key));
    EXPECT_TRUE(PumpUntil([&] { return s.After->Focused(); }));
  }
  // The edit keeps its arrows: the caret moves, the focus stays.
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  auto* line = static_cast<QLineEdit*>(edit->Inner());
  line->setCursorPosition(3);
  ASSERT_TRUE(Xdotool("key Left key Left"));
  EXPECT_TRUE(PumpUntil([&] { return line->cursorPosition() == 1; }));
  EXPECT_TRUE(edit->Focused());
}

// A window procedure that answers WM_SETCURSOR itself.
class TCursorProc {
public:
  explicit TCursorProc(TControl* AControl) : FControl(AControl), FOld(AControl->WindowProc()) {
    AControl->SetWindowProc(TWndMethod(this, &TCursorProc::Proc));
  }
  ~TCursorProc() { FControl->SetWindowProc(FOld); }

private:
  void Proc(TMessage& M) {
    if (M.Msg == WM_SETCURSOR) M.Result = 1;
    else FOld(M);
  }
  TControl* FControl;
  TWndMethod FOld;
};

// WM_SETCURSOR decides the cursor over a hosted widget as the pointer moves
// in: the widget's own (an edit's I-beam) when nothing chose another, the
// control's Cursor, the arrow while it is designed, the window's when a
// WindowProc answered the message.
TEST(HostedInput, SetCursorDecidesTheCursorOverAHostedWidget) {
  const struct {
    const char* Name;
    std::function<void(TEdit*)> Set;
    bool Answers; // a WindowProc answers WM_SETCURSOR
    Qt::CursorShape Shape;
  } cases[] = {
      {"its own", [](TEdit*) {}, false, Qt::IBeamCursor},
      {"Cursor", [](TEdit* E) { E->SetCursor(crHandPoint); }, false, Qt::PointingHandCursor},
      {"Cursor back to crDefault", [](TEdit* E) { E->SetCursor(crHandPoint); E->SetCursor(crDefault); }, false,
       Qt::IBeamCursor},
      {"designed", [](TEdit* E) { E->SetDesigning(true); }, false, Qt::ArrowCursor},
      {"WindowProc answers", [](TEdit*) {}, true, Qt::ArrowCursor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THostedForm f;
    auto* edit = TEdit::Create(f.Form);
    edit->SetBounds(20, 20, 200, 24);
    edit->SetParent(f.Form);
    f.Watch(edit);
    f.Show();
    std::unique_ptr<TCursorProc> proc;
    c.Set(edit);
    if (c.Answers) proc = std::make_unique<TCursorProc>(edit);
    auto* line = static_cast<QLineEdit*>(edit->Inner());
    ASSERT_TRUE(Xdotool(Apart(f) + "mousemove --sync " + f.At({40, 12}) + " mousemove --sync " + f.At({60, 10})));
    EXPECT_TRUE(PumpUntil([&] { return line->cursor().shape() == c.Shape; })) << line->cursor().shape();
  }
}

} // namespace
} // namespace Korvane
