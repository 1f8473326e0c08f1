// The peers of the socket tests: Python's socket module (a script run with
// python3 -c, its output answered once it ends), socat's echo server and
// certificates made by openssl. A missing python3, socat or openssl fails the
// test that needs it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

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

// A port nothing listens on now, on 127.0.0.1 (and, as high ports go, on ::1).
inline int32_t FreeTcpPort() {
  TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", 0, WS_AF_INET, WS_SOCK_STREAM, true);
  if (!a) return 0;
  const TSocketHandle s = sock_socket(a->Family, a->SocketType, a->Protocol);
  String address;
  int32_t port = 0;
  if (sock_bind(s, a->Address(), a->AddressLength) == 0) sock_localaddress(s, address, port);
  sock_close(s);
  FreeAddressInfo(a);
  return port;
}

// socat's echo server on 127.0.0.1 or ::1 (started here, SIGTERM to its group at the end),
// ready once a connection to it succeeds.
struct TEchoServer {
  explicit TEchoServer(bool AIPv6) : Port(FreeTcpPort()) {
    const String listen = AIPv6 ? "TCP6-LISTEN:" + std::to_string(Port) + ",bind=[::1],reuseaddr,fork"
                                : "TCP-LISTEN:" + std::to_string(Port) + ",bind=127.0.0.1,reuseaddr,fork";
    Pid = ::fork();
    if (Pid == 0) {
      ::setpgid(0, 0); // a group of its own: the forked connection handlers end with it
      ::execlp("socat", "socat", listen.c_str(), "EXEC:cat", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const String host = AIPv6 ? "::1" : "127.0.0.1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ready && std::chrono::steady_clock::now() < deadline) {
      TSocketAddressInfo* a = GetSocketAddresses(host, Port, WS_AF_UNSPEC, WS_SOCK_STREAM, false);
      const TSocketHandle s = a ? sock_socket(a->Family, a->SocketType, a->Protocol) : INVALID_SOCKET;
      Ready = s != INVALID_SOCKET && sock_connect(s, a->Address(), a->AddressLength) == 0;
      if (s != INVALID_SOCKET) sock_close(s);
      FreeAddressInfo(a);
      if (!Ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TEchoServer() { Stop(); }
  void Stop() {
    if (Pid <= 0) return;
    ::kill(-Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
  int32_t Port;
  pid_t Pid = -1;
  bool Ready = false;
};

// A test CA and a server certificate for "localhost" only, made by openssl
// in a folder of their own (removed at the end), and a second CA that signed
// nothing.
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
    // Readable by a server that drops to its own user (a test key).
    std::error_code ignored;
    std::filesystem::permissions(d + "server.key", std::filesystem::perms(0644), ignored);
    Made = std::filesystem::exists(d + "server.crt") && std::filesystem::exists(d + "other.crt");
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
