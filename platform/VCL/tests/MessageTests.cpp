// The application loop, window handles, messages, input order, capture and
// invalidation from worker threads.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "ShownErrorsTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// These tests run the application loop on the test's own thread and check how work reaches it:
// jobs and messages from workers, posted and sent messages, mouse and key events, and repaint
// requests. Probe controls override the handlers and write short text lines or counters, which are
// compared with an expected sequence. ShiftText gives those lines a fixed spelling for modifier
// and button states. Handlers run inside passes of the loop, so a test has to drain or pump before
// it reads results. Workers capture locals by reference and are joined before those locals go.
std::string ShiftText(TShiftState S) {
  // Indexed by the ordinal of TShiftStateItem, so the order must match that enumeration. A set of
  // Left and Double hits indexes 3 and 6 and gives "[Left,Double]"; an empty set gives "[]".
  static const char* names[] = {"Shift", "Alt", "Ctrl", "Left", "Right", "Middle", "Double"};
  std::string out;
  for (int i = 0; i < 7; ++i)
    if (S.Contains(TShiftStateItem(i))) out += (out.empty() ? "" : ",") + std::string(names[i]);
  return "[" + out + "]";
}

// A custom control that logs what reaches it.
class TProbe : public TCustomControl {
  KV_CLASS_INLINE(TProbe, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  std::vector<std::string> Log;
  std::vector<TMessage> AppMessages;
  int32_t Paints = 0;
  // Count window creations and destructions, which tells a recreated window from one that was
  // merely kept.
  int32_t Creates = 0, Destroys = 0;
  TColor Fill = clRed;
  // Called by Paint when set (the threaded test records outside the object).
  std::function<void()> OnPainted;

protected:
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(ClientRect());
    // Called after the drawing and on the thread that paints, so the callback may use plain data
    // that belongs to that thread.
    if (OnPainted) OnPainted();
  }
  void CreateWnd() override {
    ++Creates;
    TCustomControl::CreateWnd();
  }
  void DestroyWnd() override {
    ++Destroys;
    TCustomControl::DestroyWnd();
  }
  // The inherited handler is not called, so a press on a probe leaves its log line and no
  // OnMouseDown event.
  void MouseDown(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
    Log.push_back("down " + std::to_string(int(B)) + " " + ShiftText(S) + " " + std::to_string(X) + "," +
                  std::to_string(Y));
  }
  void MouseUp(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
    Log.push_back("up " + std::to_string(int(B)) + " " + ShiftText(S) + " " + std::to_string(X) + "," +
                  std::to_string(Y));
  }
  void Click() override { Log.push_back("click"); }
  void DblClick() override { Log.push_back("dblclick"); }
  void CMCancelMode(TMessage& M) override {
    Log.push_back("cancelmode");
    // Passing the message on keeps the normal reaction to a lost capture; the log line only
    // records that it came.
    TCustomControl::CMCancelMode(M);
  }
  void KeyDown(uint16_t& AKey, TShiftState S) override {
    Log.push_back("keydown " + std::to_string(AKey) + " " + ShiftText(S));
    TCustomControl::KeyDown(AKey, S);
  }
  void KeyPress(char16_t& AKey) override {
    Log.push_back("keypress " + std::to_string(int(AKey)));
    TCustomControl::KeyPress(AKey);
  }
  bool DoMouseWheel(TShiftState S, int32_t D, TPoint P) override {
    Log.push_back("wheel " + std::to_string(D) + " " + ShiftText(S));
    (void)P;
    // Reports the wheel step as handled.
    return true;
  }
  void DefaultHandler(TMessage& M) override {
    // Keeps a copy of messages from WM_APP upwards and ignores the system's own, whose number a
    // test could not predict.
    if (M.Msg >= WM_APP) AppMessages.push_back(M);
  }
};

// A graphic control that logs its paints and presses.
class TPatch : public TGraphicControl {
  KV_CLASS_INLINE(TPatch, TGraphicControl)
public:
  using TGraphicControl::TGraphicControl;
  TColor Fill = clBlue;
  // Several patches can share one vector, which makes the order of paints across controls visible.
  // Null switches logging off.
  std::vector<std::string>* Log = nullptr;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Fill);
    Canvas()->FillRect(ClientRect());
    if (Log) Log->push_back(Name() + " paint");
  }
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    if (Log) Log->push_back(Name() + " down " + std::to_string(X) + "," + std::to_string(Y));
  }
};

// The form owns the probe, so a test need not free it. No handle is asked for here; tests that
// need the window call Handle themselves.
TProbe* MakeProbe(TForm* AForm, int32_t L, int32_t T, int32_t W, int32_t H) {
  TProbe* p = TProbe::Create(AForm);
  p->SetBounds(L, T, W, H);
  p->SetParent(AForm);
  return p;
}

