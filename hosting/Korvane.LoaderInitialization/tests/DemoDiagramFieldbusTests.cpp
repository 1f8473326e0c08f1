// The fieldbus demos (the Modbus server and client, the OPC client) and how
// each is built, and their headless runs against libmodbus's client,
// pymodbus's server and the OPC test servers' fake.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ClientRigs.h"
#include "DemoDiagramSupport.h"
#include "JQCheckBox.h"
#include "KRLed.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"
#include "MZClientSocket.h"
#include "MZModbus.h"
#include "MZModbusClient.h"
#include "MZOPCGroup.h"
#include "MZServerSocket.h"
#include "OPCFakeServer.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"
#include "WYExternalComponents.h"
#include "WaitTestSupport.h"

namespace Korvane::demotest {
namespace {

// Builds three fieldbus diagrams and exercises their saved files without an editor, against a
// libmodbus client, a pymodbus server and a fake OPC server. An entry pairs a file name with the
// routine that fills a unit; the tests below load the saved file and do not call that routine.
// They find components by type name plus a number counted in creation order, so
// ExternalRealValueOutput2 of the OPC diagram is the second such output its routine adds.
// Reordering the Add calls, moving a register or renaming an item therefore has to be matched in
// the expected values of the tests and in the saved diagram.
const TDemo FieldbusDemoList[] = {

    // A Modbus server: the server socket (loopback only; the port is a
    // placeholder a run points elsewhere) before the TCP protocol and a
    // device with all four tables; values from outside feed two input
    // registers, two holding registers drive outputs.
    {"ModbusServer.rzx",
     [](TDemoUnit& U) {
       auto* socket = U.Add<TMZServerSocket>("ServerSocket", {48, 96});
       auto* protocol = U.Add<TMZModbusServerTCPProtocol>("ModbusServerTCPProtocol", {256, 96});
       auto* device = U.Add<TMZModbusDevice>("ModbusDevice", {464, 96});
       auto* ii = U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {256, 256});
       auto* ri = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {256, 352});
       auto* io = U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {672, 48});
       auto* ro = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, 160});
       socket->SetPort(1502);
       // Tables are made from a class reference and come back as the collection's general item
       // type, so the static_cast at a call must name the same class as its ClassInfo argument;
       // nothing checks the pair at run time.
       const auto table = [&](TClass AClass) { return device->Tables()->Add(AClass); };
       auto* coils = static_cast<TMZModbusDeviceTableCoils*>(table(TMZModbusDeviceTableCoils::ClassInfo()));
       for (int i = 0; i < 4; ++i) coils->Coils()->Add(TMZModbusDeviceCoil::ClassInfo());
       auto* inputs = static_cast<TMZModbusDeviceTableDigitalInputs*>(table(TMZModbusDeviceTableDigitalInputs::ClassInfo()));
       for (int i = 0; i < 2; ++i) inputs->DigitalInputs()->Add(TMZModbusDeviceDigitalInput::ClassInfo());
       auto* holding =
           static_cast<TMZModbusDeviceTableHoldingRegisters*>(table(TMZModbusDeviceTableHoldingRegisters::ClassInfo()))
               ->Registers();
       // Adds one register and sets its word order where it has one. Holding and input registers
       // have separate word-order bases, hence the two dynamic_casts; an item of neither base
       // ignores the flag. With true, -100000 (0xFFFE7960) lies in the registers as 0xFFFE,
       // 0x7960; with false the two words swap.
       const auto add = [](auto* AItems, TClass AClass, bool AMSWFirst) {
         auto* item = AItems->Add(AClass);
         if (auto* wide = dynamic_cast<TMZModbusServerBasicWordOrderHoldingRegister*>(item))
           wide->SetMostSignificantWordFirst(AMSWFirst);
         if (auto* wide = dynamic_cast<TMZModbusServerBasicWordOrderInputRegister*>(item))
           wide->SetMostSignificantWordFirst(AMSWFirst);
         return item;
       };
       // No address is given: the registers follow one another in the order they are added. The
       // two 16-bit ones take 0 and 1, the 32-bit ones 2-3, 4-5 (Setpoint) and 6-7, the 64-bit
       // ones 8-11, 12-15 and 16-19 (Gain). That makes 20 registers in all, so an insertion here
       // shifts the addresses the test writes to.
       add(holding, TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister16BitInteger::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister32BitUnsigned::ClassInfo(), false);
       auto* i32 = static_cast<TMZModbusServerHoldingRegister32BitInteger*>(
           add(holding, TMZModbusServerHoldingRegister32BitInteger::ClassInfo(), true));
       i32->SetName("Setpoint");
       add(holding, TMZModbusServerHoldingRegister32BitFloat::ClassInfo(), true);
       add(holding, TMZModbusServerHoldingRegister64BitUnsigned::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister64BitInteger::ClassInfo(), true);
       auto* f64 = static_cast<TMZModbusServerHoldingRegister64BitFloat*>(
           add(holding, TMZModbusServerHoldingRegister64BitFloat::ClassInfo(), false));
       f64->SetName("Gain");
       auto* input =
           static_cast<TMZModbusDeviceTableInputRegisters*>(table(TMZModbusDeviceTableInputRegisters::ClassInfo()))
               ->Registers();
       // The input registers are laid out the same way: Level at 0, the 32-bit value at 1-2 and
       // Flow at 3-6, which is why the test reads seven words from address 0.
       auto* ir16 = static_cast<TMZModbusServerInputRegister16BitInteger*>(
           add(input, TMZModbusServerInputRegister16BitInteger::ClassInfo(), false));
       ir16->SetName("Level");
       add(input, TMZModbusServerInputRegister32BitUnsigned::ClassInfo(), true);
       auto* ir64 = static_cast<TMZModbusServerInputRegister64BitFloat*>(
           add(input, TMZModbusServerInputRegister64BitFloat::ClassInfo(), false));
       ir64->SetName("Flow");
       // Socket to protocol to device is the whole request path. No separate wire leads back, so
       // the answers a master sees depend on these two links alone.
       ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
       ASSERT_TRUE(protocol->ModbusOutputPin()->Connect(device->ModbusInputPin()));
       ASSERT_TRUE(ii->OutputPin()->Connect(ir16->InputPin()));
       ASSERT_TRUE(ri->OutputPin()->Connect(ir64->InputPin()));
       // The state pins of the two named holding registers carry what a master writes: Setpoint
       // goes to the integer output, Gain to the real one.
       ASSERT_TRUE(i32->StatePin()->Connect(io->InputPin()));
       ASSERT_TRUE(f64->StatePin()->Connect(ro->InputPin()));
     }},
    // A Modbus client: a remote device access polling ten times a second
    // through the TCP client protocol and a client socket (the port is a
    // placeholder a run points at a server): single and multi-item reads of
    // 16-, 32- and 64-bit registers in both word orders to outputs, and
    // writes fed from outside.
    {"ModbusClient.rzx",
     [](TDemoUnit& U) {
       auto* socket = U.Add<TMZClientSocket>("ClientSocket", {464, 96});
       auto* protocol = U.Add<TMZModbusClientTCPProtocol>("ModbusClientTCPProtocol", {256, 96});
       auto* access = U.Add<TMZModbusRemoteDeviceAccess>("ModbusRemoteDeviceAccess", {48, 96});
       socket->SetHost("127.0.0.1");
       socket->SetPort(502);
       // The protocol stands between the other two and needs both directions wired: requests go
       // from the access through the protocol to the socket, and the received bytes come back from
       // the socket to the protocol. Without the last wire the requests would leave but no answer
       // could be decoded.
       ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
       ASSERT_TRUE(protocol->OutputPin()->Connect(socket->InputPin()));
       ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
       int32_t y = 48;
       // The output is created in the argument list, so it is placed at the current y before the
       // body moves y on by 64: the first lands at 48, the second at 112, the eighth at 496.
       const auto out = [&](auto* APin, auto* AOutput) {
         ASSERT_TRUE(APin->Connect(AOutput->InputPin()));
         y += 64;
       };
       int32_t index = 0;
       // Requests are named Request1, Request2 and so on in call order, whatever their class. The
       // result has the collection's general type; the caller casts it to the class it passed in.
       const auto request = [&](TClass AClass, uint16_t AAddress) {
         auto* r = access->Requests()->Add(AClass);
         r->SetAddress(AAddress);
         r->SetName("Request" + IntToStr(++index));
         return r;
       };
       auto* u16 = static_cast<TMZModbusReadHoldingRegister16BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister16BitUnsignedRequest::ClassInfo(), 2));
       out(u16->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       auto* u32 = static_cast<TMZModbusReadHoldingRegister32BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister32BitUnsignedRequest::ClassInfo(), 0));
       out(u32->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       // Reads the same two registers as the request before it, with the opposite word order.
       // Registers holding 0x1234, 0x5678 give 0x56781234 there and 0x12345678 here, so a mix-up
       // of the two orders shows in the outputs.
       auto* u32m = static_cast<TMZModbusReadHoldingRegister32BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister32BitUnsignedRequest::ClassInfo(), 0));
       u32m->SetMostSignificantWordFirst(true);
       out(u32m->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       auto* u64 = static_cast<TMZModbusReadHoldingRegister64BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister64BitUnsignedRequest::ClassInfo(), 3));
       out(u64->OutputPin(), U.Add<TWYExternalUInt64ValueOutput>("ExternalUInt64ValueOutput", {672, y}));
       auto* f32 = static_cast<TMZModbusReadHoldingRegister32BitFloatRequest*>(
           request(TMZModbusReadHoldingRegister32BitFloatRequest::ClassInfo(), 7));
       out(f32->OutputPin(), U.Add<TWYExternalFloatValueOutput>("ExternalFloatValueOutput", {672, y}));
       auto* f64 = static_cast<TMZModbusReadInputRegister64BitFloatRequest*>(
           request(TMZModbusReadInputRegister64BitFloatRequest::ClassInfo(), 6));
       out(f64->OutputPin(), U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, y}));
       // One request whose items share a single read from address 0 on. They take their registers
       // in the order they are added: BlockFirst uses 0-1, BlockSecond the next one, 2. Register 2
       // is also read unsigned by the first request, so 0xFFFF shows as 65535 there and as -1
       // here.
       auto* block = static_cast<TMZModbusReadHoldingRegistersRequest*>(
           request(TMZModbusReadHoldingRegistersRequest::ClassInfo(), 0));
       auto* first = static_cast<TMZModbusReadRegister32BitUnsigned*>(
           block->Items()->Add(TMZModbusReadRegister32BitUnsigned::ClassInfo()));
       first->SetMostSignificantWordFirst(true);
       first->SetName("BlockFirst");
       auto* signed16 = static_cast<TMZModbusReadRegister16BitInteger*>(
           block->Items()->Add(TMZModbusReadRegister16BitInteger::ClassInfo()));
       signed16->SetName("BlockSecond");
       out(first->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       out(signed16->OutputPin(), U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {672, y}));
       // The write targets, 20 and 24 to 27, lie clear of the registers that are polled (0 to 8),
       // so a written value cannot disturb the expected outputs.
       auto* w16 = static_cast<TMZModbusWriteHoldingRegister16BitIntegerRequest*>(
           request(TMZModbusWriteHoldingRegister16BitIntegerRequest::ClassInfo(), 20));
       auto* w64 = static_cast<TMZModbusWriteHoldingRegister64BitFloatRequest*>(
           request(TMZModbusWriteHoldingRegister64BitFloatRequest::ClassInfo(), 24));
       w64->SetMostSignificantWordFirst(true);
       ASSERT_TRUE(U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {48, 352})
                       ->OutputPin()
                       ->Connect(w16->InputPin()));
       ASSERT_TRUE(U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 448})
                       ->OutputPin()
                       ->Connect(w64->InputPin()));
     }},
    // An OPC DA client: a Remote OPC Server naming the test servers' ProgID
    // (no shipped build registers one), a fast and a slow group, read points
    // to external outputs and an LED, write points fed from external inputs and
    // a check box, and a read-write point whose state goes out.
    {"OpcClient.rzx",
     [](TDemoUnit& U) {
       auto* server = U.Add<TMZOPCRemoteServer>("OPCRemoteServer", {48, 96});
       // The tests register their fake server under this same constant; the diagram connects only
       // where that ProgID is registered.
       server->SetServerName(OPCTest::KFakeProgID);
       // Named groups and points: the wires into a point name it by its path.
       const auto group = [&](const char* AName, uint32_t ARate) {
         auto* g = server->Groups()->Add();
         g->SetName(AName);
         g->SetUpdateRate(ARate);
         return g;
       };
       int32_t index = 0;
       // The point number runs on across both groups, so a name is unique in the whole server and
       // not just in its group: the read-write point is Point5 although it is the first one in the
       // slow group.
       const auto point = [&](TMZOPCGroup* AGroup, TClass AClass, const char* AItem) {
         auto* p = AGroup->Points()->Add(AClass);
         p->SetName("Point" + IntToStr(++index));
         p->SetItemName(AItem);
         return p;
       };
       TMZOPCGroup* fast = group("Fast", 100);
       TMZOPCGroup* slow = group("Slow", 500);
       int32_t y = 48;
       // Both arguments are complete before the body runs, so their unspecified order of
       // evaluation does no harm: y changes only after the output has been placed.
       const auto out = [&](auto* APin, auto* AOutput) {
         ASSERT_TRUE(APin->Connect(AOutput->InputPin()));
         y += 64;
       };
       const auto in = [&](auto* AInput, auto* APin) {
         ASSERT_TRUE(AInput->OutputPin()->Connect(APin));
         y += 64;
       };
       out(static_cast<TMZOPCReadRealPoint*>(point(fast, TMZOPCReadRealPoint::ClassInfo(), "Plant.Real8"))->OutputPin(),
           U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, y}));
       out(static_cast<TMZOPCReadIntegerPoint*>(point(fast, TMZOPCReadIntegerPoint::ClassInfo(), "Plant.Int4"))
               ->OutputPin(),
           U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {464, y}));
       out(static_cast<TMZOPCReadInt64Point*>(point(fast, TMZOPCReadInt64Point::ClassInfo(), "Plant.Int8"))->OutputPin(),
           U.Add<TWYExternalInt64ValueOutput>("ExternalInt64ValueOutput", {464, y}));
       out(static_cast<TMZOPCReadStringPoint*>(point(fast, TMZOPCReadStringPoint::ClassInfo(), "Plant.String"))
               ->OutputPin(),
           U.Add<TWYExternalStringValueOutput>("ExternalStringValueOutput", {464, y}));
       out(static_cast<TMZOPCReadWriteRealPoint*>(point(slow, TMZOPCReadWriteRealPoint::ClassInfo(), "Plant.Real4"))
               ->StatePin(),
           U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, y}));
       // The inputs form a second column at x = -160, so the count of rows starts again at the
       // top.
       y = 48;
       // The write points name the same items as the read points of the fast group, so one server
       // item is both shown and written by the diagram, through two separate points.
       in(U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {-160, y}),
          static_cast<TMZOPCWriteRealPoint*>(point(slow, TMZOPCWriteRealPoint::ClassInfo(), "Plant.Real8"))->InputPin());
       in(U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {-160, y}),
          static_cast<TMZOPCWriteIntegerPoint*>(point(slow, TMZOPCWriteIntegerPoint::ClassInfo(), "Plant.Int4"))
              ->InputPin());
       in(U.Add<TWYExternalInt64ValueInput>("ExternalInt64ValueInput", {-160, y}),
          static_cast<TMZOPCWriteInt64Point*>(point(slow, TMZOPCWriteInt64Point::ClassInfo(), "Plant.Int8"))->InputPin());
       in(U.Add<TWYExternalStringValueInput>("ExternalStringValueInput", {-160, y}),
          static_cast<TMZOPCWriteStringPoint*>(point(slow, TMZOPCWriteStringPoint::ClassInfo(), "Plant.String"))
              ->InputPin());
       // Booleans: the server's on an LED, a check box's state to the server.
       out(static_cast<TMZOPCReadBooleanPoint*>(point(fast, TMZOPCReadBooleanPoint::ClassInfo(), "Plant.Bool"))
               ->OutputPin(),
           U.Add<TKRLed>("Led", {464, 400}));
       ASSERT_TRUE(U.Add<TJQCheckBox>("CheckBox", {-160, 400})
                       ->StatePin()
                       ->Connect(static_cast<TMZOPCWriteBooleanPoint*>(
                                     point(slow, TMZOPCWriteBooleanPoint::ClassInfo(), "Plant.Bool"))
                                     ->InputPin()));
     }},
};

} // namespace

