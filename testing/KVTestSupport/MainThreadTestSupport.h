// A bounded main-thread step for the tests of code that may deadlock with the
// main thread: KVMainThreadStepEnds runs the step on a thread of its own that
// is the main thread meanwhile, and waits at most the bound for it. A step
// still running then is a hang: the test thread becomes the main thread again
// and drains the main-thread queue (what an event loop would do) until the
// step ends, so the hang fails the test instead of stalling the run. A step
// that not even that frees ends the process, after saying so. The test thread
// is the main thread again when the call returns.
//   ASSERT_TRUE(KVMainThreadStepEnds([&] { clock->Stop(); })) << "the stop hangs";
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "Korvane.MainThread.h"
#include "WaitTestSupport.h"

namespace Korvane {

inline bool KVMainThreadStepEnds(const std::function<void()>& AStep, std::chrono::milliseconds ABound = kKVWaitBound) {
  std::atomic<bool> started{false}, done{false};
  std::thread step([&] {
    SetMainThread();
    started = true;
    AStep();
    done = true;
  });
  while (!started.load()) std::this_thread::yield();
  const bool ended = KVWaitUntil([&] { return done.load(); }, ABound);
  SetMainThread();
  if (!ended && !KVWaitUntil([&] { return done.load(); }, [] { ProcessMainThreadExecuteQueueAll(); }, ABound)) {
    std::fprintf(stderr, "HANG: a main-thread step that draining the queue does not free\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  step.join();
  return ended;
}

} // namespace Korvane
