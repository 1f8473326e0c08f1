// The 34 external components (RZSBasicExternal.h holds their rules), made
// from one table: an input and an output for each of four buffer kinds and
// for each of thirteen single-value types. Each is a unit of its own, named
// like its class without the leading T (TWYExternalRealInput is the unit
// WYExternalRealInput), whose RegisterPkg registers that class. Every
// component has one published primary pin: inputs OutputPin (toolbox category
// Wavory data sources), outputs InputPin (Wavory data sinks).
#pragma once

#include "RZSBasicExternal.h"

namespace Korvane {

// Buffer kinds: (Kind, buffer interface, buffer class, element, output pin of
// the input, input pin of the output).
#define WY_EXTERNAL_BUFFER_KINDS(X)                                                                                  \
  X(Real, IWYRealBuffer, TWYRealBuffer, double, TWYRZComboRealSourcePin, TWYRZRealSinkPin)                              \
  X(Integer, IWYIntegerBuffer, TWYIntegerBuffer, int32_t, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin)                \
  X(Complex, IWYComplexBuffer, TWYComplexBuffer, TComplex, TWYRZComplexSourcePin, TWYRZComplexSinkPin)               \
  X(Raw, IWYBlockBuffer, TWYBlockBuffer, uint8_t, TWYRZBinarySourcePin, TWYRZBinarySinkPin)

// Value types: (Kind of the component name, value type, kind of the typed pins).
#define WY_EXTERNAL_VALUE_TYPES(X)                                                                                   \
  X(Real, double, Real)                                                                                              \
  X(Integer, int32_t, Integer)                                                                                       \
  X(Complex, TRZComplex, Complex)                                                                                    \
  X(Color, TRZColor, Color)                                                                                          \
  X(AlphaColor, TRZAlphaColor, AlphaColor)                                                                           \
  X(DateTime, double, DateTime)                                                                                      \
  X(Date, double, Date)                                                                                              \
  X(Time, double, Time)                                                                                              \
  X(String, String, String)                                                                                          \
  X(Unsigned, uint32_t, Cardinal)                                                                                    \
  X(Float, float, Float)                                                                                             \
  X(Int64, int64_t, Int64)                                                                                           \
  X(UInt64, uint64_t, UInt64)

#define WY_EXTERNAL_DECLARE_UNIT(Cls)                                                                                \
  namespace Cls {                                                                                                 \
  void RegisterPkg();                                                                                                \
  }

#define WY_EXTERNAL_BUFFER_CLASSES(Kind, TBuf, TBufClass, TElem, TSource, TSink)                                     \
  class TWYExternal##Kind##Input : public TRZSBasicExternalBufferInput<TBuf, TBufClass, TElem, TSource> {            \
    using TKVParent = TRZSBasicExternalBufferInput<TBuf, TBufClass, TElem, TSource>; \
    KV_CLASS(TWYExternal##Kind##Input, TKVParent)               \
  public:                                                                                                            \
    using TRZSBasicExternalBufferInput<TBuf, TBufClass, TElem, TSource>::TRZSBasicExternalBufferInput;              \
  };                                                                                                                 \
  class TWYExternal##Kind##Output : public TRZSBasicExternalBufferOutput<TSink> {                                    \
    KV_CLASS(TWYExternal##Kind##Output, TRZSBasicExternalBufferOutput<TSink>)                                        \
  public:                                                                                                            \
    using TRZSBasicExternalBufferOutput<TSink>::TRZSBasicExternalBufferOutput;                                       \
  };                                                                                                                 \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##Input)                                                                   \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##Output)

#define WY_EXTERNAL_VALUE_CLASSES(Kind, T, PinKind)                                                                  \
  class TWYExternal##Kind##ValueInput : public TRZSExternalValueInput<T, TRZ##PinKind##SourcePin> {                  \
    using TKVParent = TRZSExternalValueInput<T, TRZ##PinKind##SourcePin>; \
    KV_CLASS(TWYExternal##Kind##ValueInput, TKVParent)                      \
  public:                                                                                                            \
    using TRZSExternalValueInput<T, TRZ##PinKind##SourcePin>::TRZSExternalValueInput;                                \
  };                                                                                                                 \
  class TWYExternal##Kind##ValueOutput : public TRZSExternalValueOutput<T, TRZ##PinKind##SinkPin> {                  \
    using TKVParent = TRZSExternalValueOutput<T, TRZ##PinKind##SinkPin>; \
    KV_CLASS(TWYExternal##Kind##ValueOutput, TKVParent)                      \
  public:                                                                                                            \
    using TRZSExternalValueOutput<T, TRZ##PinKind##SinkPin>::TRZSExternalValueOutput;                                \
  };                                                                                                                 \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##ValueInput)                                                              \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##ValueOutput)

WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_BUFFER_CLASSES)
WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_VALUE_CLASSES)

// Every unit's RegisterPkg, in table order.
void RegisterExternalComponents();

} // namespace Korvane
