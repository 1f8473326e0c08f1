// The packet and unpacket components on real wires: the format's vectors
// through TMZPacket, the packet's triggers (OnlyModified, clock, Pump, the
// empty packet, the rate), the unpacket's edge list, and a seeded round
// trip of every element type through random chunking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <mutex>
#include <sstream>

#include "LinkoraTestSupport.h"
#include "MZClientSocket.h"
#include "MZPacket.h"
#include "MZServerSocket.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

using TBytesV = std::vector<uint8_t>;

// A packet with a recording output.
struct TPacketRig {
  explicit TPacketRig(const TBytesV& AMarker, bool AChecksum = true) {
    Packet->HeadMarker()->SetMarker(AMarker);
    Packet->Checksum()->SetEnabled(AChecksum);
    EXPECT_TRUE(Packet->OutputPin()->Connect(Sink.In.Get()));
  }
  template <class E> E* Add() { return static_cast<E*>(Packet->Elements()->Add(E::ClassInfo())); }
  TByteSink Sink;
  TOwned<TMZPacket> Packet{TMZPacket::Create(nullptr)};
};

TEST(Packet, FormatVectors) {
  {
    TPacketRig rig({0xAA});
    auto* b1 = rig.Add<TMZBooleanBinaryPacketElement>();
    auto* b2 = rig.Add<TMZBooleanBinaryPacketElement>();
    auto* b3 = rig.Add<TMZBooleanBinaryPacketElement>();
    auto* i16 = rig.Add<TMZInteger16BinaryPacketElement>();
    b1->SetValue(true);
    b2->SetValue(false);
    b3->SetValue(true);
    i16->SetValue(0x1234);
    EXPECT_EQ(rig.Packet->PacketSize(), 6);
    ASSERT_FALSE(rig.Sink.Buffers().empty());
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23}));
  }
  {
    TPacketRig rig({0xAA});
    auto* i16 = rig.Add<TMZInteger16BinaryPacketElement>();
    auto* u8 = rig.Add<TMZUnsigned8BinaryPacketElement>();
    i16->SetValue(int32_t(0xAAAA));
    u8->SetValue(0xAA);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0xAA, 0xAA, 0xAA, 0x02}));
  }
  {
    TPacketRig rig({0x02}, false);
    auto* u32 = rig.Add<TMZUnsignedBinaryPacketElement>();
    auto* u8 = rig.Add<TMZUnsigned8BinaryPacketElement>();
    u32->SetValue(0x02020202);
    u8->SetValue(0x07);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0x02, 0x02, 0x02, 0x01, 0x02, 0x07}));
  }
  {
    TPacketRig rig({}, false);
    std::vector<TMZBooleanBinaryPacketElement*> bools;
    for (int i = 0; i < 9; ++i) bools.push_back(rig.Add<TMZBooleanBinaryPacketElement>());
    for (int i = 0; i < 9; ++i) bools[size_t(i)]->SetValue(i == 0);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0x01, 0x00}));
  }
  const struct {
    const char* Name;
    bool BoolFirst;
    TBytesV Expected;
  } layouts[] = {{"Boolean, Integer", true, {0x01, 0x78, 0x56, 0x34, 0x12}},
                 {"Integer, Boolean", false, {0x78, 0x56, 0x34, 0x12, 0x01}}};
  for (const auto& tc : layouts) {
    TPacketRig rig({}, false);
    TMZBooleanBinaryPacketElement* b = nullptr;
    TMZIntegerBinaryPacketElement* i = nullptr;
    if (tc.BoolFirst) b = rig.Add<TMZBooleanBinaryPacketElement>();
    i = rig.Add<TMZIntegerBinaryPacketElement>();
    if (!tc.BoolFirst) b = rig.Add<TMZBooleanBinaryPacketElement>();
    b->SetValue(true);
    i->SetValue(0x12345678);
    EXPECT_EQ(rig.Sink.Buffers().back(), tc.Expected) << tc.Name;
  }
  {
    TPacketRig rig({}, false);
    auto* i8 = rig.Add<TMZInteger8BinaryPacketElement>();
    auto* i16 = rig.Add<TMZInteger16BinaryPacketElement>();
    i8->SetValue(-1);
    i16->SetValue(-2);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0xFF, 0xFE, 0xFF}));
  }
}

TEST(Packet, ValuesAndTriggers) {
  {
    TPacketRig rig({}, false);
    auto* i16 = rig.Add<TMZInteger16BinaryPacketElement>();
    auto* u8 = rig.Add<TMZUnsigned8BinaryPacketElement>();
    auto* dt = rig.Add<TMZDateTimeBinaryPacketElement>();
    i16->SetValue(70000);
    EXPECT_TRUE(rig.Sink.Buffers().empty()) << "no packet until every element has a value";
    u8->SetValue(300);
    EXPECT_TRUE(rig.Sink.Buffers().empty());
    dt->SetValue(0.5);
    EXPECT_EQ(i16->StoredValue(), 4464);
    EXPECT_EQ(u8->StoredValue(), 44);
    EXPECT_EQ(dt->StoredValue(), (TTimeStamp{43200000, 693594}));
    ASSERT_EQ(rig.Sink.Buffers().size(), 1u);
    EXPECT_EQ(rig.Sink.Buffers()[0], (TBytesV{0x70, 0x11, 44, 0x00, 0x2E, 0x93, 0x02, 0x5A, 0x95, 0x0A, 0x00}));
    dt->SetValue(0.5);
    EXPECT_EQ(rig.Sink.Buffers().size(), 1u) << "an equal value sends nothing";
    u8->SetValue(45);
    EXPECT_EQ(rig.Sink.Buffers().size(), 2u) << "each accepted value sends one packet";
    EXPECT_EQ(rig.Sink.Other(), std::vector<String>{"TRZStartRateOperation"});
  }
  {
    TPacketRig rig({}, false);
    rig.Packet->SetOnlyModified(true);
    auto* a = rig.Add<TMZUnsigned8BinaryPacketElement>();
    auto* b = rig.Add<TMZUnsigned8BinaryPacketElement>();
    a->SetValue(1);
    b->SetValue(2);
    EXPECT_EQ(rig.Sink.Buffers().size(), 1u);
    a->SetValue(3);
    a->SetValue(3);
    EXPECT_EQ(rig.Sink.Buffers().size(), 1u) << "OnlyModified waits for a new value on every element";
    b->SetValue(4);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{3, 4}));
  }
  {
    TPacketRig rig({0xAA});
    Ref<TRZClockSourcePin> clock(TRZClockSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(clock->Connect(rig.Packet->ClockInputPin()));
    auto* a = rig.Add<TMZUnsigned8BinaryPacketElement>();
    auto* b = rig.Add<TMZUnsigned8BinaryPacketElement>();
    clock->Notify(TRZStartRateOperation::Create(50.0));
    a->SetValue(1);
    clock->Notify(TRZClockOperation::Create());
    EXPECT_TRUE(rig.Sink.Buffers().empty()) << "a tick sends only once all elements hold a value";
    b->SetValue(2);
    EXPECT_TRUE(rig.Sink.Buffers().empty()) << "values alone never send with a clock";
    clock->Notify(TRZClockOperation::Create());
    EXPECT_EQ(rig.Sink.Buffers().size(), 1u);
    rig.Packet->Pump();
    EXPECT_EQ(rig.Sink.Buffers().size(), 2u);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0xAA, 0xAA, 1, 2, 0x03}));
  }
  {
    TPacketRig rig({}, false);
    Ref<TRZClockSourcePin> clock(TRZClockSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(clock->Connect(rig.Packet->ClockInputPin()));
    clock->Notify(TRZStartRateOperation::Create(10.0));
    clock->Notify(TRZClockOperation::Create());
    EXPECT_EQ(rig.Packet->PacketSize(), 0);
    EXPECT_EQ(rig.Sink.Buffers(), (std::vector<TBytesV>{{}})) << "the empty packet is an empty buffer";
  }
  {
    TPacketRig rig({}, false);
    auto* a = rig.Add<TMZUnsigned8BinaryPacketElement>();
    auto* b = rig.Add<TMZUnsigned8BinaryPacketElement>();
    Ref<TRZCardinalSourcePin> upstream(TRZCardinalSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(upstream->Connect(b->InputPin()));
    upstream->Notify(TRZStartRateOperation::Create(250.0));
    a->SetValue(1);
    upstream->Send(7);
    EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{1, 7})) << "values arrive on the element's pin";
    EXPECT_EQ(rig.Sink.Other().size(), 1u);
  }
}

