/*
 * Publishes the complex adder and registers it in the math category; the summing is inherited from
 * TWYComplexPinListSum, and the pin list names a queued complex sink pin as its type.
 */
#include "WYAddComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYAddComplex)
KV_PUBLISHED(TWYAddComplex) {
  Published.Unit("WYAddComplex")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("InputPins", &TWYAddComplex::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZQueuedComplexSinkPin::ClassInfo());
}

KV_REGISTER_PKG(WYAddComplex::RegisterPkg)
void WYAddComplex::RegisterPkg() { RegisterComponents({TWYAddComplex::ClassInfo()}); }

} // namespace Korvane
