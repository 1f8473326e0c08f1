/*
 * Implements the toolbar category class and publishes its name, "Huebly".
 */
#include "Korvane.Categories.Huebly.h"

namespace Korvane {

KV_CLASS_IMPL(THueblyToolbarCategory)
KV_PUBLISHED(THueblyToolbarCategory) { Published.Attr<NameAttribute>("Huebly"); }

} // namespace Korvane
