// The MQTT client's reader: a broker's bytes after an accepted CONNACK.
#include "FuzzMQTTClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Korvane::Fuzz::FuzzMQTTClient(AData, ASize);
  return 0;
}
