// The server protocols between bytes and the device: RTU frames ended by
// silence (on a time source driven by hand), ASCII frames cut at CR LF, raw
// messages, the bounded accumulators, destruction while a frame waits; the
// TCP protocol on plain bytes and behind a real server socket with Python
// clients (reassembly, identifiers, unknown units, late answers, the cap on
// unanswered requests, bad headers closing only their connection, a client
// that never reads its answers); a device's handler that frees the protocol.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <filesystem>
#include <random>
#include <thread>

#include "ModbusRigs.h"
#include "MZServerSocket.h"
#include "Korvane.MainThread.h"
#include "SocketTestSupport.h"

namespace Korvane::ReguloTest {
namespace {

template <class P> struct TProtocolRig {
  explicit TProtocolRig(P* AProtocol) : Protocol(AProtocol) {
    EXPECT_TRUE(Feed.Out->Connect(Protocol->InputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Log.In.Get()));
    EXPECT_TRUE(Protocol->ModbusOutputPin()->Connect(Served.Device->ModbusInputPin()));
  }
  TServedDevice Served;
  TOwned<P> Protocol;
  TByteFeed Feed;
  TBufferLog Log;
};

struct TSerialRig : TProtocolRig<TMZModbusServerSerialProtocol> {
  explicit TSerialRig(TMZModbusSerialFormat AFormat)
      : TProtocolRig(TMZModbusServerSerialProtocol::Create(nullptr, Ref<ITimeSource>(Time.Get()))) {
    Protocol->SetFormat(AFormat);
  }
  // Declared first: the protocol's timer sleeps on it.
  static inline Ref<TManualTimeSource> Time;
};

Ref<TManualTimeSource> FreshTime() { return TSerialRig::Time = TManualTimeSource::Create(); }

TEST(ModbusSerialProtocol, RtuFramesEndBySilence) {
  FreshTime();
  TSerialRig rig(TMZModbusSerialFormat::RTU);
  EXPECT_EQ(rig.Protocol->PacketDetectInterval(), 100u);
  const TBytesV frame = Hex("01 03 00 00 00 02 C4 0B");
  rig.Feed.Send(TBytesV(frame.begin(), frame.begin() + 3));
  TSerialRig::Time->AdvanceMs(20);
  rig.Feed.Send(TBytesV(frame.begin() + 3, frame.begin() + 5));
  TSerialRig::Time->AdvanceMs(20);
  rig.Feed.Send(TBytesV(frame.begin() + 5, frame.end()));
  TSerialRig::Time->AdvanceMs(99);
  EXPECT_EQ(rig.Log.Count(), 0u) << "processed before the silence";
  TSerialRig::Time->AdvanceMs(1);
  ASSERT_EQ(rig.Log.Hex(), std::vector<std::string>{ToHex(MakeOutputBuffer(TMZModbusSerialFormat::RTU,
                                                                              Block(Hex("01 03 04 12 34 56 78")).As<IWYDataBuffer>())
                                                               .As<IWYDataBuffer>())});
  // Two requests in one silence fail the check together; one byte alone is dropped.
  rig.Feed.Send(frame);
  TSerialRig::Time->AdvanceMs(10);
  rig.Feed.Send(frame);
  TSerialRig::Time->AdvanceMs(100);
  rig.Feed.Send(TBytesV{0x01});
  TSerialRig::Time->AdvanceMs(100);
  EXPECT_EQ(rig.Log.Count(), 1u);
  EXPECT_EQ(rig.Protocol->Accumulated(), 0u);
}

TEST(ModbusSerialProtocol, AsciiFramesAtTheirLineEnd) {
  FreshTime();
  TSerialRig rig(TMZModbusSerialFormat::Ascii);
  rig.Feed.Send(std::string(":010300000001FB\r\n:010300010001FA\r\n"));
  EXPECT_EQ(rig.Log.Texts(), (std::vector<std::string>{":0103021234B4\r\n", ":01030256782C\r\n"}))
      << "two frames in one chunk, in order, upper-case hexadecimal with the LRC";
  // A frame split over chunks waits for its end; no timer is involved.
  rig.Feed.Send(std::string(":0103000000"));
  rig.Feed.Send(std::string("01FB\r"));
  EXPECT_EQ(rig.Log.Count(), 2u);
  rig.Feed.Send(std::string("\n"));
  EXPECT_EQ(rig.Log.Count(), 3u);
}

TEST(ModbusSerialProtocol, NoiseKeepsTheAccumulatorsBounded) {
  FreshTime();
  std::mt19937 random(7);
  for (const auto format : {TMZModbusSerialFormat::RTU, TMZModbusSerialFormat::Ascii}) {
    TSerialRig rig(format);
    uint32_t most = 0;
    TBytesV chunk(4096);
    for (int i = 0; i < 10 * 256; ++i) { // 10 MB
      for (auto& b : chunk) b = uint8_t(random());
      rig.Feed.Send(chunk);
      most = std::max(most, rig.Protocol->Accumulated());
    }
    EXPECT_LE(most, format == TMZModbusSerialFormat::RTU ? 256u : 513u + 4096u);
    EXPECT_LE(rig.Protocol->Accumulated(), format == TMZModbusSerialFormat::RTU ? 256u : 513u);
    // After the noise, the next silence ends it and a good frame is served.
    TSerialRig::Time->AdvanceMs(200);
    if (format == TMZModbusSerialFormat::RTU) {
      rig.Feed.Send(Hex("01 03 00 00 00 02 C4 0B"));
      TSerialRig::Time->AdvanceMs(100);
    } else {
      rig.Feed.Send(std::string("\r\n:010300000001FB\r\n"));
    }
    EXPECT_GE(rig.Log.Count(), 1u);
  }
}

TEST(ModbusSerialProtocol, DestroyedWhileAFrameWaits) {
  FreshTime();
  auto* rig = new TSerialRig(TMZModbusSerialFormat::RTU);
  rig->Feed.Send(Hex("01 03 00 00 00 02 C4 0B"));
  TSerialRig::Time->AdvanceMs(50);
  rig->Protocol.reset();
  TSerialRig::Time->AdvanceMs(100);
  EXPECT_EQ(rig->Log.Count(), 0u);
  delete rig;
}

TEST(ModbusRawProtocol, MessagesPassUnframed) {
  TProtocolRig<TMZModbusServerRawProtocol> rig(TMZModbusServerRawProtocol::Create(nullptr));
  rig.Feed.Send(Hex("01 03 00 01 00 01"));
  rig.Feed.Send(Hex("01 05 00 02 FF 00"));
  rig.Feed.Send(Hex("07 03 00 01 00 01"));
  EXPECT_EQ(rig.Log.Hex(), (std::vector<std::string>{"01 03 02 56 78", "01 05 00 02 FF 00"}));
}

struct TTcpRig {
  TTcpRig() {
    EXPECT_TRUE(Feed.Out->Connect(Protocol->InputPin()));
    EXPECT_TRUE(Protocol->OutputPin()->Connect(Log.In.Get()));
    EXPECT_TRUE(Protocol->ModbusOutputPin()->Connect(Served.Device->ModbusInputPin()));
  }
  TServedDevice Served;
  TOwned<TMZModbusServerTCPProtocol> Protocol{TMZModbusServerTCPProtocol::Create(nullptr)};
  TByteFeed Feed;
  TBufferLog Log;
};

TEST(ModbusTcpProtocol, PlainBytesReassembledAndAnsweredWithTheHeader) {
  TTcpRig rig;
  const TBytesV request = Hex("00 01 00 00 00 06 01 03 00 00 00 02");
  rig.Feed.Send(TBytesV(request.begin(), request.begin() + 4));
  EXPECT_EQ(rig.Log.Count(), 0u);
  rig.Feed.Send(TBytesV(request.begin() + 4, request.end()));
  ASSERT_EQ(rig.Log.Hex(), std::vector<std::string>{"00 01 00 00 00 07 01 03 04 12 34 56 78"});
  // Two in one chunk, identifiers echoed as they came; an unknown unit gets nothing.
  rig.Feed.Send(Hex("BE EF 00 00 00 06 09 03 00 00 00 01  7F 80 00 00 00 06 01 04 00 00 00 01"
                    "FF FE 00 00 00 06 01 03 00 01 00 01"));
  EXPECT_EQ(rig.Log.Hex(), (std::vector<std::string>{"00 01 00 00 00 07 01 03 04 12 34 56 78",
                                                      "7F 80 00 00 00 05 01 04 02 00 42",
                                                      "FF FE 00 00 00 05 01 03 02 56 78"}));
  // A bad header empties the plain-byte record, which then serves again.
  rig.Feed.Send(Hex("00 02 00 01 00 06 01 03 00 00 00 01"));
  rig.Feed.Send(Hex("00 03 00 00 00 06 01 03 00 00 00 01"));
  EXPECT_EQ(rig.Log.Hex().back(), "00 03 00 00 00 05 01 03 02 12 34");
}

// Requests no device answers are kept per record up to MaxPending, the oldest
// forgotten first: an answer to a forgotten one goes nowhere.
TEST(ModbusTcpProtocol, UnansweredRequestsAreKeptUpToTheCapOldestFirstOut) {
  for (const size_t later : {TMZModbusServerTCPProtocol::MaxPending - 1, TMZModbusServerTCPProtocol::MaxPending}) {
    SCOPED_TRACE(std::to_string(later) + " unanswered after the first");
    TTcpRig rig;
    std::vector<Ref<IMZModbusTransacion>> held;
    TRZBasicPin* from = nullptr;
    // Unit 5: the served device (unit 1) ignores these, this pin keeps them.
    Ref<TKVRZModbusMultiSinkPin> silent = TKVRZModbusMultiSinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AHandler, (void)ADataType, (void)AState;
          if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation)) {
            held.push_back(op->Value);
            from = AOtherPin;
          }
          return TRZNotifyResult(false);
        }));
    ASSERT_TRUE(rig.Protocol->ModbusOutputPin()->Connect(silent.Get()));
    for (size_t i = 0; i <= later; ++i) {
      const uint16_t id = uint16_t(0x0100 + i);
      TBytesV frame = Hex("00 00 00 00 00 06 05 03 00 00 00 01");
      frame[0] = uint8_t(id), frame[1] = uint8_t(id >> 8);
      rig.Feed.Send(frame);
    }
    ASSERT_EQ(held.size(), later + 1);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(rig.Log.Count(), 0u);
    held.front()->SetResponseBuffer(Block(Hex("05 03 02 00 01")).As<IWYDataBuffer>());
    silent->NotifyPin(TMZModbusTransactionOperation::Create(held.front()), from);
    if (later < TMZModbusServerTCPProtocol::MaxPending)
      EXPECT_EQ(rig.Log.Hex(), std::vector<std::string>{"00 01 00 00 00 05 05 03 02 00 01"});
    else
      EXPECT_EQ(rig.Log.Count(), 0u) << "the first was forgotten";
    // The newest is still kept.
    held.back()->SetResponseBuffer(Block(Hex("05 03 02 00 02")).As<IWYDataBuffer>());
    silent->NotifyPin(TMZModbusTransactionOperation::Create(held.back()), from);
    ASSERT_FALSE(rig.Log.Hex().empty());
    EXPECT_EQ(rig.Log.Hex().back().substr(6), "00 00 00 05 05 03 02 00 02");
  }
}

