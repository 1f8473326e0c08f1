/*
 * Draws the sample buffers of an external output as traces in a scope. The constructor builds the
 * scope and fixes its number of channels; ExternalCallback then finds out the kind of each buffer
 * by querying it and hands the samples to those channels. This happens directly on the delivering
 * thread, with no main-thread queue in between. The base form joins and leaves the component's
 * callbacks.
 */
#include "Korvane.Inplace.WavoryBasic.ExternalOutput.Preview.h"

#include <vector>

#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "WYExternalComponents.h"
#include "WYScope.h"
#include "WYStreamOperations.h"

namespace Korvane {

KV_CLASS_IMPL(TWYExternalOutputHostedPreviewForm)
KV_CLASS_IMPL(TWYBasicExternalOutputHostedPreviewComponentEditor)
KV_PUBLISHED(TWYBasicExternalOutputHostedPreviewComponentEditor) {
  Published.Attr<PreviewSizeAttribute>(300, 210)
      .Attr<InplacePreviewFormAttribute>(TWYExternalOutputHostedPreviewForm::ClassInfo())
      .Attr<AnyRuntimeTimeOnlyAttribute>();
}

TWYExternalOutputHostedPreviewForm::TWYExternalOutputHostedPreviewForm(TComponent* AComponent,
                                                                       Ref<IDesigner> ADesigner, TWinControl* AParent,
                                                                       TDesignMode AMode)
    : TWYExternalOutputHostedBasicPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  PreviewScope = TWYScope::Create(this);
  PreviewScope->SetName("PreviewScope");
  PreviewScope->SetParent(this);
  PreviewScope->SetAlign(alClient);
  PreviewScope->Title()->SetVisible(false);
  PreviewScope->XAxis()->AxisLabel()->SetVisible(false);
  PreviewScope->YAxis()->AxisLabel()->SetVisible(false);
  PreviewScope->SetLegendVisible(false);
  PreviewScope->Channels()->Add();
  // The component's class decides this, not the data: ExternalCallback adds no channels, so the
  // second one has to exist before the first complex buffer comes.
  if (dynamic_cast<TWYExternalComplexOutput*>(AComponent)) PreviewScope->Channels()->Add();
}

TRZNotifyResult TWYExternalOutputHostedPreviewForm::ExternalCallback(TRZBasicPin*, const TGUID*,
                                                                    const Ref<IRZNotifyOperation>& AOperation,
                                                                    TRZNotifyState) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  // Operations that bring no buffer leave the traces as they are.
  if (!supplied || !supplied->Value) return false;
  const Ref<IWYData>& data = supplied->Value;
  TWYScopeChannels* channels = PreviewScope->Channels();
  // The kinds are tried in turn and the first that answers is used; a buffer of none of the three
  // changes nothing.
  if (Ref<IWYRealBuffer> real = data.Query<IWYRealBuffer>()) {
    channels->GetItem(0)->SetYData(real->Read(), real->GetSize());
  } else if (Ref<IWYIntegerBuffer> ints = data.Query<IWYIntegerBuffer>()) {
    channels->GetItem(0)->SetYData(ints->Read(), ints->GetSize());
  } else if (Ref<IWYComplexBuffer> complex = data.Query<IWYComplexBuffer>()) {
    const uint32_t n = complex->GetSize();
    const Ipp64fc* values = complex->Read();
    // Complex samples lie in memory as pairs, but a channel takes one plain array, so the parts
    // are split first: (1,4), (2,5), (3,6) become 1, 2, 3 and 4, 5, 6. Both vectors end with this
    // branch, so their pointers are good only during the calls below.
    std::vector<double> re(n), im(n);
    for (uint32_t i = 0; i < n; ++i) re[i] = values[i].re, im[i] = values[i].im;
    channels->GetItem(0)->SetYData(re.data(), n);
    // With a single channel only the real parts are drawn; asking for channel 1 would go past the
    // last one.
    if (channels->Count() > 1) channels->GetItem(1)->SetYData(im.data(), n);
  }
  return false;
}

namespace Inplace::WavoryBasic::ExternalOutput::Preview {
void Register() {
  RegisterHostedComponentEditor({TWYExternalRealOutput::ClassInfo(), TWYExternalIntegerOutput::ClassInfo(),
                                 TWYExternalComplexOutput::ClassInfo()},
                                TWYBasicExternalOutputHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::WavoryBasic::ExternalOutput::Preview

KV_REGISTER(Inplace::WavoryBasic::ExternalOutput::Preview::Register)

} // namespace Korvane
