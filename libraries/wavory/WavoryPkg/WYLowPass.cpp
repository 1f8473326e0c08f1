/*
 * Publishes the low-pass component and answers GetFilterInfo by passing the low-pass kind to
 * Design.
 */
#include "WYLowPass.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYLowPass)

KV_PUBLISHED(TWYLowPass) {
  // The default stated here must stay equal to the 5000 the constructor stores, or the two would
  // disagree about an untouched component.
  Published.Unit("WYLowPass")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Frequency", &TWYLowPass::Frequency, &TWYLowPass::SetFrequency)
      .Default(5000.0)
      .Limits(0.0, 500000000.0);
}

Ref<IWYFilterInfo> TWYLowPass::GetFilterInfo() { return Design(fdftLowPass); }

KV_REGISTER_PKG(WYLowPass::RegisterPkg)
void WYLowPass::RegisterPkg() { RegisterComponents({TWYLowPass::ClassInfo()}); }

} // namespace Korvane
