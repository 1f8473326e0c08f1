#include "WYDivide.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDivide)
KV_PUBLISHED(TWYDivide) {
  Published.Unit("WYDivide")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("DivisibleInputPin", &TWYDivide::DivisibleInputPin)
      .Property("DividerInputPin", &TWYDivide::DividerInputPin);
}

void WYDivide::RegisterPkg() { RegisterComponents({TWYDivide::ClassInfo()}); }

} // namespace Korvane
