// The threaded filter bases without a stream type: the core that hands each
// buffer to its worker (WYFilterThread.h) or processes it on the delivering
// thread, its Enabled variants, the thread-less TWYBasicEnableFilter, and
// TWYBasicCommonFilter / TWYCommonFilter, the bases of the typed filters
// (WYCommonTypedFilter.h) and of filters that take any stream.
//
// Rules kept here:
// - Threading.Enabled is read at StreamStart; Threading.Priority applies to a
//   running worker at once.
// - A stop from outside the worker lets it process every operation queued
//   before the stop, then lets go of it, so what a threaded filter passes on
//   before the stop is what it would pass on without a worker. The wait gives
//   up every hold on the main lock (as a sender waiting for room does) and,
//   on the main thread, counts as the main thread waiting for the worker
//   (MainThreadWaitsForCallingThread), so a worker does not wait for a free
//   slot of a main-thread queue meanwhile.
// - A filter may stop itself from its own worker (end of data): the worker
//   then ends after the current operation; nothing waits for it there. The
//   filter keeps the worker object until a stop from outside or its own end
//   (each waits for the worker to have ended), so a delivery queuing into it
//   meanwhile never finds it freed.
// - A handler on the worker may free the filter: the worker ends after the
//   current operation, and a stop on another thread that waits for the
//   worker's queue goes on at once (nothing queued is processed any more).
// - A start or stop whose handling raises (the filter's own start, its
//   sample rate, its stop, or a receiver of one of its outputs) still reaches
//   every output: each step runs, then the first failure reaches the sender
//   and later ones go to the exception hook, as a pin serves its receivers.
//   So the components after a failing one still start and stop with the
//   stream, and the failure is reported once.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "KVComponent.h"
#include "WYDataPins.h"
#include "WYFilterThread.h"

namespace Korvane {

// The steps of one start or stop through a component: each runs even when
// one before it raised; Raise then raises the first failure again, and later
// ones went to the exception hook (ReportException).
class TWYStepFailures {
public:
  template <class F> void Run(F&& AStep) {
    try {
      AStep();
    } catch (...) {
      Keep(std::current_exception());
    }
  }
  // A send's answer, false when it raised.
  template <class F> TRZNotifyResult Send(F&& ASend) {
    TRZNotifyResult result = false;
    Run([&] { result = ASend(); });
    return result;
  }
  void Raise();

private:
  void Keep(std::exception_ptr AError);
  std::exception_ptr FFirst;
};

// ---------------------------------------------------------------------------
// Threaded filter bases

// The common part of the threaded filter bases (not a class of its own in the
// system's model; it keeps the template small).
class TWYBasicThreadedFilterCore : public TKVInputOutputLockComponent {
  KV_CLASS(TWYBasicThreadedFilterCore, TKVInputOutputLockComponent)
public:
  explicit TWYBasicThreadedFilterCore(TComponent* AOwner = nullptr);
  ~TWYBasicThreadedFilterCore() override;
  void BeforeDestruction() override;

  TWYThreading* Threading() const { return FThreading; }
  void SetThreading(TWYThreading* AValue) { FThreading->Assign(AValue); }
  // Empties the worker's queue, under the write lock.
  void FlushQueue();
  bool Running() const { return FRunning.load(std::memory_order_acquire); }

  virtual bool IsEnabled() { return true; }
  // One queued operation, on the worker: under the output write lock.
  virtual void FilterPump(const Ref<IRZNotifyOperation>& AOperation);
  // A copy of the operation's buffer to IntSingleBufferOperation.
  virtual TRZNotifyResult IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation);
  virtual TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer);
  // A supplied buffer: to the worker when there is one, else processed here.
  virtual TRZNotifyResult BufferOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState);
  virtual void EnabledChanged() {}
  virtual void StreamStop();
  virtual void StreamStart();
  // The input pins' handler: start and stop are acted on and passed on,
  // buffers go to BufferOperation, anything else is passed on.
  virtual TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  virtual TRZNotifyResult OutputPinsNotify(const Ref<IRZNotifyOperation>& AOperation);
  virtual TRZBasicPin* GetOutputPin() { return nullptr; }
  // SinkDispatch as a pin handler.
  TRZNotifyEvent SinkHandler();

