// The combo box's preview: a TComboBox "ComboBox" (145 x 21, text "ComboBox")
// showing the component's items and their ItemIndex; picking an entry (or
// typing a text) sets the component's ItemIndex and marks the design
// modified; the notifications of that write copy nothing back, so the caret
// stays where the user types. An entry shown as picked loses its text when the
// component's ItemIndex names no entry any more (none, or the entries gone);
// a typed text of no entry stays.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TComboBox;

class TJQComboBoxHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQComboBoxHostedPreviewForm, THostedControlForm)
public:
  TJQComboBoxHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                              TDesignMode AMode);
  void UpdateView() override;
  TComboBox* ComboBox = nullptr;

protected:
  void ComboBoxChange(TObject* ASender);
};

class TJQComboBoxHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQComboBoxHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::ComboBox {
void Register();
} // namespace Inplace::Formixa::ComboBox

} // namespace Korvane
