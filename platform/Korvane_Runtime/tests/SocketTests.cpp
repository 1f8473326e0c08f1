// The server socket template against Python clients on 127.0.0.1 and ::1:
// the events in order and on their threads, a peer's close, a stop with
// clients connected, one listener per address of "localhost", 16 MiB to a
// slow reader, a receive handler closing its own connection, handlers
// releasing their server, and the failures of opening. The client socket against a
// socat echo server on both families: blocks back in order, its bindings
// tried in order, the server's close; a send cut short by a new link, plain
// and over TLS, against Python peers; a TLS handshake with a silent peer ends
// at the socket's time-out, one with a stalled peer waits for it within the
// time-out; a connect to a black hole ends at the time-out, or without
// one at the client's own bound; a host name whose lookup stalls (a name
// server of the test's own) is given up by AbortOpen, and one it answers
// connects or is reported unknown. Over TLS (socat's
// echo, Python peers): 16 MiB whole, a record cut short, a close while data
// flows, a clean end for the peer, a block mode set on the link. Both rigs end
// only once their processing thread has run what it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <poll.h>

#include "Korvane.Socket.h"
#include "NameServerTestSupport.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace {

using SocketTest::TEchoServer;
using SocketTest::THeldPort;
using SocketTest::RunPython;
using SocketTest::TPythonPeer;
using TSession = Ref<IInterface>;
using TServer = TServerSocket<TSession>;

// What the server's callbacks saw, in order.
struct TEvents {
  void Add(const String& AText) {
    std::lock_guard guard(Mutex);
    Lines.push_back(AText);
  }
  std::vector<String> Snapshot() {
    std::lock_guard guard(Mutex);
    return Lines;
  }
  bool WaitFor(size_t ACount, int32_t ASeconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Snapshot().size() >= ACount) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::mutex Mutex;
  std::vector<String> Lines;
};

// Waits until the processing thread has run what it was given so far. A
// peer's close that a listen thread handed to it may still be under way
// when the socket's stop returns (the stop waits only for its report to the
// server), and it reports OnClose to the rig's handlers: a rig that ended
// before it had them write into a test frame that was gone.
void AwaitProcessing(const Ref<IProcessingThread>& AThread) { AThread->ProcessBlocking([] {}); }

// AHost: "127.0.0.1", "::1" or "localhost" (both), its port held for the rig's life.
struct TServerRig {
  explicit TServerRig(const String& AHost)
      : Held(AHost == "localhost" ? std::vector<String>{"127.0.0.1", "::1"} : std::vector<String>{AHost}),
        Port(Held.Port) {
    Server->SetHost(AHost);
    Server->SetPortProp(Port);
    auto* processing = static_cast<TBasicThread*>(Server->ProcessingThread()->GetInstance());
    const auto where = [processing] {
      return processing->IsCurrentThread() ? String(" on ") + processing->Name() : String();
    };
    Server->SetOnStatus([this](const String& AText) { Events.Add("status " + AText); });
    Server->SetOnError([this](int32_t ACode, const String& AText) { Events.Add("error " + AText + " " + std::to_string(ACode)); });
    Server->SetOnClientConnect(
        [this](const Ref<IBasicSocket<TSession>>& ASocket) { Events.Add("connect " + ASocket->GetIPAddress()); });
    Server->SetOnClientDisconnect([this, where](const Ref<IBasicSocket<TSession>>&) { Events.Add("disconnect" + where()); });
    Server->SetOnClose([this](const Ref<IBasicSocket<TSession>>&) { Events.Add("close"); });
    Server->SetOnSend([this](const void*, int64_t& ACount) { Events.Add("sent " + std::to_string(ACount)); });
  }
  ~TServerRig() {
    Server->SetActive(false);
    AwaitProcessing(Server->ProcessingThread());
  }
  THeldPort Held;
  int32_t Port;
  TEvents Events;
  Ref<TServer> Server{TServer::Create()};
};

