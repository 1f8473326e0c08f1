// The text line of the external single-value outputs (280 x 25, while the
// diagram runs): each supplied value as text (numbers in the platform's
// default form, date-times, dates and times through their conversions, the
// kind being the stream the callback names, else the output's input pin's;
// a value that is no date shows as a number); complex and colour values
// leave the line as it is. The label changes on the main thread.
#pragma once

#include "Korvane.Inplace.WavoryBasic.ExternalOutput.BasicPreview.h"

namespace Korvane {

class TJQLabel;
struct IMainThreadExecute;

class TXNExternalStringOutputHostedPreviewForm : public TWYExternalOutputHostedBasicPreviewForm {
  KV_CLASS(TXNExternalStringOutputHostedPreviewForm, TWYExternalOutputHostedBasicPreviewForm)
public:
  TXNExternalStringOutputHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                           TDesignMode AMode);
  void BeforeDestruction() override;
  TRZNotifyResult ExternalCallback(TRZBasicPin* ASender, const TGUID* ADataType,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  TJQLabel* DebugLabel = nullptr;

private:
  Ref<IMainThreadExecute> FMainThreadExecute;
};

class TXNExternalStringOutputHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TXNExternalStringOutputHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

// The text of a supplied value of stream AType; false for kinds shown as nothing.
bool XNExternalValueText(const TGUID& AType, const Ref<IRZNotifyOperation>& AOperation, String& AText);

namespace Inplace::Fundora::ExternalStringOutput::Preview {
void Register();
} // namespace Inplace::Fundora::ExternalStringOutput::Preview

} // namespace Korvane
