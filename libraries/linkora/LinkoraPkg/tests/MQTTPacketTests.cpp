// The MQTT packets as bytes: the format's vectors, identifiers, the CONNECT
// flags, acknowledgements, resends on a hand-driven clock (DUP only where
// 3.1.1 allows it), and the reader's bounds.
#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "MZMQTTClient.h"

namespace Korvane {
namespace {

// Digits must come in whole pairs, since two characters are taken at once and spaces are skipped
// only between pairs: "31 07" gives the two bytes 0x31 and 0x07.
TBytes Hex(const char* AText) {
  TBytes out;
  for (const char* p = AText; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(uint8_t(std::stoi(String(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

using TTopics = std::vector<std::pair<String, TMZMQTTDelivery>>;

// The Ref holds the freshly created packet for this one call and lets go of it on return, so a
// table row can build its packet inline.
TBytes DataOf(IMZMQTTPacket* APacket) {
  Ref<IMZMQTTPacket> keep(APacket);
  return keep->GetData();
}

TEST(MQTTPacket, FormatVectors) {
  // The creators take the next identifier from id and move it on. A QoS 0 PUBLISH carries none and
  // leaves it alone, which is why UNSUBSCRIBE further down still gets 00 01.
  uint16_t id = 1;
  const struct {
    const char* Name;
    TBytes Data;
    const char* Expected;
  } cases[] = {
      {"PUBLISH a/b hi, QoS 0, retain", DataOf(TMZMQTTPublishPacket::Create("a/b", "hi", OnceOrLess, id, 1000, true, nullptr, nullptr)),
       "31 07 00 03 61 2F 62 68 69"},
      {"CONNECT 3.1.1", DataOf(TMZMQTTConnectPacket::Create(true, 10, V3_1_1, "c", "", "", TMZMQTTWill{}, nullptr)),
       "10 0D 00 04 4D 51 54 54 04 02 00 0A 00 01 63"},
      {"CONNECT 3.1", DataOf(TMZMQTTConnectPacket::Create(true, 10, V3_1, "c", "", "", TMZMQTTWill{}, nullptr)),
       "10 0F 00 06 4D 51 49 73 64 70 03 02 00 0A 00 01 63"},
      {"a password without a user name", DataOf(TMZMQTTConnectPacket::Create(false, 60, V3_1_1, "c", "", "secret", TMZMQTTWill{}, nullptr)),
       "10 0D 00 04 4D 51 54 54 04 00 00 3C 00 01 63"},
      {"user, password and a will of QoS 1",
       DataOf(TMZMQTTConnectPacket::Create(true, 1, V3_1_1, "c", "u", "p", TMZMQTTWill{"w", "m", OnceOrMore}, nullptr)),
       "10 19 00 04 4D 51 54 54 04 CE 00 01 00 01 63 00 01 77 00 01 6D 00 01 75 00 01 70"},
      {"PUBACK 7", DataOf(TMZMQTTPublishAckPacket::Create(7)), "40 02 00 07"},
      {"PUBCOMP 258", DataOf(TMZMQTTPublishCompleted::Create(258)), "70 02 01 02"},
      {"UNSUBSCRIBE a, b", DataOf(TMZMQTTUnsubscribePacket::Create(std::vector<String>{"a", "b"}, id)),
       "A2 08 00 01 00 01 61 00 01 62"},
      {"PINGREQ", DataOf(TMZMQTTPingRequestPacket::Create()), "C0 00"},
      {"DISCONNECT", DataOf(TMZMQTTDisconnectPacket::Create()), "E0 00"},
  };
  // The will row shows the flags byte: CE is user name 80, password 40, will QoS 1 as 08, will 04
  // and clean session 02. Its length 19 is 25 bytes: ten of header, then five one-letter strings
  // of three bytes each, in the order client, will topic, will message, user, password. A password
  // without a user name leaves both its flag and its text out, as 3.1.1 forbids that pair.
  for (const auto& tc : cases) EXPECT_EQ(tc.Data, Hex(tc.Expected)) << tc.Name;

  // Each length byte carries seven bits, lowest group first, and its top bit says that another
  // follows: 128 is 0 + 1 * 128, so 80 01; 16383 is 127 + 127 * 128, so FF 7F.
  const struct {
    uint32_t Count;
    const char* Bytes;
  } lengths[] = {{0, "00"}, {127, "7F"}, {128, "80 01"}, {16383, "FF 7F"}, {16384, "80 80 01"}, {268435455, "FF FF FF 7F"}};
  for (const auto& tc : lengths) EXPECT_EQ(RLIntToBytes(tc.Count), Hex(tc.Bytes)) << tc.Count;
  // Four groups of seven bits end at 128^4 - 1 = 268435455; one more is refused, not spread over a
  // fifth byte.
  EXPECT_THROW(RLIntToBytes(268435456), EMZMQTTError);
  EXPECT_THROW(UTF8EncodeToBytes(String(65536, 'x')), EMZMQTTError) << "a string field holds at most 65,535 bytes";
  // The two bytes above the text's own 65535 are its length prefix.
  EXPECT_EQ(UTF8EncodeToBytes(String(65535, 'x')).size(), 65537u);

  uint8_t bits = 0;
  // The index holds the field's lowest bit in its high byte and the width in its low byte. 0x302
  // puts 2 into two bits from bit 3 (0x10) and 0x701 sets bit 7 (0x80), together 0x90. Reading
  // works the same way: 0x3A shifted right by 1 and cut to two bits is 1.
  SetDWordBits(bits, 0x302, 2);
  SetDWordBits(bits, 0x701, 1);
  EXPECT_EQ(bits, 0x90);
  EXPECT_EQ(GetDWordBits(0x3A, 0x102), 1);
  EXPECT_EQ(GetDWordBits(0x3A, 0x404), 3);
  EXPECT_THROW(SetDWordBits(bits, 0x102, 4), Exception) << "wider than the field";
}

TEST(MQTTPacket, IdentifiersAndAcknowledgements) {
  uint16_t id = 1;
  Ref<TMZMQTTPublishPacket> first(TMZMQTTPublishPacket::Create("t", "x", OnceOrMore, id, 1000, false, nullptr, nullptr));
  // 32 is type 3 with QoS 1 in bits 1 and 2. The identifier stands between topic and payload, and
  // the length 6 counts all three.
  EXPECT_EQ(first->GetData(), Hex("32 06 00 01 74 00 01 78"));
  Ref<TMZMQTTPublishPacket> second(TMZMQTTPublishPacket::Create("t", "x", OnceOrMore, id, 1000, false, nullptr, nullptr));
  EXPECT_EQ(second->PacketID(), 2);
  // Identifier 0 is not valid in MQTT, so the counter has to step over it when its 16 bits run
  // out.
  id = 65535;
  Ref<TMZMQTTSubscribePacket> last(TMZMQTTSubscribePacket::Create(TTopics{{"a/+", OnceOnly}}, id, V3_1_1, 1000, nullptr));
  Ref<TMZMQTTSubscribePacket> wrapped(TMZMQTTSubscribePacket::Create(TTopics{{"b", OnceOrLess}}, id, V3_1_1, 1000, nullptr));
  EXPECT_EQ(last->GetData(), Hex("82 08 FF FF 00 03 61 2F 2B 02"));
  EXPECT_EQ(wrapped->GetData(), Hex("82 06 00 01 00 01 62 00")) << "65535 is followed by 1";

  EXPECT_FALSE(first->IsProcessed(4, Hex("00 02"))) << "another id";
  EXPECT_TRUE(first->IsProcessed(4, Hex("00 01")));
  EXPECT_FALSE(first->IsProcessed(4, Hex("00"))) << "too short for an id";
  uint16_t released = 0;
  // The wrapped SUBSCRIBE took 1, so this packet carries 2. With QoS 2 a PUBACK (4) does not
  // settle it even with the right identifier; PUBREC (5) does, and hands the identifier to the
  // callback.
  Ref<TMZMQTTPublishPacket> two(TMZMQTTPublishPacket::Create("t", "x", OnceOnly, id, 1000, false, nullptr,
                                                             TProc<uint16_t>([&](uint16_t AID) { released = AID; })));
  EXPECT_FALSE(two->IsProcessed(4, Hex("00 02")));
  EXPECT_TRUE(two->IsProcessed(5, Hex("00 02")));
  EXPECT_EQ(released, 2);
  uint8_t code = 0xFF;
  Ref<TMZMQTTConnectPacket> connect(TMZMQTTConnectPacket::Create(true, 10, V3_1_1, "c", "", "", TMZMQTTWill{}, TProc<uint8_t>([&](uint8_t C) { code = C; })));
  // In a CONNACK the second byte is the return code. A refusal such as 5 still counts as
  // processed: the request has been answered, and the callback learns how.
  EXPECT_TRUE(connect->IsProcessed(2, Hex("00 05")));
  EXPECT_EQ(code, 5);
  Ref<TMZMQTTUnsubscribePacket> un(TMZMQTTUnsubscribePacket::Create(std::vector<String>{"a"}, id));
  // The identifier is read back from the packet's own bytes 2 and 3, high byte first, so the check
  // does not depend on how far id has moved on. 11 is UNSUBACK.
  EXPECT_TRUE(un->IsProcessed(11, IntToMSBLSB(un->GetData()[2] << 8 | un->GetData()[3])));
}

// Resends on hand-driven time: a QoS 1 PUBLISH differs only by DUP (3A for
// 32); with 3.1.1 a resent SUBSCRIBE and PUBREL keep their fixed flags,
// with 3.1 they carry DUP too.
TEST(MQTTPacket, ResendsOnTheirTimer) {
  Ref<TManualTimeSource> time = TManualTimeSource::Create();
  SetDefaultTimeSource(Ref<ITimeSource>(time));
  // A failing ASSERT returns from the test at once; as a destructor, this still drains the
  // main-thread queue and then takes the manual clock away, so later tests do not run on it.
  struct TRestore {
    ~TRestore() {
      ProcessMainThreadExecuteQueueAll();
      SetDefaultTimeSource(nullptr);
    }
  } restore;
  std::vector<TBytes> sent;
  // Keeps a copy of the bytes as they stand at each resend, one entry per resend.
  const TProc<IMZMQTTPacket*> resend = [&](IMZMQTTPacket* APacket) { sent.push_back(APacket->GetData()); };
  // Time moves one millisecond at a time and the queued main-thread calls run after each, so a
  // resend falling due midway is delivered before the clock goes on.
  const auto step = [&](int32_t AMs) {
    for (int32_t i = 0; i < AMs; ++i) {
      time->AdvanceMs(1);
      ProcessMainThreadExecuteQueueAll();
    }
  };
  uint16_t id = 1;
  {
    Ref<TMZMQTTPublishPacket> p(TMZMQTTPublishPacket::Create("t", "x", OnceOrMore, id, 100, false, resend, nullptr));
    const TBytes firstTime = p->GetData();
    step(99);
    EXPECT_TRUE(sent.empty());
    step(1);
    ASSERT_EQ(sent.size(), 1u);
    // DUP is bit 0x08 of the first byte. Everything behind it, the identifier included, must come
    // back unchanged, or the receiver could not match the resend to the first sending.
    TBytes expected = firstTime;
    expected[0] = 0x3A;
    EXPECT_EQ(sent[0], expected);
    step(100);
    EXPECT_EQ(sent.size(), 2u) << "again each interval";
  }
  // Leaving the block dropped the last Ref held here; three more intervals pass to show that the
  // timer went with it.
  step(300);
  EXPECT_EQ(sent.size(), 2u) << "released: no more resends";
  const struct {
    TMZMQTTVersion Version;
    uint8_t Subscribe, Release, Received;
  } rules[] = {{V3_1_1, 0x82, 0x62, 0x50}, {V3_1, 0x8A, 0x6A, 0x58}};
  for (const auto& r : rules) {
    sent.clear();
    Ref<TMZMQTTSubscribePacket> s(TMZMQTTSubscribePacket::Create(TTopics{{"a", OnceOrMore}}, id, r.Version, 50, resend));
    Ref<TMZMQTTReleasePacket> rel(TMZMQTTReleasePacket::Create(9, r.Version, 50, resend));
    Ref<TMZMQTTPublishReceivedPacket> rec(TMZMQTTPublishReceivedPacket::Create(9, r.Version, 50, resend, nullptr));
    // All three fall due in the same millisecond, and the checks below rely on the resends
    // arriving in the order of creation.
    step(50);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], r.Subscribe) << int(r.Version);
    EXPECT_EQ(sent[1][0], r.Release) << int(r.Version);
    EXPECT_EQ(sent[2][0], r.Received) << int(r.Version);
  }
}

TEST(MQTTPacket, ReadingFromTheStream) {
  uint8_t type = 0, flags = 0;
  TBytes body;
  {
    TBytes buffer = Hex("30 07 00 03 61 2F 62 68");
    // The length says 7 but only 6 body bytes are there. The buffer must be left untouched,
    // because the missing byte is appended to it next.
    EXPECT_EQ(MZMQTTReadPacket(buffer, 1 << 20, type, flags, body), mrIncomplete);
    buffer.push_back(0x69);
    buffer.push_back(0xD0); // the next packet's first byte stays
    ASSERT_EQ(MZMQTTReadPacket(buffer, 1 << 20, type, flags, body), mrPacket);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(buffer, Hex("D0"));
    // Starts at 7 so that the 0 checked below shows the reader clearing it: a QoS 0 PUBLISH has no
    // identifier.
    uint16_t id = 7;
    String topic, payload;
    ASSERT_TRUE(MZMQTTReadPublish(flags, body, id, topic, payload));
    EXPECT_EQ(topic, "a/b");
    EXPECT_EQ(payload, "hi");
    EXPECT_EQ(id, 0);
  }
  {
    TBytes buffer = Hex("32 08 00 03 61 2F 62 00 2A 68");
    ASSERT_EQ(MZMQTTReadPacket(buffer, 1 << 20, type, flags, body), mrPacket);
    uint16_t id = 0;
    String topic, payload;
    ASSERT_TRUE(MZMQTTReadPublish(flags, body, id, topic, payload));
    EXPECT_EQ(topic, "a/b") << "the topic first, then the identifier, as brokers send them";
    EXPECT_EQ(id, 42);
    EXPECT_EQ(payload, "h");
    // The flags still say QoS 1 here, so two identifier bytes are due after the topic and only one
    // is left.
    EXPECT_FALSE(MZMQTTReadPublish(flags, Hex("00 03 61 2F 62 00"), id, topic, payload)) << "shorter than its id";
    EXPECT_FALSE(MZMQTTReadPublish(0, Hex("00 09 61"), id, topic, payload)) << "shorter than its topic";
  }
  {
    TBytes buffer = Hex("30 FF FF FF 7F");
    EXPECT_EQ(MZMQTTReadPacket(buffer, 268435455, type, flags, body), mrIncomplete) << "four length bytes: waits";
    buffer = Hex("30 FF FF FF FF 01");
    EXPECT_EQ(MZMQTTReadPacket(buffer, 268435455, type, flags, body), mrBadPacketSize) << "a fifth length byte";
    // 81 80 40 is 1 + 0 * 128 + 64 * 16384 = 1048577, one more than the limit of 1 << 20. It is
    // refused from the length alone, with no body byte in the buffer.
    buffer = Hex("30 81 80 40");
    EXPECT_EQ(MZMQTTReadPacket(buffer, 1 << 20, type, flags, body), mrBadPacketSize) << "above the maximum size";
    buffer = Hex("30 80");
    EXPECT_EQ(MZMQTTReadPacket(buffer, 1 << 20, type, flags, body), mrIncomplete) << "the length goes on";
  }
}

// Packets read in turn where the last one ended: the buffer is left as it
// came, a packet not yet whole leaves the place where it begins, and a
// length field is judged from the packet's own first byte.
TEST(MQTTPacket, PacketsReadInTurnFromWhereTheLastEnded) {
  uint8_t type = 0, flags = 0;
  TBytes body;
  // Three whole packets begin at 0, 6 and 8, and the start of a PUBACK at 16. Each read moves the
  // place on by the header and the body: 0 + 2 + 4 = 6.
  const TBytes buffer = Hex("30 04 00 01 74 70 D0 00 32 06 00 01 74 00 2A 70 40 02");
  size_t at = 0;
  const struct {
    uint8_t Type, Flags;
    TBytes Body;
    size_t At;
  } expected[] = {{3, 0, Hex("00 01 74 70"), 6}, {13, 0, {}, 8}, {3, 2, Hex("00 01 74 00 2A 70"), 16}};
  for (const auto& e : expected) {
    ASSERT_EQ(MZMQTTReadPacket(buffer, at, 1 << 20, type, flags, body), mrPacket);
    EXPECT_EQ(type, e.Type);
    EXPECT_EQ(flags, e.Flags);
    EXPECT_EQ(body, e.Body);
    EXPECT_EQ(at, e.At);
  }
  EXPECT_EQ(MZMQTTReadPacket(buffer, at, 1 << 20, type, flags, body), mrIncomplete) << "PUBACK without its identifier";
  EXPECT_EQ(at, 16u);
  // At the end, or beyond it, there is nothing to read: the answer is to wait for more, and a
  // place past the end is not pulled back.
  size_t end = buffer.size();
  EXPECT_EQ(MZMQTTReadPacket(buffer, end, 1 << 20, type, flags, body), mrIncomplete);
  size_t past = buffer.size() + 5;
  EXPECT_EQ(MZMQTTReadPacket(buffer, past, 1 << 20, type, flags, body), mrIncomplete);
  EXPECT_EQ(past, buffer.size() + 5);
  const TBytes lengths = Hex("D0 00 30 FF FF FF 7F 30 FF FF FF FF 01");
  // The two PUBLISH headers begin at 2 and 7, behind a two-byte PINGRESP; counted from the
  // buffer's start, their length bytes would be misjudged.
  size_t second = 2, third = 7;
  EXPECT_EQ(MZMQTTReadPacket(lengths, second, 268435455, type, flags, body), mrIncomplete) << "four length bytes";
  EXPECT_EQ(MZMQTTReadPacket(lengths, third, 268435455, type, flags, body), mrBadPacketSize) << "a fifth";
}

} // namespace
} // namespace Korvane
