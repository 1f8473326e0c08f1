// Shared by the tests that count the calls of a notify event: TNotifyCounter
// counts them and keeps the last sender; Event() is the handler to assign, e.g.
//   TNotifyCounter changes;
//   list->OnChange = changes.Event();
#pragma once

#include <cstdint>

#include "System.h"

namespace Korvane {

struct TNotifyCounter {
  int32_t N = 0;
  TObject* Sender = nullptr;
  void Hit(TObject* ASender) {
    ++N;
    Sender = ASender;
  }
  TNotifyEvent Event() { return TNotifyEvent(this, &TNotifyCounter::Hit); }
};

} // namespace Korvane
