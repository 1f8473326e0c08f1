// Owned components in large numbers: N components made under one owner and
// named (each name checked unique among the siblings), renamed, then freed
// with their owner; and the same N made (not timed), then freed one by one in
// creation order, in its reverse and in a shuffled order. The counter "per component"
// stays flat as N grows when neither the uniqueness check, nor the
// announcement of each new component to its siblings, nor a component
// leaving its owner's list walks them all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "System.Classes.h"
#include "System.SysUtils.h"

using namespace Korvane;

namespace {

void SetPerComponent(benchmark::State& state) {
  state.counters["per component"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<String> Names(int64_t ACount, const char* APrefix) {
  std::vector<String> names;
  for (int64_t i = 0; i < ACount; ++i) names.push_back(APrefix + IntToStr(int32_t(i)));
  return names;
}

// One named component per name under AOwner, in creation order.
std::vector<TComponent*> MakeNamed(TComponent* AOwner, const std::vector<String>& ANames) {
  std::vector<TComponent*> made;
  made.reserve(ANames.size());
  for (const String& name : ANames) {
    TComponent* c = TComponent::Create(AOwner);
    c->SetName(name);
    made.push_back(c);
  }
  return made;
}

// Made, named, renamed, freed with the owner (last first).
void BM_NamedSiblings(benchmark::State& state) {
  const std::vector<String> names = Names(state.range(0), "Component"), renames = Names(state.range(0), "Renamed");
  for (auto _ : state) {
    TComponent* owner = TComponent::Create(nullptr);
    std::vector<TComponent*> made = MakeNamed(owner, names);
    for (size_t i = 0; i < made.size(); ++i) made[i]->SetName(renames[i]);
    owner->Free();
  }
  SetPerComponent(state);
}
BENCHMARK(BM_NamedSiblings)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

enum TFreeOrder : int64_t { foOldestFirst, foNewestFirst, foShuffled };

// Made and named (not timed), then freed one by one in the order of range(1), then the owner.
void BM_NamedSiblingsFreed(benchmark::State& state) {
  const std::vector<String> names = Names(state.range(0), "Component");
  const auto order = static_cast<TFreeOrder>(state.range(1));
  // The order as positions in creation order, the same every round.
  std::vector<size_t> positions(names.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  if (order == foNewestFirst) std::reverse(positions.begin(), positions.end());
  if (order == foShuffled) std::shuffle(positions.begin(), positions.end(), std::mt19937(20261219));
  for (auto _ : state) {
    state.PauseTiming();
    TComponent* owner = TComponent::Create(nullptr);
    const std::vector<TComponent*> made = MakeNamed(owner, names);
    state.ResumeTiming();
    for (size_t at : positions) made[at]->Free();
    owner->Free();
  }
  state.SetLabel(order == foOldestFirst ? "oldest first" : order == foNewestFirst ? "newest first" : "shuffled");
  SetPerComponent(state);
}
BENCHMARK(BM_NamedSiblingsFreed)
    ->ArgsProduct({{100, 1000, 10000, 100000}, {foOldestFirst, foNewestFirst, foShuffled}})
    ->Unit(benchmark::kMillisecond);

// The memory's own share, for reference in the same run: as many plain heap
// blocks of a component's size, each with its name, made (not timed), then
// freed in the same orders. What grows here from 1,000 to 100,000 is the
// cache misses of touching that many objects, which the components pay too.
void BM_PlainBlocksFreed(benchmark::State& state) {
  struct TBlock {
    alignas(TComponent) char Bytes[sizeof(TComponent)];
    String Name;
  };
  const std::vector<String> names = Names(state.range(0), "Component");
  const auto order = static_cast<TFreeOrder>(state.range(1));
  std::vector<size_t> positions(names.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  if (order == foNewestFirst) std::reverse(positions.begin(), positions.end());
  if (order == foShuffled) std::shuffle(positions.begin(), positions.end(), std::mt19937(20261219));
  std::vector<TBlock*> made(names.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < names.size(); ++i) {
      made[i] = new TBlock;
      made[i]->Name = names[i];
    }
    state.ResumeTiming();
    for (size_t at : positions) delete made[at];
  }
  state.SetLabel(order == foOldestFirst ? "oldest first" : order == foNewestFirst ? "newest first" : "shuffled");
  SetPerComponent(state);
}
BENCHMARK(BM_PlainBlocksFreed)
    ->ArgsProduct({{1000, 100000}, {foOldestFirst, foNewestFirst, foShuffled}})
    ->Unit(benchmark::kMillisecond);

} // namespace
