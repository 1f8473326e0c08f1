/*
 * Supplies the band-pass form of the two-edge filter and registers it as a component.
 */
#include "WYBandPass.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBandPass)

KV_PUBLISHED(TWYBandPass) {
  Published.Unit("WYBandPass")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo());
}

// Passing true keeps the designed edges in order and below half the sample rate, whatever was
// entered.
Ref<IWYFilterInfo> TWYBandPass::GetFilterInfo() { return Design(fdftBandPass, true); }

KV_REGISTER_PKG(WYBandPass::RegisterPkg)
void WYBandPass::RegisterPkg() { RegisterComponents({TWYBandPass::ClassInfo()}); }

} // namespace Korvane
