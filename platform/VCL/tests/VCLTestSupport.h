// Shared by the VCL tests: bounded waits on the GUI loop, whether the GUI
// thread sleeps waiting for events, Qt input sent to a control's window, and
// a form fixture that frees what a test made.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <string>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Vcl.Forms.h"
#include "WaitTestSupport.h"

namespace Korvane::VCLTest {

// Runs GUI passes until APredicate holds or ASeconds pass; answers APredicate.
inline bool PumpUntil(const std::function<bool()>& APredicate, double ASeconds = 5.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ASeconds);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Whether the thread ATid (KVThreadId) sleeps in the event loop's wait for
// events: a worker that posts only then shows that the post wakes the loop,
// which a post made before the loop looks finds anyway.
inline bool SleepsWaitingForEvents(int64_t ATid) {
  return KVSleepsInSyscall(ATid, SYS_poll) || KVSleepsInSyscall(ATid, SYS_ppoll);
}

// Mouse input as Qt delivers it to the window of AWin, at (X, Y) of its
// client area.
inline void SendMouse(TWinControl* AWin, QEvent::Type AType, int X, int Y,
                      Qt::MouseButton AButton = Qt::LeftButton, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
  QWidget* w = AWin->Widget();
  const QPointF local(X, Y);
  Qt::MouseButtons buttons = Qt::NoButton;
  if (AType == QEvent::MouseButtonPress || AType == QEvent::MouseButtonDblClick) buttons = AButton;
  QMouseEvent ev(AType, local, w->mapToGlobal(local), AType == QEvent::MouseMove ? Qt::NoButton : AButton,
                 buttons, AMods);
  QApplication::sendEvent(w, &ev);
}

// Runs xdotool with the arguments (real input under a virtual X server).
inline bool Xdotool(const std::string& AArgs) { return std::system(("xdotool " + AArgs).c_str()) == 0; }

// Shows AForm and gives it the keyboard (real input: its X window focused).
inline void ShowFocused(TForm* AForm) {
  AForm->Show();
  ASSERT_TRUE(PumpUntil([&] { return AForm->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(AForm->Widget()->winId())));
  ASSERT_TRUE(PumpUntil([&] { return AForm->Widget()->isActiveWindow(); }));
}
// A screen point as xdotool takes it: "x y".
inline std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

inline void Click(TWinControl* AWin, int X, int Y) {
  SendMouse(AWin, QEvent::MouseButtonPress, X, Y);
  SendMouse(AWin, QEvent::MouseButtonRelease, X, Y);
}

// A double click in Qt's order: press, release, double-click, release.
inline void DoubleClick(TWinControl* AWin, int X, int Y) {
  SendMouse(AWin, QEvent::MouseButtonPress, X, Y);
  SendMouse(AWin, QEvent::MouseButtonRelease, X, Y);
  SendMouse(AWin, QEvent::MouseButtonDblClick, X, Y);
  SendMouse(AWin, QEvent::MouseButtonRelease, X, Y);
}

inline void SendKey(TWinControl* AWin, int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier,
                    const QString& AText = QString()) {
  QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
  QApplication::sendEvent(AWin->Widget(), &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
  QApplication::sendEvent(AWin->Widget(), &release);
}

// A shown 320x240 form; everything it owns goes with it.
class FormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBounds(10, 10, 320, 240);
    Form->Show();
    ASSERT_TRUE(PumpUntil([this] {
      return Form->Widget() && Form->Widget()->windowHandle() && Form->Widget()->windowHandle()->isExposed();
    }));
    Application->DrainMessages();
  }
  void TearDown() override {
    FreeAndNil(Form);
    Application->DrainMessages();
  }
  TForm* Form = nullptr;
};

} // namespace Korvane::VCLTest
