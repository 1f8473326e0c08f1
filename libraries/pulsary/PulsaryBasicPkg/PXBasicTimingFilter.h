// The bases of the timing components.
//
// TPXBasicClockedFilter: an enable-able component with a clock input. On that
// input a start operation calls StartStream, a stop StreamStop, a tick
// OnClockEvent (in the ticking thread, under the component's lock); any other
// operation (a clock query) is answered upstream with a clock-needed
// operation carrying Enabled, which is how a clock source learns whether
// anyone needs its ticks. The answer (AnswerClockNeeded) goes with every hold
// of the component's lock given up: a stream source may be sending into the
// pin from a thread of its own that holds its lock while it waits for ours.
// A switch of Enabled sends the same answer unasked, so a clock that runs
// only while someone needs its ticks stops (or starts) with its receivers.
//
// TPXBasicTimingFilter adds a clock output.
//
// TPXBasicEventTimingFilter: passes the starts and stops of its clock input
// on through its clock output (a stopwatch or a meter behind it learns the
// rate); each tick fires the event once (Fire): nothing
// while disabled; otherwise IntFire arranges for ContextExecute (OnNotify,
// then one output tick, then the firing's signal) to run where the descendant
// says, and with Blocking the ticking thread waits for that signal. A firing
// that starts while the component is disabled (queued before a disable, not
// yet run) runs neither OnNotify nor the tick; one whose OnNotify disables it
// still sends its tick. An OnNotify that frees the component ends the firing:
// no output tick. Either way the signal is given. Every
// blocking firing has a signal of its own, so tickers on several threads each
// wake when their own firing has run. The ticker reaches Fire holding the
// component's lock (the clock pin delivers under it), so it waits with its
// holds on that lock given up: the event may set properties of its own
// component meanwhile. It stops waiting, the firing still to come, when the
// main thread waits for it (for the lock of a component further up the tick,
// held by the ticker: a user's edit of the clock): a firing meant for the main
// thread could not run before that wait ends. A main thread that waits for a
// firing on another thread (the thread event's) is published as waiting for
// that thread, so that thread's own blocking ticks of a main-thread event go
// on without waiting for it. Destruction signals every waiting firing before
// it takes the stop lock, so waiting tickers are released first, and then
// waits until each released ticker has left the list of waiting firings
// (which it does before it takes its holds back): no ticker uses the
// component's members after it is freed. A ticker whose firing ran at once on
// its own thread and freed the component (a main-thread event ticked there)
// is not waited for: it goes on without waiting. OnTickerResumes is a test hook at
// the point where a ticker's wait has ended.
//
// TPXBasicClockedSynchronizedFilter<T>: a result queue (IWYMainThreadQueue<T>)
// whose SynchronizeType (stSingleBuffer at first) is the component's; results
// reach the result event as the queue's rules say. A sender waiting for one
// of the queue's slots gave up its holds on the component's lock, so the stop
// section of a free would not wait for it: the free closes the queue first,
// which lets it go (its result dropped) and waits until it has left. Every
// other owner of such a queue here (the generic filter, the stopwatch) frees
// the same way.
//
// Every component unit of the library has a RegisterPkg (in a namespace
// named after the unit) that registers its one class.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.Categories.PulsaryBasic.h"
#include "RZValuePins.h"
#include "System.KeepAlive.h"
#include "WYClockGen.h"
#include "WYThreadedFilter.h"

namespace Korvane {

class TPXBasicClockedFilter : public TWYBasicEnableFilter {
  KV_CLASS(TPXBasicClockedFilter, TWYBasicEnableFilter)
public:
  explicit TPXBasicClockedFilter(TComponent* AOwner = nullptr);
  TRZClockMultiSinkPin* ClockInputPin() const { return FClockInputPin.Get(); }
  bool IsDesigning() const { return ComponentState().Contains(csDesigning); }

protected:
  virtual TRZNotifyResult ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                        TRZNotifyState AState);
  virtual void OnClockEvent(TRZBasicPin* APin) { (void)APin; }
  virtual void StartStream() {}
  virtual void StreamStop() {}
  // The clock-needed answer, carrying Enabled, sent upstream through APin
  // with the component's lock given up (called inside an arrival).
  void AnswerClockNeeded(TRZBasicPin* APin);
  void EnabledSwitched() override;

  Ref<TRZClockMultiSinkPin> FClockInputPin;
};

// The unasked clock-needed answer of a switch of Enabled (AEnabled, read
// under AComponent's lock), sent upstream through APin after the switch's
// section with every hold of the lock given up; from there on another thread
// may free the component, so the answer uses only the pin and lock it holds.
void PXAnswerSwitch(TLockComponent* AComponent, const Ref<TRZClockMultiSinkPin>& APin, const bool& AEnabled);

