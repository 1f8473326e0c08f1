// The components editor window opened on a list of 1,000 and 10,000
// sub-components (SetItems from no list: the watch on every sub-component,
// the palette and one row each, then a repaint), shown on the offscreen
// platform. The figure is the time per row: an open that grows faster than
// the rows shows as a per-row time that grows with them.
#include <benchmark/benchmark.h>

#include "BenchOffscreenMain.h"
#include "KVDrawLayers.h"
#include "WYComponentCollectionEditorFormUnit.h"

namespace Korvane {

class TBenchLayers : public TKVDrawLayers {
  KV_CLASS(TBenchLayers, TKVDrawLayers)
public:
  using TKVDrawLayers::TKVDrawLayers;
};
KV_CLASS_IMPL(TBenchLayers)

class TBenchLayer : public TKVDrawLayer {
  KV_CLASS(TBenchLayer, TKVDrawLayer)
public:
  using TKVDrawLayer::TKVDrawLayer;
};
KV_CLASS_IMPL(TBenchLayer)

class TBenchDisplay : public TComponent {
  KV_CLASS(TBenchDisplay, TComponent)
public:
  explicit TBenchDisplay(TComponent* AOwner = nullptr) : TComponent(AOwner), FLayers(TBenchLayers::Create(this)) {}
  ~TBenchDisplay() override { FreeObject(FLayers); }
  TBenchLayers* FLayers;
};
KV_CLASS_IMPL(TBenchDisplay)

} // namespace Korvane

namespace {

using namespace Korvane;

void BM_ComponentsEditorOpen(benchmark::State& state) {
  const int32_t rows = int32_t(state.range(0));
  TComponent* root = TComponent::Create(static_cast<TComponent*>(nullptr));
  root->SetName("Root");
  auto* display = TBenchDisplay::Create(root);
  display->SetName("Display");
  for (int32_t i = 0; i < rows; ++i) {
    auto* layer = TBenchLayer::Create(root);
    layer->SetName("Layer" + IntToStr(i + 1));
    layer->SetList(display->FLayers);
  }
  Ref<IDesigner> designer(TDesigner::Create());
  TWYComponentCollectionEditorForm* form = ComponentCollectionEditor();
  form->Show();
  Application->DrainMessages();
  for (auto _ : state) {
    form->SetItems(designer, display->FLayers);
    form->ListView->Repaint();
    Application->DrainMessages();
    if (form->ListView->Items()->Count() != rows) state.SkipWithError("rows missing");
    state.PauseTiming();
    form->SetItems(nullptr, nullptr);
    Application->DrainMessages();
    state.ResumeTiming();
  }
  form->Hide();
  Application->DrainMessages();
  FreeObject(root);
  state.counters["per_row"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComponentsEditorOpen)->ArgName("rows")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void RegisterLayer() { WYRegisterCollectionComponent({TBenchLayers::ClassInfo()}, TBenchLayer::ClassInfo(), "Shapes"); }

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv, RegisterLayer); }
