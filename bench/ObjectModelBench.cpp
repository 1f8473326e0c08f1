// Interface query, add-reference and release beside a plain virtual call;
// a persistent made and freed (no destruction listener, then one) beside a
// plain object.
#include <benchmark/benchmark.h>

#include <atomic>

#include "System.Classes.h"

using namespace Korvane;

namespace {

// Times the basic operations of the object model one at a time. The interface cases make one
// TCounter before the timed loop and hold it through a Ref<ICounter>, so a pass covers just the
// call, count change or query. The two lifetime cases allocate and free inside the loop instead,
// and the persistent one may also set a destroy hook that stays in force until it is cleared.
// Results go through DoNotOptimize so that the compiler cannot drop the work.
struct ICounter : IInterface {
  KV_GUID(ICounter, "{5D6B1C1E-8B7A-4C1A-9E55-0B8C3C1D2E01}")
  virtual int32_t Next() = 0;
};
struct IOther : IInterface {
  KV_GUID(IOther, "{5D6B1C1E-8B7A-4C1A-9E55-0B8C3C1D2E02}")
  virtual int32_t Other() = 0;
};

// TCounter does not list this interface, so a query for it takes the failing path.
struct IAbsent : IInterface {
  KV_GUID(IAbsent, "{5D6B1C1E-8B7A-4C1A-9E55-0B8C3C1D2E03}")
};

class TCounter : public TInterfacedObject, public ICounter, public IOther {
  KV_CLASS_INLINE(TCounter, TInterfacedObject, ICounter, IOther)
public:
  int32_t Next() override { return ++FValue; }
  int32_t Other() override { return FValue; }

private:
  int32_t FValue = 0;
};

void VirtualCall(benchmark::State& state) {
  Ref<ICounter> c = TCounter::Create();
  ICounter* raw = c.Get();
  // Hiding where the pointer came from keeps the compiler from binding Next() statically, which
  // would leave no virtual call to time.
  benchmark::DoNotOptimize(raw);
  for (auto _ : state) benchmark::DoNotOptimize(raw->Next());
}
BENCHMARK(VirtualCall);

void AddRefRelease(benchmark::State& state) {
  Ref<ICounter> c = TCounter::Create();
  ICounter* raw = c.Get();
  benchmark::DoNotOptimize(raw);
  for (auto _ : state) {
    raw->_AddRef();
    // c keeps its own reference, so this release only undoes the add above and never frees the
    // counter.
    benchmark::DoNotOptimize(raw->_Release());
  }
}
BENCHMARK(AddRefRelease);

void RefCopy(benchmark::State& state) {
  Ref<ICounter> c = TCounter::Create();
  for (auto _ : state) {
    Ref<ICounter> copy = c;
    benchmark::DoNotOptimize(copy.Get());
  }
}
BENCHMARK(RefCopy);

void QueryInterface(benchmark::State& state) {
  Ref<ICounter> c = TCounter::Create();
  for (auto _ : state) {
    Ref<IOther> other = c.Query<IOther>();
    benchmark::DoNotOptimize(other.Get());
  }
}
BENCHMARK(QueryInterface);

void QueryInterfaceMiss(benchmark::State& state) {
  Ref<ICounter> c = TCounter::Create();
  for (auto _ : state) {
    Ref<IAbsent> absent = c.Query<IAbsent>();
    benchmark::DoNotOptimize(absent.Get());
  }
}
BENCHMARK(QueryInterfaceMiss);

// A plain object and a persistent of the same size, made and freed.
class TPlainProbe : public TObject {
  KV_CLASS_INLINE(TPlainProbe, TObject)
public:
  int32_t Value = 0;
};
class TPersistentProbe : public TPersistent {
  KV_CLASS_INLINE(TPersistentProbe, TPersistent)
public:
  int32_t Value = 0;
};

void PlainCreateFree(benchmark::State& state) {
  for (auto _ : state) {
    auto* o = new TPlainProbe();
    benchmark::DoNotOptimize(o);
    delete o;
  }
}
BENCHMARK(PlainCreateFree);

std::atomic<int64_t> GHeard{0};
void CountDestroyed(TPersistent*) { GHeard.fetch_add(1, std::memory_order_relaxed); }

// Arg 0: no destruction listener (the hook unset); 1: a listener that counts.
void PersistentCreateFree(benchmark::State& state) {
  if (state.range(0)) SetPersistentDestroyHook(&CountDestroyed);
  for (auto _ : state) {
    auto* o = new TPersistentProbe();
    benchmark::DoNotOptimize(o);
    delete o;
  }
  // The hook is global and the library may run this function several times, so it is cleared for
  // the runs that follow.
  SetPersistentDestroyHook(nullptr);
}
BENCHMARK(PersistentCreateFree)->Arg(0)->Arg(1);

} // namespace
