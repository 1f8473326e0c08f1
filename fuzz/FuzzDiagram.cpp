/*
 * Builds throwaway diagram units and drives loading, saving, pasting and copying through them. A
 * TFuzzUnit holds a root module, a second module for remote wires, a designer editing the root,
 * and a graph on top of that designer. BuildSample fills the root with hosts, nested children and
 * wires. WriteDiagramSeeds saves such units as starting inputs, while LoadDiagramFile and
 * PasteDiagramText feed given bytes into a fresh unit and then write the result out again. Class
 * registration comes first, in the unit's constructor.
 */
#include "FuzzDiagram.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Korvane.Json.h"
#include "Korvane.Pinlace.Clipboard.h"
#include "RZEditorComponent.h"
#include "RZEditorPersistence.h"
#include "RZEditorRuntimeDesigner.h"
#include "RZEditorUtils.h"
#include "RZPinBindingManager.h"
#include "System.Published.h"

namespace Korvane::Fuzz {

KV_RZ_STREAM(IFuzzA, "{F0220000-0000-4000-8000-0000000000A1}")
KV_RZ_STREAM(IFuzzB, "{F0220000-0000-4000-8000-0000000000B2}")

namespace {

// Overrides nothing. It is registered as a converter for wires that join a source of stream A to a
// sink of stream B, such as a->Out() to b->In() in BuildSample.
class TFuzzAToB : public TRZBasicFormatConverter {
  KV_CLASS_INLINE(TFuzzAToB, TRZBasicFormatConverter)
};

// Makes a pin that shares the lock of its component and carries stream A unless told otherwise.
// Any type besides source and sink gives a state pin.
Ref<TRZBasicPin> MakePin(TRZPinType AType, TComponent* AOwner, const Ref<IBasicLock>& ALock, const String& AName,
                         const TGUID& AStream = IFuzzA::IID) {
  Ref<TRZBasicPin> pin;
  switch (AType) {
  case ptSource: pin = Ref<TRZBasicPin>(TRZSourcePin::Create(AOwner, ALock)); break;
  case ptSink: pin = Ref<TRZBasicPin>(TRZSinkPin::Create(AOwner, ALock)); break;
  default: pin = Ref<TRZBasicPin>(TRZStatePin::Create(AOwner, ALock)); break;
  }
  pin->AddType(AStream);
  pin->SetName(AName);
  return pin;
}

class TFuzzSettings : public TPersistent {
  KV_CLASS_INLINE(TFuzzSettings, TPersistent)
public:
  int32_t FLevel = 0;
};

// Lets a unique_ptr release runtime objects through FreeObject instead of a plain delete.
struct TFreeObj {
  void operator()(TObject* O) const { FreeObject(O); }
};

// Source "Out", sink "In" (stream B), state "State", pins in two property
// groups ("Settings.Level", "Extra.Level"), a stored "Gain" and a reference.
class TFuzzHost : public TLockComponent {
  KV_CLASS_INLINE(TFuzzHost, TLockComponent)
public:
  explicit TFuzzHost(TComponent* AOwner) : TLockComponent(AOwner) {
    FSettings.reset(new TFuzzSettings());
    FExtra.reset(new TFuzzSettings());
    FOut = MakePin(ptSource, this, FLock, "Out");
    FIn = MakePin(ptSink, this, FLock, "In", IFuzzB::IID);
    FState = MakePin(ptState, this, FLock, "State");
    // The dotted name puts the pin under the published group of that name. "Extra.Level" has the
    // same last part, so the full name is needed to tell the two apart.
    FSettingsLevel = MakePin(ptSink, this, FLock, "Settings.Level");
    FExtraLevel = MakePin(ptSink, this, FLock, "Extra.Level");
  }
  // The getters hand out borrowed pointers; the host's own references keep the pins alive.
  TRZBasicPin* Out() const { return FOut.Get(); }
  TRZBasicPin* In() const { return FIn.Get(); }
  TRZBasicPin* State() const { return FState.Get(); }
  TRZBasicPin* ExtraLevel() const { return FExtraLevel.Get(); }
  TFuzzSettings* GetSettings() const { return FSettings.get(); }
  TFuzzSettings* GetExtra() const { return FExtra.get(); }
  int32_t FGain = 0;
  // Refers to another component without owning it.
  TComponent* FBuddy = nullptr;

private:
  std::unique_ptr<TFuzzSettings, TFreeObj> FSettings, FExtra;
  Ref<TRZBasicPin> FOut, FIn, FState, FSettingsLevel, FExtraLevel;
};

// A child that sits in its parent's "Settings" property box.
class TFuzzChild : public TLockComponent, public IRZOwnedComponent {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TFuzzChild, TLockComponent, IRZOwnedComponent)
public:
  explicit TFuzzChild(TComponent* AOwner) : TLockComponent(AOwner) { FIn = MakePin(ptSink, this, FLock, "In"); }
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TLockComponent::QueryInterface(IID, Obj); }
  // The fixed -1 means that references are not counted: interface references to the child never
  // free it, and its lifetime stays with its owner.
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  // Only stores the pointer. The graph learns of the new parent through a separate
  // ComponentOwnerChanged call, as BuildSample makes.
  void SetParentComponent(TComponent* AValue) override { FParent = AValue; }
  TPersistent* GetOwnerProperty() override {
    // Gives null without a parent and also when the parent is no TFuzzHost, which input data can
    // bring about.
    auto* host = dynamic_cast<TFuzzHost*>(FParent);
    return host ? host->GetSettings() : nullptr;
  }
  int32_t GetIndex() override { return 0; }
  TRZBasicPin* In() const { return FIn.Get(); }

private:
  TComponent* FParent = nullptr;
  Ref<TRZBasicPin> FIn;
};