// ---------------------------------------------------------------------------
// Application loop.

TEST(ApplicationLoop, WaitingLoopWakesForMainThreadJobsFromWorkers) {
  std::atomic<bool> ran{false};
  bool timedOut = false;
  // Bounds the test: if the wake-up fails, the timer ends the wait after 5 seconds and timedOut
  // tells that case from a real wake-up.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; });
  guard.start(5000);
  const int64_t loop = KVThreadId();
  std::thread worker([&] {
    // The job is sent only once the loop thread sleeps in its wait. Sent earlier, it could be
    // picked up before the wait began, and the test would pass without any wake-up.
    KVWaitUntil([&] { return SleepsWaitingForEvents(loop); });
    MainThreadExecute(nullptr, true, [&] { ran = true; });
  });
  // HandleMessage waits for events: only the wake-up of the queue ends the wait.
  while (!ran && !timedOut) Application->HandleMessage();
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(timedOut);
}

// A Qt modal dialog (the dialog service's message and file boxes) runs its
// own loop inside the pass that handled the click which opened it. The
// main-thread jobs, and a worker's synchronised call, run in that loop: they
// waited until the box was closed, and the relaxed timers (clocks, gauges,
// animations) stood still while it was open.
TEST(ApplicationLoop, AModalDialogsLoopInsideAPassRunsMainThreadJobs) {
  Application->DrainMessages();
  bool opened = false, timedOut = false;
  std::atomic<bool> closedByTheCall{false}, synced{false};
  std::thread worker;
  // Handled inside a pass, as a click is.
  QTimer::singleShot(0, [&] {
    QMessageBox box;
    box.setText("Waiting");
    QTimer guard;
    guard.setSingleShot(true);
    // The box is the context object, so the connection ends with it and the handler cannot touch a
    // box that has gone.
    QObject::connect(&guard, &QTimer::timeout, &box, [&] {
      timedOut = true;
      box.done(0);
    });
    guard.start(5000);
    // Started before exec, which does not return until the box closes. The synchronised call needs
    // the main thread, so it can finish while the box is open only if the box's own loop runs such
    // jobs.
    worker = std::thread([&] {
      MainThreadSynchronize([&] {
        // If the call runs after the box has closed, no modal dialog is active and closedByTheCall
        // stays false, which is the failure checked below.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          closedByTheCall = true;
          dialog->done(0);
        }
      });
      synced = true;
    });
    opened = true;
    box.exec();
  });
  // The limit of 10 seconds is longer than the 5 second guard, so a stuck call first closes the
  // box through the guard and is reported as timedOut.
  const bool ended = PumpUntil([&] { return opened && synced.load(); }, 10.0);
  // Joined before the assertion: ASSERT_TRUE leaves the function, and destroying a thread that is
  // still joinable ends the whole process.
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(closedByTheCall.load()) << "the synchronised call ran only after the box was gone";
  EXPECT_FALSE(timedOut);
}

TEST(ApplicationLoop, DrainRunsChainedWorkAndReturns) {
  int32_t steps = 0;
  // Queues itself again from inside its own run. The first call comes from outside and four more
  // from the chain, so steps ends at 5 if the drain also follows work added while it runs.
  std::function<void()> step = [&] {
    if (++steps < 5) MainThreadExecute(nullptr, true, step);
  };
  MainThreadExecute(nullptr, true, step);
  Application->DrainMessages();
  EXPECT_EQ(steps, 5);
  EXPECT_FALSE(VCLDetail::LayerWorkPending());
  // Nothing waiting: a drain takes two quiet passes and ends.
  EXPECT_EQ(Application->DrainMessages(), 2u);
}

TEST(ApplicationLoop, IdleHandlersRunOnlyWhenNothingWaits) {
  Application->DrainMessages();
  int32_t idles = 0;
  // Leaving ADone false asks for another idle call without waiting for an event, so the loop below
  // needs no timer to keep going.
  const int32_t id = Application->AddIdleHandler([&](bool& ADone) {
    ++idles;
    ADone = false; // ask again without waiting
  });
  bool ran = false;
  MainThreadExecute(nullptr, true, [&] { ran = true; });
  Application->HandleMessage(); // runs the job: no idle time
  EXPECT_TRUE(ran);
  EXPECT_EQ(idles, 0);
  // Stops at the first idle call, so a final count of exactly 1 also shows that one HandleMessage
  // runs the handler no more than once.
  for (int i = 0; i < 20 && idles == 0; ++i) Application->HandleMessage();
  // The handler refers to the local counter and must be gone before the test returns.
  Application->RemoveIdleHandler(id);
  EXPECT_EQ(idles, 1);
}

