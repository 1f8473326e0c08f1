// Threading primitives shared by the containers and the runtime: the
// recursive critical section, the locked variable, the change-notifying lock
// with its read, write and stop sections, and the global property-change
// observers. The non-template code is part of Korvane_Runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.Containers.List.h"
#include "System.Generics.Defaults.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Critical section

struct ICriticalSection : IInterface {
  KV_GUID(ICriticalSection, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A01}")
  // Blocks until the calling thread holds the section; the holder may enter again.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  virtual bool TryEnter() = 0;
  // AProc between Enter and Leave; Leave also when AProc raises.
  virtual void Execute(const TProc<>& AProc) = 0;
};

// A lock with Enter and Leave, and accessors that hold it for one call.
class TLockAccess : public TInterfacedObject {
  KV_CLASS(TLockAccess, TInterfacedObject)
public:
  virtual void Enter() = 0;
  virtual void Leave() = 0;

  // The result of ALambda, computed between Enter and Leave.
  template <class F> auto Execute(F&& ALambda) -> decltype(ALambda()) {
    TScope scope(*this);
    return ALambda();
  }
  template <class T> T Getter(const T& AMember) {
    TScope scope(*this);
    return AMember;
  }
  // Assigns without comparing and without notifying anyone.
  template <class T> void Setter(T& AMember, const T& AValue) {
    TScope scope(*this);
    AMember = AValue;
  }

private:
  struct TScope {
    explicit TScope(TLockAccess& ALock) : Lock(ALock) { Lock.Enter(); }
    ~TScope() { Lock.Leave(); }
    TLockAccess& Lock;
  };
};

// Recursive critical section.
class TCriticalSection : public TLockAccess, public ICriticalSection {
  KV_CLASS(TCriticalSection, TLockAccess, ICriticalSection)
public:
  void Enter() override { FMutex.lock(); }
  void Leave() override { FMutex.unlock(); }
  bool TryEnter() override { return FMutex.try_lock(); }
  void Execute(const TProc<>& AProc) override;
  using TLockAccess::Execute;

private:
  std::recursive_mutex FMutex;
};

// Holds a critical section for its own lifetime.
class TCriticalSectionLock {
public:
  explicit TCriticalSectionLock(const Ref<ICriticalSection>& ASection) : FSection(ASection) { FSection->Enter(); }
  ~TCriticalSectionLock() { FSection->Leave(); }
  TCriticalSectionLock(const TCriticalSectionLock&) = delete;
  TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
  Ref<ICriticalSection> FSection;
};

// ---------------------------------------------------------------------------
// Locked variable

template <class T> struct IKVVariableAcces : IInterface {
  KV_GUID(IKVVariableAcces, "{CA86A0E5-8458-4ACD-962D-8B8B09807BD0}")
  virtual void SetValue(const T& AValue) = 0;
  virtual T GetValue() = 0;
};

// A value shared between threads under its own critical section. Init or
// InitSet makes the section; they run before a second thread can see the value.
template <class T> struct TLockedVariable {
  using PValue = T*;
  using TAccessFunc = TProc<T&>;

  // Holds the lock from creation until the last reference goes.
  class TVariableAcces : public TInterfacedObject, public IKVVariableAcces<T> {
    KV_CLASS_INLINE(TVariableAcces, TInterfacedObject, IKVVariableAcces<T>)
  public:
    TVariableAcces(PValue AValue, const Ref<ICriticalSection>& ASection) : FValue(AValue), FSection(ASection) {
      FSection->Enter();
    }
    ~TVariableAcces() override { FSection->Leave(); }
    void SetValue(const T& AValue) override { *FValue = AValue; }
    T GetValue() override { return *FValue; }

  private:
    PValue FValue;
    Ref<ICriticalSection> FSection;
  };

  void Init() {
    CheckSection();
    FValue = T();
  }
  void InitSet(const T& AValue) {
    CheckSection();
    FValue = AValue;
  }
  T GetValue() const {
    TCriticalSectionLock guard(Section());
    return FValue;
  }
  void SetValueProp(const T& AValue) {
    TCriticalSectionLock guard(Section());
    FValue = AValue;
  }
  // Stores AValue unless it equals the value held; true when it stored.
  bool SetValue(const T& AValue) {
    TCriticalSectionLock guard(Section());
    if (DefaultCompare<T>(AValue, FValue) == 0) return false;
    FValue = AValue;
    return true;
  }
  Ref<IKVVariableAcces<T>> GetAccess() { return TVariableAcces::Create(&FValue, Section()); }
  void Execute(const TAccessFunc& AFunc) {
    TCriticalSectionLock guard(Section());
    AFunc(FValue);
  }
  operator T() const { return GetValue(); }

private:
  void CheckSection() {
    if (!FSection) FSection = TCriticalSection::Create();
  }
  const Ref<ICriticalSection>& Section() const {
    if (!FSection) [[unlikely]] throw EInvalidOperation("Locked variable used before Init");
    return FSection;
  }

  T FValue{};
  Ref<ICriticalSection> FSection;
};

