// The watchdog, the event components, the generic filter and the synchronizer.
//
// TPXWatchDogTimer: every tick on its clock input (and Reset) re-arms it
// (ActiveOutputPin True, the Interval starts anew); Interval ms without a
// tick expire it: ActiveOutputPin False, one tick on ClockOutputPin, OnTimer
// (the tick and OnTimer once its lock is left, as a clock's tick goes).
// Non-repeating it then waits for the next tick; with Repeating it expires
// every Interval until a tick or disabling. Disabled it neither arms nor
// expires. Expiries run on the main thread (the runtime's relaxed timer); one
// still queued there when a tick or a new Interval starts the wait again is
// dropped, so the watchdog never expires sooner than Interval after a tick;
// so is one that waited for the lock while another thread disabled it.
//
// TPXMainThreadEvent: OnNotify and the output tick run on the main thread; a
// tick arriving on the main thread (a relaxed-mode clock) runs them at once,
// so a blocking event never waits for itself.
// TPXThreadEvent: they run on the component's processing thread, at Priority;
// a blocking tick of the main thread waits for that thread, and a blocking
// main-thread event it ticks meanwhile does not wait for the main thread.
//
// TPXGenericFilter: OnProcessData decides per tick whether the tick passes
// (with no handler every tick passes), whether or not it is enabled; with
// SynchronizeType stNone in the ticking thread, otherwise on the main thread
// through the component's queue, the output tick then sent from there; a free
// lets a ticker waiting for one of the queue's slots go first (its tick
// dropped) and waits until it has left the queue. A handler that frees the
// filter ends it: its tick is not sent.
// Operations other than ticks pass downstream first; OnStart and OnStop
// follow start and stop.
//
// TPXSynchronize: starts and stops pass at once; each tick while enabled
// sends the latest data operation its input received since the last tick
// (none when none came). With an unconnected input a stream query from its
// receivers is answered with an ignore-stream operation.
#pragma once

#include <atomic>
#include <thread>

#include "Korvane.Timers.h"
#include "PXBasicTimingFilter.h"
#include "WYDataPins.h"

namespace Korvane {

class TPXWatchDogTimer : public TPXBasicTimingFilter {
  KV_CLASS(TPXWatchDogTimer, TPXBasicTimingFilter)
public:
  explicit TPXWatchDogTimer(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  bool Repeating() const { return FLock->GetAccess()->Getter(FRepeating); }
  void SetRepeating(bool AValue) { FLock->GetAccess()->Setter(FRepeating, AValue); }
  uint32_t Interval() const;
  void SetInterval(uint32_t AValue);
  TNotifyEvent OnTimer() const { return FLock->GetAccess()->Getter(FOnTimer); }
  void SetOnTimer(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnTimer, AValue); }
  TRZBoolSourcePin* ActiveOutputPin() const { return FActiveOutputPin.Get(); }

  void Reset();
  void EnabledChanged() override;

protected:
  void OnClockEvent(TRZBasicPin* APin) override;

private:
  void Expired();

  bool FRepeating = false;
  TNotifyEvent FOnTimer;
  Ref<TRZBoolSourcePin> FActiveOutputPin;
  Ref<IRelaxedTimer> FTimer;
  // The clock of FTimer's scheduler, and when the timer last started its
  // wait on it (Reset, Interval), in ns.
  Ref<ITimeSource> FClock;
  int64_t FArmedAt = 0;
};
namespace PXWatchDogTimer {
void RegisterPkg();
}

class TPXMainThreadEvent : public TPXBasicEventTimingFilter {
  KV_CLASS(TPXMainThreadEvent, TPXBasicEventTimingFilter)
public:
  using TPXBasicEventTimingFilter::TPXBasicEventTimingFilter;

protected:
  void IntFire(const Ref<IEvent>& ADone) override;
};
namespace PXMainThreadEvent {
void RegisterPkg();
}

class TPXThreadEvent : public TPXBasicEventTimingFilter {
  KV_CLASS(TPXThreadEvent, TPXBasicEventTimingFilter)
public:
  explicit TPXThreadEvent(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  TThreadPriority Priority() const { return FProcessingThread->GetPriority(); }
  void SetPriority(TThreadPriority AValue) { FProcessingThread->SetPriority(AValue); }
  IProcessingThread* ProcessingThread() const { return FProcessingThread.Get(); }

protected:
  void IntFire(const Ref<IEvent>& ADone) override;
  std::thread::id FiringThread() const override { return FFiringThread.load(); }

private:
  Ref<IProcessingThread> FProcessingThread;
  std::atomic<std::thread::id> FFiringThread{}; // noted by the first firing
};
namespace PXThreadEvent {
void RegisterPkg();
}

using TPXProcessNotify = TMethodPointer<void(TObject* Sender, bool& SendOutputData)>;

class TPXGenericFilter : public TPXBasicTimingFilter {
  KV_CLASS(TPXGenericFilter, TPXBasicTimingFilter)
public:
  explicit TPXGenericFilter(TComponent* AOwner = nullptr);
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  TNotifyEvent OnStart() const { return FLock->GetAccess()->Getter(FOnStart); }
  void SetOnStart(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnStart, AValue); }
  TNotifyEvent OnStop() const { return FLock->GetAccess()->Getter(FOnStop); }
  void SetOnStop(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnStop, AValue); }
  TPXProcessNotify OnProcessData() const { return FLock->GetAccess()->Getter(FOnProcessData); }
  void SetOnProcessData(const TPXProcessNotify& AValue) { FLock->GetAccess()->Setter(FOnProcessData, AValue); }
  // Closes the queue (waiting for a sender inside it) before the base's stop section.
  void BeginDestruction() override;

protected:
  TRZNotifyResult ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                TRZNotifyState AState) override;
  void OnClockEvent(TRZBasicPin* APin) override;
  void StartStream() override;
  void StreamStop() override;

private:
  void Process();

  Ref<IWYMainThreadQueue<int32_t>> FSyncQueue;
  TNotifyEvent FOnStart;
  TNotifyEvent FOnStop;
  TPXProcessNotify FOnProcessData;
};
namespace PXGenericFilter {
void RegisterPkg();
}

class TPXSynchronize : public TPXBasicClockedFilter {
  KV_CLASS(TPXSynchronize, TPXBasicClockedFilter)
public:
  explicit TPXSynchronize(TComponent* AOwner = nullptr);
  TWYRZUniversalSinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZUniversalSourcePin* OutputPin() const { return FOutputPin.Get(); }

protected:
  virtual TRZNotifyResult SourceDispatch(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  virtual TRZNotifyResult SinkDispatch(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  void OnClockEvent(TRZBasicPin* APin) override;

private:
  Ref<TWYRZUniversalSinkPin> FInputPin;
  Ref<TWYRZUniversalSourcePin> FOutputPin;
  Ref<IRZNotifyOperation> FPending;
};
namespace PXSynchronize {
void RegisterPkg();
}

} // namespace Korvane
