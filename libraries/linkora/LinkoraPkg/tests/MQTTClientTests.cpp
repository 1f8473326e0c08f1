// The MQTT client component between the pins of a client socket: against
// mosquitto (both versions and their identifiers, pings, topics both ways at
// each quality, retain, held publishes, the will, a refused login and the
// good one after it, a will topic it refuses, fields at the most a string
// holds, a broker that goes away and comes back, a value handler or a
// receiver of a topic's value that frees the client), and against a Python
// broker that misbehaves on purpose (resends unanswered, a repeated QoS 2
// message, a refused subscription, a second CONNACK, an oversized packet,
// silence, a link cut under messages not yet acknowledged). Timers tick on the main thread: the
// waits pump its queue; where a check needs time to pass (pings, resends
// that must not come), the client's timers run on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "DataProtectionTestSupport.h"
#include "FuzzMQTTClient.h"
#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "LinkoraTestSupport.h"
#include "MQTTTestSupport.h"
#include "MZClientSocket.h"
#include "MZMQTTClient.h"
#include "MZServerSocket.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

using MQTTTest::RunCommand;
using MQTTTest::TBroker;
using SocketTest::RunPython;

bool Pump(const std::function<bool()>& APred, std::chrono::milliseconds ABound = kKVWaitBound) {
  return KVWaitUntil(APred, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }, ABound);
}

struct TClientLog {
  void Add(const String& AText) {
    std::lock_guard guard(Mutex);
    Lines.push_back(AText);
  }
  std::vector<String> Snapshot() {
    std::lock_guard guard(Mutex);
    return Lines;
  }
  bool Has(const String& AText) {
    const std::vector<String> lines = Snapshot();
    return std::find(lines.begin(), lines.end(), AText) != lines.end();
  }
  void Connected(TObject*) { Add("connected"); }
  void Disconnected(TObject*) { Add("disconnected"); }
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Add("error " + AText + " " + IntToStr(ACode));
    AHandled = true;
  }
  void Value(TObject*, const String& AText) { Add("value " + AText); }
  std::mutex Mutex;
  std::vector<String> Lines;
};

struct TClientRig {
  explicit TClientRig(int32_t APort) {
    Socket->SetHost("127.0.0.1");
    Socket->SetPort(APort);
    Socket->SetOnError(TWYErrorEvent(&SocketLog, &TClientLog::OnError));
    EXPECT_TRUE(Socket->OutputPin()->Connect(Client->InputPin()));
    EXPECT_TRUE(Client->OutputPin()->Connect(Socket->InputPin()));
    Client->SetOnError(TWYErrorEvent(&Log, &TClientLog::OnError));
    Client->SetOnConnected(TNotifyEvent(&Log, &TClientLog::Connected));
    Client->SetOnDisconnected(TNotifyEvent(&Log, &TClientLog::Disconnected));
  }
  ~TClientRig() {
    Socket.reset();
    Client.reset();
    ProcessMainThreadExecuteQueueAll();
  }
  TMZMQTTReadTextTopic* ReadTopic(const String& ATopic, TMZMQTTDelivery ADelivery) {
    auto* t = static_cast<TMZMQTTReadTextTopic*>(Client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
    t->SetTopic(ATopic);
    t->SetReciveDelivery(ADelivery);
    t->SetOnValueReceived(TWYTextEvent(&Log, &TClientLog::Value));
    return t;
  }
  // A write topic fed by a string source of the test.
  Ref<TRZStringSourcePin> WriteTopic(const String& ATopic, TMZMQTTDelivery ADelivery, bool ARetain = false) {
    auto* t = static_cast<TMZMQTTWriteTextTopic*>(Client->Topics()->Add(TMZMQTTWriteTextTopic::ClassInfo()));
    t->SetTopic(ATopic);
    t->SetSendDelivery(ADelivery);
    t->SetRetain(ARetain);
    Ref<TRZStringSourcePin> source(TRZStringSourcePin::Create(nullptr));
    EXPECT_TRUE(source->Connect(t->InputPin()));
    Sources.push_back(source);
    return source;
  }
  bool WaitConnected() { return Pump([&] { return Client->IsConnected() && Log.Has("connected"); }); }
  TClientLog Log, SocketLog;
  std::vector<Ref<TRZStringSourcePin>> Sources;
  TOwned<TMZMQTTClient> Client{TMZMQTTClient::Create(nullptr)};
  TOwned<TMZClientSocket> Socket{TMZClientSocket::Create(nullptr)};
};

String Sub(const TBroker& ABroker, const String& AArgs) {
  return RunCommand("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(ABroker.Port) + " " + AArgs);
}
String Pub(const TBroker& ABroker, const String& AArgs) {
  return RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(ABroker.Port) + " " + AArgs);
}
size_t Occurrences(const String& AText, const String& APart) {
  size_t n = 0;
  for (size_t at = AText.find(APart); at != String::npos; at = AText.find(APart, at + 1)) ++n;
  return n;
}

TEST(MQTTClient, BothVersionsTheirIdentifiersAndPings) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  struct TCase {
    TMZMQTTVersion Version;
    size_t IdLength;
    const char* Protocol;
  };
  for (const TCase& c : {TCase{V3_1, 23, "p1"}, TCase{V3_1_1, 32, "p2"}}) {
    SCOPED_TRACE(c.Protocol);
    // The client's timers run on a clock the test moves: each step's ticks
    // have run (on the main-thread queue) when the step returns.
    Ref<TManualTimeSource> time = TManualTimeSource::Create();
    SetDefaultTimeSource(Ref<ITimeSource>(time));
    struct TRestore {
      ~TRestore() { SetDefaultTimeSource(nullptr); }
    } restore;
    const auto advance = [&](int32_t AMs) {
      for (int32_t i = 0; i < AMs; ++i) {
        time->AdvanceMs(1);
        ProcessMainThreadExecuteQueueAll();
      }
    };
    TClientRig rig(broker.Port);
    TByteSink sent;
    ASSERT_TRUE(rig.Client->OutputPin()->Connect(sent.In.Get()));
    const auto pingsSent = [&] {
      const std::vector<std::vector<uint8_t>> packets = sent.Buffers();
      return std::count(packets.begin(), packets.end(), std::vector<uint8_t>{0xC0, 0x00});
    };
    rig.Client->SetVersion(c.Version);
    rig.Client->SetKeepAliveInterval(1);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
    const String id = rig.Client->LastClientID();
    EXPECT_EQ(id.size(), c.IdLength);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), String::npos) << id;
    EXPECT_TRUE(broker.Logged("as " + id + " (" + c.Protocol + ", c1, k1)")) << broker.LogText();
    // A PINGREQ each second, whatever else flows.
    for (int32_t n = 1; n <= 2; ++n) {
      advance(999);
      EXPECT_EQ(pingsSent(), n - 1);
      advance(1);
      EXPECT_EQ(pingsSent(), n);
      EXPECT_TRUE(Pump([&] { return Occurrences(broker.LogText(), "Received PINGREQ from " + id) >= size_t(n); }));
    }
    rig.Client->Disconnect();
    EXPECT_TRUE(broker.Logged("Received DISCONNECT from " + id));
    // Disconnect stops the keep-alive: no ping follows within two periods.
    advance(2200);
    EXPECT_EQ(pingsSent(), 2);
    EXPECT_EQ(Occurrences(broker.LogText(), "Received PINGREQ from " + id), 2u);
    EXPECT_TRUE(Pump([&] { return rig.Log.Has("disconnected"); }));
  }
  TClientRig a(broker.Port), b(broker.Port);
  a.Socket->SetEnabled(true);
  b.Socket->SetEnabled(true);
  ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());
  EXPECT_NE(a.Client->LastClientID(), b.Client->LastClientID()) << "a fresh identifier per connect";
}

TEST(MQTTClient, TopicsBothWaysHeldPublishesAndRetain) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-topics");
  TMZMQTTReadTextTopic* read = rig.ReadTopic("a/+", OnceOnly);
  Ref<TRZStringSinkPin> values(TRZStringSinkPin::Create(nullptr));
  ASSERT_TRUE(read->OutputPin()->Connect(values.Get()));
  Ref<TRZStringSourcePin> early = rig.WriteTopic("x/early", OnceOrMore);
  Ref<TRZStringSourcePin> q0 = rig.WriteTopic("x/y", OnceOrLess);
  Ref<TRZStringSourcePin> q1 = rig.WriteTopic("x/y", OnceOrMore);
  Ref<TRZStringSourcePin> q2 = rig.WriteTopic("x/y", OnceOnly);
  Ref<TRZStringSourcePin> kept = rig.WriteTopic("r/t", OnceOrMore, true);
  auto earlySub = std::async(std::launch::async, [&] { return Sub(broker, "-t x/early -q 1 -C 2 -W 10"); });
  ASSERT_TRUE(broker.Logged("x/early (QoS 1)"));
  // Before the link: held, then sent after the CONNACK, in order.
  early->SetValue("first");
  early->SetValue("second");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(earlySub.get(), "first\nsecond\n");
  const String log = broker.LogText();
  const size_t connack = log.find("Sending CONNACK to kv-topics");
  const size_t publish = log.find("Received PUBLISH from kv-topics");
  ASSERT_NE(connack, String::npos);
  EXPECT_LT(connack, publish) << "no PUBLISH before the CONNACK";
  ASSERT_TRUE(broker.Logged("kv-topics 2 a/+")) << "subscribed with QoS 2";

  // A wildcard subscription delivers; each quality reaches mosquitto_sub.
  EXPECT_EQ(Pub(broker, "-q 2 -t a/b -m hello"), "");
  // The value reaches the sink and the event on their own steps: both waited for.
  ASSERT_TRUE(Pump([&] { return values->GetValue() == "hello" && rig.Log.Has("value hello"); }))
      << testing::PrintToString(rig.Log.Snapshot());
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t x/y -q 2 -C 3 -W 10"); });
  ASSERT_TRUE(broker.Logged("x/y (QoS 2)"));
  q0->SetValue("m0");
  q1->SetValue("m1");
  q2->SetValue("m2");
  EXPECT_EQ(sub.get(), "m0\nm1\nm2\n");
  kept->SetValue("kept");
  ASSERT_TRUE(broker.Logged("Received PUBLISH from kv-topics (d0, q1, r1, m"));
  EXPECT_EQ(Sub(broker, "-t r/t -C 1 -W 5"), "kept\n") << "retained";
  EXPECT_EQ(Pub(broker, "-r -n -t r/t"), "");
  ProcessMainThreadExecuteQueueAll();
  std::vector<String> errors;
  for (const String& l : rig.Log.Snapshot())
    if (l.rfind("error", 0) == 0) errors.push_back(l);
  EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
}

