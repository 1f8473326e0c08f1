#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "DiagramTestSupport.h"
#include "Korvane.Design.PropertyEditors.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "System.SysUtils.h"
#include "RZEditorPersistence.h"
#include "RZEditorUndo.h"
#include "Vcl.ImgList.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace diagramtest {

// A component a snapshot can make again: registered, with published pins and a stored "Gain".
class TUndoComp : public TLockComponent {
  KV_CLASS_INLINE(TUndoComp, TLockComponent)
public:
  explicit TUndoComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = MakePin(ptSource, this, FLock, "Out");
    FIn = MakePin(ptSink, this, FLock, "In");
    FState = MakePin(ptState, this, FLock, "State");
  }
  TRZBasicPin* Out() const { return FOut.Get(); }
  TRZBasicPin* In() const { return FIn.Get(); }
  TRZBasicPin* State() const { return FState.Get(); }
  int32_t GetGain() const { return FGain; }
  void SetGain(int32_t AValue) { FGain = AValue; }

private:
  Ref<TRZBasicPin> FOut, FIn, FState;
  int32_t FGain = 0;
};

KV_PUBLISHED(TUndoComp) {
  Published.Property("Out", &TUndoComp::Out)
      .Property("In", &TUndoComp::In)
      .Property("Gain", &TUndoComp::GetGain, &TUndoComp::SetGain)
      .Default(0);
}

// One that parts its output's wires in its own BeforeDestruction, before the
// component is marked destroying (as a device closing its connection does);
// its input's go with the pin.
class TUndoCloser : public TUndoComp {
  KV_CLASS_INLINE(TUndoCloser, TUndoComp)
public:
  using TUndoComp::TUndoComp;
  void BeforeDestruction() override {
    Out()->Disconnect();
    TUndoComp::BeforeDestruction();
  }
};
KV_PUBLISHED(TUndoCloser) {}

// A bank whose box resizes its list "Inputs" through the property "Lanes",
// whose write lets the pins go one at a time (as states of a collection that
// each take their own pin out do).
class TUndoBank : public TLockComponent {
  KV_CLASS_INLINE(TUndoBank, TLockComponent)
public:
  explicit TUndoBank(TComponent* AOwner) : TLockComponent(AOwner) {
    FInputs = Ref<TRZPinList>(TRZPinList::Create(this, Ref<IBasicLock>(FLock.Get()), TRZPinCategories{pcSink}, true));
    FInputs->SetListName("Inputs");
    SetLanes(3);
  }
  TRZPinList* Inputs() const { return FInputs.Get(); }
  int32_t GetLanes() const { return FInputs->GetCount(); }
  void SetLanes(int32_t AValue) {
    while (FInputs->GetCount() > std::max(AValue, 0)) FInputs->Delete(FInputs->GetCount() - 1);
    while (FInputs->GetCount() < std::min(AValue, 8)) FInputs->Add(MakePin(ptSink, this, FLock, "").Get());
  }

private:
  Ref<TRZPinList> FInputs;
};

KV_PUBLISHED(TUndoBank) {
  Published.Property("Lanes", &TUndoBank::GetLanes, &TUndoBank::SetLanes)
      .Default(3)
      .Property("Inputs", &TUndoBank::Inputs)
      .Attr<TRZResizePropertyAttribute>("Lanes");
}

// A patch bay: three inputs and a published "Bypass" whose setter, when it
// turns the bypass on, parts the wires of every input itself.
class TUndoPatch : public TLockComponent {
  KV_CLASS_INLINE(TUndoPatch, TLockComponent)
public:
  explicit TUndoPatch(TComponent* AOwner) : TLockComponent(AOwner) {
    for (int32_t i = 0; i < 3; ++i) FIn[i] = MakePin(ptSink, this, FLock, String("In") + IntToStr(i + 1));
  }
  TRZBasicPin* In(int32_t AIndex) const { return FIn[AIndex].Get(); }
  TRZBasicPin* In1() const { return In(0); }
  TRZBasicPin* In2() const { return In(1); }
  TRZBasicPin* In3() const { return In(2); }
  int32_t GetBypass() const { return FBypass; }
  void SetBypass(int32_t AValue) {
    FBypass = AValue;
    if (AValue)
      for (const Ref<TRZBasicPin>& pin : FIn) pin->Disconnect();
  }

private:
  Ref<TRZBasicPin> FIn[3];
  int32_t FBypass = 0;
};

KV_PUBLISHED(TUndoPatch) {
  Published.Property("In1", &TUndoPatch::In1)
      .Property("In2", &TUndoPatch::In2)
      .Property("In3", &TUndoPatch::In3)
      .Property("Bypass", &TUndoPatch::GetBypass, &TUndoPatch::SetBypass)
      .Default(0);
}

// A designer that names the objects of the Modified it delivers, when told.
class TReportingDesigner : public TTestDesigner {
  KV_CLASS_INLINE(TReportingDesigner, TTestDesigner)
public:
  using TTestDesigner::TTestDesigner;
  bool GetModifiedObjects(std::vector<TObject*>& AObjects) override {
    if (!Reporting) return false;
    AObjects = Report;
    return true;
  }
  bool Reporting = false;
  std::vector<TObject*> Report;
};

