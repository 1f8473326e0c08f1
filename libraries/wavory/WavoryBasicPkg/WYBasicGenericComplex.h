// The user-event filters of complex buffers (WYBasicGeneric.h holds their rules):
// TWYBasicGenericComplex, its start variant TWYBasicStartGenericComplex (OnStart), its
// host-side variant TWYBasicHostsideGenericComplex (SendData) and the embedded
// variant TWYEmbeddedGenericComplex, whose handler code sets as a procedure
// (OnProcessData, TWYEmbeddedGenericComplex::TWYProcessComplexNotify).
#pragma once

#include "WYBasicGeneric.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW(Complex, TWYCommonComplexFilter, IWYComplexBuffer, TWYProcessComplexNotify)

} // namespace Korvane
