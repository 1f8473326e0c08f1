#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "DiagramStorageSupport.h"
#include "Korvane.Json.h"
#include "Korvane.SafeFile.h"
#include "RZEditorPersistence.h"
#include "RZEditorStorage.h"
#include "WYCommonGen.h"

namespace Korvane {
namespace diagramtest {

// ---------------------------------------------------------------------------
// Components that a document can make again: registered, made with an owner
// alone, nested through their parent.

// Two property groups with a pin each ("Settings", "Extra") and a stored "Gain".
class TStoreHost : public TLockComponent {
  KV_CLASS_INLINE(TStoreHost, TLockComponent)
public:
  explicit TStoreHost(TComponent* AOwner) : TLockComponent(AOwner) {
    FSettings.reset(new TSettings());
    FExtra.reset(new TSettings());
    FOut = MakePin(ptSource, this, FLock, "Out");
    FSettingsLevel = MakePin(ptSink, this, FLock, "Settings.Level");
    FExtraLevel = MakePin(ptSink, this, FLock, "Extra.Level");
  }
  TSettings* GetSettings() const { return FSettings.get(); }
  TSettings* GetExtra() const { return FExtra.get(); }
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t AValue) { FGain = AValue; }
  int32_t GetFault() const {
    if (FailWriting) throw EWriteError("the fault cannot be written");
    return 0;
  }
  void SetFault(int32_t) {}
  static inline bool FailWriting = false;

private:
  struct TFreeObj {
    void operator()(TObject* O) const { FreeObject(O); }
  };
  std::unique_ptr<TSettings, TFreeObj> FSettings, FExtra;
  Ref<TRZBasicPin> FOut, FSettingsLevel, FExtraLevel;
  int32_t FGain = 0;
};

// A child that sits in its parent's "Settings" property box.
class TStoreChild : public TLockComponent, public IRZOwnedComponent {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TStoreChild, TLockComponent, IRZOwnedComponent)
public:
  explicit TStoreChild(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TLockComponent::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* AValue) override { FParent = AValue; }
  TPersistent* GetOwnerProperty() override {
    auto* host = dynamic_cast<TStoreHost*>(FParent);
    return host ? host->GetSettings() : nullptr;
  }
  int32_t GetIndex() override { return 0; }

private:
  TComponent* FParent = nullptr;
  Ref<TRZBasicPin> FIn;
};

// A child nested directly in its parent's box.
class TStorePlain : public TLockComponent {
  KV_CLASS_INLINE(TStorePlain, TLockComponent)
public:
  explicit TStorePlain(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* AValue) override { FParent = AValue; }

private:
  TComponent* FParent = nullptr;
  Ref<TRZBasicPin> FIn;
};

// A state pin joined to a dispatcher of its own ("Hub").
class TStoreDisp : public TLockComponent {
  KV_CLASS_INLINE(TStoreDisp, TLockComponent)
public:
  explicit TStoreDisp(TComponent* AOwner) : TLockComponent(AOwner) {
    FState = MakePin(ptState, this, FLock, "State");
    FHub = Ref<TRZBasicStateDispatcher>(TRZBasicStateDispatcher::Create("Hub"));
    FState->ConnectToState(FHub.Get());
  }
  ~TStoreDisp() override { FState->DisconnectFromState(FHub.Get()); }

private:
  Ref<TRZBasicPin> FState;
  Ref<TRZBasicStateDispatcher> FHub;
};

// A timer with a source pin; a link naming another component; a component never copied.
class TTimer : public TLockComponent {
  KV_CLASS_INLINE(TTimer, TLockComponent)
public:
  explicit TTimer(TComponent* AOwner) : TLockComponent(AOwner) { FOut = MakePin(ptSource, this, FLock, "Out"); }

private:
  Ref<TRZBasicPin> FOut;
};

class TStoreLink : public TLockComponent {
  KV_CLASS_INLINE(TStoreLink, TLockComponent)
public:
  explicit TStoreLink(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }
  TComponent* GetTarget() const { return FTarget; }
  void SetTarget(TComponent* AValue) { FTarget = AValue; }

private:
  TComponent* FTarget = nullptr;
  Ref<TRZBasicPin> FIn;
};

// A link that lets go of its component when that one goes, as components
// holding references do.
class TStoreRefLink : public TLockComponent {
  KV_CLASS_INLINE(TStoreRefLink, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  TComponent* GetTarget() const { return FTarget; }
  void SetTarget(TComponent* AValue) {
    FTarget = AValue;
    if (AValue) AValue->FreeNotification(this);
  }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TLockComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FTarget) FTarget = nullptr;
  }

private:
  TComponent* FTarget = nullptr;
};

// Notes every component freed that it was told to watch (FreeNotification).
class TFreedWatch : public TComponent {
  KV_CLASS_INLINE(TFreedWatch, TComponent)
public:
  using TComponent::TComponent;
  std::vector<TComponent*> Freed;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove) Freed.push_back(AComponent);
  }
};

class TStoreNoCopy : public TLockComponent {
  KV_CLASS_INLINE(TStoreNoCopy, TLockComponent)
public:
  explicit TStoreNoCopy(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }

private:
  Ref<TRZBasicPin> FIn;
};

// Published pins, so their wires are stored; a property a binding can drive.
class TStoreSource : public TLockComponent {
  KV_CLASS_INLINE(TStoreSource, TLockComponent)
public:
  explicit TStoreSource(TComponent* AOwner) : TLockComponent(AOwner) { FOut = MakePin(ptSource, this, FLock, "Out"); }
  TRZBasicPin* GetOut() const { return FOut.Get(); }

private:
  Ref<TRZBasicPin> FOut;
};

class TStoreRealSource : public TLockComponent {
  KV_CLASS_INLINE(TStoreRealSource, TLockComponent)
public:
  explicit TStoreRealSource(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = Ref<TRZBasicPin>(TRZRealSourcePin::Create(this, nullptr));
    FOut->SetName("Out");
  }
  TRZBasicPin* GetOut() const { return FOut.Get(); }

private:
  Ref<TRZBasicPin> FOut;
};

class TStoreSink : public TLockComponent {
  KV_CLASS_INLINE(TStoreSink, TLockComponent)
public:
  explicit TStoreSink(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }
  TRZBasicPin* GetIn() const { return FIn.Get(); }
  double GetLevel() const { return FLevel; }
  void SetLevel(double AValue) { FLevel = AValue; }

private:
  Ref<TRZBasicPin> FIn;
  double FLevel = 0;
};

// An input that takes several wires: the order of its sources is stored with them.
class TStoreMany : public TLockComponent {
  KV_CLASS_INLINE(TStoreMany, TLockComponent)
public:
  explicit TStoreMany(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptMultiSink, this, FLock, "In"); }
  TRZBasicPin* GetIn() const { return FIn.Get(); }

private:
  Ref<TRZBasicPin> FIn;
};

// Pin lists that make their own pins: sources "Outputs" (2 at first, up to
// 8) and sinks "Inputs" (the same), published so their wires are stored.
class TStoreSplit : public TLockComponent {
  KV_CLASS_INLINE(TStoreSplit, TLockComponent)
public:
  explicit TStoreSplit(TComponent* AOwner) : TLockComponent(AOwner) {
    FOutputs = Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        this, Ref<IBasicLock>(FLock.Get()), 2, 0, 8, TRZPinCategories{pcSource},
        [this](TRZBasicPinList*) { return MakePin(ptSource, this, FLock, ""); }));
    FOutputs->SetListName("Outputs");
  }
  TRZPinListOwner* GetOutputs() const { return FOutputs.Get(); }

private:
  Ref<TRZPinListOwner> FOutputs;
};

class TStoreMerge : public TLockComponent {
  KV_CLASS_INLINE(TStoreMerge, TLockComponent)
public:
  explicit TStoreMerge(TComponent* AOwner) : TLockComponent(AOwner) {
    FInputs = Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        this, Ref<IBasicLock>(FLock.Get()), 2, 0, 8, TRZPinCategories{pcSink},
        [this](TRZBasicPinList*) { return MakePin(ptSink, this, FLock, ""); }));
    FInputs->SetListName("Inputs");
  }
  TRZPinListOwner* GetInputs() const { return FInputs.Get(); }

private:
  Ref<TRZPinListOwner> FInputs;
};

// A clock source, and a generator of the processing runtime that it may drive.
class TStoreClock : public TLockComponent {
  KV_CLASS_INLINE(TStoreClock, TLockComponent)
public:
  explicit TStoreClock(TComponent* AOwner) : TLockComponent(AOwner) {
    FClock = Ref<TRZClockSourcePin>(TRZClockSourcePin::Create(this, Ref<IBasicLock>(FLock.Get())));
    FClock->SetName("Clock");
  }
  TRZClockSourcePin* GetClock() const { return FClock.Get(); }

private:
  Ref<TRZClockSourcePin> FClock;
};

class TStoreGen : public TWYCommonRealGen {
  KV_CLASS_INLINE(TStoreGen, TWYCommonRealGen)
public:
  using TWYCommonRealGen::TWYCommonRealGen;
  void ProduceBuffer(Ref<IWYRealBuffer>&, bool&, bool&) override {}
};

KV_PUBLISHED(TStoreSplit) { Published.Property("Outputs", &TStoreSplit::GetOutputs); }
KV_PUBLISHED(TStoreMerge) { Published.Property("Inputs", &TStoreMerge::GetInputs); }
KV_PUBLISHED(TStoreClock) { Published.Property("Clock", &TStoreClock::GetClock); }

// An edit root shown as a box of its own, its properties stored as the graph's "Instance".
class TPinnedUnit : public TDataModule {
  KV_CLASS_INLINE(TPinnedUnit, TDataModule)
public:
  explicit TPinnedUnit(TComponent* AOwner) : TDataModule(AOwner) {
    FOut = MakePin(ptSource, this, Ref<IBasicLock>(), "Out");
  }
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t AValue) { FGain = AValue; }

private:
  int32_t FGain = 0;
  Ref<TRZBasicPin> FOut;
};
KV_PUBLISHED(TPinnedUnit) {
  Published.Attr<MakePinlaceInstanceAttribute>().Property("Gain", &TPinnedUnit::GetGain, &TPinnedUnit::SetGain);
}

KV_PUBLISHED(TStoreSource) { Published.Property("Out", &TStoreSource::GetOut); }
KV_PUBLISHED(TStoreRealSource) { Published.Property("Out", &TStoreRealSource::GetOut); }
KV_PUBLISHED(TStoreSink) {
  Published.Property("In", &TStoreSink::GetIn).Property("Level", &TStoreSink::GetLevel, &TStoreSink::SetLevel);
}

KV_PUBLISHED(TStoreMany) { Published.Property("In", &TStoreMany::GetIn); }
KV_PUBLISHED(TStoreLink) { Published.Property("Target", &TStoreLink::GetTarget, &TStoreLink::SetTarget); }
KV_PUBLISHED(TStoreRefLink) { Published.Property("Target", &TStoreRefLink::GetTarget, &TStoreRefLink::SetTarget); }
KV_PUBLISHED(TStoreNoCopy) { Published.Attr<DontCopy>(); }

KV_PUBLISHED(TStoreHost) {
  Published.Property("Settings", &TStoreHost::GetSettings)
      .Property("Extra", &TStoreHost::GetExtra)
      .Property("Gain", &TStoreHost::GetGain, &TStoreHost::SetGain)
      .Property("Fault", &TStoreHost::GetFault, &TStoreHost::SetFault);
}

