// The demo diagrams' shared test support: the edited diagram (TDemoUnit, a
// root with its designer and root graph, and the form units' parts), a demo
// and how it is built (TDemo), the table of every demo, and the fixture all
// demo tests share (it registers the demos' classes once). The demos of each
// group are built in that group's test file: DemoDiagramInstrumentTests.cpp
// (signal chains, gauges, displays, clocks, controls),
// DemoDiagramClassifierTests.cpp (classifiers), DemoDiagramLinkTests.cpp
// (serial, MQTT) and DemoDiagramFieldbusTests.cpp (Modbus, OPC).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DiagramTestSupport.h"
#include "RZEditorGraph.h"
#include "RZEditorPersistence.h"
#include "RZSBasicExternal.h"
#include "WorkingFolderTestSupport.h"

namespace Korvane::demotest {

using diagramtest::TTestDesigner;

inline constexpr const char* DemoProduct = "Pinlace Studio";
inline constexpr const char* DemoRootName = "__PinlaceRootUnit__";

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
  TDemoUnit();
  ~TDemoUnit();
  // A new form unit as the IDE's "Form" factory makes one.
  Ref<IRZEGraph> AddForm();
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
  Ref<IRZEGraphPersistance> Files();

  struct TForm {
    TDemoForm* Root = nullptr;
    Ref<TTestDesigner> Designer;
    Ref<TRZEGraph> Graph;
    ~TForm();
  };
  TDataModule* Root;
  Ref<TTestDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<std::unique_ptr<TForm>> Forms;
  String Errors;
  static inline TDemoUnit* Current = nullptr;
};

// A diagram file loaded as the headless host loads it (dmExecute, on a root
// named "Host"); freed graph first, then designer and root.
struct THeadlessDiagram {
  std::unique_ptr<TComponent, void (*)(TComponent*)> Root{TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); }};
  Ref<IRZEDesignerInterface> Designer;
  Ref<IRZEGraphModel> Graph;
  bool Load(const String& AFile);
  // The loaded component of that name as a T; nullptr where there is none or it is no T.
  template <class T> T* Get(const String& AName) {
    TComponent* c = nullptr;
    return Graph && Graph->GetHostsideComponentByName(AName, c) ? dynamic_cast<T*>(c) : nullptr;
  }
  // Frees the diagram and runs what its components left on the main-thread queue.
  void Close();
};

// The demos and how each is built.
struct TDemo {
  const char* File;
  void (*Build)(TDemoUnit&);
};

// Each group's demos and the registration of the classes they hold (defined in
// the group's test file), and all demos in that order.
std::span<const TDemo> InstrumentDemos();
std::span<const TDemo> ClassifierDemos();
std::span<const TDemo> LinkDemos();
std::span<const TDemo> FieldbusDemos();
void RegisterInstrumentClasses();
void RegisterClassifierClasses();
void RegisterLinkClasses();
void RegisterFieldbusClasses();
std::vector<TDemo> AllDemos();

std::string ReadAll(const String& AFile);

// Collects the numbers and texts external outputs show, and every operation as it came.
class TAnyValues : public TInterfacedObject, public IRZLExternalCallback {
  KV_CLASS_INLINE(TAnyValues, TInterfacedObject, IRZLExternalCallback)
public:
  TRZNotifyResult ExternalCallback(TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& AOperation,
                                   TRZNotifyState) override {
    std::lock_guard guard(Mutex);
    Operations.push_back(AOperation);
    if (auto* d = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) Seen.push_back(d->Value);
    if (auto* i = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(AOperation)) Seen.push_back(i->Value);
    if (auto* t = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation)) Texts.push_back(t->Value);
    return false;
  }
  std::vector<double> Snapshot() {
    std::lock_guard guard(Mutex);
    return Seen;
  }
  std::vector<String> TextSnapshot() {
    std::lock_guard guard(Mutex);
    return Texts;
  }
  std::vector<Ref<IRZNotifyOperation>> OperationSnapshot() {
    std::lock_guard guard(Mutex);
    return Operations;
  }
  std::mutex Mutex;
  std::vector<Ref<IRZNotifyOperation>> Operations;
  std::vector<double> Seen;
  std::vector<String> Texts;
};


class DemoDiagrams : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
  // A copy of the demo AFile in Folder with every "Port" member set to APort
  // (a JSON value); empty when jq failed.
  String CopyWithPort(const char* AFile, const std::string& APort);
  // The demos' loggers write to names of the working folder: the test's own.
  std::optional<TOwnWorkingFolder> Home;
  std::filesystem::path Folder; // Home's, the working folder during the test
};

} // namespace Korvane::demotest
