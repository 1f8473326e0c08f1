#include "WYCommonFilter.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace Korvane {

KV_CLASS_IMPL(TWYThreadingQueue)
KV_CLASS_IMPL(TWYThreading)
KV_CLASS_IMPL(TWYFilterThread)
KV_CLASS_IMPL(TWYBasicThreadedFilterCore)
KV_CLASS_IMPL(TWYBasicThreadedFilter)
KV_CLASS_IMPL(TWYBasicThreadedEnableFilter)
KV_CLASS_IMPL(TWYBasicEnableFilter)
KV_CLASS_IMPL(TWYBasicCommonFilter)
KV_CLASS_IMPL(TWYCommonFilter)
KV_CLASS_IMPL(TWYCommonRealFilter)
KV_CLASS_IMPL(TWYCommonComplexFilter)
KV_CLASS_IMPL(TWYCommonIntegerFilter)
KV_CLASS_IMPL(TWYCommonBinaryFilter)
KV_CLASS_IMPL(TWYFilterFrequencyResponse)
KV_CLASS_IMPL(TWYCommonTapsFilter)

KV_PUBLISHED_TYPE(TWYQueueFullMode) { Published.Names({"fmBlock", "fmDropData"}); }
KV_PUBLISHED_TYPE(TWYMixerChannelWaitType) { Published.Names({"cwNone", "cwStart"}); }

KV_PUBLISHED(TWYThreadingQueue) {
  Published.Unit("WYCommonFilter")
      .Property("Size", &TWYThreadingQueue::FSize, &TWYThreadingQueue::SetSize)
      .Default(15u)
      .Limits(1u, 1000u)
      .Property("FullMode", &TWYThreadingQueue::FFullMode, &TWYThreadingQueue::SetFullMode)
      .Default(fmBlock);
}
KV_PUBLISHED(TWYThreading) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYThreading::FEnabled, &TWYThreading::SetEnabled)
      .Default(false)
      .Property("Priority", &TWYThreading::FPriority, &TWYThreading::SetPriority)
      .Default(tpNormal)
      .Property("Queue", &TWYThreading::Queue, &TWYThreading::SetQueue)
      .Property("OnQueueFull", &TWYThreading::FOnQueueFull, &TWYThreading::SetOnQueueFull)
      .Default(nullptr);
}
KV_PUBLISHED(TWYBasicThreadedFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Threading", &TWYBasicThreadedFilter::Threading, &TWYBasicThreadedFilter::SetThreading);
}
KV_PUBLISHED(TWYBasicThreadedEnableFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicThreadedEnableFilter::Enabled, &TWYBasicThreadedEnableFilter::SetEnabled)
      .Default(true)
      .Property("Threading", &TWYBasicThreadedEnableFilter::Threading, &TWYBasicThreadedEnableFilter::SetThreading);
}
KV_PUBLISHED(TWYBasicCommonFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicCommonFilter::Enabled, &TWYBasicCommonFilter::SetEnabled)
      .Default(true)
      .Property("Threading", &TWYBasicCommonFilter::Threading, &TWYBasicCommonFilter::SetThreading);
}
#define WY_COMMON_FILTER_PINS(Cls)                                                                                 \
  KV_PUBLISHED(Cls) {                                                                                              \
    Published.Unit("WYCommonFilter")                                                                               \
        .Property("OutputPin", &Cls::OutputPin)                                                                    \
        .Attr<RZPrimaryPinAttribute>()                                                                             \
        .Property("InputPin", &Cls::InputPin)                                                                      \
        .Attr<RZPrimaryPinAttribute>();                                                                            \
  }
WY_COMMON_FILTER_PINS(TWYCommonRealFilter)
WY_COMMON_FILTER_PINS(TWYCommonComplexFilter)
WY_COMMON_FILTER_PINS(TWYCommonIntegerFilter)
WY_COMMON_FILTER_PINS(TWYCommonBinaryFilter)
#undef WY_COMMON_FILTER_PINS
KV_PUBLISHED(TWYBasicEnableFilter) {
  Published.Unit("WYCommonFilter")
      .Property("Enabled", &TWYBasicEnableFilter::Enabled, &TWYBasicEnableFilter::SetEnabled)
      .Default(true);
}

// ---------------------------------------------------------------------------
// Threading settings

TWYThreading::TWYThreading(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                           const TProc<>& APriorityNotify, const TProc<>& AEnableChangeNotify)
    : TLockPersistent(AOwner, ALock), FOwner(AOwner), FPriorityNotify(APriorityNotify),
      FEnableNotify(AEnableChangeNotify) {}

