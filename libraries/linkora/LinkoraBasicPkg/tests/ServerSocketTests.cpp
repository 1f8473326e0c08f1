// The server socket component against Python clients on 127.0.0.1 and ::1:
// events and output operations in order and on their threads, binary data
// to every client and a transaction to one, a peer's close, disabling with
// clients connected, a Port change, a port beyond the range, 16 MiB to a reader that waits, a send
// failing under the component's lock while a delivery waits for it, a
// peer's reset, the exposure settings (connection limit, allowed peers) with their reports, and
// handlers, and receivers of what it sends down, that disable or free the
// server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>

#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"
#include "LinkoraTestSupport.h"
#include "MZServerSocket.h"
#include "NameServerTestSupport.h"
#include "ReportTestSupport.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

using SocketTest::RunPython;
using SocketTest::THeldPort;

// Everything the component told, events and operations in one list.
struct TServerLog {
  void Add(const String& AText) {
    std::lock_guard guard(Mutex);
    Lines.push_back(AText);
  }
  std::vector<String> Snapshot() {
    std::lock_guard guard(Mutex);
    return Lines;
  }
  size_t Count(const String& APrefix) {
    size_t n = 0;
    for (const String& l : Snapshot()) n += l.rfind(APrefix, 0) == 0;
    return n;
  }
  void Connected(TObject*, TMZServerSessionSocket* ASocket) { Add("OnConnected " + ASocket->GetIPAddress()); }
  void Received(TObject*, TMZServerSessionSocket*, const Ref<IWYBlockBuffer>& AData) {
    const auto* p = AData.As<IWYDataBuffer>()->ByteRead();
    Add("OnDataReceived " + String(reinterpret_cast<const char*>(p), AData.As<IWYDataBuffer>()->GetByteSize()));
  }
  void Disconnected(TObject*, TMZServerSessionSocket*) { Add("OnDisconnected"); }
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Add("OnError " + AText + " " + IntToStr(ACode) + (IsMainThread() ? " on the main thread" : ""));
    AHandled = true;
  }
  std::mutex Mutex;
  std::vector<String> Lines;
};

// The port is held for the rig's life (ABind a numeric address).
struct TServerRig {
  explicit TServerRig(const String& ABind = "127.0.0.1") : Held({ABind}), Port(Held.Port) {
    Server->SetBindAddress(ABind);
    Server->SetPort(Port);
    Server->SetOnConnected(TMZOnServerSocketSession(&Log, &TServerLog::Connected));
    Server->SetOnDataReceived(TMZOnServerSocketReceiveData(&Log, &TServerLog::Received));
    Server->SetOnDisconnected(TMZOnServerSocketSession(&Log, &TServerLog::Disconnected));
    Server->SetOnError(TWYErrorEvent(&Log, &TServerLog::OnError));
    auto* processing = static_cast<TBasicThread*>(
        static_cast<TServerSocket<TMZSessionRef>*>(Server->Socket()->GetInstance())->ProcessingThread()->GetInstance());
    Sink = TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([this, processing](WY_RZ_HANDLER_ARGS) {
                                        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                        Record(AOperation, processing);
                                        return TRZNotifyResult(false);
                                      }));
    EXPECT_TRUE(Server->OutputPin()->Connect(Sink.Get()));
    EXPECT_TRUE(Source->Connect(Server->InputPin()));
  }
  ~TServerRig() {
    Server.reset();
    ProcessMainThreadExecuteQueueAll();
  }
  void Record(const Ref<IRZNotifyOperation>& AOperation, TBasicThread* AProcessing) {
    auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation);
    if (!carrier) {
      Log.Add(AOperation->GetInstance()->ClassName());
    } else if (auto t = carrier->Value.Query<IMZSocketTransacionOperation>()) {
      std::lock_guard guard(Mutex);
      Transactions.push_back(t);
      const Ref<IWYDataBuffer> data = t->GetDataBuffer();
      Log.Add("transaction " + String(reinterpret_cast<const char*>(data->ByteRead()), data->GetByteSize()));
    } else if (auto c = carrier->Value.Query<IMZSocketConnectOperation>()) {
      Log.Add("connect " + c->GetClientSocket()->GetIPAddress());
    } else if (carrier->Value.Query<IMZSocketDisconnectOperation>()) {
      Log.Add(String("disconnect") + (AProcessing->IsCurrentThread() ? " on " + AProcessing->Name() : String()));
    }
  }
  Ref<IMZSocketTransacionOperation> Transaction(size_t AIndex) {
    std::lock_guard guard(Mutex);
    return Transactions.at(AIndex);
  }
  void Feed(const String& AText) {
    Source->SubmitBuffer(TWYBlockBuffer::CreateArray(TBytes(AText.begin(), AText.end()))->GetDataIntf());
  }
  std::future<String> Client(const char* AScript, const String& AHost = "127.0.0.1") {
    const String args = AHost + " " + std::to_string(Port);
    return std::async(std::launch::async, [AScript, args] { return RunPython(AScript, args); });
  }
  bool WaitFor(const String& APrefix, size_t ACount = 1) {
    return WaitUntil([&] { return Log.Count(APrefix) >= ACount; });
  }
  // Polls APredicate, draining the main-thread queue (where the events run) between polls.
  bool WaitUntil(const std::function<bool()>& APredicate) {
    return KVWaitUntil(APredicate, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  THeldPort Held;
  int32_t Port;
  TServerLog Log;
  std::mutex Mutex;
  std::vector<Ref<IMZSocketTransacionOperation>> Transactions;
  Ref<TWYRZBinarySinkPin> Sink;
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  TOwned<TMZServerSocket> Server{TMZServerSocket::Create(nullptr)};
};

// Client "a" talks, "b" listens; both print what reached them. "a" leaves
// first, "b" waits for the server to close it.
const char* const GTwoClients =
    "import socket, sys\n"
    "addr = (sys.argv[1], int(sys.argv[2]))\n"
    "a = socket.create_connection(addr, timeout=10)\n"
    "b = socket.create_connection(addr, timeout=10)\n"
    "def take(s, n):\n"
    "    d = b\"\"\n"
    "    while len(d) < n:\n"
    "        c = s.recv(n - len(d))\n"
    "        if not c: break\n"
    "        d += c\n"
    "    return d.decode()\n"
    "a.sendall(b\"hello\")\n"
    "print(\"a\", take(a, 9), take(a, 5))\n"
    "print(\"b\", take(b, 9))\n"
    "a.close()\n"
    "print(\"b end\", repr(b.recv(10)))\n";

TEST(ServerSocketComponent, TwoClientsBroadcastAnswerAndClose) {
  for (const String host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    TServerRig rig(host);
    rig.Server->SetEnabled(true);
    ASSERT_TRUE(rig.Server->Socket()->GetActive());
    std::future<String> clients = rig.Client(GTwoClients, host);
    ASSERT_TRUE(rig.WaitFor("transaction")) << testing::PrintToString(rig.Log.Snapshot());
    ASSERT_TRUE(rig.WaitFor("connect ", 2));
    ASSERT_EQ(rig.Server->Clients().Count(), 2);
    rig.Feed("broadcast");
    // The answer goes back on the connection the transaction names.
    const Ref<IMZSocketTransacionOperation> from = rig.Transaction(0);
    rig.Source->Notify(TMZSocketOperationCarrier::Create(Ref<IInterface>(static_cast<IMZSocketTransacionOperation*>(
        TMZSocketTransacionOperation::Create(from->GetClientSocket(),
                                             TWYBlockBuffer::CreateArray(TBytes{'r', 'e', 'p', 'l', 'y'})
                                                 ->GetDataIntf()
                                                 .As<IWYDataBuffer>())))));
    ASSERT_TRUE(rig.WaitFor("disconnect")) << testing::PrintToString(rig.Log.Snapshot());
    EXPECT_EQ(rig.Server->Clients().Count(), 1);
    rig.Server->SetEnabled(false);
    ASSERT_EQ(clients.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(clients.get(), "a broadcast reply\nb broadcast\nb end b''\n");
    ProcessMainThreadExecuteQueueAll();
    std::vector<String> log = rig.Log.Snapshot();
    ASSERT_EQ(log.size(), 11u) << testing::PrintToString(log);
    // b's connect may come before or after a's data: it is the second pair.
    for (const String& line : {"OnConnected " + host, "connect " + host}) {
      auto first = std::find(log.begin(), log.end(), line);
      ASSERT_NE(first, log.end());
      auto second = std::find(first + 1, log.end(), line);
      ASSERT_NE(second, log.end()) << line;
      log.erase(second);
    }
    EXPECT_EQ(log, (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                        "OnConnected " + host, "connect " + host, "OnDataReceived hello",
                                        "transaction hello", "OnDisconnected", "disconnect on Socket.ProcessingThread",
                                        "TRZEndStopOperation"}))
        << "b, closed by the disabling, is not reported";
    EXPECT_EQ(rig.Server->Clients().Count(), 0);
  }
}

TEST(ServerSocketComponent, DisabledDropsBinaryAndAPortChangeCloses) {
  TServerRig rig;
  rig.Server->SetEnabled(true);
  rig.Feed("nobody");
  rig.Server->SetEnabled(false);
  rig.Feed("dropped");
  EXPECT_EQ(rig.Log.Snapshot(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                                     "TRZEndStopOperation"}));
  rig.Server->SetEnabled(true);
  ASSERT_TRUE(rig.Server->Socket()->GetActive());
  const THeldPort next;
  rig.Server->SetPort(next.Port);
  EXPECT_FALSE(rig.Server->Socket()->GetActive()) << "a Port change closes";
  EXPECT_TRUE(rig.Server->Enabled());
  // Nothing listens on the old port any more (still held: no one else took it).
  const char* probe =
      "import socket, sys\n"
      "try:\n"
      "    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5)\n"
      "    print(\"connected\")\n"
      "except ConnectionRefusedError:\n"
      "    print(\"refused\")\n";
  EXPECT_EQ(rig.Client(probe).get(), "refused\n");
}

