#include "Korvane.Inplace.WavoryBasic.ExternalOutput.BasicPreview.h"

namespace Korvane {

KV_CLASS_IMPL(TWYExternalOutputHostedBasicPreviewForm)

void TWYExternalOutputHostedBasicPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  if (Supports<IRZSExternalFilter>(Component(), FFilter))
    FFilter->AddExternalCallback(Ref<IRZLExternalCallback>(static_cast<IRZLExternalCallback*>(this)));
}

void TWYExternalOutputHostedBasicPreviewForm::BeforeDestruction() {
  if (FFilter && Component())
    FFilter->RemoveExternalCallback(Ref<IRZLExternalCallback>(static_cast<IRZLExternalCallback*>(this)));
  FFilter = nullptr;
  inherited::BeforeDestruction();
}

void TWYExternalOutputHostedBasicPreviewForm::Notification(TComponent* AComponent, TOperation AOperation) {
  // The component goes first (deleted while the preview is shown): leave its
  // callbacks while it is still there, and hold nothing of it afterwards.
  if (AOperation == opRemove && AComponent && AComponent == Component() && FFilter) {
    FFilter->RemoveExternalCallback(Ref<IRZLExternalCallback>(static_cast<IRZLExternalCallback*>(this)));
    FFilter = nullptr;
  }
  inherited::Notification(AComponent, AOperation);
}

TRZNotifyResult TWYExternalOutputHostedBasicPreviewForm::ExternalCallback(TRZBasicPin*, const TGUID*,
                                                                         const Ref<IRZNotifyOperation>&, TRZNotifyState) {
  return false;
}

} // namespace Korvane
