// The real generators' preview (TWYCommonRealGen and its descendants): one
// block of the signal the generator's settings make. While designing, the
// form owns a private generator of the component's own class; each redraw
// copies the component's settings into it (its published properties, nested
// settings objects property by property, never its name, pins or events),
// stops it, clocks it externally, starts it and pumps it once, so exactly one
// block reaches the scope; the diagram's generator is never started. In a
// debug run the scope watches the running generator's output instead (on a
// preview pin, which no document of the diagram names) and a redraw does
// nothing. RefreshTimer (200 ms) clears the rendering marks.
#pragma once

#include "WYBasicFilterHostedPreview.h"

namespace Korvane {

class TTimer;
class TWYCommonRealGen;

// Copies the published, writable properties of ASource into ADest (of one
// class): values as they are, settings objects (not components, pins or
// collections) property by property, collections by Assign; Name, pins,
// components and events are left alone.
void WYAssignPublishedProperties(TPersistent* ADest, TPersistent* ASource);

class TWYGenerarotHostedPreviewForm : public TInplaceSignalPreviewForm {
  KV_CLASS(TWYGenerarotHostedPreviewForm, TInplaceSignalPreviewForm)
public:
  TWYGenerarotHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                TDesignMode AMode);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void UpdateView() override;
  TTimer* RefreshTimer = nullptr;
  // The private generator (nil in a debug run).
  TWYCommonRealGen* PreviewGen() const { return FPreviewGen; }

protected:
  void RefreshTimerTimer(TObject* ASender);

private:
  TWYCommonRealGen* FPreviewGen = nullptr; // owned by the form
};

class TWYGenerarotHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYGenerarotHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::Wavory::GeneratorPreview {
void Register();
} // namespace Inplace::Wavory::GeneratorPreview

} // namespace Korvane
