// The COM port against a real peer: a socat pseudo-terminal pair started by
// the fixture, pyserial at the far end; the line settings as stty reads
// them; handlers, and receivers of its bytes, that disable or free the
// port; the port-name rules; a missing port; the listing over a fake tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>

#include "Korvane.MainThread.h"
#include "LinkoraTestSupport.h"
#include "MZComPort.h"
#include "MZServerSocket.h"
#include "ReportTestSupport.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

struct TReports {
  std::vector<String> Lines;
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Lines.push_back("error " + AText + " " + IntToStr(ACode));
    AHandled = true;
  }
  void OnWarning(TObject*, const String& AText, int32_t) { Lines.push_back("warning " + AText); }
};

struct TPortRig {
  TPortRig() {
    EXPECT_TRUE(Pty.Ready()) << "socat did not make a pty pair";
    Port->SetOnError(TWYErrorEvent(&Reports, &TReports::OnError));
    Port->SetOnWarning(TWYWarningEvent(&Reports, &TReports::OnWarning));
    EXPECT_TRUE(Port->OutputPin()->Connect(Sink.In.Get()));
    EXPECT_TRUE(Source->Connect(Port->InputPin()));
    Port->SetPort(Pty.Near.substr(5)); // "pts/N"
  }
  ~TPortRig() {
    if (Port) Port->SetEnabled(false);
  }
  std::string Stty() { return RunCommand("stty -F " + Pty.Near + " -a"); }
  TPtyPair Pty;
  TReports Reports;
  TByteSink Sink;
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  TOwned<TMZComPort> Port{TMZComPort::Create(nullptr)};
};

TEST(ComPort, BytesBothWaysThroughARealPty) {
  TPortRig rig;
  ASSERT_TRUE(rig.Pty.Ready());
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen()) << (rig.Reports.Lines.empty() ? "" : rig.Reports.Lines[0]);
  EXPECT_EQ(rig.Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation"}));
  rig.Pty.PeerWrite("410042");
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Sink.ByteCount() >= 3; })) << "the peer's bytes arrive";
  EXPECT_EQ(rig.Sink.Buffers(), (std::vector<std::vector<uint8_t>>{{0x41}, {0x00}, {0x42}})) << "one byte per buffer";

  const std::string read = rig.Pty.PeerRead(5, [&] {
    rig.Source->SubmitBuffer(TWYBlockBuffer::CreateArray({1, 2, 3})->GetDataIntf());
    rig.Port->Send(String("\x04\x05"));
  });
  EXPECT_EQ(read, "0102030405");

  rig.Port->SetEnabled(false);
  EXPECT_FALSE(rig.Port->IsOpen());
  EXPECT_FALSE(rig.Port->HasThreads());
  EXPECT_EQ(rig.Sink.Other().back(), "TRZEndStopOperation");
}

// Behind a server socket (a network to serial bridge) the port writes what
// the server's clients send: each block arrives as a transaction (the bytes
// and the connection they came from), which it dropped without a word.
TEST(ComPort, BehindAServerSocketItWritesWhatItsClientsSend) {
  SocketTest::THeldPort held;
  ASSERT_GT(held.Port, 0);
  TPortRig rig; // outlives the server, which delivers into it
  ASSERT_TRUE(rig.Pty.Ready());
  rig.Source->Disconnect();
  TOwned<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetBindAddress("127.0.0.1");
  server->SetPort(held.Port);
  ASSERT_TRUE(server->OutputPin()->Connect(rig.Port->InputPin()));
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen()) << (rig.Reports.Lines.empty() ? "" : rig.Reports.Lines[0]);
  server->SetEnabled(true);
  std::unique_ptr<SocketTest::TPythonPeer> peer;
  const std::string read = rig.Pty.PeerRead(5, [&] {
    peer = SocketTest::BlockSender(held.Port, {"b\"\\x01\\x02\"", "b\"\\x03\\x04\\x05\""});
    EXPECT_TRUE(peer->Started()) << "the client connected";
  });
  EXPECT_EQ(read, "0102030405");
  peer->Close();
  server->SetEnabled(false);
  rig.Port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// An OnDataReceived handler that raises on the first byte of a read: that
