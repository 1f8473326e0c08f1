// What the shell's real-input tests share (in a virtual X server under
// xdotool): a bounded wait serving both event loops and the idle updates, an xdotool command run
// while the GUI thread keeps serving, and a pointer move that waits only when
// the pointer has somewhere to go.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>

#include <string>

#include "Vcl.Forms.h"
#include "XServerTestSupport.h"

namespace Korvane {

// Turns of the program's own loop (Application->HandleMessage: a pass, and
// the idle handlers, the action lists' updates among them, when the pass
// found nothing) until ADone; an idle handler of the wait's own keeps the
// loop from sleeping, so that ADone is asked again.
template <class F> bool PumpUntil(F&& ADone, double ASeconds = 10.0) {
  struct TAwake {
    int32_t ID = Application->AddIdleHandler([](bool& AIdleDone) { AIdleDone = false; });
    ~TAwake() { Application->RemoveIdleHandler(ID); }
  } awake;
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > ASeconds * 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    Application->HandleMessage();
  }
  return true;
}

inline std::string Xdotool(const std::string& ACommand) {
  return KVRunServing(ACommand, [](const std::function<bool()>& ADone) { return PumpUntil(ADone); });
}

// --sync waits for the pointer to move: not asked when it is there already.
inline std::string MoveTo(TPoint AScreen) {
  const QPoint now = QCursor::pos();
  const bool there = now.x() == AScreen.X && now.y() == AScreen.Y;
  return std::string("xdotool mousemove ") + (there ? "" : "--sync ") + std::to_string(AScreen.X) + " " +
         std::to_string(AScreen.Y);
}

} // namespace Korvane