// Mended: mosquitto closes the link, with no CONNACK, for a will topic it
// would not take for a publish; the client said nothing of it, and every
// start failed the same silent way. Now the topic is reported and no CONNECT
// sent; a good one connects.
TEST(MQTTClient, AWillTopicTheBrokerRefusesIsReported) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-bad-will");
  rig.Client->Will()->SetMessage("gone");
  for (const char* topic : {"w/+", "w/#", "#"}) {
    SCOPED_TRACE(topic);
    rig.Client->Will()->SetTopic(topic);
    rig.Socket->SetEnabled(false);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Bad Will Topic: " + String(topic) + ": not connected 0"); }))
        << testing::PrintToString(rig.Log.Snapshot());
    EXPECT_FALSE(rig.Client->IsConnecting());
  }
  rig.Client->Will()->SetTopic("w/t");
  rig.Socket->SetEnabled(false);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(broker.LogText().find("protocol error"), String::npos) << broker.LogText();
  EXPECT_EQ(Occurrences(broker.LogText(), " as kv-bad-will ("), 1u) << "only the good will's CONNECT";
}

// Mended: a ClientID (either version) or a 3.1.1 UserName of ill-formed
// UTF-8 or with a control character went out in the CONNECT, and the broker
// closed the link without a CONNACK: nothing was reported and each start
// failed the same silent way. Now each is reported and nothing is sent; a
// 3.1 user name, which the broker takes as it is, still logs in.
TEST(MQTTClient, AClientIDOrUserNameTheBrokerRefusesIsReported) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  const struct {
    TMZMQTTVersion Version;
    const char* ID;
    const char* User;
    const char* Report;
  } cases[] = {{V3_1_1, "kv-\xFF", "", "error Bad ClientID: kv-\xFF: not connected 0"},
               {V3_1, "kv-a\x01", "", "error Bad ClientID: kv-a\x01: not connected 0"},
               {V3_1_1, "kv-\xEF\xBF\xBF", "", "error Bad ClientID: kv-\xEF\xBF\xBF: not connected 0"},
               {V3_1_1, "kv-user", "u\xC3", "error Bad UserName: u\xC3: not connected 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Report);
    rig.Client->SetVersion(c.Version);
    rig.Client->SetClientID(c.ID);
    rig.Client->SetUserName(c.User);
    rig.Socket->SetEnabled(false);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Log.Has(c.Report); })) << testing::PrintToString(rig.Log.Snapshot());
    EXPECT_FALSE(rig.Client->IsConnecting());
  }
  for (TMZMQTTVersion version : {V3_1, V3_1_1}) {
    rig.Client->SetVersion(version);
    rig.Client->SetClientID("kv-caf\xC3\xA9");
    rig.Client->SetUserName(version == V3_1 ? "u\xC3" : "caf\xC3\xA9");
    rig.Socket->SetEnabled(false);
    {
      std::lock_guard guard(rig.Log.Mutex);
      rig.Log.Lines.clear();
    }
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  }
  EXPECT_EQ(Occurrences(broker.LogText(), " as kv-"), 2u) << broker.LogText();
}

TEST(MQTTClient, TheWillIsDeliveredWhenTheLinkIsCut) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  EXPECT_EQ(TOwned<TMZMQTTClient>(TMZMQTTClient::Create(nullptr))->Will()->Delivery(), OnceOrLess);
  TClientRig rig(broker.Port);
  rig.Client->SetClientID("kv-will");
  rig.Client->Will()->SetTopic("w/t");
  rig.Client->Will()->SetMessage("gone");
  rig.Client->Will()->SetDelivery(OnceOrMore);
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t w/t -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("w/t (QoS 1)"));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected());
  rig.Socket->SetEnabled(false); // the TCP link ends without DISCONNECT
  EXPECT_EQ(sub.get(), "gone\n");
  EXPECT_FALSE(rig.Client->IsConnected()) << "the end of the link ends the session";
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected(); })) << "a new link, a new session";
  EXPECT_EQ(Occurrences(broker.LogText(), " as kv-will ("), 2u) << broker.LogText();
}

// Mended: a link the broker closes ends the session (here another client
// takes over the identifier). The client took itself for connected and sent
// every later publish into the closed link, where it was lost; now they are
// held and go out on the next link.
TEST(MQTTClient, ALinkTheBrokerClosesEndsTheSessionAndLaterPublishesAreHeld) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-taken");
  Ref<TRZStringSourcePin> out = rig.WriteTopic("h/t", OnceOrMore);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(Pub(broker, "-i kv-taken -t other -m x"), "");
  ASSERT_TRUE(broker.Logged("Client kv-taken already connected, closing old connection.")) << broker.LogText();
  ASSERT_TRUE(Pump([&] { return !rig.Client->IsConnected(); })) << "the broker's close ends the session";
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t h/t -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("h/t (QoS 1)"));
  out->SetValue("held");
  rig.Socket->SetEnabled(false);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected(); })) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(sub.get(), "held\n");
}

// Mended: a link that ends under the session (the broker went away) is
// reported, once, with OnDisconnected, as the broker's close of the link is
// the session's end; the client had queued OnConnected for it and then said
// nothing, so a diagram that showed the link by the two events showed it up
// while the broker was gone. The broker comes back: publishes made meanwhile
// go out on the next link, which subscribes the read topics again.
TEST(MQTTClient, ABrokerThatGoesAndComesBackIsReportedOnceAndLosesNoValue) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-back");
  rig.ReadTopic("in/t", OnceOrMore);
  Ref<TRZStringSourcePin> out = rig.WriteTopic("out/t", OnceOrMore);
  const auto count = [&](const String& ALine) {
    const std::vector<String> lines = rig.Log.Snapshot();
    return std::count(lines.begin(), lines.end(), ALine);
  };
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-back 1 in/t"));
  broker.Stop();
  ASSERT_TRUE(Pump([&] { return !rig.Socket->Socket()->GetActive() && !rig.Client->IsConnected(); }));
  ASSERT_TRUE(Pump([&] { return count("disconnected") == 1; })) << testing::PrintToString(rig.Log.Snapshot());
  out->SetValue("meanwhile");
  broker.Start();
  ASSERT_TRUE(broker.Ready) << broker.LogText();
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t out/t -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("out/t (QoS 1)"));
  rig.Socket->SetEnabled(false);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected() && count("connected") == 2; }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(sub.get(), "meanwhile\n");
  ASSERT_TRUE(broker.Logged("kv-back 1 in/t")) << "subscribed again";
  EXPECT_EQ(Pub(broker, "-q 1 -t in/t -m back"), "");
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("value back"); })) << testing::PrintToString(rig.Log.Snapshot());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(count("disconnected"), 1) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(count("value back"), 1);
}

// Mended: a read topic whose filter no broker takes (one just added, its
// Topic still empty, or a misplaced wildcard) and a publish to a name with a
// wildcard are reported and not sent. Sent, the broker ended the link, and
// every other topic went quiet with no report.
TEST(MQTTClient, TopicsTheBrokerWouldRefuseAreReportedAndTheLinkStays) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-bad-topics");
  rig.ReadTopic("", OnceOrMore);
  rig.ReadTopic("good/+", OnceOrMore);
  rig.ReadTopic("a/#/b", OnceOrMore);
  Ref<TRZStringSourcePin> wild = rig.WriteTopic("out/+", OnceOrMore);
  Ref<TRZStringSourcePin> out = rig.WriteTopic("out/t", OnceOrMore);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-bad-topics 1 good/+")) << broker.LogText();
  EXPECT_EQ(Pub(broker, "-q 1 -t good/x -m in"), "");
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("value in"); })) << testing::PrintToString(rig.Log.Snapshot());
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t out/# -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("out/# (QoS 1)"));
  wild->SetValue("never");
  out->SetValue("sent");
  EXPECT_EQ(sub.get(), "sent\n");
  EXPECT_TRUE(rig.Client->IsConnected());
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Bad Topic: out/+ 0"); })) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Log.Has("error Bad Topic Filter:  0"));
  EXPECT_TRUE(rig.Log.Has("error Bad Topic Filter: a/#/b 0"));
  EXPECT_EQ(broker.LogText().find("disconnected due to"), String::npos) << broker.LogText();
}

// Mended: a topic name or read topic filter of ill-formed UTF-8 or with a
// control character went out as it was, and the broker ended the link for
// it, every other topic going quiet with no report; now each is reported
// ("Bad Topic", "Bad Topic Filter") and not sent, and the rest flow.
TEST(MQTTClient, TopicTextTheBrokerWouldRefuseIsReportedAndTheLinkStays) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-bad-text");
  rig.ReadTopic("in/\xFF", OnceOrMore);
  rig.ReadTopic("in/caf\xC3\xA9", OnceOrMore);
  Ref<TRZStringSourcePin> cut = rig.WriteTopic("out/a\xC3", OnceOrMore);
  Ref<TRZStringSourcePin> control = rig.WriteTopic("out/a\tb", OnceOrMore);
  Ref<TRZStringSourcePin> out = rig.WriteTopic("out/\xE2\x82\xAC", OnceOrMore);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(Pub(broker, "-q 1 -t in/caf\xC3\xA9 -m in"), "");
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("value in"); })) << testing::PrintToString(rig.Log.Snapshot());
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t out/# -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("out/# (QoS 1)"));
  cut->SetValue("never");
  control->SetValue("never");
  out->SetValue("sent");
  EXPECT_EQ(sub.get(), "sent\n");
  EXPECT_TRUE(rig.Client->IsConnected());
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Bad Topic: out/a\xC3 0"); }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Log.Has("error Bad Topic: out/a\tb 0"));
  EXPECT_TRUE(rig.Log.Has("error Bad Topic Filter: in/\xFF 0"));
  EXPECT_EQ(broker.LogText().find("kv-bad-text disconnected"), String::npos) << broker.LogText();
}