struct TSocketTcpRig : TTcpRig {
  TSocketTcpRig() {
    Server->SetPort(Port);
    EXPECT_TRUE(Server->OutputPin()->Connect(Protocol->InputPin()));
    Server->SetEnabled(true);
  }
  ~TSocketTcpRig() {
    Server.reset();
    ProcessMainThreadExecuteQueueAll();
  }
  SocketTest::THeldPort Held; // for the rig's life
  int32_t Port = Held.Port;
  TOwned<TMZServerSocket> Server{TMZServerSocket::Create(nullptr)};
};

TEST(ModbusTcpProtocol, BehindARealServerSocket) {
  TSocketTcpRig rig;
  EXPECT_EQ(rig.Server->BindAddress(), "127.0.0.1");
  const struct {
    const char* Steps;
    const char* Output;
  } cases[] = {
      // The header split over two segments, 50 ms apart: the server reads the
      // first part alone and waits for the rest (a quicker second part comes
      // in one read, and is served all the same).
      {"s:00010000 w:50 s:0006010300000002 r:13", "00010000000701030412345678"},
      {"s:A1B200000006090300000001 s:C3D400000006010300010001 r:11", "C3D4000000050103025678"},
      {"s:000A000000060103000000010B0C00000006010400000001 r:11 r:11", "000A000000050103021234\n0B0C000000050104020042"},
  };
  for (const auto& c : cases) EXPECT_EQ(TcpPeer(rig.Port, c.Steps), c.Output) << c.Steps;
}