struct DiagramStorage : ::testing::Test {
  static void SetUpTestSuite() {
    static bool once = [] {
      RZRegisterTypeConverter(TDiagAToB::ClassInfo());
      RegisterClasses({ClassOf<TStoreHost>(), ClassOf<TStoreChild>(), ClassOf<TStorePlain>(), ClassOf<TStoreDisp>(),
                       ClassOf<TSettings>(), ClassOf<TTimer>(), ClassOf<TStoreLink>(), ClassOf<TStoreRefLink>(), ClassOf<TStoreNoCopy>(),
                       ClassOf<TStoreSource>(), ClassOf<TStoreSink>(), ClassOf<TFormUnit>(), ClassOf<TStoreRealSource>(),
                       ClassOf<TPinnedUnit>(), ClassOf<TStoreSplit>(), ClassOf<TStoreMerge>(),
                       ClassOf<TStoreClock>(), ClassOf<TStoreGen>(), ClassOf<TStoreMany>()});
      RegisterPinBindings({ClassOf<TRZRealSinkPinBinding>()});
      RegisterFormFactory();
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    StartCount = RZEObjectCount;
    String templ = ::testing::TempDir() + "kv_diagram_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
  }
  void TearDown() override {
    detail::SetAtomicWriteFault(nullptr);
    TStoreHost::FailWriting = false;
    std::filesystem::remove_all(Dir);
    EXPECT_EQ(RZEObjectCount, StartCount);
  }
  String Path(const String& AName) const { return Dir + "/" + AName; }
  // A file of one unit "UnitA" holding AItems.
  static std::string Document(const std::string& AItems, const std::string& AEnvelope = "") {
    return "{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[" + AItems + "]}]," +
           (AEnvelope.empty() ? std::string("\"Content\":\"Pinlace Diagram\",\"Product\":\"P\",\"Version\":\"2\"")
                              : AEnvelope) +
           "}";
  }
  static std::string HostItem(const std::string& AName, const std::string& AMore = "\"X\":16,\"Y\":32",
                              const std::string& AClass = "diagramtest::TStoreHost") {
    return "{\"Type\":\"Component\",\"Name\":\"" + AName + "\"," + AMore + ",\"Instance\":{\"" + AClass +
           "\":{}},\"*\":[],\"*\":[],\"*\":[]}";
  }

  int32_t StartCount = 0;
  String Dir;
};

// ---------------------------------------------------------------------------
// Round trips

struct TDiagramCase {
  const char* Name;
  void (*Build)(TUnit&);
  // What python's reader finds: the top-level members, then each item with its count of "*".
  const char* Members;
  // The unit keeps a pin-binding manager (as the IDE's root does).
  bool BindingManager = false;
  // What the loaded diagram must hold beyond its counts (the wires really joined).
  void (*Check)(TUnit&) = nullptr;
};

template <class T> T* Named(TUnit& U, const char* AName) {
  auto* c = dynamic_cast<T*>(U.Root->FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

// Every list a graph keeps of its elements is empty (after a clear).
void ExpectEveryListEmpty(TRZEGraph* G) {
  EXPECT_EQ(G->FProxiesList.GetCount(), 0);
  EXPECT_EQ(G->FProxiesList.GetCountComponents(), 0);
  EXPECT_EQ(G->FProxiesList.GetCountLabels(), 0);
  EXPECT_EQ(G->FProxiesList.GetCountDispatchers(), 0);
  EXPECT_EQ(G->FPositionObjects->GetCount(), 0);
  EXPECT_EQ(G->FPositionObjects->GetComponentCount(), 0);
  EXPECT_EQ(G->FSelectedObjects->GetCount(), 0);
  EXPECT_EQ(G->FSelectedObjects->GetComponentCount(), 0);
  EXPECT_EQ(G->FLinksList->GetCount(), 0);
  EXPECT_EQ(G->FMainAllPins.GetCount(), 0);
  EXPECT_EQ(G->FMainSourcePins.GetCount(), 0);
  EXPECT_EQ(G->FMainSinkPins.GetCount(), 0);
  EXPECT_EQ(G->FMainMultiSinkPins.GetCount(), 0);
  EXPECT_EQ(G->FMainStatePins.GetCount(), 0);
  EXPECT_EQ(G->FMainDispatcherPins.GetCount(), 0);
  EXPECT_EQ(G->FUnarrangedFilters.GetCount(), 0);
  EXPECT_EQ(G->FPastedFilters.GetCount(), 0);
  EXPECT_TRUE(G->FAllObjects.empty()) << G->FAllObjects.size() << " elements left";
}

TEST_F(DiagramStorage, ASavedDiagramLoadsIntoAFreshGraphAndSavesToTheSameBytes) {
  const TDiagramCase cases[] = {
      {"empty", [](TUnit&) {}, "top Units,Content,Product,Version\n"},
      {"nested boxes",
       [](TUnit& U) {
         auto* host = U.Add<TStoreHost>("Host");
         host->SetGain(7);
         U.Add<TStorePlain>("Plain", host);
         U.Add<TStoreChild>("Child", host);
         U.Box(host)->SetPosition({160, 48});
       },
       // The plain child in the host's own "*", the property child in its property box's.
       "top Units,Content,Product,Version\nHost1 3\nPlain1 1\nChild1 1\n"},
      {"property boxes",
       [](TUnit& U) {
         auto* a = U.Add<TStoreHost>("Host");
         U.Add<TStoreChild>("Child", a);
         U.Add<TStoreChild>("Child", a);
         auto* b = U.Add<TStoreHost>("Host");
         U.Box(b)->SetPosition({400, 96});
       },
       "top Units,Content,Product,Version\nHost1 3\nChild1 1\nChild2 1\nHost2 3\n"},
      {"dispatcher",
       [](TUnit& U) {
         auto* d = U.Add<TStoreDisp>("Disp");
         U.Box(d)->SetPosition({32, 64});
         ASSERT_EQ(U.Graph->FProxiesList.GetCountDispatchers(), 1);
         U.Graph->FProxiesList.GetDispatcher(0)->SetPosition({240, 16});
       },
       "top Units,Content,Product,Version\nDisp1 1\nHub 0\n"},
      {"selection",
       [](TUnit& U) {
         U.Add<TStoreHost>("Host");
         U.Add<TStoreHost>("Host");
         U.Designer->Strings = {"Host2", "Host1"};
       },
       "top Units,Content,Product,Version\nHost1 3\nHost2 3\n"},
      {"wires",
       [](TUnit& U) {
         auto* a = U.Add<TStoreSource>("StoreSource");
         auto* b = U.Add<TStoreSink>("StoreSink");
         auto* c = U.Add<TStoreSink>("StoreSink");
         ASSERT_TRUE(a->GetOut()->Connect(b->GetIn()));
         ASSERT_TRUE(a->GetOut()->Connect(c->GetIn()));
         U.Box(c)->SetPosition({320, 160});
       },
       "top Units,Content,Product,Version\nStoreSource1 1\nStoreSink1 1\nStoreSink2 1\n"},
      {"a sub-graph",
       [](TUnit& U) {
         U.Add<TStoreHost>("Host");
         U.AddForm();
         auto* s = U.AddToForm<TStoreSource>(0, "StoreSource");
         U.Forms[0].Graph->FProxiesList.GetComponentProxy(s, false)->SetPosition({64, 96});
       },
       "top Units,Content,Product,Version\nHost1 3\nStoreSource1 1\n"},
      {"remote label between the root and a form unit",
       [](TUnit& U) {
         auto* a = U.Add<TStoreSource>("StoreSource");
         U.AddForm();
         auto* b = U.AddToForm<TStoreSink>(0, "StoreSink");
         ASSERT_TRUE(a->GetOut()->Connect(b->GetIn()));
         ASSERT_EQ(U.Graph->FProxiesList.GetCountLabels(), 1);
         ASSERT_EQ(U.Forms[0].Graph->FProxiesList.GetCountLabels(), 1);
         U.Graph->FProxiesList.GetLabel(0)->SetPosition({400, 64});
         U.Forms[0].Graph->FProxiesList.GetLabel(0)->SetPosition({32, 208});
       },
       "top Units,Content,Product,Version\nStoreSource1 1\nStoreSink1.In 0\nStoreSink1 1\nStoreSource1.Out 0\n"},
      {"bindings",
       [](TUnit& U) {
         auto* a = U.Add<TStoreRealSource>("StoreRealSource");
         auto* b = U.Add<TStoreSink>("StoreSink");
         Ref<IRZRegisteredBindings> found =
             GetAvailableBindings(FindPublishedProperty(ClassOf<TStoreSink>(), "Level"), true, true, true);
         ASSERT_EQ(found->GetCount(), 1);
         TRZBasicPinBinding* binding = nullptr;
         ASSERT_TRUE(AddBinding(b, "Level", "", "", found->GetItem(0), binding));
         ASSERT_TRUE(a->GetOut()->Connect(binding->GetPin()));
       },
       "top Units,Content,Product,Version\nStoreRealSource1 1\nStoreSink1 1\n", true},
      {"wires of pins in pin lists, beyond their first count",
       [](TUnit& U) {
         auto* split = U.Add<TStoreSplit>("StoreSplit");
         auto* merge = U.Add<TStoreMerge>("StoreMerge");
         auto* sink = U.Add<TStoreSink>("StoreSink");
         split->GetOutputs()->SetCount(4);
         merge->GetInputs()->SetCount(5);
         ASSERT_TRUE(split->GetOutputs()->GetPin(3)->Connect(merge->GetInputs()->GetPin(4)));
         ASSERT_TRUE(split->GetOutputs()->GetPin(0)->Connect(sink->GetIn()));
         ASSERT_TRUE(split->GetOutputs()->GetPin(0)->Connect(merge->GetInputs()->GetPin(0)));
         U.Box(merge)->SetPosition({320, 32});
       },
       "top Units,Content,Product,Version\nStoreSplit1 1\nStoreMerge1 1\nStoreSink1 1\n", false,
       [](TUnit& U) {
         auto* split = Named<TStoreSplit>(U, "StoreSplit1");
         auto* merge = Named<TStoreMerge>(U, "StoreMerge1");
         auto* sink = Named<TStoreSink>(U, "StoreSink1");
         ASSERT_TRUE(split && merge && sink);
         ASSERT_EQ(split->GetOutputs()->GetCount(), 4);
         ASSERT_EQ(merge->GetInputs()->GetCount(), 5);
         EXPECT_TRUE(split->GetOutputs()->GetPin(3)->IsConnectedTo(merge->GetInputs()->GetPin(4)));
         EXPECT_TRUE(split->GetOutputs()->GetPin(0)->IsConnectedTo(sink->GetIn()));
         EXPECT_TRUE(split->GetOutputs()->GetPin(0)->IsConnectedTo(merge->GetInputs()->GetPin(0)));
       }},
      {"a wire into a generator's clock pin",
       [](TUnit& U) {
         auto* clock = U.Add<TStoreClock>("StoreClock");
         auto* gen = U.Add<TStoreGen>("StoreGen");
         ASSERT_TRUE(clock->GetClock()->Connect(gen->ClockPin()));
         U.Box(gen)->SetPosition({256, 96});
       },
       "top Units,Content,Product,Version\nStoreClock1 1\nStoreGen1 1\n", false,
       [](TUnit& U) {
         auto* clock = Named<TStoreClock>(U, "StoreClock1");
         auto* gen = Named<TStoreGen>(U, "StoreGen1");
         ASSERT_TRUE(clock && gen);
         EXPECT_TRUE(clock->GetClock()->IsConnectedTo(gen->ClockPin()));
         EXPECT_EQ(RZGetPinLinkNames(clock->GetClock()), (std::vector<String>{"StoreGen1.ClockPin"}));
       }},
      {"a state group made by the user",
       [](TUnit& U) {
         auto* a = U.Add<TStoreSource>("StoreSource");
         auto* b = U.Add<TStoreSink>("StoreSink");
         Ref<TRZBasicStateDispatcher> bus(TRZBasicStateDispatcher::Create("Bus"));
         ASSERT_TRUE(a->GetOut()->ConnectToState(bus.Get()));
         ASSERT_TRUE(b->GetIn()->ConnectToState(bus.Get()));
         ASSERT_EQ(U.Graph->FProxiesList.GetCountDispatchers(), 1);
         U.Graph->FProxiesList.GetDispatcher(0)->SetPosition({288, 144});
       },
       "top Units,Content,Product,Version\nStoreSource1 1\nStoreSink1 1\nBus 0\n", false,
       [](TUnit& U) {
         auto* a = Named<TStoreSource>(U, "StoreSource1");
         auto* b = Named<TStoreSink>(U, "StoreSink1");
         ASSERT_TRUE(a && b);
         ASSERT_EQ(a->GetOut()->GetStateDispatcherCount(), 1);
         EXPECT_EQ(a->GetOut()->GetStateDispatcher(0)->GetName(), "Bus");
         EXPECT_TRUE(b->GetIn()->IsConnectedToState(a->GetOut()->GetStateDispatcher(0)));
       }},
      // The group's box is made by the read of the pins that join it, after every component's box: it is put
      // back at its item's place, before the component dropped after it.
      {"a component made after a state group's box",
       [](TUnit& U) {
         auto* a = U.Add<TStoreSource>("StoreSource");
         Ref<TRZBasicStateDispatcher> bus(TRZBasicStateDispatcher::Create("Bus"));
         ASSERT_TRUE(a->GetOut()->ConnectToState(bus.Get()));
         U.Add<TStoreHost>("Host");
         auto* b = U.Add<TStoreSink>("StoreSink");
         ASSERT_TRUE(b->GetIn()->ConnectToState(bus.Get()));
       },
       "top Units,Content,Product,Version\nStoreSource1 1\nBus 0\nHost1 3\nStoreSink1 1\n"},
  };
  for (const TDiagramCase& k : cases) {
    SCOPED_TRACE(k.Name);
    String first = Path("first.rzx"), second = Path("second.rzx"), third = Path("third.rzx");
    int32_t components = 0;
    size_t forms = 0, links = 0, labels = 0;
    std::vector<String> selection;
    // What the diagram shows: the links and labels of every unit.
    auto count = [](TUnit& U, size_t& ALinks, size_t& ALabels) {
      ALinks = U.Graph->FLinksList->GetCount();
      ALabels = U.Graph->FProxiesList.GetCountLabels();
      for (TUnit::TForm& f : U.Forms) {
        ALinks += f.Graph->FLinksList->GetCount();
        ALabels += f.Graph->FProxiesList.GetCountLabels();
      }
    };
    {
      TUnit unit(k.BindingManager);
      k.Build(unit);
      components = unit.Root->ComponentCount();
      forms = unit.Forms.size();
      selection = unit.Designer->Strings;
      count(unit, links, labels);
      ASSERT_TRUE(unit.Save(first)) << unit.AllErrors();
    }
    {
      TUnit unit(k.BindingManager);
      ASSERT_TRUE(unit.Load(first)) << unit.AllErrors();
      EXPECT_TRUE(unit.Errors.empty());
      EXPECT_FALSE(unit.Graph->IsModified());
      EXPECT_EQ(unit.Root->ComponentCount(), components);
      EXPECT_EQ(unit.Forms.size(), forms);
      EXPECT_EQ(unit.Designer->Strings, selection);
      size_t l = 0, n = 0;
      count(unit, l, n);
      EXPECT_EQ(l, links);
      EXPECT_EQ(n, labels);
      EXPECT_EQ(RZGetPendingLinkCount(), 0);
      if (k.Check) k.Check(unit);
      ASSERT_TRUE(unit.Save(second)) << unit.AllErrors();
      // Read again over the diagram it holds (freed first, oldest first): the
      // same document. (This fixture names each form unit it makes after how
      // many it made, so a unit with forms would come back with new names.)
      if (forms == 0) {
        ASSERT_TRUE(unit.Load(first)) << unit.AllErrors();
        EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
        EXPECT_EQ(unit.Root->ComponentCount(), components);
        if (k.Check) k.Check(unit);
        ASSERT_TRUE(unit.Save(third)) << unit.AllErrors();
        EXPECT_EQ(ReadAll(third), ReadAll(first));
      }
      // A clear leaves nothing in any list of the graph.
      unit.Graph->ClearDiagram();
      ExpectEveryListEmpty(unit.Graph.Get());
    }
    std::string a = ReadAll(first), b = ReadAll(second);
    EXPECT_EQ(a, b);

    EXPECT_EQ(a.find('\r'), std::string::npos);
    EXPECT_NE(a.substr(0, 3), "\xEF\xBB\xBF");
    int status = 0;
    RunCommand("jq empty '" + first + "' 2>&1", status);
    EXPECT_EQ(status, 0);
    String members = RunCommand("python3 '" KV_FIXTURES "/diagram_members.py' '" + first + "' 2>&1", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(members, k.Members);
  }
}

TEST_F(DiagramStorage, PropertiesAndNestingComeBackAfterEveryComponentOfTheArrayExists) {
  String file = Path("d.rzx");
  {
    TUnit unit;
    auto* host = unit.Add<TStoreHost>("Host");
    host->SetGain(42);
    unit.Add<TStoreChild>("Child", host);
    EXPECT_TRUE(unit.Box(unit.Root->FindComponent("Child1"))->GetIsContained());
    ASSERT_TRUE(unit.Save(file));
  }
  TUnit unit;
  ASSERT_TRUE(unit.Load(file)) << unit.AllErrors();
  auto* host = dynamic_cast<TStoreHost*>(unit.Root->FindComponent("Host1"));
  auto* child = dynamic_cast<TStoreChild*>(unit.Root->FindComponent("Child1"));
  ASSERT_TRUE(host && child);
  EXPECT_EQ(host->GetGain(), 42);
  EXPECT_EQ(child->GetParentComponent(), host);
  EXPECT_TRUE(unit.Box(child)->GetIsContained());
  EXPECT_FALSE(child->ComponentState().Contains(csReading));
}

// A child an "Instance" makes ("Children") has a box of its own; deleting
// its parent takes that box too, and the diagram still writes and saves.
TEST_F(DiagramStorage, AChildReadFromAnInstanceGoesWithItsParent) {
  String file = Path("d.rzx");
  WriteAll(file, Document("{\"Type\":\"Component\",\"Name\":\"Host1\",\"X\":0,\"Y\":0,\"Instance\":"
                          "{\"diagramtest::TStoreHost\":{\"Children\":[{\"diagramtest::TStoreSink\":{\"Name\":\"Kid\"}}]}}},"
                          + HostItem("Host2", "\"X\":160,\"Y\":0")));
  TUnit unit;
  ASSERT_TRUE(unit.Load(file)) << unit.AllErrors();
  TComponent* host = unit.Root->FindComponent("Host1");
  ASSERT_NE(host, nullptr);
  TComponent* kid = host->FindComponent("Kid");
  ASSERT_NE(kid, nullptr);
  EXPECT_NE(unit.Box(kid), nullptr);
  unit.Designer->Delete(host);
  EXPECT_EQ(unit.Graph->FProxiesList.GetCountComponents(), 1);
  ASSERT_NE(unit.Root->FindComponent("Host2"), nullptr);
  EXPECT_NE(unit.Box(unit.Root->FindComponent("Host2")), nullptr);
  EXPECT_EQ(unit.Graph->GetJsonStorage()->Find("Units")->Item(0)->Find("*")->Count(), 1);
  EXPECT_TRUE(unit.Save(file)) << unit.AllErrors();
}

TEST_F(DiagramStorage, ATakenNameGetsAUniqueOneAndTheRestStillLoads) {
  TUnit unit;
  Ref<IJsonElement> doc = TJson::Parse(Document(HostItem("Host1") + "," + HostItem("Host1", "\"X\":48,\"Y\":0")));
  unit.Graph->LoadFromJsonStorage(doc, dmDesign);
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  ASSERT_NE(unit.Root->FindComponent("Host1"), nullptr);
  TComponent* renamed = unit.Root->FindComponent("StoreHost1");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(unit.Box(renamed)->GetPosition(), (TPoint{48, 0}));
}

TEST_F(DiagramStorage, ItemsArraysAreReadUnderEitherNameAndEveryRepeatInOrder) {
  TUnit unit;
  std::string host = "{\"Type\":\"Component\",\"Name\":\"Host1\",\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TStoreHost\":{}},"
                     "\"Items\":[{\"Type\":\"Component\",\"Name\":\"Plain1\",\"X\":0,\"Y\":0,"
                     "\"Instance\":{\"diagramtest::TStorePlain\":{}}}],"
                     "\"*\":[{\"Type\":\"Component\",\"Name\":\"Child1\",\"X\":0,\"Y\":0,"
                     "\"Instance\":{\"diagramtest::TStoreChild\":{}}}],"
                     "\"*\":[{\"Type\":\"Component\",\"Name\":\"Child2\",\"X\":0,\"Y\":0,"
                     "\"Instance\":{\"diagramtest::TStoreChild\":{}}}]}";
  unit.Graph->LoadFromJsonStorage(TJson::Parse(Document(host)), dmDesign);
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  TComponent* h = unit.Root->FindComponent("Host1");
  for (const char* name : {"Plain1", "Child1", "Child2"}) {
    TComponent* c = unit.Root->FindComponent(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->GetParentComponent(), h) << name;
  }
  // Owned in document order.
  EXPECT_EQ(unit.Root->Components(1)->Name(), "Plain1");
  EXPECT_EQ(unit.Root->Components(2)->Name(), "Child1");
  EXPECT_EQ(unit.Root->Components(3)->Name(), "Child2");
}

TEST_F(DiagramStorage, GetJsonStorageWritesWithoutUndoAndAWriteErrorLeavesNoShortDocument) {
  TUnit unit;
  Ref<TRZEGraph> quiet(TRZEGraph::Create("UnitB.pld", nullptr, Ref<IRZEDesignerInterface>(unit.Designer.Get()), nullptr,
                                         nullptr, true, false));
  unit.Add<TStoreHost>("Host");
  Ref<IJsonElement> doc = quiet->GetJsonStorage();
  ASSERT_TRUE(doc);
  Ref<IJsonElement> items = doc->Find("*");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->Count(), 1);
  quiet = nullptr;

  TStoreHost::FailWriting = true;
  EXPECT_THROW(unit.Graph->GetJsonStorage(), Exception);
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(DiagramStorage, SaveReplacesTheFileAndLeavesNoCopyBehind) {
  TUnit unit;
  unit.Add<TStoreHost>("Host");
  WriteAll(Path("d.rzx"), "old");
  WriteAll(Path("d.~rzx"), "stale");
  unit.Graph->SetModified();
  ASSERT_TRUE(unit.Save(Path("d.rzx")));
  EXPECT_FALSE(unit.Graph->IsModified());
  EXPECT_EQ(FilesIn(Dir), (std::vector<String>{"d.rzx"}));
  EXPECT_EQ(ReadAll(Path("d.rzx")).substr(0, 1), "{");

  ASSERT_TRUE(unit.Save(Path("plain")));
  EXPECT_EQ(FilesIn(Dir), (std::vector<String>{"d.rzx", "plain"}));
}

// A save through a symbolic link writes the file the link names, in that
// file's folder, and the link stays a link.
TEST_F(DiagramStorage, ASaveThroughALinkWritesTheFileItNames) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<String, String>> Links; // link name in Dir, what it points to
    String Target;                                // the file written, under Dir
  };
  const TCase cases[] = {
      {"a relative link to another folder", {{"d.rzx", "real/d.rzx"}}, "real/d.rzx"},
      {"a chain of two links", {{"d.rzx", "hop.rzx"}, {"hop.rzx", "real/d.rzx"}}, "real/d.rzx"},
      {"an absolute link to a file not yet there", {{"d.rzx", "@/real/new.rzx"}}, "real/new.rzx"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Path("real"));
    if (k.Target == "real/d.rzx") WriteAll(Path(k.Target), "old");
    for (const auto& [link, to] : k.Links)
      std::filesystem::create_symlink(to[0] == '@' ? Dir + to.substr(1) : to, Path(link));
    TUnit unit;
    unit.Add<TStoreHost>("Host");
    ASSERT_TRUE(unit.Save(Path("d.rzx"))) << unit.AllErrors();
    for (const auto& [link, to] : k.Links) EXPECT_TRUE(std::filesystem::is_symlink(Path(link))) << link;
    EXPECT_EQ(ReadAll(Path(k.Target)).substr(0, 1), "{");
    EXPECT_EQ(FilesIn(Path("real")), (std::vector<String>{k.Target.substr(5)})) << "no temporary file left";
  }
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  std::filesystem::create_symlink("b.rzx", Path("a.rzx"));
  std::filesystem::create_symlink("a.rzx", Path("b.rzx"));
  TUnit unit;
  EXPECT_FALSE(unit.Save(Path("a.rzx")));
  ASSERT_EQ(unit.Errors.size(), 1u);
  EXPECT_NE(unit.Errors[0].find("loop"), String::npos) << unit.Errors[0];
}

TEST_F(DiagramStorage, AFailedSaveAnswersFalseAndKeepsTheOldFileAndTheModifiedFlag) {
  struct TCase {
    const char* Name;
    std::function<bool(TUnit&, const String&)> Save;
    const char* Target;
  };
  const TCase cases[] = {
      {"the write crashes half way",
       [](TUnit& U, const String& F) {
         detail::SetAtomicWriteFault([] { throw EWriteError("crash"); });
         bool ok = U.Save(F);
         detail::SetAtomicWriteFault(nullptr);
         return ok;
       },
       "d.rzx"},
      {"a folder that is a file", [](TUnit& U, const String& F) { return U.Save(F + "/inner.rzx"); }, "d.rzx"},
      {"a property cannot be written",
       [](TUnit& U, const String& F) {
         TStoreHost::FailWriting = true;
         bool ok = U.Save(F);
         TStoreHost::FailWriting = false;
         return ok;
       },
       "d.rzx"},
      {"the file size limit (in a child)",
       [](TUnit& U, const String& F) {
         pid_t pid = ::fork();
         if (pid == 0) {
           std::signal(SIGXFSZ, SIG_IGN);
           struct rlimit limit{64, 64};
           ::setrlimit(RLIMIT_FSIZE, &limit);
           bool ok = U.Save(F);
           ::_exit(ok ? 1 : U.Graph->IsModified() ? 0 : 2);
         }
         int status = 0;
         ::waitpid(pid, &status, 0);
         EXPECT_TRUE(WIFEXITED(status));
         EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: no longer modified";
         return WEXITSTATUS(status) != 0;
       },
       "d.rzx"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directory(Dir);
    TUnit unit;
    unit.Add<TStoreHost>("Host");
    unit.Graph->SetModified();
    std::string old = "{\"old\": true}\n";
    WriteAll(Path(k.Target), old);
    EXPECT_FALSE(k.Save(unit, Path(k.Target)));
    EXPECT_TRUE(unit.Graph->IsModified());
    EXPECT_EQ(ReadAll(Path(k.Target)), old);
    EXPECT_EQ(FilesIn(Dir), (std::vector<String>{k.Target}));
    if (std::string(k.Name).find("child") == std::string::npos) {
      EXPECT_FALSE(unit.Errors.empty());
    }
  }
}

// ---------------------------------------------------------------------------
// Loading hostile files

// A unit with one sub-graph of a kind no factory makes, holding what the
// writer's calls cannot say: nested arrays, Booleans and nulls inside arrays.
std::string AlienSubGraph() {
  return "{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[],\"Sub Graphs\":[{\"Type\":\"Alien\","
         "\"Name\":\"Far1\",\"Deep\":[[1,[true,null]],false,null,1],\"Pair\":[null,1],\"Flags\":[true,false],"
         "\"Mixed\":[\"s\",{\"k\":[]},2.5,-7],\"Big\":12345678901234,\"Empty\":{}}]}],"
         "\"Content\":\"Pinlace Diagram\",\"Product\":\"P\",\"Version\":\"2\"}";
}

// What this build does not understand is written back as it was read.
TEST_F(DiagramStorage, ASubGraphOfAnUnknownKindIsWrittenBackAsRead) {
  const String file = Path("alien.rzx"), saved = Path("saved.rzx");
  WriteAll(file, AlienSubGraph());
  TUnit unit;
  EXPECT_FALSE(unit.Load(file));
  ASSERT_EQ(unit.Errors.size(), 1u);
  EXPECT_NE(unit.Errors[0].find("kept as read"), String::npos) << unit.Errors[0];
  ASSERT_TRUE(unit.Save(saved)) << unit.AllErrors();
  int status = 0;
  const String query = "jq -c '.Units[0].\"Sub Graphs\"'";
  const std::string before = RunCommand(query + " '" + file + "' 2>&1", status);
  ASSERT_EQ(status, 0) << before;
  const std::string after = RunCommand(query + " '" + saved + "' 2>&1", status);
  ASSERT_EQ(status, 0) << after;
  EXPECT_EQ(after, before);
}

TEST_F(DiagramStorage, HostileFilesAreRefusedWithAMessageOrLoadWithinTheBounds) {
  enum TOutcome { Loads, Refused, Partial };
  struct TCase {
    const char* Name;
    std::string Text;
    TOutcome Outcome;
    // Loads: a component the load gives; Partial: the one component that loads beside what was skipped.
    const char* Holds = nullptr;
  };
  // An old file whose first item's INSTANCE fails to read, then an item found by name.
  auto tagItem = [](const std::string& AProperty) {
    return "h\nh\n<COMPONENT Host1>\n<INSTANCE object Host1: diagramtest::TStoreHost\n  " + AProperty +
           "\nend/>\n</COMPONENT>\n<COMPONENT Host2>\n<X 16/>\n</COMPONENT>\n";
  };
  // A host whose "Instance" makes a child (with a pin) that fails to read.
  const std::string failingChild =
      "{\"Type\":\"Component\",\"Name\":\"Host1\",\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TStoreHost\":"
      "{\"Children\":[{\"diagramtest::TStoreSink\":{\"Name\":\"Kid\",\"Level\":\"loud\"}}]}}},"
      "{\"Type\":\"Component\",\"Name\":\"Host2\",\"X\":0,\"Y\":0}";
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 600; ++i) deep += "}";
  std::string million;
  million.reserve(3000000);
  for (int i = 0; i < 1000000; ++i) million += i ? ",{}" : "{}";
  std::string noise;
  uint32_t seed = 12345;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1103515245u + 12345u;
    noise += static_cast<char>(seed >> 24);
  }
  auto merges = [](int AItems, int ACount) {
    std::string items;
    for (int i = 0; i < AItems; ++i)
      items += std::string(i ? "," : "") + "{\"Type\":\"Component\",\"Name\":\"M" + std::to_string(i) +
               "\",\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TStoreMerge\":{\"Inputs\":{\"Count\":" +
               std::to_string(ACount) + "}}},\"*\":[]}";
    return Document(items);
  };
  const TCase cases[] = {
      {"nesting 600", deep, Refused},
      {"pin counts asking for two million pins", merges(200, 10000), Refused},
      {"a pin count beyond its list's maximum (held to it)", merges(2, 99), Loads},
      {"a million items", Document(million), Refused},
      {"a class that is no component", Document(HostItem("Odd1", "\"X\":0,\"Y\":0", "diagramtest::TSettings")), Partial},
      {"an unregistered class", Document(HostItem("Ghost1", "\"X\":0,\"Y\":0", "TNoSuchClass")), Partial},
      {"an old file's INSTANCE naming a property its class lacks", tagItem("Loudness = 3"), Partial},
      {"an old file's INSTANCE giving a property a mistyped value", tagItem("Gain = 'many'"), Partial},
      {"an Instance whose child fails to read", Document(failingChild), Partial, "Host1"},
      {"a sub-graph of an unknown kind (kept as read)", AlienSubGraph(), Partial},
      {"X = 10^12", Document(HostItem("Host1", "\"X\":1000000000000,\"Y\":-1000000000000")), Loads},
      {"a negative window size", Document(HostItem("Host1", "\"X\":0,\"Y\":0,\"Window\":{\"Width\":-5,\"Height\":90000}")),
       Loads},
      {"broken UTF-8 (read as Windows-1252)",
       Document("", "\"Content\":\"Pinlace Diagram\",\"Product\":\"Caf\xE9 \x80\",\"Version\":\"2\""), Loads},
      {"a 10 MB string",
       Document("", "\"Content\":\"Pinlace Diagram\",\"Product\":\"" + std::string(10 << 20, 'a') + "\",\"Version\":\"2\""),
       Refused},
      {"a tag value that never closes (read to the end of the text)",
       "header\r\nheader\r\n<CAPTION Hello\r\nWorld\r\n", Loads},
      {"binary noise", noise, Refused},
      {"a brace and noise", "{" + noise, Refused},
      {"no envelope", "{\"Units\":[]}", Refused},
      {"another version", Document("", "\"Content\":\"Pinlace Diagram\",\"Version\":\"3\""), Refused},
      {"an empty file", "", Refused},
      {"a BOM and CR LF", "\xEF\xBB\xBF" + Document(HostItem("Host1")) + "\r\n", Loads, "Host1"},
      {"a blank before the document", " " + Document(HostItem("Host1")), Loads, "Host1"},
      {"a newline before the document", "\n" + Document(HostItem("Host1")), Loads, "Host1"},
      {"a BOM, white space and another BOM before the document",
       "\xEF\xBB\xBF \t\r\n\xEF\xBB\xBF" + Document(HostItem("Host1")), Loads, "Host1"},
      {"a blank before a broken document", " {\"Units\": [", Refused},
      {"text that is neither format", "just\nsome\nwords\n", Refused},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    String file = Path("hostile.rzx");
    WriteAll(file, k.Text);
    TUnit unit;
    unit.Add<TStoreHost>("Before");
    unit.Graph->ClearModified();
    bool loaded = unit.Load(file);
    switch (k.Outcome) {
    case Loads:
      EXPECT_TRUE(loaded) << unit.AllErrors();
      EXPECT_TRUE(unit.Errors.empty());
      EXPECT_EQ(unit.Root->FindComponent("Before"), nullptr);
      if (k.Holds) {
        EXPECT_NE(unit.Root->FindComponent(k.Holds), nullptr);
      }
      break;
    case Refused:
      EXPECT_FALSE(loaded);
      EXPECT_EQ(unit.Errors.size(), 1u);
      EXPECT_NE(unit.Root->FindComponent("Before1"), nullptr);
      EXPECT_FALSE(unit.Graph->IsModified());
      break;
    case Partial:
      EXPECT_FALSE(loaded);
      ASSERT_EQ(unit.Errors.size(), 1u) << unit.AllErrors();
      EXPECT_EQ(unit.Root->ComponentCount(), k.Holds ? 1 : 0);
      if (k.Holds) {
        EXPECT_NE(unit.Root->FindComponent(k.Holds), nullptr);
      }
      // No box is left of what was skipped.
      EXPECT_EQ(unit.Graph->FProxiesList.GetCountComponents(), unit.Root->ComponentCount());
      EXPECT_TRUE(unit.Graph->IsModified());
      EXPECT_NO_THROW(unit.Graph->GetJsonStorage());
      break;
    }
  }
}

TEST_F(DiagramStorage, ASkippedItemIsReportedByNameAndClassAndTheRestLoadsModified) {
  String file = Path("d.rzx");
  // Bad1 is made, then its position fails to read (and its nested item with it): it is not created.
  const std::string bad = "{\"Type\":\"Component\",\"Name\":\"Bad1\",\"X\":\"left\",\"Y\":0,\"Instance\":"
                          "{\"diagramtest::TStoreHost\":{}},\"*\":[{\"Type\":\"Component\",\"Name\":\"Plain1\","
                          "\"X\":0,\"Y\":0,\"Instance\":{\"diagramtest::TStorePlain\":{}}}]}";
  WriteAll(file, Document(HostItem("Ghost1", "\"X\":0,\"Y\":0", "TNoSuchClass") + "," +
                          "{\"Type\":\"Nonsense\",\"Name\":\"N1\"}," + HostItem("Host1", "\"X\":32,\"Y\":48") +
                          "," + bad));
  TUnit unit;
  EXPECT_FALSE(unit.Load(file));
  ASSERT_EQ(unit.Errors.size(), 3u) << unit.AllErrors();
  EXPECT_NE(unit.Errors[2].find("The item 'Bad1' of class diagramtest::TStoreHost was skipped"), String::npos)
      << unit.Errors[2];
  EXPECT_EQ(unit.Root->ComponentCount(), 1) << "only Host1";
  EXPECT_EQ(unit.Graph->FProxiesList.GetCountComponents(), 1);
  EXPECT_NE(unit.Errors[0].find("Ghost1"), String::npos) << unit.Errors[0];
  EXPECT_NE(unit.Errors[0].find("TNoSuchClass"), String::npos) << unit.Errors[0];
  EXPECT_NE(unit.Errors[1].find("Nonsense"), String::npos) << unit.Errors[1];
  TComponent* host = unit.Root->FindComponent("Host1");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(unit.Box(host)->GetPosition(), (TPoint{32, 48}));
  EXPECT_TRUE(unit.Graph->IsModified());
}

TEST_F(DiagramStorage, CoordinatesAndWindowSizesAreClampedAndTheWindowIsWrittenBack) {
  String file = Path("d.rzx");
  WriteAll(file, Document(HostItem("Host1", "\"X\":1000000000000,\"Y\":-7,\"Window\":{\"Editor\":\"Scope\","
                                            "\"Width\":-5,\"Height\":90000}")));
  TUnit unit;
  ASSERT_TRUE(unit.Load(file)) << unit.AllErrors();
  TRZEComponent* box = unit.Box(unit.Root->FindComponent("Host1"));
  EXPECT_EQ(box->GetPosition(), (TPoint{RZEMaxCoordinate, -7}));
  Ref<IJsonElement> item = unit.Graph->GetJsonStorage()->Find("Units")->Item(0)->Find("*")->Item(0);
  Ref<IJsonElement> window = item->Find("Window");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->ToJson(false), "{\"Editor\":\"Scope\",\"Width\":0,\"Height\":8192}");
  EXPECT_EQ(item->MemberName(4), "Window");
}

