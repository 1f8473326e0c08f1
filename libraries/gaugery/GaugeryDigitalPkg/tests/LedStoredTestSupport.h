// The stored Value of an LED (or of a multi-state LED's state) while a worker
// thread sends values on its input's wire: saving a running diagram (or the
// editor's undo snapshot of it) reads it then. What is stored: nothing
// (null) while wired, the lit value once the wire goes and ALight has lit it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "RZValuePins.h"

namespace Korvane::Testing {

inline void ExpectStoredWhileWireValuesArrive(TPersistent* AStored, TRZBasicPin* AInput, const char* AValuePath,
                                              const std::function<void()>& ALight) {
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(AInput));
  auto stored = [&] {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(AStored, writer.Get());
    return Jq(writer->Element()->ToJson(false), AValuePath);
  };
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread worker([&] {
    for (bool on = true; !stop; on = !on) {
      source->Send(on);
      ++sent;
    }
  });
  for (int i = 0; i < 100; ++i) {
    const int target = sent + 2;
    while (sent < target) std::this_thread::yield();
    EXPECT_EQ(stored(), "null");
  }
  stop = true;
  worker.join();
  source->Disconnect();
  ALight();
  EXPECT_EQ(stored(), "true");
  ProcessMainThreadExecuteQueueAll();
}

} // namespace Korvane::Testing
