#include "WYBandPass.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBandPass)

KV_PUBLISHED(TWYBandPass) {
  Published.Unit("WYBandPass")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo());
}

Ref<IWYFilterInfo> TWYBandPass::GetFilterInfo() { return Design(fdftBandPass, true); }

void WYBandPass::RegisterPkg() { RegisterComponents({TWYBandPass::ClassInfo()}); }

} // namespace Korvane
