// The analog clock's control hand under a virtual X server: pressed on its
// hand and dragged to 9 o'clock it takes 09:00 and sends it on its state
// pin; the wheel then turns it back by 30 seconds a notch; the selected
// colour shows only while the clock has the focus. The wheel keeps the hand
// within [0, 0.5) of a day, whatever it held; a hidden or disabled hand takes
// neither the wheel nor a press and drag, though selected before.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KRAnalogClock.h"
#include "Korvane.MainThread.h"
#include "Vcl.StdCtrls.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"
#include "GaugeInputTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;
using namespace GaugeInputTest;

TEST(AnalogClockInput, ControlHandDraggedToNineAndTurnedWithTheWheel) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 240, 240);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRAnalogClock* clock = TKRAnalogClock::Create(form);
  clock->SetBounds(20, 20, 180, 180);
  clock->SetParent(form);
  clock->Border()->SetShape(bshEllipse);
  // The clock's own hands out of the way.
  for (TKRClockHand* h : {static_cast<TKRClockHand*>(clock->Hands()->Seconds()), clock->Hands()->Hours(),
                          clock->Hands()->Minutes()})
    h->SetVisible(false);
  auto* hand = TKRExternalClockControlHandElement::Create(clock);
  hand->Hand()->Animation()->SetEnabled(false);
  clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(hand));
  hand->SetValue(EncodeTime(3, 0, 0, 0)); // 3 o'clock
  std::vector<double> sent;
  Ref<TRZDateTimeSinkPin> sink = TRZDateTimeSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const double& AValue, bool) { sent.push_back(AValue); });
  ASSERT_TRUE(hand->StatePin()->Connect(sink.Get()));
  sent.clear();
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));

  // Points from the live geometry: where the hands turn, the radius.
  const TKVHitTestGeometry g = clock->MouseGeometry();
  const double cx = (g.Width - 1) / 2 + g.CenterX, cy = (g.Height - 1) / 2 + g.CenterY;
  const TPoint onHand = clock->ClientToScreen({int32_t(std::lround(cx + 0.5 * g.RadiusX)), int32_t(std::lround(cy))});
  ASSERT_TRUE(hand->HitTest(float(clock->ScreenToClient(onHand).X), float(clock->ScreenToClient(onHand).Y), g));
  const TPoint nine = clock->ClientToScreen({int32_t(std::lround(cx - 0.6 * g.RadiusX)), int32_t(std::lround(cy))});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(onHand) + " mousedown 1 mousemove --sync " +
                      At({onHand.X, onHand.Y + 5}) + " mousemove --sync " + At(nine) + " mouseup 1"));
  // The pointer on whole pixels, the pivot between them: within a pixel's angle of 9 o'clock.
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 0.375) < 0.002; })) << hand->Value();
  ASSERT_FALSE(sent.empty());
  EXPECT_DOUBLE_EQ(sent.back(), hand->Value());
  EXPECT_TRUE(Pump([&] { return clock->Focused(); })) << "a press on a hand focuses the clock";
  EXPECT_EQ(hand->Hand()->GetColor(), hand->Hand()->Selected() && hand->Hand()->MouseOver()
                                          ? hand->Hand()->SelectedMouseOverColor()
                                          : hand->Hand()->SelectedColor());
  // Focus elsewhere: the plain colours again.
  TEdit* edit = TEdit::Create(form);
  edit->SetBounds(0, 210, 100, 20);
  edit->SetParent(form);
  edit->SetFocus();
  EXPECT_TRUE(Pump([&] { return !clock->Focused(); }));
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(clock->ClientToScreen({5, 5}))));
  hand->MouseLeave();
  EXPECT_EQ(hand->Hand()->GetColor(), hand->Hand()->Color());
  clock->SetFocus();
  EXPECT_TRUE(Pump([&] { return clock->Focused(); }));

  // Three notches down: 90 seconds back.
  const double dragged = hand->Value();
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(clock->ClientToScreen({int32_t(cx), int32_t(cy)})) +
                      " click --repeat 3 --delay 20 5"));
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - (dragged - 3.0 / 2880)) < 1e-9; })) << hand->Value();
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

// A shown clock of 180 x 180 on a focused form, its own hands hidden, with one
// control hand whose sent values are kept.
struct TClockWithControlHand {
  TForm* Form = nullptr;
  TKRAnalogClock* Clock = nullptr;
  TKRExternalClockControlHandElement* Hand = nullptr;
  Ref<TRZDateTimeSinkPin> Sink;
  std::vector<double> Sent;

