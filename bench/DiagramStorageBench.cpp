// The diagram's JSON document: a design of 5,000 components (two sources and
// two sinks each, a few stored properties, 5,000 wires) written with
// GetJsonStorage and read back with LoadFromJsonStorage, which frees every
// component and makes it again with its box, pin points and links.
//
// BM_RawRapidJson: the reference, in the same invocation: RapidJSON parses
// the text of the same document into its DOM and writes it out again.
// BM_StorageRoundTrip: GetJsonStorage plus LoadFromJsonStorage.
// BM_StorageWrite / BM_StorageRead: the two halves alone.
// Aim: the round trip at most 4 times the raw pass.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Korvane.Json.h"
#include "RZEditorComponent.h"
#include "System.Published.h"

using namespace Korvane;

namespace {

KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000A2}")

constexpr int32_t Components = 5000;

#include "DiagramBenchSupport.h"

// The benchmark's component with its pins and a few values published, so the
// document stores wires and properties as a real design does.
class TStoreBenchComp : public TBenchComp {
  KV_CLASS_INLINE(TStoreBenchComp, TBenchComp)
public:
  explicit TStoreBenchComp(TComponent* AOwner) : TBenchComp(AOwner) {}
  TRZBasicPin* Out0() const { return Sources[0].Get(); }
  TRZBasicPin* Out1() const { return Sources[1].Get(); }
  TRZBasicPin* In0() const { return Sinks[0].Get(); }
  TRZBasicPin* In1() const { return Sinks[1].Get(); }
  int32_t FGain = 0;
  double FRate = 0;
  String FCaption;
};
KV_PUBLISHED(TStoreBenchComp) {
  Published.Property("Out0", &TStoreBenchComp::Out0)
      .Property("Out1", &TStoreBenchComp::Out1)
      .Property("In0", &TStoreBenchComp::In0)
      .Property("In1", &TStoreBenchComp::In1)
      .Property("Gain", &TStoreBenchComp::FGain)
      .Property("Rate", &TStoreBenchComp::FRate)
      .Property("Caption", &TStoreBenchComp::FCaption);
}

// One unit holding the design; the graph goes before the root's components.
struct TStoreBenchUnit {
  TStoreBenchUnit() {
    static const bool registered = [] {
      RegisterClasses({ClassOf<TStoreBenchComp>()});
      return true;
    }();
    (void)registered;
    Root = TDataModule::Create(nullptr);
    Root->SetName("Bench");
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("Bench", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    std::vector<TStoreBenchComp*> comps;
    comps.reserve(Components);
    for (int32_t i = 0; i < Components; ++i) {
      TStoreBenchComp* c = TStoreBenchComp::Create(Root);
      c->SetName("C" + IntToStr(i + 1));
      c->FGain = i % 7;
      c->FRate = 0.5 * i;
      c->FCaption = "Channel " + IntToStr(i % 64);
      Designer->Added(c);
      if (TRZEComponent* box = Graph->FProxiesList.GetComponentProxy(c, false))
        box->SetPosition({(i % 100) * 160, (i / 100) * 128});
      comps.push_back(c);
    }
    // One wire into every first sink; every tenth component also feeds a second sink further on.
    for (int32_t i = 0; i < Components; ++i) {
      comps[static_cast<size_t>(i)]->Sources[0]->Connect(comps[static_cast<size_t>((i + 1) % Components)]->Sinks[0].Get());
      if (i % 10 == 0)
        comps[static_cast<size_t>(i)]->Sources[1]->Connect(comps[static_cast<size_t>((i * 7 + 3) % Components)]->Sinks[1].Get());
    }
  }
  ~TStoreBenchUnit() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  TDataModule* Root;
  Ref<TBenchDesigner> Designer;
  Ref<TRZERootGraph> Graph;
};

TStoreBenchUnit& Unit() {
  static auto* unit = new TStoreBenchUnit; // kept to the end of the process
  return *unit;
}

void Report(benchmark::State& state, const String& AText) {
  state.counters["bytes"] = static_cast<double>(AText.size());
  state.SetItemsProcessed(state.iterations() * Components);
}

void BM_RawRapidJson(benchmark::State& state) {
  const String text = Unit().Graph->GetJsonStorage()->ToJson(false);
  size_t written = 0;
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    written = out.GetSize();
    benchmark::DoNotOptimize(out.GetString());
  }
  if (written != text.size()) state.SkipWithError("RapidJSON wrote another document");
  Report(state, text);
}
BENCHMARK(BM_RawRapidJson)->Unit(benchmark::kMillisecond);

void BM_StorageRoundTrip(benchmark::State& state) {
  TStoreBenchUnit& unit = Unit();
  const String before = unit.Graph->GetJsonStorage()->ToJson(false);
  for (auto _ : state) {
    Ref<IJsonElement> doc = unit.Graph->GetJsonStorage();
    unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  }
  if (unit.Root->ComponentCount() != Components || unit.Graph->FLinksList->GetCount() != Components + Components / 10)
    state.SkipWithError("the diagram did not come back whole");
  else if (unit.Graph->GetJsonStorage()->ToJson(false) != before)
    state.SkipWithError("the diagram came back changed");
  Report(state, before);
}
BENCHMARK(BM_StorageRoundTrip)->Unit(benchmark::kMillisecond);

void BM_StorageWrite(benchmark::State& state) {
  TStoreBenchUnit& unit = Unit();
  for (auto _ : state) benchmark::DoNotOptimize(unit.Graph->GetJsonStorage());
  Report(state, unit.Graph->GetJsonStorage()->ToJson(false));
}
BENCHMARK(BM_StorageWrite)->Unit(benchmark::kMillisecond);

void BM_StorageRead(benchmark::State& state) {
  TStoreBenchUnit& unit = Unit();
  Ref<IJsonElement> doc = unit.Graph->GetJsonStorage();
  for (auto _ : state) unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  Report(state, doc->ToJson(false));
}
BENCHMARK(BM_StorageRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
