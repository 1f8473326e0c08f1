// The client socket component against socat's echo server on 127.0.0.1:
// bytes through the pins both ways, its start and stop operations, the
// bindings in collection order, the server's close (an end-stop downstream;
// a free of the component while that close is handled), a handler of each
// event, and a receiver of its bytes, that frees its component, writes into
// a link it ended, a refused connect, a port beyond the range, a host name
// whose lookup stalls (a name server of the test's own) or fails; over TLS,
// the server's certificate checked.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "Korvane.MainThread.h"
#include "LinkoraTestSupport.h"
#include "MZClientSocket.h"
#include "MZServerSocket.h"
#include "NameServerTestSupport.h"
#include "ReportTestSupport.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

using SocketTest::TEchoServer;
using SocketTest::THeldPort;

struct TNotes {
  std::vector<String> Lines;
  void Connected(TObject*) { Lines.push_back("connected"); }
  void Disconnected(TObject*) { Lines.push_back("disconnected"); }
  void Sent(TObject*) { ++SentCount; }
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Lines.push_back("error " + AText + " " + IntToStr(ACode));
    AHandled = true;
  }
  std::atomic<int32_t> SentCount{0};
};

struct TSocketRig {
  explicit TSocketRig(int32_t APort) {
    Socket->SetHost("127.0.0.1");
    Socket->SetPort(APort);
    Socket->SetOnConnected(TNotifyEvent(&Notes, &TNotes::Connected));
    Socket->SetOnDisconnected(TNotifyEvent(&Notes, &TNotes::Disconnected));
    Socket->SetOnDataSent(TNotifyEvent(&Notes, &TNotes::Sent));
    Socket->SetOnError(TWYErrorEvent(&Notes, &TNotes::OnError));
    EXPECT_TRUE(Socket->OutputPin()->Connect(Sink.In.Get()));
    EXPECT_TRUE(Source->Connect(Socket->InputPin()));
  }
  ~TSocketRig() {
    Socket->SetEnabled(false);
    ProcessMainThreadExecuteQueueAll();
  }
  void Feed(const String& AText) {
    Source->SubmitBuffer(TWYBlockBuffer::CreateArray(TBytes(AText.begin(), AText.end()))->GetDataIntf());
  }
  String Echoed() {
    const std::vector<uint8_t> bytes = Sink.Bytes();
    return String(bytes.begin(), bytes.end());
  }
  // Events queued for the main thread (OnDisconnected comes from the closing
  // thread after the link reads inactive) are run while waiting.
  bool WaitForNote(const String& ANote) {
    return KVWaitUntil([&] { return std::find(Notes.Lines.begin(), Notes.Lines.end(), ANote) != Notes.Lines.end(); },
                       [] {
                         ProcessMainThreadExecuteQueueAll();
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                       });
  }
  TNotes Notes;
  TByteSink Sink;
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};
  TOwned<TMZClientSocket> Socket{TMZClientSocket::Create(nullptr)};
};

TEST(ClientSocketComponent, BytesThroughThePinsAndItsOperations) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TSocketRig rig(echo.Port);
  EXPECT_EQ(rig.Socket->Port(), echo.Port);
  rig.Source->Notify(TRZStartSampleRateOperation::Create(1.0));
  EXPECT_FALSE(rig.Socket->Socket()->GetActive()) << "a start while disabled does not connect";
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive());
  EXPECT_EQ(rig.Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation"}));
  EXPECT_EQ(rig.Notes.Lines, std::vector<String>{"connected"});
  rig.Feed("abc");
  rig.Feed("def");
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() >= 6; })) << "the echo arrives";
  EXPECT_EQ(rig.Echoed(), "abcdef");
  EXPECT_EQ(rig.Notes.SentCount.load(), 2);
  rig.Source->Notify(TRZStopOperation::Create());
  EXPECT_TRUE(rig.Socket->Socket()->GetActive()) << "a stop keeps the link";
  rig.Socket->Send(String("g"));
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() >= 7; }));
  rig.Socket->SetEnabled(false);
  EXPECT_FALSE(rig.Socket->Socket()->GetActive());
  EXPECT_EQ(rig.Sink.Other().back(), "TRZEndStopOperation");
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Notes.Lines, (std::vector<String>{"connected", "disconnected"}));
}

// Behind a server socket (a relay) the client socket sends on what the
// server's clients send: each block arrives as a transaction (the bytes and
// the connection they came from), which it dropped without a word.
TEST(ClientSocketComponent, BehindAServerSocketItSendsOnWhatItsClientsSend) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  THeldPort held;
  ASSERT_GT(held.Port, 0);
  TSocketRig rig(echo.Port); // outlives the server, which delivers into it
  rig.Source->Disconnect();
  TOwned<TMZServerSocket> server{TMZServerSocket::Create(nullptr)};
  server->SetBindAddress("127.0.0.1");
  server->SetPort(held.Port);
  ASSERT_TRUE(server->OutputPin()->Connect(rig.Socket->InputPin()));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive());
  server->SetEnabled(true);
  const auto peer = SocketTest::BlockSender(held.Port, {"b\"relay\"", "b\" me\""});
  ASSERT_TRUE(peer->Started()) << "the client connected";
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() >= 8; }, [] {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  })) << "the relayed bytes come back from the echo server";
  EXPECT_EQ(rig.Echoed(), "relay me");
  peer->Close();
  server->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// An OnConnected and an OnDataReceived that raise (each once): both failures
