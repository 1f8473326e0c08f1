#include "Korvane.LoaderInitialization.Utils.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unordered_set>

#include "Korvane.Design.Components.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.PersistentDestruction.h"
#include "Korvane.Threads.h"
#include "RZEditorPersistence.h"
#include "RZEditorRuntimeDesigner.h"
#include "RZPinBindingManager.h"
#include "System.Classes.Streams.h"
#include "System.PackageInfo.h"

namespace Korvane {

namespace {

String FailureText(const std::exception_ptr& AFailure) {
  try {
    std::rethrow_exception(AFailure);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The name a designer gives a new component of a type: TWYFourier gives Fourier.
String ComponentNameOfType(String AName) {
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (int i = 0; i < 3 && AName.size() >= 3 && capital(AName[0]) && capital(AName[1]); ++i) AName.erase(0, 1);
  return AName;
}

// The name a skipped item's name is renamed to: no component can have it
// (names are identifiers), so nothing resolves to it.
const String SkippedItemMark = "\x1F";

// A far pin's name as the file stores it (without the skipped item's mark).
String StoredLinkName(const String& ALinkName) {
  return ALinkName.rfind(SkippedItemMark, 0) == 0 ? ALinkName.substr(SkippedItemMark.size()) : ALinkName;
}

// Calls Loaded of a component still marked loading; a failure is reported, never passed on.
void CompleteLoading(TComponent* AComponent) {
  if (!AComponent->ComponentState().Contains(csLoading)) return;
  try {
    AComponent->Loaded();
  } catch (...) {
    ReportException(std::current_exception());
  }
  AComponent->ExcludeState(csLoading);
}

// ---------------------------------------------------------------------------
// The designer

class TEditorDesigner : public TRZERuntimeDesigner, public IRZEComponentNotifier {
  KV_CLASS_INLINE(TEditorDesigner, TRZERuntimeDesigner, IRZEComponentNotifier)
public:
  using TRZERuntimeDesigner::TRZERuntimeDesigner;

  // IRZEComponentNotifier: passed on to every listener, in registration order.
  void AddCreateUndo(const Ref<IClassTypeInfo>&) override {}
  void AddDeleteUndo(TComponent*) override {}
  void AddComponent(TComponent* AComponent, bool AFromLoad) override {
    for (const Ref<IRZEComponentNotifier>& n : ComponentNotifiers()) n->AddComponent(AComponent, AFromLoad);
  }
  void RemoveComponent(TComponent* AComponent) override {
    for (const Ref<IRZEComponentNotifier>& n : ComponentNotifiers()) n->RemoveComponent(AComponent);
  }

  TComponent* CreateComponent(const Ref<IClassTypeInfo>& AComponentTypeInfo, bool ALoading) override {
    if (!AComponentTypeInfo || !FRoot) throw EArgumentNilException();
    for (const Ref<IRZEComponentNotifier>& n : ComponentNotifiers()) n->AddCreateUndo(AComponentTypeInfo);
    TClass cls = AComponentTypeInfo->GetClass();
    if (!cls || !cls->InheritsFrom(ClassOf<TComponent>()))
      throw EReadError(Format("Class %s is not a component", {AComponentTypeInfo->GetName()}));
    TComponentState state;
    if (ALoading) state.Include(csLoading);
    if (FRoot->ComponentState().Contains(csDesigning)) state.Include(csDesigning);
    TComponent* component = nullptr;
    {
      TComponentCreationScope scope(state);
      component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(FRoot));
    }
    try {
      String name = ComponentNameOfType(AComponentTypeInfo->GetName());
      if (FRoot->FindComponent(name)) name = GRZEGetUniqueName(FRoot, name);
      component->SetName(name);
    } catch (...) {
      component->Free();
      throw;
    }
    return component;
  }
};

// ---------------------------------------------------------------------------
// The graph model

class TRZEGraphHost : public TInterfacedObject, public IRZEGraphModel {
  KV_CLASS_INLINE(TRZEGraphHost, TInterfacedObject, IRZEGraphModel)
public:
  explicit TRZEGraphHost(const Ref<IRZEDesignerInterface>& ADesigner) : FDesigner(ADesigner) {}

  String GetModuleName() override { return String(); }
  void SetModuleName(const String&) override {}
  bool GetAutoCreateComponents() override { return true; }
  void ComponentsLoaded(TComponent* ARootComponent) override {
    if (!ARootComponent) return;
    for (int32_t i = ARootComponent->ComponentCount() - 1; i >= 0; --i) {
      if (i >= ARootComponent->ComponentCount()) continue;
      try {
        ARootComponent->Components(i)->Loaded();
      } catch (...) {
      }
    }
  }
  void StartExecution(bool) override {}
  void StopExecution() override {}
  void ClearDiagram() override {}
  void Destroying() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ClearUndoRedo() override {}
  void ClearModified() override {}
  void LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) override;
  Ref<IJsonElement> GetJsonStorage() override { return nullptr; }
  void LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) override;
  void ArrangeFilters(bool) override {}
  bool GetHostsideComponentByName(const String& AName, TComponent*& AComponent) override {
    AComponent = nullptr;
    TComponent* root = EditRoot();
    if (!root) return false;
    for (int32_t i = 0; i < root->ComponentCount(); ++i)
      if (root->Components(i)->Name() == AName) {
        AComponent = root->Components(i);
        return true;
      }
    return false;
  }
  void SetModified() override {}
  void SetOnError(const TProc<String>& AValue) override { FOnError = AValue; }
  TProc<String> GetOnError() override { return FOnError; }
  void ReportError(const String& AMessage) override {
    ++FErrorCount;
    if (FOnError) FOnError(AMessage);
  }
  int32_t GetErrorCount() override { return FErrorCount; }

private:
  TComponent* EditRoot() { return FDesigner ? FDesigner->GetEditRoot() : nullptr; }
  // A skipped item or dropped wire: a line on the standard error and the model's error callback.
  void Skipped(const String& AText) {
    std::fprintf(stderr, "%s\n", AText.c_str());
    ReportError(AText);
  }
  struct TCreated {
    Ref<IJsonElement> Instance;
    TComponent* Component;
    // "'Name' of class TClass", for a report once the component is gone.
    String Label;
  };
  void CreateItem(TComponent* ARoot, TComponent* AParent, IReader* AItem, TDesignMode AMode,
                  std::vector<TCreated>& ACreated, TRenameMap& ARenames);
  // A skipped item's name, renamed to one nothing resolves to.
  static void ForgetName(TComponent* ARoot, const String& AName, const std::vector<TCreated>& ACreated,
                         TRenameMap& ARenames);
  // The items stored inside a skipped one (AOuter): each reported and its name forgotten.
  void SkipItems(TComponent* ARoot, IReader* AOwner, const String& AOuter, const std::vector<TCreated>& ACreated,
                 TRenameMap& ARenames);
  // Frees a component that failed to be read; created components freed with
  // it are reported and dropped from ACreated, never touched again.
  void DropSkipped(TCreated& ASkipped, std::vector<TCreated>& ACreated);
  // Every items array of AOwner ("Items" or "*", each repeat), in order.
  void CreateItems(TComponent* ARoot, TComponent* AParent, IReader* AOwner, TDesignMode AMode,
                   std::vector<TCreated>& ACreated, TRenameMap& ARenames);

