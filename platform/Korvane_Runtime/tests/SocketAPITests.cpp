// The socket calls on real sockets, with Python's socket module as the peer
// and as the reference for address look-up: failures carry the Winsock
// numbers, data crosses IPv4 and IPv6 loopback, waits end on a wake-up and
// a force-close wakes a blocked reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "Korvane.SocketAPI.h"
#include "SocketTestSupport.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace {

using SocketTest::RunPython;

// A stream socket bound to AHost on a free port, listening.
struct TListener {
  // The checks are non-fatal because a fatal gtest assertion cannot be used in a constructor. If
  // the look-up fails, Handle stays INVALID_SOCKET and Port stays 0, and the destructor then has
  // nothing to close.
  TListener(const String& AHost, int32_t AFamily) {
    TSocketAddressInfo* a = GetSocketAddresses(AHost, 0, AFamily, WS_SOCK_STREAM, true);
    EXPECT_TRUE(a) << AHost;
    if (!a) return;
    Handle = sock_socket(a->Family, a->SocketType, a->Protocol);
    // Comes before the bind, since address reuse is consulted when the address is bound.
    EXPECT_EQ(sock_reuseaddress(Handle), 0);
    EXPECT_EQ(sock_bind(Handle, a->Address(), a->AddressLength), 0) << sock_socketerror();
    EXPECT_EQ(sock_listen(Handle, 8), 0);
    String address;
    // The look-up asked for port 0, so the system picks the port during the bind; only now can the
    // real number be read back for clients to use.
    EXPECT_EQ(sock_localaddress(Handle, address, Port), 0);
    FreeAddressInfo(a);
  }
  ~TListener() {
    // A test that closes Handle itself must set it to INVALID_SOCKET, or the same number would be
    // closed a second time here.
    if (Handle != INVALID_SOCKET) sock_close(Handle);
  }
  TSocketHandle Handle = INVALID_SOCKET;
  int32_t Port = 0;
};

// A connected pair on 127.0.0.1: our accepted end and our client end.
struct TPair {
  TPair() {
    TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", Listener.Port, WS_AF_INET, WS_SOCK_STREAM, false);
    Client = sock_socket(a->Family, a->SocketType, a->Protocol);
    // One thread can connect first and accept afterwards: the kernel completes the connection from
    // the listener's backlog before anyone calls accept.
    EXPECT_EQ(sock_connect(Client, a->Address(), a->AddressLength), 0);
    FreeAddressInfo(a);
    Server = sock_accept(Listener.Handle, nullptr, nullptr);
    EXPECT_NE(Server, INVALID_SOCKET);
  }
  ~TPair() {
    // Both ends are closed without a check, so a test that closes one early has to put another
    // open handle in its place.
    sock_close(Client);
    sock_close(Server);
  }
  // Must stay a member with its own initialiser: it is listening before the constructor body runs,
  // and that body needs its Port.
  TListener Listener{"127.0.0.1", WS_AF_INET};
  TSocketHandle Client = INVALID_SOCKET, Server = INVALID_SOCKET;
};

