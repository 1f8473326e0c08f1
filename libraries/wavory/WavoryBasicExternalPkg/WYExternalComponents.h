// The 34 external components (RZSBasicExternal.h holds their rules), made
// from one table (WYExternalKinds.h): an input and an output for each of four buffer kinds and
// for each of thirteen single-value types. Each is a unit of its own, named
// like its class without the leading T (TWYExternalRealInput is the unit
// WYExternalRealInput), whose RegisterPkg registers that class. Every
// component has one published primary pin: inputs OutputPin (toolbox category
// Wavory data sources), outputs InputPin (Wavory data sinks). Each class's
// constructor is defined in its unit, so a unit that makes one compiles none
// of the component templates' members.
#pragma once

#include "RZSBasicExternal.h"
#include "WYExternalKinds.h"

namespace Korvane {

#define WY_EXTERNAL_DECLARE_UNIT(Cls)                                                                                \
  namespace Cls {                                                                                                 \
  void RegisterPkg();                                                                                                \
  }

#define WY_EXTERNAL_BUFFER_CLASSES(Kind, TBuf, TBufClass, TElem, TSource, TSink)                                     \
  class TWYExternal##Kind##Input : public TRZSBasicExternalBufferInput<TBuf, TBufClass, TElem, TSource> {            \
    using TKVParent = TRZSBasicExternalBufferInput<TBuf, TBufClass, TElem, TSource>; \
    KV_CLASS(TWYExternal##Kind##Input, TKVParent)               \
  public:                                                                                                            \
    explicit TWYExternal##Kind##Input(TComponent* AOwner = nullptr);                                                \
  };                                                                                                                 \
  class TWYExternal##Kind##Output : public TRZSBasicExternalBufferOutput<TSink> {                                    \
    KV_CLASS(TWYExternal##Kind##Output, TRZSBasicExternalBufferOutput<TSink>)                                        \
  public:                                                                                                            \
    explicit TWYExternal##Kind##Output(TComponent* AOwner = nullptr);                                               \
  };                                                                                                                 \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##Input)                                                                   \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##Output)

#define WY_EXTERNAL_VALUE_CLASSES(Kind, T, PinKind)                                                                  \
  class TWYExternal##Kind##ValueInput : public TRZSExternalValueInput<T, TRZ##PinKind##SourcePin> {                  \
    using TKVParent = TRZSExternalValueInput<T, TRZ##PinKind##SourcePin>; \
    KV_CLASS(TWYExternal##Kind##ValueInput, TKVParent)                      \
  public:                                                                                                            \
    explicit TWYExternal##Kind##ValueInput(TComponent* AOwner = nullptr);                                           \
  };                                                                                                                 \
  class TWYExternal##Kind##ValueOutput : public TRZSExternalValueOutput<T, TRZ##PinKind##SinkPin> {                  \
    using TKVParent = TRZSExternalValueOutput<T, TRZ##PinKind##SinkPin>; \
    KV_CLASS(TWYExternal##Kind##ValueOutput, TKVParent)                      \
  public:                                                                                                            \
    explicit TWYExternal##Kind##ValueOutput(TComponent* AOwner = nullptr);                                          \
  };                                                                                                                 \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##ValueInput)                                                              \
  WY_EXTERNAL_DECLARE_UNIT(WYExternal##Kind##ValueOutput)

WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_BUFFER_CLASSES)
WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_VALUE_CLASSES)

// Every unit's RegisterPkg, in table order.
void RegisterExternalComponents();

} // namespace Korvane