// A plain TCP client of 127.0.0.1:APort (-1 when it cannot connect); a
// receive buffer given is set before the connect, so the window stays small.
int ConnectClient(int32_t APort, int ARcvBuf = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (ARcvBuf > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ARcvBuf, sizeof ARcvBuf);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Up to ACount bytes of AFd as hex, waiting at most the test bound for them.
std::string ReadHex(int AFd, size_t ACount) {
  TBytesV got;
  const auto deadline = std::chrono::steady_clock::now() + kKVWaitBound;
  while (got.size() < ACount && std::chrono::steady_clock::now() < deadline) {
    pollfd p{AFd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    uint8_t buffer[512];
    const ssize_t n = ::recv(AFd, buffer, std::min(sizeof buffer, ACount - got.size()), 0);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return ToHex(got);
}

// A header that is no Modbus frame closes that connection alone: another
// client, answered before the bad one came, is answered again once the peer
// has seen the bad one closed.
TEST(ModbusTcpProtocol, BadHeadersCloseTheirConnectionOnly) {
  TSocketTcpRig rig;
  // A length of 300; a protocol identifier of 1.
  for (const char* bad : {"00010000012C0103", "000100010006010300000001"}) {
    SCOPED_TRACE(bad);
    const int other = ConnectClient(rig.Port);
    ASSERT_GE(other, 0);
    const TBytesV first = Hex("00 01 00 00 00 06 01 03 00 00 00 01");
    EXPECT_EQ(::send(other, first.data(), first.size(), MSG_NOSIGNAL), ssize_t(first.size()));
    EXPECT_EQ(ReadHex(other, 11), "00 01 00 00 00 05 01 03 02 12 34");
    EXPECT_EQ(TcpPeer(rig.Port, std::string("s:") + bad + " e"), "EOF");
    const TBytesV second = Hex("00 02 00 00 00 06 01 03 00 01 00 01");
    EXPECT_EQ(::send(other, second.data(), second.size(), MSG_NOSIGNAL), ssize_t(second.size()));
    EXPECT_EQ(ReadHex(other, 11), "00 02 00 00 00 05 01 03 02 56 78") << "the other client was not answered";
    ::close(other);
  }
}

// Whether a thread of this process sleeps in a send on AFd: the kernel
// holds it there until the peer makes room.
bool SleepsSendingOn(int AFd) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream syscallFile(task.path() / "syscall"), statFile(task.path() / "stat");
    long number = -1;
    std::string fd, stat;
    if (!(syscallFile >> number >> fd) || number != SYS_sendto) continue;
    std::getline(statFile, stat);
    const size_t end = stat.rfind(')');
    if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S' &&
        std::stol(fd, nullptr, 16) == AFd)
      return true;
  }
  return false;
}

