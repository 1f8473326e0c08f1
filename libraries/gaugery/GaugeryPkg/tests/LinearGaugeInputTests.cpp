// The linear gauge's control hand under a virtual X server: pressed on the
// hand at Min, dragged above the top of the rail, it takes Max; losing and
// getting the focus repaint the gauge; the wheel then steps it down by a
// percent a notch. A hidden or disabled hand, selected before, takes no
// wheel; hidden in the middle of a drag, it is dragged no further. A value
// that is no number on the state pin leaves the hand's for the wheel.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KRLinearGauge.h"
#include "RZValuePins.h"
#include "Korvane.MainThread.h"
#include "Vcl.StdCtrls.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"
#include "GaugeInputTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;
using namespace GaugeInputTest;

TEST(LinearGaugeInput, ControlHandDraggedToTheTopAndStepped) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 200, 300);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRLinearGauge* gauge = TKRLinearGauge::Create(form);
  gauge->SetBounds(20, 20, 60, 250);
  gauge->SetMin(20);
  gauge->SetMax(120);
  gauge->SetParent(form);
  auto* hand = TKRExternalLinearGaugeControlHandElement::Create(gauge);
  hand->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(hand));
  hand->SetValue(20);
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  // The hand must have been drawn to be hit.
  TPaintCounter counter;
  gauge->Widget()->installEventFilter(&counter);
  gauge->Invalidate();
  ASSERT_TRUE(Pump([&] { return counter.Count > 0; }));

  // A point on the hand at Min, from the live geometry.
  TCXMatrix apply;
  const TKRLinearFace face = gauge->CalcMouseParams(apply);
  TPointF p = hand->Hand()->Origin(0, face, gauge->Rail(), gauge->Scale());
  p.X += 0.1f * 2 * face.RadiusX;
  apply.TransformPoints(&p, 1);
  const TPoint onHand = gauge->ClientToScreen({int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))});
  const TPoint above = gauge->ClientToScreen({int32_t(std::lround(p.X)), 2});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(onHand) + " mousedown 1 mousemove --sync " +
                      At({onHand.X, onHand.Y - 20}) + " mousemove --sync " + At(above) + " mouseup 1"));
  EXPECT_TRUE(Pump([&] { return hand->Value() == 120; })) << hand->Value();
  EXPECT_TRUE(hand->Hand()->Selected());
  EXPECT_TRUE(Pump([&] { return gauge->Focused(); })) << "a press on a hand focuses the gauge";

  TEdit* edit = TEdit::Create(form);
  edit->SetBounds(100, 200, 80, 20);
  edit->SetParent(form);
  counter.Count = 0;
  edit->SetFocus();
  EXPECT_TRUE(Pump([&] { return !gauge->Focused() && counter.Count > 0; })) << "losing the focus repaints";
  counter.Count = 0;
  gauge->SetFocus();
  EXPECT_TRUE(Pump([&] { return gauge->Focused() && counter.Count > 0; })) << "getting it repaints";
  gauge->Widget()->removeEventFilter(&counter);

  // Five notches down over the gauge: five percent of the range less.
  const TPoint middle = gauge->ClientToScreen({30, 125});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(middle) + " click --repeat 5 --delay 20 5"));
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 115) < 1e-9; })) << hand->Value();
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

// A shown gauge of 60 x 250 (range 20 .. 120) on a focused form with one
// drawn control hand at 70, whose sent values are kept.
struct TGaugeWithControlHand {
  TForm* Form = nullptr;
  TKRLinearGauge* Gauge = nullptr;
  TKRExternalLinearGaugeControlHandElement* Hand = nullptr;
  Ref<TRZRealAndRangedSinkPin> Sink;
  std::vector<double> Sent;

