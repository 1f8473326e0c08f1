/*
 * Turns the filter's taps into the state that the base class asks for through BuildState, and
 * registers the component.
 */
#include "WYIir.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYIir)

KV_PUBLISHED(TWYIir) {
  Published.Unit("WYIir")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Taps", &TWYIir::Taps, &TWYIir::SetTaps)
      .Attr<ComponentEditorEntryDesignAttribute>("Design &Filter ...");
}

IppStatus TWYIir::BuildState(IppsIIRState_64f** AState, size_t& AHistory) {
  const std::vector<double> taps = FTaps->Values();
  // The values are one flat array, all numerators and then all denominators, so half its size is
  // the pair count. Six values give n = 3: order 2, history 1.
  const int n = static_cast<int>(taps.size() / 2);
  if (n <= 1) return ippStsSizeErr;
  AHistory = static_cast<size_t>((n - 1) / 2);
  return ippsIIRInitAlloc_64f(AState, taps.data(), n - 1, nullptr);
}

KV_REGISTER_PKG(WYIir::RegisterPkg)
void WYIir::RegisterPkg() { RegisterComponents({TWYIir::ClassInfo()}); }

} // namespace Korvane
