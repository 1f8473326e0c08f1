/*
 * Gives a filter one input and one output pin for real, complex, integer or binary streams, with
 * helpers that turn a stream's GUID into a kind, and a kind into a sample size or a typed buffer.
 * An operation reaching the output's handler goes on to the input pin while that is connected, and
 * is otherwise answered by the filter itself. ChooseKind sets the kind and sample size together,
 * so the two agree.
 */
#include "WYAnyStreamFilter.h"

namespace Korvane {

KV_CLASS_IMPL(TWYAnyStreamFilter)
KV_PUBLISHED(TWYAnyStreamFilter) {
  Published.Unit("WYAnyStreamFilter")
      .Property("InputPin", &TWYAnyStreamFilter::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYAnyStreamFilter::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

// AKind is written only on a match; after false it holds whatever the caller had in it.
bool WYStreams::KindOf(const TGUID& AStream, TWYStreamKind& AKind) {
  if (AStream == IRZWYRealStream::IID) AKind = TWYStreamKind::Real;
  else if (AStream == IRZWYComplexStream::IID) AKind = TWYStreamKind::Complex;
  else if (AStream == IRZWYIntegerStream::IID) AKind = TWYStreamKind::Integer;
  else if (AStream == IRZWYBinaryStream::IID) AKind = TWYStreamKind::Binary;
  else return false;
  return true;
}

// Bytes per sample: 1024 real samples take 1024 * 8 = 8192 bytes, 1024 binary ones just 1024.
uint32_t WYStreams::SampleSize(TWYStreamKind AKind) {
  switch (AKind) {
    case TWYStreamKind::Real: return 8;
    case TWYStreamKind::Complex: return 16;
    case TWYStreamKind::Integer: return 4;
    case TWYStreamKind::Binary: return 1;
  }
  return 1;
}

Ref<IWYDataBuffer> WYStreams::AsDataBuffer(TWYGenericBuffer* ABuffer) {
  return ABuffer->GetDataIntf().As<IWYDataBuffer>();
}

Ref<IWYDataBuffer> WYStreams::MakeBuffer(TWYStreamKind AKind, uint32_t ASamples) {
  switch (AKind) {
    case TWYStreamKind::Real: return AsDataBuffer(TWYRealBuffer::CreateSize(ASamples));
    case TWYStreamKind::Complex: return AsDataBuffer(TWYComplexBuffer::CreateSize(ASamples));
    case TWYStreamKind::Integer: return AsDataBuffer(TWYIntegerBuffer::CreateSize(ASamples));
    case TWYStreamKind::Binary: return AsDataBuffer(TWYBlockBuffer::CreateSize(ASamples));
  }
  // Reached only by a value outside the four kinds, so the result is null.
  return nullptr;
}

Ref<IWYDataBuffer> WYStreams::ShareAs(TWYStreamKind AKind, const Ref<IWYData>& AData) {
  switch (AKind) {
    case TWYStreamKind::Real: return AsDataBuffer(TWYRealBuffer::CreateUniversal(AData));
    case TWYStreamKind::Complex: return AsDataBuffer(TWYComplexBuffer::CreateUniversal(AData));
    case TWYStreamKind::Integer: return AsDataBuffer(TWYIntegerBuffer::CreateUniversal(AData));
    case TWYStreamKind::Binary: return AsDataBuffer(TWYBlockBuffer::CreateUniversal(AData));
  }
  return nullptr;
}

TWYAnyStreamFilter::TWYAnyStreamFilter(TComponent* AOwner) : TWYCommonFilter(AOwner) {
  FOutputPin = TWYRZIntegerRealComplexBinarySourcePin::Create(
      this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
      TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
        return OutputDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
      }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TWYRZIntegerRealComplexBinarySinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  // Both pins must exist by now, as the output is given the input as its source of functions and
  // data types.
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FOutputPin->AddDataTypeSource(FInputPin.Get());
}

TRZNotifyResult TWYAnyStreamFilter::OutputDispatch(WY_RZ_HANDLER_ARGS) {
  // OutputDispatch dereferences FInputPin, so the output's handler must not run before the
  // constructor has created the input.
  if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
  return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

TRZNotifyResult TWYAnyStreamFilter::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  // A stream query is answered by sending an ignore-stream operation through the output; all other
  // operations share SinkDispatch.
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation))
    return FOutputPin->Notify(TRZIgnoreStreamOperation::Create());
  return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYAnyStreamFilter::ChooseKind(const TGUID& ADataType) {
  TWYStreamKind kind;
  // An unknown GUID leaves the previous kind and sample size in force.
  if (!WYStreams::KindOf(ADataType, kind)) return;
  FKind = kind;
  FSampleSize = WYStreams::SampleSize(kind);
}

} // namespace Korvane