// The span refers to the table itself, which has static storage, so a caller may keep it for the
// length of the program.
std::span<const TDemo> FieldbusDemos() { return FieldbusDemoList; }

// A diagram item whose class is not registered is skipped and makes the load answer false, so a
// component type added to one of the diagrams above has to be added here too. Tables, registers,
// requests, groups and points are not in the list: they belong to collections inside a component
// and are not items of the diagram.
void RegisterFieldbusClasses() {
  RegisterClasses({ClassOf<TMZServerSocket>(), ClassOf<TMZModbusServerTCPProtocol>(), ClassOf<TMZModbusDevice>(),
                   ClassOf<TMZModbusClientTCPProtocol>(), ClassOf<TMZModbusRemoteDeviceAccess>(),
                   ClassOf<TMZClientSocket>(), ClassOf<TMZOPCRemoteServer>(), ClassOf<TKRLed>(), ClassOf<TJQCheckBox>(),
                   ClassOf<TWYExternalIntegerValueInput>(), ClassOf<TWYExternalRealValueInput>(),
                   ClassOf<TWYExternalInt64ValueInput>(), ClassOf<TWYExternalStringValueInput>(),
                   ClassOf<TWYExternalIntegerValueOutput>(), ClassOf<TWYExternalRealValueOutput>(),
                   ClassOf<TWYExternalUnsignedValueOutput>(), ClassOf<TWYExternalFloatValueOutput>(),
                   ClassOf<TWYExternalUInt64ValueOutput>(), ClassOf<TWYExternalInt64ValueOutput>(),
                   ClassOf<TWYExternalStringValueOutput>()});
}

