// What the instruments' real-input tests share beside VCLTestSupport.h: a
// bounded wait that serves the event loop and the main-thread queue, and
// counters of the paint and wheel events a widget receives (a hand must
// have been drawn to be hit; a wheel's notches have arrived once counted).
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

#include "Korvane.MainThread.h"
#include "VCLTestSupport.h"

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

} // namespace GaugeInputTest
} // namespace Korvane