// Mended: a date-time with no time stamp (NaN, before 0001-01-01, after
// 9999-12-31) raised EConvertError out of the upstream pin's Send, into the
// sender's thread; it is now ignored, as the unpacket drops such a stamp.
TEST(Packet, AValueThatIsNoDateTimeIsIgnored) {
  TPacketRig rig({}, false);
  auto* dt = rig.Add<TMZDateTimeBinaryPacketElement>();
  Ref<TRZDateTimeSourcePin> upstream(TRZDateTimeSourcePin::Create(nullptr, nullptr));
  ASSERT_TRUE(upstream->Connect(dt->InputPin()));
  const double bad[] = {std::nan(""), INFINITY, -693594.0, 2958466.0, 1e300};
  for (const double v : bad) {
    EXPECT_NO_THROW(upstream->Send(v)) << v;
    EXPECT_TRUE(rig.Sink.Buffers().empty()) << "before any date-time nothing starts: " << v;
  }
  upstream->Send(0.5);
  ASSERT_EQ(rig.Sink.Buffers().size(), 1u);
  for (const double v : bad) {
    EXPECT_NO_THROW(upstream->Send(v)) << v;
    EXPECT_EQ(dt->StoredValue(), (TTimeStamp{43200000, 693594})) << "the last date-time stays: " << v;
  }
  EXPECT_EQ(rig.Sink.Buffers().size(), 1u) << "no packet for a value that is no date-time";
  upstream->Send(-693593.0);
  ASSERT_EQ(rig.Sink.Buffers().size(), 2u);
  EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0, 0, 0, 0, 1, 0, 0, 0})) << "0001-01-01 is day 1";
}

TEST(Packet, MarkerAndChecksumChangesRestartWithinTheBuffers) {
  TPacketRig rig({}, false);
  auto* a = rig.Add<TMZUnsigned8BinaryPacketElement>();
  a->SetValue(5);
  EXPECT_EQ(rig.Sink.Buffers().back(), TBytesV{5});
  rig.Packet->HeadMarker()->SetMarker({0x55, 0xAA, 0x55});
  rig.Packet->Checksum()->SetEnabled(true);
  a->SetValue(6);
  EXPECT_EQ(rig.Packet->PacketSize(), 8);
  EXPECT_EQ(rig.Sink.Buffers().back(), (TBytesV{0x55, 0xAA, 0x55, 0x55, 0xAA, 0x55, 6, 6}));
  EXPECT_EQ(rig.Sink.Other().size(), 2u) << "the change restarted the stream";
}

// ---------------------------------------------------------------------------
// Unpacket

template <class TSource> struct TSinkOf;
#define KV_SINK_OF(Name)                                                                                           \
  template <> struct TSinkOf<TRZ##Name##SourcePin> {                                                               \
    using Type = TRZ##Name##SinkPin;                                                                               \
  };
KV_SINK_OF(Bool)
KV_SINK_OF(Integer)
KV_SINK_OF(Int64)
KV_SINK_OF(Cardinal)
KV_SINK_OF(UInt64)
KV_SINK_OF(Float)
KV_SINK_OF(Real)
KV_SINK_OF(Color)
KV_SINK_OF(AlphaColor)
KV_SINK_OF(DateTime)

// An unpacket fed by a binary source, recording every delivered value as text.
struct TUnpacketRig {
  explicit TUnpacketRig(const TBytesV& AMarker, bool AChecksum = true) {
    Unpacket->HeadMarker()->SetMarker(AMarker);
    Unpacket->Checksum()->SetEnabled(AChecksum);
    EXPECT_TRUE(Source->Connect(Unpacket->InputPin()));
  }
  template <class E> E* Add() {
    auto* e = static_cast<E*>(Unpacket->Elements()->Add(E::ClassInfo()));
    using TValue = std::decay_t<decltype(e->OutputPin()->GetValue())>;
    using TSink = typename TSinkOf<std::remove_pointer_t<decltype(e->OutputPin())>>::Type;
    Ref<TRZBasicPin> sink(TSink::Create(
        nullptr, nullptr, [this, n = Sinks.size()](TRZBasicPin*, const TValue& V, bool) {
          std::ostringstream s;
          s.precision(17);
          s << n << ":" << V;
          std::lock_guard guard(SeenMutex);
          Seen.push_back(s.str());
        }));
    EXPECT_TRUE(e->OutputPin()->Connect(sink.Get()));
    Sinks.push_back(sink);
    return e;
  }
  void Start() { Source->Notify(TRZStartOperation::Create()); }
  void Feed(const TBytesV& ABytes) { Source->SubmitBuffer(TWYBlockBuffer::CreateArray(ABytes)->GetDataIntf()); }
  // What was delivered so far, as another thread (a socket's) delivers it.
  std::vector<std::string> SeenNow() {
    std::lock_guard guard(SeenMutex);
    return Seen;
  }
  std::mutex SeenMutex;
  std::vector<std::string> Seen;
  std::vector<Ref<TRZBasicPin>> Sinks;
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  TOwned<TMZUnpacket> Unpacket{TMZUnpacket::Create(nullptr)};
};

struct TFirstExample : TUnpacketRig {
  TFirstExample() : TUnpacketRig({0xAA}) {
    Add<TMZBooleanBinaryUnpacketElement>();
    Add<TMZBooleanBinaryUnpacketElement>();
    Add<TMZBooleanBinaryUnpacketElement>();
    Add<TMZInteger16BinaryUnpacketElement>();
    Start();
  }
  const std::vector<std::string> Values{"0:1", "1:0", "2:1", "3:4660"};
};

TEST(Unpacket, EdgeList) {
  {
    TFirstExample rig;
    rig.Feed({0x11, 0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23});
    EXPECT_EQ(rig.Seen, rig.Values);
    EXPECT_EQ(rig.Unpacket->Pending(), 0u);
  }
  {
    TFirstExample rig;
    rig.Feed({0x11, 0xAA, 0xAA});
    EXPECT_TRUE(rig.Seen.empty());
    rig.Feed({0x05, 0x34, 0x12, 0x23});
    EXPECT_EQ(rig.Seen, rig.Values);
  }
  {
    TFirstExample rig;
    rig.Feed({0xAA, 0xAA, 0x05, 0x34, 0x12, 0x24, 0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23});
    EXPECT_EQ(rig.Seen, rig.Values) << "a bad checksum drops that packet only";
  }
  {
    TFirstExample rig;
    rig.Feed({0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23, 0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23});
    EXPECT_EQ(rig.Seen.size(), 8u);
  }
  {
    TUnpacketRig rig({}, false);
    rig.Add<TMZUnsigned16BinaryUnpacketElement>();
    rig.Start();
    rig.Feed({0x01, 0x02, 0x03});
    EXPECT_EQ(rig.Seen, std::vector<std::string>{"0:513"});
    EXPECT_EQ(rig.Unpacket->Pending(), 1u);
  }
  {
    TFirstExample rig;
    rig.Source->Notify(TRZStopOperation::Create());
    rig.Feed({0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23});
    EXPECT_TRUE(rig.Seen.empty()) << "stopped: buffers are ignored";
    rig.Start();
    rig.Feed({0xAA, 0xAA, 0x05, 0x34, 0x12, 0x23});
    EXPECT_EQ(rig.Seen, rig.Values);
  }
  {
    TUnpacketRig rig({0xAA}, false);
    rig.Add<TMZBooleanBinaryUnpacketElement>();
    rig.Add<TMZBooleanBinaryUnpacketElement>();
    rig.Add<TMZBooleanBinaryUnpacketElement>();
    rig.Start();
    rig.Feed({0xAA, 0xAA, 0x06});
    EXPECT_EQ(rig.Seen, (std::vector<std::string>{"0:0", "1:1", "2:1"}));
    EXPECT_EQ(rig.Unpacket->Pending(), 0u) << "the partly used Boolean byte is consumed";
  }
}

