// The hosted button: Caption "Button"; every click (DoClick) sends one clock
// on OutputPin, whatever Enabled says (the preview decides what reaches it).
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQButton : public TJQHostedCaptionControl {
  KV_CLASS(TJQButton, TJQHostedCaptionControl)
public:
  explicit TJQButton(TComponent* AOwner = nullptr);
  TRZClockSourcePin* OutputPin() const { return FOutputPin.Get(); }
  void DoClick(TObject* ASender);

private:
  Ref<TRZClockSourcePin> FOutputPin;
};

namespace JQButton {
void RegisterPkg();
}

} // namespace Korvane
