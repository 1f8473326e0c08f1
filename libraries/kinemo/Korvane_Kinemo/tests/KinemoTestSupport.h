// Helpers of the animation tests: owned components, recording inputs, and the
// shared animation clock on a hand-driven time source.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "FreeOnceTestSupport.h"
#include "HangGuardTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "RZValuePins.h"

namespace Korvane::Testing {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;
template <class T> TOwned<T> Make(TComponent* AOwner = nullptr) { return TOwned<T>(T::Create(AOwner)); }

// Records the values reaching a typed input, from any thread; AOnValue (when
// set) runs for each on the delivering thread.
template <class P, class T> struct TRecorder {
  explicit TRecorder(std::function<void(const T&)> AOnValue = nullptr) : OnValue(std::move(AOnValue)) {
    Pin = P::Create(nullptr, nullptr, [this](TRZBasicPin*, const T& AValue, bool) {
      if (OnValue) OnValue(AValue);
      std::lock_guard guard(Mutex);
      Values.push_back(AValue);
    });
  }
  std::vector<T> Snapshot() {
    std::lock_guard guard(Mutex);
    return Values;
  }
  std::function<void(const T&)> OnValue;
  std::mutex Mutex;
  std::vector<T> Values;
  Ref<P> Pin;
};

// Counts OnStop / OnEnd calls.
struct TEvents {
  void Stopped(TObject*) { ++Stops; }
  void Ended(TObject*) { ++Ends; }
  int32_t Stops = 0;
  int32_t Ends = 0;
};

// The default time source (which the shared animation clock follows) driven
// by hand: one Tick is one clock tick (10 ms), its call run on this thread.
class AnimationTest : public ::testing::Test {
protected:
  void SetUp() override { SetDefaultTimeSource(Ref<ITimeSource>(FTime)); }
  void TearDown() override {
    ProcessMainThreadExecuteQueueAll();
    SetDefaultTimeSource(nullptr);
  }
  void Tick(int32_t ACount = 1) {
    for (int32_t i = 0; i < ACount; ++i) {
      FTime->AdvanceMs(10);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
};

} // namespace Korvane::Testing