// are reported, the link reads on and its bytes come through. (A raising
// OnConnected left the link open without its receive thread: the server's
// bytes and its close were never read.)
TEST(ClientSocketComponent, HandlersThatRaiseAreReportedAndTheLinkReadsOn) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  TReportScope reports;
  TSocketRig rig(echo.Port);
  struct {
    std::atomic<int32_t> Connects{0}, Blocks{0};
    void Connected(TObject*) {
      if (++Connects == 1) throw EWYException("OnConnected failed");
    }
    void Received(TObject*, const Ref<IWYBlockBuffer>&) {
      if (++Blocks == 1) throw EWYException("OnDataReceived failed");
    }
  } handler;
  rig.Socket->SetOnConnected(TNotifyEvent(&handler, &decltype(handler)::Connected));
  rig.Socket->SetOnDataReceived(TMZOnReceiveData(&handler, &decltype(handler)::Received));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive());
  EXPECT_EQ(rig.Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation"}));
  rig.Feed("abc");
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() >= 3; })) << "the echo arrives";
  rig.Feed("def");
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Echoed() == "abcdef"; })) << rig.Echoed();
  EXPECT_EQ(reports.Messages(), (std::vector<std::string>{"OnConnected failed", "OnDataReceived failed"}));
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Notes.Lines, std::vector<String>{}) << "no socket error";
}

// A loop of wires (the socket's bytes into a protocol, its answers back into
// the socket) answering on another thread while the start goes down from
// Enabled: the answer gets into the socket and out over the link while the
// start is still on its way. (Enabled held the socket's lock over the start,
// so the answer waited for it while the start waited for the answering
// component's lock: a deadlock, as a Modbus server fed by the socket met.)
TEST(ClientSocketComponent, AnAnswerUpALoopOnAnotherThreadWhileTheStartGoesDownIsTaken) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  TOwned<TMZClientSocket> socket(TMZClientSocket::Create(nullptr));
  socket->SetHost("127.0.0.1");
  socket->SetPort(echo.Port);
  Ref<TWYRZBinarySourcePin> answers(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(answers->Connect(socket->InputPin()));
  std::atomic<bool> answered{false};
  std::future<void> answering;
  std::mutex echoMutex;
  String echoed;
  Ref<TWYRZBinarySinkPin> loop(TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
          answering = std::async(std::launch::async, [&] {
            answers->SubmitBuffer(TWYBlockBuffer::CreateArray(TBytes{'o', 'k'})->GetDataIntf());
            answered = true;
          });
          // The start waits here for the answer, as a component's lock would.
          answering.wait_for(std::chrono::seconds(10));
        }
        if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
          Ref<IWYDataBuffer> data = b->Value.As<IWYDataBuffer>();
          std::lock_guard guard(echoMutex);
          echoed.append(reinterpret_cast<const char*>(data->ByteRead()), data->GetByteSize());
        }
        return TRZNotifyResult(false);
      })));
  ASSERT_TRUE(socket->OutputPin()->Connect(loop.Get()));
  socket->SetEnabled(true);
  EXPECT_TRUE(answered) << "the answer got in while the start went down";
  if (answering.valid()) answering.wait();
  EXPECT_TRUE(KVWaitUntil([&] {
    std::lock_guard guard(echoMutex);
    return echoed == "ok";
  }))
      << "the answer went out over the link and came back";
  socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
}

// The second binding's first port is free when picked, but the socket binds
// it without SO_REUSEADDR, so it cannot be held for it: where a test beside
// this one took it before the open, the round is tried again on another (a
// socket that passed over a free port fails every round).
TEST(ClientSocketComponent, BondingsInOrderAndTheServersClose) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  TEchoServer taken(false); // holds a local port the first binding asks for
  ASSERT_TRUE(taken.Ready);
  constexpr int Rounds = 8;
  std::unique_ptr<TSocketRig> link;
  for (int round = 0; round < Rounds; ++round) {
    THeldPort picked;
    const int32_t free = picked.Port;
    picked.Release();
    link = std::make_unique<TSocketRig>(echo.Port);
    auto* first = link->Socket->Bondings()->Add();
    first->SetIP("127.0.0.1");
    first->SetPort(taken.Port);
    auto* second = link->Socket->Bondings()->Add();
    second->SetIP("127.0.0.1");
    second->SetPort(free);
    second->SetPortRange(2);
    link->Socket->SetEnabled(true);
    ASSERT_TRUE(link->Socket->Socket()->GetActive()) << testing::PrintToString(link->Notes.Lines);
    String address;
    int32_t port = 0;
    ASSERT_EQ(sock_localaddress(link->Socket->Socket()->GetHandle(), address, port), 0);
    if (port != free && round + 1 < Rounds) continue;
    EXPECT_EQ(port, free) << "the second binding, after the first failed";
    break;
  }
  TSocketRig& rig = *link;
  rig.Feed("x");
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed() == "x"; })) << "the link works end to end";
  echo.Stop();
  ASSERT_TRUE(rig.WaitForNote("disconnected")) << "OnDisconnected on the main thread "
                                               << testing::PrintToString(rig.Notes.Lines);
  // The ended server may reset the link instead of closing it: reported, then the same close.
  std::vector<String> lines = rig.Notes.Lines;
  std::erase(lines, String("error recv 10054"));
  EXPECT_EQ(lines, (std::vector<String>{"connected", "disconnected"}));
  EXPECT_FALSE(rig.Socket->Socket()->GetActive());
  // Mended: the server's close ends the stream downstream (an end-stop, once,
  // also when Enabled goes false afterwards); without it a protocol
  // component behind the socket took the link for alive.
  rig.Socket->SetEnabled(false);
  const std::vector<String> other = rig.Sink.Other();
  EXPECT_EQ(std::count(other.begin(), other.end(), String("TRZEndStopOperation")), 1)
      << testing::PrintToString(other);
  EXPECT_EQ(other.back(), "TRZEndStopOperation");
}

