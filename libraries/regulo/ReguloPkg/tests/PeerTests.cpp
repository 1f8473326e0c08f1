// Against real peers: libmodbus (tests/peer/modbus_peer.c) as a TCP client
// of server socket, TCP protocol and device, three clients at once, and the
// exception answers a client sees; libmodbus as an RTU client and pymodbus's
// ASCII client on a socat pty pair through the COM port and the serial
// protocol; a listening master (fixtures/modbus_listening_master.py) that a
// client socket before the TCP protocol connects to; every protocol of both
// sides freed while a port's receive thread delivers into it. A missing peer
// fails its test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "Korvane.MainThread.h"
#include "ClientRigs.h"
#include "MZClientSocket.h"
#include "MZComPort.h"
#include "MZModbusClient.h"
#include "MZServerSocket.h"
#include "ModbusRigs.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

// Unit 1: coils 0-7, digital inputs 0-3, holding registers 0-19 of every
// width in both word orders, input registers 0-8.
struct TFullDevice {
  TFullDevice() {
    auto* coils = Table<TMZModbusDeviceTableCoils>();
    for (int i = 0; i < 8; ++i) Coils.push_back(AddItem<TMZModbusDeviceCoil>(coils->Coils()));
    auto* inputs = Table<TMZModbusDeviceTableDigitalInputs>();
    for (int i = 0; i < 4; ++i) {
      auto* input = AddItem<TMZModbusDeviceDigitalInput>(inputs->DigitalInputs());
      Bits.push_back(TRZBoolSourcePin::Create(nullptr));
      EXPECT_TRUE(Bits.back()->Connect(input->InputPin()));
      Bits.back()->Send(i % 2 == 1);
    }
    auto* holding = Table<TMZModbusDeviceTableHoldingRegisters>()->Registers();
    U16 = AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding);
    U16->SetValue(4660);
    AddItem<TMZModbusServerHoldingRegister16BitInteger>(holding)->SetValue(-2);
    U32 = AddItem<TMZModbusServerHoldingRegister32BitUnsigned>(holding);
    U32->SetValue(0xAABBCCDD);
    auto* i32 = AddItem<TMZModbusServerHoldingRegister32BitInteger>(holding);
    i32->SetMostSignificantWordFirst(true);
    i32->SetValue(-100000);
    auto* f32 = AddItem<TMZModbusServerHoldingRegister32BitFloat>(holding);
    f32->SetMostSignificantWordFirst(true);
    f32->SetValue(2.5f);
    AddItem<TMZModbusServerHoldingRegister64BitUnsigned>(holding)->SetValue(0x0102030405060708ull);
    auto* i64 = AddItem<TMZModbusServerHoldingRegister64BitInteger>(holding);
    i64->SetMostSignificantWordFirst(true);
    i64->SetValue(-1);
    AddItem<TMZModbusServerHoldingRegister64BitFloat>(holding)->SetValue(1.0);
    auto* input = Table<TMZModbusDeviceTableInputRegisters>()->Registers();
    Feed(AddItem<TMZModbusServerInputRegister16BitUnsigned>(input), uint32_t(0x42));
    auto* u32 = AddItem<TMZModbusServerInputRegister32BitUnsigned>(input);
    u32->SetMostSignificantWordFirst(true);
    Feed(u32, uint32_t(0x01020304));
    Feed(AddItem<TMZModbusServerInputRegister64BitUnsigned>(input), uint64_t(0x1122334455667788ull));
    Feed(AddItem<TMZModbusServerInputRegister32BitFloat>(input), 1.5f);
  }
  template <class T> T* Table() { return static_cast<T*>(Device->Tables()->Add(T::ClassInfo())); }
  template <class I, class V> void Feed(I* AItem, V AValue) {
    using TPin = std::conditional_t<std::is_same_v<V, float>, TRZFloatSourcePin,
                                    std::conditional_t<std::is_same_v<V, uint64_t>, TRZUInt64SourcePin, TRZCardinalSourcePin>>;
    Ref<TPin> pin = TPin::Create(nullptr);
    EXPECT_TRUE(pin->Connect(AItem->InputPin()));
    pin->Send(AValue);
    Sources.push_back(Ref<TRZBasicPin>(pin.Get()));
  }
  TOwned<TMZModbusDevice> Device{TMZModbusDevice::Create(nullptr)};
  std::vector<TMZModbusDeviceCoil*> Coils;
  std::vector<Ref<TRZBoolSourcePin>> Bits;
  std::vector<Ref<TRZBasicPin>> Sources;
  TMZModbusServerHoldingRegister16BitUnsigned* U16 = nullptr;
  TMZModbusServerHoldingRegister32BitUnsigned* U32 = nullptr;
};

