/*
 * Measures the root mean square of a real block, working on a copy of the samples scaled into a
 * range where squaring is harmless and scaling the root back at the end.
 */
#include "WYRMSMeter.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"

#include <cmath>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYRMSMeter)
KV_PUBLISHED(TWYRMSMeter) {
  Published.Unit("WYRMSMeter").Attr<CategoryAttribute>(TWavoryMeasurementToolbarCategory::ClassInfo());
}

double TWYRMSMeter::CalculateValue(const Ref<IWYRealBuffer>& ABuffer) {
  // Taken within range: the squares of samples beyond 2^512 were infinite,
  // those of samples below 2^-537 nothing.
  int exponent = 0;
  const Ref<IWYRealBuffer> block = WYWithinRange(ABuffer, exponent);
  const int n = static_cast<int>(block->GetSize());
  Ref<IWYRealBuffer> squares(TWYRealBuffer::CreateUninitialised(block->GetSize()));
  const double* x = block->Read();
  ippsMul_64f(x, x, squares->Write(), n);
  // Starting at 0 makes the result 0 when the primitive writes no mean, as for an empty block.
  double mean = 0;
  ippsMean_64f(squares->Read(), n, &mean);
  // The root scales linearly with the samples, so the exponent is applied once, not doubled: a
  // root of 0.5 with exponent 3 gives 4.
  return std::ldexp(std::sqrt(mean), exponent);
}

KV_REGISTER_PKG(WYRMSMeter::RegisterPkg)
void WYRMSMeter::RegisterPkg() { RegisterComponents({TWYRMSMeter::ClassInfo()}); }

} // namespace Korvane
