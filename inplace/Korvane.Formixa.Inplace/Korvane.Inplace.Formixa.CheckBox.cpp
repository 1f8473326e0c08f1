/*
 * Ties TJQCheckBox to a preview form holding a real check box. State flows both ways: the base's
 * UpdateView copies the component's published properties into the box, and CheckBoxClick writes a
 * user's click back.
 */
#include "Korvane.Inplace.Formixa.CheckBox.h"

#include "JQCheckBox.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQCheckBoxHostedPreviewForm)
KV_PUBLISHED(TJQCheckBoxHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQCheckBoxHostedPreviewComponentEditor)
KV_PUBLISHED(TJQCheckBoxHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQCheckBoxHostedPreviewForm::ClassInfo());
}

TJQCheckBoxHostedPreviewForm::TJQCheckBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                           TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(119, 17);
  CheckBox = TCheckBox::Create(this);
  PlaceMasterControl(CheckBox, "CheckBox");
  CheckBox->SetCaption("CheckBox");
  CheckBox->OnClick = TNotifyEvent(this, &TJQCheckBoxHostedPreviewForm::CheckBoxClick);
}

void TJQCheckBoxHostedPreviewForm::CheckBoxClick(TObject*) {
  // The copy setting the box's state is no click of the user's.
  auto* component = dynamic_cast<TJQCheckBox*>(HostedControl());
  if (InUpdate() || !component) return;
  // Only the event scope is raised, not the update scope, so a notification from SetChecked may
  // still run the copy and leave the box showing what the component really holds.
  TEventScope event(this);
  component->SetChecked(CheckBox->Checked());
  // Comes after the write and needs only the form and its designer, so it holds even if the
  // component went during SetChecked.
  MarkModified();
}

namespace Inplace::Formixa::CheckBox {
void Register() {
  RegisterHostedComponentEditor(TJQCheckBox::ClassInfo(), TJQCheckBoxHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::CheckBox

KV_REGISTER(Inplace::Formixa::CheckBox::Register)

} // namespace Korvane