class TPXBasicTimingFilter : public TPXBasicClockedFilter {
  KV_CLASS(TPXBasicTimingFilter, TPXBasicClockedFilter)
public:
  explicit TPXBasicTimingFilter(TComponent* AOwner = nullptr);
  TRZClockSourcePin* ClockOutputPin() const { return FOutputPin.Get(); }

protected:
  Ref<TRZClockSourcePin> FOutputPin;
};

class TPXBasicEventTimingFilter : public TPXBasicTimingFilter {
  KV_CLASS(TPXBasicEventTimingFilter, TPXBasicTimingFilter)
public:
  explicit TPXBasicEventTimingFilter(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  bool Blocking() const { return FLock->GetAccess()->Getter(FBlocking); }
  void SetBlocking(bool AValue) { FLock->GetAccess()->Setter(FBlocking, AValue); }
  TNotifyEvent OnNotify() const { return FLock->GetAccess()->Getter(FOnNotify); }
  void SetOnNotify(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnNotify, AValue); }

  // What a tick does.
  void Fire();

  // A test hook: called in a blocking ticker's thread at the one point where
  // its wait has ended (its firing ran, the component goes, or the main thread
  // waits for it), before it goes on. Unset (the default) it costs one test.
  std::function<void()> OnTickerResumes;

protected:
  // A start and a stop pass on through ClockOutputPin first (with the lock
  // given up): one output tick per input tick, so the rate holds there too.
  TRZNotifyResult ClockDispatch(TRZBasicPin* APin, const Ref<IRZNotifyOperation>& AOperation,
                                TRZNotifyState AState) override;
  void OnClockEvent(TRZBasicPin* APin) override;
  // Arranges for ContextExecute(ADone) to run; ADone (nil unless blocking) is
  // the firing's signal.
  virtual void IntFire(const Ref<IEvent>& ADone) = 0;
  // One firing: OnNotify, the output tick, then ADone's signal (only the
  // signal while disabled).
  void ContextExecute(const Ref<IEvent>& ADone);
  // The thread other than the main thread that runs the firings, once known
  // (an empty id: none).
  virtual std::thread::id FiringThread() const { return std::thread::id(); }

  bool FBlocking = false;
  TNotifyEvent FOnNotify;

private:
  // The signals of the blocking firings whose tickers wait, with the
  // ticker's thread; FGoing refuses new ones once the component goes. A
  // released ticker leaves the list itself; FWaitingEmptied tells
  // destruction when one has left.
  std::mutex FWaitingMutex;
  std::condition_variable FWaitingEmptied;
  struct TWaiting {
    Ref<IEvent> Done;
    std::thread::id Ticker;
  };
  std::vector<TWaiting> FWaiting;
  bool FGoing = false;
};

// Queues a result for the handler field AEvent of ASender, when one is set. The
// field is read again when the delivery runs, so the handler set by then is
// the one called.
template <class T, class TEvent>
void PXQueueResult(const Ref<IWYMainThreadQueue<T>>& AQueue, TObject* ASender, const TEvent& AEvent, const T& AValue) {
  if (!AEvent) return;
  AQueue->Add(AValue, [ASender, &AEvent](T AResult) {
    if (TEvent event = AEvent) event(ASender, AResult);
  });
}

// Queues the result AValue as PXQueueResult does, then sends it by ASend
// unless the handler, called at once (stNone), freed ASender: its call is
// then the last the component makes.
template <class T, class TEvent, class TSend>
void PXReportResult(const Ref<IWYMainThreadQueue<T>>& AQueue, TObject* ASender, const TEvent& AEvent, const T& AValue,
                    TSend&& ASend) {
  const TKeepAlive alive(ASender);
  PXQueueResult(AQueue, ASender, AEvent, AValue);
  if (!alive.Freed()) ASend();
}

template <class T> class TPXBasicClockedSynchronizedFilter : public TPXBasicClockedFilter {
  KV_CLASS_INLINE(TPXBasicClockedSynchronizedFilter, TPXBasicClockedFilter)
public:
  explicit TPXBasicClockedSynchronizedFilter(TComponent* AOwner = nullptr)
      : TPXBasicClockedFilter(AOwner), FSyncQueue(TWYMainThreadQueue<T>::Create(FLock)) {
    FSyncQueue->SetSynchronizeType(stSingleBuffer);
  }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  // Closes the queue (waiting for a sender inside it) before the base's stop section.
  void BeginDestruction() override {
    FSyncQueue->Close();
    TPXBasicClockedFilter::BeginDestruction();
  }

protected:
  Ref<IWYMainThreadQueue<T>> FSyncQueue;
};

} // namespace Korvane
