// TPXClockGen: the timing library's clock source. It sends ticks on OutputPin
// at Rate ticks per second, or relays ticks from its clock input, and calls
// OnClock (outside its lock) after each tick. A tick of its own tick source
// goes out with the lock given up, so clocks ticking each other's clock
// inputs in a loop never wait for each other's locks (a relayed tick goes
// out under the clock input's arrival). A tick that comes round such a loop
// into the clock's own tick on the same thread (a relaying clock wired to its
// own clock input) is not sent again. Modes:
// - tcmPreciseTime: a TWYClockGen thread of the master clock with the period
//   10 000 000 / Rate units of 100 ns (nearest, halves to even; at least 1,
//   at most the largest 64-bit count); one made anew while one runs (a
//   change of Rate, OnClock) keeps the time counted since the last tick, so
//   the next tick comes one new period after the last (at once, when that
//   is past);
// - tcmRelaxedTime: a relaxed timer of 1000 / Rate ms (nearest; at least 1,
//   at most 4 294 967 295); its ticks run on the main thread; one made anew
//   while one runs first waits what is left of its interval since the last
//   tick (at least 1 ms), as a precise one keeps its count;
// - tcmFullSpeed: a "PumpThread" repeat thread ticking without pause at
//   Priority (a change applies to the running thread at once);
// - tcmExternal: one tick per tick arriving on ClockInputPin (or Pump).
// Rate at or below 0, or not finite, is stored as 0.001.
// An OnClock handler or a receiver that raises on the tick source's own
// thread (tcmPreciseTime, tcmFullSpeed) loses that tick: the failure goes to
// the exception hook and the clock goes on ticking (it would end the thread,
// and the clock, still enabled, tick no more). One that stops the clock there
// while another thread stops it too (or changes Mode, Rate or OnClock, or
// deactivates it) leaves the stop to that thread: the clock is disabled once
// that thread has ended the tick source, and no new one is made. One that
// frees the clock there while another thread ends the tick source (a stop, a
// change) is not waited for by that thread: its tick thread ends by itself
// after the free, which waits until the other thread's section is over; the
// memory goes once a switch of Enabled has left the clock. One that changes
// Mode, Rate or OnClock there, or stops and starts the clock, as often as it
// likes: each change ends the tick source the one before made, and the clock
// ticks on as set last.
//
// Need: unless in tcmFullSpeed without OnClock the generator is always
// active. Otherwise it asks its receivers (a clock query) and runs while one
// answers that it needs ticks; an unconnected output deactivates it. A
// receiver switched on or off says so unasked, and the clock starts or stops
// with it (what it said counts as its answer to the query that follows).
// Activation sends one start-rate operation carrying Rate; it and the
// clock query go with the lock given up, as a tick does. A change of Mode,
// Rate or OnClock, and enabling, rebuild the tick source; disabling,
// deactivation and destruction release it (under the stop lock, so a tick in
// progress ends first). A generator made in code starts disabled (Start
// enables it); a loaded or designed one keeps Enabled, default True. In the
// designer no tick source is ever made; while the clock is being read
// (csLoading) none is made and nothing is activated: it starts when loaded,
// so its one start-rate operation carries the stored Rate.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "PXBasicTimingFilter.h"

namespace Korvane {

enum TPXClockMode : uint8_t { tcmPreciseTime, tcmRelaxedTime, tcmFullSpeed, tcmExternal };

class TPXBasicClock : public TPXBasicClockedFilter {
  KV_CLASS(TPXBasicClock, TPXBasicClockedFilter)
public:
  using TPXBasicClockedFilter::TPXBasicClockedFilter;
  void BeginDestruction() override;
  void BeforeDestruction() override;
  void Start() { SetEnabled(true); }
  void Stop() { SetEnabled(false); }
  // As the base's; a disable on the tick source's own thread (OnClock or a
  // receiver of the tick) while another thread stops the clock or rebuilds
  // its tick source is not waited for: that thread holds the stop section and
  // waits for this thread to end, so a wait here would be for good. The
  // disable is owed to that thread instead (TakeOwedStop).
  void SetEnabled(bool AValue);
  // One tick from code, in tcmExternal while enabled.
  void Pump();
  void EnabledChanged() override;

protected:
  void OnClockEvent(TRZBasicPin* APin) override;
  virtual void IntPump() = 0;
  // IntPump on the tick source's own thread, which a failure must not end.
  void OwnTick();
  virtual void ChangeMode() = 0;
  virtual void DestroyTimers();