struct TErrorSink {
  void OnError(TObject*, const String&, int32_t, bool& AHandled) { AHandled = true; }
};

// A client that sends requests and never reads the answers fills its window,
// then the server's send buffer: its send waits, and must hold nothing the
// other connections need. A second client is still answered, and the one
// that does not read is closed once its unsent answers pass the bound.
TEST(ModbusTcpProtocol, AClientThatNeverReadsStallsNoOtherConnection) {
  TSocketTcpRig rig;
  TErrorSink errors; // the sends the close cuts short
  rig.Server->SetOnError(TWYErrorEvent(&errors, &TErrorSink::OnError));
  const int greedy = ConnectClient(rig.Port, 4096);
  ASSERT_GE(greedy, 0);
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Server->Clients().Count() == 1 && rig.Protocol->ConnectionCount() == 1; }));
  auto* connection =
      static_cast<TConnectionSocket<TMZSessionRef>*>(rig.Server->Clients().Items(0)->Socket()->GetInstance());
  const int serverSide = int(connection->Handle());
  // Reads of 125 registers: 12 bytes asked, 259 answered.
  TBytesV chunk;
  for (int i = 0; i < 64; ++i) {
    const TBytesV request = Hex("00 00 00 00 00 06 01 03 00 00 00 7D");
    chunk.insert(chunk.end(), request.begin(), request.end());
  }
  std::atomic<bool> flooding{true};
  std::atomic<int> floodError{0};
  std::thread flood([&] {
    while (::send(greedy, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    floodError = errno;
    flooding = false;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return SleepsSendingOn(serverSide) || !flooding; }))
      << "the answers to the client that does not read never filled its connection";
  const int polite = ConnectClient(rig.Port);
  ASSERT_GE(polite, 0);
  const TBytesV request = Hex("00 07 00 00 00 06 01 03 00 00 00 01");
  ASSERT_EQ(::send(polite, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  EXPECT_EQ(ReadHex(polite, 11), "00 07 00 00 00 05 01 03 02 12 34")
      << "the other client was not answered while a send waited on the one that does not read";
  EXPECT_TRUE(KVWaitUntil([&] { return !flooding; })) << "the client that does not read was not closed";
  ::shutdown(greedy, SHUT_RDWR); // ends a flood still under way, and with it the wait of the server's send
  flood.join();
  EXPECT_TRUE(floodError == ECONNRESET || floodError == EPIPE) << floodError;
  ::close(greedy);
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Protocol->ConnectionCount() == 1; }));
  // The other client is served on.
  const TBytesV again = Hex("00 08 00 00 00 06 01 03 00 01 00 01");
  ASSERT_EQ(::send(polite, again.data(), again.size(), MSG_NOSIGNAL), ssize_t(again.size()));
  EXPECT_EQ(ReadHex(polite, 11), "00 08 00 00 00 05 01 03 02 56 78");
  ::close(polite);
}