// Mended: a publish whose topic, identifier and payload exceed the most one
// packet holds threw out of Publish (and out of the socket's thread when it
// had been held), its QoS 1 request left behind to throw on every resend.
// Now it is reported and neither sent nor held, and the link stays.
TEST(MQTTClient, APublishAboveOnePacketIsReported) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-too-large");
  // "t/b": 2 + 3 bytes of topic, 2 of identifier; one byte over the most.
  String payload(268435455 - 7 + 1, 'p');
  EXPECT_NO_THROW(rig.Client->Publish("t/b", payload, OnceOrMore, false)) << "held";
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_NO_THROW(rig.Client->Publish("t/b", payload, OnceOrMore, false)) << "connected";
  payload.resize(payload.size() + 2); // QoS 0 has no identifier: over by one again
  EXPECT_NO_THROW(rig.Client->Publish("t/b", payload, OnceOrLess, false));
  payload = String();
  const auto reports = [&] {
    const std::vector<String> lines = rig.Log.Snapshot();
    return std::count(lines.begin(), lines.end(), String("error Packet too large: t/b 0"));
  };
  ASSERT_TRUE(Pump([&] { return reports() == 3; })) << testing::PrintToString(rig.Log.Snapshot());
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t t/# -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("t/# (QoS 1)"));
  rig.Client->Publish("t/b", "small", OnceOrMore, false);
  EXPECT_EQ(sub.get(), "small\n");
  EXPECT_TRUE(Pump([&] { return !rig.Client->IsConnecting(); })) << "no request left over";
}

// Mended: a string field holds at most 65,535 bytes. A longer will message
// threw out of the socket's start (the link open, the CONNECT never sent, and
// the client taking itself for connecting ever after), and a longer topic
// threw out of the pin that fed its write topic; now each is reported and
// nothing is sent, and fields of 65,535 bytes go through.
TEST(MQTTClient, FieldsAboveTheLengthAStringHoldsAreReported) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  const String longest(65535, 'w'), over(65536, 'o');
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-long");
  rig.Client->Will()->SetTopic("w/t");
  rig.Client->Will()->SetMessage(over);
  EXPECT_NO_THROW(rig.Socket->SetEnabled(true));
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Will Message too long (above 65535 bytes): not connected 0"); }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_FALSE(rig.Client->IsConnecting()) << "no CONNECT waits";
  rig.Client->Will()->SetMessage(longest);
  rig.Socket->SetEnabled(false);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());

  rig.ReadTopic(over, OnceOrMore)->SetEnabled(true);
  struct TCase {
    String Topic, Payload;
    bool Sent;
  };
  const TCase cases[] = {{over, "never", false}, {longest, String(70000, 'p'), true}, {"t/äfter", "grüß ✓", true}};
  std::vector<Ref<TRZStringSourcePin>> sources;
  for (const TCase& c : cases) sources.push_back(rig.WriteTopic(c.Topic, OnceOrMore));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Topic.substr(0, 8) + " " + std::to_string(c.Topic.size()));
    std::future<String> sub;
    if (c.Sent) {
      // mosquitto cuts its log lines short: the subscription shows by its SUBACK.
      const size_t subacks = Occurrences(broker.LogText(), "Sending SUBACK to auto-");
      sub = std::async(std::launch::async, [&] { return Sub(broker, "-t " + c.Topic + " -q 1 -C 1 -W 10"); });
      ASSERT_TRUE(Pump([&] { return Occurrences(broker.LogText(), "Sending SUBACK to auto-") > subacks; }));
    }
    EXPECT_NO_THROW(sources[i]->SetValue(c.Payload));
    if (c.Sent) EXPECT_EQ(sub.get(), c.Payload + "\n");
    else EXPECT_TRUE(Pump([&] { return rig.Log.Has("error Bad Topic: " + c.Topic + " 0"); }));
  }
  EXPECT_TRUE(rig.Log.Has("error Bad Topic Filter: " + over + " 0"));
  EXPECT_TRUE(rig.Client->IsConnected());
  EXPECT_EQ(broker.LogText().find("disconnected due to"), String::npos);
}

// Mended: edits of the read topics while connected reach the broker. A new
// Topic was never subscribed (the topic went quiet until the next link),
// and a topic disabled or moved away unsubscribed a filter another enabled
// topic still had.
TEST(MQTTClient, ReadTopicsEditedWhileConnectedKeepTheirSubscriptions) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-edit");
  TMZMQTTReadTextTopic* moved = rig.ReadTopic("shared/+", OnceOrMore);
  TMZMQTTReadTextTopic* disabled = rig.ReadTopic("shared/+", OnceOrMore);
  TMZMQTTReadTextTopic* kept = rig.ReadTopic("shared/+", OnceOrMore);
  Ref<TRZStringSinkPin> movedValues(TRZStringSinkPin::Create(nullptr)), keptValues(TRZStringSinkPin::Create(nullptr)),
      disabledValues(TRZStringSinkPin::Create(nullptr));
  ASSERT_TRUE(moved->OutputPin()->Connect(movedValues.Get()));
  ASSERT_TRUE(kept->OutputPin()->Connect(keptValues.Get()));
  ASSERT_TRUE(disabled->OutputPin()->Connect(disabledValues.Get()));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-edit 1 shared/+"));
  moved->SetTopic("new/t");
  disabled->SetEnabled(false);
  ASSERT_TRUE(broker.Logged("kv-edit 1 new/t")) << "the new filter subscribed";
  EXPECT_EQ(Pub(broker, "-q 1 -t new/t -m fresh"), "");
  ASSERT_TRUE(Pump([&] { return movedValues->GetValue() == "fresh"; })) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(Pub(broker, "-q 1 -t shared/x -m still"), "");
  ASSERT_TRUE(Pump([&] { return keptValues->GetValue() == "still"; })) << "the shared filter stays subscribed";
  EXPECT_EQ(broker.LogText().find("Received UNSUBSCRIBE from kv-edit"), String::npos) << broker.LogText();
  EXPECT_EQ(movedValues->GetValue(), "fresh") << "the moved topic no longer matches shared/+";
  // Mended: a disabled read topic gets nothing, though its filter stays
  // subscribed for another (it came before that one, so a delivery to it
  // would have been made by now); it had every value of the shared filter.
  EXPECT_EQ(disabledValues->GetValue(), "");
  const std::vector<String> log = rig.Log.Snapshot();
  EXPECT_EQ(std::count(log.begin(), log.end(), "value still"), 1) << testing::PrintToString(log);
}

// Mended: a read-write topic enabled while connected was never subscribed
// (it only published its value), so it heard nothing of the broker until
// the next link; disabled, its filter stayed subscribed. Now it subscribes
// and unsubscribes as a read topic does, and still publishes its value when
// enabled.
TEST(MQTTClient, AReadWriteTopicEnabledWhileConnectedIsSubscribed) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-rw");
  auto* both =
      static_cast<TMZMQTTReadWriteTextTopic*>(rig.Client->Topics()->Add(TMZMQTTReadWriteTextTopic::ClassInfo()));
  both->SetTopic("rw/t");
  both->SetReciveDelivery(OnceOrMore);
  both->SetSendDelivery(OnceOrMore);
  both->SetRetain(false);
  both->SetEnabled(false);
  Ref<TRZStringStatePin> state(TRZStringStatePin::Create(nullptr));
  ASSERT_TRUE(state->Connect(both->StatePin()));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  state->SetValue("mine");
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t rw/t -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("rw/t (QoS 1)"));
  both->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return sub.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(sub.get(), "mine\n") << "its value published as it is enabled";
  ASSERT_TRUE(broker.Logged("kv-rw 1 rw/t")) << broker.LogText();
  EXPECT_EQ(Pub(broker, "-q 1 -t rw/t -m theirs"), "");
  EXPECT_TRUE(Pump([&] { return both->StatePin()->GetValue() == "theirs" && state->GetValue() == "theirs"; }))
      << both->StatePin()->GetValue();
  both->SetEnabled(false);
  EXPECT_TRUE(broker.Logged("Received UNSUBSCRIBE from kv-rw")) << broker.LogText();
}

// Read topics added, removed, disabled, retargeted and subscribed beside
// while a flood of messages arrives on the socket's thread: a message in
// hand goes only to a topic still held, enabled and matching (a removed one
// was used after it was freed), and the link and the values survive.
struct TValueCount {
  void Value(TObject*, const String&) { ++Count; }
  std::atomic<int> Count{0};
};

TEST(MQTTClient, ReadTopicsChangedWhileMessagesFlowAreNeverUsedAfterTheyGo) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-flood");
  TMZMQTTReadTextTopic* kept = rig.ReadTopic("flood/#", OnceOrLess);
  kept->SetOnValueReceived(nullptr);
  TMZMQTTReadTextTopic* toggled = rig.ReadTopic("flood/a", OnceOrLess);
  TMZMQTTReadTextTopic* renamed = rig.ReadTopic("flood/a", OnceOrLess);
  TValueCount counts;
  toggled->SetOnValueReceived(TWYTextEvent(&counts, &TValueCount::Value));
  renamed->SetOnValueReceived(TWYTextEvent(&counts, &TValueCount::Value));
  renamed->SetSynchronize(true);
  Ref<TRZStringSinkPin> keptValues(TRZStringSinkPin::Create(nullptr));
  ASSERT_TRUE(kept->OutputPin()->Connect(keptValues.Get()));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-flood 0 flood/#"));
  const String pub = "mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port);
  // Floods of 30,000 numbers follow each other until enough rounds of changes ran while messages flowed: a slow
  // machine (or a sanitizer) gets through fewer rounds per flood. Each flood counts on from the last.
  int floods = 0;
  int last = 0;
  auto startFlood = [&] {
    const int from = floods++ * 30000 + 1;
    last = from + 29999;
    const String cmd = "seq " + std::to_string(from) + " " + std::to_string(last) + " | " + pub + " -t flood/a -l";
    return std::async(std::launch::async, [cmd] { return RunCommand(cmd); });
  };
  std::future<String> flood = startFlood();
  int rounds = 0;
  for (;;) {
    if (flood.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      EXPECT_EQ(flood.get(), "");
      if (rounds >= 20 || floods == 50) break;
      flood = startFlood();
    }
    ++rounds;
    auto* t = static_cast<TMZMQTTReadTextTopic*>(rig.Client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
    t->SetTopic("flood/+");
    t->SetSynchronize(rounds % 2 == 0);
    t->SetOnValueReceived(TWYTextEvent(&counts, &TValueCount::Value));
    toggled->SetEnabled(rounds % 2 == 0);
    renamed->SetTopic(rounds % 2 ? "flood/b" : "flood/a");
    if (rounds % 3 == 0) rig.Client->Subscribe("other/x", OnceOrMore, 10000);
    if (rounds % 3 == 1) rig.Client->Unsubscribe("other/x", 10000);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    rig.Client->Topics()->Remove(t);
    ProcessMainThreadExecuteQueueAll();
  }
  // The flood's messages come in order: the last one ends it.
  ASSERT_TRUE(Pump([&] { return keptValues->GetValue() == std::to_string(last); }))
      << keptValues->GetValue() << " " << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Client->IsConnected());
  EXPECT_FALSE(rig.Log.Has("disconnected")) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_GE(rounds, 20);
  EXPECT_GT(counts.Count.load(), 0);
}

