#include "WYToSquare.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYToSquare)
KV_PUBLISHED(TWYToSquare) {
  Published.Unit("WYToSquare")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Level", &TWYToSquare::Level, &TWYToSquare::SetLevel)
      .Default(0.0)
      .Property("High", &TWYToSquare::High, &TWYToSquare::SetHigh)
      .Default(1000.0)
      .Property("Low", &TWYToSquare::Low, &TWYToSquare::SetLow)
      .Default(-1000.0);
}

void TWYToSquare::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const uint32_t n = AInBuffer->GetSize();
  const double* x = AInBuffer->Read();
  double* y = AOutBuffer->Write();
  for (uint32_t i = 0; i < n; ++i) y[i] = x[i] > FLevel ? FHigh : FLow;
}

KV_REGISTER_PKG(WYToSquare::RegisterPkg)
void WYToSquare::RegisterPkg() { RegisterComponents({TWYToSquare::ClassInfo()}); }

} // namespace Korvane
