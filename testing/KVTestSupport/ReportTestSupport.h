// Shared by the tests that check what reaches the exception hook.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "Korvane.Threads.h"

namespace Korvane {

// Collects the messages that reach the exception hook while it lives.
class TReportScope {
public:
  TReportScope() {
    SetExceptionHook([this](std::exception_ptr AError) {
      try {
        std::rethrow_exception(AError);
      } catch (const std::exception& e) {
        std::lock_guard guard(FMutex);
        FMessages.push_back(e.what());
      }
    });
  }
  ~TReportScope() { SetExceptionHook(nullptr); }
  TReportScope(const TReportScope&) = delete;
  TReportScope& operator=(const TReportScope&) = delete;
  std::vector<std::string> Messages() {
    std::lock_guard guard(FMutex);
    return FMessages;
  }

private:
  std::mutex FMutex;
  std::vector<std::string> FMessages;
};

} // namespace Korvane
