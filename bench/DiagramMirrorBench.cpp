// The diagram model mirroring a design: 1,000 components with 4 pins each
// (two sources, two sinks) and 1,500 connections, made and freed in the
// pin-and-wire runtime alone, then with a graph mirroring them.
//
// BM_Runtime: the reference, in the same invocation: create, connect, free.
// BM_Mirrored/0: the same while a graph hears every change live (boxes, pin
// points and links made from the notifications), the graph freed first.
// BM_Mirrored/1: the same, the graph made afterwards from the design (the
// fill under the global lock).
// Aim: a mirrored run at most doubles the reference.
#include <benchmark/benchmark.h>

#include "RZEditorComponent.h"
#include "RZEditorRuntimeDesigner.h"

using namespace Korvane;

// The benchmark's stream type, at file scope: its type name then has
// linkage and is not an unused constant of an anonymous namespace.
KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000A1}")

namespace {

constexpr int32_t Components = 1000, Connections = 1500;

#include "DiagramBenchSupport.h"

std::vector<TBenchComp*> MakeDesign(TComponent* ARoot, TBenchDesigner* ADesigner) {
  std::vector<TBenchComp*> comps;
  comps.reserve(Components);
  for (int32_t i = 0; i < Components; ++i) {
    TBenchComp* c = TBenchComp::Create(ARoot);
    c->SetName("C" + IntToStr(i + 1));
    if (ADesigner) ADesigner->Added(c);
    comps.push_back(c);
  }
  // Each sink takes one source: 7 is prime to 1,000, so the first thousand reach distinct components.
  for (int32_t k = 0; k < Connections; ++k)
    comps[static_cast<size_t>(k % Components)]->Sources[k % 2]->Connect(
        comps[static_cast<size_t>((k * 7 + 1) % Components)]->Sinks[k / Components].Get());
  return comps;
}

void BM_Runtime(benchmark::State& state) {
  for (auto _ : state) {
    TDataModule* root = TDataModule::Create(nullptr);
    root->SetName("Bench");
    MakeDesign(root, nullptr);
    root->Free();
  }
  state.SetItemsProcessed(state.iterations() * Connections);
}
BENCHMARK(BM_Runtime)->Unit(benchmark::kMillisecond);

void BM_Mirrored(benchmark::State& state) {
  bool afterwards = state.range(0) == 1;
  int64_t links = 0;
  for (auto _ : state) {
    TDataModule* root = TDataModule::Create(nullptr);
    root->SetName("Bench");
    Ref<TBenchDesigner> designer(TBenchDesigner::Create(root));
    Ref<TRZEGraph> graph;
    if (!afterwards)
      graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench", nullptr, Ref<IRZEDesignerInterface>(designer.Get()), nullptr,
                                               nullptr, true, true));
    MakeDesign(root, afterwards ? nullptr : designer.Get());
    if (afterwards)
      graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench", nullptr, Ref<IRZEDesignerInterface>(designer.Get()), nullptr,
                                               nullptr, true, true));
    links = graph->FLinksList->GetCount();
    graph = nullptr;
    designer = nullptr;
    root->Free();
  }
  if (links != Connections) state.SkipWithError("the graph does not hold one link per connection");
  state.SetItemsProcessed(state.iterations() * Connections);
}
BENCHMARK(BM_Mirrored)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
