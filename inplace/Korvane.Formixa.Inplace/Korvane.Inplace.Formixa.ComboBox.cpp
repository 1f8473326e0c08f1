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
  // An entry shown as picked whose pick goes (no index, or its entry gone)
  // takes its text along: the edit would show an entry nothing picked. A text
  // the user typed (no entry's) stays.
  const bool picked = ComboBox->ItemIndex() >= 0;
  inherited::UpdateView();
  auto* component = dynamic_cast<TJQComboBox*>(HostedControl());
  if (InUpdate() || !component) return;
  TUpdateScope update(this);
  ComboBox->SetItemIndex(component->Items()->ItemIndex());
  if (picked && ComboBox->ItemIndex() < 0) {
    ComboBox->SetText(String());
    ComboBox->SetItemIndex(-1); // an entry of no text is not picked by the clearing
  }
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