// Mended: writes into a link the server ended (a peer that polls, as a
// Modbus request does at every tick) each failed and each was reported,
// an error a tick (raised on the main thread when no handler took it). Now
// the first is reported and the rest are dropped quietly; the next link
// sends again, and its end is reported once in turn.
TEST(ClientSocketComponent, WritesIntoAnEndedLinkAreReportedOnce) {
  TSocketRig rig(0);
  const auto sendErrors = [&] {
    ProcessMainThreadExecuteQueueAll();
    return std::count_if(rig.Notes.Lines.begin(), rig.Notes.Lines.end(),
                         [](const String& l) { return l.rfind("error send ", 0) == 0; });
  };
  for (int32_t link = 1; link <= 2; ++link) {
    SCOPED_TRACE(link);
    TEchoServer echo(false);
    ASSERT_TRUE(echo.Ready);
    rig.Socket->SetPort(echo.Port);
    rig.Socket->SetEnabled(false);
    rig.Socket->SetEnabled(true);
    ASSERT_TRUE(rig.Socket->Socket()->GetActive());
    const size_t before = rig.Echoed().size();
    rig.Feed("x");
    ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() == before + 1; })) << "the link works";
    echo.Stop();
    ASSERT_TRUE(KVWaitUntil([&] { return !rig.Socket->Socket()->GetActive(); }));
    for (const char* poll : {"a", "b", "c", "d"}) rig.Feed(poll);
    EXPECT_EQ(sendErrors(), link) << testing::PrintToString(rig.Notes.Lines);
  }
}

// Mended: the server's close is handled on the socket's processing thread;
// a free of the component meanwhile went on, and the handler read the freed
// component (ASan and TSan report it without the mend). The handler is held
// in the end-stop it sends until the freeing thread waits for it.
TEST(ClientSocketComponent, AFreeWhileTheServersCloseIsHandledWaitsForTheHandler) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  std::mutex mutex;
  std::condition_variable changed;
  bool ending = false, release = false;
  std::atomic<bool> echoed{false};
  const std::thread::id main = std::this_thread::get_id();
  Ref<TWYRZBinarySinkPin> in = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) echoed = true;
        if (RZIsOperation<TRZEndStopOperation>(AOperation) && std::this_thread::get_id() != main) {
          std::unique_lock guard(mutex);
          ending = true;
          changed.notify_all();
          changed.wait(guard, [&] { return release; });
        }
        return TRZNotifyResult(false);
      }));
  TNotes notes;
  TMZClientSocket* socket = TMZClientSocket::Create(nullptr);
  socket->SetHost("127.0.0.1");
  socket->SetPort(echo.Port);
  socket->SetOnDisconnected(TNotifyEvent(&notes, &TNotes::Disconnected));
  socket->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
  ASSERT_TRUE(socket->OutputPin()->Connect(in.Get()));
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  socket->Send(String("x"));
  ASSERT_TRUE(KVWaitUntil([&] { return echoed.load(); })) << "the link works end to end";
  echo.Stop();
  ASSERT_TRUE(KVWaitUntil(
      [&] {
        std::lock_guard guard(mutex);
        return ending;
      },
      [] {
        ProcessMainThreadExecuteQueueAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }))
      << "the close reaches the end-stop " << testing::PrintToString(notes.Lines);
  const int64_t freeing = KVThreadId();
  std::atomic<bool> freed{false};
  std::thread releaser([&] {
    KVWaitUntil([&] { return freed.load() || KVSleepsOnFutex(freeing); });
    std::lock_guard guard(mutex);
    release = true;
    changed.notify_all();
  });
  socket->Free();
  freed = true;
  releaser.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(std::count(notes.Lines.begin(), notes.Lines.end(), String("disconnected")), 0)
      << "no event of a freed component";
}

// A receiver of the end-stop that the server's close sends (on the socket's
// processing thread) and that frees the component: the free goes through and
// no event of the freed component follows.
TEST(ClientSocketComponent, AReceiverOfTheServersCloseMayFreeTheComponent) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  std::atomic<TMZClientSocket*> socket{nullptr};
  std::atomic<bool> freed{false};
  const std::thread::id main = std::this_thread::get_id();
  Ref<TWYRZBinarySinkPin> in = TWYRZBinarySinkPin::Create(
      nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
        if (RZIsOperation<TRZEndStopOperation>(AOperation) && std::this_thread::get_id() != main)
          if (TMZClientSocket* s = socket.exchange(nullptr)) {
            s->Free();
            freed = true;
          }
        return TRZNotifyResult(false);
      }));
  TNotes notes;
  socket = TMZClientSocket::Create(nullptr);
  socket.load()->SetHost("127.0.0.1");
  socket.load()->SetPort(echo.Port);
  socket.load()->SetOnDisconnected(TNotifyEvent(&notes, &TNotes::Disconnected));
  socket.load()->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
  ASSERT_TRUE(socket.load()->OutputPin()->Connect(in.Get()));
  socket.load()->SetEnabled(true);
  ASSERT_TRUE(socket.load()->Socket()->GetActive());
  echo.Stop();
  ASSERT_TRUE(KVWaitUntil([&] { return freed.load(); })) << "the free from the close's receiver ends";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(notes.Lines, std::vector<String>{}) << "no event of a freed component";
}