// A port beyond 0..65535 listens nowhere (the resolver alone would take it
// modulo 65536): the open fails and nothing listens on the port below it.
TEST(ServerSocketComponent, APortBeyondTheRangeListensNowhere) {
  const char* probe =
      "import socket, sys\n"
      "try:\n"
      "    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5)\n"
      "    print(\"connected\")\n"
      "except ConnectionRefusedError:\n"
      "    print(\"refused\")\n";
  for (const int32_t above : {65536, 2 * 65536}) {
    TServerRig rig; // its port held, nothing listening there
    SCOPED_TRACE(rig.Port + above);
    rig.Server->SetPort(rig.Port + above);
    EXPECT_THROW(rig.Server->SetEnabled(true), ESocketError);
    EXPECT_FALSE(rig.Server->Socket()->GetActive());
    EXPECT_EQ(rig.Client(probe).get(), "refused\n");
  }
}

// The reader reads nothing until the server's send has filled the link and
// waits for room (its thread asleep in the send or in the wait between
// tries); the test then lets it read through a FIFO it waits on.
TEST(ServerSocketComponent, SixteenMiBReachAReaderThatWaits) {
  const String latch = "/tmp/kv-16mib-" + std::to_string(::getpid()) + ".fifo";
  std::remove(latch.c_str());
  ASSERT_EQ(::mkfifo(latch.c_str(), 0600), 0);
  const String reader =
      "import socket, sys, hashlib\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=20)\n"
      "s.sendall(b\"go\")\n"
      "open(\"" + latch + "\", \"rb\").read(1)\n"
      "h = hashlib.sha256(); n = 0\n"
      "while n < 16 * 1024 * 1024:\n"
      "    c = s.recv(1 << 20)\n"
      "    if not c: break\n"
      "    h.update(c); n += len(c)\n"
      "print(n, h.hexdigest()[:16])\n";
  TServerRig rig;
  rig.Server->SetEnabled(true);
  std::future<String> out = rig.Client(reader.c_str());
  ASSERT_TRUE(rig.WaitFor("transaction go"));
  TBytes bytes(16 * 1024 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 12));
  std::atomic<int64_t> sender{0};
  std::future<void> sent = std::async(std::launch::async, [&] {
    sender = KVThreadId();
    rig.Server->Send(bytes);
  });
  EXPECT_TRUE(KVWaitUntil([&] {
    const int64_t tid = sender.load();
    return KVSleepsInSyscall(tid, SYS_sendto) || KVSleepsInSyscall(tid, SYS_clock_nanosleep) ||
           KVSleepsInSyscall(tid, SYS_nanosleep) || KVSleepsInSyscall(tid, SYS_poll) ||
           KVSleepsInSyscall(tid, SYS_ppoll);
  })) << "the send waits for room";
  const int go = ::open(latch.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(go, 0);
  EXPECT_EQ(::write(go, "x", 1), 1);
  ::close(go);
  sent.get();
  std::remove(latch.c_str());
  const String expected = RunPython(
      "import hashlib\n"
      "b = bytes(((i * 7 + (i >> 12)) & 255) for i in range(16 * 1024 * 1024))\n"
      "print(len(b), hashlib.sha256(b).hexdigest()[:16])\n",
      "");
  EXPECT_EQ(out.get(), expected);
}

