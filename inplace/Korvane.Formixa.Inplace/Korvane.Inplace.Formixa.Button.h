// The button's preview: a TButton "Button" (75 x 25) whose click is the
// component's DoClick (the button the sender; none once the component went);
// nothing is marked modified.
// While the diagram is edited the click never happens (the base keeps the
// mouse from the control).
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TButton;

class TJQButtonHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQButtonHostedPreviewForm, THostedControlForm)
public:
  TJQButtonHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                             TDesignMode AMode);
  TButton* Button = nullptr;

protected:
  void ButtonClick(TObject* ASender);
};

class TJQButtonHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQButtonHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::Button {
void Register();
} // namespace Inplace::Formixa::Button

} // namespace Korvane
