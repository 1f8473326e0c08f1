// Bytes into the Modbus tcp server protocol (a device of every table kind behind it) or
// into the client protocol (a request of every kind before it), by the first byte.
#include "FuzzModbus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Korvane::Fuzz::FuzzModbus(Korvane::Fuzz::TModbusFuzzKind::Tcp, AData, ASize);
  return 0;
}
