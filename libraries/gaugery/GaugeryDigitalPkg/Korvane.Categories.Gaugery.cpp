/*
 * Registers four toolbox category classes and attaches their display names and category links as
 * attributes, which are read back through class information.
 */
#include "Korvane.Categories.Gaugery.h"

namespace Korvane {

KV_CLASS_IMPL(TGaugeryToolbarCategory)
KV_CLASS_IMPL(TGaugeryDisplaysToolbarCategory)
KV_CLASS_IMPL(TGaugeryGaugesToolbarCategory)
KV_CLASS_IMPL(TGaugeryClocksToolbarCategory)

KV_PUBLISHED(TGaugeryToolbarCategory) { Published.Attr<NameAttribute>("Gaugery"); }
KV_PUBLISHED(TGaugeryDisplaysToolbarCategory) {
  // Nesting under Gaugery comes from the base class, so no attribute states it.
  Published.Attr<NameAttribute>("Displays")
      .Attr<AlternateCategoryAttribute>(TDisplaysToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TDisplaysToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TGaugeryGaugesToolbarCategory) {
  // Without ParentImageAttribute, unlike Displays, this category borrows no icon from the generic
  // one.
  Published.Attr<NameAttribute>("Gauges").Attr<AlternateCategoryAttribute>(TDisplaysToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TGaugeryClocksToolbarCategory) {
  Published.Attr<NameAttribute>("Clocks").Attr<AlternateCategoryAttribute>(TDisplaysToolbarCategory::ClassInfo());
}

} // namespace Korvane
