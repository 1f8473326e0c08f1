// Bounded waits on the GUI thread: KVPumpUntil(pred) runs Qt's events between
// polls of pred until it answers true (true) or the bound passes (false; 10 s
// unless told otherwise), as KVWaitUntil does off the GUI thread. Use it as
//   ASSERT_TRUE(KVPumpUntil([&] { return box->Focused(); })) << "what was awaited";
#pragma once

#include <QApplication>

#include "WaitTestSupport.h"

namespace Korvane {

template <class P> bool KVPumpUntil(P&& APred, std::chrono::milliseconds ABound = kKVWaitBound) {
  return KVWaitUntil(static_cast<P&&>(APred), [] { QApplication::processEvents(QEventLoop::AllEvents, 20); }, ABound);
}

} // namespace Korvane
