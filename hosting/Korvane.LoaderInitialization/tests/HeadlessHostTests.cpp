// A host program as an outside application would be: no display, the IDE's
// package loader and registration hooks, the headless-loading package opened
// with a plain dlopen, WavoryPkg loaded through the loader with the run-time
// flag, and the chain demo run headless on a master clock the test steps.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"
#include "PLComponentImages.h"
#include "PLPackages.h"
#include "RZRegistry.h"
#include "RZStateDispatchers.h"
#include "RZValuePins.h"
#include "System.Modules.h"
#include "WYClockGen.h"
#include "WorkingFolderTestSupport.h"

namespace Korvane {
namespace {

const String ChainDemo = String(KV_DEMOS) + "/SignalChain.rzx";
const String BlinkDemo = String(KV_DEMOS) + "/LedBlink.rzx";
constexpr int64_t ChainCeiling = 8 * 256 * 8; // the demo logger's eight blocks of 256 doubles

class TCountingImages : public TQMAComponentImages {
  KV_CLASS_INLINE(TCountingImages, TQMAComponentImages)
public:
  std::vector<String> Names;
  void AddComponents(const std::vector<String>& ANames, const TPLSmallImageList& AImages) override {
    Names.insert(Names.end(), ANames.begin(), ANames.end());
    TQMAComponentImages::AddComponents(ANames, AImages);
  }
};

class HeadlessHost : public ::testing::Test {
protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // The IDE's hooks first, as its main window installs them.
    Images = TCountingImages::Create();
    PLSetComponentImages(Images);
    HooksToken = InstallComponentRegistrationHooks(PLComponentRegistrationHooks());

    const String file = TPLPackages::PackageFolder() + "/" + TPLPackages::PackageFileName("Korvane.LoaderInitialization.bpl");
    Headless = ::dlopen(file.c_str(), RTLD_NOW);
    ASSERT_NE(Headless, nullptr) << ::dlerror();
    CreateDesigner = reinterpret_cast<TPinlaceCreateEditorDesignerFunc>(::dlsym(Headless, "Pinlace_CreateEditorDesigner"));
    CreateGraph = reinterpret_cast<TPinlaceCreateGraphFunc>(::dlsym(Headless, "Pinlace_CreateGraph"));
    LoadGraph = reinterpret_cast<TPinlaceLoadGraphFunc>(::dlsym(Headless, "Pinlace_LoadGraph"));
    ASSERT_TRUE(CreateDesigner && CreateGraph && LoadGraph);

    Packages = Ref<IPLPackages>(TPLPackages::Create([this](const String& AText) { LoadErrors.push_back(AText); }, true));
    for (const char* name : PLExcludePackages) Packages->GetExcludePackages()->Add(name);
    Wavory = Packages->LoadPackage("WavoryPkg.bpl");
    ASSERT_NE(Wavory, 0u) << (LoadErrors.empty() ? String() : LoadErrors[0]);

