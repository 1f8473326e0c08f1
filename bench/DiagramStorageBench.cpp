// The diagram's JSON document: a design of 5,000 components (two sources and
// two sinks each, a few stored properties, 5,000 wires) written with
// GetJsonStorage and read back with LoadFromJsonStorage, which keeps the
// components whose items are unchanged and makes the rest again.
//
// BM_RawRapidJson: the reference, in the same invocation: RapidJSON parses
// the text of the same document into its DOM and writes it out again.
// BM_StorageRoundTrip: GetJsonStorage plus LoadFromJsonStorage.
// BM_StorageWrite / BM_StorageRead: the two halves alone (the write draws
// no thumbnail; the read: the same document opened again, into the
// components standing).
// BM_RawRapidJsonParse: RapidJSON's parse alone, the reference of a load.
// BM_StorageReadAfresh: every component freed and made again.
// BM_StorageUndo: an undo step's load, and the whole step.
// Undo, a pin change beside the open diagram, the editor's lists, unique
// names, loads of 1,000 to 16,000 components (BM_DiagramLoad,
// BM_DiagramLoadPinLists), a paste of renamed, wired components
// (BM_PasteRenamed) and the undo of an edit at the end of a chain of
// references (BM_UndoAtTheEndOfAChainOfReferences): further below.
// Aims: the round trip at most 10 times the raw pass; a load of the same
// diagram again (undo or reopen) at most 5 times RapidJSON's parse.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Korvane.Json.h"
#include "RZEditorComponent.h"
#include "RZEditorRuntimeDesigner.h"
#include "RZEditorUndo.h"
#include "RZPinBindingManager.h"
#include "RZPinList.h"
#include "System.Published.h"

using namespace Korvane;

// The benchmark's stream type, at file scope: its type name then has
// linkage and is not an unused constant of an anonymous namespace.
KV_RZ_STREAM(IBenchStream, "{B3C00000-0000-4000-8000-0000000000A2}")

namespace {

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

// The reference of a load: RapidJSON parses the same text into its DOM.
void BM_RawRapidJsonParse(benchmark::State& state) {
  const String text = Unit().Graph->GetJsonStorage()->ToJson(false);
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("RapidJSON did not parse the document");
    benchmark::DoNotOptimize(doc.MemberCount());
  }
  Report(state, text);
}
BENCHMARK(BM_RawRapidJsonParse)->Unit(benchmark::kMillisecond);

// The diagram as the IDE holds one: read from its document once (made
// through the designer or opened from a file, its components are designing).
TStoreBenchUnit& LoadedUnit() {
  static bool loaded = [] {
    Unit().Graph->LoadFromJsonStorage(Unit().Graph->GetJsonStorage(), dmDesign);
    return true;
  }();
  static_cast<void>(loaded);
  return Unit();
}

void BM_StorageRoundTrip(benchmark::State& state) {
  TStoreBenchUnit& unit = LoadedUnit();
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
  TStoreBenchUnit& unit = LoadedUnit();
  for (auto _ : state) benchmark::DoNotOptimize(unit.Graph->GetJsonStorage());
  Report(state, unit.Graph->GetJsonStorage()->ToJson(false));
}
BENCHMARK(BM_StorageWrite)->Unit(benchmark::kMillisecond);

// The same document opened again: its items compared with the document the
// graph last wrote (nothing changed since), not with each box.
void BM_StorageRead(benchmark::State& state) {
  TStoreBenchUnit& unit = LoadedUnit();
  Ref<IJsonElement> doc = unit.Graph->GetJsonStorage();
  for (auto _ : state) unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  Report(state, doc->ToJson(false));
}
BENCHMARK(BM_StorageRead)->Unit(benchmark::kMillisecond);

// The reference in the same run: every component freed and made again (an
// empty document read first, then the document), as every load did before
// the loads kept what stands.
void BM_StorageReadAfresh(benchmark::State& state) {
  TStoreBenchUnit& unit = LoadedUnit();
  Ref<IJsonElement> doc = unit.Graph->GetJsonStorage();
  Ref<IJsonElement> empty = TJson::Parse("{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"Bench\",\"*\":[]}]}");
  for (auto _ : state) {
    unit.Graph->LoadFromJsonStorage(empty, dmDesign);
    unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  }
  if (unit.Root->ComponentCount() != Components) state.SkipWithError("the diagram did not come back whole");
  Report(state, doc->ToJson(false));
}
BENCHMARK(BM_StorageReadAfresh)->Unit(benchmark::kMillisecond);

