/*
 * Joins the memo's string list to its state pin in both directions. SetText copies the lines in
 * and sends them; the pin's callback stores arriving lines and only notifies. Both write the list
 * under the component's lock.
 */
#include "JQMemo.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.PropertyAttributes.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQMemo)
KV_PUBLISHED(TJQMemo) {
  Published.Unit("JQMemo")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Property("StatePin", &TJQMemo::StatePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Text", &TJQMemo::Text, &TJQMemo::SetStoredText)
      .Attr<OldNameAttribute>("Lines")
      .Attr<PropertyNameMapAttribute>("Lines");
}

TJQMemo::TJQMemo(TComponent* AOwner) : TJQHostedControl(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  // Lines arrive on the pin's thread: reads and saves of them take the lock.
  FText->SetGuard(FLock.Get());
  FStatePin = TRZStringListStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                            [this](TRZBasicPin*, const TRZStringListValue& AValue, bool) {
                                              // The section ends with this if statement, so the
                                              // notification below runs after it is released.
                                              if (Ref<ILockSection> section = FLock->WriteLock())
                                                FText->SetLines(AValue);
                                              // A shown control follows the lines (nothing is sent back).
                                              FLock->ChangeNotify();
                                            });
  FStatePin->SetName("StatePin");
}

void TJQMemo::SetText(TStrings* AValue) {
  TRZStringListValue lines;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    // Given the memo's own list there is nothing to copy, yet the lines are still sent.
    if (AValue != FText.Get()) FText->Assign(AValue);
    // A copy taken under the lock: the send below needs neither the list nor the lock.
    lines = FText->Lines();
  }
  FStatePin->Send(lines);
  FLock->ChangeNotify();
}

KV_REGISTER_PKG(JQMemo::RegisterPkg)
void JQMemo::RegisterPkg() { RegisterComponents({TJQMemo::ClassInfo()}); }

} // namespace Korvane
