#include "Korvane.Inplace.Formixa.TextBox.h"

#include "JQTextBox.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQTextBoxHostedPreviewForm)
KV_PUBLISHED(TJQTextBoxHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQTextBoxHostedPreviewComponentEditor)
KV_PUBLISHED(TJQTextBoxHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQTextBoxHostedPreviewForm::ClassInfo());
}

TJQTextBoxHostedPreviewForm::TJQTextBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                         TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(154, 21);
  Edit = TEdit::Create(this);
  PlaceMasterControl(Edit, "Edit");
  Edit->SetText("Edit");
}

void TJQTextBoxHostedPreviewForm::FormShow(TObject* ASender) {
  inherited::FormShow(ASender);
  Edit->OnChange = TNotifyEvent(this, &TJQTextBoxHostedPreviewForm::EditChange);
}

void TJQTextBoxHostedPreviewForm::EditChange(TObject*) {
  // The copy filling the edit is no edit of the user's.
  auto* component = dynamic_cast<TJQTextBox*>(HostedControl());
  if (InUpdate() || !component) return;
  // The write's own notifications copy nothing back: the copy would set the
  // edit's text again and put the caret at its end while the user types.
  TUpdateScope update(this);
  TEventScope event(this);
  component->SetText(Edit->Text());
  MarkModified();
}

namespace Inplace::Formixa::TextBox {
void Register() {
  RegisterHostedComponentEditor(TJQTextBox::ClassInfo(), TJQTextBoxHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::TextBox

KV_REGISTER(Inplace::Formixa::TextBox::Register)

} // namespace Korvane