// One edited unit whose designer echoes every edit as the IDE's does
// (Modified reaches the graph's ItemModified).
struct Undo : ::testing::Test {
  static void SetUpTestSuite() {
    static bool once = [] {
      RegisterClasses({ClassOf<TUndoComp>(), ClassOf<TUndoCloser>(), ClassOf<TListComp>(), ClassOf<TUndoBank>(),
                       ClassOf<TUndoPatch>()});
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Designer = Ref<TReportingDesigner>(TReportingDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
  }
  void TearDown() override {
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    EXPECT_EQ(RZEObjectCount, StartCount);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
  }
  // Created through the designer, then echoed.
  TUndoComp* Add(const String& ABase = "Comp") {
    auto* c = static_cast<TUndoComp*>(Designer->Add([](TComponent* R) { return TUndoComp::Create(R); }, ABase));
    Graph->ItemModified();
    return c;
  }
  TUndoComp* Find(const String& AName) { return dynamic_cast<TUndoComp*>(Root->FindComponent(AName)); }
  int32_t GainOf(const String& AName) {
    TUndoComp* c = Find(AName);
    return c ? c->GetGain() : -1;
  }
  TRZEComponent* Box(TComponent* C) { return Graph->FProxiesList.GetComponentProxy(C, false); }
  IRZEUndoItemsList* UndoList() { return Graph->GetUndoList().Get(); }
  IRZEUndoItemsList* RedoList() { return Graph->GetRedoList().Get(); }
  Ref<IRZEUndoStorageItem> Newest(IRZEUndoItemsList* AList) { return AList->GetItem(AList->GetCount() - 1); }
  // Gain 1, 2, ... set on Comp1, each edit echoed: one "Modified" step each.
  void GainSteps(int32_t ACount) {
    for (int32_t i = 1; i <= ACount; ++i) {
      Find("Comp1")->SetGain(i);
      Graph->ItemModified();
    }
  }
  // The IDE's echo of an edit the designer reports as made to AObjects.
  void Reported(std::vector<TObject*> AObjects) {
    Designer->Reporting = true;
    Designer->Report = std::move(AObjects);
    Graph->ItemModified();
    Designer->Reporting = false;
    Designer->Report.clear();
  }
  String Document() { return Graph->GetJsonStorage()->ToJson(false); }
  // The document written afresh, on its own, beside nothing.
  String Fresh() {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(Events);
    Graph->SerializationWrite(writer.Get(), options, nullptr);
    return writer->Element()->ToJson(false);
  }
  // One pass of a 400 x 400 view, overlays included.
  void ViewPass() {
    CXBitmap canvas(TCXBitmap::Create(400, 400, PixelFormat32bppARGB));
    CXGraphics g(TCXGraphics::Create(CXImage(canvas.Get())));
    Graph->BeginDraw(true, true);
    while (!Graph->Draw(g, {0, 0, 400, 400}, true, true, true, true, true)) {
    }
  }

  int32_t StartCount = 0;
  TDataModule* Root = nullptr;
  Ref<TReportingDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<String> Errors;
};

Ref<IRZEUndoStorageItem> Step(const char* AJson, TRZEUndoKind AKind = TRZEUndoKind::Modified) {
  return Ref<IRZEUndoStorageItem>(TRZEUndoStorageItem::Create(AKind, nullptr, "step", TJson::Parse(AJson), nullptr));
}

// ---------------------------------------------------------------------------
// Steps and lists

TEST(UndoList, AStepEqualToTheLastIsRefusedAndTheNewestPopsFirst) {
  Ref<IRZEUndoItemsList> list(TRZEUndoItemsList::Create());
  EXPECT_EQ(list->PopLast(), nullptr);
  EXPECT_TRUE(list->Add(Step(R"({"A":1,"B":[1,2]})")));
  EXPECT_FALSE(list->Add(Step(R"({"A":1,"B":[1,2]})"))); // another document, equal
  EXPECT_TRUE(list->Add(Step(R"({"B":[1,2],"A":1})")));  // members in another order differ
  EXPECT_TRUE(list->Add(Step(R"({"A":1,"B":[1,2]})")));  // only the last step counts
  EXPECT_FALSE(list->Add(nullptr));
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_THROW(list->GetItem(3), Exception);
  Ref<IRZEUndoStorageItem> last = list->GetItem(2);
  EXPECT_EQ(list->PopLast(), last);
  EXPECT_EQ(list->GetCount(), 2);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(UndoList, EveryKindHasItsHeadingFormat) {
  const std::pair<TRZEUndoKind, const char*> rows[] = {
      {TRZEUndoKind::Create, "%d Components Created"}, {TRZEUndoKind::Move, "%d Components Moved"},
      {TRZEUndoKind::Resize, "%d Components Resized"}, {TRZEUndoKind::Delete, "%d Components Deleted"},
      {TRZEUndoKind::Cut, "%d Components Cut"},         {TRZEUndoKind::Paste, "%d Components Pasted"},
      {TRZEUndoKind::Arrange, "%d Arranged"},           {TRZEUndoKind::Connect, "%d Connected"},
      {TRZEUndoKind::Disconnect, "%d Disconnected"},    {TRZEUndoKind::Modified, "%d Modifications"},
      {TRZEUndoKind::BindingAdded, "%d Bindings Added"}, {TRZEUndoKind::BindingRemoved, "%d Bindings Removed"}};
  for (const auto& [kind, format] : rows) EXPECT_EQ(RZEUndoKindFormat(kind), format) << int(kind);
  EXPECT_EQ(Format(RZEUndoKindFormat(TRZEUndoKind::Move), {3}), "3 Components Moved");
}

// ---------------------------------------------------------------------------
// Pushing

TEST_F(Undo, ANewGraphHasNoStepsAndItsFirstSnapshotIsTheBaseOfTheFirstComparison) {
  EXPECT_FALSE(Graph->HasUndo());
  EXPECT_FALSE(Graph->HasRedo());
  ASSERT_TRUE(Graph->GetCurrentSnapshot());
  Ref<IJsonElement> empty = Graph->GetCurrentSnapshot();
  Add(); // the designer's creation step holds the empty diagram
  ASSERT_EQ(UndoList()->GetCount(), 1);
  Ref<IRZEUndoStorageItem> create = UndoList()->GetItem(0);
  EXPECT_EQ(create->GetKind(), TRZEUndoKind::Create);
  EXPECT_EQ(create->GetCaption(), "Create component");
  EXPECT_TRUE(create->GetStorage()->Equals(empty.Get()));
  EXPECT_TRUE(Graph->IsModified());
}

// A component whose stored data cannot be written.
class TUnwritableComp : public TComponent {
  KV_CLASS_INLINE(TUnwritableComp, TComponent)
public:
  using TComponent::TComponent;
  void DefineProperties(TFiler* AFiler) override {
    TComponent::DefineProperties(AFiler);
    AFiler->DefineProperty(
        "Data", [](TReader*) {}, [](TWriter*) { throw EWriteError("no data"); }, true);
  }
};

// The first snapshot, taken while the graph is made, fails for a unit that
// cannot be written: nobody listens yet, so the first listener set hears it
// (once); it was lost.
TEST_F(Undo, WhyTheFirstSnapshotWasNotTakenReachesTheFirstListener) {
  TUnwritableComp::Create(Root)->SetName("Stuck1");
  Ref<TRZERootGraph> graph(TRZERootGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                 nullptr, nullptr, true, true));
  EXPECT_EQ(graph->GetErrorCount(), 1);
  std::vector<String> heard;
  graph->SetOnError([&](String AText) { heard.push_back(AText); });
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "The diagram's first snapshot was not taken: no data");
  graph->SetOnError([&](String AText) { heard.push_back(AText); });
  EXPECT_EQ(heard.size(), 1u) << "heard once";
  graph = nullptr;
  FreeObject(Root->FindComponent("Stuck1"));
}

TEST_F(Undo, APropertyStepIsTakenOnlyForAChangeAndNotWhileRunningWithoutDebugging) {
  struct TCase {
    TDesignMode Mode;
    bool Pushes;
  };
  for (TCase k : {TCase{dmDesign, true}, TCase{dmDebug, true}, TCase{dmExecute, false}}) {
    SCOPED_TRACE(int(k.Mode));
    Graph->ClearDiagram();
    Add();
    Graph->LoadFromJsonStorage(Graph->GetJsonStorage(), k.Mode);
    Graph->ClearModified();
    int32_t steps = UndoList()->GetCount();
    Find("Comp1")->SetGain(0); // the value it had
    Graph->ItemModified();
    EXPECT_EQ(UndoList()->GetCount(), steps);
    EXPECT_EQ(Graph->IsModified(), k.Pushes); // design and debug mark every report modified
    Graph->ClearModified();
    String before = Document();
    Find("Comp1")->SetGain(7);
    Graph->ItemModified();
    EXPECT_EQ(Graph->IsModified(), k.Pushes);
    ASSERT_EQ(UndoList()->GetCount(), steps + (k.Pushes ? 1 : 0));
    if (!k.Pushes) continue;
    Ref<IRZEUndoStorageItem> step = Newest(UndoList());
    EXPECT_EQ(step->GetKind(), TRZEUndoKind::Modified);
    EXPECT_EQ(step->GetCaption(), "Modified");
    EXPECT_EQ(step->GetStorage()->ToJson(false), before); // the state before the change
  }
}

TEST_F(Undo, RepeatedPushesOfOneStateGiveOneStepAndARefusedOneKeepsTheRedoList) {
  Add();
  GainSteps(2); // undo: create, gain 0, gain 1
  Graph->AddUndo(TRZEUndoKind::Arrange, Graph->FDrawResources.FArrangeBitmap, "Arrange");
  Graph->AddUndo(TRZEUndoKind::Arrange, Graph->FDrawResources.FArrangeBitmap, "Arrange");
  ASSERT_EQ(UndoList()->GetCount(), 4);
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Arrange");
  EXPECT_EQ(Newest(UndoList())->GetIconBitmap(), Graph->FDrawResources.FArrangeBitmap);
  Graph->Undo(); // the arrange step changed nothing: gain 2 stays, as the redo step
  Graph->Undo(); // back to gain 1; its redo step (gain 2 again) is refused as equal
  EXPECT_EQ(GainOf("Comp1"), 1);
  ASSERT_EQ(RedoList()->GetCount(), 1);
  // A push of the state the last undo step holds is refused and leaves the redo list alone.
  Find("Comp1")->SetGain(0);
  Graph->AddUndo(TRZEUndoKind::Modified, nullptr, "Same");
  EXPECT_EQ(UndoList()->GetCount(), 2);
  EXPECT_EQ(RedoList()->GetCount(), 1);
  // A taken one empties it.
  Find("Comp1")->SetGain(9);
  Graph->AddUndo(TRZEUndoKind::Modified, nullptr, "Other");
  EXPECT_EQ(UndoList()->GetCount(), 3);
  EXPECT_EQ(RedoList()->GetCount(), 0);
}

TEST_F(Undo, BatchesTheUndoBracketAndGraphsWithoutUndoPushNothing) {
  struct TCase {
    const char* Name;
    void (*Begin)(TRZEGraph&);
    void (*End)(TRZEGraph&);
    bool AddUndoPushes; // a fresh snapshot pushed on request
  };
  const TCase cases[] = {
      {"update", [](TRZEGraph& G) { G.BeginUpdate(); }, [](TRZEGraph& G) { G.EndUpdate(); }, false},
      {"undo bracket", [](TRZEGraph& G) { G.BeginUndo(); }, [](TRZEGraph& G) { G.EndUndo(); }, true},
  };
  Add();
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    int32_t steps = UndoList()->GetCount();
    k.Begin(*Graph);
    Find("Comp1")->SetGain(UndoList()->GetCount() + 10);
    Graph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
    EXPECT_EQ(UndoList()->GetCount(), steps);
    Graph->AddUndo(TRZEUndoKind::Arrange, nullptr, "Arrange");
    Graph->AddCurrentUndo(TRZEUndoKind::Connect, nullptr, "Connect"); // the same state again when it goes through
    k.End(*Graph);
    EXPECT_EQ(UndoList()->GetCount(), steps + (k.AddUndoPushes ? 1 : 0));
  }
  // No steps at all on a graph made without undo generation, though its document is written.
  Ref<TRZEGraph> quiet(TRZEGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                         nullptr, true, false));
  Find("Comp1")->SetGain(99);
  quiet->ItemModified();
  quiet->AddUndo(TRZEUndoKind::Arrange, nullptr, "Arrange");
  quiet->AddSelectionUndo(TRZEUndoKind::Move, "Move");
  EXPECT_FALSE(quiet->HasUndo());
  EXPECT_NE(quiet->GetJsonStorage()->ToJson(false).find("99"), String::npos);
}

