// The Modbus client's write register items of every width (one value or an
// array), the item collections and the multi-item requests holding them, with
// their published members. The read items are in MZModbusClient.ReadItems.cpp;
// the request base, the device access and the protocols in MZModbusClient.cpp.
#include <cstring>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "MZModbusClient.h"

namespace Korvane {

// One use defines two classes, the single item and its array, whose name and shown text are formed
// by appending Array. The single one publishes InputPin, the array InputPins.
#define KV_MZ_WRITE_ITEM_IMPL(Kind, Shown)                                                                         \
  KV_CLASS_IMPL(TMZModbusWriteRegister##Kind)                                                                      \
  KV_PUBLISHED(TMZModbusWriteRegister##Kind) {                                                                     \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<NameAttribute>(Shown)                                                                                \
        .Property("InputPin", &TMZModbusWriteRegister##Kind::InputPin);                                            \
  }                                                                                                                \
  KV_CLASS_IMPL(TMZModbusWriteRegister##Kind##Array)                                                               \
  KV_PUBLISHED(TMZModbusWriteRegister##Kind##Array) {                                                              \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<NameAttribute>(Shown " Array")                                                                       \
        .Property("InputPins", &TMZModbusWriteRegister##Kind##Array::InputPins);                                   \
  }
// Each Kind is pasted into the class names, so it must match a pair of classes declared in the
// header.
KV_MZ_WRITE_ITEM_IMPL(16BitUnsigned, "16 bit Unsigned")
KV_MZ_WRITE_ITEM_IMPL(16BitInteger, "16 bit Integer")
KV_MZ_WRITE_ITEM_IMPL(32BitUnsigned, "32 bit Unsigned")
KV_MZ_WRITE_ITEM_IMPL(32BitInteger, "32 bit Integer")
KV_MZ_WRITE_ITEM_IMPL(32BitFloat, "32 bit Float")
KV_MZ_WRITE_ITEM_IMPL(64BitUnsigned, "64 bit Unsigned")
KV_MZ_WRITE_ITEM_IMPL(64BitInteger, "64 bit Integer")
KV_MZ_WRITE_ITEM_IMPL(64BitFloat, "64 bit Float")
#undef KV_MZ_WRITE_ITEM_IMPL

KV_CLASS_IMPL(TMZModbusReadDigitals)
KV_CLASS_IMPL(TMZModbusWriteCoils)
KV_CLASS_IMPL(TMZModbusReadRegisters)
KV_CLASS_IMPL(TMZModbusWriteRegisters)

#define KV_MZ_ITEMS_REQUEST_IMPL(Name, Category, Shown)                                                            \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) {                                                                                             \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<CategoryAttribute>(Category::ClassInfo())                                                            \
        .Attr<NameAttribute>(Shown)                                                                                \
        .Property("Items", &Name::Items, &Name::SetItems);                                                         \
  }
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusReadCoilsRequest, TModbusReadCoilsControlToolbarCategory, "Read Coils")
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusReadDigitalInputsRequest, TModbusReadDigitalInputsControlToolbarCategory,
                         "Read Digital Inputs")
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusReadHoldingRegistersRequest, TModbusReadHoldingRegistersControlToolbarCategory,
                         "Read Holding Registers")
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusReadInputRegistersRequest, TModbusReadInputRegistersControlToolbarCategory,
                         "Read Input Registers")
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusWriteCoilsRequest, TModbusWriteCoilsControlToolbarCategory, "Write Coils")
KV_MZ_ITEMS_REQUEST_IMPL(TMZModbusWriteHoldingRegistersRequest, TModbusWriteHoldingRegistersControlToolbarCategory,
                         "Write Holding Registers")
#undef KV_MZ_ITEMS_REQUEST_IMPL

void TMZModbusWriteCoilsRequest::MakeRequest() {
  // Packs the coils of all items into one frame with function 15. The items are walked twice,
  // first to count and then to fill, and both walks must see the same items and pins.
  if (!CanSend()) return;
  uint32_t n = 0;
  for (int32_t i = 0; i < FItems->GetCount(); ++i) n += FItems->GetItem(i)->GetItemsCount();
  // With more coils than allowed nothing is sent, not even a part. The limit also has to keep the
  // byte count within its single header byte, which holds for up to 2040 coils.
  if (!CountFits(n, MZMaxWriteCoils)) return;
  const uint16_t address = Address();
  // Rounded up to whole bytes: ten coils take two bytes, and the six spare bits stay 0.
  const uint32_t bytes = (n + 7) / 8;
  // The zeros matter: the items only set bits for coils that are on and never clear any.
  std::vector<uint8_t> buffer(7 + bytes, 0);
  // For ten coils at address 300 on device 1 the header is 01 0F 01 2C 00 0A 02.
  const uint8_t head[] = {GetDeviceID(),    15, uint8_t(address >> 8), uint8_t(address), uint8_t(n >> 8), uint8_t(n),
                          uint8_t(bytes)};
  std::memcpy(buffer.data(), head, sizeof head);
  uint8_t* output = buffer.data() + 7;
  // The bit position runs on from item to item, so they are packed without gaps. After a single
  // coil, an array of nine takes bits 1 to 7 of the first byte and bits 0 and 1 of the second.
  uint8_t bit = 0;
  for (int32_t i = 0; i < FItems->GetCount(); ++i) FItems->GetItem(i)->PopulateBuffer(output, bit);
  SendRequest(buffer);
}
bool TMZModbusWriteCoilsRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // The answer has the same six byte form as the other writes, so only the function code differs.
  return CheckWriteAnswer(ABuffer, 15);
}

// Registers, not values or items, are counted: a 16 bit item and an array of three 32 bit values
// need 1 + 6 = 7. The base request sizes its buffer by this sum.
int32_t TMZModbusWriteHoldingRegistersRequest::GetCountWordRegisters() {
  int32_t n = 0;
  for (int32_t i = 0; i < FItems->GetCount(); ++i) n += FItems->GetItem(i)->GetRegistersCount();
  return n;
}
// Items are written in collection order, which fixes the register each one lands in. They share
// one pointer, and each must advance it by two bytes per register it counted.
void TMZModbusWriteHoldingRegistersRequest::PopulateValues(uint8_t*& AOutput) {
  for (int32_t i = 0; i < FItems->GetCount(); ++i) FItems->GetItem(i)->PopulateValues(AOutput);
}

} // namespace Korvane