// ---------------------------------------------------------------------------
// Filter thread

TWYFilterThread::TWYFilterThread(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                 TWYThreading* AThreading, const TWYFilterOperationProc& AOwnerNotify)
    : TBasicThread(AOwner, "TWYFilterThread"), FLock(ALock), FOwnerNotify(AOwnerNotify), FThreading(AThreading),
      FQueueEmptyEvent(TEvent::Create(rmManualReset, true)) {
  inherited::SetPriority(AThreading->Priority());
}

void TWYFilterThread::BeforeDestruction() {
  RemoveMainThreadExecute(this); // an OnQueueFull report still queued names this thread
  inherited::BeforeDestruction();
}

void TWYFilterThread::Terminate() {
  inherited::Terminate();
  {
    // Under the mutex, so a waiter between its test and its sleep still hears it.
    std::lock_guard guard(FQueueMutex);
    FWorkCond.notify_all();
    FRoomCond.notify_all();
  }
  if (FStarted.load(std::memory_order_acquire)) inherited::WaitFor(); // answers at once on the worker itself
}

namespace {
// How long a waiting side spins before it sleeps: a few hundred pauses, a
// few microseconds, enough to catch the next block of a stream that flows
// back to back. Never longer: on a busy machine a spinning thread takes the
// processor time the thread it waits for needs.
constexpr int PauseRounds = 256;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins as above until ADone holds; whether it held.
template <class F> bool SpinUntil(F ADone) {
  for (int i = 0; i < PauseRounds; ++i) {
    if (ADone()) return true;
    CpuRelax();
  }
  return ADone();
}
} // namespace

Ref<IRZNotifyOperation> TWYFilterThread::PopFront() {
  Ref<IRZNotifyOperation> operation = std::move(FRing[FHead]);
  FHead = FHead + 1 == FRing.size() ? 0 : FHead + 1;
  --FCount;
  FQueued.store(static_cast<uint32_t>(FCount), std::memory_order_relaxed);
  return operation;
}

void TWYFilterThread::FlushQueue() {
  std::vector<Ref<IRZNotifyOperation>> dropped; // released outside the mutex
  std::lock_guard guard(FQueueMutex);
  dropped.reserve(FCount);
  while (FCount > 0) dropped.push_back(PopFront());
  FRoomCond.notify_all();
  if (!FBusy && !FDrained) {
    FDrained = true;
    FQueueEmptyEvent->Signal();
  }
}

void TWYFilterThread::WaitForRoom(uint32_t ALimit) {
  if (SpinUntil([&] { return FQueued.load(std::memory_order_relaxed) < ALimit || IsTerminated(); })) return;
  std::unique_lock lock(FQueueMutex);
  ++FSendersAsleep;
  FRoomCond.wait(lock, [&] { return FCount < ALimit || IsTerminated(); });
  --FSendersAsleep;
}

void TWYFilterThread::PushOperation(const Ref<IRZNotifyOperation>& AValue) {
  if (IsTerminated()) return;
  TWYThreadingQueue* queue = FThreading->Queue();
  uint32_t limit = queue->Size();
  FLimit.store(limit, std::memory_order_relaxed);
  std::unique_lock lock(FQueueMutex);
  while (FCount >= limit) {
    lock.unlock();
    if (IsTerminated()) return;
    const TNotifyEvent onFull = FThreading->OnQueueFull();
    if (onFull) MainThreadExecute(this, false, [this, onFull] { onFull(this); });
    if (queue->FullMode() == fmDropData) return;
    FLock->ExecuteUnlockAll([this, limit] { WaitForRoom(limit); });
    if (IsTerminated()) return;
    limit = queue->Size();
    FLimit.store(limit, std::memory_order_relaxed);
    lock.lock();
  }
  if (FCount == FRing.size()) {
    // Grow the ring, keeping the order (only while Queue.Size rises).
    std::vector<Ref<IRZNotifyOperation>> ring(std::max<size_t>(limit, FCount + 1));
    for (size_t i = 0; i < FCount; ++i) ring[i] = std::move(FRing[(FHead + i) % FRing.size()]);
    FRing = std::move(ring);
    FHead = 0;
  }
  size_t tail = FHead + FCount;
  if (tail >= FRing.size()) tail -= FRing.size();
  FRing[tail] = AValue;
  ++FCount;
  FQueued.store(static_cast<uint32_t>(FCount), std::memory_order_relaxed);
  if (FDrained) {
    // Under the mutex with the append, so the worker's "drained" signal can
    // never land between them and report a queued operation as done.
    FDrained = false;
    FQueueEmptyEvent->Reset();
  }
  if (FWorkerAsleep) FWorkCond.notify_one();
}

