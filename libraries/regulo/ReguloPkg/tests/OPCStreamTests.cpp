// The OPC DA 1.0 data-stream decoder: well-formed blocks in both formats,
// blocks that must decode nothing, and the fuzz corpus replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MZOPCStream.h"
#include "OPCStreamWriter.h"

namespace Korvane::OPCTest {
namespace {

struct TGot {
  OPCHANDLE Client;
  WORD Quality;
  uint64_t Time;
  String Text;
  VARTYPE Type;
};

std::vector<TGot> Decode(const std::vector<uint8_t>& ABlock, bool AWithTime, size_t ASize = SIZE_MAX) {
  std::vector<TGot> got;
  const size_t n = OPCDecodeDataStream(AWithTime, ABlock.data(), std::min(ASize, ABlock.size()),
                                       [&](const TOPCStreamItem& I) {
                                         const uint64_t t = (uint64_t(I.TimeStamp.dwHighDateTime) << 32) |
                                                            I.TimeStamp.dwLowDateTime;
                                         String text;
                                         try {
                                           text = I.Value->ToString();
                                         } catch (const Exception&) {
                                           text = "err"; // an error code or a date without a text
                                         }
                                         got.push_back({I.ClientHandle, I.Quality, I.HasTimeStamp ? t : 0, text,
                                                        I.Value->VarType()});
                                       });
  EXPECT_EQ(n, got.size());
  return got;
}

constexpr uint64_t KTime = 133563186000000000ull;

TEST(OPCStream, ItemsInHeaderOrderWithTheirOwnValuesAndTimes) {
  OleVariant array = VarArrayCreate({0, 1}, VT_R8);
  const std::vector<TStreamValue> items = {
      StreamValue(11, 0xC5, KTime, OleVariant(1.5)),
      StreamValue(12, 0x45, KTime + 10000000, OleVariant("Kessel 1")),
      StreamValue(13, 0x1F, KTime + 20000000, OleVariant(int32_t(-7))),
      StreamValue(14, 0xC0, KTime, array), // carries a pointer: skipped
      StreamValue(15, 0xC0, KTime, OleVariant("")),
  };
  for (bool withTime : {true, false}) {
    const std::vector<uint8_t> block = WriteDataStream(items, withTime);
    // Headers directly after the group header, 20 or 12 bytes apart.
    OPCITEMHEADER2 second;
    std::memcpy(&second, block.data() + 20 + (withTime ? 20 : 12), sizeof second);
    EXPECT_EQ(second.hClient, 12u);
    const std::vector<TGot> got = Decode(block, withTime);
    ASSERT_EQ(got.size(), 4u) << withTime;
    const uint64_t t = withTime ? KTime : 0;
    EXPECT_EQ(got[0].Client, 11u);
    EXPECT_EQ(got[0].Text, "1.5");
    EXPECT_EQ(got[0].Quality, 0xC5); // the decoder hands the whole word on
    EXPECT_EQ(got[0].Time, t);
    EXPECT_EQ(got[1].Text, "Kessel 1");
    EXPECT_EQ(got[1].Type, VT_BSTR);
    EXPECT_EQ(got[1].Time, withTime ? KTime + 10000000 : 0);
    EXPECT_EQ(got[2].Text, "-7");
    EXPECT_EQ(got[3].Client, 15u);
    EXPECT_EQ(got[3].Text, "");
  }
  // Filtered to one client handle: only that item is decoded and delivered;
  // a bad block still decodes nothing.
  const std::vector<uint8_t> block = WriteDataStream(items, true);
  std::vector<String> only;
  EXPECT_EQ(OPCDecodeDataStream(true, block.data(), block.size(), 12,
                                [&](const TOPCStreamItem& I) { only.push_back(I.Value->ToString()); }),
            1u);
  EXPECT_EQ(only, std::vector<String>{"Kessel 1"});
  EXPECT_EQ(OPCDecodeDataStream(true, block.data(), block.size(), 14, [&](const TOPCStreamItem&) { ADD_FAILURE(); }),
            0u); // its value carries a pointer
  EXPECT_EQ(OPCDecodeDataStream(true, block.data(), block.size() - 1, 12, [&](const TOPCStreamItem&) { ADD_FAILURE(); }),
            0u);
  // A block larger than its dwSize: the rest is not looked at.
  std::vector<uint8_t> padded = WriteDataStream(items, true);
  padded.resize(padded.size() + 64, 0xEE);
  EXPECT_EQ(Decode(padded, true).size(), 4u);
}

// Patches a DWORD of a well-formed block at AOffset.
std::vector<uint8_t> Patched(std::vector<uint8_t> ABlock, size_t AOffset, uint32_t AValue) {
  std::memcpy(ABlock.data() + AOffset, &AValue, 4);
  return ABlock;
}

TEST(OPCStream, ABadBlockDecodesNothing) {
  const std::vector<TStreamValue> items = {StreamValue(1, 0xC0, KTime, OleVariant(2.0)),
                                           StreamValue(2, 0xC0, KTime, OleVariant("abc"))};
  const std::vector<uint8_t> good = WriteDataStream(items, true);
  const uint32_t size = static_cast<uint32_t>(good.size());
  ASSERT_EQ(Decode(good, true).size(), 2u);
  const size_t secondValueOffset = 20 + 20 + 4; // dwValueOffset of the second header
  const size_t stringCount = 20 + 2 * 20 + 16 + 16; // the byte count after the second VARIANT
  struct {
    const char* Name;
    std::vector<uint8_t> Block;
    size_t Given;
    bool WithTime;
  } const cases[] = {
      {"dwSize past the block", Patched(good, 0, size + 1), SIZE_MAX, true},
      {"block shorter than dwSize", good, size - 1, true},
      {"dwSize below the group header", Patched(good, 0, 19), SIZE_MAX, true},
      {"item headers past dwSize", Patched(good, 4, 5), SIZE_MAX, true},
      {"item count overflowing", Patched(good, 4, 0xFFFFFFFFu), SIZE_MAX, true},
      {"value past dwSize", Patched(good, secondValueOffset, size - 15), SIZE_MAX, true},
      {"value offset wrapping", Patched(good, secondValueOffset, 0xFFFFFFF8u), SIZE_MAX, true},
      {"string past dwSize", Patched(good, stringCount, 7 * 2), SIZE_MAX, true},
      {"string count wrapping", Patched(good, stringCount, 0xFFFFFFFEu), SIZE_MAX, true},
      {"string of odd bytes", Patched(good, stringCount, 5), SIZE_MAX, true},
      {"failed status", WriteDataStream(items, true, E_FAIL), SIZE_MAX, true},
      {"shorter than a group header", std::vector<uint8_t>(good.begin(), good.begin() + 19), SIZE_MAX, true},
      // Read without time stamps, the 20-byte headers land values on wrong offsets.
      {"headers of the other format", Patched(good, secondValueOffset - 8, size), SIZE_MAX, false},
  };
  for (const auto& c : cases) EXPECT_TRUE(Decode(c.Block, c.WithTime, c.Given).empty()) << c.Name;
  EXPECT_EQ(OPCDecodeDataStream(true, nullptr, 100, [](const TOPCStreamItem&) { FAIL(); }), 0u);
}

// The kept inputs of the fuzz target replayed (first byte: bit 0 with time stamps).
TEST(OPCStream, FuzzCorpusReplays) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_FUZZ_CORPUS) + "/opc_v1_stream")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    if (data.empty()) continue;
    const std::vector<uint8_t> block(data.begin() + 1, data.end());
    Decode(block, (data[0] & 1) != 0);
    ++count;
  }
  EXPECT_GE(count, 30u);
}

} // namespace
} // namespace Korvane::OPCTest