// Mended: a broadcast reaches a client that reads while another reads
// nothing: every client is given what fits in turn, where a send to each in
// list order waited for good on the first, which read nothing, and the
// reader got nothing at all. The client that takes nothing is closed once
// the stall bound passes, and reported.
TEST(ServerSocketComponent, AClientThatReadsNothingHoldsUpNoOtherClient) {
  constexpr size_t kSize = 32 * 1024 * 1024;
  const String latch = "/tmp/kv-stalled-" + std::to_string(::getpid());
  std::remove(latch.c_str());
  const String pattern = "(bytes(range(251)) * (" + std::to_string(kSize) + " // 251 + 1))[:" +
                         std::to_string(kSize) + "]";
  // "a" reads nothing until the latch file is there, then to the end;
  // "b" reads the whole broadcast and checks it.
  const String stalled =
      "import socket, sys, os, time\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=60)\n"
      "end = time.time() + 60\n"
      "while not os.path.exists(\"" + latch + "\") and time.time() < end: time.sleep(0.05)\n"
      "n = 0\n"
      "while n < " + std::to_string(kSize) + ":\n"
      "    c = s.recv(1 << 20)\n"
      "    if not c: break\n"
      "    n += len(c)\n"
      "print(\"a\", \"all\" if n == " + std::to_string(kSize) + " else \"cut\")\n";
  const String reader =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=60)\n"
      "d = bytearray()\n"
      "while len(d) < " + std::to_string(kSize) + ":\n"
      "    c = s.recv(1 << 20)\n"
      "    if not c: break\n"
      "    d += c\n"
      "print(\"b\", len(d), d == " + pattern + ")\n";
  TServerRig rig;
  rig.Server->SetEnabled(true);
  std::future<String> a = rig.Client(stalled.c_str());
  ASSERT_TRUE(rig.WaitFor("connect"));
  std::future<String> b = rig.Client(reader.c_str());
  ASSERT_TRUE(rig.WaitFor("connect", 2));
  TBytes bytes(kSize);
  for (size_t i = 0; i < kSize; ++i) bytes[i] = uint8_t(i % 251);
  std::future<void> sent = std::async(std::launch::async, [&] { rig.Server->Send(bytes); });
  const bool readerDone = b.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
  EXPECT_TRUE(readerDone) << "the reader got the broadcast while the other client read nothing";
  EXPECT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the send waits on the stalled one";
  // The stalled client reads once the send is over (or, if the send waits on
  // it for good, so that it ends).
  if (readerDone) {
    EXPECT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  if (std::FILE* f = std::fopen(latch.c_str(), "w")) std::fclose(f);
  sent.get();
  EXPECT_EQ(b.get(), "b " + std::to_string(kSize) + " True\n");
  if (readerDone) {
    EXPECT_EQ(a.get(), "a cut\n") << "the stalled client was closed";
    EXPECT_TRUE(rig.WaitFor("OnError send: 127.0.0.1 took no data for 10 s and was closed 10060 on the main thread"));
    EXPECT_TRUE(rig.WaitFor("disconnect", 2));
  } else {
    a.get();
  }
  std::remove(latch.c_str());
}

// An answer to a connection its peer has closed meanwhile is not lost in
// silence: the failed send reaches OnError on the main thread.
TEST(ServerSocketComponent, AnAnswerToAClosedConnectionIsAnError) {
  TServerRig rig;
  rig.Server->SetEnabled(true);
  const char* leaver =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"bye\")\n"
      "s.close()\n";
  rig.Client(leaver).get();
  ASSERT_TRUE(rig.WaitFor("transaction bye"));
  ASSERT_TRUE(rig.WaitFor("disconnect")) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(rig.Log.Count("OnError"), 0u);
  const Ref<IMZSocketTransacionOperation> from = rig.Transaction(0);
  rig.Source->Notify(TMZSocketOperationCarrier::Create(Ref<IInterface>(static_cast<IMZSocketTransacionOperation*>(
      TMZSocketTransacionOperation::Create(
          from->GetClientSocket(),
          TWYBlockBuffer::CreateArray(TBytes{'l', 'a', 't', 'e'})->GetDataIntf().As<IWYDataBuffer>())))));
  ASSERT_TRUE(rig.WaitFor("OnError")) << testing::PrintToString(rig.Log.Snapshot());
  const std::vector<String> log = rig.Log.Snapshot();
  const auto error = std::find_if(log.begin(), log.end(), [](const String& l) { return l.rfind("OnError", 0) == 0; });
  EXPECT_EQ(error->rfind("OnError send ", 0), 0u) << *error;
  EXPECT_NE(error->find(" on the main thread"), String::npos) << *error;
}