const char* const HoldingRegisters = "4660 65534 52445 43707 65534 31072 16416 0 1800 1286 772 258 65535 65535 65535 "
                                     "65535 0 0 0 16368";
const char* const InputRegisters = "66 258 772 30600 21862 13124 4386 0 16320";

std::string Peer(const std::string& AArgs) {
  if (std::string(KV_MODBUS_PEER).empty()) return "libmodbus (libmodbus-dev) is missing";
  std::string out = RunCommand(std::string(KV_MODBUS_PEER) + " " + AArgs + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Our server socket, TCP protocol and a device (TFullDevice, or another with a Device).
template <class TServed = TFullDevice> struct TTcpServerOf {
  TTcpServerOf() {
    EXPECT_TRUE(Server->OutputPin()->Connect(Protocol->InputPin()));
    EXPECT_TRUE(Protocol->ModbusOutputPin()->Connect(Full.Device->ModbusInputPin()));
    Server->SetPort(Port);
    Server->SetEnabled(true);
  }
  ~TTcpServerOf() {
    Server.reset();
    ProcessMainThreadExecuteQueueAll();
  }
  std::string Client(const std::string& ASteps) { return Peer("tcp 127.0.0.1 " + std::to_string(Port) + " " + ASteps); }
  TServed Full;
  TOwned<TMZModbusServerTCPProtocol> Protocol{TMZModbusServerTCPProtocol::Create(nullptr)};
  SocketTest::THeldPort Held; // for the server's life
  int32_t Port = Held.Port;
  TOwned<TMZServerSocket> Server{TMZServerSocket::Create(nullptr)};
};

using TTcpServer = TTcpServerOf<>;

TEST(ModbusPeers, LibmodbusTcpClientReadsAndWritesEveryTable) {
  TTcpServer server;
  const std::string reads = "rb:0:8 rib:0:4 rr:0:20 rir:0:9";
  const std::string expected = std::string("0 0 0 0 0 0 0 0\n0 1 0 1\n") + HoldingRegisters + "\n" + InputRegisters;
  // Three clients at once.
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < 3; ++i)
    clients.push_back(std::async(std::launch::async, [&] { return server.Client(reads + " " + reads); }));
  for (auto& c : clients) EXPECT_EQ(c.get(), expected + "\n" + expected);
  EXPECT_EQ(server.Client("wb:3:1 wbs:0:1,0,1 wr:0:77 wrs:2:1,2 rb:0:8 rr:0:4"),
            "ok\nok\nok\nok\n1 0 1 1 0 0 0 0\n77 65534 1 2");
  EXPECT_EQ(server.Full.U16->GetValue(), 77u);
  EXPECT_EQ(server.Full.U32->GetValue(), 0x00020001u);
  EXPECT_TRUE(server.Full.Coils[3]->GetValue());
  // The answers a master sees where the device refuses.
  const struct {
    const char* Step;
    const char* Answer;
  } refusals[] = {
      {"rr:100:1", "ERR EMBXILADD"},             // a start in no table
      {"wrs:18:1,2,3", "ERR EMBXILADD"},          // a write past the last register
      {"wbs:6:1,1,1", "ERR EMBXILADD"},
      {"raw:0141", "ERR EMBXILFUN"},              // an unknown function
      {"raw:010F0000000A01FF", "ERR EMBXILVAL"},  // a byte count that does not fit
      {"raw:01030000", "ERR EMBXILVAL"},          // shorter than its fixed part
      {"u:9 rr:0:1", "ERR ETIMEDOUT"},            // another unit
  };
  for (const auto& r : refusals) EXPECT_EQ(server.Client(r.Step), r.Answer) << r.Step;
  EXPECT_EQ(server.Client("rr:16:4"), "0 0 0 16368") << "the refused writes changed nothing";
}

// Three coils and three holding registers from address 0; the first coil's
// and the first register's handler deletes its item.
struct TSelfDeletingDevice {
  TSelfDeletingDevice() {
    Coils = static_cast<TMZModbusDeviceTableCoils*>(Device->Tables()->Add(TMZModbusDeviceTableCoils::ClassInfo()))
                ->Coils();
    Registers = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
                    Device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()))
                    ->Registers();
    for (int i = 0; i < 3; ++i) {
      AddItem<TMZModbusDeviceCoil>(Coils);
      AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(Registers);
    }
    Coils->GetItem(0)->SetOnValueReceived(TWYBooleanValueNotify(this, &TSelfDeletingDevice::Bool));
    static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(Registers->GetItem(0))
        ->SetOnValueReceived(TWYUInt16ValueNotify(this, &TSelfDeletingDevice::Word));
  }
  void Bool(TObject*, bool) { Coils->Delete(0); }
  void Word(TObject*, uint16_t) { Registers->Delete(0); }
  TOwned<TMZModbusDevice> Device{TMZModbusDevice::Create(nullptr)};
  TMZModbusCoils* Coils = nullptr;
  TMZModbusHoldingRegisters* Registers = nullptr;
};

