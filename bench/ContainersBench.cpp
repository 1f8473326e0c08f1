// Array-list queries over one million integers beside a plain std::vector
// loop: walking, filtering and summing, then Add and indexed reads; and a
// persistent collection of N items cleared, as N grows. Every result is
// reported as time per item ("per_item").
#include <benchmark/benchmark.h>

#include <numeric>

#include "Korvane.Containers.List.h"
#include "Korvane.Types.h"

using namespace Korvane;

namespace {

// Times list operations beside hand-written loops over a std::vector, both sides starting from the
// values of Numbers(), so their per_item figures can be set side by side. Inputs are built before
// the timed loop, while results such as filtered lists are built and let go inside it. The add
// benchmarks build their container in the loop, and PersistentCollectionClear refills one
// collection with the clock paused.
constexpr int32_t N = 1000000;

// The library multiplies AItems by the iterations, divides by the time and inverts the result,
// which leaves seconds per item. A pass of 1 ms over 1,000,000 items is 1,000,000,000 items per
// second, inverted to 1 ns.
benchmark::Counter PerItem(double AItems) {
  return benchmark::Counter(AItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Holds 0 to 999,999 in order, so exactly 500,000 items pass the x % 2 == 0 filters.
std::vector<int32_t> Numbers() {
  std::vector<int32_t> v(N);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

Ref<IArrayList<int32_t>> NumberList() { return TArrayList<int32_t>::CreateArray(Numbers()); }

// -- std::vector reference

void VectorWalk(benchmark::State& state) {
  std::vector<int32_t> v = Numbers();
  for (auto _ : state) {
    int32_t seen = 0;
    for (int32_t x : v) {
      // Forces each element to be read; with the count alone the loop could be reduced to the
      // vector's size.
      benchmark::DoNotOptimize(x);
      ++seen;
    }
    benchmark::DoNotOptimize(seen);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorWalk);

void VectorFilter(benchmark::State& state) {
  std::vector<int32_t> v = Numbers();
  for (auto _ : state) {
    // Starts empty with no reserve, so the reallocations of growing to 500,000 items are timed,
    // and so is the release at the end of the pass.
    std::vector<int32_t> even;
    for (int32_t x : v)
      if (x % 2 == 0) even.push_back(x);
    benchmark::DoNotOptimize(even.data());
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorFilter);

void VectorSum(benchmark::State& state) {
  std::vector<int32_t> v = Numbers();
  for (auto _ : state) {
    // Unsigned because the total, 499,999,500,000, does not fit in 32 bits: uint32_t wraps to
    // 1,783,293,664, where overflowing a signed sum would be undefined behaviour.
    uint32_t sum = 0;
    for (int32_t x : v) sum += static_cast<uint32_t>(x);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorSum);

void VectorFilterSum(benchmark::State& state) {
  std::vector<int32_t> v = Numbers();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t x : v)
      if (x % 2 == 0) sum += static_cast<uint32_t>(x);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorFilterSum);

// -- through the list and its queries

void EnumeratorWalk(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) {
    // A new enumerator per pass, because one walked to its end has no items left to give.
    Ref<IEnumerator<int32_t>> e = list->GetEnumerator();
    int32_t seen = 0;
    while (e->MoveNext()) {
      benchmark::DoNotOptimize(e->GenericGetCurrent());
      ++seen;
    }
    benchmark::DoNotOptimize(seen);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(EnumeratorWalk);

void QueryForEach(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) {
    int32_t seen = 0;
    list->Query()->ForEach([&seen](const int32_t&) { ++seen; });
    benchmark::DoNotOptimize(seen);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(QueryForEach);

void QueryFilter(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) {
    Ref<IArrayList<int32_t>> even = list->Query()->Filter([](const int32_t& x) { return x % 2 == 0; });
    benchmark::DoNotOptimize(even.Get());
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(QueryFilter);

void QuerySum(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) benchmark::DoNotOptimize(list->Query()->Sum([](const int32_t& x) { return x; }));
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(QuerySum);

void QueryCountOf(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) benchmark::DoNotOptimize(list->Query()->CountOf([](const int32_t& x) { return x % 2 == 0; }));
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(QueryCountOf);

// Filter, then sum the result: two stages over the items.
void QueryFilterSum(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  for (auto _ : state) {
    Ref<IArrayList<int32_t>> even = list->Query()->Filter([](const int32_t& x) { return x % 2 == 0; });
    // Walks only the 500,000 items kept by the first stage, yet per_item still divides by N, so
    // the figure is the cost of both stages per source item.
    benchmark::DoNotOptimize(even->Query()->Sum([](const int32_t& x) { return x; }));
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(QueryFilterSum);

// -- adding and indexed reads

void VectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < N; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorPushBack);

void ArrayListAdd(benchmark::State& state) {
  for (auto _ : state) {
    // A new list per pass keeps every pass at N items; one list kept across passes would grow by a
    // million each time.
    Ref<IArrayList<int32_t>> list = TArrayList<int32_t>::Create();
    // Taken once so that the loop calls Add on a plain pointer; list keeps the object alive
    // meanwhile.
    IArrayList<int32_t>* raw = list.Get();
    for (int32_t i = 0; i < N; ++i) raw->Add(i);
    benchmark::DoNotOptimize(raw);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(ArrayListAdd);

void VectorIndexedRead(benchmark::State& state) {
  std::vector<int32_t> v = Numbers();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < N; ++i) sum += static_cast<uint32_t>(v[static_cast<size_t>(i)]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_item"] = PerItem(N);
}
BENCHMARK(VectorIndexedRead);

// Indexed reads through AList, as the type L the caller holds it by.
template <class L> void IndexedReads(benchmark::State& state, L* AList) {
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < N; ++i) sum += static_cast<uint32_t>(AList->GetItem(i));
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_item"] = PerItem(N);
}

// Through the interface: a virtual call per item.
void ArrayListGetItem(benchmark::State& state) {
  Ref<IArrayList<int32_t>> list = NumberList();
  IndexedReads(state, list.Get());
}
BENCHMARK(ArrayListGetItem);

// Where the caller knows the concrete list: inlined.
void ArrayListGetItemConcrete(benchmark::State& state) {
  TArrayList<int32_t>* raw = TArrayList<int32_t>::CreateArray(Numbers());
  // Takes hold of the new list at once and must outlive the use of raw, which owns nothing.
  Ref<IArrayList<int32_t>> list(raw);
  IndexedReads(state, raw);
}
BENCHMARK(ArrayListGetItemConcrete);

// A persistent collection of N plain items cleared (each item taken out,
// reported and freed, the last first).
void PersistentCollectionClear(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  TPersistentCollection* collection = TPersistentCollection::Create();
  for (auto _ : state) {
    // Clear leaves the collection empty, so each pass has to fill it again; with the clock stopped
    // only Clear is measured.
    state.PauseTiming();
    for (int32_t i = 0; i < count; ++i) collection->Add(TLockPersistent::ClassInfo());
    state.ResumeTiming();
    collection->Clear();
  }
  collection->Free();
  state.counters["per_item"] = PerItem(double(count));
}
// If clearing is linear, both sizes give the same per_item; if each removal walked the remaining
// items, 40,000 would show about four times the figure of 10,000.
BENCHMARK(PersistentCollectionClear)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