// Mended: the element list was checked against the collection before a
// buffer only; a stop after an element was deleted while armed, or the
// unpacket's own destruction (its input's parting stop), called Stop on the
// freed element. Every operation now finds the list as it is.
TEST(Unpacket, AnElementDeletedWhileArmedIsNeverReachedAgain) {
  enum TAfter { aOperation, aStop, aDestruction };
  for (const TAfter after : {aOperation, aDestruction, aStop}) {
    SCOPED_TRACE(int(after));
    auto rig = std::make_unique<TUnpacketRig>(TBytesV{0xAA});
    rig->Add<TMZUnsigned8BinaryUnpacketElement>();
    rig->Add<TMZUnsigned16BinaryUnpacketElement>();
    rig->Start();
    rig->Feed({0xAA, 0xAA, 0x07, 0x34, 0x12, 0xAA ^ 0xAA ^ 0x07 ^ 0x34 ^ 0x12});
    ASSERT_EQ(rig->Seen, (std::vector<std::string>{"0:7", "1:4660"}));
    // Added first, so it cannot take the deleted element's place in memory.
    auto* added = static_cast<TMZBooleanBinaryUnpacketElement*>(
        rig->Unpacket->Elements()->Add(TMZBooleanBinaryUnpacketElement::ClassInfo()));
    rig->Unpacket->Elements()->Delete(1);
    std::vector<String> heard;
    Ref<TRZBoolSinkPin> sink(TRZBoolSinkPin::Create(
        nullptr, nullptr,
        [seen = &rig->Seen](TRZBasicPin*, const bool& V, bool) { seen->push_back("1:" + std::to_string(V)); },
        TRZNotifyEvent([&heard](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          heard.push_back(AOperation->GetInstance()->ClassName());
          return TRZNotifyResult(false);
        })));
    ASSERT_TRUE(added->OutputPin()->Connect(sink.Get()));
    heard.clear();
    if (after == aOperation) {
      rig->Source->Notify(TRZStartRateOperation::Create(5.0));
      EXPECT_EQ(heard, std::vector<String>{"TRZStartRateOperation"}) << "the element added meanwhile hears it";
      rig->Feed({0xAA, 0xAA, 0x09, 0x01, 0xAA ^ 0xAA ^ 0x09 ^ 0x01});
      EXPECT_EQ(rig->Seen.back(), "1:1") << "and reads its field";
    } else if (after == aStop) {
      rig->Source->Notify(TRZStopOperation::Create());
      rig->Feed({0xAA, 0xAA, 0x09, 0x01, 0xAA ^ 0xAA ^ 0x09 ^ 0x01});
      EXPECT_EQ(rig->Seen.size(), 2u) << "stopped";
    } else {
      rig->Unpacket.reset();
    }
  }
}

// Mended: a reader's head marker or checksum changed while armed was half
// taken: the packet size stayed that of the old settings while the checksum
// was checked (and skipped) by the new one, so a reader whose checksum was
// switched off read each packet one byte long, taking the next packet's first
// byte and delivering wrong values, and one switched on dropped every packet.
// The reader now re-arms on such a change, as on a changed element list,
// keeping the bytes not read yet.
TEST(Unpacket, AMarkerOrChecksumChangedWhileArmedTakesEffectWhole) {
  const auto packet = [](const TBytesV& AMarker, bool AChecksum, uint16_t AValue) {
    TBytesV bytes(AMarker);
    bytes.insert(bytes.end(), AMarker.begin(), AMarker.end());
    bytes.push_back(uint8_t(AValue));
    bytes.push_back(uint8_t(AValue >> 8));
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum ^= b;
    if (AChecksum) bytes.push_back(sum);
    return bytes;
  };
  const struct {
    TBytesV Marker, NewMarker;
    bool Checksum, NewChecksum;
  } cases[] = {{{}, {}, true, false},         {{}, {}, false, true},         {{0xAA}, {0xAA}, true, false},
               {{0xAA}, {0xAA}, false, true}, {{0xAA}, {0x55, 0x66}, true, true}, {{0x55, 0x66}, {}, false, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "marker " << tc.Marker.size() << " -> " << tc.NewMarker.size() << ", checksum "
                                    << tc.Checksum << " -> " << tc.NewChecksum);
    TUnpacketRig rig(tc.Marker, tc.Checksum);
    rig.Add<TMZUnsigned16BinaryUnpacketElement>();
    rig.Start();
    rig.Feed(packet(tc.Marker, tc.Checksum, 0x1234));
    ASSERT_EQ(rig.Seen, std::vector<std::string>{"0:4660"});
    rig.Unpacket->HeadMarker()->SetMarker(tc.NewMarker);
    rig.Unpacket->Checksum()->SetEnabled(tc.NewChecksum);
    TBytesV stream;
    for (uint16_t v : {0x5678, 0x9ABC, 0x0102}) {
      const TBytesV one = packet(tc.NewMarker, tc.NewChecksum, v);
      stream.insert(stream.end(), one.begin(), one.end());
    }
    rig.Feed(stream);
    EXPECT_EQ(rig.Seen, (std::vector<std::string>{"0:4660", "0:22136", "0:39612", "0:258"}));
    EXPECT_EQ(rig.Unpacket->Pending(), 0u);
  }
}

// Mended: the last folded packet of a burst, a rewritten delivery consuming
// its stuffed bytes, input without a head marker kept short, the marker element.
TEST(Unpacket, FoldedPacketsAndBoundedInput) {
  {
    TUnpacketRig rig({0xAA});
    rig.Add<TMZInteger16BinaryUnpacketElement>();
    rig.Add<TMZUnsigned8BinaryUnpacketElement>();
    rig.Start();
    rig.Feed({0xAA, 0xAA, 0xAA, 0x02});
    EXPECT_EQ(rig.Seen, (std::vector<std::string>{"0:-21846", "1:170"})) << "delivered without a next packet";
    EXPECT_EQ(rig.Unpacket->Pending(), 0u) << "exactly the stuffed bytes were consumed";
    rig.Feed({0xAA, 0xAA, 0xAA, 0x02});
    EXPECT_EQ(rig.Seen.size(), 4u) << "delivered once each";
  }
  {
    TUnpacketRig rig({0x55, 0xAA});
    rig.Add<TMZUnsigned8BinaryUnpacketElement>();
    rig.Start();
    rig.Feed(TBytesV(1000, 0x11));
    EXPECT_LE(rig.Unpacket->Pending(), 3u) << "without a head marker only 2L - 1 bytes are kept";
    rig.Feed({0x55});
    rig.Feed({0xAA, 0x55, 0xAA, 0x09, 0x55 ^ 0xAA ^ 0x55 ^ 0xAA ^ 0x09});
    EXPECT_EQ(rig.Seen, std::vector<std::string>{"0:9"});
  }
  {
    TPacketRig writer({0xAA});
    writer.Add<TMZMarkerBinaryPacketElement>()->SetMarker({0x12, 0x34});
    auto* v = writer.Add<TMZUnsigned8BinaryPacketElement>();
    v->SetValue(0x77);
    EXPECT_EQ(writer.Sink.Buffers().back(), (TBytesV{0xAA, 0xAA, 0x12, 0x34, 0x77, 0x12 ^ 0x34 ^ 0x77}));
    TUnpacketRig rig({0xAA});
    rig.Unpacket->Elements()->Add(TMZMarkerBinaryUnpacketElement::ClassInfo());
    static_cast<TMZMarkerBinaryUnpacketElement*>(rig.Unpacket->Elements()->GetItem(0))->SetMarker({0x12, 0x34});
    rig.Add<TMZUnsigned8BinaryUnpacketElement>();
    rig.Start();
    rig.Feed(writer.Sink.Buffers().back());
    EXPECT_EQ(rig.Seen, std::vector<std::string>{"0:119"}) << "our pair decodes its marker element";
  }
}

// Mended: a packet whose values hold single marker bytes (marker FF, values
// of 255), arriving a byte at a time as a COM port gives it, is delivered;
// each single marker reads two ways, and while the packet's bytes were
// still coming the search tried every combination of them, ran out of its
// budget from about 12 on and took the packet for corrupted: it was lost.
TEST(Unpacket, APacketWithManySingleMarkersArrivingByteByByteIsDelivered) {
  for (const size_t fields : {size_t(4), size_t(12), size_t(40)}) {
    SCOPED_TRACE(fields);
    TPacketRig writer({0xFF});
    TUnpacketRig reader({0xFF});
    std::vector<TMZIntegerBinaryPacketElement*> values;
    for (size_t i = 0; i < fields; ++i) {
      values.push_back(writer.Add<TMZIntegerBinaryPacketElement>());
      reader.Add<TMZIntegerBinaryUnpacketElement>();
    }
    reader.Start();
    std::vector<std::string> expected;
    for (size_t i = 0; i < fields; ++i) {
      const int32_t v = i % 3 == 2 ? 0x00FF0011 : 255; // FF 00 00 00 and 11 00 FF 00
      values[i]->SetValue(v);
      expected.push_back(std::to_string(i) + ":" + std::to_string(v));
    }
    const TBytesV packet = writer.Sink.Buffers().back();
    ASSERT_EQ(packet.size(), 2 + 4 * fields + 1) << "no runs to fold";
    for (int round = 0; round < 2; ++round)
      for (const uint8_t b : packet) reader.Feed({b});
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    EXPECT_EQ(reader.Seen, twice);
    EXPECT_EQ(reader.Unpacket->Pending(), 0u);
  }
}