TEST(MQTTClient, ARefusedLoginThenAGoodOne) {
  TBroker broker("kv", "s3cret");
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetUserName("kv");
  rig.Client->SetPassword("wrong");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Connection Refused: 5 0"); })) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_FALSE(rig.Client->IsConnected());
  EXPECT_FALSE(rig.Client->IsConnecting()) << "the refused CONNECT is dropped";
  EXPECT_FALSE(rig.Log.Has("connected"));
  for (const String& l : rig.Log.Snapshot()) EXPECT_EQ(l.find("wrong"), String::npos) << "no password in a report";
  rig.Socket->SetEnabled(false);
  rig.Client->SetPassword("s3cret");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Log.Has("connected"));
  EXPECT_EQ(rig.Client->SessionPresentOutputPin()->GetValue(), false);
}

// The broker's TLS listener on APort with the test certificates.
String TlsListener(const SocketTest::TTestCertificates& ACertificates, int32_t APort) {
  const String& d = ACertificates.Dir;
  return "listener " + std::to_string(APort) + " 127.0.0.1\ncafile " + d + "/ca.crt\ncertfile " + d +
         "/server.crt\nkeyfile " + d + "/server.key\n";
}

// The client over TLS: the certificate checked against the test CA and the
// name against Host; a wrong CA, a wrong name or the system's store (which
// does not know the test CA) refuse the link.
TEST(MQTTClient, OverTLSWithTheServersCertificateChecked) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  const SocketTest::THeldPort tlsHeld; // for the broker's second listener
  const int32_t tlsPort = tlsHeld.Port;
  TBroker broker("", "", TlsListener(certificates, tlsPort));
  ASSERT_TRUE(broker.Ready);
  ASSERT_TRUE(broker.Logged("Opening ipv4 listen socket on port " + std::to_string(tlsPort)));
  struct TCase {
    const char* Host;
    String CAFile;
    const char* Error;
  };
  const TCase refused[] = {
      {"localhost", certificates.Dir + "/other.crt", "self-signed certificate in certificate chain"},
      {"127.0.0.1", certificates.Dir + "/ca.crt", "IP address mismatch"},
      {"localhost", "", "self-signed certificate in certificate chain"},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(String(c.Host) + " " + c.CAFile);
    TClientRig rig(tlsPort);
    rig.Socket->SetHost(c.Host);
    rig.Socket->SetUseTLS(true);
    rig.Socket->SetCAFile(c.CAFile);
    rig.Socket->SetEnabled(true);
    EXPECT_FALSE(rig.Socket->Socket()->GetActive());
    ASSERT_TRUE(Pump([&] { return !rig.SocketLog.Snapshot().empty(); }));
    const String error = rig.SocketLog.Snapshot().back();
    EXPECT_EQ(error.rfind("error TLS: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.Error), String::npos) << error;
    EXPECT_FALSE(rig.Client->IsConnecting()) << "no CONNECT into a refused link";
  }
  TClientRig rig(tlsPort);
  rig.Socket->SetHost("localhost");
  rig.Socket->SetUseTLS(true);
  rig.Socket->SetCAFile(certificates.Dir + "/ca.crt");
  rig.Client->SetClientID("kv-tls");
  Ref<TRZStringSourcePin> out = rig.WriteTopic("t/out", OnceOrMore);
  TMZMQTTReadTextTopic* in = rig.ReadTopic("t/in", OnceOrMore);
  (void)in;
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.SocketLog.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-tls 1 t/in"));
  auto sub = std::async(std::launch::async, [&] { return Sub(broker, "-t t/out -q 1 -C 1 -W 10"); });
  ASSERT_TRUE(broker.Logged("t/out (QoS 1)"));
  out->SetValue("secure");
  EXPECT_EQ(sub.get(), "secure\n");
  EXPECT_EQ(Pub(broker, "-q 1 -t t/in -m back"), "");
  EXPECT_TRUE(Pump([&] { return rig.Log.Has("value back"); }));
}

// Without CleanSession the broker keeps the session: QoS 1 messages sent
// while the client is away, and across a restart of a broker that persists
// its sessions, all reach the read topic once the link is back, each once;
// a retained message reaches a read topic as it subscribes (and again as
// each link subscribes it again, as a broker sends it for every SUBSCRIBE).
TEST(MQTTClient, WithoutCleanSessionNoQoS1MessageIsLostWhileAwayOrAcrossARestart) {
  // The broker's store, removed after the broker (which writes it as it ends).
  struct TStore {
    TStore() {
      std::filesystem::create_directories(Dir);
      // Writable by the user a broker started as root runs as.
      std::filesystem::permissions(Dir, std::filesystem::perms::all);
    }
    ~TStore() { std::filesystem::remove_all(Dir); }
    const String Dir = "/tmp/mqtt-kv-store-" + std::to_string(::getpid()) + "/";
  } storeDir;
  const String& store = storeDir.Dir;
  TBroker broker("", "", "persistence true\npersistence_location " + store + "\n");
  ASSERT_TRUE(broker.Ready) << broker.LogText();
  EXPECT_EQ(Pub(broker, "-r -q 1 -t r/kept -m retained"), "");
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-session");
  rig.Client->SetCleanSession(false);
  rig.ReadTopic("q/t", OnceOrMore);
  rig.ReadTopic("r/kept", OnceOrMore);
  // The values of q/t, and whether the retained one came.
  const auto values = [&] {
    std::vector<String> out;
    for (const String& l : rig.Log.Snapshot())
      if (l.rfind("value ", 0) == 0 && l != "value retained") out.push_back(l.substr(6));
    return out;
  };
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("value retained"); })) << testing::PrintToString(rig.Log.Snapshot());
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return !rig.Client->IsConnected(); }));
  ASSERT_TRUE(broker.Logged("Client kv-session closed its connection."));
  EXPECT_EQ(Pub(broker, "-q 1 -t q/t -m away1"), "");
  EXPECT_EQ(Pub(broker, "-q 1 -t q/t -m away2"), "");
  rig.Socket->SetEnabled(true);
  // The link goes once the broker has nothing more to send on it (the
  // retained message follows its answer to the SUBSCRIBE): what comes into
  // a link closing resets it, and the broker then drops what it had not read
  // of it, the acknowledgements included, and sends those messages again.
  const auto retained = [&] {
    const std::vector<String> log = rig.Log.Snapshot();
    return size_t(std::count(log.begin(), log.end(), "value retained"));
  };
  ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected() && values().size() == 2 && retained() == 2; }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Client->SessionPresentOutputPin()->GetValue());
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return !rig.Client->IsConnected(); }));
  EXPECT_EQ(Pub(broker, "-q 1 -t q/t -m before-restart"), "");
  broker.Stop();
  broker.Start();
  ASSERT_TRUE(broker.Ready) << broker.LogText();
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected() && values().size() == 3; }))
      << testing::PrintToString(rig.Log.Snapshot()) << broker.LogText();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(values(), (std::vector<String>{"away1", "away2", "before-restart"}));
  rig.Socket->SetEnabled(false);
}

// Mended: without CleanSession and with no ClientID, each link made up an
// identifier of its own, so the broker's session (kept under the last one)
// was never taken up again: what came at QoS 1 while the client was away was
// lost, and the broker kept a session for every link. Now the identifier made
// for the first link serves the later ones; with CleanSession each link
// still gets a fresh one.
TEST(MQTTClient, WithoutCleanSessionAClientWithNoClientIDKeepsItsSession) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  for (const TMZMQTTVersion version : {V3_1, V3_1_1}) {
    SCOPED_TRACE(int(version));
    TClientRig rig(broker.Port);
    rig.Client->SetVersion(version);
    rig.Client->SetCleanSession(false);
    const String topic = "kept/" + std::to_string(int(version));
    rig.ReadTopic(topic, OnceOrMore);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
    const String first = rig.Client->LastClientID();
    ASSERT_TRUE(broker.Logged(first + " 1 " + topic));
    rig.Socket->SetEnabled(false);
    ASSERT_TRUE(broker.Logged("Client " + first + " closed its connection."));
    EXPECT_EQ(Pub(broker, "-q 1 -t " + topic + " -m away"), "");
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected() && rig.Log.Has("value away"); }))
        << testing::PrintToString(rig.Log.Snapshot());
    EXPECT_EQ(rig.Client->LastClientID(), first);
    // (A 3.1 CONNACK has no session-present flag.)
    EXPECT_EQ(rig.Client->SessionPresentOutputPin()->GetValue(), version == V3_1_1);
    // With CleanSession the next link is a new session under a new identifier.
    rig.Socket->SetEnabled(false);
    rig.Client->SetCleanSession(true);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected(); }));
    EXPECT_NE(rig.Client->LastClientID(), first);
    rig.Socket->SetEnabled(false);
  }
}

