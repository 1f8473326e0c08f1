// Runs a piece of a test in a forked child under an address-space cap of
// the parent's present size plus a margin: a step that asks for gigabytes
// fails there (std::bad_alloc, or the child ends) instead of taking the
// machine's memory. Answers what the child reported: "ok" when the step ran
// through, else what went wrong. ThreadSanitizer cannot run a forked child
// that starts threads (the drawing does): tests skip there (MemoryCapRuns).
// A child is a copy of one thread of the parent: a lock another thread held
// as it forked stays held there, so a child that answers nothing within a
// minute is ended and the step run once more in a new child; one that hangs
// again is reported ("no answer").
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "Korvane.Sanitizers.h"

namespace Korvane::Testing {

#if defined(KV_TSAN)
inline constexpr bool MemoryCapRuns = false;
#else
inline constexpr bool MemoryCapRuns = true;
#endif

inline size_t AddressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * size_t(sysconf(_SC_PAGESIZE));
}

namespace detail {
// One child: its answer, or "no answer" when it gave none within AMs.
inline std::string RunChildUnderMemoryCap(size_t AMarginBytes, const std::function<void()>& AStep, int AMs) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(fds[0]);
    const rlim_t cap = rlim_t(AddressSpaceBytes() + AMarginBytes);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    std::string answer = "ok";
    try {
      AStep();
    } catch (const std::bad_alloc&) {
      answer = "std::bad_alloc";
    } catch (const std::exception& E) {
      answer = std::string("exception: ") + E.what();
    } catch (...) {
      answer = "exception";
    }
    [[maybe_unused]] const ssize_t n = write(fds[1], answer.data(), answer.size());
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char buffer[256];
  pollfd wait{fds[0], POLLIN, 0};
  bool hung = false;
  for (;;) {
    const int ready = poll(&wait, 1, AMs);
    if (ready == 0) {
      hung = true;
      break;
    }
    if (ready < 0) continue; // interrupted
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
  }
  close(fds[0]);
  if (hung) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (hung) return "no answer";
  if (answer.empty()) return WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "ended";
  return answer;
}
} // namespace detail

inline std::string RunUnderMemoryCap(size_t AMarginBytes, const std::function<void()>& AStep) {
  constexpr int kChildMs = 60000;
  const std::string answer = detail::RunChildUnderMemoryCap(AMarginBytes, AStep, kChildMs);
  return answer == "no answer" ? detail::RunChildUnderMemoryCap(AMarginBytes, AStep, kChildMs) : answer;
}

// Runs AStep in a forked child under the cap and answers how much its peak
// resident size grew, in MiB (-1 when the step did not run through): what
// a cache filled with cairo or pixman costs even where a failed allocation
// raises nothing.
inline int64_t PeakGrowthMiB(size_t AMarginBytes, const std::function<void()>& AStep) {
  int64_t growth = -1;
  const std::string answer = RunUnderMemoryCap(AMarginBytes, [&] {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    AStep();
    getrusage(RUSAGE_SELF, &after);
    throw std::runtime_error("growth " + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024));
  });
  if (answer.rfind("exception: growth ", 0) == 0) growth = std::stoll(answer.substr(18));
  return growth;
}

} // namespace Korvane::Testing
