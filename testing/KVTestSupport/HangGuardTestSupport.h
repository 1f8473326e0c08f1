// Ends the process when a test step hangs (a deadlock cannot be undone),
// after saying which step it was: a THangGuard that lives longer than AMs
// prints "HANG: <step>" and exits with status 1.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace Korvane {

class THangGuard {
public:
  explicit THangGuard(const char* AStep, int32_t AMs = 10000) : FStep(AStep) {
    FThread = std::thread([this, AMs] {
      std::unique_lock lock(FMutex);
      if (!FCond.wait_for(lock, std::chrono::milliseconds(AMs), [this] { return FDone; })) {
        std::fprintf(stderr, "HANG: %s\n", FStep);
        std::fflush(stderr);
        std::_Exit(1);
      }
    });
  }
  ~THangGuard() {
    {
      std::lock_guard guard(FMutex);
      FDone = true;
    }
    FCond.notify_all();
    FThread.join();
  }
  THangGuard(const THangGuard&) = delete;
  THangGuard& operator=(const THangGuard&) = delete;

private:
  const char* FStep;
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FDone = false;
  std::thread FThread;
};

} // namespace Korvane