TEST(ServerSocket, AClientsExchangeAndCloseInOrderOnBothFamilies) {
  const char* client =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(\"ping \\u00e9\".encode())\n"
      "print(s.recv(100).decode())\n"
      "s.close()\n";
  for (const String host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    TServerRig rig(host);
    const std::thread::id here = std::this_thread::get_id();
    rig.Server->SetOnReceive([&](const void* AData, int64_t& ACount) {
      const String text(static_cast<const char*>(AData), size_t(ACount));
      rig.Events.Add("receive " + text + (std::this_thread::get_id() == here ? " on the test's thread" : ""));
      rig.Server->GetClients().at(0)->Send(String("pong \xc3\xa9"));
    });
    rig.Server->SetActive(true);
    ASSERT_TRUE(rig.Server->GetActive());
    EXPECT_EQ(rig.Server->ListeningAddresses(), std::vector<String>{host});
    EXPECT_EQ(RunPython(client, host + " " + std::to_string(rig.Port)), "pong \xc3\xa9\n");
    ASSERT_TRUE(rig.Events.WaitFor(6));
    EXPECT_EQ(rig.Events.Snapshot(),
              (std::vector<String>{"status Listening on port " + std::to_string(rig.Port), "connect " + host,
                                   "receive ping \xc3\xa9", "sent 7", "disconnect on Socket.ProcessingThread",
                                   "close"}));
    EXPECT_TRUE(rig.Server->GetClients().empty());
  }
}

TEST(ServerSocket, StoppingClosesEveryClient) {
  const char* client =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "print(\"eof\" if s.recv(100) == b\"\" else \"data\")\n";
  TServerRig rig("127.0.0.1");
  rig.Server->SetActive(true);
  auto a = std::async(std::launch::async, [&] { return RunPython(client, "127.0.0.1 " + std::to_string(rig.Port)); });
  auto b = std::async(std::launch::async, [&] { return RunPython(client, "127.0.0.1 " + std::to_string(rig.Port)); });
  ASSERT_TRUE(rig.Events.WaitFor(3)) << "both connect";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.Server->GetClients().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  rig.Server->SetActive(false);
  EXPECT_FALSE(rig.Server->GetActive());
  EXPECT_TRUE(rig.Server->GetClients().empty());
  EXPECT_EQ(a.get(), "eof\n");
  EXPECT_EQ(b.get(), "eof\n");
  const std::vector<String> events = rig.Events.Snapshot();
  ASSERT_EQ(events.size(), 8u) << testing::PrintToString(events);
  EXPECT_EQ(std::vector<String>(events.begin() + 3, events.end()),
            (std::vector<String>{"close", "close", "disconnect", "close", "disconnect"}))
      << "the listener closed, then each client closed by force and reported gone, on the stopping thread";
  rig.Server->SetActive(false);
  EXPECT_EQ(rig.Events.Snapshot().size(), 8u) << "a closed server closes nothing again";
}

// One listener per address Python's getaddrinfo gives for "localhost".
TEST(ServerSocket, LocalhostListensOnEachOfItsAddresses) {
  const char* script =
      "import socket, sys\n"
      "for f, t, p, c, a in socket.getaddrinfo(\"localhost\", int(sys.argv[1]), 0, socket.SOCK_STREAM, 0, socket.AI_PASSIVE):\n"
      "    print(a[0])\n";
  TServerRig rig("localhost");
  rig.Server->SetActive(true);
  String listed;
  for (const String& a : rig.Server->ListeningAddresses()) listed += a + "\n";
  EXPECT_EQ(listed, RunPython(script, std::to_string(rig.Port)));
  // Only the status lines count: a test running beside this one may probe its
  // own port just when this server took it, and that connection is reported too.
  const std::vector<String> events = rig.Events.Snapshot();
  size_t statuses = 0;
  for (const String& e : events) statuses += e.rfind("status ", 0) == 0 || e.rfind("error ", 0) == 0;
  EXPECT_EQ(statuses, rig.Server->ListeningAddresses().size())
      << "one status per listener and no error: " << testing::PrintToString(events);
}

// 16 MiB sent in one call on a non-blocking connection to a reader that
// waits before reading: every byte arrives and OnSend counts them all.
TEST(ServerSocket, SixteenMebibytesReachASlowReaderWhole) {
  const char* client =
      "import socket, sys, time\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=30)\n"
      "time.sleep(0.5)\n"
      "data = bytearray()\n"
      "while len(data) < 16 << 20:\n"
      "    chunk = s.recv(1 << 20)\n"
      "    if not chunk: break\n"
      "    data += chunk\n"
      "print(len(data), data == bytes(range(256)) * 65536)\n";
  TServerRig rig("127.0.0.1");
  rig.Server->SetActive(true);
  auto peer = std::async(std::launch::async, [&] { return RunPython(client, "127.0.0.1 " + std::to_string(rig.Port)); });
  ASSERT_TRUE(rig.Events.WaitFor(2)) << "the reader connects";
  std::vector<uint8_t> block(16 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i);
  // Non-blocking: the kernel takes part of the block per call.
  Ref<IConnectionSocket<TSession>> connection = rig.Server->GetClients().at(0);
  connection->SetBlockMode(NonBlocking);
  connection->Send(block.data(), int64_t(block.size()));
  EXPECT_EQ(peer.get(), "16777216 True\n");
  EXPECT_EQ(rig.Events.Snapshot().at(2), "sent 16777216");
}

// A peer's close under way on the processing thread when the server stops:
// the stop returns only once that close is done with the server (its
// OnClientDisconnect), so the server may be freed at once. The stop returned while
// the close still ran, which then reached the freed server (a glibc abort
// under ASan, seen once in many runs).
TEST(ServerSocket, AStopWaitsForAPeersCloseUnderWayOnTheProcessingThread) {
  TServerRig rig("127.0.0.1");
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, stopped = false, stoppedWhileReporting = true;
  rig.Server->SetOnClientDisconnect([&](const Ref<IBasicSocket<TSession>>&) {
    std::unique_lock guard(mutex);
    if (entered) return;
    entered = true;
    changed.notify_all();
    // Holds the close open a while: a stop that does not wait returns meanwhile.
    changed.wait_for(guard, std::chrono::seconds(1), [&] { return stopped; });
    stoppedWhileReporting = stopped;
  });
  rig.Server->SetActive(true);
  ASSERT_EQ(RunPython("import socket,sys\n"
                      "socket.create_connection((\"127.0.0.1\",int(sys.argv[1]))).close()\n"
                      "print(\"closed\")",
                      std::to_string(rig.Port)),
            "closed\n");
  {
    std::unique_lock guard(mutex);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; })) << "the close is reported";
  }
  rig.Server->SetActive(false);
  {
    std::lock_guard guard(mutex);
    stopped = true;
    changed.notify_all();
  }
  std::lock_guard guard(mutex);
  EXPECT_FALSE(stoppedWhileReporting) << "the stop returned while the peer's close still reported";
}

