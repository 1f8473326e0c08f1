// The demo diagrams of Demos/: each is what the diagram editor's own save
// code writes for a small diagram built here (KV_UPDATE_DEMOS=1 writes them
// again); each committed file loads into a fresh graph and saves to the same
// bytes, and jq reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagramTestSupport.h"
#include "KRLed.h"
#include "KRSegmentIndicator.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "PXClockGen.h"
#include "QBFlipFlops.h"
#include "RZPinList.h"
#include "RZEditorPersistence.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

namespace Korvane {
namespace {

using diagramtest::TTestDesigner;

const char* const DemoProduct = "Pinlace Studio";
const char* const DemoRootName = "__PinlaceRootUnit__";

// A form unit's edit root: the graph's "Type" is "Form".
class TDemoForm : public TDataModule, public IRZETypeName {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TDemoForm, TDataModule, IRZETypeName)
public:
  using TDataModule::TDataModule;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TDataModule::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  String GetTypeName() override { return "Form"; }
};

// The edited diagram: the root, its designer and root graph, and the form units' parts.
struct TDemoUnit {
  TDemoUnit() : Root(TDataModule::Create(nullptr)) {
    Root->SetName(DemoRootName);
    Root->SetDesigning(true, false);
    Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    Graph->SetOnError([this](String A) { Errors += A + "\n"; });
    Current = this;
  }
  ~TDemoUnit() {
    Current = nullptr;
    for (auto& f : Forms) f->Graph->ClearDiagram();
    Graph->ClearDiagram();
    Graph = nullptr;
    Forms.clear();
    Designer = nullptr;
    FreeObject(Root);
  }
  // A new form unit as the IDE's "Form" factory makes one.
  Ref<IRZEGraph> AddForm() {
    auto& f = *Forms.emplace_back(std::make_unique<TForm>());
    f.Root = TDemoForm::Create(nullptr);
    f.Root->SetName("Form" + IntToStr(static_cast<int32_t>(Forms.size())));
    f.Designer = Ref<TTestDesigner>(TTestDesigner::Create(f.Root));
    f.Graph = Ref<TRZEGraph>(TRZEGraph::Create(f.Root->Name(), nullptr, Ref<IRZEDesignerInterface>(f.Designer.Get()),
                                               nullptr, nullptr, true, true));
    Ref<IRZEGraph> graph(f.Graph.Get());
    Graph->GetSubGraphs()->Add(graph);
    return graph;
  }
  template <class T> T* Add(const String& ABase, TPoint APosition) {
    TComponentState state;
    state.Include(csDesigning);
    auto* c = static_cast<T*>(Designer->Add(
        [&](TComponent* R) {
          TComponentCreationScope scope(state);
          return T::Create(R);
        },
        ABase));
    Graph->FProxiesList.GetComponentProxy(c, false)->SetPosition(APosition);
    return c;
  }
  Ref<IRZEGraphPersistance> Files() {
    return Ref<IRZEGraphPersistance>(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  }

  struct TForm {
    TDemoForm* Root = nullptr;
    Ref<TTestDesigner> Designer;
    Ref<TRZEGraph> Graph;
    ~TForm() {
      Graph = nullptr;
      Designer = nullptr;
      if (Root) FreeObject(Root);
    }
  };
  TDataModule* Root;
  Ref<TTestDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<std::unique_ptr<TForm>> Forms;
  String Errors;
  static inline TDemoUnit* Current = nullptr;
};

// The demos and how each is built.
struct TDemo {
  const char* File;
  void (*Build)(TDemoUnit&);
};

const TDemo Demos[] = {
    {"Empty.rzx", [](TDemoUnit&) {}},
    {"FormUnit.rzx", [](TDemoUnit& U) { U.AddForm(); }},
    // A tone through the low pass into a raw file of eight blocks; the
    // logger's progress goes to a state dispatcher.
    {"SignalChain.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(8000);
       gen->SetBufferSize(256);
       gen->SetFrequency(440);
       auto* lp = U.Add<TWYLowPass>("LowPass", {256, 48});
       lp->SetFrequency(1000);
       auto* logger = U.Add<TWYLogger>("Logger", {464, 48});
       logger->SetFileName("SignalChain.bin");
       logger->SetCeiling(8 * 256 * 8);
       ASSERT_TRUE(gen->OutputPin()->Connect(lp->InputPin()));
       ASSERT_TRUE(lp->OutputPin()->Connect(logger->InputPin()));
       Ref<TRZBasicStateDispatcher> progress(TRZBasicStateDispatcher::Create("Progress"));
       ASSERT_TRUE(logger->ProgressPin()->ConnectToState(progress.Get()));
     }},
    // A 100 Hz clock toggling a flip-flop whose output lights an LED and
    // segment "a" of a segment indicator.
    {"LedBlink.rzx",
     [](TDemoUnit& U) {
       auto* clock = U.Add<TPXClockGen>("ClockGen", {48, 48});
       clock->SetRate(100);
       auto* flip = U.Add<TQBTFlipFlop>("TFlipFlop", {256, 48});
       auto* led = U.Add<TKRLed>("Led", {464, 48});
       auto* segments = U.Add<TKRSegmentIndicator>("SegmentIndicator", {464, 160});
       ASSERT_TRUE(clock->OutputPin()->Connect(flip->ClockPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(led->InputPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(segments->InputPins()->GetPin(0)));
     }},
};

std::string ReadAll(const String& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DemoDiagrams : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool once = [] {
      RegisterClasses({ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>(), ClassOf<TPXClockGen>(),
                       ClassOf<TQBTFlipFlop>(), ClassOf<TKRLed>(), ClassOf<TKRSegmentIndicator>()});
      TPinlaceRootFactory::Register("Form", TRZEGraphFactoryFunc([] {
                                      return TDemoUnit::Current ? TDemoUnit::Current->AddForm() : Ref<IRZEGraph>();
                                    }));
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() / ("demos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::filesystem::path Folder;
};

TEST_F(DemoDiagrams, EachLoadsIntoAFreshGraphAndSavesToTheSameBytes) {
  const bool update = std::getenv("KV_UPDATE_DEMOS") && String(std::getenv("KV_UPDATE_DEMOS")) == "1";
  for (const TDemo& demo : Demos) {
    SCOPED_TRACE(demo.File);
    const String committed = String(KV_DEMOS) + "/" + demo.File;
    if (update) {
      TDemoUnit unit;
      demo.Build(unit);
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, committed)) << unit.Errors;
    }
    const String again = (Folder / demo.File).string();
    {
      TDemoUnit unit;
      ASSERT_TRUE(unit.Files()->Load(committed, dmDesign, nullptr)) << unit.Errors;
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, again)) << unit.Errors;
    }
    const std::string bytes = ReadAll(committed);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadAll(again), bytes);
    const int status = std::system(("jq -e '.Content == \"Pinlace Diagram\" and .Version == \"2\"' '" + committed +
                                    "' > /dev/null")
                                       .c_str());
    EXPECT_EQ(status, 0);
  }
}

