#include "Korvane.Categories.FormixaBasic.h"

namespace Korvane {

KV_CLASS_IMPL(TFormixaToolbarCategory)
KV_CLASS_IMPL(TFormixaDialogsToolbarCategory)

KV_PUBLISHED(TFormixaToolbarCategory) { Published.Attr<NameAttribute>("Formixa"); }
KV_PUBLISHED(TFormixaDialogsToolbarCategory) {
  Published.Attr<NameAttribute>("Dialogs")
      .Attr<AlternateCategoryAttribute>(TDialogsToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TDialogsToolbarCategory::ClassInfo());
}

} // namespace Korvane
