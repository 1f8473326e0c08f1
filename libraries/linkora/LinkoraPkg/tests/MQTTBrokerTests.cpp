// Our packets against a real broker: mosquitto, started by the test on a free
// loopback port (SIGTERM at the end), spoken to over a plain socket. CONNECT
// of both versions, subscribing with a wildcard and receiving what
// mosquitto_pub sends, publishing QoS 0, 1 and 2 to a mosquitto_sub, PINGREQ;
// the filters and topic names the broker takes.
// A missing mosquitto fails the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "Korvane.SocketAPI.h"
#include "MZMQTTClient.h"
#include "MQTTTestSupport.h"
#include "SocketTestSupport.h"

namespace Korvane {
namespace {

using MQTTTest::RunCommand;
using MQTTTest::TBroker;

// One client link: packets out, packets in (bounded waits).
struct TLink {
  explicit TLink(const TBroker& ABroker) : Handle(ABroker.Connect()) {}
  ~TLink() {
    if (Handle != INVALID_SOCKET) sock_close(Handle);
  }
  void Send(IMZMQTTPacket* APacket) {
    Ref<IMZMQTTPacket> keep(APacket);
    const TBytes data = keep->GetData();
    EXPECT_EQ(sock_send(Handle, data.data(), int64_t(data.size())), int64_t(data.size()));
  }
  // The next packet: type, flags, body; false after 5 s without one.
  bool Next(uint8_t& AType, uint8_t& AFlags, TBytes& ABody) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (MZMQTTReadPacket(Buffer, 1 << 20, AType, AFlags, ABody) == mrPacket) return true;
      bool ready = false;
      if (sock_wait(&Handle, &ready, 1, nullptr, SocketTimeValMs(100)) == 1) {
        uint8_t chunk[4096];
        const int64_t n = sock_recv(Handle, chunk, sizeof chunk);
        if (n <= 0) return false;
        Buffer.insert(Buffer.end(), chunk, chunk + n);
      }
    }
    return false;
  }
  // CONNECT, answered by the CONNACK's return code (-1 for none).
  int32_t Open(TMZMQTTVersion AVersion, const String& AClientID) {
    uint8_t code = 0xFF;
    Ref<TMZMQTTConnectPacket> connect(
        TMZMQTTConnectPacket::Create(true, 10, AVersion, AClientID, "", "", TMZMQTTWill{}, TProc<uint8_t>([&](uint8_t C) { code = C; })));
    Send(connect.Get());
    uint8_t type = 0, flags = 0;
    TBytes body;
    if (!Next(type, flags, body) || !connect->IsProcessed(type, body)) return -1;
    return code;
  }
  TSocketHandle Handle;
  TBytes Buffer;
  uint16_t ID = 1;
};

TEST(MQTTBroker, ConnectBothVersions) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  {
    TLink link(broker);
    EXPECT_EQ(link.Open(V3_1_1, "kv-3.1.1"), 0);
  }
  {
    TLink link(broker);
    EXPECT_EQ(link.Open(V3_1, "kv-3.1"), 0);
  }
  const String thirtyTwo(32, 'a');
  {
    TLink link(broker);
    // 3.1 allows at most 23 characters; mosquitto 2.0.11 takes 32 all the same.
    EXPECT_EQ(link.Open(V3_1, thirtyTwo), 0) << "mosquitto's answer to 32 characters under 3.1";
  }
  {
    TLink link(broker);
    EXPECT_EQ(link.Open(V3_1, thirtyTwo.substr(0, 23)), 0);
  }
  {
    TLink link(broker);
    EXPECT_EQ(link.Open(V3_1_1, thirtyTwo), 0) << "3.1.1 takes 32";
  }
}

