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

TRZNotifyResult TWYExternalOutputHostedBasicPreviewForm::ExternalCallback(TRZBasicPin*, const TGUID*,
                                                                         const Ref<IRZNotifyOperation>&, TRZNotifyState) {
  return false;
}

} // namespace Korvane
