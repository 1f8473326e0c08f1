// Shared by the real-input tests of hosted controls (run under the virtual X
// server of their test main): a KeyPreview form that logs the events of a
// watched control in order, and one table row's run through keys, clicks,
// the wheel, a right click and a design-time WindowProc.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane::VCLTest {

class THostedForm {
public:
  THostedForm() {
    Form = TForm::Create(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(60, 60, 420, 300);
    Form->SetKeyPreview(true);
    Form->OnKeyDown = TKeyEvent(this, &THostedForm::FormKeyDown);
    Form->OnKeyPress = TKeyPressEvent(this, &THostedForm::FormKeyPress);
    Helper = TEdit::Create(Form);
    Helper->SetBounds(300, 250, 100, 21);
    Helper->SetParent(Form);
    Menu = TPopupMenu::Create(Form);
    auto* item = TMenuItem::Create(Menu);
    item->SetCaption("Run");
    item->OnClick = TNotifyEvent(this, &THostedForm::MenuClick);
    Menu->Items()->Add(item);
  }
  ~THostedForm() {
    Form->Free();
    Application->DrainMessages();
  }

  void Watch(TWinControl* AControl) {
    Control = AControl;
    AControl->OnKeyDown = TKeyEvent(this, &THostedForm::KeyDown);
    AControl->OnKeyPress = TKeyPressEvent(this, &THostedForm::KeyPress);
    AControl->OnMouseDown = TMouseEvent(this, &THostedForm::MouseDown);
    AControl->OnMouseUp = TMouseEvent(this, &THostedForm::MouseUp);
    AControl->OnClick = TNotifyEvent(this, &THostedForm::Clicked);
    AControl->OnDblClick = TNotifyEvent(this, &THostedForm::DoubleClicked);
    AControl->OnMouseWheel = TMouseWheelEvent(this, &THostedForm::Wheel);
    AControl->SetPopupMenu(Menu);
  }

  void Show() {
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    ASSERT_TRUE(PumpUntil([&] { return Form->Widget()->isActiveWindow(); }));
  }

  // Runs the xdotool commands, then F12, and answers what the log got before
  // F12's key-down (AUntil: instead of F12, waits for that entry).
  std::vector<std::string> Run(const std::string& ACommands, const std::string& AUntil = "") {
    Log.clear();
    const std::string until = AUntil.empty() ? "form keydown 123" : AUntil;
    EXPECT_TRUE(Xdotool(ACommands + (AUntil.empty() ? " key F12" : "")));
    EXPECT_TRUE(PumpUntil([&] { return std::find(Log.begin(), Log.end(), until) != Log.end(); }))
        << ::testing::PrintToString(Log);
    std::vector<std::string> out;
    for (const std::string& s : Log) {
      if (AUntil.empty() && s == until) break;
      out.push_back(s);
    }
    return out;
  }
  std::vector<std::string> Type(const std::string& AKeys, const std::string& AUntil = "") {
    return Run("key --delay 20 " + AKeys, AUntil.empty() ? "" : AUntil);
  }
  std::string At(TPoint AClient) const {
    const TPoint p = Control->ClientToScreen(AClient);
    return std::to_string(p.X) + " " + std::to_string(p.Y);
  }

  TForm* Form;
  TEdit* Helper;
  TPopupMenu* Menu;
  TWinControl* Control = nullptr;
  std::vector<std::string> Log;

private:
  void FormKeyDown(TObject*, uint16_t& K, TShiftState) {
    Log.push_back("form keydown " + std::to_string(K));
    if (K == 'X') K = 0;
  }
  void FormKeyPress(TObject*, char16_t& K) {
    Log.push_back("form keypress " + std::to_string(int(K)));
    if (K == u'z') K = 0;
  }
  void KeyDown(TObject*, uint16_t& K, TShiftState) { Log.push_back("keydown " + std::to_string(K)); }
  void KeyPress(TObject*, char16_t& K) { Log.push_back("keypress " + std::to_string(int(K))); }
  void MouseDown(TObject*, TMouseButton B, TShiftState S, int32_t, int32_t) {
    Log.push_back("down " + std::to_string(int(B)) + (S.Contains(ssDouble) ? " double" : ""));
  }
  void MouseUp(TObject*, TMouseButton B, TShiftState, int32_t, int32_t) {
    Log.push_back("up " + std::to_string(int(B)));
  }
  void Clicked(TObject*) { Log.push_back("click"); }
  void DoubleClicked(TObject*) { Log.push_back("dblclick"); }
  void Wheel(TObject*, TShiftState, int32_t D, TPoint, bool&) { Log.push_back("wheel " + std::to_string(D)); }
  void MenuClick(TObject*) { Log.push_back("menu item"); }
};

// A design-time window procedure: keeps the mouse (messages 512-521) from
// the control, hands everything else to the one it replaced.
class TDesignProc {
public:
  explicit TDesignProc(TControl* AControl) : FControl(AControl), FOld(AControl->WindowProc()) {
    AControl->SetWindowProc(TWndMethod(this, &TDesignProc::Proc));
  }
  ~TDesignProc() { FControl->SetWindowProc(FOld); }
  int32_t Kept = 0;

private:
  void Proc(TMessage& M) {
    if (M.Msg >= WM_MOUSEFIRST && M.Msg <= WM_MBUTTONDBLCLK) {
      ++Kept;
      return;
    }
    FOld(M);
  }
  TControl* FControl;
  TWndMethod FOld;
};

struct THostedRow {
  const char* Name;
  std::function<TWinControl*(TForm*)> Make;
  std::vector<std::string> Keys;        // what "a x z Left Right Home End Return Escape" logs
  std::vector<std::string> Click;       // a left click (empty: not tried)
  std::vector<std::string> DoubleClick; // a double click
  // The control's state the widget's own reaction to a click would change.
  std::function<std::string(TWinControl*)> State;
  // Where clicks go (client coordinates; default: the middle).
  std::function<TPoint(TWinControl*)> ClickAt = nullptr;
};

// Visible menus other than AOurs (Qt's own context menu would be one).
inline int ForeignMenus(QWidget* AOurs) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMenu*>(w) && w->isVisible() && w != AOurs) ++n;
  return n;
}

