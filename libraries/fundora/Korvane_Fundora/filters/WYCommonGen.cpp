#include "WYCommonGen.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBasicCommonGen)
KV_CLASS_IMPL(TWYCommonGen)
KV_CLASS_IMPL(TWYCommonBufferGen)
KV_CLASS_IMPL(TWYCommonBaseRealGen)
KV_CLASS_IMPL(TWYCommonPinBufferGen)
KV_CLASS_IMPL(TWYCommonRealGen)
KV_CLASS_IMPL(TWYCommonBlockGen)
KV_CLASS_IMPL(TWYCommonComplexGen)
KV_CLASS_IMPL(TWYCommonIntGen)

KV_PUBLISHED(TWYBasicCommonGen) {
  Published.Unit("WYCommonGen")
      .Property("ClockPin", &TWYBasicCommonGen::ClockPin)
      .Property("Enabled", &TWYBasicCommonGen::Enabled, &TWYBasicCommonGen::SetEnabled)
      .Default(true)
      .Property("PumpPriority", &TWYBasicCommonGen::PumpPriority, &TWYBasicCommonGen::SetPumpPriority)
      .Default(0u)
      .Limits(0u, 10000u)
      .Property("ClockSource", &TWYBasicCommonGen::ClockSource, &TWYBasicCommonGen::SetClockSource)
      .Default(csAuto)
      .Property("OnStop", &TWYBasicCommonGen::OnStop, &TWYBasicCommonGen::SetOnStop)
      .Default(nullptr);
}
KV_PUBLISHED(TWYCommonGen) {
  Published.Unit("WYCommonGen")
      .Property("SampleRate", &TWYCommonGen::SampleRate, &TWYCommonGen::SetSampleRate)
      .Default(100000.0)
      .Limits(0.0, 1000000000.0);
}
KV_PUBLISHED(TWYCommonBufferGen) {
  Published.Unit("WYCommonGen")
      .Property("BufferSize", &TWYCommonBufferGen::BufferSize, &TWYCommonBufferGen::SetBufferSize)
      .Default(1024)
      .Limits(1, MaxBufferSize)
      .Property("OnStart", &TWYCommonBufferGen::OnStart, &TWYCommonBufferGen::SetOnStart)
      .Default(nullptr);
}
KV_PUBLISHED(TWYCommonRealGen) {
  Published.Unit("WYCommonGen").Property("OutputPin", &TWYCommonRealGen::OutputPin).Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TWYCommonBlockGen) {
  Published.Unit("WYCommonGen").Property("OutputPin", &TWYCommonBlockGen::OutputPin).Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TWYCommonComplexGen) {
  Published.Unit("WYCommonGen")
      .Property("OutputPin", &TWYCommonComplexGen::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}
KV_PUBLISHED(TWYCommonIntGen) {
  Published.Unit("WYCommonGen").Property("OutputPin", &TWYCommonIntGen::OutputPin).Attr<RZPrimaryPinAttribute>();
}

// ---------------------------------------------------------------------------
// TWYBasicCommonGen

TWYBasicCommonGen::TWYBasicCommonGen(TComponent* AOwner) : TLockComponent(AOwner) {
  // No owner lock on the clock pin: its handlers take the component's lock
  // themselves, and a block arriving there (no tick) goes in without it.
  FClockPin = Ref<TRZClockMultiSinkPin>(TRZClockMultiSinkPin::Create(
      this, Ref<IBasicLock>(), TRZClockEvent([this](TRZBasicPin*) { ClockTick(); }),
      TRZNotifyEvent([this](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                            const Ref<IRZNotifyOperation>& AOperation,
                            TRZNotifyState) { return ClockPinNotification(AOperation); })));
  // Named after their properties, so a stored wire can name them.
  FClockPin->SetName("ClockPin");
}

void TWYBasicCommonGen::BeforeDestruction() {
  StreamStop();
  inherited::BeforeDestruction();
}

TRZNotifyEvent TWYBasicCommonGen::DispatchHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return DispatchOperation(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

bool TWYBasicCommonGen::Going() const { return ComponentState().Contains(csDestroying); }

void TWYBasicCommonGen::ClockTick() {
  // Inside the clock pin's arrival, which holds no lock of ours.
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  if (FIsPump && ClockIsExternal()) IntPump();
}

TRZNotifyResult TWYBasicCommonGen::ClockPinNotification(const Ref<IRZNotifyOperation>& AOperation) {
  // A block (or another clock operation that is no tick) is answered by
  // nothing, without the lock: the generator producing into its source's
  // clock pin under its own lock may hold the lock that source waits for.
  if (RZIsOperation<TRZClockOperation>(AOperation)) return false;
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return false;
  // The clock pin being let go with the generator parts its wires: a stream
  // source on it sends its stop then, which is answered by nothing.
  if (!FClockPin) return false;
  // Answered with the lock given up: a stream source may be sending into the
  // pin from its own thread, holding the lock the answer needs while it waits
  // for ours (the stop of a parting wire).
  Ref<TRZClockMultiSinkPin> pin = FClockPin;
  Ref<IRZNotifyOperation> needed(TRZClockNeededOperation::Create(FEnabled));
  Ref<ILockSection> released = FLock->UnlockAll();
  pin->Notify(needed);
  return false;
}

void TWYBasicCommonGen::SetEnabled(bool AValue) {
  const TKeepAlive alive(this);
  FLock->GetAccess()->Setter(FEnabled, AValue, [this] { EnabledChange(); });
}

void TWYBasicCommonGen::EnabledChange() {
  if (FEnabled) {
    if (!ComponentState().Contains(csDesigning)) TryStart();
  } else
    StreamStop();
}

void TWYBasicCommonGen::CreateStart(bool AFromConstructor) {
  if (AFromConstructor) FEnabled = false;
  inherited::CreateStart(AFromConstructor);
  if (Enabled()) TryStart();
}

void TWYBasicCommonGen::Pump() {
  const TKeepAlive alive(this);
  if (ClockIsExternal()) IntPump();
}

bool TWYBasicCommonGen::ClockIsExternal() {
  switch (ClockSource()) {
  case csExternal:
    return true;
  case csInternal:
    return false;
  default:
    return FClockPin->IsConnected();
  }
}

void TWYBasicCommonGen::TryStart() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || ComponentState().Contains(csLoading) || FIsRunning || !GetCanStart()) return;
  FFirstRequest = true;
  RequestPump();
  if (alive.Freed()) return;
  IntStart();
}

