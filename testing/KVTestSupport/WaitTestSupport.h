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
#pragma once

#include <chrono>
#include <cstdint>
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

} // namespace Korvane