// A master's write of several coils or registers whose first item's handler
// deletes that item: the items after it get their own values, as the
// master reads them back from their new addresses.
TEST(ModbusPeers, AWriteHandlerThatDeletesItsItemLeavesTheNextTheirValues) {
  TTcpServerOf<TSelfDeletingDevice> server;
  EXPECT_EQ(server.Client("wbs:0:1,1,1 wrs:0:7,8,9 rb:0:2 rr:0:2"), "ok\nok\n1 1\n8 9");
  // The deletions ran on the server's threads: read once they have ended.
  server.Server.reset();
  EXPECT_EQ(server.Full.Coils->GetCount(), 2);
  EXPECT_EQ(server.Full.Registers->GetCount(), 2);
}

// Tables at the top of the address space: two coils and two holding
// registers (7, 8) from address 65535, so the second of each would sit at
// 65536, an address Modbus does not have.
struct TTopDevice {
  TTopDevice() {
    auto* coils = static_cast<TMZModbusDeviceTableCoils*>(Device->Tables()->Add(TMZModbusDeviceTableCoils::ClassInfo()));
    coils->SetAddress(65535);
    for (int i = 0; i < 2; ++i) Coils.push_back(AddItem<TMZModbusDeviceCoil>(coils->Coils()));
    auto* holding = static_cast<TMZModbusDeviceTableHoldingRegisters*>(
        Device->Tables()->Add(TMZModbusDeviceTableHoldingRegisters::ClassInfo()));
    holding->SetAddress(65535);
    for (uint32_t v : {7u, 8u}) {
      Registers.push_back(AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers()));
      Registers.back()->SetValue(v);
    }
  }
  TOwned<TMZModbusDevice> Device{TMZModbusDevice::Create(nullptr)};
  std::vector<TMZModbusDeviceCoil*> Coils;
  std::vector<TMZModbusServerHoldingRegister16BitUnsigned*> Registers;
};

// A read or write that would run past address 65535 is refused as a start
// outside every table is (exception 02) and changes nothing; one that ends
// at 65535 is served. libmodbus's own checks stop such requests before
// sending, so they go raw.
TEST(ModbusPeers, RequestsRunningPastTheLastAddressAreRefused) {
  TTcpServerOf<TTopDevice> server;
  const struct {
    const char* Step;
    const char* Answer;
  } cases[] = {
      {"rb:65535:1", "0"},
      {"rr:65535:1", "7"},
      {"raw:0101FFFF0002", "ERR EMBXILADD"},
      {"raw:0103FFFF0002", "ERR EMBXILADD"},
      {"raw:010FFFFF00020103", "ERR EMBXILADD"},
      {"raw:0110FFFF0002040009000A", "ERR EMBXILADD"},
      {"wb:65535:1", "ok"},
      {"wr:65535:9", "ok"},
      {"rb:65535:1 rr:65535:1", "1\n9"},
  };
  for (const auto& c : cases) EXPECT_EQ(server.Client(c.Step), c.Answer) << c.Step;
  EXPECT_FALSE(server.Full.Coils[1]->GetValue()) << "no coil past 65535 was written";
  EXPECT_EQ(server.Full.Registers[1]->GetValue(), 8u) << "no register past 65535 was written";
}