// Mended: an answer on one connection (a transaction back into InputPin) to
// a client that reads nothing ends once the client has taken nothing for
// 10 s: reported, the connection closed (a disconnect), the sender back. It
// waited for room for good, holding the server component's lock, so every
// other answer, broadcast and stop of the server waited with it.
TEST(ServerSocketComponent, AnAnswerToAClientThatReadsNothingEndsAndItsConnectionCloses) {
  constexpr size_t kSize = 64 * 1024 * 1024;
  const String latch = "/tmp/kv-answer-stalled-" + std::to_string(::getpid());
  std::remove(latch.c_str());
  // Asks, reads nothing until the latch file is there, then to the end.
  const String stalled =
      "import socket, sys, os, time\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=60)\n"
      "s.sendall(b\"ask\")\n"
      "end = time.time() + 60\n"
      "while not os.path.exists(\"" + latch + "\") and time.time() < end: time.sleep(0.05)\n"
      "n = 0\n"
      "while True:\n"
      "    c = s.recv(1 << 20)\n"
      "    if not c: break\n"
      "    n += len(c)\n"
      "print(\"all\" if n == " + std::to_string(kSize) + " else \"cut\")\n";
  TServerRig rig;
  rig.Server->SetEnabled(true);
  std::future<String> client = rig.Client(stalled.c_str());
  ASSERT_TRUE(rig.WaitFor("transaction ask"));
  const Ref<IMZSocketTransacionOperation> from = rig.Transaction(0);
  const TBytes answer(kSize, 0x5A);
  std::future<void> sent = std::async(std::launch::async, [&] {
    rig.Source->Notify(TMZSocketOperationCarrier::Create(Ref<IInterface>(static_cast<IMZSocketTransacionOperation*>(
        TMZSocketTransacionOperation::Create(from->GetClientSocket(),
                                             TWYBlockBuffer::CreateArray(answer)->GetDataIntf().As<IWYDataBuffer>())))));
  });
  const bool back = sent.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(back) << "the answer's sender came back";
  if (std::FILE* f = std::fopen(latch.c_str(), "w")) std::fclose(f);
  sent.get();
  EXPECT_EQ(client.get(), "cut\n");
  std::remove(latch.c_str());
  EXPECT_TRUE(rig.WaitFor("disconnect")) << testing::PrintToString(rig.Log.Snapshot());
  ASSERT_TRUE(rig.WaitFor("OnError")) << testing::PrintToString(rig.Log.Snapshot());
  const std::vector<String> log = rig.Log.Snapshot();
  const auto error = std::find_if(log.begin(), log.end(), [](const String& l) { return l.rfind("OnError", 0) == 0; });
  EXPECT_EQ(error->rfind("OnError send", 0), 0u) << *error;
  EXPECT_NE(error->find("10060"), String::npos) << *error;
}

// A send that fails while its sender holds the component's lock, as an
// input pin's delivery does, reports its error while a connection's delivery
// waits for that lock (its OnDataReceived reads a setting of the server).
// The report waited for the delivery to end, and the two waited for each
// other for ever.
TEST(ServerSocketComponent, AFailedSendUnderTheLockIsReportedWhileADeliveryWaitsForTheLock) {
  struct TGate {
    std::atomic<bool> InHandler{false}, Locked{false};
    std::atomic<int32_t> Limit{0};
    void Received(TObject* ASender, TMZServerSessionSocket*, const Ref<IWYBlockBuffer>&) {
      if (InHandler.exchange(true)) return;
      KVWaitUntil([this] { return Locked.load(); });
      Limit = static_cast<TMZServerSocket*>(ASender)->MaxConnections();
    }
  };
  // Both live on the heap: a failing run leaves them to the stuck threads.
  auto* rig = new TServerRig;
  auto* gate = new TGate;
  rig->Server->SetOnDataReceived(TMZOnServerSocketReceiveData(gate, &TGate::Received));
  rig->Server->SetEnabled(true);
  // The peer talks, then resets the link, so the next send to it fails.
  const char* resetter =
      "import socket, struct, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"x\")\n"
      "s.recv(1)\n"
      "s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack(\"ii\", 1, 0))\n"
      "s.close()\n";
  std::future<String> peer = rig->Client(resetter);
  ASSERT_TRUE(KVWaitUntil([&] { return gate->InHandler.load(); })) << "the delivery reaches the handler";
  // The peer waits for a byte before it resets: the first send goes out.
  const Ref<IMZClientSocket> connection = rig->Server->Socket()->GetClients().at(0);
  connection->Send(String("!"));
  peer.get();
  auto sender = std::async(std::launch::async, [&] {
    Ref<ILockSection> hold = rig->Server->Lock()->WriteLock();
    gate->Locked = true;
    // Sends until the reset is seen (the first may still be taken).
    for (int i = 0; i < 100 && rig->Log.Count("OnError") == 0; ++i) {
      connection->Send(String("late"));
      ProcessMainThreadExecuteQueueAll();
    }
  });
  if (sender.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the failed send's report and the delivery wait for each other";
    new std::future<void>(std::move(sender)); // its end would wait for the stuck sender
    return;
  }
  sender.get();
  EXPECT_TRUE(rig->WaitFor("OnError send ")) << testing::PrintToString(rig->Log.Snapshot());
  EXPECT_TRUE(KVWaitUntil([&] { return gate->Limit.load() == 64; })) << "the delivery went on";
  delete rig;
  delete gate;
}

