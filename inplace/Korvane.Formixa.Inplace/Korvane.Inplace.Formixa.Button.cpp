#include "Korvane.Inplace.Formixa.Button.h"

#include "JQButton.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQButtonHostedPreviewForm)
KV_PUBLISHED(TJQButtonHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQButtonHostedPreviewComponentEditor)
KV_PUBLISHED(TJQButtonHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQButtonHostedPreviewForm::ClassInfo());
}

TJQButtonHostedPreviewForm::TJQButtonHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                       TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(75, 25);
  Button = TButton::Create(this);
  PlaceMasterControl(Button, "Button");
  Button->SetCaption("Button");
  if (auto* button = dynamic_cast<TJQButton*>(AComponent)) Button->OnClick = TNotifyEvent(button, &TJQButton::DoClick);
}

void TJQButtonHostedPreviewForm::Notification(TComponent* AComponent, TOperation AOperation) {
  // The click must not reach a component that went.
  if (AOperation == opRemove && AComponent && AComponent == HostedControl() && Button) Button->OnClick = nullptr;
  inherited::Notification(AComponent, AOperation);
}

namespace Inplace::Formixa::Button {
void Register() {
  RegisterHostedComponentEditor(TJQButton::ClassInfo(), TJQButtonHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::Button

KV_REGISTER(Inplace::Formixa::Button::Register)

} // namespace Korvane
