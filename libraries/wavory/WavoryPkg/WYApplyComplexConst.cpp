/*
 * Combines each block of a complex stream with one constant c built from the two published parts.
 * The constant is copied once per call, so every sample of a block meets the same c, and the
 * operation picks one vector primitive, or a plain loop for caoDivideConst.
 */
#include "WYApplyComplexConst.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

// The names stand in the order of the enumerators, caoAdd (0) to caoSet (6); keep both lists in
// step.
KV_PUBLISHED_TYPE(TWYComplexApplyOperation) {
  Published.Names({"caoAdd", "caoSubtract", "caoSubtractConst", "caoMultiply", "caoDivide", "caoDivideConst", "caoSet"});
}
KV_CLASS_IMPL(TWYApplyComplexConst)
KV_PUBLISHED(TWYApplyComplexConst) {
  Published.Unit("WYApplyComplexConst")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("RealValue", &TWYApplyComplexConst::RealValue, &TWYApplyComplexConst::SetRealValue)
      .Default(0.0)
      .Property("ImagValue", &TWYApplyComplexConst::ImagValue, &TWYApplyComplexConst::SetImagValue)
      .Default(0.0)
      .Property("ApplyOperation", &TWYApplyComplexConst::ApplyOperation, &TWYApplyComplexConst::SetApplyOperation)
      .Default(caoAdd);
}

void TWYApplyComplexConst::FilterInternalOperation(const Ref<IWYComplexBuffer>& AInBuffer,
                                                   Ref<IWYComplexBuffer>& AOutBuffer, bool&) {
  const int n = static_cast<int>(AInBuffer->GetSize());
  // An empty block leaves the output untouched.
  if (n <= 0) return;
  const Ipp64fc c{FRealValue, FImagValue};
  const Ipp64fc* x = AInBuffer->Read();
  Ipp64fc* y = AOutBuffer->Write();
  switch (FApplyOperation) {
    case caoAdd: ippsAddC_64fc(x, c, y, n); break;
    case caoSubtract: ippsSubC_64fc(x, c, y, n); break;
    case caoSubtractConst: ippsSubCRev_64fc(x, c, y, n); break;
    case caoMultiply: ippsMulC_64fc(x, c, y, n); break;
    case caoDivide:
      // Only a c with both parts 0 gives zeros; c = 0 + j2 still divides, so x = 4 becomes -j2.
      if (c.re != 0 || c.im != 0) ippsDivC_64fc(x, c, y, n);
      else ippsZero_64fc(y, n);
      break;
    case caoDivideConst:
      // Part by part, not a complex quotient: with c = 6 + j8, x = 2 + j4 gives 3 + j2, while x =
      // 5 + j0 passes as it is, which avoids a division by 0.
      for (int i = 0; i < n; ++i)
        y[i] = (x[i].re == 0 || x[i].im == 0) ? x[i] : Ipp64fc{c.re / x[i].re, c.im / x[i].im};
      break;
    case caoSet: ippsSet_64fc(c, y, n); break;
  }
}

KV_REGISTER_PKG(WYApplyComplexConst::RegisterPkg)
void WYApplyComplexConst::RegisterPkg() { RegisterComponents({TWYApplyComplexConst::ClassInfo()}); }

} // namespace Korvane
