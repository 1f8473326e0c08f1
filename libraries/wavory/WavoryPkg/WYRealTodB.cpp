/*
 * Converts real samples to decibels one by one, with a factor chosen once per block from FMode.
 */
#include "WYRealTodB.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

#include <cmath>
#include <limits>
#include "System.PackageInfo.h"

namespace Korvane {

// The names stand in the order of the enum values, dbmPower first.
KV_PUBLISHED_TYPE(TWYdBMode) { Published.Names({"dbmPower", "dbmAmplitude"}); }
KV_CLASS_IMPL(TWYRealTodB)
KV_PUBLISHED(TWYRealTodB) {
  Published.Unit("WYRealTodB")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Mode", &TWYRealTodB::Mode, &TWYRealTodB::SetMode)
      .Default(dbmPower);
}

void TWYRealTodB::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const uint32_t n = AInBuffer->GetSize();
  const double factor = FMode == dbmPower ? 10.0 : 20.0;
  const double* x = AInBuffer->Read();
  double* y = AOutBuffer->Write();
  // A sample of 100 gives 20 in power mode and 40 in amplitude mode. NaN fails the comparison too
  // and gives the lowest double, so log10 sees only positive values.
  for (uint32_t i = 0; i < n; ++i) y[i] = x[i] > 0 ? factor * std::log10(x[i]) : std::numeric_limits<double>::lowest();
}

KV_REGISTER_PKG(WYRealTodB::RegisterPkg)
void WYRealTodB::RegisterPkg() { RegisterComponents({TWYRealTodB::ClassInfo()}); }

} // namespace Korvane
