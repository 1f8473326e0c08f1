// Decoding of an OPC DA 1.0 data-stream block (what a server passes to the
// client's IAdviseSink with the format OPCSTMFORMATDATA or
// OPCSTMFORMATDATATIME): a 20-byte group header, then dwItemCount item headers
// (20 bytes with time stamps, 12 without), each naming a 16-byte VARIANT at
// dwValueOffset from the block's start.
//
// The block comes from a peer and is checked before anything is decoded:
// dwSize must not exceed the block, every item header and every value
// (offset + 16) must lie inside dwSize, and so must the characters of every
// string; a block that fails any check, or whose hrStatus is a failure,
// decodes nothing. Values: a by-value VARIANT is copied; a BSTR takes its
// characters from the bytes after its VARIANT (a 4-byte byte count, UTF-16
// characters, a null); values that carry other pointers (arrays, interfaces,
// by-reference values) are skipped. No pointer inside the block is followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "MZOPCTypes.h"

namespace Korvane {

struct TOPCStreamItem {
  OPCHANDLE ClientHandle = 0;
  WORD Quality = 0;
  bool HasTimeStamp = false;
  FILETIME TimeStamp; // UTC, when HasTimeStamp
  const OleVariant* Value = nullptr;
};

// Calls AItem for each item in header order after the whole block checked;
// answers the number of items delivered (0 for a bad or failed block).
size_t OPCDecodeDataStream(bool AWithTime, const uint8_t* ABlock, size_t ABlockSize,
                           const std::function<void(const TOPCStreamItem&)>& AItem);
// The same for the items of client handle AClient only (the others' values
// are not decoded); the whole block is checked all the same.
size_t OPCDecodeDataStream(bool AWithTime, const uint8_t* ABlock, size_t ABlockSize, OPCHANDLE AClient,
                           const std::function<void(const TOPCStreamItem&)>& AItem);

} // namespace Korvane
