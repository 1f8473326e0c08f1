// Run and debug of a diagram inside the editor: a signal generator, a
// low-pass filter and a logger of the signal package, joined by wires, on
// the master clock driven by hand. The test executable stands for the IDE,
// which loads the component packages beside the editor package; the editor
// package itself never links them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "DiagramTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "RZEditorStorage.h"
#include "WaitTestSupport.h"
#include "WYClockGen.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

namespace Korvane {
namespace diagramtest {

// Stands for a component that needs a device while it runs: it raises while
// it is made, while its property is read, or when loading ends, outside the
// designer only.
enum TRunFault : uint8_t { rfNone, rfMade, rfProperty, rfLoaded };
class TRunDevice : public TLockComponent {
  KV_CLASS_INLINE(TRunDevice, TLockComponent)
public:
  explicit TRunDevice(TComponent* AOwner) : TLockComponent(AOwner) {
    if (Fault == rfMade && !Designing()) throw Exception("the device cannot be opened");
  }
  int32_t GetChannel() const { return FChannel; }
  void SetChannel(int32_t AValue) {
    if (Fault == rfProperty && !Designing()) throw Exception("the channel cannot be opened");
    FChannel = AValue;
  }
  void Loaded() override {
    TLockComponent::Loaded();
    if (Fault == rfLoaded && !Designing()) throw Exception("the device went away");
  }
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  static inline TRunFault Fault = rfNone;

private:
  int32_t FChannel = 0;
};
KV_PUBLISHED(TRunDevice) { Published.Property("Channel", &TRunDevice::GetChannel, &TRunDevice::SetChannel); }

struct DiagramRun : ::testing::Test {
  static void SetUpTestSuite() {
    static bool once = [] {
      RegisterClasses({ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>(), ClassOf<TRunDevice>()});
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    ASSERT_FALSE(TSMediaMasterClock::Running()) << "a clock generator of another test is still alive";
    TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(FTime));
    StartCount = RZEObjectCount;
    String templ = ::testing::TempDir() + "kv_diagram_run_XXXXXX";
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Root->SetDesigning(true, false);
    Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true, nullptr,
                                                     [this](TComponent*) { ++Created; }));
    Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
  }
  void TearDown() override {
    TRunDevice::Fault = rfNone;
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    ProcessMainThreadExecuteQueueAll(); // own clocks are released on the main thread
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    TSMediaMasterClock::SetTimeSource(nullptr);
    std::filesystem::remove_all(Dir);
    EXPECT_EQ(RZEObjectCount, StartCount);
  }

  template <class T> T* Add(const String& ABase) {
    return static_cast<T*>(Designer->Add([](TComponent* R) { return T::Create(R); }, ABase));
  }
  // SignalGen1 -> LowPass1 -> Logger1 (writing into the test's folder).
  void BuildChain() {
    auto* gen = Add<TWYSignalGen>("SignalGen");
    auto* filter = Add<TWYLowPass>("LowPass");
    auto* logger = Add<TWYLogger>("Logger");
    gen->SetSampleRate(8000);
    gen->SetBufferSize(80);
    gen->SetAmplitude(2);
    logger->SetFileName(TAttributedFileName(LogFile()));
    ASSERT_TRUE(gen->OutputPin()->Connect(filter->InputPin()));
    ASSERT_TRUE(filter->OutputPin()->Connect(logger->InputPin()));
    Graph->FProxiesList.GetComponentProxy(filter, false)->SetPosition({240, 80});
  }
  template <class T> T* Find(const String& AName) { return dynamic_cast<T*>(Root->FindComponent(AName)); }
  TPoint BoxPosition(const String& AName) {
    TRZEComponent* box = Graph->FProxiesList.GetComponentProxy(Root->FindComponent(AName), false);
    return box ? box->GetPosition() : TPoint{-1, -1};
  }
  String Document() { return Graph->GetJsonStorage()->ToJson(false); }
  String LogFile() const { return Dir + "/chain.bin"; }
  int64_t LogSize() const {
    struct stat st{};
    return ::stat(LogFile().c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
  }
  // Steps the clock by 1 ms (main-thread queue drained) until the logger of the diagram wrote something.
  bool RunUntilLogged() {
    return KVWaitUntil(
        [&] {
          auto* logger = Find<TWYLogger>("Logger1");
          return logger && logger->Logged() > 0;
        },
        [&] {
          FTime->AdvanceMs(1);
          ProcessMainThreadExecuteQueueAll();
        });
  }
  void Ticks(int32_t AMs) {
    for (int32_t i = 0; i < AMs; ++i) {
      FTime->AdvanceMs(1);
      ProcessMainThreadExecuteQueueAll();
    }
  }
  bool AllDesigning() {
    for (int32_t i = 0; i < Root->ComponentCount(); ++i)
      if (!Root->Components(i)->ComponentState().Contains(csDesigning)) return false;
    return Root->ComponentState().Contains(csDesigning);
  }
  bool Wired() {
    auto* gen = Find<TWYSignalGen>("SignalGen1");
    auto* filter = Find<TWYLowPass>("LowPass1");
    auto* logger = Find<TWYLogger>("Logger1");
    return gen && filter && logger && gen->OutputPin()->IsConnectedTo(filter->InputPin()) &&
           filter->OutputPin()->IsConnectedTo(logger->InputPin());
  }

  Ref<TManualTimeSource> FTime{TManualTimeSource::Create()};
  int32_t StartCount = 0;
  String Dir;
  TDataModule* Root = nullptr;
  Ref<TTestDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<String> Errors;
  // Components the graph made while loading.
  int32_t Created = 0;
};

// Running re-creates the components from the design snapshot without the
// design flag: the generator starts and buffers travel the wires to the
// logger. Stopping loads the design again: designing components, the same
// document, nothing running.
TEST_F(DiagramRun, BuffersReachTheSinkWhileRunningAndStoppingRestoresTheDesign) {
  BuildChain();
  Graph->ClearModified();
  const String design = Document();
  EXPECT_NE(design.find("\"Links\":[\"LowPass1.InputPin\"]"), String::npos) << design;
  Ticks(50);
  EXPECT_EQ(LogSize(), -1) << "nothing runs in the designer";
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "run");
    const int32_t created = Created;
    Graph->StartExecution(debug);
    EXPECT_EQ(Graph->GetMode(), debug ? dmDebug : dmExecute);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(Root->ComponentCount(), 3);
    EXPECT_EQ(Created, created + 3) << "made anew from the snapshot";
    EXPECT_FALSE(Root->ComponentState().Contains(csDesigning));
    EXPECT_FALSE(Find<TWYSignalGen>("SignalGen1")->ComponentState().Contains(csDesigning));
    EXPECT_TRUE(Wired());
    EXPECT_EQ(Find<TWYSignalGen>("SignalGen1")->Amplitude(), 2);
    EXPECT_EQ(BoxPosition("LowPass1"), (TPoint{240, 80}));
    ASSERT_TRUE(RunUntilLogged()) << "no buffer reached the logger";
    EXPECT_TRUE(TSMediaMasterClock::Running());

