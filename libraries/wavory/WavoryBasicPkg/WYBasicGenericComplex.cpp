/*
 * Generates the definitions behind the complex-buffer filters that the header declares.
 */
#include "WYBasicGenericComplex.h"

namespace Korvane {

WY_BASIC_GENERIC_ROW_IMPL(Complex, "WYBasicGenericComplex")

} // namespace Korvane
