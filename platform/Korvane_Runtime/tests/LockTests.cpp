#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Korvane.Threading.h"
#include "WaitTestSupport.h"

using namespace Korvane;

namespace {

// Counts how many threads are inside a section at once.
struct TOverlapProbe {
  std::atomic<int32_t> Inside{0};
  std::atomic<int32_t> MaxInside{0};
  int64_t Work = 0; // written only inside sections

  void Enter() {
    int32_t n = Inside.fetch_add(1) + 1;
    int32_t m = MaxInside.load();
    while (n > m && !MaxInside.compare_exchange_weak(m, n)) {
    }
  }
  void Leave() { Inside.fetch_sub(1); }
};

Ref<ILockSection> Take(IBasicLock& ALock, TLockKind AKind) {
  switch (AKind) {
  case lkRead: return ALock.ReadLock();
  case lkWrite: return ALock.WriteLock();
  default: return ALock.StopLock();
  }
}

// Runs AThreads threads, each calling ABody(threadIndex).
template <class F> void RunThreads(int32_t AThreads, F ABody) {
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < AThreads; ++i) threads.emplace_back([&, i] { ABody(i); });
  for (auto& t : threads) t.join();
}

} // namespace

TEST(ChangeNotifyLock, SectionsOfDifferentThreadsNeverOverlap) {
  // Writers against writers, and readers against writers.
  const std::vector<std::vector<TLockKind>> mixes = {{lkWrite, lkWrite, lkWrite, lkWrite},
                                                     {lkRead, lkWrite, lkRead, lkWrite}};
  for (const auto& mix : mixes) {
    Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
    TOverlapProbe probe;
    constexpr int32_t Rounds = 2000;
    RunThreads(static_cast<int32_t>(mix.size()), [&](int32_t i) {
      for (int32_t r = 0; r < Rounds; ++r) {
        Ref<ILockSection> section = Take(*lock, mix[i]);
        ASSERT_TRUE(section);
        probe.Enter();
        ++probe.Work;
        probe.Leave();
      }
    });
    EXPECT_EQ(probe.MaxInside.load(), 1);
    EXPECT_EQ(probe.Work, Rounds * static_cast<int64_t>(mix.size()));
  }
}

// Write holds (no section object) taken and given back at full rate on
// several threads, while one thread gives up all its holds and takes them
// back and another stops now and then: no two threads are ever inside at
// once, nobody waits forever for a lock that became free, and each holder
// finds its own holds intact.
TEST(ChangeNotifyLock, WriteHoldsOfManyThreadsWithStopsAndUnlockAllNeverOverlap) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  TOverlapProbe probe;
  std::atomic<int64_t> granted{0};
  constexpr int32_t Rounds = 3000;
  RunThreads(5, [&](int32_t i) {
    for (int32_t r = 0; r < Rounds; ++r) {
      if (i == 4 && r % 50 == 0) {
        Ref<ILockSection> stop = lock->StopLock();
        ASSERT_TRUE(stop);
        probe.Enter();
        ++probe.Work;
        probe.Leave();
        continue;
      }
      TWriteHold hold(lock.Get());
      if (!hold.Granted()) continue; // refused while a stop waits
      probe.Enter();
      ++probe.Work;
      probe.Leave();
      if (i == 3 && r % 20 == 0) {
        TWriteHold again(lock.Get()); // re-entry, then every hold given up and taken back
        ASSERT_TRUE(again.Granted());
        lock->ExecuteUnlockAll([&] { EXPECT_FALSE(lock->HeldByCurrentThread()); });
        EXPECT_TRUE(lock->HeldByCurrentThread());
      }
      probe.Enter();
      ++probe.Work;
      probe.Leave();
      ++granted;
    }
  });
  EXPECT_EQ(probe.MaxInside.load(), 1);
  EXPECT_EQ(probe.Work, 2 * granted.load() + Rounds / 50);
  EXPECT_FALSE(lock->HeldByCurrentThread());
  EXPECT_FALSE(lock->IsStopPending());
  EXPECT_FALSE(lock->HasWaiters());
  lock->Close();
  EXPECT_TRUE(lock->IsClosed());
  std::thread([&] { EXPECT_FALSE(TWriteHold(lock.Get()).Granted()); }).join();
  EXPECT_TRUE(TWriteHold(lock.Get()).Granted()) << "the closer still";
}