// Three clients against MaxConnections 2, then a peer list without loopback.
TEST(ServerSocketComponent, MaxConnectionsAndAllowedPeersRefuseAtAccept) {
  const char* holder =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"in\")\n"
      "print(repr(s.recv(10)))\n";
  // A refused peer sees its link end (closed or reset) before any byte.
  const char* refused =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "try:\n"
      "    print(\"closed\" if s.recv(10) == b\"\" else \"data\")\n"
      "except ConnectionResetError:\n"
      "    print(\"closed\")\n";
  TServerRig rig;
  rig.Server->SetMaxConnections(2);
  rig.Server->SetEnabled(true);
  std::future<String> first = rig.Client(holder);
  std::future<String> second = rig.Client(holder);
  ASSERT_TRUE(rig.WaitFor("transaction in", 2));
  EXPECT_EQ(rig.Client(refused).get(), "closed\n") << "the third is closed at once";
  ASSERT_TRUE(rig.WaitFor("OnError"));
  EXPECT_EQ(rig.Server->Clients().Count(), 2);
  rig.Server->SetEnabled(false);
  EXPECT_EQ(first.get(), "b''\n");
  EXPECT_EQ(second.get(), "b''\n");
  EXPECT_EQ(rig.Log.Count("OnConnected"), 2u);
  rig.Server->SetMaxConnections(64);
  rig.Server->SetAllowedPeers("10.0.0.0/8, ::2");
  rig.Server->SetEnabled(true);
  EXPECT_EQ(rig.Client(refused).get(), "closed\n");
  ASSERT_TRUE(rig.WaitFor("OnError", 2));
  rig.Server->SetAllowedPeers("10.0.0.0/8 127.0.0.0/8");
  std::future<String> allowed = rig.Client(holder);
  ASSERT_TRUE(rig.WaitFor("transaction in", 3));
  rig.Server->SetEnabled(false);
  EXPECT_EQ(allowed.get(), "b''\n");
  std::vector<String> errors;
  for (const String& l : rig.Log.Snapshot())
    if (l.rfind("OnError", 0) == 0) errors.push_back(l);
  EXPECT_EQ(errors, (std::vector<String>{
                        "OnError Refused connection from 127.0.0.1: 2 connections already 10061 on the main thread",
                        "OnError Refused connection from 127.0.0.1: not an allowed peer 10061 on the main thread"}));
  EXPECT_EQ(rig.Log.Count("OnConnected"), 3u) << "refused peers are never announced";
}

// Mended: a peer that reset its link (an abort, a crashed client) left the
// connection behind once its receive failed: no OnDisconnected, no
// disconnect operation, still in Clients and holding a MaxConnections place.
// It now closes as a peer's close does, after its error is reported.
TEST(ServerSocketComponent, AResetConnectionClosesAndFreesItsPlace) {
  const char* resetting =
      "import socket, sys, struct\n"
      "addr = (sys.argv[1], int(sys.argv[2]))\n"
      "a = socket.create_connection(addr, timeout=10)\n"
      "b = socket.create_connection(addr, timeout=10)\n"
      "for s in (a, b):\n"
      "    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack(\"ii\", 1, 0))\n"
      "    s.close()\n"
      "print(\"reset\")\n";
  const char* holder =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"in\")\n"
      "print(repr(s.recv(10)))\n";
  TServerRig rig;
  rig.Server->SetMaxConnections(2);
  rig.Server->SetEnabled(true);
  EXPECT_EQ(rig.Client(resetting).get(), "reset\n");
  ASSERT_TRUE(rig.WaitFor("disconnect", 2)) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_TRUE(rig.WaitFor("OnError ConnectionSocket.Listen 10054 on the main thread", 2)) << "each reset is reported";
  EXPECT_EQ(rig.Log.Count("OnDisconnected"), 2u);
  EXPECT_TRUE(rig.WaitUntil([&] { return rig.Server->Clients().Count() == 0; }));
  std::future<String> first = rig.Client(holder);
  std::future<String> second = rig.Client(holder);
  ASSERT_TRUE(rig.WaitFor("transaction in", 2)) << "both places are free again";
  rig.Feed("ok");
  EXPECT_EQ(first.get(), "b'ok'\n");
  EXPECT_EQ(second.get(), "b'ok'\n");
  EXPECT_EQ(rig.Log.Count("OnError Refused"), 0u);
}