// The chain demo as the headless package reads it: three components wired in
// order, the logger's progress on a dispatcher of its own, nothing running in
// dmDesign.
TEST_F(DemoDiagrams, TheChainLoadsHeadlessInDesignWiredAndIdle) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph((String(KV_DEMOS) + "/SignalChain.rzx").c_str(), designer.Get(), graph.Get(), dmDesign));
  TComponent *g = nullptr, *l = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("SignalGen1", g));
  ASSERT_TRUE(graph->GetHostsideComponentByName("LowPass1", l));
  ASSERT_TRUE(graph->GetHostsideComponentByName("Logger1", o));
  auto* gen = dynamic_cast<TWYSignalGen*>(g);
  auto* lp = dynamic_cast<TWYLowPass*>(l);
  auto* logger = dynamic_cast<TWYLogger*>(o);
  ASSERT_TRUE(gen && lp && logger);
  EXPECT_TRUE(gen->OutputPin()->IsConnectedTo(lp->InputPin()));
  EXPECT_TRUE(lp->OutputPin()->IsConnectedTo(logger->InputPin()));
  ASSERT_EQ(logger->ProgressPin()->GetStateDispatcherCount(), 1);
  EXPECT_EQ(logger->ProgressPin()->GetStateDispatcher(0)->GetName(), "Progress");
  EXPECT_TRUE(gen->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(logger->IsOpen());
  EXPECT_EQ(gen->SampleRate(), 8000);
  EXPECT_EQ(logger->Ceiling(), 8 * 256 * 8);
}

} // namespace
} // namespace Korvane