TEST(ChangeNotifyLock, StoppersTakeTurnsAndExcludeReadersAndWriters) {
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  TOverlapProbe probe;
  std::atomic<int32_t> stops{0};
  constexpr int32_t Rounds = 500;
  const TLockKind kinds[] = {lkStop, lkWrite, lkStop, lkRead};
  RunThreads(4, [&](int32_t i) {
    for (int32_t r = 0; r < Rounds; ++r) {
      Ref<ILockSection> section = Take(*lock, kinds[i]);
      // Readers and writers may be refused while a stop is pending; a stopper never is.
      if (kinds[i] == lkStop) {
        ASSERT_TRUE(section);
      }
      if (!section) continue;
      probe.Enter();
      if (kinds[i] == lkStop) ++stops;
      probe.Leave();
    }
  });
  EXPECT_EQ(probe.MaxInside.load(), 1);
  EXPECT_EQ(stops.load(), 2 * Rounds);
}

TEST(ChangeNotifyLock, HolderReentersEverySectionAndOthersWaitForTheLastRelease) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  std::atomic<int32_t> step{0};
  int32_t releasedAt = -1, otherGotItAt = -1;
  std::thread other;
  {
    Ref<ILockSection> w = lock->WriteLock();
    Ref<ILockSection> r = lock->ReadLock();
    Ref<ILockSection> s = lock->StopLock();
    Ref<ILockSection> w2 = lock->WriteLock();
    ASSERT_TRUE(w && r && s && w2);
    EXPECT_TRUE(lock->Execute([&] { EXPECT_TRUE(lock->HeldByCurrentThread()); }));
    s = nullptr; // while a stop is held, other threads are refused rather than queued
    other = std::thread([&] {
      Ref<ILockSection> section = lock->WriteLock();
      EXPECT_TRUE(section);
      otherGotItAt = step.fetch_add(1);
    });
    w = nullptr;
    r = nullptr;
    EXPECT_TRUE(lock->HeldByCurrentThread());
    releasedAt = step.fetch_add(1);
  }
  other.join();
  EXPECT_FALSE(lock->HeldByCurrentThread());
  EXPECT_LT(releasedAt, otherGotItAt);
}

TEST(ChangeNotifyLock, ExecuteUnlockAllLetsAnotherThreadInAndGivesTheHoldsBack) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> w = lock->WriteLock();
  Ref<ILockSection> r = lock->ReadLock();
  Ref<ILockSection> s = lock->StopLock();
  int32_t written = 0;
  lock->ExecuteUnlockAll([&] {
    EXPECT_FALSE(lock->HeldByCurrentThread());
    // Would never return if the holds had been kept.
    std::thread([&] { EXPECT_TRUE(lock->ExecuteWrite([&] { written = 1; })); }).join();
  });
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(lock->HeldByCurrentThread());
  // All three holds came back: the lock is still ours after giving up two.
  w = nullptr;
  s = nullptr;
  EXPECT_TRUE(lock->HeldByCurrentThread());
  r = nullptr;
  EXPECT_FALSE(lock->HeldByCurrentThread());
}

TEST(ChangeNotifyLock, UnlockAllTokenRestoresWhenItGoesAndWaitsForTheCurrentHolder) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> w = lock->WriteLock();
  Ref<ILockSection> token = lock->UnlockAll();
  std::atomic<bool> otherHolds{false};
  Ref<ILockSection> otherSection;
  std::thread holder([&] {
    otherSection = lock->WriteLock();
    otherHolds = true;
  });
  holder.join();
  ASSERT_TRUE(otherHolds);
  // The token waits until the other thread's section goes, then restores.
  std::thread releaser([&] { otherSection = nullptr; });
  token = nullptr;
  releaser.join();
  EXPECT_TRUE(lock->HeldByCurrentThread());
}