TEST(ServerSocket, OpeningFailures) {
  TServerRig first("127.0.0.1");
  first.Server->SetActive(true);
  ASSERT_TRUE(first.Server->GetActive());
  {
    SCOPED_TRACE("the port taken");
    TServerRig second("127.0.0.1");
    second.Server->SetPortProp(first.Port);
    second.Server->SetActive(true);
    EXPECT_FALSE(second.Server->GetActive());
    EXPECT_EQ(second.Events.Snapshot(), std::vector<String>{"error sock_bind 10048"});
  }
  {
    SCOPED_TRACE("no address, no handler: raised");
    Ref<TServer> server(TServer::Create());
    server->SetHost("no such host");
    try {
      server->SetActive(true);
      ADD_FAILURE() << "no exception";
    } catch (const ESocketError& E) {
      EXPECT_EQ(E.Message().rfind("Could not connect to server: ", 0), 0u) << E.Message();
    }
    EXPECT_FALSE(server->GetActive());
  }
  SCOPED_TRACE("an empty text sends nothing");
  first.Server->Send(String());
  EXPECT_EQ(first.Events.Snapshot().size(), 1u);
}

// A receive handler that answers and closes its connection, dropping the
// last reference to it (the clients' snapshot): its listen thread ends its
// step on a socket still alive (under ASan, a use after free otherwise),
// and each Python client reads the answer, then the end of the link.
TEST(ServerSocket, AHandlerMayCloseItsOwnConnection) {
  TServerRig rig("127.0.0.1");
  rig.Server->SetOnReceive([&rig](const void*, int64_t&) {
    for (const auto& c : rig.Server->GetClients()) {
      c->Send(String("bye"));
      c->Close();
    }
  });
  rig.Server->SetActive(true);
  ASSERT_TRUE(rig.Server->GetActive());
  const String out = RunPython("import socket,sys\n"
                               "for i in range(8):\n"
                               "  x=socket.create_connection((\"127.0.0.1\",int(sys.argv[1])))\n"
                               "  x.sendall(b\"a\")\n"
                               "  d=b\"\"\n"
                               "  while True:\n"
                               "    b=x.recv(10)\n"
                               "    if not b: break\n"
                               "    d+=b\n"
                               "  print(d.decode(),end=\" \")",
                               std::to_string(rig.Port));
  EXPECT_EQ(out, "bye bye bye bye bye bye bye bye ");
  // status, then per client: connect, sent, close, disconnect (in any order after connect)
  ASSERT_TRUE(rig.Events.WaitFor(1 + 8 * 4));
  EXPECT_TRUE(rig.Server->GetClients().empty());
}

// A handler that releases the last reference to its server, on the thread
// it runs on: OnClientConnect (the server's listen thread), OnReceive (the
// connection's) and OnClientDisconnect (the processing thread, after the
// peer's close). The server goes and the thread returns without touching
// it. (A release from OnClientDisconnect freed the server under the rest of
// the report, which then took the freed server's list of clients: a use
// after free under ASan.)
TEST(ServerSocket, AHandlerMayReleaseItsServer) {
  for (const String event : {"connect", "receive", "disconnect"}) {
    SCOPED_TRACE(event);
    THeldPort held;
    Ref<TServer> server(TServer::Create());
    server->SetHost("127.0.0.1");
    server->SetPortProp(held.Port);
    std::atomic<int32_t> calls{0};
    std::atomic<bool> released{false};
    const auto release = [&] {
      if (++calls > 1) return;
      server = nullptr;
      released = true;
    };
    if (event == "connect") server->SetOnClientConnect([&](const Ref<IBasicSocket<TSession>>&) { release(); });
    if (event == "receive") server->SetOnReceive([&](const void*, int64_t&) { release(); });
    if (event == "disconnect") server->SetOnClientDisconnect([&](const Ref<IBasicSocket<TSession>>&) { release(); });
    server->SetActive(true);
    ASSERT_TRUE(server->GetActive());
    EXPECT_EQ(RunPython("import socket,sys\n"
                        "s=socket.create_connection((\"127.0.0.1\",int(sys.argv[1])),timeout=10)\n"
                        "s.sendall(b\"a\")\n"
                        "s.close()\n"
                        "print(\"closed\")",
                        std::to_string(held.Port)),
              "closed\n");
    EXPECT_TRUE(KVWaitUntil([&] { return released.load(); })) << "the handler ran";
    EXPECT_EQ(calls.load(), 1);
  }
}

struct TClientRig {
  TClientRig(const String& AHost, int32_t APort) {
    Client->SetHost(AHost);
    Client->SetPortProp(APort);
    Client->SetOnReceive([this](const void* AData, int64_t& ACount) {
      std::lock_guard guard(Mutex);
      Received.append(static_cast<const char*>(AData), size_t(ACount));
    });
    Client->SetOnOpen([this](const Ref<IBasicSocket<TSession>>&) { Events.Add("open"); });
    Client->SetOnClose([this](const Ref<IBasicSocket<TSession>>&) { Events.Add("close"); });
    Client->SetOnError([this](int32_t ACode, const String& AText) { Events.Add("error " + AText + " " + std::to_string(ACode)); });
  }
  ~TClientRig() {
    Client->SetActive(false);
    AwaitProcessing(Client->ProcessingThread());
  }
  String Text() {
    std::lock_guard guard(Mutex);
    return Received;
  }
  bool WaitForText(size_t ASize) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Text().size() < ASize && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Text().size() >= ASize;
  }
  std::mutex Mutex;
  String Received;
  TEvents Events;
  Ref<TClientSocket> Client{TClientSocket::Create()};
};

// Whether a job on the rig's processing thread, begun before the rig ends,
// ran on once the rig had gone. The job holds the thread, as a peer's close
// there does through its connection, and waits up to half a second for a
// word given only after the rig's end: it hears it only if the rig did not
// wait for it.
template <class TRig, class TThreadOf> bool AJobRanPastTheRig(std::unique_ptr<TRig> ARig, TThreadOf AThreadOf) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false, gone = false, heard = false, done = false;
  {
    const Ref<IProcessingThread> thread = AThreadOf(*ARig);
    thread->Process([&, thread] {
      std::unique_lock guard(mutex);
      started = true;
      changed.notify_all();
      heard = changed.wait_for(guard, std::chrono::milliseconds(500), [&] { return gone; });
      done = true;
      changed.notify_all();
    });
    std::unique_lock guard(mutex);
    EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return started; }));
  }
  ARig.reset();
  std::unique_lock guard(mutex);
  gone = true;
  changed.notify_all();
  EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return done; }));
  return heard;
}

