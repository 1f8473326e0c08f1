/*
 * Lets the user set a running snippet trigger's level and the samples kept before it by dragging a
 * cursor over its snippets. The scope's X axis is in seconds while the trigger counts samples, so
 * UpdateView divides by the scope's sample rate and ScopeCursors0MouseUp multiplies by it. The
 * rate follower has UpdateView run again when a start brings a rate.
 */
#include "Korvane.Inplace.Wavory.SnippetTriggerPreview.h"

#include <cmath>

#include "Korvane.Inplace.Wavory.PreviewRate.h"
#include "Korvane.PropertyAttributes.h"
#include "RZPinList.h"
#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZRegistry.h"
#include "System.PackageInfo.h"
#include "WYBasicFilterHostedPreview.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "WYSnippetTrigger.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSnippetTriggerHostedPreviewForm)
KV_CLASS_IMPL(TWYSnippetTriggerHostedPreviewComponentEditor)
KV_PUBLISHED(TWYSnippetTriggerHostedPreviewComponentEditor) {
  Published.Attr<DebugTimeOnlyAttribute>()
      .Attr<PreviewSizeAttribute>(300, 210)
      .Attr<InplacePreviewFormAttribute>(TWYSnippetTriggerHostedPreviewForm::ClassInfo());
}

TWYSnippetTriggerHostedPreviewForm::TWYSnippetTriggerHostedPreviewForm(TComponent* AComponent,
                                                                       Ref<IDesigner> ADesigner, TWinControl* AParent,
                                                                       TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(286, 184);
  Scope = WYNewPreviewScope(this, this, "Scope");
  // Each snippet replaces the last: X counts from its first sample.
  Scope->XAxis()->SetOffsetMode(true);
  // The form's first cursor: the other methods fetch it as item 0, so one added before it would
  // break them.
  TWYDisplayCursor* cursor = Scope->AddCursor("Trigger");
  // Stays only until UpdateView finds a trigger and puts the cursor on its settings.
  cursor->SetX(512);
  cursor->SetColor(0xFFFFFF00);
  cursor->SetKind(ckBoth);
  cursor->OnMouseUp = TNotifyEvent(this, &TWYSnippetTriggerHostedPreviewForm::ScopeCursors0MouseUp);
}

void TWYSnippetTriggerHostedPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  if (auto* trigger = dynamic_cast<TWYSnippetTrigger*>(Component())) {
    {
      TRZIgnorePinChangeNotificationsScope quiet;
      // The preview's own pin: no wire of the diagram's trigger.
      Scope->InputPins()->GetPin(0)->SetPreviewPin(true);
      trigger->OutputPin()->Connect(Scope->InputPins()->GetPin(0));
    }
    FRate = new TWYPreviewRateFollower(this, Scope);
    FRate->Follow(trigger->OutputPin());
  }
  UpdateView();
}

void TWYSnippetTriggerHostedPreviewForm::BeforeDestruction() {
  // Goes before the inherited teardown, since its destructor still uses the pin that the form
  // owns.
  delete FRate;
  FRate = nullptr;
  inherited::BeforeDestruction();
}

void TWYSnippetTriggerHostedPreviewForm::UpdateView() {
  auto* trigger = dynamic_cast<TWYSnippetTrigger*>(Component());
  if (!trigger) return;
  TWYDisplayCursor* cursor = Scope->Cursors()->GetItem(0);
  // At 250 samples a second, 100 samples before the trigger put the cursor at 0.4.
  cursor->SetX(trigger->Snippet()->SamplesBefore() / Scope->SampleRate());
  cursor->SetY(trigger->Trigger()->Level());
  Scope->RefreshView();
}

void TWYSnippetTriggerHostedPreviewForm::ScopeCursors0MouseUp(TObject*) {
  auto* trigger = dynamic_cast<TWYSnippetTrigger*>(Component());
  if (!trigger) return;
  TWYDisplayCursor* cursor = Scope->Cursors()->GetItem(0);
  // Read once, so both conversions below use the same rate even if a start changes it on the
  // stream's thread meanwhile.
  const double rate = Scope->SampleRate();
  trigger->Trigger()->SetLevel(cursor->Y());
  const double samples = std::round(cursor->X() * rate);
  // An X of 0.2 at rate 250 gives 50 samples; an X below zero gives 0. The upper bound keeps the
  // cast within int32_t.
  trigger->Snippet()->SetSamplesBefore(int32_t(std::clamp(samples, 0.0, 2147483647.0)));
  cursor->SetX(trigger->Snippet()->SamplesBefore() / rate);
  Scope->SetHold(false);
  // Reported last, so whoever reacts finds Level and SamplesBefore already written.
  if (Designer()) Designer()->Modified();
}

namespace Inplace::Wavory::SnippetTriggerPreview {
void Register() {
  RegisterHostedComponentEditor(TWYSnippetTrigger::ClassInfo(),
                                TWYSnippetTriggerHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Wavory::SnippetTriggerPreview

KV_REGISTER(Inplace::Wavory::SnippetTriggerPreview::Register)

} // namespace Korvane
