// TMZPidController ("PID Controller"): a proportional-integral-derivative
// controller. Every value on InputPin runs Process; every clock on ClockPin
// runs it again with the last measured value while Enabled; a change of
// Target runs it at once with the last measured value (also while disabled).
// Process computes under the component's write lock, one step of length 1
// per call: e = Target - x, I = accumulator + e (0, and the accumulator
// reset, while loading or designing), D = e - last error; pmIdeal
// u = Kp e + Ki I + Kd D, pmStandard u = Kp (e + I / Ki + Kd D), where an
// Integral of 0 means no integral term. The result goes to OutputPin with the
// range Min..Max, unclamped. While disabled, and for a measured value that
// is NaN or infinite (which would leave the integral at NaN or infinity for
// good), nothing changes, not even the last measured value, and the last
// result is sent again; so too where e is NaN or infinite (a NaN or
// infinite Target) or where the integral would overflow to infinity, except
// that the measured value is kept. The Clock settings are stored, not used.
#pragma once

#include "Korvane.Types.h"
#include "RZValuePins.h"

namespace Korvane {

enum TMZPidMode : uint8_t { pmIdeal, pmStandard };
enum TMZTimeMode : uint8_t { tmSampleRate, tmSystemTime };

class TMZPidClock : public TLockPersistent {
  KV_CLASS(TMZPidClock, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  double SampleRate() const { return FLock->GetAccess()->Getter(FSampleRate); }
  void SetSampleRate(double AValue) { FLock->GetAccess()->Setter(FSampleRate, AValue); }
  TMZTimeMode TimeMode() const { return FLock->GetAccess()->Getter(FTimeMode); }
  void SetTimeMode(TMZTimeMode AValue) { FLock->GetAccess()->Setter(FTimeMode, AValue); }

private:
  double FSampleRate = 1000;
  TMZTimeMode FTimeMode = tmSampleRate;
};

class TMZPidController : public TLockComponent {
  KV_CLASS(TMZPidController, TLockComponent)
public:
  explicit TMZPidController(TComponent* AOwner = nullptr);

  TRZRealSinkPin* InputPin() const { return FInputPin.Get(); }
  TRZRealRangedSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZClockMultiSinkPin* ClockPin() const { return FClockPin.Get(); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }
  TMZPidMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TMZPidMode AValue) { FLock->GetAccess()->Setter(FMode, AValue); }
  double Target() const { return FLock->GetAccess()->Getter(FTarget); }
  void SetTarget(double AValue);
  double Proportinal() const { return FLock->GetAccess()->Getter(FProportinal); }
  void SetProportinal(double AValue) { FLock->GetAccess()->Setter(FProportinal, AValue); }
  double Integral() const { return FLock->GetAccess()->Getter(FIntegral); }
  void SetIntegral(double AValue) { FLock->GetAccess()->Setter(FIntegral, AValue); }
  double Derivative() const { return FLock->GetAccess()->Getter(FDerivative); }
  void SetDerivative(double AValue) { FLock->GetAccess()->Setter(FDerivative, AValue); }
  double Min() const { return FLock->GetAccess()->Getter(FMin); }
  void SetMin(double AValue) { FLock->GetAccess()->Setter(FMin, AValue); }
  double Max() const { return FLock->GetAccess()->Getter(FMax); }
  void SetMax(double AValue) { FLock->GetAccess()->Setter(FMax, AValue); }
  TMZPidClock* Clock() const { return FClock.Get(); }
  void SetClock(TMZPidClock* AValue) { FClock->Assign(AValue); }

  // One step with measured value AValue: computed, sent with the range, answered.
  double Process(double AValue);
  double ProcessPID(double AValue);

private:
  Ref<TRZRealSinkPin> FInputPin;
  Ref<TRZRealRangedSourcePin> FOutputPin;
  Ref<TRZClockMultiSinkPin> FClockPin;
  bool FEnabled = true;
  TMZPidMode FMode = pmIdeal;
  double FTarget = 0;
  double FProportinal = 0.3;
  double FIntegral = 0;
  double FDerivative = 0;
  double FMin = -100;
  double FMax = 100;
  TOwnedMember<TMZPidClock> FClock{this, FLock};
  double FLastError = 0;
  double FLastValue = 0;
  double FLastResult = 0;
  double FAccumulator = 0;
};

namespace MZPidController {
void RegisterPkg();
}

} // namespace Korvane
