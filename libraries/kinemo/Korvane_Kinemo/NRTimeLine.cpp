#include "NRTimeLine.h"

#include "Korvane.Categories.Kinemo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// String channel

KV_NR_VALUE_TYPE_IMPL(String, "NRTimeLine", "String", String(), )

// ---------------------------------------------------------------------------
// Event channel

KV_CLASS_IMPL(TNRTimeLineEventChannel)
KV_PUBLISHED(TNRTimeLineEventChannel) {
  Published.Unit("NRTimeLine")
      .Attr<NameAttribute>("Event")
      .Attr<CategoryAttribute>(TValuesCollectionsItemCategory::ClassInfo())
      .Attr<RZPinGroupAttribute>(TNRTimeLineEventChannel::ClassInfo())
      .Property("OutputPin", &TNRTimeLineEventChannel::OutputPin, &TNRTimeLineEventChannel::SetOutputPin)
      .Property("Periods", &TNRTimeLineEventChannel::Periods, &TNRTimeLineEventChannel::SetPeriods)
      .Property("Synchronize", &TNRTimeLineEventChannel::Synchronize, &TNRTimeLineEventChannel::SetSynchronize)
      .Default(false);
}

TNRTimeLineEventChannel::TNRTimeLineEventChannel(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                                 const TProc<>& AOnChange)
    : TNRTimeLineChannel(AOwnerProperty, ALock, AOnChange),
      FOutputPin(TRZClockSourcePin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))), FPeriods(this, FLock) {}