  Ref<IRZEDesignerInterface> FDesigner;
  TProc<String> FOnError;
  int32_t FErrorCount = 0;
};

void TRZEGraphHost::CreateItems(TComponent* ARoot, TComponent* AParent, IReader* AOwner, TDesignMode AMode,
                                std::vector<TCreated>& ACreated, TRenameMap& ARenames) {
  while (AOwner->ReadArray({"Items", "*"}, [&](IArrayReader* AItems) {
    while (AItems->HasMore())
      AItems->ReadObject([&](IReader* AItem) { CreateItem(ARoot, AParent, AItem, AMode, ACreated, ARenames); });
  })) {
  }
}

void TRZEGraphHost::CreateItem(TComponent* ARoot, TComponent* AParent, IReader* AItem, TDesignMode AMode,
                               std::vector<TCreated>& ACreated, TRenameMap& ARenames) {
  String type, name, className;
  TComponent* made = nullptr;
  try {
    if (!AItem->ReadString("Type", type) || type != "Component") return;
    AItem->ReadString("Name", name);
    bool found = AItem->ReadObject("Instance", [&](IReader* AInstance) {
      className = AInstance->ReadClassName();
      TClass cls = GetClass(className);
      if (!cls) throw EClassNotFound(Format("Class %s not found", {className}));
      if (!cls->InheritsFrom(ClassOf<TComponent>())) throw EReadError(Format("Class %s is not a component", {className}));
      TComponentState state;
      state.Include(csLoading);
      if (AMode == dmDesign) state.Include(csDesigning);
      TComponent* component = nullptr;
      {
        TComponentCreationScope scope(state);
        component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(ARoot));
      }
      try {
        String newName = name;
        if (ARoot->FindComponent(name)) {
          newName = GRZEGetUniqueName(ARoot, GetClassNameBase(cls));
          ARenames.emplace_back(name, newName);
        }
        component->SetName(newName);
        if (AParent != ARoot) component->SetParentComponent(AParent);
      } catch (...) {
        component->Free();
        throw;
      }
      ACreated.push_back({AInstance->Element(), component, Format("'%s' of class %s", {component->Name(), className})});
      made = component;
    });
    if (!found) throw EReadError("It has no \"Instance\"");
  } catch (...) {
    Skipped(Format("The item '%s'%s was skipped: %s",
                   {name, className.empty() ? String() : String(" of class " + className),
                    FailureText(std::current_exception())}));
    ForgetName(ARoot, name, ACreated, ARenames);
    // The items stored inside it are never made: skipped with it.
    try {
      SkipItems(ARoot, AItem, name, ACreated, ARenames);
    } catch (...) {
    }
    return;
  }
  // The boxes nested in this one: components of the root with this one as their parent.
  if (made) CreateItems(ARoot, made, AItem, AMode, ACreated, ARenames);
}

