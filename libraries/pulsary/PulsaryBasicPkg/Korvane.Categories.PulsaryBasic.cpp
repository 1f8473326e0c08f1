/*
 * Supplies the class information of the Pulsary categories and publishes their attributes; the
 * classes declare no members of their own, so display name, alternate category and icon source are
 * all set here.
 */
#include "Korvane.Categories.PulsaryBasic.h"

namespace Korvane {

KV_CLASS_IMPL(TPulsaryToolbarCategory)
KV_CLASS_IMPL(TPulsaryGeneratorsToolbarCategory)
KV_CLASS_IMPL(TPulsarySynchronizationToolbarCategory)
KV_CLASS_IMPL(TPulsaryMeasurementToolbarCategory)

KV_PUBLISHED(TPulsaryToolbarCategory) { Published.Attr<NameAttribute>("Pulsary"); }
KV_PUBLISHED(TPulsaryGeneratorsToolbarCategory) {
  // The alternate category and the parent image are separate attributes: change both together, or
  // the category is listed under one generic category with another's icon.
  Published.Attr<NameAttribute>("Generators")
      .Attr<AlternateCategoryAttribute>(TGeneratorsToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TGeneratorsToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TPulsarySynchronizationToolbarCategory) {
  Published.Attr<NameAttribute>("Synchronization")
      .Attr<AlternateCategoryAttribute>(TSynchronizationToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TSynchronizationToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TPulsaryMeasurementToolbarCategory) {
  Published.Attr<NameAttribute>("Measurement")
      .Attr<AlternateCategoryAttribute>(TMeasurementToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TMeasurementToolbarCategory::ClassInfo());
}

} // namespace Korvane