void TWYBasicCommonGen::IntStart() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  FFirstRequest = true;
  FInStopping = false;
  RequestPump();
  if (alive.Freed()) return;
  IntStartStream();
  if (alive.Freed()) return;
  FIsRunning = true;
  if (!ClockIsExternal() && !FIsPump) NotifyOutputPins(TRZStartPumpOperation::Create(FMasterPump));
  if (alive.Freed()) return;
  StartPump();
  // Asked with the component's lock given up: the clock source answers under
  // its own lock, which its ticking thread holds while the tick waits for ours.
  Ref<ILockSection> released = FLock->UnlockAll();
  FClockPin->Notify(TRZClockNeededOperation::Create(true));
}

void TWYBasicCommonGen::RequestPump() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  if (ClockIsExternal()) {
    FIsPump = true;
    return;
  }
  Ref<TRZPumpRequestOperation> request(TRZPumpRequestOperation::Create(
      this, ptMaster, static_cast<int32_t>(FPumpPriority), GetSampleRate() / GetBufferSize()));
  NotifyOutputPins(Ref<IRZNotifyOperation>(request.Get()));
  if (alive.Freed()) return;
  if (request->IsMaster(this)) {
    FPumpRate = request->Rate;
    FIsPump = true;
  } else {
    FMasterPump = request->MasterPump;
    FIsPump = false;
  }
}

