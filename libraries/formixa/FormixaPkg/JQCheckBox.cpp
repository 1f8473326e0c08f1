#include "JQCheckBox.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQCheckBox)
KV_PUBLISHED(TJQCheckBox) {
  Published.Unit("JQCheckBox")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Property("StatePin", &TJQCheckBox::StatePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Checked", &TJQCheckBox::Checked, &TJQCheckBox::SetChecked)
      .Default(false)
      .Property("Caption", &TJQCheckBox::Caption, &TJQCheckBox::SetCaption)
      .Default(String("Check Box"));
}

TJQCheckBox::TJQCheckBox(TComponent* AOwner) : TJQHostedCaptionControl(AOwner, "Check Box") {
  Ref<ILockSection> hold = FLock->WriteLock();
  FStatePin = TRZBoolStatePin::Create(this, Ref<IBasicLock>(FLock.Get()), [this](TRZBasicPin*, const bool& AValue, bool) {
    if (Ref<ILockSection> section = FLock->WriteLock()) FChecked = AValue;
    // A shown control follows the value (nothing is sent back).
    FLock->ChangeNotify();
  });
  FStatePin->SetName("StatePin");
}

void TJQCheckBox::SetChecked(bool AValue) {
  // Sent once the lock is left: a joined pin's owner may answer from another
  // thread, holding its own lock while its answer waits for ours. The value
  // sent is the one held by then, so a later change is never overtaken.
  if (FLock->GetAccess()->Setter(FChecked, AValue)) FStatePin->SetValue(Checked());
}

void TJQCheckBox::DoClick(TObject*) {
  bool checked = false;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    checked = !FChecked;
  }
  SetChecked(checked);
}

KV_REGISTER_PKG(JQCheckBox::RegisterPkg)
void JQCheckBox::RegisterPkg() { RegisterComponents({TJQCheckBox::ClassInfo()}); }

} // namespace Korvane
