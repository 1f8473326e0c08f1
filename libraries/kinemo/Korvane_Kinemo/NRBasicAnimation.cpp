#include "NRBasicAnimation.h"

#include "System.KeepAlive.h"

namespace Korvane {

KV_CLASS_IMPL(TNRBasicAnimation)
KV_PUBLISHED(TNRBasicAnimation) {
  Published.Unit("NRBasicAnimation")
      .Property("Enabled", &TNRBasicAnimation::Enabled, &TNRBasicAnimation::SetEnabled)
      .Default(true)
      .Property("OnStop", &TNRBasicAnimation::OnStop, &TNRBasicAnimation::SetOnStop);
}

void TNRBasicAnimation::SetEnabled(bool AValue) {
  // Its stop's OnStop may free the component: kept until the setter is done.
  const TKeepAlive alive(this);
  FLock->GetAccess()->Setter(FEnabled, AValue, [this] {
    if (FEnabled) IntStart();
    else IntStop();
  });
}

bool TNRBasicAnimation::Subscribed() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return bool(FAnimationHandle);
}

void TNRBasicAnimation::CreateStart(bool AFromConstructor) {
  inherited::CreateStart(AFromConstructor);
  if (Enabled()) IntStart();
}

void TNRBasicAnimation::Loaded() {
  inherited::Loaded();
  Reset();
}

void TNRBasicAnimation::BeforeDestruction() {
  // It goes also when the stop raises (its reset's receiver fails): reported.
  try {
    IntStop();
  } catch (...) {
    ReportException(std::current_exception());
  }
  // Freed on another thread while the clock is inside a step: the step ends
  // first (also when the step itself ended the subscription).
  TProc<> last;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    last = std::move(FLastHandle);
    FLastHandle = nullptr;
  }
  if (last) TAnimationClock::Unsubscribe(last, true);
  inherited::BeforeDestruction();
}

void TNRBasicAnimation::IntStop() {
  // The subscription ends also when the reset raises (a receiver of a start
  // value that fails): left, the animation would play on while stopped. An
  // OnStop of the reset that frees the component ends the stop.
  const TKeepAlive alive(this);
  std::exception_ptr failure;
  try {
    Reset();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (!alive.Freed()) UnSubscribeTimer();
    return;
  }
  try {
    if (!alive.Freed()) UnSubscribeTimer();
  } catch (...) {
    ReportException(failure); // OnStop raised as well
    throw;
  }
  std::rethrow_exception(failure);
}

void TNRBasicAnimation::SubscribeTimer() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || FAnimationHandle || ComponentState().Contains(csDestroying)) return;
  FAnimationHandle = TAnimationClock::Subscribe([this] { DoAnimation(); });
  FLastHandle = FAnimationHandle;
}

void TNRBasicAnimation::UnSubscribeTimer() {
  TProc<> handle;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    handle = FAnimationHandle;
    FAnimationHandle = nullptr;
  }
  if (!handle || !TAnimationClock::Unsubscribe(handle)) return;
  if (TNotifyEvent event = OnStop()) event(this);
}

void TNRBasicAnimation::DoAnimation() { throw EAbstractError("Abstract Error"); }

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TNRBasicAnimationGen)
KV_PUBLISHED(TNRBasicAnimationGen) { Published.Unit("NRBasicAnimation"); }

void TNRBasicAnimationGen::Start() {
  FLock->ExecuteWrite([this] {
    SetEnabled(true);
    Reset();
  });
}

void TNRBasicAnimationGen::IntStart() {
  if (Subscribed() || ComponentState().Contains(csDesigning)) return;
  Reset();
  SubscribeTimer();
}

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TNRBasicAnimationFilter)
KV_PUBLISHED(TNRBasicAnimationFilter) {
  Published.Unit("NRBasicAnimation")
      .Property("InputPin", &TNRBasicAnimationFilter::InputPin)
      .Property("OutputPin", &TNRBasicAnimationFilter::OutputPin);
}

TNRBasicAnimationFilter::TNRBasicAnimationFilter(TComponent* AOwner) : TNRBasicAnimation(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  FInputPin = TRZRealSinkPin::Create(this, lock, [this](TRZBasicPin* APin, const double& AValue, bool AOnConnect) {
    ProcessInput(APin, AValue, AOnConnect);
  });
  FInputPin->SetName("InputPin");
  FOutputPin = TRZRealSourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
}

void TNRBasicAnimationFilter::ProcessInput(TRZBasicPin*, double, bool) { throw EAbstractError("Abstract Error"); }

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TNRBasicForceAnimation)
KV_PUBLISHED(TNRBasicForceAnimation) { Published.Unit("NRBasicAnimation"); }

void TNRBasicForceAnimation::SetOutput(double AOutput) {
  FOutputValue = AOutput;
  FOutputPin->SetValue(FOutputValue);
}

void TNRBasicForceAnimation::Reset() {
  // A receiver of the jump to the target may free the follower: nothing more
  // of it is done then.
  const TKeepAlive alive(this);
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    FSpeed = 0;
    SetOutput(FTargetValue);
  }
  if (!alive.Freed()) UnSubscribeTimer();
}

void TNRBasicForceAnimation::ProcessInput(TRZBasicPin*, double AValue, bool AOnConnect) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  FTargetValue = AValue;
  if (AOnConnect || !FEnabled || !std::isfinite(AValue)) Reset();
  else if (AValue != FOutputPin->GetValue()) SubscribeTimer();
}

} // namespace Korvane
