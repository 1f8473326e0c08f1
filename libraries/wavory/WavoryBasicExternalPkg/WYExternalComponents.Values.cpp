// The single-value external components of WYExternalComponents.h (an input
// and an output for each type of WY_EXTERNAL_VALUE_TYPES): their class
// information, published pin, category and RegisterPkg. The buffer
// components and RegisterExternalComponents are in WYExternalComponents.cpp.
#include "System.PackageInfo.h"
#include "WYExternalComponents.Unit.h"

namespace Korvane {

#define WY_EXTERNAL_VALUE_UNITS(Kind, T, PinKind)                                                                    \
  WY_EXTERNAL_UNIT(WYExternal##Kind##ValueInput, OutputPin, TWavoryDataSourcesToolbarCategory)                       \
  WY_EXTERNAL_UNIT(WYExternal##Kind##ValueOutput, InputPin, TWavoryDataSinksToolbarCategory)

WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_VALUE_UNITS)

// The units' routines for the package descriptor, in table order.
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

} // namespace Korvane
