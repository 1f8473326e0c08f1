// Bytes into the OPC DA 1.0 data-stream decoder: the first byte chooses the
// format (bit 0: with time stamps), the rest is the global memory block.
#include <vector>

#include "MZOPCStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 1) return 0;
  // A copy of exactly the block's size, so that any read past it is caught.
  const std::vector<uint8_t> block(AData + 1, AData + ASize);
  Korvane::OPCDecodeDataStream((AData[0] & 1) != 0, block.data(), block.size(), [](const Korvane::TOPCStreamItem& AItem) {
    Korvane::OleVariant copy = *AItem.Value;
    try {
      (void)copy.ToString();
    } catch (const Korvane::Exception&) {
      // a value without a text (an error code): the decoder delivered it whole
    }
  });
  return 0;
}
