#include "WYAveraging.h"

#include "System.Published.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TKVAveraging)
KV_PUBLISHED(TKVAveraging) {
  Published.Unit("WYAveraging").Property("Count", &TKVAveraging::FCount, &TKVAveraging::SetCount).Default(10u)
      .Limits(1u, MaxCount);
}

TKVAveraging::TKVAveraging(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)
    : TEnabledPersistent(AOwnerProperty, ALock, AOnChange), FQueue(FCount, 0.0) {}

void TKVAveraging::SetCount(uint32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FCount, AValue, 1u, MaxCount, [this] { ResizeQueue(); });
}

void TKVAveraging::ResizeQueue() {
  std::lock_guard<std::mutex> Guard(FQueueLock);
  // The values collected, oldest first, end just before the write position;
  // the newest of them that fit stay, oldest first from place 0, so the mean
  // is theirs and the next value goes after them (or, the ring full, over
  // the oldest).
  const uint32_t OldCount = static_cast<uint32_t>(FQueue.size());
  const uint32_t Kept = std::min(FCollectedCount, FCount);
  std::vector<double> Ring(FCount, 0.0);
  for (uint32_t i = 0; i < Kept; ++i) Ring[Kept - 1 - i] = FQueue[(FQueuePos + OldCount - 1 - i) % OldCount];
  FQueue = std::move(Ring);
  FCollectedCount = Kept;
  FQueuePos = Kept % FCount;
}

double TKVAveraging::AddElement(double AValue) {
  if (!FEnabled) return AValue;
  std::lock_guard<std::mutex> Guard(FQueueLock);
  const uint32_t n = static_cast<uint32_t>(FQueue.size());
  FQueue[FQueuePos] = AValue;
  if (++FQueuePos >= n) FQueuePos = 0;
  if (FCollectedCount < n) ++FCollectedCount;
  double Sum = 0.0;
  for (double v : FQueue) Sum += v;
  return Sum / FCollectedCount;
}

void TKVAveraging::Clear() {
  std::lock_guard<std::mutex> Guard(FQueueLock);
  std::fill(FQueue.begin(), FQueue.end(), 0.0);
  FCollectedCount = 0;
}

} // namespace Korvane
