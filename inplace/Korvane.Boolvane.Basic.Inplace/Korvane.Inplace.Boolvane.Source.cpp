/*
 * Ties a check box to the source component in both directions: UpdateView copies the source's
 * value into the box, and CheckBoxClick writes the box's state back. FUpdating, raised during the
 * first, keeps it from setting off the second.
 */
#include "Korvane.Inplace.Boolvane.Source.h"

#include "Korvane.PropertyAttributes.h"
#include "QBBasicLogic.h"
#include "System.PackageInfo.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TQBSourceHostedPreviewForm)
KV_PUBLISHED(TQBSourceHostedPreviewForm) { Published.Attr<AutoChangeFormNotifyAttribute>(); }
KV_CLASS_IMPL(TQBSourceHostedPreviewComponentEditor)
KV_PUBLISHED(TQBSourceHostedPreviewComponentEditor) {
  Published.Attr<FixedSizeAttribute>().Attr<InplacePreviewFormAttribute>(TQBSourceHostedPreviewForm::ClassInfo());
}

TQBSourceHostedPreviewForm::TQBSourceHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                       TWinControl* AParent, TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(50, 17);
  CheckBox = TCheckBox::Create(this);
  CheckBox->SetName("CheckBox");
  CheckBox->SetParent(this);
  CheckBox->SetAlign(alClient);
  CheckBox->SetCaption("Value");
  CheckBox->OnClick = TNotifyEvent(this, &TQBSourceHostedPreviewForm::CheckBoxClick);
}

void TQBSourceHostedPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  SetVisible(false);
  UpdateView();
}

void TQBSourceHostedPreviewForm::UpdateView() {
  auto* source = dynamic_cast<TQBSource*>(Component());
  // CheckBox is null until the constructor body has made it; a call before then does nothing.
  if (!source || !CheckBox) return;
  // Showing the value is no edit: the click alone marks the design modified.
  FUpdating = true;
  // The flag is lowered on a throw too; left raised, it would make CheckBoxClick ignore later
  // clicks.
  try {
    CheckBox->SetChecked(source->Value());
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TQBSourceHostedPreviewForm::CheckBoxClick(TObject*) {
  auto* source = dynamic_cast<TQBSource*>(Component());
  // With the source true and the box unchecked, SetChecked(true) can raise OnClick; the handler
  // then returns here, before SetValue and Modified.
  if (FUpdating || !source) return;
  source->SetValue(CheckBox->Checked());
  // A preview can be made without a designer, so the reference is tested first.
  if (Mode() == dmDesign && Designer()) Designer()->Modified();
}

namespace Inplace::Boolvane::Source {
void Register() {
  RegisterHostedComponentEditor(TQBSource::ClassInfo(), TQBSourceHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Boolvane::Source

KV_REGISTER(Inplace::Boolvane::Source::Register)

} // namespace Korvane
