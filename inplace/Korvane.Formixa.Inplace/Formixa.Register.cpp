/*
 * Gathers the palette registrations of nine component units into one procedure and hands it to
 * KV_REGISTER; a further component joins with its header and one more RegisterPkg call here.
 */
#include "Formixa.Register.h"

#include "JQButton.h"
#include "JQCheckBox.h"
#include "JQComboBox.h"
#include "JQFileOpenDialog.h"
#include "JQFileSaveDialog.h"
#include "JQListBox.h"
#include "JQMemo.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "System.PackageInfo.h"

namespace Korvane {

void Formixa::Register::Register() {
  JQButton::RegisterPkg();
  JQCheckBox::RegisterPkg();
  JQTextBox::RegisterPkg();
  JQListBox::RegisterPkg();
  JQComboBox::RegisterPkg();
  JQMemo::RegisterPkg();
  JQSlider::RegisterPkg();
  JQFileOpenDialog::RegisterPkg();
  JQFileSaveDialog::RegisterPkg();
}

KV_REGISTER(Formixa::Register::Register)

} // namespace Korvane
