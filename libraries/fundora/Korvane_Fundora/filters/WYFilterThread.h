// The worker of the threaded filters and its settings: the Threading
// property group (Enabled, Priority, Queue.Size, Queue.FullMode, OnQueueFull)
// and the filter thread with its bounded operation queue. The filter bases
// that use them are in WYThreadedFilter.h.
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
//   acts as 1024. Each place has a cache line of its own, so a sender filling
//   one place and the worker taking the one before never share a line. A
//   worker that finds work takes every queued operation, one after another,
//   without sleeping; one that runs out spins for as long as spinning has
//   lately paid (short on a busy machine, longer on an idle one), then
//   sleeps with no time limit: the sender that puts the next operation in
//   wakes it at once (a sender never wakes an awake worker). A sender blocked
//   on a full queue spins the same way, then sleeps until the queue is down
//   to half (or empty).
// - An operation whose processing raises is lost alone: the exception goes
//   to the exception hook (ReportException) and the worker goes on with the
//   next one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Korvane.Threads.h"
#include "Korvane.Types.h"
#include "RZBasicPins.h"

namespace Korvane {

struct IWYData;
class TRZSuppliedBufferOperation;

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
  // Until an operation is queued (spin, then sleep); false when terminated.
  bool WaitForWork();
  // Asleep until fewer than ALimit operations are queued or the thread is
  // terminated (the sender holds none of the owner's locks).
  void SleepForRoom(uint32_t ALimit);
  // The front operation off the ring (false when none is in yet), and the
  // wake-up of blocked senders it may allow.
  bool TakeFront(Ref<IRZNotifyOperation>& AOperation);
  // Whether an operation is in at the front.
  bool FrontIn() const;
  // Wakes the worker when it sleeps (after an operation was put in).
  void WakeWorker();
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
  // reference of its own), marked p + 1 once it is in. A plain buffer
  // operation whose sender hands its block over (HandedTo) goes in as what it
  // carries instead (the data, with a reference of its own, its count and the
  // pin): the worker processes them in an operation of its own, so the
  // sender's operation is free again at once and neither side touches the
  // other's (one a receiver keeps is left to it). The worker only
  // reads places: a place is free again once the worker's count has passed
  // it. One cache line each: a hand-off moves that line alone between the
  // sender and the worker.
  struct alignas(64) TSlot {
    std::atomic<uint64_t> Mark{0};
    std::atomic<IRZNotifyOperation*> Operation{nullptr}; // nil: the buffer's parts below
    std::atomic<IWYData*> Data{nullptr};
    std::atomic<TRZBasicPin*> HandedTo{nullptr};
    std::atomic<int32_t> Count{0};
  };
  // The operation of the front place, taken over: its own, or the worker's
  // carrying the buffer's parts.
  Ref<IRZNotifyOperation> TakeSlot(IRZNotifyOperation* AOperation, IWYData* AData, int32_t ACount,
                                   TRZBasicPin* AHandedTo);
  // After an operation: the worker's own lets go of its data (unless a
  // receiver kept it: then the next buffer gets a new one).
  void EndOwnOperation();
  // The worker's sleep state, as the senders see it.
  enum : uint32_t { wsAwake, wsAsleep };

  Ref<IChangeNotifyLock> FLock;
  TWYFilterOperationProc FOwnerNotify;
  TWYThreading* FThreading;
  Ref<TWYQueueEmptyEvent> FQueueEmpty; // its count is the senders' count of claimed places
  std::unique_ptr<TSlot[]> FRing;
  Ref<TRZSuppliedBufferOperation> FOwnOperation; // the worker's (only the worker uses it)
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

} // namespace Korvane
