// The stream-shaping filters' base (delay line, repack, snapshot): a common
// filter with InputPin taking the integer, real, complex and binary streams
// and OutputPin offering the one the input is joined with, both primary.
// Operations from downstream go upstream through the input while it is
// connected, else to the component's own dispatch (SourceDispatch). The
// buffer kind is chosen at each start-sample-rate from the stream type the
// operation arrives with (real 8, complex 16, integer 4, binary 1 byte a
// sample); another stream type keeps the kind it had (real at first).
#pragma once

#include "WYThreadedFilter.h"

namespace Korvane {

enum class TWYStreamKind : uint8_t { Real, Complex, Integer, Binary };

namespace WYStreams {
// The kind of a stream type; false for a type that is none of the four.
bool KindOf(const TGUID& AStream, TWYStreamKind& AKind);
uint32_t SampleSize(TWYStreamKind AKind);
// ABuffer (a new object) as a data buffer reference.
Ref<IWYDataBuffer> AsDataBuffer(TWYGenericBuffer* ABuffer);
// A zeroed buffer of ASamples samples of the kind.
Ref<IWYDataBuffer> MakeBuffer(TWYStreamKind AKind, uint32_t ASamples);
// A buffer object of the kind sharing AData's storage.
Ref<IWYDataBuffer> ShareAs(TWYStreamKind AKind, const Ref<IWYData>& AData);
} // namespace WYStreams

class TWYAnyStreamFilter : public TWYCommonFilter {
  KV_CLASS(TWYAnyStreamFilter, TWYCommonFilter)
public:
  explicit TWYAnyStreamFilter(TComponent* AOwner = nullptr);
  TWYRZIntegerRealComplexBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZIntegerRealComplexBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TWYStreamKind StreamKind() const { return FLock->GetAccess()->Getter(FKind); }

protected:
  // Every operation from downstream: upstream through the input while it is
  // connected, else SourceDispatch.
  virtual TRZNotifyResult OutputDispatch(WY_RZ_HANDLER_ARGS);
  // From downstream, when the input is not connected: a query for the stream
  // is answered with an ignore-stream, anything else is handled as if it had
  // come in on the input.
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  // Takes the kind of ADataType when it is one of the four.
  void ChooseKind(const TGUID& ADataType);

  Ref<TWYRZIntegerRealComplexBinarySinkPin> FInputPin;
  Ref<TWYRZIntegerRealComplexBinarySourcePin> FOutputPin;
  TWYStreamKind FKind = TWYStreamKind::Real;
  uint32_t FSampleSize = 8;
};

} // namespace Korvane