TEST(ServerSocketComponent, AnUnhandledErrorIsRaisedOnTheMainThread) {
  TServerRig rig;
  rig.Server->SetOnError(TWYErrorEvent());
  rig.Server->SetMaxConnections(0);
  rig.Server->SetEnabled(true);
  const char* client =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "try:\n"
      "    s.recv(10)\n"
      "except ConnectionResetError:\n"
      "    pass\n";
  rig.Client(client).get();
  std::mutex mutex;
  String raised;
  SetExceptionHook([&](std::exception_ptr AError) {
    try {
      std::rethrow_exception(AError);
    } catch (const Exception& e) {
      std::lock_guard guard(mutex);
      raised = e.Message();
    }
  });
  const bool reported = KVWaitUntil(
      [&] {
        std::lock_guard guard(mutex);
        return !raised.empty();
      },
      [] {
        ProcessMainThreadExecuteQueueAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
  SetExceptionHook(nullptr);
  ASSERT_TRUE(reported);
  EXPECT_EQ(raised, "Refused connection from 127.0.0.1: 0 connections already - 10061 - 274D");
}

// Clients connect, send and leave for two seconds while Enabled is toggled
// on the test's thread (each opening until a connection came in);
// afterwards the server still serves.
TEST(ServerSocketComponent, AConnectStormWhileEnabledToggles) {
  const char* storm =
      "import socket, sys, time, threading\n"
      "addr = (sys.argv[1], int(sys.argv[2]))\n"
      "end = time.time() + 2\n"
      "def run():\n"
      "    while time.time() < end:\n"
      "        try:\n"
      "            s = socket.create_connection(addr, timeout=2)\n"
      "            s.sendall(b\"x\" * 1000)\n"
      "            s.close()\n"
      "        except OSError:\n"
      "            time.sleep(0.005)  # a refused connect backs off: no signal tells when the server listens again\n"
      "ts = [threading.Thread(target=run) for _ in range(8)]\n"
      "[t.start() for t in ts]\n"
      "[t.join() for t in ts]\n"
      "print(\"done\")\n";
  TServerRig rig;
  rig.Server->SetOnError(TWYErrorEvent()); // refusals while stopping are expected here
  rig.Server->SetOnDataReceived(TMZOnServerSocketReceiveData());
  SetExceptionHook([](std::exception_ptr) {});
  rig.Server->SetEnabled(true);
  std::future<String> out = rig.Client(storm);
  // The storm reaches the server before the toggling starts: on a loaded
  // machine the listen thread may get no time to accept within the short
  // openings, and the queued connections go with each listener.
  EXPECT_TRUE(rig.WaitFor("connect ")) << "the storm reached the server";
  // Each opening lasts until a connection of the storm has come in (or the
  // storm is over); each closing is opened again at once.
  const auto over = [&] { return out.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  int32_t toggles = 0;
  while (!over() && toggles < 400) {
    if (rig.Server->Enabled()) {
      const size_t seen = rig.Log.Count("connect ");
      rig.WaitUntil([&] { return over() || rig.Log.Count("connect ") > seen; });
    }
    rig.Server->SetEnabled(!rig.Server->Enabled());
    rig.Feed("to all");
    ProcessMainThreadExecuteQueueAll();
    ++toggles;
  }
  EXPECT_EQ(out.get(), "done\n");
  rig.Server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  SetExceptionHook(nullptr);
  EXPECT_EQ(rig.Server->Clients().Count(), 0);
  rig.Server->SetEnabled(true);
  const char* once =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"last\")\n"
      "s.recv(10)\n";
  std::future<String> last = rig.Client(once);
  ASSERT_TRUE(rig.WaitFor("transaction last"));
  rig.Server->SetEnabled(false);
  last.get();
}

// A receive handler that disables the server while another client's data
// waits for delivery: the stop waits for that client's receive thread,
// which waited for the lock the handler's own delivery held (one for every
// connection), and both hung for good. Deliveries of different
// connections now run side by side, and the stop returns.
TEST(ServerSocketComponent, AReceiveHandlerMayDisableTheServerWhileAnotherClientSends) {
  const char* flood =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=20)\n"
      "try:\n"
      "    while True:\n"
      "        s.sendall(b\"b\")\n"
      "except OSError:\n"
      "    pass\n"
      "print(\"flood ended\")\n";
  const char* stopper =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=20)\n"
      "s.sendall(b\"stop\")\n"
      "print(repr(s.recv(10)))\n";
  struct THandler {
    TMZServerSocket* Server = nullptr;
    std::atomic<int64_t> FloodThread{0};
    std::atomic<int64_t> FloodBlocks{0};
    std::atomic<bool> Stopped{false};
    void Received(TObject*, TMZServerSessionSocket*, const Ref<IWYBlockBuffer>& AData) {
      const auto* p = reinterpret_cast<const char*>(AData.As<IWYDataBuffer>()->ByteRead());
      if (String(p, AData.As<IWYDataBuffer>()->GetByteSize()) != "stop") {
        FloodThread = KVThreadId();
        ++FloodBlocks;
        return;
      }
      // The flood's next block is delivered meanwhile, or its thread waits to deliver it.
      const int64_t seen = FloodBlocks;
      KVWaitUntil([&] { return FloodBlocks > seen || KVSleepsOnFutex(FloodThread); });
      Server->SetEnabled(false);
      Stopped = true;
    }
  };
  auto* rig = new TServerRig; // left behind, with its threads, when the stop hangs
  THandler handler;
  handler.Server = rig->Server.get();
  rig->Server->SetOnDataReceived(TMZOnServerSocketReceiveData(&handler, &THandler::Received));
  rig->Server->SetEnabled(true);
  std::future<String> flooding = rig->Client(flood);
  ASSERT_TRUE(rig->WaitUntil([&] { return handler.FloodBlocks > 0; })) << "the flood arrives";
  std::future<String> stopping = rig->Client(stopper);
  if (!rig->WaitUntil([&] { return handler.Stopped.load(); })) {
    ADD_FAILURE() << "the stop from the handler hangs";
    return;
  }
  EXPECT_EQ(flooding.get(), "flood ended\n");
  EXPECT_EQ(stopping.get(), "b''\n");
  EXPECT_FALSE(rig->Server->Enabled());
  delete rig;
}

// An OnConnected handler that disables the server (on its listen thread):
// the stop closes the new connection too, and no receive thread is started
// for it afterwards. One was, on the closed connection, and spun there
// until the connection went, for good while something downstream held it
// (as a protocol component holds the connections it was told of).
TEST(ServerSocketComponent, AnOnConnectedHandlerMayDisableTheServer) {
  const char* peer =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "try:\n"
      "    print(repr(s.recv(10)))\n"
      "except OSError as e:\n"
      "    print(repr(b''))\n";
  struct THandler {
    TMZServerSocket* Server = nullptr;
    Ref<IMZClientSocket> Held;
    std::atomic<bool> Stopped{false};
    void Connected(TObject*, TMZServerSessionSocket* ASocket) {
      Held = Ref<IMZClientSocket>(ASocket->Socket());
      Server->SetEnabled(false);
      Stopped = true;
    }
  };
  ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0; })) << "a socket of another test still listens";
  TServerRig rig;
  THandler handler;
  handler.Server = rig.Server.get();
  rig.Server->SetOnConnected(TMZOnServerSocketSession(&handler, &THandler::Connected));
  rig.Server->SetEnabled(true);
  std::future<String> out = rig.Client(peer);
  ASSERT_TRUE(rig.WaitUntil([&] { return handler.Stopped.load(); }));
  EXPECT_EQ(out.get(), "b''\n") << "the connection is closed";
  EXPECT_FALSE(rig.Server->Enabled());
  EXPECT_FALSE(handler.Held->GetActive());
  EXPECT_TRUE(rig.WaitUntil([&] { return rig.Server->Clients().Count() == 0; }));
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0; })) << "a receive thread runs on the closed connection";
  handler.Held = nullptr;
}

// A client that sends "a", then closes ("close") or prints what it reads
// until the server closes (anything else).
const char* const SendingPeer =
    "import socket, sys\n"
    "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
    "s.sendall(b\"a\")\n"
    "if sys.argv[3] == \"close\":\n"
    "    s.close()\n"
    "    print(\"closed\")\n"
    "else:\n"
    "    try:\n"
    "        print(repr(s.recv(10)))\n"
    "    except OSError:\n"
    "        print(repr(b\"\"))\n";