// Throws for one message number and swallows the others, so the single expected error text can
// only come from the posted message.
class FailingControl : public TCustomControl {
  KV_CLASS_INLINE(FailingControl, TCustomControl)
public:
  using TCustomControl::TCustomControl;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg == WM_APP + 7) throw EInvalidOperation("posted handler failed");
  }
};

TEST_F(FormTest, ExceptionFromAHandlerGoesToTheShowExceptionHook) {
  auto* c = FailingControl::Create(Form);
  c->SetParent(Form);
  // In place before the drain, because the exception is raised during the drain and not when the
  // message is posted.
  TShownErrors errors;
  ASSERT_TRUE(PostMessage(c->Handle(), WM_APP + 7, 0, 0));
  Application->DrainMessages();
  EXPECT_EQ(errors.Shown, std::vector<String>{"posted handler failed"});
}

// ---------------------------------------------------------------------------
// Handles.

TEST_F(FormTest, HandlesAreNeverReusedAndRecreatingKeepsTheState) {
  TProbe* p = MakeProbe(Form, 20, 30, 50, 40);
  p->SetCaption("kept");
  // Asking for the handle creates the window on demand; the count of 1 shows that asking again in
  // FindControl's check made no second one.
  const HWND first = p->Handle();
  EXPECT_EQ(FindControl(first), p);
  EXPECT_EQ(p->Creates, 1);
  p->RecreateWnd();
  const HWND second = p->Handle();
  EXPECT_NE(second, first);
  EXPECT_EQ(p->Creates, 2);
  EXPECT_EQ(p->Destroys, 1);
  // The old number must lead nowhere. If it were given out again, a message posted for the old
  // window could reach the new one.
  EXPECT_EQ(FindControl(first), nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(PostMessage(first, WM_APP, 0, 0));
  EXPECT_EQ(FindControl(second), p);
  EXPECT_EQ(p->Caption(), "kept");
  // The position, the visibility and the caption come from the control and are applied to the new
  // window.
  EXPECT_EQ(p->Widget()->geometry(), QRect(20, 30, 50, 40));
  EXPECT_TRUE(p->Widget()->isVisible());
  // A destroyed handle comes back as a new number, never an old one.
  p->DestroyHandle();
  EXPECT_FALSE(p->HandleAllocated());
  const HWND third = p->Handle();
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  p->Free();
  EXPECT_EQ(FindControl(third), nullptr);
}

// ---------------------------------------------------------------------------
// Posted messages.

TEST_F(FormTest, PostedMessagesArriveInOrderThroughTheWindowProc) {
  TProbe* p = MakeProbe(Form, 0, 0, 10, 10);
  const HWND h = p->Handle();
  for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessage(h, WM_APP + 100, i, LPARAM(i * 10)));
  ASSERT_TRUE(PostMessage(h, WM_APP + 101, 9, 0));
  EXPECT_TRUE(IsMessageWaiting(h, WM_APP + 100));
  EXPECT_TRUE(IsMessageWaiting(h, WM_APP + 101));
  EXPECT_FALSE(IsMessageWaiting(h, WM_APP + 102));
  // Refused because a message of the same number already waits for this window. The parameters 0,
  // 0 differ from those of the waiting ones, so the number and the window decide, not the content.
  EXPECT_FALSE(PostMessageUnlessWaiting(h, WM_APP + 100, 0, 0));
  Application->DrainMessages();
  // Three plain posts of one number plus one of another: PostMessage does not merge equal numbers,
  // only the unless-waiting form holds back.
  ASSERT_EQ(p->AppMessages.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p->AppMessages[i].Msg, WM_APP + 100);
    EXPECT_EQ(p->AppMessages[i].WParam, i + 1);
    EXPECT_EQ(p->AppMessages[i].LParam, LPARAM((i + 1) * 10));
  }
  EXPECT_EQ(p->AppMessages[3].Msg, WM_APP + 101);
  EXPECT_FALSE(IsMessageWaiting(h, WM_APP + 100));
  // Accepted now, since the drain has delivered what was waiting.
  EXPECT_TRUE(PostMessageUnlessWaiting(h, WM_APP + 100, 0, 0));
}

// A handler that posts its own message again (the "still updating, come back
// later" pattern) sees it in the next pass, not in a loop within this one.
class Reposter : public TCustomControl {
  KV_CLASS_INLINE(Reposter, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  // Deliveries still to come. Starting at 3, the handler posts again after the first and the
  // second delivery and stops at the third.
  int32_t Left = 3;
  std::vector<uint64_t> Passes;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg != 0x8064) return;
    Passes.push_back(Application->PassCount());
    // The mark has to be cleared before the handler runs. If it were still set, the post below
    // would be refused and the chain would end after one delivery.
    EXPECT_FALSE(IsMessageWaiting(Handle(), 0x8064)) << "counted as waiting while being handled";
    if (--Left > 0) PostMessageUnlessWaiting(Handle(), 0x8064, 0, 0);
  }
};

