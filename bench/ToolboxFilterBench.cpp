// One keystroke in the toolbox's filter over every tile the load list's
// packages register: the filter text changes ("low pas" and "low pass" in
// turn), every level's subset is built again, the toolbox is laid out and
// painted; beside the bare word match of the same words over the same
// captions, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

#include "ComponentToolbarUnit.h"
#include "Korvane.Design.Base.h"
#include "PLPackages.h"

using namespace Korvane;

namespace {

TComponentToolbarForm* Toolbox = nullptr;
std::vector<String> Captions;

void Collect(TFilteredComponentItems& ALevel) {
  for (const Ref<IBasicComponentItem>& item : ALevel.GetAllItems()) {
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get())) Collect(c->GetItems());
    else Captions.push_back(item->GetCaption());
  }
}

void BM_ToolboxFilterKeystroke(benchmark::State& state) {
  TComponentToolbarHost* host = Toolbox->Host();
  CXBitmap canvas(TCXBitmap::Create(262, 2000));
  CXGraphics g(TCXGraphics::Create(CXImage(canvas.Get())));
  bool full = false;
  for (auto _ : state) {
    full = !full;
    Toolbox->FilterEdit->SetText(full ? "low pass" : "low pas");
    host->PaintItems(*g);
  }
  state.counters["tiles"] = double(Captions.size());
}
BENCHMARK(BM_ToolboxFilterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_BareWordMatchOfTheCaptions(benchmark::State& state) {
  bool full = false;
  size_t kept = 0;
  for (auto _ : state) {
    full = !full;
    Ref<IMatches> words(TWordsMatch::Create(full ? "low pass" : "low pas"));
    for (const String& c : Captions) kept += words->Matches(c) ? 1 : 0;
  }
  benchmark::DoNotOptimize(kept);
  state.counters["tiles"] = double(Captions.size());
}
BENCHMARK(BM_BareWordMatchOfTheCaptions)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  Application->Initialize();
  {
    Ref<IPLPackages> packages(TPLPackages::Create([](const String&) {}, false));
    PLLoadIDEPackages(packages.Get(), nullptr, std::vector<String>(PLLoadPackages.begin(), PLLoadPackages.end()),
                      PLShippedPackages());
    Toolbox = TComponentToolbarForm::Create(nullptr, nullptr, Ref<IRZEPreviewHintGenerator>(), Ref<IDesigner>(), true,
                                            [] {});
    Toolbox->SetBounds(0, 0, 262, 700);
    Toolbox->Show();
    Application->DrainMessages();
    Collect(Toolbox->Host()->Items());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Toolbox->Free();
    Application->DrainMessages();
  }
  Application->Finalize();
  return 0;
}
