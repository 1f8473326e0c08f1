// The diagram's JSON document on a 5,000-component diagram (4,999 wires, the
// boxes on a 100 x 50 grid), in one invocation:
//
// BM_UndoCompare/0: TryAddUndo on an unchanged diagram: a fresh document
// written and compared with the last one, no step (what every property report
// costs). BM_UndoCompare/1: TryAddUndo after a change: the comparison, the
// 150-pixel thumbnail and the step. BM_UndoThumbnail: the thumbnail alone.
// BM_UndoCompare/0 also reports the memory of one undo step: the document it
// holds (heap bytes while it lives), the thumbnail's pixels, and the text size
// of the document for scale.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "RZEditorComponent.h"
#include "RZEditorUndo.h"
#include "System.Published.h"

using namespace Korvane;

namespace {

KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000A2}")

#include "DiagramBenchSupport.h"

constexpr int32_t Components = 5000;

// A component a document can make again: registered, its pins published (so
// the wires are in the document) and a stored "Gain".
class TStoreBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TStoreBenchComp, TLockComponent)
public:
  explicit TStoreBenchComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = Ref<TRZBasicPin>(TRZSourcePin::Create(this, FLock));
    FOut->AddType(IBenchStream::IID);
    FOut->SetName("Out");
    FIn = Ref<TRZBasicPin>(TRZSinkPin::Create(this, FLock));
    FIn->AddType(IBenchStream::IID);
    FIn->SetName("In");
  }
  TRZBasicPin* Out() const { return FOut.Get(); }
  TRZBasicPin* In() const { return FIn.Get(); }
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t AValue) { FGain = AValue; }

private:
  Ref<TRZBasicPin> FOut, FIn;
  int32_t FGain = 1;
};

KV_PUBLISHED(TStoreBenchComp) {
  Published.Property("Out", &TStoreBenchComp::Out)
      .Property("In", &TStoreBenchComp::In)
      .Property("Gain", &TStoreBenchComp::GetGain, &TStoreBenchComp::SetGain)
      .Default(1);
}

// The diagram: a root, its designer and a graph filled from the design.
struct TBenchDiagram {
  explicit TBenchDiagram(bool AGenerateUndo) {
    static bool registered = [] {
      RegisterClasses({ClassOf<TStoreBenchComp>()});
      return true;
    }();
    static_cast<void>(registered);
    Root = TDataModule::Create(nullptr);
    Root->SetName("Bench");
    for (int32_t i = 0; i < Components; ++i) {
      TStoreBenchComp* c = TStoreBenchComp::Create(Root);
      c->SetName("C" + IntToStr(i + 1));
      Comps.push_back(c);
    }
    for (int32_t i = 0; i + 1 < Components; ++i) Comps[size_t(i)]->Out()->Connect(Comps[size_t(i + 1)]->In());
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                             nullptr, nullptr, true, AGenerateUndo));
    for (int32_t i = 0; i < Components; ++i)
      Graph->FProxiesList.GetComponentProxy(Comps[size_t(i)], false)->SetCalcPosition({(i % 100) * 160, (i / 100) * 112});
    Graph->GetDrawingSize();
    Graph->GetJsonStorage();
  }
  ~TBenchDiagram() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  TDataModule* Root;
  std::vector<TStoreBenchComp*> Comps;
  Ref<TBenchDesigner> Designer;
  Ref<TRZEGraph> Graph;
};

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_UndoCompare(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  TBenchDiagram d(true);
  Ref<IRZEUndoItemsList> undo = d.Graph->GetUndoList();
  int32_t gain = 1;
  for (auto _ : state) {
    if (changed) d.Comps[0]->SetGain(++gain);
    d.Graph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
    if (changed && undo->GetCount() != 1) state.SkipWithError("the change pushed no step");
    if (!changed && undo->GetCount() != 0) state.SkipWithError("an unchanged diagram pushed a step");
    state.PauseTiming();
    undo->Clear();
    state.ResumeTiming();
  }
  if (changed) return;
  // One step's memory: the document it holds and its thumbnail.
  Ref<IJsonElement> previous = d.Graph->GetCurrentSnapshot();
  size_t before = HeapInUse();
  Ref<IJsonElement> document = d.Graph->GetJsonStorage();
  size_t after = HeapInUse();
  CXBitmap thumbnail = d.Graph->GetCurrentSnapshotBitmap();
  state.counters["document_bytes"] = double(after > before ? after - before : 0);
  state.counters["thumbnail_bytes"] = double(thumbnail->Stride()) * thumbnail->GetHeight();
  state.counters["text_bytes"] = double(document->ToJson(false).size());
  state.counters["thumbnail_height"] = thumbnail->GetHeight();
}
BENCHMARK(BM_UndoCompare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UndoThumbnail(benchmark::State& state) {
  TBenchDiagram d(true);
  for (auto _ : state) benchmark::DoNotOptimize(d.Graph->GetSnapshotBitmap());
}
BENCHMARK(BM_UndoThumbnail)->Unit(benchmark::kMillisecond);

} // namespace
