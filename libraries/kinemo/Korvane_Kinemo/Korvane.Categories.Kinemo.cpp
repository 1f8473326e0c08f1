/*
 * Implements the three category classes and publishes a NameAttribute for each, so the text shown,
 * such as "Interpolations", is set apart from the class name.
 */
#include "Korvane.Categories.Kinemo.h"

namespace Korvane {

KV_CLASS_IMPL(TKinemoToolbarCategory)
KV_CLASS_IMPL(TInterpolationCollectionsItemCategory)
KV_CLASS_IMPL(TValuesCollectionsItemCategory)

KV_PUBLISHED(TKinemoToolbarCategory) { Published.Attr<NameAttribute>("Kinemo"); }
KV_PUBLISHED(TInterpolationCollectionsItemCategory) { Published.Attr<NameAttribute>("Interpolations"); }
KV_PUBLISHED(TValuesCollectionsItemCategory) { Published.Attr<NameAttribute>("Values"); }

} // namespace Korvane
