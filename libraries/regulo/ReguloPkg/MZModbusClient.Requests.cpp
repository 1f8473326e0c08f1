// The Modbus client's single requests: the read requests of coils, digital
// inputs and holding and input registers (16, 32 and 64 bit, unsigned,
// integer and float) and the write requests of a coil and of holding
// registers, with their published members. The request base, the device
// access and the protocols are in MZModbusClient.cpp, the items and the
// multi-item requests in MZModbusClient.ReadItems.cpp and
// MZModbusClient.WriteItems.cpp.
#include <algorithm>
#include <cstring>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "MZModbusClient.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Reads

KV_CLASS_IMPL(TMZModbusReadBasicRequest)
KV_PUBLISHED(TMZModbusReadBasicRequest) { Published.Unit("MZModbusClient"); }

// Builds the six bytes shared by the read functions: device, function, address and count, the last
// two high byte first. For device 1, function 3, address 300 and count 10 they are 01 03 01 2C 00
// 0A. Checksums and transaction headers are not added here but by the protocol that sends it.
void TMZModbusReadBasicRequest::MakeRequest() {
  if (!CanSend()) return;
  // Address and count are read once each, so both halves of a number come from the same value even
  // if the property changes meanwhile.
  const uint16_t address = Address();
  const uint16_t count = GetCount();
  SendRequest({GetDeviceID(), GetFunctionCode(), uint8_t(address >> 8), uint8_t(address), uint8_t(count >> 8),
               uint8_t(count)});
}

KV_CLASS_IMPL(TMZModbusReadBooleanBasicRequest)
void TMZModbusReadBooleanBasicRequest::MakeRequest() {
  // CanSend comes first so that a disabled access reports no error for a count that is too large.
  // CountFits reports through Error by itself, and nothing is sent then.
  if (CanSend() && CountFits(GetCount(), MZMaxReadBits)) TMZModbusReadBasicRequest::MakeRequest();
}
// Checks the whole answer before any value is handed out, so a refused answer leaves the outputs
// as they were. The error or exception has been reported by then.
bool TMZModbusReadBooleanBasicRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // Bits come packed eight to a byte, with the last byte filled up: 10 bits need (10 + 7) / 8 = 2
  // bytes, 8 bits need 1.
  const uint32_t expected = (uint32_t(GetCount()) + 7) / 8;
  if (!CheckReadAnswer(ABuffer, GetFunctionCode(), expected)) return false;
  // The values start after device, function and byte count. The check has proved the size to be 3
  // plus the expected bytes, so the subtraction can't go below zero. SendOutput gets a length in
  // bytes here.
  SendOutput(ABuffer->ByteRead() + 3, ABuffer->GetByteSize() - 3);
  return true;
}
KV_CLASS_IMPL(TMZModbusReadCoilBasicRequest)
KV_CLASS_IMPL(TMZModbusReadDigitalInputBasicRequest)

KV_CLASS_IMPL(TMZModbusReadRegistersBasicRequest)
void TMZModbusReadRegistersBasicRequest::MakeRequest() {
  // The same order of checks as for bits, with the register limit. The count is in registers, not
  // values: one 64 bit value takes four.
  if (CanSend() && CountFits(GetCount(), MZMaxReadRegisters)) TMZModbusReadBasicRequest::MakeRequest();
}
// A register is two bytes, so four registers make 8 data bytes and an answer of 11 bytes in all.
bool TMZModbusReadRegistersBasicRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  if (!CheckReadAnswer(ABuffer, GetFunctionCode(), 2 * uint32_t(GetCount()))) return false;
  // Unlike the bit requests, this passes the length in registers, hence the division by 2.
  SendOutput(ABuffer->ByteRead() + 3, (ABuffer->GetByteSize() - 3) / 2);
  return true;
}
KV_CLASS_IMPL(TMZModbusReadHoldingRegistersBasicRequest)
KV_CLASS_IMPL(TMZModbusReadInputRegistersBasicRequest)

#define KV_MZ_WORD_ORDER_IMPL(Name)                                                                                \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) {                                                                                             \
    Published.Unit("MZModbusClient")                                                                               \
        .Property("MostSignificantWordFirst", &Name::MostSignificantWordFirst, &Name::SetMostSignificantWordFirst) \
        .Default(false);                                                                                           \
  }