TEST(ClientSocketComponent, ARefusedConnectIsAnError) {
  const THeldPort refusing; // bound, never listened on, taken by no one else
  TSocketRig rig(refusing.Port);
  rig.Socket->SetEnabled(true);
  EXPECT_FALSE(rig.Socket->Socket()->GetActive());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Notes.Lines, std::vector<String>{"error connect 10061"});
  TOwned<TMZClientSocket> idle(TMZClientSocket::Create(nullptr));
  idle->SetEnabled(true);
  EXPECT_FALSE(idle->Socket()->GetActive()) << "no host: no start";
}

// A server that does not answer the connect (its accept queue full, as
// an unroutable address is): Enabled returns while the connect waits, on a
// thread of its own; once there is room, OnConnected and the start come
// from that thread. A connect under way that Enabled cleared is given up at
// once: nothing is reported, nothing starts, and the free does not wait for
// the connect's time-out. (The connect ran on the enabling thread, the
// IDE's, for up to kConnectTimeoutS per address.)
TEST(ClientSocketComponent, AConnectNotAnsweredHoldsNeitherEnabledNorTheStop) {
  using SocketTest::TBlackHole;
  {
    TBlackHole hole;
    ASSERT_NE(hole.Port, 0);
    TSocketRig rig(hole.Port);
    struct {
      std::mutex Mutex;
      std::thread::id On;
      void Connected(TObject*) {
        std::lock_guard guard(Mutex);
        On = std::this_thread::get_id();
      }
    } connected;
    rig.Socket->SetOnConnected(TNotifyEvent(&connected, &decltype(connected)::Connected));
    rig.Socket->SetEnabled(true);
    EXPECT_FALSE(rig.Socket->Socket()->GetActive()) << "the connect waits";
    EXPECT_EQ(rig.Sink.Other(), std::vector<String>{"TRZPumpRequestOperation"});
    const int taken = ::accept(hole.Listener, nullptr, nullptr); // room for the connect's next try
    ASSERT_GE(taken, 0);
    EXPECT_TRUE(KVWaitUntil([&] { return rig.Sink.Other().size() == 2; },
                            [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, std::chrono::seconds(20)));
    EXPECT_EQ(rig.Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation"}));
    EXPECT_TRUE(rig.Socket->Socket()->GetActive());
    {
      std::lock_guard guard(connected.Mutex);
      EXPECT_NE(connected.On, std::thread::id());
      EXPECT_NE(connected.On, std::this_thread::get_id()) << "on the connect's thread";
    }
    rig.Socket->SetEnabled(false);
    EXPECT_EQ(rig.Sink.Other().back(), "TRZEndStopOperation");
    ::close(taken);
  }
  TBlackHole hole;
  ASSERT_NE(hole.Port, 0);
  TNotes notes;
  TByteSink sink;
  TMZClientSocket* socket = TMZClientSocket::Create(nullptr);
  socket->SetHost("127.0.0.1");
  socket->SetPort(hole.Port);
  socket->SetOnConnected(TNotifyEvent(&notes, &TNotes::Connected));
  socket->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
  EXPECT_TRUE(socket->OutputPin()->Connect(sink.In.Get()));
  socket->SetEnabled(true);
  socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(sink.Other(), std::vector<String>{"TRZPumpRequestOperation"}) << "no start, no end-stop";
  auto freed = std::async(std::launch::async, [&] { socket->Free(); });
  EXPECT_EQ(freed.wait_for(std::chrono::seconds(TClientSocket::kConnectTimeoutS / 2)), std::future_status::ready)
      << "the free waits for no connect";
  freed.wait();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(notes.Lines, std::vector<String>{}) << "a connect given up is no error";
}

// A host name whose lookup stalls (the name server holds the queries; the
// resolver would wait 30 s): a stop returns, a start after it and the free
// do not wait for the lookup, nothing is reported and nothing starts
// downstream; the lookups, answered once the component has gone, end with
// nothing of it left to reach. (The next start and the free joined the
// connect's thread, which waited out the resolver: closing a diagram froze.)
TEST(ClientSocketComponent, AStopAndTheFreeDoNotWaitForALookupThatStalls) {
  KV_RUN_WITH_TEST_NAME_SERVER();
  using SocketTest::TNameServer;
  TNameServer names;
  ASSERT_TRUE(names.Ready);
  TNotes notes;
  TByteSink sink;
  TMZClientSocket* socket = TMZClientSocket::Create(nullptr);
  socket->SetHost("echo.lookup.test");
  socket->SetPort(80);
  socket->SetOnConnected(TNotifyEvent(&notes, &TNotes::Connected));
  socket->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
  EXPECT_TRUE(socket->OutputPin()->Connect(sink.In.Get()));
  // Whether a step ends within 5 s; one that waits is let go by answering the lookups.
  const auto within = [&](std::function<void()> AStep) {
    auto step = std::async(std::launch::async, std::move(AStep));
    const bool ended = step.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) names.SetMode(TNameServer::Answer);
    return ended;
  };
  EXPECT_TRUE(within([&] { socket->SetEnabled(true); })) << "the start waits for the lookup";
  ASSERT_TRUE(KVWaitUntil([&] { return names.Queries() > 0; })) << "the lookup asks";
  EXPECT_TRUE(within([&] { socket->SetEnabled(false); })) << "the stop waits for the lookup";
  const int32_t asked = names.Queries();
  EXPECT_TRUE(within([&] { socket->SetEnabled(true); })) << "the next start waits for the last lookup";
  EXPECT_TRUE(KVWaitUntil([&] { return names.Queries() > asked; })) << "the next start looks up again";
  EXPECT_EQ(sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZPumpRequestOperation"}))
      << "no start, no end-stop";
  EXPECT_TRUE(within([&] { socket->Free(); })) << "the free waits for the lookup";
  names.SetMode(TNameServer::Answer);
  EXPECT_TRUE(KVWaitUntil([] { return !SocketTest::AThreadNamed("Lookup"); })) << "the lookups end once answered";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(notes.Lines, std::vector<String>{}) << "a lookup given up is no error";
  EXPECT_EQ(sink.Other(),
            (std::vector<String>{"TRZPumpRequestOperation", "TRZPumpRequestOperation", "TRZStopOperation"}))
      << "nothing after the pins' disconnect";
}

// A name the name server does not know is the component's usual connect
// error; one it answers connects, and the bytes come back.
TEST(ClientSocketComponent, ANameIsConnectedToOrReportedUnknown) {
  KV_RUN_WITH_TEST_NAME_SERVER();
  using SocketTest::TNameServer;
  TNameServer names;
  ASSERT_TRUE(names.Ready);
  names.SetMode(TNameServer::NoSuchName);
  {
    TSocketRig rig(80);
    rig.Socket->SetHost("unknown.lookup.test");
    rig.Socket->SetEnabled(true);
    EXPECT_TRUE(rig.WaitForNote("error connect 11001"));
    EXPECT_FALSE(rig.Socket->Socket()->GetActive());
    EXPECT_EQ(rig.Notes.Lines, std::vector<String>{"error connect 11001"});
  }
  names.SetMode(TNameServer::Answer);
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TSocketRig rig(echo.Port);
  rig.Socket->SetHost("echo.lookup.test");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.WaitForNote("connected"));
  rig.Feed("named");
  EXPECT_TRUE(KVWaitUntil([&] { return rig.Echoed() == "named"; }));
}

// An OnConnected handler that disables the component, or disables and
// enables it again: the stop closes the link and sends its end-stop, the new
// start makes one link with one receive thread, whose bytes come through,
// and the connect's thread ends. (The open the handler ran inside started a
// second receive thread on the new link once the handler returned, and
// replaced the first under the socket's thread lock, waiting for it to leave
// its receive; that thread, given bytes, then waited for the lock: the
// connect's thread and the next stop hung for good.)
TEST(ClientSocketComponent, AnOnConnectedHandlerMayStopAndStartAgain) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "stops and starts" : "stops");
    ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0 && ThreadsNamed("Connect") == 0; }))
        << "a socket of another test still reads";
    auto* rig = new TSocketRig(echo.Port); // left behind, with its threads, when they hang
    struct {
      TMZClientSocket* Socket;
      bool Again;
      std::atomic<int32_t> Calls{0};
      std::atomic<bool> Done{false};
      void Connected(TObject*) {
        if (++Calls > 1) return;
        Socket->SetEnabled(false);
        if (Again) {
          Socket->SetEnabled(true);
          // The new link's receive thread waits in its receive.
          KVWaitUntil([] { return ThreadNamedSleeps("ListenThread"); });
        }
        Done = true;
      }
    } handler{rig->Socket.get(), again};
    rig->Socket->SetOnConnected(TNotifyEvent(&handler, &decltype(handler)::Connected));
    rig->Socket->SetEnabled(true);
    ASSERT_TRUE(KVWaitUntil([&] { return handler.Done.load(); }));
    EXPECT_EQ(handler.Calls.load(), again ? 2 : 1);
    EXPECT_EQ(rig->Socket->Enabled(), again);
    EXPECT_EQ(rig->Socket->Socket()->GetActive(), again);
    if (again) {
      EXPECT_EQ(rig->Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZEndStopOperation",
                                                        "TRZPumpRequestOperation", "TRZStartSampleRateOperation"}));
      rig->Feed("again");
      EXPECT_TRUE(KVWaitUntil([&] { return rig->Echoed() == "again"; }));
    } else {
      EXPECT_EQ(rig->Sink.Other(), (std::vector<String>{"TRZPumpRequestOperation", "TRZEndStopOperation"}));
    }
    if (!KVWaitUntil([] { return ThreadsNamed("Connect") == 0; })) {
      ADD_FAILURE() << "the connect's thread hangs";
      return;
    }
    EXPECT_EQ(ThreadsNamed("ListenThread"), again ? 1 : 0) << "one receive thread for the link";
    delete rig;
  }
}

