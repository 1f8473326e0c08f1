// Helpers shared by the pin tests.
#pragma once

#include <functional>

#include "Korvane.Types.h"
#include "RZStateDispatchers.h"
#include "RZValuePins.h"

namespace Korvane {
namespace pintest {

using TOp = Ref<IRZNotifyOperation>;

// Adapts a three-argument callback to the full notify event: the second pin, the data stream and
// the GUID are dropped, and the callback's bool becomes the event's result.
inline TRZNotifyEvent Handler(std::function<bool(TRZBasicPin*, const TOp&, TRZNotifyState)> AFunc) {
  return [AFunc](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&, const TOp& AOperation,
                 TRZNotifyState AState) { return AFunc(APin, AOperation, AState); };
}

// Typed values are tried first, so an int32_t operation holding 5 gives "int 5"; an operation that
// matches no test yields its class name.
inline String Describe(const TOp& AOperation) {
  if (auto* v = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) return "value " + FloatToStr(v->Value);
  if (auto* i = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(AOperation)) return "int " + IntToStr(i->Value);
  if (auto* s = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation)) return "text " + s->Value;
  if (RZIsOperation<TRZStartOperation>(AOperation)) return "start";
  if (RZIsOperation<TRZStopOperation>(AOperation)) return "stop";
  return AOperation->GetInstance()->ClassName();
}

// Components are not counted: their holder frees them.
struct TFree {
  // Lets a smart pointer end an object through Free instead of delete.
  void operator()(TObject* AObject) const { AObject->Free(); }
};

} // namespace pintest
} // namespace Korvane
