// The designed filters' preview (TWYSimpleFilter and its descendants): the
// taps on the coefficients page, the magnitude and the phase response on
// theirs, redrawn on every change of the filter. While designing, each
// redraw first sets the filter's rate for its design and designs it anew, so
// the pages follow an edit at once; in a debug run the running filter's
// design is shown as it is and the live page watches its output on a preview
// pin, which no document of the diagram names (the live page is dropped in
// every other mode). After a run stops (the filter's rate
// back at 0) the taps it ran with stay, and the pages show their response. A
// filter with no design (no taps) shows empty pages.
//
// The response's magnitudes are powers (|H|²): the magnitude page shows the
// amplitude |H|, or in decibels 20·log10|H| (10·log10 of the power), no lower
// than -200 dB (an amplitude of 0 included); a response that is no number (a
// design that failed) shows as nothing on either. The phase page shows the
// response's phases as they are. The magnitude and phase pages are in units
// of the filter's sample rate over the display points; the coefficients page
// one unit a tap.
//
// RefreshTimer (200 ms) clears the rendering marks, so a host that renders
// the preview itself sees the live page at most that old.
#pragma once

#include "WYBasicFilterHostedPreview.h"

namespace Korvane {

class TTimer;

// An amplitude in decibels, floored at -200; no number stays no number.
double WYAmplitudeDecibels(double AAmplitude);

class TWYFilterHostedPreviewForm : public TWYBasicFilterHostedPreviewForm {
  KV_CLASS(TWYFilterHostedPreviewForm, TWYBasicFilterHostedPreviewForm)
public:
  TWYFilterHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  void AfterConstruction() override;
  void UpdateView() override;
  TTimer* RefreshTimer = nullptr;

protected:
  void RefreshTimerTimer(TObject* ASender);

private:
  bool FInUpdate = false;
};

class TWYFilterHostedPreviewComponentEditor : public TWYBasicFilterHostedPreviewComponentEditor {
  KV_CLASS(TWYFilterHostedPreviewComponentEditor, TWYBasicFilterHostedPreviewComponentEditor)
public:
  using TWYBasicFilterHostedPreviewComponentEditor::TWYBasicFilterHostedPreviewComponentEditor;
};

namespace Inplace::Wavory::FilterPreview {
void Register();
} // namespace Inplace::Wavory::FilterPreview

} // namespace Korvane