// The TCP server protocol fed by a client socket that connects out to its
// master: a master that closes the link in the middle of a request leaves
// nothing behind, so the next link's request is read from its own head and
// answered under its own transaction identifier.
TEST(ModbusPeers, ARequestCutByTheMastersCloseLeavesNothingForTheNextLink) {
  const SocketTest::THeldPort held; // for the test's length: the master binds it with SO_REUSEADDR
  TPeerProcess master({"/usr/bin/python3", KV_FIXTURES "/modbus_listening_master.py", std::to_string(held.Port)});
  ASSERT_TRUE(master.Ready) << "the listening master did not start";
  TServedDevice served;
  TOwned<TMZClientSocket> socket(TMZClientSocket::Create(nullptr));
  TOwned<TMZModbusServerTCPProtocol> protocol(TMZModbusServerTCPProtocol::Create(nullptr));
  ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
  ASSERT_TRUE(protocol->OutputPin()->Connect(socket->InputPin()));
  ASSERT_TRUE(protocol->ModbusOutputPin()->Connect(served.Device->ModbusInputPin()));
  // The end of a link, seen on the main thread after the socket sent it
  // downstream, and the link's errors (shown when the second link fails).
  struct TLinkNotes {
    void Disconnected(TObject*) { ++Count; }
    void Error(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
      Errors += AText + " (" + std::to_string(ACode) + ")\n";
      AHandled = true;
    }
    int Count = 0;
    String Errors;
  } notes;
  socket->SetOnDisconnected(TNotifyEvent(&notes, &TLinkNotes::Disconnected));
  socket->SetOnError(TWYErrorEvent(&notes, &TLinkNotes::Error));
  socket->SetHost("127.0.0.1");
  socket->SetPort(held.Port);
  socket->SetEnabled(true);
  ASSERT_TRUE(KVWaitUntil([&] { return notes.Count == 1; }, ProcessMainThreadExecuteQueueAll))
      << "the master closed the first link after half a request";
  // The second link. Not asserted open: the master answers at once and closes
  // it once it has the answer, which may be before the enable returns.
  socket->SetEnabled(false);
  socket->SetEnabled(true);
  // The answer to transaction 0x0304: holding register 0 holds 0x1234.
  EXPECT_EQ(master.NextLine(), "030400000005010302" "1234") << "errors:\n" << notes.Errors;
  socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

struct TSerialServer {
  explicit TSerialServer(TMZModbusSerialFormat AFormat) {
    Protocol->SetFormat(AFormat);
    Protocol->SetPacketDetectInterval(20);
    EXPECT_TRUE(Port->OutputPin()->Connect(Protocol->InputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Port->InputPin()));
    EXPECT_TRUE(Protocol->ModbusOutputPin()->Connect(Full.Device->ModbusInputPin()));
    if (!Pty.Ready()) return;
    Port->SetPort(Pty.Near.substr(5));
    Port->SetEnabled(true);
  }
  ~TSerialServer() {
    Port->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
  }
  LinkoraTest::TPtyPair Pty;
  TFullDevice Full;
  TOwned<TMZModbusServerSerialProtocol> Protocol{TMZModbusServerSerialProtocol::Create(nullptr)};
  TOwned<TMZComPort> Port{TMZComPort::Create(nullptr)};
};

TEST(ModbusPeers, LibmodbusRtuClientOnAPty) {
  TSerialServer server(TMZModbusSerialFormat::RTU);
  ASSERT_TRUE(server.Pty.Ready()) << "socat did not make a pty pair";
  ASSERT_TRUE(server.Port->IsOpen());
  EXPECT_EQ(Peer("rtu " + server.Pty.Far + " rr:0:20 rir:0:9 wr:1:5 wbs:4:1,1 rr:1:1 rb:0:8 rib:0:4"),
            std::string(HoldingRegisters) + "\n" + InputRegisters + "\nok\nok\n5\n0 0 0 0 1 1 0 0\n0 1 0 1");
}

TEST(ModbusPeers, PymodbusAsciiClientOnAPty) {
  TSerialServer server(TMZModbusSerialFormat::Ascii);
  ASSERT_TRUE(server.Pty.Ready()) << "socat did not make a pty pair";
  ASSERT_TRUE(server.Port->IsOpen());
  std::string out = RunCommand("/usr/bin/python3 " KV_FIXTURES "/modbus_ascii_client.py " + server.Pty.Far + " 2>&1");
  EXPECT_EQ(out, "read 4660 65534\nwrite ok\nagain 4242\n");
}

// A stream of frames written into the pty's far end reaches each protocol on
// the port's receive thread while the main thread frees the protocol: no
// delivery, also none begun before the pins were parted, touches a timer or
// a buffer being freed, and the port delivers on after.
TEST(ModbusPeers, ProtocolsFreedWhileTheirPortDelivers) {
  LinkoraTest::TPtyPair pty;
  ASSERT_TRUE(pty.Ready()) << "socat did not make a pty pair";
  std::atomic<size_t> delivered{0};
  Ref<TWYRZBinarySinkPin> count = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
        ++delivered;
        return TRZNotifyResult(false);
      }));
  TFullDevice full;
  TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
  ASSERT_TRUE(port->OutputPin()->Connect(count.Get()));
  port->SetPort(pty.Near.substr(5));
  port->SetEnabled(true);
  ASSERT_TRUE(port->IsOpen());
  const int far = ::open(pty.Far.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(far, 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const TBytesV frame = Hex("01 03 00 00 00 02 C4 0B"); // a good RTU read of holding registers 0-1
    while (!stop)
      if (::write(far, frame.data(), frame.size()) < 0) break;
  });
  // Each round waits for deliveries to the protocol, then frees it amid them.
  const auto deliveries = [&] {
    const size_t from = delivered;
    return KVWaitUntil([&] { return delivered >= from + 3; });
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      TOwned<TMZModbusServerSerialProtocol> server(TMZModbusServerSerialProtocol::Create(nullptr));
      server->SetPacketDetectInterval(0); // every block ends a frame: the timer runs all the time
      ASSERT_TRUE(server->ModbusOutputPin()->Connect(full.Device->ModbusInputPin()));
      ASSERT_TRUE(port->OutputPin()->Connect(server->InputPin()));
      ASSERT_TRUE(deliveries());
    }
    {
      TOwned<TMZModbusClientSerialProtocol> client(TMZModbusClientSerialProtocol::Create(nullptr));
      client->SetPacketDetectInterval(0);
      ASSERT_TRUE(port->OutputPin()->Connect(client->InputPin()));
      ASSERT_TRUE(deliveries());
    }
    {
      // The same bytes as TCP frames: the client cuts and drops them.
      TOwned<TMZModbusClientTCPProtocol> client(TMZModbusClientTCPProtocol::Create(nullptr));
      ASSERT_TRUE(port->OutputPin()->Connect(client->InputPin()));
      ASSERT_TRUE(deliveries());
    }
    {
      // And as plain bytes into the TCP server, whose record cuts them.
      TOwned<TMZModbusServerTCPProtocol> server(TMZModbusServerTCPProtocol::Create(nullptr));
      ASSERT_TRUE(server->ModbusOutputPin()->Connect(full.Device->ModbusInputPin()));
      ASSERT_TRUE(port->OutputPin()->Connect(server->InputPin()));
      ASSERT_TRUE(deliveries());
    }
    {
      // Each block as one message, to the device and as an answer.
      TOwned<TMZModbusServerRawProtocol> server(TMZModbusServerRawProtocol::Create(nullptr));
      ASSERT_TRUE(server->ModbusOutputPin()->Connect(full.Device->ModbusInputPin()));
      ASSERT_TRUE(port->OutputPin()->Connect(server->InputPin()));
      ASSERT_TRUE(deliveries());
    }
    {
      TOwned<TMZModbusClientRawProtocol> client(TMZModbusClientRawProtocol::Create(nullptr));
      ASSERT_TRUE(port->OutputPin()->Connect(client->InputPin()));
      ASSERT_TRUE(deliveries());
    }
  }
  EXPECT_TRUE(deliveries()) << "the port delivers on";
  stop = true;
  writer.join();
  ::close(far);
  port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::ReguloTest