TEST_F(Undo, SelectionStepsNameTheirBoxesAndShowTheOneSelectedBoxsPicture) {
  TUndoComp* a = Add();
  Add();
  Add();
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  a->State()->ConnectToState(hub.Get());
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  TRZEDispatcherProxi* dispatcher = Graph->FProxiesList.GetDispatcher(0);
  struct TCase {
    std::vector<TRZESelectableObject*> Selected;
    const char* Caption;
    CXBitmap Icon; // nil: the component's own picture
  };
  const CXBitmap multi = Graph->FDrawResources.FMultiSelectBitmap;
  const TCase cases[] = {
      {{Box(a)}, "Move", nullptr},
      {{Box(a), Box(Find("Comp2")), Box(Find("Comp3"))}, "Move 3 Items", multi},
      {{dispatcher}, "Move", Graph->FDrawResources.FDispatcherBitmap},
      {{Box(a), dispatcher}, "Move 2 Items", multi},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Caption);
    Graph->FSelectedObjects->Clear();
    for (TRZESelectableObject* o : k.Selected) Graph->FSelectedObjects->Add(o);
    int32_t steps = UndoList()->GetCount();
    Graph->RightKey();
    EXPECT_EQ(UndoList()->GetCount(), steps + 1);
    Ref<IRZEUndoStorageItem> step = Newest(UndoList());
    EXPECT_EQ(step->GetKind(), TRZEUndoKind::Move);
    EXPECT_EQ(step->GetCaption(), k.Caption);
    ASSERT_TRUE(step->GetIconBitmap());
    if (k.Icon) EXPECT_EQ(step->GetIconBitmap(), k.Icon);
    else EXPECT_TRUE(step->GetIconBitmap() != multi && step->GetIconBitmap() != Graph->FDrawResources.FDispatcherBitmap);
  }
  Graph->FSelectedObjects->Clear();
  a->State()->DisconnectFromState(hub.Get());
}

// ---------------------------------------------------------------------------
// Undo and redo

TEST_F(Undo, UndoAndRedoWalkTheStatesBackAndForthKeepingKindsAndCaptions) {
  Add();
  GainSteps(3);
  ASSERT_EQ(UndoList()->GetCount(), 4); // create, then gain 0, 1, 2 before each change
  EXPECT_TRUE(Graph->HasUndo());
  Graph->Undo();
  EXPECT_EQ(GainOf("Comp1"), 2);
  ASSERT_TRUE(Graph->HasRedo());
  EXPECT_EQ(Newest(RedoList())->GetKind(), TRZEUndoKind::Modified);
  EXPECT_EQ(Newest(RedoList())->GetCaption(), "Modified");
  Graph->Undo();
  Graph->Undo();
  EXPECT_EQ(GainOf("Comp1"), 0);
  Graph->Undo(); // the creation undone
  EXPECT_EQ(Find("Comp1"), nullptr);
  EXPECT_EQ(Newest(RedoList())->GetKind(), TRZEUndoKind::Create);
  Graph->Undo(); // nothing left: nothing happens
  EXPECT_EQ(RedoList()->GetCount(), 4);
  Graph->Redo();
  EXPECT_EQ(GainOf("Comp1"), 0);
  Graph->Redo();
  Graph->Redo();
  Graph->Redo();
  EXPECT_EQ(GainOf("Comp1"), 3);
  EXPECT_FALSE(Graph->HasRedo());
  EXPECT_EQ(UndoList()->GetCount(), 4);
  // The box of the component made again is there, and the diagram can be edited on.
  ASSERT_NE(Box(Find("Comp1")), nullptr);
  GainSteps(1);
  EXPECT_EQ(UndoList()->GetCount(), 5);
}

