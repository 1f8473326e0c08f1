// TPXStopWatch: measures the seconds between a start (Enabled True, Start)
// and a stop (Enabled False, Stop) and reports them on OutputPin and through
// OnResult (delivered as SynchronizeType says, stSingleBuffer at first).
// Time bases, in order: an external clock (ClockSource csExternal, or csAuto
// with ClockPin connected) counts the ticks between start and stop and
// divides by the rate its start operation carried, kept as the double it
// came as (1 when none, or when it was not above 0; the count has 64 bits,
// so hours of ticks at megahertz rates stay right); else the performance
// counter read on the "StopWatchThread" worker pinned to processor 0, when
// PrecisionTimer is enabled and the counter answered at both ends with the
// same frequency; else the millisecond clock (timeGetTime, a wrap in between is harmless).
// A stopwatch created running (the default) takes its marks when it starts,
// not at the first stop; a stop without any start sends 0, and a stop of a
// stopwatch already stopped sends again what it measured (a stopped watch
// shows one time). Assigning True again restarts the measurement. Ticks while stopped are not counted.
// Whatever else reaches ClockPin (a start, a stop) is answered upstream with
// a clock-needed operation carrying Enabled, sent with the stopwatch's lock
// given up: the source may be sending into the pin from a thread of its own
// that holds its lock while it waits for the stopwatch's. A switch of Enabled
// sends that answer unasked, so a clock that runs only while someone needs
// its ticks stops (or starts) with the stopwatch.
// A free lets a sender waiting for one of the result queue's slots go first
// (its result dropped) and waits until it has left the queue. An OnResult
// that frees the stopwatch at once (stNone) ends the stop: nothing is sent.
// A stop made inside a stop's report on the same thread (OnResult at once, a
// receiver of OutputPin) reports nothing of its own: the report under way is
// the result.
// OnExternalCountStart is a test hook: the count a start counts on from.
#pragma once

#include <cstdint>
#include <functional>

#include "PXBasicTimingFilter.h"

namespace Korvane {

class TPXStopWatch;

// Whether a stop may use the performance counter, and what the counter offers.
class TPXPrecisionTimer : public TEnabledPersistent {
  KV_CLASS(TPXPrecisionTimer, TEnabledPersistent)
public:
  TPXPrecisionTimer(TPXStopWatch* AOwner, const Ref<IChangeNotifyLock>& ALock);
  bool GetAvailable();
  int64_t GetFrequency();

private:
  TPXStopWatch* FStopWatch;
};

struct IPXStopWatchThread : IThread {
  KV_GUID(IPXStopWatchThread, "{3C1F7A52-8E44-4B6D-9A21-6D0E5B7C4F13}")
  // A fresh reading, taken after this call asked for it: false when the
  // counter is unavailable, the thread ended or no reading came within 2000 ms.
  virtual bool GetValue(int64_t& AFrequency, int64_t& ACount) = 0;
};

class TPXStopWatchThread : public TBasicThread, public IPXStopWatchThread {
  KV_CLASS_CUSTOM_IINTERFACE(TPXStopWatchThread, TBasicThread, TVia<IThread, IPXStopWatchThread>, IPXStopWatchThread)
public:
  TPXStopWatchThread(TObject* AOwner, const String& AName);
  WY_THREAD_FORWARD()
  void Terminate() override;
  bool GetValue(int64_t& AFrequency, int64_t& ACount) override;

protected:
  void IntExecute() override;

private:
  Ref<IEvent> FExecureEvent{TEvent::Create()};
  Ref<IEvent> FCompletedEvent{TEvent::Create()};
  Ref<ICriticalSection> FSection{TCriticalSection::Create()};
  bool FSupported = false;
  int64_t FFrequency = 0;
  int64_t FCurrentCount = 0;
  uint64_t FRequested = 0; // the last request's number
  uint64_t FAnswered = 0;  // the request the reading above answers
};

class TPXStopWatch : public TWYBasicEnableFilter {
  KV_CLASS(TPXStopWatch, TWYBasicEnableFilter)
public:
  explicit TPXStopWatch(TComponent* AOwner = nullptr);
  // Closes the result queue (waiting for a sender inside it) before the base's stop section.
  void BeginDestruction() override;
  void BeforeDestruction() override;

  TWYClockSource ClockSource() const { return FLock->GetAccess()->Getter(FClockSource); }
  void SetClockSource(TWYClockSource AValue) { FLock->GetAccess()->Setter(FClockSource, AValue); }
  TPXPrecisionTimer* PrecisionTimer() const { return FPrecisionTimer.Get(); }
  void SetPrecisionTimer(TPXPrecisionTimer* AValue) { FPrecisionTimer->Assign(AValue); }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZClockMultiSinkPin* ClockPin() const { return FClockPin.Get(); }
  TWYRealNotifyEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TWYRealNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }

  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // Counts one external tick, while running with an external clock.
  void Pump();
  bool ClockIsExternal() const;
  // Whether the performance counter answers, and its frequency.
  bool GetPrecisionTimerInfo(int64_t& AFrequency);
  // The worker (none in the designer).
  IPXStopWatchThread* Worker() const { return FThread.Get(); }

  // A test hook: answers the external tick count a start counts on from (a
  // test reaches a large count without pumping it). Unset, a start counts
  // from 0.
  std::function<int64_t()> OnExternalCountStart;

  void EnabledChanged() override;

protected:
  void CreateStart(bool AFromConstructor) override;
  void EnabledSwitched() override;

private:
  void IntStart();
  void IntStop();
  void IntPump();
  void SendResult(double ASeconds);

  TWYClockSource FClockSource = csAuto;
  TOwnedMember<TPXPrecisionTimer> FPrecisionTimer;
  Ref<IWYMainThreadQueue<double>> FSyncQueue;
  Ref<TRZRealSourcePin> FOutputPin;
  Ref<TRZClockMultiSinkPin> FClockPin;
  TWYRealNotifyEvent FOnResult;
  Ref<IPXStopWatchThread> FThread;
  uint32_t FStartCount = 0;
  int64_t FPrecisionFrequency = 0;
  int64_t FPrecisionStartCount = 0;
  bool FPrecisionAvailable = false;
  bool FRunning = false;   // a start's marks are taken and no stop has closed them
  double FLastResult = 0; // what the last stop measured
  int64_t FExternalCount = 0; // 64 bits: 2^31 ticks are 36 minutes at 1 MHz
  double FExternalFrequency = 1; // the start's rate as sent: beyond a float's range too
};
namespace PXStopWatch {
void RegisterPkg();
}

} // namespace Korvane
