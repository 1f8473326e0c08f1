// Flip-flops. TQBBasicFlipFlop holds the pins: Set and Reset levels, the
// output and inverted output (stored 0 and 1 before the first calculation,
// both sent when the diagram starts: Loaded, outside the designer) and a
// clock that takes levels and ticks; every change of Set or Reset, every
// tick and (in the basic flip-flop) every clock level recomputes the outputs.
// TQBBasicEdgeFlipFlop reacts to clock levels only on a rising (cmRising) or
// falling (cmFalling) change; a tick always counts.
//
// TQBTFlipFlop: on a clock event the output toggles where T has a 1 bit (all
// bits while T is unconnected); the output takes T's width, and a 1-bit T
// spreads over every bit. A 0-bit T toggles nothing and keeps the output's
// width. Set and Reset are levels applied on every calculation, Reset over
// Set. The inverted output is always the output's bitwise inverse.
// Triggers run in the delivering thread under the component's lock.
#pragma once

#include "QBStreamTypes.h"

namespace Korvane {

enum TQBClockMode : uint8_t { cmRising, cmFalling };

class TQBBasicFlipFlop : public TLockComponent {
  KV_CLASS(TQBBasicFlipFlop, TLockComponent)
public:
  explicit TQBBasicFlipFlop(TComponent* AOwner = nullptr);
  // A diagram that starts (loaded, not designing) sends both stored outputs.
  void Loaded() override;
  TRZBoolClockSinkPin* SetPin() const { return FSetPin.Get(); }
  TRZBoolClockSinkPin* ResetPin() const { return FResetPin.Get(); }
  TQBRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TQBRZBinarySourcePin* InvertedOutputPin() const { return FInvertedOutputPin.Get(); }
  TRZBoolClockSinkPin* ClockPin() const { return FClockPin.Get(); }

protected:
  virtual void OnSetEvent(TRZBasicPin* APin);
  virtual void OnClockDataChange(bool AValue);
  virtual void OnClockEvent();
  virtual void CalculateOutput(TRZBasicPin* APin) = 0;

  Ref<TRZBoolClockSinkPin> FSetPin;
  Ref<TRZBoolClockSinkPin> FResetPin;
  Ref<TQBRZBinarySourcePin> FOutputPin;
  Ref<TQBRZBinarySourcePin> FInvertedOutputPin;
  Ref<TRZBoolClockSinkPin> FClockPin;
  bool FOldClockValue = false;
};

class TQBBasicEdgeFlipFlop : public TQBBasicFlipFlop {
  KV_CLASS(TQBBasicEdgeFlipFlop, TQBBasicFlipFlop)
public:
  using TQBBasicFlipFlop::TQBBasicFlipFlop;
  TQBClockMode ClockMode() const { return FLock->GetAccess()->Getter(FClockMode); }
  void SetClockMode(TQBClockMode AValue) { FLock->GetAccess()->Setter(FClockMode, AValue); }

protected:
  void OnClockDataChange(bool AValue) override;
  TQBClockMode FClockMode = cmRising;
};

class TQBTFlipFlop : public TQBBasicEdgeFlipFlop {
  KV_CLASS(TQBTFlipFlop, TQBBasicEdgeFlipFlop)
public:
  explicit TQBTFlipFlop(TComponent* AOwner = nullptr);
  TQBRZBinarySinkPin* TInputPin() const { return FTInputPin.Get(); }

protected:
  void CalculateOutput(TRZBasicPin* APin) override;

private:
  Ref<TQBRZBinarySinkPin> FTInputPin;
};
namespace QBTFlipFlop {
void RegisterPkg();
}

} // namespace Korvane