// Every snapshot is written beside the last one (its unchanged boxes copied):
// after each kind of edit it is the document a fresh write gives, and undo and
// redo walk through exactly the documents the edits left.
// Every edit echoed either as a plain Modified or as a report naming the
// component it was made to (the report of an edit whose change reaches other
// boxes names only the one edited: the graph's own notices must widen it).
class UndoReports : public Undo, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoReports, SnapshotsWrittenBesideTheLastAreTheFreshDocumentsThroughEveryKindOfStep) {
  const bool reported = GetParam();
  struct TEdit {
    const char* Name;
    std::function<void()> Do;
    const char* Edited; // the component a report names (none: a plain Modified)
  };
  const TEdit edits[] = {
      {"created", [&] { Add(); }, "Comp1"},
      {"created again", [&] { Add(); }, "Comp2"},
      {"created a third", [&] { Add(); }, "Comp3"},
      {"a property", [&] { Find("Comp1")->SetGain(5); }, "Comp1"},
      {"the same value again", [&] { Find("Comp1")->SetGain(5); }, "Comp1"},
      {"another property", [&] { Find("Comp2")->SetGain(3); }, "Comp2"},
      {"connected", [&] { Find("Comp1")->Out()->Connect(Find("Comp2")->In()); }, "Comp1"},
      {"a property of a connected box", [&] { Find("Comp2")->SetGain(4); }, "Comp2"},
      {"moved",
       [&] {
         Graph->FSelectedObjects->Add(Box(Find("Comp3")));
         Graph->MoveSelected({64, 16}, {});
         Graph->FSelectedObjects->Clear();
       },
       "Comp3"},
      // Another box's item changes with it: the wire it stores names the renamed pin's owner.
      {"renamed", [&] { Find("Comp2")->SetName("Renamed"); }, "Renamed"},
      {"a property of the renamed box", [&] { Find("Renamed")->SetGain(6); }, "Renamed"},
      {"a property of the last box", [&] { Find("Comp3")->SetGain(-2); }, "Comp3"},
      {"disconnected", [&] { Find("Renamed")->In()->Disconnect(); }, "Renamed"},
      {"a property after the disconnection", [&] { Find("Comp1")->SetGain(1); }, "Comp1"},
      {"deleted", [&] { Designer->Delete(Find("Comp1")); }, nullptr},
      {"a property after the deletion", [&] { Find("Comp3")->SetGain(2); }, "Comp3"},
      {"loaded again", [&] { Graph->LoadFromJsonStorage(Graph->GetJsonStorage(), dmDesign); }, nullptr},
      {"a property after the load", [&] { Find("Comp3")->SetGain(8); }, "Comp3"},
      {"another after the load", [&] { Find("Renamed")->SetGain(9); }, "Renamed"},
      {"the root named", [&] { Find("Comp3")->SetGain(10); }, "UnitA"},
  };
  std::vector<String> states{Fresh()};
  for (const TEdit& e : edits) {
    SCOPED_TRACE(e.Name);
    e.Do();
    // As the IDE echoes every edit.
    if (reported && e.Edited) {
      TComponent* edited = e.Edited == Root->Name() ? Root : Root->FindComponent(e.Edited);
      ASSERT_TRUE(edited);
      // The root's own members are always written: a report naming only it leaves Comp3 to the next walk.
      if (edited == Root) {
        Reported({edited});
        Graph->ItemModified();
      } else {
        Reported({edited});
      }
    } else {
      Graph->ItemModified();
    }
    const String now = Fresh();
    EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), now);
    EXPECT_EQ(Document(), now);
    if (now != states.back()) states.push_back(now);
  }
  ASSERT_EQ(UndoList()->GetCount(), int32_t(states.size()) - 1);
  for (size_t i = states.size() - 1; i-- > 0;) {
    Graph->Undo();
    EXPECT_EQ(Fresh(), states[i]) << "undone to state " << i;
    EXPECT_EQ(Document(), states[i]);
  }
  for (size_t i = 1; i < states.size(); ++i) {
    Graph->Redo();
    EXPECT_EQ(Fresh(), states[i]) << "redone to state " << i;
    EXPECT_EQ(Document(), states[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Echoes, UndoReports, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "Reported" : "Plain"; });

TEST_F(Undo, AReportComparesOnlyWhatItNamesAndAPlainModifiedCatchesAnUnreportedChange) {
  Add();
  Add();
  Find("Comp1")->Out()->Connect(Find("Comp2")->In());
  Graph->ItemModified();
  Graph->ItemModified(); // a walk that meets the snapshot: its boxes are known from here on
  const int32_t steps = UndoList()->GetCount();
  // Nothing changed, or a value written again: the report pushes nothing.
  Reported({Find("Comp1")});
  Find("Comp2")->SetGain(0);
  Reported({Find("Comp2"), Find("Comp1")});
  EXPECT_EQ(UndoList()->GetCount(), steps);
  // A change nobody reports, then a reported one elsewhere: the report's step holds the named change only.
  Find("Comp2")->SetGain(7);
  const String before = Graph->GetCurrentSnapshot()->ToJson(false);
  Find("Comp1")->SetGain(4);
  Reported({Find("Comp1")});
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), before);
  const String stale = Graph->GetCurrentSnapshot()->ToJson(false);
  EXPECT_NE(stale, Fresh()); // Comp2's item is as it was
  EXPECT_NE(stale.find("\"Gain\":4"), String::npos);
  // The next plain Modified walks the whole diagram and finds Comp2's change.
  Graph->ItemModified();
  ASSERT_EQ(UndoList()->GetCount(), steps + 2);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), stale);
  EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), Fresh());
  // A report naming something without an item of its own walks the whole diagram too.
  Find("Comp2")->SetGain(8);
  Reported({Find("Comp1"), Graph.Get()});
  EXPECT_EQ(UndoList()->GetCount(), steps + 3);
  EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), Fresh());
}

TEST_F(Undo, UndoToAStepEqualsSingleUndosAndRedoToTheNewestRestoresTheState) {
  Add();
  GainSteps(4);
  ASSERT_EQ(UndoList()->GetCount(), 5);
  String start = Document();
  std::vector<String> single;
  {
    // The states one undo at a time reaches.
    for (int32_t i = 0; i < 5; ++i) {
      Graph->Undo();
      single.push_back(Document());
    }
    for (int32_t i = 0; i < 5; ++i) Graph->Redo();
    ASSERT_EQ(Document(), start);
  }
  Graph->UndoTo(nullptr);
  EXPECT_EQ(UndoList()->GetCount(), 5);
  Ref<IRZEUndoStorageItem> third = UndoList()->GetItem(2);
  Graph->UndoTo(third);
  EXPECT_EQ(Document(), single[2]);
  EXPECT_EQ(UndoList()->GetCount(), 2);
  EXPECT_EQ(RedoList()->GetCount(), 3);
  Graph->UndoTo(UndoList()->GetItem(0)); // the oldest
  EXPECT_EQ(Document(), single[4]);
  EXPECT_FALSE(Graph->HasUndo());
  EXPECT_EQ(RedoList()->GetCount(), 5);
  Graph->RedoTo(RedoList()->GetItem(0)); // the newest redo step is the last one
  EXPECT_EQ(Document(), start);
  EXPECT_EQ(UndoList()->GetCount(), 5);
  EXPECT_FALSE(Graph->HasRedo());
  // A step of neither list walks to the oldest.
  Graph->UndoTo(Step(R"({"Other":1})"));
  EXPECT_EQ(Document(), single[4]);
  EXPECT_EQ(RedoList()->GetCount(), 5);
}

TEST_F(Undo, ALoadedFileEmptiesBothLists) {
  Add();
  GainSteps(2);
  Graph->Undo();
  ASSERT_TRUE(Graph->HasUndo() && Graph->HasRedo());
  String dir = ::testing::TempDir() + "kv_undo_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  ASSERT_TRUE(files->Save("P", dir + "/u.rzx"));
  ASSERT_TRUE(files->Load(dir + "/u.rzx", dmDesign, nullptr));
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(Graph->HasUndo());
  EXPECT_FALSE(Graph->HasRedo());
  // The file's envelope is no change: the next report of an unchanged diagram pushes nothing.
  Graph->ItemModified();
  EXPECT_FALSE(Graph->HasUndo());
  Find("Comp1")->SetGain(42);
  Graph->ItemModified();
  EXPECT_TRUE(Graph->HasUndo());
}