// A server socket disabled with clients connected closes them without
// disconnects, and sends an end-stop: the records of those connections go
// with it (they stayed, each holding its closed connection, through every
// disable), and the clients of the next opening are served.
TEST(ModbusTcpProtocol, TheServersEndStopEndsTheRecordsOfItsConnections) {
  TSocketTcpRig rig;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int a = ConnectClient(rig.Port), b = ConnectClient(rig.Port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const TBytesV request = Hex("00 07 00 00 00 06 01 03 00 00 00 01");
    ASSERT_EQ(::send(a, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    EXPECT_EQ(ReadHex(a, 11), "00 07 00 00 00 05 01 03 02 12 34");
    ASSERT_TRUE(KVWaitUntil([&] { return rig.Protocol->ConnectionCount() == 2; }));
    rig.Server->SetEnabled(false);
    EXPECT_EQ(rig.Protocol->ConnectionCount(), 0u) << "the records of the connections the stop closed";
    ::close(a);
    ::close(b);
    rig.Server->SetEnabled(true);
  }
}

// A device that answers only after its client has gone: the answer goes nowhere.
TEST(ModbusTcpProtocol, LateAnswerAfterDisconnectIsDropped) {
  TSocketTcpRig rig;
  std::mutex mutex;
  Ref<IMZModbusTransacion> held;
  TRZBasicPin* from = nullptr;
  Ref<TKVRZModbusMultiSinkPin> late = TKVRZModbusMultiSinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AHandler, (void)ADataType, (void)AState;
        if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation)) {
          std::lock_guard guard(mutex);
          held = op->Value;
          from = AOtherPin;
        }
        return TRZNotifyResult(false);
      }));
  ASSERT_TRUE(rig.Protocol->ModbusOutputPin()->Connect(late.Get()));
  const int client = ConnectClient(rig.Port);
  ASSERT_GE(client, 0);
  const TBytesV request = Hex("00 01 00 00 00 06 05 03 00 00 00 01");
  ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  ASSERT_TRUE(KVWaitUntil([&] {
    std::lock_guard guard(mutex);
    return bool(held);
  })) << "the request";
  ::close(client); // gone before the device answers
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Protocol->ConnectionCount() == 0; })) << "the disconnect";
  Ref<IMZModbusTransacion> transaction;
  TRZBasicPin* back = nullptr;
  {
    std::lock_guard guard(mutex);
    transaction = held;
    back = from;
  }
  ASSERT_TRUE(transaction && back);
  transaction->SetResponseBuffer(Block(Hex("05 03 02 00 01")).As<IWYDataBuffer>());
  late->NotifyPin(TMZModbusTransactionOperation::Create(transaction), back);
  EXPECT_EQ(rig.Log.Count(), 0u);
}

