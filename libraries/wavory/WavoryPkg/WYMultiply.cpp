/*
 * Publishes TWYMultiply's inherited InputPins, with TWYRZRealSinkPin as the primary pin type, and
 * registers the component; the multiplying is left to the base class, so only design-time data is
 * set up here.
 */
#include "WYMultiply.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYMultiply)
KV_PUBLISHED(TWYMultiply) {
  Published.Unit("WYMultiply")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("InputPins", &TWYMultiply::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZRealSinkPin::ClassInfo());
}

KV_REGISTER_PKG(WYMultiply::RegisterPkg)
void WYMultiply::RegisterPkg() { RegisterComponents({TWYMultiply::ClassInfo()}); }

} // namespace Korvane