TEST_F(FormTest, MessageRepostedByItsHandlerComesInTheNextPass) {
  auto* r = Reposter::Create(Form);
  r->SetParent(Form);
  ASSERT_TRUE(PostMessage(r->Handle(), 0x8064, 0, 0));
  Application->DrainMessages();
  ASSERT_EQ(r->Passes.size(), 3u);
  // Strictly rising pass numbers: an equal pair would mean the repost was handled in the pass that
  // made it.
  EXPECT_LT(r->Passes[0], r->Passes[1]);
  EXPECT_LT(r->Passes[1], r->Passes[2]);
}

// $8064 posted 1,000 times post-unless-waiting from a worker: at most one
// delivery per pass, the last one after the last post.
class CoalescingTarget : public TCustomControl {
  KV_CLASS_INLINE(CoalescingTarget, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  std::map<uint64_t, int32_t> PerPass;
  // Must be set before the first message is delivered, since the handler reads through it without
  // a check.
  std::atomic<bool>* WorkerDone = nullptr;
  int32_t Deliveries = 0;
  bool LastSawDone = false;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg != 0x8064) return;
    ++Deliveries;
    ++PerPass[Application->PassCount()];
    // Overwritten at each delivery, so at the end it tells what the last one saw.
    LastSawDone = WorkerDone->load();
  }
};

TEST_F(FormTest, PostUnlessWaitingFromAWorkerDeliversAtMostOncePerPass) {
  auto* t = CoalescingTarget::Create(Form);
  t->SetParent(Form);
  std::atomic<bool> done{false};
  t->WorkerDone = &done;
  const HWND h = t->Handle();
  std::atomic<int32_t> posted{0};
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      // Marked before the last post: a delivery after it (of that post, or of
      // one still waiting when it was refused) sees the mark; one before it
      // could not.
      if (i == 999) done = true;
      // Counts accepted posts only. Each of them owes exactly one delivery, which is why the two
      // totals must be equal later, however many posts were merged.
      if (PostMessageUnlessWaiting(h, 0x8064, 0, 0)) ++posted;
      // Twenty short pauses spread over the 1,000 posts let the GUI thread run passes in between,
      // so posts meet both a waiting and an empty queue.
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 30));
  // The mark is set just before the last post, so the pump may end while that post is still to
  // come. Joining first makes sure the final drain sees it.
  worker.join();
  Application->DrainMessages();
  EXPECT_GE(t->Deliveries, 1);
  EXPECT_EQ(t->Deliveries, posted.load());
  for (const auto& [pass, count] : t->PerPass) EXPECT_LE(count, 1) << "pass " << pass;
  EXPECT_TRUE(t->LastSawDone) << "the last delivery came before the last post";
  EXPECT_FALSE(IsMessageWaiting(h, 0x8064));
}

// Kept outside the form because it is read after the form is gone.
std::atomic<int32_t> GUndoEnds{0};

class UndoForm : public TForm {
  KV_CLASS_INLINE(UndoForm, TForm)
public:
  using TForm::TForm;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg == 0x8078) ++GUndoEnds;
  }
};

TEST(PostedMessages, MessageToAFreedFormIsDropped) {
  // A global keeps its value between runs in one process, so it is reset here.
  GUndoEnds = 0;
  auto* form = UndoForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  form->Show();
  const HWND h = form->Handle();
  // Two messages are already waiting when the form goes. No pass may run between here and Free, or
  // they would be delivered and the final count would not be 0.
  ASSERT_TRUE(PostMessage(h, 0x8078, 0, 0));
  ASSERT_TRUE(PostMessage(h, 0x8078, 0, 0));
  // A worker keeps posting while the form goes.
  std::atomic<bool> stop{false};
  std::atomic<int32_t> posts{0};
  std::thread worker([&] {
    while (!stop) {
      PostMessage(h, 0x8078, 0, 0);
      ++posts;
    }
  });
  // Makes sure that posting really overlaps with the destruction, and the form is freed only after
  // the first post.
  EXPECT_TRUE(KVWaitUntil([&] { return posts.load() > 0; })) << "the worker posts";
  form->Free();
  // Drains while the worker is still posting to the dead handle, then once more after the join for
  // whatever slipped in between.
  Application->DrainMessages();
  stop = true;
  worker.join();
  Application->DrainMessages();
  EXPECT_EQ(GUndoEnds.load(), 0);
  EXPECT_FALSE(PostMessage(h, 0x8078, 0, 0));
  EXPECT_FALSE(IsMessageWaiting(h, 0x8078));
}

