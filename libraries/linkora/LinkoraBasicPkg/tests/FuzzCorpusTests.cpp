// The kept inputs of the unpacket fuzz target (fuzz/corpus/linkora_unpacket)
// replayed as a normal test, and our packets read by Python's struct module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FuzzUnpacket.h"
#include "LinkoraTestSupport.h"
#include "SerialTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

// Checks packet handling from both sides: stored files go through the fuzz entry point one by one,
// then a packet built from five typed elements is captured in a sink, turned into hex and decoded
// by an outside script. The replay compares no results, so a bad input shows up only as a crash or
// a failure raised inside FuzzUnpacket. The minimum count keeps an emptied corpus directory from
// passing.
TEST(UnpacketFuzzCorpus, EveryKeptInputReplays) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(String(KV_FUZZ_CORPUS) + "/linkora_unpacket")) {
    std::ifstream in(entry.path(), std::ios::binary);
    // istreambuf_iterator reads raw bytes without skipping whitespace; an empty file gives size 0.
    const TBytes data{std::istreambuf_iterator<char>(in), {}};
    Fuzz::FuzzUnpacket(data.data(), data.size());
    ++count;
  }
  EXPECT_GE(count, 5u);
}

TEST(PacketReference, PythonStructReadsOurPackets) {
  TOwned<TMZPacket> packet(TMZPacket::Create(nullptr));
  TByteSink sink;
  ASSERT_TRUE(packet->OutputPin()->Connect(sink.In.Get()));
  packet->HeadMarker()->SetMarker({0xAA, 0x55});
  auto add = [&](TClass C) { return packet->Elements()->Add(C); };
  // The order of these adds must match the letters idhfQ passed to the script below.
  auto* i = static_cast<TMZIntegerBinaryPacketElement*>(add(TMZIntegerBinaryPacketElement::ClassInfo()));
  auto* r = static_cast<TMZRealBinaryPacketElement*>(add(TMZRealBinaryPacketElement::ClassInfo()));
  auto* h = static_cast<TMZInteger16BinaryPacketElement*>(add(TMZInteger16BinaryPacketElement::ClassInfo()));
  auto* f = static_cast<TMZFloatBinaryPacketElement*>(add(TMZFloatBinaryPacketElement::ClassInfo()));
  auto* u = static_cast<TMZUInt64BinaryPacketElement*>(add(TMZUInt64BinaryPacketElement::ClassInfo()));
  i->SetValue(-123456);
  r->SetValue(3.25);
  h->SetValue(0x1234);
  f->SetValue(-0.5f);
  // In little-endian order the bytes are AA 55 four times, the same pair as the head marker.
  u->SetValue(0x55AA55AA55AA55AAull); // four markers in a row: folded
  // Calling back() on an empty vector is undefined, so this has to stop the test first.
  ASSERT_FALSE(sink.Buffers().empty());
  std::string hex;
  const std::vector<uint8_t> sent = sink.Buffers().back();
  for (uint8_t b : sent) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  const std::string out = RunCommand("/usr/bin/python3 " KV_FIXTURES "/decode_packet.py aa55 idhfQ " + hex);
  // 0x1234 must print as 4660; swapped bytes would give 13330. 3.25 and -0.5 are exact in binary,
  // so their text carries no rounding.
  EXPECT_EQ(out, "checksum ok\n-123456\n3.25\n4660\n-0.5\n6172840429334713770\n") << hex;
}

} // namespace
} // namespace Korvane::LinkoraTest