// failure is reported, the read's other bytes still come through and the
// receive thread reads on. (The raise ended the "Receive" thread: the rest
// of the read and every later byte were lost while the port read open.)
TEST(ComPort, AnOnDataReceivedThatRaisesIsReportedAndTheBytesGoOn) {
  TReportScope reports;
  TPortRig rig;
  ASSERT_TRUE(rig.Pty.Ready());
  struct {
    std::atomic<int32_t> Calls{0};
    void Received(TObject*, const Ref<IWYBlockBuffer>&) {
      if (++Calls == 1) throw EWYException("The handler failed");
    }
  } handler;
  rig.Port->SetOnDataReceived(TMZOnReceiveData(&handler, &decltype(handler)::Received));
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen()) << (rig.Reports.Lines.empty() ? "" : rig.Reports.Lines[0]);
  rig.Pty.PeerWrite("410042");
  ASSERT_TRUE(KVWaitUntil([&] { return handler.Calls.load() >= 3; })) << "the read's other bytes";
  rig.Pty.PeerWrite("43");
  EXPECT_TRUE(KVWaitUntil([&] { return handler.Calls.load() >= 4; })) << "a later read";
  EXPECT_EQ(rig.Sink.Buffers(), (std::vector<std::vector<uint8_t>>{{0x41}, {0x00}, {0x42}, {0x43}}));
  EXPECT_EQ(reports.Messages(), std::vector<std::string>{"The handler failed"});
  rig.Port->SetEnabled(false);
  EXPECT_FALSE(rig.Port->HasThreads());
}

// An OnDataReceived handler (on the "Receive" thread) that disables the
// port: the port closes, with its end-stop, its threads end, and the rest of
// that read goes nowhere. (The close waited for the receive thread, which
// waited for the close: both hung for good.)
TEST(ComPort, AnOnDataReceivedHandlerMayDisableThePort) {
  auto* rig = new TPortRig; // left behind, with its threads, when the stop hangs
  ASSERT_TRUE(rig->Pty.Ready());
  struct {
    TMZComPort* Port = nullptr;
    std::atomic<bool> Done{false};
    void Received(TObject*, const Ref<IWYBlockBuffer>&) {
      if (Done) return;
      Port->SetEnabled(false);
      Done = true;
    }
  } handler;
  handler.Port = rig->Port.get();
  rig->Port->SetOnDataReceived(TMZOnReceiveData(&handler, &decltype(handler)::Received));
  rig->Port->SetEnabled(true);
  ASSERT_TRUE(rig->Port->IsOpen());
  rig->Pty.PeerWrite("414243");
  if (!KVWaitUntil([&] { return handler.Done.load(); })) {
    ADD_FAILURE() << "the stop from the handler hangs";
    return;
  }
  EXPECT_FALSE(rig->Port->IsOpen());
  EXPECT_FALSE(rig->Port->HasThreads());
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Receive") == 0; })) << "the receive thread ends";
  EXPECT_EQ(rig->Sink.Buffers(), (std::vector<std::vector<uint8_t>>{{0x41}})) << "no byte after the end-stop";
  EXPECT_EQ(rig->Sink.Other().back(), "TRZEndStopOperation");
  delete rig;
}

// An OnDataSent handler (on the "Send" thread) that disables the port: the
// port closes with its end-stop and its threads end; enabled again, it
// sends again. (The close waited for the send thread, which waited for the
// close.)
TEST(ComPort, AnOnDataSentHandlerMayDisableThePort) {
  auto* rig = new TPortRig; // left behind, with its threads, when the stop hangs
  ASSERT_TRUE(rig->Pty.Ready());
  struct {
    TMZComPort* Port = nullptr;
    std::atomic<int32_t> Sent{0};
    void DataSent(TObject*) {
      if (++Sent == 1) Port->SetEnabled(false);
    }
  } handler;
  handler.Port = rig->Port.get();
  rig->Port->SetOnDataSent(TNotifyEvent(&handler, &decltype(handler)::DataSent));
  rig->Port->SetEnabled(true);
  ASSERT_TRUE(rig->Port->IsOpen());
  rig->Port->Send(String("x"));
  if (!KVWaitUntil([&] { return handler.Sent.load() == 1 && !rig->Port->IsOpen(); })) {
    ADD_FAILURE() << "the stop from the handler hangs";
    return;
  }
  EXPECT_FALSE(rig->Port->HasThreads());
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Send") == 0; })) << "the send thread ends";
  EXPECT_EQ(rig->Sink.Other().back(), "TRZEndStopOperation");
  rig->Port->SetEnabled(true);
  ASSERT_TRUE(rig->Port->IsOpen());
  const std::string read = rig->Pty.PeerRead(2, [&] { rig->Port->Send(String("yz")); });
  EXPECT_EQ(read, "797a") << "the queue's count was left right";
  delete rig;
}

