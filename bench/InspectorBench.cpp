// The object inspector's headless share of a selection change: two selected
// components of two classes with 50 published properties each (from one
// ancestor) populated into members, and the Properties view's filter over
// the rows built from them; beside the bare GetMemberEditorEntries calls for
// the same members of both components, in the same run. And the window's
// share: selecting one such component fills the inspector window (the
// population, the rows and the first paint of the grid), beside the headless
// population of the same component. And a rebuild that keeps the rows'
// state with a collection row open on 500 and 2000 items.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <array>

#include "BenchOffscreenMain.h"
#include "Inspector.Views.h"
#include "Korvane.MainThread.h"
#include "ObjectInspectorFormUnit.h"

using namespace Korvane;

namespace {

class TBenchInspected : public TComponent {
  KV_CLASS_INLINE(TBenchInspected, TComponent)
public:
  using TComponent::TComponent;
  int32_t GetInt(int32_t AIndex) const { return FInts[size_t(AIndex)]; }
  void SetInt(int32_t AIndex, int32_t AValue) { FInts[size_t(AIndex)] = AValue; }
  double GetFloat(int32_t AIndex) const { return FFloats[size_t(AIndex)]; }
  void SetFloat(int32_t AIndex, double AValue) { FFloats[size_t(AIndex)] = AValue; }

private:
  std::array<int32_t, 25> FInts{};
  std::array<double, 25> FFloats{};
};
KV_PUBLISHED(TBenchInspected) {
  for (int32_t i = 0; i < 25; ++i) {
    Published.Property("Count" + std::to_string(i), &TBenchInspected::GetInt, &TBenchInspected::SetInt).Index(i);
    Published.Property("Level" + std::to_string(i), &TBenchInspected::GetFloat, &TBenchInspected::SetFloat).Index(i);
  }
}
class TBenchLeft : public TBenchInspected {
  KV_CLASS_INLINE(TBenchLeft, TBenchInspected)
public:
  using TBenchInspected::TBenchInspected;
};
class TBenchRight : public TBenchInspected {
  KV_CLASS_INLINE(TBenchRight, TBenchInspected)
public:
  using TBenchInspected::TBenchInspected;
};

class TBenchFilter : public TInterfacedObject, public IInspectorFilter {
  KV_CLASS_INLINE(TBenchFilter, TInterfacedObject, IInspectorFilter)
public:
  String GetFilter() override { return String(); }
  bool GetByCategories() override { return true; }
  bool GetShowPublic() override { return false; }
  bool GetBindingsOnly() override { return false; }
};

// A host that only lays nothing out: the filter needs the view and the rows.
class TBenchHost : public TInspectorNodesHostBase {
public:
  TBenchHost() : Views(CreateInspectorViews(TBenchFilter::Create(), this)) {}
  Ref<IInspectorView> GetCurrentView() override { return Views->GetItem(0); }
  int32_t GetViewIndex() override { return 0; }
  Ref<IInspectorNodes> GetTopNodes() override { return Nodes; }
  int32_t GetNodeTop(const Ref<IInspectorNode>&) override { return 0; }
  int32_t GetClientWidth() override { return 300; }
  int32_t GetFontHeight() override { return 16; }
  void InvalidateNode(const Ref<IInspectorNode>&) override {}
  void Invalidate() override {}
  void UpdateHeight() override {}
  void SetFocus() override {}
  bool GetFocused() override { return false; }
  Ref<IInspectorNode> GetHighlightedNode() override { return nullptr; }
  void SetHighlightedNode(const Ref<IInspectorNode>&) override {}
  bool GetInNameSearch() override { return false; }
  String GetSearchString() override { return String(); }
  void PositionCaret(const Ref<IInspectorNode>&) override {}
  int32_t GetScrollOffset() override { return 0; }
  int32_t GetScrollClientHeight() override { return 500; }
  void ScrollTo(int32_t) override {}
  void DoSelectEditor(const Ref<IInspectorNode>&) override {}
  void DoInspectorItemSelectionChanged() override {}
  Ref<IPaintObjects> GetPaintObjects() override { return nullptr; }
  TControl* GetHostControl() override { return nullptr; }
  void FreeInplaceEditorButtons() override {}
  void CreateBindingButton(const Ref<IInspectorNode>&) override {}
  void CreateResetButton(const Ref<IInspectorNode>&) override {}
  void FreeBindingAndResetButtons() override {}
  void CreateEditorButtons(const Ref<IInspectorNode>&, const Ref<IMemberEditor>&) override {}
  void ArrangeButtons(const Ref<IInspectorNode>&, const TCXRect&) override {}
  void ActivateInplaceEdit(const Ref<IInspectorNode>&, const Ref<IPropertyEditor>&, bool) override {}
  void DeactivateInplaceEdit() override {}
  void PopulateEditor(bool) override {}
  Ref<IInspectorViews> Views;
  Ref<IInspectorNodes> Nodes = TInspectorNodes::Create();
};

struct TBenchSelection {
  TBenchSelection() : Left(TBenchLeft::Create(nullptr)), Right(TBenchRight::Create(nullptr)) {
    Designer = TDesigner::Create();
    Designer->SetSelection({Left, Right});
  }
  ~TBenchSelection() {
    Designer->SetSelection(TObjectList());
    FreeObject(Left);
    FreeObject(Right);
  }
  TBenchLeft* Left;
  TBenchRight* Right;
  Ref<TDesigner> Designer;
};

// The populated members' rows, filtered as the Properties view shows them.
int32_t ShownRows(TObjectInspector& AInspector, TBenchHost& AHost) {
  AHost.Nodes = TInspectorNodes::Create();
  const Ref<IInspectorMembers>& members = AInspector.Members();
  for (int32_t i = 0; i < members->GetCount(); ++i)
    AHost.Nodes->Add(CreateInspectorNode(&AHost, [] { return 16; }, nullptr, members->GetItem(i)));
  Ref<IInspectorNodes> shown = AHost.GetCurrentView()->FilterNodes(AHost.Nodes, true);
  int32_t rows = 0;
  for (int32_t i = 0; i < shown->GetCount(); ++i)
    if (Ref<IInspectorNodes> subs = shown->GetItem(i)->GetSubNodes(true)) rows += subs->GetCount();
  return rows;
}

void BM_InspectorPopulateAndFilter(benchmark::State& AState) {
  TBenchSelection selection;
  TBenchHost host;
  TObjectInspector inspector(selection.Designer, nullptr, nullptr, nullptr, TBindingModes{TBindingMode::Read});
  int32_t rows = 0;
  for (auto _ : AState) {
    inspector.PopulateProperties();
    rows = ShownRows(inspector, host);
    benchmark::DoNotOptimize(rows);
  }
  AState.counters["rows"] = rows;
}
BENCHMARK(BM_InspectorPopulateAndFilter)->Unit(benchmark::kMicrosecond);

void BM_InspectorPopulateOnly(benchmark::State& AState) {
  TBenchSelection selection;
  TObjectInspector inspector(selection.Designer, nullptr, nullptr, nullptr, TBindingModes{TBindingMode::Read});
  for (auto _ : AState) {
    inspector.PopulateProperties();
    benchmark::DoNotOptimize(inspector.Members()->GetCount());
  }
}
BENCHMARK(BM_InspectorPopulateOnly)->Unit(benchmark::kMicrosecond);

// The reference: the registry asked for the editor entries of every member of both objects.
void BM_InspectorBareEditorEntries(benchmark::State& AState) {
  TBenchSelection selection;
  for (auto _ : AState) {
    size_t entries = 0;
    for (TObject* o : {static_cast<TObject*>(selection.Left), static_cast<TObject*>(selection.Right)})
      for (const Ref<IMemberInfo>& m : TRttiObjectHelper::TypeInfo(o)->GetMembers()) {
        TMemberEditorEntries found;
        if (GetMemberEditorEntries(m, o, found)) entries += found.size();
      }
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_InspectorBareEditorEntries)->Unit(benchmark::kMicrosecond);

// The same component alone, populated headless: the reference of the window's fill.
void BM_InspectorPopulateOneOnly(benchmark::State& AState) {
  TBenchSelection selection;
  selection.Designer->SetSelection({selection.Left});
  TObjectInspector inspector(selection.Designer, nullptr, nullptr, nullptr,
                             TBindingModes{TBindingMode::Read, TBindingMode::Write, TBindingMode::Methods});
  for (auto _ : AState) {
    inspector.PopulateProperties();
    benchmark::DoNotOptimize(inspector.Members()->GetCount());
  }
}
BENCHMARK(BM_InspectorPopulateOneOnly)->Unit(benchmark::kMicrosecond);

// Selecting the component fills the window: population, rows, first paint of the grid.
void BM_InspectorWindowSelect(benchmark::State& AState) {
  TBenchSelection selection;
  selection.Designer->SetSelection(TObjectList());
  TObjectInspectorForm* form = TObjectInspectorForm::Create(
      nullptr, Ref<IDesigner>(selection.Designer.Get()),
      TBindingModes{TBindingMode::Read, TBindingMode::Write, TBindingMode::Methods}, false, TProc<>([] {}));
  form->SetBounds(0, 0, 300, 900);
  form->Show();
  Application->ProcessMessages();
  int32_t rows = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    selection.Designer->SetSelection(TObjectList());
    ProcessMainThreadExecuteQueueAll();
    AState.ResumeTiming();
    selection.Designer->SetSelection({selection.Left});
    ProcessMainThreadExecuteQueueAll();
    form->NodesHost()->Repaint();
    rows = int32_t(form->NodesHost()->VisibleRows().size());
  }
  AState.counters["rows"] = rows;
  selection.Designer->SetSelection(TObjectList());
  ProcessMainThreadExecuteQueueAll();
  FreeObject(form);
  Application->ProcessMessages();
}
BENCHMARK(BM_InspectorWindowSelect)->Unit(benchmark::kMicrosecond);

// A component with a collection of many items, its collection row open.
class TBenchItem : public TCollectionItem {
  KV_CLASS_INLINE(TBenchItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
};
class TBenchHolder : public TComponent {
  KV_CLASS_INLINE(TBenchHolder, TComponent)
public:
  explicit TBenchHolder(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FItems(TCollection::Create(TBenchItem::ClassInfo())) {}
  ~TBenchHolder() override { FreeObject(FItems); }
  TCollection* FItems;
};
KV_PUBLISHED(TBenchHolder) { Published.Property("Items", &TBenchHolder::FItems); }

// The rows of one population of the holder (the categories' rows built).
Ref<IInspectorNodes> HolderRows(TObjectInspector& AInspector, TBenchHost& AHost) {
  Ref<IInspectorNodes> nodes = TInspectorNodes::Create();
  const Ref<IInspectorMembers>& members = AInspector.Members();
  for (int32_t i = 0; i < members->GetCount(); ++i)
    nodes->Add(CreateInspectorNode(&AHost, [] { return 16; }, nullptr, members->GetItem(i)));
  AHost.Nodes = nodes;
  return nodes;
}

// A rebuild that keeps the rows' state (a selection of the same class, a
// refresh) with the collection row open on N items: the new rows take over
// the old rows' expansion, item by item.
void BM_InspectorRebuildOpenCollection(benchmark::State& AState) {
  TBenchHolder* holder = TBenchHolder::Create(nullptr);
  for (int64_t i = 0; i < AState.range(0); ++i) holder->FItems->Add();
  Ref<TDesigner> designer = TDesigner::Create();
  designer->SetSelection({holder});
  TBenchHost host;
  TObjectInspector inspector(designer, nullptr, nullptr, nullptr, TBindingModes{TBindingMode::Read});
  inspector.PopulateProperties();
  Ref<IInspectorNodes> old = HolderRows(inspector, host);
  int32_t items = 0;
  for (int32_t i = 0; i < old->GetCount(); ++i)
    if (Ref<IInspectorNodes> subs = old->GetItem(i)->GetSubNodes(true))
      for (int32_t k = 0; k < subs->GetCount(); ++k) {
        subs->GetItem(k)->SetIsExpanded(true);
        if (Ref<IInspectorNodes> open = subs->GetItem(k)->GetSubNodes(true)) items = open->GetCount();
      }
  for (auto _ : AState) {
    AState.PauseTiming();
    Ref<IInspectorNodes> fresh = HolderRows(inspector, host);
    AState.ResumeTiming();
    for (int32_t i = 0; i < fresh->GetCount(); ++i) fresh->GetItem(i)->AssignState(old->GetItem(i), String());
    benchmark::DoNotOptimize(fresh->GetCount());
    AState.PauseTiming();
    old = fresh;
    AState.ResumeTiming();
  }
  AState.counters["items"] = items;
  old = nullptr;
  host.Nodes = TInspectorNodes::Create();
  designer->SetSelection(TObjectList());
  FreeObject(holder);
}
BENCHMARK(BM_InspectorRebuildOpenCollection)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