// Answers one message with twice its WParam and notes the thread it ran on, so both the way there
// and the way back can be checked.
class Answerer : public TCustomControl {
  KV_CLASS_INLINE(Answerer, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  std::thread::id Seen;

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg != WM_APP + 5) return;
    Seen = std::this_thread::get_id();
    M.Result = LRESULT(M.WParam * 2);
  }
};

TEST_F(FormTest, SendMessageFromAWorkerRunsOnTheGUIThreadAndAnswers) {
  auto* a = Answerer::Create(Form);
  a->SetParent(Form);
  // Taken before the worker starts, so the window is created on the GUI thread.
  const HWND h = a->Handle();
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = SendMessage(h, WM_APP + 5, 21, 0);
    done = true;
  });
  // The worker waits inside SendMessage until this thread has handled the message. Joining without
  // pumping would leave both threads waiting for each other.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(a->Seen, std::this_thread::get_id());
  // A handle that belongs to no window gives 0 at once instead of 42.
  EXPECT_EQ(SendMessage(h + 1000000, WM_APP + 5, 21, 0), 0);
}

// ---------------------------------------------------------------------------
// Mouse input.

TEST_F(FormTest, DoubleClickFollowsThePlatformOrder) {
  TProbe* p = MakeProbe(Form, 10, 10, 100, 100);
  p->Handle();
  DoubleClick(p, 5, 6);
  // The click comes before the release that completes it. The second press reports dblclick first
  // and then a down with Double in its state, and its release gives no further click.
  const std::vector<std::string> expected = {
      "down 0 [Left] 5,6", "click", "up 0 [] 5,6", "dblclick", "down 0 [Left,Double] 5,6", "up 0 [] 5,6",
  };
  EXPECT_EQ(p->Log, expected);
}

TEST_F(FormTest, ControlWithoutDoubleClicksGetsTwoPressesAndTwoClicks) {
  TProbe* p = MakeProbe(Form, 10, 10, 100, 100);
  // Without this style the second press counts as an ordinary one, so the whole first sequence
  // simply repeats.
  p->SetControlStyle(p->ControlStyle() - TControlStyle{csDoubleClicks});
  p->Handle();
  DoubleClick(p, 1, 2);
  const std::vector<std::string> expected = {
      "down 0 [Left] 1,2", "click", "up 0 [] 1,2", "down 0 [Left] 1,2", "click", "up 0 [] 1,2",
  };
  EXPECT_EQ(p->Log, expected);
}

TEST_F(FormTest, ReleaseOutsideTheControlGivesNoClickAndWheelCarriesItsDelta) {
  TProbe* p = MakeProbe(Form, 10, 10, 50, 50);
  p->Handle();
  SendMouse(p, QEvent::MouseButtonPress, 5, 5);
  // The probe is 50 wide, so x = 80 lies outside. The release still reaches it because the press
  // gave it the capture, but no click follows.
  SendMouse(p, QEvent::MouseButtonRelease, 80, 5); // dragged out, released
  {
    QWheelEvent wheel(QPointF(5, 5), p->Widget()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->Widget(), &wheel);
  }
  const std::vector<std::string> expected = {"down 0 [Left] 5,5", "up 0 [] 80,5", "wheel -120 [Shift]"};
  EXPECT_EQ(p->Log, expected);
}

// Hands a control's mouse messages to its form in form coordinates and
// drops double clicks; the rest goes to the control's own procedure.
class MouseForwarder {
public:
  MouseForwarder(TControl* AControl, TForm* AForm) : FControl(AControl), FForm(AForm) {
    // The former procedure is saved before the new one is set; the order matters because the rest
    // of the messages is passed to it. The control must outlive this object, whose destructor puts
    // the procedure back.
    FOld = AControl->WindowProc();
    AControl->SetWindowProc(TWndMethod(this, &MouseForwarder::Proc));
  }
  ~MouseForwarder() { FControl->SetWindowProc(FOld); }
  void Proc(TMessage& M) {
    if (M.Msg >= WM_MOUSEFIRST && M.Msg <= WM_MBUTTONDBLCLK) {
      // The second press of a double click arrives as a message of its own, and dropping it means
      // the form sees one press but two releases.
      if (M.Msg == WM_LBUTTONDBLCLK || M.Msg == WM_RBUTTONDBLCLK || M.Msg == WM_MBUTTONDBLCLK) return;
      // Adds the control's offset within the form: 5,7 in a control at 30,40 becomes 35,47.
      const TPoint p = FControl->ClientToParent({GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}, FForm);
      FForm->Perform(M.Msg, M.WParam, PointToLParam(p.X, p.Y));
      // Returning without calling the saved procedure is what keeps the mouse from the control
      // itself.
      return;
    }
    FOld(M);
  }

private:
  TControl* FControl;
  TForm* FForm;
  TWndMethod FOld;
};

