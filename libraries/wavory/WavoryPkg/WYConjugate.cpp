/*
 * Conjugates complex blocks one at a time, with no state between them; FFlip picks the plain or
 * the reversed form.
 */
#include "WYConjugate.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYConjugate)
KV_PUBLISHED(TWYConjugate) {
  Published.Unit("WYConjugate")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Flip", &TWYConjugate::Flip, &TWYConjugate::SetFlip)
      .Default(false);
}

void TWYConjugate::FilterInternalOperation(const Ref<IWYComplexBuffer>& AInBuffer, Ref<IWYComplexBuffer>& AOutBuffer,
                                           bool&) {
  const int n = static_cast<int>(AInBuffer->GetSize());
  // The primitives answer a length of 0 with an error, so an empty block ends here.
  if (n <= 0) return;
  const Ipp64fc* x = AInBuffer->Read();
  Ipp64fc* y = AOutBuffer->Write();
  // The reversal stays within one block; the blocks themselves keep their order.
  if (FFlip) ippsConjFlip_64fc(x, y, n);
  else ippsConj_64fc(x, y, n);
}

KV_REGISTER_PKG(WYConjugate::RegisterPkg)
void WYConjugate::RegisterPkg() { RegisterComponents({TWYConjugate::ClassInfo()}); }

} // namespace Korvane
