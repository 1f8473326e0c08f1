// Owned components in large numbers: N components made under one owner and
// named (each name checked unique among the siblings), renamed, then freed
// with their owner; and the same N made and freed in creation order. The
// counter "per component" stays flat as N grows when neither the uniqueness
// check nor the announcement of each new component to its siblings walks
// them all.
#include <benchmark/benchmark.h>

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

// Made, named, renamed, freed with the owner (last first).
void BM_NamedSiblings(benchmark::State& state) {
  const std::vector<String> names = Names(state.range(0), "Component"), renames = Names(state.range(0), "Renamed");
  for (auto _ : state) {
    TComponent* owner = TComponent::Create(nullptr);
    std::vector<TComponent*> made;
    made.reserve(names.size());
    for (const String& name : names) {
      TComponent* c = TComponent::Create(owner);
      c->SetName(name);
      made.push_back(c);
    }
    for (size_t i = 0; i < made.size(); ++i) made[i]->SetName(renames[i]);
    owner->Free();
  }
  SetPerComponent(state);
}
BENCHMARK(BM_NamedSiblings)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Made and named, then freed one by one in creation order.
void BM_NamedSiblingsFreedFirstFirst(benchmark::State& state) {
  const std::vector<String> names = Names(state.range(0), "Component");
  for (auto _ : state) {
    TComponent* owner = TComponent::Create(nullptr);
    std::vector<TComponent*> made;
    made.reserve(names.size());
    for (const String& name : names) {
      TComponent* c = TComponent::Create(owner);
      c->SetName(name);
      made.push_back(c);
    }
    for (TComponent* c : made) c->Free();
    owner->Free();
  }
  SetPerComponent(state);
}
BENCHMARK(BM_NamedSiblingsFreedFirstFirst)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
