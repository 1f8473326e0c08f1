// The toolbox categories of the industrial-control library. The Regulo
// components sit under "Regulo" / "Control" (shown also under the top-level
// "Control") in "Modbus", "OPC" and "Controllers"; the Modbus request kinds
// in the read and write categories of each table kind. A category's parent is
// its base class; AlternateCategoryAttribute names a second place and
// ParentImageAttribute the category whose image it shows when it has none of
// its own (images: PNG resources named after the class in capitals). The unit
// registers nothing: the categories are reached through the components'
// category attributes.
#pragma once

#include "Korvane.Attributes.h"

namespace Korvane {

#define KV_REGULO_CATEGORY(Name, Parent)                                                                          \
  class Name : public Parent {                                                                                     \
    KV_CLASS(Name, Parent)                                                                                         \
  };

KV_REGULO_CATEGORY(TControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusControlToolbarCategory, TControlToolbarCategory)
KV_REGULO_CATEGORY(TOPCControlToolbarCategory, TControlToolbarCategory)
KV_REGULO_CATEGORY(TReguloToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TReguloControlToolbarCategory, TReguloToolbarCategory)
KV_REGULO_CATEGORY(TReguloModbusControlToolbarCategory, TReguloControlToolbarCategory)
KV_REGULO_CATEGORY(TReguloOPCControlToolbarCategory, TReguloControlToolbarCategory)
KV_REGULO_CATEGORY(TReguloControllersControlToolbarCategory, TReguloControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusReadControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusWriteControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusCoilsControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusReadCoilsControlToolbarCategory, TModbusCoilsControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusWriteCoilsControlToolbarCategory, TModbusCoilsControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusDigitalInputsControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusReadDigitalInputsControlToolbarCategory, TModbusDigitalInputsControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusHoldingRegistersControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusReadHoldingRegistersControlToolbarCategory, TModbusHoldingRegistersControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusWriteHoldingRegistersControlToolbarCategory, TModbusHoldingRegistersControlToolbarCategory)
KV_REGULO_CATEGORY(TModbusInputRegistersControlToolbarCategory, TClassCategory)
KV_REGULO_CATEGORY(TModbusReadInputRegistersControlToolbarCategory, TModbusInputRegistersControlToolbarCategory)

#undef KV_REGULO_CATEGORY

namespace KorvaneCategoriesRegulo {
// The category unit has no start-up work; named so the package lists it.
void RegisterPkg();
}

} // namespace Korvane
