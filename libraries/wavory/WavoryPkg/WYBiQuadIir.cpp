/*
 * Turns the section list into the state that the common IIR base runs its blocks through. The base
 * calls BuildState from Init, which also runs when the list reports a change.
 */
#include "WYBiQuadIir.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBiQuadIir)

KV_PUBLISHED(TWYBiQuadIir) {
  Published.Unit("WYBiQuadIir")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("BiQuads", &TWYBiQuadIir::BiQuads, &TWYBiQuadIir::SetBiQuads)
      .Attr<ComponentEditorEntryDesignAttribute>("Design &Filter ...");
}

// Each section takes six values, so 18 values make n = 3 and a history of 1 sample. An empty list
// returns an error status before the primitive is called.
IppStatus TWYBiQuadIir::BuildState(IppsIIRState_64f** AState, size_t& AHistory) {
  const std::vector<double> taps = FBiQuads->Values();
  const int n = static_cast<int>(taps.size() / 6);
  if (n <= 0) return ippStsSizeErr;
  AHistory = static_cast<size_t>(n / 2);
  return ippsIIRInitAlloc_BiQuad_64f(AState, taps.data(), n, nullptr);
}

KV_REGISTER_PKG(WYBiQuadIir::RegisterPkg)
void WYBiQuadIir::RegisterPkg() { RegisterComponents({TWYBiQuadIir::ClassInfo()}); }

} // namespace Korvane
