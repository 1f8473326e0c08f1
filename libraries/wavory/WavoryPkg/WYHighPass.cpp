/*
 * Publishes the high-pass form of the frequency filter and registers it; GetFilterInfo only
 * selects the design type, leaving cutoff correction and the other design settings to the base
 * class.
 */
#include "WYHighPass.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYHighPass)

KV_PUBLISHED(TWYHighPass) {
  Published.Unit("WYHighPass")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Frequency", &TWYHighPass::Frequency, &TWYHighPass::SetFrequency)
      .Default(45000.0)
      .Limits(0.0, 500000000.0);
}

Ref<IWYFilterInfo> TWYHighPass::GetFilterInfo() { return Design(fdftHighPass); }

KV_REGISTER_PKG(WYHighPass::RegisterPkg)
void WYHighPass::RegisterPkg() { RegisterComponents({TWYHighPass::ClassInfo()}); }

} // namespace Korvane