// A peer's close under way on the processing thread reports OnClose to the
// rig's handlers after the socket's stop has returned: a rig that ended
// without waiting for it had them write into a test that was over (a
// glibc abort in the next test of a shuffled run).
TEST(SocketRigs, EndOnlyOnceTheirProcessingThreadHasRunWhatItWasGiven) {
  EXPECT_FALSE(AJobRanPastTheRig(std::make_unique<TServerRig>("127.0.0.1"),
                                 [](TServerRig& ARig) { return ARig.Server->ProcessingThread(); }))
      << "the server's rig";
  EXPECT_FALSE(AJobRanPastTheRig(std::make_unique<TClientRig>("127.0.0.1", 1),
                                 [](TClientRig& ARig) { return ARig.Client->ProcessingThread(); }))
      << "the client's rig";
}

TEST(ClientSocket, EchoedBlocksComeBackInOrderOnBothFamilies) {
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
    TEchoServer echo(ipv6);
    ASSERT_TRUE(echo.Ready) << "socat listens";
    TClientRig rig(ipv6 ? "::1" : "localhost", echo.Port);
    rig.Client->SetActive(true);
    ASSERT_TRUE(rig.Client->GetActive());
    EXPECT_EQ(rig.Client->GetIPAddress(), ipv6 ? "::1" : "127.0.0.1");
    String sent;
    for (int i = 0; i < 500; ++i) {
      const String block = "block " + std::to_string(i) + ";";
      rig.Client->Send(block);
      sent += block;
    }
    ASSERT_TRUE(rig.WaitForText(sent.size()));
    EXPECT_EQ(rig.Text(), sent);
    echo.Stop();
    ASSERT_TRUE(rig.Events.WaitFor(2)) << "the server's close reaches the client";
    EXPECT_EQ(rig.Events.Snapshot(), (std::vector<String>{"open", "close"}));
    EXPECT_FALSE(rig.Client->GetActive());
  }
}

// An OnOpen handler that closes the socket (as a component's connect
// handler that disables it does): the open ends with the socket closed and
// no receive thread, and the next open links as ever. The open started the
// receive thread whatever the handler did, and on the closed socket it
// spun at full speed until the next open or close.
TEST(ClientSocket, AnOpenHandlerMayCloseTheSocket) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    SocketTest::TTestCertificates certificates;
    ASSERT_TRUE(!tls || certificates.Made) << "openssl made the certificates";
    TEchoServer echo(false, tls ? certificates.Dir : String());
    ASSERT_TRUE(echo.Ready) << "socat listens";
    TClientRig rig("localhost", echo.Port);
    rig.Client->SetTLS(tls, certificates.Dir + "/ca.crt");
    std::atomic<bool> closeInHandler{true};
    rig.Client->SetOnOpen([&](const Ref<IBasicSocket<TSession>>&) {
      rig.Events.Add("open");
      if (closeInHandler) rig.Client->Close();
    });
    rig.Client->SetActive(true);
    EXPECT_FALSE(rig.Client->GetActive());
    EXPECT_FALSE(rig.Client->HasListenThread()) << "a receive thread on the closed socket";
    closeInHandler = false;
    rig.Client->SetActive(true);
    ASSERT_TRUE(rig.Client->GetActive());
    rig.Client->Send(String("again"));
    EXPECT_TRUE(rig.WaitForText(5));
    EXPECT_EQ(rig.Text(), "again");
    rig.Client->SetActive(false);
    EXPECT_EQ(rig.Events.Snapshot(), (std::vector<String>{"open", "close", "open", "close"}));
  }
}

// The first binding's only port is taken; the second's range gives the
// first free port of it. That port is free when picked, but the client binds
// it without SO_REUSEADDR, so it cannot be held for it: where a test beside
// this one took it before the open, the round is tried again on another (a
// client that passed over a free port fails every round).
TEST(ClientSocket, BindingsAreTriedInOrder) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  THeldPort takenPort;
  Ref<TServer> taken(TServer::Create());
  taken->SetHost("127.0.0.1");
  taken->SetPortProp(takenPort.Port);
  taken->SetActive(true);
  ASSERT_TRUE(taken->GetActive());
  constexpr int Rounds = 8;
  for (int round = 0; round < Rounds; ++round) {
    THeldPort picked;
    const int32_t second = picked.Port;
    picked.Release();
    TClientRig rig("127.0.0.1", echo.Port);
    rig.Client->AddBonding({"::1", second, 0}); // another family: not for an IPv4 address
    rig.Client->AddBonding({"127.0.0.1", taken->GetPort(), 0});
    rig.Client->AddBonding({"127.0.0.1", second, 3});
    rig.Client->SetActive(true);
    ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
    String address;
    int32_t port = 0;
    ASSERT_EQ(sock_localaddress(rig.Client->GetHandle(), address, port), 0);
    if (port != second && round + 1 < Rounds) continue;
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, second);
    EXPECT_TRUE(rig.Client->GetBondings().empty()) << "used by this open";
    rig.Client->Send(String("bound"));
    ASSERT_TRUE(rig.WaitForText(5));
    EXPECT_EQ(rig.Text(), "bound");
    break;
  }
}