// Mended: a packet larger than the search's budget reaches (a 20000-byte
// marker element) is delivered when its bytes arrive in pieces; while they
// came, each look searched all of them four times, and from about 16 KiB
// on ran out of budget and took the packet for corrupted.
TEST(Unpacket, APacketBeyondSixteenKiBArrivingInPiecesIsDelivered) {
  TBytesV bytes(20000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 200); // never the head marker 0xFA
  TPacketRig writer({0xFA});
  writer.Add<TMZMarkerBinaryPacketElement>()->SetMarker(bytes);
  auto* value = writer.Add<TMZUnsigned8BinaryPacketElement>();
  TUnpacketRig reader({0xFA});
  reader.Unpacket->Elements()->Add(TMZMarkerBinaryUnpacketElement::ClassInfo());
  static_cast<TMZMarkerBinaryUnpacketElement*>(reader.Unpacket->Elements()->GetItem(0))->SetMarker(bytes);
  reader.Add<TMZUnsigned8BinaryUnpacketElement>();
  reader.Start();
  value->SetValue(0x42);
  const TBytesV packet = writer.Sink.Buffers().back();
  ASSERT_EQ(packet.size(), 2 + bytes.size() + 1 + 1);
  for (size_t at = 0; at < packet.size(); at += 1000)
    reader.Feed(TBytesV(packet.begin() + ptrdiff_t(at), packet.begin() + ptrdiff_t(std::min(at + 1000, packet.size()))));
  EXPECT_EQ(reader.Seen, std::vector<std::string>{"0:66"});
  EXPECT_EQ(reader.Unpacket->Pending(), 0u);
}

// A writer of packets of a marker element holding ASize random bytes (drawn
// from ASeed) and two integer elements, whose values come from the same
// random source; Reads gives an unpacket the elements that read them.
struct TRandomDataPacket {
  std::mt19937 Rng;
  TBytesV Block;
  TPacketRig Writer{{0xFF}};
  TMZIntegerBinaryPacketElement* First = nullptr;
  TMZIntegerBinaryPacketElement* Second = nullptr;
  TRandomDataPacket(size_t ASize, uint32_t ASeed) : Rng(ASeed), Block(ASize) {
    for (uint8_t& b : Block) b = uint8_t(Rng());
    Writer.Add<TMZMarkerBinaryPacketElement>()->SetMarker(Block);
    First = Writer.Add<TMZIntegerBinaryPacketElement>();
    Second = Writer.Add<TMZIntegerBinaryPacketElement>();
  }
  // The next packet sent (two random values), its two readings added to AReadings.
  TBytesV Next(std::vector<std::string>& AReadings) {
    const int32_t a = int32_t(Rng()), b = int32_t(Rng());
    First->SetValue(a);
    Second->SetValue(b);
    AReadings.push_back("0:" + std::to_string(a));
    AReadings.push_back("1:" + std::to_string(b));
    return Writer.Sink.Buffers().back();
  }
  void Reads(TUnpacketRig& AReader) const {
    AReader.Unpacket->Elements()->Add(TMZMarkerBinaryUnpacketElement::ClassInfo());
    static_cast<TMZMarkerBinaryUnpacketElement*>(AReader.Unpacket->Elements()->GetItem(0))->SetMarker(Block);
    AReader.Add<TMZIntegerBinaryUnpacketElement>();
    AReader.Add<TMZIntegerBinaryUnpacketElement>();
    AReader.Start();
  }
};

// Mended: packets of random data (a block of 3000 or 10000 random bytes and
// two random values; single head markers every 256 bytes or so, each read
// two ways) are delivered when each arrives whole and the next is not there
// yet; the search first tried every reading for one followed by the next
// packet's head, ran out of its budget from about 2 KB on and took the
// packet for corrupted: every such packet was lost.
TEST(Unpacket, RandomDataPacketsArrivingWholeWithNoNextPacketAreDelivered) {
  for (const size_t size : {size_t(3000), size_t(10000)}) {
    SCOPED_TRACE(size);
    TRandomDataPacket data(size, uint32_t(size));
    TUnpacketRig reader({0xFF});
    data.Reads(reader);
    std::vector<std::string> expected;
    for (int packet = 0; packet < 5; ++packet) {
      const TBytesV sent = data.Next(expected);
      ASSERT_GT(std::count(sent.begin() + 2, sent.end(), uint8_t(0xFF)), 5) << "single markers inside";
      reader.Feed(sent);
      EXPECT_EQ(reader.Seen.size(), expected.size()) << "packet " << packet << " delivered as it arrived";
      EXPECT_EQ(reader.Unpacket->Pending(), 0u);
    }
    EXPECT_EQ(reader.Seen, expected);
  }
}

// Mended: the same packets arriving in pieces (64 or 700 bytes, as a COM
// port or a stream gives them) are delivered once their last piece is
// there; while the bytes came, a search that ran out of its budget took the
// packet for corrupted and it was lost, and one that found a reading
// followed by other bytes took it for the packet.
TEST(Unpacket, RandomDataPacketsArrivingInPiecesAreDelivered) {
  for (const size_t size : {size_t(3000), size_t(10000)})
    for (const size_t piece : {size_t(64), size_t(700)}) {
      SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
      TRandomDataPacket data(size, uint32_t(size + piece));
      TUnpacketRig reader({0xFF});
      data.Reads(reader);
      std::vector<std::string> expected;
      for (int packet = 0; packet < 5; ++packet) {
        std::vector<std::string> readings;
        const TBytesV sent = data.Next(readings);
        for (size_t at = 0; at < sent.size(); at += piece) {
          EXPECT_EQ(reader.Seen.size(), expected.size()) << "packet " << packet << ": nothing before its last piece";
          reader.Feed(TBytesV(sent.begin() + ptrdiff_t(at), sent.begin() + ptrdiff_t(std::min(at + piece, sent.size()))));
        }
        expected.insert(expected.end(), readings.begin(), readings.end());
        EXPECT_EQ(reader.Seen.size(), expected.size()) << "packet " << packet << " delivered with its last piece";
      }
      EXPECT_EQ(reader.Seen, expected);
      EXPECT_EQ(reader.Unpacket->Pending(), 0u);
    }
}

// Mended: packets of about 30 KB of random data (a marker element and two
// values) are delivered, whole or in pieces of 700 bytes. Some were taken
// for corrupted, every time: a run of two markers in the data folds to
// "M 00", which also reads as a single marker and a 00, and the reading
// that took two of them the other way round kept the length and the
// checksum; the marker element refused it, and the search remembered its
// positions as leading nowhere, the packet's own reading among them. Nor
// could a fixed budget of steps walk such a packet the two or three times
// its readings take.
TEST(Unpacket, LargeRandomDataPacketsAreDelivered) {
  for (size_t size = 30000; size < 30030; ++size) {
    SCOPED_TRACE(size);
    TRandomDataPacket data(size, uint32_t(size));
    TUnpacketRig whole({0xFF}), pieces({0xFF});
    data.Reads(whole);
    data.Reads(pieces);
    std::vector<std::string> expected;
    for (int packet = 0; packet < 3; ++packet) {
      const TBytesV sent = data.Next(expected);
      whole.Feed(sent);
      ASSERT_EQ(whole.Seen, expected) << "packet " << packet << " delivered as it arrived";
      for (size_t at = 0; at < sent.size(); at += 700)
        pieces.Feed(TBytesV(sent.begin() + ptrdiff_t(at), sent.begin() + ptrdiff_t(std::min(at + 700, sent.size()))));
    }
    pieces.Feed({0xFF, 0xFF});
    EXPECT_EQ(pieces.Seen, expected);
    EXPECT_EQ(whole.Unpacket->Pending(), 0u);
  }
}