    Home.emplace(std::string("headless-host-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(Time));
  }
  void TearDown() override {
    FreeRoots();
    ProcessMainThreadExecuteQueueAll();
    TSMediaMasterClock::SetTimeSource(nullptr);
    Home.reset();
    Packages = nullptr;
    if (Headless) ::dlclose(Headless);
    RestoreComponentRegistrationHooks(HooksToken);
    PLSetComponentImages(nullptr);
    if (Images) Images->Free();
  }

  // A root with the package's designer and graph, made through the exports.
  struct THost {
    TComponent* Root = nullptr;
    Ref<IRZEDesignerInterface> Designer;
    Ref<IRZEGraphModel> Graph;
  };
  THost& NewHost() {
    auto& h = Hosts.emplace_back();
    h.Root = TDataModule::Create(nullptr);
    h.Root->SetName("Host" + IntToStr(static_cast<int32_t>(Hosts.size())));
    h.Designer = Ref<IRZEDesignerInterface>::Attach(CreateDesigner(h.Root));
    h.Graph = Ref<IRZEGraphModel>::Attach(CreateGraph(h.Designer.Get()));
    return h;
  }
  bool Load(THost& AHost, const String& AFile, TDesignMode AMode) {
    return LoadGraph(AFile.c_str(), AHost.Designer.Get(), AHost.Graph.Get(), AMode);
  }
  void FreeRoots() {
    for (THost& h : Hosts) {
      h.Graph = nullptr;
      h.Designer = nullptr;
      h.Root->Free();
    }
    Hosts.clear();
  }
  static TRZBasicPin* Pin(THost& AHost, const String& ALinkName) { return RZFindPinByLinkName(ALinkName, AHost.Root); }
  static String PeerOwner(TRZBasicPin* APin) {
    return APin && APin->GetConnectedCount() == 1 ? APin->GetConnectedPin(0)->GetOwner()->Name() : String("?");
  }
public:
  static int64_t FileSize(const String& AName) {
    struct stat st{};
    return ::stat(AName.c_str(), &st) == 0 ? st.st_size : -1;
  }

protected:

  TCountingImages* Images = nullptr;
  uint64_t HooksToken = 0;
  void* Headless = nullptr;
  TPinlaceCreateEditorDesignerFunc CreateDesigner = nullptr;
  TPinlaceCreateGraphFunc CreateGraph = nullptr;
  TPinlaceLoadGraphFunc LoadGraph = nullptr;
  Ref<IPLPackages> Packages;
  HMODULE Wavory = 0;
  std::vector<String> LoadErrors;
  std::optional<TOwnWorkingFolder> Home; // the working folder during the test
  Ref<TManualTimeSource> Time{TManualTimeSource::Create()};
  std::vector<THost> Hosts;
};

// In dmExecute the chain runs on the master clock: the logged blocks equal
// lfilter of the tone with the low pass's design taps (the fixture script).
TEST_F(HeadlessHost, TheChainDemoRunsInExecuteAndLogsTheReferenceBlocks) {
  THost& host = NewHost();
  ASSERT_TRUE(Load(host, ChainDemo, dmExecute));
  ASSERT_EQ(host.Root->ComponentCount(), 3);
  for (int32_t i = 0; i < host.Root->ComponentCount(); ++i) {
    EXPECT_FALSE(host.Root->Components(i)->ComponentState().Contains(csLoading));
    EXPECT_FALSE(host.Root->Components(i)->ComponentState().Contains(csDesigning));
  }
  EXPECT_EQ(PeerOwner(Pin(host, "LowPass1.InputPin")), "SignalGen1");
  EXPECT_EQ(PeerOwner(Pin(host, "Logger1.InputPin")), "LowPass1");
  ASSERT_GT(TSMediaMasterClock::LiveClockGenerators(), 0) << "the generator runs on its own clock";

  // 32 ms per block: step until the logger has its eight blocks and closes the
  // file (the guard only ends a run that would otherwise never finish).
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int32_t stepped = 0;
  while (FileSize("SignalChain.bin") < ChainCeiling && std::chrono::steady_clock::now() < guard) {
    if (stepped < 400) {
      Time->AdvanceMs(1);
      ++stepped;
    } else {
      std::this_thread::yield(); // every block is owed: the clock thread catches up
    }
    ProcessMainThreadExecuteQueueAll();
  }
  ASSERT_EQ(FileSize("SignalChain.bin"), ChainCeiling);

  std::vector<double> logged(ChainCeiling / sizeof(double));
  std::ifstream("SignalChain.bin", std::ios::binary)
      .read(reinterpret_cast<char*>(logged.data()), static_cast<std::streamsize>(ChainCeiling));
  std::vector<double> reference;
  std::ifstream ref(KV_FIXTURES "/chain_reference.txt");
  for (double v; ref >> v;) reference.push_back(v);
  ASSERT_EQ(reference.size(), logged.size());
  double scale = 0, worst = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    scale = std::max(scale, std::fabs(reference[i]));
    worst = std::max(worst, std::fabs(reference[i] - logged[i]));
  }
  EXPECT_LT(worst / scale, 1e-9);
}

// The blink demo in dmExecute on the master clock the test steps: each tick
// of the 100 Hz clock toggles the flip-flop, whose output lights the LED and
// segment "a" of the indicator, then puts them out.
TEST_F(HeadlessHost, TheBlinkDemoTogglesTheLedOnTheMasterClock) {
  for (const char* name : {"PulsaryBasicPkg.bpl", "BoolvaneBasicPkg.bpl", "GaugeryDigitalPkg.bpl"})
    ASSERT_NE(Packages->LoadPackage(name), 0u) << name << ": " << (LoadErrors.empty() ? String() : LoadErrors[0]);
  THost& host = NewHost();
  ASSERT_TRUE(Load(host, BlinkDemo, dmExecute));
  TComponent* led = host.Root->FindComponent("Led1");
  ASSERT_NE(led, nullptr);
  const TPublishedProperty* value = FindPublishedProperty(led->ClassType(), "Value");
  ASSERT_NE(value, nullptr);
  auto* segmentA = dynamic_cast<TRZBoolSinkPin*>(Pin(host, "SegmentIndicator1.InputPins.a"));
  ASSERT_NE(segmentA, nullptr);
  EXPECT_EQ(PeerOwner(segmentA), "TFlipFlop1");
  EXPECT_EQ(PeerOwner(Pin(host, "Led1.InputPin")), "TFlipFlop1");
  // Steps the clock until the LED shows AState (bounded: a failure, never a hang).
  auto stepUntil = [&](bool AState) {
    for (int32_t ms = 0; ms < 200; ++ms) {
      if (value->GetValue(led).AsBoolean() == AState) return true;
      Time->AdvanceMs(1);
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      while (value->GetValue(led).AsBoolean() != AState && std::chrono::steady_clock::now() < settle) {
        ProcessMainThreadExecuteQueueAll();
        std::this_thread::yield();
      }
    }
    return value->GetValue(led).AsBoolean() == AState;
  };
  // The flip-flop's output reaches the LED and the segment one after the
  // other, on the clock's thread: the segment is given a moment to follow.
  auto segmentFollows = [&](bool AState) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (segmentA->GetValue() != AState && std::chrono::steady_clock::now() < bound) {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::yield();
    }
    return segmentA->GetValue() == AState;
  };
  ASSERT_TRUE(stepUntil(true));
  EXPECT_TRUE(segmentFollows(true));
  ASSERT_TRUE(stepUntil(false));
  EXPECT_TRUE(segmentFollows(false));
  ASSERT_TRUE(stepUntil(true));
}

// In dmDesign nothing runs; a second load into the same root is a renamed
// chain wired to itself, its progress on a dispatcher of its own.
TEST_F(HeadlessHost, InDesignNothingRunsAndASecondLoadIsARenamedChainWiredToItself) {
  THost& host = NewHost();
  ASSERT_TRUE(Load(host, ChainDemo, dmDesign));
  ASSERT_TRUE(Load(host, ChainDemo, dmDesign));
  ASSERT_EQ(host.Root->ComponentCount(), 6);
  for (int32_t i = 0; i < host.Root->ComponentCount(); ++i) {
    TComponentState state = host.Root->Components(i)->ComponentState();
    EXPECT_TRUE(state.Contains(csDesigning));
    EXPECT_FALSE(state.Contains(csLoading));
  }
  EXPECT_EQ(PeerOwner(Pin(host, "LowPass1.InputPin")), "SignalGen1");
  EXPECT_EQ(PeerOwner(Pin(host, "Logger1.InputPin")), "LowPass1");
  EXPECT_EQ(PeerOwner(Pin(host, "LowPass2.InputPin")), "SignalGen2");
  EXPECT_EQ(PeerOwner(Pin(host, "Logger2.InputPin")), "LowPass2");
  TRZBasicPin* first = Pin(host, "Logger1.ProgressPin");
  TRZBasicPin* second = Pin(host, "Logger2.ProgressPin");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->GetStateDispatcherCount(), 1);
  ASSERT_EQ(second->GetStateDispatcherCount(), 1);
  EXPECT_EQ(first->GetStateDispatcher(0)->GetName(), "Progress");
  EXPECT_NE(second->GetStateDispatcher(0), first->GetStateDispatcher(0));