// A data handler that frees its port, on the port's own "Receive" or "Send"
// thread: the port closes and goes, and that thread ends without touching
// it again. (The thread's step read the freed port once the handler had
// returned: a use after free.)
TEST(ComPort, ADataHandlerMayFreeThePort) {
  for (const bool onSend : {false, true}) {
    SCOPED_TRACE(onSend ? "OnDataSent" : "OnDataReceived");
    auto* rig = new TPortRig; // left behind, with its threads, when the free hangs
    ASSERT_TRUE(rig->Pty.Ready());
    struct THandler : TSelfFreeingHandler<TMZComPort> {
      void Received(TObject*, const Ref<IWYBlockBuffer>&) { FreeOnce(); }
      void DataSent(TObject*) { FreeOnce(); }
    } handler;
    handler.Component = rig->Port.release();
    if (onSend) handler.Component->SetOnDataSent(TNotifyEvent(&handler, &THandler::DataSent));
    else handler.Component->SetOnDataReceived(TMZOnReceiveData(&handler, &THandler::Received));
    handler.Component->SetEnabled(true);
    ASSERT_TRUE(handler.Component->IsOpen());
    if (onSend) handler.Component->Send(String("x"));
    else rig->Pty.PeerWrite("414243");
    handler.Arm();
    if (!KVWaitUntil([&] { return handler.Freed.load(); })) {
      ADD_FAILURE() << "the free from the handler hangs";
      return;
    }
    EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Receive") + ThreadsNamed("Send") == 0; }))
        << "the port's threads end";
    EXPECT_EQ(handler.Calls.load(), 1) << "nothing reaches the freed port's handler";
    const std::vector<String> other = rig->Sink.Other();
    EXPECT_NE(std::find(other.begin(), other.end(), "TRZEndStopOperation"), other.end()) << "the port closed";
    delete rig;
  }
}

// OnDisconnected (fired on the stopping thread) that frees the port, for a
// stop by Enabled and for a device that hangs up (the close then runs from
// the main-thread queue): the free goes through, the stop reads nothing of
// the gone port after the handler, and downstream is told the stream ended.
TEST(ComPort, AnOnDisconnectedHandlerMayFreeThePort) {
  for (const bool hangUp : {false, true}) {
    SCOPED_TRACE(hangUp ? "a device that hangs up" : "Enabled set false");
    ProcessMainThreadExecuteQueueAll();
    TByteSink sink;
    auto pty = std::make_unique<TPtyPair>();
    ASSERT_TRUE(pty->Ready());
    struct THandler : TSelfFreeingHandler<TMZComPort> {
      void Disconnected(TObject*) { FreeOnce(); }
    } handler;
    handler.Component = TMZComPort::Create(nullptr);
    ASSERT_TRUE(handler.Component->OutputPin()->Connect(sink.In.Get()));
    handler.Component->SetPort(pty->Near);
    handler.Component->SetOnDisconnected(TNotifyEvent(&handler, &THandler::Disconnected));
    handler.Component->SetEnabled(true);
    ASSERT_TRUE(handler.Component->IsOpen());
    handler.Arm();
    if (hangUp) {
      pty.reset(); // socat ends
      ASSERT_TRUE(KVWaitUntil([&] { return handler.Freed.load(); }, [] { ProcessMainThreadExecuteQueueAll(); }));
    } else {
      handler.Component->SetEnabled(false);
    }
    ProcessMainThreadExecuteQueueAll();
    EXPECT_TRUE(handler.Freed.load());
    EXPECT_EQ(handler.Calls.load(), 1);
    const std::vector<String> other = sink.Other();
    EXPECT_EQ(std::count(other.begin(), other.end(), "TRZEndStopOperation"), 1) << testing::PrintToString(other);
  }
}

// A receiver of the port's bytes that frees the port (on the Receive
// thread): the free goes through, the port's threads end, and OnDataReceived
// is not called for the gone port.
TEST(ComPort, AReceiverOfTheBytesMayFreeThePort) {
  ProcessMainThreadExecuteQueueAll();
  TPtyPair pty;
  ASSERT_TRUE(pty.Ready());
  struct THandler : TSelfFreeingHandler<TMZComPort> {
    std::atomic<int32_t> Reported{0};
    void Received(TObject*, const Ref<IWYBlockBuffer>&) { ++Reported; }
  } handler;
  Ref<TWYRZBinarySinkPin> sink = handler.FreeingSink();
  handler.Component = TMZComPort::Create(nullptr);
  ASSERT_TRUE(handler.Component->OutputPin()->Connect(sink.Get()));
  handler.Component->SetPort(pty.Near);
  handler.Component->SetOnDataReceived(TMZOnReceiveData(&handler, &THandler::Received));
  handler.Component->SetEnabled(true);
  ASSERT_TRUE(handler.Component->IsOpen());
  handler.Arm();
  pty.PeerWrite("414243");
  ASSERT_TRUE(KVWaitUntil([&] { return handler.Freed.load(); })) << "the free from the receiver ends";
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("Receive") + ThreadsNamed("Send") == 0; })) << "the port's threads end";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(handler.Calls.load(), 1);
  EXPECT_EQ(handler.Reported.load(), 0) << "nothing reaches the freed port's handler";
}

