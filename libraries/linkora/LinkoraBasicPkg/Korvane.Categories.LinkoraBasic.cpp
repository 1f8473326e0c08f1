/*
 * Publishes the category's display name and the class whose image it borrows, then registers a
 * package whose start-up procedure is empty.
 */
#include "Korvane.Categories.LinkoraBasic.h"

#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TLinkoraToolbarCategory)
KV_PUBLISHED(TLinkoraToolbarCategory) {
  Published.Attr<NameAttribute>("Linkora").Attr<ParentImageAttribute>(TCommunicationToolbarCategory::ClassInfo());
}

KV_REGISTER_PKG(KorvaneCategoriesLinkoraBasic::RegisterPkg)
void KorvaneCategoriesLinkoraBasic::RegisterPkg() {}

} // namespace Korvane
