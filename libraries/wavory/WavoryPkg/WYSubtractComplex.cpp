#include "WYSubtractComplex.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSubtractComplex)
KV_PUBLISHED(TWYSubtractComplex) {
  Published.Unit("WYSubtractComplex")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("PositiveInputPin", &TWYSubtractComplex::PositiveInputPin)
      .Property("NegativeInputPin", &TWYSubtractComplex::NegativeInputPin);
}

void WYSubtractComplex::RegisterPkg() { RegisterComponents({TWYSubtractComplex::ClassInfo()}); }

} // namespace Korvane