// The kernel's pseudo-terminal keeps speed, stop bits and flow control but
// always reports cs8 -parenb: data bits and parity are checked on the
// termios the control block maps to, the rest as stty reads the live pty.
TEST(ComPort, LineSettingsAsSttyReadsThem) {
  TPortRig rig;
  ASSERT_TRUE(rig.Pty.Ready());
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen());
  const auto has = [](const std::string& AText, const std::string& AFlag) {
    return (" " + AText + " ").find(" " + AFlag + " ") != std::string::npos ||
           (" " + AText).find(" " + AFlag + "\n") != std::string::npos;
  };
  std::string s = rig.Stty();
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), ';', ' ');
  EXPECT_TRUE(has(s, "9600")) << s;
  for (const char* flag : {"cs8", "-parenb", "-cstopb", "-crtscts", "-ixon", "-ixoff"}) EXPECT_TRUE(has(s, flag)) << flag << s;
  rig.Port->SetEnabled(false);

  rig.Port->SetSpeed(115200);
  rig.Port->DataFormat()->SetDataBits(7);
  rig.Port->DataFormat()->SetStopBits(cpsTwoStopBits);
  rig.Port->Parity()->SetBits(cpbEven);
  rig.Port->FlowControl()->SetControlRTS(cprHandshake);
  rig.Port->FlowControl()->XonXoff()->SetControlOutput(true);
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen());
  s = rig.Stty();
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), ';', ' ');
  EXPECT_TRUE(has(s, "115200")) << s;
  for (const char* flag : {"cstopb", "crtscts", "ixon", "-ixoff"}) EXPECT_TRUE(has(s, flag)) << flag << s;
  rig.Port->Parity()->SetBits(cpbMark);
  ProcessMainThreadExecuteQueueAll();
  rig.Port->FlowControl()->SetControlDTR(cpdEnable); // no modem lines on a pty: ignored

  const struct {
    TMZComPortParityBits Parity;
    uint8_t DataBits;
    tcflag_t Set, Clear;
  } mapped[] = {{cpbNone, 8, CS8, PARENB | CMSPAR},
                {cpbEven, 7, CS7 | PARENB, PARODD | CMSPAR},
                {cpbOdd, 6, CS6 | PARENB | PARODD, CMSPAR},
                {cpbMark, 5, CS5 | PARENB | PARODD | CMSPAR, 0},
                {cpbSpace, 8, CS8 | PARENB | CMSPAR, PARODD}};
  for (const auto& tc : mapped) {
    TMZComPortDCB dcb;
    dcb.BaudRate = 9600;
    dcb.Parity = tc.Parity;
    dcb.ByteSize = tc.DataBits;
    termios t{};
    ASSERT_TRUE(MZDCBToTermios(dcb, t));
    EXPECT_EQ(t.c_cflag & CSIZE, tc.Set & CSIZE) << int(tc.Parity);
    EXPECT_EQ(t.c_cflag & (tc.Set & ~CSIZE), tc.Set & ~CSIZE) << int(tc.Parity);
    EXPECT_EQ(t.c_cflag & tc.Clear, 0u) << int(tc.Parity);
  }
  TMZComPortDCB odd;
  odd.BaudRate = 12345;
  termios t{};
  EXPECT_FALSE(MZDCBToTermios(odd, t)) << "a speed termios cannot set";
}

