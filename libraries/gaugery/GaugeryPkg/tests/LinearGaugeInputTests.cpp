// The linear gauge's control hand under a virtual X server: pressed on the
// hand at Min, dragged above the top of the rail, it takes Max; losing and
// getting the focus repaint the gauge; the wheel then steps it down by a
// percent a notch.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

#include "KRLinearGauge.h"
#include "Korvane.MainThread.h"
#include "Vcl.StdCtrls.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

class TPaintCounter : public QObject {
public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

bool Pump(const std::function<bool()>& ACondition) {
  return PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ACondition();
  }, 5.0);
}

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
  ASSERT_TRUE(Pump([&] { return counter.Paints > 0; }));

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
  counter.Paints = 0;
  edit->SetFocus();
  EXPECT_TRUE(Pump([&] { return !gauge->Focused() && counter.Paints > 0; })) << "losing the focus repaints";
  counter.Paints = 0;
  gauge->SetFocus();
  EXPECT_TRUE(Pump([&] { return gauge->Focused() && counter.Paints > 0; })) << "getting it repaints";
  gauge->Widget()->removeEventFilter(&counter);

  // Five notches down over the gauge: five percent of the range less.
  const TPoint middle = gauge->ClientToScreen({30, 125});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(middle) + " click --repeat 5 --delay 20 5"));
  EXPECT_TRUE(Pump([&] { return std::fabs(hand->Value() - 115) < 1e-9; })) << hand->Value();
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