  explicit TClockWithControlHand(double AValue) {
    Form = ShownForm(240, 240);
    Clock = TKRAnalogClock::Create(Form);
    Clock->SetBounds(20, 20, 180, 180);
    Clock->SetParent(Form);
    Clock->Border()->SetShape(bshEllipse);
    for (TKRClockHand* h : {static_cast<TKRClockHand*>(Clock->Hands()->Seconds()), Clock->Hands()->Hours(),
                            Clock->Hands()->Minutes()})
      h->SetVisible(false);
    Hand = TKRExternalClockControlHandElement::Create(Clock);
    Hand->Hand()->Animation()->SetEnabled(false);
    Clock->Elements()->AddItem(static_cast<IKVClockComponentElement*>(Hand));
    Hand->SetValue(AValue);
    Sink = TRZDateTimeSinkPin::Create(nullptr, nullptr,
                                      [this](TRZBasicPin*, const double& V, bool) { Sent.push_back(V); });
    EXPECT_TRUE(Hand->StatePin()->Connect(Sink.Get()));
    Sent.clear();
    EXPECT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
  }
  ~TClockWithControlHand() {
    Form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  // The screen point AShare of the radius out from the centre towards 3 o'clock
  // (or 9 o'clock for a negative share), from the live geometry.
  TPoint Across(double AShare) const {
    const TKVHitTestGeometry g = Clock->MouseGeometry();
    const double cx = (g.Width - 1) / 2 + g.CenterX, cy = (g.Height - 1) / 2 + g.CenterY;
    return Clock->ClientToScreen({int32_t(std::lround(cx + AShare * g.RadiusX)), int32_t(std::lround(cy))});
  }
  // Turns the wheel ANotches (up when positive) over the clock's centre and
  // waits until the clock has received them all.
  bool Wheel(int ANotches) { return TurnWheel(Clock, Across(0), ANotches); }
};

TEST(AnalogClockInput, TheWheelKeepsTheControlHandWithinHalfADay) {
  const struct {
    const char* Name;
    double Start;
    int Notches;
    double Expected;
  } cases[] = {
      {"one notch up from the last before noon wraps to 0", 0.5 - 1.0 / 2880, 1, 0},
      {"one notch down from 0 wraps to the last before noon", 0, -1, 0.5 - 1.0 / 2880},
      {"a value with a date keeps only its place on the dial", 45000.25, 1, 0.25 + 1.0 / 2880},
      {"an afternoon keeps its place on the dial", 0.75, -2, 0.25 - 2.0 / 2880},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TClockWithControlHand f(c.Start);
    f.Hand->Hand()->SetSelected(true);
    ASSERT_TRUE(f.Wheel(c.Notches));
    ASSERT_TRUE(Pump([&] { return f.Sent.size() == size_t(std::abs(c.Notches)); })) << f.Sent.size();
    EXPECT_NEAR(f.Hand->Value(), c.Expected, 1e-9);
    EXPECT_GE(f.Hand->Value(), 0);
    EXPECT_LT(f.Hand->Value(), 0.5);
    EXPECT_EQ(f.Sent.back(), f.Hand->Value());
  }
}

TEST(AnalogClockInput, AHiddenOrDisabledControlHandTakesNeitherTheWheelNorADrag) {
  const struct {
    const char* Name;
    bool Hide;
  } cases[] = {{"hidden", true}, {"disabled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TClockWithControlHand f(EncodeTime(3, 0, 0, 0));
    // Selected by a click on its hand, then hidden or disabled.
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.Across(0.5)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return f.Hand->Hand()->Selected() && f.Clock->Focused(); }));
    c.Hide ? f.Hand->SetVisible(false) : f.Hand->SetEnabled(false);
    ASSERT_TRUE(f.Wheel(3));
    // A press where the hand lies, dragged to 9 o'clock.
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.Across(0.5)) + " mousedown 1 mousemove --sync " +
                        At(f.Across(0.2)) + " mousemove --sync " + At(f.Across(-0.6)) + " mouseup 1"));
    TWheelCounter counter;
    f.Clock->Widget()->installEventFilter(&counter);
    ASSERT_TRUE(Xdotool("click 4"));
    ASSERT_TRUE(Pump([&] { return counter.Count > 0; })) << "the input so far has been handled";
    f.Clock->Widget()->removeEventFilter(&counter);
    EXPECT_DOUBLE_EQ(f.Hand->Value(), 0.125) << "the hand keeps its place";
    EXPECT_TRUE(f.Sent.empty()) << "nor sends";
    // Shown and enabled again, a click selects it and the wheel turns it.
    f.Hand->SetVisible(true);
    f.Hand->SetEnabled(true);
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.Across(0.5)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return f.Hand->Hand()->Selected(); }));
    ASSERT_TRUE(f.Wheel(1));
    EXPECT_TRUE(Pump([&] { return std::fabs(f.Hand->Value() - (0.125 + 1.0 / 2880)) < 1e-9; }))
        << f.Hand->Value();
  }
}

} // namespace
} // namespace Korvane
