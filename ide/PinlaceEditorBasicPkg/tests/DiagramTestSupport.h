// The diagram tests' designer and components: a designer over one edit root
// that reports to the graph as the IDE's does, and components with source,
// sink and state pins, a pin-list owner, a nested persistent with a pin, a
// collection whose items carry pins and an owned sub-component.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "RZEditorComponent.h"
#include "RZEditorExtTypes.h"
#include "RZEditorRuntimeDesigner.h"
#include "RZEditorUtils.h"
#include "System.Published.h"

namespace Korvane {
namespace diagramtest {

KV_RZ_STREAM(IDiagA, "{D1A00000-0000-4000-8000-0000000000A1}")
KV_RZ_STREAM(IDiagB, "{D1A00000-0000-4000-8000-0000000000B2}")

// Passes stream A on as stream B.
class TDiagAToB : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TDiagAToB, TRZBasicFormatConverter)
};

inline Ref<TRZBasicPin> MakePin(TRZPinType AType, TComponent* AOwner, const Ref<IBasicLock>& ALock,
                                const String& AName, const TGUID& AStream = IDiagA::IID) {
  Ref<TRZBasicPin> pin;
  switch (AType) {
  case ptSource: pin = Ref<TRZBasicPin>(TRZSourcePin::Create(AOwner, ALock)); break;
  case ptSink: pin = Ref<TRZBasicPin>(TRZSinkPin::Create(AOwner, ALock)); break;
  case ptMultiSink: pin = Ref<TRZBasicPin>(TRZStdMultiSinkPin::Create(AOwner, ALock)); break;
  default: pin = Ref<TRZBasicPin>(TRZStatePin::Create(AOwner, ALock)); break;
  }
  pin->AddType(AStream);
  pin->SetName(AName);
  return pin;
}

// A source "Out", a sink "In" (stream B when asked, so joining needs a converter) and a state pin "State".
class TPinComp : public TLockComponent {
  KV_CLASS_INLINE(TPinComp, TLockComponent)
public:
  explicit TPinComp(TComponent* AOwner, bool ASinkTakesB = false) : TLockComponent(AOwner) {
    FOut = MakePin(ptSource, this, FLock, "Out");
    FIn = MakePin(ptSink, this, FLock, "In", ASinkTakesB ? IDiagB::IID : IDiagA::IID);
    FState = MakePin(ptState, this, FLock, "State");
  }
  TRZBasicPin* Out() const { return FOut.Get(); }
  TRZBasicPin* In() const { return FIn.Get(); }
  TRZBasicPin* State() const { return FState.Get(); }

private:
  Ref<TRZBasicPin> FOut, FIn, FState;
};

// A pin-list owner "Inputs" of sinks (0 to 16, 4 at first) and a source "Out".
class TListComp : public TLockComponent {
  KV_CLASS_INLINE(TListComp, TLockComponent)
public:
  explicit TListComp(TComponent* AOwner, int32_t ACount = 4) : TLockComponent(AOwner) {
    FOut = MakePin(ptSource, this, FLock, "Out");
    FInputs = Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        this, Ref<IBasicLock>(FLock.Get()), ACount, 0, 16, TRZPinCategories{pcSink},
        [this](TRZBasicPinList*) { return MakePin(ptSink, this, FLock, ""); }));
    FInputs->SetListName("Inputs");
  }
  TRZPinListOwner* Inputs() const { return FInputs.Get(); }
  TRZBasicPin* Out() const { return FOut.Get(); }

private:
  Ref<TRZBasicPin> FOut;
  Ref<TRZPinListOwner> FInputs;
};

// A nested persistent with a pin: the pin's name is its path from the component.
class TSettings : public TPersistent {
  KV_CLASS_INLINE(TSettings, TPersistent)
};

class TChannel : public TCollectionItem {
  KV_CLASS_INLINE(TChannel, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  Ref<TRZBasicPin> Level;
};

// "Settings.Level" (sink) and "Channels.Item [i].Level" (sink) pins.
class TNestComp : public TLockComponent {
  KV_CLASS_INLINE(TNestComp, TLockComponent)
public:
  explicit TNestComp(TComponent* AOwner, int32_t AChannels = 3) : TLockComponent(AOwner) {
    FSettings.reset(new TSettings());
    FChannels.reset(new TCollection(TChannel::ClassInfo()));
    FSettingsLevel = MakePin(ptSink, this, FLock, "Settings.Level");
    for (int32_t i = 0; i < AChannels; ++i) {
      auto* item = static_cast<TChannel*>(FChannels->Add());
      item->Level = MakePin(ptSink, this, FLock, "Channels.Item [" + IntToStr(i) + "].Level");
    }
  }
  ~TNestComp() override {
    FSettingsLevel = nullptr;
    for (int32_t i = 0; i < FChannels->Count(); ++i) static_cast<TChannel*>(FChannels->Items(i))->Level = nullptr;
  }
  TSettings* GetSettings() const { return FSettings.get(); }
  TCollection* GetChannels() const { return FChannels.get(); }
  TRZBasicPin* SettingsLevel() const { return FSettingsLevel.Get(); }
  TRZBasicPin* ChannelLevel(int32_t I) const { return static_cast<TChannel*>(FChannels->Items(I))->Level.Get(); }

private:
  struct TFreeObj {
    void operator()(TObject* O) const { FreeObject(O); }
  };
  std::unique_ptr<TSettings, TFreeObj> FSettings;
  std::unique_ptr<TCollection, TFreeObj> FChannels;
  Ref<TRZBasicPin> FSettingsLevel;
};

// A component of the root that lives inside a property of another component
// (its parent), reported through IRZOwnedComponent.
class TSubComp : public TLockComponent, public IRZOwnedComponent {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TSubComp, TLockComponent, IRZOwnedComponent)
public:
  TSubComp(TComponent* AOwner, TComponent* AParent, TPersistent* AOwnerProperty, int32_t AIndex)
      : TLockComponent(AOwner), FParent(AParent), FOwnerProperty(AOwnerProperty), FIndex(AIndex) {
    FIn = MakePin(ptSink, this, FLock, "In");
  }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TLockComponent::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  TPersistent* GetOwnerProperty() override { return FOwnerProperty; }
  int32_t GetIndex() override { return FIndex; }
  void SetNesting(TComponent* AParent, TPersistent* AProperty) {
    FParent = AParent;
    FOwnerProperty = AProperty;
  }
  void SetIndexValue(int32_t AIndex) { FIndex = AIndex; }
  TRZBasicPin* In() const { return FIn.Get(); }

private:
  TComponent* FParent;
  TPersistent* FOwnerProperty;
  int32_t FIndex;
  Ref<TRZBasicPin> FIn;
};

