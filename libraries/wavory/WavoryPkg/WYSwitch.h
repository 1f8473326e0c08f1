// TWYSwitch: passes a stream of any of the four kinds through while Enabled,
// and holds its data back while not, without stopping the stream downstream.
// - Buffers: sent on while enabled, as buffers of the kind the stream type of
//   their operation names (sharing the samples); dropped while disabled (and
//   until the start of a turn-on has gone) and for any other stream type.
// - A start-sample-rate is passed on while enabled; while disabled it is
//   held back, and sent (with the last incoming rate) when the switch is
//   turned on. With ResetOnEnable every turn-on sends a start-sample-rate
//   with the last incoming rate. Both only while the incoming stream runs
//   (from its start to its stop): a turn-on after the stop sends nothing.
//   Turning off sends nothing. The start of a
//   turn-on goes after the lock is left; a start or stop arriving while it
//   goes is sent after it (the later of the two).
// - Stop, start-pump and pump requests are always passed on; anything else
//   arriving on the input is dropped.
// - The input is the output's data-type source from the switch's creation;
//   a stop takes it out, a start that is passed on puts it back.
// - From downstream: upstream through the input while it is connected, else
//   handled as if it had arrived on the input.
// Operations are handled on the delivering thread under the component's
// lock; the setters take the same lock, and the start sent at a turn-on goes
// on once it is left.
#pragma once

#include <atomic>

#include "Korvane.Types.h"
#include "WYDataPins.h"

namespace Korvane {

class TWYSwitch : public TLockComponent {
  KV_CLASS(TWYSwitch, TLockComponent)
public:
  explicit TWYSwitch(TComponent* AOwner = nullptr);
  TWYRZIntegerRealComplexBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZIntegerRealComplexBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  bool ResetOnEnable() const { return FLock->GetAccess()->Getter(FResetOnEnable); }
  void SetResetOnEnable(bool AValue) { FLock->GetAccess()->Setter(FResetOnEnable, AValue); }

protected:
  TRZNotifyResult InputDispatch(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation);
  // Passes AStart on, the input being the output's data-type source again.
  TRZNotifyResult PassStart(const Ref<IRZNotifyOperation>& AStart);

  Ref<TWYRZIntegerRealComplexBinarySinkPin> FInputPin;
  Ref<TWYRZIntegerRealComplexBinarySourcePin> FOutputPin;
  bool FEnabled = true;
  bool FResetOnEnable = false;
  double FSampleRate = 0;
  TGUID FStreamType{};
  bool FStartHeldBack = false;
  bool FStreamRunning = false; // a start-sample-rate has come in, and no stop since
  // Under the lock: the start of a turn-on, then the next operation to go
  // after it (a stop that came meanwhile, or a start asked again), or nil
  // when nothing follows (the turn-on is over).
  Ref<IRZNotifyOperation> TakeStart();
  Ref<IRZNotifyOperation> NextAfterStart();

  // The start of a turn-on is on its way (sent outside the lock): buffers
  // arriving meanwhile are dropped, a start or a stop goes after it.
  std::atomic<bool> FStartGoing{false};
  Ref<IRZNotifyOperation> FStopAfterStart;
};

namespace WYSwitch {
void RegisterPkg();
}

} // namespace Korvane
