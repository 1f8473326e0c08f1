/*
 * Decodes a data-stream block in two passes over the same bytes. The first checks each item's
 * header and value against the group's declared size and records their offsets; the second rereads
 * them through those offsets and hands items to the callback. A bad item therefore yields 0 before
 * any callback has run. Both public overloads share this path and differ only in the client
 * filter.
 */
#include "MZOPCStream.h"

#include <cstring>
#include <vector>

namespace Korvane {

namespace {

// Copies through memcpy because offsets in the block need not be aligned for T. There is no bounds
// check here, so callers must have checked the range first.
template <class T> T ReadAt(const uint8_t* ABlock, uint64_t AOffset) {
  T v;
  std::memcpy(&v, ABlock + AOffset, sizeof(T));
  return v;
}

// Value types copied as they stand (no pointer inside).
bool IsPlainValue(VARTYPE AType) {
  // Array and by-reference flags are part of the type value, so VT_ARRAY | VT_I4 (0x2003) matches
  // no case and is refused.
  switch (AType) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT:
      return true;
  }
  return false;
}

struct TChecked {
  uint64_t Header;
  uint64_t Value;
  bool Skip;         // a value carrying a pointer: not delivered
  uint32_t StrBytes; // VT_BSTR: the characters' byte count
};

// AClient: the only client handle delivered, or nil for all.
size_t Decode(bool AWithTime, const uint8_t* ABlock, size_t ABlockSize, const OPCHANDLE* AClient,
              const std::function<void(const TOPCStreamItem&)>& AItem) {
  if (!ABlock || ABlockSize < sizeof(OPCGROUPHEADER)) return 0;
  const auto group = ReadAt<OPCGROUPHEADER>(ABlock, 0);
  const uint64_t size = group.dwSize;
  if (size > ABlockSize || size < sizeof(OPCGROUPHEADER) || Failed(group.hrStatus)) return 0;
  const uint64_t headerSize = AWithTime ? sizeof(OPCITEMHEADER1) : sizeof(OPCITEMHEADER2);
  // The 64-bit product cannot wrap. Passing this check also bounds the reservation below by the
  // block's size.
  if (sizeof(OPCGROUPHEADER) + uint64_t(group.dwItemCount) * headerSize > size) return 0;

  // Check the whole block before delivering anything.
  std::vector<TChecked> items;
  items.reserve(group.dwItemCount);
  for (uint64_t i = 0; i < group.dwItemCount; ++i) {
    TChecked c{sizeof(OPCGROUPHEADER) + i * headerSize, 0, false, 0};
    // The shorter header is read for both formats, as its fields lead the longer one too; only the
    // stride differs.
    c.Value = ReadAt<OPCITEMHEADER2>(ABlock, c.Header).dwValueOffset;
    if (c.Value + sizeof(VARIANT) > size) return 0;
    const VARTYPE vt = ReadAt<VARTYPE>(ABlock, c.Value);
    if (vt == VT_BSTR) {
      const uint64_t count = c.Value + sizeof(VARIANT);
      if (count + 4 > size) return 0;
      c.StrBytes = ReadAt<uint32_t>(ABlock, count);
      // With a value at 44, the count is at 60 and the text at 64; 4 text bytes plus the null need
      // a size of at least 70.
      if (c.StrBytes % 2 || count + 4 + uint64_t(c.StrBytes) + 2 > size) return 0;
    } else {
      c.Skip = !IsPlainValue(vt);
    }
    items.push_back(c);
  }

  size_t delivered = 0;
  for (const TChecked& c : items) {
    if (c.Skip) continue;
    const auto h = ReadAt<OPCITEMHEADER2>(ABlock, c.Header);
    if (AClient && h.hClient != *AClient) continue;
    TOPCStreamItem item;
    item.ClientHandle = h.hClient;
    item.Quality = h.wQuality;
    if (AWithTime) {
      item.HasTimeStamp = true;
      item.TimeStamp = ReadAt<OPCITEMHEADER1>(ABlock, c.Header).ftTimeStampItem;
    }
    VARIANT raw = ReadAt<VARIANT>(ABlock, c.Value);
    OleVariant value;
    if (raw.vt == VT_BSTR) {
      std::u16string text(c.StrBytes / 2, u'\0');
      std::memcpy(text.data(), ABlock + c.Value + sizeof(VARIANT) + 4, c.StrBytes);
      value = OleVariant(FromUTF16(text));
    } else {
      value = OleVariant::Take(raw); // plain: owns nothing
    }
    // Points to a local, so the callback must copy the value if it needs it after returning.
    item.Value = &value;
    AItem(item);
    ++delivered;
  }
  return delivered;
}

} // namespace

size_t OPCDecodeDataStream(bool AWithTime, const uint8_t* ABlock, size_t ABlockSize,
                           const std::function<void(const TOPCStreamItem&)>& AItem) {
  return Decode(AWithTime, ABlock, ABlockSize, nullptr, AItem);
}

size_t OPCDecodeDataStream(bool AWithTime, const uint8_t* ABlock, size_t ABlockSize, OPCHANDLE AClient,
                           const std::function<void(const TOPCStreamItem&)>& AItem) {
  // A null pointer means no filter, so handle 0 can still be selected.
  return Decode(AWithTime, ABlock, ABlockSize, &AClient, AItem);
}

} // namespace Korvane