TEST(ChangeNotifyLock, ClosedLockRefusesOtherThreadsAtOnceAndGrantsTheCloser) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> held = lock->WriteLock();
  // Waiting for the holder, or arriving late: either way refused by the closing.
  std::thread waiter([&] { EXPECT_FALSE(lock->WriteLock()); });
  lock->Close();
  waiter.join();
  EXPECT_TRUE(lock->IsClosed());
  // The other thread is refused even though the lock is held: it would
  // otherwise wait for a holder that waits for it.
  std::thread([&] {
    for (TLockKind kind : {lkRead, lkWrite, lkStop}) EXPECT_FALSE(Take(*lock, kind)) << int(kind);
    EXPECT_FALSE(lock->ExecuteWrite([] { FAIL(); }));
  }).join();
  held = nullptr;
  for (TLockKind kind : {lkRead, lkWrite, lkStop}) EXPECT_TRUE(Take(*lock, kind));
}

TEST(ChangeNotifyLock, PendingStopRefusesNewcomersButAdmitsTheHolder) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> held = lock->WriteLock();
  std::atomic<bool> stopped{false};
  // Already waiting for the holder, or arriving late: refused once a stop is pending.
  std::thread waiter([&] { EXPECT_FALSE(lock->ReadLock()); });
  std::thread stopper([&] {
    Ref<ILockSection> stop = lock->StopLock();
    EXPECT_TRUE(stop);
    stopped = true;
  });
  ASSERT_TRUE(KVWaitUntil([&] { return lock->IsStopPending(); })) << "the stop lock never became pending";
  waiter.join();
  std::thread([&] { EXPECT_FALSE(lock->WriteLock()); }).join();
  EXPECT_TRUE(lock->ReadLock()); // the holder goes on
  EXPECT_FALSE(stopped);
  held = nullptr;
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(lock->WriteLock());
}

// The holder of a write section that takes the stop section too (to end a
// worker that waits for the lock) refuses the threads already waiting, so
// the worker can end while the holder waits for it.
TEST(ChangeNotifyLock, StopTakenByTheHolderRefusesThreadsAlreadyWaiting) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> held = lock->WriteLock();
  std::atomic<int32_t> answer{-1};
  std::thread worker([&] { answer = lock->WriteLock() ? 1 : 0; });
  // Wait until the worker is waiting for the lock.
  ASSERT_TRUE(KVWaitUntil([&] { return lock->GetAccess()->HasWaiters(); })) << "the worker never waited";
  Ref<ILockSection> stop = lock->StopLock();
  ASSERT_TRUE(stop);
  const bool ended = KVWaitUntil([&] { return answer.load() >= 0; }, std::chrono::milliseconds(3000));
  stop = nullptr;
  held = nullptr;
  worker.join();
  EXPECT_TRUE(ended) << "the waiting worker was not refused while the holder stopped";
  EXPECT_EQ(answer.load(), ended ? 0 : 1);
}

TEST(ChangeNotifyLock, WriteHoldsAreGrantedAndRefusedAsWriteSections) {
  Ref<IChangeNotifyLock> plain = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> paired =
      TPairedLock::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()), TChangeNotifyLock::Create());
  for (const Ref<IChangeNotifyLock>& lock : {plain, paired}) {
    TOverlapProbe probe;
    constexpr int32_t Rounds = 2000;
    RunThreads(4, [&](int32_t i) {
      for (int32_t r = 0; r < Rounds; ++r) {
        // Holds and sections of the same lock exclude each other.
        Ref<ILockSection> section = i == 0 ? lock->WriteLock() : nullptr;
        TWriteHold hold{Ref<IBasicLock>(lock)};
        ASSERT_TRUE(hold.Granted());
        probe.Enter();
        ++probe.Work;
        probe.Leave();
      }
    });
    EXPECT_EQ(probe.MaxInside.load(), 1);
    EXPECT_EQ(probe.Work, 4 * Rounds);
    {
      TWriteHold hold(lock.Get());
      ASSERT_TRUE(hold.Granted());
      TWriteHold again(lock.Get());
      EXPECT_TRUE(again.Granted()) << "re-entered by the holder";
      EXPECT_TRUE(lock->GetAccess()->HeldByCurrentThread());
    }
    EXPECT_FALSE(lock->GetAccess()->HeldByCurrentThread());
    lock->GetAccess()->Close();
    std::thread([&] { EXPECT_FALSE(TWriteHold(Ref<IBasicLock>(lock)).Granted()); }).join();
  }
}