// Mended: a Speed termios has no code for fails the open; the port opened
// at whatever speed the line had, with a warning only. The rates at the
// ends of termios' list open at their speed, as stty reads it.
TEST(ComPort, ASpeedTheLineCannotTakeOpensNothing) {
  const struct {
    uint32_t Speed;
    bool Opens;
  } cases[] = {{50, true}, {4000000, true}, {0, false}, {14400, false}, {12345, false}, {4000001, false}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Speed);
    ProcessMainThreadExecuteQueueAll();
    TPortRig rig;
    ASSERT_TRUE(rig.Pty.Ready());
    const std::string before = RunCommand("stty -F " + rig.Pty.Near + " speed");
    rig.Port->SetSpeed(tc.Speed);
    rig.Port->SetEnabled(true);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(rig.Port->IsOpen(), tc.Opens);
    EXPECT_EQ(rig.Port->Enabled(), tc.Opens);
    if (tc.Opens) {
      EXPECT_EQ(RunCommand("stty -F " + rig.Pty.Near + " speed"), std::to_string(tc.Speed) + "\n");
      EXPECT_EQ(rig.Reports.Lines, std::vector<String>{});
    } else {
      EXPECT_EQ(RunCommand("stty -F " + rig.Pty.Near + " speed"), before) << "the line keeps its speed";
      EXPECT_EQ(rig.Reports.Lines, std::vector<String>{"error Onpen Failed " + IntToStr(EINVAL)});
      EXPECT_FALSE(rig.Port->HasThreads());
    }
  }
}

