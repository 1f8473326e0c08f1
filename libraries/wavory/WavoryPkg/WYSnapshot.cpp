#include "WYSnapshot.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "System.KeepAlive.h"

#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSnapshot)
KV_PUBLISHED(TWYSnapshot) {
  Published.Unit("WYSnapshot")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("SnapshotPin", &TWYSnapshot::SnapshotPin)
      .Property("SnapShotSize", &TWYSnapshot::SnapShotSize, &TWYSnapshot::SetSnapShotSize)
      .Default(1024)
      .Limits(1, MaxSnapShotSize)
      .Property("OnSnapshot", &TWYSnapshot::OnSnapshot, &TWYSnapshot::SetOnSnapshot)
      .Default(nullptr);
}

TWYSnapshot::TWYSnapshot(TComponent* AOwner) : TWYAnyStreamFilter(AOwner) {
  FSnap = WYStreams::AsDataBuffer(TWYMemoryBuffer::CreateSize(static_cast<uint32_t>(FSnapShotSize)));
  FSnapshotPin = TRZClockMultiSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()),
                                              TRZClockEvent([this](TRZBasicPin*) { TakeSnapshot(); }));
  FSnapshotPin->SetName("SnapshotPin");
}

void TWYSnapshot::TakeSnapshot() { FCollecting.store(true, std::memory_order_release); }

void TWYSnapshot::SetUp() {
  if (FSetUp) FSnap = WYStreams::MakeBuffer(FKind, static_cast<uint32_t>(FSnapShotSize));
  else FSnap = WYStreams::AsDataBuffer(TWYMemoryBuffer::CreateSize(static_cast<uint32_t>(FSnapShotSize)));
  FPosition = 0;
  FCollecting.store(false, std::memory_order_release);
}

void TWYSnapshot::SetSnapShotSize(int32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FSnapShotSize, AValue, 1, MaxSnapShotSize, [this] { SetUp(); });
}

void TWYSnapshot::StreamStart() {
  FLock->ExecuteWrite([this] {
    inherited::StreamStart();
    FPosition = 0;
    FCollecting.store(false, std::memory_order_release);
  });
}

TRZNotifyResult TWYSnapshot::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    FLock->ExecuteWrite([&] {
      ChooseKind(ADataType);
      FSetUp = true;
      SetUp();
    });
  } else if (!RZIsOperation<TRZSuppliedBufferOperation>(AOperation) && !RZIsOperation<TRZStopOperation>(AOperation) &&
             !RZIsOperation<TRZStartOperation>(AOperation)) {
    return false; // nothing else goes through
  }
  return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

TRZNotifyResult TWYSnapshot::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>&) {
  if (!FSetUp || !ProcessingEnabled() || !FCollecting.load(std::memory_order_acquire)) return false;
  const uint32_t size = FSnap->GetSize();
  const uint32_t space = size - FPosition;
  const uint32_t count = AInBuffer->GetByteSize() / FSampleSize;
  const uint32_t take = count < space ? count : space;
  if (take > 0) {
    uint8_t* to = FPosition == 0 ? FSnap->ByteWrite() : FSnap->ByteModify();
    std::memcpy(to + size_t(FPosition) * FSampleSize, AInBuffer->ByteRead(), size_t(take) * FSampleSize);
  }
  if (count < space) {
    FPosition += take;
    return false;
  }
  FPosition = 0;
  FCollecting.store(false, std::memory_order_release);
  const Ref<IWYDataBuffer> shot = WYStreams::ShareAs(FKind, Ref<IWYData>(FSnap));
  TRZNotifyResult result = false;
  // Reported and sent under the main lock, taken in its order (input side,
  // then output side) as a setter takes it: the output side this thread
  // holds (the worker's) is given up first and taken back after. Asked for
  // with the output side held, the input side waited for a setter on another
  // thread that held it and waited for the output side: both waited for ever.
  // A handler that frees the snapshot ends it: nothing is sent then.
  const TKeepAlive alive(this);
  const Ref<ILockSection> outputSide = FOutputLock->UnlockAll();
  FLock->ExecuteWrite([&] {
    if (FOnSnapshot) FOnSnapshot(this, shot.As<IWYGenericBuffer>());
    if (!alive.Freed()) result = FOutputPin->SubmitBuffer(Ref<IWYData>(shot));
  });
  return result;
}

KV_REGISTER_PKG(WYSnapshot::RegisterPkg)
void WYSnapshot::RegisterPkg() { RegisterComponents({TWYSnapshot::ClassInfo()}); }

} // namespace Korvane
