#include "WYExternalComponents.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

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
