// The buffer external components of WYExternalComponents.h (an input and an
// output for each kind of WY_EXTERNAL_BUFFER_KINDS) and
// RegisterExternalComponents; the single-value ones are in
// WYExternalComponents.Values.cpp.
#include "System.PackageInfo.h"
#include "WYExternalComponents.Unit.h"

namespace Korvane {

#define WY_EXTERNAL_BUFFER_UNITS(Kind, TBuf, TBufClass, TElem, TSource, TSink)                                       \
  WY_EXTERNAL_UNIT(WYExternal##Kind##Input, OutputPin, TWavoryDataSourcesToolbarCategory)                            \
  WY_EXTERNAL_UNIT(WYExternal##Kind##Output, InputPin, TWavoryDataSinksToolbarCategory)
WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_BUFFER_UNITS)

// The units' routines for the package descriptor, in table order.
KV_REGISTER_PKG(WYExternalRealInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRealOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalIntegerOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalComplexOutput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRawInput::RegisterPkg)
KV_REGISTER_PKG(WYExternalRawOutput::RegisterPkg)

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