// Every kind of text a topic carries goes both ways byte for byte: numbers
// at their limits, an empty payload, a NUL inside, UTF-8, and payloads of
// 1 MB and more (the client's MaxPacketSize raised to take them); a message
// received twice reaches the handler twice. (The main thread is pumped
// throughout: the keep-alive pings tick there.)
TEST(MQTTClient, PayloadsOfEveryKindGoBothWaysWhole) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetClientID("kv-payloads");
  rig.Client->SetMaxPacketSize(4 * 1024 * 1024);
  TMZMQTTReadTextTopic* read = rig.ReadTopic("p/in", OnceOrMore);
  (void)read;
  Ref<TRZStringSourcePin> out = rig.WriteTopic("p/out", OnceOrMore);
  const std::vector<String> payloads = {"0",
                                        "-9223372036854775808",
                                        "18446744073709551615",
                                        "-1.7976931348623157e+308",
                                        "4.9406564584124654e-324",
                                        "",
                                        String("a\0b", 3),
                                        "gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93",
                                        String(1024 * 1024, 'x'),
                                        String(2 * 1024 * 1024 + 1, 'y'),
                                        "same"};
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-payloads 1 p/in"));
  const String count = std::to_string(payloads.size());
  auto sub = std::async(std::launch::async,
                        [&] { return Sub(broker, "-t p/out -q 1 -C " + count + " -W 20 -F '%l %x'"); });
  ASSERT_TRUE(broker.Logged("p/out (QoS 1)"));
  String expected;
  for (const String& p : payloads) {
    out->SetValue(p);
    expected += std::to_string(p.size()) + " ";
    for (unsigned char c : p) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      expected += hex;
    }
    expected += "\n";
  }
  ASSERT_TRUE(Pump([&] { return sub.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const String sent = sub.get();
  EXPECT_TRUE(sent == expected) << sent.substr(0, 400);
  // The broker's way back: each payload from a file, mosquitto_pub as the peer.
  const String file = "/tmp/mqtt-kv-payload-" + std::to_string(::getpid());
  for (const String& p : payloads) {
    {
      std::ofstream f(file, std::ios::binary);
      f.write(p.data(), std::streamsize(p.size()));
    }
    EXPECT_EQ(Pub(broker, "-q 1 -t p/in " + (p.empty() ? String("-n") : "-f " + file)), "");
  }
  EXPECT_EQ(Pub(broker, "-q 1 -t p/in -m same"), "");
  std::remove(file.c_str());
  ASSERT_TRUE(Pump([&] {
    size_t values = 0;
    for (const String& l : rig.Log.Snapshot()) values += l.rfind("value ", 0) == 0;
    return values >= payloads.size() + 1;
  })) << testing::PrintToString(rig.Log.Snapshot().size());
  std::vector<String> received;
  for (const String& l : rig.Log.Snapshot())
    if (l.rfind("value ", 0) == 0) received.push_back(l.substr(6));
  ASSERT_EQ(received.size(), payloads.size() + 1);
  EXPECT_EQ(received.back(), "same");
  for (size_t i = 0; i < payloads.size(); ++i)
    EXPECT_TRUE(received[i] == payloads[i]) << i << ": " << received[i].size() << " bytes";
  EXPECT_EQ(read->OutputPin()->GetValue(), "same");
  EXPECT_TRUE(rig.Client->IsConnected());
}

// Behind a server socket (a peer connects in and carries the link on to the
// broker) the client speaks over that connection. Its blocks came as
// transactions (the bytes and the connection), which the client dropped, and
// its CONNECT went at the server's start, to no connection: it never saw a
// CONNACK and stayed connecting. Now a connection's opening starts a link
// and its close ends the session.
TEST(MQTTClient, BehindAServerSocketItSpeaksOverTheConnectionThatComesIn) {
  TBroker broker;
  ASSERT_TRUE(broker.Ready);
  const SocketTest::THeldPort held;
  ASSERT_GT(held.Port, 0);
  TClientLog log;
  TOwned<TMZMQTTClient> client{TMZMQTTClient::Create(nullptr)}; // outlives the server, which delivers into it
  client->SetVersion(V3_1_1);
  client->SetClientID("kv-relayed");
  client->SetOnError(TWYErrorEvent(&log, &TClientLog::OnError));
  client->SetOnConnected(TNotifyEvent(&log, &TClientLog::Connected));
  client->SetOnDisconnected(TNotifyEvent(&log, &TClientLog::Disconnected));
  auto* read = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
  read->SetTopic("in/t");
  read->SetReciveDelivery(OnceOrMore);
  read->SetOnValueReceived(TWYTextEvent(&log, &TClientLog::Value));
  TOwned<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetBindAddress("127.0.0.1");
  server->SetPort(held.Port);
  ASSERT_TRUE(server->OutputPin()->Connect(client->InputPin()));
  ASSERT_TRUE(client->OutputPin()->Connect(server->InputPin()));
  server->SetEnabled(true);
  // The peer: connects to the server socket and to the broker, and relays
  // both ways until either side closes.
  SocketTest::TPythonPeer relay("import socket, sys, threading\n"
                                "b = socket.create_connection((\"127.0.0.1\", int(sys.argv[2])))\n"
                                "a = socket.create_connection((\"127.0.0.1\", int(sys.argv[1])))\n"
                                "print(\"ready\", flush=True)\n"
                                "def pipe(x, y):\n"
                                "    try:\n"
                                "        while True:\n"
                                "            d = x.recv(65536)\n"
                                "            if not d: break\n"
                                "            y.sendall(d)\n"
                                "    except OSError: pass\n"
                                "    for s in (x, y):\n"
                                "        try: s.shutdown(socket.SHUT_RDWR)\n"
                                "        except OSError: pass\n"
                                "t = threading.Thread(target=pipe, args=(b, a)); t.start()\n"
                                "pipe(a, b); t.join()\n",
                                std::to_string(held.Port) + " " + std::to_string(broker.Port));
  ASSERT_TRUE(relay.Started()) << "the relay connected";
  ASSERT_TRUE(Pump([&] { return client->IsConnected() && log.Has("connected"); }))
      << testing::PrintToString(log.Snapshot());
  ASSERT_TRUE(broker.Logged("kv-relayed 1 in/t")) << "subscribed at the CONNACK";
  EXPECT_EQ(Pub(broker, "-q 1 -t in/t -m relayed"), "");
  EXPECT_TRUE(Pump([&] { return log.Has("value relayed"); })) << testing::PrintToString(log.Snapshot());
  EXPECT_EQ(read->OutputPin()->GetValue(), "relayed");
  // The broker goes: the relay closes the connection, and the session ends.
  broker.Stop();
  relay.Close();
  EXPECT_TRUE(Pump([&] { return !client->IsConnected() && log.Has("disconnected"); }))
      << testing::PrintToString(log.Snapshot());
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  std::vector<String> errors;
  for (const String& l : log.Snapshot())
    if (l.rfind("error", 0) == 0) errors.push_back(l);
  EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
}

// What a diagram file holds for the client: the password only in the
// protected form (jq finds no other), the will, the topics; read back whole,
// and written again the same.
TEST(MQTTClient, ThePasswordIsStoredOnlyProtected) {
  TKeyFolderScope keys;
  TOwned<TMZMQTTClient> client(TMZMQTTClient::Create(nullptr));
  client->SetUserName("kv");
  client->SetPassword("s3cret-pass");
  client->Will()->SetTopic("w/t");
  client->Will()->SetDelivery(OnceOnly);
  auto* topic = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
  topic->SetTopic("a/+");
  topic->SetReciveDelivery(OnceOrMore);
  const String text = TJsonSerialize::ToJson(client.get())->ToJson(false);
  EXPECT_EQ(text.find("s3cret-pass"), String::npos) << text;
  const String stored = Jq(text, "[.. | .Password? // empty]");
  EXPECT_EQ(stored.rfind("[\"pinlace-protected:v1:", 0), 0u) << stored;
  EXPECT_EQ(Jq(text, "[.. | .Password? // empty] | length"), "1");
  EXPECT_EQ(Jq(text, "[.. | .ReciveDelivery? // empty]"), "[\"OnceOrMore\"]");
  TOwned<TMZMQTTClient> read(TMZMQTTClient::Create(nullptr));
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), read.get());
  EXPECT_EQ(read->Password(), "s3cret-pass");
  EXPECT_EQ(read->UserName(), "kv");
  EXPECT_EQ(read->Will()->Topic(), "w/t");
  EXPECT_EQ(read->Will()->Delivery(), OnceOnly);
  ASSERT_EQ(read->Topics()->GetCount(), 1);
  auto* back = dynamic_cast<TMZMQTTReadTextTopic*>(read->Topics()->GetItem(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Topic(), "a/+");
  EXPECT_EQ(back->ReciveDelivery(), OnceOrMore);
  // Written again, the client is the same document (undo compares documents:
  // a text that changed with every write made every report a step), and so is
  // the one read back.
  EXPECT_EQ(TJsonSerialize::ToJson(client.get())->ToJson(false), text);
  EXPECT_EQ(TJsonSerialize::ToJson(read.get())->ToJson(false), text);
}

// A diagram file gives back every property of the client and every topic,
// each kind in its order with its name and its own settings.
TEST(MQTTClient, EveryPropertyAndTopicComesBackFromADiagramFile) {
  TKeyFolderScope keys;
  TOwned<TMZMQTTClient> client(TMZMQTTClient::Create(nullptr));
  client->SetClientID("kv-stored");
  client->SetUserName("user");
  client->SetPassword("pw");
  client->Will()->SetTopic("w/t");
  client->Will()->SetMessage("bye");
  client->Will()->SetDelivery(OnceOrMore);
  client->SetRetryInterval(2500);
  client->SetKeepAliveInterval(200);
  client->SetVersion(V3_1_1);
  client->SetCleanSession(false);
  client->SetMaxPacketSize(268435455);
  auto* read = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
  read->SetName("Sensor");
  read->SetTopic("s/+/t");
  read->SetEnabled(false);
  read->SetRetain(false);
  read->SetReciveDelivery(OnceOnly);
  read->SetSynchronize(true);
  auto* write = static_cast<TMZMQTTWriteTextTopic*>(client->Topics()->Add(TMZMQTTWriteTextTopic::ClassInfo()));
  write->SetName("Lamp");
  write->SetTopic("l/set");
  write->SetRetain(false);
  write->SetSendDelivery(OnceOnly);
  auto* both =
      static_cast<TMZMQTTReadWriteTextTopic*>(client->Topics()->Add(TMZMQTTReadWriteTextTopic::ClassInfo()));
  both->SetName("Mode");
  both->SetTopic("m/#");
  both->SetSendDelivery(OnceOrMore);
  both->SetReciveDelivery(OnceOrMore);
  const String text = TJsonSerialize::ToJson(client.get())->ToJson(false);
  EXPECT_EQ(Jq(text, "[.. | .Topic? // empty | strings]"), "[\"w/t\",\"s/+/t\",\"l/set\",\"m/#\"]") << text;
  TOwned<TMZMQTTClient> back(TMZMQTTClient::Create(nullptr));
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), back.get());
  EXPECT_EQ(back->ClientID(), "kv-stored");
  EXPECT_EQ(back->UserName(), "user");
  EXPECT_EQ(back->Password(), "pw");
  EXPECT_EQ(back->Will()->Topic(), "w/t");
  EXPECT_EQ(back->Will()->Message(), "bye");
  EXPECT_EQ(back->Will()->Delivery(), OnceOrMore);
  EXPECT_EQ(back->RetryInterval(), 2500u);
  EXPECT_EQ(back->KeepAliveInterval(), 200u);
  EXPECT_EQ(back->Version(), V3_1_1);
  EXPECT_FALSE(back->CleanSession());
  EXPECT_EQ(back->MaxPacketSize(), 268435455u);
  ASSERT_EQ(back->Topics()->GetCount(), 3);
  auto* r = dynamic_cast<TMZMQTTReadTextTopic*>(back->Topics()->GetItem(0));
  auto* w = dynamic_cast<TMZMQTTWriteTextTopic*>(back->Topics()->GetItem(1));
  auto* b = dynamic_cast<TMZMQTTReadWriteTextTopic*>(back->Topics()->GetItem(2));
  ASSERT_TRUE(r && w && b);
  EXPECT_EQ(r->Name(), "Sensor");
  EXPECT_EQ(r->Topic(), "s/+/t");
  EXPECT_FALSE(r->Enabled());
  EXPECT_FALSE(r->Retain());
  EXPECT_EQ(r->ReciveDelivery(), OnceOnly);
  EXPECT_TRUE(r->Synchronize());
  EXPECT_EQ(w->Name(), "Lamp");
  EXPECT_EQ(w->Topic(), "l/set");
  EXPECT_TRUE(w->Enabled());
  EXPECT_FALSE(w->Retain());
  EXPECT_EQ(w->SendDelivery(), OnceOnly);
  EXPECT_EQ(b->Name(), "Mode");
  EXPECT_EQ(b->Topic(), "m/#");
  EXPECT_TRUE(b->Retain());
  EXPECT_EQ(b->SendDelivery(), OnceOrMore);
  EXPECT_EQ(b->ReciveDelivery(), OnceOrMore);
  EXPECT_EQ(TJsonSerialize::ToJson(back.get())->ToJson(false), text);
}