TEST(ClientSocket, AFailedConnectIsReportedOrRaised) {
  // A port bound and never listened on refuses, and no other program can take it meanwhile.
  TSocketAddressInfo* local = GetSocketAddresses("127.0.0.1", 0, WS_AF_INET, WS_SOCK_STREAM, true);
  ASSERT_NE(local, nullptr);
  const TSocketHandle held = sock_socket(local->Family, local->SocketType, local->Protocol);
  ASSERT_EQ(sock_bind(held, local->Address(), local->AddressLength), 0);
  FreeAddressInfo(local);
  String address;
  int32_t port = 0;
  ASSERT_EQ(sock_localaddress(held, address, port), 0);
  struct TClose {
    TSocketHandle Handle;
    ~TClose() { sock_close(Handle); }
  } close{held};
  {
    TClientRig rig("127.0.0.1", port);
    rig.Client->SetActive(true);
    EXPECT_FALSE(rig.Client->GetActive());
    EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"error connect 10061"});
  }
  // Without a handler the open raises, naming the failure: a refusal, and a
  // port no address can have (the resolver would take it modulo 65536).
  const struct {
    int32_t Port;
    const char* Message;
  } cases[] = {
      {port, "Could not connect to server: Connection refused"},
      {65536, "Could not connect to server: No such service: the port is outside 0..65535"},
      {-1, "Could not connect to server: No such service: the port is outside 0..65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Port);
    Ref<TClientSocket> bare(TClientSocket::Create());
    bare->SetHost("127.0.0.1");
    bare->SetPortProp(c.Port);
    try {
      bare->SetActive(true);
      ADD_FAILURE() << "no exception";
    } catch (const ESocketError& E) {
      EXPECT_EQ(E.Message(), c.Message);
    }
    EXPECT_FALSE(bare->GetActive());
  }
}



// A send still under way when its link is closed ends with that link: none
// of its rest goes out on the link the socket opens next, plain or over TLS.
// Python peers on two ports: the first holds its links without reading, so
// each send waits on a full buffer; the second takes the next links and
// prints what each carried. The plain socket is non-blocking, so that its
// send waits between its calls (as a TLS send always does), and it keeps
// its link while nothing arrives.
TEST(ClientSocket, ASendCutShortByAReconnectSendsNothingOnTheNextLink) {
  const char* peers =
      "import socket, ssl, sys, threading\n"
      "tls = None\n"
      "if len(sys.argv) > 4:\n"
      "    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)\n"
      "    tls.load_cert_chain(sys.argv[4], sys.argv[5])\n"
      "def wrap(c):\n"
      "    return tls.wrap_socket(c, server_side=True) if tls else c\n"
      "held = socket.create_server((\"127.0.0.1\", int(sys.argv[1])))\n"
      "fresh = socket.create_server((\"127.0.0.1\", int(sys.argv[2])))\n"
      "kept = []\n"
      "def hold():\n"
      "    while True: kept.append(wrap(held.accept()[0]))\n"
      "threading.Thread(target=hold, daemon=True).start()\n"
      "print(\"ready\", flush=True)\n"
      "fresh.settimeout(30)\n"
      "for _ in range(int(sys.argv[3])):\n"
      "    c = wrap(fresh.accept()[0])\n"
      "    c.settimeout(30)\n"
      "    data = bytearray()\n"
      "    try:\n"
      "        while chunk := c.recv(1 << 16): data += chunk\n"
      "    except (OSError, ssl.SSLError): pass\n"
      "    print(len(data), bytes(data[:16]), flush=True)\n"
      "    c.close()\n";
  constexpr int Rounds = 3;
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    THeldPort heldPeer, freshPeer; // held until the peers listen on them
    const int32_t heldPort = heldPeer.Port, freshPort = freshPeer.Port;
    String args = std::to_string(heldPort) + " " + std::to_string(freshPort) + " " + std::to_string(Rounds);
    if (tls) args += " " + certificates.Dir + "/server.crt " + certificates.Dir + "/server.key";
    TPythonPeer python(peers, args);
    ASSERT_TRUE(python.Started()) << "the peers start";
    heldPeer.Release();
    freshPeer.Release();
    TClientRig rig(tls ? "localhost" : "127.0.0.1", heldPort);
    if (tls) rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
    else rig.Client->SetBlockMode(NonBlocking);
    const std::vector<uint8_t> block(64 << 20, 'x');
    String answers;
    for (int round = 0; round < Rounds; ++round) {
      rig.Client->SetPortProp(heldPort);
      rig.Client->SetActive(true);
      ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
      const TSocketHandle handle = rig.Client->GetHandle();
      std::thread sender([&] { rig.Client->Send(block.data(), int64_t(block.size())); });
      // The kernel's queue holds far more than a handshake's last bytes: the
      // send is under way.
      constexpr int Started = 64 << 10;
      int queued = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (queued < Started && std::chrono::steady_clock::now() < deadline) {
        ::ioctl(int(handle), TIOCOUTQ, &queued);
        if (queued < Started) std::this_thread::yield();
      }
      EXPECT_GE(queued, Started) << "the send started";
      // A new port closes the link; the next open reaches the other peer.
      rig.Client->SetPortProp(freshPort);
      rig.Client->SetActive(true);
      ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
      sender.join();
      rig.Client->Send(String("fresh"));
      rig.Client->SetActive(false);
      answers += python.Line();
    }
    python.Close();
    String expected;
    for (int round = 0; round < Rounds; ++round) expected += "5 b'fresh'\n";
    EXPECT_EQ(answers, expected);
    for (const String& e : rig.Events.Snapshot())
      EXPECT_EQ(e.rfind("error recv", 0), String::npos) << "a link kept while nothing arrives: " << e;
  }
}

