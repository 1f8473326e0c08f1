// The check box's preview: a TCheckBox "CheckBox" (119 x 17); a click sets
// the component's Checked to the box's state and marks the design modified.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TCheckBox;

class TJQCheckBoxHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQCheckBoxHostedPreviewForm, THostedControlForm)
public:
  TJQCheckBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                               TDesignMode AMode);
  TCheckBox* CheckBox = nullptr;

protected:
  void CheckBoxClick(TObject* ASender);
};

class TJQCheckBoxHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQCheckBoxHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::CheckBox {
void Register();
} // namespace Inplace::Formixa::CheckBox

} // namespace Korvane