TEST_F(FormTest, ReplacedWindowProcHandsMouseToTheFormInFormCoordinates) {
  TProbe* p = MakeProbe(Form, 30, 40, 100, 100);
  p->Handle();
  std::vector<std::string> formLog;
  struct Sink {
    std::vector<std::string>* Log;
    void Down(TObject*, TMouseButton, TShiftState S, int32_t X, int32_t Y) {
      Log->push_back("form down " + ShiftText(S) + " " + std::to_string(X) + "," + std::to_string(Y));
    }
    void Up(TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) {
      Log->push_back("form up " + std::to_string(X) + "," + std::to_string(Y));
    }
  } sink{&formLog};
  Form->OnMouseDown = TMouseEvent(&sink, &Sink::Down);
  Form->OnMouseUp = TMouseEvent(&sink, &Sink::Up);
  {
    MouseForwarder forward(p, Form);
    DoubleClick(p, 5, 7);
    // A message outside the mouse range, which must still take the path through the saved
    // procedure while the forwarder is in place.
    p->SetCaption("still handled");
  }
  const std::vector<std::string> expected = {"form down [Left] 35,47", "form up 35,47", "form up 35,47"};
  EXPECT_EQ(formLog, expected);
  EXPECT_TRUE(p->Log.empty());
  // Restored: the control's own handling is back.
  Click(p, 1, 1);
  // Down, click and up: three lines prove that the destructor restored the old procedure.
  EXPECT_EQ(p->Log.size(), 3u);
  // The handlers point into the local sink, and the form outlives this test body, so they are
  // removed.
  Form->OnMouseDown = nullptr;
  Form->OnMouseUp = nullptr;
}

TEST_F(FormTest, GraphicControlsGetTheMouseByHitTestAndPaintInZOrder) {
  std::vector<std::string> log;
  auto* below = TPatch::Create(Form);
  below->SetName("below");
  below->SetBounds(10, 10, 60, 60);
  below->Fill = clBlue;
  below->Log = &log;
  below->SetParent(Form);
  auto* above = TPatch::Create(Form);
  above->SetName("above");
  above->SetBounds(40, 40, 60, 60);
  above->Fill = clLime;
  above->Log = &log;
  above->SetParent(Form);
  Form->Repaint();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "below paint");
  EXPECT_EQ(log[1], "above paint");
  // The overlap shows the upper one.
  const QImage shot = Form->Widget()->grab().toImage();
  // 50,50 lies in both squares and shows the lime of the one created later; 20,20 lies in the
  // lower one alone.
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(0, 255, 0));
  EXPECT_EQ(shot.pixelColor(20, 20), QColor(0, 0, 255));
  log.clear();
  Click(Form, 50, 50);
  Click(Form, 20, 25);
  above->SetVisible(false);
  Click(Form, 50, 50);
  // Each press is given in the coordinates of the patch it hit: 50,50 minus 40,40 is 10,10 and
  // 20,25 minus 10,10 is 10,15. With the upper patch hidden, the same point falls to the lower one
  // as 40,40.
  const std::vector<std::string> expected = {"above down 10,10", "below down 10,15", "below down 40,40"};
  // The clicks and the hiding may cause repaints whose number is not part of this check, so those
  // lines are taken out first.
  std::erase_if(log, [](const std::string& s) { return s.find("paint") != std::string::npos; });
  EXPECT_EQ(log, expected);
}

