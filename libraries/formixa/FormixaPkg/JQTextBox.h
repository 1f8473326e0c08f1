// The hosted text box ("Text Box"): Text on a string state pin. SetText
// stores a different text under the change lock and sends it once the lock
// is left; a text that arrives on the pin becomes Text directly, is not sent
// back and raises the lock's change notification (a shown control follows it).
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQTextBox : public TJQHostedControl {
  KV_CLASS(TJQTextBox, TJQHostedControl)
public:
  explicit TJQTextBox(TComponent* AOwner = nullptr);
  TRZStringStatePin* StatePin() const { return FStatePin.Get(); }
  String Text() const { return FLock->GetAccess()->Getter(FText); }
  void SetText(const String& AValue);

private:
  String FText;
  Ref<TRZStringStatePin> FStatePin;
};

namespace JQTextBox {
void RegisterPkg();
}

} // namespace Korvane