// Property reads and writes hold the lock, on plain and paired locks: a read
// never sees a value a writer holds mid-change, a setter never stores while
// another thread holds the lock, a thread's own section lets both in, and a
// lock that refuses (closed) still gives the value to a read.
TEST(ChangeNotifyLock, GettersAndSettersHoldTheLockAndReadsCopyEvenWhenRefused) {
  Ref<IChangeNotifyLock> plain = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> paired =
      TPairedLock::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()), TChangeNotifyLock::Create());
  for (const Ref<IChangeNotifyLock>& lock : {plain, paired}) {
    int64_t field = 0;
    volatile int64_t* written = &field; // both stores made, in order
    std::atomic<int32_t> torn{0}, intruded{0};
    RunThreads(4, [&](int32_t i) {
      for (int32_t r = 1; r <= 2000; ++r) {
        if (i == 0) {
          TWriteHold hold(lock.Get());
          *written = -1;
          std::this_thread::yield(); // a read or a write without the lock would come in now
          if (*written != -1) intruded.fetch_add(1);
          *written = r;
        } else if (i == 1)
          lock->GetAccess()->Setter(field, int64_t(r) + 1'000'000);
        else if (lock->GetAccess()->Getter(field) < 0)
          torn.fetch_add(1);
      }
    });
    EXPECT_EQ(torn.load(), 0) << "a read saw a write in progress";
    EXPECT_EQ(intruded.load(), 0) << "a setter stored while another thread held the lock";
    {
      TWriteHold hold(lock.Get());
      EXPECT_TRUE(lock->GetAccess()->Setter(field, int64_t(7)));
      EXPECT_EQ(lock->GetAccess()->Getter(field), 7);
    }
    lock->GetAccess()->Close();
    std::thread([&] { EXPECT_EQ(lock->GetAccess()->Getter(field), 7); }).join();
  }
}

// A read that names its refused answer, refused because another thread
// waits to stop the owner, does not touch the field the stopping thread
// writes once it has the stop section (a logger's IsOpen against its Stop: a
// data race under TSan), on plain and paired locks; once the stop is over
// reads see the stopped value.
TEST(ChangeNotifyLock, AReadRefusedWhileAStopWaitsDoesNotReadTheField) {
  Ref<IChangeNotifyLock> plain = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> paired =
      TPairedLock::Create(Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()), TChangeNotifyLock::Create());
  for (const Ref<IChangeNotifyLock>& lock : {plain, paired}) {
    int32_t handle = 5;
    std::atomic<bool> held{false}, release{false}, stopped{false};
    // Holds the lock, so the stop below has to wait, until the reads are done.
    std::thread holder([&] {
      TWriteHold hold(lock.Get());
      held = true;
      while (!release) std::this_thread::yield();
    });
    ASSERT_TRUE(KVWaitUntil([&] { return held.load(); }));
    std::thread stopper([&] {
      Ref<ILockSection> stop = lock->StopLock();
      handle = -1; // what a stop does under its section
      stopped = true;
    });
    ASSERT_TRUE(KVWaitUntil([&] { return lock->GetAccess()->IsStopPending(); }));
    std::thread reader([&] {
      for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(lock->GetAccess()->Getter(handle, 0), 0) << "refused while the stop waits";
      release = true;
      // Refused while the stop runs, the stopped value once it is over.
      while (!stopped) {
        const int32_t value = lock->GetAccess()->Getter(handle, 0);
        EXPECT_TRUE(value == 0 || value == -1) << value;
      }
    });
    reader.join();
    holder.join();
    stopper.join();
    EXPECT_EQ(lock->GetAccess()->Getter(handle), -1);
  }
}