TEST(MQTTBroker, SubscribeAndPublishEachQuality) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  TLink link(broker);
  ASSERT_EQ(link.Open(V3_1_1, "kv-sub"), 0);
  uint8_t type = 0, flags = 0;
  TBytes body;
  Ref<TMZMQTTSubscribePacket> subscribe(TMZMQTTSubscribePacket::Create(
      std::vector<std::pair<String, TMZMQTTDelivery>>{{"a/+", OnceOnly}}, link.ID, V3_1_1, 60000, nullptr));
  link.Send(subscribe.Get());
  ASSERT_TRUE(link.Next(type, flags, body));
  EXPECT_TRUE(subscribe->IsProcessed(type, body)) << "SUBACK";
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[2], 2) << "granted QoS 2";

  // mosquitto_pub's QoS 1 message on a/b reaches the a/+ subscription.
  EXPECT_EQ(RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port) + " -q 1 -t a/b -m hello"), "");
  ASSERT_TRUE(link.Next(type, flags, body));
  EXPECT_EQ(type, 3);
  uint16_t id = 0;
  String topic, payload;
  ASSERT_TRUE(MZMQTTReadPublish(flags, body, id, topic, payload));
  EXPECT_EQ(topic, "a/b");
  EXPECT_EQ(payload, "hello");
  EXPECT_EQ(GetDWordBits(flags, 0x102), 1);
  link.Send(TMZMQTTPublishAckPacket::Create(id));

  // Ours to a mosquitto_sub, QoS 0, 1 and 2.
  auto sub = std::async(std::launch::async, [&] {
    return RunCommand("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(broker.Port) + " -t x/y -q 2 -C 3 -W 10");
  });
  ASSERT_TRUE(broker.Logged("x/y (QoS 2)")) << "mosquitto_sub has subscribed";
  for (const TMZMQTTDelivery qos : {OnceOrLess, OnceOrMore, OnceOnly}) {
    SCOPED_TRACE(int(qos));
    uint16_t released = 0;
    Ref<TMZMQTTPublishPacket> publish(TMZMQTTPublishPacket::Create(
        "x/y", "m" + std::to_string(int(qos)), qos, link.ID, 60000, false, nullptr,
        TProc<uint16_t>([&](uint16_t AID) { released = AID; })));
    link.Send(publish.Get());
    if (qos == OnceOrLess) continue;
    ASSERT_TRUE(link.Next(type, flags, body));
    EXPECT_TRUE(publish->IsProcessed(type, body)) << (qos == OnceOrMore ? "PUBACK" : "PUBREC");
    if (qos == OnceOnly) {
      EXPECT_EQ(released, publish->PacketID());
      Ref<TMZMQTTReleasePacket> release(TMZMQTTReleasePacket::Create(released, V3_1_1, 60000, nullptr));
      link.Send(release.Get());
      ASSERT_TRUE(link.Next(type, flags, body));
      EXPECT_TRUE(release->IsProcessed(type, body)) << "PUBCOMP";
    }
  }
  EXPECT_EQ(sub.get(), "m0\nm1\nm2\n");

  link.Send(TMZMQTTPingRequestPacket::Create());
  ASSERT_TRUE(link.Next(type, flags, body));
  EXPECT_EQ(type, 13) << "PINGRESP";
  link.Send(TMZMQTTDisconnectPacket::Create());
}

// Our filter rules against the broker's: each filter subscribed on a link of
// its own, every topic published once; what each link receives is what the
// filter matches.
TEST(MQTTBroker, TopicFiltersMatchAsTheBrokerDelivers) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  const std::vector<String> filters = {"a/+", "a/#", "#", "+/+", "a/+/c", "+", "a//c", "a/b", "/+", "+/#"};
  const std::vector<String> topics = {"a", "a/b", "a/b/c", "a//c", "b/b", "/x", "a/", "c"};
  std::vector<std::unique_ptr<TLink>> links;
  for (size_t i = 0; i < filters.size(); ++i) {
    links.push_back(std::make_unique<TLink>(broker));
    ASSERT_EQ(links.back()->Open(V3_1_1, "kv-filter-" + std::to_string(i)), 0);
    Ref<TMZMQTTSubscribePacket> s(TMZMQTTSubscribePacket::Create(
        std::vector<std::pair<String, TMZMQTTDelivery>>{{filters[i], OnceOrLess}}, links.back()->ID, V3_1_1, 60000,
        nullptr));
    links.back()->Send(s.Get());
    uint8_t type = 0, flags = 0;
    TBytes body;
    ASSERT_TRUE(links.back()->Next(type, flags, body));
    ASSERT_TRUE(s->IsProcessed(type, body)) << filters[i];
  }
  TLink publisher(broker);
  ASSERT_EQ(publisher.Open(V3_1_1, "kv-publisher"), 0);
  for (const String& t : topics) publisher.Send(TMZMQTTPublishPacket::Create(t, "x", OnceOrLess, publisher.ID, 0, false, nullptr, nullptr));
  publisher.Send(TMZMQTTPublishPacket::Create("end", "x", OnceOrLess, publisher.ID, 0, false, nullptr, nullptr));
  for (size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(filters[i]);
    std::vector<String> expected, got;
    for (const String& t : topics)
      if (MZMQTTTopicMatches(filters[i], t)) expected.push_back(t);
    // "end" is matched by the filters that take any one-level topic; the broker's
    // deliveries are read up to it, or up to a quiet second for the others.
    const bool ends = MZMQTTTopicMatches(filters[i], "end");
    uint8_t type = 0, flags = 0;
    TBytes body;
    while (links[i]->Next(type, flags, body)) {
      uint16_t id = 0;
      String topic, payload;
      ASSERT_TRUE(MZMQTTReadPublish(flags, body, id, topic, payload));
      if (topic == "end") break;
      got.push_back(topic);
      if (!ends && got.size() == expected.size()) break;
    }
    EXPECT_EQ(got, expected);
  }
  const struct {
    const char* Filter;
    const char* Topic;
    bool Matches;
  } dollar[] = {{"#", "$SYS/x", false}, {"+/x", "$SYS/x", false}, {"$SYS/#", "$SYS/x", true}, {"$SYS/+", "$SYS/x", true}};
  for (const auto& tc : dollar) EXPECT_EQ(MZMQTTTopicMatches(tc.Filter, tc.Topic), tc.Matches) << tc.Filter;
}