  EXPECT_EQ(TSMediaMasterClock::LiveClockGenerators(), 0);
  for (int i = 0; i < 100; ++i) Time->AdvanceMs(1);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(FileSize("SignalChain.bin"), -1) << "no logger opened its file";
}

TEST_F(HeadlessHost, AnUnknownClassAnswersFalseAndLeavesTheRestLoaded) {
  std::ifstream in(ChainDemo, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("\"TWYLowPass\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 12, "\"TWYNoSuchFilter\"");
  std::ofstream("Unknown.rzx", std::ios::binary) << text;

  THost& host = NewHost();
  EXPECT_FALSE(Load(host, "Unknown.rzx", dmDesign));
  ASSERT_EQ(host.Root->ComponentCount(), 2);
  for (int32_t i = 0; i < host.Root->ComponentCount(); ++i)
    EXPECT_FALSE(host.Root->Components(i)->ComponentState().Contains(csLoading));
  EXPECT_FALSE(host.Root->ComponentState().Contains(csLoading));
  TComponent* gen = nullptr;
  EXPECT_TRUE(host.Graph->GetHostsideComponentByName("SignalGen1", gen));
  ASSERT_NE(Pin(host, "Logger1.InputPin"), nullptr);
  EXPECT_FALSE(Pin(host, "Logger1.InputPin")->IsConnected());
  EXPECT_EQ(RZGetPendingLinkCount(), 0) << "the link to the missing filter is not left pending";
}

// A saved logic diagram run headless: the sinks behind an unconnected
// inverter and behind a flip-flop's inverted output show 1 once the diagram
// starts (their stored outputs are sent), the one behind the flip-flop's
// output 0; in dmDesign nothing is sent.
TEST_F(HeadlessHost, StoredLogicOutputsReachTheirSinksWhenTheDiagramStarts) {
  ASSERT_NE(Packages->LoadPackage("BoolvaneBasicPkg.bpl"), 0u) << (LoadErrors.empty() ? String() : LoadErrors.back());
  const auto item = [](const char* AName, const char* AClass, const char* AMembers) {
    return String(R"({"Type":"Component","Name":")") + AName + R"(","X":0,"Y":0,"Instance":{")" + AClass +
           R"(":{)" + AMembers + R"(}},"*":[]})";
  };
  const String items[] = {
      item("Inverter1", "TQBInverter", R"("OutputPin":{"Links":["Inverted.InputPin"]})"),
      item("FlipFlop1", "TQBTFlipFlop",
           R"("OutputPin":{"Links":["Output.InputPin"]},"InvertedOutputPin":{"Links":["FlipInverted.InputPin"]})"),
      item("Inverted", "TQBSink", ""), item("Output", "TQBSink", ""), item("FlipInverted", "TQBSink", ""),
  };
  String list;
  for (const String& i : items) list += (list.empty() ? "" : ",") + i;
  std::ofstream("Logic.rzx", std::ios::binary)
      << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)" << list
      << R"(]}],"Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
  struct TCase {
    TDesignMode Mode;
    bool Inverted, Output, FlipInverted;
  };
  for (TCase c : {TCase{dmExecute, true, false, true}, TCase{dmDebug, true, false, true},
                  TCase{dmDesign, false, false, false}}) {
    SCOPED_TRACE(int(c.Mode));
    THost& host = NewHost();
    ASSERT_TRUE(Load(host, "Logic.rzx", c.Mode));
    const auto shows = [&](const char* ASink) {
      auto* pin = dynamic_cast<TRZBoolSinkPin*>(Pin(host, String(ASink) + ".InputPin"));
      EXPECT_NE(pin, nullptr) << ASink;
      EXPECT_NE(PeerOwner(pin), "?") << ASink << " is wired";
      return pin && pin->GetValue();
    };
    EXPECT_EQ(shows("Inverted"), c.Inverted);
    EXPECT_EQ(shows("Output"), c.Output);
    EXPECT_EQ(shows("FlipInverted"), c.FlipInverted);
  }
}