// A step taken after a save gives back a diagram that is not the saved one:
// it is modified (Save offered, closing asks); an empty list changes nothing.
TEST_F(Undo, AStepTakenAfterASaveLeavesTheDiagramModified) {
  String dir = ::testing::TempDir() + "kv_undo_saved_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  int32_t reports = 0;
  Graph->SetOnModified([&reports] { ++reports; });
  Add();
  GainSteps(3);
  Graph->Undo();
  const struct {
    const char* Name;
    std::function<void()> Step;
    int32_t Gain;
  } cases[] = {
      {"undo", [&] { Graph->Undo(); }, 1},
      {"redo", [&] { Graph->Redo(); }, 2},
      {"undo to the oldest", [&] { Graph->UndoTo(UndoList()->GetItem(0)); }, -1},
      {"redo to the newest", [&] { Graph->RedoTo(RedoList()->GetItem(0)); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(files->Save("P", dir + "/u.rzx"));
    ASSERT_FALSE(Graph->IsModified());
    reports = 0;
    c.Step();
    EXPECT_EQ(GainOf("Comp1"), c.Gain);
    EXPECT_TRUE(Graph->IsModified());
    EXPECT_GE(reports, 1) << "the window was not told (Save stays off)";
  }
  // Nothing to redo: nothing changes.
  ASSERT_TRUE(files->Save("P", dir + "/u.rzx"));
  ASSERT_FALSE(Graph->HasRedo());
  Graph->Redo();
  EXPECT_FALSE(Graph->IsModified());
  Graph->SetOnModified(nullptr);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// The places that push

TEST_F(Undo, CreationDeletionAndUserDisconnectionsRecordTheirSteps) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  TUndoComp* c = Add();
  a->Out()->Connect(b->In());
  Graph->ItemModified();
  String connected = Document();
  int32_t steps = UndoList()->GetCount();
  c->Out()->Connect(b->In()); // the runtime drops a -> b as part of the new connection: no step
  EXPECT_EQ(UndoList()->GetCount(), steps);
  Graph->ItemModified();
  steps = UndoList()->GetCount();
  b->In()->Disconnect(); // the user's disconnection: exactly one step, from the snapshot before it
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  Ref<IRZEUndoStorageItem> step = Newest(UndoList());
  EXPECT_EQ(step->GetKind(), TRZEUndoKind::Disconnect);
  EXPECT_EQ(step->GetCaption(), "Disconnect");
  EXPECT_EQ(step->GetIconBitmap(), Graph->FDrawResources.FDisconnectBitmap);
  EXPECT_EQ(step->GetStorage()->Find("Units")->Item(0)->ToJson(false).find("\"In\""),
            Graph->GetCurrentSnapshot()->Find("Units")->Item(0)->ToJson(false).find("\"In\""));
  EXPECT_FALSE(step->GetStorage()->Equals(Graph->GetCurrentSnapshot().Get())); // refreshed after it
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
  Graph->Undo(); // the wire comes back
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  EXPECT_TRUE(Find("Comp3")->Out()->IsConnected());
  static_cast<void>(connected);

  steps = UndoList()->GetCount();
  Designer->Delete(Find("Comp2"));
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetKind(), TRZEUndoKind::Delete);
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Delete");
  Graph->Undo();
  EXPECT_NE(Find("Comp2"), nullptr);
}

// "Disconnect pin" on a pin with several wires is one step, holding the
// diagram with all of them; undoing it brings every wire back at once.
TEST_F(Undo, ADisconnectionOfAPinWithSeveralWiresIsOneStep) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  TUndoComp* c = Add();
  a->Out()->Connect(b->In());
  a->Out()->Connect(c->In());
  Graph->ItemModified();
  const String wired = Fresh();
  const int32_t steps = UndoList()->GetCount();
  Graph->GetPinPointFromObject(a->Out())->Disconnect();
  Graph->ItemModified(); // the designer's echo
  EXPECT_FALSE(a->Out()->IsConnected());
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetKind(), TRZEUndoKind::Disconnect);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), wired);
  EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), Fresh());
  Graph->Undo();
  EXPECT_EQ(Fresh(), wired);
  EXPECT_TRUE(Find("Comp1")->Out()->IsConnectedTo(Find("Comp2")->In()));
  EXPECT_TRUE(Find("Comp1")->Out()->IsConnectedTo(Find("Comp3")->In()));
}

// A component that parts its own wires as it is freed: its deletion is one
// step, and one undo brings it back with every wire.
TEST_F(Undo, DeletingAComponentThatPartsItsOwnWiresIsOneStep) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  auto* closer = static_cast<TUndoComp*>(Designer->Add([](TComponent* R) { return TUndoCloser::Create(R); }, "Closer"));
  Graph->ItemModified();
  a->Out()->Connect(closer->In());
  closer->Out()->Connect(b->In());
  Graph->ItemModified();
  const String wired = Fresh();
  const int32_t steps = UndoList()->GetCount();
  Designer->Delete(closer);
  Graph->ItemModified(); // the designer's echo
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetKind(), TRZEUndoKind::Delete);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), wired);
  EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), Fresh());
  Graph->Undo();
  EXPECT_EQ(Fresh(), wired);
  ASSERT_NE(Find("Closer1"), nullptr);
  EXPECT_TRUE(Find("Comp1")->Out()->IsConnectedTo(Find("Closer1")->In()));
  EXPECT_TRUE(Find("Closer1")->Out()->IsConnectedTo(Find("Comp2")->In()));
}

namespace {

// The kind of edit: the component it is made to, and how.
struct TPartingKind {
  const char* Base; // the edited component's base name
  TComponent* (*Make)(TComponent* ARoot);
  TRZBasicPin* (*Input)(TComponent* AEdited, int32_t AIndex);
  int32_t (*Value)(TComponent* AEdited); // the edited value
  int32_t Before;                        // its value when made
  void (*Edit)(Undo& AFixture, TComponent* AEdited, int32_t AValue);
};

// A pin list's count, 4 at first; the edit is the inspector's of the count.
namespace listcount {
TComponent* Make(TComponent* ARoot) { return TListComp::Create(ARoot); }
TRZBasicPin* Input(TComponent* C, int32_t I) { return static_cast<TListComp*>(C)->Inputs()->GetPin(I); }
int32_t Value(TComponent* C) { return static_cast<TListComp*>(C)->Inputs()->GetCount(); }
void Edit(Undo&, TComponent* C, int32_t AValue) { static_cast<TListComp*>(C)->Inputs()->SetCount(AValue); }
} // namespace listcount

// A bank's lanes, 3 at first; the edit resizes the box's list on the diagram,
// the question answered yes.
namespace boxresize {
TComponent* Make(TComponent* ARoot) { return TUndoBank::Create(ARoot); }
TRZBasicPin* Input(TComponent* C, int32_t I) { return static_cast<TUndoBank*>(C)->Inputs()->GetPin(I); }
int32_t Value(TComponent* C) { return static_cast<TUndoBank*>(C)->GetLanes(); }
void Edit(Undo& F, TComponent* C, int32_t AValue) {
  TRZEComponent* box = F.Box(C);
  box->TestCalculateSize();
  TRZEPinListProxy* list = box->GetInnerObjects()->FPinLists->GetItem(0);
  ASSERT_TRUE(list->IsResizable());
  TRZEConfirmProc old = SetRZEConfirm([](const String&) { return true; });
  list->GetLeftSide()->AutoResize(AValue);
  SetRZEConfirm(old);
}
} // namespace boxresize

// A patch bay's "Bypass", 0 at first; the edit is the inspector's write.
namespace bypass {
TComponent* Make(TComponent* ARoot) { return TUndoPatch::Create(ARoot); }
TRZBasicPin* Input(TComponent* C, int32_t I) { return static_cast<TUndoPatch*>(C)->In(I); }
int32_t Value(TComponent* C) { return static_cast<TUndoPatch*>(C)->GetBypass(); }
void Edit(Undo&, TComponent* C, int32_t AValue) {
  Ref<IPropertyEditor> row = CreateMemberEditor(ClassOf<TIntegerPropertyEditor>(), C, nullptr, nullptr, nullptr, "Bypass")
                                 .Query<IPropertyEditor>();
  ASSERT_TRUE(row);
  row->SetStringValue(IntToStr(AValue));
}
} // namespace bypass

const TPartingKind kListCount{"Mixer", listcount::Make, listcount::Input, listcount::Value, 4, listcount::Edit};
const TPartingKind kBoxResize{"Bank", boxresize::Make, boxresize::Input, boxresize::Value, 3, boxresize::Edit};
const TPartingKind kBypass{"Patch", bypass::Make, bypass::Input, bypass::Value, 0, bypass::Edit};

struct TPartingEdit {
  const char* Name;
  const TPartingKind* Kind;
  std::vector<int32_t> Wired; // the inputs fed by Comp1's output
  int32_t After;              // the edited value after the edit
};
void PrintTo(const TPartingEdit& AEdit, std::ostream* AOut) { *AOut << AEdit.Name; }

} // namespace

// An edit that lets several wired pins go is one step however many part:
// lowering a pin list's count in the inspector (the list's new count, then
// the designer's echo), resizing a box's list on the diagram through its
// resize property, and an inspector write whose setter parts the wires
// itself. Undo gives the document before, with the old value and every wire,
// redo the edited one, and a following deletion pushes a step of its own.
class UndoPartingEdits : public Undo, public ::testing::WithParamInterface<TPartingEdit> {};

