/*
 * Implements the toolbox category classes of the header and publishes their attributes: a caption
 * for each, and for some an alternate category or a parent image. The tree comes from the base
 * classes; this code adds only the links across it, naming the target by its ClassInfo(). Captions
 * are not unique: "Control", "Modbus" and "OPC" each belong to two classes, so the class, not the
 * caption, identifies a category.
 */
#include "Korvane.Categories.Regulo.h"

#include "System.PackageInfo.h"

namespace Korvane {

// In the order of the header's declarations, so the two lists can be compared line by line when a
// category is added or removed.
KV_CLASS_IMPL(TControlToolbarCategory)
KV_CLASS_IMPL(TModbusControlToolbarCategory)
KV_CLASS_IMPL(TOPCControlToolbarCategory)
KV_CLASS_IMPL(TReguloToolbarCategory)
KV_CLASS_IMPL(TReguloControlToolbarCategory)
KV_CLASS_IMPL(TReguloModbusControlToolbarCategory)
KV_CLASS_IMPL(TReguloOPCControlToolbarCategory)
KV_CLASS_IMPL(TReguloControllersControlToolbarCategory)
KV_CLASS_IMPL(TModbusReadControlToolbarCategory)
KV_CLASS_IMPL(TModbusWriteControlToolbarCategory)
KV_CLASS_IMPL(TModbusCoilsControlToolbarCategory)
KV_CLASS_IMPL(TModbusReadCoilsControlToolbarCategory)
KV_CLASS_IMPL(TModbusWriteCoilsControlToolbarCategory)
KV_CLASS_IMPL(TModbusDigitalInputsControlToolbarCategory)
KV_CLASS_IMPL(TModbusReadDigitalInputsControlToolbarCategory)
KV_CLASS_IMPL(TModbusHoldingRegistersControlToolbarCategory)
KV_CLASS_IMPL(TModbusReadHoldingRegistersControlToolbarCategory)
KV_CLASS_IMPL(TModbusWriteHoldingRegistersControlToolbarCategory)
KV_CLASS_IMPL(TModbusInputRegistersControlToolbarCategory)
KV_CLASS_IMPL(TModbusReadInputRegistersControlToolbarCategory)

KV_PUBLISHED(TControlToolbarCategory) { Published.Attr<NameAttribute>("Control"); }
KV_PUBLISHED(TModbusControlToolbarCategory) { Published.Attr<NameAttribute>("Modbus"); }
KV_PUBLISHED(TOPCControlToolbarCategory) { Published.Attr<NameAttribute>("OPC"); }
// A root of its own, outside the "Control" branch, so it names that category to borrow its image.
KV_PUBLISHED(TReguloToolbarCategory) {
  Published.Attr<NameAttribute>("Regulo").Attr<ParentImageAttribute>(TControlToolbarCategory::ClassInfo());
}
// Shares its caption with the top-level category but descends from "Regulo". The two links do
// separate jobs: the alternate category gives the second place, the parent image only the picture.
KV_PUBLISHED(TReguloControlToolbarCategory) {
  Published.Attr<NameAttribute>("Control")
      .Attr<AlternateCategoryAttribute>(TControlToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TControlToolbarCategory::ClassInfo());
}
// The image comes from the "Modbus" of the other branch, not from the base class, which is the
// Regulo "Control".
KV_PUBLISHED(TReguloModbusControlToolbarCategory) {
  Published.Attr<NameAttribute>("Modbus").Attr<ParentImageAttribute>(TModbusControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TReguloOPCControlToolbarCategory) {
  Published.Attr<NameAttribute>("OPC").Attr<ParentImageAttribute>(TOPCControlToolbarCategory::ClassInfo());
}
// Has no counterpart under the top-level "Control", hence no link to one.
KV_PUBLISHED(TReguloControllersControlToolbarCategory) { Published.Attr<NameAttribute>("Controllers"); }
// "Read" and "Write" have no derived classes here; they are filled through the alternate links
// below, four for "Read" and two for "Write".
KV_PUBLISHED(TModbusReadControlToolbarCategory) { Published.Attr<NameAttribute>("Read"); }
KV_PUBLISHED(TModbusWriteControlToolbarCategory) { Published.Attr<NameAttribute>("Write"); }
KV_PUBLISHED(TModbusCoilsControlToolbarCategory) { Published.Attr<NameAttribute>("Coils"); }
// Reached as "Coils" / "Read Coils" by its base class and as "Read" / "Read Coils" by the link.
// The caption repeats the table kind because under "Read" it stands beside those of the other
// tables.
KV_PUBLISHED(TModbusReadCoilsControlToolbarCategory) {
  Published.Attr<NameAttribute>("Read Coils")
      .Attr<AlternateCategoryAttribute>(TModbusReadControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TModbusWriteCoilsControlToolbarCategory) {
  Published.Attr<NameAttribute>("Write Coils")
      .Attr<AlternateCategoryAttribute>(TModbusWriteControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TModbusDigitalInputsControlToolbarCategory) { Published.Attr<NameAttribute>("Digital Inputs"); }
// Digital inputs are read-only in Modbus, so this table kind has no write category.
KV_PUBLISHED(TModbusReadDigitalInputsControlToolbarCategory) {
  Published.Attr<NameAttribute>("Read Digital Inputs")
      .Attr<AlternateCategoryAttribute>(TModbusReadControlToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TModbusDigitalInputsControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TModbusHoldingRegistersControlToolbarCategory) { Published.Attr<NameAttribute>("Holding Registers"); }
KV_PUBLISHED(TModbusReadHoldingRegistersControlToolbarCategory) {
  Published.Attr<NameAttribute>("Read Holding Registers")
      .Attr<AlternateCategoryAttribute>(TModbusReadControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TModbusWriteHoldingRegistersControlToolbarCategory) {
  Published.Attr<NameAttribute>("Write Holding Registers")
      .Attr<AlternateCategoryAttribute>(TModbusWriteControlToolbarCategory::ClassInfo());
}
KV_PUBLISHED(TModbusInputRegistersControlToolbarCategory) { Published.Attr<NameAttribute>("Input Registers"); }
// Input registers are read-only as well: one derived category, showing the image of its base.
KV_PUBLISHED(TModbusReadInputRegistersControlToolbarCategory) {
  Published.Attr<NameAttribute>("Read Input Registers")
      .Attr<AlternateCategoryAttribute>(TModbusReadControlToolbarCategory::ClassInfo())
      .Attr<ParentImageAttribute>(TModbusInputRegistersControlToolbarCategory::ClassInfo());
}

// Can name the function ahead of its definition because the header declares it.
KV_REGISTER_PKG(KorvaneCategoriesRegulo::RegisterPkg)
void KorvaneCategoriesRegulo::RegisterPkg() {}

} // namespace Korvane