// ---------------------------------------------------------------------------
// Property-change observers

struct IPropertyChangeNotify : IInterface {
  KV_GUID(IPropertyChangeNotify, "{44E8671C-2852-43DA-A176-148EB7E7E33D}")
  virtual void BeginModify() = 0;
  virtual void EndModify() = 0;
};

// The global observer list: registration order, safe from any thread. ForEach
// walks the list as it was when the walk began.
class TPropertyChangeNotifyList {
public:
  void Add(const Ref<IPropertyChangeNotify>& AItem);
  bool Remove(const Ref<IPropertyChangeNotify>& AItem);
  int32_t Count() const;
  bool IsEmpty() const { return FCount.load(std::memory_order_acquire) == 0; }
  void ForEach(const TProc<const Ref<IPropertyChangeNotify>&>& AProc) const;
  std::vector<Ref<IPropertyChangeNotify>> Snapshot() const;

private:
  mutable std::mutex FMutex;
  std::vector<Ref<IPropertyChangeNotify>> FItems;
  std::atomic<int32_t> FCount{0};
};

extern TPropertyChangeNotifyList& GPropertyChangeNotify;
void RegisterPropertyChangeNotify(const Ref<IPropertyChangeNotify>& ANotify);
void UnregisterPropertyChangeNotify(const Ref<IPropertyChangeNotify>& ANotify);

// ---------------------------------------------------------------------------
// Change-notifying locks

class TLockCore;

// A hold on a lock; the hold ends when the last reference goes. Lock calls
// answer an empty reference when the section is not granted.
struct ILockSection : IInterface {
  KV_GUID(ILockSection, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A02}")
};

struct IBasicLock : IInterface {
  KV_GUID(IBasicLock, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A03}")
  virtual TObject* GetInstance() = 0;
  virtual Ref<ILockSection> ReadLock() = 0;
  virtual Ref<ILockSection> WriteLock() = 0;
  virtual Ref<ILockSection> StopLock() = 0;
  // Releases every hold of the calling thread on this lock until the returned
  // token goes; then takes them back (waiting, never refused).
  virtual Ref<ILockSection> UnlockAll() = 0;
  // As UnlockAll for this lock and ALock together; ALock is taken back first.
  virtual Ref<ILockSection> UnlockAllLockInOrder(const Ref<IBasicLock>& ALock) = 0;
  // AProc inside the section; false (AProc not run) when it was not granted.
  virtual bool ExecuteRead(const TProc<>& AProc) = 0;
  virtual bool ExecuteWrite(const TProc<>& AProc) = 0;
  virtual bool ExecuteStop(const TProc<>& AProc) = 0;
  virtual void ExecuteUnlockAll(const TProc<>& AProc) = 0;
  virtual void ExecuteUnlockAllLockInOrder(const Ref<IBasicLock>& ALock, const TProc<>& AProc) = 0;
  // A write hold granted as WriteLock grants it, ended by LeaveWrite on the
  // same thread in nested order (use TWriteHold). Locks that can keep the hold
  // in their own state make no section object; the others keep their section in AHold.
  virtual bool EnterWrite(Ref<ILockSection>& AHold) {
    AHold = WriteLock();
    return bool(AHold);
  }
  virtual void LeaveWrite(Ref<ILockSection>& AHold) { AHold = nullptr; }
  // The granting state a write hold of this lock takes and ends directly, or
  // nullptr when a hold goes through EnterWrite (a lock of its own kind).
  virtual TLockCore* WriteCore() { return nullptr; }
};

