// The hosted memo: Text, a string list (also read under the stored name
// "Lines", and copied into a hosted memo control's Lines), on a string-list
// state pin. SetText assigns the lines and sends them, always (also the same
// lines again); lines that arrive on the pin replace Text, are not sent
// back and raise the lock's change notification (a shown control follows).
// Text is guarded by the memo's lock (TJQStrings::SetGuard): its Lines and
// stored forms never see a value half replaced.
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQMemo : public TJQHostedControl {
  KV_CLASS(TJQMemo, TJQHostedControl)
public:
  explicit TJQMemo(TComponent* AOwner = nullptr);
  TRZStringListStatePin* StatePin() const { return FStatePin.Get(); }
  TJQStrings* Text() const { return FText; }
  void SetText(TStrings* AValue);

private:
  void SetStoredText(TJQStrings* AValue) { SetText(AValue); }
  TOwnedMember<TJQStrings> FText;
  Ref<TRZStringListStatePin> FStatePin;
};

namespace JQMemo {
void RegisterPkg();
}

} // namespace Korvane
