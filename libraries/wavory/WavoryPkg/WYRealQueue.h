// TWYTypedDataQueue<T>: a first-in first-out list of results shared between
// the thread that measures and the main thread that reports. Every operation
// runs inside the queue's own critical section; Pop tests, reads and removes
// the oldest item in one entry of it.
#pragma once

#include <deque>
#include <mutex>

namespace Korvane {

template <class T> class TWYTypedDataQueue {
public:
  TWYTypedDataQueue() = default;
  TWYTypedDataQueue(const TWYTypedDataQueue&) = delete;
  TWYTypedDataQueue& operator=(const TWYTypedDataQueue&) = delete;
  ~TWYTypedDataQueue() { Clear(); }

  void Add(const T& AValue) {
    std::lock_guard guard(FSection);
    FList.push_back(AValue);
  }
  // The oldest item, removed; false when the queue is empty.
  bool Pop(T& AValue) {
    std::lock_guard guard(FSection);
    if (FList.empty()) return false;
    AValue = FList.front();
    FList.pop_front();
    return true;
  }
  int32_t GetCount() const {
    std::lock_guard guard(FSection);
    return static_cast<int32_t>(FList.size());
  }
  int32_t Count() const { return GetCount(); }
  // Removes the oldest item when there is one.
  void Remove() {
    std::lock_guard guard(FSection);
    if (!FList.empty()) FList.pop_front();
  }
  void Clear() {
    std::lock_guard guard(FSection);
    FList.clear();
  }
  T GetItem(int32_t AIndex) const {
    std::lock_guard guard(FSection);
    return FList.at(static_cast<size_t>(AIndex));
  }
  void SetItem(int32_t AIndex, const T& AValue) {
    std::lock_guard guard(FSection);
    FList.at(static_cast<size_t>(AIndex)) = AValue;
  }

private:
  mutable std::mutex FSection;
  std::deque<T> FList;
};

} // namespace Korvane