void TRZEGraphHost::ForgetName(TComponent* ARoot, const String& AName, const std::vector<TCreated>& ACreated,
                               TRenameMap& ARenames) {
  // The name now stands for nothing in this load: wires and references to it
  // stay unresolved (and are dropped), never joining a component the root
  // already has under that name, or one of this load renamed to it. An item
  // of this load already made under that name keeps it.
  if (AName.empty() || ARenames.Find(AName) != TRenameMap::npos) return;
  TComponent* same = ARoot->FindComponent(AName);
  if (same && std::any_of(ACreated.begin(), ACreated.end(), [&](const TCreated& c) { return c.Component == same; }))
    return;
  ARenames.emplace_back(AName, SkippedItemMark + AName);
}

void TRZEGraphHost::SkipItems(TComponent* ARoot, IReader* AOwner, const String& AOuter,
                              const std::vector<TCreated>& ACreated, TRenameMap& ARenames) {
  while (AOwner->ReadArray({"Items", "*"}, [&](IArrayReader* AItems) {
    while (AItems->HasMore())
      AItems->ReadObject([&](IReader* AItem) {
        String type, name;
        if (!AItem->ReadString("Type", type) || type != "Component") return;
        AItem->ReadString("Name", name);
        Skipped(Format("The item '%s' was skipped: it is stored inside '%s'", {name, AOuter}));
        ForgetName(ARoot, name, ACreated, ARenames);
        SkipItems(ARoot, AItem, name, ACreated, ARenames);
      });
  })) {
  }
}

