/*
 * Keeps the text in a field beside its state pin: SetText carries a new text to the pin, the pin's
 * callback carries an arriving one to the field.
 */
#include "JQTextBox.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQTextBox)
KV_PUBLISHED(TJQTextBox) {
  Published.Unit("JQTextBox")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Text Box")
      .Property("StatePin", &TJQTextBox::StatePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Text", &TJQTextBox::Text, &TJQTextBox::SetText)
      .Default(String());
}

TJQTextBox::TJQTextBox(TComponent* AOwner) : TJQHostedControl(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FStatePin = TRZStringStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                        [this](TRZBasicPin*, const String& AValue, bool) {
                                          if (Ref<ILockSection> section = FLock->WriteLock()) FText = AValue;
                                          // A shown control follows the text (nothing is sent back).
                                          FLock->ChangeNotify();
                                        });
  FStatePin->SetName("StatePin");
}

// Setting "a" twice sends it once, as the second call finds no difference. Text() is read again
// instead of passing AValue: if a change subscriber turns "typed" into "later" before the send,
// the pin gets "later" and not the older text.
void TJQTextBox::SetText(const String& AValue) {
  // Sent once the lock is left, as the check box does.
  if (FLock->GetAccess()->Setter(FText, AValue)) FStatePin->SetValue(Text());
}

KV_REGISTER_PKG(JQTextBox::RegisterPkg)
void JQTextBox::RegisterPkg() { RegisterComponents({TJQTextBox::ClassInfo()}); }

} // namespace Korvane
