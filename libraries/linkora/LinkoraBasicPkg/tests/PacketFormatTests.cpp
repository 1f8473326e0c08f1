// The packet format on its own: the size rule, folding byte-exact with the
// board side, and restoring folded runs (both readings, completeness from
// the restored length).
#include <gtest/gtest.h>

#include "MZPacketFormat.h"

namespace Korvane {
namespace {

using TBytesV = std::vector<uint8_t>;

TEST(PacketFormat, SizeRule) {
  const struct {
    const char* Name;
    // Each item is a width in bits and whether it starts on a fresh byte. In the first case 16
    // bits give 2 bytes, three single bits share 1, and the aligned 16 and 8 bits add 2 and 1,
    // which makes 6.
    std::vector<TMZPacketItemSize> Items;
    int32_t Bytes;
  } cases[] = {
      {"marker AA, three Booleans, Integer 16bit, checksum", {{16, true}, {1, false}, {1, false}, {1, false}, {16, true}, {8, true}}, 6},
      {"empty marker, no checksum, nine Booleans", {{0, true}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {1, false}, {0, false}}, 2},
      {"Boolean then Integer", {{0, true}, {1, false}, {32, true}, {0, false}}, 5},
      {"Integer then Boolean", {{0, true}, {32, true}, {1, false}, {0, false}}, 5},
      {"nothing", {{0, true}, {0, false}}, 0},
  };
  for (const auto& tc : cases) EXPECT_EQ(MZPacketSize(tc.Items), tc.Bytes) << tc.Name;
}

TEST(PacketFormat, FoldingIsByteExact) {
  const struct {
    const char* Name;
    // The two head markers are copied as they are. After them a run of two or more markers becomes
    // one marker and a count of those beyond two, so four AA become AA 02. A count equal to the
    // marker's byte is lowered by one and the spare marker follows as data: four 02 become 02 01
    // 02.
    TBytesV Marker, In, Out;
  } cases[] = {
      {"four markers after the head", {0xAA}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA, 0x02}},
      {"count equal to the marker gives one back", {0x02}, {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x07}, {0x02, 0x02, 0x02, 0x01, 0x02, 0x07}},
      {"single marker copied", {0xAA}, {0xAA, 0xAA, 0x05, 0xAA, 0x12, 0x23}, {0xAA, 0xAA, 0x05, 0xAA, 0x12, 0x23}},
      {"no marker", {}, {1, 2, 3}, {1, 2, 3}},
      {"two-byte marker run", {0x55, 0xAA}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x01}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x01}},
  };
  for (const auto& tc : cases) EXPECT_EQ(MZStuffPacket(tc.In.data(), tc.In.size(), tc.Marker), tc.Out) << tc.Name;
  // A run of 300 markers after the head: 2 + 255 folded, then 2 + 41.
  TBytesV long_run(302, 0xAA);
  const TBytesV folded = MZStuffPacket(long_run.data(), long_run.size(), {0xAA});
  EXPECT_EQ(folded, (TBytesV{0xAA, 0xAA, 0xAA, 255, 0xAA, 41}));
}

// XOR of all bytes is 0.
bool ChecksumZero(const uint8_t* AData, size_t ASize) {
  // An empty range passes too, since x stays 0.
  uint8_t x = 0;
  for (size_t i = 0; i < ASize; ++i) x ^= AData[i];
  return x == 0;
}

TEST(PacketFormat, RestoreTakesTheReadingThatFits) {
  const struct {
    const char* Name;
    TBytesV Marker, Packet;
  } cases[] = {
      {"folded run", {0xAA}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"marker then a small data byte", {0xAA}, {0xAA, 0xAA, 0x01, 0xAA, 0x02, 0x01 ^ 0xAA ^ 0x02}},
      {"given-back marker", {0x02}, {0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x07, 0x07}},
      {"two-byte marker", {0x55, 0xAA}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TBytesV packet = tc.Packet;
    if (!ChecksumZero(packet.data(), packet.size())) {
      uint8_t x = 0;
      // The last byte is left out of the sum because it is overwritten with it, which brings the
      // whole packet to zero as accept demands.
      for (size_t i = 0; i + 1 < packet.size(); ++i) x ^= packet[i];
      packet.back() = x;
    }
    const TBytesV stuffed = MZStuffPacket(packet.data(), packet.size(), tc.Marker);
    TBytesV restored;
    size_t consumed = 0;
    // Length and checksum together settle the reading. In the second case AA 02 could be a marker
    // and a data byte or four folded markers; the fold would give 2 + 1 + 4 = 7 bytes, past the
    // six expected, so the plain reading holds.
    const auto accept = [&](const uint8_t* P) { return ChecksumZero(P, packet.size()); };
    ASSERT_EQ(MZRestorePacket(stuffed.data(), stuffed.size(), tc.Marker, packet.size(), accept, restored, consumed),
              rrPacket);
    EXPECT_EQ(restored, packet);
    // Consumed counts folded bytes, not restored ones: the first case takes 4 bytes to restore 6.
    EXPECT_EQ(consumed, stuffed.size()) << "completeness follows the restored length";
    // Cut short, the reader waits for more.
    for (size_t cut = 0; cut < stuffed.size(); ++cut)
      EXPECT_EQ(MZRestorePacket(stuffed.data(), cut, tc.Marker, packet.size(), accept, restored, consumed), rrMoreData)
          << "cut at " << cut;
  }
}

TEST(PacketFormat, BitCursorIsBounded) {
  // Starts as all ones so that bits cleared by the writer show.
  uint8_t buffer[2] = {0xFF, 0xFF};
  MZBitWriter w(buffer, 2);
  EXPECT_TRUE(w.WriteBit(true));
  EXPECT_TRUE(w.WriteBit(false));
  EXPECT_EQ(buffer[0], 0x01) << "bits above the last Boolean are cleared";
  const uint16_t v = 0x1234;
  EXPECT_FALSE(w.WriteBytes(&v, 2)) << "aligned to byte 1, only one byte is left";
  // Succeeds only if the refused write before it left the cursor where it was.
  EXPECT_TRUE(w.WriteBytes(&v, 1));
  MZBitReader r(buffer, 2);
  bool bit = false;
  EXPECT_TRUE(r.ReadBit(bit));
  EXPECT_TRUE(bit);
  uint16_t out = 0;
  // After one bit the read aligns to byte 1, so two bytes would pass the end.
  EXPECT_FALSE(r.ReadBytes(&out, 2));
}

} // namespace
} // namespace Korvane