// A write hold for the length of a scope. Given a reference it keeps the lock
// alive meanwhile; given a plain pointer the caller does.
class TWriteHold {
public:
  explicit TWriteHold(const Ref<IBasicLock>& ALock) : FKeep(ALock), FLock(ALock.Get()), FGranted(Enter()) {}
  explicit TWriteHold(IBasicLock* ALock) : FLock(ALock), FGranted(Enter()) {}
  inline ~TWriteHold();
  TWriteHold(const TWriteHold&) = delete;
  TWriteHold& operator=(const TWriteHold&) = delete;
  bool Granted() const noexcept { return FGranted; }

private:
  inline bool Enter();
  Ref<IBasicLock> FKeep;
  IBasicLock* FLock;
  TLockCore* FCore = nullptr;
  Ref<ILockSection> FSection;
  bool FGranted;
};

class TBasicLockChangeNotifyLock;

struct IChangeNotifyLock : IBasicLock {
  KV_GUID(IChangeNotifyLock, "{6E2B7A41-93C5-4F0D-8A6B-0C1D2E3F4A04}")
  // Reports one completed change to the subscribers.
  virtual void ChangeNotify() = 0;
  virtual TBasicLockChangeNotifyLock* GetAccess() = 0;
  virtual TProc<> AddChangeNotification(const TProc<>& AProc) = 0;
  virtual void RemoveChangeNotification(const TProc<>& AProc) = 0;
  virtual TProc<> AddDestroyNotification(const TProc<>& AProc) = 0;
  virtual void RemoveDestroyNotification(const TProc<>& AProc) = 0;
  // Every later ChangeNotify of this lock is passed on to ALock after this
  // lock's own subscribers (nil ends it).
  virtual void DelegateNodifications(const Ref<IChangeNotifyLock>& ALock) = 0;
};

enum TLockKind : uint8_t { lkRead, lkWrite, lkStop };

// The granting state of one lock: one owning thread at a time, re-entrant; a stop excludes every
// other thread and refuses newcomers while it waits, and a stop the holder
// takes refuses the threads already waiting for it; a closed lock refuses
// every thread but the one that closed it.
//
// Read and write holds of a lock nobody else wants cost one atomic exchange
// each way, inline: the owning thread and three flags (closed, a stop waits, a
// thread waits) share one word, and only a lock with a flag set or another
// owner goes through the mutex. The hold counts are the owner's own.
// A thread that has waited a few milliseconds for the lock is the next to take
// it, so no thread is starved by one that takes it again and again (a painting
// loop); between two such takes it goes to whoever takes it first, which keeps
// contended holds cheap (Korvane.Threading.cpp).
class TLockCore {
public:
  struct THolds {
    uint32_t Count = 0;     // read and write holds
    uint32_t StopCount = 0; // stop holds
    bool Empty() const { return Count == 0 && StopCount == 0; }
  };

  bool Acquire(TLockKind AKind) {
    if (AKind != lkStop) [[likely]] {
      const uintptr_t self = Self();
      uintptr_t s = FState.load(std::memory_order_relaxed);
      if ((s & ~FlagMask) == self) {
        // Re-entry by the holder is always granted, also inside a stop.
        ++FHolds.Count;
        return true;
      }
      if (s == 0 && FState.compare_exchange_strong(s, self, std::memory_order_acquire, std::memory_order_relaxed)) {
        FHolds.Count = 1; // a free lock holds no stop
        return true;
      }
    }
    return AcquireSlow(AKind, Self());
  }
  void Release(TLockKind AKind) {
    if (AKind != lkStop) [[likely]] {
      uintptr_t s = FState.load(std::memory_order_relaxed);
      if ((s & ~FlagMask) == Self() && FHolds.Count > 0) {
        if (FHolds.Count > 1 || FHolds.StopCount > 0) {
          --FHolds.Count;
          return;
        }
        FHolds.Count = 0;
        // The last hold: free the word, unless a flag asks for the mutex.
        if (s == Self() && FState.compare_exchange_strong(s, 0, std::memory_order_release, std::memory_order_relaxed))
          return;
        ReleaseFlagged();
        return;
      }
    }
    ReleaseSlow(AKind);
  }
  // Gives up every hold of the calling thread and answers what it held.
  THolds ReleaseAll();
  // Takes the holds back: waits until no other thread holds the lock or
  // waits to stop it; never refused.
  void Restore(const THolds& AHolds);
  void Close();
  bool IsClosed() const;
  bool HeldByCurrentThread() const;
  bool IsStopPending() const;
  // Whether a thread waits for the lock.
  bool HasWaiters() const;

private:
  static constexpr uintptr_t FlagClosed = 1, FlagStopWaiting = 2, FlagWaiters = 4;
  static constexpr uintptr_t FlagMask = FlagClosed | FlagStopWaiting | FlagWaiters;
  // The calling thread's owner mark: its thread pointer (unique among live
  // threads, its low bits clear), read without a call.
  static uintptr_t Self() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
  uintptr_t Owner() const { return FState.load(std::memory_order_acquire) & ~FlagMask; }
  // Makes the calling thread the owner if nobody owns the lock (FMutex held).
  bool TakeFree(uintptr_t ASelf);
  void SetFlag(uintptr_t AFlag, bool AOn);
  bool AcquireSlow(TLockKind AKind, uintptr_t ASelf);
  void ReleaseSlow(TLockKind AKind);
  // The holder's last hold ends while a flag is set: frees the word under the mutex.
  void ReleaseFlagged();
  // Frees the word and wakes the waiting threads (FMutex held).
  void LetGo();
  struct TWaiting;

