// The trace of an external real, integer or complex output (300 x 210, while
// the diagram runs): a scope with title, axis labels and legend hidden, its
// channel 0 the samples (the real parts of complex data) and, for a complex
// output, channel 1 the imaginary parts from the start.
#pragma once

#include "Korvane.Inplace.WavoryBasic.ExternalOutput.BasicPreview.h"

namespace Korvane {

class TWYScope;

class TWYExternalOutputHostedPreviewForm : public TWYExternalOutputHostedBasicPreviewForm {
  KV_CLASS(TWYExternalOutputHostedPreviewForm, TWYExternalOutputHostedBasicPreviewForm)
public:
  TWYExternalOutputHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                     TDesignMode AMode);
  TRZNotifyResult ExternalCallback(TRZBasicPin* ASender, const TGUID* ADataType,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  TWYScope* PreviewScope = nullptr;
};

class TWYBasicExternalOutputHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYBasicExternalOutputHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::WavoryBasic::ExternalOutput::Preview {
void Register();
} // namespace Inplace::WavoryBasic::ExternalOutput::Preview

} // namespace Korvane