TEST(SocketAPI, FailuresCarryWinsockNumbers) {
  char byte = 0;
  {
    SCOPED_TRACE("nothing listening: refused");
    const SocketTest::THeldPort held; // bound, never listened on, taken by no one else
    TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", held.Port, WS_AF_INET, WS_SOCK_STREAM, false);
    ASSERT_TRUE(a);
    const TSocketHandle s = sock_socket(a->Family, a->SocketType, a->Protocol);
    EXPECT_EQ(sock_connect(s, a->Address(), a->AddressLength), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAECONNREFUSED);

    SCOPED_TRACE("the same refusal on a non-blocking connect, read from the handle");
    const TSocketHandle n = sock_socket(a->Family, a->SocketType, a->Protocol);
    ASSERT_EQ(GSetBlocking(n, false), 0);
    EXPECT_EQ(sock_connect(n, a->Address(), a->AddressLength), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAEWOULDBLOCK);
    bool ready = false;
    // A failed connect also counts as ready, so the result is 1; whether it succeeded is learnt
    // only from the handle's own error on the next line.
    EXPECT_EQ(sock_wait(&n, &ready, 1, nullptr, SocketTimeVal(5, 0)), 1);
    EXPECT_EQ(SocketSpecificError(n), WSAECONNREFUSED);
    EXPECT_EQ(SocketSpecificError(n), 0) << "read once";
    sock_close(n);
    sock_close(s);
    FreeAddressInfo(a);
  }
  {
    SCOPED_TRACE("not a socket");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe end is an open descriptor of the wrong kind, which is a different failure from a
    // closed or invalid handle.
    EXPECT_EQ(sock_recv(TSocketHandle(fds[0]), &byte, 1), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAENOTSOCK);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  {
    TPair pair;
    SCOPED_TRACE("non-blocking, nothing to read: would block");
    ASSERT_EQ(GSetBlocking(pair.Server, false), 0);
    EXPECT_EQ(sock_recv(pair.Server, &byte, 1), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAEWOULDBLOCK);
    SCOPED_TRACE("blocking with a receive time-out: timed out");
    // Blocking mode has to come back first, or the receive would return at once without using its
    // time-out. Linux reports EAGAIN both for an empty non-blocking socket and for an expired
    // SO_RCVTIMEO, yet the two cases are expected to carry different numbers here.
    ASSERT_EQ(GSetBlocking(pair.Server, true), 0);
    ASSERT_EQ(sock_set_timeout(pair.Server, 1, 1), 0);
    EXPECT_EQ(sock_recv(pair.Server, &byte, 1), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAETIMEDOUT);
  }
  {
    SCOPED_TRACE("the port taken");
    TListener first("127.0.0.1", WS_AF_INET);
    TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", first.Port, WS_AF_INET, WS_SOCK_STREAM, false);
    const TSocketHandle s = sock_socket(a->Family, a->SocketType, a->Protocol);
    // The first listener still holds the port, so this bind fails even though the address itself
    // is valid.
    EXPECT_EQ(sock_bind(s, a->Address(), a->AddressLength), SOCKET_ERROR);
    EXPECT_EQ(sock_socketerror(), WSAEADDRINUSE);
    sock_close(s);
    FreeAddressInfo(a);
  }
  SCOPED_TRACE("an unknown family");
  EXPECT_EQ(sock_socket(10, WS_SOCK_STREAM, 0), INVALID_SOCKET) << "the native AF_INET6 number is not Winsock's";
  EXPECT_EQ(sock_socketerror(), WSAEAFNOSUPPORT);
  EXPECT_EQ(SocketErrorMessage(WSAECONNREFUSED), "Connection refused");
  EXPECT_EQ(SocketErrorMessage(WSAETIMEDOUT), "Connection timed out");
  EXPECT_FALSE(SocketErrorMessage(WSAHOST_NOT_FOUND).empty());
}

// A send to a peer that has gone: an error, never SIGPIPE (which would end
// the test program).
TEST(SocketAPI, SendingToAClosedPeerFailsWithoutASignal) {
  TPair pair;
  sock_close(pair.Server);
  // A fresh socket replaces the closed handle so that the pair's destructor closes something it
  // owns, not a number that may since have been given to another descriptor.
  pair.Server = sock_socket(WS_AF_INET, WS_SOCK_STREAM, 0);
  std::vector<char> block(65536, 'x');
  int64_t rc = 0;
  // The first send can succeed, because the data only has to reach the kernel's buffer before the
  // peer's reset comes back. The loop therefore repeats until a send fails, with a limit of 1000
  // blocks of 65536 bytes.
  for (int i = 0; i < 1000 && rc >= 0; ++i) rc = sock_send(pair.Client, block.data(), int64_t(block.size()));
  EXPECT_EQ(rc, SOCKET_ERROR);
  // Linux may report either ECONNRESET or EPIPE here, depending on when the reset is noticed; one
  // Winsock number is expected whichever it is.
  EXPECT_EQ(sock_socketerror(), WSAECONNRESET);
}

// A positive time-out wins over the default, a negative one takes the default, and zero means no
// limit. So (5, 9) gives 5000 ms, (-1, 2) gives 2000 ms, and (0, 2) is infinite despite its
// default. Infinite values read as -1 ms.
TEST(SocketAPI, TimeValues) {
  const struct {
    int32_t Timeout, Default;
    bool Infinite;
    int64_t Seconds, Microseconds;
    int32_t Ms;
  } cases[] = {
      {3, 0, false, 3, 0, 3000}, {-1, 0, true, 0, 0, -1}, {-1, 2, false, 2, 0, 2000},
      {0, 2, true, 0, 0, -1},    {5, 9, false, 5, 0, 5000},
  };
  for (const auto& c : cases) {
    const TSocketTimeVal t = SocketTimeVal(c.Timeout, c.Default);
    EXPECT_EQ(t.Infinite, c.Infinite) << c.Timeout << " " << c.Default;
    EXPECT_EQ(t.Seconds, c.Seconds) << c.Timeout << " " << c.Default;
    EXPECT_EQ(t.Microseconds, c.Microseconds) << c.Timeout << " " << c.Default;
    EXPECT_EQ(t.Milliseconds(), c.Ms) << c.Timeout << " " << c.Default;
  }
  // 1500 ms splits into 1 second and 500000 microseconds, and joins to 1500 again.
  EXPECT_EQ(SocketTimeValMs(1500).Microseconds, 500000);
  EXPECT_EQ(SocketTimeValMs(1500).Milliseconds(), 1500);
  EXPECT_TRUE(SocketTimeValMs(0).Infinite);
}

String OurAddresses(const String& AHost, int32_t APort, bool APassive) {
  String out;
  TSocketAddressInfo* list = GetSocketAddresses(AHost, APort, WS_AF_UNSPEC, WS_SOCK_STREAM, APassive);
  for (TSocketAddressInfo* a = list; a; a = a->Next) {
    String address;
    out += std::to_string(a->Family == WS_AF_INET6 ? 6 : 4) + " " + GetIPAddress(a->Address(), a->AddressLength) + "\n";
  }
  FreeAddressInfo(list);
  return out;
}

TEST(SocketAPI, AddressesAsPythonResolvesThem) {
  const char* script =
      "import socket, sys\n"
      "host = None if sys.argv[1] == \"*\" else sys.argv[1]\n"
      "for f, t, p, c, a in socket.getaddrinfo(host, int(sys.argv[2]), 0, socket.SOCK_STREAM, 0,\n"
      "                                        socket.AI_PASSIVE if host is None else 0):\n"
      "    print(6 if f == socket.AF_INET6 else 4, a[0])\n";
  // "*" stands for no particular host: the script turns it into None with AI_PASSIVE, and our side
  // asks for a passive look-up.
  for (const char* host : {"localhost", "127.0.0.1", "::1", "*"}) {
    const String ours = OurAddresses(host, 47123, String(host) == "*");
    // Without this check, a look-up that failed on both sides would pass as two equal empty
    // strings.
    EXPECT_FALSE(ours.empty()) << host;
    EXPECT_EQ(ours, RunPython(script, String("\"") + host + "\" 47123")) << host;
  }
  EXPECT_EQ(GetSocketAddresses("no such host", 80, WS_AF_UNSPEC, WS_SOCK_STREAM, false), nullptr);
  // A lower bound, not an exact number: without a reachable name server the resolver may answer
  // "try again", whose Winsock number is the next one up.
  EXPECT_GE(sock_socketerror(), WSAHOST_NOT_FOUND);
}

// A Python client connects to our listener on 127.0.0.1 and on ::1, sends
// "hello" and waits for our reply.
TEST(SocketAPI, DataCrossesIPv4AndIPv6Loopback) {
  const char* script =
      "import socket, sys\n"
      "s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=10)\n"
      "s.sendall(b\"hello\")\n"
      "print(s.recv(100).decode())\n";
  for (const auto& [host, family] : {std::pair<String, int32_t>{"127.0.0.1", WS_AF_INET}, {"::1", WS_AF_INET6}}) {
    SCOPED_TRACE(host);
    TListener listener(host, family);
    // The host is copied under a new name because C++17 lambdas cannot capture a structured
    // binding. The listener is used by reference, which holds because the future is destroyed, and
    // so waited for, before it.
    auto peer = std::async(std::launch::async, [&, address = host] {
      return RunPython(script, address + " " + std::to_string(listener.Port));
    });
    bool ready = false;
    ASSERT_EQ(sock_wait(&listener.Handle, &ready, 1, nullptr, SocketTimeVal(10, 0)), 1) << "the peer connects";
    alignas(8) uint8_t address[128] = {};
    // Goes in as the buffer's capacity and comes back as the size of the peer's address, which the
    // calls below rely on.
    int32_t length = sizeof address;
    const TSocketHandle s = sock_accept(listener.Handle, reinterpret_cast<sockaddr*>(address), &length);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(GetIPAddress(reinterpret_cast<sockaddr*>(address), length), host);
    char host1[1025] = {0};
    EXPECT_EQ(sock_getnameinfo(reinterpret_cast<sockaddr*>(address), length, host1, sizeof host1, nullptr, 0,
                               WS_NI_NUMERICHOST),
              0);
    EXPECT_EQ(String(host1), host);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // TCP may deliver "hello" in pieces, so the loop waits until all 5 bytes are pending and one
    // receive can return them. A wait that times out returns 0 and is simply tried again until the
    // deadline.
    while (sock_pending(s) < 5 && std::chrono::steady_clock::now() < deadline)
      ASSERT_GE(sock_wait(&s, &ready, 1, nullptr, SocketTimeValMs(100)), 0);
    EXPECT_EQ(sock_pending(s), 5u);
    char data[16] = {0};
    EXPECT_EQ(sock_recv(s, data, sizeof data), 5);
    EXPECT_EQ(String(data), "hello");
    EXPECT_EQ(sock_send(s, "world", 5), 5);
    // Has to follow the send: the script blocks in its own receive until the reply arrives. The
    // newline comes from Python's print.
    EXPECT_EQ(peer.get(), "world\n");
    EXPECT_EQ(sock_close(s), 0);
  }
}

// A bounded connect: a refusal and a listener answer at once, a black hole
// fails at the time-out with 10060; the handle keeps its block mode.
TEST(SocketAPI, ABoundedConnectEndsAtItsTimeout) {
  SocketTest::TBlackHole hole;
  ASSERT_NE(hole.Port, 0);
  // Nothing accepts from this listener; its two connections, one per block mode, fit in the
  // backlog of 8.
  TListener open("127.0.0.1", WS_AF_INET);
  TListener refusing("127.0.0.1", WS_AF_INET);
  const int32_t refused = refusing.Port;
  // Closing the listener leaves a port number on which nothing listens, so connecting to it is
  // refused.
  sock_close(refusing.Handle);
  refusing.Handle = INVALID_SOCKET;
  const struct {
    const char* Name;
    int32_t Port;
    int32_t Error;
  } cases[] = {{"listening", open.Port, 0}, {"refused", refused, WSAECONNREFUSED}, {"black hole", hole.Port, WSAETIMEDOUT}};
  for (const auto& c : cases)
    for (const bool blocking : {true, false}) {
      SCOPED_TRACE(String(c.Name) + (blocking ? " blocking" : " non-blocking"));
      TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", c.Port, WS_AF_INET, WS_SOCK_STREAM, false);
      ASSERT_TRUE(a);
      const TSocketHandle s = sock_socket(a->Family, a->SocketType, a->Protocol);
      ASSERT_EQ(GSetBlocking(s, blocking), 0);
      const auto start = std::chrono::steady_clock::now();
      // The error is the connecting thread's.
      auto connect = std::async(std::launch::async, [&] {
        const int32_t rc = sock_connect_within(s, a->Address(), a->AddressLength, SocketTimeValMs(700));
        return std::pair(rc, rc == 0 ? 0 : sock_socketerror());
      });
      // Far beyond the 700 ms limit, so a connect that ignores its time-out is reported instead of
      // hanging the test in get().
      if (connect.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the connect still waits after 20 s";
        hole.Close(); // refuses it
      }
      // Joins the connecting thread, which reads the address list, so the list can be freed only
      // after this.
      const auto [rc, error] = connect.get();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      FreeAddressInfo(a);
      EXPECT_EQ(rc, c.Error ? SOCKET_ERROR : 0);
      EXPECT_EQ(error, c.Error);
      if (c.Error == WSAETIMEDOUT) {
        // Slightly under the 0.7 s asked for, to leave room for timer rounding.
        EXPECT_GE(seconds, 0.6) << "not before its time-out";
      }
      // Reads the flag from the descriptor itself; O_NONBLOCK clear means blocking.
      EXPECT_EQ((::fcntl(int(s), F_GETFL) & O_NONBLOCK) == 0, blocking);
      sock_close(s);
    }
}

TEST(SocketAPI, AWaitEndsOnItsWakeUpAndAForceCloseWakesAReader) {
  TListener listener("127.0.0.1", WS_AF_INET);
  TSocketWakeUp wake;
  std::thread waker([&] { wake.Signal(); });
  // Both start opposite to the values expected, which shows that the wait writes them.
  bool ready = true, woken = false;
  // This wait has no time limit and the signal may come before or during it, so a signal sent
  // early must not be lost. A wake-up is not counted as a ready socket, hence 0.
  EXPECT_EQ(sock_wait(&listener.Handle, &ready, 1, &wake, SocketTimeVal(-1, 0), &woken), 0);
  EXPECT_TRUE(woken);
  EXPECT_FALSE(ready);
  // Joined before the reset, so that the signal cannot land after it and end the next wait too.
  waker.join();
  wake.Reset();
  EXPECT_EQ(sock_wait(&listener.Handle, &ready, 1, &wake, SocketTimeValMs(20), &woken), 0);
  EXPECT_FALSE(woken) << "reset: the time-out ends this one";

  TPair pair;
  std::atomic<int64_t> readerId{0};
  auto reader = std::async(std::launch::async, [&] {
    // Published before the receive, so the main thread can look up whether this thread sleeps in
    // it.
    readerId = KVThreadId();
    char byte;
    return sock_recv(pair.Server, &byte, 1);
  });
  // The reader either sleeps in its receive or has returned.
  ASSERT_TRUE(KVWaitUntil([&] {
    return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready || KVSleepsInSyscall(readerId, SYS_recvfrom);
  }));
  // Tells apart the two ways the wait above can end: a reader that had already returned would
  // prove nothing about the force-close.
  EXPECT_EQ(reader.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "blocked in recv";
  EXPECT_EQ(sock_forceclose(pair.Server), 0);
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "woken by the force-close";
  // The woken receive returns 0, as at the end of a stream, and not an error.
  EXPECT_EQ(reader.get(), 0);
}

} // namespace
} // namespace Korvane
