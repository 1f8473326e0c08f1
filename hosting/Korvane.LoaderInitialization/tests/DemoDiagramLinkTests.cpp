// The demos of the links to the outside (serial packets, the MQTT bridge)
// and how each is built, and their headless runs against real peers started
// by the test.
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "DemoDiagramSupport.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"
#include "MQTTTestSupport.h"
#include "MZClientSocket.h"
#include "MZComPort.h"
#include "MZMQTTClient.h"
#include "MZPacket.h"
#include "SerialTestSupport.h"
#include "WYExternalComponents.h"
#include "WaitTestSupport.h"

namespace Korvane::demotest {
namespace {

// Builds two link diagrams in code, then tests that load saved diagrams headless and drive them
// from outside. A test finds the external components by name, pushes operations in with
// PerformCallback and collects what arrives through a callback attached to the outputs. While it
// waits for outputs it drains the main thread queue itself, since the test occupies that thread.
// The demo runs load a copy of the demo file with only its Port values replaced, so component
// names and topics here must match the ones the tests use.
const TDemo LinkDemoList[] = {
    // Values from outside framed into packets (marker AA 55, checksum) onto
    // a serial port; packets read from the port come out as values. The
    // port is a placeholder: a run sets it to a real one.
    {"SerialPackets.rzx",
     [](TDemoUnit& U) {
       auto* ii = U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {48, 48});
       auto* ri = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 160});
       auto* packet = U.Add<TMZPacket>("Packet", {256, 96});
       auto* port = U.Add<TMZComPort>("ComPort", {464, 96});
       auto* unpacket = U.Add<TMZUnpacket>("Unpacket", {672, 96});
       auto* io = U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {880, 48});
       auto* ro = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {880, 160});
       port->SetPort("ttyS0");
       // The two classes meet only in their common base, hence the casts. Both ends need the same
       // marker, or the unpacker would look for a different start than the packer writes.
       for (auto* c : {static_cast<TMZBasicPpacketUnpacket*>(packet), static_cast<TMZBasicPpacketUnpacket*>(unpacket)})
         c->HeadMarker()->SetMarker({0xAA, 0x55});
       // Elements lie in the packet in the order they are added: the integer's 4 bytes, then the
       // real's 8. The unpacket elements below follow the same order, and the serial test's byte
       // strings rely on it.
       auto* pi = static_cast<TMZIntegerBinaryPacketElement*>(packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo()));
       auto* pr = static_cast<TMZRealBinaryPacketElement*>(packet->Elements()->Add(TMZRealBinaryPacketElement::ClassInfo()));
       auto* ui = static_cast<TMZIntegerBinaryUnpacketElement*>(unpacket->Elements()->Add(TMZIntegerBinaryUnpacketElement::ClassInfo()));
       auto* ur = static_cast<TMZRealBinaryUnpacketElement*>(unpacket->Elements()->Add(TMZRealBinaryUnpacketElement::ClassInfo()));
       // ASSERT_TRUE leaves only this lambda when a connection is refused, so the wires after it
       // are then not made.
       ASSERT_TRUE(ii->OutputPin()->Connect(pi->InputPin()));
       ASSERT_TRUE(ri->OutputPin()->Connect(pr->InputPin()));
       ASSERT_TRUE(packet->OutputPin()->Connect(port->InputPin()));
       ASSERT_TRUE(port->OutputPin()->Connect(unpacket->InputPin()));
       ASSERT_TRUE(ui->OutputPin()->Connect(io->InputPin()));
       ASSERT_TRUE(ur->OutputPin()->Connect(ro->InputPin()));
     }},
    // Texts from outside published to a broker, and a subscription's texts
    // back out: the MQTT client between a client socket's pins. Host and
    // port are placeholders: a run points them at a broker.
    {"MqttBridge.rzx",
     [](TDemoUnit& U) {
       auto* in = U.Add<TWYExternalStringValueInput>("ExternalStringValueInput", {48, 48});
       auto* client = U.Add<TMZMQTTClient>("MQTTClient", {256, 96});
       auto* socket = U.Add<TMZClientSocket>("ClientSocket", {464, 96});
       auto* out = U.Add<TWYExternalStringValueOutput>("ExternalStringValueOutput", {464, 224});
       socket->SetHost("127.0.0.1");
       // The test replaces this number but not the host, so its broker has to listen on the
       // loopback address.
       socket->SetPort(1883);
       auto* write = static_cast<TMZMQTTWriteTextTopic*>(client->Topics()->Add(TMZMQTTWriteTextTopic::ClassInfo()));
       write->SetName("ToBroker");
       // Topic names are seen from the diagram: it publishes on pinlace/out and subscribes to
       // pinlace/in, so the test's outside programs use them the other way round.
       write->SetTopic("pinlace/out");
       auto* read = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
       read->SetName("FromBroker");
       read->SetTopic("pinlace/in");
       ASSERT_TRUE(in->OutputPin()->Connect(write->InputPin()));
       // The client does no networking through these pins by itself: its bytes go out to the
       // socket, and the socket's received bytes come back in, so the bridge needs both wires.
       ASSERT_TRUE(client->OutputPin()->Connect(socket->InputPin()));
       ASSERT_TRUE(socket->OutputPin()->Connect(client->InputPin()));
       ASSERT_TRUE(read->OutputPin()->Connect(out->InputPin()));
     }},
};

} // namespace