// A peer that accepts and never answers the TLS greeting: the open ends at
// the socket's time-out (seconds) with a report, not in a handshake that
// waits forever, nor before the time-out.
TEST(ClientSocket, ATlsHandshakeWithASilentPeerEndsAtTheTimeout) {
  THeldPort silentPort;
  Ref<TServer> silent(TServer::Create());
  silent->SetHost("127.0.0.1");
  silent->SetPortProp(silentPort.Port);
  silent->SetActive(true);
  ASSERT_TRUE(silent->GetActive());
  TClientRig rig("127.0.0.1", silent->GetPort());
  rig.Client->SetTLS(true, "");
  rig.Client->SetTimeout(1);
  const auto start = std::chrono::steady_clock::now();
  auto open = std::async(std::launch::async, [&] { rig.Client->SetActive(true); });
  if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the handshake still waits after 20 s";
    silent->SetActive(false); // the closed link ends it
  }
  open.get();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "Timeout is in seconds";
  EXPECT_FALSE(rig.Client->GetActive());
  EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"error TLS: handshake timed out 10053"});
}

// A TLS echo server (socat) stalled while the client greets it, then let go
// half a second later: with a time-out of 5 s the handshake waits for it,
// completes, and the link carries bytes both ways.
TEST(ClientSocket, ATlsPeerThatStallsTheHandshakeIsWaitedForWithinTheTimeout) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  TEchoServer echo(false, certificates.Dir);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TClientRig rig("localhost", echo.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  rig.Client->SetTimeout(5);
  ASSERT_EQ(::kill(-echo.Pid, SIGSTOP), 0);
  // The stall is the peer's: it answers nothing for half a second.
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(-echo.Pid, SIGCONT);
  });
  rig.Client->SetActive(true);
  resume.join();
  ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
  rig.Client->Send(String("stalled, then answered"));
  ASSERT_TRUE(rig.WaitForText(22));
  EXPECT_EQ(rig.Text(), "stalled, then answered");
  EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"open"});
}

// 16 MiB of varied bytes through socat's TLS echo come back whole and in
// order, while the receive thread reads the echo as the send goes on.
TEST(ClientSocket, SixteenMebibytesComeBackWholeOverTls) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  TEchoServer echo(false, certificates.Dir);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TClientRig rig("localhost", echo.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  rig.Client->SetActive(true);
  ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
  String block(16 << 20, '\0');
  uint32_t x = 2463534242u;
  for (char& c : block) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  std::atomic<int64_t> sent{0};
  rig.Client->SetOnSend([&](const void*, int64_t& ACount) { sent += ACount; });
  rig.Client->Send(block);
  EXPECT_EQ(sent.load(), int64_t(block.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rig.Text().size() < block.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(rig.Text().size(), block.size());
  EXPECT_TRUE(rig.Text() == block) << "byte for byte";
  EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"open"});
}

// A TLS peer that sends a whole record, then the start of another, and ends
// the link: the whole record is delivered, the cut one is reported as a
// receive error (not taken as the end of the data), and the link closes.
TEST(ClientSocket, ATlsLinkCutMidRecordIsAnError) {
  const char* peer =
      "import os, socket, ssl, sys\n"
      "tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)\n"
      "tls.load_cert_chain(sys.argv[2], sys.argv[3])\n"
      "server = socket.create_server((\"127.0.0.1\", int(sys.argv[1])))\n"
      "print(\"ready\", flush=True)\n"
      "server.settimeout(30)\n"
      "c = tls.wrap_socket(server.accept()[0], server_side=True)\n"
      "c.sendall(b\"whole\")\n"
      "raw = socket.socket(fileno=os.dup(c.fileno()))\n"
      "raw.sendall(bytes([23, 3, 3, 0x40, 0]) + b\"x\" * 100)\n"
      "raw.shutdown(socket.SHUT_RDWR)\n"
      "print(\"cut\", flush=True)\n";
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  THeldPort held;
  TPythonPeer python(peer, std::to_string(held.Port) + " " + certificates.Dir + "/server.crt " + certificates.Dir +
                               "/server.key");
  ASSERT_TRUE(python.Started()) << "the peer starts";
  held.Release();
  TClientRig rig("localhost", held.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  rig.Client->SetActive(true);
  EXPECT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
  const String end = python.Line();
  python.Close();
  EXPECT_EQ(end, "cut\n");
  ASSERT_TRUE(rig.Events.WaitFor(3));
  EXPECT_EQ(rig.Text(), "whole");
  EXPECT_EQ(rig.Events.Snapshot(), (std::vector<String>{"open", "error recv 10054", "close"}));
  EXPECT_FALSE(rig.Client->GetActive());
}

// A close from another thread while the receive thread reads a TLS echo and
// a third thread sends into it: the close returns, the sender's send ends
// with the link, and the socket reopens on the same server.
TEST(ClientSocket, ClosingATlsLinkWhileItCarriesDataFromOtherThreads) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  TEchoServer echo(false, certificates.Dir);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TClientRig rig("localhost", echo.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  const String block(1 << 20, 'b');
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    rig.Client->SetActive(true);
    ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
    const size_t before = rig.Text().size();
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      while (!stop && rig.Client->GetActive()) rig.Client->Send(block);
    });
    ASSERT_TRUE(rig.WaitForText(before + (2 << 20))) << "the echo flows";
    auto close = std::async(std::launch::async, [&] { rig.Client->SetActive(false); });
    const bool closed = close.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop = true;
    if (!closed) echo.Stop();
    close.get();
    sender.join();
    EXPECT_TRUE(closed) << "the close returns";
    EXPECT_FALSE(rig.Client->GetActive());
  }
}

