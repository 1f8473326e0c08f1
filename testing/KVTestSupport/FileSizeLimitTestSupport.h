// Shared by the tests of saves that fail part way: a file-size limit stands
// in for a full disk.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace Korvane {

// While one lives, a write past ABytes fails with EFBIG: the process's
// file-size limit is lowered and SIGXFSZ ignored (a writer that does not
// hold it back then fails instead of ending the test program). Both are
// the process's and are restored at the end.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t ABytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{ABytes, FOld.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = SIG_DFL;
};

} // namespace Korvane