TEST_P(UndoPartingEdits, AnEditThatPartsSeveralWiresIsOneStep) {
  const TPartingEdit& e = GetParam();
  const TPartingKind& k = *e.Kind;
  TUndoComp* source = Add();
  TComponent* edited = Designer->Add(k.Make, k.Base);
  Graph->ItemModified();
  ASSERT_EQ(k.Value(edited), k.Before);
  for (int32_t i : e.Wired) source->Out()->Connect(k.Input(edited, i));
  Graph->ItemModified();
  const String before = Fresh();
  const int32_t steps = UndoList()->GetCount();
  k.Edit(*this, edited, e.After);
  Graph->ItemModified(); // the designer's echo
  const String after = Fresh();
  ASSERT_EQ(k.Value(edited), e.After);
  EXPECT_FALSE(source->Out()->IsConnected());
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), before);
  EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), after);

  Graph->Undo();
  EXPECT_EQ(Fresh(), before);
  TComponent* back = Root->FindComponent(String(k.Base) + "1");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(k.Value(back), k.Before);
  EXPECT_EQ(Graph->FLinksList->GetCount(), int32_t(e.Wired.size()));
  for (int32_t i : e.Wired) EXPECT_TRUE(Find("Comp1")->Out()->IsConnectedTo(k.Input(back, i))) << i;
  EXPECT_EQ(UndoList()->GetCount(), steps);
  Graph->Redo();
  EXPECT_EQ(Fresh(), after);
  EXPECT_EQ(UndoList()->GetCount(), steps + 1);

  Designer->Delete(Find("Comp1"));
  Graph->ItemModified();
  EXPECT_EQ(UndoList()->GetCount(), steps + 2);
  EXPECT_EQ(Newest(UndoList())->GetKind(), TRZEUndoKind::Delete);
  EXPECT_EQ(Newest(UndoList())->GetStorage()->ToJson(false), after);
}

INSTANTIATE_TEST_SUITE_P(Edits, UndoPartingEdits,
                         ::testing::Values(TPartingEdit{"ListCount4To0FirstTwoWired", &kListCount, {0, 1}, 0},
                                           TPartingEdit{"ListCount4To2LastTwoWired", &kListCount, {2, 3}, 2},
                                           TPartingEdit{"ListCount4To0AllWired", &kListCount, {0, 1, 2, 3}, 0},
                                           TPartingEdit{"ListCount4To0LastTwoWired", &kListCount, {2, 3}, 0},
                                           TPartingEdit{"BoxResize3To1LastTwoWired", &kBoxResize, {1, 2}, 1},
                                           TPartingEdit{"BypassPartingInputs0And1", &kBypass, {0, 1}, 1},
                                           TPartingEdit{"BypassPartingInputs0To2", &kBypass, {0, 1, 2}, 1},
                                           TPartingEdit{"BypassPartingInputs1And2", &kBypass, {1, 2}, 1}),
                         [](const ::testing::TestParamInfo<TPartingEdit>& I) { return std::string(I.param.Name); });

TEST_F(Undo, TheSnapshotIsRefreshedAfterADisconnectionOnlyWhenNothingElseIsGoingOn) {
  TUndoComp* a = Add();
  struct TCase {
    const char* Name;
    bool FromConnect, DontUndo, Update, Loading, Preview;
    bool Refreshed;
  };
  const TCase cases[] = {
      {"a user's disconnection", false, false, false, false, false, true},
      {"part of a connection", true, false, false, false, false, false},
      {"its component is being destroyed", false, true, false, false, false, false},
      {"during an update", false, false, true, false, false, false},
      {"while loading", false, false, false, true, false, false},
      {"of a preview pin", false, false, false, false, true, false},
  };
  Ref<TRZBasicPin> preview = MakePin(ptSource, a, nullptr, "Preview");
  preview->SetPreviewPin(true);
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    Ref<IJsonElement> last = Graph->GetJsonStorage();
    if (k.Update) Graph->BeginUpdate();
    if (k.Loading) ++Graph->FInLoadingLevel;
    Graph->Disconnected(k.Preview ? preview.Get() : a->Out(), k.FromConnect, k.DontUndo);
    if (k.Loading) --Graph->FInLoadingLevel;
    if (k.Update) Graph->EndUpdate();
    EXPECT_EQ(Graph->GetCurrentSnapshot() != last, k.Refreshed);
  }
}

TEST_F(Undo, AConnectionGestureRecordsOneStepFromTheLastSnapshot) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  Ref<IJsonElement> before = Graph->GetCurrentSnapshot();
  int32_t steps = UndoList()->GetCount();
  TRZEPinProxyPoint* out = Graph->GetPinPointFromObject(a->Out());
  TRZEPinProxyPoint* in = Graph->GetPinPointFromObject(b->In());
  Graph->FConnectingPoints->Add(out);
  EXPECT_FALSE(Graph->TestEndLink(out, false)); // onto itself: refused, nothing recorded, still connecting
  EXPECT_EQ(UndoList()->GetCount(), steps);
  EXPECT_TRUE(Graph->InConnecting());
  ASSERT_TRUE(Graph->TestEndLink(in, false));
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  Ref<IRZEUndoStorageItem> step = Newest(UndoList());
  EXPECT_EQ(step->GetKind(), TRZEUndoKind::Connect);
  EXPECT_EQ(step->GetCaption(), "Connect");
  EXPECT_EQ(step->GetIconBitmap(), Graph->FDrawResources.FConnectBitmap);
  EXPECT_EQ(step->GetStorage(), before);
  EXPECT_FALSE(Graph->InConnecting());
  EXPECT_FALSE(Graph->GetCurrentSnapshot()->Equals(before.Get()));
  // Several at once name their number.
  Graph->GetJsonStorage();
  Find("Comp1")->SetGain(4);
  Graph->EndConnectMultiple(3);
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Connect - 3");
  Graph->EndConnectMultiple(1);
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Connect");
  steps = UndoList()->GetCount();
  Graph->EndConnectMultiple(2); // nothing changed since: refused
  EXPECT_EQ(UndoList()->GetCount(), steps);
}

TEST_F(Undo, ABoxCreatedAtAPointIsTheBaseOfTheNextConnectionsStep) {
  TUndoComp* a = Add();
  auto* b = static_cast<TUndoComp*>(Graph->CreateComponentAt(GetClassTypeInfo(TUndoComp::ClassInfo()), 200, 40, false));
  ASSERT_NE(b, nullptr);
  const String name = b->Name();
  const TPoint placed = Box(b)->GetPosition();
  const int32_t steps = UndoList()->GetCount();
  Graph->FConnectingPoints->Add(Graph->GetPinPointFromObject(a->Out()));
  ASSERT_TRUE(Graph->TestEndLink(Graph->GetPinPointFromObject(b->In()), false));
  ASSERT_EQ(UndoList()->GetCount(), steps + 1) << "the connection's step was dropped";
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Connect");
  Graph->Undo(); // only the wire goes
  ASSERT_NE(Find(name), nullptr);
  EXPECT_FALSE(Find(name)->In()->IsConnected());
  EXPECT_EQ(Box(Find(name))->GetPosition(), placed);
}

// The arranged diagram is the base of the next step: a wire drawn after
// Arrange Filters is a step of its own, and undoing it keeps the arrangement.
TEST_F(Undo, AnArrangeIsTheBaseOfTheNextConnectionsStep) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  Box(a)->SetPosition({400, 200});
  Box(b)->SetPosition({16, 16});
  Graph->GetJsonStorage();
  const int32_t steps = UndoList()->GetCount();
  Graph->ArrangeFilters(true);
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Arrange");
  const TPoint arrangedA = Box(a)->GetPosition(), arrangedB = Box(b)->GetPosition();
  ASSERT_NE(arrangedA, (TPoint{400, 200}));
  const String nameA = a->Name(), nameB = b->Name();
  Graph->FConnectingPoints->Add(Graph->GetPinPointFromObject(a->Out()));
  ASSERT_TRUE(Graph->TestEndLink(Graph->GetPinPointFromObject(b->In()), false));
  ASSERT_EQ(UndoList()->GetCount(), steps + 2) << "the connection's step was dropped";
  EXPECT_EQ(Newest(UndoList())->GetCaption(), "Connect");
  Graph->Undo(); // only the wire goes
  ASSERT_NE(Find(nameA), nullptr);
  ASSERT_NE(Find(nameB), nullptr);
  EXPECT_FALSE(Find(nameB)->In()->IsConnected());
  EXPECT_EQ(Box(Find(nameA))->GetPosition(), arrangedA);
  EXPECT_EQ(Box(Find(nameB))->GetPosition(), arrangedB);
}