void TWYBasicCommonGen::MasterPump(TObject* ASender, uint64_t AOperationID) {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  if (!FIsPump && ASender == FMasterPump && (AOperationID != FLastOperationID || FFirstRequest)) IntPump();
  if (alive.Freed()) return;
  FFirstRequest = false;
  FLastOperationID = AOperationID;
}

void TWYBasicCommonGen::PostStop() {
  const TKeepAlive alive(this);
  FInStopping = true;
  StreamStop();
}

void TWYBasicCommonGen::StreamStop() {
  // The stop section also refuses the own clock's thread while it waits for
  // the write section, so releasing that thread here never waits on it.
  const TKeepAlive alive(this);
  Ref<ILockSection> section = FLock->StopLock();
  if (!section) return;
  FInStopping = false;
  StopPump(false);
  FIsRunning = false;
  // Disabled before the stop goes out: whoever the stop reaches and then asks
  // sees a stopped generator (and the write does not race with that reader).
  FEnabled = false;
  NotifyOutputPins(TRZStopOperation::Create());
  // Freed by a receiver of the stop: the free stopped it.
  if (alive.Freed()) return;
  FFirstRequest = true;
  FClockPin->Notify(TRZClockNeededOperation::Create(false));
  if (FOnStop) FOnStop(this);
}

void TWYBasicCommonGen::StopPump(bool AAlwaysQueue) {
  if (!FClockGen) return;
  // Held by the job until it runs (or is dropped when the component goes).
  auto clock = std::make_shared<Ref<TWYClockGen>>(std::move(FClockGen));
  if ((*clock)->IsCurrentThread()) {
    // From the clock's own callback (a receiver of a block it drove may free
    // the generator meanwhile): it ticks no more, and its release waits for
    // the main thread even when the generator goes first, so its own thread
    // never releases it (which would end it under its own feet).
    (*clock)->Terminate();
    MainThreadExecute(clock.get(), true, [clock] { *clock = nullptr; });
    return;
  }
  MainThreadExecute(this, AAlwaysQueue, [clock] { *clock = nullptr; });
}

void TWYBasicCommonGen::SetClockSource(TWYClockSource AValue) {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || FClockSource == AValue) return;
  if (FIsRunning && !ClockIsExternal()) StopPump(true);
  FLock->GetAccess()->Setter(FClockSource, AValue, [this] {
    if (FIsRunning) {
      RequestPump();
      StartPump();
    }
  });
}

TRZNotifyResult TWYBasicCommonGen::DispatchOperation(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                     const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return false;
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    RequestPump();
    if (Going()) return false;
    SetRate(start->SampleRate);
    StartPump();
  } else if (RZIsOperation<TRZStopOperation>(AOperation))
    StreamStop();
  else if (RZIsOperation<TRZQueryStreamOperation>(AOperation)) {
    if (!FEnabled) NotifyIgnoreOutputPin();
  } else if (auto* pump = RZOperationAs<TRZMasterPumpOperation>(AOperation))
    MasterPump(pump->Pump, pump->OperationID);
  return false;
}

void TWYBasicCommonGen::NotifyIgnoreOutputPin() { NotifyOutputPins(TRZIgnoreStreamOperation::Create()); }

// ---------------------------------------------------------------------------
// TWYCommonGen

void TWYCommonGen::SetSampleRate(double AValue) {
  // Not above 0 (NaN neither): the millionth 0 is stored as, so what is
  // stored loads back the same.
  FLock->GetAccess()->Setter(FSampleRate, AValue > 0 ? AValue : 0.000001);
}

void TWYCommonGen::ClockInterval(double ASampleRate, int32_t ABufferSize, int32_t& ABuffersPerGen,
                                 int64_t& AInterval) {
  const int64_t rate = std::max<int64_t>(Round(std::min(ASampleRate, 1e9)), 1);
  const int64_t size = std::max(ABufferSize, 1);
  // The fewest blocks per callback whose interval, (10^7 * size * blocks) div
  // rate, reaches 10000 units (1 ms): blocks >= rate / (1000 * size).
  const int64_t blocks = std::max<int64_t>((rate + 1000 * size - 1) / (1000 * size), 1);
  ABuffersPerGen = static_cast<int32_t>(std::min<int64_t>(blocks, std::numeric_limits<int32_t>::max()));
  AInterval = static_cast<int64_t>(static_cast<__int128>(10000000) * size * ABuffersPerGen / rate);
}