// A child nested directly in its parent's box.
class TFuzzPlain : public TLockComponent {
  KV_CLASS_INLINE(TFuzzPlain, TLockComponent)
public:
  explicit TFuzzPlain(TComponent* AOwner) : TLockComponent(AOwner) { FOut = MakePin(ptSource, this, FLock, "Out"); }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* AValue) override { FParent = AValue; }
  TRZBasicPin* Out() const { return FOut.Get(); }

private:
  TComponent* FParent = nullptr;
  Ref<TRZBasicPin> FOut;
};

// A state pin joined to a dispatcher of its own ("Hub").
class TFuzzDisp : public TLockComponent {
  KV_CLASS_INLINE(TFuzzDisp, TLockComponent)
public:
  explicit TFuzzDisp(TComponent* AOwner) : TLockComponent(AOwner) {
    FState = MakePin(ptState, this, FLock, "State");
    FHub = Ref<TRZBasicStateDispatcher>(TRZBasicStateDispatcher::Create("Hub"));
    // Joined in the constructor, so each instance has a connected state pin before any property is
    // read.
    FState->ConnectToState(FHub.Get());
  }
  // Runs before the members are released, while both the pin and the hub still exist.
  ~TFuzzDisp() override { FState->DisconnectFromState(FHub.Get()); }
  TRZBasicPin* State() const { return FState.Get(); }

private:
  Ref<TRZBasicPin> FState;
  Ref<TRZBasicStateDispatcher> FHub;
};

KV_PUBLISHED(TFuzzSettings) { Published.Property("Level", &TFuzzSettings::FLevel); }
KV_PUBLISHED(TFuzzHost) {
  // Pins and groups have a getter but no setter, so a reader can fill the existing objects but not
  // replace them. Gain and Buddy are plain fields and can be written.
  Published.Property("Out", &TFuzzHost::Out)
      .Property("In", &TFuzzHost::In)
      .Property("State", &TFuzzHost::State)
      .Property("Settings", &TFuzzHost::GetSettings)
      .Property("Extra", &TFuzzHost::GetExtra)
      .Property("Gain", &TFuzzHost::FGain)
      .Property("Buddy", &TFuzzHost::FBuddy);
}
KV_PUBLISHED(TFuzzChild) { Published.Property("In", &TFuzzChild::In); }
KV_PUBLISHED(TFuzzPlain) { Published.Property("Out", &TFuzzPlain::Out); }
KV_PUBLISHED(TFuzzDisp) { Published.Property("State", &TFuzzDisp::State); }

// Edits one root and reports creation to its component notifiers as the
// IDE's designer does (the runtime designer's), keeping a selection and the
// selection strings it is given.
class TFuzzDesigner : public TRZERuntimeDesigner {
  KV_CLASS_INLINE(TFuzzDesigner, TRZERuntimeDesigner)
public:
  using TRZERuntimeDesigner::TRZERuntimeDesigner;