namespace {

// The Modbus server demo run headless: libmodbus's client (the Regulo tests'
// peer) reads every table, three clients at once, and writes; values pushed
// in from outside come back in input registers, written holding registers
// come out of the external outputs, and the refused requests get their
// exception answers.
TEST_F(DemoDiagrams, TheModbusServerDemoServesLibmodbusClients) {
  ASSERT_FALSE(std::string(KV_MODBUS_PEER).empty()) << "libmodbus (libmodbus-dev) is missing";
  const SocketTest::THeldPort held; // for the test's length: the demo's server binds it with SO_REUSEADDR
  const int32_t port = held.Port;
  THeadlessDiagram run;
  // The port stored in the diagram is only a placeholder, so the test loads a copy that names the
  // held port.
  ASSERT_TRUE(run.Load(CopyWithPort("ModbusServer.rzx", std::to_string(port))));
  auto* ii = run.Get<TRZSBasicExternalInput>("ExternalIntegerValueInput1");
  auto* ri = run.Get<TRZSBasicExternalInput>("ExternalRealValueInput1");
  auto* io = run.Get<TRZSBasicExternalOutput>("ExternalIntegerValueOutput1");
  auto* ro = run.Get<TRZSBasicExternalOutput>("ExternalRealValueOutput1");
  ASSERT_TRUE(ii && ri && io && ro);
  // Both outputs report to one collector, so its list keeps the order in which the values arrive.
  // It is attached after the load and before any register is written, so that the list holds just
  // the written values.
  Ref<TAnyValues> values(TAnyValues::Create());
  io->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  ro->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  ii->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<int32_t>::Create(-1234), {});
  ri->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<double>::Create(2.5), {});
  // Runs the peer program once with the given steps and answers its text without the trailing line
  // breaks. Error output is merged in, so that a refusal can be compared like any other line. The
  // call blocks its thread until the peer ends, so the server has to answer without help from that
  // thread.
  const auto client = [&](const std::string& ASteps) {
    std::string out = LinkoraTest::RunCommand(std::string(KV_MODBUS_PEER) + " tcp 127.0.0.1 " + std::to_string(port) +
                                              " " + ASteps + " 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // Between two tries the main thread's queue is emptied here, because the test itself is the main
  // thread: a value waiting in that queue would otherwise never reach its register or output.
  const auto pump = [](const std::function<bool()>& APred) {
    return KVWaitUntil(APred, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::yield();
    });
  };
  // -1234 is 0xFB2E; 2.5 is 0x4004000000000000, lowest word first. The
  // pushed values reach the registers a moment later (they may cross a queue).
  const std::string inputs = "64302 0 0 0 0 0 16388";
  EXPECT_TRUE(pump([&] { return client("rir:0:7") == inputs; })) << client("rir:0:7");
  // Reads the four tables whole: 4 coils, 2 digital inputs, 20 holding registers and 7 input
  // registers. The holding registers are still zero, as nothing has been written yet.
  const std::string reads = "rb:0:4 rib:0:2 rr:0:20 rir:0:7";
  const std::string expected = "0 0 0 0\n0 0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" + inputs;
  std::vector<std::future<std::string>> clients;
  // std::launch::async starts a thread for each client at once; a deferred start would run them
  // one after another inside get(). Each process does its reads twice over one command line, hence
  // the doubled expected text. The references captured stay valid because the loop below waits for
  // all three.
  for (int i = 0; i < 3; ++i) clients.push_back(std::async(std::launch::async, [&] { return client(reads + " " + reads); }));
  for (auto& c : clients) EXPECT_EQ(c.get(), expected + "\n" + expected);
  // -100000 most significant word first, 1.5 lowest word first.
  EXPECT_EQ(client("wb:2:1 wbs:0:1,1 wr:0:77 wrs:4:0xFFFE,0x7960 wrs:16:0,0,0,0x3FF8 rb:0:4 rr:0:6"),
            "ok\nok\nok\nok\nok\n1 1 1 0\n77 0 0 0 65534 31072");
  EXPECT_TRUE(pump([&] { return values->Snapshot().size() >= 2; }));
  // The exact comparison also fails on a surplus value. Setpoint is written before Gain, which
  // fixes the order.
  EXPECT_EQ(values->Snapshot(), (std::vector<double>{-100000, 1.5})) << "written registers come out";
  // The refusals a master sees.
  EXPECT_EQ(client("rr:100:1 wrs:18:1,2,3 raw:0141 raw:010F0000000A01FF"),
            "ERR EMBXILADD\nERR EMBXILADD\nERR EMBXILFUN\nERR EMBXILVAL");
  io->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  ro->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The Modbus client demo run headless against pymodbus's TCP server started
// here, on the hand-driven clock: after each stepped tick the outputs equal
// the server's datastore; values pushed in from outside land in it.
TEST_F(DemoDiagrams, TheModbusClientDemoPollsPymodbusOnTheSteppedClock) {
  // The clock is put in place before the diagram is loaded and, being declared first, goes last,
  // so the polling never sees the real time.
  ReguloTest::TManualTime time;
  // Port 0 lets the system pick a free one; the number really used is asked for afterwards and
  // written into the copy of the diagram.
  ReguloTest::TPyModbusServer server("tcp", "0");
  ASSERT_TRUE(server.Ready) << "pymodbus's server (python3-pymodbus) did not start";
  const int32_t port = server.ListenPort();
  ASSERT_GT(port, 0) << server.First;
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(CopyWithPort("ModbusClient.rzx", std::to_string(port))));
  // Answers an output's value as text. The pins differ in value type, so the component is tried as
  // each type in turn. A name that is not found gives a marker instead of a crash, and the
  // comparison then fails with readable text. The float and real outputs print with six decimals,
  // as std::to_string does.
  const auto value = [&](const char* AName) -> std::string {
    auto* c = run.Get<TComponent>(AName);
    if (!c) return "<none>";
    if (auto* o = dynamic_cast<TWYExternalUnsignedValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalIntegerValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalUInt64ValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalFloatValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalRealValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    return "<other>";
  };
  // The names stand in the order in which the diagram's routine wires the outputs, so the two
  // values of the block read come last.
  const auto outputs = [&] {
    std::string out;
    for (const char* n : {"ExternalUnsignedValueOutput1", "ExternalUnsignedValueOutput2", "ExternalUnsignedValueOutput3",
                          "ExternalUInt64ValueOutput1", "ExternalFloatValueOutput1", "ExternalRealValueOutput1",
                          "ExternalUnsignedValueOutput4", "ExternalIntegerValueOutput1"})
      out += (out.empty() ? "" : " ") + value(n);
    return out;
  };
  // 0x56781234 and 0x12345678; 0x0708050603040102; float and double 1.0; the block's own pair; 0xFFFF as -1.
  time.AdvanceMs(100);
  EXPECT_TRUE(KVWaitUntil([&] {
    return outputs() == "65535 1450709556 305419896 506660481457717506 1.000000 1.000000 305419896 -1";
  })) << outputs();
  // Registers 0 to 2 change together: 0x0001ABCD is 109517 lowest word first, 0xABCD0001 is
  // 2882338817 the other way round, and register 2 gives 7 signed and unsigned alike. Input
  // register 9 is the highest word of the double at 6 to 9; 0x4000 there in place of 0x3FF0 turns
  // 1.0 into 2.0.
  ASSERT_EQ(server.Ask("set hr 0 0xABCD,0x0001,7"), "ok");
  ASSERT_EQ(server.Ask("set ir 9 0x4000"), "ok");
  time.AdvanceMs(100);
  EXPECT_TRUE(KVWaitUntil([&] {
    return outputs() == "7 109517 2882338817 506660481457717506 1.000000 2.000000 2882338817 7";
  })) << outputs();
  auto* ii = run.Get<TRZSBasicExternalInput>("ExternalIntegerValueInput1");
  auto* ri = run.Get<TRZSBasicExternalInput>("ExternalRealValueInput1");
  ASSERT_TRUE(ii && ri);
  // The clock is not stepped before the two waits below: a write is sent when its value arrives
  // and does not wait for the next poll.
  ii->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<int32_t>::Create(-5), {});
  ri->PerformCallback(nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<double>::Create(-0.5), {});
  // -5 is 0xFFFB; -0.5 is 0xBFE0000000000000, most significant word first.
  EXPECT_TRUE(KVWaitUntil([&] { return server.Get("hr", 20, 1) == "65531"; })) << server.Get("hr", 20, 1);
  EXPECT_TRUE(KVWaitUntil([&] { return server.Get("hr", 24, 4) == "49120 0 0 0"; })) << server.Get("hr", 24, 4);
  auto* access = run.Get<TMZModbusRemoteDeviceAccess>("ModbusRemoteDeviceAccess1");
  ASSERT_TRUE(access);
  // Polling stops before the diagram closes, while the server and the stepped clock it uses still
  // exist.
  access->SetEnabled(false);
  run.Close();
}