// ---------------------------------------------------------------------------
// A broker of our own, in Python: it answers the CONNECT, then plays one
// scenario and prints the first byte of each packet it received after it (hex).
// Where a scenario checks that nothing more comes, it reads on until the
// client's link ends: the test ends it once the client's timers have passed
// their resend interval on a clock the test moves (TMovedClock).

const char* const GFakeBroker =
    "import socket, sys, time\n"
    "port, scenario, ready = int(sys.argv[1]), sys.argv[2], sys.argv[3]\n"
    "srv = socket.socket(); srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "srv.bind((\"127.0.0.1\", port)); srv.listen(1); open(ready, \"w\").close()\n"
    "srv.settimeout(10); c, _ = srv.accept(); c.settimeout(0.2)\n"
    "buf = b\"\"\n"
    "def packet(until):\n"
    "    global buf\n"
    "    while time.time() < until:\n"
    "        if len(buf) >= 2:\n"
    "            n, m, i = 0, 1, 1\n"
    "            while i < len(buf):\n"
    "                n += (buf[i] & 127) * m; m *= 128\n"
    "                if not buf[i] & 128: break\n"
    "                i += 1\n"
    "            if i < len(buf) and len(buf) >= i + 1 + n:\n"
    "                p = buf[:i + 1 + n]; buf = buf[i + 1 + n:]; return p\n"
    "        try:\n"
    "            d = c.recv(65536)\n"
    "        except socket.timeout:\n"
    "            continue\n"
    "        if not d: return None\n"
    "        buf += d\n"
    "    return None\n"
    "assert packet(time.time() + 5)[0] == 0x10\n"
    "c.sendall(bytes([0x20, 2, 0, 0]))\n"
    "seen = []\n"
    "def listen(seconds, answer=None, done=lambda: False):\n"
    "    end = time.time() + seconds\n"
    "    while not done():\n"
    "        p = packet(end)\n"
    "        if p is None: return\n"
    "        seen.append(\"%02x\" % p[0])\n"
    "        if answer: answer(p)\n"
    "pub = lambda flags, i, t, m: bytes([0x30 | flags, 2 + len(t) + 2 + len(m), 0, len(t)]) + t + bytes([0, i]) + m\n"
    "if scenario == \"resend\":\n"
    "    def rec(p):\n"
    "        if p[0] == 0x34: c.sendall(bytes([0x50, 2]) + p[4 + p[3]:6 + p[3]])\n"
    "    listen(15, rec, lambda: seen.count(\"82\") >= 2 and \"3a\" in seen and seen.count(\"62\") >= 2)\n"
    "elif scenario == \"dup\":\n"
    "    c.sendall(pub(0x04, 7, b\"a/b\", b\"once\") + pub(0x0C, 7, b\"a/b\", b\"once\"))\n"
    "    end = time.time() + 5\n"
    "    while seen.count(\"50\") < 2:\n"
    "        p = packet(end)\n"
    "        if p is None: break\n"
    "        seen.append(\"%02x\" % p[0])\n"
    "    c.sendall(bytes([0x62, 2, 0, 7]))\n"
    "    listen(10, done=lambda: \"70\" in seen)\n"
    "    listen(10)\n"
    "elif scenario in (\"persist\", \"fresh\"):\n"
    "    def until(kind):\n"
    "        end = time.time() + 5\n"
    "        while True:\n"
    "            p = packet(end)\n"
    "            if p is None: return\n"
    "            seen.append(\"%02x\" % p[0])\n"
    "            if p[0] == kind: return\n"
    "    c.sendall(pub(0x04, 7, b\"a/b\", b\"once\"))\n"
    "    until(0x50)\n"
    "    c.close()\n"
    "    seen.append(\"|\")\n"
    "    c, _ = srv.accept(); c.settimeout(0.2); buf = b\"\"\n"
    "    assert packet(time.time() + 5)[0] == 0x10\n"
    "    if scenario == \"persist\": c.sendall(bytes([0x20, 2, 1, 0]) + pub(0x0C, 7, b\"a/b\", b\"once\"))\n"
    "    else: c.sendall(bytes([0x20, 2, 0, 0]) + pub(0x04, 7, b\"a/b\", b\"again\"))\n"
    "    until(0x50)\n"
    "    c.sendall(bytes([0x62, 2, 0, 7]))\n"
    "    until(0x70)\n"
    "elif scenario == \"inflight\":\n"
    "    def note(p):\n"
    "        i = 0\n"
    "        if p[0] & 0xF0 == 0x30 and p[0] & 6: i = p[4 + p[3]] * 256 + p[5 + p[3]]\n"
    "        elif p[0] == 0x62: i = p[2] * 256 + p[3]\n"
    "        seen.append(\"%02x:%d\" % (p[0], i)); return bytes([i >> 8, i & 255])\n"
    "    while True:\n"
    "        p = packet(time.time() + 5)\n"
    "        if p is None: break\n"
    "        i = note(p)\n"
    "        if p[0] == 0x34: c.sendall(bytes([0x50, 2]) + i)\n"
    "        if p[0] == 0x62: break\n"
    "    c.close(); seen.append(\"|\")\n"
    "    c, _ = srv.accept(); c.settimeout(0.2); buf = b\"\"\n"
    "    assert packet(time.time() + 5)[0] == 0x10\n"
    "    c.sendall(bytes([0x20, 2, 1, 0]))\n"
    "    while True:\n"
    "        p = packet(time.time() + 5)\n"
    "        if p is None: break\n"
    "        i = note(p)\n"
    "        if p[0] in (0x32, 0x3a): c.sendall(bytes([0x40, 2]) + i)\n"
    "        if p[0] == 0x62: c.sendall(bytes([0x70, 2]) + i)\n"
    "        if p[0] == 0x30: break\n"
    "elif scenario == \"connack2\":\n"
    "    p = packet(time.time() + 5); seen.append(\"%02x\" % p[0])\n"
    "    c.sendall(bytes([0x90, 3]) + p[2:4] + bytes([0]))\n"
    "    c.sendall(bytes([0x31, 10, 0, 3]) + b\"a/b\" + b\"kept!\")\n"
    "    c.sendall(bytes([0x20, 2, 0, 0]) + bytes([0x30, 10, 0, 3]) + b\"a/b\" + b\"after\")\n"
    "    listen(10)\n"
    "elif scenario == \"silent\":\n"
    "    listen(30)\n"
    "elif scenario == \"refuse\":\n"
    "    p = packet(time.time() + 5); seen.append(\"%02x\" % p[0])\n"
    "    c.sendall(bytes([0x90, 4]) + p[2:4] + bytes([0x80, 0x01]))\n"
    "    listen(10)\n"
    "elif scenario == \"oversize\":\n"
    "    try:\n"
    "        c.sendall(bytes([0x30, 0x80, 0x80, 0x80, 0x01]) + b\"x\" * 65536)\n"
    "    except OSError:\n"
    "        pass\n"
    "    listen(10, done=lambda: \"e0\" in seen)\n"
    "    listen(10)\n"
    "print(\" \".join(seen))\n";

struct TFakeBroker {
  explicit TFakeBroker(const String& AScenario) {
    Ready = "/tmp/kv-fake-broker-" + std::to_string(::getpid()) + "-" + std::to_string(Port);
    std::filesystem::remove(Ready);
    const String args = std::to_string(Port) + " " + AScenario + " " + Ready;
    Output = std::async(std::launch::async, [args] { return RunPython(GFakeBroker, args); });
    Listening = Pump([&] { return std::filesystem::exists(Ready); });
  }
  ~TFakeBroker() { std::filesystem::remove(Ready); }
  SocketTest::THeldPort Held; // the script binds it with SO_REUSEADDR
  int32_t Port = Held.Port;
  String Ready;
  std::future<String> Output;
  bool Listening = false;
};

// The default time source moved by the test: timers made meanwhile tick on
// the main-thread queue as it passes.
struct TMovedClock {
  TMovedClock() { SetDefaultTimeSource(Ref<ITimeSource>(Time)); }
  ~TMovedClock() { SetDefaultTimeSource(nullptr); }
  void Advance(int32_t AMs) {
    for (int32_t i = 0; i < AMs; i += 10) {
      Time->AdvanceMs(10);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  Ref<TManualTimeSource> Time{TManualTimeSource::Create()};
};

// Whether the client sent a packet whose first byte is AFirst.
bool SentPacket(TByteSink& ASent, uint8_t AFirst) {
  for (const std::vector<uint8_t>& b : ASent.Buffers())
    if (!b.empty() && b[0] == AFirst) return true;
  return false;
}

TEST(MQTTClient, ResendsKeepTheirFixedFlagsIn311) {
  TFakeBroker broker("resend");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetRetryInterval(400);
  rig.ReadTopic("s/t", OnceOrMore);
  Ref<TRZStringSourcePin> q1 = rig.WriteTopic("p/1", OnceOrMore);
  Ref<TRZStringSourcePin> q2 = rig.WriteTopic("p/2", OnceOnly);
  q1->SetValue("one");
  q2->SetValue("two");
  rig.Socket->SetEnabled(true);
  // The broker answers only the QoS 2 PUBLISH (PUBREC); all else waits.
  String seen;
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  seen = broker.Output.get();
  std::vector<String> bytes;
  for (size_t at = 0; at + 2 <= seen.size(); at += 3) bytes.push_back(seen.substr(at, 2));
  ASSERT_GE(bytes.size(), 4u) << seen;
  EXPECT_EQ(std::vector<String>(bytes.begin(), bytes.begin() + 3), (std::vector<String>{"82", "32", "34"})) << seen;
  EXPECT_GE(std::count(bytes.begin(), bytes.end(), "82"), 2) << "SUBSCRIBE resent as 82: " << seen;
  EXPECT_GE(std::count(bytes.begin(), bytes.end(), "3a"), 1) << "PUBLISH resent with DUP: " << seen;
  EXPECT_GE(std::count(bytes.begin(), bytes.end(), "62"), 2) << "PUBREL resent as 62: " << seen;
  for (const char* never : {"8a", "6a", "3c"}) EXPECT_EQ(std::count(bytes.begin(), bytes.end(), never), 0) << seen;
}

TEST(MQTTClient, ARepeatedQoS2MessageIsDeliveredOnce) {
  TMovedClock clock;
  TFakeBroker broker("dup");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  TByteSink sent;
  ASSERT_TRUE(rig.Client->OutputPin()->Connect(sent.In.Get()));
  rig.Client->SetVersion(V3_1_1);
  // No ping and no resent SUBSCRIBE within the steps below: only a PUBREC
  // resend (10 s) could show.
  rig.Client->SetKeepAliveInterval(200);
  rig.Client->SetRetryInterval(60000);
  rig.ReadTopic("a/b", OnceOnly);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return SentPacket(sent, 0x70); })) << "PUBCOMP";
  clock.Advance(11000); // past the PUBREC's resend interval
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const String seen = broker.Output.get();
  EXPECT_EQ(seen.substr(seen.find("50")), "50 50 70\n") << "PUBREC for each copy, PUBCOMP after PUBREL: " << seen;
  ProcessMainThreadExecuteQueueAll();
  const std::vector<String> log = rig.Log.Snapshot();
  EXPECT_EQ(std::count(log.begin(), log.end(), "value once"), 1) << testing::PrintToString(log);
}

// Without CleanSession: the broker resends a QoS 2 message on the next link
// when its PUBREC was lost with the first ("persist"). It is not delivered
// again, and the broker's PUBREL, which no PUBREC of this link awaits, still
// gets its PUBCOMP. A broker that kept no session ("fresh") may give the
// identifier to a new message, which is delivered.
TEST(MQTTClient, AQoS2MessageResentOnTheNextLinkIsDeliveredOnce) {
  struct TCase {
    const char* Scenario;
    std::vector<String> Values;
  };
  for (const TCase& c : {TCase{"persist", {"value once"}}, TCase{"fresh", {"value once", "value again"}}}) {
    SCOPED_TRACE(c.Scenario);
    TFakeBroker broker(c.Scenario);
    ASSERT_TRUE(broker.Listening);
    TClientRig rig(broker.Port);
    rig.Client->SetVersion(V3_1_1);
    rig.Client->SetCleanSession(false);
    rig.Client->SetClientID("kv-persist");
    rig.ReadTopic("a/b", OnceOnly);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Log.Has("value once"); })) << testing::PrintToString(rig.Log.Snapshot());
    ASSERT_TRUE(Pump([&] { return !rig.Socket->Socket()->GetActive(); })) << "the broker ends the first link";
    rig.Socket->SetEnabled(false);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const String seen = broker.Output.get();
    EXPECT_EQ(seen.substr(seen.find('|')), "| 82 50 70\n") << "PUBREC, and PUBCOMP after PUBREL: " << seen;
    ProcessMainThreadExecuteQueueAll();
    std::vector<String> values;
    for (const String& l : rig.Log.Snapshot())
      if (l.rfind("value ", 0) == 0) values.push_back(l);
    EXPECT_EQ(values, c.Values);
  }
}

