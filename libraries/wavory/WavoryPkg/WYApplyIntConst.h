// TWYApplyIntConst: every sample x of a 32-bit integer stream combined with
// the constant c = Value. Sums, differences and products saturate to the
// 32-bit range (the primitives with scale factor 0); quotients truncate
// toward zero, and -2147483648 / -1 saturates to 2147483647; x / 0 gives 0
// for every sample, c / x gives 0 where x is 0. And, Or and Xor work on the
// bit patterns. Shifts take the sign into account (the right shift keeps
// it); a negative count shifts by 0, a count above 31 shifts as far as the
// type allows (left: 0, right: 31). Set gives c everywhere.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

enum TWYIntApplyOperation : uint8_t {
  iaoAdd,
  iaoSubtract,
  iaoSubtractConst,
  iaoMultiply,
  iaoDivide,
  iaoDivideConst,
  iaoAnd,
  iaoOr,
  iaoXor,
  iaoLShift,
  iaoRShift,
  iaoSet
};

class TWYApplyIntConst : public TWYCommonIntegerFilter {
  KV_CLASS(TWYApplyIntConst, TWYCommonIntegerFilter)
public:
  using TWYCommonIntegerFilter::TWYCommonIntegerFilter;
  int32_t Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(int32_t AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  TWYIntApplyOperation ApplyOperation() const { return FLock->GetAccess()->Getter(FApplyOperation); }
  void SetApplyOperation(TWYIntApplyOperation AValue) { FLock->GetAccess()->Setter(FApplyOperation, AValue); }
  void FilterInternalOperation(const Ref<IWYIntegerBuffer>& AInBuffer, Ref<IWYIntegerBuffer>& AOutBuffer,
                               bool& ASend) override;

protected:
  int32_t FValue = 0;
  TWYIntApplyOperation FApplyOperation = iaoAdd;
};

namespace WYApplyIntConst {
void RegisterPkg();
}

} // namespace Korvane