protected:
  // AHandle (the filter's own part of a start or stop), then AOperation on
  // through OutputPinsNotify even when AHandle raised; the first failure is
  // raised once both ran (TWYStepFailures).
  template <class F> TRZNotifyResult HandleAndPassOn(const Ref<IRZNotifyOperation>& AOperation, F&& AHandle) {
    TWYStepFailures steps;
    steps.Run(AHandle);
    const TRZNotifyResult result = steps.Send([&] { return OutputPinsNotify(AOperation); });
    steps.Raise();
    return result;
  }
  // The worker as IWYFilterThread (nil when none).
  Ref<IWYFilterThread> CurrentThread() const;
  // The worker for a delivery into the input (nil when none), without a
  // reference or a mutex: the caller holds the input lock, and a worker is let
  // go of only by a change that holds the input side too (a stop from the
  // worker itself keeps it until then). A sender that gives up its locks to
  // wait for room holds the worker meanwhile.
  IWYFilterThread* DeliveryThread() const { return FThreadNow.load(std::memory_order_acquire); }
  // Whether the calling thread is this filter's worker.
  bool OnWorkerThread() const;
  // Off the worker: waits, with every hold on the main lock given up, until
  // the worker has processed every queued operation (nothing without one).
  void DrainWorker();
  // Whether nothing but the calling thread can be inside the filter's own
  // processing: it holds the input side (as every delivery into a pin and
  // every change by the main lock do), and no worker runs (none now, and none
  // let go of that may still be ending its last operation).
  bool SoleProcessor() const;
  virtual Ref<IWYFilterThread> MakeThread() = 0;
  // AThread becomes the worker. The one before is let go of, unless AKeepOld
  // (a stop from the worker itself, without the input side: a delivery may
  // still be using it); then it is kept until the next stop that holds both
  // sides lets go of the worker, or the filter goes.
  void SetCurrentThread(const Ref<IWYFilterThread>& AThread, bool AKeepOld = false);

  TOwnedMember<TWYThreading> FThreading;
  std::atomic<bool> FRunning{false};

private:
  mutable std::mutex FThreadMutex; // guards the worker references
  Ref<IWYFilterThread> FFilterThread;
  std::vector<Ref<IWYFilterThread>> FKeptThreads; // workers let go of while a delivery may use them
  std::atomic<bool> FHasThread{false}; // FFilterThread is set
  std::atomic<bool> FHasKept{false};   // FKeptThreads is not empty
  TLockCore* FInputCore = nullptr;     // the input side's granting state (nil: another kind of lock)
  // FFilterThread for deliveries, on a cache line of its own: it is read for
  // every buffer by the sender, beside members the worker writes.
  alignas(64) std::atomic<IWYFilterThread*> FThreadNow{nullptr};
  char FThreadNowPad[64 - sizeof(std::atomic<IWYFilterThread*>)] = {};
};

template <class T> class TWYBasicTypedThreadedFilter : public TWYBasicThreadedFilterCore {
  KV_CLASS_INLINE(TWYBasicTypedThreadedFilter, TWYBasicThreadedFilterCore)
public:
  using TWYBasicThreadedFilterCore::TWYBasicThreadedFilterCore;
  // The worker while one exists.
  Ref<T> FilterThread() const { return CurrentThread().template As<T>(); }
  virtual Ref<T> CreateProcessingThread();

protected:
  Ref<IWYFilterThread> MakeThread() override;
};

// Defined outside the class, so that the fixed instantiation below is compiled
// once (in WYCommonFilter.cpp), not again in every unit deriving from it.
template <class T> Ref<T> TWYBasicTypedThreadedFilter<T>::CreateProcessingThread() {
  Ref<IWYFilterThread> thread(TWYFilterThread::CreateEx(
      this, FLock, FThreading, [this](const Ref<IRZNotifyOperation>& AOperation) { FilterPump(AOperation); }));
  return thread.template As<T>();
}

template <class T> Ref<IWYFilterThread> TWYBasicTypedThreadedFilter<T>::MakeThread() {
  return CreateProcessingThread().template As<IWYFilterThread>();
}

template <class T> class TWYBasicTypedThreadedEnableFilter : public TWYBasicTypedThreadedFilter<T> {
  KV_CLASS_INLINE(TWYBasicTypedThreadedEnableFilter, TWYBasicTypedThreadedFilter<T>)
public:
  using TWYBasicTypedThreadedFilter<T>::TWYBasicTypedThreadedFilter;
  // Read under the input lock, which every change of Enabled holds too (the
  // main lock is both), so a delivery never waits for the worker here.
  bool IsEnabled() override { return this->FInputLock->GetAccess()->Getter(FEnabled); }
  bool Enabled() const { return this->FLock->GetAccess()->Getter(FEnabled); }
  virtual void SetEnabled(bool AValue);

protected:
  bool FEnabled = true;
};

template <class T> void TWYBasicTypedThreadedEnableFilter<T>::SetEnabled(bool AValue) {
  this->FLock->GetAccess()->Setter(FEnabled, AValue, [this] { this->EnabledChanged(); });
}

// Instantiated once, in WYCommonFilter.cpp, as the typed filter bases below.
extern template class TWYBasicTypedThreadedFilter<IWYFilterThread>;
extern template class TWYBasicTypedThreadedEnableFilter<IWYFilterThread>;

