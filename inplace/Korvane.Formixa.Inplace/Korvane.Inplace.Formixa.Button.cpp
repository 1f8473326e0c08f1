/*
 * Ties TJQButton to its live preview: Register pairs the component's class with the editor class,
 * whose InplacePreviewFormAttribute names the form to show. The form builds a real button and
 * passes its clicks on through ButtonClick.
 */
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
  Button->OnClick = TNotifyEvent(this, &TJQButtonHostedPreviewForm::ButtonClick);
}

void TJQButtonHostedPreviewForm::ButtonClick(TObject* ASender) {
  // Looked up at each click, since the base clears HostedControl when the component is removed;
  // the cast then gives null.
  auto* button = dynamic_cast<TJQButton*>(HostedControl());
  if (!button) return;
  // While this scope stands, CMRelease asks for the release again instead of freeing the form
  // under its running click.
  TEventScope event(this);
  button->DoClick(ASender);
}

namespace Inplace::Formixa::Button {
void Register() {
  RegisterHostedComponentEditor(TJQButton::ClassInfo(), TJQButtonHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::Button

KV_REGISTER(Inplace::Formixa::Button::Register)

} // namespace Korvane