KV_MZ_WORD_ORDER_IMPL(TMZModbusReadWordOrderHoldingRegistersBasicRequest)
KV_MZ_WORD_ORDER_IMPL(TMZModbusReadWordOrderInputRegistersBasicRequest)
KV_MZ_WORD_ORDER_IMPL(TMZModbusWriteWordOrderHoldingRegistersBasicRequest)
#undef KV_MZ_WORD_ORDER_IMPL
KV_CLASS_IMPL(TMZModbusReadBasic32BitHoldingRegistersBasicRequest)
KV_CLASS_IMPL(TMZModbusReadBasic64BitHoldingRegistersBasicRequest)
KV_CLASS_IMPL(TMZModbusReadBasic32BitInputRegistersBasicRequest)
KV_CLASS_IMPL(TMZModbusReadBasic64BitInputRegistersBasicRequest)

#define KV_MZ_READ_IMPL(Name, Category, Shown)                                                                     \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) {                                                                                             \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<CategoryAttribute>(Category::ClassInfo())                                                            \
        .Attr<NameAttribute>(Shown)                                                                                \
        .Property("OutputPin", &Name::OutputPin)                                                                   \
        .Attr<RZPrimaryPinAttribute>()                                                                             \
        .Property("OnValueReceived", &Name::OnValueReceived, &Name::SetOnValueReceived);                           \
  }
KV_MZ_READ_IMPL(TMZModbusReadCoilRequest, TModbusReadCoilsControlToolbarCategory, "Read Coil")
KV_MZ_READ_IMPL(TMZModbusReadDigitalInputRequest, TModbusReadDigitalInputsControlToolbarCategory, "Read Digital Input")
#define KV_MZ_READ_REGISTER_IMPLS(Kind, Category, Text)                                                            \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register16BitUnsignedRequest, Category, Text " 16 bit Unsigned")            \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register16BitIntegerRequest, Category, Text " 16 bit Integer")              \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register32BitUnsignedRequest, Category, Text " 32 bit Unsigned")            \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register32BitIntegerRequest, Category, Text " 32 bit Integer")              \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register32BitFloatRequest, Category, Text " 32 bit Float")                  \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register64BitUnsignedRequest, Category, Text " 64 bit Unsigned")            \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register64BitIntegerRequest, Category, Text " 64 bit Integer")              \
  KV_MZ_READ_IMPL(TMZModbusRead##Kind##Register64BitFloatRequest, Category, Text " 64 bit Float")
KV_MZ_READ_REGISTER_IMPLS(Holding, TModbusReadHoldingRegistersControlToolbarCategory, "Read Holding Register")
KV_MZ_READ_REGISTER_IMPLS(Input, TModbusReadInputRegistersControlToolbarCategory, "Read Input Register")
#undef KV_MZ_READ_REGISTER_IMPLS
#undef KV_MZ_READ_IMPL

// ---------------------------------------------------------------------------
// Writes

KV_CLASS_IMPL(TMZModbusWriteHoldingRegisterRequest)
void TMZModbusWriteHoldingRegisterRequest::MakeRequest() {
  // A single register goes with function 6, which carries the value itself in place of a count.
  // The value 1000 is 0x03E8 and is sent as 03 E8.
  if (!CanSend()) return;
  const uint16_t address = Address();
  // Taken into 16 unsigned bits before it is split, so the shift works on the bare bit pattern.
  const uint16_t value = GetValue();
  SendRequest({GetDeviceID(), 6, uint8_t(address >> 8), uint8_t(address), uint8_t(value >> 8), uint8_t(value)});
}
bool TMZModbusWriteHoldingRegisterRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // A write's answer brings no value to publish; the check only tells success from an error or
  // exception, with the function code that was sent.
  return CheckWriteAnswer(ABuffer, 6);
}

