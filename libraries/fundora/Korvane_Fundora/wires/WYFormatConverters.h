// The format converters the runtime places on a wire between two differing
// stream types: buffer to buffer, typed value to binary block, value list to
// buffer. Part of the wire vocabulary (WYStreamTypes.h).
#pragma once

#include "WYDataPins.h"

namespace Korvane {

// The converters of data buffers: a WY sink of TIn in, a WY source of TOut
// out; a supplied buffer becomes Convert's data, every other operation passes
// unchanged (rates are not rescaled).
template <class TIn, class TOut> class TWYRZBufferFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TWYRZBufferFormatConverter, TRZBasicFormatConverter)
public:
  TWYRZBufferFormatConverter() {
    Ref<TRZBasicPin> in(TIn::Create(nullptr, FLock,
                                    [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                           const Ref<IRZNotifyOperation>& AOperation,
                                           TRZNotifyState) { return SinkHandler(AOperation); }));
    Ref<TRZBasicPin> out(TOut::Create(
        nullptr, FLock, nullptr,
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
    SetPins(in.Get(), out.Get());
  }

protected:
  virtual Ref<IWYData> Convert(const Ref<IWYData>& AData) = 0;

private:
  TRZNotifyResult SinkHandler(const Ref<IRZNotifyOperation>& AOperation) {
    if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
      return GetOutputPin()->Notify(TRZSuppliedBufferOperation::Create(Convert(supplied->Value)));
    return GetOutputPin()->Notify(AOperation);
  }
};

#define WY_RZ_BUFFER_CONVERTER(Name, TIn, TOut)                                                                    \
  using Name##Base = TWYRZBufferFormatConverter<TIn, TOut>;                                                        \
  class Name : public Name##Base {                                                                                 \
    KV_CLASS(Name, Name##Base)                                                                                     \
  protected:                                                                                                       \
    Ref<IWYData> Convert(const Ref<IWYData>& AData) override;                                                      \
  };
WY_RZ_BUFFER_CONVERTER(TWYRZIntToBinaryFormatConverter, TWYRZIntegerSinkPin, TWYRZBinarySourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZRealToBinaryFormatConverter, TWYRZRealSinkPin, TWYRZBinarySourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZComplexToBinaryFormatConverter, TWYRZComplexSinkPin, TWYRZBinarySourcePin)
// Each integer sample as a double (raises the cast error for data of another kind).
WY_RZ_BUFFER_CONVERTER(TWYRZIntToRealFormatConverter, TWYRZIntegerSinkPin, TWYRZRealSourcePin)
WY_RZ_BUFFER_CONVERTER(TWYRZRealToRealMatrixFormatConverter, TWYRZRealSinkPin, TWYRZRealMatrixSourcePin)

// The value converters: a typed value sink of the runtime in, a binary source
// out; each value becomes a block buffer of its bytes in memory order; other
// operations than supplied ones pass unchanged.
template <class T, class P> class TRZKVTypedFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TRZKVTypedFormatConverter, TRZBasicFormatConverter)
public:
  TRZKVTypedFormatConverter() {
    Ref<TRZBasicPin> in(P::Create(
        nullptr, FLock, [this](TRZBasicPin* ASender, const T& AValue, bool AOnConnect) { SinkEvent(ASender, AOnConnect, AValue); },
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
               const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return DoDispatch(ADataType, AOperation, AState); }));
    Ref<TRZBasicPin> out(TWYRZBinarySourcePin::Create(
        nullptr, FLock, nullptr,
        [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
               TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
    SetPins(in.Get(), out.Get());
  }

protected:
  void SinkEvent(TRZBasicPin*, bool, const T& AValue) {
    TWYBlockBuffer* bytes = TWYBlockBuffer::CreateData(&AValue, sizeof(T));
    GetOutputPin()->Notify(TRZSuppliedBufferOperation::Create(bytes->GetDataIntf()));
  }
  TRZNotifyResult DoDispatch(const TGUID&, const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) override {
    if (!RZIsOperation<TRZSuppliedOperation>(AOperation)) GetOutputPin()->Notify(AOperation);
    return false;
  }
};

#define WY_RZ_VALUE_CONVERTER(Name, T, P)                                                                          \
  using Name##Base = TRZKVTypedFormatConverter<T, P>;                                                              \
  class Name : public Name##Base {                                                                                 \
    KV_CLASS(Name, Name##Base)                                                                                     \
  };
WY_RZ_VALUE_CONVERTER(TRZFloatToBinaryFormatConverter, float, TRZFloatSinkPin)
WY_RZ_VALUE_CONVERTER(TRZRealToBinaryFormatConverter, double, TRZRealSinkPin)
WY_RZ_VALUE_CONVERTER(TRZIntegerToBinaryFormatConverter, int32_t, TRZIntegerSinkPin)
WY_RZ_VALUE_CONVERTER(TRZInt64ToBinaryFormatConverter, int64_t, TRZInt64SinkPin)
WY_RZ_VALUE_CONVERTER(TRZUnsignedToBinaryFormatConverter, uint32_t, TRZCardinalSinkPin)
WY_RZ_VALUE_CONVERTER(TRZUInt64ToBinaryFormatConverter, uint64_t, TRZUInt64SinkPin)
WY_RZ_VALUE_CONVERTER(TRZRealComplexToBinaryFormatConverter, TRZComplex, TRZComplexSinkPin)
WY_RZ_VALUE_CONVERTER(TRZByteToBinaryFormatConverter, uint8_t, TRZByteSinkPin)
WY_RZ_VALUE_CONVERTER(TRZCharToBinaryFormatConverter, char16_t, TRZCharSinkPin)
WY_RZ_VALUE_CONVERTER(TRZColorToBinaryFormatConverter, TRZColor, TRZColorSinkPin)
WY_RZ_VALUE_CONVERTER(TRZAlphaColorToBinaryFormatConverter, TRZAlphaColor, TRZAlphaColorSinkPin)
WY_RZ_VALUE_CONVERTER(TRZDateTimeToBinaryFormatConverter, double, TRZDateTimeSinkPin)
WY_RZ_VALUE_CONVERTER(TRZDateToBinaryFormatConverter, double, TRZDateSinkPin)
WY_RZ_VALUE_CONVERTER(TRZTimeToBinaryFormatConverter, double, TRZTimeSinkPin)

// The list converters: a typed list sink of the runtime in, a buffer out; a
// value delivered on connection is preceded by a start at rate 1.0.
template <class TItem, class TListSink, class TOutPin, class TBuffer>
class TWYRZListToBufferFormatConverter : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TWYRZListToBufferFormatConverter, TRZBasicFormatConverter)
public:
  TWYRZListToBufferFormatConverter();

