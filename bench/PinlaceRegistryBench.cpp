// Pin lists and the global registry: growing and shrinking a list of 4000
// pins (each pin enters and leaves the registry and is reported), and finding
// a pin by the name a stored diagram gives it among many, through the index
// and, for reference in the same run, by the walk of every pin; links left
// pending by a read whose far pins do not exist, at two sizes.
#include <benchmark/benchmark.h>

#include "RZPinList.h"
#include "RZRegistry.h"

using namespace Korvane;

namespace {

TRZPinCreateFunc SinkMaker(TComponent* AOwner) {
  return [AOwner](TRZBasicPinList*) { return Ref<TRZBasicPin>(TRZSinkPin::Create(AOwner, nullptr)); };
}

void BM_PinListOwnerGrowAndShrink(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  TComponent* owner = TComponent::Create(nullptr);
  owner->SetName("Owner");
  Ref<TRZPinListOwner> list = TRZPinListOwner::Create(owner, nullptr, 0, 0, n, TRZPinCategories{pcSink}, SinkMaker(owner));
  for (auto _ : AState) {
    list->SetCount(n);
    list->SetCount(0);
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  list = nullptr;
  owner->Free();
}
BENCHMARK(BM_PinListOwnerGrowAndShrink)->Arg(100)->Arg(4000);

// ARange(1): 0 the index (RZFindPinByLinkName), 1 the walk of every pin it replaced (RZFindPinByLinkNameByWalk).
void BM_FindPinByLinkName(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  const bool walk = AState.range(1) != 0;
  TComponent* root = TComponent::Create(nullptr);
  std::vector<Ref<TRZPinListOwner>> lists;
  for (int32_t i = 0; i < n / 100; ++i) {
    TComponent* c = TComponent::Create(root);
    c->SetName("C" + IntToStr(i));
    lists.push_back(TRZPinListOwner::Create(c, nullptr, 100, 0, 100, TRZPinCategories{pcSink}, SinkMaker(c)));
    lists.back()->SetListName("InputPins");
  }
  const String name = "C" + IntToStr(n / 200) + ".InputPins.Pin50";
  for (auto _ : AState)
    benchmark::DoNotOptimize(walk ? RZFindPinByLinkNameByWalk(name, root) : RZFindPinByLinkName(name, root));
  lists.clear();
  root->Free();
}
BENCHMARK(BM_FindPinByLinkName)->ArgsProduct({{1000, 10000}, {0, 1}});

// N pins each leave a link to a pin that does not exist pending (as a
// diagram read does), RZCheckUnloadedLinks looks for them once, and the pins
// go, each dropping its pending link. /N/0 times all of it; /N/1 only the
// naming and the check (making and freeing the pins untimed). Linear: 50,000
// cost about ten times 5,000 in the same run.
void BM_PendingLinks(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  TComponent* root = TComponent::Create(nullptr);
  root->SetName("Root");
  TComponent* c = TComponent::Create(root);
  c->SetName("C");
  const bool linksOnly = AState.range(1) != 0;
  for (auto _ : AState) {
    if (linksOnly) AState.PauseTiming();
    Ref<TRZPinListOwner> list = TRZPinListOwner::Create(c, nullptr, n, 0, n, TRZPinCategories{pcSink}, SinkMaker(c));
    list->SetListName("InputPins");
    if (linksOnly) AState.ResumeTiming();
    for (int32_t i = 0; i < n; ++i) RZLinkPinByName(list->GetPin(i), "Missing" + IntToStr(i) + ".OutputPin");
    RZCheckUnloadedLinks();
    if (linksOnly) AState.PauseTiming();
    if (RZGetPendingLinkCount() != n) AState.SkipWithError("a pending link was lost");
    list = nullptr;
    if (RZGetPendingLinkCount() != 0) AState.SkipWithError("a pending link outlived its pin");
    if (linksOnly) AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
  root->Free();
}
BENCHMARK(BM_PendingLinks)->ArgsProduct({{5000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
