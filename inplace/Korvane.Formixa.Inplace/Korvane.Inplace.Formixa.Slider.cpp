#include "Korvane.Inplace.Formixa.Slider.h"

#include <cmath>

#include "JQSlider.h"
#include "Korvane.PropertyAttributes.h"
#include "System.PackageInfo.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TJQSliderHostedPreviewForm)
KV_PUBLISHED(TJQSliderHostedPreviewForm) { Published.Attr<TRZInplaceNonMovableAttribute>(); }
KV_CLASS_IMPL(TJQSliderHostedPreviewComponentEditor)
KV_PUBLISHED(TJQSliderHostedPreviewComponentEditor) {
  Published.Attr<InplacePreviewFormAttribute>(TJQSliderHostedPreviewForm::ClassInfo());
}

namespace {
constexpr int32_t FullRange = 2147483647;
} // namespace

TJQSliderHostedPreviewForm::TJQSliderHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                       TWinControl* AParent, TDesignMode AMode)
    : THostedControlForm(AComponent, std::move(ADesigner), AParent, AMode) {
  SetClientSize(269, 37);
  TrackBar = TTrackBar::Create(this);
  PlaceMasterControl(TrackBar, "TrackBar");
  TrackBar->SetTickMarks(tmBoth);
  // Steps as shares of the range: one a position would move the thumb by
  // nothing a user sees, from the keys and the wheel alike.
  TrackBar->SetFrequency(FullRange / 10);
  TrackBar->SetLineSize(FullRange / 100);
  TrackBar->OnChange = TNotifyEvent(this, &TJQSliderHostedPreviewForm::TrackBarChange);
}

int32_t TJQSliderHostedPreviewForm::PositionOf(double AValue, double AMin, double AMax) {
  double span = AMax - AMin, offset = AValue - AMin;
  // A range wider than a double holds: the same share, of halves.
  if (std::isinf(span) && std::isfinite(AMin) && std::isfinite(AMax)) {
    span = AMax / 2 - AMin / 2;
    offset = AValue / 2 - AMin / 2;
  }
  if (span == 0 || !std::isfinite(span)) return 0;
  const double position = std::nearbyint(offset / span * FullRange);
  if (!(position > 0)) return 0; // NaN too
  return position >= FullRange ? FullRange : int32_t(position);
}

void TJQSliderHostedPreviewForm::UpdateView() {
  auto* slider = dynamic_cast<TJQSlider*>(HostedControl());
  if (FInUpdate || !slider || !TrackBar) return;
  const TNotifyEvent change = TrackBar->OnChange;
  TrackBar->OnChange = nullptr;
  try {
    TrackBar->SetEnabled(slider->Enabled());
    TrackBar->SetMin(0);
    TrackBar->SetMax(FullRange);
    TrackBar->SetPosition(PositionOf(slider->GetValue(), slider->GetMin(), slider->GetMax()));
  } catch (...) {
    TrackBar->OnChange = change;
    throw;
  }
  TrackBar->OnChange = change;
}

void TJQSliderHostedPreviewForm::TrackBarChange(TObject*) {
  auto* slider = dynamic_cast<TJQSlider*>(HostedControl());
  if (FInUpdate || !slider) return;
  TEventScope event(this);
  FInUpdate = true;
  try {
    const double min = slider->GetMin(), max = slider->GetMax();
    const double span = max - min;
    const int32_t position = TrackBar->Position();
    const double share = double(position) / FullRange;
    // The bar's far end is Max itself: the span's rounding (Max - Min + Min)
    // can miss it by a step (-5.3 .. 7.1 gave 7.099999999999999). A range
    // wider than a double holds is weighed from both ends (its span
    // overflows: the value would be infinite, or no number at the bar's start).
    slider->SetValue(position >= FullRange && std::isfinite(span) ? max
                     : std::isinf(span) && std::isfinite(min) && std::isfinite(max)
                         ? min * (1 - share) + max * share
                         : span * position / FullRange + min);
    MarkModified();
  } catch (...) {
    FInUpdate = false;
    throw;
  }
  FInUpdate = false;
}

namespace Inplace::Formixa::Slider {
void Register() {
  RegisterHostedComponentEditor(TJQSlider::ClassInfo(), TJQSliderHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Formixa::Slider

KV_REGISTER(Inplace::Formixa::Slider::Register)

} // namespace Korvane