  // Ends AThread, a tick source's thread this thread releases in the stop
  // section: waits until its tick under way has ended, unless that tick frees
  // the clock (the free waits for this section): the thread is then left to
  // end by itself once the free is over, and AThread is nil on return. A tick
  // of this thread's own (an OnClock that rebuilds the tick source twice) is
  // not waited for.
  void LetTickEnd(Ref<TBasicThread>& AThread);
  // A stop asked by the tick source's own thread and refused while this
  // thread ended the tick source: the clock is disabled now. Answers whether it was.
  bool TakeOwedStop();
  // Whether a tick of the clock's own is freeing it: no new tick source is
  // made for a clock that goes.
  bool FreedByItsTick() const { return FFreeingTick.load() != std::thread::id(); }

  Ref<IRelaxedTimer> FTimer;
  Ref<TWYClockGen> FClockGen;
  TPXClockMode FMode = tcmPreciseTime;

private:
  std::atomic<bool> FStopOwed{false};
  // Own ticks under way (a tick that frees the clock no longer counts), and
  // the thread of a tick that frees the clock.
  std::atomic<int32_t> FTicks{0};
  std::atomic<std::thread::id> FFreeingTick{};
  // Switches of Enabled under way off the own tick: the memory of a clock
  // its own tick freed waits until they have left (their unasked answer
  // follows their section).
  std::shared_ptr<std::atomic<int32_t>> FSwitches = std::make_shared<std::atomic<int32_t>>(0);
};

class TPXClockGen : public TPXBasicClock {
  KV_CLASS(TPXClockGen, TPXBasicClock)
public:
  explicit TPXClockGen(TComponent* AOwner = nullptr);

  TRZClockSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TPXClockMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TPXClockMode AValue);
  TThreadPriority Priority() const { return FLock->GetAccess()->Getter(FPriority); }
  void SetPriority(TThreadPriority AValue);
  float Rate() const { return FLock->GetAccess()->Getter(FRate); }
  void SetRate(float AValue);
  TNotifyEvent OnClock() const { return FLock->GetAccess()->Getter(FOnClock); }
  void SetOnClock(const TNotifyEvent& AValue);

  // The tick source's period for ARate: 100 ns units, and milliseconds.
  static int64_t PrecisePeriod(float ARate);
  static uint32_t RelaxedInterval(float ARate);
  // The running full-speed thread, if any (tests look at its system thread).
  Ref<TBasicThread> PumpThread() const;

protected:
  void CreateStart(bool AFromConstructor) override;
  void IntPump() override;
  void ChangeMode() override;
  void DestroyTimers() override;

private:
  TRZNotifyResult DoNotify(const Ref<IRZNotifyOperation>& AOperation);
  void QueryNeeded();
  void Activate();
  void Deactivate();

  Ref<TRZClockSourcePin> FOutputPin;
  TThreadPriority FPriority = tpNormal;
  float FRate = 30;
  TNotifyEvent FOnClock;
  Ref<TRepeatThread> FThread;
  bool FActiveNeeded = false;
  bool FActiveResponse = false;
  bool FActivated = false;
  bool FInQuery = false;
  bool FInChangeMode = false;
  // The answer of a receiver that spoke unasked, while the clock acts on it
  // (1 needed, 0 not needed, -1 none).
  int8_t FUnasked = -1;
  // Relaxed mode: a tick (on the main thread; from the first on the timer
  // runs at the whole interval), the clock of its scheduler and when it last
  // ticked on it (or started afresh), in ns.
  void RelaxedTick();
  Ref<ITimeSource> FRelaxedClock;
  int64_t FRelaxedLast = 0;
};
namespace PXClockGen {
void RegisterPkg();
}

} // namespace Korvane
