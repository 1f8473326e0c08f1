#include "MZOPCTypes.h"

namespace Korvane {

UINT OPCSTMFORMATDATA = 0;
UINT OPCSTMFORMATDATATIME = 0;
UINT OPCSTMFORMATWRITECOMPLETE = 0;

void OPCDARegisterClipboardFormats() {
  OPCSTMFORMATDATA = RegisterClipboardFormat("OPCSTMFORMATDATA");
  OPCSTMFORMATDATATIME = RegisterClipboardFormat("OPCSTMFORMATDATATIME");
  OPCSTMFORMATWRITECOMPLETE = RegisterClipboardFormat("OPCSTMFORMATWRITECOMPLETE");
}

namespace {
// The unit's start.
const bool KFormatsRegistered = (OPCDARegisterClipboardFormats(), true);
} // namespace

} // namespace Korvane