  TGaugeWithControlHand() {
    Form = ShownForm(200, 300);
    Gauge = TKRLinearGauge::Create(Form);
    Gauge->SetBounds(20, 20, 60, 250);
    Gauge->SetMin(20);
    Gauge->SetMax(120);
    Gauge->SetParent(Form);
    Hand = TKRExternalLinearGaugeControlHandElement::Create(Gauge);
    Hand->Hand()->Animation()->SetEnabled(false);
    Gauge->Elements()->AddItem(static_cast<IKVLinearAnalogComponentElement*>(Hand));
    Hand->SetValue(70);
    Sink = TRZRealAndRangedSinkPin::Create(
        nullptr, nullptr, [this](TRZBasicPin*, double V, double, double, bool, bool) { Sent.push_back(V); });
    EXPECT_TRUE(Hand->StatePin()->Connect(Sink.Get()));
    Sent.clear();
    EXPECT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    // The hand must have been drawn to be hit.
    TPaintCounter counter;
    Gauge->Widget()->installEventFilter(&counter);
    Gauge->Invalidate();
    EXPECT_TRUE(Pump([&] { return counter.Count > 0; }));
    Gauge->Widget()->removeEventFilter(&counter);
  }
  ~TGaugeWithControlHand() {
    Form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  // A screen point on the hand at AShare of the range, from the live geometry.
  TPoint OnHand(float AShare) const {
    TCXMatrix apply;
    const TKRLinearFace face = Gauge->CalcMouseParams(apply);
    TPointF p = Hand->Hand()->Origin(AShare, face, Gauge->Rail(), Gauge->Scale());
    p.X += 0.1f * 2 * face.RadiusX;
    apply.TransformPoints(&p, 1);
    return Gauge->ClientToScreen({int32_t(std::lround(p.X)), int32_t(std::lround(p.Y))});
  }
  // Turns the wheel ANotches up over the gauge; waits until it has them all.
  bool Wheel(int ANotches) { return TurnWheel(Gauge, Gauge->ClientToScreen({30, 125}), ANotches); }
};

TEST(LinearGaugeInput, AHiddenOrDisabledControlHandIgnoresTheWheel) {
  const struct {
    const char* Name;
    bool Hide;
  } cases[] = {{"hidden", true}, {"disabled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGaugeWithControlHand f;
    // Selected by a click on its hand, then hidden or disabled.
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.OnHand(0.5f)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return f.Hand->Hand()->Selected() && f.Gauge->Focused(); }));
    f.Sent.clear();
    c.Hide ? f.Hand->SetVisible(false) : f.Hand->SetEnabled(false);
    ASSERT_TRUE(f.Wheel(3));
    EXPECT_EQ(f.Hand->Value(), 70) << "the hand keeps its value";
    EXPECT_TRUE(f.Sent.empty()) << "nor sends";
    // Shown and enabled again, the wheel steps it.
    f.Hand->SetVisible(true);
    f.Hand->SetEnabled(true);
    ASSERT_TRUE(f.Wheel(1));
    EXPECT_TRUE(Pump([&] { return std::fabs(f.Hand->Value() - 71) < 1e-9; })) << f.Hand->Value();
  }
}

// A value or range end that is no number on the state pin leaves the hand's.
TEST(LinearGaugeInput, AValueOrRangeThatIsNoNumberOnTheStatePinLeavesTheHandForTheWheel) {
  ExpectNoNumberOnTheStatePinLeavesTheHand<TGaugeWithControlHand>(
      70, 20, 120,
      [](TGaugeWithControlHand& f) { return Xdotool("mousemove --sync " + At(f.OnHand(0.5f)) + " click 1"); },
      [](TGaugeWithControlHand& f) { return f.Wheel(2); });
}

TEST(LinearGaugeInput, AControlHandHiddenWhileDraggedKeepsItsValue) {
  TGaugeWithControlHand f;
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.OnHand(0.5f)) + " mousedown 1 mousemove --sync " +
                      At(f.OnHand(0.6f))));
  ASSERT_TRUE(Pump([&] { return std::fabs(f.Hand->Value() - 80) < 1.5; })) << f.Hand->Value();
  const double before = f.Hand->Value();
  const size_t sent = f.Sent.size();
  f.Hand->SetVisible(false);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(f.OnHand(0.9f)) + " mouseup 1"));
  // The release handled: a wheel notch after it has arrived.
  ASSERT_TRUE(f.Wheel(1));
  EXPECT_EQ(f.Hand->Value(), before) << "a hidden hand is not dragged on";
  EXPECT_EQ(f.Sent.size(), sent) << "nor sends";
}

} // namespace
} // namespace Korvane