TEST_F(FormTest, LosingTheCaptureSendsCancelModeAndOwnReleaseDoesNot) {
  TProbe* a = MakeProbe(Form, 0, 0, 50, 50);
  TProbe* b = MakeProbe(Form, 60, 0, 50, 50);
  a->Handle();
  // Lose takes the capture from the first probe in one way, and Cancel says whether the probe must
  // be told.
  struct Case {
    const char* Name;
    std::function<void()> Lose;
    bool Cancel;
  };
  const Case cases[] = {
      {"own release", [&] { SendMouse(a, QEvent::MouseButtonRelease, 1, 1); }, false},
      {"another control captures", [&] { SetCaptureControl(b); }, true},
      {"capture cleared", [&] { SetCaptureControl(nullptr); }, true},
      {"holder hidden", [&] { a->Hide(); }, true},
      {"holder disabled", [&] { a->SetEnabled(false); }, true},
      {"window destroyed", [&] { a->DestroyHandle(); }, true},
  };
  for (const Case& c : cases) {
    // The earlier case may have left the probe hidden, disabled or without a window, so these
    // calls bring it back to a usable state before the next press.
    a->Show();
    a->SetEnabled(true);
    a->Handle();
    SetCaptureControl(nullptr);
    SendMouse(a, QEvent::MouseButtonPress, 1, 1);
    ASSERT_EQ(GetCaptureControl(), a) << c.Name;
    // Cleared after the press, so a cancelmode found later can only come from Lose and not from
    // the preparation.
    a->Log.clear();
    c.Lose();
    EXPECT_NE(GetCaptureControl(), a) << c.Name;
    const bool cancelled = std::find(a->Log.begin(), a->Log.end(), "cancelmode") != a->Log.end();
    EXPECT_EQ(cancelled, c.Cancel) << c.Name;
  }
  // The capture is shared by the whole application and must not leak into the next test.
  SetCaptureControl(nullptr);
}

// ---------------------------------------------------------------------------
// Keys.

