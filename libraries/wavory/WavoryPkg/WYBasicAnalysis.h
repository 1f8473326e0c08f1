// The measurement family: each block of real samples that reaches InputPin
// (a buffer, or a single or real value as a one-sample block) is reduced to
// one result by CalculateValue, on the delivering thread, and reported:
// - stNone: at once, on the delivering thread;
// - stSingleBuffer (default): the queue keeps only this result and the main
//   thread is asked to report what is queued, so a burst reports at most the
//   newest result still queued when the main thread runs;
// - stQueue: the result is appended and the main thread reports every queued
//   result, oldest first.
// After a switch to stNone, results still queued are reported on the main
// thread as before, and a new result queues behind them until none is left
// (then stNone reports at once again): no result overtakes an older one.
// A start or a stop on the input empties the queue, so no result of an
// earlier stream is reported after it. A block of no samples reports nothing.
// Reporting (ReportResult) holds the component's write lock; the lock is
// re-entrant, so an OnValueChange handler may set properties of its own
// component, or free it (results still queued are then dropped with it). A
// real result is sent on OutputPin and given to OnValueChange only when it
// differs (exactly) from the value the pin holds.
// Other operations reaching the input go to the output pins.
#pragma once

#include <atomic>

#include "Korvane.MainThread.h"
#include "RZValuePins.h"
#include "System.KeepAlive.h"
#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYRealQueue.h"
#include "WYTypes.h"

namespace Korvane {

class TWYBasicAnalysis : public TLockComponent {
  KV_CLASS(TWYBasicAnalysis, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  // Drops the reports still queued for the main thread.
  void BeforeDestruction() override;
  TWYSynchronizeType SynchronizeType() const { return FLock->GetAccess()->Getter(FSynchronizeType); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FLock->GetAccess()->Setter(FSynchronizeType, AValue); }

protected:
  TWYSynchronizeType FSynchronizeType = stSingleBuffer;
};

template <class T> class TWYTypedBasicAnalysis : public TWYBasicAnalysis {
  KV_CLASS_INLINE(TWYTypedBasicAnalysis, TWYBasicAnalysis)
public:
  explicit TWYTypedBasicAnalysis(TComponent* AOwner = nullptr) : TWYBasicAnalysis(AOwner) {
    FInputPin = TWYRZComboRealSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                              TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType,
                                                    (void)AState;
                                                return SinkDispatch(AOperation);
                                              }));
    FInputPin->SetName("InputPin");
    FInputPin->SetIgnoreUpstream(true);
  }
  TWYRZComboRealSinkPin* InputPin() const { return FInputPin.Get(); }
  // Results waiting for the main thread.
  int32_t QueuedResults() const { return FResultsQueue.GetCount(); }

  virtual T CalculateValue(const Ref<IWYRealBuffer>& ABuffer) = 0;
  virtual void ReportResult(const T& AValue) = 0;
  virtual TRZNotifyResult DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) = 0;

protected:
  TRZNotifyResult SinkDispatch(const Ref<IRZNotifyOperation>& AOperation) {
    if (RZIsOperation<TRZStartOperation>(AOperation) || RZIsOperation<TRZStopOperation>(AOperation)) {
      FResultsQueue.Clear();
      return false;
    }
    if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
      if (supplied->Value) Process(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(supplied->Value)));
      return false;
    }
    if (auto* single = RZOperationAs<TRZTypedSuppliedOperation<float>>(AOperation)) {
      Process(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(single->Value, 1)));
      return false;
    }
    if (auto* real = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) {
      Process(Ref<IWYRealBuffer>(TWYRealBuffer::CreateValue(real->Value, 1)));
      return false;
    }
    return DispatchOutputOperation(AOperation);
  }
  void Process(const Ref<IWYRealBuffer>& ABuffer) {
    if (ABuffer->GetSize() == 0) return;
    const T result = CalculateValue(ABuffer);
    switch (SynchronizeType()) {
      case stNone:
        // Results from before a switch that still wait (queued, or taken by a
        // report under way) go first: this one queues behind them.
        if (FResultsQueue.GetCount() == 0 && FReporting.load(std::memory_order_acquire) == 0) {
          ReportResult(result);
          return;
        }
        break;
      case stSingleBuffer: FResultsQueue.Clear(); break;
      case stQueue: break;
    }
    FResultsQueue.Add(result);
    MainThreadExecute(this, true, [this] { DoSyncNotify(); });
  }
  void DoSyncNotify() {
    // An OnValueChange that frees the meter ends the report: the meter's
    // memory stays until this returns, and nothing more of it is used.
    const TKeepAlive alive(this);
    T value;
    // Counted before the first take, so a value taken is never out of sight.
    FReporting.fetch_add(1, std::memory_order_acq_rel);
    while (!alive.Freed() && FResultsQueue.Pop(value)) ReportResult(value);
    FReporting.fetch_sub(1, std::memory_order_acq_rel);
  }

  Ref<TWYRZComboRealSinkPin> FInputPin;
  TWYTypedDataQueue<T> FResultsQueue;
  std::atomic<int32_t> FReporting{0}; // main-thread reports under way
};

// A block whose largest finite magnitude lies outside 2^-400 .. 2^400, where
// its squares or its sum may pass the ends of the double range, comes back
// divided by 2^AExponent (the largest magnitude's binary exponent), so that
// magnitude lies in 0.5 .. 1; any other block comes back as it is, with
// AExponent 0. A division by a power of two is exact: a mean or an RMS of
// the scaled block times 2^AExponent is the block's own.
Ref<IWYRealBuffer> WYWithinRange(const Ref<IWYRealBuffer>& ABuffer, int& AExponent);

class TWYBasicRealAnalysis : public TWYTypedBasicAnalysis<double> {
  KV_CLASS(TWYBasicRealAnalysis, TWYTypedBasicAnalysis<double>)
public:
  explicit TWYBasicRealAnalysis(TComponent* AOwner = nullptr);
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TWYRealNotifyEvent OnValueChange() const { return FLock->GetAccess()->Getter(FOnValueChange); }
  void SetOnValueChange(const TWYRealNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnValueChange, AValue); }

  void ReportResult(const double& AValue) override;
  TRZNotifyResult DispatchOutputOperation(const Ref<IRZNotifyOperation>& AOperation) override;

protected:
  Ref<TRZRealSourcePin> FOutputPin;
  TWYRealNotifyEvent FOnValueChange;
};

} // namespace Korvane