// The span points into the static table and copies nothing, so it stays valid after the call.
std::span<const TDemo> LinkDemos() { return LinkDemoList; }

// Lists the class of each component the two demos add, so a component added to a demo belongs here
// too. Packet elements and topics are created through their owners and are not listed.
void RegisterLinkClasses() {
  RegisterClasses({ClassOf<TWYExternalIntegerValueInput>(), ClassOf<TWYExternalRealValueInput>(),
                   ClassOf<TWYExternalIntegerValueOutput>(), ClassOf<TWYExternalRealValueOutput>(), ClassOf<TMZPacket>(),
                   ClassOf<TMZComPort>(), ClassOf<TMZUnpacket>(), ClassOf<TWYExternalStringValueInput>(),
                   ClassOf<TWYExternalStringValueOutput>(), ClassOf<TMZMQTTClient>(), ClassOf<TMZClientSocket>()});
}

namespace {

// A value of each type unlike its default.
double ExternalSample(double) { return -2.5; }
// The argument only selects the overload, as in ExternalSample(T{}). The floating-point samples
// are exact in binary, so the test can compare them with plain equality.
float ExternalSample(float) { return 1.5f; }
int32_t ExternalSample(int32_t) { return -7; }
// Above the int32_t maximum of 2147483647, so a trip through a signed 32-bit value would show.
uint32_t ExternalSample(uint32_t) { return 4000000000u; }
// Minus 2 to the 40th has 32 zero low bits, so cutting it to 32 bits would give 0.
int64_t ExternalSample(int64_t) { return -(int64_t(1) << 40); }
// One more than the largest int64_t, so a signed reading would turn it negative.
uint64_t ExternalSample(uint64_t) { return uint64_t(1) << 63; }
// The parts differ in size and sign, so swapping or dropping one shows.
TRZComplex ExternalSample(TRZComplex) { return TRZComplex(1, -2); }
String ExternalSample(String) { return "text"; }

// Each of the 34 external components in one diagram, every input wired to the
// output of its kind, saved and loaded as a host loads it: the wires come back
// and carry what the host pushes.
TEST_F(DemoDiagrams, EveryExternalComponentSavesAndLoadsWiredAndCarriesWhatAHostPushes) {
// The kind lists call the macro they are given once for each entry. These take the name, ignore
// the entry's other arguments and end in a comma, so the expansions join into one initializer
// list.
#define WY_EXTERNAL_TEST_CLASSES(Kind, ...) ClassOf<TWYExternal##Kind##Input>(), ClassOf<TWYExternal##Kind##Output>(),
#define WY_EXTERNAL_TEST_VALUE_CLASSES(Kind, ...)                                                                    \
  ClassOf<TWYExternal##Kind##ValueInput>(), ClassOf<TWYExternal##Kind##ValueOutput>(),
  RegisterClasses({WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_TEST_CLASSES)
                       WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_TEST_VALUE_CLASSES)});
  const String saved = (Folder / "Externals.rzx").string();
  {
    // The editing unit lives only in this block. It is torn down before the load below, so what
    // the run finds can come only from the file.
    TDemoUnit unit;
    int row = 0;
// Puts an input and its output on one row and wires them. The row grows only after the statement,
// so both components read the same value: row 0 lies at 48, row 1 at 112, and the 17th pair at 48
// + 64 * 16 = 1072.
#define WY_EXTERNAL_TEST_BUFFER_PAIR(Kind, ...)                                                                      \
  ASSERT_TRUE(unit.Add<TWYExternal##Kind##Input>("External" #Kind "Input", {48, 48 + 64 * row})                      \
                  ->OutputPin()                                                                                      \
                  ->Connect(unit.Add<TWYExternal##Kind##Output>("External" #Kind "Output", {464, 48 + 64 * row})     \
                                ->InputPin()));                                                                      \
  ++row;
#define WY_EXTERNAL_TEST_VALUE_PAIR(Kind, ...)                                                                       \
  ASSERT_TRUE(unit.Add<TWYExternal##Kind##ValueInput>("External" #Kind "ValueInput", {48, 48 + 64 * row})            \
                  ->OutputPin()                                                                                      \
                  ->Connect(unit.Add<TWYExternal##Kind##ValueOutput>("External" #Kind "ValueOutput",                  \
                                                                      {464, 48 + 64 * row})                          \
                                ->InputPin()));                                                                      \
  ++row;
    // Both lists share the row counter, so the value pairs continue below the buffer pairs.
    WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_TEST_BUFFER_PAIR)
    WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_TEST_VALUE_PAIR)
    ASSERT_TRUE(unit.Files()->Save(DemoProduct, saved)) << unit.Errors;
  }
  // With -e, jq exits with 0 only if its last result is neither false nor null, so a wrong count
  // makes the command fail. The search walks the whole file at any depth, and the question mark
  // skips objects whose Type cannot be read.
  EXPECT_EQ(std::system(("jq -e '[.. | objects | select(.Type? == \"Component\")] | length == 34' '" + saved +
                         "' > /dev/null")
                            .c_str()),
            0);
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(saved));
  // Runs the calls queued for the main thread between checks of the condition. Without that, a
  // result delivered through the queue would not arrive while the test waits.
  const auto pump = [](const std::function<bool()>& APred) {
    return KVWaitUntil(APred, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::yield();
    });
  };
  // Each pair: the output's callback attached, what is pushed into the input
  // checked at the output, the callback taken off again.
  const auto pair = [&](const String& AInput, const String& AOutput,
                        const std::vector<Ref<IRZNotifyOperation>>& APushed, size_t AExpected,
                        const std::function<void(const std::vector<Ref<IRZNotifyOperation>>&)>& ACheck) {
    // The macros below call this helper for each kind from the same few lines, so the trace names
    // the pair a failure belongs to.
    SCOPED_TRACE(AInput);
    // The components carry the base name given to Add plus a number, here 1 because each name is
    // used once: ExternalInt64ValueInput would become ExternalInt64ValueInput1.
    auto* in = run.Get<TRZSBasicExternalInput>(AInput + "1");
    auto* out = run.Get<TRZSBasicExternalOutput>(AOutput + "1");
    ASSERT_TRUE(in && out);
    Ref<TAnyValues> seen(TAnyValues::Create());
    // The callback is a second reference to the same collector. The removal below passes the same
    // object, so that it matches this registration.
    out->AddExternalCallback(Ref<IRZLExternalCallback>(seen.Get()));
    for (const Ref<IRZNotifyOperation>& op : APushed) in->PerformCallback(nullptr, nullptr, nullptr, op, {});
    // Waiting for at least the expected count ends the wait even when too many operations arrive.
    // The exact comparison after it then reports the surplus.
    EXPECT_TRUE(pump([&] { return seen->OperationSnapshot().size() >= AExpected; }));
    // One snapshot serves both the count and the content check, so they judge the same set of
    // operations.
    const std::vector<Ref<IRZNotifyOperation>> got = seen->OperationSnapshot();
    ASSERT_EQ(got.size(), AExpected);
    ACheck(got);
    out->RemoveExternalCallback(Ref<IRZLExternalCallback>(seen.Get()));
  };
