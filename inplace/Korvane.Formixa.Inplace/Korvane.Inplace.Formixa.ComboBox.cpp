#include "Korvane.Inplace.Formixa.ComboBox.h"

#include "JQComboBox.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQComboBoxHostedPreviewForm)
KV_PUBLISHED(TJQComboBoxHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQComboBoxHostedPreviewComponentEditor)
KV_PUBLISHED(TJQComboBoxHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQComboBoxHostedPreviewForm::ClassInfo());
}

TJQComboBoxHostedPreviewForm::TJQComboBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                           TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(145, 21);
  ComboBox = TComboBox::Create(this);
  PlaceMasterControl(ComboBox, "ComboBox");
  ComboBox->SetText("ComboBox");
  ComboBox->OnChange = TNotifyEvent(this, &TJQComboBoxHostedPreviewForm::ComboBoxChange);
}

void TJQComboBoxHostedPreviewForm::UpdateView() {
  inherited::UpdateView();
  auto* component = dynamic_cast<TJQComboBox*>(HostedControl());
  if (InUpdate() || !component) return;
  TUpdateScope update(this);
  ComboBox->SetItemIndex(component->Items()->ItemIndex());
}

void TJQComboBoxHostedPreviewForm::ComboBoxChange(TObject*) {
  auto* component = dynamic_cast<TJQComboBox*>(HostedControl());
  if (InUpdate() || !component) return;
  // The write's own notifications copy nothing back: the copy would set the
  // text again and put the caret at its end while the user types.
  TUpdateScope update(this);
  TEventScope event(this);
  component->Items()->SetItemIndexs(ComboBox->ItemIndex());
  MarkModified();
}

namespace Inplace::Formixa::ComboBox {
void Register() {
  RegisterHostedComponentEditor(TJQComboBox::ClassInfo(), TJQComboBoxHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::ComboBox

KV_REGISTER(Inplace::Formixa::ComboBox::Register)

} // namespace Korvane