// An OnConnected handler (on the connect thread, while the enabling thread
// still waits for the connect) or a receiver of the start that frees the
// component: the link closes with its end-stop, the enabling thread returns,
// the connect thread ends, nothing of the component is reached afterwards.
// (The component's connect thread was destroyed while joinable, which ended
// the program, and went on into the freed component.)
TEST(ClientSocketComponent, AHandlerOnTheConnectThreadMayFreeTheComponent) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  for (const bool fromStart : {false, true}) {
    SCOPED_TRACE(fromStart ? "a receiver of the start" : "OnConnected");
    ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0 && ThreadsNamed("Connect") == 0; }))
        << "a socket of another test still reads";
    struct {
      TMZClientSocket* Socket = nullptr;
      std::atomic<bool> Freed{false};
      void Free() {
        if (Freed.exchange(true)) return;
        Socket->Free();
      }
      void Connected(TObject*) { Free(); }
    } handler;
    std::mutex mutex;
    std::vector<String> seen;
    Ref<TWYRZBinarySinkPin> in = TWYRZBinarySinkPin::Create(
        nullptr, nullptr, TRZNotifyEvent([&](WY_RZ_HANDLER_ARGS) {
          (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
          if (!RZIsOperation<TRZStopOperation>(AOperation)) { // the pins' disconnect
            std::lock_guard guard(mutex);
            seen.push_back(AOperation->GetInstance()->ClassName());
          }
          if (fromStart && RZIsOperation<TRZStartSampleRateOperation>(AOperation)) handler.Free();
          return TRZNotifyResult(false);
        }));
    TNotes notes;
    handler.Socket = TMZClientSocket::Create(nullptr);
    handler.Socket->SetHost("127.0.0.1");
    handler.Socket->SetPort(echo.Port);
    if (!fromStart) handler.Socket->SetOnConnected(TNotifyEvent(&handler, &decltype(handler)::Connected));
    handler.Socket->SetOnDisconnected(TNotifyEvent(&notes, &TNotes::Disconnected));
    handler.Socket->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
    ASSERT_TRUE(handler.Socket->OutputPin()->Connect(in.Get()));
    handler.Socket->SetEnabled(true);
    ASSERT_TRUE(KVWaitUntil([&] { return handler.Freed.load() && ThreadsNamed("Connect") == 0; }))
        << "the connect thread ends";
    EXPECT_EQ(ThreadsNamed("ListenThread"), 0) << "no receive thread left behind";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(notes.Lines, std::vector<String>{}) << "no event of a freed component";
    std::lock_guard guard(mutex);
    EXPECT_EQ(seen, fromStart ? (std::vector<String>{"TRZPumpRequestOperation", "TRZStartSampleRateOperation",
                                                     "TRZEndStopOperation"})
                              : (std::vector<String>{"TRZPumpRequestOperation", "TRZEndStopOperation"}));
  }
}

