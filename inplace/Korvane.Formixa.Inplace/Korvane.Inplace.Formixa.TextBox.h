// The text box's preview: a TEdit "Edit" (154 x 21). Once shown (after the
// first copy) an edit of the text sets the component's Text and marks the
// design modified; the notifications of that write copy nothing back, so the
// caret stays where the user types.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TEdit;

class TJQTextBoxHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQTextBoxHostedPreviewForm, THostedControlForm)
public:
  TJQTextBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                              TDesignMode AMode);
  TEdit* Edit = nullptr;

protected:
  void FormShow(TObject* ASender) override;
  void EditChange(TObject* ASender);
};

class TJQTextBoxHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQTextBoxHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::TextBox {
void Register();
} // namespace Inplace::Formixa::TextBox

} // namespace Korvane
