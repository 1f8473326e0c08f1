// The signal package's generator class for the designer tests (its header
// and the VCL's control headers name an enumerator alike, so they are kept
// apart).
#include "WYSignalGen.h"

namespace Korvane {
TClass SignalGenClass() { return TWYSignalGen::ClassInfo(); }
} // namespace Korvane
