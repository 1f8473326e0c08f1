// The MQTT tests' broker: mosquitto on a loopback port held for it, started
// by the test (SIGTERM at the end), logging everything to a file the test
// reads; anonymous, or with one login from a password file, and any further
// listener the test adds (on a port the test holds). Ready once mosquitto
// logs that it runs, every listener open; stopped and started again on the
// same port and configuration, as a broker that goes away and comes back. A
// missing mosquitto fails the test that needs it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Korvane.SocketAPI.h"
#include "SocketTestSupport.h"

namespace Korvane::MQTTTest {

using SocketTest::RunCommand;

struct TBroker {
  // AUser and APassword: the only login (a password file made by
  // mosquitto_passwd), no anonymous clients.
  // AExtra: further configuration lines (another listener and its settings).
  explicit TBroker(const String& AUser = "", const String& APassword = "", const String& AExtra = "")
      : Port(Held.Port) {
    const String stem = "/tmp/kv-mqtt-" + std::to_string(::getpid()) + "-" + std::to_string(Port);
    Config = stem + ".conf";
    Log = stem + ".log";
    Passwords = stem + ".passwd";
    std::ofstream config(Config);
    config << "listener " << Port << " 127.0.0.1\nlog_type all\nlog_dest file " << Log << "\n";
    if (AUser.empty()) {
      config << "allow_anonymous true\n";
    } else {
      RunCommand("mosquitto_passwd -b -c " + Passwords + " " + AUser + " " + APassword);
      config << "allow_anonymous false\npassword_file " << Passwords << "\n";
    }
    config << AExtra;
    config.close();
    Start();
  }
  // Starts mosquitto on the configuration (its log begun afresh); Ready
  // once it logs that it runs, every listener open.
  // The program is found on PATH before the fork: the child of a process
  // whose other threads may hold the allocator's locks only calls execv.
  void Start() {
    std::remove(Log.c_str());
    Ready = false;
    String program = "mosquitto";
    const char* path = std::getenv("PATH");
    for (std::istringstream dirs(path ? path : ""); !dirs.eof();) {
      String dir;
      std::getline(dirs, dir, ':');
      if (!dir.empty() && ::access((dir + "/mosquitto").c_str(), X_OK) == 0) {
        program = dir + "/mosquitto";
        break;
      }
    }
    char* const argv[] = {const_cast<char*>("mosquitto"), const_cast<char*>("-c"), Config.data(), nullptr};
    Pid = ::fork();
    if (Pid == 0) {
      ::execv(program.c_str(), argv);
      ::_exit(127);
    }
    // Logged once every listener listens; a broker that could not listen ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Ready && std::chrono::steady_clock::now() < deadline) {
      Ready = LogText().find(" running\n") != String::npos;
      if (Ready) break;
      if (::waitpid(Pid, nullptr, WNOHANG) == Pid) {
        Pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Ends mosquitto (SIGTERM) and waits for it: its clients' links close.
  void Stop() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
    Pid = -1;
    Ready = false;
  }
  ~TBroker() {
    Stop();
    std::remove(Config.c_str());
    std::remove(Log.c_str());
    std::remove(Passwords.c_str());
  }
  String LogText() const {
    std::ifstream in(Log);
    return String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Waits until the broker's log holds AText (mosquitto flushes each line).
  bool Logged(const String& AText) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(Log);
      const String text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(AText) != String::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  TSocketHandle Connect() const {
    TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", Port, WS_AF_INET, WS_SOCK_STREAM, false);
    TSocketHandle s = a ? sock_socket(a->Family, a->SocketType, a->Protocol) : INVALID_SOCKET;
    if (s != INVALID_SOCKET && sock_connect(s, a->Address(), a->AddressLength) != 0) {
      sock_close(s);
      s = INVALID_SOCKET;
    }
    FreeAddressInfo(a);
    return s;
  }
  SocketTest::THeldPort Held;
  int32_t Port;
  String Config, Log, Passwords;
  pid_t Pid = -1;
  bool Ready = false;
};

} // namespace Korvane::MQTTTest