  mutable std::mutex FMutex;
  std::condition_variable FCond;
  // The owner's mark, or 0, with the flags in the low bits.
  std::atomic<uintptr_t> FState{0};
  uintptr_t FCloser = 0;
  THolds FHolds;
  uint32_t FStopWaiting = 0;
  uint32_t FWaiters = 0; // threads in the slow path that may wait (TWaiting)
  uintptr_t FHandOffTo = 0; // the owner mark of a thread that waited long: the next to take the lock
  uint32_t FHandOffs = 0;   // takes by such a thread so far
  bool FClosed = false;
};

// The lock every component carries: read, write and stop sections, change and
// destroy subscriptions, and the guarded property setters.
class TBasicLockChangeNotifyLock : public TInterfacedObject, public IChangeNotifyLock, public IChangeNotification {
  KV_CLASS(TBasicLockChangeNotifyLock, TInterfacedObject, IBasicLock, IChangeNotifyLock, IChangeNotification)
public:
  TBasicLockChangeNotifyLock();
  void BeforeDestruction() override;

  TObject* GetInstance() override { return this; }
  Ref<ILockSection> ReadLock() override { return Section(lkRead); }
  Ref<ILockSection> WriteLock() override { return Section(lkWrite); }
  Ref<ILockSection> StopLock() override { return Section(lkStop); }
  Ref<ILockSection> UnlockAll() override;
  Ref<ILockSection> UnlockAllLockInOrder(const Ref<IBasicLock>& ALock) override;
  bool ExecuteRead(const TProc<>& AProc) override { return ExecuteIn(ReadLock(), AProc); }
  bool ExecuteWrite(const TProc<>& AProc) override { return ExecuteIn(WriteLock(), AProc); }
  bool ExecuteStop(const TProc<>& AProc) override { return ExecuteIn(StopLock(), AProc); }
  void ExecuteUnlockAll(const TProc<>& AProc) override;
  void ExecuteUnlockAllLockInOrder(const Ref<IBasicLock>& ALock, const TProc<>& AProc) override;
  // The hold is kept in the lock's own state: no section object.
  bool EnterWrite(Ref<ILockSection>&) override { return FCore.Acquire(lkWrite); }
  void LeaveWrite(Ref<ILockSection>&) override { FCore.Release(lkWrite); }
  TLockCore* WriteCore() override { return &FCore; }

  void ChangeNotify() override;
  TBasicLockChangeNotifyLock* GetAccess() override { return this; }
  TProc<> AddChangeNotification(const TProc<>& AProc) override;
  void RemoveChangeNotification(const TProc<>& AProc) override;
  TProc<> AddDestroyNotification(const TProc<>& AProc) override;
  void RemoveDestroyNotification(const TProc<>& AProc) override;
  void DelegateNodifications(const Ref<IChangeNotifyLock>& ALock) override;

  // AProc under the write lock (re-entrant); false when the lock refused.
  bool Execute(const TProc<>& AProc) { return ExecuteWrite(AProc); }

