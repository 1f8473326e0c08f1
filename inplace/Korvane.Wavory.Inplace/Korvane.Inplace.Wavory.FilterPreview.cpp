/*
 * Plots a filter's taps with the magnitude and phase of its response, and in debug mode its output
 * signal as well. AfterConstruction connects the output or removes the preview tab, then calls
 * UpdateView, which reads the filter under its lock and fills the three scopes from local copies.
 * In design mode UpdateView also designs the filter anew, so FInUpdate keeps the resulting
 * notification from starting it again.
 */
#include "Korvane.Inplace.Wavory.FilterPreview.h"

#include <cmath>

#include "Korvane.PropertyAttributes.h"
#include "RZPinList.h"
#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZRegistry.h"
#include "System.PackageInfo.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "WYDataPins.h"
#include "WYScope.h"
#include "WYSimpleFilter.h"
#include "WYWindowFilter.h"

namespace Korvane {

KV_CLASS_IMPL(TWYFilterHostedPreviewForm)
KV_PUBLISHED(TWYFilterHostedPreviewForm) { Published.Attr<AutoChangeFormNotifyAttribute>(); }
KV_CLASS_IMPL(TWYFilterHostedPreviewComponentEditor)
KV_PUBLISHED(TWYFilterHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TWYFilterHostedPreviewForm::ClassInfo());
}

namespace {
// The response object of taps already designed, laid out as the calculator
// lays out a design of that type.
Ref<IWYFilterInfo> TapsInfo(TWYFilterType AType, const std::vector<double>& ATaps) {
  if (AType == ftFIR) {
    Ref<TWYFIRFilterInfo> info = TWYFIRFilterInfo::Create();
    info->FCoef = ATaps;
    return info;
  }
  // Any type other than ftFIR and ftIIR is laid out as biquad sections.
  Ref<TWYFilterInfo> info = AType == ftIIR ? Ref<TWYFilterInfo>(TWYIIRFilterInfo::Create())
                                           : Ref<TWYFilterInfo>(TWYBiquadIIRFilterInfo::Create());
  info->FCoef = ATaps;
  // The first half holds the x coefficients and the second the y coefficients: 6 taps give 3 and
  // 3.
  const size_t half = ATaps.size() / 2;
  if (AType == ftIIR) {
    info->Fxcoeffs.assign(ATaps.begin(), ATaps.begin() + long(half));
    info->Fycoeffs.assign(ATaps.begin() + long(half), ATaps.begin() + long(2 * half));
  } else {
    // Each section takes six taps, three x and then three y. With 12 taps, x gets 0 to 2 and 6 to
    // 8, y gets 3 to 5 and 9 to 11; an incomplete last section is left out.
    for (size_t k = 0; k + 6 <= ATaps.size(); k += 6) {
      info->Fxcoeffs.insert(info->Fxcoeffs.end(), ATaps.begin() + long(k), ATaps.begin() + long(k + 3));
      info->Fycoeffs.insert(info->Fycoeffs.end(), ATaps.begin() + long(k + 3), ATaps.begin() + long(k + 6));
    }
  }
  return info;
}
} // namespace

// Converts an amplitude to decibels, never below -200: 0.1 gives -20, and 1e-12 would give -240
// but is raised to -200.
double WYAmplitudeDecibels(double AAmplitude) {
  constexpr double floor = -200;
  // No number (a design that failed) is no level: it is not drawn.
  if (std::isnan(AAmplitude)) return AAmplitude;
  // Zero and negative amplitudes must leave before the logarithm, which has no finite value for
  // them.
  if (!(AAmplitude > 0)) return floor;
  return std::max(20 * std::log10(AAmplitude), floor);
}

TWYFilterHostedPreviewForm::TWYFilterHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                       TWinControl* AParent, TDesignMode AMode)
    : TWYBasicFilterHostedPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  RefreshTimer = TTimer::Create(this);
  RefreshTimer->SetName("RefreshTimer");
  RefreshTimer->SetInterval(200);
  RefreshTimer->SetOnTimer(TNotifyEvent(this, &TWYFilterHostedPreviewForm::RefreshTimerTimer));
  CoefficientsScope->XAxis()->SetOffsetMode(true);
}

void TWYFilterHostedPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  auto* filter = dynamic_cast<TWYSimpleFilter*>(Component());
  if (Mode() == dmDebug && filter) {
    TRZIgnorePinChangeNotificationsScope quiet;
    // The preview's own pin: no wire of the diagram's filter.
    PreviewScope->InputPins()->GetPin(0)->SetPreviewPin(true);
    filter->OutputPin()->Connect(PreviewScope->InputPins()->GetPin(0));
  } else {
    FreeObject(PreviewScope);
    FreeObject(PreviewTabSheet);
    // The pointers are cleared so that a later test for null finds no freed object.
    PreviewScope = nullptr;
    PreviewTabSheet = nullptr;
  }
  UpdateView();
}

void TWYFilterHostedPreviewForm::UpdateView() {
  auto* filter = dynamic_cast<TWYSimpleFilter*>(Component());
  // Designing the filter anew notifies its change, which lands here again.
  if (!filter || FInUpdate) return;
  FInUpdate = true;
  // Resets the flag on every way out, an exception included; left set, it would block all later
  // updates.
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FInUpdate};
  if (Mode() == dmDesign) {
    filter->AutoCalcRate();
    filter->Init();
  }
  std::vector<double> magnitudes, phases, taps;
  // Read after the design step above, which may have changed the rate.
  const double rate = filter->SampleRate();
  // Only the copying happens under the lock; the drawing below uses the local vectors. If there
  // are no taps, all three stay empty and the scopes are simply cleared.
  filter->GetLock()->ExecuteWrite([&] {
    taps = filter->Taps();
    if (taps.empty()) return;
    // A stopped run leaves the rate 0 and keeps its taps: a design at that
    // rate is all NaN, so the response is the one of the taps shown.
    Ref<IWYFilterInfo> info = filter->SampleRate() > 0 ? filter->GetFilterInfo() : TapsInfo(filter->FilterType(), taps);
    if (info) info->GetResponse(magnitudes, phases);
  });
  for (TWYScope* scope : {MagnitudeScope, PhaseScope, CoefficientsScope}) scope->SetHold(false);
  TWYScopeChannel* coefficients = CoefficientsScope->Channels()->GetItem(0);
  coefficients->Clear();
  coefficients->AddYData(taps.data(), uint32_t(taps.size()));
  const bool decibels = Decibels();
  std::vector<double> shown(magnitudes.size());
  for (size_t i = 0; i < magnitudes.size(); ++i) {
    // GetResponse's magnitudes are treated as squared: 0.25 becomes amplitude 0.5, about -6.02 dB.
    // Small negative values are raised to 0 before the root. The argument order of std::max
    // matters, as it lets NaN through to WYAmplitudeDecibels.
    const double amplitude = std::sqrt(std::max(magnitudes[i], 0.0));
    shown[i] = decibels ? WYAmplitudeDecibels(amplitude) : amplitude;
  }
  TWYScopeChannel* magnitude = MagnitudeScope->Channels()->GetItem(0);
  magnitude->Clear();
  MagnitudeScope->SetSampleRate(rate);
  magnitude->AddYData(shown.data(), uint32_t(shown.size()));
  TWYScopeChannel* phase = PhaseScope->Channels()->GetItem(0);
  phase->Clear();
  PhaseScope->SetSampleRate(rate);
  phase->AddYData(phases.data(), uint32_t(phases.size()));
  for (TWYScope* scope : {MagnitudeScope, PhaseScope, CoefficientsScope}) scope->RefreshView();
}

// Runs every 200 ms and leaves the filter and the response curves alone; those change only through
// UpdateView.
void TWYFilterHostedPreviewForm::RefreshTimerTimer(TObject*) { ResetRendering(); }

namespace Inplace::Wavory::FilterPreview {
void Register() {
  RegisterHostedComponentEditor(TWYSimpleFilter::ClassInfo(), TWYFilterHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Wavory::FilterPreview

KV_REGISTER(Inplace::Wavory::FilterPreview::Register)

} // namespace Korvane