// Mended: packets with a checksum and no length field (750 random 32-bit
// values, single head markers inside, each read two ways) arriving in
// pieces of 64 bytes are delivered as sent; about 3 in 20 were misread,
// a reading that ended at a piece's end (its count bytes read as folds)
// passing the checksum by chance and delivered in place of the packet still
// arriving. Such a reading now waits while another one may go on. The data
// holds no run of markers: "M 00" is a single marker or a run of two, and
// two of them read the other way round keep the length and the checksum.
TEST(Unpacket, PacketsArrivingInPiecesAreNotReadShortAtAPieceEnd) {
  TPacketRig writer({0xFF});
  TUnpacketRig reader({0xFF});
  std::vector<TMZUnsignedBinaryPacketElement*> fields;
  for (int i = 0; i < 750; ++i) {
    fields.push_back(writer.Add<TMZUnsignedBinaryPacketElement>());
    reader.Add<TMZUnsignedBinaryUnpacketElement>();
  }
  reader.Start();
  std::mt19937 rng{7};
  std::vector<std::string> expected;
  for (int packet = 0; packet < 40; ++packet) {
    const size_t before = expected.size();
    uint8_t last = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) {
        uint8_t b = uint8_t(rng());
        while (b == 0xFF && (last == 0xFF || (i + 1 == fields.size() && k == 3))) b = uint8_t(rng());
        v |= uint32_t(b) << (8 * k);
        last = b;
      }
      fields[i]->SetValue(v);
      expected.push_back(std::to_string(i) + ":" + std::to_string(v));
    }
    const TBytesV sent = writer.Sink.Buffers().back();
    ASSERT_EQ(sent.size(), 2 + 4 * fields.size() + 1) << "no runs to fold";
    for (size_t at = 0; at < sent.size(); at += 64) {
      ASSERT_EQ(reader.Seen.size(), before) << "packet " << packet << " read before its last piece";
      reader.Feed(TBytesV(sent.begin() + ptrdiff_t(at), sent.begin() + ptrdiff_t(std::min(at + 64, sent.size()))));
    }
    ASSERT_EQ(reader.Seen.size(), expected.size()) << "packet " << packet << " delivered with its last piece";
  }
  EXPECT_EQ(reader.Seen, expected);
  EXPECT_EQ(reader.Unpacket->Pending(), 0u);
}

// ---------------------------------------------------------------------------
// Round trip

struct TRoundTrip {
  TPacketRig Writer;
  TUnpacketRig Reader;
  std::vector<std::function<std::string(std::mt19937_64&, const TBytesV&, bool)>> Setters;
  TRoundTrip(const TBytesV& AMarker, bool AChecksum) : Writer(AMarker, AChecksum), Reader(AMarker, AChecksum) {
    AddType<TMZIntegerBinaryPacketElement, TMZIntegerBinaryUnpacketElement, int32_t>();
    AddType<TMZInteger16BinaryPacketElement, TMZInteger16BinaryUnpacketElement, int16_t>();
    AddType<TMZInteger8BinaryPacketElement, TMZInteger8BinaryUnpacketElement, int8_t>();
    AddType<TMZInt64BinaryPacketElement, TMZInt64BinaryUnpacketElement, int64_t>();
    AddType<TMZUnsignedBinaryPacketElement, TMZUnsignedBinaryUnpacketElement, uint32_t>();
    AddType<TMZUnsigned16BinaryPacketElement, TMZUnsigned16BinaryUnpacketElement, uint16_t>();
    AddType<TMZUnsigned8BinaryPacketElement, TMZUnsigned8BinaryUnpacketElement, uint8_t>();
    AddType<TMZUInt64BinaryPacketElement, TMZUInt64BinaryUnpacketElement, uint64_t>();
    AddType<TMZFloatBinaryPacketElement, TMZFloatBinaryUnpacketElement, float>();
    AddType<TMZRealBinaryPacketElement, TMZRealBinaryUnpacketElement, double>();
    AddType<TMZColorBinaryPacketElement, TMZColorBinaryUnpacketElement, int32_t>();
    AddType<TMZAlphaColorBinaryPacketElement, TMZAlphaColorBinaryUnpacketElement, uint32_t>();
    AddType<TMZBooleanBinaryPacketElement, TMZBooleanBinaryUnpacketElement, bool>();
    AddType<TMZBooleanBinaryPacketElement, TMZBooleanBinaryUnpacketElement, bool>();
    AddDateTime();
    EXPECT_TRUE(Clock->Connect(Writer.Packet->ClockInputPin()));
    Clock->Notify(TRZStartRateOperation::Create(1.0));
  }
  // Sends the values on the clock's pump, so repeated values go out too.
  Ref<TRZClockSourcePin> Clock{TRZClockSourcePin::Create(nullptr, nullptr)};
  // Random bits. AMarker given: 8-byte fields often hold a run of three
  // markers in their middle; no other byte equals a marker byte. (A single
  // marker in the data reads both as itself and as a folded run; with the
  // checksum only 1 in 256 wrong readings pass, and one that ends where the
  // input ends for now cannot be told from the right one: the ambiguity the
  // format leaves, which this data keeps out.)
  template <class TRaw> static TRaw Bits(std::mt19937_64& ARandom, const TBytesV& AMarker, bool ARuns) {
    TRaw raw{};
    uint8_t bytes[sizeof(TRaw)];
    for (size_t i = 0; i < sizeof(TRaw); ++i) {
      uint8_t b = uint8_t(ARandom() >> 16);
      while (std::find(AMarker.begin(), AMarker.end(), b) != AMarker.end()) b = uint8_t(b * 7 + 3);
      bytes[i] = b;
    }
    if (ARuns && sizeof(TRaw) == 8 && AMarker.size() * 3 <= 6 && ARandom() % 2 == 0)
      for (size_t i = 0; i < AMarker.size() * 3; ++i) bytes[1 + i] = AMarker[i % AMarker.size()];
    std::memcpy(&raw, bytes, sizeof(TRaw));
    return raw;
  }
  template <class W, class R, class T> void AddType() {
    auto* w = Writer.Add<W>();
    const size_t n = Reader.Sinks.size();
    Reader.Add<R>();
    Setters.push_back([w, n](std::mt19937_64& ARandom, const TBytesV& AMarker, bool ARuns) {
      std::ostringstream s;
      s.precision(17);
      if constexpr (std::is_same_v<T, bool>) {
        const bool v = ARandom() & 1;
        w->SetValue(v);
        s << n << ":" << v;
      } else if constexpr (std::is_floating_point_v<T>) {
        T v = Bits<T>(ARandom, AMarker, ARuns);
        if (!std::isfinite(v)) v = T(1.5);
        w->SetValue(v);
        s << n << ":" << v;
      } else {
        const T v = Bits<T>(ARandom, AMarker, ARuns);
        w->SetValue(v);
        s << n << ":" << +v;
      }
      return s.str();
    });
  }
  void AddDateTime() {
    auto* w = Writer.Add<TMZDateTimeBinaryPacketElement>();
    const size_t n = Reader.Sinks.size();
    Reader.Add<TMZDateTimeBinaryUnpacketElement>();
    Setters.push_back([w, n](std::mt19937_64& ARandom, const TBytesV& AMarker, bool) {
      TDateTime v = 0;
      for (bool clean = false; !clean;) {
        v = double(int64_t(ARandom() % 86400000)) / 86400000.0 + double(ARandom() % 40000);
        const TTimeStamp stamp = DateTimeToTimeStamp(v);
        uint8_t bytes[sizeof(stamp)];
        std::memcpy(bytes, &stamp, sizeof(stamp));
        clean = std::none_of(std::begin(bytes), std::end(bytes), [&](uint8_t b) {
          return std::find(AMarker.begin(), AMarker.end(), b) != AMarker.end();
        });
      }
      w->SetValue(v);
      std::ostringstream s;
      s.precision(17);
      s << n << ":" << TimeStampToDateTime(DateTimeToTimeStamp(v));
      return s.str();
    });
  }
};

TEST(PacketRoundTrip, EveryTypeThroughRandomChunks) {
  const struct {
    TBytesV Marker;
    bool Checksum;
  } cases[] = {{{}, true}, {{}, false}, {{0xAA}, true}, {{0x55, 0xAA}, true}, {{0x55, 0xAA}, false}, {{0xAA}, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << "marker length " << tc.Marker.size() << " checksum " << tc.Checksum);
    TRoundTrip rt(tc.Marker, tc.Checksum);
    rt.Reader.Start();
    std::mt19937_64 random(tc.Marker.size() * 2 + tc.Checksum);
    std::vector<std::string> expected;
    // Without a checksum a run's count byte reads as data too: runs only with one.
    const bool runs = tc.Checksum;
    const int32_t packets = 10000;
    for (int32_t p = 0; p < packets; ++p) {
      for (auto& set : rt.Setters) expected.push_back(set(random, tc.Marker, runs));
      rt.Writer.Packet->Pump();
    }
    const TBytesV stream = rt.Writer.Sink.Bytes();
    ASSERT_EQ(rt.Writer.Sink.Buffers().size(), size_t(packets));
    for (size_t at = 0; at < stream.size();) {
      const size_t n = std::min(stream.size() - at, size_t(random() % 40 + 1));
      rt.Reader.Feed(TBytesV(stream.begin() + ptrdiff_t(at), stream.begin() + ptrdiff_t(at + n)));
      at += n;
    }
    // The last packet came in pieces; one shortened by folds is taken up
    // when the next head marker comes.
    TBytesV head(tc.Marker);
    head.insert(head.end(), tc.Marker.begin(), tc.Marker.end());
    if (!head.empty()) rt.Reader.Feed(head);
    EXPECT_EQ(rt.Reader.Seen.size(), expected.size());
    EXPECT_EQ(rt.Reader.Seen, expected);
  }
}

} // namespace
} // namespace Korvane::LinkoraTest

