// TNRTimeLine: plays its channels on the shared animation clock.
//
// Each tick adds 0.01 to the current time (so the first step after Reset
// plays time 0.01) and steps every channel in collection order, finished ones
// too (channels a receiver removes meanwhile pass over none of the others; a
// channel whose step raises keeps none of the others from theirs: the first
// failure goes on after the walk, later ones to the exception hook, and that
// channel counts as playing). When no channel is inside its periods any more
// (at once without channels) OnEnd fires; then with Loop the time line resets (time 0, every
// channel sends its start value, still subscribed), without it the time line
// stops: disabled, outputs back to their start values, unsubscribed, OnStop;
// an OnEnd that raises is no exception to this (its failure goes on after);
// an OnEnd that frees the time line ends the step (nothing more of it is done),
// as a receiver of a channel's value or pulse that frees it ends the step, or
// the reset, with that channel's.
// A time line started again (Start) while the step ran, by a receiver of its
// outputs or by OnEnd, plays its new round: that end neither loops nor stops it.
// A step runs under the time line's lock (shared by its channels, periods and
// points), so an edit never lands inside a step; OnEnd and the stop come after
// the lock is left. In design mode it never subscribes.
//
// The event channel (TNRTimeLineEventChannel) pulses its clock output once at
// the end of each event period (times: the running sums of the intervals),
// once per reset; with Synchronize the pulse is handed to the main thread.
// A step's pulses go after its walk over the periods, so a receiver may edit
// them or free the channel.
// String channels hold value periods only.
//
// Registration: the unit registers the 38 streamed item classes of the time
// line once, in the order its documents rely on; RegisterPkg puts TNRTimeLine
// on the toolbox ("Kinemo").
#pragma once

#include <functional>

#include "NRAlphaColorAnimationChannel.h"
#include "NRBasicAnimation.h"
#include "NRColorAnimationChannel.h"
#include "NRDateTimeAnimationChannel.h"
#include "NRIntegerAnimationChannel.h"
#include "NRSingleAnimationChannel.h"

namespace Korvane {

class TKeepAlive;

KV_NR_VALUE_TYPE(String, String, TRZStringSourcePin)

class TNRTimeLineEventChannel : public TNRTimeLineChannel {
  KV_CLASS(TNRTimeLineEventChannel, TNRTimeLineChannel)
public:
  explicit TNRTimeLineEventChannel(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                   const TProc<>& AOnChange = nullptr);
  // Drops its pulses still waiting for the main thread.
  void BeforeDestruction() override;

  TRZClockSourcePin* OutputPin() const { return FOutputPin.Get(); }
  void SetOutputPin(TRZClockSourcePin*) {}
  TNRTimeLineEventPeriods* Periods() const { return FPeriods.Get(); }
  void SetPeriods(TNRTimeLineEventPeriods* AValue) { FPeriods->Assign(AValue); }
  bool Synchronize() const { return FLock->GetAccess()->Getter(FSynchronize); }
  void SetSynchronize(bool AValue) { FLock->GetAccess()->Setter(FSynchronize, AValue); }

  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TPersistentCollection* GetAllPeriods() override { return FPeriods.Get(); }
  void Reset() override;
  bool DoAnimation(double ATime) override;

private:
  Ref<TRZClockSourcePin> FOutputPin;
  TOwnedMember<TNRTimeLineEventPeriods> FPeriods;
  bool FSynchronize = false;
};

class TNRTimeLine : public TNRBasicAnimationGen {
  KV_CLASS(TNRTimeLine, TNRBasicAnimationGen)
public:
  using TNRBasicAnimationGen::TNRBasicAnimationGen;

  TNRTimeLineChannels* Channels() const { return FChannels.Get(); }
  void SetChannels(TNRTimeLineChannels* AValue) { FChannels->Assign(AValue); }
  bool Loop() const { return FLock->GetAccess()->Getter(FLoop); }
  void SetLoop(bool AValue) { FLock->GetAccess()->Setter(FLoop, AValue); }
  TNotifyEvent OnEnd() const { return FLock->GetAccess()->Getter(FOnEnd); }
  void SetOnEnd(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnEnd, AValue); }
  // The time of the last step; 0 after Reset.
  double CurrentTime() const { return FLock->GetAccess()->Getter(FCurrentTime); }

  // Time 0, then every channel sends its start value (under the write lock;
  // a channel a receiver removes meanwhile keeps none of the others from theirs).
  void Reset() override;
  // One step (what the clock calls).
  void DoAnimation() override;

private:
  // AStep on every channel in order; channels a receiver removes meanwhile
  // pass over none of the others. False, and at once, when a receiver freed
  // the time line (AAlive, a scope of this time line).
  bool WalkChannels(const TKeepAlive& AAlive, const std::function<void(TNRTimeLineChannel*)>& AStep);

  TOwnedMember<TNRTimeLineChannels> FChannels{this, FLock, [this] { NotifyProp(); }};
  bool FLoop = false;
  TNotifyEvent FOnEnd;
  double FCurrentTime = 0;
  // Counts the resets, so a step sees a restart made while it ran.
  uint64_t FResets = 0;
};

namespace NRTimeLine {
void RegisterPkg();
}

} // namespace Korvane
