// TWYSnapshot: on request (a clock on SnapshotPin, TakeSnapshot or Snapshot)
// copies the next SnapShotSize samples (1 .. MaxSnapShotSize, 16,777,216: a
// complex snapshot of 256 MiB; beyond, clamped) of a stream of any of
// the four kinds into one block, reports it through OnSnapshot (on the
// processing thread, under the component's lock, taken as a setter takes it:
// the worker gives up the output side it holds first, so a property set
// while it completes a snapshot never waits for ever; a handler that frees
// the snapshot ends it, nothing is sent) and sends it on OutputPin. Collecting starts with the first block after the request; the
// block that completes the snapshot gives only the samples still missing,
// the rest of it is discarded. A request while collecting changes nothing.
// Between snapshots the output carries no data, and the input's data are
// never passed through; disabled, nothing is collected.
// Every start-sample-rate sets the snapshot up for that stream's kind and
// size (collecting off) and is passed on, as is a stop, so components after
// the snapshot start and stop with the stream. Buffers before the first
// start are dropped. A sent snapshot never changes: the next one is written
// into fresh storage while a receiver still holds it.
#pragma once

#include "RZValuePins.h"
#include "WYAnyStreamFilter.h"

namespace Korvane {

using TWYSnapshotEvent = TMethodPointer<void(TObject* Sender, const Ref<IWYGenericBuffer>& ABuffer)>;

class TWYSnapshot : public TWYAnyStreamFilter {
  KV_CLASS(TWYSnapshot, TWYAnyStreamFilter)
public:
  explicit TWYSnapshot(TComponent* AOwner = nullptr);
  TRZClockMultiSinkPin* SnapshotPin() const { return FSnapshotPin.Get(); }
  static constexpr int32_t MaxSnapShotSize = 16777216;
  int32_t SnapShotSize() const { return FLock->GetAccess()->Getter(FSnapShotSize); }
  // Kept within 1 .. MaxSnapShotSize; the snapshot buffer takes the new size
  // and collecting restarts.
  void SetSnapShotSize(int32_t AValue);
  TWYSnapshotEvent OnSnapshot() const { return FLock->GetAccess()->Getter(FOnSnapshot); }
  void SetOnSnapshot(const TWYSnapshotEvent& AValue) { FLock->GetAccess()->Setter(FOnSnapshot, AValue); }
  // Requests a snapshot (from any thread).
  void TakeSnapshot();
  void Snapshot() { TakeSnapshot(); }
  bool Collecting() const { return FCollecting.load(std::memory_order_acquire); }

  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void StreamStart() override;
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

protected:
  void SetUp();

  Ref<TRZClockMultiSinkPin> FSnapshotPin;
  int32_t FSnapShotSize = 1024;
  TWYSnapshotEvent FOnSnapshot;
  Ref<IWYDataBuffer> FSnap;
  uint32_t FPosition = 0; // samples
  std::atomic<bool> FCollecting{false};
  bool FSetUp = false;
};

namespace WYSnapshot {
void RegisterPkg();
}

} // namespace Korvane
