// The bases of the filters: the Threading property group, the worker thread
// with its bounded operation queue, and the filter bases that either process
// each buffer on the delivering thread or hand it to their worker.
//
// Rules kept here:
// - The queue never holds more than Queue.Size operations. A full queue makes
//   the sender wait for room (fmBlock: it gives up every hold on the owner's
//   main lock while it waits) or drops the new operation (fmDropData);
//   queued operations are never reordered or replaced.
// - The hand-off costs no allocation, no mutex and no lock shared between the
//   sender and the worker: the queue is a ring of places, each marked with the
//   number of the operation put there, so the worker finds the next one by
//   its mark alone and never reads a count the senders write; the senders
//   read the worker's count only when their last look showed the queue full.
//   Each count is written by one side only (senders claim places among
//   themselves). The ring holds up to 1024 operations: Queue.Size beyond that
//   acts as 1024. A worker that finds work takes every queued operation, one
//   after another, without sleeping; one that runs out spins for as long as
//   spinning has lately paid (short on a busy machine, longer on an idle
//   one), then naps briefly (30 us), then sleeps. A sender wakes a sleeping
//   worker at once, a napping one only once half the queue is waiting (the
//   nap ends by itself otherwise: a loaded stream is taken in runs), an awake
//   one never. A sender blocked on a full queue spins the same way, then
//   sleeps until the queue is down to half (or empty).
// - Threading.Enabled is read at StreamStart; Threading.Priority applies to a
//   running worker at once.
// - A filter may stop itself from its own worker (end of data): the worker
//   then ends after the current operation; nothing waits for it there. The
//   filter keeps the worker object until a stop from outside or its own end
//   (each waits for the worker to have ended), so a delivery queuing into it
//   meanwhile never finds it freed.
// - A typed filter's hook gets an output sharing the input's memory. Write
//   access gives the output fresh storage whose samples are unspecified (no
//   copy is made), so a hook that takes Write writes every sample; one that
//   changes only some takes Modify.
// - A typed filter makes no object for a buffer its hook leaves alone: the
//   incoming operation goes on as it came. The buffer objects the hook gets and
//   the operation that carries a written output are the filter's own and are
//   used again for the next buffer, unless someone still holds them then (a
//   sink that keeps a buffer, a worker's queue): then they are left to that
//   holder and taken again only once it has let go (as many are kept aside as
//   a whole downstream queue holds); meanwhile new ones are made. A stop lets
//   go of the memory they carry. A received buffer object is never written: a
//   receiver that writes builds its own object over the storage first.
// - For one delivery the filter's input and output objects borrow the
//   sender's block without counting a hold on it: a write always goes to a
//   block of their own, and an object a hook keeps or sends on counts its
//   hold first, except that:
// - A hook that says it may write over its input (CanWriteOverInput:
//   element-wise, keeping neither buffer) writes over the block itself when
//   the sender handed it over: the sender is a typed filter that wrote the
//   block as its own output, keeps nothing of it, nobody else holds it or
//   made a proxy of it, and it went to this filter's input alone (one wire,
//   no converter, no state dispatcher; a pin joined meanwhile gets the next
//   buffer). A sender sends such a block with NotifyPin to that one pin. The
//   block then goes back to the first writer as its spare once the chain is
//   done with it, so a chain of such filters writes one block per buffer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "KVComponent.h"
#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"
#include "RZBasicPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYStreamTypes.h"
#include "WYVariantStorages.h"

namespace Korvane {

enum TWYQueueFullMode : uint8_t { fmBlock, fmDropData };
// Declared for the mixers of other libraries.
enum TWYMixerChannelWaitType : uint8_t { cwNone, cwStart };

// ---------------------------------------------------------------------------
// Threading settings

class TWYThreadingQueue : public TLockPersistent {
  KV_CLASS(TWYThreadingQueue, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  uint32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  // At least 1.
  void SetSize(uint32_t AValue) {
    FLock->GetAccess()->SetterMin(FSize, AValue, 1u, [this] { FSizeNow.store(FSize, std::memory_order_relaxed); });
  }
  TWYQueueFullMode FullMode() const { return FLock->GetAccess()->Getter(FFullMode); }
  void SetFullMode(TWYQueueFullMode AValue) {
    FLock->GetAccess()->Setter(FFullMode, AValue, [this] { FFullModeNow.store(FFullMode, std::memory_order_relaxed); });
  }
  // Size and FullMode as last set, without the lock: what a sender reads for
  // every operation it queues.
  uint32_t SizeNow() const { return FSizeNow.load(std::memory_order_relaxed); }
  TWYQueueFullMode FullModeNow() const { return FFullModeNow.load(std::memory_order_relaxed); }

protected:
  uint32_t FSize = 15;
  TWYQueueFullMode FFullMode = fmBlock;

private:
  std::atomic<uint32_t> FSizeNow{15};
  std::atomic<TWYQueueFullMode> FFullModeNow{fmBlock};
};

class TWYThreading : public TLockPersistent {
  KV_CLASS(TWYThreading, TLockPersistent)
public:
  // APriorityNotify / AEnableChangeNotify run when Priority / Enabled change.
  explicit TWYThreading(TLockComponent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                        const TProc<>& APriorityNotify = nullptr, const TProc<>& AEnableChangeNotify = nullptr);

  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue, FEnableNotify); }
  TThreadPriority Priority() const { return FLock->GetAccess()->Getter(FPriority); }
  void SetPriority(TThreadPriority AValue) { FLock->GetAccess()->Setter(FPriority, AValue, FPriorityNotify); }
  TWYThreadingQueue* Queue() const { return FQueue; }
  void SetQueue(TWYThreadingQueue* AValue) { FQueue->Assign(AValue); }
  TNotifyEvent OnQueueFull() const { return FLock->GetAccess()->Getter(FOnQueueFull); }
  void SetOnQueueFull(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnQueueFull, AValue); }
  TLockComponent* Owner() const noexcept { return FOwner; }