void TRZEGraphHost::DropSkipped(TCreated& ASkipped, std::vector<TCreated>& ACreated) {
  // The items stored inside it may go with it (a control's parts go with the
  // control): those freed with it are dropped from the load.
  const String name = ASkipped.Component->Name();
  std::unordered_set<const TPersistent*> freed;
  const std::thread::id self = std::this_thread::get_id();
  Ref<IPersistentDestructionNotify> listener(TPersistentDestructionAdapter::Create([&freed, self](TPersistent* AItem) {
    if (std::this_thread::get_id() == self) freed.insert(AItem);
  }));
  RegisterPersistentDestroy(listener);
  ASkipped.Component->Free();
  UnregisterPersistentDestroy(listener);
  ASkipped.Component = nullptr;
  if (freed.size() <= 1) return;
  for (TCreated& other : ACreated)
    if (other.Component && freed.count(static_cast<const TPersistent*>(other.Component))) {
      other.Component = nullptr;
      Skipped("The item " + other.Label + " was skipped: it went with '" + name + "'");
    }
}

void TRZEGraphHost::LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) {
  TComponent* root = EditRoot();
  if (!root) throw EReadError("The graph has no edit root to load into");
  if (!AStorage || AStorage->Kind() != jkObject) throw EReadError("A diagram document must be a JSON object");
  root->SetDesigning(ANewMode == dmDesign, false);
  root->IncludeState(csLoading);
  std::vector<TCreated> created;
  // Whatever happens, nothing this load made stays in the loading state.
  auto complete = [&] {
    for (const TCreated& c : created)
      if (c.Component) CompleteLoading(c.Component);
    CompleteLoading(root);
  };
  try {
    TGlobalLoadingScope loading;
    TRenameMap renames;
    Ref<IReader> reader = TJson::CreateReader(AStorage.Get());
    reader->ReadArray({"Units"}, [&](IArrayReader* AUnits) {
      while (AUnits->HasMore())
        AUnits->ReadObject([&](IReader* AUnit) {
          CreateItems(root, root, AUnit, ANewMode, created, renames);
          // The form units' graphs: their components join the same root.
          AUnit->ReadArray({"Sub Graphs"}, [&](IArrayReader* AGraphs) {
            while (AGraphs->HasMore())
              AGraphs->ReadObject([&](IReader* AGraph) { CreateItems(root, root, AGraph, ANewMode, created, renames); });
          });
        });
    });
    // Every component exists: references and wires find their (renamed) peers.
    for (TCreated& c : created) {
      try {
        Ref<IReader> instance = TJson::CreateReader(c.Instance.Get());
        // The map moves into each component's reader and back, not copied: a
        // copy per component made a load of many renamed components quadratic.
        const size_t kept = renames.size();
        instance->RenameMap().swap(renames);
        try {
          TSerialize::Deserialize(instance.Get(), ClassOf<TComponent>(), c.Component, root);
        } catch (...) {
          // A skipped item's own renames go with it, as they did with a copy.
          renames.swap(instance->RenameMap());
          renames.resize(std::min(renames.size(), kept));
          throw;
        }
        renames.swap(instance->RenameMap());
      } catch (...) {
        Skipped(Format("The item '%s' of class %s was skipped: %s",
                       {c.Component->Name(), c.Component->ClassName(), FailureText(std::current_exception())}));
        DropSkipped(c, created);
      }
    }
    RZCheckUnloadedLinks();
    // A wire to a pin that no item made is dropped, so it never joins a later
    // load's pin of that name; one of this load's pins is reported.
    for (const auto& [pin, far] : RZTakePendingLinks()) {
      TComponent* owner = pin->GetOwnerComponent();
      if (std::none_of(created.begin(), created.end(), [&](const TCreated& c) { return c.Component && c.Component == owner; }))
        continue;
      Skipped(Format("The wire from '%s' to '%s' was dropped: no pin of that name was loaded",
                     {RZGetPinLinkName(pin, root), StoredLinkName(far)}));
    }
  } catch (...) {
    complete();
    throw;
  }
  complete();
}