// A handler that frees its own component, for each event: OnDataReceived
// (on the receive thread), OnDataSent (on the sending thread, a caller of
// Send or a buffer on InputPin), OnDisconnected and OnError (queued to the
// main thread; OnError leaves the report unhandled, and it is still raised).
// The free goes through, the handler is called once and no thread of the
// link is left behind.
TEST(ClientSocketComponent, AnEventHandlerMayFreeTheComponent) {
  struct THandler : TSelfFreeingHandler<TMZClientSocket> {
    void Notified(TObject*) { FreeOnce(); }
    void Received(TObject*, const Ref<IWYBlockBuffer>&) { FreeOnce(); }
    void Failed(TObject*, const String&, int32_t, bool&) { FreeOnce(); }
  };
  for (const String event : {"OnDataReceived", "OnDataSent", "OnDataSent by InputPin", "OnDisconnected", "OnError"}) {
    SCOPED_TRACE(event);
    ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0 && ThreadsNamed("Connect") == 0; }))
        << "a socket of another case still reads";
    TReportScope reports;
    TEchoServer echo(false);
    ASSERT_TRUE(echo.Ready);
    const THeldPort refusing;
    THandler handler;
    Ref<TWYRZBinarySourcePin> source = TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr);
    auto* socket = TMZClientSocket::Create(nullptr);
    handler.Component = socket;
    socket->SetHost("127.0.0.1");
    socket->SetPort(event == "OnError" ? refusing.Port : echo.Port);
    if (event == "OnDataReceived") socket->SetOnDataReceived(TMZOnReceiveData(&handler, &THandler::Received));
    if (event.rfind("OnDataSent", 0) == 0) socket->SetOnDataSent(TNotifyEvent(&handler, &THandler::Notified));
    if (event == "OnDisconnected") socket->SetOnDisconnected(TNotifyEvent(&handler, &THandler::Notified));
    TNotes notes; // the other cases' errors (a reset at the server's close), handled
    socket->SetOnError(event == "OnError" ? TWYErrorEvent(&handler, &THandler::Failed)
                                          : TWYErrorEvent(&notes, &TNotes::OnError));
    ASSERT_TRUE(source->Connect(socket->InputPin()));
    socket->SetEnabled(true);
    ASSERT_EQ(socket->Socket()->GetActive(), event != "OnError");
    if (event == "OnDataReceived") socket->Send(String("x"));
    handler.Arm();
    if (event == "OnDataSent") socket->Send(String("x"));
    if (event == "OnDataSent by InputPin")
      source->SubmitBuffer(TWYBlockBuffer::CreateArray(TBytes{'x'})->GetDataIntf());
    if (event == "OnDisconnected") echo.Stop();
    if (!KVWaitUntil([&] { return handler.Freed.load(); },
                     [] {
                       ProcessMainThreadExecuteQueueAll();
                       std::this_thread::sleep_for(std::chrono::milliseconds(2));
                     })) {
      ADD_FAILURE() << "the free from the handler hangs";
      continue;
    }
    EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0; })) << "the receive thread ends";
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(handler.Calls.load(), 1) << "nothing reaches the freed component's handler";
    EXPECT_EQ(reports.Messages(),
              event == "OnError" ? std::vector<std::string>{"connect - 10061 - 274D"} : std::vector<std::string>{});
  }
}