TEST(ChangeNotifyLock, StopSectionExcludesEveryOtherThread) {
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  Ref<ILockSection> stop = lock->StopLock();
  std::thread([&] {
    for (TLockKind kind : {lkRead, lkWrite}) EXPECT_FALSE(Take(*lock, kind));
  }).join();
}

TEST(PairedLock, TakesBothLocksWithoutDeadlockUnderContention) {
  Ref<IChangeNotifyLock> a = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> b = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> paired = TPairedLock::Create(a, b);
  TOverlapProbe inA, inB;
  constexpr int32_t Rounds = 1000;
  RunThreads(6, [&](int32_t i) {
    for (int32_t r = 0; r < Rounds; ++r) {
      switch ((i + r) % 3) {
      case 0: {
        Ref<ILockSection> s = i % 2 ? paired->WriteLock() : paired->ReadLock();
        ASSERT_TRUE(s);
        inA.Enter();
        inB.Enter();
        ++inA.Work;
        ++inB.Work;
        inB.Leave();
        inA.Leave();
        break;
      }
      case 1: {
        Ref<ILockSection> s = a->WriteLock();
        inA.Enter();
        ++inA.Work;
        inA.Leave();
        break;
      }
      default: {
        Ref<ILockSection> s = b->WriteLock();
        inB.Enter();
        ++inB.Work;
        inB.Leave();
      }
      }
    }
  });
  EXPECT_EQ(inA.MaxInside.load(), 1);
  EXPECT_EQ(inB.MaxInside.load(), 1);
  EXPECT_EQ(inA.Work + inB.Work, 6 * Rounds * 4 / 3);
}

// A thread holding B reads the pair while another holds A and waits for the
// pair's write section (a classifier's worker reading a setting under its
// output lock while a setter runs): the read takes B alone and the writer
// follows. It took A after B and the two waited for each other.
TEST(PairedLock, AReadByTheHolderOfBDoesNotWaitForA) {
  Ref<IChangeNotifyLock> a = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> b = TChangeNotifyLock::Create();
  Ref<IChangeNotifyLock> paired = TPairedLock::Create(a, b);
  struct TState {
    std::atomic<bool> HoldsB{false}, WriterHasA{false}, Read{false}, Wrote{false}, Release{false};
    int32_t Value = 0;
  };
  auto state = std::make_shared<TState>();
  // Detached, each with its own references: without the mend they stay stuck.
  std::thread([state, b, paired] {
    Ref<ILockSection> hold = b->WriteLock();
    state->HoldsB = true;
    while (!state->WriterHasA) std::this_thread::yield();
    EXPECT_EQ(paired->GetAccess()->Getter(state->Value), 0);
    state->Read = true;
    while (!state->Release) std::this_thread::yield();
  }).detach();
  std::thread([state, a, paired] {
    while (!state->HoldsB) std::this_thread::yield();
    Ref<ILockSection> hold = a->WriteLock();
    state->WriterHasA = true;
    paired->GetAccess()->Setter(state->Value, 5);
    state->Wrote = true;
  }).detach();
  EXPECT_TRUE(KVWaitUntil([&] { return state->Read.load(); })) << "the read waited for A";
  state->Release = true;
  if (!state->Read) return; // both threads are stuck: leave them
  EXPECT_TRUE(KVWaitUntil([&] { return state->Wrote.load(); }));
  EXPECT_EQ(paired->GetAccess()->Getter(state->Value), 5);
}

TEST(PairedLock, RefusedWhenEitherLockRefusesAndUnlockAllFreesBoth) {
  Ref<TChangeNotifyLock> a = TChangeNotifyLock::Create();
  Ref<TChangeNotifyLock> b = TChangeNotifyLock::Create();
  Ref<TPairedLock> paired = TPairedLock::Create(Ref<IChangeNotifyLock>(a), Ref<IChangeNotifyLock>(b));
  {
    Ref<ILockSection> s = paired->WriteLock();
    ASSERT_TRUE(s);
    EXPECT_TRUE(paired->HeldByCurrentThread());
    paired->ExecuteUnlockAll([&] {
      EXPECT_FALSE(a->HeldByCurrentThread() || b->HeldByCurrentThread());
      std::thread([&] { EXPECT_TRUE(paired->WriteLock()); }).join();
    });
    EXPECT_TRUE(a->HeldByCurrentThread() && b->HeldByCurrentThread());
  }
  EXPECT_FALSE(a->HeldByCurrentThread() || b->HeldByCurrentThread());
  b->Close();
  EXPECT_TRUE(paired->IsClosed());
  std::thread([&] {
    EXPECT_FALSE(paired->WriteLock());
    // A was given back when B refused.
    EXPECT_TRUE(a->WriteLock());
  }).join();
}

