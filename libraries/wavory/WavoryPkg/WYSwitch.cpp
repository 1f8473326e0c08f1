#include "WYSwitch.h"

#include <utility>

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYAnyStreamFilter.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYSwitch)
KV_PUBLISHED(TWYSwitch) {
  Published.Unit("WYSwitch")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYSwitch::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TWYSwitch::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Enabled", &TWYSwitch::Enabled, &TWYSwitch::SetEnabled)
      .Default(true)
      .Property("ResetOnEnable", &TWYSwitch::ResetOnEnable, &TWYSwitch::SetResetOnEnable)
      .Default(false);
}

TWYSwitch::TWYSwitch(TComponent* AOwner) : TLockComponent(AOwner) {
  Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TWYRZIntegerRealComplexBinarySourcePin::Create(
      this, lock, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) -> TRZNotifyResult {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)AState;
        TRZNotifyResult result = false;
        FLock->GetAccess()->Execute([&] {
          FStreamType = ADataType;
          result = FInputPin->IsConnected() ? FInputPin->Notify(AOperation) : InputDispatch(ADataType, AOperation);
        });
        return result;
      }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TWYRZIntegerRealComplexBinarySinkPin::Create(
      this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)AState;
        return InputDispatch(ADataType, AOperation);
      }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FOutputPin->AddDataTypeSource(FInputPin.Get());
}

TRZNotifyResult TWYSwitch::PassStart(const Ref<IRZNotifyOperation>& AStart) {
  FStartHeldBack = false;
  FOutputPin->AddDataTypeSource(FInputPin.Get());
  return FOutputPin->Notify(AStart);
}

TRZNotifyResult TWYSwitch::InputDispatch(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation) {
  // Freed, the switch lets its output go before its input parts its wires: a
  // stream source's stop arriving then has nowhere to go.
  if (!FOutputPin) return false;
  TRZNotifyResult result = false;
  FLock->GetAccess()->Execute([&] {
    FStreamType = ADataType;
    if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
      FSampleRate = start->SampleRate;
      FStreamRunning = true;
      if (!FEnabled || FStartGoing) {
        // Disabled, or a turn-on's start is on its way: this one follows it.
        FStartHeldBack = true;
        FStopAfterStart = nullptr;
        return;
      }
      result = PassStart(AOperation);
    } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
      // The stream has ended: a start held back belongs to it.
      FStreamRunning = false;
      FStartHeldBack = false;
      if (FStartGoing) {
        FStopAfterStart = AOperation;
        return;
      }
      FOutputPin->RemoveDataTypeSource(FInputPin.Get());
      result = FOutputPin->Notify(AOperation);
    } else if (RZIsOperation<TRZStartPumpOperation>(AOperation) || RZIsOperation<TRZPumpRequestOperation>(AOperation)) {
      result = FOutputPin->Notify(AOperation);
    } else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      TWYStreamKind kind;
      if (!FEnabled || FStartGoing || !supplied->Value || !WYStreams::KindOf(ADataType, kind)) return;
      result = FOutputPin->SubmitBuffer(Ref<IWYData>(WYStreams::ShareAs(kind, supplied->Value)));
    }
  });
  return result;
}

Ref<IRZNotifyOperation> TWYSwitch::TakeStart() {
  FStartHeldBack = false;
  FOutputPin->AddDataTypeSource(FInputPin.Get());
  return TRZStartSampleRateOperation::Create(FSampleRate);
}

Ref<IRZNotifyOperation> TWYSwitch::NextAfterStart() {
  if (Ref<IRZNotifyOperation> stop = std::exchange(FStopAfterStart, nullptr)) {
    FOutputPin->RemoveDataTypeSource(FInputPin.Get());
    return stop;
  }
  if (FEnabled && FStartHeldBack) return TakeStart();
  FStartGoing = false;
  return nullptr;
}

void TWYSwitch::SetEnabled(bool AValue) {
  // The start goes on once the lock is left: the switch may sit in a loop of
  // wires whose data comes into it on another thread, holding the lock of a
  // component the start reaches. What arrives meanwhile waits for it: no
  // buffer goes before it, and a start or stop that came goes after it.
  Ref<IRZNotifyOperation> next;
  FLock->GetAccess()->Setter(FEnabled, AValue, [&] {
    // Only while the incoming stream runs: after its stop a start would
    // start what follows for a stream that sends nothing more.
    if (!FEnabled || !FStreamRunning || !(FResetOnEnable || FStartHeldBack)) return;
    if (FStartGoing) {
      FStartHeldBack = true; // another turn-on's start is on its way: this one follows it
      return;
    }
    FStartGoing = true;
    next = TakeStart();
  });
  while (next) {
    try {
      FOutputPin->Notify(next);
    } catch (...) {
      FLock->ExecuteWrite([this] { FStopAfterStart = nullptr; });
      FStartGoing = false;
      throw;
    }
    next = nullptr;
    // Refused, the switch goes: nothing follows.
    if (!FLock->ExecuteWrite([&] { next = NextAfterStart(); })) FStartGoing = false;
  }
}

KV_REGISTER_PKG(WYSwitch::RegisterPkg)
void WYSwitch::RegisterPkg() { RegisterComponents({TWYSwitch::ClassInfo()}); }

} // namespace Korvane