// A handler that frees its server, each on the thread it runs on: OnConnected
// (the server's listen thread), OnDataReceived (the connection's receive
// thread) and OnDisconnected (the processing thread, after the peer's
// close). The server closes and goes, its peer sees the end and the thread
// returns without touching it. (The free waited for the handler's own hold
// on the server, for good, or the thread read the freed server after it.)
TEST(ServerSocketComponent, AHandlerMayFreeTheServer) {
  const char* peer = SendingPeer;
  struct THandler : TSelfFreeingHandler<TMZServerSocket> {
    void Connected(TObject*, TMZServerSessionSocket*) { FreeOnce(); }
    void Received(TObject*, TMZServerSessionSocket*, const Ref<IWYBlockBuffer>&) { FreeOnce(); }
    void Disconnected(TObject*, TMZServerSessionSocket*) { FreeOnce(); }
  };
  for (const String event : {"OnConnected", "OnDataReceived", "OnDisconnected"}) {
    SCOPED_TRACE(event);
    auto* rig = new TServerRig; // left behind, with its threads, when the free hangs
    auto* handler = new THandler;
    TMZServerSocket* server = rig->Server.release();
    handler->Component = server;
    if (event == "OnConnected") server->SetOnConnected(TMZOnServerSocketSession(handler, &THandler::Connected));
    if (event == "OnDataReceived") server->SetOnDataReceived(TMZOnServerSocketReceiveData(handler, &THandler::Received));
    if (event == "OnDisconnected") server->SetOnDisconnected(TMZOnServerSocketSession(handler, &THandler::Disconnected));
    server->SetEnabled(true);
    handler->Arm();
    const String args = "127.0.0.1 " + std::to_string(rig->Port) + (event == "OnDisconnected" ? " close" : " wait");
    std::future<String> out = std::async(std::launch::async, [peer, args] { return RunPython(peer, args); });
    if (!rig->WaitUntil([&] { return handler->Freed.load(); })) {
      ADD_FAILURE() << "the free from the handler hangs";
      new std::future<String>(std::move(out)); // its end would wait for the peer
      continue;
    }
    EXPECT_EQ(out.get(), event == "OnDisconnected" ? "closed\n" : "b''\n");
    EXPECT_EQ(handler->Calls.load(), 1) << "nothing reaches the freed server's handler";
    ProcessMainThreadExecuteQueueAll();
    delete rig;
    delete handler;
  }
}

// A receiver of what the server sends down (a connection's connect, its
// bytes, its disconnect) that frees the server, on the thread that sends it:
// the free goes through, and no handler is called for the gone server.
TEST(ServerSocketComponent, AReceiverOfTheServersOutputMayFreeTheServer) {
  const char* peer = SendingPeer;
  struct THandler : TSelfFreeingHandler<TMZServerSocket> {
    std::atomic<int32_t> Reported{0};
    void Connected(TObject*, TMZServerSessionSocket*) {}
    void Received(TObject*, TMZServerSessionSocket*, const Ref<IWYBlockBuffer>&) {}
    void Disconnected(TObject*, TMZServerSessionSocket*) { ++Reported; }
  };
  for (const String operation : {"connect", "transaction", "disconnect"}) {
    SCOPED_TRACE(operation);
    auto* rig = new TServerRig; // left behind, with its threads, when the free hangs
    auto* handler = new THandler;
    TMZServerSocket* server = rig->Server.release();
    handler->Component = server;
    server->SetOnDisconnected(TMZOnServerSocketSession(handler, &THandler::Disconnected));
    Ref<TWYRZBinarySinkPin> sink = TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([&, handler](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation);
      if (!carrier) return TRZNotifyResult(false);
      if ((operation == "connect" && carrier->Value.Query<IMZSocketConnectOperation>()) ||
          (operation == "transaction" && carrier->Value.Query<IMZSocketTransacionOperation>()) ||
          (operation == "disconnect" && carrier->Value.Query<IMZSocketDisconnectOperation>()))
        handler->FreeOnce();
      return TRZNotifyResult(false);
    }));
    ASSERT_TRUE(server->OutputPin()->Connect(sink.Get()));
    server->SetEnabled(true);
    handler->Arm();
    const String args = "127.0.0.1 " + std::to_string(rig->Port) + (operation == "disconnect" ? " close" : " wait");
    std::future<String> out = std::async(std::launch::async, [peer, args] { return RunPython(peer, args); });
    if (!rig->WaitUntil([&] { return handler->Freed.load(); })) {
      ADD_FAILURE() << "the free from the receiver hangs";
      new std::future<String>(std::move(out)); // its end would wait for the peer
      continue;
    }
    EXPECT_EQ(out.get(), operation == "disconnect" ? "closed\n" : "b''\n");
    EXPECT_EQ(handler->Calls.load(), 1);
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(handler->Reported.load(), operation == "disconnect" ? 1 : 0);
    delete rig;
    delete handler;
  }
}

// An OnConnected handler that raises for the first client and an
// OnDataReceived that raises on the first block: each failure is reported,
// the first client's blocks still go downstream and are answered, and a
// second client is still accepted. (The raise ended the server's listen
// thread, which accepted no one after, or the connection's receive thread,
// whose link then read nothing more though it stayed open.)
TEST(ServerSocketComponent, HandlersThatRaiseAreReportedAndTheThreadsGoOn) {
  const char* peer =
      "import socket, sys\n"
      "addr = (sys.argv[1], int(sys.argv[2]))\n"
      "def ask(s, text):\n"
      "    s.sendall(text)\n"
      "    try:\n"
      "        return s.recv(2).decode()\n"
      "    except OSError:\n"
      "        return \"none\"\n"
      "a = socket.create_connection(addr, timeout=10)\n"
      "print(ask(a, b\"one\"), ask(a, b\"two\"))\n"
      "b = socket.create_connection(addr, timeout=10)\n"
      "print(ask(b, b\"three\"))\n";
  struct THandler {
    std::atomic<int32_t> Connects{0}, Blocks{0};
    void Connected(TObject*, TMZServerSessionSocket*) {
      if (++Connects == 1) throw EWYException("OnConnected failed");
    }
    void Received(TObject*, TMZServerSessionSocket* ASocket, const Ref<IWYBlockBuffer>&) {
      ASocket->Send("ok", 2);
      if (++Blocks == 1) throw EWYException("OnDataReceived failed");
    }
  };
  TReportScope reports;
  TServerRig rig;
  THandler handler;
  rig.Server->SetOnConnected(TMZOnServerSocketSession(&handler, &THandler::Connected));
  rig.Server->SetOnDataReceived(TMZOnServerSocketReceiveData(&handler, &THandler::Received));
  rig.Server->SetEnabled(true);
  ASSERT_TRUE(rig.Server->Socket()->GetActive());
  std::future<String> out = rig.Client(peer);
  ASSERT_EQ(out.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(out.get(), "ok ok\nok\n");
  EXPECT_TRUE(rig.WaitFor("transaction ", 3)) << testing::PrintToString(rig.Log.Snapshot());
  EXPECT_EQ(rig.Log.Count("connect "), 2u) << "both connections downstream";
  EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"OnConnected failed", "OnDataReceived failed"}));
  rig.Server->SetEnabled(false);
}

