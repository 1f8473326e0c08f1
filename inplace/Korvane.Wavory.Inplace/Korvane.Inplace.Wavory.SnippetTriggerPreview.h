// The snippet trigger's debug preview: the snippets the running trigger sends
// (to a preview pin, which no document of the diagram names) and the
// "Trigger" cursor (yellow, both lines) at (SamplesBefore, Level). Dragging
// the cursor and letting it go sets the trigger's Level to its Y
// and SamplesBefore to its X rounded to a whole sample, puts the cursor on
// the SamplesBefore the snippet then holds, lets the scope follow again and
// marks the design modified. X counts samples from the snippet's first (the
// scope's axis in seconds times its sample rate); a start that brings a new
// rate puts the cursor on the same samples again
// (Korvane.Inplace.Wavory.PreviewRate.h).
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

class TWYPreviewRateFollower;
class TWYScope;

class TWYSnippetTriggerHostedPreviewForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(TWYSnippetTriggerHostedPreviewForm, TBasicInplaceRenderingPreviewForm)
public:
  TWYSnippetTriggerHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                     TDesignMode AMode);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void UpdateView() override;
  TWYScope* Scope = nullptr;

  void ScopeCursors0MouseUp(TObject* ASender);

private:
  TWYPreviewRateFollower* FRate = nullptr; // owned
};

class TWYSnippetTriggerHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYSnippetTriggerHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::Wavory::SnippetTriggerPreview {
void Register();
} // namespace Inplace::Wavory::SnippetTriggerPreview

} // namespace Korvane
