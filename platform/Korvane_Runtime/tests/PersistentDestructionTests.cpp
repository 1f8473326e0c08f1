/*
 * Checks that freeing a TPersistent is reported to the registered listeners on the thread that
 * frees it. A listener enters through RegisterPersistentDestroy, FreeObject on a probe then leads
 * to PersistentDestroyed, and the test reads what the listener kept. Registration is global to the
 * process, so each listener is unregistered before its test ends.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.PersistentDestruction.h"

namespace Korvane {
namespace {

class TProbe : public TPersistent {
  KV_CLASS_INLINE(TProbe, TPersistent)
};

// Records each report with the thread it came on.
class TListener : public TInterfacedObject, public IPersistentDestructionNotify {
  KV_CLASS_INLINE(TListener, TInterfacedObject, IPersistentDestructionNotify)
public:
  void PersistentDestroyed(TPersistent* AItem) override {
    std::lock_guard<std::mutex> lock(FLock);
    // The address is kept for comparison and not dereferenced later, as the object is gone by
    // then.
    Heard.push_back({AItem, std::this_thread::get_id()});
  }
  std::vector<std::pair<TPersistent*, std::thread::id>> Taken() {
    std::lock_guard<std::mutex> lock(FLock);
    return Heard;
  }
  std::vector<std::pair<TPersistent*, std::thread::id>> Heard;

private:
  std::mutex FLock;
};

TEST(PersistentDestruction, AFreedPersistentIsReportedOnTheFreeingThreadWhileAListenerIsRegistered) {
  Ref<TListener> impl(TListener::Create());
  Ref<IPersistentDestructionNotify> listener(impl.Get());
  RegisterPersistentDestroy(listener);
  RegisterPersistentDestroy(listener); // once only
  RegisterPersistentDestroy(nullptr);
  TPersistent* here = TProbe::Create();
  FreeObject(here);
  TPersistent* there = TProbe::Create();
  std::thread::id worker;
  std::thread t([&] {
    worker = std::this_thread::get_id();
    FreeObject(there);
  });
  // The join makes the write to worker visible here and puts the second report in the list before
  // it is read.
  t.join();
  TObject* plain = new TObject(); // not a persistent: nothing
  delete plain;
  UnregisterPersistentDestroy(listener);
  FreeObject(TProbe::Create()); // unregistered: nothing
  const auto heard = impl->Taken();
  // The listener was registered twice, yet two frees give two entries, not four.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_pair(here, std::this_thread::get_id()));
  EXPECT_EQ(heard[1], std::make_pair(there, worker));
}

class TSelfRemoving : public TInterfacedObject, public IPersistentDestructionNotify {
  KV_CLASS_INLINE(TSelfRemoving, TInterfacedObject, IPersistentDestructionNotify)
public:
  void PersistentDestroyed(TPersistent*) override {
    ++Count;
    // The unregister call takes an interface reference, so the listener wraps itself; the local
    // also holds a count until the call returns.
    const Ref<IPersistentDestructionNotify> self(this);
    UnregisterPersistentDestroy(self);
  }
  int32_t Count = 0;
};

TEST(PersistentDestruction, AListenerMayUnregisterWhileItIsTold) {
  Ref<TSelfRemoving> impl(TSelfRemoving::Create());
  RegisterPersistentDestroy(Ref<IPersistentDestructionNotify>(impl.Get()));
  FreeObject(TProbe::Create());
  FreeObject(TProbe::Create());
  EXPECT_EQ(impl->Count, 1);
}

} // namespace
} // namespace Korvane