// Mended: without CleanSession the broker keeps the session over a link that
// ends, and so does the client now: a QoS 1 publish not yet acknowledged and
// the PUBREL of a QoS 2 one go again after the next CONNACK, with their own
// identifiers (the PUBLISH with DUP), before anything newer. They were
// dropped with the link, and their values lost. With CleanSession nothing
// of the last link is sent again, as its session ended with it.
TEST(MQTTClient, WithoutCleanSessionWhatALinkLeftUnacknowledgedGoesAgain) {
  struct TCase {
    bool CleanSession;
    const char* Seen;
  };
  for (const TCase& c : {TCase{false, "32:1 34:2 62:2 | 3a:1 62:2 30:0\n"}, TCase{true, "32:1 34:2 62:2 | 30:0\n"}}) {
    SCOPED_TRACE(c.CleanSession);
    TMovedClock clock; // no resend falls due: only the next link sends again
    TFakeBroker broker("inflight");
    ASSERT_TRUE(broker.Listening);
    TClientRig rig(broker.Port);
    rig.Client->SetVersion(V3_1_1);
    rig.Client->SetCleanSession(c.CleanSession);
    rig.Client->SetClientID("kv-inflight");
    Ref<TRZStringSourcePin> q1 = rig.WriteTopic("p/1", OnceOrMore);
    Ref<TRZStringSourcePin> q2 = rig.WriteTopic("p/2", OnceOnly);
    Ref<TRZStringSourcePin> last = rig.WriteTopic("p/end", OnceOrLess);
    q1->SetValue("one");
    q2->SetValue("two");
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
    ASSERT_TRUE(Pump([&] { return !rig.Socket->Socket()->GetActive() && !rig.Client->IsConnected(); }))
        << "the broker ends the first link";
    rig.Socket->SetEnabled(false);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(Pump([&] { return rig.Client->IsConnected(); })) << testing::PrintToString(rig.Log.Snapshot());
    last->SetValue("end");
    ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(broker.Output.get(), c.Seen);
    EXPECT_TRUE(Pump([&] { return !rig.Client->IsConnecting(); })) << "every request answered";
  }
}

// Mended: a second CONNACK on one link (a broker answers a CONNECT once)
// made the client subscribe its read topics again, so the broker sent their
// retained messages a second time, and OnConnected fired twice. Now a
// CONNACK no CONNECT awaits is ignored.
TEST(MQTTClient, ACONNACKNoCONNECTAwaitsIsIgnored) {
  TFakeBroker broker("connack2");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.ReadTopic("a/b", OnceOrLess);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("value after"); })) << testing::PrintToString(rig.Log.Snapshot());
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(broker.Output.get(), "82\n") << "one SUBSCRIBE";
  ProcessMainThreadExecuteQueueAll();
  // The events come on the main thread, the values on the socket's: each counted.
  const std::vector<String> log = rig.Log.Snapshot();
  for (const char* line : {"connected", "value kept!", "value after", "disconnected"})
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line << " " << testing::PrintToString(log);
}

// Mended: a broker that stops answering (its host gone with no close of the
// link) is found out by the keep-alive limit (KeepAliveInterval x 5 + 2 s
// without data). The client only sent a stop, which a client socket does not
// take, so it stayed connected for ever, pinging and publishing into the dead
// link with no report; now the session ends there: reported, OnDisconnected,
// no more pings, and a later publish is held for the next link.
TEST(MQTTClient, ABrokerThatFallsSilentEndsTheSessionAtTheKeepAliveLimit) {
  TMovedClock clock;
  TFakeBroker broker("silent");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  TByteSink sent;
  ASSERT_TRUE(rig.Client->OutputPin()->Connect(sent.In.Get()));
  rig.Client->SetVersion(V3_1_1);
  rig.Client->SetKeepAliveInterval(1);
  Ref<TRZStringSourcePin> out = rig.WriteTopic("p/t", OnceOrMore);
  const auto pings = [&] {
    const std::vector<std::vector<uint8_t>> packets = sent.Buffers();
    return std::count(packets.begin(), packets.end(), std::vector<uint8_t>{0xC0, 0x00});
  };
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitConnected()) << testing::PrintToString(rig.Log.Snapshot());
  clock.Advance(6900);
  EXPECT_TRUE(rig.Client->IsConnected()) << "within the limit";
  clock.Advance(200);
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Keep Alive Timeout 0") && rig.Log.Has("disconnected"); }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_FALSE(rig.Client->IsConnected());
  const auto pinged = pings();
  EXPECT_GE(pinged, 6);
  out->SetValue("later");
  clock.Advance(3000);
  EXPECT_EQ(pings(), pinged) << "the keep-alive stopped";
  EXPECT_FALSE(SentPacket(sent, 0x32)) << "the publish is held, not sent into the dead link";
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const String seen = broker.Output.get();
  EXPECT_EQ(seen.find("32"), String::npos) << seen;
  const std::vector<String> log = rig.Log.Snapshot();
  EXPECT_EQ(std::count(log.begin(), log.end(), "disconnected"), 1) << testing::PrintToString(log);
}

