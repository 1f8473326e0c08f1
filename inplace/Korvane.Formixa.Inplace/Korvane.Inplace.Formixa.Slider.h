// The slider's preview: a TTrackBar "TrackBar" (269 x 37, ticks on both
// sides, one every tenth of the range) over the full positive 32-bit range;
// Page Up and Page Down step a tenth of it, the arrow keys a hundredth (the
// wheel three hundredths a turn). UpdateView (the base's copy does not run)
// shows Enabled and the position (Value - Min) / (Max - Min) x
// 2147483647, rounded half to even, kept within the range; a slider whose
// Max equals its Min (or whose position is no number) shows 0. Moving the bar
// writes Value = (Max - Min) x position / 2147483647 + Min (Min when the range
// is empty; Max itself at the bar's far end) and marks the design modified; the write's own notification does
// not move the bar again. A range wider than a double holds (Max - Min
// overflows) is taken in halves for the position and written as
// Min x (1 - share) + Max x share, so the bar's ends write Min and Max.
#pragma once

#include "Korvane.Inplace.HostedControlFormUnit.h"

namespace Korvane {

class TTrackBar;

class TJQSliderHostedPreviewForm : public THostedControlForm {
  KV_CLASS(TJQSliderHostedPreviewForm, THostedControlForm)
public:
  TJQSliderHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                             TDesignMode AMode);
  void UpdateView() override;
  TTrackBar* TrackBar = nullptr;

  // The track bar's position for a value in [AMin, AMax].
  static int32_t PositionOf(double AValue, double AMin, double AMax);

protected:
  void TrackBarChange(TObject* ASender);

private:
  bool FInUpdate = false;
};

class TJQSliderHostedPreviewComponentEditor : public TJQBasicControlHostedPreviewComponentEditor {
  KV_CLASS(TJQSliderHostedPreviewComponentEditor, TJQBasicControlHostedPreviewComponentEditor)
public:
  using TJQBasicControlHostedPreviewComponentEditor::TJQBasicControlHostedPreviewComponentEditor;
};

namespace Inplace::Formixa::Slider {
void Register();
} // namespace Inplace::Formixa::Slider

} // namespace Korvane
