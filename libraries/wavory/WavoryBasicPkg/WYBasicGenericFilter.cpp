/*
 * Supplies the implementation half of the byte-buffer filters through the macro.
 */
#include "WYBasicGenericFilter.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW_IMPL(Filter, "WYBasicGenericFilter")

} // namespace Korvane
