// What the instruments' real-input tests share beside VCLTestSupport.h: a
// bounded wait that serves the event loop and the main-thread queue,
// counters of the paint and wheel events a widget receives (a hand must
// have been drawn to be hit; a wheel's notches have arrived once counted), a
// borderless form shown at 100, 100, the wheel turned over a control, and
// the check that a control hand keeps its value when its state pin brings a
// value or a range end that is no number (ExpectNoNumberOnTheStatePinLeavesTheHand).
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "Korvane.MainThread.h"
#include "RZValuePins.h"
#include "VCLTestSupport.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace GaugeInputTest {

// Serves the event loop and the main-thread queue until ACondition holds; false after 5 s.
inline bool Pump(const std::function<bool()>& ACondition) {
  return VCLTest::PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ACondition();
  }, 5.0);
}

// Counts the events of one type a widget receives (installed as its event filter).
template <QEvent::Type K> class TEventCounter : public QObject {
public:
  int Count = 0;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == K) ++Count;
    return false;
  }
};
using TPaintCounter = TEventCounter<QEvent::Paint>;
using TWheelCounter = TEventCounter<QEvent::Wheel>;

// A borderless form of AWidth x AHeight shown at 100, 100, once its window is exposed.
inline TForm* ShownForm(int32_t AWidth, int32_t AHeight) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, AWidth, AHeight);
  form->Show();
  EXPECT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  return form;
}

// Turns the wheel ANotches at AScreen (up when positive, down when negative)
// and waits until AControl has them all.
inline bool TurnWheel(TWinControl* AControl, TPoint AScreen, int ANotches) {
  TWheelCounter counter;
  AControl->Widget()->installEventFilter(&counter);
  // No --sync: the pointer may already be there (a synced move waits for a
  // motion); the server takes the move before the clicks all the same.
  const bool ok = VCLTest::Xdotool("mousemove " + VCLTest::At(AScreen) + " click --repeat " +
                                   std::to_string(std::abs(ANotches)) + " --delay 20 " + (ANotches > 0 ? "4" : "5")) &&
                  Pump([&] { return counter.Count >= std::abs(ANotches); });
  AControl->Widget()->removeEventFilter(&counter);
  return ok;
}

// A control hand at AValue on a range of its own [AMin, AMax], selected by
// ASelect, whose state pin brings a value or a range end that is no number:
// the hand keeps its value, and two wheel notches (AWheel) step it on from
// there and send numbers only (a stored NaN would be stepped and sent on, an
// infinity would jump to the range's end). TFixture holds the instrument
// with its hand: Gauge, Hand and the values its state pin sent, Sent.
template <class TFixture>
void ExpectNoNumberOnTheStatePinLeavesTheHand(double AValue, double AMin, double AMax,
                                              const std::function<bool(TFixture&)>& ASelect,
                                              const std::function<bool(TFixture&)>& AWheel) {
  const struct {
    const char* Name;
    double Value, Min, Max;
  } cases[] = {{"NaN", NAN, AMin, AMax},
               {"infinity", INFINITY, AMin, AMax},
               {"minus infinity", -INFINITY, AMin, AMax},
               {"NaN minimum", AValue, NAN, AMax},
               {"infinite maximum", AValue, AMin, INFINITY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixture f;
    f.Hand->Range()->SetMin(AMin);
    f.Hand->Range()->SetMax(AMax);
    f.Hand->Range()->SetEnabled(true);
    Ref<TRZRealRangedSourcePin> source = TRZRealRangedSourcePin::Create(nullptr);
    ASSERT_TRUE(source->Connect(f.Hand->StatePin()));
    ASSERT_TRUE(ASelect(f));
    ASSERT_TRUE(Pump([&] { return f.Hand->Hand()->Selected() && f.Gauge->Focused(); }));
    source->SubmitValueRange(c.Value, c.Min, c.Max);
    EXPECT_EQ(f.Hand->Value(), AValue);
    f.Sent.clear();
    ASSERT_TRUE(AWheel(f));
    EXPECT_TRUE(Pump([&] { return std::fabs(f.Hand->Value() - (AValue + 2)) < 1e-9; })) << f.Hand->Value();
    ASSERT_FALSE(f.Sent.empty());
    for (const double v : f.Sent) EXPECT_TRUE(std::isfinite(v)) << v;
    EXPECT_EQ(f.Sent.back(), f.Hand->Value());
  }
}

} // namespace GaugeInputTest
} // namespace Korvane
