// The angular gauge's control hand under a virtual X server: pressed on its
// needle, dragged straight above the dial's centre, it takes the middle of
// the range; the wheel then steps it by a percent. Hidden or disabled, a hand
// selected before takes no wheel; hidden in the middle of a drag, it is
// dragged no further. A hand with a range of its own from a higher
// Min to a lower Max shows and takes its value along the scale. A value that
// is no number on the state pin leaves the hand's for the wheel. Run on its
// own, the executable starts itself again under xvfb-run.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "KRAngularGauge.h"
#include "Korvane.MainThread.h"
#include "RZValuePins.h"
#include "Vcl.StdCtrls.h"
#include "VCLTestSupport.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"
#include "GaugeInputTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;
using namespace GaugeInputTest;

TEST(AngularGaugeInput, ControlHandDraggedAndTurnedWithTheWheel) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 240, 240);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRAngularGauge* gauge = TKRAngularGauge::Create(form);
  gauge->SetBounds(20, 20, 160, 160);
  gauge->SetParent(form);
  auto* hand = TKRExternalGaugeControlHandElement::Create(gauge);
  hand->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(hand));
  hand->SetValue(0); // pointing to the lower left, 135 degrees
  // A second control hand, selected before, pointing to the lower right.
  auto* other = TKRExternalGaugeControlHandElement::Create(gauge);
  other->Hand()->Animation()->SetEnabled(false);
  gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(other));
  other->SetValue(100);
  other->Hand()->SetSelected(true);
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));

  // A point on the needle, from the live geometry: 40 pixels out along 135 degrees.
  const auto g = gauge->Geometry();
  const double a = hand->Hand()->GetCurrentAngle() * M_PI / 180;
  const TPoint onNeedle = gauge->ClientToScreen(
      {int32_t(std::lround(g.CX + 40 * std::cos(a))), int32_t(std::lround(g.CY + 40 * std::sin(a)))});
  ASSERT_TRUE(hand->HitTest(float(gauge->ScreenToClient(onNeedle).X), float(gauge->ScreenToClient(onNeedle).Y),
                            gauge->MouseGeometry()));
  const TPoint above = gauge->ClientToScreen({int32_t(std::lround(g.CX)), 12});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(onNeedle) + " mousedown 1 mousemove --sync " +
                      At({onNeedle.X + 5, onNeedle.Y - 5}) + " mousemove --sync " + At(above) + " mouseup 1"));
  // The pivot lies at 79.5, the pointer on whole pixels: within half a pixel's angle.
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 50) < 0.5; })) << hand->Value();
  EXPECT_TRUE(hand->Hand()->Selected());
  EXPECT_FALSE(other->Hand()->Selected()) << "a press on one hand unselects the others";
  EXPECT_EQ(other->Value(), 100);
  EXPECT_TRUE(Pump([&] { return gauge->Focused(); })) << "a press on a hand focuses the gauge";

  // Losing and getting the focus repaint (the selected colours show only while focused).
  TEdit* edit = TEdit::Create(form);
  edit->SetBounds(0, 200, 100, 20);
  edit->SetParent(form);
  TPaintCounter counter;
  gauge->Widget()->installEventFilter(&counter);
  counter.Count = 0;
  edit->SetFocus();
  EXPECT_TRUE(Pump([&] { return !gauge->Focused() && counter.Count > 0; }));
  counter.Count = 0;
  gauge->SetFocus();
  EXPECT_TRUE(Pump([&] { return gauge->Focused() && counter.Count > 0; }));
  gauge->Widget()->removeEventFilter(&counter);

  // Ten notches up: ten percent of the range more.
  const double dragged = hand->Value();
  ASSERT_TRUE(Xdotool("click --repeat 10 --delay 20 4"));
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - (dragged + 10)) < 1e-9; })) << hand->Value();
  EXPECT_EQ(other->Value(), 100) << "the unselected hand ignores the wheel";
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

// A shown gauge of 160 x 160 on a focused form with one control hand at 50
// (its needle straight up), whose sent values are kept.
struct TGaugeWithControlHand {
  TForm* Form = nullptr;
  TKRAngularGauge* Gauge = nullptr;
  TKRExternalGaugeControlHandElement* Hand = nullptr;
  Ref<TRZRealAndRangedSinkPin> Sink;
  std::vector<double> Sent;