// ---------------------------------------------------------------------------
// Selection documents and pasting

TEST_F(DiagramStorage, ASelectionDocumentHoldsTheSelectedTopLevelBoxesThatMayBeCopied) {
  TUnit unit;
  auto* host = unit.Add<TStoreHost>("Host");
  unit.Add<TStoreChild>("Child", host);
  unit.Add<TTimer>("Timer");
  unit.Add<TStoreNoCopy>("NoCopy");
  EXPECT_EQ(unit.Graph->GetSelectionStorage()->ToJson(false), "{\"*\":[]}");
  unit.Designer->Strings = {"NoCopy1", "Child1", "Host1"};
  Ref<IJsonElement> doc = unit.Graph->GetSelectionStorage();
  ASSERT_EQ(doc->Count(), 1);
  EXPECT_EQ(doc->MemberName(0), "*");
  Ref<IJsonElement> items = doc->Item(0);
  // The host alone at the top (the child inside it, the timer unselected, NoCopy never copied).
  ASSERT_EQ(items->Count(), 1);
  EXPECT_EQ(items->Item(0)->Find("Name")->AsString(), "Host1");
  EXPECT_EQ(items->Item(0)->Find("*")->Count(), 0);
  EXPECT_NE(items->Item(0)->ToJson(false).find("\"Child1\""), String::npos);
}