// Opening and closing while bytes flow both ways: no hang, no lost state,
// every open ends closed with its threads gone. The flow keeps to the data:
// the peer answers whatever reaches it, the feeder sends again once the
// answer has come in (or at the next opening, a close having cut the
// exchange), and each opening lasts until an answer has come in.
TEST(ComPort, EnabledTogglesWhileBytesFlow) {
  TPortRig rig;
  ASSERT_TRUE(rig.Pty.Ready());
  const int far = ::open(rig.Pty.Far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(far, 0);
  int stopped[2];
  ASSERT_EQ(::pipe2(stopped, O_CLOEXEC), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> openings{0};
  std::thread peer([&] {
    uint8_t in[256];
    const uint8_t out[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (;;) {
      pollfd fds[2] = {{far, POLLIN, 0}, {stopped[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
      bool got = false;
      while (::read(far, in, sizeof in) > 0) got = true;
      if (got) (void)!::write(far, out, sizeof out);
    }
  });
  std::thread feeder([&] {
    int opening = -1;
    size_t answered = 0;
    while (!stop) {
      if (!KVWaitUntil([&] {
            return stop || (rig.Port->IsOpen() && (openings != opening || rig.Sink.ByteCount() > answered));
          }) || stop)
        continue;
      opening = openings;
      answered = rig.Sink.ByteCount();
      rig.Source->SubmitBuffer(TWYBlockBuffer::CreateArray({0x55, 0xAA})->GetDataIntf());
    }
  });
  for (int i = 0; i < 20; ++i) {
    const size_t before = rig.Sink.ByteCount();
    rig.Port->SetEnabled(true);
    EXPECT_TRUE(rig.Port->IsOpen());
    ++openings;
    EXPECT_TRUE(KVWaitUntil([&] { return rig.Sink.ByteCount() > before; })) << "bytes flow while open, round " << i;
    rig.Port->SetEnabled(false);
    EXPECT_FALSE(rig.Port->IsOpen());
    EXPECT_FALSE(rig.Port->HasThreads());
  }
  stop = true;
  (void)!::write(stopped[1], "x", 1);
  peer.join();
  feeder.join();
  ::close(stopped[0]);
  ::close(stopped[1]);
  ::close(far);
  ProcessMainThreadExecuteQueueAll();
}

// Mended: a port whose output is wired back into its own input opens once.
// The start it sends down its output came back to its input and opened the
// port from inside the opening; the outer opening then replaced the receive
// thread, and dropping the first, blocked in its wait for bytes, hung.
TEST(ComPort, APortWiredBackIntoItsOwnInputOpensOnce) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ready()) << "socat did not make a pty pair";
  TReports reports;
  TOwned<TMZComPort> port{TMZComPort::Create(nullptr)};
  port->SetOnError(TWYErrorEvent(&reports, &TReports::OnError));
  port->SetOnWarning(TWYWarningEvent(&reports, &TReports::OnWarning));
  struct TConnections {
    int Count = 0;
    void Connected(TObject*) { ++Count; }
  } connected;
  port->SetOnConnected(TNotifyEvent(&connected, &TConnections::Connected));
  ASSERT_TRUE(port->OutputPin()->Connect(port->InputPin()));
  port->SetPort(pty.Near.substr(5));
  port->SetEnabled(true);
  ASSERT_TRUE(port->IsOpen()) << (reports.Lines.empty() ? "" : reports.Lines[0]);
  // What the peer sends comes back to it: the port's input sends its output on.
  const std::string read = pty.PeerRead(2, [&] { pty.PeerWrite("6162"); });
  EXPECT_EQ(read, "6162");
  port->SetEnabled(false);
  EXPECT_FALSE(port->IsOpen());
  EXPECT_FALSE(port->HasThreads());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(connected.Count, 1);
  EXPECT_EQ(reports.Lines, std::vector<String>{});
}

// Mended: a write that fails is reported (the peer's end went away).
TEST(ComPort, AFailedWriteWarns) {
  ProcessMainThreadExecuteQueueAll();
  TReports reports;
  TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
  port->SetOnWarning(TWYWarningEvent(&reports, &TReports::OnWarning));
  {
    TPtyPair pty;
    ASSERT_TRUE(pty.Ready());
    port->SetPort(pty.Near);
    port->SetEnabled(true);
    ASSERT_TRUE(port->IsOpen());
  } // socat ends: the pair's other side is gone
  const auto written = [&] {
    ProcessMainThreadExecuteQueueAll();
    return std::find(reports.Lines.begin(), reports.Lines.end(), "warning Write Failed") != reports.Lines.end();
  };
  // Each send is tried to its end (its write done or failed) before the
  // reports are looked at.
  ASSERT_TRUE(KVWaitUntil([&] {
    port->Send(TBytes{1, 2, 3});
    KVWaitUntil([&] { return port->QueuedBytes() == 0; });
    return written();
  })) << "no Write Failed";
  port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// Mended: a device that hangs up (here socat ends, taking the far end of the
// pair with it) is reported once and the port closes as a stop does: its
// threads gone, OnDisconnected, an end-stop downstream, each once, and a
// later disable adds none. The port stayed open and warned ten times a
// second for ever.
TEST(ComPort, ADeviceThatHangsUpIsReportedOnceAndClosesThePort) {
  ProcessMainThreadExecuteQueueAll();
  TReports reports;
  TByteSink sink;
  TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
  port->SetOnWarning(TWYWarningEvent(&reports, &TReports::OnWarning));
  struct TDisconnections {
    int Count = 0;
    void Disconnected(TObject*) { ++Count; }
  } disconnected;
  port->SetOnDisconnected(TNotifyEvent(&disconnected, &TDisconnections::Disconnected));
  ASSERT_TRUE(port->OutputPin()->Connect(sink.In.Get()));
  {
    TPtyPair pty;
    ASSERT_TRUE(pty.Ready());
    port->SetPort(pty.Near);
    port->SetEnabled(true);
    ASSERT_TRUE(port->IsOpen());
  } // socat ends
  ASSERT_TRUE(KVWaitUntil([&] { return !port->IsOpen(); }, [] { ProcessMainThreadExecuteQueueAll(); }))
      << testing::PrintToString(reports.Lines);
  EXPECT_FALSE(port->HasThreads());
  EXPECT_TRUE(port->Enabled());
  port->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(reports.Lines, std::vector<String>{"warning ReadFile Failed"});
  EXPECT_EQ(disconnected.Count, 1);
  EXPECT_EQ(sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                               "TRZEndStopOperation"}));
}

// A peer that reads nothing (the master of a pty pair the test opens and
// never reads while the port writes): the Send thread's queue takes
// MaxQueuedBytes and no more, the buffers it cannot take warn once, and what
// it took arrives whole and in order once the peer reads; then it takes
// buffers again. The queue used to grow without bound (tens of megabytes
// within a fraction of a second).
TEST(ComPort, APeerThatReadsNothingHoldsTheQueueToItsBound) {
  ProcessMainThreadExecuteQueueAll();
  int master = -1, slave = -1;
  char name[128] = {0};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  TReports reports;
  TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
  port->SetOnWarning(TWYWarningEvent(&reports, &TReports::OnWarning));
  port->SetPort(name);
  port->SetEnabled(true);
  ASSERT_TRUE(port->IsOpen());
  ::close(slave);
  // Blocks larger than a pty holds, so the first one cannot be written whole
  // while the peer reads nothing.
  constexpr int64_t KBlock = 256 * 1024;
  static_assert(TMZComPort::MaxQueuedBytes % KBlock == 0);
  constexpr int KTaken = int(TMZComPort::MaxQueuedBytes / KBlock);
  const auto block = [](int AIndex, size_t ASize) {
    std::vector<uint8_t> b(ASize);
    for (size_t j = 0; j < ASize; ++j) b[j] = uint8_t(AIndex * 31 + j * 7 + j / 251);
    return b;
  };
  for (int i = 0; i < 4 * KTaken; ++i) port->Send(block(i, KBlock).data(), KBlock);
  EXPECT_EQ(port->QueuedBytes(), TMZComPort::MaxQueuedBytes);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(reports.Lines, std::vector<String>{"warning Write Failed"});

  const auto readExactly = [&](size_t ACount) {
    std::vector<uint8_t> got;
    uint8_t buffer[65536];
    while (got.size() < ACount) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, int(kKVWaitMs)) <= 0) break;
      const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, ACount - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  };
  std::vector<uint8_t> expected;
  for (int i = 0; i < KTaken; ++i) {
    const std::vector<uint8_t> b = block(i, KBlock);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(readExactly(expected.size()) == expected) << "the blocks taken, whole and in order";
  ASSERT_TRUE(KVWaitUntil([&] { return port->QueuedBytes() == 0; }));
  const std::vector<uint8_t> later = block(99, 16);
  port->Send(later.data(), int64_t(later.size()));
  EXPECT_TRUE(readExactly(later.size()) == later) << "a buffer sent once the queue drained";
  port->SetEnabled(false);
  ::close(master);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(reports.Lines.size(), 1u);
}

// Mended: the events are set and read through the component's lock, so a
// handler set on the main thread while bytes flow reaches the Receive and
// Send threads whole (they read the plain fields meanwhile: a data race under
// ThreadSanitizer, a torn handler otherwise).
TEST(ComPort, EventsSetWhileBytesFlowBothWays) {
  TPortRig rig;
  ASSERT_TRUE(rig.Pty.Ready());
  rig.Port->SetEnabled(true);
  ASSERT_TRUE(rig.Port->IsOpen());
  struct TCounts {
    std::atomic<int32_t> Received[2]{0, 0}, Sent[2]{0, 0};
    void Got0(TObject*, const Ref<IWYBlockBuffer>&) { ++Received[0]; }
    void Got1(TObject*, const Ref<IWYBlockBuffer>&) { ++Received[1]; }
    void Sent0(TObject*) { ++Sent[0]; }
    void Sent1(TObject*) { ++Sent[1]; }
  } counts;
  const int fd = ::open(rig.Pty.Far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
  // The far end writes and drains until told to stop.
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    const uint8_t out[64] = {1};
    uint8_t in[4096];
    while (!stop) {
      (void)!::write(fd, out, sizeof out);
      while (::read(fd, in, sizeof in) > 0) {
      }
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 1);
    }
  });
  for (int32_t i = 0; i < 2000; ++i) {
    if (i % 2) {
      rig.Port->SetOnDataReceived(TMZOnReceiveData(&counts, &TCounts::Got1));
      rig.Port->SetOnDataSent(TNotifyEvent(&counts, &TCounts::Sent1));
    } else {
      rig.Port->SetOnDataReceived(TMZOnReceiveData(&counts, &TCounts::Got0));
      rig.Port->SetOnDataSent(TNotifyEvent(&counts, &TCounts::Sent0));
    }
    if (i % 16 == 0) rig.Port->Send(String("abcd"));
  }
  const int32_t before = counts.Received[1];
  rig.Port->Send(String("last"));
  EXPECT_TRUE(KVWaitUntil([&] { return counts.Received[1] > before && counts.Sent[1] > 0; }))
      << "the handler set last is called";
  stop = true;
  peer.join();
  rig.Port->SetEnabled(false);
  ::close(fd);
  EXPECT_GT(counts.Received[0] + counts.Received[1], 0);
}