// A receiver of the socket's bytes that frees the component (on the receive
// thread): the free goes through, the receive thread ends, and
// OnDataReceived is not called for the gone component.
TEST(ClientSocketComponent, AReceiverOfTheBytesMayFreeTheComponent) {
  ASSERT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0 && ThreadsNamed("Connect") == 0; }))
      << "a socket of another test still reads";
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready);
  struct THandler : TSelfFreeingHandler<TMZClientSocket> {
    std::atomic<int32_t> Reported{0};
    void Received(TObject*, const Ref<IWYBlockBuffer>&) { ++Reported; }
  } handler;
  Ref<TWYRZBinarySinkPin> sink = handler.FreeingSink();
  auto* socket = TMZClientSocket::Create(nullptr);
  handler.Component = socket;
  socket->SetHost("127.0.0.1");
  socket->SetPort(echo.Port);
  TNotes notes; // a reset at the close, handled
  socket->SetOnError(TWYErrorEvent(&notes, &TNotes::OnError));
  socket->SetOnDataReceived(TMZOnReceiveData(&handler, &THandler::Received));
  ASSERT_TRUE(socket->OutputPin()->Connect(sink.Get()));
  socket->SetEnabled(true);
  ASSERT_TRUE(socket->Socket()->GetActive());
  handler.Arm();
  socket->Send(String("x"));
  ASSERT_TRUE(KVWaitUntil([&] { return handler.Freed.load(); },
                          [] {
                            ProcessMainThreadExecuteQueueAll();
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          }))
      << "the free from the receiver ends";
  EXPECT_TRUE(KVWaitUntil([] { return ThreadsNamed("ListenThread") == 0; })) << "the receive thread ends";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(handler.Calls.load(), 1);
  EXPECT_EQ(handler.Reported.load(), 0) << "nothing reaches the freed component's handler";
}

// With UseTLS, the bytes cross socat's TLS echo through the pins; the
// server's certificate is checked against CAFile and its name against Host
// at each connect: another CA, an address the certificate does not name or
// a certificate out of date is an error and starts nothing.
TEST(ClientSocketComponent, OverTlsTheServersCertificateIsChecked) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  TEchoServer echo(false, certificates.Dir);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  TEchoServer expired(false, certificates.Dir, "expired.crt");
  ASSERT_TRUE(expired.Ready) << "socat listens";
  const struct {
    const char* Host;
    const char* CA;
    int32_t Port;
    const char* Error;
  } refused[] = {{"localhost", "other.crt", echo.Port, "unable to get local issuer certificate"},
                 {"127.0.0.1", "ca.crt", echo.Port, "IP address mismatch"},
                 {"localhost", "ca.crt", expired.Port, "certificate has expired"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(String(c.Host) + " " + c.CA + " " + c.Error);
    TSocketRig rig(c.Port);
    rig.Socket->SetHost(c.Host);
    rig.Socket->SetUseTLS(true);
    rig.Socket->SetCAFile(certificates.Dir + "/" + c.CA);
    rig.Socket->SetEnabled(true);
    EXPECT_FALSE(rig.Socket->Socket()->GetActive());
    ProcessMainThreadExecuteQueueAll();
    ASSERT_EQ(rig.Notes.Lines.size(), 1u);
    EXPECT_EQ(rig.Notes.Lines[0].rfind("error TLS: ", 0), 0u) << rig.Notes.Lines[0];
    EXPECT_NE(rig.Notes.Lines[0].find(c.Error), String::npos) << rig.Notes.Lines[0];
    EXPECT_EQ(rig.Sink.Other(), std::vector<String>{"TRZPumpRequestOperation"}) << "no start";
  }
  TSocketRig rig(echo.Port);
  rig.Socket->SetHost("localhost");
  rig.Socket->SetUseTLS(true);
  rig.Socket->SetCAFile(certificates.Dir + "/ca.crt");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive()) << testing::PrintToString(rig.Notes.Lines);
  EXPECT_TRUE(rig.Socket->Socket()->GetUseTLS());
  rig.Feed("secure");
  rig.Feed(" bytes");
  ASSERT_TRUE(KVWaitUntil([&] { return rig.Echoed().size() >= 12; })) << "the echo arrives";
  EXPECT_EQ(rig.Echoed(), "secure bytes");
  rig.Socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(rig.Notes.Lines, (std::vector<String>{"connected", "disconnected"}));
}

