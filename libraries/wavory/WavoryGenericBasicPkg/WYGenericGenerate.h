// The generic generators' step (TWYGenericGen, TWYGenericRealGen), run under
// the component's write lock: the user's handler fills the block, or the
// block is zeroed where there is none. A handler that raises loses that block
// and the exception goes to the exception hook: raised on the own clock's
// thread, it would end that thread and with it the stream.
#pragma once

#include <exception>

#include "Korvane.Threads.h"

namespace Korvane {

template <class TOwner, class TEvent, class TBuffer>
void WYGenerateThroughHandler(TOwner* AOwner, const TEvent& AEvent, TBuffer& ABuffer, bool& APopulated,
                              bool& AFinished) {
  if (!AEvent) {
    ABuffer->Zero();
    return;
  }
  try {
    AEvent(AOwner, ABuffer, APopulated, AFinished);
  } catch (...) {
    APopulated = false;
    ReportException(std::current_exception());
  }
}

} // namespace Korvane