void TWYCommonGen::RequestPump() {
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  FBuffersPerGen = 1;
  inherited::RequestPump();
}

void TWYCommonGen::IntStartStream() {
  StartStream();
  SetRate(FSampleRate);
  NotifyOutputPins(TRZStartSampleRateOperation::Create(FSampleRate));
}

void TWYCommonGen::StartPump() {
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || !FIsPump || ClockIsExternal() || FClockGen) return;
  int64_t interval = 0;
  ClockInterval(FSampleRate, GetBufferSize(), FBuffersPerGen, interval);
  FClockGen = Ref<TWYClockGen>(
      TWYClockGen::Create(this, interval, TProc<TBasicThread*>([this](TBasicThread* AThread) { Clock(AThread); })));
}

void TWYCommonGen::Clock(TBasicThread* AThread) {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  // A clock detached by a stop (released later on the main thread) pumps nothing.
  if (!hold.Granted() || static_cast<TBasicThread*>(FClockGen.Get()) != AThread) return;
  for (int32_t i = 0; i < FBuffersPerGen && !alive.Freed(); ++i) {
    // A block whose production raises is lost alone: raised on, it would end
    // the clock's thread, and the stream with it, while the generator runs.
    try {
      IntPump();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
}

// ---------------------------------------------------------------------------
// TWYCommonBufferGen

void TWYCommonBufferGen::IntStart() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted()) return;
  // The buffer size, as the callers of OnStart expect.
  if (FOnStart) FOnStart(this, static_cast<double>(FBufferSize));
  // Freed by its handler: the free stopped it, nothing more starts.
  if (alive.Freed()) return;
  inherited::IntStart();
}

// ---------------------------------------------------------------------------
// TWYCommonBaseRealGen

void TWYCommonBaseRealGen::GenerateFloat(double& AValue) {
  const TKeepAlive alive(this);
  Ref<IWYRealBuffer> buffer(TWYRealBuffer::CreateValue(AValue, 1));
  bool populated = true;
  bool finished = false;
  ProduceBuffer(buffer, populated, finished);
  if (populated) AValue = buffer->GetItem(0);
  if (finished) StreamStop();
}

// ---------------------------------------------------------------------------
// TWYCommonPinBufferGen

void TWYCommonPinBufferGen::IntPump() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || FInStopping || !FEnabled) return;
  bool populated = true;
  bool finished = false;
  Ref<IWYData> buffer = IntGenerate(populated, finished);
  if (populated) {
    try {
      NotifyOutputPins(TRZSuppliedBufferOperation::Create(buffer));
    } catch (...) {
      // As the real generator's send: a failing receiver is reported and the
      // generator goes on (raised on the own clock's thread, it would end
      // that thread, and the stream with it).
      WYReportFailedSend();
    }
  }
  if (finished && !Going()) PostStop();
}

// ---------------------------------------------------------------------------
// TWYCommonRealGen

TWYCommonRealGen::TWYCommonRealGen(TComponent* AOwner)
    : TWYCommonBaseRealGen(AOwner), FOutputPin(CreateOutputPin<TWYRZComboRealSourcePin>()) {}

TRZNotifyResult TWYCommonRealGen::NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) {
  return FOutputPin->Notify(AOperation);
}

void TWYCommonRealGen::IntPump() {
  const TKeepAlive alive(this);
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || FInStopping || !FEnabled) return;
  Ref<IWYRealBuffer> buffer = FreshBuffer(static_cast<uint32_t>(FBufferSize));
  bool populated = true;
  bool finished = false;
  ProduceBuffer(buffer, populated, finished);
  if (populated) SendBuffer(std::move(buffer));
  if (finished && !Going()) PostStop();
}