TEST_F(DiagramStorage, APasteRenamesTakenNamesFollowsTheRenamesAndPlacesTheGroupBesideTheDrawing) {
  TUnit unit;
  auto* timer = unit.Add<TTimer>("Timer");
  auto* link = unit.Add<TStoreLink>("StoreLink");
  link->SetTarget(timer);
  // Two boxes spanning 256..544: with the zones of 256 the drawing is 800 wide.
  unit.Graph->GetDrawingSize();
  unit.Box(timer)->SetPosition({256, 256});
  unit.Box(link)->SetPosition({544 - unit.Box(link)->GetOutsideWidth(), 320});
  unit.Graph->GetDrawingSize();
  ASSERT_EQ(unit.Graph->GetDrawingSize().cx, 800);
  ASSERT_EQ(unit.Graph->GetRightZone(), 256);
  // Copied with the smallest X at 100.
  unit.Box(timer)->SetCalcPosition({100, 48});
  unit.Box(link)->SetCalcPosition({160, 96});
  unit.Designer->Strings = {"Timer1", "StoreLink1"};
  Ref<IJsonElement> doc = TJson::Parse(unit.Graph->GetSelectionStorage()->ToJson(false));
  unit.Box(timer)->SetCalcPosition({256, 256});
  unit.Box(link)->SetCalcPosition({544 - unit.Box(link)->GetOutsideWidth(), 320});
  unit.Graph->ClearModified();

  unit.Graph->AppendFromStorageAt(doc, {-1, -1});
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  auto* timer2 = unit.Root->FindComponent("Timer2");
  auto* link2 = dynamic_cast<TStoreLink*>(unit.Root->FindComponent("StoreLink2"));
  ASSERT_TRUE(timer2 && link2);
  EXPECT_EQ(link2->GetTarget(), timer2) << "the reference follows the rename";
  EXPECT_EQ(link->GetTarget(), timer);
  EXPECT_EQ(unit.Box(timer2)->GetPosition(), (TPoint{100 + 460, 48 + 256 - 48}));
  EXPECT_EQ(unit.Box(link2)->GetPosition(), (TPoint{160 + 460, 96 + 256 - 48}));
  EXPECT_EQ(unit.Box(timer)->GetPosition(), (TPoint{256, 256}));
  ASSERT_EQ(unit.Graph->FSelectedObjects->GetCount(), 2);
  EXPECT_TRUE(unit.Graph->FSelectedObjects->Contains(unit.Box(timer2)));
  EXPECT_TRUE(unit.Graph->FSelectedObjects->Contains(unit.Box(link2)));
  EXPECT_FALSE(timer2->ComponentState().Contains(csLoading));
  EXPECT_FALSE(timer2->ComponentState().Contains(csReading));
  EXPECT_TRUE(unit.Graph->IsModified());

  // At a point: the group's top-left snaps to the grid there.
  unit.Graph->AppendFromStorageAt(doc, {37, 57});
  auto* timer3 = unit.Root->FindComponent("Timer3");
  ASSERT_NE(timer3, nullptr);
  EXPECT_EQ(unit.Box(timer3)->GetPosition(), (TPoint{32, 64}));
  EXPECT_EQ(unit.Box(unit.Root->FindComponent("StoreLink3"))->GetPosition(), (TPoint{32 + 60, 64 + 48}));
  EXPECT_EQ(unit.Graph->FPastedFilters.GetCount(), 2);

  // Not an object, or an empty selection: nothing appended.
  int32_t count = unit.Root->ComponentCount();
  unit.Graph->AppendFromStorageAt(TJson::Parse("[1]"), {0, 0});
  unit.Graph->AppendFromStorageAt(TJson::Parse("{\"*\":[]}"), {0, 0});
  EXPECT_EQ(unit.Root->ComponentCount(), count);
}

