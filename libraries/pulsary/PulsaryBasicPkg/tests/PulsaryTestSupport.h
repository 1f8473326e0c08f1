// Helpers of the timing tests: owned components, recording pins and the
// hand-driven clocks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Korvane.Timers.h"
#include "RZValuePins.h"
#include "WYClockGen.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;
template <class T> TOwned<T> Make() { return TOwned<T>(T::Create(nullptr)); }

// Records the values reaching a typed input, from any thread.
template <class P, class T> struct TRecorder {
  TRecorder() {
    Pin = P::Create(nullptr, nullptr, [this](TRZBasicPin*, const T& AValue, bool) {
      std::lock_guard guard(Mutex);
      Values.push_back(AValue);
    });
  }
  std::vector<T> Snapshot() {
    std::lock_guard guard(Mutex);
    return Values;
  }
  size_t Size() {
    std::lock_guard guard(Mutex);
    return Values.size();
  }
  std::mutex Mutex;
  std::vector<T> Values;
  Ref<P> Pin; // goes first: its parting stop still reports
};

// Counts ticks reaching a clock input.
struct TTickCounter {
  TTickCounter() {
    Pin = TRZClockMultiSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*) { Ticks.fetch_add(1); });
  }
  std::atomic<int32_t> Ticks{0};
  Ref<TRZClockMultiSinkPin> Pin;
};

// The master clock and the default time source driven by hand for the
// length of a test.
class TimedTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(TSMediaMasterClock::Running()) << "a clock generator of another test is still alive";
    TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(FTime));
    SetDefaultTimeSource(Ref<ITimeSource>(FTime));
  }
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll();
    TSMediaMasterClock::SetTimeSource(nullptr);
    SetDefaultTimeSource(nullptr);
  }
  // AMs steps of 1 ms, the main-thread queue drained after each when ADrain.
  void Step(int32_t AMs, bool ADrain = true) {
    for (int32_t i = 0; i < AMs; ++i) {
      FTime->AdvanceMs(1);
      if (ADrain) ProcessMainThreadExecuteQueueAll();
    }
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

} // namespace Korvane::Testing
