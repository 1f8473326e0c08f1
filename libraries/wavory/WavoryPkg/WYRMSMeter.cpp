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
  const int n = static_cast<int>(ABuffer->GetSize());
  Ref<IWYRealBuffer> squares(TWYRealBuffer::CreateUninitialised(ABuffer->GetSize()));
  const double* x = ABuffer->Read();
  ippsMul_64f(x, x, squares->Write(), n);
  double mean = 0;
  ippsMean_64f(squares->Read(), n, &mean);
  return std::sqrt(mean);
}

KV_REGISTER_PKG(WYRMSMeter::RegisterPkg)
void WYRMSMeter::RegisterPkg() { RegisterComponents({TWYRMSMeter::ClassInfo()}); }

} // namespace Korvane
