#include "WYSubtractComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSubtractComplex)
KV_PUBLISHED(TWYSubtractComplex) {
  Published.Unit("WYSubtractComplex")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("PositiveInputPin", &TWYSubtractComplex::PositiveInputPin)
      .Property("NegativeInputPin", &TWYSubtractComplex::NegativeInputPin);
}

KV_REGISTER_PKG(WYSubtractComplex::RegisterPkg)
void WYSubtractComplex::RegisterPkg() { RegisterComponents({TWYSubtractComplex::ClassInfo()}); }

} // namespace Korvane
