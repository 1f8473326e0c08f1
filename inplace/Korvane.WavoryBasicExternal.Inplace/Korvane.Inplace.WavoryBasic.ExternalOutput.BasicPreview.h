// The base of the external outputs' previews: a rendering preview that is one
// more external callback of its component from its construction to its
// destruction, or to the component's, when the component goes first (nothing
// for a component without the external channel).
// ExternalCallback runs on the thread delivering to the component, under the
// component's write lock; the base does nothing.
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"
#include "RZSBasicExternal.h"

namespace Korvane {

class TWYExternalOutputHostedBasicPreviewForm : public TBasicInplaceRenderingPreviewForm, public IRZLExternalCallback {
  KV_CLASS(TWYExternalOutputHostedBasicPreviewForm, TBasicInplaceRenderingPreviewForm, IRZLExternalCallback)
public:
  using TBasicInplaceRenderingPreviewForm::TBasicInplaceRenderingPreviewForm;
  void AfterConstruction() override;
  void BeforeDestruction() override;
  TRZNotifyResult ExternalCallback(TRZBasicPin* ASender, const TGUID* ADataType,
                                   const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  Ref<IRZSExternalFilter> FFilter;
};

} // namespace Korvane
