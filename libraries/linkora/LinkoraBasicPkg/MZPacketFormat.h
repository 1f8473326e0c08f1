// The binary packet format shared by the packet and unpacket components and
// the board-side packet components: pure functions, no components.
//
// A packet is: the head marker M twice (absent when M is empty), the fields
// of the elements in order, a checksum byte (when enabled) that makes the
// exclusive-or of every packet byte 0. Aligned fields start on a byte
// boundary; Booleans fill a byte from bit 0 up. Multi-byte values are least
// significant byte first.
//
// - MZPacketSize: the size rule. Widths in bits are added in packet order;
//   after an aligned item the total is rounded up to a multiple of 8; the
//   byte count is the total rounded up to whole bytes.
// - MZStuffPacket: marker folding, byte-exact with the board side. After
//   the head marker, a run of r >= 2 markers becomes M and the byte r - 2
//   (at most 255 markers per run; a count equal to M's first byte gives one
//   marker back, which the scan reads again); a single marker is copied.
// - MZRestorePacket: the reader's inverse. Folding is not invertible ("M b"
//   is a single marker and data b, or a folded run of b + 2 markers), so
//   every reading of every marker after the head marker is tried, literal
//   first; a reading is taken only when its restored length is the size
//   rule's, re-folding it gives back exactly the bytes read, and AAccept
//   (checksum and marker elements) takes it. Completeness follows the
//   restored length: a packet is decided as soon as its bytes are there,
//   without waiting for the next one. A reading followed by other bytes
//   than (a start of) the next doubled head marker is taken only once ASize
//   bytes are there; one that ends where bytes that came in pieces end, only
//   when no other reading waits for more. Readings are bounded
//   (MZRestoreBudget steps once ASize bytes are there, kMZRestoreBudget
//   before); a search that needs more waits for more bytes while fewer than
//   ASize are there, and counts as corrupted once they are. Without a
//   checksum a data byte sequence that reads both ways takes the literal
//   reading when it fits.
// - MZBitWriter / MZBitReader: the field cursor (byte position, bit offset)
//   over a bounded byte range; a write or read past the end is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Korvane {

struct TMZPacketItemSize {
  uint32_t Bits;
  bool Aligned;
};

// Bytes of a packet whose items (head marker, elements, checksum) have these sizes.
int32_t MZPacketSize(const std::vector<TMZPacketItemSize>& AItems);

// The folded form of an assembled packet; without a marker, the packet itself.
std::vector<uint8_t> MZStuffPacket(const uint8_t* APacket, size_t ACount, const std::vector<uint8_t>& AMarker);

enum TMZRestoreResult : uint8_t { rrPacket, rrMoreData, rrCorrupted };
inline constexpr int32_t kMZRestoreBudget = 1 << 16;
// Steps a restore may take for a packet of ASize bytes.
inline int64_t MZRestoreBudget(size_t ASize) { return kMZRestoreBudget + 16 * int64_t(ASize); }

// AData starts with M M (or anything when M is empty). rrPacket: APacket is
// the restored packet of ASize bytes and AConsumed the bytes it took in
// AData; rrMoreData: no reading is complete yet and none is refused for
// good; rrCorrupted: no reading fits. AArrivedWhole: the bytes came in one
// piece; otherwise a reading that ends where they end, with fewer than
// ASize there, is taken only when no other reading still waits for bytes
// (it waits for the next head marker, or more bytes, else).
TMZRestoreResult MZRestorePacket(const uint8_t* AData, size_t AAvailable, const std::vector<uint8_t>& AMarker,
                                 size_t ASize, const std::function<bool(const uint8_t*)>& AAccept,
                                 std::vector<uint8_t>& APacket, size_t& AConsumed, bool AArrivedWhole = true);

// Writes fields into [ABegin, ABegin + ACapacity).
class MZBitWriter {
public:
  MZBitWriter(uint8_t* ABegin, size_t ACapacity) : FBegin(ABegin), FCapacity(ACapacity) {}
  // Moves to the next byte boundary when inside a byte.
  void Align() {
    if (FBit) {
      ++FPos;
      FBit = 0;
    }
  }
  bool WriteBytes(const void* AData, size_t ACount);
  bool WriteBit(bool AValue);
  // Bytes touched so far (a partly filled last byte counts).
  size_t Used() const { return FPos + (FBit ? 1 : 0); }
  uint8_t* Begin() const { return FBegin; }

private:
  uint8_t* FBegin;
  size_t FCapacity;
  size_t FPos = 0;
  uint8_t FBit = 0;
};

// Reads fields from [ABegin, ABegin + ACount).
class MZBitReader {
public:
  MZBitReader(const uint8_t* ABegin, size_t ACount) : FBegin(ABegin), FCount(ACount) {}
  void Align() {
    if (FBit) {
      ++FPos;
      FBit = 0;
    }
  }
  bool ReadBytes(void* AData, size_t ACount);
  bool ReadBit(bool& AValue);
  size_t Position() const { return FPos; }
  const uint8_t* At() const { return FBegin + FPos; }
  bool Has(size_t ACount) const { return FPos + ACount <= FCount; }
  bool Skip(size_t ACount) {
    if (!Has(ACount)) return false;
    FPos += ACount;
    return true;
  }

private:
  const uint8_t* FBegin;
  size_t FCount;
  size_t FPos = 0;
  uint8_t FBit = 0;
};

namespace MZPacketFormat {
void RegisterPkg();
}

} // namespace Korvane