bool TWYFilterThread::WaitForWork() {
  if (SpinUntil([this] { return FQueued.load(std::memory_order_relaxed) > 0 || IsTerminated(); }))
    return !IsTerminated();
  std::unique_lock lock(FQueueMutex);
  FWorkerAsleep = true;
  FWorkCond.wait(lock, [this] { return FCount > 0 || IsTerminated(); });
  FWorkerAsleep = false;
  return !IsTerminated();
}

void TWYFilterThread::ExecuteLoop() {
  FStarted.store(true, std::memory_order_release);
  const bool work = WaitForWork();
  std::unique_lock lock(FQueueMutex);
  while (work && FCount > 0 && !IsTerminated()) {
    Ref<IRZNotifyOperation> operation = PopFront();
    FBusy = true;
    lock.unlock();
    FOwnerNotify(operation);
    operation = nullptr; // let go before the sender can see the queue drained
    lock.lock();
    FBusy = false;
    // A filter that stopped itself in FOwnerNotify may go at any moment from
    // now on: touch nothing of it (the thread's own members stay).
    if (IsTerminated()) break;
    // Blocked senders are woken in batches: once half the queue is free.
    if (FSendersAsleep > 0 && FCount <= FLimit.load(std::memory_order_relaxed) / 2) FRoomCond.notify_all();
  }
  if (FSendersAsleep > 0) FRoomCond.notify_all();
  if ((FCount == 0 || IsTerminated()) && !FDrained) {
    FDrained = true;
    FQueueEmptyEvent->Signal();
  }
}

// ---------------------------------------------------------------------------
// Threaded filter bases

TWYBasicThreadedFilterCore::TWYBasicThreadedFilterCore(TComponent* AOwner)
    : TKVInputOutputLockComponent(AOwner),
      FThreading(this, FInputLock, TProc<>([this] {
                   FLock->ExecuteWrite([this] {
                     if (Ref<IWYFilterThread> thread = CurrentThread()) thread->SetPriority(FThreading->Priority());
                   });
                 }),
                 TProc<>()) {}

TWYBasicThreadedFilterCore::~TWYBasicThreadedFilterCore() = default;

void TWYBasicThreadedFilterCore::BeforeDestruction() {
  if (Ref<IWYFilterThread> thread = CurrentThread()) thread->Terminate();
  inherited::BeforeDestruction();
}

Ref<IWYFilterThread> TWYBasicThreadedFilterCore::CurrentThread() const {
  // Every buffer asks: without a worker the answer needs no mutex.
  if (!FHasThread.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard guard(FThreadMutex);
  return FFilterThread;
}

void TWYBasicThreadedFilterCore::SetCurrentThread(const Ref<IWYFilterThread>& AThread) {
  Ref<IWYFilterThread> old;
  {
    std::lock_guard guard(FThreadMutex);
    old = std::move(FFilterThread);
    FFilterThread = AThread;
    FHasThread.store(bool(AThread), std::memory_order_release);
  }
  // Releasing the last reference ends the worker (outside the guard: it waits for it).
}

void TWYBasicThreadedFilterCore::FlushQueue() {
  FLock->ExecuteWrite([this] {
    if (Ref<IWYFilterThread> thread = CurrentThread()) thread->FlushQueue();
  });
}

void TWYBasicThreadedFilterCore::StreamStart() {
  FRunning.store(true, std::memory_order_release);
  if (FThreading->Enabled() && !CurrentThread()) SetCurrentThread(MakeThread());
}

bool TWYBasicThreadedFilterCore::OnWorkerThread() const {
  Ref<IWYFilterThread> thread = CurrentThread();
  auto* worker = thread ? dynamic_cast<TBasicThread*>(thread->GetInstance()) : nullptr;
  return worker && worker->IsCurrentThread();
}

void TWYBasicThreadedFilterCore::StreamStop() {
  Ref<IWYFilterThread> thread = CurrentThread();
  if (OnWorkerThread()) {
    // Stopped from the worker itself (a filter that ends its own data): the
    // worker is told to end and let go; it finishes after the current
    // operation and frees itself. Only the output side is stopped, which the
    // worker already holds, so no delivery that waits on it can block this.
    thread->Terminate();
    thread = nullptr;
    FOutputLock->ExecuteStop([this] {
      SetCurrentThread(nullptr);
      FRunning.store(false, std::memory_order_release);
    });
    return;
  }
  thread = nullptr;
  FLock->ExecuteStop([this] {
    SetCurrentThread(nullptr);
    FRunning.store(false, std::memory_order_release);
  });
}

void TWYBasicThreadedFilterCore::FilterPump(const Ref<IRZNotifyOperation>& AOperation) {
  TWriteHold hold(FOutputLock.Get());
  if (hold.Granted()) IntSingleOperation(AOperation);
}

TRZNotifyResult TWYBasicThreadedFilterCore::IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  Ref<IWYDataBuffer> buffer;
  if (supplied && supplied->Value) {
    Ref<IWYData> copy = supplied->Value->MakeCopy();
    Supports(copy, buffer);
  }
  return IntSingleBufferOperation(buffer);
}

