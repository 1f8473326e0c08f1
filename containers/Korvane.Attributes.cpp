/*
 * Defines the class data of the attribute classes; there is no other code.
 */
#include "Korvane.Attributes.h"

namespace Korvane {

KV_CLASS_IMPL(TClassCategory)
KV_CLASS_IMPL(TUnknownToolbarCategory)
KV_CLASS_IMPL(CategoryAttribute)
KV_CLASS_IMPL(CodeComponent)

} // namespace Korvane