// Sends a start, one buffer and a stop, and expects these three in that order. The braces keep
// data and bytes local, so the macro can expand several times in one function.
#define WY_EXTERNAL_TEST_BUFFER_RUN(Kind, TBuf, TBufClass, ...)                                                      \
  {                                                                                                                  \
    Ref<IWYData> data = TBufClass::CreateSize(16)->GetDataIntf();                                                    \
    Ref<IWYDataBuffer> bytes = data.As<IWYDataBuffer>();                                                             \
    for (uint32_t i = 0; i < bytes->GetByteSize(); ++i) bytes->ByteWrite()[i] = uint8_t(i + 1);                      \
    pair("External" #Kind "Input", "External" #Kind "Output",                                                        \
         {TRZStartSampleRateOperation::Create(100), TRZSuppliedBufferOperation::Create(data),                       \
          TRZStopOperation::Create()},                                                                              \
         3, [&](const std::vector<Ref<IRZNotifyOperation>>& AGot) {                                                   \
           EXPECT_TRUE(RZIsOperation<TRZStartSampleRateOperation>(AGot[0]));                                        \
           auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AGot[1]);                                      \
           ASSERT_NE(supplied, nullptr);                                                                             \
           Ref<IWYDataBuffer> crossed = supplied->Value.As<IWYDataBuffer>();                                          \
           ASSERT_EQ(crossed->GetByteSize(), bytes->GetByteSize());                                                  \
           EXPECT_EQ(std::memcmp(crossed->ByteRead(), bytes->ByteRead(), bytes->GetByteSize()), 0);                 \
           EXPECT_TRUE(RZIsOperation<TRZStopOperation>(AGot[2]));                                                   \
         });                                                                                                         \
  }
