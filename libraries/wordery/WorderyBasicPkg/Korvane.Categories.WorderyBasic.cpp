/*
 * Implements the class information of two categories and publishes their names, with the second
 * taking both its alternate place and its parent image from TFiltersToolbarCategory.
 */
#include "Korvane.Categories.WorderyBasic.h"

namespace Korvane {

KV_CLASS_IMPL(TWorderyToolbarCategory)
KV_CLASS_IMPL(TWorderyFiltersToolbarCategory)

KV_PUBLISHED(TWorderyToolbarCategory) { Published.Attr<NameAttribute>("Wordery"); }
KV_PUBLISHED(TWorderyFiltersToolbarCategory) {
  Published.Attr<NameAttribute>("Filters")
      .Attr<AlternateCategoryAttribute>(TFiltersToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TFiltersToolbarCategory::ClassInfo());
}

} // namespace Korvane