namespace Korvane::LinkoraTest {
namespace {

// Stored wires reach an element's pin by its name: elements are named on
// joining, and their pins after them.
TEST(Packet, ElementsAndTheirPinsAreNamed) {
  TOwned<TMZPacket> packet(TMZPacket::Create(nullptr));
  auto* a = static_cast<TMZIntegerBinaryPacketElement*>(packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo()));
  auto* b = static_cast<TMZIntegerBinaryPacketElement*>(packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo()));
  EXPECT_EQ(a->Name(), "Integer1");
  EXPECT_EQ(b->Name(), "Integer2");
  EXPECT_EQ(b->InputPin()->GetName(), "Integer2");
  b->SetName("Speed");
  EXPECT_EQ(b->InputPin()->GetName(), "Speed");
  // The first free number, names compared with ASCII case apart.
  const auto add = [&] { return packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo())->Name(); };
  EXPECT_EQ(add(), "Integer2");
  a->SetName("integer3");
  EXPECT_EQ(add(), "Integer1");
  EXPECT_EQ(add(), "Integer4");
  TOwned<TMZUnpacket> unpacket(TMZUnpacket::Create(nullptr));
  auto* r = static_cast<TMZRealBinaryUnpacketElement*>(unpacket->Elements()->Add(TMZRealBinaryUnpacketElement::ClassInfo()));
  EXPECT_EQ(r->OutputPin()->GetName(), "Real1");
}

// A seeded run of adds of two kinds, deletes and renames against a list of
// the names the collection should hold: each new element takes the first
// free "<Kind><n>" (ASCII case apart), a rename onto a name another element
// holds raises and changes nothing, and every pin follows its element.
template <class TElement>
void CheckNamesAgainstAModel(TPersistentCollection* AElements, TClass AKindA, const String& ANameA, TClass AKindB,
                             const String& ANameB, uint32_t ASeed) {
  std::mt19937 random(ASeed);
  std::vector<String> model;
  const auto held = [&](const String& AName, int32_t AExcept) {
    if (AName.empty()) return false;
    for (size_t i = 0; i < model.size(); ++i)
      if (int32_t(i) != AExcept && SameText(model[i], AName)) return true;
    return false;
  };
  const std::vector<String> pool{ANameA + "1", ANameA + "2", LowerCase(ANameA) + "3", UpperCase(ANameB) + "1",
                                 ANameB + "4", "Speed", "SPEED", ""};
  for (int step = 0; step < 1500; ++step) {
    const uint32_t pick = random() % 10;
    if (pick < 5 || model.empty()) {
      const bool a = random() % 2 == 0;
      String expected;
      for (int32_t n = 1; expected.empty(); ++n)
        if (!held((a ? ANameA : ANameB) + IntToStr(n), -1)) expected = (a ? ANameA : ANameB) + IntToStr(n);
      auto* item = static_cast<TElement*>(AElements->Add(a ? AKindA : AKindB));
      ASSERT_EQ(item->Name(), expected) << "step " << step;
      ASSERT_EQ(item->GetPin()->GetName(), expected);
      model.push_back(expected);
    } else if (pick < 7) {
      const int32_t at = int32_t(random() % model.size());
      AElements->Delete(at);
      model.erase(model.begin() + at);
    } else {
      const int32_t at = int32_t(random() % model.size());
      const String name = pool[random() % pool.size()];
      auto* item = static_cast<TElement*>(AElements->GetItem(at));
      if (held(name, at)) {
        EXPECT_THROW(item->SetName(name), EComponentError) << name;
      } else {
        item->SetName(name);
        model[size_t(at)] = name;
      }
      ASSERT_EQ(item->Name(), model[size_t(at)]);
      ASSERT_EQ(item->GetPin()->GetName(), model[size_t(at)]);
    }
  }
  ASSERT_EQ(AElements->GetCount(), int32_t(model.size()));
  for (size_t i = 0; i < model.size(); ++i)
    EXPECT_EQ(static_cast<TElement*>(AElements->GetItem(int32_t(i)))->Name(), model[i]);
}

TEST(Packet, ElementNamesThroughAddsDeletesAndRenamesAreTheFirstFreeAndUnique) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    TOwned<TMZPacket> packet(TMZPacket::Create(nullptr));
    CheckNamesAgainstAModel<TMZBasicPacketElement>(packet->Elements(), TMZIntegerBinaryPacketElement::ClassInfo(),
                                                   "Integer", TMZRealBinaryPacketElement::ClassInfo(), "Real", seed);
    TOwned<TMZUnpacket> unpacket(TMZUnpacket::Create(nullptr));
    CheckNamesAgainstAModel<TMZBasicUnpacketElement>(unpacket->Elements(),
                                                     TMZIntegerBinaryUnpacketElement::ClassInfo(), "Integer",
                                                     TMZRealBinaryUnpacketElement::ClassInfo(), "Real", seed);
  }
}

// Elements read back and copied keep their names, and the names stay
// checked: the copy's elements cannot be renamed onto each other's.
TEST(Packet, ElementsCopiedKeepTheirNamesAndTheirNamesStayChecked) {
  TOwned<TMZPacket> packet(TMZPacket::Create(nullptr));
  for (int i = 0; i < 5; ++i) packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo());
  packet->Elements()->GetItem(1)->SetName("Speed");
  TOwned<TMZPacket> copy(TMZPacket::Create(nullptr));
  copy->Elements()->Assign(packet->Elements());
  ASSERT_EQ(copy->Elements()->GetCount(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy->Elements()->GetItem(i)->Name(), packet->Elements()->GetItem(i)->Name());
  EXPECT_THROW(copy->Elements()->GetItem(0)->SetName("speed"), EComponentError);
  copy->Elements()->Delete(1);
  copy->Elements()->GetItem(0)->SetName("speed");
  EXPECT_EQ(copy->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo())->Name(), "Integer1");
  EXPECT_EQ(copy->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo())->Name(), "Integer2");
  EXPECT_EQ(copy->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo())->Name(), "Integer6");
}

} // namespace
} // namespace Korvane::LinkoraTest

