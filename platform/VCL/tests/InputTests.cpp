// Real input: a virtual X server (xvfb-run) and xdotool drive a form, and
// the control sees the platform's calls, key codes and shift states. Run on
// its own, the executable starts itself again under xvfb-run.
#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

std::string Shift(TShiftState S) {
  static const char* names[] = {"Shift", "Alt", "Ctrl", "Left", "Right", "Middle", "Double"};
  std::string out;
  for (int i = 0; i < 7; ++i)
    if (S.Contains(TShiftStateItem(i))) out += (out.empty() ? "" : ",") + std::string(names[i]);
  return "[" + out + "]";
}

class TTarget : public TCustomControl {
  KV_CLASS_INLINE(TTarget, TCustomControl)
public:
  explicit TTarget(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  std::vector<std::string> Log;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
    Log.push_back("down " + std::to_string(int(B)) + " " + Shift(S) + " " + std::to_string(X) + "," +
                  std::to_string(Y));
  }
  void MouseUp(TMouseButton B, TShiftState S, int32_t X, int32_t Y) override {
    Log.push_back("up " + std::to_string(int(B)) + " " + Shift(S) + " " + std::to_string(X) + "," +
                  std::to_string(Y));
  }
  void Click() override { Log.push_back("click"); }
  void DblClick() override { Log.push_back("dblclick"); }
  bool DoMouseWheel(TShiftState S, int32_t D, TPoint) override {
    Log.push_back("wheel " + std::to_string(D) + " " + Shift(S));
    return true;
  }
  void KeyDown(uint16_t& K, TShiftState S) override { Log.push_back("keydown " + std::to_string(K) + " " + Shift(S)); }
  void KeyPress(char16_t& K) override { Log.push_back("keypress " + std::to_string(int(K))); }
};

TEST(RealInput, GesturesGiveThePlatformsCallsCodesAndShiftStates) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(50, 50, 300, 200);
  auto* t = TTarget::Create(form);
  t->SetBounds(20, 20, 100, 100);
  t->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const std::string win = std::to_string(form->Widget()->winId());
  ASSERT_TRUE(Xdotool("windowfocus --sync " + win));
  t->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return t->Focused(); }));
  const TPoint o = t->ClientOrigin();
  auto at = [&](int X, int Y) { return std::to_string(o.X + X) + " " + std::to_string(o.Y + Y); };
  // Two presses of a button make a double click only when the pointer stayed
  // within the double-click distance between them: each gesture presses away
  // from the last press of the same button, so none joins the gesture before
  // however soon it follows, and the interval is long, so the double click's
  // second press counts however late it comes.
  struct TLongDoubleClicks {
    QStyleHints* Hints = QGuiApplication::styleHints();
    const int Interval = Hints->mouseDoubleClickInterval();
    TLongDoubleClicks() { Hints->setMouseDoubleClickInterval(60000); }
    ~TLongDoubleClicks() { Hints->setMouseDoubleClickInterval(Interval); }
  } longDoubleClicks;
  // After each gesture F12, whose key-down ends its log: all of the gesture came before it.
  const std::string marker = "keydown 123 []";

  struct Gesture {
    const char* Name;
    std::string Commands;
    std::vector<std::string> Expected;
  };
  const Gesture gestures[] = {
      {"click", "mousemove --sync " + at(10, 10) + " click 1", {"down 0 [Left] 10,10", "click", "up 0 [] 10,10"}},
      {"double click",
       "mousemove --sync " + at(42, 54) + " click --repeat 2 --delay 60 1",
       {"down 0 [Left] 42,54", "click", "up 0 [] 42,54", "dblclick", "down 0 [Left,Double] 42,54", "up 0 [] 42,54"}},
      {"drag out and release",
       "mousemove --sync " + at(30, 30) + " mousedown 1 mousemove --sync " + at(180, 130) + " mouseup 1",
       {"down 0 [Left] 30,30", "up 0 [] 180,130"}},
      {"right click", "mousemove --sync " + at(5, 6) + " click 3", {"down 1 [Right] 5,6", "up 1 [] 5,6"}},
      {"wheel down", "mousemove --sync " + at(40, 40) + " click 5", {"wheel -120 []"}},
      {"wheel up", "click 4", {"wheel 120 []"}},
      {"Enter", "key Return", {"keydown 13 []", "keypress 13"}},
      {"Esc", "key Escape", {"keydown 27 []", "keypress 27"}},
      {"arrows", "key Left Up Right Down", {"keydown 37 []", "keydown 38 []", "keydown 39 []", "keydown 40 []"}},
      {"Del", "key Delete", {"keydown 46 []"}},
      {"Ctrl+Q", "key ctrl+q", {"keydown 17 [Ctrl]", "keydown 81 [Ctrl]"}},
      {"Shift+a", "key shift+a", {"keydown 16 [Shift]", "keydown 65 [Shift]", "keypress 65"}},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.Name);
    t->Log.clear();
    ASSERT_TRUE(Xdotool(g.Commands + " key F12"));
    ASSERT_TRUE(PumpUntil([&] { return !t->Log.empty() && t->Log.back() == marker; })) << ::testing::PrintToString(t->Log);
    t->Log.pop_back();
    EXPECT_EQ(t->Log, g.Expected);
  }
  form->Free();
}

// A double click on a push button clicks it twice, as two clicks would (the
// platform's buttons; OnDblClick between them), so a form whose button
// counts or sends its clicks loses none to a quick user.
TEST(RealInput, ADoubleClickOnAButtonClicksItTwice) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(50, 50, 200, 100);
  TButton* button = TButton::Create(form);
  button->SetBounds(20, 20, 75, 25);
  button->SetParent(form);
  struct TClicks {
    int Clicks = 0, Double = 0;
    void Click(TObject*) { ++Clicks; }
    void DblClick(TObject*) { ++Double; }
  } clicks;
  button->OnClick = TNotifyEvent(&clicks, &TClicks::Click);
  button->OnDblClick = TNotifyEvent(&clicks, &TClicks::DblClick);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  // However late the second press comes, it makes a double click.
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(60000);
  struct TReleases : QObject {
    int Count = 0, Doubles = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::MouseButtonRelease) ++Count;
      if (AEvent->type() == QEvent::MouseButtonDblClick) ++Doubles;
      return false;
    }
  } releases;
  button->Widget()->installEventFilter(&releases);
  const TPoint at = button->ClientToScreen({30, 12});
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(at.X) + " " + std::to_string(at.Y) +
                      " click --repeat 2 --delay 60 1"));
  // Both releases handled: the clicks they give have run.
  EXPECT_TRUE(PumpUntil([&] { return releases.Count >= 2; }));
  button->Widget()->removeEventFilter(&releases);
  hints->setMouseDoubleClickInterval(interval);
  EXPECT_EQ(releases.Doubles, 1) << "the gesture was a double click";
  EXPECT_EQ(clicks.Clicks, 2);
  EXPECT_EQ(clicks.Double, 1);
  form->Free();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