// The load of an undo step after one component's "Gain" changed: told the
// document the diagram writes now, it keeps the 4,999 others (/0); /1: the
// whole step (Undo: the state left written, its step, the load). The change
// and its step are made untimed.
void BM_StorageUndo(benchmark::State& state) {
  TStoreBenchUnit& unit = LoadedUnit();
  const bool whole = state.range(0) == 1;
  Ref<IJsonElement> base = unit.Graph->GetJsonStorage();
  const String expected = base->ToJson(false);
  int32_t gain = 100;
  for (auto _ : state) {
    state.PauseTiming();
    auto* edited = static_cast<TStoreBenchComp*>(unit.Root->FindComponent("C2500"));
    edited->FGain = ++gain;
    unit.Graph->GetUndoList()->Clear();
    unit.Graph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
    Ref<IJsonElement> now = whole ? nullptr : unit.Graph->GetJsonStorage();
    state.ResumeTiming();
    if (whole) unit.Graph->Undo();
    else unit.Graph->LoadFromJsonStorageBeside(base, dmDesign, now);
  }
  if (unit.Root->ComponentCount() != Components || unit.Graph->GetJsonStorage()->ToJson(false) != expected)
    state.SkipWithError("the undone diagram is not the one before the change");
  Report(state, expected);
}
BENCHMARK(BM_StorageUndo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);


// Undo on the same kind of diagram (5,000 components, 4,999 wires, the boxes
// on a 100 x 50 grid): BM_UndoCompare/0: TryAddUndo on an unchanged diagram
// (the diagram compared with the last snapshot, no step: what every property
// report costs); /1: after a change (the comparison, the document and the
// step; the step's thumbnail is the views' next one, drawn untimed);
// BM_UndoWholeDocumentWrittenAndCompared: the reference, the whole document
// written afresh and compared; BM_UndoThumbnail: the thumbnail alone.
// BM_UndoCompare/0 also reports the memory of one undo step: the document it
// holds (heap bytes while it lives), the thumbnail's pixels, and the
// document's text size for scale.
constexpr int32_t UndoComponents = 5000;