namespace Korvane::LinkoraTest {
namespace {

// The packet format in Python (struct): the fields of (kind, value) pairs
// given as arguments "Kind=value", framed with the marker in hex (argv[1],
// "-" for none), each field encoded as stated: integers keep their low bits,
// reals as IEEE 754, a date-time as milliseconds in the day and the day from
// 0001-01-01 (refused outside 0001-01-01 to 9999-12-31, or not finite),
// Booleans packed from bit 0; the checksum (argv[2] "1") the exclusive-or of
// the bytes before it; marker runs after the head marker folded.
const char* const kPacketModel =
    "import struct, sys, math\n"
    "INT = {\"Integer\": 4, \"Integer16\": 2, \"Integer8\": 1, \"Int64\": 8, \"Unsigned\": 4, \"Unsigned16\": 2,\n"
    "       \"Unsigned8\": 1, \"UInt64\": 8, \"Color\": 4, \"AlphaColor\": 4}\n"
    "def body(fields):\n"
    "    out, bit = bytearray(), 0\n"
    "    for kind, text in fields:\n"
    "        if kind == \"Boolean\":\n"
    "            if bit == 0: out.append(0)\n"
    "            if int(text): out[-1] |= 1 << bit\n"
    "            bit = (bit + 1) % 8\n"
    "            continue\n"
    "        bit = 0\n"
    "        if kind in INT: out += (int(text, 0) % (1 << 64)).to_bytes(8, \"little\")[:INT[kind]]\n"
    "        elif kind == \"Float\": out += struct.pack(\"<f\", float(text))\n"
    "        elif kind == \"Real\": out += struct.pack(\"<d\", float(text))\n"
    "        elif kind == \"DateTime\":\n"
    "            v = float(text)\n"
    "            if not math.isfinite(v) or abs(v) > 4e6: return None\n"
    "            ms = round(v * 86400000)\n"
    "            day = 693594 + (abs(ms) // 86400000) * (1 if ms >= 0 else -1)\n"
    "            if day < 1 or day > 3652059: return None\n"
    "            out += struct.pack(\"<ii\", abs(ms) % 86400000, day)\n"
    "    return out\n"
    "def stuff(p, m):\n"
    "    L = len(m)\n"
    "    if L == 0: return bytes(p)\n"
    "    out, i = bytearray(p[:2 * L]), 2 * L\n"
    "    while i + 2 * L <= len(p):\n"
    "        if p[i:i + L] == m and p[i + L:i + 2 * L] == m:\n"
    "            out += m; i += 2 * L; c = 0\n"
    "            while c < 255 and i + L <= len(p) and p[i:i + L] == m: i += L; c += 1\n"
    "            if c and c == m[0]: i -= L; c -= 1\n"
    "            out.append(c)\n"
    "        else: out.append(p[i]); i += 1\n"
    "    return bytes(out + p[i:])\n"
    "def packet(fields, m, checksum):\n"
    "    b = body(fields)\n"
    "    if b is None: return None\n"
    "    p = bytearray(m + m) + b\n"
    "    if checksum:\n"
    "        x = 0\n"
    "        for c in p: x ^= c\n"
    "        p.append(x)\n"
    "    return stuff(p, m)\n";

// The stream peers' packets (P): marker 55 AA, checksum on, and the fields
// of TStreamReader.
const char* const kStreamPeer =
    "import socket, time\n"
    "M = bytes.fromhex(\"55aa\")\n"
    "def P(i16, b1, b2, real, u8):\n"
    "    return packet([(\"Integer16\", str(i16)), (\"Boolean\", str(b1)), (\"Boolean\", str(b2)),\n"
    "                   (\"Real\", real), (\"Unsigned8\", str(u8))], M, True)\n";
struct TStreamReader : TUnpacketRig {
  TStreamReader() : TUnpacketRig({0x55, 0xAA}, true) {
    Add<TMZInteger16BinaryUnpacketElement>();
    Add<TMZBooleanBinaryUnpacketElement>();
    Add<TMZBooleanBinaryUnpacketElement>();
    Add<TMZRealBinaryUnpacketElement>();
    Add<TMZUnsigned8BinaryUnpacketElement>();
  }
};

std::string HexOf(const TBytesV& ABytes) {
  std::string out;
  char two[3];
  for (uint8_t b : ABytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}
TBytesV BytesOfHex(const std::string& AHex) {
  TBytesV out;
  for (size_t i = 0; i + 1 < AHex.size(); i += 2) out.push_back(uint8_t(std::stoul(AHex.substr(i, 2), nullptr, 16)));
  return out;
}

// One element of each kind alone in a packet (no marker, checksum on), at
// the ends of its range, beyond them, and NaN and infinities for the reals:
// what TMZPacket sends is what the model packs, and TMZUnpacket reads the
// model's bytes back as the value the element stored (the model's own
// reading, printed as the pins print it).
TEST(PacketModel, EveryKindAtAndBeyondTheEndsOfItsRange) {
  struct TCase {
    const char* Kind;
    const char* Value;
  };
  const TCase cases[] = {
      {"Integer", "-2147483648"},         {"Integer", "2147483647"},       {"Integer", "0"},
      {"Integer16", "-32768"},            {"Integer16", "32767"},          {"Integer16", "70000"},
      {"Integer16", "-32769"},            {"Integer8", "-128"},            {"Integer8", "127"},
      {"Integer8", "128"},                {"Integer8", "-129"},            {"Int64", "-9223372036854775808"},
      {"Int64", "9223372036854775807"},   {"Unsigned", "0"},               {"Unsigned", "4294967295"},
      {"Unsigned16", "65535"},            {"Unsigned16", "65536"},         {"Unsigned8", "255"},
      {"Unsigned8", "300"},               {"UInt64", "18446744073709551615"}, {"UInt64", "1"},
      {"Float", "3.4028234663852886e+38"}, {"Float", "-1.1754943508222875e-38"}, {"Float", "1.4012984643248171e-45"},
      {"Float", "nan"},                   {"Float", "inf"},                {"Float", "-inf"},
      {"Float", "-0"},                    {"Real", "1.7976931348623157e+308"}, {"Real", "-4.9406564584124654e-324"},
      {"Real", "nan"},                    {"Real", "inf"},                 {"Real", "-inf"},
      {"Color", "-2147483648"},           {"Color", "16777215"},           {"AlphaColor", "4294967295"},
      {"AlphaColor", "0"},                {"DateTime", "-693593"},         {"DateTime", "2958465.9999999"},
      {"DateTime", "-0.25"},              {"DateTime", "-1.75"},           {"DateTime", "45000.5"},
      {"DateTime", "-693594"},            {"DateTime", "2958466"},         {"DateTime", "nan"},
      {"Boolean", "1"},                   {"Boolean", "0"}};
  String args = "-";
  for (const TCase& c : cases) args += String(" ") + c.Kind + "=" + c.Value;
  const String script = String(kPacketModel) +
                        "for a in sys.argv[2:]:\n"
                        "    kind, text = a.split(\"=\")\n"
                        "    p = packet([(kind, text)], b\"\", True)\n"
                        "    print(\"-\" if p is None else p.hex())\n";
  std::istringstream lines(SocketTest::RunPython(script, args));
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Kind << " " << c.Value);
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected)) << "the model answers every case";
    TPacketRig writer({}, true);
    TUnpacketRig reader({}, true);
    std::string stored;
    // One writer and one reader element of the kind; the value parsed for the writer's pin.
    const auto both = [&](auto* AWriter, auto* AReader, auto AValue, auto AStored) {
      auto* element = writer.Add<std::remove_pointer_t<decltype(AWriter)>>();
      reader.Add<std::remove_pointer_t<decltype(AReader)>>();
      element->SetValue(AValue);
      std::ostringstream s;
      s.precision(17);
      s << "0:" << +AStored(element->StoredValue());
      stored = s.str();
    };
    const auto same = [](auto v) { return v; };
    const auto date = [](const TTimeStamp& AStamp) {
      try {
        return TimeStampToDateTime(AStamp);
      } catch (const Exception&) {
        return TDateTime(0);
      }
    };
    const std::string kind = c.Kind;
    const bool isUnsigned = kind.rfind("U", 0) == 0 || kind == "AlphaColor";
    const bool isSigned = kind.rfind("Int", 0) == 0 || kind == "Color";
    const int64_t i = isSigned ? std::stoll(c.Value) : 0;
    const uint64_t u = isUnsigned ? std::stoull(c.Value) : 0;
    const double d = std::strtod(c.Value, nullptr);
#define KV_BOTH(Stem) (TMZ##Stem##BinaryPacketElement*)nullptr, (TMZ##Stem##BinaryUnpacketElement*)nullptr
    if (kind == "Integer") both(KV_BOTH(Integer), int32_t(i), same);
    else if (kind == "Integer16") both(KV_BOTH(Integer16), int32_t(i), same);
    else if (kind == "Integer8") both(KV_BOTH(Integer8), int32_t(i), same);
    else if (kind == "Int64") both(KV_BOTH(Int64), i, same);
    else if (kind == "Unsigned") both(KV_BOTH(Unsigned), uint32_t(u), same);
    else if (kind == "Unsigned16") both(KV_BOTH(Unsigned16), uint32_t(u), same);
    else if (kind == "Unsigned8") both(KV_BOTH(Unsigned8), uint32_t(u), same);
    else if (kind == "UInt64") both(KV_BOTH(UInt64), u, same);
    else if (kind == "Float") both(KV_BOTH(Float), std::strtof(c.Value, nullptr), same);
    else if (kind == "Real") both(KV_BOTH(Real), d, same);
    else if (kind == "Color") both(KV_BOTH(Color), TRZColor(i), same);
    else if (kind == "AlphaColor") both(KV_BOTH(AlphaColor), TRZAlphaColor(u), same);
    else if (kind == "DateTime") both(KV_BOTH(DateTime), d, date);
    else both(KV_BOTH(Boolean), c.Value[0] == '1', same);
#undef KV_BOTH
    if (expected == "-") {
      EXPECT_TRUE(writer.Sink.Buffers().empty()) << "a value outside the range is refused";
      continue;
    }
    ASSERT_EQ(writer.Sink.Buffers().size(), 1u);
    EXPECT_EQ(HexOf(writer.Sink.Buffers().back()), expected);
    reader.Start();
    reader.Feed(BytesOfHex(expected));
    EXPECT_EQ(reader.Seen, std::vector<std::string>{stored});
  }
}