namespace {

class TObserver : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TObserver, TInterfacedObject, IPropertyChangeNotify)
public:
  explicit TObserver(String* ALog, const char* AName) : FLog(ALog), FName(AName) {}
  void BeginModify() override { *FLog += String("B") + FName; }
  void EndModify() override { *FLog += String("E") + FName; }

private:
  String* FLog;
  const char* FName;
};

struct TObserverScope {
  explicit TObserverScope(String* ALog) {
    for (const char* name : {"1", "2"}) {
      Observers.push_back(TObserver::Create(ALog, name));
      RegisterPropertyChangeNotify(Observers.back());
    }
  }
  ~TObserverScope() {
    for (auto& o : Observers) UnregisterPropertyChangeNotify(o);
  }
  std::vector<Ref<IPropertyChangeNotify>> Observers;
};

} // namespace

TEST(ChangeNotifyLock, SetterStoresOnlyChangesAndNotifiesInOrder) {
  String log;
  TObserverScope observers(&log);
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create([&] { log += "C"; });
  Ref<IChangeNotifyLock> parent = TChangeNotifyLock::Create();
  lock->DelegateNodifications(parent);
  lock->AddChangeNotification([&] { log += "S"; });
  parent->AddChangeNotification([&] { log += "P"; });

  int32_t value = 1;
  EXPECT_FALSE(lock->Setter(value, 1, [&] { log += "U"; }));
  EXPECT_EQ(log, "");
  EXPECT_TRUE(lock->Setter(value, 2, [&] {
    EXPECT_TRUE(lock->HeldByCurrentThread());
    log += "U";
  }));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(log, "B1B2UE1E2CSP");

  // An update that raises: observers still end, no change is reported.
  log.clear();
  EXPECT_THROW(lock->Setter(value, 3, [] { throw EInvalidOperation(); }), EInvalidOperation);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(log, "B1B2E1E2");
  EXPECT_FALSE(lock->HeldByCurrentThread());
  EXPECT_EQ(lock->Getter(value), 3);
}

TEST(ChangeNotifyLock, LimitingSettersClampBeforeComparing) {
  struct TCase {
    const char* Name;
    int32_t Start, Value, Expected;
    bool Changed;
  };
  const TCase cases[] = {
      {"min raises", 5, -3, 1, true},    {"min keeps", 5, 7, 7, true},       {"minmax high", 5, 20, 10, true},
      {"minmax low", 5, 0, 1, true},     {"clamped equal", 10, 50, 10, false}, {"exclusive min", 5, 0, 99, true},
      {"above exclusive", 5, 2, 2, true},
  };
  Ref<TChangeNotifyLock> lock = TChangeNotifyLock::Create();
  for (const TCase& c : cases) {
    int32_t field = c.Start;
    String name = c.Name;
    bool changed;
    if (name.starts_with("min ")) changed = lock->SetterMin(field, c.Value, 1);
    else if (name.find("exclusive") != String::npos) changed = lock->SetterMinExlude(field, c.Value, 0, 99);
    else changed = lock->SetterMinMax(field, c.Value, 1, 10);
    EXPECT_EQ(field, c.Expected) << c.Name;
    EXPECT_EQ(changed, c.Changed) << c.Name;
  }
}