// Mended: a broker refuses a subscription with the SUBACK's failure code
// (0x80), as one does for a filter the login may not read. The client took
// it for granted and reported nothing, and the read topic stayed quiet for
// ever; now the refused filter is reported, and only it.
TEST(MQTTClient, ARefusedSubscriptionIsReported) {
  TFakeBroker broker("refuse");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  rig.Client->SetVersion(V3_1_1);
  rig.ReadTopic("denied/t", OnceOrMore);
  rig.ReadTopic("granted/t", OnceOrMore);
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Subscription Refused: denied/t 0"); }))
      << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.Client->IsConnected());
  EXPECT_FALSE(rig.Client->IsConnecting()) << "the SUBACK ended the request";
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(broker.Output.get(), "82\n");
  ProcessMainThreadExecuteQueueAll();
  std::vector<String> errors;
  for (const String& l : rig.Log.Snapshot())
    if (l.rfind("error", 0) == 0) errors.push_back(l);
  EXPECT_EQ(errors, std::vector<String>{"error Subscription Refused: denied/t 0"});
}

TEST(MQTTClient, AnOversizedPacketIsAProtocolError) {
  TMovedClock clock;
  TFakeBroker broker("oversize");
  ASSERT_TRUE(broker.Listening);
  TClientRig rig(broker.Port);
  TByteSink sent;
  ASSERT_TRUE(rig.Client->OutputPin()->Connect(sent.In.Get()));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(Pump([&] { return rig.Log.Has("error Bad Packet Size 0"); })) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_FALSE(rig.Client->IsConnected());
  ASSERT_TRUE(Pump([&] { return SentPacket(sent, 0xE0); })) << "DISCONNECT";
  clock.Advance(11000); // past every resend interval
  rig.Socket->SetEnabled(false);
  ASSERT_TRUE(Pump([&] { return broker.Output.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(broker.Output.get(), "e0\n") << "DISCONNECT, then nothing more";
}

// The kept inputs of the mqtt_client fuzz target, replayed.
TEST(MQTTClientFuzzCorpus, EveryKeptInputReplays) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(String(KV_FUZZ_CORPUS) + "/mqtt_client")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const TBytes data{std::istreambuf_iterator<char>(in), {}};
    Fuzz::FuzzMQTTClient(data.data(), data.size());
    ++count;
  }
  EXPECT_GE(count, 15u);
}

// A connected client with two read topics that both match a/b (a/+ and
// a/#), each with AOnValue: the rig of the handlers that free the client.
struct TTwoTopicsRig {
  TTwoTopicsRig(const String& AClientID, bool ASynchronize, const TWYTextEvent& AOnValue)
      : ClientID(AClientID), Rig(Broker.Port) {
    Rig.Client->SetVersion(V3_1_1);
    Rig.Client->SetClientID(AClientID);
    for (const char* filter : {"a/+", "a/#"}) {
      TMZMQTTReadTextTopic* topic = Rig.ReadTopic(filter, OnceOrLess);
      topic->SetSynchronize(ASynchronize);
      topic->SetOnValueReceived(AOnValue);
      Topics.push_back(topic);
    }
  }
  // Connects, and waits until the broker has both subscriptions.
  bool Connect() {
    Rig.Socket->SetEnabled(true);
    return Rig.WaitConnected() && Broker.Logged(ClientID + " 0 a/#");
  }
  String ClientID;
  TBroker Broker;
  TClientRig Rig;
  std::vector<TMZMQTTReadTextTopic*> Topics;
};

// A read topic's OnValueReceived (not synchronized: on the socket's receive
// thread) that frees the client, with two topics matching the message: the
// free goes through and the other topic gets nothing (its handler was called
// with the client gone).
TEST(MQTTClient, AValueHandlerMayFreeTheClient) {
  struct THandler {
    TMZMQTTClient* Client = nullptr;
    std::atomic<int32_t> Calls{0};
    std::atomic<bool> Freed{false};
    void Value(TObject*, const String&) {
      if (++Calls > 1) return;
      Client->Free();
      Freed = true;
    }
  } handler;
  TTwoTopicsRig two("kv-freed", false, TWYTextEvent(&handler, &THandler::Value));
  ASSERT_TRUE(two.Broker.Ready) << "mosquitto listens";
  handler.Client = two.Rig.Client.get(); // before the receive thread reads it
  ASSERT_TRUE(two.Connect()) << testing::PrintToString(two.Rig.Log.Snapshot());
  (void)two.Rig.Client.release(); // freed by the handler
  EXPECT_EQ(Pub(two.Broker, "-t a/b -m hello"), "");
  ASSERT_TRUE(Pump([&] { return handler.Freed.load(); })) << "the free from the handler ends";
  two.Rig.Socket->SetEnabled(false); // the receive thread has left the message
  EXPECT_EQ(handler.Calls.load(), 1);
}

// The same with Synchronize (the handlers queued to the main thread): two
// topics matching each message and a second message queued behind the
// first; the free from the first handler drops what was queued for the gone
// client, so no handler follows it.
TEST(MQTTClient, ASynchronizedValueHandlerMayFreeTheClient) {
  struct THandler {
    TMZMQTTClient* Client = nullptr;
    int32_t Calls = 0;
    void Value(TObject*, const String&) {
      if (++Calls == 1) Client->Free();
    }
  } handler;
  TTwoTopicsRig two("kv-freed-sync", true, TWYTextEvent(&handler, &THandler::Value));
  ASSERT_TRUE(two.Broker.Ready) << "mosquitto listens";
  handler.Client = two.Rig.Client.get();
  ASSERT_TRUE(two.Connect()) << testing::PrintToString(two.Rig.Log.Snapshot());
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(MainThreadExecutePending(), 0u);
  EXPECT_EQ(Pub(two.Broker, "-t a/b -m one"), "");
  EXPECT_EQ(Pub(two.Broker, "-t a/c -m two"), "");
  // Both messages reach both topics (their handlers queued) before the main
  // thread runs a handler.
  ASSERT_TRUE(KVWaitUntil([] { return MainThreadExecutePending() >= 4u; }));
  EXPECT_EQ(two.Topics[0]->OutputPin()->GetValue(), "two");
  EXPECT_EQ(two.Topics[1]->OutputPin()->GetValue(), "two");
  (void)two.Rig.Client.release(); // freed by the handler
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(handler.Calls, 1);
  two.Rig.Socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(handler.Calls, 1);
}

// A receiver of a read topic's pin that frees the client (on the receive
// thread), with two topics matching the message, both with an
// OnValueReceived: the free goes through, and neither the freeing topic's
// handler nor the other topic is reached for the gone client.
TEST(MQTTClient, AReceiverOfATopicsValueMayFreeTheClient) {
  struct THandler {
    TMZMQTTClient* Client = nullptr;
    std::atomic<int32_t> Received{0}, Calls{0};
    std::atomic<bool> Freed{false};
    void Value(TObject*, const String&) { ++Calls; }
  } handler;
  TTwoTopicsRig two("kv-freed-pin", false, TWYTextEvent(&handler, &THandler::Value));
  ASSERT_TRUE(two.Broker.Ready) << "mosquitto listens";
  handler.Client = two.Rig.Client.get();
  std::vector<Ref<TRZStringSinkPin>> sinks;
  for (TMZMQTTReadTextTopic* topic : two.Topics) {
    sinks.push_back(TRZStringSinkPin::Create(nullptr, nullptr, [&handler](TRZBasicPin*, const String&, bool AOnConnect) {
      if (AOnConnect || ++handler.Received > 1) return;
      handler.Client->Free();
      handler.Freed = true;
    }));
    ASSERT_TRUE(topic->OutputPin()->Connect(sinks.back().Get()));
  }
  ASSERT_TRUE(two.Connect()) << testing::PrintToString(two.Rig.Log.Snapshot());
  (void)two.Rig.Client.release(); // freed by the receiver
  EXPECT_EQ(Pub(two.Broker, "-t a/b -m hello"), "");
  ASSERT_TRUE(Pump([&] { return handler.Freed.load(); })) << "the free from the receiver ends";
  two.Rig.Socket->SetEnabled(false); // the receive thread has left the message
  EXPECT_EQ(handler.Received.load(), 1);
  EXPECT_EQ(handler.Calls.load(), 0);
}

// A receiver of a read topic's pin that deletes that topic (on the receive
// thread): the deleted topic's handler is not called, and the other topic
// matching the message still gets it.
TEST(MQTTClient, AReceiverOfATopicsValueMayDeleteTheTopic) {
  struct THandler {
    std::atomic<int32_t> Calls{0};
    std::vector<TObject*> Senders;
    void Value(TObject* ASender, const String&) {
      Senders.push_back(ASender);
      ++Calls;
    }
  } handler;
  TTwoTopicsRig two("kv-deleted-pin", false, TWYTextEvent(&handler, &THandler::Value));
  ASSERT_TRUE(two.Broker.Ready) << "mosquitto listens";
  TMZMQTTClient* client = two.Rig.Client.get();
  TObject* kept = two.Topics[1];
  std::atomic<bool> gone{false};
  Ref<TRZStringSinkPin> sink(TRZStringSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const String&, bool AOnConnect) {
    if (AOnConnect || gone.exchange(true)) return;
    client->Topics()->Delete(client->Topics()->IndexOf(two.Topics[0]));
  }));
  ASSERT_TRUE(two.Topics[0]->OutputPin()->Connect(sink.Get()));
  ASSERT_TRUE(two.Connect()) << testing::PrintToString(two.Rig.Log.Snapshot());
  EXPECT_EQ(Pub(two.Broker, "-t a/b -m hello"), "");
  ASSERT_TRUE(Pump([&] { return handler.Calls.load() == 1; })) << "the kept topic gets the message";
  two.Rig.Socket->SetEnabled(false); // the receive thread has left the message
  EXPECT_TRUE(gone.load());
  EXPECT_EQ(handler.Calls.load(), 1);
  EXPECT_EQ(handler.Senders, std::vector<TObject*>{kept});
  EXPECT_EQ(client->Topics()->GetCount(), 1);
}

} // namespace
} // namespace Korvane::LinkoraTest
