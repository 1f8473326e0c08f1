/*
 * Turns clicks on a hosted button into clocks: the constructor creates the source pin on the
 * component's lock, and DoClick fires it.
 */
#include "JQButton.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQButton)
KV_PUBLISHED(TJQButton) {
  Published.Unit("JQButton")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Property("OutputPin", &TJQButton::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Caption", &TJQButton::Caption, &TJQButton::SetCaption)
      .Default(String("Button"));
}

TJQButton::TJQButton(TComponent* AOwner) : TJQHostedCaptionControl(AOwner, "Button") {
  Ref<ILockSection> hold = FLock->WriteLock();
  FOutputPin = TRZClockSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FOutputPin->SetName("OutputPin");
}

// Takes no lock of its own and keeps no state between clicks, so two calls give two clocks; the
// sender is ignored.
void TJQButton::DoClick(TObject*) { FOutputPin->Clock(1); }

KV_REGISTER_PKG(JQButton::RegisterPkg)
void JQButton::RegisterPkg() { RegisterComponents({TJQButton::ClassInfo()}); }

} // namespace Korvane