protected:
  bool FEnabled = false;
  TThreadPriority FPriority = tpNormal;
  TLockComponent* FOwner;
  TProc<> FPriorityNotify;
  TProc<> FEnableNotify;
  TOwnedMember<TWYThreadingQueue> FQueue{this, FLock};
  TNotifyEvent FOnQueueFull;
};

// ---------------------------------------------------------------------------
// Filter thread

struct IWYFilterThread : IThread {
  KV_GUID(IWYFilterThread, "{89FC7A5C-625C-408C-9419-9DA0521BA2FF}")
  // Empties the operation queue.
  virtual void FlushQueue() = 0;
  // Queues AValue for the worker (called on the delivering thread).
  virtual void PushOperation(const Ref<IRZNotifyOperation>& AValue) = 0;
  // Signalled whenever every queued operation has been processed.
  virtual Ref<IEvent> GetQueueEvent() = 0;
};

using TWYFilterOperationProc = TProc<const Ref<IRZNotifyOperation>&>;

// The worker's queue-empty event: signalled while every operation queued has
// been processed (or flushed, or the worker has ended), counted by the queue
// itself, so neither side touches it per operation unless someone waits.
// Signal lets waits through until the next operation is queued; Reset takes
// such a signal back.
class TWYQueueEmptyEvent : public TInterfacedObject, public IEvent {
  KV_CLASS(TWYQueueEmptyEvent, TInterfacedObject, IEvent)
public:
  void Signal() override;
  void Reset() override;
  bool WaitFor(int32_t AMilliseconds = -1) override;
  // The queue's side. The senders' count of places claimed in the ring (an
  // operation counts as queued from its claim on, before it can be taken);
  // Claim takes place APlace (false, with APlace the count now, when another
  // sender took it first).
  uint64_t QueuedCount() const { return FQueued.load(std::memory_order_seq_cst); }
  bool Claim(uint64_t& APlace) {
    if (!FQueued.compare_exchange_weak(APlace, APlace + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
      return false;
    if (FForced.load(std::memory_order_relaxed)) FForced.store(false, std::memory_order_relaxed);
    return true;
  }
  // ACount operations processed or flushed; the worker has ended.
  void Done(uint64_t ACount);
  void Close();

private:
  bool Drained() const;
  void WakeAll();

  alignas(64) std::atomic<uint64_t> FQueued{0};
  alignas(64) std::atomic<uint64_t> FDone{0};
  alignas(64) std::atomic<int32_t> FWaiters{0};
  std::atomic<uint32_t> FWord{0}; // bumped to wake the waits
  std::atomic<bool> FForced{false};
  std::atomic<bool> FClosed{false};
  std::atomic<uint32_t> FSpinNs{4'000}; // how long a wait spins before it sleeps (adapted)
};


class TWYFilterThread : public TBasicThread, public IWYFilterThread {
  KV_CLASS_CUSTOM_IINTERFACE(TWYFilterThread, TBasicThread, TVia<IThread, IWYFilterThread>, IWYFilterThread)
public:
  // AOwnerNotify processes one operation on the worker; ALock is the owner's
  // main lock, which a blocked sender gives up while it waits.
  TWYFilterThread(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock, TWYThreading* AThreading,
                  const TWYFilterOperationProc& AOwnerNotify);
  static TWYFilterThread* CreateEx(TLockComponent* AOwner, const Ref<IChangeNotifyLock>& ALock,
                                   TWYThreading* AThreading, const TWYFilterOperationProc& AOwnerNotify) {
    return Create(AOwner, ALock, AThreading, AOwnerNotify);
  }
  // Lets go of the operations still in the ring.
  ~TWYFilterThread() override;
  void BeforeDestruction() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return inherited::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return inherited::_AddRef(); }
  int32_t _Release() override { return inherited::_Release(); }
  // Terminates, wakes a blocked sender and the worker, and waits for the
  // worker once its loop has started (never on the worker itself).
  void Terminate() override;
  bool IsTerminated() override { return inherited::IsTerminated(); }
  TObject* GetInstance() override { return this; }
  bool WaitFor() override { return inherited::WaitFor(); }
  TThreadPriority GetPriority() override { return inherited::GetPriority(); }
  void SetPriority(TThreadPriority APriority) override { inherited::SetPriority(APriority); }

  void FlushQueue() override;
  void PushOperation(const Ref<IRZNotifyOperation>& AValue) override;
  Ref<IEvent> GetQueueEvent() override;

protected:
  void ExecuteLoop() override;

private:
  // Until an operation is queued (spin, nap, sleep); false when terminated.
  bool WaitForWork();
  // Asleep until fewer than ALimit operations are queued or the thread is
  // terminated (the sender holds none of the owner's locks).
  void SleepForRoom(uint32_t ALimit);
  // The front operation off the ring (false when none is in yet), and the
  // wake-up of blocked senders it may allow.
  bool TakeFront(Ref<IRZNotifyOperation>& AOperation);
  // Whether an operation is in at the front.
  bool FrontIn() const;
  void WakeWorker(uint64_t AQueued);
  void WakeSenders();
  bool Ending() const { return FEnding.load(std::memory_order_seq_cst); }
  // Claimed and not yet taken (the worker's count read first, so never below 0).
  uint64_t Queued() const {
    const uint64_t head = FHead.load(std::memory_order_seq_cst);
    return FQueueEmpty->QueuedCount() - head;
  }

  // The most operations the ring holds, whatever Queue.Size says (it is
  // published up to 1000).
  static constexpr uint64_t RingSize = 1024;
  // One place of the ring: the operation put there for place number p (a
  // reference of its own), marked p + 1 once it is in. The worker only reads
  // places: a place is free again once the worker's count has passed it.
  struct TSlot {
    std::atomic<uint64_t> Mark{0};
    std::atomic<IRZNotifyOperation*> Operation{nullptr};
  };
  // The worker's sleep state, as the senders see it.
  enum : uint32_t { wsAwake, wsNapping, wsAsleep };

  Ref<IChangeNotifyLock> FLock;
  TWYFilterOperationProc FOwnerNotify;
  TWYThreading* FThreading;
  Ref<TWYQueueEmptyEvent> FQueueEmpty; // its count is the senders' count of claimed places
  std::unique_ptr<TSlot[]> FRing;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FEnding{false}; // Terminate was called (the sleep handshakes read it)
  // Each group on cache lines of its own: what only the senders write, what
  // only the worker (or a flush) writes, and what changes only around sleeps.
  alignas(64) std::atomic<uint64_t> FHeadSeen{0}; // a recent FHead, as the senders last read it
  std::atomic<uint32_t> FLimit{1};                // Queue.Size as the last sender read it
  std::atomic<uint32_t> FRoomSpinNs;
  alignas(64) std::atomic<uint64_t> FHead{0}; // places taken (by the worker or a flush)
  uint32_t FWorkSpinNs;
  alignas(64) std::atomic<uint32_t> FWorkerState{wsAwake};
  std::atomic<int64_t> FArrivalNs{0};   // when work came for a worker that had stopped spinning
  std::atomic<uint32_t> FRoomWord{0};   // bumped to wake blocked senders
  std::atomic<bool> FRoomWanted{false}; // a sender sleeps (or is about to) for room
  std::atomic<int64_t> FRoomFreedNs{0}; // when room came for a sleeping sender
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
  virtual Ref<T> CreateProcessingThread() {
    Ref<IWYFilterThread> thread(TWYFilterThread::CreateEx(
        this, FLock, FThreading, [this](const Ref<IRZNotifyOperation>& AOperation) { FilterPump(AOperation); }));
    return thread.template As<T>();
  }

protected:
  Ref<IWYFilterThread> MakeThread() override { return CreateProcessingThread().template As<IWYFilterThread>(); }
};

template <class T> class TWYBasicTypedThreadedEnableFilter : public TWYBasicTypedThreadedFilter<T> {
  KV_CLASS_INLINE(TWYBasicTypedThreadedEnableFilter, TWYBasicTypedThreadedFilter<T>)
public:
  using TWYBasicTypedThreadedFilter<T>::TWYBasicTypedThreadedFilter;
  // Read under the input lock, which every change of Enabled holds too (the
  // main lock is both), so a delivery never waits for the worker here.
  bool IsEnabled() override { return this->FInputLock->GetAccess()->Getter(FEnabled); }
  bool Enabled() const { return this->FLock->GetAccess()->Getter(FEnabled); }
  virtual void SetEnabled(bool AValue) {
    this->FLock->GetAccess()->Setter(FEnabled, AValue, [this] { this->EnabledChanged(); });
  }

protected:
  bool FEnabled = true;
};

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
  // EnabledChanged runs also when the value did not change.
  void SetEnabled(bool AValue);
  virtual void EnabledChanged() {}

protected:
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
//   worker never waits for the input side.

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
  // The worker released, then SampleRate := 0.
  void StreamStop() override;
  // Start-sample-rate: SampleRate, start, passed on; stop: stop, passed on;
  // buffers to BufferOperation; anything else passed on.
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;

protected:
  double FSampleRate = 100000;
};

// The shared body of the typed filters: TBuf the buffer interface, TBufClass
// its class, the pins of the stream type. Buffers on the delivering thread and
// on the worker take the same path (ProcessSupplied).
template <class TBuf, class TBufClass, class TOutPin, class TInPin>
class TWYCommonTypedFilter : public TWYCommonFilter {
  KV_CLASS_INLINE(TWYCommonTypedFilter, TWYCommonFilter)
public:
  explicit TWYCommonTypedFilter(TComponent* AOwner = nullptr) : TWYCommonFilter(AOwner) {
    FOutputPin = TOutPin::Create(this, Ref<IBasicLock>(FOutputLock.Get()), Ref<IBasicLock>(FInputLock.Get()),
                                 TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                   return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                                 }));
    FOutputPin->SetName("OutputPin");
    FInputPin = TInPin::Create(this, Ref<IBasicLock>(FInputLock.Get()), SinkHandler());
    FInputPin->SetName("InputPin");
    FInputPin->SetIgnoreUpstream(true);
    FOutputPin->AddFunctionSource(FInputPin.Get());
  }
  TOutPin* OutputPin() const { return FOutputPin.Get(); }
  TInPin* InputPin() const { return FInputPin.Get(); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }

  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override {
    bool send = true;
    Ref<TBuf> outData = Typed(AOutBuffer);
    if (ProcessingEnabled()) {
      Ref<TBuf> inData = Typed(AInBuffer);
      InternalOperation(inData, outData, send, FOutputPin->IsConnected());
    } else
      AOutBuffer->Assign(AInBuffer);
    if (!send) return false;
    return FOutputPin->SubmitBuffer(Ref<IWYData>(outData));
  }

  // A buffer of exactly this filter's buffer class, outside a nested delivery
  // of the same filter: the filter's own input and output objects over the
  // sender's storage; the incoming operation passed on when the hook left the
  // output alone, else the output in the filter's own operation. Any other
  // buffer: as the base does.
  TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied,
                                  TRZNotifyState AState) override {
    TObject* object = ASupplied->Value->GetInstance();
    if (FProcessing || object->ClassType() != BufClass() || (AState.Contains(nsConnect) && CanInline()))
      return TWYCommonFilter::ProcessSupplied(AOperation, ASupplied, AState);
    auto* source = static_cast<TBufClass*>(object);
    if (!ProcessingEnabled() || !FOutputPin->IsConnected()) return PassOn(AOperation, ASupplied);
    TCacheUse use(*this);
    BorrowIn(source);
    BorrowOut(source);
    TBufClass* out = FOutCache.Get();
    OfferWriteOver(ASupplied, source);
    bool send = true;
    InternalOperation(FInData, FOutData, send, true);
    const bool wroteOver = EndWriteOver();
    if (!send) return false;
    if (FOutData.Get() == static_cast<TBuf*>(out) && out->SameStorageAs(source) && !wroteOver)
      return PassOn(AOperation, ASupplied);
    if (!FOutData) return FOutputPin->SubmitBuffer(Ref<IWYData>()); // as before: whatever the hook left
    // A borrowed object sent on may be kept downstream: it counts its hold first.
    if (FOutData.Get() == static_cast<TBuf*>(out)) out->AdoptStorage();
    else if (FOutData.Get() == FInData.Get()) FInObject->AdoptStorage();
    return SendOwn(static_cast<IWYData*>(FOutData.Get()), static_cast<int32_t>(FOutData->GetSize()));
  }

  // As the common filter's; then the spares let go of the buffers and
  // memory they carry (a stopped stream sends no more).
  void StreamStop() override {
    TWYCommonFilter::StreamStop();
    RestSpares();
  }

  // From downstream: upstream while the input is connected; otherwise a query
  // for the stream is answered with an ignore-stream downstream, and anything
  // else is handled as if it had come in on the input.
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS) {
    if (FInputPin->IsConnected()) return FInputPin->Notify(AOperation);
    if (RZIsOperation<TRZQueryStreamOperation>(AOperation))
      return FOutputPin->Notify(TRZIgnoreStreamOperation::Create());
    (void)APin;
    return SinkDispatch(FOutputPin.Get(), AOtherPin, AHandler, ADataType, AOperation, AState);
  }
  // The hook when ADoProcess (the output is connected); nothing otherwise.
  virtual void InternalOperation(const Ref<TBuf>& AInBuffer, Ref<TBuf>& AOutBuffer, bool& ASend, bool ADoProcess) {
    if (ADoProcess) FilterInternalOperation(AInBuffer, AOutBuffer, ASend);
  }
  // The processing hook: AOutBuffer shares AInBuffer's memory until written.
  virtual void FilterInternalOperation(const Ref<TBuf>& AInBuffer, Ref<TBuf>& AOutBuffer, bool& ASend) {
    (void)AInBuffer, (void)AOutBuffer, (void)ASend;
  }
  // Whether the hook may write over its input: it is element-wise (output
  // sample i is made from input sample i alone, read before it is written),
  // and it keeps neither buffer. Such a hook's output writes over the
  // input's block itself (Write and Modify then give the input's memory,
  // nothing copied) when the sender handed that block over: another filter
  // of this kind that wrote the block as its own output, keeps nothing of it,
  // nobody else holds or sees it (no other holder, no proxy) and it went to
  // this filter alone (one wire, no converter, no state dispatcher). In every
  // other case the output gets a block of its own as for any hook. No by
  // default.
  virtual bool CanWriteOverInput() { return false; }

