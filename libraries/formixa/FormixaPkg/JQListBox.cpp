/*
 * Publishes the list box in the toolbar category and registers its class with the package;
 * selection and pin handling are inherited.
 */
#include "JQListBox.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQListBox)
KV_PUBLISHED(TJQListBox) { Published.Unit("JQListBox").Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo()); }

KV_REGISTER_PKG(JQListBox::RegisterPkg)
void JQListBox::RegisterPkg() { RegisterComponents({TJQListBox::ClassInfo()}); }

} // namespace Korvane
