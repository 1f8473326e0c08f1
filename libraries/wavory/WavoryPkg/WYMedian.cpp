/*
 * Runs a median filter over each real block, with a window length that SetMask keeps odd and
 * within range.
 */
#include "WYMedian.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYDispatcher.h"
#include "System.PackageInfo.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TWYMedian)

KV_PUBLISHED(TWYMedian) {
  Published.Unit("WYMedian")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Mask", &TWYMedian::Mask, &TWYMedian::SetMask)
      .Default(3)
      .Limits(1, MaxMask);
}

void TWYMedian::SetMask(int32_t AValue) {
  int64_t v = AValue < 1 ? 1 : AValue;
  // Rounds down to odd: 4 gives 5 / 2 * 2 - 1 = 3, while 5 stays 5. The 64-bit type keeps v + 1
  // from overflowing at 2147483647.
  v = std::min<int64_t>(((v + 1) / 2) * 2 - 1, MaxMask);
  FLock->GetAccess()->Setter(FMask, static_cast<int32_t>(v));
}

void TWYMedian::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  const int N = static_cast<int>(AInBuffer->GetSize());
  if (N <= 0) return;
  const double* in = AInBuffer->Read();
  double* out = AOutBuffer->Write();
  // If the primitive refuses, the block passes through unfiltered.
  if (ippsFilterMedian_64f(in, out, N, FMask) != ippStsNoErr) std::copy(in, in + N, out);
}

KV_REGISTER_PKG(WYMedian::RegisterPkg)
void WYMedian::RegisterPkg() { RegisterComponents({TWYMedian::ClassInfo()}); }

} // namespace Korvane