void TRZEGraphHost::LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) {
  TComponent* root = EditRoot();
  if (!root || !ARoot) return;
  {
    TGlobalLoadingScope loading;
    Ref<IRZEStorageItemsList> items = ARoot->GetItems();
    for (int32_t i = 0; items && i < items->GetCount(); ++i) {
      try {
        items->GetItem(i)->Restore(root, root, ANewMode);
      } catch (...) {
        Skipped(Format("The item '%s' was skipped: %s",
                       {items->GetItem(i)->GetName(), FailureText(std::current_exception())}));
      }
    }
  }
  String text;
  if (!ARoot->GetValues() || !ARoot->GetValues()->GetValue("BINDINGS", text)) return;
  for (int32_t i = 0; i < root->ComponentCount(); ++i) {
    auto* manager = dynamic_cast<TRZPinBindingManager*>(root->Components(i));
    if (!manager) continue;
    std::unique_ptr<TStringList, void (*)(TStringList*)> lines(TStringList::Create(), [](TStringList* l) { l->Free(); });
    lines->SetText(text);
    if (lines->Count() == 0) continue;
    std::unique_ptr<TMemoryStream, void (*)(TMemoryStream*)> stream(TMemoryStream::Create(),
                                                                     [](TMemoryStream* s) { s->Free(); });
    ObjectTextToBinary(lines->Text(), stream.get());
    stream->SetPosition(0);
    std::unique_ptr<TReader, void (*)(TReader*)> reader(TReader::Create(stream.get()), [](TReader* r) { r->Free(); });
    reader->ReadRootComponent(manager);
  }
}

// ---------------------------------------------------------------------------
// Registration hooks while the package is loaded

void RegisterForStreaming(const std::vector<TClass>& AClasses) {
  for (TClass c : AClasses) RegisterClass(c);
}

struct TStreamingOnlyHooks {
  TStreamingOnlyHooks()
      : Token(InstallComponentRegistrationHooks(
            {TRegisterComponentsHook([](const String&, const std::vector<TClass>& AClasses) { RegisterForStreaming(AClasses); }),
             TRegisterNoIconHook([](const std::vector<TClass>& AClasses) { RegisterForStreaming(AClasses); })})) {}
  ~TStreamingOnlyHooks() { RestoreComponentRegistrationHooks(Token); }
  TStreamingOnlyHooks(const TStreamingOnlyHooks&) = delete;
  TStreamingOnlyHooks& operator=(const TStreamingOnlyHooks&) = delete;
  uint64_t Token;
};

const TStreamingOnlyHooks StreamingOnlyHooks;

} // namespace

// ---------------------------------------------------------------------------
// Exports

extern "C" IRZEDesignerInterface* Pinlace_CreateEditorDesigner(TComponent* ARoot) {
  if (!ARoot) return nullptr;
  try {
    Ref<IRZEDesignerInterface> designer(TEditorDesigner::Create(ARoot));
    return designer.Detach();
  } catch (...) {
    return nullptr;
  }
}

extern "C" IRZEGraphModel* Pinlace_CreateGraph(IRZEDesignerInterface* ADesigner) {
  if (!ADesigner) return nullptr;
  try {
    Ref<IRZEGraphModel> graph(TRZEGraphHost::Create(Ref<IRZEDesignerInterface>(ADesigner)));
    return graph.Detach();
  } catch (...) {
    return nullptr;
  }
}

extern "C" bool Pinlace_LoadGraph(const char* AFileName, IRZEDesignerInterface*, IRZEGraphModel* AGraph,
                                  TDesignMode AMode) {
  if (!AFileName || !AGraph) return false;
  try {
    Ref<IRZEGraphPersistance> reader(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(AGraph)));
    return reader->Load(AFileName, AMode, nullptr);
  } catch (...) {
    return false;
  }
}

KV_EXPORT(Pinlace_CreateEditorDesigner)
KV_EXPORT(Pinlace_CreateGraph)
KV_EXPORT(Pinlace_LoadGraph)

} // namespace Korvane
