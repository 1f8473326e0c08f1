// The user-event filters of byte (binary) buffers (WYBasicGeneric.h holds their rules):
// TWYBasicGenericFilter, its start variant TWYBasicStartGenericFilter (OnStart), its
// host-side variant TWYBasicHostsideGenericFilter (SendData) and the embedded
// variant TWYEmbeddedGenericFilter, whose handler code sets as a procedure
// (OnProcessData, TWYEmbeddedGenericFilter::TWYProcessBlockNotify).
#pragma once

#include "WYBasicGeneric.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW(Filter, TWYCommonBinaryFilter, IWYBlockBuffer, TWYProcessBlockNotify)

} // namespace Korvane
