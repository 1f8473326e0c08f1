/*
 * Defines the integer-buffer filters by expanding the row's implementation macro once.
 */
#include "WYBasicGenericInt.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW_IMPL(Int, "WYBasicGenericInt")

} // namespace Korvane
