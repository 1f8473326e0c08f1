/*
 * Asks Design for a band-stop filter, with the flag after the filter type false while csDesigning
 * is set and true otherwise, and registers the component.
 */
#include "WYBandStop.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBandStop)

KV_PUBLISHED(TWYBandStop) {
  Published.Unit("WYBandStop")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo());
}

Ref<IWYFilterInfo> TWYBandStop::GetFilterInfo() { return Design(fdftBandStop, !ComponentState().Contains(csDesigning)); }

KV_REGISTER_PKG(WYBandStop::RegisterPkg)
void WYBandStop::RegisterPkg() { RegisterComponents({TWYBandStop::ClassInfo()}); }

} // namespace Korvane