  // The owner is being destroyed: from now on only the calling thread is
  // granted sections; every other request is refused at once.
  virtual void Close();
  virtual bool IsClosed() const { return FCore.IsClosed(); }
  // Whether the calling thread holds a section of this lock.
  virtual bool HeldByCurrentThread() const { return FCore.HeldByCurrentThread(); }
  // Whether a thread waits to take the stop section.
  virtual bool IsStopPending() const { return FCore.IsStopPending(); }
  // Whether a thread waits to take a section.
  bool HasWaiters() const { return FCore.HasWaiters(); }

  // Stores AValue in APropValue under the write lock (the stop lock when
  // AStopLock) when it differs by the default equality: BeginModify on every
  // observer, assign, AUpdatedFunc, EndModify on every observer (also after
  // an exception), then ChangeNotify when nothing raised. True when it stored.
  template <class T>
  bool Setter(T& APropValue, const T& AValue, const TProc<>& AUpdatedFunc = nullptr, bool AStopLock = false);
  // Raises a value below AMin to AMin, then as Setter.
  template <class T>
  bool SetterMin(T& APropValue, const T& AValue, const T& AMin, const TProc<>& AUpdatedFunc = nullptr,
                 bool AStopLock = false) {
    return Setter(APropValue, DefaultCompare<T>(AValue, AMin) < 0 ? AMin : AValue, AUpdatedFunc, AStopLock);
  }
  // Clamps to [AMin, AMax], then as Setter.
  template <class T>
  bool SetterMinMax(T& APropValue, const T& AValue, const T& AMin, const T& AMax,
                    const TProc<>& AUpdatedFunc = nullptr, bool AStopLock = false) {
    const T* v = &AValue;
    if (DefaultCompare<T>(*v, AMin) < 0) v = &AMin;
    if (DefaultCompare<T>(*v, AMax) > 0) v = &AMax;
    return Setter(APropValue, *v, AUpdatedFunc, AStopLock);
  }
  // A value not above the exclusive minimum AMin is replaced by ASubstitute.
  template <class T>
  bool SetterMinExlude(T& APropValue, const T& AValue, const T& AMin, const T& ASubstitute,
                       const TProc<>& AUpdatedFunc = nullptr, bool AStopLock = false) {
    return Setter(APropValue, DefaultCompare<T>(AValue, AMin) > 0 ? AValue : ASubstitute, AUpdatedFunc, AStopLock);
  }
  // A copy of APropValue taken under the read lock (the value is copied even
  // when the lock refuses, as a closed lock does).
  template <class T> T Getter(const T& APropValue) {
    if (TLockCore* core = WriteCore()) {
      const TCoreHold hold(core, lkRead);
      return APropValue;
    }
    Ref<ILockSection> section = ReadLock();
    return APropValue;
  }
  // The same, but when the lock refuses (it is closed, or another thread waits
  // to stop its owner and may be changing the value) the field is not read:
  // the answer is ARefused, what the owner names for a refused read (a
  // logger's closed handle while its stop waits).
  template <class T> T Getter(const T& APropValue, const T& ARefused) {
    if (TLockCore* core = WriteCore()) {
      const TCoreHold hold(core, lkRead);
      return hold.Granted ? APropValue : ARefused;
    }
    Ref<ILockSection> section = ReadLock();
    return section ? APropValue : ARefused;
  }

protected:
  // A hold of AKind kept in the lock's own core (ACore, nil for none), as
  // TWriteHold keeps one: the getters' and setters' sections on a lock that
  // has a core (WriteCore), with no section object.
  struct TCoreHold {
    TLockCore* Core;
    TLockKind Kind;
    bool Granted;
    TCoreHold(TLockCore* ACore, TLockKind AKind)
        : Core(ACore), Kind(AKind), Granted(ACore && ACore->Acquire(AKind)) {}
    ~TCoreHold() {
      if (Granted) Core->Release(Kind);
    }
    TCoreHold(const TCoreHold&) = delete;
    TCoreHold& operator=(const TCoreHold&) = delete;
  };
  virtual Ref<ILockSection> Section(TLockKind AKind);
  static bool ExecuteIn(const Ref<ILockSection>& ASection, const TProc<>& AProc);
  // The holds of the calling thread, released; the token takes them back.
  virtual Ref<ILockSection> ReleaseHolds();

  Ref<IChangeNotifySupport> FChangeNotifySupport;