TRZNotifyResult TWYBasicThreadedFilterCore::IntSingleBufferOperation(const Ref<IWYDataBuffer>&) { return false; }

TRZNotifyResult TWYBasicThreadedFilterCore::BufferOperation(const Ref<IRZNotifyOperation>& AOperation,
                                                             TRZNotifyState) {
  // With a worker the delivering thread only queues: it does not wait for the
  // output side, which the worker holds while it processes.
  if (Ref<IWYFilterThread> thread = CurrentThread()) {
    if (IsEnabled()) thread->PushOperation(AOperation);
    return false;
  }
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted() || !IsEnabled()) return false;
  return IntSingleOperation(AOperation);
}

TRZNotifyResult TWYBasicThreadedFilterCore::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                                         const Ref<IRZNotifyOperation>& AOperation,
                                                         TRZNotifyState AState) {
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    StreamStart();
    return OutputPinsNotify(AOperation);
  }
  if (RZIsOperation<TRZStopOperation>(AOperation)) {
    StreamStop();
    return OutputPinsNotify(AOperation);
  }
  if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) return BufferOperation(AOperation, AState);
  return OutputPinsNotify(AOperation);
}

TRZNotifyEvent TWYBasicThreadedFilterCore::SinkHandler() {
  return [this](WY_RZ_HANDLER_ARGS) { return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState); };
}

TRZNotifyResult TWYBasicThreadedFilterCore::OutputPinsNotify(const Ref<IRZNotifyOperation>& AOperation) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (TRZBasicPin* pin = GetOutputPin()) return pin->Notify(AOperation);
  return false;
}

// ---------------------------------------------------------------------------

void TWYBasicEnableFilter::SetEnabled(bool AValue) {
  Ref<ILockSection> section = AValue ? FLock->WriteLock() : FLock->StopLock();
  FEnabled = AValue;
  EnabledChanged();
}


// ---------------------------------------------------------------------------
// Common typed filters

namespace {
// The buffer tests first by exact class, as nearly every operation is one.
TRZSuppliedBufferOperation* AsSuppliedBuffer(const Ref<IRZNotifyOperation>& AOperation) {
  static const TClass supplied = ClassOf<TRZSuppliedBufferOperation>();
  TObject* object = AOperation->GetInstance();
  if (object->ClassType() == supplied) return static_cast<TRZSuppliedBufferOperation*>(object);
  return RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
}
bool IsSuppliedBuffer(const Ref<IRZNotifyOperation>& AOperation) { return AsSuppliedBuffer(AOperation) != nullptr; }
} // namespace

TRZNotifyResult TWYBasicCommonFilter::IntSingleBufferOperation(const Ref<IWYDataBuffer>& ABuffer) {
  if (!ABuffer) return false;
  Ref<IWYDataBuffer> out;
  Supports(Ref<IWYData>(ABuffer->MakeCopy()), out);
  return IntBufferOperation(ABuffer, out);
}

TRZNotifyResult TWYBasicCommonFilter::BufferOperation(const Ref<IRZNotifyOperation>& AOperation,
                                                      TRZNotifyState AState) {
  if (Ref<IWYFilterThread> thread = CurrentThread()) {
    thread->PushOperation(AOperation);
    return false;
  }
  auto* supplied = AsSuppliedBuffer(AOperation);
  if (!supplied || !supplied->Value) return false;
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted()) return false;
  return ProcessSupplied(AOperation, supplied, AState);
}

TRZNotifyResult TWYBasicCommonFilter::IntSingleOperation(const Ref<IRZNotifyOperation>& AOperation) {
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return false;
  return ProcessSupplied(AOperation, supplied, {});
}

TRZNotifyResult TWYBasicCommonFilter::ProcessSupplied(const Ref<IRZNotifyOperation>&,
                                                      TRZSuppliedBufferOperation* ASupplied, TRZNotifyState AState) {
  // Both copies share the sender's memory; nothing is copied here.
  Ref<IWYDataBuffer> in, out;
  if (!Supports(Ref<IWYData>(ASupplied->Value->MakeCopy()), in)) return false;
  Supports(Ref<IWYData>(in->MakeCopy()), out);
  if (AState.Contains(nsConnect) && CanInline()) TWYGenericBuffer::BufferOf(out)->RemoveOwnerShip();
  return IntBufferOperation(in, out);
}

