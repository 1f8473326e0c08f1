/*
 * Publishes the real adder with its list of input pins, typed as real sink pins, and registers it
 * in the math category; the summing is inherited from TWYRealPinListSum.
 */
#include "WYAdd.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYAdd)
KV_PUBLISHED(TWYAdd) {
  Published.Unit("WYAdd")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("InputPins", &TWYAdd::InputPins)
      .Attr<RZPrimaryPinAttribute>()
      .Attr<RZPinListPrimaryPinTypeAttribute>(TWYRZRealSinkPin::ClassInfo());
}

KV_REGISTER_PKG(WYAdd::RegisterPkg)
void WYAdd::RegisterPkg() { RegisterComponents({TWYAdd::ClassInfo()}); }

} // namespace Korvane
