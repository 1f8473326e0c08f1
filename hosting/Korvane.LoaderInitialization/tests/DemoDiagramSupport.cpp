// The demo diagrams' shared test support (DemoDiagramSupport.h): the edited
// diagram, the table of every demo and the fixture's class registration.
#include "DemoDiagramSupport.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"

namespace Korvane::demotest {

// Sets up an editable diagram in layers: the root module, a designer over it and a graph over the
// designer. Errors the graph reports gather in Errors, one per line, for the tests to print.
// Current is set last and names the unit that receives forms made by the registered "Form"
// factory, so only the most recently built unit gets them.
TDemoUnit::TDemoUnit() : Root(TDataModule::Create(nullptr)) {
  Root->SetName(DemoRootName);
  Root->SetDesigning(true, false);
  Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
  Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                   nullptr, nullptr, true, true));
  Graph->SetOnError([this](String A) { Errors += A + "\n"; });
  Current = this;
}

// Takes the layers down in reverse. Current goes first, so the factory makes no more forms here.
// The diagrams are cleared while all graphs and designers still exist, and the root is freed once
// nothing built on it is held.
TDemoUnit::~TDemoUnit() {
  Current = nullptr;
  for (auto& f : Forms) f->Graph->ClearDiagram();
  Graph->ClearDiagram();
  Graph = nullptr;
  Forms.clear();
  Designer = nullptr;
  FreeObject(Root);
}

// Forms holds pointers, so this reference stays good when the list grows. The name uses the count
// before the new graph is added: with two units present the next is Form3. It must be set before
// the graph is created, which takes its name from the root.
Ref<IRZEGraph> TDemoUnit::AddForm() {
  auto& f = *Forms.emplace_back(std::make_unique<TForm>());
  f.Root = TDemoForm::Create(nullptr);
  // Named as the IDE names a new unit: after the units the diagram holds (a
  // reload for a run or a stop makes its units anew).
  f.Root->SetName("Form" + IntToStr(Graph->GetSubGraphs()->GetCount() + 1));
  f.Designer = Ref<TTestDesigner>(TTestDesigner::Create(f.Root));
  f.Graph = Ref<TRZEGraph>(TRZEGraph::Create(f.Root->Name(), nullptr, Ref<IRZEDesignerInterface>(f.Designer.Get()),
                                             nullptr, nullptr, true, true));
  Ref<IRZEGraph> graph(f.Graph.Get());
  Graph->GetSubGraphs()->Add(graph);
  return graph;
}

Ref<IRZEGraphPersistance> TDemoUnit::Files() {
  return Ref<IRZEGraphPersistance>(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
}

// Releases the graph and designer before the root they were built on. The root may still be null
// if the form was never filled in.
TDemoUnit::TForm::~TForm() {
  Graph = nullptr;
  Designer = nullptr;
  if (Root) FreeObject(Root);
}

// Loads in execute mode, so the components are running when this returns true; the serial test
// finds its port already open.
bool THeadlessDiagram::Load(const String& AFile) {
  Root->SetName("Host");
  Designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(Root.get()));
  Graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(Designer.Get()));
  return Pinlace_LoadGraph(AFile.c_str(), Designer.Get(), Graph.Get(), dmExecute);
}

// Drains the queue last, so calls queued during the teardown run here and not in a later test.
void THeadlessDiagram::Close() {
  Graph = nullptr;
  Designer = nullptr;
  Root.reset();
  ProcessMainThreadExecuteQueueAll();
}

std::vector<TDemo> AllDemos() {
  std::vector<TDemo> all;
  for (std::span<const TDemo> group : {InstrumentDemos(), ClassifierDemos(), LinkDemos(), FieldbusDemos()})
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string ReadAll(const String& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The static's initializer runs once per process, however often a suite is set up. The form
// factory gives an empty reference when no unit is being edited.
void DemoDiagrams::SetUpTestSuite() {
  static bool once = [] {
    RegisterInstrumentClasses();
    RegisterClassifierClasses();
    RegisterLinkClasses();
    RegisterFieldbusClasses();
    TPinlaceRootFactory::Register("Form", TRZEGraphFactoryFunc([] {
                                    return TDemoUnit::Current ? TDemoUnit::Current->AddForm() : Ref<IRZEGraph>();
                                  }));
    return true;
  }();
  static_cast<void>(once);
}

void DemoDiagrams::SetUp() { Folder = Home.emplace("demos").Path; }

void DemoDiagrams::TearDown() { Home.reset(); }

// Replaces the Port value of every object that has one, at any depth, and leaves the source demo
// unchanged. APort is put into the jq filter as it stands, so a string needs its own double quotes
// and a number none. A failed command gives an empty path.
String DemoDiagrams::CopyWithPort(const char* AFile, const std::string& APort) {
  const String copy = (Folder / AFile).string();
  const std::string command = "jq '(.. | objects | select(has(\"Port\")) | .Port) |= " + APort + "' '" +
                              std::string(KV_DEMOS) + "/" + AFile + "' > '" + copy + "'";
  return std::system(command.c_str()) == 0 ? copy : String();
}

} // namespace Korvane::demotest
