#include "PXStopWatch.h"

#include <chrono>

#include "Korvane.Design.Components.h"
#include "Korvane.ReentryMark.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPXPrecisionTimer)
KV_CLASS_IMPL(TPXStopWatchThread)
KV_CLASS_IMPL(TPXStopWatch)

KV_PUBLISHED(TPXPrecisionTimer) {
  Published.Unit("PXStopWatch")
      .Property("Enabled", &TPXPrecisionTimer::Enabled, &TPXPrecisionTimer::SetEnabled)
      .Default(true);
}
KV_PUBLISHED(TPXStopWatch) {
  Published.Unit("PXStopWatch")
      .Attr<CategoryAttribute>(TPulsaryMeasurementToolbarCategory::ClassInfo())
      .Property("ClockSource", &TPXStopWatch::ClockSource, &TPXStopWatch::SetClockSource)
      .Default(csAuto)
      .Property("PrecisionTimer", &TPXStopWatch::PrecisionTimer, &TPXStopWatch::SetPrecisionTimer)
      .Property("SynchronizeType", &TPXStopWatch::SynchronizeType, &TPXStopWatch::SetSynchronizeType)
      .Default(stSingleBuffer)
      .Property("OutputPin", &TPXStopWatch::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ClockPin", &TPXStopWatch::ClockPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnResult", &TPXStopWatch::OnResult, &TPXStopWatch::SetOnResult)
      .Default(nullptr);
}

// ---------------------------------------------------------------------------
// TPXPrecisionTimer

TPXPrecisionTimer::TPXPrecisionTimer(TPXStopWatch* AOwner, const Ref<IChangeNotifyLock>& ALock)
    : TEnabledPersistent(AOwner, ALock), FStopWatch(AOwner) {}

bool TPXPrecisionTimer::GetAvailable() {
  int64_t frequency = 0;
  return FStopWatch && FStopWatch->GetPrecisionTimerInfo(frequency);
}

int64_t TPXPrecisionTimer::GetFrequency() {
  int64_t frequency = 0;
  return FStopWatch && FStopWatch->GetPrecisionTimerInfo(frequency) ? frequency : 0;
}

// ---------------------------------------------------------------------------
// TPXStopWatchThread

TPXStopWatchThread::TPXStopWatchThread(TObject* AOwner, const String& AName) : TBasicThread(AOwner, AName) {}

void TPXStopWatchThread::IntExecute() {
  // Both readings of a measurement come from the same processor.
  SetThreadAffinityMask(GetCurrentThread(), 1);
  while (!IsTerminated()) {
    FExecureEvent->WaitFor(-1);
    if (IsTerminated()) return;
    // Answers the latest request: one that timed out is not answered apart.
    // The reading is taken outside the section, so a waiter never blocks on it.
    uint64_t request;
    {
      TCriticalSectionLock lock(FSection);
      request = FRequested;
      if (request == FAnswered) continue;
    }
    int64_t frequency = 0, count = 0;
    const bool supported = QueryPerformanceFrequency(&frequency) && QueryPerformanceCounter(&count);
    {
      TCriticalSectionLock lock(FSection);
      FSupported = supported;
      FFrequency = frequency;
      FCurrentCount = count;
      FAnswered = request;
    }
    FCompletedEvent->Signal();
  }
}

void TPXStopWatchThread::Terminate() {
  inherited::Terminate();
  FExecureEvent->Signal();
}