// An OnConnected handler that disables the server or closes its connection:
// downstream is told of no connect it would never see end (the connect went
// down after the stop's end-stop, and no disconnect followed it).
TEST(ServerSocketComponent, AConnectionEndedByItsOnConnectedHandlerIsNoConnectDownstream) {
  const char* peer =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "try:\n"
      "    print(repr(s.recv(10)))\n"
      "except OSError as e:\n"
      "    print(repr(b''))\n";
  struct THandler {
    TMZServerSocket* Server = nullptr;
    bool Disable = false;
    std::atomic<bool> Done{false};
    void Connected(TObject*, TMZServerSessionSocket* ASocket) {
      if (Disable) Server->SetEnabled(false);
      else ASocket->Socket()->Close();
      Done = true;
    }
  };
  for (const bool disable : {true, false}) {
    SCOPED_TRACE(disable ? "disables the server" : "closes the connection");
    TServerRig rig;
    THandler handler;
    handler.Server = rig.Server.get();
    handler.Disable = disable;
    rig.Server->SetOnConnected(TMZOnServerSocketSession(&handler, &THandler::Connected));
    rig.Server->SetEnabled(true);
    std::future<String> out = rig.Client(peer);
    ASSERT_TRUE(rig.WaitUntil([&] { return handler.Done.load(); }));
    EXPECT_EQ(out.get(), "b''\n") << "the connection is closed";
    EXPECT_TRUE(rig.WaitUntil([&] { return rig.Server->Clients().Count() == 0; }));
    if (!disable) rig.Server->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
    std::vector<String> downstream;
    for (const String& line : rig.Log.Snapshot())
      if (line.rfind("OnConnected", 0) != 0) downstream.push_back(line);
    EXPECT_EQ(downstream, (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                               "TRZEndStopOperation"}));
  }
}

// A listen address given as a name whose name server does not answer: the
// start waits for the lookup on its thread, and a stop or a free on another
// thread meanwhile ends that start without a wait; the stopped server
// listens nowhere once the lookup answers.
TEST(ServerSocketComponent, AStopAndTheFreeDoNotWaitForTheListenAddresssLookup) {
  KV_RUN_WITH_TEST_NAME_SERVER();
  using SocketTest::TNameServer;
  TNameServer names;
  ASSERT_TRUE(names.Ready);
  for (const bool free : {false, true}) {
    SCOPED_TRACE(free ? "free" : "stop");
    names.SetMode(TNameServer::Silent);
    auto* rig = new TServerRig; // left behind when a step waits for good
    rig->Server->SetBindAddress("listen.lookup.test");
    const int32_t asked = names.Queries();
    TMZServerSocket* server = free ? rig->Server.release() : rig->Server.get();
    auto start = std::async(std::launch::async, [server] {
      try {
        server->SetEnabled(true);
        return String("returned");
      } catch (const Exception& e) {
        return String("raised ") + e.Message();
      }
    });
    ASSERT_TRUE(KVWaitUntil([&] { return names.Queries() > asked; })) << "the start looks the address up";
    auto stop = std::async(std::launch::async, [server, free] {
      if (free) server->Free();
      else server->SetEnabled(false);
    });
    EXPECT_TRUE(stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready) << "the stop waits for the lookup";
    EXPECT_TRUE(start.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        << "the start waits for the lookup after the stop";
    names.SetMode(TNameServer::Answer);
    stop.wait();
    EXPECT_EQ(start.get(), "returned") << "a start given up reports nothing";
    if (!free) {
      EXPECT_FALSE(rig->Server->Socket()->GetActive()) << "the stopped server listens";
      EXPECT_EQ(rig->Log.Snapshot(), std::vector<String>{"TRZPumpRequestOperation"}) << "no start, no end-stop";
      // The next start looks the name up again, and listens where it points.
      rig->Server->SetEnabled(true);
      EXPECT_TRUE(rig->Server->Socket()->GetActive());
      EXPECT_EQ(RunPython("import socket, sys\nsocket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5)\n"
                          "print(\"connected\")\n",
                          "127.0.0.1 " + std::to_string(rig->Port)),
                "connected\n");
    }
    delete rig;
  }
}

TEST(ServerSocketComponent, PeerMatching) {
  struct TCase {
    const char* Peer;
    const char* Allowed;
    bool Expected;
  };
  const TCase cases[] = {
      {"127.0.0.1", "", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.2", "127.0.0.1", false},
      {"127.1.2.3", "127.0.0.0/8", true},
      {"128.0.0.1", "127.0.0.0/8", false},
      {"192.168.1.77", "10.0.0.0/8; 192.168.1.64/26", true},
      {"192.168.1.128", "192.168.1.64/26", false},
      {"::ffff:192.168.1.77", "192.168.1.0/24", true},
      {"::1", "127.0.0.1", false},
      {"::1", "::1", true},
      {"fe80::1%eth0", "fe80::/10", true},
      {"2001:db8::5", "2001:db8::/32", true},
      {"2001:db9::5", "2001:db8::/32", false},
      {"10.1.1.1", "0.0.0.0/0", true},
      {"::1", "0.0.0.0/0", false},
      {"10.1.1.1", "10.0.0.0/33, bogus, 10.0.0.0/", false},
      {"10.1.1.1", "bogus 10.1.1.1", true},
      {"not an address", "10.0.0.0/8", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MZPeerAllowed(c.Peer, c.Allowed), c.Expected) << c.Peer << " in " << c.Allowed;
}

} // namespace
} // namespace Korvane::LinkoraTest
