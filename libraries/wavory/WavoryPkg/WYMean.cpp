#include "WYMean.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

#include <cmath>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYMean)
KV_PUBLISHED(TWYMean) {
  Published.Unit("WYMean")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Mean (Average)");
}

double TWYMean::CalculateValue(const Ref<IWYRealBuffer>& ABuffer) {
  // Taken within range: the sum of samples near the largest double passed it.
  int exponent = 0;
  const double mean = WYWithinRange(ABuffer, exponent)->Mean();
  return std::ldexp(mean, exponent);
}

KV_REGISTER_PKG(WYMean::RegisterPkg)
void WYMean::RegisterPkg() { RegisterComponents({TWYMean::ClassInfo()}); }

} // namespace Korvane
