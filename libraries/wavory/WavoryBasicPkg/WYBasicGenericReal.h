// The user-event filters of real buffers (WYBasicGeneric.h holds their rules):
// TWYBasicGenericReal, its start variant TWYBasicStartGenericReal (OnStart), its
// host-side variant TWYBasicHostsideGenericReal (SendData) and the embedded
// variant TWYEmbeddedGenericReal, whose handler code sets as a procedure
// (OnProcessData, TWYEmbeddedGenericReal::TWYProcessRealNotify).
#pragma once

#include "WYBasicGeneric.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW(Real, TWYCommonRealFilter, IWYRealBuffer, TWYProcessRealNotify)

} // namespace Korvane
