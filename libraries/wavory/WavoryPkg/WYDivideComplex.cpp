#include "WYDivideComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDivideComplex)
KV_PUBLISHED(TWYDivideComplex) {
  Published.Unit("WYDivideComplex")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("DivisibleInputPin", &TWYDivideComplex::DivisibleInputPin)
      .Property("DividerInputPin", &TWYDivideComplex::DividerInputPin);
}

KV_REGISTER_PKG(WYDivideComplex::RegisterPkg)
void WYDivideComplex::RegisterPkg() { RegisterComponents({TWYDivideComplex::ClassInfo()}); }

} // namespace Korvane