// Each request is numbered and waits for the answer to itself: an answer
// that came after its request had given up is not taken for the next one.
bool TPXStopWatchThread::GetValue(int64_t& AFrequency, int64_t& ACount) {
  uint64_t request;
  {
    TCriticalSectionLock lock(FSection);
    request = ++FRequested;
  }
  FExecureEvent->Signal();
  if (IsTerminated()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  for (;;) {
    {
      TCriticalSectionLock lock(FSection);
      if (FAnswered >= request) {
        AFrequency = FFrequency;
        ACount = FCurrentCount;
        return FSupported;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !FCompletedEvent->WaitFor(int32_t(left))) {
      TCriticalSectionLock lock(FSection);
      if (FAnswered < request) return false;
    }
  }
}

// ---------------------------------------------------------------------------
// TPXStopWatch

TPXStopWatch::TPXStopWatch(TComponent* AOwner)
    : TWYBasicEnableFilter(AOwner), FPrecisionTimer(this, FLock),
      FSyncQueue(TWYMainThreadQueue<double>::Create(FLock)) {
  FSyncQueue->SetSynchronizeType(stSingleBuffer);
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TRZRealSourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FClockPin = TRZClockMultiSinkPin::Create(
      this, lock,
      [this](TRZBasicPin*) {
        if (ClockIsExternal()) IntPump();
      },
      [this](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) {
        if (AState.Contains(nsQuery) || RZIsOperation<TRZClockOperation>(AOperation)) return TRZNotifyResult(false);
        {
          // Answered with the lock given up: a stream source may be sending
          // into this pin from its own thread, holding the lock the answer
          // needs while it waits for ours (the stop of a parting wire).
          Ref<IRZNotifyOperation> needed(TRZClockNeededOperation::Create(FEnabled));
          Ref<ILockSection> released = FLock->UnlockAll();
          APin->Notify(needed);
        }
        if (RZIsOperation<TRZStartOperation>(AOperation)) {
          auto* rated = RZOperationAs<TRZStartRateOperation>(AOperation);
          // A rate that is not above 0 counts as one tick per second.
          FExternalFrequency = rated && rated->Rate > 0 ? rated->Rate : 1.0;
        }
        return TRZNotifyResult(false);
      });
  FClockPin->SetName("ClockPin");
  FOutputPin->AddFunctionSource(FClockPin.Get());
  if (!ComponentState().Contains(csDesigning))
    FThread = Ref<IPXStopWatchThread>(TPXStopWatchThread::Create(static_cast<TObject*>(this), String("StopWatchThread")));
}

// A sender waiting for a result slot gave up its holds, so the stop section
// would not wait for it: the queue lets it go and waits until it has left.
void TPXStopWatch::BeginDestruction() {
  FSyncQueue->Close();
  inherited::BeginDestruction();
}

void TPXStopWatch::BeforeDestruction() {
  if (FThread) {
    FThread->Terminate();
    FThread->WaitFor();
  }
  inherited::BeforeDestruction();
}

void TPXStopWatch::CreateStart(bool AFromConstructor) {
  inherited::CreateStart(AFromConstructor);
  // Created running: the measurement starts now, not at the first stop.
  if (Enabled()) IntStart();
}

bool TPXStopWatch::ClockIsExternal() const {
  switch (ClockSource()) {
  case csExternal:
    return true;
  case csInternal:
    return false;
  default:
    return FClockPin->IsConnected();
  }
}

void TPXStopWatch::EnabledSwitched() { PXAnswerSwitch(this, FClockPin, FEnabled); }

void TPXStopWatch::EnabledChanged() {
  if (FEnabled) IntStart();
  else IntStop();
}

void TPXStopWatch::Pump() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (hold && ClockIsExternal()) IntPump();
}

void TPXStopWatch::IntPump() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (hold && FEnabled) ++FExternalCount;
}

bool TPXStopWatch::GetPrecisionTimerInfo(int64_t& AFrequency) {
  Ref<ILockSection> hold = FLock->WriteLock();
  AFrequency = 0;
  if (!hold || !FThread) return false;
  int64_t count = 0;
  if (!FThread->GetValue(AFrequency, count)) {
    AFrequency = 0;
    return false;
  }
  return true;
}

void TPXStopWatch::IntStart() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  FStartCount = timeGetTime();
  FExternalCount = OnExternalCountStart ? OnExternalCountStart() : 0;
  FRunning = true;
  if (FThread) FPrecisionAvailable = FThread->GetValue(FPrecisionFrequency, FPrecisionStartCount);
}

namespace {
// The stopwatches reporting a result on the calling thread.
struct TReportingTag;
using TReportingMark = TKVReentryMark<TReportingTag>;
} // namespace

void TPXStopWatch::IntStop() {
  // A stop made inside this stopwatch's own report (OnResult at once, a
  // receiver of OutputPin) ends there: the report under way is its result.
  // Reporting again would stop again, for ever.
  if (TReportingMark::Active(this)) return;
  double seconds = 0;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    if (!FRunning) {
      // Stopped already (or never started): the time measured stays.
      seconds = FLastResult;
    } else if (ClockIsExternal()) {
      seconds = double(FExternalCount) / FExternalFrequency;
    } else {
      const uint32_t elapsed = timeGetTime() - FStartCount;
      seconds = double(elapsed) / 1000.0;
      int64_t frequency = 0, count = 0;
      if (FPrecisionAvailable && FPrecisionTimer->Enabled() && FThread && FThread->GetValue(frequency, count) &&
          frequency == FPrecisionFrequency)
        seconds = double(count - FPrecisionStartCount) / double(frequency);
    }
    FRunning = false;
    FLastResult = seconds;
  }
  SendResult(seconds);
}

void TPXStopWatch::SendResult(double ASeconds) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  const TReportingMark reporting(this);
  PXReportResult(FSyncQueue, this, FOnResult, ASeconds, [&] { FOutputPin->Send(ASeconds); });
}

KV_REGISTER_PKG(PXStopWatch::RegisterPkg)
void PXStopWatch::RegisterPkg() { RegisterComponents({TPXStopWatch::ClassInfo()}); }

} // namespace Korvane
