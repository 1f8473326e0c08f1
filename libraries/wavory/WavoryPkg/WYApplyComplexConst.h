// TWYApplyComplexConst: every sample x of a complex stream combined with
// c = RealValue + j·ImagValue: x + c, x - c, c - x, x · c, x / c (complex
// division; all zeros when c is 0), or c. DivideConst divides part by part,
// (RealValue / Re x) + j·(ImagValue / Im x), and passes x unchanged where
// either part of x is 0: the stored diagrams rely on that form.
#pragma once

#include "WYCommonTypedFilter.h"

namespace Korvane {

enum TWYComplexApplyOperation : uint8_t {
  caoAdd,
  caoSubtract,
  caoSubtractConst,
  caoMultiply,
  caoDivide,
  caoDivideConst,
  caoSet
};

class TWYApplyComplexConst : public TWYCommonComplexFilter {
  KV_CLASS(TWYApplyComplexConst, TWYCommonComplexFilter)
public:
  using TWYCommonComplexFilter::TWYCommonComplexFilter;
  double RealValue() const { return FLock->GetAccess()->Getter(FRealValue); }
  void SetRealValue(double AValue) { FLock->GetAccess()->Setter(FRealValue, AValue); }
  double ImagValue() const { return FLock->GetAccess()->Getter(FImagValue); }
  void SetImagValue(double AValue) { FLock->GetAccess()->Setter(FImagValue, AValue); }
  TWYComplexApplyOperation ApplyOperation() const { return FLock->GetAccess()->Getter(FApplyOperation); }
  void SetApplyOperation(TWYComplexApplyOperation AValue) { FLock->GetAccess()->Setter(FApplyOperation, AValue); }
  void FilterInternalOperation(const Ref<IWYComplexBuffer>& AInBuffer, Ref<IWYComplexBuffer>& AOutBuffer,
                               bool& ASend) override;

protected:
  double FRealValue = 0;
  double FImagValue = 0;
  TWYComplexApplyOperation FApplyOperation = caoAdd;
};

namespace WYApplyComplexConst {
void RegisterPkg();
}

} // namespace Korvane