TEST_F(FormTest, KeysArriveAsVirtualKeyCodesWithShiftStates) {
  struct Case {
    int Key;
    Qt::KeyboardModifiers Mods;
    QString Text;
    std::vector<std::string> Expected;
  };
  // The code names the key and the character is separate: arrows give a keydown alone, Return
  // gives both. Text by itself does not decide it, as Ctrl+Q carries a character and still yields
  // no keypress.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, "\r", {"keydown 13 []", "keypress 13"}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", {"keydown 27 []", "keypress 27"}},
      {Qt::Key_Left, Qt::NoModifier, "", {"keydown 37 []"}},
      {Qt::Key_Up, Qt::NoModifier, "", {"keydown 38 []"}},
      {Qt::Key_Right, Qt::ShiftModifier, "", {"keydown 39 [Shift]"}},
      {Qt::Key_Down, Qt::NoModifier, "", {"keydown 40 []"}},
      {Qt::Key_Delete, Qt::NoModifier, "", {"keydown 46 []"}},
      {Qt::Key_Q, Qt::ControlModifier, "\x11", {"keydown 81 [Ctrl]"}},
      {Qt::Key_A, Qt::ShiftModifier, "A", {"keydown 65 [Shift]", "keypress 65"}},
      {Qt::Key_F5, Qt::AltModifier, "", {"keydown 116 [Alt]"}},
  };
  TProbe* p = MakeProbe(Form, 0, 0, 50, 50);
  p->Handle();
  for (const Case& c : cases) {
    p->Log.clear();
    SendKey(p, c.Key, c.Mods, c.Text);
    // The Qt key number is printed on failure, as the cases have no names.
    EXPECT_EQ(p->Log, c.Expected) << c.Key;
  }
}

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndAZeroKeySwallowsThem) {
  TProbe* p = MakeProbe(Form, 0, 0, 50, 50);
  p->Handle();
  std::vector<std::string> formLog;
  struct Sink {
    std::vector<std::string>* Log;
    uint16_t Swallow = 0;
    void KeyDown(TObject*, uint16_t& AKey, TShiftState) {
      Log->push_back("form keydown " + std::to_string(AKey));
      // The key is passed by reference, so zeroing it here is how the form tells the caller that
      // it has been used up. The default of 0 for Swallow lets real keys through.
      if (AKey == Swallow) AKey = 0;
    }
  } sink{&formLog};
  Form->OnKeyDown = TKeyEvent(&sink, &Sink::KeyDown);
  // Without KeyPreview the form sees nothing.
  SendKey(p, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_TRUE(formLog.empty());
  // The keydown carries the code 66 of the key, the same for "b" and "B", while the keypress
  // carries the character itself, 98 for the small letter.
  EXPECT_EQ(p->Log, (std::vector<std::string>{"keydown 66 []", "keypress 98"}));
  Form->SetKeyPreview(true);
  p->Log.clear();
  SendKey(p, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(formLog, std::vector<std::string>{"form keydown 66"});
  EXPECT_EQ(p->Log, (std::vector<std::string>{"keydown 66 []", "keypress 98"}));
  // The form zeroes the key: the control sees neither it nor its character.
  formLog.clear();
  p->Log.clear();
  sink.Swallow = 66;
  SendKey(p, Qt::Key_B, Qt::NoModifier, "b");
  EXPECT_EQ(formLog, std::vector<std::string>{"form keydown 66"});
  EXPECT_TRUE(p->Log.empty());
  Form->OnKeyDown = nullptr;
}

// ---------------------------------------------------------------------------
// Painting.

TEST_F(FormTest, RepaintPaintsAtOnceAndInvalidateOnceUntilPainted) {
  TProbe* p = MakeProbe(Form, 0, 0, 50, 50);
  Application->DrainMessages();
  // A baseline, since showing the control has already painted it an unspecified number of times.
  const int32_t before = p->Paints;
  p->Repaint();
  // Read without a drain in between, so Repaint must have painted before returning.
  EXPECT_EQ(p->Paints, before + 1);
  p->Invalidate();
  p->Invalidate();
  EXPECT_TRUE(p->Invalidated());
  Application->DrainMessages();
  // One for the Repaint and one for both Invalidate calls together; the second call finds the
  // request already pending.
  EXPECT_EQ(p->Paints, before + 2);
  EXPECT_FALSE(p->Invalidated());
}

// Four workers call Invalidate 100,000 times each on three controls while
// the GUI thread runs passes; the third control is freed mid-run.
TEST_F(FormTest, InvalidateFromWorkersPaintsOncePerPassAndAfterTheLastCall) {
  constexpr int Workers = 4, Calls = 100000;
  // Written by the paint callback and read by the test body, both on the GUI thread, so it needs
  // no lock. The flags and counters that the workers touch are atomic.
  struct Record {
    std::vector<uint64_t> Passes;
    bool SawAllDone = false;
    int32_t AfterFree = 0;
  };
  Record rec[3];
  std::atomic<int32_t> finished{0};
  std::atomic<bool> thirdFreed{false};
  TProbe* probes[3];
  for (int i = 0; i < 3; ++i) {
    probes[i] = MakeProbe(Form, 10 + i * 100, 10, 80, 80);
    // Records into rec instead of the probe, so the notes on the third control remain readable
    // after it has been freed.
    probes[i]->OnPainted = [&rec, &finished, &thirdFreed, i] {
      if (i == 2 && thirdFreed) ++rec[i].AfterFree;
      rec[i].Passes.push_back(Application->PassCount());
      if (finished.load() == Workers) rec[i].SawAllDone = true;
    };
  }
  Application->DrainMessages();
  // Forgets the first paints caused by showing the controls, leaving those requested by the
  // workers.
  for (Record& r : rec) r.Passes.clear();

  // Workers stop touching the third control once asked, and say so.
  std::atomic<bool> dropThird{false};
  // Counts workers that have promised not to touch the third control any more. Only at 4 may it be
  // freed, because a worker inside Invalidate would otherwise use a dead object.
  std::atomic<int32_t> dropped{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < Workers; ++w) {
    workers.emplace_back([&] {
      bool mine = true;
      for (int n = 0; n < Calls; ++n) {
        // Checked before the calls of each round, so a worker that has raised the count makes no
        // further call on the third control.
        if (mine && dropThird) {
          mine = false;
          ++dropped;
        }
        probes[0]->Invalidate();
        probes[1]->Invalidate();
        if (mine) probes[2]->Invalidate();
      }
      // A worker that finished before being asked counts itself here; without this the total could
      // stay below 4 and the control would not be freed during the run.
      if (mine) ++dropped;
      // Raised after the worker's last Invalidate. A paint that reads 4 therefore comes after the
      // last call of all of them, which is what SawAllDone records.
      ++finished;
    });
  }
  int passes = 0;
  bool freed = false;
  while (finished.load() < Workers) {
    Application->ProcessMessages();
    // Twenty passes let the third control be painted under load for a while before the workers are
    // asked to let go of it.
    if (++passes == 20) dropThird = true;
    if (!freed && dropped.load() == Workers) {
      // Requests for it may still wait in the queue: they must find nothing.
      thirdFreed = true;
      // Freed on the GUI thread between two passes, so no paint of it can be under way.
      probes[2]->Free();
      freed = true;
    }
  }
  for (auto& t : workers) t.join();
  // The workers can finish before the loop gets round to freeing, for example in fewer than 20
  // passes. The joins above guarantee that nobody uses the control now.
  if (!freed) {
    thirdFreed = true;
    probes[2]->Free();
  }
  Application->DrainMessages();

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(rec[i].Passes.empty());
    // Pass numbers must rise strictly, so two equal neighbours would mean that one pass painted
    // the control twice.
    for (size_t k = 1; k < rec[i].Passes.size(); ++k)
      EXPECT_LT(rec[i].Passes[k - 1], rec[i].Passes[k]) << "painted twice in one pass";
    EXPECT_TRUE(rec[i].SawAllDone) << "no paint after the last call";
    EXPECT_FALSE(probes[i]->Invalidated());
  }
  EXPECT_EQ(rec[2].AfterFree, 0);
}

} // namespace
} // namespace Korvane
