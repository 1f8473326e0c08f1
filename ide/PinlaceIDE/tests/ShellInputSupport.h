// What the shell's real-input tests share (in a virtual X server under
// xdotool): a bounded wait serving both event loops and the idle updates, a
// shell command (xdotool, xclip, jq, import) run while the GUI thread keeps
// serving, and a pointer move that waits only when the pointer has somewhere
// to go.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "XServerTestSupport.h"

namespace Korvane {

// Turns of the program's own loop (Application->HandleMessage: a pass, and
// the idle handlers, the action lists' updates among them, when the pass
// found nothing) until ADone; an idle handler of the wait's own keeps the
// loop from sleeping, so that ADone is asked again.
template <class F> bool PumpUntil(F&& ADone, double ASeconds = 20.0) {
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

// ACommand's standard output, run by the shell while PumpUntil serves (at
// most ASeconds; a command still running then fails the test); its exit
// status goes to AStatus when asked for (-1 when it printed none).
inline std::string Xdotool(const std::string& ACommand, int* AStatus = nullptr, double ASeconds = 20.0) {
  std::string out = KVRunServing(AStatus ? ACommand + "; echo \"#$?\"" : ACommand,
                                 [&](const std::function<bool()>& ADone) { return PumpUntil(ADone, ASeconds); });
  if (AStatus) {
    const size_t mark = out.rfind('#');
    *AStatus = mark == std::string::npos ? -1 : std::atoi(out.c_str() + mark + 1);
    if (mark != std::string::npos) out.erase(mark);
  }
  return out;
}

// --sync waits for the pointer to move: not asked when it is there already.
inline std::string MoveTo(TPoint AScreen) {
  const QPoint now = QCursor::pos();
  const bool there = now.x() == AScreen.X && now.y() == AScreen.Y;
  return std::string("xdotool mousemove ") + (there ? "" : "--sync ") + std::to_string(AScreen.X) + " " +
         std::to_string(AScreen.Y);
}

// A left click in the middle of AButton once it is enabled. A button of an
// action shows the state of the action's last idle update: right after a
// mode change (a run started or stopped) that can be the state before it
// (Stop still disabled), and a click then does nothing.
inline void ClickWhenEnabled(TControl* AButton) {
  ASSERT_TRUE(PumpUntil([&] { return AButton->Enabled(); })) << "the button stays disabled";
  Xdotool(MoveTo(AButton->ClientToScreen(TPoint{AButton->Width() / 2, AButton->Height() / 2})) + " click 1");
}

// While it lives, every dialog asked for is kept: file dialogs go on to
// Qt's own (the user answers them); a message box fails the test and is
// answered with Cancel, unseen (nobody would answer it).
struct TWatchedDialogs : TDialogBackEnd {
  TDialogBackEnd* Previous = nullptr;
  std::mutex Lock;
  std::vector<TDialogRequest> Requests;
  TWatchedDialogs() { Previous = SetDialogBackEnd(this); }
  ~TWatchedDialogs() override { SetDialogBackEnd(Previous); }
  TDialogAnswer Run(const TDialogRequest& ARequest) override {
    {
      std::lock_guard<std::mutex> g(Lock);
      Requests.push_back(ARequest);
    }
    if (ARequest.Kind == dkMessage) {
      ADD_FAILURE() << "a message box: " << ARequest.Text;
      return TDialogAnswer::Cancel();
    }
    SetDialogBackEnd(Previous);
    TDialogAnswer a = RunDialog(ARequest);
    SetDialogBackEnd(this);
    return a;
  }
  size_t Messages() {
    std::lock_guard<std::mutex> g(Lock);
    size_t n = 0;
    for (const TDialogRequest& r : Requests) n += r.Kind == dkMessage;
    return n;
  }
};

} // namespace Korvane
