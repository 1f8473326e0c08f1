// Callback types shared by generators and filters.
#pragma once

#include "System.h"

namespace Korvane {

// Called when a stream starts: (Sender, SampleRate).
using TWYStartNotify = TMethodPointer<void(TObject* Sender, double SampleRate)>;

} // namespace Korvane