Ref<IWYRealBuffer> TWYCommonRealGen::FreshBuffer(uint32_t ASize) {
  // Held elsewhere still (a sink or a queue keeps it): kept aside, and a
  // spare its holders have let go of taken instead, else a new one.
  FBufferSpares.Renew(FOwnBuffer);
  if (!FOwnBuffer) {
    FOwnBuffer = Ref<TWYRealBuffer>(TWYRealBuffer::Create(ASize));
    return Ref<IWYRealBuffer>(FOwnBuffer.Get());
  }
  // Its block kept aside as its spare, then written
  // afresh over the zeros: the write takes the spare, and only a block nobody
  // else holds or sees becomes one.
  if (!FZeros || FZeros->GetSize() != ASize) FZeros = Ref<TWYRealBuffer>(TWYRealBuffer::Create(ASize));
  FOwnBuffer->ReleaseStorage(true);
  FOwnBuffer->ShareStorage(FZeros.Get());
  double* samples = FOwnBuffer->Write();
  // The count taken before the fill: a locked add after it would wait for
  // the fill's stores to drain.
  Ref<IWYRealBuffer> buffer(FOwnBuffer.Get());
  std::fill(samples, samples + ASize, 0.0);
  return buffer;
}

void TWYCommonRealGen::SendBuffer(Ref<IWYRealBuffer>&& ABuffer) {
  TWYRealBuffer* own = FOwnBuffer.Get();
  // Handed over only when it is the own object, held here alone (the member
  // and ABuffer), on a block nobody else holds or sees.
  TRZBasicPin* handTo = nullptr;
  if (own && ABuffer.Get() == static_cast<IWYRealBuffer*>(own) && WYOnlyHeldBy(own, 2) && own->CanHandOver())
    handTo = FOutputPin->SoleDirectPeer();
  const int32_t count = ABuffer ? static_cast<int32_t>(ABuffer->GetSize()) : 1; // as the operation counts
  Ref<IWYData> data(ABuffer);
  ABuffer = nullptr;
  FOperationSpares.Renew(FOwnOperation);
  if (FOwnOperation) {
    FOwnOperation->Value = std::move(data);
    FOwnOperation->Count = count;
  } else
    FOwnOperation = Ref<TRZSuppliedBufferOperation>(TRZSuppliedBufferOperation::Create(data));
  FOwnOperation->HandedTo = handTo;
  TRZSuppliedBufferOperation* sent = FOwnOperation.Get();
  {
    // Held here too: a stop from inside the delivery lets go of the member.
    const Ref<TRZSuppliedBufferOperation> operation = FOwnOperation;
    try {
      // A block handed over goes to its one receiver only (not to a pin joined meanwhile).
      if (handTo) FOutputPin->NotifyDataPin(Ref<IRZNotifyOperation>(operation.Get()), handTo);
      else FOutputPin->Notify(Ref<IRZNotifyOperation>(operation.Get()));
    } catch (...) {
      // As SubmitBuffer: a failing receiver does not stop the generator; its
      // failure goes to the exception hook.
      WYReportFailedSend();
    }
  }
  if (FOwnOperation.Get() != sent) return;
  // Nobody kept it: it rests without the buffer until the next one (else it
  // waits among the spares).
  FOperationSpares.Sent(FOwnOperation, [](TRZSuppliedBufferOperation* AOperation) {
    AOperation->HandedTo = nullptr;
    AOperation->Value = nullptr;
  });
}

void TWYCommonRealGen::StreamStop() {
  Ref<ILockSection> section = FLock->StopLock();
  if (!section) return;
  inherited::StreamStop();
  // Whoever still holds them keeps them; the memory they carry goes with them.
  FOwnOperation = nullptr;
  FOperationSpares = {};
  FOwnBuffer = nullptr;
  FBufferSpares = {};
  FZeros = nullptr;
}

} // namespace Korvane