// An unpacket behind a client socket, fed by a Python peer that packs with
// the model (marker 55 AA, checksum on): bytes before a head marker, a
// packet byte by byte, three in one send (one with the marker in a field),
// one with a damaged checksum before a good one, one whose real is a run of
// four markers (folded), then half a packet and the close; on the next
// connection the rest of that half and a packet whole. Every good packet is delivered once, in order,
// the damaged one and the half one never, and the half one is not glued to
// the next connection's bytes.
TEST(PacketModel, AnUnpacketBehindAClientSocketReadsAPythonPeersStream) {
  const String script =
      String(kPacketModel) + kStreamPeer +
      "l = socket.socket()\n"
      "l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
      "l.bind((\"127.0.0.1\", 0))\n"
      "l.listen(2)\n"
      "print(l.getsockname()[1], flush=True)\n"
      "s = l.accept()[0]\n"
      "s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)\n"
      "s.sendall(b\"\\x00\\x55\\x13\\xaa\")\n"
      "for c in P(1, 1, 0, \"0.5\", 7):\n"
      "    s.sendall(bytes([c])); time.sleep(0.002)\n"
      "s.sendall(P(2, 0, 1, \"-2.25\", 8) + P(-21931, 1, 1, \"1e300\", 9) + P(4, 0, 0, \"-0\", 10))\n"
      "bad = bytearray(P(5, 1, 0, \"3\", 11)); bad[-1] ^= 1\n"
      "s.sendall(bytes(bad) + P(6, 0, 1, \"4\", 12))\n"
      "run = P(-21931, 1, 0, repr(struct.unpack(\"<d\", M * 4)[0]), 0xAA)\n"
      "print(len(run), flush=True)\n"
      "s.sendall(run)\n"
      "half = P(7, 1, 1, \"5\", 13)\n"
      "s.sendall(half[:len(half) // 2]); time.sleep(0.05)\n"
      "s.close()\n"
      "s = l.accept()[0]\n"
      "s.sendall(half[len(half) // 2:] + P(8, 1, 0, \"6\", 14))\n"
      "s.recv(1)\n";
  SocketTest::TPythonPeer peer(script.c_str(), "");
  const int32_t port = std::atoi(peer.Line().c_str());
  ASSERT_GT(port, 0) << "the peer listens";
  TStreamReader reader;
  TOwned<TMZClientSocket> socket{TMZClientSocket::Create(nullptr)};
  socket->SetHost("127.0.0.1");
  socket->SetPort(port);
  ASSERT_TRUE(socket->OutputPin()->Connect(reader.Unpacket->InputPin()));
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  EXPECT_EQ(std::atoi(peer.Line().c_str()), 17 - 8 + 3) << "the four markers of the real fold to three bytes";
  const auto values = [](std::initializer_list<std::string> AFields) {
    std::vector<std::string> out;
    int n = 0;
    for (const std::string& f : AFields) out.push_back(std::to_string(n++) + ":" + f);
    return out;
  };
  std::vector<std::string> expected;
  std::ostringstream run;
  run.precision(17);
  double runValue = 0;
  const uint8_t runBytes[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  std::memcpy(&runValue, runBytes, 8);
  run << runValue;
  for (const auto& packet : {values({"1", "1", "0", "0.5", "7"}), values({"2", "0", "1", "-2.25", "8"}),
                             values({"-21931", "1", "1", "1.0000000000000001e+300", "9"}),
                             values({"4", "0", "0", "-0", "10"}), values({"6", "0", "1", "4", "12"}),
                             values({"-21931", "1", "0", run.str(), "170"})})
    expected.insert(expected.end(), packet.begin(), packet.end());
  const auto pump = [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  EXPECT_TRUE(KVWaitUntil([&] { return !socket->Socket()->GetActive(); }, pump)) << "the peer closed";
  EXPECT_EQ(reader.SeenNow(), expected);
  socket->SetEnabled(false);
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  const std::vector<std::string> last = values({"8", "1", "0", "6", "14"});
  expected.insert(expected.end(), last.begin(), last.end());
  EXPECT_TRUE(KVWaitUntil([&] { return reader.SeenNow().size() >= expected.size(); }, pump));
  EXPECT_EQ(reader.SeenNow(), expected);
  socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  peer.Close();
}

// Mended: a server socket hands each received block on as a transaction
// (the block with the connection it came from), and the unpacket took plain
// buffers only: wired behind a server socket it delivered nothing, silently.
// It now reads a transaction's bytes as it reads a buffer's.
TEST(PacketModel, AnUnpacketBehindAServerSocketReadsItsClientsPackets) {
  SocketTest::THeldPort held;
  ASSERT_GT(held.Port, 0);
  TStreamReader reader; // outlives the server, which delivers into it
  TOwned<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetBindAddress("127.0.0.1");
  server->SetPort(held.Port);
  ASSERT_TRUE(server->OutputPin()->Connect(reader.Unpacket->InputPin()));
  server->SetEnabled(true);
  const String script = String(kPacketModel) + kStreamPeer +
                        "s = socket.create_connection((\"127.0.0.1\", int(sys.argv[1])))\n"
                        "s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)\n"
                        "print(\"ready\", flush=True)\n"
                        "one = P(-3, 1, 0, \"0.25\", 200)\n"
                        "s.sendall(b\"\\x13\" + one[:5]); time.sleep(0.05)\n"
                        "s.sendall(one[5:] + P(4, 0, 1, \"-8\", 1))\n"
                        "time.sleep(0.2)\n"
                        "s.close()\n";
  SocketTest::TPythonPeer peer(script.c_str(), std::to_string(held.Port));
  ASSERT_TRUE(peer.Started()) << "the client connected";
  const std::vector<std::string> expected{"0:-3", "1:1", "2:0", "3:0.25", "4:200",
                                          "0:4",  "1:0", "2:1", "3:-8",   "4:1"};
  EXPECT_TRUE(KVWaitUntil([&] { return reader.SeenNow().size() >= expected.size(); }, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }));
  EXPECT_EQ(reader.SeenNow(), expected);
  peer.Close();
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// Runs of markers longer than one count byte holds (folded as several runs)
// and the folded packet is read back: whole at once, byte by byte once the
// next head marker comes.
TEST(PacketModel, RunsBeyondOneCountByteAreReadBack) {
  for (const size_t pieces : {size_t(0), size_t(1)}) {
    SCOPED_TRACE(pieces ? "byte by byte" : "whole");
    TPacketRig writer({0xAA}, true);
    TUnpacketRig reader({0xAA}, true);
    std::vector<TMZUInt64BinaryPacketElement*> fields;
    for (int k = 0; k < 40; ++k) {
      fields.push_back(writer.Add<TMZUInt64BinaryPacketElement>());
      reader.Add<TMZUInt64BinaryUnpacketElement>();
    }
    auto* last = writer.Add<TMZUnsigned8BinaryPacketElement>();
    reader.Add<TMZUnsigned8BinaryUnpacketElement>();
    reader.Start();
    for (auto* f : fields) f->SetValue(0xAAAAAAAAAAAAAAAAull);
    last->SetValue(7);
    ASSERT_FALSE(writer.Sink.Buffers().empty());
    const TBytesV sent = writer.Sink.Buffers().back();
    // 320 markers after the head: 2 + 255 folded, 2 + 61 folded, then 7 and the checksum.
    EXPECT_EQ(sent, (TBytesV{0xAA, 0xAA, 0xAA, 255, 0xAA, 61, 0x07, 0x07}));
    if (pieces) {
      // Read where the pieces end for now, the folds could still be single
      // markers of a longer packet: it waits for the next head marker.
      for (uint8_t b : sent) reader.Feed({b});
      EXPECT_TRUE(reader.Seen.empty());
      reader.Feed({0xAA, 0xAA});
    } else {
      reader.Feed(sent);
    }
    ASSERT_EQ(reader.Seen.size(), 41u);
    EXPECT_EQ(reader.Seen[0], "0:" + std::to_string(0xAAAAAAAAAAAAAAAAull));
    EXPECT_EQ(reader.Seen[39], "39:" + std::to_string(0xAAAAAAAAAAAAAAAAull));
    EXPECT_EQ(reader.Seen[40], "40:7");
  }
}

} // namespace
} // namespace Korvane::LinkoraTest