TEST(ComPort, PortNames) {
  const struct {
    const char* Name;
    const char* Path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},
      {"COM3", "/dev/ttyS2"},
      {"COM256", "/dev/ttyS255"},
      {"COM0", nullptr},
      {"COM257", nullptr},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/ttyACM1", "/dev/ttyACM1"},
      {"pts/3", "/dev/pts/3"},
      {"serial/by-id/usb-FTDI_1-if00", "/dev/serial/by-id/usb-FTDI_1-if00"},
      {"../etc/passwd", nullptr},
      {"/tmp/x", nullptr},
      {"pts/../../etc/passwd", nullptr},
      {"pts//3", nullptr},
      {"tty S0", nullptr},
      {"", nullptr},
  };
  for (const auto& tc : cases) {
    String path;
    const bool ok = MZComPortPath(tc.Name, path);
    EXPECT_EQ(ok, tc.Path != nullptr) << tc.Name;
    if (tc.Path && ok) {
      EXPECT_EQ(path, tc.Path) << tc.Name;
    }
  }
}

TEST(ComPort, RefusedAndMissingPortsOpenNothing) {
  TPtyPair pty;
  ASSERT_TRUE(pty.Ready());
  const std::string link = "/tmp/kv-c1-link-" + std::to_string(::getpid());
  std::filesystem::remove(link);
  std::filesystem::create_symlink(pty.Near, link);
  for (const String& name : {String("../etc/passwd"), String(link), String("pts/../../etc/passwd"),
                             String("ttyKVMissing0")}) {
    SCOPED_TRACE(name);
    ProcessMainThreadExecuteQueueAll();
    TReports reports;
    TByteSink sink;
    TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
    port->SetOnError(TWYErrorEvent(&reports, &TReports::OnError));
    ASSERT_TRUE(port->OutputPin()->Connect(sink.In.Get()));
    port->SetPort(name);
    int32_t changes = 0;
    TProc<> watch = port->Lock()->AddChangeNotification([&] { ++changes; });
    port->SetEnabled(true);
    EXPECT_FALSE(port->Enabled());
    EXPECT_GE(changes, 2) << "set and the cleared Enabled are both reported";
    EXPECT_FALSE(port->IsOpen());
    EXPECT_FALSE(port->HasThreads());
    EXPECT_EQ(sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                                 "TRZEndStopOperation"}));
    ProcessMainThreadExecuteQueueAll();
    ASSERT_EQ(reports.Lines.size(), 1u);
    EXPECT_EQ(reports.Lines[0].rfind("error Onpen Failed ", 0), 0u) << reports.Lines[0];
    if (name != "ttyKVMissing0") {
      EXPECT_EQ(reports.Lines[0], "error Onpen Failed " + IntToStr(EACCES));
    }
    port->Lock()->RemoveChangeNotification(watch);
  }
  std::filesystem::remove(link);
}

