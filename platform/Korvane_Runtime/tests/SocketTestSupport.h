// The peers of the socket tests: Python's socket module (a script run with
// python3 -c, its output answered once it ends), socat's echo server, ports
// held for the listeners told them and certificates made by openssl. A
// missing python3, socat or openssl fails the test that needs it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Korvane.SocketAPI.h"
#include "System.SysUtils.h"

namespace Korvane::SocketTest {

// A command's standard output and error, once it ends.
inline String RunCommand(const String& ACommand) {
  String out;
  FILE* p = ::popen((ACommand + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
  ::pclose(p);
  return out;
}

inline String RunPython(const String& AScript, const String& AArgs) {
  return RunCommand("/usr/bin/python3 -c '" + AScript + "' " + AArgs);
}

// A peer written in Python (python3 -c AScript AArgs), what it prints read
// line by line: it prints "ready" once it listens (Started), then what it
// found. Close (or the end) waits for it to end.
class TPythonPeer {
public:
  TPythonPeer(const char* AScript, const String& AArgs)
      : FPipe(::popen(("/usr/bin/python3 -c '" + String(AScript) + "' " + AArgs + " 2>&1").c_str(), "r")) {}
  ~TPythonPeer() { Close(); }
  TPythonPeer(const TPythonPeer&) = delete;
  TPythonPeer& operator=(const TPythonPeer&) = delete;
  // The next line it prints, "" once it has ended.
  String Line() {
    char line[256] = {};
    return FPipe && std::fgets(line, sizeof line, FPipe) ? String(line) : String();
  }
  bool Started() { return Line() == "ready\n"; }
  void Close() {
    if (FPipe) ::pclose(FPipe);
    FPipe = nullptr;
  }

private:
  FILE* FPipe;
};

// A client of a server on 127.0.0.1:APort: once connected it prints "ready",
// sends each of ABlocks (Python bytes literals) with a short pause between
// them so that each arrives as a block of its own, and closes shortly after.
inline std::unique_ptr<TPythonPeer> BlockSender(int32_t APort, const std::vector<String>& ABlocks) {
  String script = "import socket, sys, time\n"
                  "s = socket.create_connection((\"127.0.0.1\", int(sys.argv[1])))\n"
                  "s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)\n"
                  "print(\"ready\", flush=True)\n";
  for (const String& block : ABlocks) script += "s.sendall(" + block + "); time.sleep(0.05)\n";
  script += "time.sleep(0.2)\ns.close()\n";
  return std::make_unique<TPythonPeer>(script.c_str(), std::to_string(APort));
}

// A loopback port held for a listener that must be told its port before it
// listens (the servers under test, socat, mosquitto, libmodbus, the Python
// peers: all bind with SO_REUSEADDR). The hold is bound with SO_REUSEADDR and
// never listens, so such a listener binds and listens beside it, while the
// kernel hands the port to no other request for a free one and no socket
// without SO_REUSEADDR binds it: a test running beside this one cannot take
// it first, as it could a port picked and closed. Held on each of AHosts
// (numeric addresses) at one port, until the end or Release; while nothing
// listens on it, every connection to it is refused.
struct THeldPort {
  explicit THeldPort(const std::vector<String>& AHosts = {"127.0.0.1"}) {
    for (int attempt = 0; attempt < 64 && !Port; ++attempt) {
      int32_t port = 0;
      for (const String& host : AHosts) {
        if (!Hold(host, port)) break;
        if (Handles.size() == AHosts.size()) Port = port;
      }
      if (!Port) Release(); // a later address had that port in use: another
    }
  }
  ~THeldPort() { Release(); }
  THeldPort(const THeldPort&) = delete;
  THeldPort& operator=(const THeldPort&) = delete;
  void Release() {
    for (const int h : Handles) ::close(h);
    Handles.clear();
  }
  int32_t Port = 0;

private:
  // Binds AHost:APort (0: a free one, then set), SO_REUSEADDR, close-on-exec.
  bool Hold(const String& AHost, int32_t& APort) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, AHost.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(uint16_t(APort));
      length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, AHost.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(uint16_t(APort));
      length = sizeof *v6;
    } else {
      return false;
    }
    const int h = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (h < 0) return false;
    const int on = 1;
    if (::setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(h, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(h, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(h);
      return false;
    }
    Handles.push_back(h);
    APort = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    return true;
  }
  std::vector<int> Handles;
};

// socat's echo server on 127.0.0.1 or ::1 (started here, SIGTERM to its group
// at the end), on a port held for it until a connection to it succeeds.
// With ACertificates (a folder of TTestCertificates), the echo runs over TLS
// with its certificate ACertificate and the server key; Pid leads the group
// (SIGSTOP stalls it).
struct TEchoServer {
  explicit TEchoServer(bool AIPv6, const String& ACertificates = String(), const String& ACertificate = "server.crt")
      : Held({AIPv6 ? "::1" : "127.0.0.1"}), Port(Held.Port) {
    const bool tls = !ACertificates.empty();
    String listen = String(tls ? "OPENSSL-LISTEN:" : AIPv6 ? "TCP6-LISTEN:" : "TCP-LISTEN:") + std::to_string(Port) +
                    (AIPv6 ? String(tls ? ",pf=ip6" : "") + ",bind=[::1]" : ",bind=127.0.0.1") + ",reuseaddr,fork";
    if (!ACertificates.empty())
      listen += ",cert=" + ACertificates + "/" + ACertificate + ",key=" + ACertificates + "/server.key,verify=0";
    Pid = ::fork();
    if (Pid == 0) {
      ::setpgid(0, 0); // a group of its own: the forked connection handlers end with it
      ::execlp("socat", "socat", listen.c_str(), "EXEC:cat", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const String host = AIPv6 ? "::1" : "127.0.0.1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (Port && !Ready && std::chrono::steady_clock::now() < deadline) {
      TSocketAddressInfo* a = GetSocketAddresses(host, Port, WS_AF_UNSPEC, WS_SOCK_STREAM, false);
      const TSocketHandle s = a ? sock_socket(a->Family, a->SocketType, a->Protocol) : INVALID_SOCKET;
      Ready = s != INVALID_SOCKET && sock_connect(s, a->Address(), a->AddressLength) == 0;
      if (s != INVALID_SOCKET) sock_close(s);
      FreeAddressInfo(a);
      if (!Ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Held.Release();
  }
  ~TEchoServer() { Stop(); }
  // The whole group goes, a stalled (stopped) member too: a connection
  // handler left behind would hold the test program's output open.
  void Stop() {
    if (Pid <= 0) return;
    ::kill(-Pid, SIGTERM);
    ::kill(-Pid, SIGCONT);
    ::waitpid(Pid, nullptr, 0);
    ::kill(-Pid, SIGKILL);
    Pid = -1;
  }
  THeldPort Held;
  int32_t Port;
  pid_t Pid = -1;
  bool Ready = false;
};

// A loopback address that answers no connect: a listener with no room in
// its accept queue (backlog 0, filled by one connection it never takes), so
// the kernel drops every further request unanswered, as a black-hole route
// does. Closing it refuses the requests still waiting.
struct TBlackHole {
  TBlackHole() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(Listener, 0) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    Filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(Filler, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
    Port = ntohs(address.sin_port);
  }
  ~TBlackHole() { Close(); }
  TBlackHole(const TBlackHole&) = delete;
  TBlackHole& operator=(const TBlackHole&) = delete;
  void Close() {
    for (int* h : {&Filler, &Listener})
      if (*h >= 0) ::close(*h), *h = -1;
  }
  int Listener = -1, Filler = -1;
  int32_t Port = 0; // 0 when it could not be made
};

// A test CA and a server certificate for "localhost" only (server.crt; the
// same out of date: expired.crt), made by openssl in a folder of their own
// (removed at the end), and a second CA that signed nothing.
struct TTestCertificates {
  TTestCertificates() {
    Dir = (std::filesystem::temp_directory_path() / ("kv-tls-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(Dir);
    std::ofstream(Dir + "/san.ext") << "subjectAltName=DNS:localhost\n";
    const String d = Dir + "/";
    for (const String& ca : {String("ca"), String("other")})
      RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + ca + ".key -out " + d + ca +
                 ".crt -days 1 -subj /CN=kv-test-" + ca);
    RunCommand("openssl req -newkey rsa:2048 -nodes -keyout " + d + "server.key -out " + d +
               "server.csr -subj /CN=localhost");
    RunCommand("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d +
               "ca.key -CAcreateserial -out " + d + "server.crt -days 1 -extfile " + d + "san.ext");
    // The same key and name, signed by the test CA, out of date since yesterday.
    RunCommand("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d +
               "ca.key -CAcreateserial -out " + d + "expired.crt -days -1 -extfile " + d + "san.ext");
    // Readable by a server that drops to its own user (a test key).
    std::error_code ignored;
    std::filesystem::permissions(d + "server.key", std::filesystem::perms(0644), ignored);
    Made = std::filesystem::exists(d + "server.crt") && std::filesystem::exists(d + "other.crt") &&
           std::filesystem::exists(d + "expired.crt");
  }
  ~TTestCertificates() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
  TTestCertificates(const TTestCertificates&) = delete;
  TTestCertificates& operator=(const TTestCertificates&) = delete;
  String Dir;
  bool Made = false;
};

} // namespace Korvane::SocketTest