TEST_F(DiagramStorage, PastedWiresJoinThePastedPinsAndNeverTakeAnotherPinsWire) {
  TUnit unit;
  auto* a = unit.Add<TStoreSource>("StoreSource");
  auto* b = unit.Add<TStoreSink>("StoreSink");
  ASSERT_TRUE(a->GetOut()->Connect(b->GetIn()));
  unit.Designer->Strings = {"StoreSource1", "StoreSink1"};
  Ref<IJsonElement> both = TJson::Parse(unit.Graph->GetSelectionStorage()->ToJson(false));
  unit.Designer->Strings = {"StoreSource1"};
  Ref<IJsonElement> source = TJson::Parse(unit.Graph->GetSelectionStorage()->ToJson(false));

  unit.Graph->AppendFromStorageAt(both, {0, 0});
  auto* a2 = dynamic_cast<TStoreSource*>(unit.Root->FindComponent("StoreSource2"));
  auto* b2 = dynamic_cast<TStoreSink*>(unit.Root->FindComponent("StoreSink2"));
  ASSERT_TRUE(a2 && b2);
  EXPECT_TRUE(a2->GetOut()->IsConnectedTo(b2->GetIn()));
  EXPECT_TRUE(a->GetOut()->IsConnectedTo(b->GetIn()));
  EXPECT_EQ(unit.Graph->FLinksList->GetCount(), 2);

  unit.Graph->AppendFromStorageAt(source, {0, 0});
  auto* a3 = dynamic_cast<TStoreSource*>(unit.Root->FindComponent("StoreSource3"));
  ASSERT_NE(a3, nullptr);
  EXPECT_FALSE(a3->GetOut()->IsConnected());
  EXPECT_TRUE(a->GetOut()->IsConnectedTo(b->GetIn()));
  EXPECT_EQ(RZGetPendingLinkCount(), 0);

  // Text naming a free pin that was there before (the sink, now unwired): the paste does not wire it.
  ASSERT_TRUE(b->GetIn()->DisconnectFrom(a->GetOut()));
  unit.Graph->AppendFromStorageAt(source, {0, 0});
  auto* a4 = dynamic_cast<TStoreSource*>(unit.Root->FindComponent("StoreSource4"));
  ASSERT_NE(a4, nullptr);
  EXPECT_FALSE(a4->GetOut()->IsConnected());
  EXPECT_FALSE(b->GetIn()->IsConnected());
  EXPECT_EQ(RZGetPendingLinkCount(), 0);

  // Into a unit without the sink: nothing waits for a pin of that name.
  TUnit other;
  other.Graph->AppendFromStorageAt(source, {0, 0});
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  auto* late = other.Add<TStoreSink>("StoreSink");
  RZCheckUnloadedLinks();
  EXPECT_FALSE(late->GetIn()->IsConnected());
}

// A copied selection keeps a state group only when its dispatcher is
// selected too (as the wires to its box are then within the selection); the
// pasted pins then share a group of their own, whose box comes with the paste.
TEST_F(DiagramStorage, ACopiedSelectionKeepsOnlyTheStateGroupsWithinIt) {
  TUnit unit;
  auto* a = unit.Add<TStoreSource>("StoreSource");
  auto* b = unit.Add<TStoreSink>("StoreSink");
  auto* c = unit.Add<TStoreSink>("StoreSink");
  Ref<TRZBasicStateDispatcher> bus(TRZBasicStateDispatcher::Create("Bus"));
  for (TRZBasicPin* pin : {a->GetOut(), b->GetIn(), c->GetIn()}) ASSERT_TRUE(pin->ConnectToState(bus.Get()));
  ASSERT_EQ(unit.Graph->FProxiesList.GetCountDispatchers(), 1);
  TRZEDispatcherProxi* busBox = unit.Graph->FProxiesList.GetDispatcher(0);
  unit.Graph->GetDrawingSize();
  busBox->SetPosition({320, 64});
  unit.Box(a)->SetPosition({64, 64});
  unit.Box(b)->SetPosition({64, 160});
  auto copy = [&](const std::vector<TObject*>& ASelected, const std::vector<String>& AStrings) {
    Ref<IObjectArrayList> selected(TObjectArrayList::Create());
    for (TObject* o : ASelected) selected->Add(o);
    unit.Designer->SelectComponents(selected);
    unit.Designer->Strings = AStrings;
    return TJson::Parse(unit.Graph->GetSelectionStorage()->ToJson(false));
  };
  auto groupsOf = [](TRZBasicPin* APin) { return APin->GetStateDispatcherCount(); };

  // The two components alone: their copies join no group, the original keeps its three pins.
  unit.Graph->AppendFromStorageAt(copy({a, b}, {"StoreSource1", "StoreSink1"}), {1280, 1280});
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  auto* a2 = dynamic_cast<TStoreSource*>(unit.Root->FindComponent("StoreSource2"));
  auto* b2 = dynamic_cast<TStoreSink*>(unit.Root->FindComponent("StoreSink3"));
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(groupsOf(a2->GetOut()), 0);
  EXPECT_EQ(groupsOf(b2->GetIn()), 0);
  EXPECT_EQ(unit.Graph->FProxiesList.GetCountDispatchers(), 1) << "no group of one made for the copy";

  // With the dispatcher (and its box's item): one new group of the two copies, placed with them.
  unit.Graph->AppendFromStorageAt(copy({a, b, bus.Get()}, {"StoreSource1", "StoreSink1", "Bus"}), {640, 640});
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  auto* a3 = dynamic_cast<TStoreSource*>(unit.Root->FindComponent("StoreSource3"));
  auto* b3 = dynamic_cast<TStoreSink*>(unit.Root->FindComponent("StoreSink4"));
  ASSERT_TRUE(a3 && b3);
  ASSERT_EQ(groupsOf(a3->GetOut()), 1);
  TRZBasicStateDispatcher* group = a3->GetOut()->GetStateDispatcher(0);
  EXPECT_NE(group, bus.Get());
  EXPECT_TRUE(b3->GetIn()->IsConnectedToState(group));
  EXPECT_FALSE(c->GetIn()->IsConnectedToState(group));
  EXPECT_EQ(groupsOf(c->GetIn()), 1);
  ASSERT_EQ(unit.Graph->FProxiesList.GetCountDispatchers(), 2);
  TRZEDispatcherProxi* pasted = unit.Graph->FProxiesList.GetDispatcher(1);
  EXPECT_EQ(pasted->GetName(), group->GetName());
  // The group's top-left (the components at 64) snaps to 640: the box keeps its place among them.
  EXPECT_EQ(pasted->GetPosition(), (TPoint{320 + 576, 64 + 576}));
  EXPECT_EQ(unit.Box(a3)->GetPosition(), (TPoint{640, 640}));
  EXPECT_TRUE(unit.Graph->FSelectedObjects->Contains(pasted));
  EXPECT_EQ(busBox->GetPosition().X - unit.Box(a)->GetPosition().X, 256) << "the original stays";
  EXPECT_EQ(busBox->GetPosition().Y, unit.Box(a)->GetPosition().Y);
  for (TRZBasicPin* pin : {a->GetOut(), b->GetIn(), c->GetIn()}) pin->DisconnectFromState(bus.Get());
}