// A close of a TLS link tells the peer (close_notify) before the link goes:
// a Python TLS server that takes a bare end of the link as a cut one
// (unexpected ends not ignored) reads what was sent, then a clean end.
TEST(ClientSocket, ClosingATlsLinkEndsItCleanlyForThePeer) {
  const char* peer =
      "import socket, ssl, sys\n"
      "tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)\n"
      "tls.options &= ~getattr(ssl, \"OP_IGNORE_UNEXPECTED_EOF\", 0)\n"
      "tls.load_cert_chain(sys.argv[2], sys.argv[3])\n"
      "server = socket.create_server((\"127.0.0.1\", int(sys.argv[1])))\n"
      "print(\"ready\", flush=True)\n"
      "server.settimeout(30)\n"
      "c = tls.wrap_socket(server.accept()[0], server_side=True, suppress_ragged_eofs=False)\n"
      "c.settimeout(30)\n"
      "data = bytearray()\n"
      "try:\n"
      "    while chunk := c.recv(1 << 16): data += chunk\n"
      "    print(len(data), \"clean\", flush=True)\n"
      "except ssl.SSLError:\n"
      "    print(len(data), \"cut\", flush=True)\n";
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  THeldPort held;
  TPythonPeer python(peer, std::to_string(held.Port) + " " + certificates.Dir + "/server.crt " + certificates.Dir +
                               "/server.key");
  ASSERT_TRUE(python.Started()) << "the peer starts";
  held.Release();
  TClientRig rig("localhost", held.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  rig.Client->SetActive(true);
  EXPECT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
  rig.Client->Send(String("last words"));
  rig.Client->SetActive(false);
  const String end = python.Line();
  python.Close();
  EXPECT_EQ(end, "10 clean\n");
  EXPECT_EQ(rig.Events.Snapshot(), (std::vector<String>{"open", "close"}));
}

// A block mode set on an open TLS link leaves its handle non-blocking: the
// receive thread never waits inside the session (holding it), so a send and
// a close still go through while the peer says nothing.
TEST(ClientSocket, ABlockModeSetOnATlsLinkKeepsItsSendsAndCloseGoing) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  TEchoServer echo(false, certificates.Dir);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TClientRig rig("localhost", echo.Port);
  rig.Client->SetTLS(true, certificates.Dir + "/ca.crt");
  rig.Client->SetActive(true);
  ASSERT_TRUE(rig.Client->GetActive()) << testing::PrintToString(rig.Events.Snapshot());
  rig.Client->SetBlockMode(ThreadBlocking);
  EXPECT_EQ(rig.Client->GetBlockMode(), ThreadBlocking);
  EXPECT_NE(::fcntl(int(rig.Client->GetHandle()), F_GETFL) & O_NONBLOCK, 0);
  // Once the echo is back the peer has nothing more to say: the receive
  // thread waits for input while the socket closes.
  auto work = std::async(std::launch::async, [&] {
    rig.Client->Send(String("still"));
    const bool echoed = rig.WaitForText(5);
    rig.Client->SetActive(false);
    return echoed;
  });
  if (work.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the send or the close still waits after 20 s";
    echo.Stop(); // the peer's end frees the receive
  }
  EXPECT_TRUE(work.get()) << "echoed";
  EXPECT_FALSE(rig.Client->GetActive());
  EXPECT_EQ(rig.Text(), "still");
}

// Two threads opening the socket at once make one link: the second waits
// for the first open and leaves its link (a second link replaced the first
// one's receive thread, whose release waited for a receive that never came).
// Both connects wait at a full accept queue until the test takes the
// connections waiting there, so the two opens overlap for certain.
TEST(ClientSocket, TwoOpensAtOnceMakeOneLink) {
  SocketTest::TBlackHole hole;
  ASSERT_NE(hole.Port, 0);
  // Left behind when the opens deadlock, with their threads (nothing frees them).
  auto* rigHolder = new TClientRig("127.0.0.1", hole.Port);
  TClientRig& rig = *rigHolder;
  std::atomic<int64_t> ids[2] = {0, 0};
  std::vector<std::thread> opens;
  std::atomic<int32_t> done{0};
  for (auto& id : ids)
    opens.emplace_back([&] {
      id = KVThreadId();
      rig.Client->SetActive(true);
      ++done;
    });
  // One waits in its connect (for the answer, in poll: the connect is
  // bounded), the other in its own connect or for the first open.
  const auto waiting = [&](int64_t AId) {
    return AId && (KVSleepsInSyscall(AId, SYS_connect) || KVSleepsInSyscall(AId, SYS_poll) ||
                   KVSleepsInSyscall(AId, SYS_ppoll) || KVSleepsOnFutex(AId));
  };
  ASSERT_TRUE(KVWaitUntil([&] { return waiting(ids[0]) && waiting(ids[1]); }));
  // Room in the queue from now on: every connection is taken and held.
  std::vector<int> taken;
  std::mutex takenMutex;
  std::atomic<bool> stop{false};
  std::thread acceptor([&] {
    while (!stop) {
      pollfd p{hole.Listener, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      const int c = ::accept(hole.Listener, nullptr, nullptr);
      std::lock_guard guard(takenMutex);
      if (c >= 0) taken.push_back(c);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool opened = done == 2;
  const auto closeTaken = [&] {
    std::lock_guard guard(takenMutex);
    for (const int c : taken) ::close(c); // ends the receive an open waits for
    taken.clear();
  };
  if (!opened) {
    stop = true;
    acceptor.join();
    closeTaken();
    for (auto& t : opens) t.detach();
    FAIL() << "the opens still wait after 30 s";
  }
  for (auto& t : opens) t.join();
  EXPECT_TRUE(rig.Client->GetActive());
  // The link is made once the queue has room, before the acceptor takes it.
  const auto takenCount = [&] {
    std::lock_guard guard(takenMutex);
    return taken.size();
  };
  EXPECT_TRUE(KVWaitUntil([&] { return takenCount() >= 2; }));
  EXPECT_EQ(takenCount(), 2u) << "the queue's first connection and one link";
  rig.Client->SetActive(false);
  stop = true;
  acceptor.join();
  closeTaken();
  EXPECT_EQ(rig.Events.Snapshot(), (std::vector<String>{"open", "close"}));
  delete rigHolder;
}

// A connect to an address that never answers (a full accept queue drops
// the request, as a black-hole route does) fails at the socket's time-out,
// with 10060, plain and before a TLS handshake alike.
TEST(ClientSocket, AConnectToABlackHoleEndsAtTheTimeout) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain");
    SocketTest::TBlackHole hole;
    ASSERT_NE(hole.Port, 0);
    TClientRig rig("127.0.0.1", hole.Port);
    rig.Client->SetTLS(tls, "");
    rig.Client->SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    auto open = std::async(std::launch::async, [&] { rig.Client->SetActive(true); });
    if (open.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the connect still waits after 20 s";
      hole.Close(); // refuses it
    }
    open.get();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "Timeout is in seconds";
    EXPECT_FALSE(rig.Client->GetActive());
    EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"error connect 10060"});
  }
}