// The diagram after a deletion of the selection (the Delete key, Cut) is the
// base of the next step: undoing a wire drawn next brings nothing deleted back.
TEST_F(Undo, ADeletedSelectionIsTheBaseOfTheNextConnectionsStep) {
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  TUndoComp* c = Add();
  const String nameA = a->Name(), nameB = b->Name(), nameC = c->Name();
  Graph->GetJsonStorage();
  const int32_t steps = UndoList()->GetCount();
  Graph->FSelectedObjects->Add(Box(c));
  ASSERT_TRUE(Graph->DeleteSelectionAsStep(TRZEUndoKind::Delete, "Delete", [&] {
    Graph->FSelectedObjects->Clear();
    Designer->Delete(c);
  }));
  ASSERT_EQ(Find(nameC), nullptr);
  ASSERT_EQ(UndoList()->GetCount(), steps + 1);
  Graph->FConnectingPoints->Add(Graph->GetPinPointFromObject(a->Out()));
  ASSERT_TRUE(Graph->TestEndLink(Graph->GetPinPointFromObject(b->In()), false));
  ASSERT_EQ(UndoList()->GetCount(), steps + 2) << "the connection's step was dropped";
  Graph->Undo(); // only the wire goes
  EXPECT_FALSE(Find(nameB)->In()->IsConnected());
  EXPECT_EQ(Find(nameC), nullptr) << "undoing the wire brought the deleted component back";
}

TEST_F(Undo, ADragRecordsAMoveEvenWhenTheGridKeepsTheBoxAndRefreshesTheSnapshotOnlyWhenItMoved) {
  TUndoComp* a = Add();
  TRZEComponent* box = Box(a);
  box->SetPosition({96, 48});
  Graph->GetJsonStorage();
  Graph->FSelectedObjects->Add(box);
  struct TCase {
    TPoint Offset;
    TPoint Position;
    int32_t Steps;
  };
  for (TCase k : {TCase{{0, 0}, {96, 48}, 0}, TCase{{8, 0}, {112, 48}, 1}, TCase{{3, 0}, {112, 48}, 1}}) {
    SCOPED_TRACE(k.Offset.X);
    int32_t steps = UndoList()->GetCount();
    Ref<IJsonElement> last = Graph->GetCurrentSnapshot();
    Graph->FOffset = k.Offset;
    Graph->MoveSelected(k.Offset, {});
    EXPECT_EQ(box->GetPosition(), k.Position);
    EXPECT_EQ(Graph->FOffset, (TPoint{0, 0}));
    EXPECT_EQ(UndoList()->GetCount() - steps, k.Steps);
    EXPECT_EQ(Graph->GetCurrentSnapshot()->ToJson(false), Document());
    static_cast<void>(last);
  }
  Graph->Undo();
  Graph->Undo();
  EXPECT_EQ(Box(Find("Comp1"))->GetPosition(), (TPoint{96, 48}));
  Graph->FSelectedObjects->Clear();
}

// ---------------------------------------------------------------------------
// The thumbnail and the icons