// T{} serves only to pick the sample's overload. The result must come back as an operation of the
// same T: a value converted to another type on the way gives a null pointer here.
#define WY_EXTERNAL_TEST_VALUE_RUN(Kind, T, ...)                                                                     \
  pair("External" #Kind "ValueInput", "External" #Kind "ValueOutput",                                                \
       {TRZTypedSuppliedOperation<T>::Create(ExternalSample(T{}))}, 1,                                              \
       [&](const std::vector<Ref<IRZNotifyOperation>>& AGot) {                                                       \
         auto* value = RZOperationAs<TRZTypedSuppliedOperation<T>>(AGot[0]);                                         \
         ASSERT_NE(value, nullptr);                                                                                  \
         EXPECT_EQ(value->Value, ExternalSample(T{}));                                                               \
       });
  WY_EXTERNAL_BUFFER_KINDS(WY_EXTERNAL_TEST_BUFFER_RUN)
  WY_EXTERNAL_VALUE_TYPES(WY_EXTERNAL_TEST_VALUE_RUN)
#undef WY_EXTERNAL_TEST_CLASSES
#undef WY_EXTERNAL_TEST_VALUE_CLASSES
#undef WY_EXTERNAL_TEST_BUFFER_PAIR
#undef WY_EXTERNAL_TEST_VALUE_PAIR
#undef WY_EXTERNAL_TEST_BUFFER_RUN
#undef WY_EXTERNAL_TEST_VALUE_RUN
  run.Close();
}

// The serial demo run headless on a real pty: values pushed in from outside
// leave as packets that Python's struct module reads back, and a packet
// pyserial writes comes out of the external outputs.
TEST_F(DemoDiagrams, TheSerialDemoRunsOnARealPty) {
  // Declared before the run, so it is destroyed after it and the pty outlives the diagram that has
  // it open.
  LinkoraTest::TPtyPair pty;
  ASSERT_TRUE(pty.Ready()) << "socat did not make a pty pair";
  THeadlessDiagram run;
  // The port takes a bare device name such as ttyS0, so the first five characters, the length of
  // "/dev/", are cut off. The added quotes make the value a JSON string for jq.
  ASSERT_TRUE(run.Load(CopyWithPort("SerialPackets.rzx", "\"" + pty.Near.substr(5) + "\"")));
  auto* ii = run.Get<TRZSBasicExternalInput>("ExternalIntegerValueInput1");
  auto* ri = run.Get<TRZSBasicExternalInput>("ExternalRealValueInput1");
  auto* io = run.Get<TRZSBasicExternalOutput>("ExternalIntegerValueOutput1");
  auto* ro = run.Get<TRZSBasicExternalOutput>("ExternalRealValueOutput1");
  auto* port = run.Get<TMZComPort>("ComPort1");
  ASSERT_TRUE(ii && ri && io && ro && port);
  ASSERT_TRUE(port->IsOpen()) << "the loaded port opened the pty";
  Ref<TAnyValues> values(TAnyValues::Create());
  // One collector serves both outputs, so its snapshot also shows the order in which the two
  // values came out.
  io->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  ro->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));

  // The length is that of one whole packet: 4 bytes of head, a 4-byte integer, an 8-byte real and
  // 1 checksum byte, 17 in all. Both pushes go into that single packet.
  const std::string read = pty.PeerRead(4 + 4 + 8 + 1, [&] {
    ii->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<int32_t>::Create(-77), {});
    ri->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<double>::Create(2.5), {});
  });
  // The letters i and d are struct codes for a 32-bit integer and a double, in the order of the
  // packet's elements.
  const std::string decoded = LinkoraTest::RunCommand("/usr/bin/python3 " KV_LINKORA_FIXTURES "/decode_packet.py aa55 id " + read);
  EXPECT_EQ(decoded, "checksum ok\n-77\n2.5\n") << read;

  // Little-endian fields: 2a000000 is 42 and 000000000000f03f is 1.0. The last byte is the XOR of
  // those before it: the head's bytes cancel out, f0 with 3f gives cf, and cf with 2a gives e5.
  // Changing a value means working out this byte again.
  pty.PeerWrite("aa55aa55" "2a000000" "000000000000f03f" "e5");
  // The steady clock keeps the ten seconds independent of changes to the system time. A timeout is
  // not reported here but shows as missing values in the comparison below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(values->Snapshot(), (std::vector<double>{42, 1.0})) << "a packet from the far end comes out";
  io->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  ro->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  port->SetEnabled(false);
}

