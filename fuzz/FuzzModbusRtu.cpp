// Bytes into the Modbus rtu server protocol with a device of every table kind behind it.
#include "FuzzModbus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Korvane::Fuzz::FuzzModbusServer(Korvane::Fuzz::TModbusFuzzKind::Rtu, AData, ASize);
  return 0;
}
