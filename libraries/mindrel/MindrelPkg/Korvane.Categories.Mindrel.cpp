/*
 * Attaches names and links to the category classes as published attributes, with no other
 * behaviour.
 */
#include "Korvane.Categories.Mindrel.h"

namespace Korvane {

KV_CLASS_IMPL(TMindrelToolbarCategory)
KV_CLASS_IMPL(TMindrelClassifiersToolbarCategory)
KV_CLASS_IMPL(TMindrelTrainingToolbarCategory)

KV_PUBLISHED(TMindrelToolbarCategory) { Published.Attr<NameAttribute>("Mindrel"); }
// No attribute names the parent category; the tie to it is the base class,
// TMindrelToolbarCategory. The same holds for the training category below.
KV_PUBLISHED(TMindrelClassifiersToolbarCategory) {
  Published.Attr<NameAttribute>("Classifiers")
      .Attr<AlternateCategoryAttribute>(TClassifiersToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TClassifiersToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TMindrelTrainingToolbarCategory) {
  Published.Attr<NameAttribute>("Training")
      .Attr<AlternateCategoryAttribute>(TTrainingToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TTrainingToolbarCategory::ClassInfo());
}

} // namespace Korvane
