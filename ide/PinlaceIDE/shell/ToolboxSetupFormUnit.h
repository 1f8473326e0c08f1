// The toolbox's options window ("Toolbox Options") and the hint settings it
// keeps under the user's key "Software\Korvane\PinlaceStudio\Hint":
// "AutoHide" and "LargeFont" (Booleans) and "AutoHideInterval" (the hint
// window's interval in milliseconds; the window offers whole seconds 1 to 60).
//
// - ToolboxApplyHintSettings reads the key without creating it and applies
//   each value that exists as a number; the hint window's defaults stay
//   otherwise (also for a value of another kind). The interval is held to
//   the window's range, 1000 to 60000 ms (a stored 0 or negative one as
//   1000, a larger one as 60000).
// - ToolboxShowOptions places the window with its right edge at the button's
//   right edge and its top at the button's top, shows the current values
//   (the interval in whole seconds), runs it modally and, however it was
//   closed, applies its values and writes all three (nothing when the key
//   cannot be opened).
//
// Main thread only.
#pragma once

#include <functional>

#include "Vcl.Forms.h"
#include "Vcl.Samples.Spin.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TImageHint;

extern const char* const PinlaceHintSettingsKey; // "Software\Korvane\PinlaceStudio\Hint"

class TToolboxSetupForm : public TForm {
  KV_CLASS(TToolboxSetupForm, TForm)
public:
  explicit TToolboxSetupForm(TComponent* AOwner = nullptr);
  TGroupBox* HintGroupBox;
  TCheckBox* CheckBoxAutoHide;
  TLabel* IntervalLabel;
  TSpinEdit* IntervalSpinEdit;
  TCheckBox* LargeFontCheckBox;
};

void ToolboxApplyHintSettings(TImageHint* AHintWindow);
// AOnShown (tests) runs once the window shows, before it is run modally.
void ToolboxShowOptions(TImageHint* AHintWindow, TControl* AButton,
                        const std::function<void(TToolboxSetupForm*)>& AOnShown = nullptr);

} // namespace Korvane
