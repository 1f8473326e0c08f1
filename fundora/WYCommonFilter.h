// The bases of the filters: the Threading property group, the worker thread
// with its bounded operation queue, and the filter bases that either process
// each buffer on the delivering thread or hand it to their worker.
//
// Rules kept here:
// - The queue never holds more than Queue.Size operations. A full queue makes
//   the sender wait for room (fmBlock: it gives up every hold on the owner's
//   main lock while it waits) or drops the new operation (fmDropData);
//   queued operations are never reordered or replaced.
// - Threading.Enabled is read at StreamStart; Threading.Priority applies to a
//   running worker at once.
// - A filter may stop itself from its own worker (end of data): the worker is
//   then detached and ends after the current operation; nothing waits for it.
#pragma once

#include <mutex>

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
  void SetSize(uint32_t AValue) { FLock->GetAccess()->SetterMin(FSize, AValue, 1u); }
  TWYQueueFullMode FullMode() const { return FLock->GetAccess()->Getter(FFullMode); }
  void SetFullMode(TWYQueueFullMode AValue) { FLock->GetAccess()->Setter(FFullMode, AValue); }

protected:
  uint32_t FSize = 15;
  TWYQueueFullMode FFullMode = fmBlock;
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

  void FlushQueue() override { FOperationQueue->Clear(); }
  void PushOperation(const Ref<IRZNotifyOperation>& AValue) override;
  Ref<IEvent> GetQueueEvent() override { return FQueueEmptyEvent; }

protected:
  void ExecuteLoop() override;

private:
  Ref<IChangeNotifyLock> FLock;
  TWYFilterOperationProc FOwnerNotify;
  TWYThreading* FThreading;
  Ref<IEvent> FEvent;
  Ref<IEvent> FProcessedEvent;
  std::atomic<bool> FStarted{false};
  Ref<IWYOperationList> FOperationQueue;
  Ref<IEvent> FQueueEmptyEvent;
  std::mutex FDrainMutex; // the queue-empty signal against a new push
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
  virtual Ref<IWYFilterThread> MakeThread() = 0;
  void SetCurrentThread(const Ref<IWYFilterThread>& AThread);

  TOwnedMember<TWYThreading> FThreading;
  std::atomic<bool> FRunning{false};

private:
  mutable std::mutex FThreadMutex; // guards the worker reference
  Ref<IWYFilterThread> FFilterThread;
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

} // namespace Korvane