TEST(ChangeNotifyLock, DestroyNotificationRunsWhenTheLockGoes) {
  int32_t destroyed = 0, changed = 0;
  {
    Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
    lock->AddDestroyNotification([&] { ++destroyed; });
    TProc<> handle = lock->AddChangeNotification([&] { ++changed; });
    lock->ChangeNotify();
    lock->RemoveChangeNotification(handle);
    lock->ChangeNotify();
    EXPECT_EQ(destroyed, 0);
    Ref<IChangeNotification> asNotification = lock.As<IChangeNotification>();
    EXPECT_TRUE(asNotification);
  }
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(destroyed, 1);
}

TEST(LockAccess, CriticalSectionIsRecursiveAndAccessorsHoldItForOneCall) {
  Ref<TCriticalSection> cs = TCriticalSection::Create();
  int32_t member = 0;
  cs->Enter();
  cs->Enter();
  cs->Setter(member, 4);
  EXPECT_EQ(cs->Getter(member), 4);
  EXPECT_EQ(cs->Execute([&] { return member * 2; }), 8);
  std::thread([&] { EXPECT_FALSE(cs->TryEnter()); }).join();
  cs->Leave();
  cs->Leave();
  std::thread([&] {
    EXPECT_TRUE(cs->TryEnter());
    cs->Leave();
  }).join();
  EXPECT_THROW(cs->Execute(TProc<>([] { throw EAbort(); })), EAbort);
  std::thread([&] { cs->Execute(TProc<>([] {})); }).join(); // left after the raise
}

TEST(LockedVariable, ReadsWritesComparesAndExecutes) {
  TLockedVariable<String> text;
  text.InitSet("a");
  EXPECT_EQ(static_cast<String>(text), "a");
  EXPECT_FALSE(text.SetValue("a"));
  EXPECT_TRUE(text.SetValue("b"));
  EXPECT_EQ(text.GetValue(), "b");
  text.Execute([](String& v) { v += "c"; });
  EXPECT_EQ(text.GetValue(), "bc");
  EXPECT_THROW(text.Execute([](String&) { throw EAbort(); }), EAbort);
  std::thread([&] { EXPECT_EQ(text.GetValue(), "bc"); }).join();

  TLockedVariable<int64_t> number;
  number.Init();
  EXPECT_EQ(static_cast<int64_t>(number), 0);
  TLockedVariable<int32_t> unset;
  EXPECT_THROW(unset.GetValue(), EInvalidOperation);
}

TEST(LockedVariable, AnotherThreadWaitsWhileAnAccessObjectLives) {
  TLockedVariable<int32_t> value;
  value.InitSet(1);
  Ref<IKVVariableAcces<int32_t>> access = value.GetAccess();
  std::atomic<int32_t> seen{0};
  std::thread reader([&] { seen = value.GetValue(); });
  access->SetValue(access->GetValue() + 41);
  access = nullptr; // the reader can only read once the access is gone
  reader.join();
  EXPECT_EQ(seen.load(), 42);
}

// A holder that takes the lock again and again, holding it a moment each time
// as a painting loop does, hands it to a thread that has waited for it a few
// milliseconds, instead of taking it back first every time (on a quiet
// machine it did so tens of thousands of times in a row).
TEST(ChangeNotifyLock, AThreadWaitingForALockItsHolderTakesAgainAndAgainGetsItWithinAFewOfItsTakes) {
  for (TLockKind kind : {lkWrite, lkRead}) {
    Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
    std::atomic<bool> got{false};
    Ref<ILockSection> first = Take(*lock, kind);
    std::thread waiter([&] {
      Ref<ILockSection> section = Take(*lock, kind);
      got = true;
    });
    ASSERT_TRUE(KVWaitUntil([&] { return lock->GetAccess()->HasWaiters(); })) << "the waiter never waited";
    first = nullptr;
    int32_t takes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      Ref<ILockSection> again = Take(*lock, kind);
      ++takes;
      const auto held = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (std::chrono::steady_clock::now() < held) {
      }
    }
    waiter.join();
    EXPECT_TRUE(got);
    // Twenty-five or so takes of 200 us make the five milliseconds; the rest is
    // the waiter being scheduled on a busy machine.
    EXPECT_LE(takes, 250) << "kind " << int(kind);
  }
}