// What the broker takes: each filter subscribed and each topic published
// (QoS 1) on a link of its own; a broker answers what it takes (SUBACK,
// PUBACK) and ends the link for the rest, as the rules say.
TEST(MQTTBroker, TheFiltersAndTopicNamesTheBrokerTakes) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  const String nul("a\0b", 3);
  const String filters[] = {"a", "a/+", "+", "#", "a/#", "+/+/#", "/", "a//b", "", "a#", "a/#/b", "a+", "a/b+", "#/a",
                            "+a/b", nul};
  for (const String& filter : filters) {
    SCOPED_TRACE(filter);
    TLink link(broker);
    ASSERT_EQ(link.Open(V3_1_1, "kv-valid"), 0);
    Ref<TMZMQTTSubscribePacket> s(TMZMQTTSubscribePacket::Create(
        std::vector<std::pair<String, TMZMQTTDelivery>>{{filter, OnceOrLess}}, link.ID, V3_1_1, 60000, nullptr));
    link.Send(s.Get());
    uint8_t type = 0, flags = 0;
    TBytes body;
    const bool answered = link.Next(type, flags, body) && s->IsProcessed(type, body);
    EXPECT_EQ(answered, MZMQTTValidFilter(filter));
  }
  const String names[] = {"a", "a/b", "/", "a//b", "$x", "", "a/+", "+", "#", "a/#", "a+b", nul};
  for (const String& name : names) {
    SCOPED_TRACE(name);
    TLink link(broker);
    ASSERT_EQ(link.Open(V3_1_1, "kv-valid"), 0);
    Ref<TMZMQTTPublishPacket> p(
        TMZMQTTPublishPacket::Create(name, "x", OnceOrMore, link.ID, 60000, false, nullptr, nullptr));
    link.Send(p.Get());
    uint8_t type = 0, flags = 0;
    TBytes body;
    const bool answered = link.Next(type, flags, body) && p->IsProcessed(type, body);
    EXPECT_EQ(answered, MZMQTTValidTopicName(name));
  }
}

// The text of a topic name and a filter: the broker ends the link for
// ill-formed UTF-8 (a stray or cut sequence, an overlong form, a surrogate,
// above U+10FFFF), control characters and non-characters, and takes any
// other character; each case as a name (QoS 1) and as a filter.
TEST(MQTTBroker, TheTopicTextTheBrokerTakes) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  const struct {
    const char* Text;
    bool Taken;
  } cases[] = {{"caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x98\x80", true}, {"a b/~!\"'`$%&()*,;<=>?@[\\]^{|}", true},
               {"\xC2\xA0\xEF\xBF\xBD\xF4\x8F\xBF\xBD", true}, {"\xFF", false}, {"a\xC3", false},
               {"\xC3(", false}, {"\x80", false}, {"\xC0\x80", false}, {"\xE0\x80\xAF", false},
               {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"a\x01" "b", false}, {"a\tb", false},
               {"a\x7F" "b", false}, {"\xC2\x80", false}, {"\xC2\x9F", false}, {"\xEF\xB7\x90", false},
               {"\xEF\xBF\xBE", false}, {"\xEF\xBF\xBF", false}, {"\xF0\x9F\xBF\xBF", false}};
  for (const auto& tc : cases) {
    const String text(tc.Text);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(MZMQTTValidTopicName(text), tc.Taken);
    EXPECT_EQ(MZMQTTValidFilter(text), tc.Taken);
    {
      TLink link(broker);
      ASSERT_EQ(link.Open(V3_1_1, "kv-text"), 0);
      Ref<TMZMQTTPublishPacket> p(
          TMZMQTTPublishPacket::Create(text, "x", OnceOrMore, link.ID, 60000, false, nullptr, nullptr));
      link.Send(p.Get());
      uint8_t type = 0, flags = 0;
      TBytes body;
      EXPECT_EQ(link.Next(type, flags, body) && p->IsProcessed(type, body), tc.Taken) << "as a name";
    }
    TLink link(broker);
    ASSERT_EQ(link.Open(V3_1_1, "kv-text"), 0);
    Ref<TMZMQTTSubscribePacket> s(TMZMQTTSubscribePacket::Create(
        std::vector<std::pair<String, TMZMQTTDelivery>>{{text, OnceOrLess}}, link.ID, V3_1_1, 60000, nullptr));
    link.Send(s.Get());
    uint8_t type = 0, flags = 0;
    TBytes body;
    EXPECT_EQ(link.Next(type, flags, body) && s->IsProcessed(type, body), tc.Taken) << "as a filter";
  }
}

} // namespace
} // namespace Korvane