// While the package is loaded, WavoryPkg's registrations register its classes
// for streaming only; once a plain dlclose has finalised the package, a
// further package's classes get their icons again.
TEST_F(HeadlessHost, WhileLoadedPackagesRegisterClassesOnlyAndAfterDlcloseIconsComeBack) {
  EXPECT_NE(GetClass("TWYSignalGen"), nullptr);
  EXPECT_NE(GetClass("TWYLogger"), nullptr);
  EXPECT_TRUE(Images->Names.empty()) << Images->Names.size() << " icons, the first " << Images->Names[0];

  ASSERT_EQ(::dlclose(Headless), 0);
  Headless = nullptr;
  ASSERT_NE(Packages->LoadPackage("BoolvaneBasicPkg.bpl"), 0u) << (LoadErrors.empty() ? String() : LoadErrors.back());
  EXPECT_NE(GetClass("TQBInverter"), nullptr);
  EXPECT_FALSE(Images->Names.empty());
  EXPECT_NE(std::find(Images->Names.begin(), Images->Names.end(), "TQBInverter"), Images->Names.end());
}

// An outside host, step by step as docs/ARCHITECTURE.md ("Headless loading")
// gives them, nothing else installed: with the run-time flag the chain loads,
// runs and logs its blocks; without it every class is not found and the load
// answers false. After the teardown nothing the host loaded stays mapped or
// registered.
TEST(OutsideHost, TheDocumentedStepsLoadRunAndTearDownTheChain) {
  const String headlessFile =
      TPLPackages::PackageFolder() + "/" + TPLPackages::PackageFileName("Korvane.LoaderInitialization.bpl");
  const String wavoryFile = TPLPackages::PackageFolder() + "/" + TPLPackages::PackageFileName("WavoryPkg.bpl");
  auto mapped = [](const String& AFile) {
    void* h = ::dlopen(AFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  };
  const TOwnWorkingFolder folder("outside-host");
  Ref<TManualTimeSource> time(TManualTimeSource::Create());
  TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(time));

  for (bool runtimeFlag : {false, true}) {
    SCOPED_TRACE(runtimeFlag ? "with the run-time flag" : "without the run-time flag");
    ASSERT_FALSE(mapped(headlessFile));
    ASSERT_FALSE(mapped(wavoryFile));
    // 1. The headless-loading package and its three exports.
    void* headless = ::dlopen(headlessFile.c_str(), RTLD_NOW);
    ASSERT_NE(headless, nullptr) << ::dlerror();
    auto createDesigner = reinterpret_cast<TPinlaceCreateEditorDesignerFunc>(::dlsym(headless, "Pinlace_CreateEditorDesigner"));
    auto createGraph = reinterpret_cast<TPinlaceCreateGraphFunc>(::dlsym(headless, "Pinlace_CreateGraph"));
    auto loadGraph = reinterpret_cast<TPinlaceLoadGraphFunc>(::dlsym(headless, "Pinlace_LoadGraph"));
    ASSERT_TRUE(createDesigner && createGraph && loadGraph);
    // 2. The loader, with the run-time flag; 3. the exclude list.
    std::vector<String> loadErrors;
    Ref<IPLPackages> packages(
        TPLPackages::Create([&](const String& AText) { loadErrors.push_back(AText); }, runtimeFlag));
    for (const char* name : PLExcludePackages) packages->GetExcludePackages()->Add(name);
    // 4. The run-time package holding the diagram's classes.
    ASSERT_NE(packages->LoadPackage("WavoryPkg.bpl"), 0u) << (loadErrors.empty() ? String() : loadErrors[0]);
    EXPECT_TRUE(loadErrors.empty());
    // 5. Root, designer and graph: the host owns one reference of each answer.
    TComponent* root = TDataModule::Create(nullptr);
    root->SetName("OutsideRoot");
    Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(createDesigner(root));
    Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(createGraph(designer.Get()));
    ASSERT_TRUE(designer && graph);
    std::vector<String> errors;
    graph->SetOnError([&](String AText) { errors.push_back(AText); });
    // 6. The load.
    ::testing::internal::CaptureStderr();
    const bool loaded = loadGraph(ChainDemo.c_str(), designer.Get(), graph.Get(), dmExecute);
    const String printed = ::testing::internal::GetCapturedStderr();
    if (!runtimeFlag) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(root->ComponentCount(), 0);
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors[0].find("Class TWY"), String::npos) << errors[0];
      EXPECT_NE(errors[0].find("not found"), String::npos) << errors[0];
    } else {
      EXPECT_TRUE(loaded) << printed;
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_EQ(root->ComponentCount(), 3);
      // 7. Run: the host's loop drains the main-thread queue (the test steps the clock).
      const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int32_t stepped = 0;
      while (HeadlessHost::FileSize("SignalChain.bin") < ChainCeiling && std::chrono::steady_clock::now() < guard) {
        if (stepped++ < 400) time->AdvanceMs(1);
        else std::this_thread::yield();
        ProcessMainThreadExecuteQueueAll();
      }
      EXPECT_EQ(HeadlessHost::FileSize("SignalChain.bin"), ChainCeiling);
    }
    // 8. Teardown: graph, designer, root, the queue, the loader, the package.
    graph = nullptr;
    designer = nullptr;
    root->Free();
    ProcessMainThreadExecuteQueueAll();
    packages = nullptr;
    EXPECT_FALSE(mapped(wavoryFile));
    EXPECT_EQ(GetClass("TWYLogger"), nullptr) << "the package's registrations went with it";
    ASSERT_EQ(::dlclose(headless), 0);
    EXPECT_FALSE(mapped(headlessFile));
    std::filesystem::remove("SignalChain.bin");
  }
  TSMediaMasterClock::SetTimeSource(nullptr);
}

} // namespace
} // namespace Korvane
