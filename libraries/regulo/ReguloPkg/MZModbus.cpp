#include "MZModbus.h"

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

namespace {
Ref<IWYDataBuffer> PrivateCopy(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return nullptr;
  Ref<IWYBlockBuffer> copy(TWYBlockBuffer::CreateData(ABuffer->ByteRead(), ABuffer->GetByteSize()));
  return copy.As<IWYDataBuffer>();
}
} // namespace

// ---------------------------------------------------------------------------
// Pins

KV_CLASS_IMPL(TKVRZModbusMultiSinkPin)
KV_PUBLISHED(TKVRZModbusMultiSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusOrBinaryMultiSinkPin)
KV_PUBLISHED(TKVRZModbusOrBinaryMultiSinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusSourcePin)
KV_PUBLISHED(TKVRZModbusSourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}
KV_CLASS_IMPL(TKVRZModbusOrBinarySourcePin)
KV_PUBLISHED(TKVRZModbusOrBinarySourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVModbusStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVModbusStream::IID);
}

// ---------------------------------------------------------------------------
// Transactions

KV_CLASS_IMPL(TMZModbusTransacion)

TMZModbusTransacion::TMZModbusTransacion(const Ref<IWYDataBuffer>& ARequest)
    : FRequestBuffer(PrivateCopy(ARequest)) {
  if (!FRequestBuffer) FRequestBuffer = Ref<IWYBlockBuffer>(TWYBlockBuffer::Create()).As<IWYDataBuffer>();
}

void TMZModbusTransacion::SetResponseBuffer(const Ref<IWYDataBuffer>& ABuffer) { FResponseBuffer = PrivateCopy(ABuffer); }

// ---------------------------------------------------------------------------
// Delay timer

class TKVDelayTimer::TWorker : public TTimeSourceThread {
  KV_CLASS_INLINE(TWorker, TTimeSourceThread)
public:
  TWorker(TKVDelayTimer* AOwner, const Ref<ITimeSource>& ASource)
      : TTimeSourceThread("TKVDelayTimer", ASource), FOwner(AOwner) {}

protected:
  int64_t Round(int64_t ANow) override { return FOwner->Round(ANow); }

private:
  TKVDelayTimer* FOwner;
};

KV_CLASS_IMPL(TKVDelayTimer)

TKVDelayTimer::TKVDelayTimer(const TProc<>& AProc, const Ref<ITimeSource>& ASource)
    : FProc(AProc), FSource(ASource ? ASource : DefaultTimeSource()) {
  FThread = TWorker::Create(this, FSource);
}

TKVDelayTimer::~TKVDelayTimer() = default;

void TKVDelayTimer::BeforeDestruction() {
  const bool onWorker = FThread && FThread->IsCurrentThread();
  {
    std::unique_lock lock(FMutex);
    FStopped = true;
    FDeadline = INT64_MAX;
    if (!onWorker) FIdle.wait(lock, [this] { return !FRunning; });
  }
  if (FThread) {
    FThread->Terminate();
    // On the worker itself (the procedure dropped the last reference) the loop
    // ends after this round and the thread frees itself.
    if (!onWorker) FThread->WaitFor();
  }
  inherited::BeforeDestruction();
}

void TKVDelayTimer::Reset(int32_t ATime) {
  {
    std::lock_guard lock(FMutex);
    if (FStopped) return;
    FDeadline = FSource->Now() + int64_t(std::max(ATime, 0)) * 1000000;
  }
  FSource->Wake();
}

void TKVDelayTimer::Clear() {
  std::unique_lock lock(FMutex);
  FDeadline = INT64_MAX;
  if (FRunner != std::this_thread::get_id()) FIdle.wait(lock, [this] { return !FRunning; });
}

int64_t TKVDelayTimer::Round(int64_t ANow) {
  TProc<> proc;
  {
    std::lock_guard lock(FMutex);
    if (FStopped) return -1;
    if (ANow < FDeadline) return FDeadline;
    FDeadline = INT64_MAX;
    FRunning = true;
    FRunner = std::this_thread::get_id();
    proc = FProc;
  }
  try {
    if (proc) proc();
  } catch (...) {
    ReportException(std::current_exception());
  }
  std::lock_guard lock(FMutex);
  FRunning = false;
  FRunner = {};
  FIdle.notify_all();
  return FStopped ? -1 : FDeadline;
}

// ---------------------------------------------------------------------------
// Timed-out transaction

KV_CLASS_IMPL(TMZModbusTimedoutTransacion)

TMZModbusTimedoutTransacion::TMZModbusTimedoutTransacion(const Ref<IMZModbusTransacion>& ATransacion,
                                                         int32_t ATimeout, const TMZModbusTimeoutProc& AOnTimeout,
                                                         const Ref<ITimeSource>& ASource)
    : FTransacion(ATransacion), FOnTimeout(AOnTimeout), FAlive(std::make_shared<TAlive>()) {
  FAlive->Owner = this;
  std::shared_ptr<TAlive> alive = FAlive;
  FTimer = TKVDelayTimer::Create(
      [alive] {
        // A strong reference while firing, taken only while the object is
        // still held by someone (the last release clears Owner first).
        Ref<IMZModbusTimedoutTransacion> self;
        {
          std::lock_guard lock(alive->Mutex);
          if (alive->Owner) self = alive->Owner;
        }
        if (self) static_cast<TMZModbusTimedoutTransacion*>(self.Get())->Fire();
      },
      ASource);
  FTimer->Reset(ATimeout);
}

void TMZModbusTimedoutTransacion::Fire() {
  if (FOnTimeout) FOnTimeout(Ref<IMZModbusTimedoutTransacion>(this));
}

int32_t TMZModbusTimedoutTransacion::_Release() {
  {
    std::lock_guard lock(FAlive->Mutex);
    if (RefCount() == 1) FAlive->Owner = nullptr;
  }
  return inherited::_Release();
}

void TMZModbusTimedoutTransacion::BeforeDestruction() {
  // Cancels, and waits for a firing already under way.
  if (FTimer) FTimer->Clear();
  FTimer = nullptr;
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Registration

namespace {
struct TUnitRegistration {
  TUnitRegistration() { RZRegisterStreams({{IRZKVModbusStream::IID, "Modbus", "IRZKVModbusStream"}}); }
} UnitRegistration;
} // namespace

KV_REGISTER_PKG(MZModbus::RegisterPkg)
void MZModbus::RegisterPkg() {}

} // namespace Korvane