private:
  void ValueHandler(const std::vector<TItem>& AList, bool AOnConnect) {
    auto* out = static_cast<TOutPin*>(GetOutputPin());
    TBuffer* typed = TBuffer::CreateUninitialised(static_cast<uint32_t>(AList.size()));  // every item set below
    Ref<IWYData> buffer = typed->GetDataIntf();
    auto* items = typed->Write();
    for (size_t i = 0; i < AList.size(); ++i) items[i] = AList[i];
    if (AOnConnect) out->Notify(TRZStartSampleRateOperation::Create(1.0));
    out->SubmitBuffer(buffer);
  }
};

template <class TItem, class TListSink, class TOutPin, class TBuffer>
TWYRZListToBufferFormatConverter<TItem, TListSink, TOutPin, TBuffer>::TWYRZListToBufferFormatConverter() {
  Ref<TRZBasicPin> in(TListSink::Create(
      nullptr, FLock,
      [this](TRZBasicPin*, const std::vector<TItem>& AList, bool AOnConnect) { ValueHandler(AList, AOnConnect); },
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID& ADataType,
             const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return DoDispatch(ADataType, AOperation, AState); }));
  Ref<TRZBasicPin> out(TOutPin::Create(
      nullptr, FLock, nullptr,
      [this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) { return SourceOperationEvent(AOperation, AState); }));
  SetPins(in.Get(), out.Get());
}

using TWYRZRealListConverterBase =
    TWYRZListToBufferFormatConverter<double, TRZRealListSinkPin, TWYRZRealSourcePin, TWYRealBuffer>;
class TRZRealListToRealBufferFormatConverter : public TWYRZRealListConverterBase {
  KV_CLASS(TRZRealListToRealBufferFormatConverter, TWYRZRealListConverterBase)
};
using TWYRZIntegerListConverterBase =
    TWYRZListToBufferFormatConverter<int32_t, TRZIntegerListSinkPin, TWYRZIntegerSourcePin, TWYIntegerBuffer>;
class TRZIntegerListToIntegerBufferFormatConverter : public TWYRZIntegerListConverterBase {
  KV_CLASS(TRZIntegerListToIntegerBufferFormatConverter, TWYRZIntegerListConverterBase)
};

} // namespace Korvane