// A port beyond 0..65535 connects nowhere: the resolver alone would take it
// modulo 65536 and reach the echo server listening there.
TEST(ClientSocketComponent, APortBeyondTheRangeIsAnError) {
  TEchoServer echo(false);
  ASSERT_TRUE(echo.Ready) << "socat listens";
  for (const int32_t port : {echo.Port + 65536, echo.Port + 3 * 65536}) {
    SCOPED_TRACE(port);
    TSocketRig rig(port);
    rig.Socket->SetEnabled(true);
    EXPECT_FALSE(rig.Socket->Socket()->GetActive()) << "connected to " << echo.Port;
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(rig.Notes.Lines, std::vector<String>{"error connect 10109"});
  }
}

// Mended: a send to a server that reads nothing ends once it has taken
// nothing for 10 s: reported ("send", 10060), the link closed as a server's
// close (OnDisconnected), and a disable of the component then returns. The
// sender waited for good, holding the component's lock, so the disable (an
// IDE's stop of the run, a free) waited with it.
TEST(ClientSocketComponent, ASendToAServerThatReadsNothingEndsAndTheLinkCloses) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  TSocketRig rig(ntohs(address.sin_port));
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive());
  const int peer = ::accept(listener, nullptr, nullptr); // takes the link, reads nothing
  ASSERT_GE(peer, 0);
  std::future<void> sending = std::async(std::launch::async, [&] {
    const TBytes block(1 << 20, 0x41);
    for (int32_t i = 0; i < 256; ++i) rig.Source->SubmitBuffer(TWYBlockBuffer::CreateArray(block)->GetDataIntf());
  });
  const bool back = sending.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(back) << "the sender came back";
  int peerHandle = peer;
  if (!back) ::close(std::exchange(peerHandle, -1)); // a reset ends the send, so the test ends
  EXPECT_TRUE(KVWaitUntil([&] { return !rig.Socket->Socket()->GetActive(); })) << "the link closed";
  rig.Socket->SetEnabled(false);
  sending.wait();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_NE(std::find(rig.Notes.Lines.begin(), rig.Notes.Lines.end(), String("error send 10060")), rig.Notes.Lines.end())
      << testing::PrintToString(rig.Notes.Lines);
  EXPECT_TRUE(rig.WaitForNote("disconnected")) << testing::PrintToString(rig.Notes.Lines);
  // The server sees the end of the link after the bytes that went out.
  if (peerHandle >= 0) {
    char buffer[1 << 16];
    ssize_t n = 0;
    while ((n = ::recv(peerHandle, buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(n, 0);
    ::close(peerHandle);
  }
  ::close(listener);
}

// The same over TLS: the session's send waited for room for good too.
TEST(ClientSocketComponent, OverTlsASendToAServerThatReadsNothingEnds) {
  SocketTest::TTestCertificates certificates;
  ASSERT_TRUE(certificates.Made) << "openssl made the certificates";
  const String latch = "/tmp/kv-tls-stalled-" + std::to_string(::getpid());
  std::remove(latch.c_str());
  // Takes the link and its handshake, then reads nothing until the latch file is there.
  const char* server =
      "import socket, ssl, sys, os, time\n"
      "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
      "ctx.load_cert_chain(sys.argv[1] + \"/server.crt\", sys.argv[1] + \"/server.key\")\n"
      "l = socket.socket()\n"
      "l.bind((\"127.0.0.1\", 0))\n"
      "l.listen(1)\n"
      "print(l.getsockname()[1], flush=True)\n"
      "s = ctx.wrap_socket(l.accept()[0], server_side=True)\n"
      "end = time.time() + 60\n"
      "while not os.path.exists(sys.argv[2]) and time.time() < end: time.sleep(0.05)\n";
  SocketTest::TPythonPeer peer(server, certificates.Dir + " " + latch);
  const int32_t port = std::atoi(peer.Line().c_str());
  ASSERT_GT(port, 0);
  TSocketRig rig(port);
  rig.Socket->SetHost("localhost");
  rig.Socket->SetUseTLS(true);
  rig.Socket->SetCAFile(certificates.Dir + "/ca.crt");
  rig.Socket->SetEnabled(true);
  ASSERT_TRUE(rig.Socket->Socket()->GetActive()) << testing::PrintToString(rig.Notes.Lines);
  std::future<void> sending = std::async(std::launch::async, [&] {
    const TBytes block(1 << 20, 0x41);
    for (int32_t i = 0; i < 256; ++i) rig.Source->SubmitBuffer(TWYBlockBuffer::CreateArray(block)->GetDataIntf());
  });
  EXPECT_EQ(sending.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the sender came back";
  if (std::FILE* f = std::fopen(latch.c_str(), "w")) std::fclose(f); // the server ends, and so would the send
  sending.wait();
  EXPECT_TRUE(KVWaitUntil([&] { return !rig.Socket->Socket()->GetActive(); })) << "the link closed";
  rig.Socket->SetEnabled(false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_NE(std::find(rig.Notes.Lines.begin(), rig.Notes.Lines.end(), String("error send 10060")), rig.Notes.Lines.end())
      << testing::PrintToString(rig.Notes.Lines);
  EXPECT_TRUE(rig.WaitForNote("disconnected")) << testing::PrintToString(rig.Notes.Lines);
  peer.Close(); // waits for the server, which has seen the latch file
  std::remove(latch.c_str());
}

} // namespace
} // namespace Korvane::LinkoraTest

