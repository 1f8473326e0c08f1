/*
 * Supplies the single-file dialog component with an open dialog and registers it; pins, settings
 * and execution are inherited.
 */
#include "JQFileOpenDialog.h"

#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQFileOpenDialog)
KV_PUBLISHED(TJQFileOpenDialog) { Published.Unit("JQFileOpenDialog"); }

TJQFileOpenDialog::TJQFileOpenDialog(TComponent* AOwner)
    : TJQBasicSingleFileDialog(AOwner, [](TComponent* AOwner) -> TCustomFileDialog* {
        // This AOwner is the component itself, passed by the base constructor, not the outer
        // AOwner.
        return TFileOpenDialog::Create(AOwner);
      }) {}

KV_REGISTER_PKG(JQFileOpenDialog::RegisterPkg)
void JQFileOpenDialog::RegisterPkg() { RegisterComponents({TJQFileOpenDialog::ClassInfo()}); }

} // namespace Korvane
