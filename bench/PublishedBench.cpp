// Published-property access: typed (no TValue), through TValue, and the
// look-up by name, against a direct call of the getter.
#include <benchmark/benchmark.h>

#include "System.Classes.h"
#include "System.Published.h"

using namespace Korvane;

namespace {

class TBenchComp : public TComponent {
  KV_CLASS(TBenchComp, TComponent)
public:
  using TComponent::TComponent;
  int32_t GetCount() const { return FCount; }
  void SetCount(int32_t AValue) { FCount = AValue; }
  // Starts at the value declared as the default of "Count" below, so the two have to change
  // together.
  int32_t FCount = 5;
  // Published beside "Count" as eight more properties, so the look-up by name and the list have
  // several entries to deal with.
  double F1 = 0, F2 = 0, F3 = 0, F4 = 0, F5 = 0, F6 = 0, F7 = 0, F8 = 0;
};
KV_CLASS_IMPL(TBenchComp)
KV_PUBLISHED(TBenchComp) {
  Published.Property("A1", &TBenchComp::F1).Property("A2", &TBenchComp::F2).Property("A3", &TBenchComp::F3)
      .Property("A4", &TBenchComp::F4).Property("A5", &TBenchComp::F5).Property("A6", &TBenchComp::F6)
      .Property("A7", &TBenchComp::F7).Property("A8", &TBenchComp::F8)
      .Property("Count", &TBenchComp::GetCount, &TBenchComp::SetCount).Default(5);
}

void BM_DirectGetter(benchmark::State& state) {
  TBenchComp* comp = TBenchComp::Create(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(comp->GetCount());
  comp->Free();
}
BENCHMARK(BM_DirectGetter);

void BM_TypedGet(benchmark::State& state) {
  TBenchComp* comp = TBenchComp::Create(nullptr);
  // Looked up once before the loop, so the timed part is the access through the descriptor alone.
  const TPublishedProperty* p = FindPublishedProperty(comp->ClassType(), "Count");
  for (auto _ : state) benchmark::DoNotOptimize(p->Get<int32_t>(comp));
  comp->Free();
}
BENCHMARK(BM_TypedGet);

void BM_ValueGet(benchmark::State& state) {
  TBenchComp* comp = TBenchComp::Create(nullptr);
  const TPublishedProperty* p = FindPublishedProperty(comp->ClassType(), "Count");
  // The same property as in BM_TypedGet, but the value goes into a TValue and is converted back to
  // an integer on each pass.
  for (auto _ : state) benchmark::DoNotOptimize(p->GetValue(comp).AsInteger());
  comp->Free();
}
BENCHMARK(BM_ValueGet);

void BM_FindByName(benchmark::State& state) {
  // Asks in lower case for a property registered as "Count", so the time is that of a spelling
  // that differs in case.
  for (auto _ : state) benchmark::DoNotOptimize(FindPublishedProperty(ClassOf<TBenchComp>(), "count"));
}
BENCHMARK(BM_FindByName);

void BM_AllProperties(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetPublishedProperties(ClassOf<TBenchComp>()).size());
}
BENCHMARK(BM_AllProperties);

} // namespace
