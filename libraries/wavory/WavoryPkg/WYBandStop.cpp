#include "WYBandStop.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBandStop)

KV_PUBLISHED(TWYBandStop) {
  Published.Unit("WYBandStop")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo());
}

Ref<IWYFilterInfo> TWYBandStop::GetFilterInfo() { return Design(fdftBandStop, !ComponentState().Contains(csDesigning)); }

void WYBandStop::RegisterPkg() { RegisterComponents({TWYBandStop::ClassInfo()}); }

} // namespace Korvane
