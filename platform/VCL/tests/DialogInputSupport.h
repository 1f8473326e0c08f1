// Shared by the tests that drive Qt's modal dialogs with real input: a user
// on a thread of its own while the GUI thread runs the dialog, looking at
// widgets on the GUI thread and acting through xdotool.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "VCLTestSupport.h"

namespace Korvane::VCLTest {

// A user at a modal Qt dialog, on a thread of its own while the GUI thread
// runs the dialog: every look at a widget is made on the GUI thread.
class TUser {
public:
  ~TUser() {
    if (FThread.joinable()) FThread.join();
  }
  template <class F> auto OnGui(F AFunction) {
    decltype(AFunction()) out{};
    QMetaObject::invokeMethod(qApp, AFunction, Qt::BlockingQueuedConnection, &out);
    return out;
  }
  void Start(std::function<void(TUser&)> ASteps) {
    FThread = std::thread([this, ASteps] {
      try {
        ASteps(*this);
      } catch (const std::exception& E) {
        Failure = E.what();
        // Nothing left waiting for a user who gave up: also a dialog that
        // opens late (a click made just before the failure), until none has
        // shown for two seconds.
        auto quiet = std::chrono::steady_clock::now();
        const auto until = quiet + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until &&
               std::chrono::steady_clock::now() - quiet < std::chrono::seconds(2)) {
          const bool closed = OnGui([] {
            bool any = false;
            for (int i = 0; i < 4; ++i)
              if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
                any = true;
              }
            return any;
          });
          if (closed) quiet = std::chrono::steady_clock::now();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
    });
  }
  void Join() { FThread.join(); }

  // Waits until ACondition holds on the GUI thread (20 s at most).
  void WaitFor(const char* AWhat, std::function<bool()> ACondition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!OnGui(ACondition)) {
      if (std::chrono::steady_clock::now() > until) {
        std::string now = OnGui([] {
          QWidget* w = QApplication::activeModalWidget();
          return std::string(w ? w->metaObject()->className() : "none") + (w && w->windowHandle() && w->windowHandle()->isExposed() ? " exposed" : "");
        });
        throw std::runtime_error(std::string("no ") + AWhat + " (the modal: " + now + ")");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The shown modal dialog of class AClass.
  QWidget* WaitForDialog(const char* AClass) {
    QWidget* found = nullptr;
    WaitFor(AClass, [&] {
      QWidget* w = QApplication::activeModalWidget();
      found = w && w->inherits(AClass) && w->windowHandle() && w->windowHandle()->isExposed() ? w : nullptr;
      return found != nullptr;
    });
    return found;
  }
  // A click at the middle of AWidget, where it is shown; a radio button's is
  // on its mark (its row reaches past its text, where a click does nothing).
  void Click(QWidget* AWidget) {
    const QPoint at = OnGui([AWidget] {
      const QRect r = AWidget->rect();
      return AWidget->mapToGlobal(qobject_cast<QRadioButton*>(AWidget) ? QPoint(r.left() + 8, r.center().y()) : r.center());
    });
    Do("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
  }
  // The dialog's button of ARole.
  QAbstractButton* Button(QWidget* ADialog, QDialogButtonBox::ButtonRole ARole) {
    return OnGui([ADialog, ARole]() -> QAbstractButton* {
      if (auto* box = ADialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == ARole) return b;
      return nullptr;
    });
  }
  void Do(const std::string& AArgs) {
    if (!Xdotool(AArgs)) throw std::runtime_error("xdotool " + AArgs + " failed");
  }
  std::string Failure;

private:
  std::thread FThread;
};

template <class T> T* Child(TUser& AUser, QWidget* ADialog, const char* AName) {
  T* w = AUser.OnGui([ADialog, AName] { return ADialog->findChild<T*>(AName); });
  if (!w) throw std::runtime_error(std::string("the dialog has no ") + AName);
  return w;
}

} // namespace Korvane::VCLTest
