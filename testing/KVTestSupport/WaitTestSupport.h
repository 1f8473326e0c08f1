// Bounded waits for the tests: a test that waits for another thread to reach
// some state polls a condition with KVWaitUntil, which gives up after a bound
// (10 s unless told otherwise) instead of spinning until the test runner's
// time-out. Use it as
//   ASSERT_TRUE(KVWaitUntil([&] { return done.load(); })) << "what was awaited";
// so a wrong result fails the test at once with a message.
//
// KVWaitUntil(pred, step, bound) calls step() between two polls instead of
// yielding: for a wait that must keep something moving meanwhile, e.g. drain
// the main-thread queue (step = ProcessMainThreadExecuteQueueAll).
//
// kKVWaitMs is the same bound in milliseconds, for the event and thread waits
// that take one (Event->WaitFor(kKVWaitMs)).
//
// A check that a call waits (Clear waits for the running procedure, a sender
// waits for room) needs no pause that guesses how long a call that does not
// wait would take to return: the thread making the call notes its id
// (KVThreadId) and the test waits until that thread sleeps on a futex
// (KVSleepsOnFutex: blocked on a mutex, a condition variable or a semaphore)
// or in another blocking call (KVSleepsInSyscall), or has returned, then
// checks that it has not returned.
#pragma once

#include <sys/syscall.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace Korvane {

inline constexpr std::chrono::milliseconds kKVWaitBound{10000};
inline constexpr int32_t kKVWaitMs = int32_t(kKVWaitBound.count());

// Polls APred, calling AStep between polls, until it answers true (true) or
// ABound has passed (false; APred is polled once more at the end).
template <class P, class S>
bool KVWaitUntil(P&& APred, S&& AStep, std::chrono::milliseconds ABound = kKVWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + ABound;
  while (!APred()) {
    if (std::chrono::steady_clock::now() >= deadline) return bool(APred());
    AStep();
  }
  return true;
}

// Polls APred, yielding between polls, until it answers true or ABound passes.
template <class P>
bool KVWaitUntil(P&& APred, std::chrono::milliseconds ABound = kKVWaitBound) {
  return KVWaitUntil(static_cast<P&&>(APred), [] { std::this_thread::yield(); }, ABound);
}

// The kernel's id of the calling thread (the first field of its stat).
inline int64_t KVThreadId() {
  std::ifstream stat("/proc/thread-self/stat");
  int64_t id = 0;
  stat >> id;
  return id;
}

// Whether the thread ATid of this process sleeps in the system call
// ANumber (SYS_futex, SYS_recvfrom, ...): its current call, and the kernel's
// state "S". False for a thread that has ended or runs.
inline bool KVSleepsInSyscall(int64_t ATid, long ANumber) {
  if (ATid <= 0) return false;
  const std::string base = "/proc/self/task/" + std::to_string(ATid);
  std::ifstream syscallFile(base + "/syscall"), statFile(base + "/stat");
  long number = -1;
  if (!(syscallFile >> number) || number != ANumber) return false;
  std::string stat;
  std::getline(statFile, stat);
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}

// Whether the thread ATid sleeps in a futex wait: on a mutex, a condition
// variable or a semaphore.
inline bool KVSleepsOnFutex(int64_t ATid) { return KVSleepsInSyscall(ATid, SYS_futex); }

} // namespace Korvane
