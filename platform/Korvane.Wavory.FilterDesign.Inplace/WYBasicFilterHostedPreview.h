// The bases of the signal previews.
//
// TWYBasicFilterHostedPreviewForm: a rendering preview form (300 x 210)
// whose page control (filling it) holds four pages: PreviewTabSheet "Live"
// (PreviewScope), MagnitudeTabSheet "Magnitude" (MagnitudeScope and, above
// it, DecibelCheckBox "dB", whose change runs UpdateView), PhaseTabSheet
// "Phase" (PhaseScope) and TabSheet2 "Coefficients" (CoefficientsScope). Each
// scope has one channel, no title, legend or axis labels; the coefficients
// scope counts one unit a tap. Every control is named, so derived forms
// reach each by FindComponent as well as by its field.
//
// TWYBasicFilterHostedPreviewComponentEditor: shown while designing and in a
// debug run, 300 x 210 at first, resizable.
//
// TInplaceSignalPreviewForm: a rendering preview form holding one scope,
// Scope, filling it (title and legend hidden, one channel).
//
// GUI thread only.
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

class TCheckBox;
class TPageControl;
class TTabSheet;
class TWYScope;

// A scope filling AParent, named, with no title, legend or axis labels and one channel.
TWYScope* WYNewPreviewScope(TComponent* AOwner, TWinControl* AParent, const String& AName);

class TWYBasicFilterHostedPreviewForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(TWYBasicFilterHostedPreviewForm, TBasicInplaceRenderingPreviewForm)
public:
  TWYBasicFilterHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                  TDesignMode AMode);
  // Whether the magnitudes are shown in decibels.
  bool Decibels() const;

  TPageControl* PageControl = nullptr;
  TTabSheet* PreviewTabSheet = nullptr;
  TTabSheet* MagnitudeTabSheet = nullptr;
  TTabSheet* PhaseTabSheet = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TWYScope* PreviewScope = nullptr;
  TWYScope* MagnitudeScope = nullptr;
  TWYScope* PhaseScope = nullptr;
  TWYScope* CoefficientsScope = nullptr;
  TCheckBox* DecibelCheckBox = nullptr;

protected:
  void DecibelCheckBoxClick(TObject* ASender);
};

class TWYBasicFilterHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYBasicFilterHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
  TDesignModes SupportedModes() override { return {dmDesign, dmDebug}; }
  bool GetDefaultSize(TSize& ASize) override;
};

class TInplaceSignalPreviewForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(TInplaceSignalPreviewForm, TBasicInplaceRenderingPreviewForm)
public:
  TInplaceSignalPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent, TDesignMode AMode);
  TWYScope* Scope = nullptr;
};

} // namespace Korvane
