#include "WYDivide.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDivide)
KV_PUBLISHED(TWYDivide) {
  Published.Unit("WYDivide")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("DivisibleInputPin", &TWYDivide::DivisibleInputPin)
      .Property("DividerInputPin", &TWYDivide::DividerInputPin);
}

KV_REGISTER_PKG(WYDivide::RegisterPkg)
void WYDivide::RegisterPkg() { RegisterComponents({TWYDivide::ClassInfo()}); }

} // namespace Korvane
