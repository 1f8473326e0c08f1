// The storage tests' unit: a root, a designer that keeps the selection
// strings it is given, a root graph reporting its errors, file helpers, and
// the standard tools' runner (jq, python3).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagramTestSupport.h"
#include "Korvane.Json.h"
#include "RZEditorPersistence.h"
#include "RZEditorStorage.h"
#include "RZPinBindingManager.h"

namespace Korvane {
namespace diagramtest {

// Keeps the selection strings it is given.
class TSelectionDesigner : public TTestDesigner {
  KV_CLASS_INLINE(TSelectionDesigner, TTestDesigner)
public:
  using TTestDesigner::TTestDesigner;
  Ref<IStringArrayList> GetSelectionStrings() override {
    Ref<IStringArrayList> list(TStringArrayList::Create());
    for (const String& s : Strings) list->Add(s);
    return list;
  }
  void SetSelectionStrings(const Ref<IStringArrayList>& AList) override {
    Strings.clear();
    for (int32_t i = 0; AList && i < AList->GetCount(); ++i) Strings.push_back(AList->GetItem(i));
  }
  std::vector<String> Strings;
};

inline const char* const Product = "Pinlace Studio - Graphical Programming";

inline std::string ReadAll(const String& AFileName) {
  std::ifstream f(AFileName, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteAll(const String& AFileName, const std::string& AText) {
  std::ofstream f(AFileName, std::ios::binary);
  f << AText;
}

inline std::string RunCommand(const String& ACommand, int& AStatus) {
  std::string out;
  FILE* p = ::popen(ACommand.c_str(), "r");
  if (!p) {
    AStatus = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  AStatus = ::pclose(p);
  return out;
}

inline std::vector<String> FilesIn(const String& ADir) {
  std::vector<String> names;
  for (const auto& e : std::filesystem::directory_iterator(ADir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// One edited unit: root, designer, root graph, and the errors it reported.
// A form unit's root: its graph's "Type" is "Form".
class TFormUnit : public TDataModule, public IRZETypeName {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TFormUnit, TDataModule, IRZETypeName)
public:
  using TDataModule::TDataModule;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TDataModule::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  String GetTypeName() override { return "Form"; }
};

struct TUnit;
// The unit whose root graph's "Form" factory makes form units (the newest one).
inline TUnit* GFormUnitOwner = nullptr;

// One edited unit: root, designer, root graph, its form units, and the errors it reported.
struct TUnit {
  struct TForm {
    TFormUnit* Root = nullptr;
    Ref<TSelectionDesigner> Designer;
    Ref<TRZEGraph> Graph;
  };

  explicit TUnit(bool AWithBindingManager = false) {
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    if (AWithBindingManager) TRZPinBindingManager::Create(Root)->SetName("PinBindingManager1");
    Designer = Ref<TSelectionDesigner>(TSelectionDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
    GFormUnitOwner = this;
  }
  ~TUnit() {
    if (GFormUnitOwner == this) GFormUnitOwner = nullptr;
    Graph = nullptr;
    for (TForm& f : Forms) f.Graph = nullptr;
    Designer = nullptr;
    for (TForm& f : Forms) f.Designer = nullptr;
    FreeObject(Root);
    for (TForm& f : Forms) FreeObject(f.Root);
  }
  // A form unit "Form<n>" whose graph is the root graph's next sub-graph.
  Ref<IRZEGraph> AddForm() {
    TForm f;
    f.Root = TFormUnit::Create(nullptr);
    f.Root->SetName("Form" + IntToStr(static_cast<int32_t>(Forms.size() + 1)));
    f.Designer = Ref<TSelectionDesigner>(TSelectionDesigner::Create(f.Root));
    f.Graph = Ref<TRZEGraph>(TRZEGraph::Create(f.Root->Name() + ".pld", nullptr,
                                               Ref<IRZEDesignerInterface>(f.Designer.Get()), nullptr, nullptr, true, true));
    f.Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
    Forms.push_back(f);
    Ref<IRZEGraph> graph(f.Graph.Get());
    Graph->GetSubGraphs()->Add(graph);
    return graph;
  }
  // The pins report the box before a parent can be set: the owner change re-nests it.
  template <class T> T* Add(const String& ABase, TComponent* AParent = nullptr) {
    auto* c = static_cast<T*>(Designer->Add([&](TComponent* R) { return T::Create(R); }, ABase));
    if (AParent) {
      c->SetParentComponent(AParent);
      Graph->ComponentOwnerChanged(c);
    }
    return c;
  }
  template <class T> T* AddToForm(size_t AForm, const String& ABase) {
    return static_cast<T*>(Forms.at(AForm).Designer->Add([&](TComponent* R) { return T::Create(R); }, ABase));
  }
  TRZEComponent* Box(TComponent* C) { return Graph->FProxiesList.GetComponentProxy(C, false); }
  Ref<IRZEGraphPersistance> Files() {
    return Ref<IRZEGraphPersistance>(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  }
  bool Save(const String& AFileName) { return Files()->Save(Product, AFileName); }
  bool Load(const String& AFileName) { return Files()->Load(AFileName, dmDesign, nullptr); }
  String AllErrors() const {
    String all;
    for (const String& e : Errors) all += e + "\n";
    return all;
  }

  TDataModule* Root = nullptr;
  Ref<TSelectionDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<TForm> Forms;
  std::vector<String> Errors;
};

// Registers the "Form" factory once: it adds a form unit to the newest unit.
inline void RegisterFormFactory() {
  static bool once = [] {
    TPinlaceRootFactory::Register("Form", TRZEGraphFactoryFunc([]() -> Ref<IRZEGraph> {
                                    return GFormUnitOwner ? GFormUnitOwner->AddForm() : Ref<IRZEGraph>();
                                  }));
    return true;
  }();
  static_cast<void>(once);
}

} // namespace diagramtest
} // namespace Korvane