TEST_F(DiagramStorage, AnEditRootWithItsOwnBoxKeepsItsPlaceAndItsPropertiesAsTheGraphsInstance) {
  String text;
  {
    auto* root = TPinnedUnit::Create(nullptr);
    root->SetName("UnitA");
    root->SetGain(3);
    Ref<TSelectionDesigner> designer(TSelectionDesigner::Create(root));
    Ref<TRZEGraph> graph(TRZEGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(designer.Get()), nullptr,
                                           nullptr, true, true));
    TRZEComponent* box = graph->FProxiesList.GetComponentProxy(root, true);
    box->SetPosition({48, 96});
    designer->Add([](TComponent* R) { return TStoreSource::Create(R); }, "StoreSource");
    Ref<IJsonElement> doc = graph->GetJsonStorage();
    text = doc->ToJson(true);
    ASSERT_TRUE(doc->Find("Instance")) << text;
    EXPECT_EQ(doc->Find("Instance")->ToJson(false), "{\"diagramtest::TPinnedUnit\":{\"Gain\":3}}");
    Ref<IJsonElement> items = doc->Find("*");
    ASSERT_EQ(items->Count(), 2) << text;
    EXPECT_EQ(items->Item(0)->Find("Name")->AsString(), "UnitA");
    EXPECT_FALSE(items->Item(0)->Find("Instance")) << "the root's properties are the graph's";
    graph = nullptr;
    designer = nullptr;
    FreeObject(root);
  }
  auto* root = TPinnedUnit::Create(nullptr);
  root->SetName("UnitA");
  Ref<TSelectionDesigner> designer(TSelectionDesigner::Create(root));
  Ref<TRZEGraph> graph(TRZEGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(designer.Get()), nullptr,
                                         nullptr, true, true));
  std::vector<String> errors;
  graph->SetOnError([&](String AMessage) { errors.push_back(AMessage); });
  graph->LoadFromJsonStorage(TJson::Parse(text), dmDesign);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(root->GetGain(), 3);
  EXPECT_EQ(root->ComponentCount(), 1) << "no second root made from its item";
  TRZEComponent* box = graph->FProxiesList.GetComponentProxy(root, false);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetPosition(), (TPoint{48, 96}));
  EXPECT_EQ(graph->GetJsonStorage()->ToJson(true), text);
  graph = nullptr;
  designer = nullptr;
  FreeObject(root);
}

TEST_F(DiagramStorage, APasteMovesOnlyTheBoxesItMade) {
  TUnit unit;
  unit.Add<TStoreDisp>("Disp");
  ASSERT_EQ(unit.Graph->FProxiesList.GetCountDispatchers(), 1);
  TRZEDispatcherProxi* hub = unit.Graph->FProxiesList.GetDispatcher(0);
  hub->SetPosition({240, 16});
  unit.Graph->GetDrawingSize(); // the drawing settles first (its boxes shift to the zones)
  TPoint before = hub->GetPosition();
  Ref<IJsonElement> doc = TJson::Parse(
      "{\"*\":[{\"Type\":\"Component\",\"Name\":\"Disp1\",\"X\":0,\"Y\":0,"
      "\"Instance\":{\"diagramtest::TStoreDisp\":{}}},{\"Type\":\"State\",\"Name\":\"Hub\",\"X\":64,\"Y\":32}]}");
  unit.Graph->AppendFromStorageAt(doc, {320, 320});
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  ASSERT_EQ(unit.Graph->FProxiesList.GetCountDispatchers(), 2);
  EXPECT_EQ(hub->GetPosition(), before);
  EXPECT_FALSE(unit.Graph->FSelectedObjects->Contains(hub));
  TRZEDispatcherProxi* pasted = unit.Graph->FProxiesList.GetDispatcher(1);
  EXPECT_EQ(pasted->GetPosition(), (TPoint{320 + 64, 320 + 32}));
  EXPECT_TRUE(unit.Graph->FSelectedObjects->Contains(pasted));
  EXPECT_EQ(unit.Graph->FSelectedObjects->GetCount(), 2);
}

// A document read into the diagram standing keeps the components whose items
// it holds unchanged (the same objects, boxes and wires) and writes what a
// fresh read of it writes, whether the load is told the document the diagram
// writes now (an undo step) or compares each box itself (a file opened
// again). Each edit is made on the base diagram, and its document read into
// the base standing.
TEST_F(DiagramStorage, ADocumentReadIntoTheDiagramStandingWritesWhatAFreshReadWrites) {
  struct TEdit {
    const char* Name;
    std::function<void(TUnit&)> Do;
    const char* Kept; // a component the read into the base keeps
  };
  auto sink = [](TUnit& U, const char* AName) { return Named<TStoreSink>(U, AName); };
  auto manager = [](TUnit& U) { return Named<TRZPinBindingManager>(U, "PinBindingManager1"); };
  auto bind = [](TStoreSink* ASink, TRZBasicPin* AFrom) {
    Ref<IRZRegisteredBindings> found =
        GetAvailableBindings(FindPublishedProperty(ClassOf<TStoreSink>(), "Level"), true, true, true);
    ASSERT_EQ(found->GetCount(), 1);
    TRZBasicPinBinding* binding = nullptr;
    ASSERT_TRUE(AddBinding(ASink, "Level", "", "", found->GetItem(0), binding));
    ASSERT_TRUE(AFrom->Connect(binding->GetPin()));
  };
  const TEdit edits[] = {
      {"nothing", [](TUnit&) {}, "StoreSink1"},
      {"a property of a sink whose source stays",
       [&](TUnit& U) { sink(U, "StoreSink1")->SetLevel(10); }, "StoreSource1"},
      {"a property of a sink fed from a pin list that stays",
       [&](TUnit& U) { sink(U, "StoreSink3")->SetLevel(30); }, "StoreSplit1"},
      {"moved", [](TUnit& U) { U.Box(U.Root->FindComponent("StoreSink4"))->SetPosition({640, 320}); }, "StoreSink1"},
      {"renamed", [&](TUnit& U) { sink(U, "StoreSink2")->SetName("Renamed"); }, "StoreSink4"},
      {"added",
       [&](TUnit& U) {
         auto* c = U.Add<TStoreSink>("StoreSink");
         ASSERT_TRUE(Named<TStoreSource>(U, "StoreSource2")->GetOut()->Connect(c->GetIn()));
       },
       "StoreSink1"},
      {"deleted", [&](TUnit& U) { U.Designer->Delete(sink(U, "StoreSink4")); }, "StoreSink1"},
      {"the class of a same-named component changed",
       [&](TUnit& U) {
         U.Designer->Delete(sink(U, "StoreSink2"));
         auto* c = U.Add<TStorePlain>("StorePlain");
         c->SetName("StoreSink2");
       },
       "StoreSink4"},
      {"a wire moved",
       [&](TUnit& U) {
         ASSERT_TRUE(Named<TStoreSource>(U, "StoreSource1")->GetOut()->DisconnectFrom(sink(U, "StoreSink2")->GetIn()));
         ASSERT_TRUE(Named<TStoreSource>(U, "StoreSource2")->GetOut()->Connect(sink(U, "StoreSink2")->GetIn()));
       },
       "StoreSink3"},
      {"a source of a many-wired input renamed",
       [&](TUnit& U) { Named<TStoreSource>(U, "StoreSource1")->SetName("Renamed"); }, "StoreMany1"},
      {"a second source of a many-wired input renamed",
       [&](TUnit& U) { Named<TStoreSource>(U, "StoreSource2")->SetName("Renamed"); }, "StoreMany1"},
      {"a binding removed", [&](TUnit& U) { manager(U)->RemoveBinding(sink(U, "StoreSink3"), "Level"); },
       "StoreSink1"},
      {"a binding added",
       [&](TUnit& U) { bind(sink(U, "StoreSink4"), Named<TStoreRealSource>(U, "StoreRealSource1")->GetOut()); },
       "StoreSink1"},
  };
  auto build = [&](TUnit& U) {
    auto* source1 = U.Add<TStoreSource>("StoreSource");
    auto* source2 = U.Add<TStoreSource>("StoreSource");
    auto* real = U.Add<TStoreRealSource>("StoreRealSource");
    TStoreSink* sinks[4];
    for (int32_t i = 0; i < 4; ++i) {
      sinks[i] = U.Add<TStoreSink>("StoreSink");
      sinks[i]->SetLevel(i + 1);
      U.Box(sinks[i])->SetPosition({320, 96 * i});
    }
    // One source into two sinks: the order of its wires is stored.
    ASSERT_TRUE(source1->GetOut()->Connect(sinks[0]->GetIn()));
    ASSERT_TRUE(source1->GetOut()->Connect(sinks[1]->GetIn()));
    ASSERT_TRUE(source2->GetOut()->Connect(sinks[3]->GetIn()));
    bind(sinks[2], real->GetOut());
    // A pin of a list beyond its first count into a sink.
    auto* split = U.Add<TStoreSplit>("StoreSplit");
    split->GetOutputs()->SetCount(3);
    ASSERT_TRUE(split->GetOutputs()->GetPin(2)->Connect(sinks[2]->GetIn()));
    // An input fed by both sources, the first one's wire first.
    auto* many = U.Add<TStoreMany>("StoreMany");
    ASSERT_TRUE(source1->GetOut()->Connect(many->GetIn()));
    ASSERT_TRUE(source2->GetOut()->Connect(many->GetIn()));
  };
  auto written = [](TUnit& U) {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(Events);
    U.Graph->SerializationWrite(writer.Get(), options, nullptr);
    return writer->Element()->ToJson(false);
  };
  auto order = [](TUnit& U) {
    String names;
    for (int32_t i = 0; i < U.Root->ComponentCount(); ++i) names += U.Root->Components(i)->Name() + " ";
    return names;
  };
  // The diagram's wires in order (drawing and routing follow it), then every
  // pin's connected pins in order (data and notifications follow it).
  auto wires = [](TUnit& U) {
    auto named = [&](TRZEPinProxyPoint* APoint) {
      return APoint && APoint->GetPin() ? RZGetPinLinkName(APoint->GetPin(), U.Root) : String("?");
    };
    String text;
    for (int32_t i = 0; i < U.Graph->FLinksList->GetCount(); ++i) {
      TRZELink* link = U.Graph->FLinksList->GetItem(i);
      text += named(link->GetBeginPoint()) + ">" + named(link->GetEndPoint()) + " ";
    }
    text += "| ";
    for (TRZEBasicProxi* box : U.Graph->FProxiesList.Items())
      for (TRZEPinProxyPoint* point : *box->GetAllPins()) {
        TRZBasicPin* pin = point->GetPin();
        if (!pin || pin->GetConnectedCount() == 0) continue;
        text += named(point) + ":";
        for (int32_t k = 0; k < pin->GetConnectedCount(); ++k)
          text += " " + RZGetPinLinkName(pin->GetConnectedPin(k), U.Root);
        text += "; ";
      }
    return text;
  };
  const Ref<IJsonElement> empty = TJson::Parse("{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[]}]}");
  for (const bool told : {false, true})
    for (const TEdit& e : edits) {
      SCOPED_TRACE(String(e.Name) + (told ? " (told what the diagram writes)" : " (compared box by box)"));
      TUnit unit(true);
      build(unit);
      if (HasFatalFailure()) return;
      const Ref<IJsonElement> base = unit.Graph->GetJsonStorage();
      e.Do(unit);
      if (HasFatalFailure()) return;
      const Ref<IJsonElement> edited = unit.Graph->GetJsonStorage();
      const String expected = edited->ToJson(false);
      auto load = [&](const Ref<IJsonElement>& ADocument) {
        if (told) unit.Graph->LoadFromJsonStorageBeside(ADocument, dmDesign, unit.Graph->GetJsonStorage());
        else unit.Graph->LoadFromJsonStorage(ADocument, dmDesign);
      };
      load(base);
      ASSERT_EQ(written(unit), base->ToJson(false));
      TComponent* kept = unit.Root->FindComponent(e.Kept);
      ASSERT_NE(kept, nullptr);
      TRZEComponent* keptBox = unit.Box(kept);
      load(edited);
      const String into = written(unit), intoOrder = order(unit), intoWires = wires(unit);
      EXPECT_EQ(unit.Root->FindComponent(e.Kept), kept) << "the component was made again";
      EXPECT_EQ(unit.Box(kept), keptBox);
      // The same document read afresh: everything freed first.
      unit.Graph->LoadFromJsonStorage(empty, dmDesign);
      ASSERT_EQ(unit.Root->ComponentCount(), 1); // the binding manager stays
      unit.Graph->LoadFromJsonStorage(edited, dmDesign);
      const String fresh = written(unit);
      EXPECT_EQ(into, fresh);
      EXPECT_EQ(intoOrder, order(unit)) << "the components stand in another order";
      EXPECT_EQ(intoWires, wires(unit)) << "the wires or a pin's connections stand in another order";
      EXPECT_EQ(fresh, expected);
      // Back and forth again, each document read right after the last (the
      // wires then stand as that read left them, and only those of the items
      // read again are placed among them): each time what a fresh read makes.
      const std::vector<String> freshEdited{fresh, order(unit), wires(unit)};
      std::vector<std::vector<String>> reads;
      for (const Ref<IJsonElement>& document : {base, edited, base, edited, base}) {
        load(document);
        reads.push_back({written(unit), order(unit), wires(unit)});
      }
      unit.Graph->LoadFromJsonStorage(empty, dmDesign);
      unit.Graph->LoadFromJsonStorage(base, dmDesign);
      const std::vector<String> freshBase{written(unit), order(unit), wires(unit)};
      for (size_t k = 0; k < reads.size(); ++k)
        EXPECT_EQ(reads[k], k % 2 ? freshEdited : freshBase) << "read " << k << " of the documents in turn";
      EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
    }
}

