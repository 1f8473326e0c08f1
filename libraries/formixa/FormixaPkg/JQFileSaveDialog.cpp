/*
 * Supplies the single-file dialog component with a save dialog and registers it; pins, settings
 * and execution are inherited.
 */
#include "JQFileSaveDialog.h"

#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQFileSaveDialog)
KV_PUBLISHED(TJQFileSaveDialog) { Published.Unit("JQFileSaveDialog"); }

TJQFileSaveDialog::TJQFileSaveDialog(TComponent* AOwner)
    : TJQBasicSingleFileDialog(AOwner, [](TComponent* AOwner) -> TCustomFileDialog* {
        // The inner AOwner hides the constructor's: the dialog is owned by this component.
        return TFileSaveDialog::Create(AOwner);
      }) {}

KV_REGISTER_PKG(JQFileSaveDialog::RegisterPkg)
void JQFileSaveDialog::RegisterPkg() { RegisterComponents({TJQFileSaveDialog::ClassInfo()}); }

} // namespace Korvane
