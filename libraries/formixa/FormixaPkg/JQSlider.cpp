/*
 * Publishes the slider's numbers as properties read from and written to one ranged state pin, and
 * builds that pin. The component keeps no second copy, so the pin's callback has nothing to store
 * and only notifies.
 */
#include "JQSlider.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "RZTypes.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TJQSlider)
KV_PUBLISHED(TJQSlider) {
  Published.Unit("JQSlider")
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Slider (TrackBar)")
      .Property("StatePin", &TJQSlider::StatePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Min", &TJQSlider::GetMin, &TJQSlider::SetMin)
      .Default(0.0)
      .Property("Max", &TJQSlider::GetMax, &TJQSlider::SetMax)
      .Default(100.0)
      .Property("Value", &TJQSlider::GetValue, &TJQSlider::SetValue)
      .Default(0.0);
}

TJQSlider::TJQSlider(TComponent* AOwner) : TJQHostedControl(AOwner) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FStatePin = TRZRealAndRangedStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                               // A shown control follows what arrived.
                                               [this](TRZBasicPin*, double, double, double, bool, bool) {
                                                 FLock->ChangeNotify();
                                               });
  FStatePin->SetName("StatePin");
  // Value, minimum, maximum: 0 within 0 to 100. These have to agree with the defaults published
  // above, since a stored form that leaves out a property at its default relies on a new slider
  // starting there.
  FStatePin->SubmitValueRange(0, 0, 100);
}

KV_REGISTER_PKG(JQSlider::RegisterPkg)
void JQSlider::RegisterPkg() { RegisterComponents({TJQSlider::ClassInfo()}); }

} // namespace Korvane
