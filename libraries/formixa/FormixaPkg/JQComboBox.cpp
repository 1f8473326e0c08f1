/*
 * Publishes the combo box under the Formixa toolbar category and registers it; its behaviour comes
 * from the inherited items box.
 */
#include "JQComboBox.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQComboBox)
KV_PUBLISHED(TJQComboBox) { Published.Unit("JQComboBox").Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo()); }

KV_REGISTER_PKG(JQComboBox::RegisterPkg)
void JQComboBox::RegisterPkg() { RegisterComponents({TJQComboBox::ClassInfo()}); }

} // namespace Korvane
