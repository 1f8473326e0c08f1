// The user-event filters of integer buffers (WYBasicGeneric.h holds their rules):
// TWYBasicGenericInt, its start variant TWYBasicStartGenericInt (OnStart), its
// host-side variant TWYBasicHostsideGenericInt (SendData) and the embedded
// variant TWYEmbeddedGenericInt, whose handler code sets as a procedure
// (OnProcessData, TWYEmbeddedGenericInt::TWYProcessIntegerNotify).
#pragma once

#include "WYBasicGeneric.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW(Int, TWYCommonIntegerFilter, IWYIntegerBuffer, TWYProcessIntegerNotify)

} // namespace Korvane
