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
  const uint32_t OldCount = static_cast<uint32_t>(FQueue.size());
  if (FCount > OldCount) {
    FQueue.resize(FCount, 0.0);
    return;
  }
  std::copy(FQueue.begin() + (OldCount - FCount), FQueue.end(), FQueue.begin());
  FQueue.resize(FCount);
  FCollectedCount = std::min(FCollectedCount, FCount);
  if (FQueuePos >= FCount) FQueuePos = 0;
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
