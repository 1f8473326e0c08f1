// A settings group that smooths a stream of single values: each new value
// goes into a ring of the last Count values and the mean of the values
// collected so far comes back. Switched off, values pass unchanged.
#pragma once

#include "Korvane.Types.h"

#include <mutex>
#include <vector>

namespace Korvane {

class TKVAveraging : public TEnabledPersistent {
  KV_CLASS(TKVAveraging, TEnabledPersistent)
public:
  explicit TKVAveraging(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                        const TProc<>& AOnChange = nullptr);

  // The largest Count: the whole ring is allocated and summed on every
  // addition, so a larger count (a slip of the keyboard, a hand-edited file)
  // would ask for gigabytes.
  static constexpr uint32_t MaxCount = 1000000;

  uint32_t Count() const { return FLock->GetAccess()->Getter(FCount); }
  // Below 1 stores 1, above MaxCount stores MaxCount (also what the published
  // property's limits say, so a typed count is clamped the same way). A
  // change resizes the ring before it is reported: the newest values
  // collected that fit stay, so the mean that follows is the mean of the
  // last Count values, as without the change.
  void SetCount(uint32_t AValue);

  // Stores the value (when enabled) and answers the mean of the values
  // collected since creation or the last Clear; disabled, the value itself.
  // The owner's lock is not taken (the owning component calls it from its
  // processing thread); the ring has a small lock of its own, so a Count
  // change on another thread never resizes it under an addition.
  double AddElement(double AValue);
  // Zeros every stored value and the collected count; the write position stays.
  void Clear();

  uint32_t CollectedCount() const {
    std::lock_guard<std::mutex> Guard(FQueueLock);
    return FCollectedCount;
  }

private:
  void ResizeQueue();

  uint32_t FCount = 10;
  std::vector<double> FQueue;
  uint32_t FQueuePos = 0;
  uint32_t FCollectedCount = 0;
  mutable std::mutex FQueueLock;
};

} // namespace Korvane
