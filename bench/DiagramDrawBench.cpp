// One drawing pass of a diagram of 300 component boxes (two inputs and two
// outputs each) and 500 routed links into a 1920 x 1080 bitmap: grid, boxes,
// pins, texts and wires, as the canvas draws it, zoomed so that all of it shows.
//
// BM_Clear: the reference, in the same invocation: the bitmap cleared and
// flushed (a flush writes back only the rows that changed, so this is the
// floor of a pass that repaints the same picture). BM_DrawPass: one Draw of
// the graph (sizes laid out and wires routed beforehand).
// Aim: a pass within 33 ms (30 passes a second).
//
// BM_ArrangeLinks: one full routing run of the 500 links, as a drawing pass
// starts it: ArrangeLinks on this thread (grid, boxes, records), then the
// worker routes every link; timed until the run has ended. Aim: under 1 s.
//
// The canvas at zoom 1.0 over 1,000 boxes and 1,000 links, its 1920 x 1080
// client showing the top left of the drawing: BM_CanvasPaint, one paint;
// BM_DragFrame, one frame of a box dragged among them (the pointer moves
// with the button held, the shadow follows, the canvas paints). Aim: 16 ms
// each (60 frames a second), beside BM_Clear.
#include <benchmark/benchmark.h>

#include <climits>

#include "RZEditorComponent.h"
#include "RZEditorRuntimeDesigner.h"

using namespace Korvane;

// The benchmark's stream type, at file scope: its type name then has
// linkage and is not an unused constant of an anonymous namespace.
KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000D7}")

namespace {

constexpr int32_t Components = 300, Connections = 500;

#include "DiagramBenchSupport.h"

// Columns of 15 boxes, 96 apart; each link an L from a source across to a sink.
struct TBenchDiagram {
  TBenchDiagram(int32_t AComponents = Components, int32_t AConnections = Connections, float AZoom = 0.65f) {
    Root = TDataModule::Create(nullptr);
    Root->SetName("Bench");
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                             nullptr, true, true));
    std::vector<TBenchComp*> comps;
    for (int32_t i = 0; i < AComponents; ++i) {
      TBenchComp* c = TBenchComp::Create(Root);
      c->SetName("C" + IntToStr(i + 1));
      Designer->Added(c);
      comps.push_back(c);
    }
    for (int32_t k = 0; k < AConnections; ++k)
      comps[static_cast<size_t>(k % AComponents)]->Sources[k % 2]->Connect(
          comps[static_cast<size_t>((k * 7 + 1) % AComponents)]->Sinks[(k / AComponents) % 2].Get());
    for (int32_t i = 0; i < AComponents; ++i)
      Graph->FProxiesList.GetComponentProxy(comps[static_cast<size_t>(i)], false)
          ->SetCalcPosition({(i / 15) * 96, (i % 15) * 72});
    Graph->FNeedsModify = false;
    Graph->DoCalculateDrawingRect();
    for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) {
      TRZELink* link = Graph->FLinksList->GetItem(i);
      TPoint a{link->GetBeginPoint()->GetAbsoluteX(), link->GetBeginPoint()->GetAbsoluteY()};
      TPoint b{link->GetEndPoint()->GetAbsoluteX(), link->GetEndPoint()->GetAbsoluteY()};
      const TPoint pts[] = {a, {a.X + 16, a.Y}, {a.X + 16, b.Y}, b};
      link->DoPathFound(pts, a, b);
    }
    Graph->DoCalculateDrawingRect();
    // The paths are given: the pass finds nothing left to route.
    Graph->FLinksArranged = true;
    // At 0.65 the whole drawing of 300 boxes (zones included) fits the bitmap.
    Graph->SetZoom(AZoom);
  }
  ~TBenchDiagram() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  TDataModule* Root;
  Ref<TBenchDesigner> Designer;
  Ref<TRZEGraph> Graph;
};

