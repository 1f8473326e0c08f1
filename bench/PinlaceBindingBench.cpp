// Pin bindings in a diagram of N bound components (one source binding each,
// one root and its manager): a component updating its bound property (also
// through a reference to another component, "Peer.Level"), and
// the diagram cleared component by component while the manager stays, as the
// editor clears a diagram before a load; and a component whose N collection
// items each have a bound property: any other persistent of the process
// freed meanwhile, and the items deleted.
#include <benchmark/benchmark.h>

#include <vector>

#include "RZPinBindingManager.h"

using namespace Korvane;

namespace {

class TBoundBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TBoundBenchComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  double FLevel = 0;
};
KV_PUBLISHED(TBoundBenchComp) { Published.Property("Level", &TBoundBenchComp::FLevel); }

const TPublishedProperty* LevelProperty() { return FindPublishedProperty(ClassOf<TBoundBenchComp>(), "Level"); }

Ref<IRZRegisteredBinding> SourceRegistration() {
  RegisterPinBindings({ClassOf<TRZRealSourcePinBinding>()});
  Ref<IRZRegisteredBindings> found = GetAvailableBindings(LevelProperty(), true, false, false);
  return found->GetItem(0);
}

// A root with its manager and N components, each with its property bound.
TComponent* BoundDiagram(int32_t AN, std::vector<TBoundBenchComp*>& AComponents) {
  const Ref<IRZRegisteredBinding> registration = SourceRegistration();
  TComponent* root = TComponent::Create(nullptr);
  TRZPinBindingManager::Create(root)->SetName("PinBindingManager1");
  AComponents.clear();
  for (int32_t i = 0; i < AN; ++i) {
    TBoundBenchComp* c = TBoundBenchComp::Create(root);
    c->SetName("C" + IntToStr(i + 1));
    TRZBasicPinBinding* b = nullptr;
    AddBinding(c, "Level", "", "", registration, b);
    AComponents.push_back(c);
  }
  return root;
}

// One component's UpdateBindings after a change of its property. Aim: the
// same time at every N (it depends on the component's bindings only).
void BM_BindingUpdate(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  std::vector<TBoundBenchComp*> comps;
  TComponent* root = BoundDiagram(n, comps);
  size_t i = 0;
  for (auto _ : AState) {
    TBoundBenchComp* c = comps[i++ % comps.size()];
    c->FLevel += 1;
    UpdateBindings(c, "Level");
  }
  AState.SetItemsProcessed(AState.iterations());
  root->Free();
}
BENCHMARK(BM_BindingUpdate)->Arg(100)->Arg(1000)->Arg(10000);

// A component that refers to another, whose property its binding names
// through the reference ("Peer.Level").
class TPeerBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TPeerBenchComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  TComponent* FPeer = nullptr;
};
KV_PUBLISHED(TPeerBenchComp) { Published.Property("Peer", &TPeerBenchComp::FPeer); }

// The same update through a reference: N components, each bound to its own
// peer's "Level" ("Peer.Level"), the peer's value changed and the binding's
// component updated. Aim: within 2x of BM_BindingUpdate at the same N.
void BM_BindingUpdateThroughAReference(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  const Ref<IRZRegisteredBinding> registration = SourceRegistration();
  TComponent* root = TComponent::Create(nullptr);
  TRZPinBindingManager::Create(root)->SetName("PinBindingManager1");
  std::vector<std::pair<TPeerBenchComp*, TBoundBenchComp*>> comps;
  for (int32_t i = 0; i < n; ++i) {
    TBoundBenchComp* peer = TBoundBenchComp::Create(root);
    peer->SetName("P" + IntToStr(i + 1));
    TPeerBenchComp* c = TPeerBenchComp::Create(root);
    c->SetName("C" + IntToStr(i + 1));
    c->FPeer = peer;
    TRZBasicPinBinding* b = nullptr;
    if (!AddBinding(c, "Peer.Level", "", "", registration, b) || !b) {
      AState.SkipWithError("the binding through the reference was not made");
      root->Free();
      return;
    }
    comps.emplace_back(c, peer);
  }
  size_t i = 0;
  for (auto _ : AState) {
    auto [c, peer] = comps[i++ % comps.size()];
    peer->FLevel += 1;
    UpdateBindings(c, "Peer.Level");
  }
  AState.SetItemsProcessed(AState.iterations());
  root->Free();
}
BENCHMARK(BM_BindingUpdateThroughAReference)->Arg(100)->Arg(1000)->Arg(10000);

// The N components freed one by one, the manager staying. Aim: linear (the
// time per component at 16,000 within 1.5x of that at 1,000).
void BM_BindingDiagramClear(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  std::vector<TBoundBenchComp*> comps;
  for (auto _ : AState) {
    AState.PauseTiming();
    TComponent* root = BoundDiagram(n, comps);
    AState.ResumeTiming();
    for (TBoundBenchComp* c : comps) c->Free();
    AState.PauseTiming();
    root->Free();
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
}
BENCHMARK(BM_BindingDiagramClear)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

class TBoundBenchItem : public TCollectionItem {
  KV_CLASS_INLINE(TBoundBenchItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  double FGain = 0;
};
KV_PUBLISHED(TBoundBenchItem) { Published.Property("Gain", &TBoundBenchItem::FGain); }

class TPlainBenchPersistent : public TPersistent {
  KV_CLASS_INLINE(TPlainBenchPersistent, TPersistent)
};

// A root with its manager and one component whose collection holds N items, each item's Gain bound.
struct TBoundItems {
  explicit TBoundItems(int32_t AN) {
    RegisterPinBindings({ClassOf<TRZRealSinkPinBinding>()});
    const Ref<IRZRegisteredBinding> registration =
        GetAvailableBindings(FindPublishedProperty(ClassOf<TBoundBenchItem>(), "Gain"), false, true, false)->GetItem(0);
    Root = TComponent::Create(nullptr);
    TRZPinBindingManager::Create(Root);
    Owner = TBoundBenchComp::Create(Root);
    Items = TOwnedCollection::Create(Owner, ClassOf<TBoundBenchItem>());
    for (int32_t i = 0; i < AN; ++i) {
      TRZBasicPinBinding* b = nullptr;
      AddBinding(Items->Add(), "Gain", "", "", registration, b);
    }
  }
  ~TBoundItems() {
    Items->Free();
    Root->Free();
  }
  TComponent* Root;
  TBoundBenchComp* Owner;
  TOwnedCollection* Items;
};

// A persistent that has nothing to do with the bindings, made and freed.
// Aim: the same time at every N.
void BM_PersistentFreedBesideBoundItems(benchmark::State& AState) {
  TBoundItems bound(static_cast<int32_t>(AState.range(0)));
  for (auto _ : AState) TPlainBenchPersistent::Create()->Free();
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_PersistentFreedBesideBoundItems)->Arg(100)->Arg(1000)->Arg(10000);

// The N bound items deleted (the collection cleared). Aim: linear (the time
// per item at 10,000 within 1.5x of that at 1,000).
void BM_BoundItemsDeleted(benchmark::State& AState) {
  const int32_t n = static_cast<int32_t>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    auto* bound = new TBoundItems(n);
    AState.ResumeTiming();
    bound->Items->Clear();
    AState.PauseTiming();
    delete bound;
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * n);
}
BENCHMARK(BM_BoundItemsDeleted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