// A fresh read joins a source's wire into a pin its peer makes only while its
// properties are read (a list's pin beyond its first count) after its other
// wires: a document that stores that wire first reads back with it last; a
// wire into a pin the peer makes with itself (published or not, in a property
// group or not) keeps its place. A read into the diagram standing, as undo and
// redo make, joins them so too, whether the source is read again, kept with
// its wires made again, or kept.
TEST_F(DiagramStorage, AReadIntoTheDiagramStandingJoinsASourcesWiresAsAFreshRead) {
  struct TPeer {
    const char* Name;
    std::function<void(TUnit&)> Make; // components after the source
    const char* Pin;                  // the peer's pin
    bool Late;                        // a fresh read joins its wire after the source's others
  };
  const TPeer peers[] = {
      {"a list's pin beyond its first count",
       [](TUnit& U) { U.Add<TStoreMerge>("StoreMerge")->GetInputs()->SetCount(3); }, "StoreMerge1.Inputs.Pin2", true},
      {"a pin of a property group", [](TUnit& U) { U.Add<TStoreHost>("StoreHost"); }, "StoreHost1.Settings.Level",
       false},
      {"an unpublished pin of a nested child",
       [](TUnit& U) { U.Add<TStoreChild>("StoreChild", U.Add<TStoreHost>("StoreHost")); }, "StoreChild1.In", false},
  };
  struct TStanding {
    const char* Name;
    std::function<void(TUnit&)> Do; // what the diagram stands at before the read
  };
  const TStanding cases[] = {
      {"the source read again",
       [](TUnit& U) {
         ASSERT_TRUE(Named<TStoreSource>(U, "StoreSource1")->GetOut()->DisconnectFrom(
             Named<TStoreSink>(U, "StoreSink1")->GetIn()));
       }},
      {"the source kept, its wire into a sink read again made again",
       [](TUnit& U) { Named<TStoreSink>(U, "StoreSink1")->SetLevel(5); }},
      {"the source kept as it stands", [](TUnit& U) { Named<TStoreSink>(U, "StoreSink2")->SetLevel(5); }},
  };
  auto written = [](TUnit& U) { return U.Graph->GetJsonStorage()->ToJson(false); };
  auto joined = [](TUnit& U) {
    String names;
    TRZBasicPin* out = Named<TStoreSource>(U, "StoreSource1")->GetOut();
    for (int32_t k = 0; k < out->GetConnectedCount(); ++k) names += RZGetPinLinkName(out->GetConnectedPin(k), U.Root) + " ";
    return names;
  };
  const Ref<IJsonElement> empty = TJson::Parse("{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[]}]}");
  for (const TPeer& peer : peers)
    for (const TStanding& c : cases) {
      SCOPED_TRACE(String(peer.Name) + ", " + c.Name);
      TUnit unit;
      unit.Add<TStoreSource>("StoreSource");
      unit.Add<TStoreSink>("StoreSink");
      peer.Make(unit);
      unit.Add<TStoreSink>("StoreSink");
      // As the IDE holds a diagram: opened (its components designing), then wired, the peer first.
      unit.Graph->LoadFromJsonStorage(unit.Graph->GetJsonStorage(), dmDesign);
      TRZBasicPin* out = Named<TStoreSource>(unit, "StoreSource1")->GetOut();
      TRZBasicPin* far = RZFindPinByLinkName(peer.Pin, unit.Root);
      ASSERT_NE(far, nullptr) << peer.Pin;
      ASSERT_TRUE(out->Connect(far));
      ASSERT_TRUE(out->Connect(Named<TStoreSink>(unit, "StoreSink1")->GetIn()));
      const Ref<IJsonElement> document = unit.Graph->GetJsonStorage();
      c.Do(unit);
      if (HasFatalFailure()) return;
      const Ref<IJsonElement> standing = unit.Graph->GetJsonStorage();
      // Read in turn, each into what the one before left (as undo and redo do).
      std::vector<std::pair<String, String>> reads;
      for (const Ref<IJsonElement>& d : {document, standing, document}) {
        unit.Graph->LoadFromJsonStorageBeside(d, dmDesign, unit.Graph->GetJsonStorage());
        // Nothing changed since: a report pushes no step.
        const int32_t steps = unit.Graph->GetUndoList()->GetCount();
        unit.Graph->ItemModified();
        EXPECT_EQ(unit.Graph->GetUndoList()->GetCount(), steps) << "a report after read " << reads.size();
        reads.emplace_back(written(unit), joined(unit));
      }
      std::pair<String, String> fresh[2];
      for (int32_t k = 0; k < 2; ++k) {
        unit.Graph->LoadFromJsonStorage(empty, dmDesign);
        unit.Graph->LoadFromJsonStorage(k == 0 ? document : standing, dmDesign);
        fresh[k] = {written(unit), joined(unit)};
      }
      const String sink = "StoreSink1.In";
      EXPECT_EQ(fresh[0].second, peer.Late ? sink + " " + peer.Pin + " " : String(peer.Pin) + " " + sink + " ");
      for (size_t k = 0; k < reads.size(); ++k) EXPECT_EQ(reads[k], fresh[k % 2]) << "read " << k;
      EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
    }
}

// A fresh read joins a wire into a binding's pin of a later component once
// the whole read is done, in the order the wires were named. A read into the
// diagram standing that reads such a source and its sink again joins that
// wire at the same point, so the diagram's wires (drawn and routed in their
// order) stand as after a fresh read, not with that wire behind the kept ones.
TEST_F(DiagramStorage, AReadIntoTheDiagramStandingPlacesAWireIntoABindingMadeByTheReadAsAFreshRead) {
  auto bind = [](TStoreSink* ASink, TRZBasicPin* AFrom) {
    Ref<IRZRegisteredBindings> found =
        GetAvailableBindings(FindPublishedProperty(ClassOf<TStoreSink>(), "Level"), true, true, true);
    ASSERT_EQ(found->GetCount(), 1);
    TRZBasicPinBinding* binding = nullptr;
    ASSERT_TRUE(AddBinding(ASink, "Level", "", "", found->GetItem(0), binding));
    ASSERT_TRUE(AFrom->Connect(binding->GetPin()));
  };
  auto wires = [](TUnit& U) {
    String text;
    for (int32_t i = 0; i < U.Graph->FLinksList->GetCount(); ++i) {
      TRZELink* link = U.Graph->FLinksList->GetItem(i);
      text += RZGetPinLinkName(link->GetBeginPoint()->GetPin(), U.Root) + ">" +
              RZGetPinLinkName(link->GetEndPoint()->GetPin(), U.Root) + " ";
    }
    return text;
  };
  TUnit unit(true);
  for (int32_t i = 0; i < 2; ++i) unit.Add<TStoreRealSource>("StoreRealSource");
  for (int32_t i = 0; i < 2; ++i) unit.Add<TStoreSink>("StoreSink");
  unit.Graph->LoadFromJsonStorage(unit.Graph->GetJsonStorage(), dmDesign);
  TRZBasicPin* out1 = Named<TStoreRealSource>(unit, "StoreRealSource1")->GetOut();
  bind(Named<TStoreSink>(unit, "StoreSink2"), Named<TStoreRealSource>(unit, "StoreRealSource2")->GetOut());
  bind(Named<TStoreSink>(unit, "StoreSink1"), out1);
  if (HasFatalFailure()) return;
  const Ref<IJsonElement> document = unit.Graph->GetJsonStorage();
  // The first source and its sink stand otherwise: both are read again.
  out1->Disconnect();
  Named<TStoreSink>(unit, "StoreSink1")->SetLevel(5);
  TComponent* kept = unit.Root->FindComponent("StoreSink2");
  unit.Graph->LoadFromJsonStorageBeside(document, dmDesign, unit.Graph->GetJsonStorage());
  ASSERT_EQ(unit.Root->FindComponent("StoreSink2"), kept) << "the second sink was made again";
  const String into = wires(unit);
  const Ref<IJsonElement> empty = TJson::Parse("{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[]}]}");
  unit.Graph->LoadFromJsonStorage(empty, dmDesign);
  unit.Graph->LoadFromJsonStorage(document, dmDesign);
  EXPECT_EQ(wires(unit), "StoreRealSource1.Out>StoreSink1.Level StoreRealSource2.Out>StoreSink2.Level ");
  EXPECT_EQ(into, wires(unit));
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
}

// A component kept by a read into the diagram standing keeps its references:
// one that refers to a component read again (an undo of that one's edit)
// is read again too, so its reference names the component made (and a
// binding through it, with its wires, stays). It was kept, its reference
// let go as the component it named went (the document's next write lost
// it), and its binding went with that component, with the wire into its pin.
TEST_F(DiagramStorage, AReadIntoTheDiagramStandingReadsAgainAComponentReferringToOneReadAgain) {
  TUnit unit(true);
  unit.Add<TStoreRealSource>("StoreRealSource");
  unit.Add<TStoreSink>("StoreSink");
  unit.Add<TStoreRefLink>("StoreRefLink"); // refers to the sink
  unit.Add<TStoreRefLink>("StoreRefLink"); // refers to the first link
  for (int32_t i = 0; i < 3; ++i) unit.Add<TStoreSink>("StoreSink"); // most of the diagram stands
  auto sink = [&] { return Named<TStoreSink>(unit, "StoreSink1"); };
  auto link = [&](const char* AName) { return Named<TStoreRefLink>(unit, AName); };
  link("StoreRefLink1")->SetTarget(sink());
  link("StoreRefLink2")->SetTarget(link("StoreRefLink1"));
  unit.Graph->LoadFromJsonStorage(unit.Graph->GetJsonStorage(), dmDesign); // as a file opened
  ASSERT_EQ(link("StoreRefLink1")->GetTarget(), sink());
  Ref<IRZRegisteredBindings> found =
      GetAvailableBindings(FindPublishedProperty(ClassOf<TStoreSink>(), "Level"), true, true, true);
  ASSERT_EQ(found->GetCount(), 1);
  TRZBasicPinBinding* binding = nullptr;
  ASSERT_TRUE(AddBinding(link("StoreRefLink1"), "Target.Level", "", "", found->GetItem(0), binding));
  ASSERT_TRUE(Named<TStoreRealSource>(unit, "StoreRealSource1")->GetOut()->Connect(binding->GetPin()));
  unit.Graph->ItemModified();
  const String before = unit.Graph->GetJsonStorage()->ToJson(false);
  sink()->SetLevel(5);
  unit.Graph->ItemModified();
  TComponent* other = unit.Root->FindComponent("StoreSink2");
  unit.Graph->Undo();
  ASSERT_EQ(unit.Root->FindComponent("StoreSink2"), other) << "the read kept nothing";
  EXPECT_EQ(sink()->GetLevel(), 0);
  EXPECT_EQ(link("StoreRefLink1")->GetTarget(), sink());
  EXPECT_EQ(link("StoreRefLink2")->GetTarget(), link("StoreRefLink1"));
  EXPECT_EQ(unit.Graph->GetJsonStorage()->ToJson(false), before);
  ASSERT_EQ(GetBindings(link("StoreRefLink1"), "Target.Level")->GetCount(), 1);
  static_cast<TRZRealSourcePin*>(Named<TStoreRealSource>(unit, "StoreRealSource1")->GetOut())->SetValue(3);
  EXPECT_EQ(sink()->GetLevel(), 3) << "the wire into the binding's pin is gone";
  EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
}

