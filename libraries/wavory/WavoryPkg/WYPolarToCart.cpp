/*
 * Converts paired magnitudes and phases into complex samples with IPP, and publishes and registers
 * the component that does so.
 */
#include "WYPolarToCart.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYPolarToCart)
KV_PUBLISHED(TWYPolarToCart) {
  Published.Unit("WYPolarToCart")
      .Attr<CategoryAttribute>(TWavoryConvertersToolbarCategory::ClassInfo())
      .Property("MagnInputPin", &TWYPolarToCart::MagnInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("PhaseInputPin", &TWYPolarToCart::PhaseInputPin)
      .Attr<RZPrimaryPinAttribute>();
}

// AFirst must hold magnitudes and ASecond phases in radians: both are double arrays, so a swap
// would still compile. Magnitude 2 with phase pi/2 gives about 0 + 2i.
void TWYPolarToCart::Combine(const double* AFirst, const double* ASecond, Ipp64fc* AOut, int N) { ippsPolarToCart_64fc(AFirst, ASecond, AOut, N); }

KV_REGISTER_PKG(WYPolarToCart::RegisterPkg)
void WYPolarToCart::RegisterPkg() { RegisterComponents({TWYPolarToCart::ClassInfo()}); }

} // namespace Korvane
