// The client tests' rigs: pymodbus's server (fixtures/modbus_server.py) as a
// child process whose datastore the test reads and sets through its stdin;
// the hand-driven default time source (restored afterwards); a device access
// wired to a protocol.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "ModbusRigs.h"
#include "MZModbusClient.h"

#ifndef KV_REGULO_FIXTURES
#define KV_REGULO_FIXTURES KV_FIXTURES
#endif

namespace Korvane::ReguloTest {

// A peer program as a child: its first line "ready", then one answer line per command.
class TPeerProcess {
public:
  explicit TPeerProcess(const std::vector<std::string>& AArgs) {
    // Made before the fork: the child only execs.
    std::vector<char*> argv;
    for (const auto& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    First = ReadLine();
    Ready = First == "ready" || First.rfind("ready ", 0) == 0;
  }
  ~TPeerProcess() {
    if (FIn >= 0) ::close(FIn);
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) ::close(FOut);
  }
  // One command, its answer line. A write to a peer that has already ended
  // raises no SIGPIPE (it would end the test program); its lines are read.
  std::string Ask(const std::string& ACommand) {
    const std::string line = ACommand + "\n";
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t written = ::write(FIn, line.data(), line.size());
    const int error = written < 0 ? errno : 0;
    if (error == EPIPE) {
      const timespec now{0, 0};
      sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (written != ssize_t(line.size()) && error != EPIPE) return "<write failed>";
    return ReadLine();
  }
  // The peer's next line, for a peer that answers without being asked.
  std::string NextLine() { return ReadLine(); }
  std::string Get(const std::string& AKind, int AAddress, int ACount) {
    return Ask("get " + AKind + " " + std::to_string(AAddress) + " " + std::to_string(ACount));
  }
  bool Ready = false;
  std::string First; // the first line ("ready", or "ready" and what the peer tells)

private:
  std::string ReadLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{FOut, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(FOut, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "<no answer: " + line + ">";
  }
  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
};

// The default time source driven by hand for the test's length.
struct TManualTime {
  TManualTime() { SetDefaultTimeSource(Source); }
  ~TManualTime() { SetDefaultTimeSource(nullptr); }
  void AdvanceMs(int64_t AMs) { Source->AdvanceMs(AMs); }
  Ref<TManualTimeSource> Source{TManualTimeSource::Create()};
};

template <class T> T* AddRequest(TMZModbusRemoteDeviceAccess* AAccess) {
  return static_cast<T*>(AAccess->Requests()->Add(T::ClassInfo()));
}

// pymodbus's server; AMode: tcp (AWhere a port, "0" a free one), rtu or ascii (AWhere a device).
struct TPyModbusServer : TPeerProcess {
  TPyModbusServer(const std::string& AMode, const std::string& AWhere)
      : TPeerProcess({"/usr/bin/python3", KV_REGULO_FIXTURES "/modbus_server.py", AMode, AWhere}) {}
  // The TCP port it listens on, from its "ready PORT" (0 before).
  int32_t ListenPort() const { return Ready && First.size() > 6 ? std::atoi(First.c_str() + 6) : 0; }
};

// libmodbus's RTU server on the same datastore.
struct TLibmodbusRtuServer : TPeerProcess {
  explicit TLibmodbusRtuServer(const std::string& ADevice)
      : TPeerProcess(std::string(KV_MODBUS_PEER).empty() ? std::vector<std::string>{"/bin/false"}
                                                          : std::vector<std::string>{KV_MODBUS_PEER, "rtu-server",
                                                                                     ADevice}) {}
};

} // namespace Korvane::ReguloTest