// The components a read into the diagram standing reads again, whatever the
// shape of the references between them: the edited one and every component
// referring to it, directly or through others (a chain stored in the order of
// its references or against it, a star, a cycle through the edited one); the
// rest is kept (a component referring to none, a cycle apart). Told by the
// components freed (their places noted before the read).
TEST_F(DiagramStorage, AReadIntoTheDiagramStandingReadsAgainWhatRefersToWhatIsReadAgainInEveryShape) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Targets; // link K's target: link number, 0 the first sink, -1 none
    int32_t Edited;               // 0: the first sink's level changed; K: link K's target let go
    const char* ReadAgain;        // by name, sorted
  };
  const TCase cases[] = {
      {"a chain in the order of its references", {2, 3, 4, 0}, 0,
       "StoreRefLink1 StoreRefLink2 StoreRefLink3 StoreRefLink4 StoreSink1"},
      {"a chain against it", {0, 1, 2, 3}, 0, "StoreRefLink1 StoreRefLink2 StoreRefLink3 StoreRefLink4 StoreSink1"},
      {"a star", {0, 0, 0, -1}, 0, "StoreRefLink1 StoreRefLink2 StoreRefLink3 StoreSink1"},
      {"a cycle through the edited one", {2, 3, 1, 1}, 2, "StoreRefLink1 StoreRefLink2 StoreRefLink3 StoreRefLink4"},
      {"a cycle apart", {2, 1, 0, 3}, 0, "StoreRefLink3 StoreRefLink4 StoreSink1"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    TUnit unit(true);
    unit.Add<TStoreSink>("StoreSink");
    std::vector<TStoreRefLink*> links;
    for (size_t k = 0; k < t.Targets.size(); ++k) links.push_back(unit.Add<TStoreRefLink>("StoreRefLink"));
    for (int32_t i = 0; i < 6; ++i) unit.Add<TStoreSink>("StoreSink"); // most of the diagram stands
    auto named = [&](int32_t ATarget) -> TComponent* {
      return ATarget < 0 ? nullptr
                         : unit.Root->FindComponent(ATarget == 0 ? String("StoreSink1")
                                                                 : "StoreRefLink" + IntToStr(ATarget));
    };
    for (size_t k = 0; k < links.size(); ++k) links[k]->SetTarget(named(t.Targets[k]));
    unit.Graph->LoadFromJsonStorage(unit.Graph->GetJsonStorage(), dmDesign); // as a file opened
    const Ref<IJsonElement> document = unit.Graph->GetJsonStorage();
    const String before = document->ToJson(false);
    if (t.Edited == 0) Named<TStoreSink>(unit, "StoreSink1")->SetLevel(5);
    else static_cast<TStoreRefLink*>(named(t.Edited))->SetTarget(nullptr);
    std::unordered_map<TComponent*, String> names;
    TFreedWatch* watch = TFreedWatch::Create(nullptr);
    for (int32_t i = 0; i < unit.Root->ComponentCount(); ++i) {
      TComponent* c = unit.Root->Components(i);
      names.emplace(c, c->Name());
      c->FreeNotification(watch);
    }
    unit.Graph->LoadFromJsonStorageBeside(document, dmDesign, unit.Graph->GetJsonStorage());
    std::vector<String> freed;
    for (TComponent* c : watch->Freed)
      if (auto at = names.find(c); at != names.end()) freed.push_back(at->second);
    std::sort(freed.begin(), freed.end());
    String readAgain;
    for (const String& n : freed) readAgain += (readAgain.empty() ? "" : " ") + n;
    EXPECT_EQ(readAgain, t.ReadAgain);
    // Each reference names the component of its name, and the diagram is the one stored.
    for (size_t k = 0; k < t.Targets.size(); ++k)
      EXPECT_EQ(Named<TStoreRefLink>(unit, ("StoreRefLink" + IntToStr(int32_t(k + 1))).c_str())->GetTarget(),
                named(t.Targets[k]))
          << "link " << k + 1;
    EXPECT_EQ(unit.Graph->GetJsonStorage()->ToJson(false), before);
    EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
    watch->Free();
  }
}

// A container whose "Instance" makes its children ("Children") gives each a
// box of its own, made as its properties are read: a fresh read has those
// boxes after every item's, and the diagram writes the children as items of
// their own. A read into the diagram standing (the file opened again, its
// children reordered in it, an edit's undo step) stands as a fresh read of
// the same document: the same document written (jq -S), the boxes and the
// components in the same order, and no child left behind, without a box, in
// a container kept.
TEST_F(DiagramStorage, AReadIntoTheDiagramStandingPlacesAContainersChildrenAsAFreshRead) {
  auto sinks = [](int32_t AFirst, int32_t ALast) {
    std::string s;
    for (int32_t i = AFirst; i <= ALast; ++i)
      s += ",{\"Type\":\"Component\",\"Name\":\"Sink" + std::to_string(i) + "\",\"X\":320,\"Y\":" +
           std::to_string(96 * i) + ",\"Instance\":{\"diagramtest::TStoreSink\":{\"In\":{},\"Level\":0}},\"*\":[]}";
    return s;
  };
  // Three sinks, the container with its children, three sinks more.
  auto container = [&](std::vector<std::string> AKids) {
    std::string kids;
    for (const std::string& k : AKids)
      kids += (kids.empty() ? "" : ",") + std::string("{\"diagramtest::TStoreSink\":{\"Name\":\"") + k + "\"}}";
    return TJson::Parse(Document(sinks(1, 3).substr(1) +
                                 ",{\"Type\":\"Component\",\"Name\":\"Host1\",\"X\":0,\"Y\":0,\"Instance\":"
                                 "{\"diagramtest::TStoreHost\":{\"Children\":[" + kids + "]}}}" + sinks(4, 6)));
  };
  // The boxes in order, then each component of the root with what it owns.
  auto standing = [](TUnit& U) {
    String s;
    for (TRZEBasicProxi* b : U.Graph->FProxiesList.Items()) s += b->GetName() + " ";
    s += "|";
    for (int32_t i = 0; i < U.Root->ComponentCount(); ++i) {
      TComponent* c = U.Root->Components(i);
      s += " " + c->Name();
      for (int32_t k = 0; k < c->ComponentCount(); ++k) s += (k ? "," : "(") + c->Components(k)->Name();
      if (c->ComponentCount() > 0) s += ")";
    }
    return s;
  };
  auto sorted = [&](const Ref<IJsonElement>& ADocument, const char* AFile) {
    WriteAll(Path(AFile), ADocument->ToJson(false));
    int status = 0;
    std::string out = RunCommand("jq -S . '" + Path(AFile) + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return out;
  };
  struct TCase {
    const char* Name;
    std::vector<std::string> Kids;
    // The document read into the diagram Kids made; nil: the one it wrote
    // before a sink was moved (the move's undo step).
    std::vector<std::string> Read;
  };
  const TCase cases[] = {
      {"the file opened again", {"KidA", "KidB", "KidC"}, {"KidA", "KidB", "KidC"}},
      {"the children reordered in the file", {"KidA", "KidB", "KidC"}, {"KidC", "KidA", "KidB"}},
      {"a move undone", {"KidA", "KidB", "KidC"}, {}},
  };
  for (const bool told : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(String(c.Name) + (told ? " (told what the diagram writes)" : " (compared box by box)"));
      TUnit unit;
      unit.Graph->LoadFromJsonStorage(container(c.Kids), dmDesign);
      ASSERT_TRUE(unit.Errors.empty()) << unit.AllErrors();
      Ref<IJsonElement> document;
      if (c.Read.empty()) {
        document = unit.Graph->GetJsonStorage();
        unit.Box(unit.Root->FindComponent("Sink1"))->SetPosition({640, 320});
      } else {
        document = container(c.Read);
      }
      TRZEComponent* keptBox = unit.Box(unit.Root->FindComponent("Sink5"));
      if (told) unit.Graph->LoadFromJsonStorageBeside(document, dmDesign, unit.Graph->GetJsonStorage());
      else unit.Graph->LoadFromJsonStorage(document, dmDesign);
      EXPECT_EQ(unit.Box(unit.Root->FindComponent("Sink5")), keptBox) << "the read did not keep what stands";
      TUnit fresh;
      fresh.Graph->LoadFromJsonStorage(document, dmDesign);
      EXPECT_EQ(standing(unit), standing(fresh));
      EXPECT_EQ(sorted(unit.Graph->GetJsonStorage(), "into.json"), sorted(fresh.Graph->GetJsonStorage(), "fresh.json"));
      EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
    }
}

// A file opened again, not told what the diagram writes, compares its items
// with the document the graph last wrote while nothing changed since; any
// change the editor reports (a box moved, a wire, an edit reported, the unit
// marked modified) sends it back to asking each box, so the diagram comes
// back as the file has it.
TEST_F(DiagramStorage, AFileOpenedAgainComparesWithTheLastWriteOnlyWhileNothingChanged) {
  struct TChange {
    const char* Name;
    std::function<void(TUnit&)> Do;
  };
  auto sink = [](TUnit& U) { return Named<TStoreSink>(U, "StoreSink1"); };
  const TChange changes[] = {
      {"nothing", [](TUnit&) {}},
      {"an edit reported in a batch",
       [&](TUnit& U) {
         U.Graph->BeginUpdate();
         sink(U)->SetLevel(10);
         U.Graph->ItemModified();
         U.Graph->EndUpdate();
       }},
      {"an edit, the unit marked modified",
       [&](TUnit& U) {
         sink(U)->SetLevel(11);
         U.Graph->SetModified();
       }},
      {"an edit, the graph modified in a batch",
       [&](TUnit& U) {
         U.Graph->BeginUpdate();
         sink(U)->SetLevel(12);
         U.Graph->GraphModified();
         U.Graph->EndUpdate();
       }},
      {"a box moved", [&](TUnit& U) { U.Box(sink(U))->SetPosition({640, 320}); }},
      {"a wire", [&](TUnit& U) { ASSERT_TRUE(Named<TStoreSource>(U, "StoreSource1")->GetOut()->Connect(sink(U)->GetIn())); }},
  };
  for (const TChange& k : changes) {
    SCOPED_TRACE(k.Name);
    TUnit unit;
    auto* source = unit.Add<TStoreSource>("StoreSource");
    for (int32_t i = 0; i < 3; ++i) {
      auto* c = unit.Add<TStoreSink>("StoreSink");
      c->SetLevel(i + 1);
      unit.Box(c)->SetPosition({320, 96 * i});
    }
    ASSERT_TRUE(source->GetOut()->Connect(Named<TStoreSink>(unit, "StoreSink2")->GetIn()));
    // As the IDE holds a diagram: opened (its components designing), then written.
    unit.Graph->LoadFromJsonStorage(unit.Graph->GetJsonStorage(), dmDesign);
    const Ref<IJsonElement> base = unit.Graph->GetJsonStorage();
    const String text = base->ToJson(false);
    TComponent* const third = unit.Root->FindComponent("StoreSink3");
    ASSERT_NE(third, nullptr);
    k.Do(unit);
    if (HasFatalFailure()) return;
    // Opened twice: the second time beside what the first left.
    for (int32_t pass = 0; pass < 2; ++pass) {
      unit.Graph->LoadFromJsonStorage(base, dmDesign);
      Ref<IWriter> writer = TJson::CreateWriter();
      TSerializeOptions options;
      options.Include(Events);
      unit.Graph->SerializationWrite(writer.Get(), options, nullptr);
      EXPECT_EQ(writer->Element()->ToJson(false), text) << "pass " << pass;
      EXPECT_EQ(sink(unit)->GetLevel(), 1);
      // Unchanged components stay: the kept ones are the same objects.
      EXPECT_EQ(unit.Root->FindComponent("StoreSink3"), third);
    }
    EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
  }
}

} // namespace diagramtest
} // namespace Korvane