class TWYBasicThreadedFilter : public TWYBasicTypedThreadedFilter<IWYFilterThread> {
  KV_CLASS(TWYBasicThreadedFilter, TWYBasicTypedThreadedFilter<IWYFilterThread>)
public:
  using TWYBasicTypedThreadedFilter<IWYFilterThread>::TWYBasicTypedThreadedFilter;
};

class TWYBasicThreadedEnableFilter : public TWYBasicTypedThreadedEnableFilter<IWYFilterThread> {
  KV_CLASS(TWYBasicThreadedEnableFilter, TWYBasicTypedThreadedEnableFilter<IWYFilterThread>)
public:
  using TWYBasicTypedThreadedEnableFilter<IWYFilterThread>::TWYBasicTypedThreadedEnableFilter;
};

// A filter with an Enabled switch and no thread.
class TWYBasicEnableFilter : public TLockComponent {
  KV_CLASS(TWYBasicEnableFilter, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  // Under the write lock when switching on, the stop lock when switching off;
  // EnabledChanged runs also when the value did not change. A switch the lock
  // refuses (another thread holds or waits for the stop section, or the
  // component goes) changes nothing. A handler that frees the component in
  // EnabledChanged ends the setter (no EnabledSwitched).
  void SetEnabled(bool AValue);
  virtual void EnabledChanged() {}

protected:
  // After a switch the lock granted, its section left (a switch refused runs
  // nothing).
  virtual void EnabledSwitched() {}

  bool FEnabled = true;
};

// ---------------------------------------------------------------------------
// Common typed filters: one input and one output pin of one stream type, one
// outgoing buffer per incoming buffer. A concrete filter overrides only
// FilterInternalOperation (and, for taps filters, Init).
//
// - No sample is copied on the way in: the hook gets the input and an output
//   that shares the input's memory; writing the output (Write) gives it
//   storage of its own, so the buffer the sender holds never changes.
// - Disabled, a filter passes each buffer on unchanged (sharing its memory);
//   with an unconnected output the hook is skipped and the unchanged copy goes
//   out; a hook that clears Send sends nothing.
// - Buffers are processed under the output write lock, on the delivering
//   thread or on the worker. What the processing reads (Enabled, SampleRate)
//   is read under the output side only, which every change holds too, so the
//   worker never waits for the input side. A filter whose output side guards
//   nothing but its processing (ProcessingUnderInputSide) skips that hold on
//   the delivering thread when no other thread can contend for it: the
//   delivery holds the input side, which every other sender and every change
//   need too, and the filter has no worker.

class TWYBasicCommonFilter : public TWYBasicTypedThreadedEnableFilter<IWYFilterThread> {
  KV_CLASS(TWYBasicCommonFilter, TWYBasicTypedThreadedEnableFilter<IWYFilterThread>)
public:
  using TWYBasicTypedThreadedEnableFilter<IWYFilterThread>::TWYBasicTypedThreadedEnableFilter;
  // The worker's path: an output copy of ABuffer to IntBufferOperation.
  TRZNotifyResult IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) override;
  // Queued when there is a worker; otherwise the input and an output copy
  // sharing its memory go to IntBufferOperation under the output write lock.
  // Disabled filters are not skipped here: the typed filters pass through.
  TRZNotifyResult BufferOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) override;
  virtual TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer);
  // Whether the output may take over the input's memory when the notify state allows it.
  virtual bool CanInline() { return false; }
  // Whether the output side guards nothing but the processing: whatever the
  // hook reads is changed only under the main lock (both sides), and nothing
  // takes the output side alone but the worker. Then a delivery without a
  // worker, holding the input side, processes without taking the output side
  // (no other thread can be in it). No by default.
  virtual bool ProcessingUnderInputSide() { return false; }
  // One supplied buffer, under the output write lock, on the delivering
  // thread or the worker alike: here an input and an output object sharing
  // the sender's memory, made for this buffer, to IntBufferOperation.
  virtual TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation,
                                          TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState);
  // The worker's path: a supplied buffer to ProcessSupplied.
  TRZNotifyResult IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation) override;

protected:
  // Enabled as the processing sees it: the caller holds the output side.
  bool ProcessingEnabled() const { return FEnabled; }
};

class TWYCommonFilter : public TWYBasicCommonFilter {
  KV_CLASS(TWYCommonFilter, TWYBasicCommonFilter)
public:
  using TWYBasicCommonFilter::TWYBasicCommonFilter;
  // The rate of the running stream; 0 after a stop.
  double SampleRate() const { return FOutputLock->GetAccess()->Getter(FSampleRate); }
  virtual void SetSampleRate(double AValue);
  // The worker drained (off the worker) and released, then SampleRate := 0.
  void StreamStop() override;
  // Start-sample-rate: SampleRate, start, passed on; stop: stop, passed on;
  // buffers to BufferOperation; anything else passed on.
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;

protected:
  double FSampleRate = 100000;
};

} // namespace Korvane
