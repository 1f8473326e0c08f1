/*
 * Combines each block of 32-bit integers with the constant Value, copied once per call so that a
 * whole block uses the same c. Saturating arithmetic, bit logic and shifts go to vector
 * primitives; the two divisions loop through Quotient, since a zero divisor and the one
 * overflowing quotient need their own answers.
 */
#include "WYApplyIntConst.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"

#include <climits>
#include "System.PackageInfo.h"

namespace Korvane {

// Same order as the enumerators, iaoAdd (0) to iaoSet (11); a new operation needs its place in
// both lists.
KV_PUBLISHED_TYPE(TWYIntApplyOperation) {
  Published.Names({"iaoAdd", "iaoSubtract", "iaoSubtractConst", "iaoMultiply", "iaoDivide", "iaoDivideConst",
                   "iaoAnd", "iaoOr", "iaoXor", "iaoLShift", "iaoRShift", "iaoSet"});
}
KV_CLASS_IMPL(TWYApplyIntConst)
KV_PUBLISHED(TWYApplyIntConst) {
  Published.Unit("WYApplyIntConst")
      .Attr<CategoryAttribute>(TWavoryMathToolbarCategory::ClassInfo())
      .Property("Value", &TWYApplyIntConst::Value, &TWYApplyIntConst::SetValue)
      .Default(0)
      .Property("ApplyOperation", &TWYApplyIntConst::ApplyOperation, &TWYApplyIntConst::SetApplyOperation)
      .Default(iaoAdd);
}

namespace {
// a / b truncated toward zero, b ≠ 0; the one quotient beyond the range saturates.
int32_t Quotient(int32_t a, int32_t b) { return (a == INT32_MIN && b == -1) ? INT32_MAX : a / b; }
} // namespace

void TWYApplyIntConst::FilterInternalOperation(const Ref<IWYIntegerBuffer>& AInBuffer,
                                               Ref<IWYIntegerBuffer>& AOutBuffer, bool&) {
  const int n = static_cast<int>(AInBuffer->GetSize());
  if (n <= 0) return;
  const int32_t c = FValue;
  const int32_t* x = AInBuffer->Read();
  int32_t* y = AOutBuffer->Write();
  // The logic primitives take unsigned samples; these pointers view the same storage, so no bit
  // changes.
  auto* ux = reinterpret_cast<const Ipp32u*>(x);
  auto* uy = reinterpret_cast<Ipp32u*>(y);
  switch (FApplyOperation) {
    // Scale factor 0 leaves results unscaled: 2147483647 + 1 stays 2147483647 instead of wrapping.
    case iaoAdd: ippsAddC_32s_Sfs(x, c, y, n, 0); break;
    case iaoSubtract: ippsSubC_32s_Sfs(x, c, y, n, 0); break;
    case iaoSubtractConst: ippsSubCRev_32s_Sfs(x, c, y, n, 0); break;
    case iaoMultiply: ippsMulC_32s_Sfs(x, c, y, n, 0); break;
    case iaoDivide:
      // Quotient needs a divisor other than 0, hence the test first; -7 / 2 gives -3.
      for (int i = 0; i < n; ++i) y[i] = c != 0 ? Quotient(x[i], c) : 0;
      break;
    case iaoDivideConst:
      for (int i = 0; i < n; ++i) y[i] = x[i] != 0 ? Quotient(c, x[i]) : 0;
      break;
    case iaoAnd: ippsAndC_32u(ux, static_cast<Ipp32u>(c), uy, n); break;
    case iaoOr: ippsOrC_32u(ux, static_cast<Ipp32u>(c), uy, n); break;
    case iaoXor: ippsXorC_32u(ux, static_cast<Ipp32u>(c), uy, n); break;
    case iaoLShift:
      // Counts above 31 are handled apart because they reach past the 32-bit width; a count of -3
      // becomes 0 and copies the samples.
      if (c > 31) ippsSet_32s(0, y, n);
      else ippsLShiftC_32s(x, c < 0 ? 0 : c, y, n);
      break;
    // The sign bit fills in from the left, so -7 shifted by 1 gives -4, where iaoDivide by 2 gives
    // -3. A count of 40 acts as 31, leaving 0 or -1.
    case iaoRShift: ippsRShiftC_32s(x, c < 0 ? 0 : (c > 31 ? 31 : c), y, n); break;
    case iaoSet: ippsSet_32s(c, y, n); break;
  }
}

KV_REGISTER_PKG(WYApplyIntConst::RegisterPkg)
void WYApplyIntConst::RegisterPkg() { RegisterComponents({TWYApplyIntConst::ClassInfo()}); }

} // namespace Korvane
