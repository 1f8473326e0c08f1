#include "WYSubtract.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSubtract)
KV_PUBLISHED(TWYSubtract) {
  Published.Unit("WYSubtract")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("PositiveInputPin", &TWYSubtract::PositiveInputPin)
      .Property("NegativeInputPin", &TWYSubtract::NegativeInputPin);
}

KV_REGISTER_PKG(WYSubtract::RegisterPkg)
void WYSubtract::RegisterPkg() { RegisterComponents({TWYSubtract::ClassInfo()}); }

} // namespace Korvane