// A plain component with an index of its own among its owner's (for the sort).
class TIndexedComp : public TComponent, public IRZOwnedComponent {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TIndexedComp, TComponent, IRZOwnedComponent)
public:
  TIndexedComp(TComponent* AOwner, int32_t AIndex) : TComponent(AOwner), FIndex(AIndex) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TComponent::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  TPersistent* GetOwnerProperty() override { return nullptr; }
  int32_t GetIndex() override { return FIndex; }

private:
  int32_t FIndex;
};

// The test designer: edits one root, reports creation and deletion to its
// component notifiers as the IDE's designer does, keeps a selection and
// counts the calls the tests look at; the rest is the runtime designer's.
class TTestDesigner : public TRZERuntimeDesigner {
  KV_CLASS_INLINE(TTestDesigner, TRZERuntimeDesigner)
public:
  using TRZERuntimeDesigner::TRZERuntimeDesigner;

  void Delete(TComponent* AComponent) {
    for (auto& n : ComponentNotifiers()) n->AddDeleteUndo(AComponent);
    for (auto& n : ComponentNotifiers()) n->RemoveComponent(AComponent);
    Ref<IObjectArrayList> keep(TObjectArrayList::Create());
    for (int32_t i = 0; i < FSelection->GetCount(); ++i)
      if (FSelection->GetItem(i) != AComponent) keep->Add(FSelection->GetItem(i));
    FSelection = keep;
    AComponent->Free();
  }

  void ClearSelection() override {
    ++ClearSelectionCalls;
    FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create());
  }
  void SelectComponent(TPersistent* Component) override {
    FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create());
    if (Component) FSelection->Add(Component);
  }
  void SelectComponents(const Ref<IObjectArrayList>& Components) override {
    ++SelectComponentsCalls;
    FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create());
    if (Components)
      for (int32_t i = 0; i < Components->GetCount(); ++i) FSelection->Add(Components->GetItem(i));
  }
  Ref<IObjectArrayList> GetSelectedComponents() override { return FSelection; }
  void RefreshView() override { ++RefreshViewCalls; }
  void GlobalLock() override {
    ++LockDepth;
    TRZERuntimeDesigner::GlobalLock();
  }
  void GlobalUnlock() override {
    --LockDepth;
    TRZERuntimeDesigner::GlobalUnlock();
  }

  int32_t ClearSelectionCalls = 0, SelectComponentsCalls = 0, RefreshViewCalls = 0, LockDepth = 0;

private:
  Ref<IObjectArrayList> FSelection{TObjectArrayList::Create()};
};

// A graph whose mode a view test can set alone: the drawing and the hit tests
// read only the mode, while a real start reloads the diagram from its document
// (which the tests' components, made with arguments of their own, cannot be).
class TViewTestGraph : public TRZEGraph {
  KV_CLASS_INLINE(TViewTestGraph, TRZEGraph)
public:
  using TRZEGraph::TRZEGraph;
  void ShowMode(TDesignMode AMode) { FMode = AMode; }
};

// A root, its designer and a graph over them; the graph goes before the root's components.
struct TDiagramFixture : ::testing::Test {
  static void SetUpTestSuite() {
    static bool once = [] {
      RZRegisterTypeConverter(TDiagAToB::ClassInfo());
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
    MakeGraph();
  }
  void MakeGraph() {
    Graph = Ref<TRZEGraph>(TViewTestGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                  nullptr, nullptr, true, true));
  }
  // The graph shows AMode without reloading anything.
  void ShowMode(TDesignMode AMode) { static_cast<TViewTestGraph*>(Graph.Get())->ShowMode(AMode); }
  void TearDown() override {
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    EXPECT_EQ(RZEObjectCount, StartCount);
  }
  TRZEComponent* Box(TComponent* C) { return Graph->FProxiesList.GetComponentProxy(C, false); }
  TRZEPinProxyPoint* Point(TRZBasicPin* P) { return Graph->GetPinPointFromObject(P); }
  template <class T> T* Add(const String& ABase) {
    return static_cast<T*>(Designer->Add([](TComponent* R) { return T::Create(R); }, ABase));
  }

  int32_t StartCount = 0;
  TDataModule* Root = nullptr;
  Ref<TTestDesigner> Designer;
  Ref<TRZEGraph> Graph;
};

} // namespace diagramtest
} // namespace Korvane
