// Shared by the Linkora tests: an owning pointer that frees a component, the
// state of a handler that frees its component, and
// a binary input that records what reaches it (bytes of every buffer, and
// the class names of other operations), safe to read from another thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"

namespace Korvane::LinkoraTest {

// The threads of this process named AName.
inline int32_t ThreadsNamed(const std::string& AName) {
  int32_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == AName) ++count;
  }
  return count;
}

// Whether a thread of this process named AName sleeps (state S: waiting in a
// call such as recv).
inline bool ThreadNamedSleeps(const std::string& AName) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != AName) continue;
    std::ifstream statFile(task.path() / "stat");
    std::string stat;
    std::getline(statFile, stat);
    const size_t end = stat.rfind(')');
    if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S') return true;
  }
  return false;
}

struct TFree {
  void operator()(TObject* AObject) const {
    if (AObject) AObject->Free();
  }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// The state of a handler that frees its own component, once: Calls counts
// the handler's calls, Freed tells the free has returned. The test arms it
// once it is done with the component (after what calls the handler) and the
// handler waits for that, so the free follows the test's last use.
template <class T> struct TSelfFreeingHandler {
  T* Component = nullptr;
  std::atomic<bool> Armed{false};
  std::atomic<int32_t> Calls{0};
  std::atomic<bool> Freed{false};
  void Arm() { Armed = true; }
  void FreeOnce() {
    if (++Calls > 1) return;
    while (!Armed) std::this_thread::yield();
    Component->Free();
    Freed = true;
  }
  // A byte sink whose buffers free the component (the first one).
  Ref<TWYRZBinarySinkPin> FreeingSink() {
    return TWYRZBinarySinkPin::Create(nullptr, nullptr, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
      if (RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) FreeOnce();
      return TRZNotifyResult(false);
    }));
  }
};

class TByteSink {
public:
  TByteSink() {
    In = TWYRZBinarySinkPin::Create(nullptr, nullptr,
                                    TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                      std::lock_guard guard(FMutex);
                                      if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                                        Ref<IWYDataBuffer> data = b->Value.As<IWYDataBuffer>();
                                        const uint8_t* p = data->ByteRead();
                                        FBuffers.emplace_back(p, p + data->GetByteSize());
                                        FByteCount += data->GetByteSize();
                                      } else {
                                        FOther.push_back(AOperation->GetInstance()->ClassName());
                                      }
                                      return TRZNotifyResult(false);
                                    }));
  }
  std::vector<std::vector<uint8_t>> Buffers() {
    std::lock_guard guard(FMutex);
    return FBuffers;
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard guard(FMutex);
    std::vector<uint8_t> all;
    for (const auto& b : FBuffers) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  // Without the lock: a wait may poll it while the buffers stream in.
  size_t ByteCount() const { return FByteCount.load(); }
  std::vector<String> Other() {
    std::lock_guard guard(FMutex);
    return FOther;
  }

private:
  std::mutex FMutex;
  std::vector<std::vector<uint8_t>> FBuffers;
  std::vector<String> FOther;
  std::atomic<size_t> FByteCount{0};

public:
  // Last: parting on destruction still records.
  Ref<TWYRZBinarySinkPin> In;
};

} // namespace Korvane::LinkoraTest
