// The logic source's preview: a check box "Value" (50 x 17) inside the box of
// a TQBSource, the source's primary preview, fixed in size and shown in every
// design mode. The box follows the source's value (its lock's change
// notification, as the base form follows it: a change made on another thread
// reaches the box on the main thread, and none after the form has gone);
// a click sets the value, and only a click while designing marks the design
// modified (showing a value, opening a diagram or running it marks nothing).
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

class TCheckBox;

class TQBSourceHostedPreviewForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(TQBSourceHostedPreviewForm, TBasicInplaceRenderingPreviewForm)
public:
  TQBSourceHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  void AfterConstruction() override;
  void UpdateView() override;
  TCheckBox* CheckBox = nullptr;

protected:
  void CheckBoxClick(TObject* ASender);

private:
  bool FUpdating = false;
};

class TQBSourceHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor,
                                              public IPrimaryHostedComponentEditor {
  KV_CLASS(TQBSourceHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor, IPrimaryHostedComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::Boolvane::Source {
void Register();
} // namespace Inplace::Boolvane::Source

} // namespace Korvane
