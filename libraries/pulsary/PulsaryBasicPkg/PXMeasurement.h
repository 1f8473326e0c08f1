// The counter and the frequency meter.
//
// TPXCounter: every tick on its clock input while enabled adds one to a
// 64-bit count (wrapping) and gives the new count N to the output pin; with
// OnResult assigned N also goes to the result queue (SynchronizeType,
// stSingleBuffer at first: values arriving while one waits for the main
// thread are dropped there, never on the pin). A stream start keeps the
// count; only Reset clears it. An OnResult that frees the counter (at once,
// under stNone) ends the tick: the count is not sent. So for the meter's
// period.
//
// TPXFrequencyMeter: counts the ticks on its clock input and, at the end of
// each measuring period, reports the count (averaged over the last
// Averaging.Count periods when averaging is enabled) and starts again. The
// period is one second of an internal master-clock thread, made at each
// stream start, or one tick of ExternalClockPin when the clock is external
// (csExternal, or csAuto with that pin connected), or Pump. A stream start
// clears the count and the averaging history; ticks that came without one
// (from an event component, or to a meter enabled after the start) start
// the internal period clock at the first tick counted. A switch of the clock
// source while it runs counts at once: the internal clock closes periods only
// while the clock is not external, and one switched to internal makes it at
// its next tick. A period whose report raises
// on the internal clock's thread (OnResult with stNone, a receiver of the
// output pin) is lost alone: the failure goes to the exception hook and the
// meter goes on measuring.
#pragma once

#include "PXBasicTimingFilter.h"
#include "WYAveraging.h"

namespace Korvane {

class TPXCounter : public TPXBasicClockedSynchronizedFilter<int64_t> {
  KV_CLASS(TPXCounter, TPXBasicClockedSynchronizedFilter<int64_t>)
public:
  explicit TPXCounter(TComponent* AOwner = nullptr);
  TRZInt64SourcePin* OutputPin() const { return FOutputPin.Get(); }
  TKVInt64Notify OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TKVInt64Notify& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }
  void Reset() {
    TCriticalSectionLock guard(FCountSection);
    FCount = 0;
  }
  int64_t Count() const {
    TCriticalSectionLock guard(FCountSection);
    return FCount;
  }

protected:
  void OnClockEvent(TRZBasicPin* APin) override;

private:
  Ref<TRZInt64SourcePin> FOutputPin;
  TKVInt64Notify FOnResult;
  // The count under its own section: ticks and Reset may come from any thread.
  Ref<ICriticalSection> FCountSection{TCriticalSection::Create()};
  int64_t FCount = 0;
};
namespace PXCounter {
void RegisterPkg();
}

class TPXFrequencyMeter : public TPXBasicClockedSynchronizedFilter<double> {
  KV_CLASS(TPXFrequencyMeter, TPXBasicClockedSynchronizedFilter<double>)
public:
  explicit TPXFrequencyMeter(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TWYClockSource ClockSource() const { return FLock->GetAccess()->Getter(FClockSource); }
  void SetClockSource(TWYClockSource AValue) { FLock->GetAccess()->Setter(FClockSource, AValue); }
  TKVAveraging* Averaging() const { return FAveraging.Get(); }
  void SetAveraging(TKVAveraging* AValue) { FAveraging->Assign(AValue); }
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZClockMultiSinkPin* ExternalClockPin() const { return FExternalClockPin.Get(); }
  TWYRealNotifyEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TWYRealNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }
  // Closes one period, when enabled and the clock is external.
  void Pump();
  bool ClockIsExternal() const;

protected:
  void OnClockEvent(TRZBasicPin* APin) override;
  void StartStream() override;

private:
  void ChangeMode();
  // The internal period clock, unless one runs (or the clock is external).
  void MakeClock();
  void IntPump();
  void ReleaseClock();

  TWYClockSource FClockSource = csAuto;
  TOwnedMember<TKVAveraging> FAveraging;
  Ref<TRZRealSourcePin> FOutputPin;
  Ref<TRZClockMultiSinkPin> FExternalClockPin;
  TWYRealNotifyEvent FOnResult;
  TLockedVariable<int64_t> FCount;
  Ref<TWYClockGen> FClockGen;
};
namespace PXFrequencyMeter {
void RegisterPkg();
}

} // namespace Korvane
