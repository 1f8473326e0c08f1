/*
 * Turns measured values into an on-off output: the input pin's callback calls Process, which
 * updates the remembered state under the component's lock and then hands it to the output pin.
 */
#include "MZRelayController.h"

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TMZRelayController)

KV_PUBLISHED(TMZRelayController) {
  using R = TMZRelayController;
  // The defaults repeat the field initialisers in the class (0 and 10), so change both together.
  Published.Unit("MZRelayController")
      .Attr<CategoryAttribute>(TReguloControllersControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Relay Controller")
      .Property("InputPin", &R::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &R::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Target", &R::Target, &R::SetTarget)
      .Default(0.0)
      .Property("Hysteresis", &R::Hysteresis, &R::SetHysteresis)
      .Default(10.0);
}

TMZRelayController::TMZRelayController(TComponent* AOwner)
    : TLockComponent(AOwner),
      FInputPin(TRZRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                       [this](TRZBasicPin*, const double& AValue, bool) { Process(AValue); })),
      FOutputPin(TRZBoolSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()))) {
  FInputPin->SetName("InputPin");
  FOutputPin->SetName("OutputPin");
}

bool TMZRelayController::Process(double AValue) {
  bool state;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    FLastValue = AValue;
    // With the defaults the band is -5 to 5: 6 turns the relay on, 3 then keeps it on, -6 turns it
    // off. NaN fails both comparisons, so the state stays.
    const double half = FHysteresis / 2;
    if (FState && AValue < FTarget - half)
      FState = false;
    else if (!FState && AValue > FTarget + half)
      FState = true;
    state = FState;
  }
  // The local copy lets this hold of the write lock end before the pin passes the state on.
  FOutputPin->SetValue(state);
  return state;
}

KV_REGISTER_PKG(MZRelayController::RegisterPkg)
void MZRelayController::RegisterPkg() { RegisterComponents({TMZRelayController::ClassInfo()}); }

} // namespace Korvane