  class TSection;
  class TPairSection;
  class TUnlockToken;

private:
  static void BeginModifyAll(const std::vector<Ref<IPropertyChangeNotify>>& AObservers);
  static void EndModifyAll(const std::vector<Ref<IPropertyChangeNotify>>& AObservers);

  TLockCore FCore;
  std::mutex FDelegateMutex;
  Ref<IChangeNotifyLock> FDelegate;
};

template <class T>
bool TBasicLockChangeNotifyLock::Setter(T& APropValue, const T& AValue, const TProc<>& AUpdatedFunc, bool AStopLock) {
  TLockCore* core = WriteCore();
  const TCoreHold hold(core, AStopLock ? lkStop : lkWrite); // none without a core
  const Ref<ILockSection> section = core ? nullptr : AStopLock ? StopLock() : WriteLock();
  if (core ? !hold.Granted : !section) return false;
  if (DefaultEquals<T>(APropValue, AValue)) return false;
  std::vector<Ref<IPropertyChangeNotify>> observers;
  if (!GPropertyChangeNotify.IsEmpty()) observers = GPropertyChangeNotify.Snapshot();
  BeginModifyAll(observers);
  try {
    APropValue = AValue;
    if (AUpdatedFunc) AUpdatedFunc();
  } catch (...) {
    EndModifyAll(observers);
    throw;
  }
  EndModifyAll(observers);
  ChangeNotify();
  return true;
}

// The setters of the plain value types, compiled once in Korvane.Threading.cpp
// rather than again in every unit whose inline accessors use them.
#define KV_LOCK_SETTER_TYPES_(X) X(bool) X(int32_t) X(uint32_t) X(int64_t) X(float) X(double) X(String)
#define KV_LOCK_SETTER_EXTERN_(T)                                                                                 \
  extern template bool TBasicLockChangeNotifyLock::Setter<T>(T&, const T&, const TProc<>&, bool);
KV_LOCK_SETTER_TYPES_(KV_LOCK_SETTER_EXTERN_)
#undef KV_LOCK_SETTER_EXTERN_

// The usual component lock: AOnChange runs on every ChangeNotify, before the
// subscribers.
class TChangeNotifyLock : public TBasicLockChangeNotifyLock {
  KV_CLASS(TChangeNotifyLock, TBasicLockChangeNotifyLock)
public:
  explicit TChangeNotifyLock(const TProc<>& AOnChange = nullptr) : FOnChange(AOnChange) {}
  void ChangeNotify() override;

private:
  TProc<> FOnChange;
};

// The main lock of an input-output component: its sections take lock A, then
// lock B, and give them back in reverse. A section is granted only when both are.
// A read section asked by the thread that holds B's write section takes B
// alone (no write of the pair can run then), so it never waits for A after B.
class TPairedLock : public TChangeNotifyLock {
  KV_CLASS(TPairedLock, TChangeNotifyLock)
public:
  TPairedLock(const Ref<IChangeNotifyLock>& ALockA, const Ref<IChangeNotifyLock>& ALockB,
              const TProc<>& AOnChange = nullptr);
  void Close() override;
  bool IsClosed() const override;
  // Both locks held by the calling thread.
  bool HeldByCurrentThread() const override;
  bool IsStopPending() const override;
  const Ref<IChangeNotifyLock>& LockA() const { return FLockA; }
  const Ref<IChangeNotifyLock>& LockB() const { return FLockB; }

  // Two holds: kept as a section, as WriteLock makes it.
  bool EnterWrite(Ref<ILockSection>& AHold) override { return IBasicLock::EnterWrite(AHold); }
  void LeaveWrite(Ref<ILockSection>& AHold) override { IBasicLock::LeaveWrite(AHold); }
  TLockCore* WriteCore() override { return nullptr; }

protected:
  Ref<ILockSection> Section(TLockKind AKind) override;
  Ref<ILockSection> ReleaseHolds() override;

private:
  Ref<IChangeNotifyLock> FLockA;
  Ref<IChangeNotifyLock> FLockB;
};

bool TWriteHold::Enter() {
  FCore = FLock->WriteCore();
  return FCore ? FCore->Acquire(lkWrite) : FLock->EnterWrite(FSection);
}

TWriteHold::~TWriteHold() {
  if (!FGranted) return;
  if (FCore) FCore->Release(lkWrite);
  else FLock->LeaveWrite(FSection);
}

} // namespace Korvane