TRZNotifyResult TWYBasicCommonFilter::IntBufferOperation(const Ref<IWYDataBuffer>&, const Ref<IWYDataBuffer>&) {
  return false;
}

void TWYCommonFilter::SetSampleRate(double AValue) { FLock->GetAccess()->Setter(FSampleRate, AValue); }

void TWYCommonFilter::StreamStop() {
  // On the worker (a filter ending its own data) the output side is held
  // already, and taking the input side there could wait for a delivery that
  // waits for the worker.
  if (OnWorkerThread()) {
    inherited::StreamStop();
    FSampleRate = 0;
    return;
  }
  FLock->ExecuteWrite([this] {
    inherited::StreamStop();
    FSampleRate = 0;
  });
}


TRZNotifyResult TWYCommonFilter::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (IsSuppliedBuffer(AOperation)) return BufferOperation(AOperation, AState);
  if (auto* start = RZOperationAs<TRZStartSampleRateOperation>(AOperation)) {
    SetSampleRate(start->SampleRate);
    StreamStart();
    return OutputPinsNotify(AOperation);
  }
  return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

TRZNotifyResult TWYCommonRealFilter::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (IsSuppliedBuffer(AOperation)) return BufferOperation(AOperation, AState);
  if (RZIsOperation<TRZStartOperation>(AOperation) && !RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    StreamStart();
    return OutputPinsNotify(AOperation);
  }
  double value;
  if (auto* single = RZOperationAs<TRZTypedSuppliedOperation<float>>(AOperation)) value = single->Value;
  else if (auto* real = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) value = real->Value;
  else return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  double out = value;
  bool send = true;
  InternalFloatOperation(value, out, send);
  if (!send) return OutputPinsNotify(AOperation);
  FOutputPin->SubmitFloat(static_cast<float>(out));
  return false;
}

void TWYCommonRealFilter::InternalFloatOperation(double AIn, double& AOut, bool& ASend) {
  AOut = AIn;
  // Under the output side, as buffers are (the hook may keep state).
  TWriteHold hold(FOutputLock.Get());
  if (!hold.Granted() || !ProcessingEnabled()) return;
  Ref<IWYRealBuffer> in(TWYRealBuffer::CreateValue(AIn, 1));
  // The output starts as the input, so a hook that writes nothing (or an
  // unconnected output) gives the input value, never undefined memory.
  Ref<IWYRealBuffer> out(TWYRealBuffer::CreateUniversal(Ref<IWYData>(in)));
  InternalOperation(in, out, ASend, FOutputPin->IsConnected());
  AOut = out->GetItem(0);
}

void TWYFilterFrequencyResponse::Clear() {
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FTaps.clear();
}

void TWYFilterFrequencyResponse::SetTaps(const std::vector<double>& ATaps) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FTaps = ATaps;
}

void TWYFilterFrequencyResponse::Compute(std::span<double> AValues, bool AMagnitudes) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const size_t n = AValues.size();
  const double step = M_PI / static_cast<double>(n);
  for (size_t i = 0; i < n; ++i) {
    const double theta = i == 0 ? M_PI / 10000 : static_cast<double>(i) * step;
    double sac = 0, sas = 0;
    for (size_t k = 0; k < FTaps.size(); ++k) {
      sac += FTaps[k] * std::cos(static_cast<double>(k) * theta);
      sas += FTaps[k] * std::sin(static_cast<double>(k) * theta);
    }
    if (AMagnitudes) AValues[i] = sac * sac + sas * sas;
    else {
      const double den = 1.0 - sac;
      AValues[i] = den != 0.0 ? std::atan(sas / den) : (sas > 0 ? M_PI / 2 : sas < 0 ? -M_PI / 2 : 0.0);
    }
  }
}

void TWYCommonTapsFilter::SetSampleRate(double AValue) {
  FLock->ExecuteWrite([this, AValue] {
    inherited::SetSampleRate(AValue);
    Init();
  });
}

void TWYCommonTapsFilter::SetSampleRateProp(double AValue) {
  FLock->GetAccess()->Setter(FSampleRate, AValue, [this] { Init(); });
}

void TWYCommonTapsFilter::IntInit(std::vector<double>& ATaps) { FFrequencyResponse->SetTaps(ATaps); }

} // namespace Korvane
