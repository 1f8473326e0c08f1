// A name server of the test's own, for lookups that stall or answer when
// told. A test that needs it starts with KV_RUN_WITH_TEST_NAME_SERVER():
// the test program then runs that test again in namespaces of its own
// (unshare -rmn: root of a user namespace, a network of its own with only
// loopback, a mount namespace), answers what that run answered, and skips
// with a message where namespaces are not allowed. In that run, TNameServer
// brings loopback up, binds a resolv.conf naming 127.0.0.1 (one try of 30 s)
// over /etc/resolv.conf and serves UDP port 53 there: it holds every query
// unanswered (Silent), or answers each name with 127.0.0.1 (Answer; no
// IPv6 address), or as unknown (NoSuchName); a change of mode answers the
// queries it holds.
#pragma once

#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "SocketTestSupport.h"
#include "System.SysUtils.h"

namespace Korvane::SocketTest {

inline constexpr const char* kNameServerRunVariable = "KV_TEST_NAME_SERVER_RUN";

inline bool InNameServerRun() { return std::getenv(kNameServerRunVariable) != nullptr; }

// Runs the current test alone in namespaces of its own (see above).
inline void RunTestWithNameServer() {
  if (std::system("unshare -rmn true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user and network namespaces here (unshare -rmn): the name server cannot be run";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const String program = std::filesystem::read_symlink("/proc/self/exe").string();
  // That run writes no XML report over this one's, and runs its one test
  // whatever shard of the program this run is.
  const String command = "env -u GTEST_OUTPUT -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE " +
                         String(kNameServerRunVariable) + "=1 unshare -rmn '" + program +
                         "' --gtest_filter=" + test->test_suite_name() + "." + test->name() +
                         " --gtest_repeat=1; echo \"exit $?\"";
  const String output = RunCommand(command);
  EXPECT_TRUE(output.find("[  PASSED  ] 1 test") != String::npos && output.find("\nexit 0\n") != String::npos)
      << output;
}

#define KV_RUN_WITH_TEST_NAME_SERVER()                                                                               \
  if (!::Korvane::SocketTest::InNameServerRun()) return ::Korvane::SocketTest::RunTestWithNameServer()

class TNameServer {
public:
  enum TMode { Silent, Answer, NoSuchName };

  TNameServer() {
    if (!InNameServerRun()) {
      ADD_FAILURE() << "TNameServer outside its run (KV_RUN_WITH_TEST_NAME_SERVER)";
      return;
    }
    Ready = UseLoopbackResolver() && Bind();
    if (Ready) FThread = std::thread([this] { Serve(); });
  }
  ~TNameServer() {
    if (FThread.joinable()) {
      const uint64_t one = 1;
      (void)!::write(FStop, &one, sizeof one);
      FThread.join();
    }
    if (FSocket >= 0) ::close(FSocket);
    if (FStop >= 0) ::close(FStop);
  }
  TNameServer(const TNameServer&) = delete;
  TNameServer& operator=(const TNameServer&) = delete;

  // Answers the queries held so far in the new mode, and the later ones.
  void SetMode(TMode AMode) {
    std::vector<std::pair<std::vector<uint8_t>, sockaddr_in>> held;
    {
      std::lock_guard guard(FMutex);
      FMode = AMode;
      if (AMode != Silent) held.swap(FHeld);
    }
    for (const auto& [query, from] : held) Reply(query, from, AMode);
  }
  // The queries it has had (held or answered).
  int32_t Queries() {
    std::lock_guard guard(FMutex);
    return FQueries;
  }

  bool Ready = false;

private:
  // Loopback up, and /etc/resolv.conf (in this mount namespace) naming it.
  static bool UseLoopbackResolver() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &request) == 0);
    if (s >= 0) ::close(s);
    EXPECT_TRUE(up) << "loopback up: " << std::strerror(errno);
    if (!up) return false;
    // The file goes once bound: the mount keeps it.
    const String file = (std::filesystem::temp_directory_path() / ("kv-resolv-" + std::to_string(::getpid()))).string();
    std::ofstream(file) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    const bool bound = ::mount(file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    std::filesystem::remove(file);
    EXPECT_TRUE(bound) << "resolv.conf bound: " << std::strerror(error);
    return bound;
  }
  bool Bind() {
    FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = FSocket >= 0 && FStop >= 0 &&
                       ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    EXPECT_TRUE(bound) << "UDP 127.0.0.1:53: " << std::strerror(errno);
    return bound;
  }
  void Serve() {
    for (;;) {
      pollfd p[2] = {{FSocket, POLLIN, 0}, {FStop, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      std::vector<uint8_t> query(512);
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(FSocket, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 12) continue;
      query.resize(size_t(n));
      TMode mode;
      {
        std::lock_guard guard(FMutex);
        ++FQueries;
        mode = FMode;
        if (mode == Silent) FHeld.emplace_back(query, from);
      }
      if (mode != Silent) Reply(query, from, mode);
    }
  }
  // The reply to one query: its header and question, and for an A query in
  // Answer mode one answer, 127.0.0.1.
  void Reply(const std::vector<uint8_t>& AQuery, const sockaddr_in& ATo, TMode AMode) {
    size_t end = 12;
    while (end < AQuery.size() && AQuery[end] != 0) end += AQuery[end] + 1u;
    end += 5; // the root label, type and class
    if (end > AQuery.size()) return;
    const bool a = AQuery[end - 4] == 0 && AQuery[end - 3] == 1;
    const bool answered = AMode == Answer && a;
    std::vector<uint8_t> reply(AQuery.begin(), AQuery.begin() + std::ptrdiff_t(end));
    reply[2] = uint8_t(0x80 | (AQuery[2] & 0x01)); // a response, recursion as asked
    reply[3] = uint8_t(0x80 | (AMode == NoSuchName ? 3 : 0));
    reply[4] = 0, reply[5] = 1;                     // the question
    reply[6] = 0, reply[7] = answered ? 1 : 0;      // answers
    std::fill(reply.begin() + 8, reply.begin() + 12, uint8_t(0));
    if (answered) {
      const uint8_t record[] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
      reply.insert(reply.end(), std::begin(record), std::end(record));
    }
    ::sendto(FSocket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&ATo), sizeof ATo);
  }

  int FSocket = -1;
  const int FStop = ::eventfd(0, EFD_CLOEXEC);
  std::thread FThread;
  std::mutex FMutex;
  TMode FMode = Silent;
  int32_t FQueries = 0;
  std::vector<std::pair<std::vector<uint8_t>, sockaddr_in>> FHeld;
};

// Whether a thread named AName runs in this process (the lookups' "Lookup").
inline bool AThreadNamed(const String& AName) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    String name;
    if (std::getline(comm, name) && name == AName) return true;
  }
  return false;
}

} // namespace Korvane::SocketTest
