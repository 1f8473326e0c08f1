/*
 * Implements a follower whose speed builds up from step to step, so it can run past the target and
 * swing back.
 */
#include "NRMass.h"

#include "Korvane.Categories.Kinemo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TNRMass)
KV_PUBLISHED(TNRMass) {
  Published.Unit("NRMass")
      .Attr<CategoryAttribute>(TKinemoToolbarCategory::ClassInfo())
      .Property("Mass", &TNRMass::Mass, &TNRMass::SetMass)
      .Default(100.0)
      .Property("Dampening", &TNRMass::Dampening, &TNRMass::SetDampening)
      .Default(0.003);
}

void TNRMass::DoAnimation() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  const double distance = FTargetValue - FOutputValue;
  // The negated comparison also catches a Mass that is NaN, which "FMass <= 0" would let through.
  if (!(FMass > 0) || !std::isfinite(FMass) || !std::isfinite(distance)) return Reset();
  FSpeed += distance / FMass;
  // Tested after the pull is added, since a follower starting from rest has speed 0 and would
  // otherwise stop at once.
  if (std::fabs(FSpeed) < 1e-7) return Reset();
  // From rest at distance 100 with the defaults, speed becomes 1 and the output moves by 1 + 0.3 =
  // 1.3.
  const double next = FOutputValue + FSpeed + distance * FDampening;
  // A pull that overflows (a Mass far too small) is no place to send: the target is.
  if (!std::isfinite(next)) return Reset();
  SetOutput(next);
}

KV_REGISTER_PKG(NRMass::RegisterPkg)
void NRMass::RegisterPkg() { RegisterComponents({TNRMass::ClassInfo()}); }

} // namespace Korvane