  // Makes a new list instead of emptying the old one, so a list handed out earlier by
  // GetSelectedComponents keeps its content. The other selection methods do the same.
  void ClearSelection() override { FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create()); }
  void SelectComponent(TPersistent* Component) override {
    FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create());
    // A null component leaves the selection empty.
    if (Component) FSelection->Add(Component);
  }
  void SelectComponents(const Ref<IObjectArrayList>& Components) override {
    FSelection = Ref<IObjectArrayList>(TObjectArrayList::Create());
    if (Components)
      for (int32_t i = 0; i < Components->GetCount(); ++i) FSelection->Add(Components->GetItem(i));
  }
  Ref<IObjectArrayList> GetSelectedComponents() override { return FSelection; }
  Ref<IStringArrayList> GetSelectionStrings() override {
    Ref<IStringArrayList> list(TStringArrayList::Create());
    for (const String& s : FStrings) list->Add(s);
    return list;
  }
  void SetSelectionStrings(const Ref<IStringArrayList>& AList) override {
    FStrings.clear();
    // A null list fails the loop condition at once, so it just clears the strings.
    for (int32_t i = 0; AList && i < AList->GetCount(); ++i) FStrings.push_back(AList->GetItem(i));
  }

  std::vector<String> FStrings;

private:
  Ref<IObjectArrayList> FSelection{TObjectArrayList::Create()};
};

} // namespace

void RegisterDiagramClasses() {
  // Runs once per process, however many units are made.
  static const bool registered = [] {
    RegisterFuzzClasses();
    // The binding classes, as the IDE's loading of the binding package registers them.
    RZPinBindingManager::RegisterPkg();
    RZRegisterTypeConverter(TFuzzAToB::ClassInfo());
    RegisterClasses({ClassOf<TFuzzHost>(), ClassOf<TFuzzChild>(), ClassOf<TFuzzPlain>(), ClassOf<TFuzzDisp>(),
                     ClassOf<TFuzzSettings>()});
    return true;
  }();
  (void)registered;
}

TFuzzUnit::TFuzzUnit(bool ABindings) {
  RegisterDiagramClasses();
  FRoot = TDataModule::Create(nullptr);
  FRoot->SetName("UnitA");
  // Another unit's host: wires to its pins are drawn as remote-link labels.
  FOther = TDataModule::Create(nullptr);
  FOther->SetName("UnitB");
  // The only component of the second module, which BuildSample later fetches as Components(0).
  TFuzzHost::Create(FOther)->SetName("Remote");
  // Placed in the root before the designer and the graph are made over it.
  if (ABindings) TRZPinBindingManager::Create(FRoot);
  FDesigner = Ref<IRZEDesignerInterface>(TFuzzDesigner::Create(FRoot));
  FGraph = Ref<TRZERootGraph>(TRZERootGraph::Create("UnitA.pld", nullptr, FDesigner, nullptr, nullptr, true, true));
  // Errors the graph reports through this handler are dropped, since damaged input is expected
  // here.
  FGraph->SetOnError([](String) {});
}

// Takes things down in reverse order of use: the graph refers to the designer and the designer to
// the root, so both references are dropped before the modules are freed. Links still pending are
// cleared last, so none are carried into the next unit.
TFuzzUnit::~TFuzzUnit() {
  FGraph = nullptr;
  FDesigner = nullptr;
  FreeObject(FRoot);
  FreeObject(FOther);
  RZClearPendingLinks();
}

TComponent* TFuzzUnit::AddHost() {
  // The cast holds because the constructor always stores a TFuzzDesigner here.
  auto* designer = static_cast<TFuzzDesigner*>(FDesigner.Get());
  return designer->Add([](TComponent* R) { return TFuzzHost::Create(R); }, "FuzzHost");
}

} // namespace Korvane::Fuzz