// A component a document can make again: registered, its pins published (so
// the wires are in the document) and a stored "Gain".
class TUndoBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TUndoBenchComp, TLockComponent)
public:
  explicit TUndoBenchComp(TComponent* AOwner) : TLockComponent(AOwner) {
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

KV_PUBLISHED(TUndoBenchComp) {
  Published.Property("Out", &TUndoBenchComp::Out)
      .Property("In", &TUndoBenchComp::In)
      .Property("Gain", &TUndoBenchComp::GetGain, &TUndoBenchComp::SetGain)
      .Default(1);
}

// The diagram: a root, its designer and a graph filled from the design.
struct TUndoBenchDiagram {
  explicit TUndoBenchDiagram(bool AGenerateUndo) {
    static bool registered = [] {
      RegisterClasses({ClassOf<TUndoBenchComp>()});
      return true;
    }();
    static_cast<void>(registered);
    Root = TDataModule::Create(nullptr);
    Root->SetName("Bench");
    for (int32_t i = 0; i < UndoComponents; ++i) {
      TUndoBenchComp* c = TUndoBenchComp::Create(Root);
      c->SetName("C" + IntToStr(i + 1));
      Comps.push_back(c);
    }
    for (int32_t i = 0; i + 1 < UndoComponents; ++i) Comps[size_t(i)]->Out()->Connect(Comps[size_t(i + 1)]->In());
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZEGraph>(TRZEGraph::Create("Bench.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                             nullptr, nullptr, true, AGenerateUndo));
    for (int32_t i = 0; i < UndoComponents; ++i)
      Graph->FProxiesList.GetComponentProxy(Comps[size_t(i)], false)->SetCalcPosition({(i % 100) * 160, (i / 100) * 112});
    Graph->GetDrawingSize();
    Graph->GetJsonStorage();
  }
  ~TUndoBenchDiagram() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  TDataModule* Root;
  std::vector<TUndoBenchComp*> Comps;
  Ref<TBenchDesigner> Designer;
  Ref<TRZEGraph> Graph;
};

size_t UndoHeapInUse() { return mallinfo2().uordblks; }

// One property step per iteration on AEdited (its "Gain" changed when
// AChanged), told of AReport (nil: a plain Modified).
void TimeUndoSteps(benchmark::State& state, TUndoBenchDiagram& d, TUndoBenchComp* AEdited, bool AChanged,
                   const std::vector<TObject*>* AReport) {
  Ref<IRZEUndoItemsList> undo = d.Graph->GetUndoList();
  int32_t gain = 1;
  for (auto _ : state) {
    if (AChanged) AEdited->SetGain(++gain);
    d.Graph->TryAddUndoFor(TRZEUndoKind::Modified, "Modified", AReport);
    if (AChanged && undo->GetCount() != 1) state.SkipWithError("the change pushed no step");
    if (!AChanged && undo->GetCount() != 0) state.SkipWithError("an unchanged diagram pushed a step");
    state.PauseTiming();
    // The step's thumbnail is the next one drawn: the views' next pass draws it, not the step.
    d.Graph->GetCurrentSnapshotBitmap();
    undo->Clear();
    state.ResumeTiming();
  }
}

void BM_UndoCompare(benchmark::State& state) {
  const bool changed = state.range(0) == 1;
  TUndoBenchDiagram d(true);
  TimeUndoSteps(state, d, d.Comps[0], changed, nullptr);
  if (changed) return;
  // One step's memory: the document it holds and its thumbnail.
  Ref<IJsonElement> previous = d.Graph->GetCurrentSnapshot();
  size_t before = UndoHeapInUse();
  Ref<IJsonElement> document = d.Graph->GetJsonStorage();
  size_t after = UndoHeapInUse();
  CXBitmap thumbnail = d.Graph->GetCurrentSnapshotBitmap();
  state.counters["document_bytes"] = double(after > before ? after - before : 0);
  state.counters["thumbnail_bytes"] = double(thumbnail->Stride()) * thumbnail->GetHeight();
  state.counters["text_bytes"] = double(document->ToJson(false).size());
  state.counters["thumbnail_height"] = thumbnail->GetHeight();
}
BENCHMARK(BM_UndoCompare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same on a report naming the component edited (the inspector's write):
// /0 nothing changed, /1 its "Gain" changed. Only its item is compared and
// written; the run fails unless the last snapshot is then the fresh document.
void BM_UndoReportedCompare(benchmark::State& state) {
  TUndoBenchDiagram d(true);
  TUndoBenchComp* edited = d.Comps[UndoComponents / 2];
  const std::vector<TObject*> report{edited};
  // A whole walk that meets the snapshot: its boxes are known from then on.
  d.Graph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
  TimeUndoSteps(state, d, edited, state.range(0) == 1, &report);
  TSerializeOptions options;
  options.Include(Events);
  Ref<IWriter> writer = TJson::CreateWriter();
  d.Graph->SerializationWrite(writer.Get(), options, nullptr);
  if (!d.Graph->GetCurrentSnapshot()->Equals(writer->Element().Get()))
    state.SkipWithError("the snapshot is not the fresh document");
}
BENCHMARK(BM_UndoReportedCompare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference in the same run: the whole document written afresh and
// compared with the last one, as every property report cost before the
// comparison walked the diagram beside the last snapshot.
void BM_UndoWholeDocumentWrittenAndCompared(benchmark::State& state) {
  TUndoBenchDiagram d(true);
  TSerializeOptions options;
  options.Include(Events);
  Ref<IJsonElement> last = d.Graph->GetCurrentSnapshot();
  bool equal = true;
  for (auto _ : state) {
    Ref<IWriter> writer = TJson::CreateWriter();
    d.Graph->SerializationWrite(writer.Get(), options, nullptr);
    Ref<IJsonElement> fresh = writer->Element();
    equal = equal && last->Equals(fresh.Get());
  }
  if (!equal) state.SkipWithError("the unchanged diagram wrote another document");
}
BENCHMARK(BM_UndoWholeDocumentWrittenAndCompared)->Unit(benchmark::kMillisecond);

// /1: as the graph draws it, the boxes and wires below two pixels there drawn
// on a picture at the thumbnail's own size, put on it in one draw; /0: every
// box and wire drawn whole, one by one (the reference in the same run).
void BM_UndoThumbnail(benchmark::State& state) {
  TUndoBenchDiagram d(true);
  d.Graph->FBatchTinyBoxes = state.range(0) == 1;
  for (auto _ : state) benchmark::DoNotOptimize(d.Graph->GetSnapshotBitmap());
}
BENCHMARK(BM_UndoThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pin renamed in another design while the 5,000-component diagram is open:
// every graph hears every pin change of the process and offers it to its
// boxes, so this is what each pin change elsewhere costs the open diagram
// (making the undo benchmarks' 10,000 pins once cost over 10 minutes).
void BM_PinRenameBesideAnOpenDiagram(benchmark::State& state) {
  TStoreBenchUnit& unit = Unit();
  TDataModule* other = TDataModule::Create(nullptr);
  other->SetName("Other");
  TUndoBenchComp* c = TUndoBenchComp::Create(other);
  c->SetName("C1");
  const String names[2] = {"OutA", "OutB"};
  int32_t n = 0;
  for (auto _ : state) c->Out()->SetName(names[n++ & 1]);
  state.counters["boxes"] = unit.Graph->FProxiesList.GetCount();
  other->Free();
}
BENCHMARK(BM_PinRenameBesideAnOpenDiagram)->Unit(benchmark::kMicrosecond);

// The editor's ordered lists (boxes, wires, pin points) losing every element
// one by one: /n/0 oldest first, /n/1 newest first, /n/2 in a shuffled order
// (deleting a selection, freeing components in any order). Reference
// (BM_VectorListRemoval): a std::vector searched and erased the same way.
template <class L> void ListRemoval(benchmark::State& state, L&& AErase) {
  const size_t n = size_t(state.range(0));
  std::vector<int> items(n);
  std::vector<int*> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = &items[i];
  if (state.range(1) == 1) std::reverse(order.begin(), order.end());
  if (state.range(1) == 2) {
    uint64_t seed = 0x9E3779B97F4A7C15ull; // a fixed shuffle, the same for both sides
    for (size_t i = n - 1; i > 0; --i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(order[i], order[size_t(seed >> 33) % (i + 1)]);
    }
  }
  for (auto _ : state) AErase(items, order);
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_EditorListRemoval(benchmark::State& state) {
  ListRemoval(state, [&](std::vector<int>& AItems, const std::vector<int*>& AOrder) {
    TRZEItemArray<int> list;
    for (int& i : AItems) list.push_back(&i);
    for (int* p : AOrder)
      if (!list.EraseUnique(p)) state.SkipWithError("an element was not found");
  });
}
BENCHMARK(BM_EditorListRemoval)->ArgsProduct({{5000, 50000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

void BM_VectorListRemoval(benchmark::State& state) {
  ListRemoval(state, [&](std::vector<int>& AItems, const std::vector<int*>& AOrder) {
    std::vector<int*> list;
    for (int& i : AItems) list.push_back(&i);
    for (int* p : AOrder) list.erase(std::find(list.begin(), list.end(), p));
  });
}
BENCHMARK(BM_VectorListRemoval)->ArgsProduct({{5000, 50000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// Unique names on an empty unit: /n items all named "C1" read from one
// document (each after the first takes the next free "StoreBenchComp<k>"),
// and /n components made one by one through the designer's CreateComponent
// (named after their class). Linear: 2,000 cost about ten times 200 in the
// same run (a walk of every component per candidate cost n^3).
struct TNamesBenchUnit {
  TNamesBenchUnit() {
    Root = TDataModule::Create(nullptr);
    Root->SetName("Names");
    Designer = Ref<TBenchDesigner>(TBenchDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("Names", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, false));
  }
  ~TNamesBenchUnit() {
    Graph = nullptr;
    Designer = nullptr;
    Root->Free();
  }
  // N components of class C (registered once) named C1..CN, each told to the
  // designer, their boxes on a grid 100 wide with rows ARowHeight apart.
  template <class C> std::vector<C*> AddComponents(int32_t N, int32_t ARowHeight = 128) {
    static const bool registered = [] {
      RegisterClasses({ClassOf<C>()});
      return true;
    }();
    static_cast<void>(registered);
    std::vector<C*> made;
    made.reserve(size_t(N));
    for (int32_t i = 0; i < N; ++i) {
      C* c = C::Create(Root);
      c->SetName("C" + IntToStr(i + 1));
      Designer->Added(c);
      if (TRZEComponent* box = Graph->FProxiesList.GetComponentProxy(c, false))
        box->SetPosition({(i % 100) * 160, (i / 100) * ARowHeight});
      made.push_back(c);
    }
    return made;
  }
  TDataModule* Root;
  Ref<TBenchDesigner> Designer;
  Ref<TRZERootGraph> Graph;
};

void BM_LoadItemsOfOneName(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  Unit(); // the class is registered
  String items;
  for (int32_t i = 0; i < n; ++i)
    items += String(i ? "," : "") + "{\"Type\":\"Component\",\"Name\":\"C1\",\"X\":" + IntToStr(i * 16) +
             ",\"Y\":0,\"Instance\":{\"" + TStoreBenchComp::ClassInfo()->ClassName() + "\":{}}}";
  Ref<IJsonElement> doc = TJson::Parse("{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"Names\",\"*\":[" + items + "]}]}");
  TNamesBenchUnit unit;
  for (auto _ : state) unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  if (unit.Root->ComponentCount() != n || !unit.Root->FindComponent("StoreBenchComp" + IntToStr(n - 1)))
    state.SkipWithError("the items did not come back with their names");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadItemsOfOneName)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DesignerCreates(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  Unit();
  TNamesBenchUnit unit;
  Ref<IClassTypeInfo> type = GetClassTypeInfo(TStoreBenchComp::ClassInfo());
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) unit.Designer->CreateComponent(type, false);
    state.PauseTiming();
    if (!unit.Root->FindComponent("StoreBenchComp" + IntToStr(n))) state.SkipWithError("a name was not the next one");
    unit.Graph->ClearDiagram();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DesignerCreates)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);


// A diagram of N components (two sources and two sinks each, a wire from each
// to the next, the boxes on a grid 100 wide) read from its document into an
// empty unit whose root holds a pin binding manager, as the IDE's does (a
// listener among the components): /N/0 the load alone, /N/1 the load and then
// the unit freed (the diagram closed). Aim: linear, the time per component at
// 16,000 within 1.5x of that at 1,000.
Ref<IJsonElement> LoadBenchDocument(int32_t N) {
  TNamesBenchUnit unit;
  const std::vector<TStoreBenchComp*> comps = unit.AddComponents<TStoreBenchComp>(N);
  for (int32_t i = 0; i < N; ++i) comps[size_t(i)]->FGain = i % 7;
  for (int32_t i = 0; i < N; ++i) comps[size_t(i)]->Sources[0]->Connect(comps[size_t((i + 1) % N)]->Sinks[0].Get());
  return unit.Graph->GetJsonStorage();
}

void BM_DiagramLoad(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const bool freed = state.range(1) == 1;
  Unit(); // the class is registered
  const Ref<IJsonElement> doc = LoadBenchDocument(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto* unit = new TNamesBenchUnit;
    TRZPinBindingManager::Create(unit->Root);
    state.ResumeTiming();
    unit->Graph->LoadFromJsonStorage(doc, dmDesign);
    if (!freed) state.PauseTiming();
    if (unit->Root->ComponentCount() != n + 1 || unit->Graph->FLinksList->GetCount() != n)
      state.SkipWithError("the diagram did not come back whole");
    delete unit;
    if (!freed) state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DiagramLoad)->ArgsProduct({{1000, 4000, 16000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same load (no wires) for components that each hold a pin list of four
// sinks and a source, the list's pins made with the component (before it has
// a box); the unit's root again holds a pin binding manager. Aim: linear as
// above.
class TListBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TListBenchComp, TLockComponent)
public:
  explicit TListBenchComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = Ref<TRZBasicPin>(TRZSourcePin::Create(this, FLock));
    FOut->AddType(IBenchStream::IID);
    FOut->SetName("Out");
    FInputs = Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        this, Ref<IBasicLock>(FLock.Get()), 4, 0, 16, TRZPinCategories{pcSink}, [this](TRZBasicPinList*) {
          Ref<TRZBasicPin> pin(TRZSinkPin::Create(this, FLock));
          pin->AddType(IBenchStream::IID);
          return pin;
        }));
    FInputs->SetListName("Inputs");
  }
  Ref<TRZBasicPin> FOut;
  Ref<TRZPinListOwner> FInputs;
};

void BM_DiagramLoadPinLists(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  Ref<IJsonElement> doc;
  {
    TNamesBenchUnit unit;
    unit.AddComponents<TListBenchComp>(n, 160);
    doc = unit.Graph->GetJsonStorage();
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* unit = new TNamesBenchUnit;
    TRZPinBindingManager::Create(unit->Root);
    state.ResumeTiming();
    unit->Graph->LoadFromJsonStorage(doc, dmDesign);
    state.PauseTiming();
    const bool whole = unit->Root->ComponentCount() == n + 1 && unit->Graph->FProxiesList.GetCountComponents() == n;
    delete unit;
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the diagram did not come back whole");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DiagramLoadPinLists)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A paste of N wired components into a diagram that already holds N of the
// same names, through the IDE's paste (AppendFromStorageAt): every pasted
// component takes a new name, so each of its stored wires and its reference
// to the next component is read through the paste's renames. The components
// are a ring (each one's first source to the next one's first sink, each one
// refers to the next). Aim: linear, the time per component at 8,000 within
// 1.5x of that at 500.
class TPasteBenchComp : public TStoreBenchComp {
  KV_CLASS_INLINE(TPasteBenchComp, TStoreBenchComp)
public:
  explicit TPasteBenchComp(TComponent* AOwner) : TStoreBenchComp(AOwner) {}
  TComponent* FNext = nullptr;
};
KV_PUBLISHED(TPasteBenchComp) { Published.Property("Next", &TPasteBenchComp::FNext); }

void BM_PasteRenamed(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  Ref<IJsonElement> doc;
  {
    TNamesBenchUnit unit;
    const std::vector<TPasteBenchComp*> comps = unit.AddComponents<TPasteBenchComp>(n);
    for (int32_t i = 0; i < n; ++i) {
      TPasteBenchComp* next = comps[size_t((i + 1) % n)];
      comps[size_t(i)]->Sources[0]->Connect(next->Sinks[0].Get());
      comps[size_t(i)]->FNext = next;
    }
    doc = unit.Graph->GetJsonStorage();
  }
  // The clipboard's form: the diagram's items alone.
  Ref<IJsonElement> units = doc->Find("Units");
  const Ref<IJsonElement> fragment = units && units->Count() > 0 ? units->Item(0) : nullptr;
  if (!fragment) {
    state.SkipWithError("the document holds no diagram");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* unit = new TNamesBenchUnit;
    unit->Graph->LoadFromJsonStorage(doc, dmDesign);
    state.ResumeTiming();
    unit->Graph->AppendFromStorageAt(fragment, {0, 0});
    state.PauseTiming();
    bool whole = unit->Root->ComponentCount() == 2 * n && unit->Graph->FLinksList->GetCount() == 2 * n;
    for (int32_t i = n; i < 2 * n && whole; ++i) {
      auto* c = dynamic_cast<TPasteBenchComp*>(unit->Root->Components(i));
      whole = c && c->FNext && c->FNext->ComponentIndex() >= n && c->Out0()->GetConnectedCount() == 1 &&
              c->Out0()->GetConnectedPin(0)->GetOwner() == c->FNext;
    }
    delete unit;
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the pasted components did not come back wired to each other");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PasteRenamed)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The undo of an edit to the end of a chain of references: N components, the
// first half each referring to the next ("Next"), the other half to none; the
// last of the chain has its "Gain" changed, and the undo step's load (told the
// document the diagram writes now) reads again that one and, as each refers
// to the one after it, the whole chain, keeping the other half. Aim: linear,
// the time per component at 5,000 within 1.5x of that at 1,000.
void BM_UndoAtTheEndOfAChainOfReferences(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0)), chain = n / 2;
  Ref<IJsonElement> base;
  {
    TNamesBenchUnit made;
    const std::vector<TPasteBenchComp*> comps = made.AddComponents<TPasteBenchComp>(n);
    for (int32_t i = 0; i + 1 < chain; ++i) comps[size_t(i)]->FNext = comps[size_t(i + 1)];
    base = made.Graph->GetJsonStorage();
  }
  TNamesBenchUnit unit;
  unit.Graph->LoadFromJsonStorage(base, dmDesign); // as the file opened
  const String expected = unit.Graph->GetJsonStorage()->ToJson(false);
  const String end = "C" + IntToStr(chain);
  TComponent* standing = unit.Root->FindComponent("C" + IntToStr(n));
  int32_t gain = 100;
  for (auto _ : state) {
    state.PauseTiming();
    static_cast<TPasteBenchComp*>(unit.Root->FindComponent(end))->FGain = ++gain;
    Ref<IJsonElement> now = unit.Graph->GetJsonStorage();
    state.ResumeTiming();
    unit.Graph->LoadFromJsonStorageBeside(base, dmDesign, now);
  }
  bool whole = unit.Root->ComponentCount() == n && unit.Root->FindComponent("C" + IntToStr(n)) == standing &&
               unit.Graph->GetJsonStorage()->ToJson(false) == expected;
  for (int32_t i = 1; i < chain && whole; ++i) {
    auto* c = dynamic_cast<TPasteBenchComp*>(unit.Root->FindComponent("C" + IntToStr(i)));
    whole = c && c->FNext == unit.Root->FindComponent("C" + IntToStr(i + 1));
  }
  if (!whole) state.SkipWithError("the undone diagram is not the one before the edit, its other half kept");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoAtTheEndOfAChainOfReferences)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