void BM_Clear(benchmark::State& state) {
  CXBitmap bitmap(TCXBitmap::Create(1920, 1080));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  for (auto _ : state) {
    g->Clear(0xFFFFFFFF);
    g->Flush();
  }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);

void BM_DrawPass(benchmark::State& state) {
  TBenchDiagram d;
  if (d.Graph->FLinksList->GetCount() != Connections) state.SkipWithError("not one link per connection");
  CXBitmap bitmap(TCXBitmap::Create(1920, 1080));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  for (auto _ : state) {
    g->ResetTransform();
    if (!d.Graph->Draw(g, {0, 0, 1920, 1080}, true, true, true, true, true)) state.SkipWithError("pass ended early");
    g->Flush();
  }
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMillisecond);

void BM_ArrangeLinks(benchmark::State& state) {
  TBenchDiagram d;
  if (d.Graph->FLinksList->GetCount() != Connections) state.SkipWithError("not one link per connection");
  d.Graph->FNeedsModify = false;
  d.Graph->DoCalculateDrawingRect();
  int64_t routed = 0;
  for (auto _ : state) {
    d.Graph->InvalidateLinks();
    d.Graph->ArrangeLinks();
    d.Graph->WaitForRouting();
    state.PauseTiming();
    for (int32_t i = 0; i < d.Graph->FLinksList->GetCount(); ++i) routed += d.Graph->FLinksList->GetItem(i)->GetPathUpdated();
    state.ResumeTiming();
  }
  state.counters["routed"] = double(routed) / double(state.iterations());
}
BENCHMARK(BM_ArrangeLinks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int32_t CanvasComponents = 1000, CanvasConnections = 1000;

void BM_CanvasPaint(benchmark::State& state) {
  TBenchDiagram d(CanvasComponents, CanvasConnections, 1.0f);
  if (d.Graph->FLinksList->GetCount() != CanvasConnections) state.SkipWithError("not one link per connection");
  CXBitmap bitmap(TCXBitmap::Create(1920, 1080));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  for (auto _ : state) {
    g->ResetTransform();
    if (!d.Graph->Draw(g, {0, 0, 1920, 1080}, true, true, true, true, true)) state.SkipWithError("pass ended early");
    g->Flush();
  }
}
BENCHMARK(BM_CanvasPaint)->Unit(benchmark::kMillisecond);

void BM_DragFrame(benchmark::State& state) {
  TBenchDiagram d(CanvasComponents, CanvasConnections, 1.0f);
  CXBitmap bitmap(TCXBitmap::Create(1920, 1080));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  // The box nearest the middle of the client whose middle no wire crosses, pressed there.
  TRZEBasicProxi* box = nullptr;
  int64_t best = INT64_MAX;
  for (TRZEBasicProxi* b : d.Graph->FProxiesList) {
    const TPoint m{b->GetPosition().X + b->GetSize().cx / 2, b->GetPosition().Y + b->GetSize().cy / 2};
    const int64_t dx = m.X - 960, dy = m.Y - 540;
    if (dx * dx + dy * dy < best && !d.Graph->LinkHitTest(m) && !d.Graph->PinHitTest(m)) best = dx * dx + dy * dy, box = b;
  }
  if (!box) {
    state.SkipWithError("no box");
    return;
  }
  const TPoint at{box->GetPosition().X + box->GetSize().cx / 2, box->GetPosition().Y + box->GetSize().cy / 2};
  d.Graph->MouseMove(at.X, at.Y);
  d.Graph->MouseDown(at.X, at.Y, false, true);
  int32_t step = 0;
  for (auto _ : state) {
    const int32_t dx = 8 + 24 * (++step % 8);
    d.Graph->MouseMove(at.X + dx, at.Y + dx / 2);
    g->ResetTransform();
    if (!d.Graph->Draw(g, {0, 0, 1920, 1080}, true, true, true, true, true)) state.SkipWithError("pass ended early");
    g->Flush();
  }
  if (d.Graph->FOffset == TPoint{0, 0}) state.SkipWithError("no shadow was drawn");
  d.Graph->Escape();
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
