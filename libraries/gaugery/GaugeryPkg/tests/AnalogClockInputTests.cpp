// The analog clock's control hand under a virtual X server: pressed on its
// hand and dragged to 9 o'clock it takes 09:00 and sends it on its state
// pin; the wheel then turns it back by 30 seconds a notch; the selected
// colour shows only while the clock has the focus.
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

#include "KRAnalogClock.h"
#include "Korvane.MainThread.h"
#include "Vcl.StdCtrls.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

std::string XY(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

bool PumpFor(const std::function<bool()>& ACondition) {
  return PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ACondition();
  }, 5.0);
}

TEST(AnalogClockInput, ControlHandDraggedToNineAndTurnedWithTheWheel) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 240, 240);
  form->Show();
  ASSERT_TRUE(PumpFor([&] { return form->Widget()->windowHandle()->isExposed(); }));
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
  ASSERT_TRUE(Xdotool("mousemove --sync " + XY(onHand) + " mousedown 1 mousemove --sync " +
                      XY({onHand.X, onHand.Y + 5}) + " mousemove --sync " + XY(nine) + " mouseup 1"));
  // The pointer on whole pixels, the pivot between them: within a pixel's angle of 9 o'clock.
  EXPECT_TRUE(PumpFor([&] { return std::fabs(hand->Value() - 0.375) < 0.002; })) << hand->Value();
  ASSERT_FALSE(sent.empty());
  EXPECT_DOUBLE_EQ(sent.back(), hand->Value());
  EXPECT_TRUE(PumpFor([&] { return clock->Focused(); })) << "a press on a hand focuses the clock";
  EXPECT_EQ(hand->Hand()->GetColor(), hand->Hand()->Selected() && hand->Hand()->MouseOver()
                                          ? hand->Hand()->SelectedMouseOverColor()
                                          : hand->Hand()->SelectedColor());
  // Focus elsewhere: the plain colours again.
  TEdit* edit = TEdit::Create(form);
  edit->SetBounds(0, 210, 100, 20);
  edit->SetParent(form);
  edit->SetFocus();
  EXPECT_TRUE(PumpFor([&] { return !clock->Focused(); }));
  ASSERT_TRUE(Xdotool("mousemove --sync " + XY(clock->ClientToScreen({5, 5}))));
  hand->MouseLeave();
  EXPECT_EQ(hand->Hand()->GetColor(), hand->Hand()->Color());
  clock->SetFocus();
  EXPECT_TRUE(PumpFor([&] { return clock->Focused(); }));

  // Three notches down: 90 seconds back.
  const double dragged = hand->Value();
  ASSERT_TRUE(Xdotool("mousemove --sync " + XY(clock->ClientToScreen({int32_t(cx), int32_t(cy)})) +
                      " click --repeat 3 --delay 20 5"));
  EXPECT_TRUE(PumpFor([&] { return std::fabs(hand->Value() - (dragged - 3.0 / 2880)) < 1e-9; })) << hand->Value();
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
