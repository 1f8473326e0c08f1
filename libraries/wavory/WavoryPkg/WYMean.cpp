#include "WYMean.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYMean)
KV_PUBLISHED(TWYMean) {
  Published.Unit("WYMean")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Mean (Average)");
}

double TWYMean::CalculateValue(const Ref<IWYRealBuffer>& ABuffer) { return ABuffer->Mean(); }

KV_REGISTER_PKG(WYMean::RegisterPkg)
void WYMean::RegisterPkg() { RegisterComponents({TWYMean::ClassInfo()}); }

} // namespace Korvane
