// KVFreeWhileTheLastSenderWaits, for the owners of a bounded main-thread
// queue: a thread of its own sends ASlots + 1 times (ASend(i), each one
// delivery the test does not drain), so the last sender waits for a slot;
// then AFree runs and the sender is waited for. Answers what went wrong, or
// an empty text when the last sender waited and went on after the free.
//   EXPECT_EQ(KVFreeWhileTheLastSenderWaits(600, [&](int32_t) { ... }, [&] { owner.reset(); }), "");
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
#include <string>
#include <thread>

#include "Korvane.MainThread.h"
#include "WaitTestSupport.h"

namespace Korvane {

inline std::string KVFreeWhileTheLastSenderWaits(int32_t ASlots, const std::function<void(int32_t)>& ASend,
                                                 const std::function<void()>& AFree) {
  std::atomic<int32_t> sent{0};
  std::atomic<int64_t> senderId{0};
  std::thread sender([&] {
    senderId = KVThreadId();
    for (int32_t i = 0; i <= ASlots; ++i) {
      ASend(i);
      sent.fetch_add(1);
    }
  });
  std::string fault;
  if (!KVWaitUntil([&] { return sent.load() == ASlots; }))
    fault = "the slots did not fill";
  else if (!KVWaitUntil([&] { return senderId.load() != 0 && KVSleepsOnFutex(senderId.load()); }))
    fault = "the last sender does not wait for a slot";
  AFree();
  if (!KVWaitUntil([&] { return sent.load() == ASlots + 1; }) && fault.empty()) fault = "the waiting sender did not go on";
  sender.join();
  return fault;
}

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
