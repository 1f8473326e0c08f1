/*
 * Turns clock ticks into numbers: one component keeps a running total, the other reports how many
 * ticks fell into a measuring period. Ticks enter through OnClockEvent, and results leave through
 * PXReportResult, which is handed both the OnResult handler and the step that sets the output pin.
 * In the meter, ticks raise FCount, while IntPump, reached from the internal clock, the external
 * pin or Pump, reads and clears it. FLock guards the settings and the making and release of the
 * internal clock; the counts have guards of their own.
 */
#include "PXMeasurement.h"

#include "Korvane.Design.Components.h"
#include "Korvane.Threads.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPXCounter)
KV_CLASS_IMPL(TPXFrequencyMeter)

KV_PUBLISHED(TPXCounter) {
  Published.Unit("PXCounter")
      .Attr<CategoryAttribute>(TPulsaryMeasurementToolbarCategory::ClassInfo())
      .Property("OnResult", &TPXCounter::OnResult, &TPXCounter::SetOnResult)
      .Default(nullptr)
      .Property("OutputPin", &TPXCounter::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("SynchronizeType", &TPXCounter::SynchronizeType, &TPXCounter::SetSynchronizeType)
      .Default(stSingleBuffer);
}
KV_PUBLISHED(TPXFrequencyMeter) {
  Published.Unit("PXFrequencyMeter")
      .Attr<CategoryAttribute>(TPulsaryMeasurementToolbarCategory::ClassInfo())
      .Property("ClockSource", &TPXFrequencyMeter::ClockSource, &TPXFrequencyMeter::SetClockSource)
      .Default(csAuto)
      .Property("Averaging", &TPXFrequencyMeter::Averaging, &TPXFrequencyMeter::SetAveraging)
      .Property("OutputPin", &TPXFrequencyMeter::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ExternalClockPin", &TPXFrequencyMeter::ExternalClockPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OnResult", &TPXFrequencyMeter::OnResult, &TPXFrequencyMeter::SetOnResult)
      .Default(nullptr)
      .Property("SynchronizeType", &TPXFrequencyMeter::SynchronizeType, &TPXFrequencyMeter::SetSynchronizeType)
      .Default(stSingleBuffer);
}

// ---------------------------------------------------------------------------
// TPXCounter

TPXCounter::TPXCounter(TComponent* AOwner) : TPXBasicClockedSynchronizedFilter<int64_t>(AOwner) {
  FOutputPin = TRZInt64SourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FOutputPin->SetName("OutputPin");
}

void TPXCounter::OnClockEvent(TRZBasicPin*) {
  if (!FEnabled) return;
  int64_t n;
  {
    // n carries this tick's own value out of the section: reading FCount again for the report
    // could give a later tick's count or the 0 of a Reset. The report runs after the section is
    // left, so it never holds up Count or Reset.
    TCriticalSectionLock guard(FCountSection);
    // The sum is made unsigned because signed overflow is undefined in C++.
    FCount = n = int64_t(uint64_t(FCount) + 1); // wraps from the largest to the smallest
  }
  PXReportResult(FSyncQueue, this, FOnResult, n, [&] { FOutputPin->SetValue(n); });
}

KV_REGISTER_PKG(PXCounter::RegisterPkg)
void PXCounter::RegisterPkg() { RegisterComponents({TPXCounter::ClassInfo()}); }

// ---------------------------------------------------------------------------
// TPXFrequencyMeter

TPXFrequencyMeter::TPXFrequencyMeter(TComponent* AOwner)
    : TPXBasicClockedSynchronizedFilter<double>(AOwner), FAveraging(this, FLock) {
  FCount.Init();
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TRZRealSourcePin::Create(this, lock);
  FOutputPin->SetName("OutputPin");
  FExternalClockPin = TRZClockMultiSinkPin::Create(
      this, lock,
      [this](TRZBasicPin*) {
        if (ClockIsExternal()) IntPump();
      },
      [this](TRZBasicPin* APin, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
             TRZNotifyState AState) {
        if (!AState.Contains(nsQuery) && !RZIsOperation<TRZClockOperation>(AOperation)) AnswerClockNeeded(APin);
        return TRZNotifyResult(false);
      });
  FExternalClockPin->SetName("ExternalClockPin");
  FOutputPin->AddFunctionSource(FExternalClockPin.Get());
}

void TPXFrequencyMeter::BeforeDestruction() {
  // The clock's callback holds a bare this, so the clock is let go before the base class begins
  // its own teardown.
  ReleaseClock();
  inherited::BeforeDestruction();
}

bool TPXFrequencyMeter::ClockIsExternal() const {
  switch (ClockSource()) {
  case csExternal:
    return true;
  case csInternal:
    return false;
  default:
    // csAuto follows the wiring, asked afresh at each call, so a wire joined or parted changes the
    // period's source with no setter called.
    return FExternalClockPin->IsConnected();
  }
}

void TPXFrequencyMeter::OnClockEvent(TRZBasicPin*) {
  if (!FEnabled) return;
  FCount.Execute([](int64_t& AValue) { ++AValue; });
  // No stream start made the period clock (a source that sends none, as an
  // event component or a watchdog; a meter enabled after the start): the
  // first tick counted makes it.
  if (!FClockGen) MakeClock();
}

void TPXFrequencyMeter::StartStream() {
  FCount.Execute([this](int64_t& AValue) {
    AValue = 0;
    FAveraging->Clear();
  });
  ChangeMode();
}

void TPXFrequencyMeter::ReleaseClock() {
  Ref<TWYClockGen> clock;
  Ref<ILockSection> stop = FLock->StopLock();
  clock = std::move(FClockGen);
  clock = nullptr; // a period closing meanwhile is refused the lock, so the thread ends
}

void TPXFrequencyMeter::ChangeMode() {
  if (IsDesigning()) return;
  // MakeClock leaves an existing clock alone, so without this release a stream start would keep
  // the old clock and its partly run period.
  ReleaseClock();
  MakeClock();
}

void TPXFrequencyMeter::MakeClock() {
  if (IsDesigning() || ComponentState().Contains(csDestroying)) return;
  Ref<ILockSection> hold = FLock->WriteLock();
  // FClockGen is tested again under the write lock, so two ticks that both found no clock make
  // only one.
  if (!hold || !FEnabled || FClockGen || ClockIsExternal()) return;
  // The period is in units of 100 ns: 10000000 of them are one second.
  FClockGen = TWYClockGen::Create(static_cast<TObject*>(this), int64_t(10000000), TProc<>([this] {
    // A failure must not end the clock's thread, and the measuring with it.
    // Switched to an external clock meanwhile (ClockSource, or a wire joined
    // to ExternalClockPin under csAuto), it closes no period: those ticks do.
    try {
      if (!ClockIsExternal()) IntPump();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }));
}

void TPXFrequencyMeter::Pump() {
  Ref<ILockSection> hold = FLock->WriteLock();
  // The lock is held from the test into IntPump, which takes it again on the same thread, so
  // ClockSource cannot be switched in between.
  if (hold && FEnabled && ClockIsExternal()) IntPump();
}

void TPXFrequencyMeter::IntPump() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold || !FEnabled) return;
  double f = 0;
  // Reading and clearing are one step, so a tick falls into this period or the next and is neither
  // lost nor counted twice. With averaging over 2 periods, counts of 4, 2 and 0 report 4, 3 and 1.
  FCount.Execute([&](int64_t& AValue) {
    f = FAveraging->AddElement(double(AValue));
    AValue = 0;
  });
  PXReportResult(FSyncQueue, this, FOnResult, f, [&] { FOutputPin->SetValue(f); });
}

KV_REGISTER_PKG(PXFrequencyMeter::RegisterPkg)
void PXFrequencyMeter::RegisterPkg() { RegisterComponents({TPXFrequencyMeter::ClassInfo()}); }

} // namespace Korvane