TEST(ComPort, ParityChangeOnAClosedPortWarns) {
  ProcessMainThreadExecuteQueueAll();
  TReports reports;
  TOwned<TMZComPort> port(TMZComPort::Create(nullptr));
  port->SetOnWarning(TWYWarningEvent(&reports, &TReports::OnWarning));
  port->Parity()->SetBits(cpbOdd);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(reports.Lines, std::vector<String>{"warning SetState Failed"});
  const TMZComPortDCB dcb = port->BuildDCB();
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, 1);
  EXPECT_EQ(dcb.Flags, MZ_fBinary);
  EXPECT_EQ(dcb.XonChar, 17);
  EXPECT_EQ(dcb.XoffChar, 19);
  port->FlowControl()->SetControlRTS(cprToggle);
  port->FlowControl()->SetControlDTR(cpdHandshake);
  port->Parity()->SetCheck(true);
  port->Parity()->SetReplace(true);
  port->Parity()->SetReplaceChar('?');
  port->FlowControl()->XonXoff()->SetControlInput(true);
  EXPECT_EQ(port->BuildDCB().Flags, MZ_fBinary | 0x3000u | 0x20u | MZ_fParity | MZ_fErrorChar | MZ_fInX);
  EXPECT_EQ(port->BuildDCB().ErrorChar, '?');
  port->FlowControl()->XonXoff()->SetXonLimt(70000);
  EXPECT_EQ(port->FlowControl()->XonXoff()->XonLimt(), 65535);
  ProcessMainThreadExecuteQueueAll();
}

TEST(ComPort, ListingReadsTheTree) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("kv-c1-tree-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto write = [](const fs::path& APath, const std::string& AText) {
    fs::create_directories(APath.parent_path());
    std::ofstream(APath) << AText << "\n";
  };
  write(root / "sys/class/tty/ttyS0/type", "4");
  write(root / "sys/class/tty/ttyS0/dev", "4:64");
  write(root / "sys/class/tty/ttyS1/type", "0");
  write(root / "sys/class/tty/ttyUSB0/dev", "188:0");
  fs::create_directories(root / "sys/class/tty/ttyUSB0/device");
  write(root / "sys/class/tty/tty1/dev", "4:1");
  write(root / "run/udev/data/c188:0", "E:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART");
  TMZComPort::SetComPortRoot(root.string());
  const std::vector<TMZComPortInfo> infos = TMZComPort::GetComPortInfos();
  const std::vector<String> names = TMZComPort::GetComPortNames();
  TMZComPort::SetComPortRoot("/");
  fs::remove_all(root);
  EXPECT_EQ(names, (std::vector<String>{"COM1", "ttyUSB0"}));
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[1].Manufacturer, "FTDI");
  EXPECT_EQ(infos[1].Description, "FT232R_USB_UART");
  EXPECT_EQ(infos[1].FriendlyName, "FT232R_USB_UART (ttyUSB0)");
}

} // namespace
} // namespace Korvane::LinkoraTest
