#include "WYExternalComponents.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

// Class information, the published pin, the category and RegisterPkg of one unit.
#define WY_EXTERNAL_UNIT(Cls, Pin, Category)                                                                         \
  KV_CLASS_IMPL(T##Cls)                                                                                              \
  KV_PUBLISHED(T##Cls) {                                                                                             \
    Published.Unit(#Cls)                                                                                             \
        .Attr<CategoryAttribute>(Category::ClassInfo())                                                              \
        .Property(#Pin, &T##Cls::Pin)                                                                                \
        .Attr<RZPrimaryPinAttribute>();                                                                              \
  }                                                                                                                  \
  void Cls::RegisterPkg() { RegisterComponents({T##Cls::ClassInfo()}); }

#define WY_EXTERNAL_BUFFER_UNITS(Kind, TBuf, TBufClass, TElem, TSource, TSink)                                       \
  WY_EXTERNAL_UNIT(WYExternal##Kind##Input, OutputPin, TWavoryDataSourcesToolbarCategory)                            \
  WY_EXTERNAL_UNIT(WYExternal##Kind##Output, InputPin, TWavoryDataSinksToolbarCategory)
#define WY_EXTERNAL_VALUE_UNITS(Kind, T, PinKind)                                                                    \
  WY_EXTERNAL_UNIT(WYExternal##Kind##ValueInput, OutputPin, TWavoryDataSourcesToolbarCategory)                       \
  WY_EXTERNAL_UNIT(WYExternal##Kind##ValueOutput, InputPin, TWavoryDataSinksToolbarCategory)

WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_BUFFER_UNITS)
WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_VALUE_UNITS)

// The units' routines for the package descriptor, in table order.
KV_REGISTER_PKG(WYExternalRealInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRealOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRawInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRawOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRealValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRealValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalColorValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalColorValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalAlphaColorValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalAlphaColorValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalDateTimeValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalDateTimeValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalDateValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalDateValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalTimeValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalTimeValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalStringValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalStringValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalUnsignedValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalUnsignedValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalFloatValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalFloatValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalInt64ValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalInt64ValueOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalUInt64ValueInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalUInt64ValueOutput::RegisterPkg)

void RegisterExternalComponents() {
#define WY_EXTERNAL_REGISTER_BUFFER(Kind, ...)                                                                       \
  WYExternal##Kind##Input::RegisterPkg();                                                                            \
  WYExternal##Kind##Output::RegisterPkg();
#define WY_EXTERNAL_REGISTER_VALUE(Kind, ...)                                                                        \
  WYExternal##Kind##ValueInput::RegisterPkg();                                                                       \
  WYExternal##Kind##ValueOutput::RegisterPkg();
  WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_REGISTER_BUFFER)
  WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_REGISTER_VALUE)
}

} // namespace Korvane
