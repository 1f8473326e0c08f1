/*
 * Publishes and registers a math-category filter that hands each real block to a vector
 * absolute-value routine.
 */
#include "WYAbs.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYAbs)
KV_PUBLISHED(TWYAbs) { Published.Unit("WYAbs").Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo()); }

void TWYAbs::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const int n = static_cast<int>(AInBuffer->GetSize());
  // An empty block skips the call and leaves AOutBuffer untouched; the length comes from the
  // input, so the output must hold at least as many samples.
  if (n > 0) WYDispatcher::ippsAbs_64f(AInBuffer->Read(), AOutBuffer->Write(), n);
}

KV_REGISTER_PKG(WYAbs::RegisterPkg)
void WYAbs::RegisterPkg() { RegisterComponents({TWYAbs::ClassInfo()}); }

} // namespace Korvane
