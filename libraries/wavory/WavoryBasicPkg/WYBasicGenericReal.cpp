/*
 * Holds the real-buffer filters' definitions, all generated from one macro line.
 */
#include "WYBasicGenericReal.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW_IMPL(Real, "WYBasicGenericReal")

} // namespace Korvane
