#include "Korvane.Threading.h"

#include <algorithm>
#include <chrono>

#include "Korvane.MainThread.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Critical section

KV_CLASS_IMPL(TLockAccess)
KV_CLASS_IMPL(TCriticalSection)

void TCriticalSection::Execute(const TProc<>& AProc) {
  std::lock_guard guard(FMutex);
  AProc();
}

// ---------------------------------------------------------------------------
// Property-change observers

void TPropertyChangeNotifyList::Add(const Ref<IPropertyChangeNotify>& AItem) {
  std::lock_guard guard(FMutex);
  FItems.push_back(AItem);
  FCount.store(static_cast<int32_t>(FItems.size()), std::memory_order_release);
}

bool TPropertyChangeNotifyList::Remove(const Ref<IPropertyChangeNotify>& AItem) {
  Ref<IPropertyChangeNotify> removed; // released outside the list's mutex
  std::lock_guard guard(FMutex);
  auto it = std::find(FItems.begin(), FItems.end(), AItem);
  if (it == FItems.end()) return false;
  removed = std::move(*it);
  FItems.erase(it);
  FCount.store(static_cast<int32_t>(FItems.size()), std::memory_order_release);
  return true;
}

int32_t TPropertyChangeNotifyList::Count() const { return FCount.load(std::memory_order_acquire); }

std::vector<Ref<IPropertyChangeNotify>> TPropertyChangeNotifyList::Snapshot() const {
  std::lock_guard guard(FMutex);
  return FItems;
}

void TPropertyChangeNotifyList::ForEach(const TProc<const Ref<IPropertyChangeNotify>&>& AProc) const {
  if (IsEmpty()) return;
  for (const auto& item : Snapshot()) AProc(item);
}

// Never destroyed: observers may unregister while the process shuts down.
TPropertyChangeNotifyList& GPropertyChangeNotify = *new TPropertyChangeNotifyList;

void RegisterPropertyChangeNotify(const Ref<IPropertyChangeNotify>& ANotify) { GPropertyChangeNotify.Add(ANotify); }
void UnregisterPropertyChangeNotify(const Ref<IPropertyChangeNotify>& ANotify) {
  GPropertyChangeNotify.Remove(ANotify);
}

// ---------------------------------------------------------------------------
// Lock granting