// The OPC client demo run headless with the test servers' fake registered:
// the server's changes reach the external outputs (version 2.0 callbacks),
// values pushed in from outside arrive with their VARIANT types; with the
// fake registered nowhere, or another computer named, the component
// reports the connect failure once.
TEST_F(DemoDiagrams, TheOpcClientDemoReadsAndWritesTheFakeServer) {
  const String demo = String(KV_DEMOS) + "/OpcClient.rzx";
  {
    // The fake is registered only while this object lives. The enclosing block ends its life
    // before the second half of the test, which needs the ProgID unregistered.
    OPCTest::TFakeOPCWorld world;
    Ref<OPCTest::TFakeServer> fake = world.Server();
    THeadlessDiagram run;
    ASSERT_TRUE(run.Load(demo));
    auto* server = run.Get<TMZOPCRemoteServer>("OPCRemoteServer1");
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->Connected());
    ASSERT_EQ(server->Groups()->GetCount(), 2);
    EXPECT_EQ(server->Groups()->GetItem(0)->UpdateRate(), 100u);
    EXPECT_EQ(server->Groups()->GetItem(1)->UpdateRate(), 500u);
    EXPECT_EQ(fake->GroupsAdded(), 2u);
    auto* real = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput1");
    auto* integer = run.Get<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput1");
    auto* wide = run.Get<TWYExternalInt64ValueOutput>("ExternalInt64ValueOutput1");
    auto* text = run.Get<TWYExternalStringValueOutput>("ExternalStringValueOutput1");
    auto* state = run.Get<TWYExternalRealValueOutput>("ExternalRealValueOutput2");
    auto* led = run.Get<TKRLed>("Led1");
    auto* check = run.Get<TJQCheckBox>("CheckBox1");
    ASSERT_TRUE(real && integer && wide && text && state && led && check);
    // Points that only write have no subscription; the cast passes over them.
    for (int32_t i = 0; i < server->Groups()->GetCount(); ++i)
      for (int32_t j = 0; j < server->Groups()->GetItem(i)->Points()->GetCount(); ++j)
        if (auto* p = dynamic_cast<TMZOPCBasicReadPoint*>(server->Groups()->GetItem(i)->Points()->GetItem(j))) {
          EXPECT_EQ(p->SubscriptionVersion(), 2) << p->ItemName();
        }
    // The values are chosen to compare exactly: 7.25 and 0.75 have exact binary forms, also after
    // the step from float to double, and -5000000000 does not fit in 32 bits, so a narrowed path
    // would show.
    fake->ChangeValue("Plant.Real8", OleVariant(7.25), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Int4", OleVariant(int32_t(-17)), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Int8", OleVariant(Variant(int64_t(-5000000000))), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.String", OleVariant("Kessel 2"), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Real4", OleVariant(Variant(0.75f)), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Bool", OleVariant(false), OPC_QUALITY_GOOD, 133563186000000000ull);
    // The queue is emptied just before the LED is read, since its state is set on the main thread.
    // The && chain gets that far only once the five values before it are right.
    EXPECT_TRUE(KVWaitUntil([&] {
      return real->InputPin()->GetValue() == 7.25 && integer->InputPin()->GetValue() == -17 &&
             wide->InputPin()->GetValue() == -5000000000 && text->InputPin()->GetValue() == "Kessel 2" &&
             state->InputPin()->GetValue() == 0.75 && (ProcessMainThreadExecuteQueueAll(), !led->GetIsOn());
    })) << real->InputPin()->GetValue() << " " << integer->InputPin()->GetValue() << " "
        << wide->InputPin()->GetValue() << " " << text->InputPin()->GetValue() << " " << state->InputPin()->GetValue();

    const auto push = [&](const char* AName, auto AOperation) {
      run.Get<TRZSBasicExternalInput>(AName)->PerformCallback(nullptr, nullptr, nullptr, AOperation, {});
    };
    push("ExternalRealValueInput1", TRZTypedSuppliedOperation<double>::Create(-2.5));
    push("ExternalIntegerValueInput1", TRZTypedSuppliedOperation<int32_t>::Create(123456));
    push("ExternalInt64ValueInput1", TRZTypedSuppliedOperation<int64_t>::Create(int64_t(1) << 50));
    push("ExternalStringValueInput1", TRZTypedSuppliedOperation<String>::Create(String("Ventil auf")));
    check->SetChecked(true);
    // The last write of each item (a check box may send its first state on starting).
    std::vector<OPCTest::TFakeWrite> writes;
    // The pointers refer into the vector of writes, so the two are only refreshed together; both
    // live outside the lambda because the checks after the wait still use them. Later writes
    // replace earlier ones under the same item. Five items are expected: Real8, Int4, Int8, String
    // and Bool; Plant.Real4 is only read here. The count is tested first, as operator[] would
    // insert a null pointer for an absent item.
    std::map<String, const OleVariant*> byItem;
    const auto lastWrites = [&] {
      ProcessMainThreadExecuteQueueAll();
      writes = fake->Writes();
      byItem.clear();
      for (const auto& w : writes) byItem[w.Item] = &w.Value;
      return byItem.size() == 5 && byItem["Plant.Bool"]->VarType() == VT_BOOL && byItem["Plant.Bool"]->AsBoolean();
    };
    EXPECT_TRUE(KVWaitUntil(lastWrites)) << writes.size();
    ASSERT_EQ(byItem.size(), 5u);
    EXPECT_EQ(byItem["Plant.Bool"]->VarType(), VT_BOOL);
    EXPECT_TRUE(byItem["Plant.Bool"]->AsBoolean());
    EXPECT_EQ(byItem["Plant.Real8"]->VarType(), VT_R8);
    EXPECT_EQ(byItem["Plant.Real8"]->AsDouble(), -2.5);
    EXPECT_EQ(byItem["Plant.Int4"]->VarType(), VT_I4);
    EXPECT_EQ(byItem["Plant.Int4"]->AsInteger(), 123456);
    EXPECT_EQ(byItem["Plant.Int8"]->VarType(), VT_I8);
    EXPECT_EQ(byItem["Plant.Int8"]->AsInt64(), int64_t(1) << 50);
    EXPECT_EQ(byItem["Plant.String"]->VarType(), VT_BSTR);
    EXPECT_EQ(byItem["Plant.String"]->ToString(), "Ventil auf");
    ProcessMainThreadExecuteQueueAll();
    run.Close();
  }
  // The fake registered nowhere, or the fake registered and the diagram
  // naming a computer no hook stands for: loading raises nothing, the
  // component stays disconnected and reports the failure once.
  const String remote = (Folder / "OpcClientRemote.rzx").string();
  // Adds the computer name to the objects that have a ServerName and leaves the rest of the
  // diagram as it is, so the two cases differ only in where the server is looked for.
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"ServerName\"))) |= . + {\"ComputerName\": \"FARAWAY\"}' '" +
                         demo + "' > '" + remote + "'")
                            .c_str()),
            0);
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "remote computer" : "unregistered ProgID");
    // Filled only in the second pass. It is declared before the diagram, so the fake outlives the
    // component that looks for it.
    std::optional<OPCTest::TFakeOPCWorld> world;
    if (registered) world.emplace();
    THeadlessDiagram run;
    ASSERT_TRUE(run.Load(registered ? remote : demo));
    auto* server = run.Get<TMZOPCRemoteServer>("OPCRemoteServer1");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->ComputerName(), registered ? "FARAWAY" : "");
    EXPECT_FALSE(server->Connected());
    // Collects the reported texts and marks them as handled. Keeping a list and not a flag lets
    // the comparison below prove that the failure is reported exactly once.
    struct TSeen {
      std::vector<String> Texts;
      void OnError(TObject*, const String& AText, int32_t, bool& AHandled) {
        Texts.push_back(AText);
        AHandled = true;
      }
    } seen;
    // The handler is attached after the load has returned and still gets the report, which is
    // delivered when the main thread's queue is run. Running the queue before this line would lose
    // it.
    server->SetOnError(TWYErrorEvent(&seen, &TSeen::OnError));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(seen.Texts, std::vector<String>{"Exception : Failed to Connect to Server - Failed to Connect to Server"});
    // The fake is registered on this computer, yet no group reaches it: a named remote computer
    // does not fall back to the local server.
    if (registered) {
      EXPECT_EQ(world->Server()->GroupsAdded(), 0u);
    }
    // The handler points at a local object of this pass, so it is taken off before the diagram
    // closes.
    server->SetOnError(TWYErrorEvent());
    run.Close();
  }
}

} // namespace
} // namespace Korvane::demotest
