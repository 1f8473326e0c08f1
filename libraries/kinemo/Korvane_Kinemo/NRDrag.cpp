/*
 * Implements a follower that works out its speed afresh from the remaining distance on each clock
 * step, so no momentum carries over.
 */
#include "NRDrag.h"

#include "Korvane.Categories.Kinemo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TNRDrag)
KV_PUBLISHED(TNRDrag) {
  Published.Unit("NRDrag")
      .Attr<CategoryAttribute>(TKinemoToolbarCategory::ClassInfo())
      .Property("Drag", &TNRDrag::Drag, &TNRDrag::SetDrag)
      .Default(0.001);
}

void TNRDrag::DoAnimation() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  FSpeed = FTargetValue - FOutputValue;
  if (!std::isfinite(FSpeed)) return Reset();
  // With Drag 0.001 the limit is a speed of about 14.14: a distance of 100 is cut to 10, one of 14
  // is covered whole.
  for (int32_t i = 0; i < 400 && 0.5 * FDrag * FSpeed * FSpeed >= 0.1; ++i) FSpeed /= 10;
  if (std::fabs(FSpeed) < 1e-8) return Reset();
  SetOutput(FOutputValue + FSpeed);
}

KV_REGISTER_PKG(NRDrag::RegisterPkg)
void NRDrag::RegisterPkg() { RegisterComponents({TNRDrag::ClassInfo()}); }

} // namespace Korvane