TEST_F(Undo, TheThumbnailIs150WideItsHeightIsCappedAndItChangesNothing) {
  struct TCase {
    int32_t Width, Height;
    TSize Size;
  };
  for (TCase k : {TCase{320, 320, {150, 150}}, TCase{640, 320, {150, 75}}, TCase{320, 333, {150, 156}},
                  TCase{300, 2000000, {150, RZEMaxThumbnailHeight}}, TCase{0, 5, {150, 1}}})
    EXPECT_EQ(RZEThumbnailSize(k.Width, k.Height), k.Size) << k.Width << " x " << k.Height;

  TUndoComp* a = Add();
  TUndoComp* b = Add();
  Box(a)->SetPosition({0, 0});
  Box(b)->SetPosition({0, 4000}); // a drawing taller than ten times its width
  TPoint where = Box(b)->GetPosition();
  Graph->FNeedsModify = true;
  Graph->ClearModified();
  Graph->FNeedsModify = true;
  CXBitmap tall = Graph->GetSnapshotBitmap();
  EXPECT_EQ(tall->GetWidth(), 150);
  EXPECT_EQ(tall->GetHeight(), RZEMaxThumbnailHeight);
  EXPECT_EQ(Box(b)->GetPosition(), where); // the pending size calculation moves no box
  EXPECT_TRUE(Graph->FNeedsModify);         // and a due modification stays due
  EXPECT_FALSE(Graph->IsModified());
  EXPECT_EQ(Graph->GetCurrentSnapshotBitmap(), tall);
  // The whole drawing is in it, drawn smaller: 352 x 4320 at 1500 / 4320 puts the far box at rows 1389 to 1411.
  auto inked = [&](int32_t ATop, int32_t ABottom) {
    for (int32_t y = ATop; y < ABottom; ++y)
      for (int32_t x = 3; x < 30; ++x)
        if ((tall->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
    return false;
  };
  EXPECT_TRUE(inked(1392, 1408));
  EXPECT_FALSE(inked(1300, 1380));

  // No drag shadow, wire being drawn or rubber band.
  Box(b)->SetPosition({400, 0});
  Graph->GetDrawingSize();
  Graph->FNeedsModify = false;
  CXBitmap plain = Graph->GetSnapshotBitmap();
  Graph->FSelectedObjects->Add(Box(a));
  CXBitmap selected = Graph->GetSnapshotBitmap();
  Graph->FOffset = {64, 64};
  Graph->FInRectSelection = true;
  Graph->FMouseOffsetNoGrid = {200, 200};
  CXBitmap overlays = Graph->GetSnapshotBitmap();
  Graph->FOffset = {};
  Graph->FInRectSelection = false;
  Graph->FSelectedObjects->Clear();
  auto same = [](const CXBitmap& A, const CXBitmap& B) {
    return A->GetWidth() == B->GetWidth() && A->GetHeight() == B->GetHeight() &&
           std::memcmp(A->Scan0(), B->Scan0(), size_t(A->Stride() * A->GetHeight())) == 0;
  };
  EXPECT_FALSE(same(plain, selected)); // the selection shows
  EXPECT_TRUE(same(selected, overlays));
}

// A write (a save, a round trip) draws no thumbnail: it marks one due. Each
// step still carries the picture of its own state, the same pixels the
// thumbnail of that state is drawn with, and a saved file holds the document
// alone, as ever.
TEST_F(Undo, AWriteDrawsNoThumbnailAndEachStepCarriesThePictureOfItsState) {
  auto same = [](const CXBitmap& A, const CXBitmap& B) {
    return A && B && A->GetWidth() == B->GetWidth() && A->GetHeight() == B->GetHeight() &&
           std::memcmp(A->Scan0(), B->Scan0(), size_t(A->Stride() * A->GetHeight())) == 0;
  };
  TUndoComp* a = Add();
  TUndoComp* b = Add();
  Box(a)->SetPosition({0, 0});
  Box(b)->SetPosition({320, 160});
  Graph->GetDrawingSize();
  ViewPass();
  const CXBitmap start = Graph->GetCurrentSnapshotBitmap();
  ASSERT_FALSE(Graph->FNeedsSnapshot);

  // Written (and saved) twice: no picture drawn, one due; asked for, it is the same picture.
  const String dir = ::testing::TempDir() + "kv_thumb_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  ASSERT_TRUE(files->Save("P", dir + "/u.rzx"));
  const Ref<IJsonElement> document = Graph->GetCurrentSnapshot();
  EXPECT_TRUE(Graph->FNeedsSnapshot);
  std::ifstream in(dir + "/u.rzx", std::ios::binary);
  const String text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(text, TRZEJsonGraphPersistance::SaveToText("P", document.Get()));
  Graph->GetJsonStorage();
  const CXBitmap asked = Graph->GetCurrentSnapshotBitmap();
  EXPECT_NE(asked, start); // drawn now
  EXPECT_TRUE(same(asked, start));
  EXPECT_FALSE(Graph->FNeedsSnapshot);

  // Each kind of step with the picture of the state it holds.
  struct TCase {
    const char* Name;
    bool After; // the picture of the state after the change (a property step's)
    std::function<void()> Prepare, Do;
  };
  const TCase cases[] = {
      {"a move (the state before it)", false, [&] { Graph->FSelectedObjects->Add(Box(a)); },
       [&] {
         Graph->MoveSelected({64, 32}, {});
         Graph->FSelectedObjects->Clear();
       }},
      // Right after the move: the snapshot the move left, and its picture.
      {"a connection (the snapshot before it)", false, [] {},
       [&] {
         Graph->FConnectingPoints->Add(Graph->GetPinPointFromObject(a->Out()));
         ASSERT_TRUE(Graph->TestEndLink(Graph->GetPinPointFromObject(b->In()), false));
       }},
      {"a property (the state after it)", true, [] {}, [&] {
         a->SetGain(9);
         Graph->ItemModified();
       }},
  };
  // The picture of the diagram as it stands, drawn on its own (a due one stays due).
  auto look = [&] {
    const bool due = Graph->FNeedsSnapshot;
    const CXBitmap picture = Graph->GetSnapshotBitmap();
    Graph->FNeedsSnapshot = due;
    return picture;
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    k.Prepare();
    const CXBitmap before = look();
    const int32_t steps = UndoList()->GetCount();
    k.Do();
    if (HasFatalFailure()) return;
    EXPECT_EQ(UndoList()->GetCount(), steps + 1);
    const CXBitmap after = look();
    if (!k.After) {
      EXPECT_FALSE(same(before, after)); // the change shows
    }
    const CXBitmap carried = Newest(UndoList())->GetSnapshotBitmap();
    EXPECT_TRUE(same(carried, k.After ? after : before));
  }
  // Undo: the redo step carries the picture of the state it leaves, its new wire routed
  // (the routing worker's end marks a new picture due).
  ASSERT_TRUE(Graph->WaitForRouting(kKVWaitMs));
  const CXBitmap left = Graph->GetSnapshotBitmap();
  Graph->GetJsonStorage();
  Graph->Undo();
  EXPECT_TRUE(same(Newest(RedoList())->GetSnapshotBitmap(), left));
}

TEST_F(Undo, ALoadMarksTheThumbnailDueAndTheNextViewPassDrawsIt) {
  Add();
  CXBitmap old = Graph->GetCurrentSnapshotBitmap();
  Graph->LoadFromJsonStorage(Graph->GetJsonStorage(), dmDesign);
  EXPECT_TRUE(Graph->FNeedsSnapshot);
  CXBitmap canvas(TCXBitmap::Create(400, 400, PixelFormat32bppARGB));
  CXGraphics g(TCXGraphics::Create(CXImage(canvas.Get())));
  Graph->BeginDraw(true, true);
  while (!Graph->Draw(g, {0, 0, 400, 400}, true, true, true, true, true)) {
  }
  EXPECT_FALSE(Graph->FNeedsSnapshot);
  EXPECT_NE(Graph->GetCurrentSnapshotBitmap(), old);
}

// A property step does not draw its thumbnail: it takes the graph's next one,
// the picture of the state after the change.
TEST_F(Undo, APropertyStepTakesTheNextThumbnailDrawn) {
  TUndoComp* a = Add();
  Graph->GetCurrentSnapshotBitmap();
  auto due = [](const Ref<IRZEUndoStorageItem>& AStep) {
    return static_cast<TRZEUndoStorageItem*>(AStep->GetInstance())->IsThumbnailDue();
  };
  // The next pass of a view draws it.
  a->SetGain(3);
  Graph->ItemModified();
  Ref<IRZEUndoStorageItem> first = Newest(UndoList());
  EXPECT_TRUE(due(first));
  EXPECT_TRUE(Graph->FNeedsSnapshot);
  ViewPass();
  EXPECT_FALSE(due(first));
  EXPECT_FALSE(Graph->FNeedsSnapshot);
  EXPECT_EQ(first->GetSnapshotBitmap(), Graph->GetCurrentSnapshotBitmap());
  // Asked for before any pass, the step has it drawn then.
  a->SetGain(4);
  Graph->ItemModified();
  Ref<IRZEUndoStorageItem> second = Newest(UndoList());
  CXBitmap picture = second->GetSnapshotBitmap();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetWidth(), RZEThumbnailWidth);
  EXPECT_FALSE(due(second));
  EXPECT_EQ(picture, Graph->GetCurrentSnapshotBitmap());
  // A second change before any pass: the waiting step is given its picture first.
  a->SetGain(5);
  Graph->ItemModified();
  Ref<IRZEUndoStorageItem> third = Newest(UndoList());
  a->SetGain(6);
  Graph->ItemModified();
  EXPECT_FALSE(due(third));
  EXPECT_TRUE(third->GetSnapshotBitmap());
  EXPECT_TRUE(due(Newest(UndoList())));
  // Undo takes the picture of the state it leaves.
  Graph->Undo();
  EXPECT_EQ(GainOf("Comp1"), 5);
  EXPECT_TRUE(Newest(RedoList())->GetSnapshotBitmap());
  // A step that outlives its graph gets an empty picture of the thumbnail's width.
  Graph->Redo();
  a = Find("Comp1");
  a->SetGain(7);
  Graph->ItemModified();
  Ref<IRZEUndoStorageItem> kept = Newest(UndoList());
  ASSERT_TRUE(due(kept));
  Graph = nullptr;
  EXPECT_FALSE(due(kept));
  ASSERT_TRUE(kept->GetSnapshotBitmap());
  EXPECT_EQ(kept->GetSnapshotBitmap()->GetWidth(), RZEThumbnailWidth);
}

TEST_F(Undo, TheUndoIconsComeFromThePackagesImageListAtTheirIndexes) {
  TCustomImageList* list = RZECreateUndoImageList(nullptr);
  ASSERT_EQ(list->Count(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    CXImage image = list->Image(i);
    ASSERT_TRUE(image);
    bool drawn = false;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) drawn = drawn || (image->GetPixel(x, y) >> 24) != 0;
    EXPECT_TRUE(drawn) << i;
  }
  Ref<TRZEGraph> graph(TRZEGraph::Create("UnitB.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                         list, true, true));
  const TRZEDrawResources& r = graph->FDrawResources;
  const std::pair<const CXBitmap*, int32_t> icons[] = {{&r.FArrangeBitmap, uiArrange},
                                                       {&r.FMultiSelectBitmap, uiMultiSelect},
                                                       {&r.FDispatcherBitmap, uiDispatcher},
                                                       {&r.FConnectBitmap, uiConnect},
                                                       {&r.FDisconnectBitmap, uiDisconnect},
                                                       {&r.FResizeBitmap, uiResize}};
  for (const auto& [icon, index] : icons) {
    ASSERT_EQ((*icon)->GetWidth(), 16);
    CXImage image = list->Image(index);
    EXPECT_EQ(std::memcmp((*icon)->Scan0(), image->Scan0(), 16 * 16 * 4), 0) << index;
  }
  graph = nullptr;
  list->Free();
  // Without a list: empty 16 x 16 pictures.
  EXPECT_EQ(Graph->FDrawResources.FConnectBitmap->GetWidth(), 16);
  EXPECT_EQ(Graph->FDrawResources.FConnectBitmap->GetPixel(8, 8), 0u);
}

} // namespace diagramtest
} // namespace Korvane