void TNRTimeLineEventChannel::BeforeDestruction() {
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TNRTimeLineEventChannel::Reset() {
  for (int32_t i = 0; i < FPeriods->GetCount(); ++i)
    if (auto* period = dynamic_cast<TNRTimeLineEventPeriod*>(FPeriods->GetItem(i))) period->Reset();
}

bool TNRTimeLineEventChannel::DoAnimation(double ATime) {
  const int32_t count = FPeriods->GetCount();
  if (count == 0) return false;
  // The pulses go once the walk is over: a receiver may edit the periods, or
  // free this channel (the pin is held for the rest of them).
  int32_t pulses = 0;
  bool inside = false;
  for (int32_t i = 0; i < count; ++i) {
    TNRBasicTimeLineEventPeriod* period = FPeriods->GetItem(i);
    const double interval = period->IntervalNoLock();
    if (interval > ATime) {
      inside = true;
      break;
    }
    ATime -= interval;
    auto* event = dynamic_cast<TNRTimeLineEventPeriod*>(period);
    if (event && event->SignalEvent()) ++pulses;
  }
  if (FSynchronize) {
    TRZClockSourcePin* pin = FOutputPin.Get();
    for (int32_t i = 0; i < pulses; ++i) MainThreadExecute(this, false, [pin] { pin->Clock(1); }, false);
  } else {
    // A receiver that raises loses none of the step's other pulses (their
    // periods have fired for good): the first failure goes on after them,
    // later ones are reported.
    const Ref<TRZClockSourcePin> pin = FOutputPin;
    std::exception_ptr failure;
    for (int32_t i = 0; i < pulses; ++i) try {
        pin->Clock(1);
      } catch (...) {
        if (!failure) failure = std::current_exception();
        else ReportException(std::current_exception());
      }
    if (failure) std::rethrow_exception(failure);
  }
  return inside;
}

// ---------------------------------------------------------------------------
// The time line

KV_CLASS_IMPL(TNRTimeLine)
KV_PUBLISHED(TNRTimeLine) {
  Published.Unit("NRTimeLine")
      .Attr<CategoryAttribute>(TKinemoToolbarCategory::ClassInfo())
      .Property("Channels", &TNRTimeLine::Channels, &TNRTimeLine::SetChannels)
      .Property("Loop", &TNRTimeLine::Loop, &TNRTimeLine::SetLoop)
      .Default(false)
      .Property("OnEnd", &TNRTimeLine::OnEnd, &TNRTimeLine::SetOnEnd);
}

bool TNRTimeLine::WalkChannels(const TKeepAlive& AAlive, const std::function<void(TNRTimeLineChannel*)>& AStep) {
  for (int32_t i = 0; i < FChannels->GetCount();) {
    TNRTimeLineChannel* channel = FChannels->GetItem(i);
    AStep(channel);
    if (AAlive.Freed()) return false;
    // A receiver may have removed channels (this one too): go on with the
    // one after it, which is at its place when it went.
    if (i < FChannels->GetCount() && FChannels->GetItem(i) == channel) ++i;
    else if (const int32_t at = FChannels->IndexOf(channel); at >= 0) i = at + 1;
  }
  return true;
}

void TNRTimeLine::Reset() {
  const TKeepAlive alive(this);
  FLock->ExecuteWrite([&] {
    ++FResets;
    FCurrentTime = 0;
    WalkChannels(alive, [](TNRTimeLineChannel* AChannel) { AChannel->Reset(); });
  });
}

void TNRTimeLine::DoAnimation() {
  // A receiver of a step (a pulse that closes the form) may free the time
  // line: the step then ends with that channel's.
  const TKeepAlive alive(this);
  bool running = false;
  bool whole = true;
  uint64_t resets = 0;
  std::exception_ptr failure;
  {
    Ref<ILockSection> hold = FLock->ReadLock();
    if (!hold) return;
    resets = FResets;
    FCurrentTime = static_cast<double>(FCurrentTime + 0.01L);
    whole = WalkChannels(alive, [&](TNRTimeLineChannel* AChannel) {
      // A channel whose step raises (a receiver of its output that fails)
      // keeps the others from none of theirs; it counts as still playing.
      try {
        if (AChannel->DoAnimation(FCurrentTime)) running = true;
      } catch (...) {
        running = true;
        if (!failure) failure = std::current_exception();
        else ReportException(std::current_exception());
      }
    });
  }
  // The first failure goes on once every channel had its step.
  if (failure) std::rethrow_exception(failure);
  if (!whole) return;
  // Started again meanwhile (by a receiver of this step, or by OnEnd): the
  // new round plays on; the end of the old one neither loops nor stops it.
  auto restarted = [this, resets] {
    bool again = false;
    FLock->ExecuteRead([&] { again = FResets != resets && FEnabled; });
    return again;
  };
  if (running || restarted()) return;
  // An OnEnd that raises still ends the round, then its failure goes on:
  // left playing, the time line would end, and raise, at every step after.
  // An OnEnd that frees the time line ends the step: its event is the last.
  std::exception_ptr endFailure;
  try {
    if (TNotifyEvent event = OnEnd()) event(this);
  } catch (...) {
    endFailure = std::current_exception();
  }
  if (!alive.Freed() && !restarted()) {
    if (Loop()) Reset();
    else Stop();
  }
  if (endFailure) std::rethrow_exception(endFailure);
}

// ---------------------------------------------------------------------------
// Registration

KV_REGISTER_PKG(NRTimeLine::RegisterPkg)
void NRTimeLine::RegisterPkg() { RegisterComponents({TNRTimeLine::ClassInfo()}); }

namespace {
struct TNRTimeLineRegistration {
  TNRTimeLineRegistration() {
    RegisterCollectionItemClasses(
        {TNRTimeLineStringChannel::ClassInfo(),          TNRTimeLineEventChannel::ClassInfo(),
         TNRTimeLineStringValuePeriod::ClassInfo(),      TNRTimeLineEventPeriod::ClassInfo(),
         TNRTimeLineAlphaColorChannel::ClassInfo(),      TNRTimeLineAlphaColorLinearPeriod::ClassInfo(),
         TNRTimeLineAlphaColorValuePeriod::ClassInfo(),  TNRTimeLineAlphaColorCubicSplinePeriod::ClassInfo(),
         TNRTimeLineBooleanChannel::ClassInfo(),         TNRTimeLineBooleanValuePeriod::ClassInfo(),
         TNRTimeLineColorChannel::ClassInfo(),           TNRTimeLineColorLinearPeriod::ClassInfo(),
         TNRTimeLineColorValuePeriod::ClassInfo(),       TNRTimeLineColorCubicSplinePeriod::ClassInfo(),
         TNRTimeLineSingleChannel::ClassInfo(),          TNRTimeLineSingleLinearPeriod::ClassInfo(),
         TNRTimeLineSingleValuePeriod::ClassInfo(),      TNRTimeLineSingleCubicSplinePeriod::ClassInfo(),
         TNRTimeLineRealChannel::ClassInfo(),            TNRTimeLineRealLinearPeriod::ClassInfo(),
         TNRTimeLineRealValuePeriod::ClassInfo(),        TNRTimeLineRealCubicSplinePeriod::ClassInfo(),
         TNRTimeLineIntegerChannel::ClassInfo(),         TNRTimeLineIntegerLinearPeriod::ClassInfo(),
         TNRTimeLineIntegerValuePeriod::ClassInfo(),     TNRTimeLineIntegerCubicSplinePeriod::ClassInfo(),
         TNRTimeLineDateTimeChannel::ClassInfo(),        TNRTimeLineTimeChannel::ClassInfo(),
         TNRTimeLineDateChannel::ClassInfo(),            TNRTimeLineDateTimeLinearPeriod::ClassInfo(),
         TNRTimeLineDateTimeValuePeriod::ClassInfo(),    TNRTimeLineDateTimeCubicSplinePeriod::ClassInfo(),
         TNRTimeLineTimeLinearPeriod::ClassInfo(),       TNRTimeLineTimeValuePeriod::ClassInfo(),
         TNRTimeLineTimeCubicSplinePeriod::ClassInfo(),  TNRTimeLineDateLinearPeriod::ClassInfo(),
         TNRTimeLineDateValuePeriod::ClassInfo(),        TNRTimeLineDateCubicSplinePeriod::ClassInfo()});
    // The spline points a stored time line names.
    RegisterClasses({TNRTimeLineRealCubicSplinePoint::ClassInfo(), TNRTimeLineSingleCubicSplinePoint::ClassInfo(),
                     TNRTimeLineIntegerCubicSplinePoint::ClassInfo(), TNRTimeLineDateTimeCubicSplinePoint::ClassInfo(),
                     TNRTimeLineDateCubicSplinePoint::ClassInfo(), TNRTimeLineTimeCubicSplinePoint::ClassInfo(),
                     TNRTimeLineColorCubicSplinePoint::ClassInfo(), TNRTimeLineAlphaColorCubicSplinePoint::ClassInfo()});
  }
} gUnitRegistration;
} // namespace

} // namespace Korvane
