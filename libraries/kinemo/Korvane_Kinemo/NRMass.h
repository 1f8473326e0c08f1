// TNRMass: the output follows the input like a mass on a spring. Each clock
// step, with d the distance from output to target: speed += d / Mass; when
// |speed| < 1e-7 the output jumps to the target and stepping ends (OnStop);
// otherwise output += speed + d * Dampening. The speed is not decayed.
// A Mass at or below 0 or not finite, a distance that is not finite, or a
// step whose output would not be finite makes the output jump to the target.
#pragma once

#include "NRBasicAnimation.h"

namespace Korvane {

class TNRMass : public TNRBasicForceAnimation {
  KV_CLASS(TNRMass, TNRBasicForceAnimation)
public:
  using TNRBasicForceAnimation::TNRBasicForceAnimation;
  double Mass() const { return FLock->GetAccess()->Getter(FMass); }
  void SetMass(double AValue) { FLock->GetAccess()->Setter(FMass, AValue); }
  double Dampening() const { return FLock->GetAccess()->Getter(FDampening); }
  void SetDampening(double AValue) { FLock->GetAccess()->Setter(FDampening, AValue); }
  void DoAnimation() override;

private:
  double FMass = 100;
  double FDampening = 0.003;
};

namespace NRMass {
void RegisterPkg();
}

} // namespace Korvane