bool TLockCore::TakeFree(uintptr_t ASelf) {
  uintptr_t s = FState.load(std::memory_order_relaxed);
  while ((s & ~FlagMask) == 0)
    if (FState.compare_exchange_weak(s, s | ASelf, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  return false;
}

void TLockCore::SetFlag(uintptr_t AFlag, bool AOn) {
  if (AOn) FState.fetch_or(AFlag, std::memory_order_seq_cst);
  else FState.fetch_and(~AFlag, std::memory_order_seq_cst);
}

bool TLockCore::HasWaiters() const {
  std::lock_guard guard(FMutex);
  return FWaiters > 0;
}

// A thread in the slow path that may wait, counted (and flagged) before it
// first looks at the owner: an owner that lets go after that takes the mutex
// and wakes it; one that let go before is seen free.
struct TLockCore::TWaiting {
  TLockCore& Core;
  explicit TWaiting(TLockCore& ACore) : Core(ACore) {
    if (Core.FWaiters++ == 0) Core.SetFlag(FlagWaiters, true);
  }
  ~TWaiting() {
    if (--Core.FWaiters == 0) Core.SetFlag(FlagWaiters, false);
  }
};

// Publishes a wait of the main thread on a lock for its length, so the lock's
// holder does not wait for the main thread meanwhile.
struct TMainThreadLockWait {
  explicit TMainThreadLockWait(const TLockCore* ACore) : Main(IsMainThread()) {
    if (Main) detail::SetMainThreadAwaitedLock(ACore);
  }
  ~TMainThreadLockWait() {
    if (Main) detail::SetMainThreadAwaitedLock(nullptr);
  }
  TMainThreadLockWait(const TMainThreadLockWait&) = delete;
  TMainThreadLockWait& operator=(const TMainThreadLockWait&) = delete;
  const bool Main;
};

namespace {
// How long a thread waits for a lock, and how often it finds it taken again
// meanwhile, before it is handed the lock at the next release.
constexpr std::chrono::milliseconds StarvedAfter{5};
constexpr uint32_t StarvedLosses = 20;
} // namespace

bool TLockCore::AcquireSlow(TLockKind AKind, uintptr_t ASelf) {
  std::unique_lock lock(FMutex);
  if (Owner() == ASelf) {
    // Re-entry by the holder is always granted, also inside a stop.
    ++(AKind == lkStop ? FHolds.StopCount : FHolds.Count);
    // Threads waiting for the holder are refused from now on: they hear of it.
    if (AKind == lkStop && FWaiters > 0) FCond.notify_all();
    return true;
  }
  const bool closer = FClosed && FCloser == ASelf;
  if (FClosed && !closer) return false;
  if (AKind == lkStop) {
    // Newcomers, and threads already waiting, are refused from now on; wait
    // until nobody holds the lock.
    if (FStopWaiting++ == 0) SetFlag(FlagStopWaiting, true);
    FCond.notify_all();
    auto leave = [&] {
      if (--FStopWaiting == 0) SetFlag(FlagStopWaiting, false);
    };
    TWaiting waiting(*this);
    TMainThreadLockWait mainWaits(this);
    while (!TakeFree(ASelf)) {
      FCond.wait(lock);
      if (FClosed && FCloser != ASelf) {
        leave();
        FCond.notify_all();
        return false;
      }
    }
    leave();
    FHolds = {0, 1};
    return true;
  }
  // The thread that closed the lock waits instead of being refused.
  auto refused = [&] {
    return !closer && (FClosed || FStopWaiting > 0 || (Owner() != 0 && FHolds.StopCount > 0));
  };
  if (refused()) return false;
  TWaiting waiting(*this);
  TMainThreadLockWait mainWaits(this);
  // A thread that has waited longer than StarvedAfter, and woke that many
  // times to find the lock taken again, asks for it: it is the next to take it,
  // every other thread keeps back until it has. Each such take starts the other
  // waiting threads' count afresh, so between two of them the lock goes to
  // whoever takes it first, which keeps it cheap when several threads take it
  // in turn; a thread that waits only for the machine to run it does not ask.
  bool waited = false;
  std::chrono::steady_clock::time_point since;
  uint32_t seen = 0, losses = 0;
  auto mayTake = [&] { return FHandOffTo == 0 || FHandOffTo == ASelf; };
  while (!(mayTake() && TakeFree(ASelf))) {
    const auto now = std::chrono::steady_clock::now();
    if (!waited || seen != FHandOffs) {
      waited = true;
      since = now;
      seen = FHandOffs;
      losses = 0;
    } else if (++losses >= StarvedLosses && FHandOffTo == 0 && now - since > StarvedAfter) {
      FHandOffTo = ASelf;
    }
    FCond.wait(lock);
    if (refused()) {
      if (FHandOffTo == ASelf) {
        FHandOffTo = 0;
        // The threads kept back for this one look again.
        if (Owner() == 0) FCond.notify_all();
      }
      return false;
    }
  }
  if (FHandOffTo == ASelf) {
    FHandOffTo = 0;
    ++FHandOffs;
  }
  FHolds = {1, 0};
  return true;
}

void TLockCore::LetGo() {
  FState.fetch_and(FlagMask, std::memory_order_release);
  if (FWaiters > 0) FCond.notify_all();
}

void TLockCore::ReleaseFlagged() {
  std::lock_guard lock(FMutex);
  LetGo();
}

void TLockCore::ReleaseSlow(TLockKind AKind) {
  std::lock_guard lock(FMutex);
  uint32_t& count = AKind == lkStop ? FHolds.StopCount : FHolds.Count;
  if (count == 0) return;
  --count;
  if (FHolds.Empty()) LetGo();
}

TLockCore::THolds TLockCore::ReleaseAll() {
  std::lock_guard lock(FMutex);
  if (Owner() != Self()) return {};
  THolds holds = FHolds;
  FHolds = {};
  FState.fetch_and(FlagMask, std::memory_order_release);
  FCond.notify_all();
  return holds;
}

void TLockCore::Restore(const THolds& AHolds) {
  if (AHolds.Empty()) return;
  const uintptr_t self = Self();
  std::unique_lock lock(FMutex);
  // A pending stop goes first: its thread was waiting for us to let go.
  TWaiting waiting(*this);
  TMainThreadLockWait mainWaits(this);
  while (Owner() != self && !(FStopWaiting == 0 && TakeFree(self))) FCond.wait(lock);
  FHolds.Count += AHolds.Count;
  FHolds.StopCount += AHolds.StopCount;
}

void TLockCore::Close() {
  std::lock_guard lock(FMutex);
  if (FClosed) return;
  FClosed = true;
  FCloser = Self();
  SetFlag(FlagClosed, true);
  FCond.notify_all();
}

bool TLockCore::IsClosed() const { return FState.load(std::memory_order_acquire) & FlagClosed; }

bool TLockCore::HeldByCurrentThread() const { return Owner() == Self(); }

bool TLockCore::IsStopPending() const { return FState.load(std::memory_order_acquire) & FlagStopWaiting; }

// ---------------------------------------------------------------------------
// Sections

// One granted hold on a lock.
class TBasicLockChangeNotifyLock::TSection : public TInterfacedObject, public ILockSection {
  KV_CLASS_INLINE(TSection, TInterfacedObject, ILockSection)
public:
  TSection(TBasicLockChangeNotifyLock* ALock, TLockKind AKind) : FLock(ALock), FKind(AKind) {}
  ~TSection() override { FLock->FCore.Release(FKind); }

private:
  Ref<TBasicLockChangeNotifyLock> FLock;
  TLockKind FKind;
};

// Two holds ended in a fixed order: AEndFirst, then AEndSecond.
class TBasicLockChangeNotifyLock::TPairSection : public TInterfacedObject, public ILockSection {
  KV_CLASS_INLINE(TPairSection, TInterfacedObject, ILockSection)
public:
  TPairSection(Ref<ILockSection> AEndFirst, Ref<ILockSection> AEndSecond)
      : FEndFirst(std::move(AEndFirst)), FEndSecond(std::move(AEndSecond)) {}
  ~TPairSection() override {
    FEndFirst = nullptr;
    FEndSecond = nullptr;
  }

private:
  Ref<ILockSection> FEndFirst;
  Ref<ILockSection> FEndSecond;
};

// Takes back the holds an unlock-all gave up.
class TBasicLockChangeNotifyLock::TUnlockToken : public TInterfacedObject, public ILockSection {
  KV_CLASS_INLINE(TUnlockToken, TInterfacedObject, ILockSection)
public:
  TUnlockToken(TBasicLockChangeNotifyLock* ALock, TLockCore::THolds AHolds) : FLock(ALock), FHolds(AHolds) {}
  ~TUnlockToken() override { FLock->FCore.Restore(FHolds); }

private:
  Ref<TBasicLockChangeNotifyLock> FLock;
  TLockCore::THolds FHolds;
};

// ---------------------------------------------------------------------------
// TBasicLockChangeNotifyLock

KV_CLASS_IMPL(TBasicLockChangeNotifyLock)

TBasicLockChangeNotifyLock::TBasicLockChangeNotifyLock() : FChangeNotifySupport(CreateChangeNotifySupport()) {}

void TBasicLockChangeNotifyLock::BeforeDestruction() {
  inherited::BeforeDestruction();
  FChangeNotifySupport->DestroyNotify();
}

Ref<ILockSection> TBasicLockChangeNotifyLock::Section(TLockKind AKind) {
  if (!FCore.Acquire(AKind)) return nullptr;
  try {
    return TSection::Create(this, AKind);
  } catch (...) {
    FCore.Release(AKind);
    throw;
  }
}

Ref<ILockSection> TBasicLockChangeNotifyLock::ReleaseHolds() {
  return TUnlockToken::Create(this, FCore.ReleaseAll());
}

Ref<ILockSection> TBasicLockChangeNotifyLock::UnlockAll() { return ReleaseHolds(); }

Ref<ILockSection> TBasicLockChangeNotifyLock::UnlockAllLockInOrder(const Ref<IBasicLock>& ALock) {
  Ref<ILockSection> other = ALock ? ALock->UnlockAll() : nullptr;
  Ref<ILockSection> own = ReleaseHolds();
  return TPairSection::Create(std::move(other), std::move(own));
}

bool TBasicLockChangeNotifyLock::ExecuteIn(const Ref<ILockSection>& ASection, const TProc<>& AProc) {
  if (!ASection) return false;
  AProc();
  return true;
}

void TBasicLockChangeNotifyLock::ExecuteUnlockAll(const TProc<>& AProc) {
  Ref<ILockSection> token = UnlockAll();
  AProc();
}

void TBasicLockChangeNotifyLock::ExecuteUnlockAllLockInOrder(const Ref<IBasicLock>& ALock, const TProc<>& AProc) {
  Ref<ILockSection> token = UnlockAllLockInOrder(ALock);
  AProc();
}

void TBasicLockChangeNotifyLock::ChangeNotify() {
  FChangeNotifySupport->ChangeNotify();
  Ref<IChangeNotifyLock> target;
  {
    std::lock_guard guard(FDelegateMutex);
    target = FDelegate;
  }
  if (target) target->ChangeNotify();
}

TProc<> TBasicLockChangeNotifyLock::AddChangeNotification(const TProc<>& AProc) {
  return FChangeNotifySupport->AddChangeNotification(AProc);
}
void TBasicLockChangeNotifyLock::RemoveChangeNotification(const TProc<>& AProc) {
  FChangeNotifySupport->RemoveChangeNotification(AProc);
}
TProc<> TBasicLockChangeNotifyLock::AddDestroyNotification(const TProc<>& AProc) {
  return FChangeNotifySupport->AddDestroyNotification(AProc);
}
void TBasicLockChangeNotifyLock::RemoveDestroyNotification(const TProc<>& AProc) {
  FChangeNotifySupport->RemoveDestroyNotification(AProc);
}

void TBasicLockChangeNotifyLock::DelegateNodifications(const Ref<IChangeNotifyLock>& ALock) {
  Ref<IChangeNotifyLock> old;
  std::lock_guard guard(FDelegateMutex);
  old = std::exchange(FDelegate, ALock);
}

void TBasicLockChangeNotifyLock::Close() { FCore.Close(); }

void TBasicLockChangeNotifyLock::BeginModifyAll(const std::vector<Ref<IPropertyChangeNotify>>& AObservers) {
  for (const auto& observer : AObservers) observer->BeginModify();
}

void TBasicLockChangeNotifyLock::EndModifyAll(const std::vector<Ref<IPropertyChangeNotify>>& AObservers) {
  for (const auto& observer : AObservers) observer->EndModify();
}

// ---------------------------------------------------------------------------
// TChangeNotifyLock, TPairedLock

KV_CLASS_IMPL(TChangeNotifyLock)

void TChangeNotifyLock::ChangeNotify() {
  if (FOnChange) FOnChange();
  inherited::ChangeNotify();
}

KV_CLASS_IMPL(TPairedLock)

TPairedLock::TPairedLock(const Ref<IChangeNotifyLock>& ALockA, const Ref<IChangeNotifyLock>& ALockB,
                         const TProc<>& AOnChange)
    : TChangeNotifyLock(AOnChange), FLockA(ALockA), FLockB(ALockB) {
  Assert(FLockA && FLockB, "Korvane.Threading", __LINE__);
}

Ref<ILockSection> TPairedLock::Section(TLockKind AKind) {
  auto take = [AKind](IBasicLock& ALock) {
    switch (AKind) {
    case lkRead: return ALock.ReadLock();
    case lkWrite: return ALock.WriteLock();
    default: return ALock.StopLock();
    }
  };
  // A read by the holder of B's write section: every write of the pair takes
  // B, so none can run; taking A now, after B, would reverse the order and
  // wait for a thread that holds A and waits for B (a worker reading a setting
  // under its output lock while a setter holds the input lock).
  if (AKind == lkRead && FLockB->GetAccess()->HeldByCurrentThread()) return take(*FLockB);
  Ref<ILockSection> a = take(*FLockA);
  if (!a) return nullptr;
  Ref<ILockSection> b = take(*FLockB);
  if (!b) return nullptr;
  // B goes back before A.
  return TPairSection::Create(std::move(b), std::move(a));
}

Ref<ILockSection> TPairedLock::ReleaseHolds() {
  Ref<ILockSection> a = FLockA->UnlockAll();
  Ref<ILockSection> b = FLockB->UnlockAll();
  // A is taken back before B.
  return TPairSection::Create(std::move(a), std::move(b));
}

void TPairedLock::Close() {
  FLockA->GetAccess()->Close();
  FLockB->GetAccess()->Close();
}

bool TPairedLock::IsClosed() const { return FLockA->GetAccess()->IsClosed() || FLockB->GetAccess()->IsClosed(); }

bool TPairedLock::HeldByCurrentThread() const {
  return FLockA->GetAccess()->HeldByCurrentThread() && FLockB->GetAccess()->HeldByCurrentThread();
}

bool TPairedLock::IsStopPending() const {
  return FLockA->GetAccess()->IsStopPending() || FLockB->GetAccess()->IsStopPending();
}

#define KV_LOCK_SETTER_INSTANTIATE_(T)                                                                            \
  template bool TBasicLockChangeNotifyLock::Setter<T>(T&, const T&, const TProc<>&, bool);
KV_LOCK_SETTER_TYPES_(KV_LOCK_SETTER_INSTANTIATE_)
#undef KV_LOCK_SETTER_INSTANTIATE_

} // namespace Korvane