// A written coil's OnValueReceived that frees the protocol the request came
// through (raw, and TCP on plain bytes): the free goes through on the
// delivering thread, the device (not freed) writes the whole request, and
// no answer leaves the gone protocol.
TEST(ModbusServerProtocols, AWriteHandlerMayFreeTheProtocol) {
  struct THandler {
    TObject* Protocol = nullptr;
    int32_t Calls = 0;
    void Bool(TObject*, bool) {
      if (++Calls == 1) Protocol->Free();
    }
  };
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "raw");
    TServedDevice served;
    TByteFeed feed;
    TBufferLog log;
    TMZBasicBinaryInOutComponent* raw = tcp ? nullptr : TMZModbusServerRawProtocol::Create(nullptr);
    TMZModbusServerTCPProtocol* framed = tcp ? TMZModbusServerTCPProtocol::Create(nullptr) : nullptr;
    THandler handler;
    handler.Protocol = tcp ? static_cast<TObject*>(framed) : raw;
    ASSERT_TRUE(feed.Out->Connect(tcp ? static_cast<TRZBasicPin*>(framed->InputPin()) : raw->InputPin()));
    ASSERT_TRUE((tcp ? framed->OutputPin() : raw->OutputPin())->Connect(log.In.Get()));
    ASSERT_TRUE((tcp ? framed->ModbusOutputPin() : static_cast<TMZModbusServerRawProtocol*>(raw)->ModbusOutputPin())
                    ->Connect(served.Device->ModbusInputPin()));
    auto* coils = static_cast<TMZModbusDeviceTableCoils*>(served.Device->Tables()->GetItem(0));
    for (int32_t i = 0; i < 2; ++i)
      coils->Coils()->GetItem(i)->SetOnValueReceived(TWYBooleanValueNotify(&handler, &THandler::Bool));
    feed.Send(Hex(tcp ? "00 01 00 00 00 08 01 0F 00 00 00 02 01 03" : "01 0F 00 00 00 02 01 03"));
    EXPECT_EQ(handler.Calls, 2);
    EXPECT_TRUE(coils->Coils()->GetItem(1)->GetValue());
    EXPECT_EQ(log.Count(), 0u);
    ProcessMainThreadExecuteQueueAll();
  }
}

} // namespace
} // namespace Korvane::ReguloTest
