// The animation bases: components whose outputs move by themselves, one step
// per tick of the shared animation clock (TAnimationClock, on the main thread).
//
// TNRBasicAnimation: Enabled (true by default) and OnStop. Starting the
// component (CreateStart) runs IntStart when enabled; a change of Enabled runs
// IntStart (now on) or IntStop (now off: Reset, then UnSubscribeTimer, also
// when Reset raised, whose failure goes on after). An OnStop that frees the
// component ends the stop and the change of Enabled: nothing more of it is done.
// SubscribeTimer subscribes DoAnimation to the clock unless already subscribed
// or being destroyed; UnSubscribeTimer ends the subscription and fires OnStop
// only when one was really removed, so stopping a stopped animation fires
// nothing. Loaded resets; BeforeDestruction stops first (a failure of the
// stop is reported), then waits for a step the clock is making on another
// thread. The subscription is kept under the component's lock.
//
// TNRBasicAnimationGen: IntStart resets and subscribes (not when already
// subscribed, nor in design mode); Start enables and resets under the write
// lock, Stop disables.
//
// TNRBasicAnimationFilter: a real input (InputPin) and a real output
// (OutputPin, a function of the input), both on the component's lock; every
// value arriving goes to ProcessInput, with the flag of a value sent because a
// connection was made.
//
// TNRBasicForceAnimation: the followers' state (speed, target, output), read
// and written only under the component's lock, by the input's thread and by
// the clock's alike. An input value becomes the target: one that arrives by
// connection, while disabled, or that is not a finite number makes the output
// jump to it (Reset); otherwise a target other than the output's value starts
// stepping. Reset: speed 0, output := target (sent when it changed), end of
// stepping (OnStop when it was stepping); a receiver of the output that frees
// the follower ends it.
#pragma once

#include "Korvane.Timers.h"
#include "Korvane.Types.h"
#include "RZValuePins.h"

namespace Korvane {

class TNRBasicAnimation : public TLockComponent {
  KV_CLASS(TNRBasicAnimation, TLockComponent)
public:
  explicit TNRBasicAnimation(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {}
  void Loaded() override;
  void BeforeDestruction() override;

  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  TNotifyEvent OnStop() const { return FLock->GetAccess()->Getter(FOnStop); }
  void SetOnStop(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnStop, AValue); }
  // Whether the component is subscribed to the animation clock.
  bool Subscribed() const;
  // Back to the start state (nothing here).
  virtual void Reset() {}

protected:
  void CreateStart(bool AFromConstructor) override;
  virtual void SubscribeTimer();
  virtual void UnSubscribeTimer();
  // One step, on the clock's call.
  virtual void DoAnimation();
  virtual void IntStart() {}
  virtual void IntStop();

  bool FEnabled = true;
  TNotifyEvent FOnStop;
  TProc<> FAnimationHandle;
  // The latest subscription, ended or not: the one a step may still be in.
  TProc<> FLastHandle;
};

class TNRBasicAnimationGen : public TNRBasicAnimation {
  KV_CLASS(TNRBasicAnimationGen, TNRBasicAnimation)
public:
  using TNRBasicAnimation::TNRBasicAnimation;
  void Start();
  void Stop() { SetEnabled(false); }

protected:
  void IntStart() override;
};

class TNRBasicAnimationFilter : public TNRBasicAnimation {
  KV_CLASS(TNRBasicAnimationFilter, TNRBasicAnimation)
public:
  explicit TNRBasicAnimationFilter(TComponent* AOwner = nullptr);
  TRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }

protected:
  virtual void ProcessInput(TRZBasicPin* APin, double AValue, bool AOnConnect);

  Ref<TRZRealSinkPin> FInputPin;
  Ref<TRZRealSourcePin> FOutputPin;
};

class TNRBasicForceAnimation : public TNRBasicAnimationFilter {
  KV_CLASS(TNRBasicForceAnimation, TNRBasicAnimationFilter)
public:
  using TNRBasicAnimationFilter::TNRBasicAnimationFilter;
  void Reset() override;

protected:
  void ProcessInput(TRZBasicPin* APin, double AValue, bool AOnConnect) override;
  // Under the write lock: output := AOutput, sent when it changed.
  void SetOutput(double AOutput);

  double FSpeed = 0;
  double FTargetValue = 0;
  double FOutputValue = 0;
};

} // namespace Korvane
