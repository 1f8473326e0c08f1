/*
 * Combines each block of a real stream with the constant Value, copied once so that the whole
 * block uses the same c. Input and output may be the same storage, which is found by comparing
 * their pointers; every operation must therefore stay element-wise, with each result depending on
 * no other sample of the block.
 */
#include "WYApplyRealConst.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

// Listed in the enumerators' order, faoAdd (0) to faoSet (6); keep the two in step.
KV_PUBLISHED_TYPE(TWYRealApplyOperation) {
  Published.Names({"faoAdd", "faoSubtract", "faoSubtractConst", "faoMultiply", "faoDivide", "faoDivideConst", "faoSet"});
}
KV_CLASS_IMPL(TWYApplyRealConst)
KV_PUBLISHED(TWYApplyRealConst) {
  Published.Unit("WYApplyRealConst")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("Value", &TWYApplyRealConst::Value, &TWYApplyRealConst::SetValue)
      .Default(0.0)
      .Property("ApplyOperation", &TWYApplyRealConst::ApplyOperation, &TWYApplyRealConst::SetApplyOperation)
      .Default(faoAdd);
}

void TWYApplyRealConst::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer,
                                                bool&) {
  const int n = static_cast<int>(AInBuffer->GetSize());
  if (n <= 0) return;
  const double c = FValue;
  const double* x = AInBuffer->Read();
  double* y = AOutBuffer->Write();
  // Written over the input (see CanWriteOverInput): the in-place forms.
  const bool over = x == y;
  switch (FApplyOperation) {
    case faoAdd: over ? ippsAddC_64f_I(c, y, n) : ippsAddC_64f(x, c, y, n); break;
    case faoSubtract: over ? ippsSubC_64f_I(c, y, n) : ippsSubC_64f(x, c, y, n); break;
    // Constant minus sample: with c = 10, x = 3 gives 7.
    case faoSubtractConst: ippsSubCRev_64f(x, c, y, n); break;
    case faoMultiply: over ? ippsMulC_64f_I(c, y, n) : ippsMulC_64f(x, c, y, n); break;
    case faoDivide:
      // The test is for exactly 0, so a tiny c still divides and can give very large results.
      if (c != 0) over ? ippsDivC_64f_I(c, y, n) : ippsDivC_64f(x, c, y, n);
      else ippsZero_64f(y, n);
      break;
    case faoDivideConst:
      // Each x[i] is read before y[i] is written, so the loop also works in place. With c = 6, x =
      // 4 gives 1.5 and x = 0 stays 0.
      for (int i = 0; i < n; ++i) y[i] = x[i] != 0 ? c / x[i] : x[i];
      break;
    case faoSet: ippsSet_64f(c, y, n); break;
  }
}

KV_REGISTER_PKG(WYApplyRealConst::RegisterPkg)
void WYApplyRealConst::RegisterPkg() { RegisterComponents({TWYApplyRealConst::ClassInfo()}); }

} // namespace Korvane