// A middle click on the helper edit: the next left press starts a gesture of
// its own (a press of another button ends a double click).
inline std::string Apart(const THostedForm& AForm) {
  const TPoint p = AForm.Helper->ClientToScreen({50, 10});
  return "mousemove --sync " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click 2 ";
}

inline void RunHostedRow(const THostedRow& ARow) {
  THostedForm f;
  TWinControl* c = ARow.Make(f.Form);
  c->SetBounds(20, 20, 200, 120);
  f.Watch(c);
  f.Show();
  c->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return c->Focused(); }));
  EXPECT_EQ(f.Type("a x z Left Right Home End Return Escape"), ARow.Keys) << "keys";
  const TPoint at = ARow.ClickAt ? ARow.ClickAt(c) : TPoint{c->Width() / 2, c->Height() / 2};
  const std::string move = "mousemove --sync " + f.At(at);
  if (!ARow.Click.empty()) {
    EXPECT_EQ(f.Run(move + " click 1"), ARow.Click) << "click";
    EXPECT_EQ(f.Run(Apart(f) + move + " click --repeat 2 --delay 80 1"),
              ARow.DoubleClick)
        << "double click";
  }
  // (mousemove --sync waits for a motion: each gesture moves the pointer.)
  EXPECT_EQ(f.Run("mousemove --sync " + f.At({at.X + 2, at.Y + 1}) + " click 5"), (std::vector<std::string>{"wheel -120"}))
      << "wheel";

  // A right click pops up the control's menu (never Qt's); its item runs.
  f.Log.clear();
  ASSERT_TRUE(Xdotool("mousemove --sync " + f.At({at.X + 1, at.Y + 2}) + " click 3"));
  ASSERT_TRUE(PumpUntil([&] { return f.Menu->PopupWidget() != nullptr; })) << "the control's popup menu shows";
  auto* menu = static_cast<QMenu*>(f.Menu->PopupWidget());
  ASSERT_TRUE(PumpUntil([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); }));
  EXPECT_EQ(ForeignMenus(menu), 0) << "no menu of Qt's own";
  const QRect item = menu->actionGeometry(menu->actions().at(0));
  const QPoint p = menu->mapToGlobal(item.center());
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1"));
  EXPECT_TRUE(PumpUntil([&] { return std::find(f.Log.begin(), f.Log.end(), "menu item") != f.Log.end(); }))
      << ::testing::PrintToString(f.Log);
  ASSERT_TRUE(PumpUntil([&] { return f.Menu->PopupWidget() == nullptr; }));

  // A design-time WindowProc that keeps the mouse stops the widget's own
  // reaction: no focus, no caret, no toggle, no movement.
  f.Helper->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return f.Helper->Focused(); }));
  const std::string before = ARow.State(c);
  {
    TDesignProc design(c);
    const auto log = f.Run(move + " click 1 " + Apart(f) + move + " click --repeat 2 --delay 80 1");
    EXPECT_EQ(log, (std::vector<std::string>{})) << "design click";
    EXPECT_GE(design.Kept, 5) << "the presses, releases and double click reached the design proc";
    EXPECT_TRUE(f.Helper->Focused()) << "the focus stayed where it was";
    EXPECT_FALSE(c->Focused());
    EXPECT_EQ(ARow.State(c), before) << "the widget did not react";
  }
}

} // namespace Korvane::VCLTest
