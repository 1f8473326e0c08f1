/*
 * Builds the controls of the signal preview forms in code, each form's constructor creating them
 * with the form as owner. Both forms get their scopes from WYNewPreviewScope, and the tabbed one
 * gets its pages from NewPage. A click on the dB box runs UpdateView, and Decibels tells the box's
 * current state.
 */
#include "WYBasicFilterHostedPreview.h"

#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYScope.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBasicFilterHostedPreviewForm)
KV_CLASS_IMPL(TWYBasicFilterHostedPreviewComponentEditor)
KV_CLASS_IMPL(TInplaceSignalPreviewForm)

TWYScope* WYNewPreviewScope(TComponent* AOwner, TWinControl* AParent, const String& AName) {
  // AOwner frees the scope and AParent shows it; in the tabbed form these are the form and one of
  // its pages.
  TWYScope* scope = TWYScope::Create(AOwner);
  scope->SetName(AName);
  scope->SetParent(AParent);
  scope->SetAlign(alClient);
  scope->Title()->SetVisible(false);
  scope->XAxis()->AxisLabel()->SetVisible(false);
  scope->YAxis()->AxisLabel()->SetVisible(false);
  scope->SetLegendVisible(false);
  scope->Channels()->Add();
  return scope;
}

namespace {

TTabSheet* NewPage(TComponent* AOwner, TPageControl* AControl, const String& AName, const String& ACaption) {
  TTabSheet* page = TTabSheet::Create(AOwner);
  page->SetName(AName);
  // Setting the page control adds the sheet as a tab, so the order of the NewPage calls is the tab
  // order.
  page->SetPageControl(AControl);
  page->SetCaption(ACaption);
  return page;
}
} // namespace

TWYBasicFilterHostedPreviewForm::TWYBasicFilterHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                                 TWinControl* AParent, TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(300, 210);
  PageControl = TPageControl::Create(this);
  PageControl->SetName("PageControl");
  PageControl->SetParent(this);
  PageControl->SetAlign(alClient);
  PreviewTabSheet = NewPage(this, PageControl, "PreviewTabSheet", "Live");
  MagnitudeTabSheet = NewPage(this, PageControl, "MagnitudeTabSheet", "Magnitude");
  PhaseTabSheet = NewPage(this, PageControl, "PhaseTabSheet", "Phase");
  TabSheet2 = NewPage(this, PageControl, "TabSheet2", "Coefficients");
  PreviewScope = WYNewPreviewScope(this, PreviewTabSheet, "PreviewScope");
  DecibelCheckBox = TCheckBox::Create(this);
  DecibelCheckBox->SetName("DecibelCheckBox");
  DecibelCheckBox->SetParent(MagnitudeTabSheet);
  // The box takes a strip at the top, and MagnitudeScope, aligned alClient, fills the rest of the
  // page.
  DecibelCheckBox->SetAlign(alTop);
  DecibelCheckBox->SetCaption("dB");
  DecibelCheckBox->OnClick = TNotifyEvent(this, &TWYBasicFilterHostedPreviewForm::DecibelCheckBoxClick);
  MagnitudeScope = WYNewPreviewScope(this, MagnitudeTabSheet, "MagnitudeScope");
  PhaseScope = WYNewPreviewScope(this, PhaseTabSheet, "PhaseScope");
  CoefficientsScope = WYNewPreviewScope(this, TabSheet2, "CoefficientsScope");
  // The form opens on Magnitude, although Live is the first tab.
  PageControl->SetActivePage(MagnitudeTabSheet);
}

// A box not yet created counts as unchecked.
bool TWYBasicFilterHostedPreviewForm::Decibels() const { return DecibelCheckBox && DecibelCheckBox->Checked(); }

void TWYBasicFilterHostedPreviewForm::DecibelCheckBoxClick(TObject*) { UpdateView(); }

bool TWYBasicFilterHostedPreviewComponentEditor::GetDefaultSize(TSize& ASize) {
  // Matches the client size set in the form's constructor; change both together.
  ASize = {300, 210};
  return true;
}

TInplaceSignalPreviewForm::TInplaceSignalPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                     TWinControl* AParent, TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(300, 210);
  Scope = WYNewPreviewScope(this, this, "Scope");
}

} // namespace Korvane