// Without a Timeout the connect to a host that never answers still ends,
// at the client's own bound: the system's limit (about two minutes) held
// the thread that opened, the IDE's when a diagram started there.
TEST(ClientSocket, AConnectWithoutATimeoutEndsAtTheClientsOwnBound) {
  SocketTest::TBlackHole hole;
  ASSERT_NE(hole.Port, 0);
  TClientRig rig("127.0.0.1", hole.Port);
  ASSERT_EQ(rig.Client->GetTimeout(), 0);
  const auto start = std::chrono::steady_clock::now();
  auto open = std::async(std::launch::async, [&] { rig.Client->SetActive(true); });
  const auto bound = std::chrono::seconds(TClientSocket::kConnectTimeoutS);
  if (open.wait_for(bound + std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the connect still waits well past the bound";
    hole.Close(); // refuses it
  }
  open.get();
  EXPECT_GE(std::chrono::steady_clock::now() - start, bound - std::chrono::milliseconds(100));
  EXPECT_FALSE(rig.Client->GetActive());
  EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"error connect 10060"});
}

// A name whose lookup stalls (the name server holds the query; the resolver
// would wait 30 s for it): AbortOpen ends the open at once, unreported, and
// the client may go; the lookup, answered later, ends on its own thread with
// nothing of the client left to reach. (The open, and so the stop of a
// component on it, waited for the resolver's time-outs.)
TEST(ClientSocketLookup, AnAbortGivesUpALookupThatStalls) {
  KV_RUN_WITH_TEST_NAME_SERVER();
  SocketTest::TNameServer names;
  ASSERT_TRUE(names.Ready);
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  auto rig = std::make_unique<TClientRig>("echo.lookup.test", echo.Port);
  auto open = std::async(std::launch::async, [&] { rig->Client->SetActive(true); });
  ASSERT_TRUE(KVWaitUntil([&] { return names.Queries() > 0; })) << "the lookup asks";
  rig->Client->AbortOpen();
  const bool ended = open.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the open still waits for the lookup";
  if (!ended) names.SetMode(SocketTest::TNameServer::Answer);
  open.get();
  EXPECT_FALSE(rig->Client->GetActive());
  EXPECT_EQ(rig->Events.Snapshot(), std::vector<String>{}) << "a lookup given up is no error";
  rig.reset();
  names.SetMode(SocketTest::TNameServer::Answer);
  EXPECT_TRUE(KVWaitUntil([] { return !SocketTest::AThreadNamed("Lookup"); })) << "the lookup ends once answered";
}

// A name the name server answers: the client connects to its address (the
// lookup on its own thread, waited for) and the link carries bytes; a name
// it does not know is the usual connect error, reported or raised.
TEST(ClientSocketLookup, ANameIsConnectedToOrReportedUnknown) {
  KV_RUN_WITH_TEST_NAME_SERVER();
  SocketTest::TNameServer names;
  ASSERT_TRUE(names.Ready);
  names.SetMode(SocketTest::TNameServer::Answer);
  {
    TEchoServer echo(false);
    ASSERT_TRUE(echo.Ready) << "socat listens";
    TClientRig rig("echo.lookup.test", echo.Port);
    rig.Client->SetActive(true);
    ASSERT_TRUE(rig.Client->GetActive());
    EXPECT_EQ(rig.Client->GetIPAddress(), "127.0.0.1");
    rig.Client->Send(String("named"));
    ASSERT_TRUE(rig.WaitForText(5));
    EXPECT_EQ(rig.Text(), "named");
    EXPECT_GT(names.Queries(), 0) << "looked up by the name server";
  }
  names.SetMode(SocketTest::TNameServer::NoSuchName);
  {
    TClientRig rig("unknown.lookup.test", 80);
    rig.Client->SetActive(true);
    EXPECT_FALSE(rig.Client->GetActive());
    EXPECT_EQ(rig.Events.Snapshot(), std::vector<String>{"error connect 11001"});
  }
  Ref<TClientSocket> bare(TClientSocket::Create());
  bare->SetHost("unknown.lookup.test");
  bare->SetPortProp(80);
  try {
    bare->SetActive(true);
    ADD_FAILURE() << "no exception";
  } catch (const ESocketError& E) {
    EXPECT_EQ(E.Message(), "Could not connect to server: " + SocketErrorMessage(WSAHOST_NOT_FOUND));
  }
}

} // namespace
} // namespace Korvane