  TGaugeWithControlHand() {
    Form = ShownForm(240, 240);
    Gauge = TKRAngularGauge::Create(Form);
    Gauge->SetBounds(20, 20, 160, 160);
    Gauge->SetParent(Form);
    Hand = TKRExternalGaugeControlHandElement::Create(Gauge);
    Hand->Hand()->Animation()->SetEnabled(false);
    Gauge->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(Hand));
    Hand->SetValue(50);
    Sink = TRZRealAndRangedSinkPin::Create(
        nullptr, nullptr, [this](TRZBasicPin*, double AValue, double, double, bool, bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(Hand->StatePin()->Connect(Sink.Get()));
    Sent.clear();
    EXPECT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
  }
  ~TGaugeWithControlHand() {
    Form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  // The screen point ADx, ADy (client units) off the dial's centre.
  TPoint FromCentre(double ADx, double ADy) const {
    const auto g = Gauge->Geometry();
    return Gauge->ClientToScreen({int32_t(std::lround(g.CX + ADx)), int32_t(std::lround(g.CY + ADy))});
  }
};

TEST(AngularGaugeInput, AHiddenOrDisabledControlHandIgnoresTheWheelAsItIgnoresTheDrag) {
  const struct {
    const char* Name;
    bool Hide;
  } cases[] = {{"hidden", true}, {"disabled", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGaugeWithControlHand f;
    TKRAngularGauge* gauge = f.Gauge;
    TKRExternalGaugeControlHandElement* hand = f.Hand;
    // Selected by a click on its needle (straight up at 50), then hidden or disabled.
    const TPoint onNeedle = f.FromCentre(0, -40);
    // No --sync: the pointer may already be there (a synced move waits for a motion).
    ASSERT_TRUE(Xdotool("mousemove " + At(onNeedle) + " click 1"));
    ASSERT_TRUE(Pump([&] { return hand->Hand()->Selected() && gauge->Focused(); }));
    c.Hide ? hand->SetVisible(false) : hand->SetEnabled(false);
    TWheelCounter counter;
    gauge->Widget()->installEventFilter(&counter);
    ASSERT_TRUE(Xdotool("click --repeat 3 --delay 20 4"));
    ASSERT_TRUE(Pump([&] { return counter.Count >= 3; }));
    gauge->Widget()->removeEventFilter(&counter);
    EXPECT_EQ(hand->Value(), 50) << "the hand does not turn";
    EXPECT_TRUE(f.Sent.empty()) << "nor sends";
    // Shown and enabled again, the wheel turns it.
    hand->SetVisible(true);
    hand->SetEnabled(true);
    ASSERT_TRUE(Xdotool("click 4"));
    EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 51) < 1e-9; })) << hand->Value();
  }
}

// A value or range end that is no number on the state pin leaves the hand's
// (its needle straight up at 50, where the click and the wheel go).
TEST(AngularGaugeInput, AValueOrRangeThatIsNoNumberOnTheStatePinLeavesTheHandForTheWheel) {
  ExpectNoNumberOnTheStatePinLeavesTheHand<TGaugeWithControlHand>(
      50, 0, 100,
      [](TGaugeWithControlHand& f) { return Xdotool("mousemove " + At(f.FromCentre(0, -40)) + " click 1"); },
      [](TGaugeWithControlHand& f) { return TurnWheel(f.Gauge, f.FromCentre(0, -40), 2); });
}

TEST(AngularGaugeInput, AControlHandWithAReversedRangeIsDrawnAtItsValueAndDragged) {
  TGaugeWithControlHand f;
  TKRAngularGauge* gauge = f.Gauge;
  TKRExternalGaugeControlHandElement* hand = f.Hand;
  // Its own range from 100 at the scale's start down to 0 at its end.
  hand->Range()->SetEnabled(true);
  hand->Range()->SetMin(100);
  hand->Range()->SetMax(0);
  hand->SetValue(25); // three quarters along the scale
  f.Sent.clear();

  // Where 25 lies on this range: 40 pixels out along the scale's angle for it.
  const auto g = gauge->Geometry();
  TKRAngularGaugeScale* scale = gauge->Scale();
  const double a = (scale->StartAngle() + scale->Sweep() * (25.0 - 100) / (0 - 100)) * M_PI / 180;
  const TPoint onNeedle = gauge->ClientToScreen(
      {int32_t(std::lround(g.CX + 40 * std::cos(a))), int32_t(std::lround(g.CY + 40 * std::sin(a)))});
  const TPoint above = gauge->ClientToScreen({int32_t(std::lround(g.CX)), 12});
  ASSERT_TRUE(Xdotool("mousemove " + At(onNeedle) + " mousedown 1 mousemove --sync " +
                      At({onNeedle.X - 5, onNeedle.Y}) + " mousemove --sync " + At(above) + " mouseup 1"));
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 50) < 0.5; })) << hand->Value();
  EXPECT_TRUE(hand->Hand()->Selected()) << "the press found the hand where its value lies";
  ASSERT_FALSE(f.Sent.empty());
  EXPECT_EQ(f.Sent.back(), hand->Value());
  // The hand now points straight up, where the drag left it.
  EXPECT_NEAR(hand->Hand()->GetCurrentAngle(), 270, 1);
}

TEST(AngularGaugeInput, AControlHandHiddenWhileDraggedKeepsItsValue) {
  TGaugeWithControlHand f;
  TKRAngularGauge* gauge = f.Gauge;
  TKRExternalGaugeControlHandElement* hand = f.Hand;
  // Pressed on its needle (straight up at 50), dragged a little to the right.
  const TPoint onNeedle = f.FromCentre(0, -40);
  ASSERT_TRUE(Xdotool("mousemove " + At(onNeedle) + " mousedown 1 mousemove --sync " +
                      At({onNeedle.X + 20, onNeedle.Y})));
  ASSERT_TRUE(Pump([&] { return hand->Value() > 55; })) << hand->Value();
  const double before = hand->Value();
  const size_t count = f.Sent.size();
  hand->SetVisible(false);
  // On to the lower right, released, then a wheel notch that marks all of it handled.
  const TPoint lowerRight = f.FromCentre(40, 30);
  TWheelCounter counter;
  gauge->Widget()->installEventFilter(&counter);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(lowerRight) + " mouseup 1 click 4"));
  ASSERT_TRUE(Pump([&] { return counter.Count > 0; }));
  gauge->Widget()->removeEventFilter(&counter);
  EXPECT_EQ(hand->Value(), before) << "a hidden hand is not dragged on";
  EXPECT_EQ(f.Sent.size(), count) << "nor sends";
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