protected:
  // ABuffer as TBuf: itself when it is one (every buffer here is a fresh copy
  // of the filter's own), else a new TBufClass over its memory.
  static Ref<TBuf> Typed(const Ref<IWYDataBuffer>& ABuffer) {
    if (Ref<TBuf> typed = ABuffer.template Query<TBuf>()) return typed;
    return Ref<TBuf>(TBufClass::CreateUniversal(Ref<IWYData>(ABuffer)));
  }

  Ref<TOutPin> FOutputPin;
  Ref<TInPin> FInputPin;

private:
  // The objects used again from buffer to buffer (under the output write
  // lock); between buffers they rest on no block, so the sender's storage is
  // not held, and during a buffer they borrow the sender's block without
  // counting a hold (BorrowStorage): the sender holds it until the delivery
  // ends, and an object someone else may keep past it counts its hold first. The input object is held by FInData alone, the output object
  // by FOutCache and FOutData (which the hook gets, and may replace), so
  // passing them to the hook changes no count.
  Ref<TBuf> FInData;
  TBufClass* FInObject = nullptr;
  Ref<TBufClass> FOutCache;
  Ref<TBuf> FOutData;
  Ref<TRZSuppliedBufferOperation> FOpCache;
  bool FProcessing = false;
  // For the buffer being processed: the object whose block the output took
  // over (it gets a spare back, see TWYGenericBuffer::OfferHandOver), and
  // whether the output went on with its block handed over (its receiver may
  // change it meanwhile: the filter then only holds it).
  TWYGenericBuffer* FHandBack = nullptr;
  bool FOutHandedOn = false;
  static TClass BufClass() {
    static const TClass cls = ClassOf<TBufClass>();
    return cls;
  }
  // Outputs and operations still held downstream (a worker's queue) when the
  // next buffer comes: kept in the order they went and taken again, the
  // oldest first, once their holders let go, so a threaded chain makes no
  // objects per buffer. The ring grows by one whenever its oldest spare is
  // still held when another is kept, so it comes to hold a whole downstream
  // queue (up to SpareMax, beyond Queue.Size's limit); what its spares carry
  // is let go one by one as they come free, and all of it at a stop.
  static constexpr size_t SpareStart = 8;
  static constexpr size_t SpareMax = 1024;
  // How many of the oldest a look for a free spare tests (each test reads a
  // count that another thread may have written last).
  static constexpr size_t SpareLook = 8;
  template <class T> struct TSpares {
    std::vector<Ref<T>> Items; // a ring, the oldest at Next (a slot may be empty)
    size_t Next = 0;
    // Keeps AItem (held elsewhere now) as the newest spare: in the oldest's
    // place when that one is gone (taken), else in a new place before it
    // while the ring may grow, else in place of the oldest.
    void Keep(Ref<T>&& AItem) {
      if (Items.empty()) Items.resize(SpareStart);
      if (Items[Next] && Items.size() < SpareMax) Items.insert(Items.begin() + static_cast<ptrdiff_t>(Next), nullptr);
      Items[Next] = std::move(AItem);
      Next = (Next + 1) % Items.size();
    }
    // The oldest spare there is let go of what it carries (ARest) once
    // nothing else holds it, so spares keep no sample memory alive for long.
    template <class F> void RestOldest(F ARest) {
      for (size_t n = 0; n < Items.size(); ++n)
        if (T* item = Items[(Next + n) % Items.size()].Get()) {
          if (OnlyOurs(item)) ARest(item);
          return;
        }
    }
    // Every spare nothing else holds lets go of what it carries (ARest).
    template <class F> void RestAll(F ARest) {
      for (Ref<T>& item : Items)
        if (item && OnlyOurs(item.Get())) ARest(item.Get());
    }
    // A spare nothing else holds, the oldest first, moved out (nil when
    // none); its place stays empty until the next Keep fills it.
    Ref<T> Take() {
      const size_t size = Items.size();
      for (size_t n = 0, tested = 0; n < size && tested < SpareLook; ++n) {
        Ref<T>& item = Items[(Next + n) % size];
        if (!item) continue;
        if (OnlyOurs(item.Get())) {
          // The oldest place is emptied, so the next Keep fills it and the ring keeps its order.
          if (n != 0) std::swap(item, Items[Next]);
          return std::move(Items[Next]);
        }
        ++tested;
      }
      return nullptr;
    }
  };
  TSpares<TBufClass> FOutSpares;
  TSpares<TRZSuppliedBufferOperation> FOpSpares;
  // Every spare nothing else holds lets go of what it carries, under the
  // output side (a worker still running takes it for each buffer); not
  // while the filter is being freed (the pins' last stop comes after the
  // spares have gone).
  void RestSpares() {
    if (ComponentState().Contains(csDestroying)) return;
    TWriteHold hold(FOutputLock.Get());
    if (!hold.Granted() || FProcessing) return;
    FOpSpares.RestAll([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
    FOutSpares.RestAll([](TBufClass* ASpare) { ASpare->ReleaseStorage(); });
  }

  // Whether only the filter holds AObject, by its AOurs references (then
  // nothing else can start to).
  static bool OnlyOurs(const TInterfacedObject* AObject, int32_t AOurs = 1) {
    if (AObject->RefCount() != AOurs) return false;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not model fences: an acquiring count change instead.
    auto* object = const_cast<TInterfacedObject*>(AObject);
    object->_AddRef();
    object->_Release();
#else
    std::atomic_thread_fence(std::memory_order_acquire); // the last holder's release is seen
#endif
    return true;
  }
  // The input object set to share ASource's storage (a new one when someone else holds the kept one).
  void BorrowIn(TBufClass* ASource) {
    if (FInObject && OnlyOurs(FInObject)) {
      FInObject->BorrowStorage(ASource);
      return;
    }
    FInObject = TBufClass::CreateEx(ASource);
    FInData = Ref<TBuf>(static_cast<TBuf*>(FInObject));
    Borrowing(FInObject, ASource);
  }
  // A new object made over ASource's block borrows it as a kept one would,
  // so it counts no hold there (the block may be handed over).
  static void Borrowing(TBufClass* AObject, TBufClass* ASource) {
    AObject->ReleaseStorage();
    AObject->BorrowStorage(ASource);
  }
  // The output object for ASource: the kept one, else a free spare, else a new one.
  void BorrowOut(TBufClass* ASource) {
    if (!FOutCache || !OnlyOurs(FOutCache.Get(), 2)) {
      if (FOutCache) {
        FOutData = nullptr;
        FOutSpares.Keep(std::move(FOutCache));
      }
      // A free operation still carries an output it sent: let that go first.
      FOpSpares.RestOldest([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
      FOutCache = FOutSpares.Take();
      if (FOutCache) FOutData = Ref<TBuf>(static_cast<TBuf*>(FOutCache.Get()));
    }
    if (FOutCache) FOutCache->BorrowStorage(ASource);
    else {
      FOutCache = Ref<TBufClass>(TBufClass::CreateEx(ASource));
      FOutData = Ref<TBuf>(static_cast<TBuf*>(FOutCache.Get()));
      Borrowing(FOutCache.Get(), ASource);
    }
  }
  // Marks the caches in use; afterwards rests them on no block, or lets go
  // of those someone else holds (the output becomes a spare).
  struct TCacheUse {
    TWYCommonTypedFilter& F;
    explicit TCacheUse(TWYCommonTypedFilter& AFilter) : F(AFilter) { F.FProcessing = true; }
    ~TCacheUse() {
      F.FProcessing = false;
      // A hook that put another buffer in its output's place gets the kept one again.
      if (F.FOutCache && F.FOutData.Get() != static_cast<TBuf*>(F.FOutCache.Get()))
        F.FOutData = Ref<TBuf>(static_cast<TBuf*>(F.FOutCache.Get()));
      if (F.FInObject) {
        if (OnlyOurs(F.FInObject)) F.FInObject->ReleaseStorage(true);
        else {
          F.FInObject->AdoptStorage();
          F.FInObject = nullptr;
          F.FInData = nullptr;
        }
      }
      if (F.FOutCache) {
        if (OnlyOurs(F.FOutCache.Get(), 2)) F.FOutCache->ReleaseStorage(true, F.FHandBack);
        else {
          if (!F.FOutHandedOn) F.FOutCache->AdoptStorage(); // else counted when sent
          F.FOutData = nullptr;
          F.FOutSpares.Keep(std::move(F.FOutCache));
        }
      }
      F.FHandBack = nullptr;
      F.FOutHandedOn = false;
      F.FOutSpares.RestOldest([](TBufClass* ASpare) { ASpare->ReleaseStorage(); });
    }
  };
  // Writing over the input (CanWriteOverInput): the output may take the
  // sender's block when the operation hands it over to this filter's input.
  void OfferWriteOver(TRZSuppliedBufferOperation* ASupplied, TBufClass* ASource) {
    if (ASupplied->HandedTo != FInputPin.Get()) return;
    ASupplied->HandedTo = nullptr; // used once
    if (CanWriteOverInput()) FOutCache->OfferHandOver(ASource, FInObject);
  }
  // After the hook: the offer ends (true when the output took the block; its
  // spare then goes back to the sender's object); an input the hook kept
  // counts its hold now, before the block can travel on.
  bool EndWriteOver() {
    if (FInObject && !OnlyOurs(FInObject)) FInObject->AdoptStorage();
    FHandBack = FOutCache ? FOutCache->EndHandOver() : nullptr;
    return FHandBack != nullptr;
  }
  // The pin to hand AData's block over to along with it, or nil: AData is the
  // filter's own output object that nobody else holds, on a block of its own
  // that nobody else holds or sees, and the output has one wire to a pin
  // joined directly.
  TRZBasicPin* HandOverTarget(IWYData* AData) {
    TBufClass* out = FOutCache.Get();
    if (!out || static_cast<IWYData*>(static_cast<TBuf*>(out)) != AData || FOutData.Get() != static_cast<TBuf*>(out) ||
        !OnlyOurs(out, 2) || out->Borrowed() || !out->OwnsData() || !out->NoCustom())
      return nullptr;
    TRZBasicPin* peer = FOutputPin->SoleDirectPeer();
    if (!peer || !out->DataContainer() || !out->DataContainer()->OnlyHolder(true)) return nullptr;
    return peer;
  }
  // The incoming buffer on unchanged: the operation itself when it is a plain supplied buffer.
  TRZNotifyResult PassOn(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied) {
    if (ASupplied->ClassType() != SuppliedClass()) return FOutputPin->SubmitBuffer(ASupplied->Value);
    try {
      return FOutputPin->Notify(AOperation);
    } catch (...) {
      return false; // as SubmitBuffer
    }
  }
  static TClass SuppliedClass() {
    static const TClass cls = ClassOf<TRZSuppliedBufferOperation>();
    return cls;
  }
  // AData (ACount samples) sent in the filter's own operation (a new one
  // while someone else holds it).
  TRZNotifyResult SendOwn(IWYData* AData, int32_t ACount) {
    if (!FOpCache || !OnlyOurs(FOpCache.Get())) {
      if (FOpCache) FOpSpares.Keep(std::move(FOpCache));
      FOpCache = FOpSpares.Take();
    }
    TRZBasicPin* handTo = HandOverTarget(AData);
    if (FOpCache) {
      FOpCache->Value = Ref<IWYData>(AData);
      FOpCache->Count = ACount;
    } else FOpCache = Ref<TRZSuppliedBufferOperation>(TRZSuppliedBufferOperation::Create(Ref<IWYData>(AData)));
    FOpCache->HandedTo = handTo;
    FOutHandedOn = handTo != nullptr;
    TRZNotifyResult result = false;
    try {
      // A block handed over goes to its one receiver only (not to a pin joined meanwhile).
      if (handTo) result = FOutputPin->NotifyPin(Ref<IRZNotifyOperation>(FOpCache.Get()), handTo);
      else result = FOutputPin->Notify(Ref<IRZNotifyOperation>(FOpCache.Get()));
    } catch (...) {
    }
    if (OnlyOurs(FOpCache.Get())) FOpCache->Value = nullptr;
    else FOpSpares.Keep(std::move(FOpCache));
    FOpSpares.RestOldest([](TRZSuppliedBufferOperation* ASpare) { ASpare->Value = nullptr; });
    return result;
  }
};

using TWYCommonRealFilterBase =
    TWYCommonTypedFilter<IWYRealBuffer, TWYRealBuffer, TWYRZComboRealSourcePin, TWYRZComboRealSinkPin>;
using TWYCommonComplexFilterBase =
    TWYCommonTypedFilter<IWYComplexBuffer, TWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>;
using TWYCommonIntegerFilterBase =
    TWYCommonTypedFilter<IWYIntegerBuffer, TWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>;
using TWYCommonBinaryFilterBase =
    TWYCommonTypedFilter<IWYBlockBuffer, TWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>;
// Instantiated once, in WYCommonFilter.cpp.
extern template class TWYCommonTypedFilter<IWYRealBuffer, TWYRealBuffer, TWYRZComboRealSourcePin, TWYRZComboRealSinkPin>;
extern template class TWYCommonTypedFilter<IWYComplexBuffer, TWYComplexBuffer, TWYRZComplexSourcePin, TWYRZComplexSinkPin>;
extern template class TWYCommonTypedFilter<IWYIntegerBuffer, TWYIntegerBuffer, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin>;
extern template class TWYCommonTypedFilter<IWYBlockBuffer, TWYBlockBuffer, TWYRZBinarySourcePin, TWYRZBinarySinkPin>;

// Real filters also take single values (float or double), one sample each.
class TWYCommonRealFilter : public TWYCommonRealFilterBase {
  KV_CLASS(TWYCommonRealFilter, TWYCommonRealFilterBase)
public:
  using TWYCommonRealFilterBase::TWYCommonRealFilterBase;
  // As the common filter's, plus a plain start (start only) and single
  // values: processed one by one and sent on in single precision, or the
  // incoming value operation passed on when the hook clears Send.
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  // Enabled: AIn as a one-sample buffer through InternalOperation, AOut its
  // result (the input value when the hook did not write); disabled: AIn.
  virtual void InternalFloatOperation(double AIn, double& AOut, bool& ASend);
};

class TWYCommonComplexFilter : public TWYCommonComplexFilterBase {
  KV_CLASS(TWYCommonComplexFilter, TWYCommonComplexFilterBase)
public:
  using TWYCommonComplexFilterBase::TWYCommonComplexFilterBase;
};

class TWYCommonIntegerFilter : public TWYCommonIntegerFilterBase {
  KV_CLASS(TWYCommonIntegerFilter, TWYCommonIntegerFilterBase)
public:
  using TWYCommonIntegerFilterBase::TWYCommonIntegerFilterBase;
};

class TWYCommonBinaryFilter : public TWYCommonBinaryFilterBase {
  KV_CLASS(TWYCommonBinaryFilter, TWYCommonBinaryFilterBase)
public:
  using TWYCommonBinaryFilterBase::TWYCommonBinaryFilterBase;
};

// The response of a set of taps at n points from 0 to pi (n the length of
// the array filled): the squared magnitude and arctan(sas / (1 - sac)); where
// 1 - sac is exactly 0 the phase is that of atan2: +pi/2 or -pi/2 by the sign
// of sas, 0 when sas is 0 too.
class TWYFilterFrequencyResponse : public TLockPersistent {
  KV_CLASS(TWYFilterFrequencyResponse, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  void Clear();
  // Keeps a copy of ATaps.
  void SetTaps(const std::vector<double>& ATaps);
  std::vector<double> Taps() const { return FLock->GetAccess()->Getter(FTaps); }
  void GetMagnitudes(std::span<double> AValues) { Compute(AValues, true); }
  void GetPhases(std::span<double> AValues) { Compute(AValues, false); }

private:
  void Compute(std::span<double> AValues, bool AMagnitudes);
  std::vector<double> FTaps;
};

// A real filter defined by taps: Init computes them (from SampleRate and the
// filter's own settings) and hands them to IntInit.
class TWYCommonTapsFilter : public TWYCommonRealFilter {
  KV_CLASS(TWYCommonTapsFilter, TWYCommonRealFilter)
public:
  using TWYCommonRealFilter::TWYCommonRealFilter;
  TWYFilterFrequencyResponse* FrequencyResponse() const { return FFrequencyResponse; }
  // The stream's rate: Init in every case (under the write lock).
  void SetSampleRate(double AValue) override;
  // The property's setter: Init only when the value changed.
  void SetSampleRateProp(double AValue);
  virtual void Init() {}
  virtual void IntInit(std::vector<double>& ATaps);

protected:
  TOwnedMember<TWYFilterFrequencyResponse> FFrequencyResponse{this, nullptr};
};

} // namespace Korvane
