// A real serial peer for the COM port tests: socat makes a pseudo-terminal
// pair (started by the fixture, ended by it); the component opens one end,
// pyserial (fixtures/serial_peer.py) works the other. A missing socat or
// pyserial fails the test that needs them.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#ifndef KV_LINKORA_FIXTURES
#define KV_LINKORA_FIXTURES KV_FIXTURES
#endif

namespace Korvane::LinkoraTest {

inline std::string RunCommand(const std::string& ACommand) {
  std::string out;
  FILE* p = ::popen(ACommand.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
  ::pclose(p);
  return out;
}

class TPtyPair {
public:
  TPtyPair() {
    int err[2];
    if (::pipe(err) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      ::execlp("socat", "socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    FILE* in = ::fdopen(err[0], "r");
    const std::regex pty("PTY is (/dev/pts/[0-9]+)");
    char line[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((Near.empty() || Far.empty()) && std::chrono::steady_clock::now() < deadline && std::fgets(line, sizeof line, in)) {
      std::cmatch m;
      if (std::regex_search(line, m, pty)) (Near.empty() ? Near : Far) = m[1].str();
      if (std::string(line).find("starting data transfer loop") != std::string::npos) break;
    }
    FErr = in;
  }
  ~TPtyPair() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FErr) std::fclose(FErr);
  }
  bool Ready() const { return !Near.empty() && !Far.empty(); }
  // pyserial at the far end.
  void PeerWrite(const std::string& AHex) const {
    RunCommand("/usr/bin/python3 " KV_LINKORA_FIXTURES "/serial_peer.py write " + Far + " " + AHex);
  }
  // pyserial reads at the far end: AWhileOpen runs once the reader has the
  // port open (bytes sent before would be flushed by its open); answers the
  // bytes read (hex), at most ACount within ASeconds.
  std::string PeerRead(size_t ACount, const std::function<void()>& AWhileOpen = nullptr, double ASeconds = 5) const {
    const std::string command = "/usr/bin/python3 " KV_LINKORA_FIXTURES "/serial_peer.py read " + Far + " " +
                                std::to_string(ACount) + " " + std::to_string(ASeconds);
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    char line[8192] = {0};
    const bool ready = std::fgets(line, sizeof line, p) && std::string(line) == "ready\n";
    if (ready && AWhileOpen) AWhileOpen();
    std::string out;
    while (ready && std::fgets(line, sizeof line, p)) out += line;
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return ready ? out : "the pyserial reader did not open";
  }
  std::string Near, Far;

private:
  pid_t FPid = -1;
  FILE* FErr = nullptr;
};

} // namespace Korvane::LinkoraTest
