#include "MZPidController.h"

#include <cmath>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TMZPidMode) { Published.Names({"pmIdeal", "pmStandard"}); }
KV_PUBLISHED_TYPE(TMZTimeMode) { Published.Names({"tmSampleRate", "tmSystemTime"}); }

KV_CLASS_IMPL(TMZPidClock)
KV_PUBLISHED(TMZPidClock) {
  using C = TMZPidClock;
  Published.Unit("MZPidController")
      .Property("SampleRate", &C::SampleRate, &C::SetSampleRate)
      .Default(1000.0)
      .Attr<MinValueAttribute>(0.0)
      .Property("TimeMode", &C::TimeMode, &C::SetTimeMode)
      .Default(tmSampleRate);
}

KV_CLASS_IMPL(TMZPidController)
KV_PUBLISHED(TMZPidController) {
  using P = TMZPidController;
  Published.Unit("MZPidController")
      .Attr<CategoryAttribute>(TReguloControllersControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("PID Controller")
      .Property("InputPin", &P::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &P::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ClockPin", &P::ClockPin)
      .Property("Enabled", &P::Enabled, &P::SetEnabled)
      .Default(true)
      .Property("Mode", &P::Mode, &P::SetMode)
      .Default(pmIdeal)
      .Property("Target", &P::Target, &P::SetTarget)
      .Default(0.0)
      .Property("Proportinal", &P::Proportinal, &P::SetProportinal)
      .Default(0.3)
      .Property("Integral", &P::Integral, &P::SetIntegral)
      .Default(0.0)
      .Property("Derivative", &P::Derivative, &P::SetDerivative)
      .Default(0.0)
      .Property("Min", &P::Min, &P::SetMin)
      .Default(-100.0)
      .Property("Max", &P::Max, &P::SetMax)
      .Default(100.0)
      .Property("Clock", &P::Clock, &P::SetClock);
}

TMZPidController::TMZPidController(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FInputPin = TRZRealSinkPin::Create(this, lock, [this](TRZBasicPin*, const double& AValue, bool) { Process(AValue); });
  FInputPin->SetName("InputPin");
  FOutputPin = TRZRealRangedSourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FClockPin = TRZClockMultiSinkPin::Create(this, lock, TRZClockEvent([this](TRZBasicPin*) {
                                             Ref<ILockSection> hold = FLock->WriteLock();
                                             if (hold && FEnabled) Process(FLastValue);
                                           }));
  FClockPin->SetName("ClockPin");
}

void TMZPidController::SetTarget(double AValue) {
  if (FLock->GetAccess()->Setter(FTarget, AValue)) {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (hold) Process(FLastValue);
  }
}

double TMZPidController::ProcessPID(double AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!FEnabled) return FLastResult;
  // A NaN or infinite measurement is no measurement: taken into the sum it
  // would hold the integral (and so every later result) at NaN or infinity
  // for good, so the step is not taken and the last result stands.
  if (!std::isfinite(AValue)) return FLastResult;
  FLastValue = AValue;
  const double e = FTarget - AValue;
  // So is a NaN or infinite set point (or one too far off the measurement to
  // subtract): the integral stays whole for when the set point is put right.
  if (!std::isfinite(e)) return FLastResult;
  const bool still = ComponentState().Contains(csDesigning) || IsLoadingInChain();
  const double i = still ? 0 : FAccumulator + e;
  // Nor is a step whose sum overflows: an infinite integral never comes back
  // (and a zero Ki times it is NaN), so the sum stays as it was.
  if (!std::isfinite(i)) return FLastResult;
  FAccumulator = i;
  const double d = e - FLastError;
  double u;
  if (FMode == pmIdeal)
    u = FProportinal * e + FIntegral * i + FDerivative * d;
  else
    // An Integral of 0 is no integral term, not a division by zero.
    u = FProportinal * (e + (FIntegral != 0 ? i / FIntegral : 0) + FDerivative * d);
  FLastError = e;
  FLastResult = u;
  return u;
}

double TMZPidController::Process(double AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  const double u = ProcessPID(AValue);
  FOutputPin->SubmitValueRange(u, FMin, FMax);
  return u;
}

KV_REGISTER_PKG(MZPidController::RegisterPkg)
void MZPidController::RegisterPkg() { RegisterComponents({TMZPidController::ClassInfo()}); }

} // namespace Korvane
