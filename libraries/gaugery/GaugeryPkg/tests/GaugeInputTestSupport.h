// What the instruments' real-input tests share beside VCLTestSupport.h: a
// bounded wait that serves the event loop and the main-thread queue,
// counters of the paint and wheel events a widget receives (a hand must
// have been drawn to be hit; a wheel's notches have arrived once counted), a
// borderless form shown at 100, 100, and the wheel turned over a control.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

#include "Korvane.MainThread.h"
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

} // namespace GaugeInputTest
} // namespace Korvane
