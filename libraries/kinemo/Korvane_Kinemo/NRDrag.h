// TNRDrag: the output follows the input in steps limited by a drag law. Each
// clock step the speed is the whole distance to the target, divided by 10
// while 0.5 * Drag * speed^2 >= 0.1 (at most 400 times: a distance, or a Drag,
// out of all proportion cannot hold the clock); when |speed| < 1e-8 the output
// jumps to the target and stepping ends (OnStop), otherwise output += speed.
// A distance that is not finite makes the output jump to the target.
#pragma once

#include "NRBasicAnimation.h"

namespace Korvane {

class TNRDrag : public TNRBasicForceAnimation {
  KV_CLASS(TNRDrag, TNRBasicForceAnimation)
public:
  using TNRBasicForceAnimation::TNRBasicForceAnimation;
  double Drag() const { return FLock->GetAccess()->Getter(FDrag); }
  void SetDrag(double AValue) { FLock->GetAccess()->Setter(FDrag, AValue); }
  void DoAnimation() override;

private:
  double FDrag = 0.001;
};

namespace NRDrag {
void RegisterPkg();
}

} // namespace Korvane
