// TWYApplyRealConst: every sample x of a real stream combined with the
// constant c = Value: x + c, x - c, c - x, x · c, x / c (all zeros when c is
// 0), c / x (x itself where x is 0), or c. One vectorised call per block
// except c / x; a change of a property takes effect with the next block. A
// block another such filter hands over is written in place.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

enum TWYRealApplyOperation : uint8_t {
  faoAdd,
  faoSubtract,
  faoSubtractConst,
  faoMultiply,
  faoDivide,
  faoDivideConst,
  faoSet
};

class TWYApplyRealConst : public TWYCommonRealFilter {
  KV_CLASS(TWYApplyRealConst, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(double AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  TWYRealApplyOperation ApplyOperation() const { return FLock->GetAccess()->Getter(FApplyOperation); }
  void SetApplyOperation(TWYRealApplyOperation AValue) { FLock->GetAccess()->Setter(FApplyOperation, AValue); }
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool& ASend) override;
  // Every operation is element-wise: a block handed over is written in place.
  bool CanWriteOverInput() override { return true; }
  // Value and ApplyOperation change under the main lock only.
  bool ProcessingUnderInputSide() override { return true; }

protected:
  double FValue = 0;
  TWYRealApplyOperation FApplyOperation = faoAdd;
};

namespace WYApplyRealConst {
void RegisterPkg();
}

} // namespace Korvane