namespace Korvane::Fuzz {

// Nests a child in the Settings box of the first host and a plain component directly in its box,
// then adds a dispatcher component and wires. The sample covers a wire between different streams,
// one between equal streams and, on request, wires to the other module.
void TFuzzUnit::BuildSample(bool ARemoteWires) {
  auto* designer = static_cast<TFuzzDesigner*>(FDesigner.Get());
  auto* a = static_cast<TFuzzHost*>(AddHost());
  auto* b = static_cast<TFuzzHost*>(AddHost());
  a->FGain = 7;
  a->FBuddy = b;
  auto* child = static_cast<TFuzzChild*>(designer->Add([](TComponent* R) { return TFuzzChild::Create(R); }, "FuzzChild"));
  child->SetParentComponent(a);
  // The component was added before it had a parent, so the graph has to be told to move its box.
  FGraph->ComponentOwnerChanged(child);
  auto* plain = static_cast<TFuzzPlain*>(designer->Add([](TComponent* R) { return TFuzzPlain::Create(R); }, "FuzzPlain"));
  plain->SetParentComponent(a);
  FGraph->ComponentOwnerChanged(plain);
  designer->Add([](TComponent* R) { return TFuzzDisp::Create(R); }, "FuzzDisp");
  a->Out()->Connect(b->In());
  plain->Out()->Connect(child->In());
  // Wires to the other unit's host, both ways: a sink and a source label.
  if (ARemoteWires) {
    auto* remote = static_cast<TFuzzHost*>(FOther->Components(0));
    a->Out()->Connect(remote->ExtraLevel());
    remote->Out()->Connect(b->ExtraLevel());
  }
  // A box may not be found for the host; the sample then simply keeps its default place.
  if (TRZEComponent* box = FGraph->FProxiesList.GetComponentProxy(b, false)) box->SetPosition({400, 96});
  designer->FStrings = {b->Name()};
}

// Saves an empty unit, a sample, and a sample with remote wires as .rzx files. With APaste the two
// samples also get a "-selection.txt" file, for example sample-selection.txt; the empty unit has
// nothing to select.
void WriteDiagramSeeds(const String& ADir, bool APaste) {
  auto save = [&](const String& AName, bool ASample, bool ARemoteWires = false) {
    TFuzzUnit unit;
    if (ASample) unit.BuildSample(ARemoteWires);
    Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(unit.Graph())));
    String file = ADir + "/" + AName + ".rzx";
    files->Save("Pinlace Studio - Graphical Programming", file);
    if (!APaste || !ASample) return;
    // The same items as a pasted selection: "*" and the envelope.
    Ref<IJsonElement> doc = unit.Graph()->GetJsonStorage();
    Ref<IJsonElement> selection = TJson::NewObject();
    // Takes the items of the first unit in the stored document, the same member a selection
    // carries.
    selection->AddMember("*", doc->Find("Units")->Item(0)->Find("*").Get());
    String text = TRZEJsonGraphPersistance::SaveToText("Pinlace Studio - Graphical Programming", selection.Get());
    FILE* f = std::fopen((ADir + "/" + AName + "-selection.txt").c_str(), "wb");
    // A selection file that cannot be opened is skipped without a message.
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  save("empty", false);
  save("sample", true);
  save("remote", true, true);
}

} // namespace Korvane::Fuzz

namespace Korvane::Fuzz {

void LoadDiagramFile(const uint8_t* AData, size_t ASize, const String& AFileName) {
  // Truncation matters because the same name may be used again: a shorter input must not keep the
  // tail of a longer one.
  int fd = ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A failure to prepare the file stops the process, so it cannot pass for an input that loaded
  // well.
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < ASize) {
    // A write may take only part of the data, so the loop goes on from what is done. An empty
    // input skips the loop and leaves an empty file.
    ssize_t n = ::write(fd, AData + done, ASize - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  TFuzzUnit unit(true);
  Ref<IRZEGraphPersistance> files(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(unit.Graph())));
  files->Load(AFileName, dmDesign, nullptr);
  // Read now: a fuzzer's end (which runs no destructors) leaves no file behind.
  ::unlink(AFileName.c_str());
  // Anything built from the file writes back without failing.
  TRZEJsonGraphPersistance::SaveToText("Fuzz", unit.Graph()->GetJsonStorage().Get());
}

// Pastes into a unit that already holds the sample, so pasted items meet existing components and
// names. Copying the selection and storing the graph afterwards walk whatever the paste has built.
void PasteDiagramText(const uint8_t* AData, size_t ASize) {
  TFuzzUnit unit(true);
  unit.BuildSample();
  // Built with an explicit length, so zero bytes inside the input do not cut it short.
  String text(reinterpret_cast<const char*>(AData), ASize);
  TPinlaceClipboatd::PasteText(unit.Graph(), text, nullptr);
  TPinlaceClipboatd::CopyText("Fuzz", unit.Graph()->GetSelectionStorage().Get());
  // The result is dropped; building the storage is the check.
  unit.Graph()->GetJsonStorage();
}

} // namespace Korvane::Fuzz
