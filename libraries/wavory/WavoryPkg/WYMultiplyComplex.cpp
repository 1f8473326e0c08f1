/*
 * Publishes TWYMultiplyComplex's inherited InputPins and registers the component. The primary pin
 * type is the queued complex sink, not the real one TWYMultiply names, and the multiplying is left
 * to the base class.
 */
#include "WYMultiplyComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYMultiplyComplex)
KV_PUBLISHED(TWYMultiplyComplex) {
  Published.Unit("WYMultiplyComplex")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("InputPins", &TWYMultiplyComplex::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZQueuedComplexSinkPin::ClassInfo());
}

KV_REGISTER_PKG(WYMultiplyComplex::RegisterPkg)
void WYMultiplyComplex::RegisterPkg() { RegisterComponents({TWYMultiplyComplex::ClassInfo()}); }

} // namespace Korvane
