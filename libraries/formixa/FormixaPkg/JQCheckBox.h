// The hosted check box: Caption "Check Box", Checked (false) on a Boolean
// state pin. SetChecked stores a different value under the change lock and
// sends it once the lock is left; DoClick toggles. A value arriving on the
// pin becomes Checked directly (no observer hears of a modify, nothing is
// sent back) and raises the lock's change notification, so a shown control
// follows it.
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQCheckBox : public TJQHostedCaptionControl {
  KV_CLASS(TJQCheckBox, TJQHostedCaptionControl)
public:
  explicit TJQCheckBox(TComponent* AOwner = nullptr);
  TRZBoolStatePin* StatePin() const { return FStatePin.Get(); }
  bool Checked() const { return FLock->GetAccess()->Getter(FChecked); }
  void SetChecked(bool AValue);
  void DoClick(TObject* ASender);

private:
  bool FChecked = false;
  Ref<TRZBoolStatePin> FStatePin;
};

namespace JQCheckBox {
void RegisterPkg();
}

} // namespace Korvane