// The MQTT bridge run headless against mosquitto started here: a text pushed
// in from outside reaches mosquitto_sub on the write topic, and one
// mosquitto_pub sends on the read topic comes out of the external output.
TEST_F(DemoDiagrams, TheMqttBridgeCarriesTextsBothWaysThroughABroker) {
  // Declared before the run, so the diagram and its client go away while the broker still exists.
  MQTTTest::TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  THeadlessDiagram run;
  // The port is passed without quotes, so jq writes a JSON number, unlike the serial demo's
  // string.
  ASSERT_TRUE(run.Load(CopyWithPort("MqttBridge.rzx", std::to_string(broker.Port))));
  auto* in = run.Get<TRZSBasicExternalInput>("ExternalStringValueInput1");
  auto* out = run.Get<TRZSBasicExternalOutput>("ExternalStringValueOutput1");
  auto* client = run.Get<TMZMQTTClient>("MQTTClient1");
  ASSERT_TRUE(in && out && client);
  // Sleeps briefly between checks instead of yielding, as the answers come from another process.
  const auto pump = [](const std::function<bool()>& APred) {
    return KVWaitUntil(APred, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  };
  ASSERT_TRUE(pump([&] { return client->IsConnected(); })) << broker.LogText();
  // Being connected does not yet mean being subscribed. A broker hands a message that is not
  // retained only to present subscribers, so the text published later would be lost without this
  // subscription.
  ASSERT_TRUE(broker.Logged("pinlace/in (QoS")) << "subscribed to the read topic";
  Ref<TAnyValues> values(TAnyValues::Create());
  out->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));

  // The command blocks until mosquitto_sub ends, so it needs its own thread while this one pushes
  // the text. It exits after one message (-C 1) or after ten seconds (-W 10), which also bounds
  // the wait in the future's destructor if an assertion leaves the test early.
  auto sub = std::async(std::launch::async, [&] {
    return MQTTTest::RunCommand("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(broker.Port) +
                                " -t pinlace/out -C 1 -W 10");
  });
  // The push must come after the broker has logged this subscription, or the text would be
  // published before anyone listens.
  ASSERT_TRUE(broker.Logged("pinlace/out (QoS"));
  in->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<String>::Create(String("from the host")), {});
  // Waits for mosquitto_sub without draining the main thread queue. The newline is added by
  // mosquitto_sub and is not part of the text.
  EXPECT_EQ(sub.get(), "from the host\n");

  // mosquitto_pub prints nothing when it succeeds, so any output captured here counts as a
  // failure.
  EXPECT_EQ(MQTTTest::RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port) +
                                 " -t pinlace/in -m 'from the broker'"),
            "");
  EXPECT_TRUE(pump([&] { return !values->TextSnapshot().empty(); }));
  // Compares the whole list, so a text delivered twice fails as well.
  EXPECT_EQ(values->TextSnapshot(), (std::vector<String>{"from the broker"}));
  out->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

} // namespace
} // namespace Korvane::demotest
