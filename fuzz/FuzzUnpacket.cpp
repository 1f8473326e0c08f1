// The packet reader: element list and marker from the first bytes, the rest in chunks.
#include "FuzzUnpacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Korvane::Fuzz::FuzzUnpacket(AData, ASize);
  return 0;
}
