/*
 * Shows one block of a real generator's signal on the scope of a hosted preview. While designing,
 * AfterConstruction makes a private generator of the component's class and joins it to the scope,
 * and UpdateView copies the settings over and pumps it. In a debug run the component's own output
 * feeds the scope and UpdateView returns at once. Register ties the component editor, whose
 * attributes name the form, to the generator class.
 */
#include "Korvane.Inplace.Wavory.GeneratorPreview.h"

#include "Korvane.PropertyAttributes.h"
#include "RZBasicPins.h"
#include "RZPinList.h"
#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZRegistry.h"
#include "System.PackageInfo.h"
#include "System.Published.h"
#include "System.Rtti.h"
#include "Vcl.ExtCtrls.h"
#include "WYCommonGen.h"
#include "WYDataPins.h"
#include "WYScope.h"

namespace Korvane {

KV_CLASS_IMPL(TWYGenerarotHostedPreviewForm)
KV_CLASS_IMPL(TWYGenerarotHostedPreviewComponentEditor)
KV_PUBLISHED(TWYGenerarotHostedPreviewComponentEditor) {
  Published.Attr<DesignTimeOnlyAttribute>()
      .Attr<PreviewSizeAttribute>(300, 210)
      .Attr<InplacePreviewFormAttribute>(TWYGenerarotHostedPreviewForm::ClassInfo());
}

// The property list comes from the source's class and is applied to both objects, so ADest must be
// of the same class, and so must the objects nested in it. A null argument or a copy onto itself
// does nothing.
void WYAssignPublishedProperties(TPersistent* ADest, TPersistent* ASource) {
  if (!ADest || !ASource || ADest == ASource) return;
  for (const TPublishedProperty* p : GetPublishedProperties(ASource->ClassType())) {
    if (!p->IsReadable() || SameText(p->Name(), "Name")) continue;
    const TTypeKind kind = p->PropType()->Kind();
    if (kind == tkMethod || kind == tkProcedure || kind == tkInterface) continue;
    // Settings objects are handled before the writability test below, so their contents are copied
    // even when the property holding them is read-only.
    if (kind == tkClass) {
      auto* from = dynamic_cast<TPersistent*>(p->GetValue(ASource).AsObject());
      auto* to = dynamic_cast<TPersistent*>(p->GetValue(ADest).AsObject());
      if (!from || !to || dynamic_cast<TComponent*>(from) || dynamic_cast<TRZBasicPin*>(from)) continue;
      if (dynamic_cast<TCollection*>(from)) to->Assign(from);
      else WYAssignPublishedProperties(to, from);
      continue;
    }
    if (p->IsWritable()) p->SetValue(ADest, p->GetValue(ASource));
  }
}

TWYGenerarotHostedPreviewForm::TWYGenerarotHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                             TWinControl* AParent, TDesignMode AMode)
    : TInplaceSignalPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(300, 210);
  RefreshTimer = TTimer::Create(this);
  RefreshTimer->SetName("RefreshTimer");
  RefreshTimer->SetInterval(200);
  RefreshTimer->SetOnTimer(TNotifyEvent(this, &TWYGenerarotHostedPreviewForm::RefreshTimerTimer));
}

void TWYGenerarotHostedPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  auto* generator = dynamic_cast<TWYCommonRealGen*>(Component());
  if (generator) {
    // Lasts until the end of this block, so it covers the connection made in either mode.
    TRZIgnorePinChangeNotificationsScope quiet;
    if (Mode() == dmDebug) {
      // The preview's own pin: no wire of the diagram's generator.
      Scope->InputPins()->GetPin(0)->SetPreviewPin(true);
      generator->OutputPin()->Connect(Scope->InputPins()->GetPin(0));
    } else {
      FPreviewGen = static_cast<TWYCommonRealGen*>(
          generator->ClassType()->CreateInstance<TComponent*>(static_cast<TComponent*>(this)));
      FPreviewGen->OutputPin()->Connect(Scope->InputPins()->GetPin(0));
    }
  }
  UpdateView();
}

void TWYGenerarotHostedPreviewForm::BeforeDestruction() {
  // Stopped before the inherited teardown begins; in a debug run there is none to stop.
  if (FPreviewGen) FPreviewGen->Stop();
  inherited::BeforeDestruction();
}

void TWYGenerarotHostedPreviewForm::UpdateView() {
  auto* generator = dynamic_cast<TWYCommonRealGen*>(Component());
  // The last test also covers a call that comes before AfterConstruction has made the private
  // generator.
  if (Mode() == dmDebug || !generator || !FPreviewGen) return;
  WYAssignPublishedProperties(FPreviewGen, generator);
  FPreviewGen->Stop();
  // Set after the copy, so no copied setting can undo it.
  FPreviewGen->SetClockSource(csExternal);
  FPreviewGen->Start();
  FPreviewGen->Pump();
}

void TWYGenerarotHostedPreviewForm::RefreshTimerTimer(TObject*) { ResetRendering(); }

namespace Inplace::Wavory::GeneratorPreview {
void Register() {
  RegisterHostedComponentEditor(TWYCommonRealGen::ClassInfo(), TWYGenerarotHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Wavory::GeneratorPreview

KV_REGISTER(Inplace::Wavory::GeneratorPreview::Register)

} // namespace Korvane