// Writes a run of registers with function 16. The subclass supplies the register count and fills
// in the values, while the frame is built here.
KV_CLASS_IMPL(TMZModbusWriteHoldingRegistersBasicRequest)
void TMZModbusWriteHoldingRegistersBasicRequest::MakeRequest() {
  if (!CanSend()) return;
  // The count is kept in a local because the check, the buffer size and two header fields all
  // depend on it and must agree.
  const int32_t n = GetCountWordRegisters();
  // The limit also protects the header: the byte count 2 * n has a single byte, so n may not pass
  // 127.
  if (!CountFits(uint32_t(std::max(n, 0)), MZMaxWriteRegisters)) return;
  const uint16_t address = Address();
  // Seven header bytes and two for each register: three registers make 13 bytes.
  std::vector<uint8_t> buffer(7 + 2 * size_t(n));
  // Device, function, address, register count and byte count. For three registers at address 300
  // on device 1: 01 10 01 2C 00 03 06.
  const uint8_t head[] = {GetDeviceID(),    16, uint8_t(address >> 8), uint8_t(address), uint8_t(n >> 8), uint8_t(n),
                          uint8_t(2 * n)};
  std::memcpy(buffer.data(), head, sizeof head);
  uint8_t* output = buffer.data() + 7;
  // PopulateValues moves the pointer on as it writes and knows no end. It must write exactly 2 * n
  // bytes, so its idea of the count has to match GetCountWordRegisters.
  PopulateValues(output);
  SendRequest(buffer);
}
bool TMZModbusWriteHoldingRegistersBasicRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // The answer to function 16 has a fixed six bytes however many registers were written, so no
  // count is passed.
  return CheckWriteAnswer(ABuffer, 16);
}
KV_CLASS_IMPL(TMZModbusWriteHoldingRegister32BitBasicRequest)
KV_CLASS_IMPL(TMZModbusWriteHoldingRegister64BitBasicRequest)

void TMZModbusWriteCoilRequest::MakeRequest() {
  // A disabled or missing access ends the request silently, as it does for the other requests.
  if (!CanSend()) return;
  const uint16_t address = Address();
  // Function 5 has just two values for a coil: FF 00 switches it on and 00 00 off. The second byte
  // is therefore constant.
  SendRequest({GetDeviceID(), 5, uint8_t(address >> 8), uint8_t(address), uint8_t(Value() ? 0xFF : 0x00), 0x00});
}
bool TMZModbusWriteCoilRequest::ProcessResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) {
  // The function must be the 5 sent above, as an exception is recognised by the same number with
  // its top bit set, 0x85.
  return CheckWriteAnswer(ABuffer, 5);
}

// Defines the class and its published members together, so each concrete write request needs just
// one line. InputPin is marked as the primary pin, as OutputPin is in the read requests.
#define KV_MZ_WRITE_IMPL(Name, Category, Shown)                                                                    \
  KV_CLASS_IMPL(Name)                                                                                              \
  KV_PUBLISHED(Name) {                                                                                             \
    Published.Unit("MZModbusClient")                                                                               \
        .Attr<CategoryAttribute>(Category::ClassInfo())                                                            \
        .Attr<NameAttribute>(Shown)                                                                                \
        .Property("InputPin", &Name::InputPin)                                                                     \
        .Attr<RZPrimaryPinAttribute>();                                                                            \
  }
// The coil request's methods are written out above, but its class definition comes from this
// macro, as for the register requests.
KV_MZ_WRITE_IMPL(TMZModbusWriteCoilRequest, TModbusWriteCoilsControlToolbarCategory, "Write Coil")
#define KV_MZ_WRITE_HOLDING_IMPL(Name, Shown)                                                                      \
  KV_MZ_WRITE_IMPL(Name, TModbusWriteHoldingRegistersControlToolbarCategory, "Write Holding Register " Shown)
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister16BitUnsignedRequest, "16 bit Unsigned")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister16BitIntegerRequest, "16 bit Integer")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister32BitUnsignedRequest, "32 bit Unsigned")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister32BitIntegerRequest, "32 bit Integer")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister32BitFloatRequest, "32 bit Float")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister64BitUnsignedRequest, "64 bit Unsigned")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister64BitIntegerRequest, "64 bit Integer")
KV_MZ_WRITE_HOLDING_IMPL(TMZModbusWriteHoldingRegister64BitFloatRequest, "64 bit Float")
#undef KV_MZ_WRITE_HOLDING_IMPL
#undef KV_MZ_WRITE_IMPL

} // namespace Korvane