    Graph->StopExecution();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(Graph->GetMode(), dmDesign);
    EXPECT_TRUE(AllDesigning());
    EXPECT_TRUE(Wired());
    EXPECT_EQ(Document(), design);
    EXPECT_FALSE(Graph->IsModified());
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    const int64_t logged = LogSize();
    EXPECT_GT(logged, 0);
    Ticks(50);
    EXPECT_EQ(LogSize(), logged) << "nothing runs once stopped";
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// What is changed while debugging (a property, a box's place) stays when
// debugging stops; what is changed while running does not.
TEST_F(DiagramRun, DebuggingKeepsAnEditAndRunningDoesNot) {
  BuildChain();
  const String design = Document();
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "run");
    const TPoint placed = BoxPosition("Logger1");
    Graph->StartExecution(debug);
    ASSERT_TRUE(RunUntilLogged());
    Find<TWYSignalGen>("SignalGen1")->SetAmplitude(0.25);
    Graph->FProxiesList.GetComponentProxy(Find<TWYLogger>("Logger1"), false)->SetPosition({480, 160});
    Graph->StopExecution();
    EXPECT_EQ(Graph->GetMode(), dmDesign);
    EXPECT_EQ(Find<TWYSignalGen>("SignalGen1")->Amplitude(), debug ? 0.25 : 2);
    EXPECT_EQ(BoxPosition("Logger1"), debug ? (TPoint{480, 160}) : placed);
    EXPECT_TRUE(Wired());
    if (!debug) {
      EXPECT_EQ(Document(), design);
    }
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// The transitions: a start in the current mode and a stop in design do
// nothing (no reload, no snapshot); debugging switches to running without a
// stop, and the stop then restores what debugging reached; undo is left alone.
TEST_F(DiagramRun, TransitionsBetweenDesignDebugAndRun) {
  BuildChain();
  const int32_t undo = Graph->GetUndoList()->GetCount();
  Ref<IJsonElement> snapshot = Graph->GetJsonStorage();
  Graph->StopExecution();
  EXPECT_EQ(Graph->GetCurrentSnapshot().Get(), snapshot.Get()) << "no snapshot taken in design";
  EXPECT_EQ(Created, 0) << "nothing loaded in design";

  Graph->StartExecution(false);
  ASSERT_TRUE(RunUntilLogged());
  const int32_t created = Created;
  const int64_t logged = Find<TWYLogger>("Logger1")->Logged();
  Graph->StartExecution(false);
  EXPECT_EQ(Created, created) << "the second start does nothing";
  EXPECT_GE(Find<TWYLogger>("Logger1")->Logged(), logged) << "the same logger goes on";
  EXPECT_EQ(Graph->GetMode(), dmExecute);
  Graph->StopExecution();

  Graph->StartExecution(true);
  Find<TWYSignalGen>("SignalGen1")->SetFrequency(440);
  Graph->StartExecution(false);
  EXPECT_EQ(Graph->GetMode(), dmExecute);
  EXPECT_FALSE(Find<TWYSignalGen>("SignalGen1")->ComponentState().Contains(csDesigning));
  EXPECT_EQ(Find<TWYSignalGen>("SignalGen1")->Frequency(), 440);
  ASSERT_TRUE(RunUntilLogged());
  Find<TWYSignalGen>("SignalGen1")->SetFrequency(880);
  Graph->StopExecution();
  EXPECT_EQ(Graph->GetMode(), dmDesign);
  EXPECT_EQ(Find<TWYSignalGen>("SignalGen1")->Frequency(), 440) << "the state reached while debugging";
  EXPECT_TRUE(AllDesigning());
  EXPECT_EQ(Graph->GetUndoList()->GetCount(), undo);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A stop gives back the modified flag of what it loads again. Debugging
// straight into a run takes the debugged state as the design the stop loads,
// so an edit made while debugging still asks to be saved after the run's
// stop, and a save made while debugging leaves it saved. The stop gave the
// flag of before the debug run: the edit was there, unmodified, and closing
// the IDE lost it without a question.
TEST_F(DiagramRun, TheFlagOfTheDebuggedStateOutlivesARunStartedFromIt) {
  BuildChain();
  struct TCase {
    bool ModifiedBefore, SavedWhileDebugging;
  };
  for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(c.ModifiedBefore ? "modified, then saved while debugging" : "saved, then edited while debugging");
    if (c.ModifiedBefore) Graph->SetModified();
    else Graph->ClearModified();
    Graph->StartExecution(true);
    Find<TWYSignalGen>("SignalGen1")->SetAmplitude(c.ModifiedBefore ? 0.5 : 0.25);
    Graph->ItemModified(); // as the inspector's write does
    EXPECT_TRUE(Graph->IsModified());
    if (c.SavedWhileDebugging) Graph->ClearModified();
    Graph->StartExecution(false);
    ASSERT_EQ(Graph->GetMode(), dmExecute);
    EXPECT_EQ(Graph->IsModified(), !c.SavedWhileDebugging);
    Graph->StopExecution();
    EXPECT_EQ(Graph->GetMode(), dmDesign);
    EXPECT_EQ(Find<TWYSignalGen>("SignalGen1")->Amplitude(), c.ModifiedBefore ? 0.5 : 0.25);
    EXPECT_EQ(Graph->IsModified(), !c.SavedWhileDebugging);
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A component that raises while it is loaded for a run (made, its property
// read, or told that loading ended) takes the diagram back to the design: the
// same document in dmDesign, a message, nothing running; a stop afterwards
// has nothing to restore and takes no snapshot of a broken state.
TEST_F(DiagramRun, AComponentThatRaisesWhileLoadingLeavesTheDesignIntact) {
  BuildChain();
  auto* device = Add<TRunDevice>("Device");
  device->SetChannel(5);
  Graph->FProxiesList.GetComponentProxy(device, false)->SetPosition({64, 320});
  Graph->ClearModified();
  const String design = Document();
  struct TCase {
    TRunFault Fault;
    bool Debug;
  };
  for (const TCase& k : {TCase{rfMade, true}, TCase{rfProperty, true}, TCase{rfLoaded, true}, TCase{rfMade, false},
                         TCase{rfProperty, false}, TCase{rfLoaded, false}}) {
    SCOPED_TRACE(testing::Message() << "fault " << int(k.Fault) << (k.Debug ? " debug" : " run"));
    Errors.clear();
    TRunDevice::Fault = k.Fault;
    Graph->StartExecution(k.Debug);
    EXPECT_EQ(Graph->GetMode(), dmDesign);
    ASSERT_FALSE(Errors.empty());
    EXPECT_NE(Errors.back().find("could not start"), String::npos) << Errors.back();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
    EXPECT_TRUE(AllDesigning());
    EXPECT_EQ(Root->ComponentCount(), 4);
    ASSERT_NE(Find<TRunDevice>("Device1"), nullptr);
    EXPECT_EQ(Find<TRunDevice>("Device1")->GetChannel(), 5);
    EXPECT_EQ(BoxPosition("Device1"), (TPoint{64, 320}));
    EXPECT_TRUE(Wired());
    EXPECT_EQ(Document(), design);
    EXPECT_FALSE(Graph->IsModified());
    TRunDevice::Fault = rfNone;
    size_t reported = Errors.size();
    Graph->StopExecution();
    EXPECT_EQ(Errors.size(), reported);
    EXPECT_EQ(Document(), design);
  }
  // Without the fault the same diagram runs.
  Graph->StartExecution(true);
  EXPECT_EQ(Graph->GetMode(), dmDebug);
  ASSERT_TRUE(RunUntilLogged());
  Graph->StopExecution();
  EXPECT_EQ(Document(), design);
}

} // namespace diagramtest
} // namespace Korvane
